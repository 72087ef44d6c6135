#pragma once

// Deleting and renaming saved projects from the load dialog: a single project
// or a product combination with its environment file. Folder names come from
// environment files that may have been imported, so only plain names of
// folders directly in <work>/save are touched, and deletions go through the
// delete guard. Open projects are refused.

#include "plugin/common/projekt/upluginprojektexchange.h"

namespace pelvaro {

class TFrmPluginProjektLoadDeleteController : public TFrmPluginProjektLoadActionController
{
public:
    using TFrmPluginProjektLoadActionController::TFrmPluginProjektLoadActionController;
    QString ClassName() const override { return QStringLiteral("TFrmPluginProjektLoadDeleteController"); }

    // True when the project (or the combination of that environment file) is open.
    bool IsOpen(const QString &projektId, const QString &environmentFile) const;
    // The combination's folders (but those another environment lists too) and
    // its environment file. Errors: "%s.RemoveEnvironment".
    void RemoveEnvironment(const QString &environmentFile);
    // Errors: "%s.RemoveProject".
    void RemoveProject(const QString &projektId);
};

class TFrmPluginProjektLoadRenameController : public TFrmPluginProjektLoadActionController
{
public:
    using TFrmPluginProjektLoadActionController::TFrmPluginProjektLoadActionController;
    QString ClassName() const override { return QStringLiteral("TFrmPluginProjektLoadRenameController"); }

    bool IsOpen(const QString &projektId, const QString &environmentFile) const;
    // Every saved part gets the name (with its category's suffix), and the
    // environment file the name as its description. Errors: "%s.RenameEnvironment".
    void RenameEnvironment(const QString &environmentFile, const QString &name);
    // The project's own definition keeps all its settings; only its name
    // changes (with the category's suffix). Errors: "%s.RenameProject".
    void RenameProject(const QString &projektId, const QString &name);

    // Definitions are read as this one's class (nullptr: the base class).
    const TPluginProjektDefinition *DefinitionClass = nullptr;
};

} // namespace pelvaro
