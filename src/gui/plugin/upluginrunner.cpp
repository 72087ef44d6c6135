#include "upluginrunner.h"

#include "upluginlibrary.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginversion.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/workdir/uautosavepictures.h"
#include "business/workdir/ustationrecovery.h"
#include "gui/imaging/ufrmimageviewer.h"
#include "gui/pricing/ufrmpreisliste.h"
#include "system/plugin/pelvaro_plugin.h"
#include "system/files/ufiletools.h"
#include "system/platform/udrive.h"
#include "system/platform/ustationwatch.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QPixmapCache>
#include <utility>
#include <QDirIterator>
#include <QFileInfo>

#include <pugixml.hpp>

#include <cstring>
#include <limits>

#include <malloc.h>

namespace pelvaro {

// One line of the object-list form, copied out of the plug-in's record.
struct TPluginLineRecord
{
    QString Artikel;
    double Preis = 0;
    std::int32_t Anzahl = 0;
    QString Filename;
    QString FilenameThumbnail;
    std::int32_t PositionId = 0;
    std::int32_t ParentId = 0;
};

namespace {

// What a plug-in's run leaves in the process once its library is gone: the
// drawn controls and pictures in Qt's pixmap cache (up to its 10 MiB, mostly
// the run's windows' at touch size), then, as the last step, the free heap
// the allocator keeps in its arenas (the render's and the image library's
// threads each leave one) goes back to the system.
struct TRunMemory
{
    TRunMemory() = default;
    TRunMemory(const TRunMemory &) = delete;
    TRunMemory &operator=(const TRunMemory &) = delete;
    ~TRunMemory()
    {
        QPixmapCache::clear();
        malloc_trim(0);
    }
};

const QString kClassName = QStringLiteral("TPluginRunner");

// A plug-in ran since the last customer's order ended.
bool g_ranForCustomer = false;

// The plug-in whose Run or Run2 runs now, with its StopRun (null without one).
struct TRunningPlugin
{
    QString id;
    PelvaroStopRunFn stop = nullptr;
};
TRunningPlugin *g_running = nullptr;

// Names the running plug-in for the time of its Run or Run2 call.
class TRunningScope
{
public:
    TRunningScope(const QString &id, PelvaroStopRunFn stop) : m_running{id, stop}, m_outer(g_running)
    {
        g_running = &m_running;
    }
    ~TRunningScope() { g_running = m_outer; }
    TRunningScope(const TRunningScope &) = delete;
    TRunningScope &operator=(const TRunningScope &) = delete;

private:
    TRunningPlugin m_running;
    TRunningPlugin *m_outer;
};

TPluginRunner::TEditImageHook &EditHook()
{
    static TPluginRunner::TEditImageHook hook;
    return hook;
}
TPluginRunner::TViewImageHook &ViewHook()
{
    static TPluginRunner::TViewImageHook hook;
    return hook;
}
TPluginRunner::TPreislisteHook &PreislisteHook()
{
    static TPluginRunner::TPreislisteHook hook;
    return hook;
}

QByteArray Utf8(const QString &text)
{
    return text.toUtf8();
}

// Calls an export and turns its status into the host's terms.
void Check(PelvaroStatus status, const char *exportName)
{
    if (status == PELVARO_STATUS_OK)
        return;
    if (status == PELVARO_STATUS_ABORT)
        throw EAbort();
    throw Exception(Format("Plugin call %s failed (status %d)", QString::fromLatin1(exportName), status));
}

// Calls an export with the call noted first, so a crash or hang inside it is
// logged with the plug-in and the entry point, and checks its status.
template <typename TCall>
void CallExport(const QString &pluginId, const char *exportName, TCall &&call)
{
    const StationWatch::TCallNote note(pluginId, exportName);
    Check(call(), exportName);
}

// The callbacks as C functions; the context is the runner. Nothing escapes them.
PelvaroStatus GuardCallback(const QString &name, const std::function<void()> &fn) noexcept
{
    try {
        fn();
        return PELVARO_STATUS_OK;
    } catch (const EAbort &) {
        return PELVARO_STATUS_ABORT;
    } catch (const std::exception &e) {
        HandleException(Format("%s.%s", kClassName, name), e);
    } catch (...) {
        LogError(Format("%s.%s: unknown exception", kClassName, name));
    }
    return PELVARO_STATUS_ERROR;
}

PelvaroStatus EditImageEntry(void *context, const char *fileName, const char *articleText, int32_t *saved,
                             int32_t *effectApplied)
{
    return GuardCallback(QStringLiteral("EditImageCallback"), [&] {
        bool s = saved && *saved != 0;
        bool e = effectApplied && *effectApplied != 0;
        static_cast<TPluginRunner *>(context)->EditImageCallback(
            QString::fromUtf8(fileName ? fileName : ""), QString::fromUtf8(articleText ? articleText : ""), s, e);
        if (saved)
            *saved = s ? 1 : 0;
        if (effectApplied)
            *effectApplied = e ? 1 : 0;
    });
}

PelvaroStatus ViewImageEntry(void *context, const char *fileName)
{
    return GuardCallback(QStringLiteral("ViewImageCallback"), [&] {
        static_cast<TPluginRunner *>(context)->ViewImageCallback(QString::fromUtf8(fileName ? fileName : ""));
    });
}

PelvaroStatus PreislisteEntry(void *context, const char *articleNumbers)
{
    return GuardCallback(QStringLiteral("PreislisteCallback"), [&] {
        static_cast<TPluginRunner *>(context)->PreislisteCallback(
            QString::fromUtf8(articleNumbers ? articleNumbers : ""));
    });
}

// What the sink of one run fills: the lines, or why they were refused.
struct TSinkContext
{
    std::vector<TPluginLineRecord> lines;
    const std::function<QString(const TArtikel &)> *check = nullptr;
    const std::function<void(const QString &)> *refused = nullptr;
    TArtikelKatalogPtr katalog;
    QString refusal;
};

// The article number of a record's article text ("nnn designation").
QString RecordArtikelNr(const QString &artikel)
{
    return artikel.left(3).trimmed();
}

// The sink of the object-list form: copies every record the plug-in hands over;
// a line the runner's check refuses ends the plug-in's hand-over, drops the
// lines handed so far and is told at once (OnLinesRefused).
PelvaroStatus SinkEntry(void *context, const PelvaroPositionRecord *record) noexcept
{
    try {
        auto *sink = static_cast<TSinkContext *>(context);
        if (!record)
            return PELVARO_STATUS_ERROR;
        PelvaroPositionRecord r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(&r, record, std::min<std::size_t>(record->size, sizeof r));
        TPluginLineRecord line;
        line.Artikel = QString::fromUtf8(r.artikel ? r.artikel : "");
        line.Preis = r.preis;
        line.Anzahl = r.anzahl;
        line.Filename = QString::fromUtf8(r.filename ? r.filename : "");
        line.FilenameThumbnail = QString::fromUtf8(r.filenameThumbnail ? r.filenameThumbnail : "");
        line.PositionId = r.positionId;
        line.ParentId = r.parentId;
        if (!sink->refusal.isEmpty()) {
            // After a refusal only a main line begins a new hand-over.
            if (line.ParentId != 0)
                return PELVARO_STATUS_ABORT;
            sink->refusal.clear();
        }
        if (sink->check && *sink->check && sink->katalog) {
            const TArtikel &artikel = sink->katalog->FindArtikel(RecordArtikelNr(line.Artikel));
            if (!artikel.IsEmpty())
                sink->refusal = (*sink->check)(artikel);
            if (!sink->refusal.isEmpty()) {
                sink->lines.clear();
                if (sink->refused && *sink->refused)
                    (*sink->refused)(sink->refusal);
                return PELVARO_STATUS_ABORT;
            }
        }
        sink->lines.push_back(std::move(line));
        return PELVARO_STATUS_OK;
    } catch (...) {
        return PELVARO_STATUS_ERROR;
    }
}

// Folder part of a path with a trailing separator, and the file name part.
void SplitPath(const QString &path, QString &directory, QString &fileName)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    directory = slash >= 0 ? path.left(slash + 1) : QString();
    fileName = slash >= 0 ? path.mid(slash + 1) : path;
}

// A price in the German format: decimal comma, no grouping; "12.50" is refused
// rather than read as another number.
double ReadPreis(const QString &text)
{
    if (text.contains(u'.'))
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
    return Numbers::StrToFloat(text);
}

std::int64_t ReadId(const pugi::xml_node &line, const char *name)
{
    QString text;
    if (!TSettings::OptionalChildText(line, QString::fromLatin1(name), text))
        return 0;
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return value;
}

std::int32_t To32(std::int64_t value, const char *name)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(Format("%s %d is beyond 32 bits", QString::fromLatin1(name), static_cast<long long>(value)));
    return static_cast<std::int32_t>(value);
}

} // namespace

TPluginRunner::TPluginRunner() = default;

TPluginRunner::~TPluginRunner() = default;

void TPluginRunner::SetEditImageHook(TEditImageHook hook)
{
    EditHook() = std::move(hook);
}

void TPluginRunner::SetViewImageHook(TViewImageHook hook)
{
    ViewHook() = std::move(hook);
}

void TPluginRunner::SetPreislisteHook(TPreislisteHook hook)
{
    PreislisteHook() = std::move(hook);
}

bool TPluginRunner::IsVersionTooOld(const TPluginInfo &plugin, QString &minVersion, QString &minBuild) const
{
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    const QString id = plugin.Settings().Id;
    minVersion = system.GetPluginVersion(id, 1);
    minBuild = system.GetPluginVersion(id, 2);
    bool listed = false;
    for (const TSystemSettingsPlugin &p : system.PluginVersions)
        listed = listed || p.Name.compare(id, Qt::CaseInsensitive) == 0;
    if (!listed)
        return false;
    if (PluginVersion::IsLess(plugin.Settings().Version, minVersion))
        return true;
    return PluginVersion::IsLess(plugin.FileVersion, minBuild);
}

void TPluginRunner::Log(const TPluginInfo &plugin) const
{
    PELVARO_TRY
    {
        LogInfo(Format("Loading plugin %s, version %s", plugin.Settings().Name, plugin.Settings().Version));
        const QFileInfo file(plugin.DllPath);
        const QString stamp = file.exists() ? TSettings::DateTimeToStr(file.lastModified()) : QString();
        LogInfo(Format("Using dll %s, %s", plugin.DllPath, stamp));
    }
    PELVARO_RETHROW("Error in %s.Log", kClassName)
}

void TPluginRunner::Execute(const TPluginInfo &plugin, const QString &pluginData, TAuftrag &auftrag)
{
    m_positions.clear();
    Refusal.clear();
    // The station is ending after a stop from outside: no plug-in starts, and
    // a design kept aside stays where the next start finds it.
    if (StationWatch::StopRequested()) {
        LogWarning(Format("Plug-in %s not started: the station is stopping", plugin.Settings().Id));
        return;
    }
    g_ranForCustomer = true;
    try {
        Log(plugin);
        // The hourglass while the library loads; RunLibrary drops it before the
        // plug-in's wizard shows, whose windows lie under the same pointer.
        ICursorSetterPtr busy = TCursorSetter::Create();
        QString minVersion, minBuild;
        if (IsVersionTooOld(plugin, minVersion, minBuild))
            throw EPluginRefused(Format("Plugin version %s (build %s) is too old, min. version is %s (build %s)",
                                        plugin.Settings().Version, plugin.FileVersion, minVersion, minBuild),
                                 QStringLiteral("Die installierte Version des Assistenten ist zu alt."));
        HandBackKeptDesign(plugin);
        // Noted before the library is made, so it covers the library's loading
        // (its constructors, its version export) and its unloading too.
        const StationWatch::TCallNote libraryNote(plugin.Settings().Id, "load or unload");
        // Gone after the library: what the run left in the process's caches.
        const TRunMemory memory;
        TPluginLibrary library;
        library.Load(plugin.DllPath);
        RunLibrary(library, plugin, pluginData, auftrag, busy);
    } catch (const EAbort &) {
        return;
    } catch (const EPluginRefused &e) {
        m_positions.clear();
        QString cause = e.Message();
        for (const ApplicationExceptionEntry &inner : e.InnerMessages())
            cause += QStringLiteral(": ") + inner.message;
        LogError(Format("Plugin %s refused: %s", plugin.Settings().Id, cause));
        throw EPluginRefused(Format("%s.Execute", kClassName), e, e.PlainText());
    } catch (const std::exception &e) {
        m_positions.clear();
        throw CreateFmt(QStringLiteral("%s.Execute"), e, kClassName);
    }
}

void TPluginRunner::RunLibrary(TPluginLibrary &library, const TPluginInfo &plugin, const QString &pluginData,
                               TAuftrag &auftrag, ICursorSetterPtr &busy)
{
    TApplicationSettings &settings = TApplicationSettings::Instance();
    const QString id = plugin.Settings().Id;

    if (!BrowseDrive.isNull())
        if (const auto f = library.Find<PelvaroSetLetterFn>("SetBrowseDrive"))
            CallExport(id, "SetBrowseDrive", [&] { return f(BrowseDrive.unicode()); });
    if (!BrowseDir.isEmpty())
        if (const auto f = library.Find<PelvaroSetTextFn>("SetBrowseInitialDir"))
            CallExport(id, "SetBrowseInitialDir", [&] { return f(Utf8(BrowseDir).constData()); });
    if (settings.ScreenResolution.FixedFromText() && settings.ScreenResolution.IsAssigned())
        if (const auto f = library.Find<PelvaroSetTextFn>("SetScreenResolution"))
            CallExport(id, "SetScreenResolution", [&] {
                return f(Utf8(Format("%dx%d", settings.ScreenResolution.Width(), settings.ScreenResolution.Height()))
                             .constData());
            });
    if (const auto f = library.Find<PelvaroSetTextFn>("SetImageResizeMode"))
        CallExport(id, "SetImageResizeMode", [&] {
            return f(Utf8(TSystemSettings::ResizeMethodToStr(settings.SystemSettings().Resize)).constData());
        });
    if (const auto f = library.Find<PelvaroSetFlagFn>("SetDebugLogging"))
        CallExport(id, "SetDebugLogging", [&] { return f(TLogFile::Instance().DebugEnabled() ? 1 : 0); });
    if (!pluginData.isEmpty())
        if (const auto f = library.Find<PelvaroSetTextFn>("SetPluginData"))
            CallExport(id, "SetPluginData", [&] { return f(Utf8(pluginData).constData()); });
    if (const auto f = library.Find<PelvaroSetTextFn>("SetCountry"))
        CallExport(id, "SetCountry",
                   [&] { return f(Utf8(settings.UserSettings().GetSenderCountry()).constData()); });
    if (const auto f = library.Find<PelvaroRegisterEditImageFn>("RegisterImageViewerCallback2"))
        CallExport(id, "RegisterImageViewerCallback2", [&] { return f(&EditImageEntry, this); });
    if (const auto f = library.Find<PelvaroRegisterViewImageFn>("RegisterImageViewerReadOnlyCallback"))
        CallExport(id, "RegisterImageViewerReadOnlyCallback", [&] { return f(&ViewImageEntry, this); });
    if (const auto f = library.Find<PelvaroRegisterPreislisteFn>("RegisterPreislisteCallback"))
        CallExport(id, "RegisterPreislisteCallback", [&] { return f(&PreislisteEntry, this); });

    busy.reset();
    library.NoteApplicationState();
    // A stop that came while the library was set up: the run does not begin
    // (a design handed back stays in the plug-in's folder for the next start).
    if (StationWatch::StopRequested())
        throw EAbort();
    const auto stopRun = library.Find<PelvaroStopRunFn>("StopRun");
    if (const auto run2 = library.Find<PelvaroRun2Fn>("Run2")) {
        char *raw = nullptr;
        const PelvaroStatus status = [&] {
            const StationWatch::TCallNote note(id, "Run2");
            const TRunningScope running(id, stopRun);
            return run2(&raw);
        }();
        // The plug-in may have saved "user.zip" whatever the outcome.
        ReloadUserSettings();
        const QString result = library.TakeString(raw);
        LogInfo(QStringLiteral("Unloading plugin"));
        if (OnPluginReturned)
            OnPluginReturned(*this);
        if (status == PELVARO_STATUS_ABORT)
            throw EAbort();
        if (status != PELVARO_STATUS_OK) {
            // Run2 has shown its own message; the run yields nothing.
            LogWarning(Format("Plugin %s returned status %d from Run2", plugin.Settings().Id, status));
        } else if (!result.isEmpty()) {
            LogInfo(QStringLiteral("Creating Order Positions"));
            CreatePositionsFromXml(result, auftrag);
        }
    } else if (const auto run = library.Find<PelvaroRunFn>("Run")) {
        TSinkContext sink;
        sink.check = &CheckLine;
        sink.refused = &OnLinesRefused;
        sink.katalog = TArtikelKatalog::Aktuell();
        const PelvaroStatus status = [&] {
            const StationWatch::TCallNote note(id, "Run");
            const TRunningScope running(id, stopRun);
            return run(&SinkEntry, &sink);
        }();
        ReloadUserSettings();
        LogInfo(QStringLiteral("Unloading plugin"));
        if (OnPluginReturned)
            OnPluginReturned(*this);
        if (!sink.refusal.isEmpty()) {
            LogWarning(Format("Lines of plugin %s refused: %s", id, sink.refusal));
            Refusal = sink.refusal;
            return;
        }
        Check(status, "Run");
        CreatePositionsFromList(sink.lines, auftrag);
    } else {
        throw EPluginRefused(Format("Could not locate method LoadPlugin: %s exports neither Run2 nor Run",
                                    plugin.DllPath),
                             QStringLiteral("Der Assistent kann nicht gestartet werden (ihm fehlen die Funktionen "
                                            "Run2 und Run)."));
    }

    if (const auto getDir = library.Find<PelvaroGetTextFn>("GetBrowseDir")) {
        char *raw = nullptr;
        CallExport(id, "GetBrowseDir", [&] { return getDir(&raw); });
        const QString dir = library.TakeString(raw);
        if (!dir.isEmpty())
            BrowseDir = dir;
    }
}

void TPluginRunner::ReloadUserSettings()
{
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::Instance().UserSettings().Reload();
}

void TPluginRunner::CreatePositionsFromXml(const QString &xml, const TAuftrag &auftrag)
{
    pugi::xml_document doc;
    const QByteArray bytes = xml.toUtf8();
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!parsed)
        throw Exception(Format("Plugin result is no XML document: %s", QString::fromLatin1(parsed.description())));
    const pugi::xml_node list = TSettings::RequireChild(doc, QStringLiteral("positionen"));
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    for (pugi::xml_node line = list.first_child(); line; line = line.next_sibling()) {
        if (line.type() != pugi::node_element)
            continue;
        const QString nr = TSettings::RequireChildText(line, QStringLiteral("artikelnr")).trimmed();
        QString bezeichnung;
        TSettings::OptionalChildText(line, QStringLiteral("bezeichnung"), bezeichnung);
        const TArtikel &artikel = katalog ? katalog->FindArtikel(nr) : TArtikelKatalog::LeererArtikel();
        if (artikel.IsEmpty())
            throw Exception(Format("Artikel '%s', '%s' ist nicht vorhanden.", nr, bezeichnung));
        const std::int32_t positionId = To32(ReadId(line, "positionid"), "positionid");
        if (positionId != 0)
            CheckPositionIdUnique(positionId, auftrag);
        const std::int32_t parentId = To32(ReadId(line, "parentid"), "parentid");

        auto bild = std::make_unique<TAuftragPositionBild>();
        bild->SetArtikel(artikel);
        const QString filename = TSettings::RequireChildText(line, QStringLiteral("filename"));
        bild->Anzahl = To32(Numbers::StrToInt(TSettings::RequireChildText(line, QStringLiteral("anzahl"))), "anzahl");
        const double preis = ReadPreis(TSettings::RequireChildText(line, QStringLiteral("preis")));
        bild->Preis = preis;
        bild->PreisBasis = preis;
        SplitPath(filename, bild->Directory, bild->Filename);
        bild->CopyState = TAuftragPositionBild::CopyOnMedium;
        bild->SystemPosition = true;
        if (artikel.PluginTitle && !bezeichnung.isEmpty())
            bild->Text = bezeichnung;
        bild->AuspraegungCodes = bezeichnung;
        QString pages;
        if (TSettings::OptionalChildText(line, QStringLiteral("artikelSeitePositionCnt"), pages))
            bild->ArtikelSeitePositionCnt = To32(Numbers::StrToInt(pages), "artikelSeitePositionCnt");
        LogDebug(Format("Creating AuftragPos for PositionId %d, ParentId %d", positionId, parentId));
        bild->PositionId = positionId;
        bild->ParentId = parentId;
        bild->CalcMd5();

        auto position = std::make_unique<TPluginPosition>();
        position->Position = std::move(bild);
        TSettings::OptionalChildText(line, QStringLiteral("filenamethumbnail"), position->Thumbnail);
        m_positions.push_back(std::move(position));
    }
}

void TPluginRunner::CreatePositionsFromList(const std::vector<TPluginLineRecord> &lines, const TAuftrag &auftrag)
{
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    for (const TPluginLineRecord &line : lines) {
        const QString nr = RecordArtikelNr(line.Artikel);
        const QString text = line.Artikel.size() >= 4 ? line.Artikel.mid(4) : QString();
        const TArtikel &artikel = katalog ? katalog->FindArtikel(nr) : TArtikelKatalog::LeererArtikel();
        if (artikel.IsEmpty())
            throw Exception(QStringLiteral("Artikel ") + nr + QStringLiteral(" ist nicht vorhanden."));
        if (line.PositionId != 0)
            CheckPositionIdUnique(line.PositionId, auftrag);

        auto bild = std::make_unique<TAuftragPositionBild>();
        bild->SetArtikel(artikel);
        bild->Preis = line.Preis;
        bild->PreisBasis = line.Preis;
        bild->Anzahl = line.Anzahl;
        SplitPath(line.Filename, bild->Directory, bild->Filename);
        bild->CopyState = TAuftragPositionBild::CopyOnMedium;
        bild->SystemPosition = true;
        if (artikel.PluginTitle && !text.isEmpty())
            bild->Text = text;
        LogDebug(Format("Creating AuftragPos for PositionId %d, ParentId %d", line.PositionId, line.ParentId));
        bild->PositionId = line.PositionId;
        bild->ParentId = line.ParentId;
        bild->CalcMd5();

        auto position = std::make_unique<TPluginPosition>();
        position->Position = std::move(bild);
        position->Thumbnail = line.FilenameThumbnail;
        m_positions.push_back(std::move(position));
    }
}

void TPluginRunner::CheckPositionIdUnique(std::int64_t positionId, const TAuftrag &auftrag) const
{
    for (const TAuftragPositionBild *bild : auftrag.GetBildPositionen())
        if (bild->PositionId == positionId)
            throw Exception(QStringLiteral("PositionId not unique"));
}

namespace {

// The design's record of pictures names them on the medium they were found on
// now, so the next autosave (and a later abnormal end) still knows them.
void FollowPictures(const QString &id, const QString &temp, const QString &medium)
{
    try {
        if (const int moved = AutosavePictures::Relocate(temp, medium))
            LogInfo(Format("The design of plug-in %s names %d picture(s) on the medium at %s now", id, moved, medium));
    } catch (const std::exception &e) {
        LogWarning(Format("The design of plug-in %s still names its pictures where they were: %s", id,
                          ExceptionMessage(e)));
    }
}

} // namespace

void TPluginRunner::HandBackKeptDesign(const TPluginInfo &plugin) const
{
    const QString id = plugin.Settings().Id;
    const bool stayed = TStationRecovery::PluginTempMustStay(id);
    if (TStationRecovery::KeptDesign(id).isEmpty() && !stayed)
        return;
    const TPluginConcreteUserSettings *entry =
        TApplicationSettings::Instance().UserSettings().Plugins.FindPluginSetting(id);
    if (!entry)
        return;
    // The station cannot see who stands before it, but it can see the
    // pictures: the design is offered again only on the medium it was made from.
    const auto medium = [this] { return BrowseDrive.isNull() ? QString() : TDrive(BrowseDrive).RootPath(); };
    QString why;
    if (stayed) {
        // The last run's files could not be kept aside and still lie in the
        // plug-in's folder, where the plug-in would offer their design to
        // anyone: it runs only for the medium of those pictures.
        const QString temp = entry->WorkingDirectory.GetTempDirectory();
        if (!AutosavePictures::ProjectAutosaves(temp).isEmpty() && !AutosavePictures::MediumHolds(temp, medium(), &why))
            throw EPluginRefused(Format("The design of plug-in %s left by the last run's abnormal end could not be "
                                        "kept aside and lies in %s: %s",
                                        id, temp, why),
                                 QStringLiteral("Der Assistent kann zurzeit nicht gestartet werden. Bitte wenden Sie "
                                                "sich an das Personal."));
        FollowPictures(id, temp, medium());
        return;
    }
    // Of the designs kept for several cards, the newest of this card's; one
    // that cannot be read or handed back leaves the way to an older one.
    const QString temp = entry->WorkingDirectory.GetTempDirectory();
    for (const QString &kept : TStationRecovery::KeptDesigns(id)) {
        try {
            if (!AutosavePictures::MediumHolds(kept, medium(), &why)) {
                LogInfo(Format("The design of plug-in %s kept in %s is not offered: %s", id, kept, why));
                continue;
            }
            if (TStationRecovery::ReturnKeptDesign(id, temp, kept)) {
                FollowPictures(id, temp, medium());
                return;
            }
        } catch (const std::exception &e) {
            LogError(Format("The design of plug-in %s kept in %s is not offered: %s", id, kept, ExceptionMessage(e)));
            continue;
        }
        // Not handed back: the plug-in's folder holds a design of this
        // order's own, or this one could not be moved; the next may.
        if (AutosavePictures::HoldsAutosave(temp))
            return;
    }
}

bool TPluginRunner::StopRunning()
{
    if (!g_running)
        return false;
    if (!g_running->stop) {
        LogWarning(Format("Plug-in %s cannot be asked to stop; its loops end with the station's", g_running->id));
        return true;
    }
    LogInfo(Format("Asking plug-in %s to stop", g_running->id));
    const StationWatch::TCallNote note(g_running->id, "StopRun");
    const PelvaroStatus status = g_running->stop();
    if (status != PELVARO_STATUS_OK)
        LogWarning(Format("Plug-in %s answered StopRun with status %d", g_running->id, status));
    return true;
}

void TPluginRunner::CleanForNewCustomer()
{
    // Before the first run after a start there is nothing to empty: the
    // start-up emptied the folders or, after an abnormal end, kept them aside.
    if (!std::exchange(g_ranForCustomer, false))
        return;
    // A design kept aside after an abnormal end is no longer handed back (it
    // stays for the dealer).
    TStationRecovery::ForgetKeptDesigns();
    const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
    for (int i = 0; i < plugins.Count(); ++i) {
        const QString temp = plugins.Entry(i)->WorkingDirectory.GetTempDirectory();
        if (temp.isEmpty() || !QFileInfo(temp).isDir())
            continue;
        if (TStationRecovery::PluginTempMustStay(plugins.Entry(i)->Id)) {
            LogWarning(Format("Not emptying %s: the last run's files could not be kept aside", temp));
            continue;
        }
        TFileTools::AddDeletableRoot(temp);
        if (!TFileTools::ClearDirectory(temp))
            LogWarning(Format("Could not empty %s", temp));
    }
}

void TPluginRunner::CleanWorkingDirectory(const TPluginInfo &plugin)
{
    const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
    const TPluginConcreteUserSettings *entry = plugins.FindPluginSetting(plugin.Settings().Id);
    if (!entry)
        return;
    const QString temp = entry->WorkingDirectory.GetTempDirectory();
    QDir dir(temp);
    if (temp.isEmpty() || !dir.exists())
        return;
    // Autosaved pages name their pictures in the category folder that holds
    // them: such a folder stays whole, and so does an "autosave" folder itself.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &item : entries) {
        if (item.isDir() && !item.isSymLink()) {
            if (AutosavePictures::IsAutosaveFolderName(item.fileName()) || AutosavePictures::HoldsAutosave(item.absoluteFilePath()))
                continue;
            if (!TFileTools::DeleteDirectory(item.absoluteFilePath()))
                LogWarning(Format("Could not delete %s", item.absoluteFilePath()));
        } else if (!TFileTools::DeleteFile(item.absoluteFilePath())) {
            LogWarning(Format("Could not delete %s", item.absoluteFilePath()));
        }
    }
}

TArtikel TPluginRunner::EditorArticle(const QString &articleText)
{
    const QString nr = articleText.left(3);
    const QString format = articleText.size() >= 4 ? articleText.mid(4) : QString();
    TArtikel article;
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    article.Assign(katalog ? &katalog->FindArtikel(nr.trimmed()) : &TArtikelKatalog::LeererArtikel());
    if (!format.isEmpty()) {
        const qsizetype comma = format.indexOf(u',');
        bool okW = false, okH = false;
        const int w = comma >= 0 ? format.left(comma).trimmed().toInt(&okW) : 0;
        const int h = comma >= 0 ? format.mid(comma + 1).trimmed().toInt(&okH) : 0;
        if (!okW || !okH)
            throw Exception(Format("Invalid format '%s' in article text '%s'", format, articleText));
        article.Width = w;
        article.Height = h;
    }
    return article;
}

void TPluginRunner::EditImageCallback(const QString &fileName, const QString &articleText, bool &saved,
                                      bool &effectApplied)
{
    const TArtikel article = EditorArticle(articleText);
    if (!EditHook()) {
        LogWarning(QStringLiteral("No image editor available"));
        return;
    }
    ImageLibrary::TDecodedImage edited;
    bool effect = false;
    if (!EditHook()(fileName, article, edited, effect))
        return;
    if (edited.IsEmpty())
        throw EInOutError(Format("Cannot write %s: the editor handed back no picture", fileName));
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    // The picture keeps the file's EXIF and colour profiles and goes through a
    // temporary file in the same folder and a rename, so a failed save leaves
    // the plug-in's file and flags as they were.
    ImageLibrary::SaveImage(edited, fileName, system.GetQualityFactor(fileName));
    saved = true;
    effectApplied = effect;
}

void TPluginRunner::ViewImageCallback(const QString &fileName)
{
    if (ViewHook()) {
        ViewHook()(fileName);
        return;
    }
    TFrmImageViewer viewer;
    viewer.Execute(fileName);
}

void TPluginRunner::PreislisteCallback(const QString &articleNumbers)
{
    QStringList numbers;
    for (const QString &n : articleNumbers.split(u',', Qt::SkipEmptyParts))
        numbers << n.trimmed();
    if (PreislisteHook()) {
        PreislisteHook()(numbers);
        return;
    }
    TFrmPreisliste list;
    list.LoadArtikel(numbers);
    list.exec();
}

} // namespace pelvaro
