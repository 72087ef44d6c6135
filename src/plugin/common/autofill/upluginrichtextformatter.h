#pragma once

// Turns a plain information text (an image's name, EXIF comment or date) into
// the rich text of a text area: one font, colour and size, one alignment, with
// every character the rich text treats specially escaped.

#include "gui/skin/uskinvalues.h"

#include <QString>

namespace pelvaro {

class TPluginRichtextFormatter
{
public:
    void Format(const QString &text);

    int FontSize = 0; // points; 0 leaves the default
    TColor BackgroundColor = clWhite; // the text area's own colour shows behind the text
    TColor FontColor = 0;
    int Alignment = 0; // 0 left, 1 right, 2 centred
    QString RichText;
    QString FontName; // empty leaves the default
    double ScaleFactor = 1.0;
};

} // namespace pelvaro
