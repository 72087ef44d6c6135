#pragma once

// The small enumerations the template model shares.

namespace pelvaro {

enum class TPluginProjektPageLayoutSideMode { smSingle, smDouble };
enum class TPluginProjektPageLayoutSideType { stSingle, stLeft, stRight };
enum class TAutoSizeMode { asmFitToWindow = 0, asmFillWindow = 1 };

} // namespace pelvaro
