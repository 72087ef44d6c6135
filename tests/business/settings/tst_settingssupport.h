#pragma once

// Helpers the settings tests share: a keys file of their own and packing of
// fixture archives, with our zip code or with the independent "zip" tool.

#include "support/testsupport.h"

#include <QString>
#include <memory>

namespace pelvaro::test {

inline const QString kTestSettingsPassword = QStringLiteral("probe-Settings#Pass-2024");
inline const QString kTestExportPassword = QStringLiteral("probe-Export#Pass-2024");

// Points the keys accessor at a keys file in a scratch folder while it lives.
class TestKeys
{
public:
    TestKeys();
    ~TestKeys();
    QString path() const;

private:
    ScratchDir m_dir;
    std::unique_ptr<EnvGuard> m_env;
};

// A station in scratch folders: its own keys, application-data folder, program
// folder (<scratch>/app/bin/pelvaro) and home directory (created). Settings
// archives are packed into the home directory.
class TestStation
{
public:
    TestStation();
    ~TestStation();
    QString home() const { return m_home; }
    QString programDir() const { return m_programDir; }
    QString scratch() const { return m_dir.path(); }
    // Packs xml as <name>.zip ("user", "system", "version") into the home directory.
    QString put(const QString &name, const QByteArray &xml) const;
    // The XML entry of <name>.zip in the home directory.
    QByteArray stored(const QString &name) const;
    // The demo installation's source data/settings/<name>.xml.
    static QByteArray demoSource(const QString &name);
    // All three demo files into the home directory.
    void putDemo() const;

private:
    TestKeys m_keys;
    ScratchDir m_dir;
    std::unique_ptr<EnvGuard> m_xdg;
    QString m_programDir;
    QString m_home;
};

// A test data file below tests/business/data.
QByteArray TestData(const QString &relativePath);

// Writes an archive holding one entry (encrypted when a password is given).
void PackEntry(const QString &archive, const QString &entry, const QByteArray &content,
               const QString &password = kTestSettingsPassword);
// The same through the "zip" tool (traditional encryption with -P). False when
// the tool is missing or fails.
bool PackWithZipTool(const QString &archive, const QString &entry, const QByteArray &content, const QString &password);
// The entry's bytes, read with our zip code.
QByteArray UnpackEntry(const QString &archive, const QString &entry, const QString &password = kTestSettingsPassword);

} // namespace pelvaro::test
