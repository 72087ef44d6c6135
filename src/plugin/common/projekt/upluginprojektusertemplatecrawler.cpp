/*
 * Builds a list of templates by loading each sub-folder of one directory in turn. Execute rebuilds
 * the list from disk, while Add and Remove change just the list in memory, so the next Execute
 * replaces whatever they did.
 */
#include "plugin/common/projekt/upluginprojektusertemplatecrawler.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QDir>

namespace pelvaro {

TPluginProjektUserTemplateCrawler::TPluginProjektUserTemplateCrawler() = default;
TPluginProjektUserTemplateCrawler::~TPluginProjektUserTemplateCrawler() = default;

void TPluginProjektUserTemplateCrawler::Execute()
{
    // Emptied before the directory is looked at, so a missing directory gives an empty list rather
    // than the previous one.
    Templates.clear();
    const QString folder = UserTemplateDirectory.isEmpty()
        ? TPluginApplicationSettings::Instance().GetUserTemplateDirectory()
        : UserTemplateDirectory;
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Hidden entries are not asked for: dot folders are templates being written.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        auto userTemplate = std::make_unique<TPluginProjektUserTemplate>();
        try {
            userTemplate->Load(dir.filePath(name));
        } catch (const std::exception &e) {
            LogException(Format("%s.Execute: Error loading project %s ", ClassName(), name), e);
            // The half-loaded template is destroyed here, and the loop goes on with the next
            // folder.
            continue;
        }
        Templates.push_back(std::move(userTemplate));
    }
}

void TPluginProjektUserTemplateCrawler::Add(std::unique_ptr<TPluginProjektUserTemplate> userTemplate)
{
    Templates.push_back(std::move(userTemplate));
}

void TPluginProjektUserTemplateCrawler::Remove(const TPluginProjektUserTemplate &userTemplate)
{
    // A copy of the name, because userTemplate may itself be an element that the erase destroys.
    const QString name = userTemplate.GetName();
    std::erase_if(Templates, [&name](const auto &t) { return t->GetName() == name; });
}

} // namespace pelvaro
