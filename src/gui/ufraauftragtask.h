#pragma once

// The base of every wizard page of the station (product line, drives, order
// screen, cart, overview, finishing and result screens): a frame that the main
// window places full-size and shows one at a time.
//
// The page's surface is built from its skin layout file (SkinFile, relative to
// the skin folder) through a skin paint box and a skin controller. Clicks on
// command buttons reach every command dispatcher registered with the page, in
// registration order. The main window calls Initialize, ShowTask and HideTask.

#include "gui/skin/uskincommand.h"
#include "gui/skin/uskinguicontrols.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;

namespace pelvaro {

class TAuftrag;
class TFraCommandDispatcher;
class TSkinController;
class TSkinGuiButton;
class TSkinGuiControl;
class TSkinGuiLabel;
class TSkinGuiPaintbox;

class TFraAuftragTask : public QWidget
{
    Q_OBJECT
public:
    explicit TFraAuftragTask(QWidget *owner = nullptr);
    ~TFraAuftragTask() override;

    virtual QString ClassName() const { return QStringLiteral("TFraAuftragTask"); }

    // The lifecycle, in the order of the virtual slots.
    virtual void AuftragChanged(void *sender);
    virtual void ArtikelRepositoryChanged(void *sender);
    virtual void CreateSkinControls();
    virtual void Initialize();
    virtual void ShowTask();
    virtual void HideTask();
    virtual void GoNext();
    virtual bool CanGoNext();
    virtual void CloseQuery(QObject *sender, bool &canClose);
    virtual void HandleShortCut(int shortCut, bool &handled);

    // Builds the page from its layout; when that layout cannot be loaded, from
    // the shipped one of the same name; when neither loads, the page shows the
    // error in place of a layout.
    void LoadSkin();
    TAuftrag *Auftrag() const { return m_auftrag; }
    void SetAuftrag(TAuftrag *auftrag);
    // Called by SetAuftrag before the page lets go of its order (work that
    // still uses the order ends here).
    virtual void AuftragReleasing(TAuftrag *) {}

    void SetCommandState(const QString &command, const QStringList &parameters, const QString &customState, int state);
    std::vector<TSkinCommand *> FindCommands(const QString &prefix) const;
    TSkinGuiButton *AddSkinButton(const QString &name, std::function<void(TSkinGuiControl *)> onClick);
    TSkinGuiButton *AddSkinButtonWithoutFrame(const QString &name);
    TSkinGuiLabel *AddSkinLabel(const QString &name, const QString &caption, bool transparent, TSkinAlignment alignment);

    void RegisterDispatcher(TFraCommandDispatcher *dispatcher);
    void UnregisterDispatcher(TFraCommandDispatcher *dispatcher);
    const std::vector<TFraCommandDispatcher *> &Dispatchers() const { return m_dispatchers; }
    // Every click on a command button of the skin arrives here.
    void SkinCommandClick(QObject *sender, const QString &command, const QStringList &parameters);

    TSkinController *SkinController() const { return m_skinController.get(); }
    TSkinGuiPaintbox *PaintBox() const { return m_paintBox; }

    QString SkinFile;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Starts the press guard: a page ignores presses in its first moments on screen.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ApplyLayout();
    void ShowLoadError(const QString &message);
    TAuftrag *m_auftrag = nullptr;
    std::vector<TFraCommandDispatcher *> m_dispatchers;
    std::unique_ptr<TSkinController> m_skinController;
    TSkinGuiPaintbox *m_paintBox = nullptr;
    QLabel *m_errorPage = nullptr; // shown when no layout of the page loads
    int m_articleListener = 0;
    int m_orderListener = 0;
};

} // namespace pelvaro
