#pragma once

// The two downloads of the lab's templates: the catalogue (target "list":
// "config.zip" and the "preview" pictures) and one package (target "file": the
// folder named after the package id).
//
// A download never touches what is installed until the new content is known
// to be good: the archive is fetched to "template.zip" (through a temporary
// name), checked to hold only the names its kind may bring, unpacked into a
// staging folder and loaded or scanned there; only then does the installed
// version move to its ".bak" name and the new one take its place. Any failure
// on the way (server fault, error page instead of a zip, hostile or truncated
// archive, cancel, deadline) leaves the installed catalogue and packages as
// they were; an update cut off between its renames is set right by the next
// start's CleanUp (or the next update), which puts the backup back.
//
// Execute runs on the calling thread and touches no widget: the template
// browser runs it in a worker and cancels it through the token.

#include "upluginapplicationurlbuilder.h"
#include "system/files/uziparchive.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pelvaro {

class THttpClient;

class TPluginProjektTemplateAbstractDownloader
{
public:
    // folder: the project-templates folder; empty: the plug-in's.
    explicit TPluginProjektTemplateAbstractDownloader(const QString &folder = QString());
    virtual ~TPluginProjektTemplateAbstractDownloader();
    TPluginProjektTemplateAbstractDownloader(const TPluginProjektTemplateAbstractDownloader &) = delete;
    TPluginProjektTemplateAbstractDownloader &operator=(const TPluginProjektTemplateAbstractDownloader &) = delete;

    virtual QString ClassName() const { return QStringLiteral("TPluginProjektTemplateAbstractDownloader"); }

    // kind 1 downloading (0 .. about 83), 2 downloaded (80), 3 unpacked and
    // checked (90), 0 installed (100). Called on the thread running Execute.
    std::function<void(int kind, int percent)> OnProgress;

    // Where and as whom to ask; unset values come from the settings root
    // (first server's host, the "pluginprojecttemplate" URL, the plug-in's identity).
    std::optional<QString> Host;
    std::optional<QString> Path;
    std::optional<TPluginUrlIdentity> Identity;
    // Set up a client (time-outs, proxy); default: the settings root's ConfigureHttp.
    std::function<void(THttpClient &)> ConfigureClient;
    // The request's deadline in ms apart from its bytes (0: the client's
    // default); each byte that comes in buys time on top at the client's
    // slowest rate, so a package on a slow line is never cut while it moves.
    int Deadline = 0;
    // The download's byte cap (0: DefaultMaxBytes()).
    std::int64_t MaxBytes = 0;
    // What the archive may expand to.
    TZipLimits Limits;
    // Stops a running download from another thread (it then raises EAbort inside the chain).
    void SetCancelToken(std::shared_ptr<const std::atomic<bool>> token) { m_token = std::move(token); }

    QString Folder() const { return m_folder; }

    // At the plug-in's start: sets right what an update cut off in the
    // project-templates folder (a kill, a power loss) left. A backup
    // ("<name>.bak") without its installed version goes back to its name; one
    // beside it, the download and the staging folder go. Passes the folder by
    // while an update of this process runs. Never raises; logs what it did.
    static void CleanUp(const QString &folder);
    // Called after every change an update makes in the folder (tests stop it there).
    static inline std::function<void()> AfterChange;
    // The address of this download.
    QString BuildUrl() const;

protected:
    // The whole download; errors raise "%s.Execute @ Debugfortschritt %d".
    void Execute();

    virtual QString GetTarget() const = 0;
    virtual QString GetObjectId() const { return QString(); }
    virtual std::int64_t DefaultMaxBytes() const { return 64LL * 1024 * 1024; }
    // True for an archive entry (normalised, "/" separated) this kind may bring.
    virtual bool IsAllowedEntry(const QString &name) const = 0;
    // The top-level names this kind installs (moved aside to ".bak", replaced).
    virtual QStringList InstalledNames() const = 0;
    // Loads or scans the unpacked content in the staging folder; raises when it is unusable.
    virtual void Verify(const QString &stagingFolder) const = 0;

    void Download(const QString &file);
    // Checks every entry, then unpacks into the staging folder.
    void Unzip(const QString &file, const QString &stagingFolder);
    // Old to ".bak" (an older ".bak" deleted first), new in; on a failure the
    // moves made so far are undone.
    void Backup(const QString &stagingFolder);
    // Removes the download and the backups made by the move (either way the
    // update ended; installed: the new version is in), never a backup that is
    // the only copy left.
    void Tidy(bool installed);
    void DoProgress(int kind, int percent);

private:
    void checkCancel() const;

    QString m_folder;
    std::int64_t m_contentLength = 0;
    int m_lastPercent = -1;
    std::shared_ptr<const std::atomic<bool>> m_token;
};

// The catalogue: "config.zip" and "preview/...".
class TPluginProjektTemplateDefinitionDownloader : public TPluginProjektTemplateAbstractDownloader
{
public:
    using TPluginProjektTemplateAbstractDownloader::TPluginProjektTemplateAbstractDownloader;
    QString ClassName() const override { return QStringLiteral("TPluginProjektTemplateDefinitionDownloader"); }
    using TPluginProjektTemplateAbstractDownloader::Execute;

protected:
    QString GetTarget() const override { return QStringLiteral("list"); }
    bool IsAllowedEntry(const QString &name) const override;
    QStringList InstalledNames() const override;
    void Verify(const QString &stagingFolder) const override;
};

// One package: "<id>/...".
class TPluginProjektTemplateDownloader : public TPluginProjektTemplateAbstractDownloader
{
public:
    using TPluginProjektTemplateAbstractDownloader::TPluginProjektTemplateAbstractDownloader;
    QString ClassName() const override { return QStringLiteral("TPluginProjektTemplateDownloader"); }
    // Downloads and installs the package; errors raise "%s.Execute" around the
    // download's own. expectedSize (the catalogue's "size") sets the byte cap
    // with a margin unless MaxBytes is set.
    void Execute(const QString &packageId, std::int64_t expectedSize = 0);

protected:
    QString GetTarget() const override { return QStringLiteral("file"); }
    QString GetObjectId() const override { return m_id; }
    std::int64_t DefaultMaxBytes() const override;
    bool IsAllowedEntry(const QString &name) const override;
    QStringList InstalledNames() const override { return {m_id}; }
    void Verify(const QString &stagingFolder) const override;

private:
    QString m_id;
    std::int64_t m_expectedSize = 0;
};

} // namespace pelvaro
