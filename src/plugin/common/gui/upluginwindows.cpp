#include "upluginwindows.h"

#include "gui/plugin/uwindowsnapshot.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskinfonts.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginwindows.h"
#include "system/uexception.h"

#include <QWidget>

namespace pelvaro {

namespace {

// Any function of this library: it names the module the plug-in's code is in.
void ModuleMark() {}

class TRunWindows : public IPluginRunWindows
{
public:
    TRunWindows() : m_touch(std::make_unique<TTouchControls>()) { m_before.Take(); }

    ~TRunWindows() override
    {
        TPressGuard::RemoveFilter();
        m_touch.reset();
        TSkinFonts::RemoveFonts();
    }

    int DeleteLeftWindows() override
    {
        // The station's windows, made by its own code while the run called it
        // (its keyboard, boxes and editors), stay the station's: it goes on
        // using them.
        const void *ownModule = TWindowSnapshot::ModuleOf(reinterpret_cast<const void *>(&ModuleMark));
        return m_before.DeleteNewWindows(
            [](QWidget *w) {
                return Format("Run left window %s (%s); deleted", w->objectName(),
                              QString::fromLatin1(w->metaObject()->className()));
            },
            [ownModule](QWidget *w) { return TWindowSnapshot::ClassFromElsewhere(w, ownModule); });
    }

private:
    TWindowSnapshot m_before;
    // Finger-sized scroll bars and drop-down rows in every window of the run.
    std::unique_ptr<TTouchControls> m_touch;
};

class THostWindows : public IPluginWindows
{
public:
    void ShowNotice(const QString &text, TPluginNoticeKind kind) override
    {
        MessageDlg(text, kind == TPluginNoticeKind::Warning ? TMsgDlgType::Warning : TMsgDlgType::Error, mbOK);
    }

    std::unique_ptr<IPluginRunWindows> BeginRun() override { return std::make_unique<TRunWindows>(); }
};

} // namespace

void UsePluginWindows()
{
    if (!PluginWindows())
        SetPluginWindows(std::make_unique<THostWindows>());
}

} // namespace pelvaro
