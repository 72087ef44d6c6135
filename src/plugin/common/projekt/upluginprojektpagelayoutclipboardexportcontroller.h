#pragma once

// Keeps a page side as the customer's own template: a folder of
// <work>/vorlagen.usr named after the moment ("yyyymmddhhnnss"; a second
// template of the same second takes "<stamp>_2" and so on) with the page
// ("00.xml", pictures named relative to the working directory), copies of its
// pictures with their sidecars, "config.zip" and "preview.png" scaled to the
// size of the side's background preview. Everything is written into a dot
// folder beside it and renamed into place when complete, so a failed save
// leaves no half template in the list.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QString>
#include <memory>

class QImage;

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektUserTemplate;

class TPluginProjektPageLayoutClipboardExportController
{
public:
    TPluginProjektPageLayoutClipboardExportController();
    ~TPluginProjektPageLayoutClipboardExportController();

    static QString ClassName() { return QStringLiteral("TPluginProjektPageLayoutClipboardExportController"); }

    // pageLayout: a copy of the page (the copy controller's); preview: the page
    // drawn whole. Errors: "%s.Execute".
    void Execute(const TPluginProjektPageLayout &pageLayout, TPluginProjektPageLayoutSideType side,
                 const TPluginProjektDefinition &definition, const QImage &preview);

    // The first free template name of the stamp in the folder.
    static QString FreeTemplateName(const QString &userTemplateDir, const QString &stamp);

    // The plug-in's working directory; empty: the settings root's.
    QString WorkingDirectory;
    // The template made, until the controller goes.
    std::unique_ptr<TPluginProjektUserTemplate> Template;

private:
    void SaveImages(TPluginProjektPageLayout &layout, const QString &staging, const QString &name) const;
    static void WritePreview(const TPluginProjektPageLayout &layout, TPluginProjektPageLayoutSideType side,
                             bool doubleTemplate, const QImage &preview, const QString &fileName);
};

} // namespace pelvaro
