#include "uapplicationsettingfilechecker.h"

#include "business/settings/usettings.h"
#include "system/uexception.h"
#include "system/files/ufiletools.h"
#include "system/ulogfile.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

namespace pelvaro {

namespace {
const QString kClass = QStringLiteral("TApplicationSettingFileChecker");
const QString kUser = QStringLiteral("user.zip");
const QString kArticles = QStringLiteral("artikelstamm.zip");
const QString kSetup = QStringLiteral("setup.txt");

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TApplicationSettingFileChecker::TApplicationSettingFileChecker(bool withDealerFile)
{
    m_essential = {QStringLiteral("system.zip"), kUser, QStringLiteral("version.zip")};
    m_neverOverwrite = {kUser};
    if (withDealerFile)
        m_optional << QStringLiteral("dealer.zip");
    m_optional << kArticles;
    m_runtime = {QStringLiteral("update.zip")};
}

QString TApplicationSettingFileChecker::ProgramFolder()
{
    return QString(); // file names without a folder resolve in the current directory
}

QString TApplicationSettingFileChecker::HomeFolder()
{
    return TSettings::DirectoryFor(true);
}

QString TApplicationSettingFileChecker::Path(const QString &folder, const QString &file) const
{
    if (folder.isEmpty())
        return QDir::current().filePath(file);
    return QDir(folder).filePath(file);
}

bool TApplicationSettingFileChecker::FilesMissing(const QString &folder, const QStringList &list) const
{
    bool missing = false;
    for (const QString &file : list) {
        const QString path = Path(folder, file);
        if (QFileInfo(path).isFile())
            continue;
        if (!missing)
            LogDebug(QStringLiteral("Checking directory '") + folder + u'\'');
        missing = true;
        LogDebug(Format("File '%s' is missing", path));
    }
    return missing;
}

void TApplicationSettingFileChecker::KeepEditedArticles(const QString &target)
{
    // The dealer edits and imports articles; the saved article master is then
    // newer than the installation that put it there. Such a file is kept.
    const QString home = Path(target, kArticles);
    if (!QFileInfo(home).isFile())
        return;
    const QFileInfo mark(Path(target, kSetup));
    const QByteArray source = readAll(Path(ProgramFolder(), kArticles));
    const bool edited = !mark.exists() || QFileInfo(home).lastModified() > mark.lastModified();
    if (!edited || readAll(home) == source)
        return;
    const QString backup = home + QStringLiteral(".bak");
    TFileTools::CopyFile(home, backup, false);
    m_articleBackup = backup;
    LogWarning(Format("Keeping the edited article master as %s", backup));
}

void TApplicationSettingFileChecker::InstallFiles(const QString &source, const QString &target, bool overwrite,
                                                  const QStringList &list)
{
    TFileTools::ForceDirectories(target.isEmpty() ? QDir::currentPath() : target);
    for (const QString &file : list) {
        const QString to = Path(target, file);
        if (QFileInfo::exists(to)) {
            if (!overwrite || m_neverOverwrite.contains(file))
                continue;
            if (file == kArticles)
                KeepEditedArticles(target);
        }
        TFileTools::CopyFile(Path(source, file), to, false);
    }
}

void TApplicationSettingFileChecker::RemoveFiles(const QString &folder, const QStringList &list)
{
    for (const QString &file : list) {
        const QString path = Path(folder, file);
        if (!QFileInfo::exists(path))
            continue;
        if (file == kArticles)
            KeepEditedArticles(folder);
        TFileTools::DeleteFile(path);
    }
}

bool TApplicationSettingFileChecker::SetupChanged() const
{
    const QString source = Path(ProgramFolder(), kSetup);
    if (!QFileInfo(source).isFile())
        return false;
    return readLines(source) != readLines(Path(HomeFolder(), kSetup));
}

void TApplicationSettingFileChecker::CopySetupFile()
{
    const QString source = Path(ProgramFolder(), kSetup);
    if (QFileInfo(source).isFile())
        TFileTools::CopyFile(source, Path(HomeFolder(), kSetup), false);
}

void TApplicationSettingFileChecker::RemoveTrashedFiles(const QString &folder, const QStringList &list,
                                                        const QString &kind)
{
    PELVARO_TRY
    {
        LogDebug(Format("Checking for trashed %s zip files to be removed", kind));
        for (const QString &file : list) {
            const QString path = Path(folder, file);
            if (!QFileInfo(path).isFile() || IsValidSettingsZip(path))
                continue;
            LogWarning(QStringLiteral("Deleting defect zip file after check ") + path);
            if (file == kUser) {
                // The dealer's own settings are not thrown away: kept beside, reported.
                const QString defect = path + QStringLiteral(".defect");
                QFile::remove(defect);
                if (!QFile::rename(path, defect))
                    throw EInOutError(Format("Cannot move %s to %s", path, defect));
                m_defectUserSettings = defect;
                continue;
            }
            if (!TFileTools::DeleteFile(path))
                throw EInOutError(Format("Cannot delete %s", path));
        }
    }
    PELVARO_RETHROW("%s.RemoveTrashedFiles", kClass)
}

bool TApplicationSettingFileChecker::IsValidSettingsZip(const QString &fileName) const
{
    int step = 0;
    try {
        TZipArchive zip(fileName, TSettings::GetZipPassword());
        const QString entry = TSettings::EntryNameFor(QFileInfo(fileName).fileName());
        step = 1;
        if (!zip.Contains(entry))
            throw Exception(Format("%s not found in zipfile %s", entry, fileName));
        const QByteArray bytes = zip.Read(entry);
        step = 2;
        pugi::xml_document doc;
        step = 3;
        const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                              pugi::parse_default | pugi::parse_comments);
        step = 4;
        if (!result || !doc.document_element())
            throw Exception(QString::fromUtf8(result.description()));
        return true;
    } catch (const std::exception &e) {
        LogError(Format("Error in zip file %s @Debugfortschritt: %d", fileName, step));
        LogError(ExceptionMessage(e));
        return false;
    }
}

void TApplicationSettingFileChecker::ScheduleUpdate()
{
    const QString path = Path(HomeFolder(), QStringLiteral("update.zip"));
    if (QFileInfo::exists(path)) {
        LogInfo(QStringLiteral("Scheduling update"));
        TFileTools::DeleteFile(path);
    }
}

quint8 TApplicationSettingFileChecker::Execute()
{
    PELVARO_TRY
    {
        LogDebug(QStringLiteral("Current dir '") + QDir::currentPath() + u'\'');
        const QString program = ProgramFolder();
        const QString home = HomeFolder();
        const bool missingLocally = FilesMissing(program, m_essential);
        if (!missingLocally)
            RemoveTrashedFiles(home, m_essential, QStringLiteral("essential"));
        RemoveTrashedFiles(home, m_optional, QStringLiteral("optional"));
        RemoveTrashedFiles(home, m_runtime, QStringLiteral("created"));
        const bool setupChanged = SetupChanged();
        quint8 result = missingLocally ? 1 : 0;
        bool installed = false;
        if (!missingLocally && (FilesMissing(home, m_essential) || setupChanged)) {
            LogInfo(QStringLiteral("Installing system config and distribution files"));
            InstallFiles(program, home, setupChanged, m_essential);
            installed = true;
            if (FilesMissing(home, m_essential))
                result = 2;
        }
        if (result == 0 && (setupChanged || installed)) {
            if (FilesMissing(program, m_optional)) {
                LogInfo(QStringLiteral("Removing dealer and article files"));
                RemoveFiles(home, m_optional);
            } else {
                LogInfo(QStringLiteral("Installing dealer and article files"));
                InstallFiles(program, home, setupChanged, m_optional);
            }
        }
        if (result == 0 && installed) {
            CopySetupFile();
            ScheduleUpdate();
        }
        return result;
    }
    PELVARO_RETHROW("%s.Execute", kClass)
}

} // namespace pelvaro
