#pragma once

// Sizes of the editor's small tool windows on a touch screen: every button and
// slider can be hit with a finger.

#include <QWidget>
#include <initializer_list>

namespace pelvaro {

inline constexpr int ImageToolMinTouch = 64;
inline constexpr int ImageToolButtonWidth = 120;

inline void TouchSizes(QWidget *slider, std::initializer_list<QWidget *> buttons)
{
    if (slider)
        slider->setMinimumHeight(ImageToolMinTouch);
    for (QWidget *b : buttons)
        b->setMinimumSize(ImageToolButtonWidth, ImageToolMinTouch);
}

} // namespace pelvaro
