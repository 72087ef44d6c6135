#pragma once

// Replaces the background image areas of a page's side (or of both sides of a
// spread) by page-sized background image areas for a customer's own
// background; "kein Hintergrund" (action 2) only removes them.

#include "plugin/common/model/upluginprojekttypes.h"

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutImageArea;

enum TBackgroundAction { baPicture = 0, baColor = 1, baNone = 2 };

class TPluginProjektPageLayoutBackgroundCustomizer
{
public:
    explicit TPluginProjektPageLayoutBackgroundCustomizer(const TPluginProjektDefinition &definition)
        : Definition(definition)
    {
    }
    void Apply(TPluginProjektPageLayout &layout, int action, TPluginProjektPageLayoutSideType side, bool doubleSided);

    const TPluginProjektDefinition &Definition;
    // The areas made by the last Apply: the single or left side's, the right side's.
    TPluginProjektPageLayoutImageArea *Area1 = nullptr;
    TPluginProjektPageLayoutImageArea *Area2 = nullptr;

private:
    TPluginProjektPageLayoutImageArea *NewArea(TPluginProjektPageLayout &layout, TPluginProjektPageLayoutSideType side,
                                               bool doubleSided) const;
};

} // namespace pelvaro
