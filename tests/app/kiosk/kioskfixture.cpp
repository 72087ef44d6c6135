/*
 * Builds a minimal installation in the scratch folder and points the test process at it through
 * environment guards, the program path override and the current directory. The files are written
 * before the guards name them, and the keys are reloaded once their guard stands. Settings are
 * written and read as single password-protected zip entries.
 */
#include "kioskfixture.h"

#include "business/settings/usettings.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro::test {

StationFixture::StationFixture()
{
    m_program = m_dir.file(QStringLiteral("station"));
    QDir().mkpath(m_program);
    m_dir.write(QStringLiteral("station/pelvaro"), "program");
    m_dir.write(QStringLiteral("keys.ini"), "[Keys]\nSettingsPassword=fixture-pass\nExportPassword=export\n"
                                            "FtpSessionKey=ftp\nHttpCheckKey=check\nCardReplySuffix=card\n");
    m_data = std::make_unique<EnvGuard>("XDG_DATA_HOME", m_dir.file(QStringLiteral("data")));
    m_keys = std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", m_dir.file(QStringLiteral("keys.ini")));
    m_registry = std::make_unique<EnvGuard>("PELVARO_REGISTRY_FILE", m_dir.file(QStringLiteral("registry.ini")));
    Keys::ReloadForTests();
    Platform::SetProgramFilePathOverride(m_program + QStringLiteral("/pelvaro"));
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_program);
    QDir().mkpath(homeDir());
}

// Leaves the program folder before m_dir, declared first and so destroyed last, goes away. The
// keys guard is dropped ahead of the reload; left to member destruction, it would go only after
// the keys were read again.
StationFixture::~StationFixture()
{
    QDir::setCurrent(m_oldCwd);
    Platform::SetProgramFilePathOverride(QString());
    m_keys.reset();
    Keys::ReloadForTests();
}

QString StationFixture::homeDir() const
{
    return m_dir.file(QStringLiteral("data/station"));
}

void StationFixture::writeSettings(const QString &path, const QByteArray &xml) const
{
    // Starting without a file keeps entries of an earlier archive from staying beside the new one.
    QFile::remove(path);
    WriteZipEntry(path, TSettings::EntryNameFor(QFileInfo(path).fileName()), xml, TSettings::GetZipPassword(), false);
}

QByteArray StationFixture::readSettings(const QString &path) const
{
    return ReadZipEntry(path, TSettings::EntryNameFor(QFileInfo(path).fileName()), TSettings::GetZipPassword());
}

QString StationFixture::logText() const
{
    QFile f(TLogFile::Instance().GetFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace pelvaro::test
