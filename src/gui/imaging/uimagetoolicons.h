#pragma once

// The pictures on the image windows' tool buttons, drawn as plain line art in
// the text colour so they sit on any button colour of the kiosk look.

#include <QIcon>

namespace pelvaro {

enum class TImageToolIcon { Save, Cancel, Reset, Help, ZoomIn, ZoomOut, Rotate, Tools, Cut, Format, Format2to3, Close };

QIcon ImageToolIcon(TImageToolIcon kind, int size);

} // namespace pelvaro
