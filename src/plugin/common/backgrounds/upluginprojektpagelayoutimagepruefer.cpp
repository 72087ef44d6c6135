/*
 * Makes a copy of the template layout for each page, asks it for its background and overlay paths
 * and notes in MissingFiles what is not on disk. The list is not emptied at the start, so several
 * Execute calls add up in it.
 */
#include "plugin/common/backgrounds/upluginprojektpagelayoutimagepruefer.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

#include <QFileInfo>

namespace pelvaro {

void TPluginProjektpageLayoutImagePruefer::Add(const QString &entry)
{
    // A file shared by many pages would otherwise be listed once per page.
    if (!MissingFiles.contains(entry))
        MissingFiles << entry;
}

void TPluginProjektpageLayoutImagePruefer::Execute(const TPluginProjektPageLayout &templateLayout,
                                                   const TPluginProjektDefinition &definition, bool singlePage,
                                                   int pageCount)
{
    // A negative page count is treated as 0, so nothing is checked.
    const int pages = singlePage ? 1 : std::max(pageCount, 0);
    const bool doubleSided = templateLayout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
    for (int k = 0; k < pages; ++k) {
        // The copy comes from the definition's layout class when there is one, and the template
        // itself stays unchanged.
        std::unique_ptr<TPluginProjektPageLayout> copy =
            definition.PageLayoutClass ? definition.PageLayoutClass->Create() : std::make_unique<TPluginProjektPageLayout>();
        copy->Assign(templateLayout);
        // Set before the paths are asked for, as file names can depend on the page; the count
        // starts at 0.
        if (!singlePage)
            copy->PageNumber = k;
        QList<TPluginProjektPageLayoutSide *> sides{copy->GetSide(GetFirstSideType(copy->GetSided()))};
        if (doubleSided)
            sides << copy->GetSide(TPluginProjektPageLayoutSideType::stRight);
        for (const auto *side : sides) {
            if (!side)
                continue;
            // Without a background name there is no path to look up, so the overlay of this side
            // is passed over too.
            if (side->Background.FileName.isEmpty()) {
                Add(QStringLiteral("Background filename not specified, Invalid Background ") + side->Background.Id);
                continue;
            }
            const QString background = side->GetBackgroundFilename();
            if (!QFileInfo(background).isFile())
                Add(QFileInfo(background).fileName());
            if (side->Background.HasOverlay()) {
                const QString overlay = side->GetOverlayFilename();
                if (!QFileInfo(overlay).isFile())
                    Add(QFileInfo(overlay).fileName());
            }
        }
    }
}

} // namespace pelvaro
