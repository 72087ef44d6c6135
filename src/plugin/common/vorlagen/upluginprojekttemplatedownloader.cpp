/*
 * Brings a downloaded archive into the project-templates folder by way of a staging folder and
 * renames. The base class's Execute fixes the order: recover, download, unpack, verify, swap,
 * tidy; the two derived classes supply the target, the allowed names and the check of the content.
 * One mutex for the process is held during the whole update, and CleanUp only tries for it. The
 * swap moves the old version to a backup name before the new one comes in, so recoverFolder can
 * tell from the names on disk how far a broken-off update got.
 */
#include "upluginprojekttemplatedownloader.h"

#include "business/settings/usystemsettings.h"
#include "business/settings/usettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/ulogfile.h"
#include "upluginprojekttemplatecrawler.h"
#include "upluginprojekttemplatedefinitionrepository.h"
#include "upluginprojekttemplatenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <mutex>

namespace pelvaro {

namespace {

// One update of the folder at a time in this process; the start's clean-up
// passes a folder by while an update runs.
std::mutex &updateMutex()
{
    // Created on first use, which the language makes thread-safe. It is not recursive, and
    // AfterChange is called while it is held, so that hook must not start an update or CleanUp on
    // the same thread.
    static std::mutex mutex;
    return mutex;
}

void afterChange()
{
    if (TPluginProjektTemplateAbstractDownloader::AfterChange)
        TPluginProjektTemplateAbstractDownloader::AfterChange();
}

// Removes a file or folder; raises when it stays.
void removePath(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test. A path that
    // is not there is no error, so callers need not check first.
    if (!info.exists() && !info.isSymLink())
        return;
    // A link to a folder is removed as a file; deleting it as a folder could reach into the folder
    // it points to.
    const bool ok = info.isDir() && !info.isSymLink() ? TFileTools::DeleteDirectory(path) : QFile::remove(path);
    if (!ok || QFileInfo::exists(path))
        throw EInOutError(Format("%s cannot be deleted", path));
    afterChange();
}

// One rename that never replaces what is at the target.
void movePath(const QString &from, const QString &to)
{
    // The call returns 0 on success and otherwise an error number, which strerror turns into text.
    if (const int error = TFileTools::RenameNoReplace(from, to))
        throw EInOutError(Format("%s cannot be moved to %s: %s", from, to, QString::fromLocal8Bit(std::strerror(error))));
    afterChange();
}

// Counts a dangling link as present too, because it still occupies the name.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A name an update installs or replaces: a package, the catalogue, its previews.
bool isInstalledName(const QString &name)
{
    return TemplateFolder::IsPackageName(name) || name == TemplateFolder::CatalogueFile()
        || name == TemplateFolder::PreviewFolder();
}

// The download under the temporary name it is written to before it gets its own.
bool isDownloadTemporary(const QString &name)
{
    const QString prefix = TemplateFolder::DownloadFile() + u'.';
    // With "template.zip" the prefix has 13 characters, so a name such as "template.zip.AbC123"
    // with 19 matches, while "template.zip.bak" with 16 does not.
    return name.size() == prefix.size() + 6 && name.startsWith(prefix);
}

// What an update cut off (a kill, a power loss) left: a backup without its
// installed version goes back to its name, a backup beside it goes, and so
// do the download and the staging folder. Raises on the first failure.
void recoverFolder(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    const QString staging = folder + TemplateFolder::StagingFolder();
    // Staged content was not installed yet, so it can go without a look inside. It goes before the
    // folder is listed and so does not turn up in the loop.
    if (present(staging)) {
        LogWarning(Format("Removing %s of an interrupted template update", staging));
        removePath(staging);
    }
    // The names are collected before the loop, so its renames and removals do not disturb the
    // iteration.
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder + name;
        if (name == TemplateFolder::DownloadFile() || isDownloadTemporary(name)) {
            removePath(path);
            continue;
        }
        if (!name.endsWith(TemplateFolder::BackupSuffix()))
            continue;
        const QString installed = name.chopped(TemplateFolder::BackupSuffix().size());
        // A file that merely ends in the backup suffix but belongs to no installable name is left
        // alone.
        if (!isInstalledName(installed))
            continue;
        // The swap first moves "config.zip" to "config.zip.bak" and then the new file to
        // "config.zip". Cut off between the two, only the backup exists and goes back; cut off
        // after the second, both exist and the backup is superseded.
        if (present(folder + installed)) {
            LogWarning(Format("Removing %s: %s was updated", path, installed));
            removePath(path);
        } else {
            LogWarning(Format("Putting back %s: its update was interrupted", path));
            movePath(path, folder + installed);
        }
    }
}

} // namespace

void TPluginProjektTemplateAbstractDownloader::CleanUp(const QString &folder)
{
    // Only tries the lock: waiting would hold up the caller for as long as a whole download takes.
    const std::unique_lock<std::mutex> lock(updateMutex(), std::try_to_lock);
    if (!lock.owns_lock())
        return; // the update running now finishes or takes back its own changes
    try {
        // recoverFolder joins folder and name directly and needs the trailing slash.
        recoverFolder(folder.endsWith(u'/') ? folder : folder + u'/');
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("Leftovers of an interrupted template update not removed: ") + ExceptionChainText(e));
    }
}

TPluginProjektTemplateAbstractDownloader::TPluginProjektTemplateAbstractDownloader(const QString &folder)
    : m_folder(folder.isEmpty() ? TPluginApplicationSettings::Instance().GetProjectTemplateDirectory() : folder)
{
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
}

TPluginProjektTemplateAbstractDownloader::~TPluginProjektTemplateAbstractDownloader() = default;

void TPluginProjektTemplateAbstractDownloader::DoProgress(int kind, int percent)
{
    // Remembered even without a listener, because the download compares against it to report
    // changes only.
    m_lastPercent = percent;
    if (OnProgress)
        OnProgress(kind, percent);
}

void TPluginProjektTemplateAbstractDownloader::checkCancel() const
{
    // Called between the steps of Execute; during the transfer the client watches the same token
    // itself. Without a token nothing is cancelled.
    if (m_token && m_token->load())
        throw EAbort();
}

QString TPluginProjektTemplateAbstractDownloader::BuildUrl() const
{
    QString host;
    QString path;
    // With both values set the settings are not asked for them. If only one is missing, both are
    // fetched and the one that was set replaces its counterpart below.
    if (!Host || !Path) {
        const TSystemSettings &system = TPluginApplicationSettings::Instance().GetSystemSettings();
        // Without a server the host stays empty, and GetFirstServer is not called on an empty
        // list.
        host = system.Servers.empty() ? QString() : system.GetFirstServer().Host;
        path = system.Urls().PluginProjectTemplate;
    }
    if (Host)
        host = *Host;
    if (Path)
        path = *Path;
    TPluginApplicationUrlBuilder builder = Identity ? TPluginApplicationUrlBuilder(*Identity)
                                                    : TPluginApplicationUrlBuilder();
    // The catalogue asks with "target=list" and an empty object id, a package with "target=file"
    // and its id.
    builder.Build(host, path, TPluginApplicationUrlBuilder::pbAll,
                  {QStringLiteral("target=") + GetTarget(), QStringLiteral("objectid=") + GetObjectId()});
    return builder.Url();
}

void TPluginProjektTemplateAbstractDownloader::Download(const QString &file)
{
    try {
        THttpClient client;
        // A caller's own set-up replaces that of the settings root. Deadline, byte cap and token
        // are applied afterwards, so they win over what either of them set.
        if (ConfigureClient)
            ConfigureClient(client);
        else if (TApplicationSettings::HasInstance())
            TApplicationSettings::Instance().ConfigureHttp(client);
        if (Deadline > 0)
            client.Deadline = Deadline;
        client.MaxDownloadBytes = MaxBytes > 0 ? MaxBytes : DefaultMaxBytes();
        if (m_token)
            client.SetCancelToken(m_token);
        const QString url = BuildUrl();
        LogDebug(QStringLiteral("Downloading file from url: ") + THttpClient::UrlForMessages(url));
        m_contentLength = 0;
        client.OnDownload = [this](std::int64_t received, std::int64_t total) {
            m_contentLength = total;
            // Without a known total there is no percentage to report, and the division below would
            // have no meaning.
            if (total <= 0)
                return;
            // The factor 1.2 keeps part of the scale for the steps after the transfer: half of the
            // bytes give 50 / 120, cut to 41, and all of them 100 / 120, cut to 83.
            const int percent = static_cast<int>(std::trunc(double(received) / (double(total) * 1.2) * 100.0));
            if (percent != m_lastPercent)
                DoProgress(1, percent);
        };
        client.GetToFile(url, file);
    } catch (const EHttpError &e) {
        // A cancel noticed by the client becomes EAbort, the same type checkCancel raises, so
        // callers need to know only one kind of cancel.
        if (e.ErrorKind() == EHttpError::Cancelled)
            throw CreateFmt("%s.Download", EAbort(), ClassName());
        throw CreateFmt("%s.Download", e, ClassName());
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Download", e, ClassName());
    }
}

void TPluginProjektTemplateAbstractDownloader::Unzip(const QString &file, const QString &stagingFolder)
{
    try {
        const TZipArchive archive(file, QString(), Limits);
        const QList<TZipEntryInfo> entries = archive.Entries();
        if (entries.isEmpty())
            throw EZipError(Format("%s holds no entries", file), EZipError::Damaged);
        // Every entry is checked before anything is written, so one bad entry refuses the whole
        // archive. The test uses the normalised name, while the message shows the name as stored.
        for (const TZipEntryInfo &entry : entries) {
            const QString name = TZipArchive::NormalizeEntryName(entry.name);
            if (!entry.safe || entry.isLink || !IsAllowedEntry(name))
                throw EZipError(Format("Entry %s is not allowed in this download", entry.name), EZipError::Unsafe);
        }
        // Leftovers in the staging folder would otherwise be verified and installed along with the
        // new content.
        removePath(stagingFolder);
        if (!QDir().mkpath(stagingFolder))
            throw EInOutError(Format("Folder %s cannot be created", stagingFolder));
        checkCancel();
        archive.ExtractAll(stagingFolder);
        afterChange();
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Unzip", e, ClassName());
    }
}

void TPluginProjektTemplateAbstractDownloader::Backup(const QString &stagingFolder)
{
    // Each finished rename is noted here, so that a failure can undo exactly those that took
    // place.
    struct Move { QString from, to; };
    std::vector<Move> done;
    int step = 0;
    try {
        for (const QString &name : InstalledNames()) {
            const QString installed = m_folder + name;
            const QString backup = installed + TemplateFolder::BackupSuffix();
            const QString fresh = stagingFolder + u'/' + name;
            // The step appears in the error text: 1 clears an older backup, 2 moves the installed
            // version aside, 3 moves the new one in.
            step = 1;
            // An older backup goes only beside its installed version: alone
            // it is all there is of it (the start's clean-up puts it back).
            if (present(backup)) {
                if (!present(installed))
                    throw EInOutError(Format("%s is the only copy of %s", backup, name));
                removePath(backup);
            }
            step = 2;
            // On a first installation there is nothing to move aside, and the name simply gets no
            // backup.
            if (QFileInfo::exists(installed)) {
                movePath(installed, backup);
                done.push_back({installed, backup});
            }
            step = 3;
            // A name the download does not bring stays moved aside: a catalogue without previews
            // leaves no old "preview" behind, and Tidy removes its backup.
            if (QFileInfo::exists(fresh)) {
                movePath(fresh, installed);
                done.push_back({fresh, installed});
            }
        }
    } catch (const std::exception &e) {
        // Put back what was moved, newest first, so the installed version stays.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            // The reverse order frees each name before its old content returns: the new "preview"
            // goes back to staging, then "preview.bak" becomes "preview". A failed rename is only
            // logged, so that the remaining ones are still tried.
            if (!QDir().rename(it->to, it->from))
                LogError(Format("%s.Backup: %s could not be moved back to %s", ClassName(), it->to, it->from));
        }
        throw CreateFmt("%s.Backup(Debugfortschritt %d)", e, ClassName(), step);
    }
}

void TPluginProjektTemplateAbstractDownloader::Execute()
{
    int step = 0;
    const QString staging = m_folder + TemplateFolder::StagingFolder();
    // Taken outside the try block, so it is still held while the handler below cleans up. A second
    // update in this process waits here.
    const std::lock_guard<std::mutex> lock(updateMutex());
    try {
        if (!QDir().mkpath(m_folder))
            throw EInOutError(Format("Folder %s cannot be created", m_folder));
        // What an earlier update cut off is set right first.
        recoverFolder(m_folder);
        step = 1;
        const QString file = m_folder + TemplateFolder::DownloadFile();
        step = 2;
        m_lastPercent = -1;
        DoProgress(1, 0);
        checkCancel();
        Download(file);
        afterChange();
        DoProgress(2, 80);
        step = 3;
        checkCancel();
        Unzip(file, staging);
        // Comes before Backup, so content that turns out unusable has not yet moved anything
        // installed.
        Verify(staging);
        DoProgress(3, 90);
        step = 4;
        // The last chance to cancel: once the renames start they run to their end or are undone.
        checkCancel();
        Backup(staging);
        removePath(staging);
        Tidy(true);
        DoProgress(0, 100);
    } catch (const std::exception &e) {
        // Has its own handler so that trouble with the clean-up does not hide the error that
        // stopped the update. It runs after Backup's undo, which may have moved new content back
        // into staging.
        try {
            removePath(staging);
        } catch (const std::exception &cleanup) {
            LogWarning(ExceptionChainText(cleanup));
        }
        Tidy(false);
        throw CreateFmt("%s.Execute @ Debugfortschritt %d", e, ClassName(), step);
    }
}

void TPluginProjektTemplateAbstractDownloader::Tidy(bool installed)
{
    // The download and the backups of the replaced version are only needed
    // while the new version is moved in. Once it is in, every backup goes, also
    // of a name the new version no longer brings (a catalogue without
    // previews). After a failure a backup whose installed version is missing
    // (it could not be moved back) is all there is of it: it stays.
    try {
        // The first failure ends the tidying; what then remains is dealt with by the next
        // recoverFolder.
        removePath(m_folder + TemplateFolder::DownloadFile());
        for (const QString &name : InstalledNames()) {
            const QString backup = m_folder + name + TemplateFolder::BackupSuffix();
            if (installed || present(m_folder + name))
                removePath(backup);
            else if (present(backup))
                LogWarning(Format("%s.Tidy: %s kept: %s is missing", ClassName(), backup, m_folder + name));
        }
    } catch (const std::exception &e) {
        // Logged and not raised, because Execute also calls this while handling an error, which a
        // new exception would replace.
        LogWarning(ExceptionChainText(e));
    }
}

// --- the catalogue ----------------------------------------------------------

bool TPluginProjektTemplateDefinitionDownloader::IsAllowedEntry(const QString &name) const
{
    // Folder entries end in a slash, which is taken off for the path test: "preview/" is tested as
    // "preview".
    if (!TemplateFolder::IsSafeRelativePath(name.endsWith(u'/') ? name.chopped(1) : name))
        return false;
    // The slash is part of the prefix, so "preview/a.png" passes and "preview2/a.png" does not.
    return name == TemplateFolder::CatalogueFile() || name == TemplateFolder::PreviewFolder() + u'/'
        || name.startsWith(TemplateFolder::PreviewFolder() + u'/');
}

QStringList TPluginProjektTemplateDefinitionDownloader::InstalledNames() const
{
    // Backup works in this order, so the new catalogue takes its place only after the pictures it
    // refers to.
    return {TemplateFolder::PreviewFolder(), TemplateFolder::CatalogueFile()};
}

void TPluginProjektTemplateDefinitionDownloader::Verify(const QString &stagingFolder) const
{
    // Needed because the repository takes a missing file for an empty catalogue and would load
    // without complaint.
    if (!QFileInfo(stagingFolder + u'/' + TemplateFolder::CatalogueFile()).isFile())
        throw EZipError(QStringLiteral("The download holds no config.zip"), EZipError::Damaged);
    // The object is dropped at once; only an exception from loading counts. Single templates the
    // repository skips do not fail the download.
    CreateSettings<TPluginProjektTemplateDefinitionRepository>(stagingFolder);
}

// --- one package --------------------------------------------------------------

void TPluginProjektTemplateDownloader::Execute(const QString &packageId, std::int64_t expectedSize)
{
    try {
        // Checked before use, because the id becomes a folder name, the prefix of the allowed
        // entries and a part of the request.
        if (!TemplateFolder::IsPackageName(packageId))
            throw Exception(Format("'%s' is no package name", packageId));
        // Set before the base class runs, since the overrides it calls read both members.
        m_id = packageId;
        m_expectedSize = expectedSize;
        TPluginProjektTemplateAbstractDownloader::Execute();
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

// For a listed size of 40000000 the cap is 40000000 + 10000000 + 1048576 = 51048576 bytes; for
// small packages the fixed megabyte makes up most of it. Without a positive size it is 2 GiB,
// computed with LL because 2147483648 does not fit a 32-bit int.
std::int64_t TPluginProjektTemplateDownloader::DefaultMaxBytes() const
{
    // The catalogue's size plus a margin for a lab that packs a little differently.
    if (m_expectedSize > 0)
        return m_expectedSize + m_expectedSize / 4 + 1024 * 1024;
    return 2LL * 1024 * 1024 * 1024;
}

bool TPluginProjektTemplateDownloader::IsAllowedEntry(const QString &name) const
{
    if (!TemplateFolder::IsSafeRelativePath(name.endsWith(u'/') ? name.chopped(1) : name))
        return false;
    // For the id "abc" this admits "abc/x" but not "abcd/x". Alone it would also admit "abc/../x",
    // so the path test has to come first.
    return name.startsWith(m_id + u'/');
}

void TPluginProjektTemplateDownloader::Verify(const QString &stagingFolder) const
{
    if (!QFileInfo(stagingFolder + u'/' + m_id).isDir())
        throw EZipError(Format("The download holds no folder %s", m_id), EZipError::Damaged);
    // Reads and builds the package from the staging folder; an exception on the way refuses the
    // download while the installed package is still in place.
    auto entry = TPluginProjektTemplateEntry::Read(stagingFolder, m_id);
    entry->Build();
    for (const QString &layout : entry->GetThemeLayoutFileList()) {
        QFile file(entry->PackageFolder() + u'/' + layout);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(Format("%s cannot be read", layout));
        pugi::xml_document doc;
        try {
            // The read is capped, so an oversized layout cannot fill the memory.
            TSettings::ParseDocument(doc, file.read(TSettings::ZipLimits().MaxReadBytes));
        } catch (const std::exception &e) {
            // Adds the layout's name, since the parser's error alone would not tell which of the
            // package's files is meant.
            throw CreateFmt("Layout %s does not parse", e, layout);
        }
    }
}

} // namespace pelvaro
