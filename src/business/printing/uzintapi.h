#pragma once

// libzint, the barcode library, is opened on the first barcode drawn, not at
// the station's start (uzintapi.cpp defines the functions the station calls
// and forwards them).

namespace pelvaro {

class TLazyLibrary;

// The barcode library; its Error() says why a barcode could not be made.
TLazyLibrary &ZintLibrary();

} // namespace pelvaro
