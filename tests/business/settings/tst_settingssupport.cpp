/*
 * Sets up the surroundings the settings tests run in: a keys file named by an environment
 * variable, scratch program, data and home folders, and zip archives that hold one XML entry each.
 * TestStation has a TestKeys as its first member, so the keys are loaded before the folders are
 * set up and released after them. put and stored are counterparts: both map a name such as user to
 * user.zip in the home directory with the entry user.xml.
 */
#include "tst_settingssupport.h"

#include "business/settings/uapplicationsettings.h"
#include "system/ukeys.h"
#include "system/uplatform.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace pelvaro::test {

TestKeys::TestKeys()
{
    const QByteArray ini = "; keys of the tests\n[Keys]\nSettingsPassword=" + kTestSettingsPassword.toUtf8()
        + "\nExportPassword=" + kTestExportPassword.toUtf8()
        + "\nFtpSessionKey=ftp-key\nHttpCheckKey=check-key\nCardReplySuffix=card-suffix\nSupportSessionKey=S-key\n";
    m_env = std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", m_dir.write(QStringLiteral("keys.ini"), ini));
    Keys::ReloadForTests();
}

TestKeys::~TestKeys()
{
    // The guard is dropped by hand because members are destroyed after the destructor body, and
    // the reload has to run without it.
    m_env.reset();
    Keys::ReloadForTests();
}

QString TestKeys::path() const
{
    return m_dir.file(QStringLiteral("keys.ini"));
}

TestStation::TestStation()
{
    m_xdg = std::make_unique<EnvGuard>("XDG_DATA_HOME", m_dir.file(QStringLiteral("appdata")));
    m_programDir = m_dir.file(QStringLiteral("app/bin"));
    QDir().mkpath(m_programDir);
    Platform::SetProgramFilePathOverride(m_programDir + QStringLiteral("/pelvaro"));
    Platform::ResetNoHomeDirModeForTests();
    QDir().mkpath(m_dir.file(QStringLiteral("appdata")));
    // Asked for after the data folder and program path are set, then kept, so put and stored use
    // the same folder.
    m_home = Platform::HomeDir();
    QDir().mkpath(m_home);
}

TestStation::~TestStation()
{
    // Runs while the scratch folders and the environment guard still exist, as members go after
    // this body.
    TApplicationSettings::FreeInstance();
    Platform::SetProgramFilePathOverride(QString());
    Platform::ResetNoHomeDirModeForTests();
}

QString TestStation::put(const QString &name, const QByteArray &xml) const
{
    const QString archive = m_home + u'/' + name + QStringLiteral(".zip");
    PackEntry(archive, name + QStringLiteral(".xml"), xml);
    return archive;
}

QByteArray TestStation::stored(const QString &name) const
{
    return UnpackEntry(m_home + u'/' + name + QStringLiteral(".zip"), name + QStringLiteral(".xml"));
}

QByteArray TestStation::demoSource(const QString &name)
{
    QFile f(sourceDir() + QStringLiteral("/data/settings/") + name + QStringLiteral(".xml"));
    // A file that cannot be opened gives an empty array, not a failure, so callers check the
    // content themselves.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestStation::putDemo() const
{
    for (const char *name : {"user", "system", "version"})
        put(QString::fromLatin1(name), demoSource(QString::fromLatin1(name)));
}

QByteArray TestData(const QString &relativePath)
{
    QFile f(sourceDir() + QStringLiteral("/tests/business/data/") + relativePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void PackEntry(const QString &archive, const QString &entry, const QByteArray &content, const QString &password)
{
    WriteZipEntry(archive, entry, content, password, false);
}

bool PackWithZipTool(const QString &archive, const QString &entry, const QByteArray &content, const QString &password)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (tool.isEmpty())
        return false;
    QTemporaryDir work;
    QFile f(work.filePath(entry));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    // Closing flushes the buffered bytes before the tool reads the file.
    f.close();
    // The tool adds to an archive that exists, so an old one would keep its other entries.
    QFile::remove(archive);
    QProcess p;
    p.setWorkingDirectory(work.path());
    QStringList args{QStringLiteral("-q")};
    if (!password.isEmpty())
        args << QStringLiteral("-P") << password;
    // The archive path must be absolute because the tool runs in the temporary folder; the entry
    // stays relative so that it is stored without that folder's path.
    args << QFileInfo(archive).absoluteFilePath() << entry;
    p.start(tool, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray UnpackEntry(const QString &archive, const QString &entry, const QString &password)
{
    return ReadZipEntry(archive, entry, password);
}

} // namespace pelvaro::test
