#pragma once

// The customer's own templates: every folder of <work>/vorlagen.usr whose
// "config.zip" reads, in name order. Dot folders (a template being written)
// are passed by; a folder that cannot be read is logged and left out.

#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektUserTemplate;

class TPluginProjektUserTemplateCrawler
{
public:
    TPluginProjektUserTemplateCrawler();
    ~TPluginProjektUserTemplateCrawler();

    static QString ClassName() { return QStringLiteral("TPluginProjektUserTemplateCrawler"); }

    // Lists the folders anew.
    void Execute();
    void Add(std::unique_ptr<TPluginProjektUserTemplate> userTemplate);
    // Every listed template of that name leaves the list (the folder stays).
    void Remove(const TPluginProjektUserTemplate &userTemplate);

    // <work>/vorlagen.usr; empty: the settings root's.
    QString UserTemplateDirectory;
    std::vector<std::unique_ptr<TPluginProjektUserTemplate>> Templates;
};

} // namespace pelvaro
