/*
 * Works out where a page's guide lines lie on the canvas and how far a coordinate must move to sit
 * on one. BuildPageLines refills both line lists from the page size and margin. SnapDelta takes
 * one of these lists, finds the raster step around a value and lets SnapToLines put a guide line
 * in its place.
 */
#include "plugin/common/gui/layouteditor/ufralayouteditorsettings.h"

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/text/unumbers.h"

#include <cmath>

namespace pelvaro {

using Numbers::RoundHalfEven;

void TFraLayoutEditorRasterSettings::BuildPageLines(const TPluginProjektPageLayout &pageLayout, int pageWidth,
                                                    int pageHeight, QPoint margin, int zoomDivisor)
{
    const int z = zoomDivisor > 0 ? zoomDivisor : 1;
    const int w = static_cast<int>(RoundHalfEven(static_cast<double>(pageWidth) / z));
    const int h = static_cast<int>(RoundHalfEven(static_cast<double>(pageHeight) / z));
    const auto mx = static_cast<std::uint32_t>(margin.x());
    const auto my = static_cast<std::uint32_t>(margin.y());
    VerticalLines.clear();
    HorizontalLines.clear();
    VerticalLines.push_back({0, 0});
    VerticalLines.push_back({margin.x(), mx});
    if (pageLayout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble)
        VerticalLines.push_back({static_cast<int>(RoundHalfEven(static_cast<double>(pageLayout.PageWidth) / z)), 0});
    VerticalLines.push_back({w - margin.x(), mx});
    VerticalLines.push_back({w, 0});
    HorizontalLines.push_back({0, 0});
    HorizontalLines.push_back({margin.y(), my});
    HorizontalLines.push_back({h - margin.y(), my});
    HorizontalLines.push_back({h, 0});
}

void TFraLayoutEditorRasterSettings::SnapToLines(const TLines &lines, int &low, int &high, std::uint32_t key)
{
    for (const auto &line : lines) {
        // A zero margin gives its line key 0, so that line attracts every area.
        if (line.Key != 0 && line.Key != key)
            continue;
        // Once a line is taken low equals high and no later line fits strictly between them, so
        // the list order decides.
        if (low < line.Position && line.Position < high) {
            low = line.Position;
            high = line.Position;
        }
    }
}

int TFraLayoutEditorRasterSettings::SnapDelta(int value, const TLines &lines, std::uint32_t key) const
{
    const int s = RasterStep > 0 ? static_cast<int>(RasterStep) : 1;
    // Floor and ceil also hold left of the page: with step 10, -3 lies between -10 and 0 and the
    // result is 3. A value on a raster line gives low equal to high, hence 0.
    int low = static_cast<int>(std::floor(static_cast<double>(value) / s)) * s;
    int high = static_cast<int>(std::ceil(static_cast<double>(value) / s)) * s;
    SnapToLines(lines, low, high, key);
    return value - low < high - value ? low - value : high - value;
}

} // namespace pelvaro
