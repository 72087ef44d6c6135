#pragma once

// Puts one of the customer's own templates into the page clipboard: its page
// is read like a saved page (checked against the product template, pictures
// trusted only inside their template folder), and its pictures are named by
// their whole path. The caller then pastes it.

#include <QString>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektUserTemplate;

class TPluginProjektPageLayoutClipboardImportController
{
public:
    explicit TPluginProjektPageLayoutClipboardImportController(TPluginProjektPageLayout &clipboardPage);

    static QString ClassName() { return QStringLiteral("TPluginProjektPageLayoutClipboardImportController"); }

    // Errors: "%s.Execute".
    void Execute(const TPluginProjektDefinition &definition, const TPluginProjektUserTemplate &userTemplate);

    // The plug-in's working directory; empty: the settings root's.
    QString WorkingDirectory;

private:
    TPluginProjektPageLayout &m_clipboardPage;
};

} // namespace pelvaro
