/*
 * Removes an installed template package from disk together with its backup sibling. The
 * constructor settles the base folder once, and RemoveTemplate appends the id to it.
 */
#include "ufrmpluginprojekttemplateloaddeletecontroller.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/vorlagen/upluginprojekttemplatenames.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>

namespace pelvaro {

TFrmPluginProjektTemplateLoadDeleteController::TFrmPluginProjektTemplateLoadDeleteController(const QString &folder)
    : m_folder(folder.isEmpty() ? TPluginApplicationSettings::Instance().GetProjectTemplateDirectory() : folder)
{
    // Paths are joined by plain concatenation below, so a folder "x/themes" without the slash
    // would turn id "abc" into "x/themesabc".
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
}

void TFrmPluginProjektTemplateLoadDeleteController::RemoveTemplate(const QString &id)
{
    try {
        if (!TemplateFolder::IsPackageName(id))
            throw Exception(Format("'%s' is no package name", id));
        for (const QString &path : {m_folder + id, m_folder + id + TemplateFolder::BackupSuffix()}) {
            if (!QFileInfo::exists(path))
                continue;
            LogInfo(QStringLiteral("Deleting locally installed template ") + QFileInfo(path).fileName());
            // The second existence test catches a deletion that reports success but leaves
            // something behind. The package comes before its backup, so a failure on the package
            // leaves the backup in place.
            if (!TFileTools::DeleteDirectory(path) || QFileInfo::exists(path))
                throw EInOutError(Format("%s cannot be deleted", path));
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.RemoveTemplate", e, ClassName());
    }
}

} // namespace pelvaro
