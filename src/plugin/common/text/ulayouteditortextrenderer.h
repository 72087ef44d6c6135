#pragma once

// Draws a text area's rich text into a bitmap as it is printed: laid out at a
// given size in layout pixels (one pixel a 96th of an inch, the bundled fonts),
// drawn scaled into the bitmap, without font smoothing unless asked, aligned
// at the top, bottom or centre. The page processors, the editor's text areas
// and the calendar share it.

#include <QColor>
#include <QString>

class QImage;

namespace pelvaro {

class TLayoutEditorTextRenderer
{
public:
    // The key colour pieces are rendered on and that is made transparent when
    // they are composed or shown: RGB(254, 254, 254).
    static QColor GetTransparentColor() { return QColor(254, 254, 254); }

    // Renders the rich text into the bitmap, laid out at width x height layout
    // pixels (0 for either: the bitmap's size) and drawn scaled to the bitmap.
    // The whole bitmap is filled with BackgroundColor first, also behind
    // bottom and centre aligned text. Empty text changes nothing. Raises
    // Exception "TLayoutEditorTextRenderer.AlignBitmap: nothing to align to %d"
    // for a vertical alignment other than 0, 1, 2, ERtfError for unreadable text.
    void Execute(const QString &rtfText, QImage &bitmap, int width = 0, int height = 0) const;

    // The height the text takes when laid out width layout pixels wide.
    static int UsedHeight(const QString &rtfText, int width);

    QColor BackgroundColor = Qt::white;
    int VerticalAlignment = 0; // 0 top, 1 bottom, 2 centre
    bool AllowFontSmoothing = false;
};

} // namespace pelvaro
