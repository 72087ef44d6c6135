#pragma once

// The keyboard's state outside of a key event.

namespace pelvaro {

class TKeyboardTools
{
public:
    // True while a Shift key is held.
    static bool IsShiftPressed();
};

} // namespace pelvaro
