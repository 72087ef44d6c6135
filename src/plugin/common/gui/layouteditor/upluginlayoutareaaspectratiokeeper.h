#pragma once

// Keeps the chosen aspect ratio when an area's resize ends: the side that
// changed more decides, the other follows, and the rectangle grows away from
// the handle that was dragged.

#include "plugin/common/gui/layouteditor/ufralayouteditorsettings.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <cstdint>

namespace pelvaro {

class TPluginLayoutAreaAspectRatioKeeper
{
public:
    // True when current was corrected; the correction is Result.
    bool Execute(const TAreaRect &current, const TAreaRect &before, std::uint8_t handleKind,
                 const TFraLayoutEditorAspectRatioSettings &settings);
    // Height divided by width of the ratio (turned when not portrait); kinds
    // other than 1 to 3 raise.
    static double GetAspectRatioFaktor(const TFraLayoutEditorAspectRatioSettings &settings);

    TAreaRect Result;
};

} // namespace pelvaro
