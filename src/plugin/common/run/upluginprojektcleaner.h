#pragma once

// The clean-ups at the end of a run: the interval autosave's reset (every
// "autosave" folder below the plug-in's temp folder goes), saved projects
// without a file of their own, and combination environment files none of whose
// projects is saved any more.

#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace pelvaro {

class TPluginProduktKategorie;

class TPluginProjektEmptyCleaner
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProjektEmptyCleaner"); }
    // Deletes every folder directly in <work>/save that holds no file directly
    // in it (logged "Deleting empty project <name>"). Errors: "%s.Execute".
    void Execute();
};

class TPluginUnnamedProjectCleaner
{
public:
    QString ClassName() const { return QStringLiteral("TPluginUnnamedProjectCleaner"); }
    // Deletes every environment file of <work>/save none of whose projects'
    // folders exists there any more. Errors: "%s.Execute".
    void Execute(const std::vector<const TPluginProduktKategorie *> &categories);
};

} // namespace pelvaro
