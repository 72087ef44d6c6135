#pragma once

// Removes an installed theme package, its backup from the last update included.

#include <QString>

namespace pelvaro {

class TFrmPluginProjektTemplateLoadDeleteController
{
public:
    // folder: the project-templates folder; empty: the plug-in's.
    explicit TFrmPluginProjektTemplateLoadDeleteController(const QString &folder = QString());
    QString ClassName() const { return QStringLiteral("TFrmPluginProjektTemplateLoadDeleteController"); }
    // Deletes <folder>/<id> and <folder>/<id>.bak; an id that is no plain
    // package name deletes nothing. Errors: "%s.RemoveTemplate".
    void RemoveTemplate(const QString &id);

private:
    QString m_folder;
};

} // namespace pelvaro
