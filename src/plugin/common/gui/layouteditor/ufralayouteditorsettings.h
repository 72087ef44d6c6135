#pragma once

// The canvas's settings that every editor area gets a copy of: the raster with
// the page's guide lines, the aspect ratio kept while resizing, and the expert
// mode's image-area separation and auto-size mode.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QPoint>
#include <cstdint>
#include <vector>

namespace pelvaro {

class TPluginProjektPageLayout;

// One guide line, in canvas pixels from the page's top-left corner. Key 0
// attracts every area; otherwise only areas whose margin in that direction
// equals the key (the margin lines attract text areas).
struct TFraLayoutEditorRasterSettingsPageRaster
{
    int Position = 0;
    std::uint32_t Key = 0;
    bool operator==(const TFraLayoutEditorRasterSettingsPageRaster &) const = default;
};

class TFraLayoutEditorRasterSettings
{
public:
    using TLines = std::vector<TFraLayoutEditorRasterSettingsPageRaster>;

    void Assign(const TFraLayoutEditorRasterSettings &other) { *this = other; }

    // pageWidth and pageHeight in print pixels (the whole spread), margin in
    // canvas pixels. Vertical lines: page edge, margin, the fold of a
    // double-sided layout, margin, page edge; horizontal likewise without fold.
    void BuildPageLines(const TPluginProjektPageLayout &pageLayout, int pageWidth, int pageHeight,
                        QPoint margin, int zoomDivisor);

    // The first line of key 0 or key that lies strictly between low and high
    // replaces both.
    static void SnapToLines(const TLines &lines, int &low, int &high, std::uint32_t key);

    // The distance from value to the nearer of the raster lines around it (or a
    // guide line between them); a tie goes up.
    int SnapDelta(int value, const TLines &lines, std::uint32_t key) const;

    bool AlignToRaster = false;
    bool DisplayRaster = false;
    std::uint32_t RasterStep = 10;
    TLines VerticalLines;
    TLines HorizontalLines;
};

// Ratio 0 off, 1 two to three, 2 three to four, 3 square.
struct TFraLayoutEditorAspectRatioSettings
{
    void Assign(const TFraLayoutEditorAspectRatioSettings &other) { *this = other; }
    std::uint8_t Ratio = 0;
    bool Portrait = false;
};

struct TFraLayoutEditorAdvancedModeSettings
{
    void Assign(const TFraLayoutEditorAdvancedModeSettings &other) { *this = other; }
    bool ImageAreaSeparation = false;
    TAutoSizeMode AutoSizeMode = TAutoSizeMode::asmFitToWindow;
};

} // namespace pelvaro
