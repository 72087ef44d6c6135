#include "uapplicationworkingdirectorychanger.h"

#include "uapplicationworkingdirectorycontentmover.h"
#include "business/plugin/uplugininfocrawler.h"
#include "business/plugin/upluginsettings.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uworkingdirectory.h"
#include "system/ulogfile.h"
#include "system/files/ufiletools.h"
#include "system/platform/udrive.h"
#include "system/platform/uplatform.h"
#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro {

QString ChangeErrorName(TApplicationWorkingDirectoryChangeError error)
{
    static const char *names[] = {"ceNone", "ceDirectoryNotChanged", "ceCustomDirectoryWithSystemName",
                                  "ceDirectoryUnderExisting", "ceDirectoryErrorCreating",
                                  "ceDirectorySourceNotExists", "ceNotEnoughSpace", "ceRemoveableDrive"};
    return error <= ceRemoveableDrive ? QString::fromLatin1(names[error]) : QString::number(int(error));
}

QString TApplicationWorkingDirectoryChanger::CanonicalPath(const QString &path)
{
    QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    // The longest existing part is resolved (links included); the rest follows as written.
    QString existing = cleaned;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            break;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString resolved = QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
    return QDir::cleanPath((resolved.isEmpty() ? existing : resolved) + rest);
}

QStringList TApplicationWorkingDirectoryChanger::Components(const QString &path)
{
    return CanonicalPath(path).split(u'/', Qt::SkipEmptyParts);
}

bool TApplicationWorkingDirectoryChanger::IsSame(const QString &a, const QString &b)
{
    return Components(a) == Components(b);
}

bool TApplicationWorkingDirectoryChanger::IsInside(const QString &inner, const QString &outer)
{
    const QStringList in = Components(inner);
    const QStringList out = Components(outer);
    return in.size() > out.size() && in.mid(0, out.size()) == out;
}

bool TApplicationWorkingDirectoryChanger::Overlap(const QString &a, const QString &b)
{
    return IsSame(a, b) || IsInside(a, b) || IsInside(b, a);
}

TApplicationWorkingDirectoryChangeError TApplicationWorkingDirectoryChanger::Check(
    std::uint8_t mode, const TWorkingDirectoryUserSettings &current, const TWorkingDirectoryUserSettings &target)
{
    const QString from = current.GetDirectory();
    const QString to = target.GetDirectory();
    if (IsSame(from, to))
        return ceDirectoryNotChanged;
    if (target.GetKind() == TWorkingDirectoryUserSettings::kLiteral) {
        TWorkingDirectoryUserSettings app(TWorkingDirectoryUserSettings::kAppDir);
        TWorkingDirectoryUserSettings home(TWorkingDirectoryUserSettings::kHomeDir);
        if (IsSame(to, app.GetDirectory()) || IsSame(to, home.GetDirectory())
            || to.compare(app.GetDirectory(), Qt::CaseInsensitive) == 0
            || to.compare(home.GetDirectory(), Qt::CaseInsensitive) == 0)
            return ceCustomDirectoryWithSystemName;
    }
    if (mode == mdMove && !QFileInfo(from).isDir())
        return ceDirectorySourceNotExists;
    if (IsInside(to, from))
        return ceDirectoryUnderExisting;
    const TDrive targetDrive = TDrive::FromPath(to);
    const TDrive programDrive = TDrive::FromPath(Platform::ProgramDir());
    if (targetDrive.IsRemovable()
        && (targetDrive.Letter() != programDrive.Letter() || targetDrive.RootPath() != programDrive.RootPath()))
        return ceRemoveableDrive;
    try {
        TFileTools::ForceDirectories(to);
    } catch (const std::exception &) {
        return ceDirectoryErrorCreating;
    }
    return ceNone;
}

namespace {

QString WithSeparator(const QString &path)
{
    return path.endsWith(u'/') || path.endsWith(u'\\') ? path : path + u'/';
}

QString Join(const QString &folder, const QString &name)
{
    return WithSeparator(folder) + name;
}

QString ClassName() { return QStringLiteral("TApplicationWorkingDirectoryChanger"); }

} // namespace

TApplicationWorkingDirectoryChanger::TApplicationWorkingDirectoryChanger(TUserSettings &userSettings)
    : m_userSettings(userSettings)
{
    SaveSettings = [this] { m_userSettings.Save(); };
}

TApplicationWorkingDirectoryChanger::~TApplicationWorkingDirectoryChanger() = default;

void TApplicationWorkingDirectoryChanger::Step(const QString &step)
{
    if (OnStep)
        OnStep(step);
}

bool TApplicationWorkingDirectoryChanger::Execute(std::uint8_t mode, const TWorkingDirectoryUserSettings &target)
{
    try {
        m_mode = mode;
        m_error = ceNone;
        m_applied = false;
        m_plugins.clear();
        m_currentText = m_userSettings.WorkingDirectory.Text();
        m_targetText = target.Text();
        LogInfo(Format("Changing directory from %s to %s", m_currentText, m_targetText));
        m_error = Check(mode, m_userSettings.WorkingDirectory, target);
        if (m_error == ceNone) {
            m_currentDir = m_userSettings.WorkingDirectory.GetDirectory();
            // The station deletes inside its new folder from now on (temp, update).
            TFileTools::AddDeletableRoot(target.GetDirectory());
            CollectPlugins();
            bool moved = true;
            if (mode == mdMove) {
                RemoveDirectories();
                Step(QStringLiteral("removed temp"));
                moved = MoveContent();
                RemoveOldDirectory(m_currentDir);
            }
            if (moved) {
                if (!m_applied)
                    ApplyPluginDirectories();
                LogInfo(QStringLiteral("Changing directory completed"));
                Step(QStringLiteral("done"));
                return true;
            }
        }
        LogWarning(Format("DirectoryChange result: %s", ChangeErrorName(m_error)));
        return false;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

void TApplicationWorkingDirectoryChanger::CollectPlugins()
{
    TPluginInfoCrawler crawler;
    crawler.Scan();
    for (const auto &info : crawler.Items()) {
        TApplicationWorkingDirectoryChangePlugin plugin;
        plugin.Id = info->Settings().Id;
        const QString relative = info->GetRelativeDirectory();
        if (const TPluginConcreteUserSettings *entry = m_userSettings.Plugins.FindPluginSetting(plugin.Id)) {
            plugin.Source = entry->WorkingDirectory.GetDirectory();
        } else {
            const QString own = Join(m_currentDir, relative);
            if (QFileInfo(Join(own, QStringLiteral("save"))).isDir())
                plugin.Source = WithSeparator(own);
        }
        plugin.Target = Join(m_targetText, relative);
        m_plugins.push_back(plugin);
    }
}

void TApplicationWorkingDirectoryChanger::RemoveDirectories()
{
    try {
        LogInfo(QStringLiteral("Deleting tempdirs"));
        for (const QString sub : {QStringLiteral("temp"), QStringLiteral("update")}) {
            const QString folder = Join(m_currentDir, sub);
            if (QFileInfo(folder).isDir())
                TFileTools::DeleteDirectory(folder);
        }
        for (const TApplicationWorkingDirectoryChangePlugin &plugin : m_plugins) {
            if (plugin.Source.isEmpty())
                continue;
            const QString temp = Join(plugin.Source, QStringLiteral("temp"));
            if (QFileInfo(temp).isDir())
                TFileTools::DeleteDirectory(temp);
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.RemoveDirectories", e, ClassName());
    }
}

bool TApplicationWorkingDirectoryChanger::MoveContent()
{
    TApplicationWorkingDirectoryContentMover mover;
    TWorkingDirectoryUserSettings target;
    target.SetText(m_targetText);
    const QString save = Join(m_currentDir, QStringLiteral("save"));
    if (QFileInfo(save).isDir()) {
        LogInfo(Format("Prepare files for moving to %s", target.GetSaveDirectory()));
        mover.AddDirectory(save, target.GetSaveDirectory());
    }
    for (const TApplicationWorkingDirectoryChangePlugin &plugin : m_plugins) {
        if (plugin.Source.isEmpty())
            continue;
        const QString source = Join(plugin.Source, QStringLiteral("save"));
        if (!QFileInfo(source).isDir())
            continue;
        TWorkingDirectoryUserSettings pluginTarget;
        pluginTarget.SetText(plugin.Target);
        LogInfo(Format("Prepares files for moving to %s", pluginTarget.GetSaveDirectory()));
        mover.AddDirectory(source, pluginTarget.GetSaveDirectory());
    }
    mover.OnProgress = [this](TApplicationWorkingDirectoryContentMover &, int percent) {
        if (OnProgress)
            OnProgress(*this, percent);
    };
    // Every file is in its new place and on disk: the settings name the new
    // folders before a single old file is deleted.
    mover.OnCopied = [this] {
        Step(QStringLiteral("copied"));
        ApplyPluginDirectories();
        if (SaveSettings)
            SaveSettings();
        Step(QStringLiteral("saved"));
    };
    if (mover.Execute()) {
        m_error = ceNotEnoughSpace;
        return false;
    }
    Step(QStringLiteral("sources deleted"));
    return true;
}

void TApplicationWorkingDirectoryChanger::RemoveOldDirectory(const QString &directory)
{
    if (!QFileInfo(directory).isDir())
        return;
    const std::vector<TApplicationWorkingDirectoryChangeDataFile> left =
        TApplicationWorkingDirectoryContentMover::CollectFiles(directory, QString());
    int files = 0;
    QString first;
    for (const auto &f : left) {
        if (f.Folder)
            continue;
        if (files++ == 0)
            first = f.Name;
    }
    if (files == 0) {
        TFileTools::DeleteDirectory(directory);
        LogInfo(Format("Original WorkingDir %s removed", directory));
    } else {
        LogInfo(Format("Original WorkingDir %s not deleted. %d Files remaining (eg. %s).", directory, files,
                       Join(directory, first)));
    }
}

void TApplicationWorkingDirectoryChanger::ApplyPluginDirectories()
{
    for (const TApplicationWorkingDirectoryChangePlugin &plugin : m_plugins) {
        TPluginConcreteUserSettings *entry = m_userSettings.Plugins.FindPluginSetting(plugin.Id);
        if (!entry) {
            auto created = std::make_unique<TPluginConcreteUserSettings>();
            created->Id = plugin.Id;
            entry = m_userSettings.Plugins.Add(std::move(created));
        }
        entry->WorkingDirectory.SetText(plugin.Target);
    }
    m_userSettings.WorkingDirectory.SetText(m_targetText);
    m_applied = true;
}

} // namespace pelvaro
