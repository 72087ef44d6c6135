#pragma once

// What the template-model tests share: a keys file of their own, inline XML
// parsed the way the settings files are, and a document written back as text.

#include "support/testsupport.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pugi {
class xml_document;
}

namespace pelvaro::test {

inline const QString kTemplatePassword = QStringLiteral("template-Probe#Pass-7");

// Points the keys accessor at a keys file holding kTemplatePassword while it lives.
class TemplateKeys
{
public:
    TemplateKeys();
    ~TemplateKeys();

private:
    ScratchDir m_dir;
    std::unique_ptr<EnvGuard> m_env;
};

void ParseXml(pugi::xml_document &doc, const QByteArray &xml);
QByteArray XmlText(const pugi::xml_document &doc);
// Runs a program with arguments; its exit code (-1 when it cannot start), output in *out.
int RunTool(const QString &program, const QStringList &args, QByteArray *out = nullptr,
            const QString &workingDir = QString());

} // namespace pelvaro::test
