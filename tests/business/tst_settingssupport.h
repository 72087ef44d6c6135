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

// Writes an archive holding one entry (encrypted when a password is given).
void PackEntry(const QString &archive, const QString &entry, const QByteArray &content,
               const QString &password = kTestSettingsPassword);
// The same through the "zip" tool (traditional encryption with -P). False when
// the tool is missing or fails.
bool PackWithZipTool(const QString &archive, const QString &entry, const QByteArray &content, const QString &password);
// The entry's bytes, read with our zip code.
QByteArray UnpackEntry(const QString &archive, const QString &entry, const QString &password = kTestSettingsPassword);

} // namespace pelvaro::test
