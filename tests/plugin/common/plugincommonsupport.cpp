/*
 * Lends the template tests a key file with a known password, the settings code's own XML reading
 * and writing, and a way to run other programs. The key file is found through an environment
 * variable, so each change of that variable is followed by a reload of the keys.
 */
#include "plugincommonsupport.h"

#include "business/settings/usettings.h"
#include "system/ukeys.h"

#include <QProcess>
#include <QStandardPaths>
#include <pugixml.hpp>

namespace pelvaro::test {

TemplateKeys::TemplateKeys()
{
    const QByteArray ini = "[Keys]\nSettingsPassword=" + kTemplatePassword.toUtf8()
        + "\nExportPassword=e\nFtpSessionKey=f\nHttpCheckKey=h\nCardReplySuffix=c\n";
    m_env = std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", m_dir.write(QStringLiteral("keys.ini"), ini));
    Keys::ReloadForTests();
}

TemplateKeys::~TemplateKeys()
{
    // The variable goes back first because the reload reads it.
    m_env.reset();
    Keys::ReloadForTests();
}

void ParseXml(pugi::xml_document &doc, const QByteArray &xml)
{
    TSettings::ParseDocument(doc, xml);
}

QByteArray XmlText(const pugi::xml_document &doc)
{
    return TSettings::SerializeDocument(doc);
}

int RunTool(const QString &program, const QStringList &args, QByteArray *out, const QString &workingDir)
{
    const QString tool = QStandardPaths::findExecutable(program);
    if (tool.isEmpty())
        return -1;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(tool, args);
    // The wait has no time limit. A crash also gives -1, and *out then stays untouched.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAll();
    return p.exitCode();
}

} // namespace pelvaro::test
