#pragma once

// Checks that the background files a template layout names are in the template
// folder before its background is applied: for one page, or for every page of
// the product when files are named per page ("name_07.jpg"). Overlays are
// checked alike, so a page is never shown with half of its background.

#include <QStringList>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TPluginProjektpageLayoutImagePruefer
{
public:
    void Execute(const TPluginProjektPageLayout &templateLayout, const TPluginProjektDefinition &definition,
                 bool singlePage, int pageCount);

    // File names without folder, and "Background filename not specified, Invalid
    // Background <id>" for a background without file; each entry once.
    QStringList MissingFiles;

private:
    void Add(const QString &entry);
};

} // namespace pelvaro
