/*
 * Extends the application's settings with what a plug-in needs: its own folders, its entry in the
 * user settings, project numbers, help pages and a block on user input. Initialize has to run
 * first, because it loads the plug-in's settings, whose id selects the user entry. The save,
 * template and temp folders come from that entry, which is created and saved on first access;
 * skin, help and supplied templates lie beside the plug-in's library. The input block is an event
 * filter on the application object, owned here and removed at the latest by the destructor.
 */
#include "upluginapplicationsettings.h"

#include "business/settings/upluginsusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uversionsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayoutupgradecontroller.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>
#include <limits>

namespace pelvaro {

namespace {

// Empty means no override; otherwise it ends with a slash, as SetPluginDirectoryOverride stores
// it.
QString g_pluginDirectoryOverride;

// An empty path stays empty, since a lone slash would name the root folder.
QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

// Whether an object is, or lies inside, the given window.
bool InsideWindow(QObject *watched, const QWidget *window)
{
    if (auto *widget = qobject_cast<QWidget *>(watched))
        return widget->window() == window;
    // Qt delivers pointer and key input to the native window first and passes it on to the widget
    // from there. The handle must therefore be let through too, or the box's widgets would receive
    // nothing.
    if (auto *handle = qobject_cast<QWindow *>(watched))
        return handle == window->windowHandle();
    return false;
}

// Swallows the input events: keys, pointer buttons and moves, wheel, touch, pen.
// A modal box opened while the block holds (a message during a load) takes its
// input: it would otherwise wait for an answer nobody can give.
class TInputBlockFilter : public QObject
{
public:
    // Remembers the modal box already open when the block begins. That box stays blocked; only one
    // that becomes active later gets its input.
    TInputBlockFilter() : m_modalAtStart(ActiveModal())
    {
        setObjectName(QStringLiteral("pelvaroPluginInputBlock"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Painting, timers and other events that are not input go on as usual, so windows still
        // redraw during the block.
        if (!IsInput(event->type()))
            return QObject::eventFilter(watched, event);
        const QWidget *modal = ActiveModal();
        if (modal && modal != m_modalAtStart && InsideWindow(watched, modal))
            return false;
        // Returning true ends the delivery of the event: neither later filters nor the target see
        // it.
        return true;
    }

private:
    static QWidget *ActiveModal()
    {
        // Modal widgets exist only under a QApplication. With another kind of application object,
        // or none, the answer is null and all input is blocked.
        return qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::activeModalWidget() : nullptr;
    }

    // Decides by type alone. Shortcuts are listed beside the key events because Qt sends them as
    // events of their own, so a menu shortcut would otherwise still fire.
    static bool IsInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }

    // A QPointer becomes null when the box is deleted, so a later box that happens to get the same
    // address is not mistaken for the old one.
    const QPointer<QWidget> m_modalAtStart;
};

// Ties a help context to its name and to its page, a path relative to the help folder.
struct HelpPage
{
    THelpContextPlugin context;
    const char *name;
    const char *page;
};

// Searched from the top by name and by context, so both should stay unique. A "%s" in a page is a
// placeholder that GetHelpFileName returns unfilled.
const HelpPage kHelpPages[] = {
    {THelpContextPlugin::hcAuswahl, "hcAuswahl", "hcauswahl.htm"},
    {THelpContextPlugin::hcKonfiguration, "hcKonfiguration", "zusammenstellung.htm"},
    {THelpContextPlugin::hcProduktKategorie, "hcProduktKategorie", "produktkategorie.htm"},
    {THelpContextPlugin::hcProduktKategorieDetail, "hcProduktKategorieDetail", "produktkategorie%s.htm"},
    {THelpContextPlugin::hcArtikelImage, "hcArtikelImage", "images/%s.jpg"},
    {THelpContextPlugin::hcUebersicht, "hcUebersicht", "uebersicht.htm"},
    {THelpContextPlugin::hcBackgroundCustom, "hcBackgroundCustom", "hintergrundbild.htm"},
    {THelpContextPlugin::hcBorderCustom, "hcBorderCustom", "rahmen.htm"},
    {THelpContextPlugin::hcAutofill, "hcAutofill", "autofill.htm"},
    {THelpContextPlugin::hcKalenderCustomize, "hcKalenderCustomize", "kalendercustomize.htm"},
    {THelpContextPlugin::hcProjectLoad, "hcProjectLoad", "projektladen.htm"},
    {THelpContextPlugin::hcProjectImportExport, "hcProjectImportExport", "projektimportexport.htm"},
    {THelpContextPlugin::hcAktionspreise, "hcAktionspreise", "aktionspreise.htm"},
};

} // namespace

// Ignores case. For an unknown name it returns false and leaves context unchanged.
bool HelpContextFromName(const QString &name, THelpContextPlugin &context)
{
    for (const HelpPage &page : kHelpPages) {
        if (name.compare(QLatin1String(page.name), Qt::CaseInsensitive) == 0) {
            context = page.context;
            return true;
        }
    }
    return false;
}

TPluginApplicationSettings::TPluginApplicationSettings() = default;

// The filter is taken off the application before this object goes. The working folder is withdrawn
// from the deletable roots only if Initialize registered it.
TPluginApplicationSettings::~TPluginApplicationSettings()
{
    UnblockUserInput();
    if (!m_guardedWorkingDirectory.isEmpty())
        TFileTools::RemoveDeletableRoot(m_guardedWorkingDirectory);
}

// The order matters: GetPluginUserSettings looks up the entry by the id from PluginSettings, so
// the plug-in's settings are loaded before the working folder is asked for. An unusable working
// folder is only logged, and initialization still completes.
void TPluginApplicationSettings::Initialize()
{
    TApplicationSettings::Initialize();
    ImageResizeProcessorClass = TImageResizeProcessor::ImageMagick;
    m_pluginSettings = PluginSettingsClass();
    m_pluginSettings->LoadFromDirectory(GetPluginDirectory());
    // The plug-in cleans inside its own working directory, which may lie outside
    // the station's.
    try {
        const QString work = GetPluginUserSettings()->WorkingDirectory.GetDirectory();
        // A folder that is already deletable is not registered again and not remembered, so the
        // destructor does not withdraw a root that was set up elsewhere.
        if (!TFileTools::IsDeletable(work)) {
            TFileTools::AddDeletableRoot(work);
            m_guardedWorkingDirectory = work;
        }
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("Plugin working directory not usable: ") + ExceptionMessage(e));
    }
}

std::unique_ptr<TUserSettings> TPluginApplicationSettings::UserSettingsClass() const
{
    return std::make_unique<TUserSettings>();
}

std::unique_ptr<TSystemSettings> TPluginApplicationSettings::SystemSettingsClass() const
{
    return std::make_unique<TSystemSettings>();
}

std::unique_ptr<TVersionSettings> TPluginApplicationSettings::VersionSettingsClass() const
{
    return std::make_unique<TVersionSettings>();
}

TApplicationSettings::TAuftragDscWriterFactory TPluginApplicationSettings::GetAuftragDscWriterClass() const
{
    throw Exception(QStringLiteral("TPluginApplicationSettings Unsupported Method GetAuftragDscWriterClass"));
}

void TPluginApplicationSettings::HandleException(const QString &message, const std::exception &e, int kind,
                                                 bool details)
{
    // Only kind 0 is remembered as the last exception, with the given message taking precedence
    // over the exception's own text. This happens before the base class handles the error, so the
    // values are in place whatever it does.
    if (kind == 0) {
        LastExceptionMessage = message.isEmpty() ? ExceptionMessage(e) : message;
        LastExceptionTime = Services::Now();
    }
    TApplicationSettings::HandleException(message, e, kind, details);
}

QString TPluginApplicationSettings::GetPluginExportPrefix() const
{
    throw Exception(Format("Unsupported method %s.GetPluginExportPrefix", ClassName()));
}

QString TPluginApplicationSettings::GetPluginImportPrefix() const
{
    throw Exception(Format("Unsupported method %s.GetPluginImportPrefix", ClassName()));
}

QString TPluginApplicationSettings::GetPluginOnlineId() const
{
    throw Exception(Format("Unsupported method %s.GetPluginOnlineId", ClassName()));
}

std::unique_ptr<TPluginKatalogSettings> TPluginApplicationSettings::PluginSettingsClass() const
{
    return std::make_unique<TPluginKatalogSettings>();
}

std::unique_ptr<TPluginProjektPageLayoutUpgradeController> TPluginApplicationSettings::UpgradeControllerClass() const
{
    return std::make_unique<TPluginProjektPageLayoutUpgradeController>();
}

std::unique_ptr<TPluginProjektDefinition> TPluginApplicationSettings::ProjektDefinitionClass() const
{
    return std::make_unique<TPluginProjektDefinition>();
}

// The application has one settings object, held by the base class. The checked cast raises when
// that object is of another class, instead of returning a wrongly typed reference.
TPluginApplicationSettings &TPluginApplicationSettings::Instance()
{
    auto *typed = dynamic_cast<TPluginApplicationSettings *>(&TApplicationSettings::Instance());
    if (!typed)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return *typed;
}

// Without an override, the folder is that of the binary containing this code, not that of the host
// program: a library at /opt/app/plugins/cal/libcal.so gives "/opt/app/plugins/cal/". The result
// is empty when the loader cannot tell.
QString TPluginApplicationSettings::GetPluginDirectory()
{
    if (!g_pluginDirectoryOverride.isEmpty())
        return g_pluginDirectoryOverride;
    Dl_info info{};
    // dladdr returns 0 on failure. Any function compiled into this library would serve as the
    // address; the static_cast fixes the exact signature before the pointer is converted.
    if (dladdr(reinterpret_cast<void *>(static_cast<bool (*)(const QString &, THelpContextPlugin &)>(&HelpContextFromName)), &info) == 0 || !info.dli_fname)
        return QString();
    return withSlash(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
}

// An empty folder removes the override, since withSlash leaves it empty.
void TPluginApplicationSettings::SetPluginDirectoryOverride(const QString &folder)
{
    g_pluginDirectoryOverride = withSlash(folder);
}

QString TPluginApplicationSettings::GetTemplateDirectory() const
{
    return GetPluginDirectory() + QStringLiteral("vorlagen");
}

QString TPluginApplicationSettings::GetSkinDirectory() const
{
    return GetPluginDirectory() + QStringLiteral("skin");
}

// Ends with a slash, unlike the template and skin folders, because GetHelpFileName appends the
// page name directly.
QString TPluginApplicationSettings::GetHelpDirectory() const
{
    return GetPluginDirectory() + QStringLiteral("hilfe/");
}

QString TPluginApplicationSettings::GetSaveDirectory() const
{
    return Entry().WorkingDirectory.GetSaveDirectory();
}

QString TPluginApplicationSettings::GetUserTemplateDirectory() const
{
    const TWorkingDirectoryUserSettings &work = Entry().WorkingDirectory;
    return work.SolveDir(work.Text(), QStringLiteral("vorlagen.usr"));
}

QString TPluginApplicationSettings::GetProjectTemplateDirectory() const
{
    const TWorkingDirectoryUserSettings &work = Entry().WorkingDirectory;
    return work.SolveDir(work.Text(), QStringLiteral("vorlagen.prj"));
}

QString TPluginApplicationSettings::GetTempDirectory() const
{
    return Entry().WorkingDirectory.GetTempDirectory();
}

// Joins without adding a separator, so it relies on GetTempDirectory ending with one.
QString TPluginApplicationSettings::GetTempSubDirectory(const QString &name) const
{
    return GetTempDirectory() + name;
}

QString TPluginApplicationSettings::GetUndoDirectory() const
{
    return GetTempDirectory() + QStringLiteral("undo");
}

QString TPluginApplicationSettings::GetAutosaveDirectory() const
{
    return GetTempDirectory() + QStringLiteral("autosave");
}

// Gives the path without checking that the file exists. For hcProduktKategorieDetail it ends in
// "hilfe/produktkategorie%s.htm", and the caller has to fill in the placeholder.
QString TPluginApplicationSettings::GetHelpFileName(THelpContextPlugin context) const
{
    for (const HelpPage &page : kHelpPages)
        if (page.context == context)
            return GetHelpDirectory() + QLatin1String(page.page);
    throw Exception(QStringLiteral("Unsupported HelpContext"));
}

// Case does not matter, so "StretchBlt" and "stretchblt" choose the same mode. An unknown name
// raises and leaves the current mode in place.
void TPluginApplicationSettings::SetImageResizeMode(const QString &name)
{
    if (name.compare(QLatin1String("imagemagick"), Qt::CaseInsensitive) == 0)
        ImageResizeProcessorClass = TImageResizeProcessor::ImageMagick;
    else if (name.compare(QLatin1String("stretchblt"), Qt::CaseInsensitive) == 0)
        ImageResizeProcessorClass = TImageResizeProcessor::StretchBlt;
    else if (name.compare(QLatin1String("bitmap32"), Qt::CaseInsensitive) == 0)
        ImageResizeProcessorClass = TImageResizeProcessor::Bitmap32;
    else
        throw Exception(Format("Unknown ImageResizeMode %s", name));
}

// The const_cast is needed because the const folder getters come through here, and the first
// access may create the entry and save the user settings.
TPluginConcreteUserSettings &TPluginApplicationSettings::Entry() const
{
    return *const_cast<TPluginApplicationSettings *>(this)->GetPluginUserSettings();
}

TPluginConcreteUserSettings *TPluginApplicationSettings::GetPluginUserSettings()
{
    TUserSettings &user = UserSettings();
    const QString id = PluginSettings().Id;
    if (TPluginConcreteUserSettings *entry = user.Plugins.FindPluginSetting(id))
        return entry;
    auto created = std::make_unique<TPluginConcreteUserSettings>();
    created->Id = id;
    // The entry is completed before it is added, so an error while working out its folder leaves
    // the user settings unchanged.
    InitializeWorkingDirectory(*created);
    // Add takes over the object, leaving created empty; from here on only the returned pointer may
    // be used.
    TPluginConcreteUserSettings *entry = user.Plugins.Add(std::move(created));
    user.Save();
    return entry;
}

// Mirrors the plug-in's place below the program inside the user's working folder. With the text
// "D:\work", the program in /opt/app and the plug-in in /opt/app/plugins/cal/, the result is
// "D:/work/plugins/cal/". A plug-in outside the program folder gives a relative part that begins
// with "../".
void TPluginApplicationSettings::InitializeWorkingDirectory(TPluginConcreteUserSettings &entry)
{
    QString text = UserSettings().WorkingDirectory.Text();
    text.replace(u'\\', u'/');
    text = withSlash(text);
    const QString relative = QDir(Platform::ProgramDir()).relativeFilePath(GetPluginDirectory());
    entry.WorkingDirectory.SetText(withSlash(text + relative));
    LogInfo(Format("Initialized WorkingDirectory to %s", entry.WorkingDirectory.GetDirectory()));
}

// Counts up from the user's last number. A stored 0 means none was given yet; then the first line
// of plugin.dat supplies the start, so "1200" there gives 1201, and without the file the first
// number is 1. The new number is set in the entry only; this method does not save the settings.
int TPluginApplicationSettings::NextProjectNumber()
{
    TPluginConcreteUserSettings &entry = Entry();
    std::int64_t current = entry.LastProjectNumber;
    if (current == 0) {
        QFile dat(GetPluginDirectory() + QStringLiteral("plugin.dat"));
        if (dat.exists()) {
            if (!dat.open(QIODevice::ReadOnly))
                throw EInOutError(Format("Cannot open %s: %s", dat.fileName(), dat.errorString()));
            const QString first = QString::fromUtf8(dat.readLine(64)).trimmed();
            current = Numbers::StrToInt(first);
        }
    }
    // The upper limit itself is refused because 1 is still to be added: 2147483646 is the last
    // accepted value and gives 2147483647. Negative numbers are refused from either source.
    if (current < 0 || current >= std::numeric_limits<int>::max())
        throw EConvertError(Format("'%s' is not a valid job number", QString::number(current)));
    entry.LastProjectNumber = static_cast<int>(current + 1);
    return entry.LastProjectNumber;
}

// An empty name clears the whole temp folder, which includes the undo and autosave folders below
// it. A folder that does not exist is passed over.
void TPluginApplicationSettings::ClearTempDirectory(const QString &name)
{
    const QString folder = name.isEmpty() ? GetTempDirectory() : GetTempSubDirectory(name);
    if (QFileInfo(folder).isDir())
        TFileTools::ClearDirectory(folder);
}

// Blocks are not counted: a second call changes nothing, and one UnblockUserInput ends the block
// however often it was requested. Returning the object allows a further call to be chained.
TPluginApplicationSettings &TPluginApplicationSettings::BlockUserInput()
{
    if (!m_inputFilter) {
        m_inputFilter = std::make_unique<TInputBlockFilter>();
        // A filter on the application object sees events before their receivers do, so one filter
        // covers the windows opened later as well.
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(m_inputFilter.get());
    }
    return *this;
}

// Does nothing when no block is active, so the destructor can call it unconditionally. The filter
// is detached first and destroyed afterwards.
void TPluginApplicationSettings::UnblockUserInput()
{
    if (!m_inputFilter)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(m_inputFilter.get());
    m_inputFilter.reset();
}

} // namespace pelvaro
