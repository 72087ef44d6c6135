#pragma once

// Which pages a layout, background or template choice goes to, and the flags a
// layout choice carries with it.

namespace pelvaro {

enum class TPagesOfInterest { poiAutomatic = 0, poiAll = 1, poiCurrentPage = 2, poiCurrentAndFollowing = 3 };

// Flags of a layout choice (bit values).
namespace LayoutApplyFlags {
constexpr int UserChoice = 1;   // remember it, progress window, active side kept, errors shown
constexpr int KeepContent = 2;  // the pages keep their pictures and texts
constexpr int RecordUndo = 4;   // one page-wide undo step
constexpr int RefreshThumbs = 8; // thumbnails from the current page on
// What every choice list passes.
constexpr int FromList = UserChoice | KeepContent | RecordUndo;
} // namespace LayoutApplyFlags

// Where a border goes: the selected picture, the current page, or the current
// and every following page.
enum class TBorderTarget { btSelectedImage = 0, btCurrentPage = 1, btRemainingPages = 2 };

} // namespace pelvaro
