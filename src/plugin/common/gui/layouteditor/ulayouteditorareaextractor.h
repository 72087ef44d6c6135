#pragma once

// Cuts an area's content out of a picture of the canvas, turned back upright
// when the area is turned.

#include <QImage>

namespace pelvaro {

class TPluginLayoutArea;

class TLayoutEditorAreaImageExtractor
{
public:
    QString ClassName() const { return QStringLiteral("TLayoutEditorAreaImageExtractor"); }
    // Raises "%s.Execute" around what failed.
    void Execute(const QImage &canvasBitmap, const TPluginLayoutArea &area);

    QImage Bitmap; // 24-bit, the area's size
};

} // namespace pelvaro
