// Where the image units are linked in (plug-ins, tests, tools), they are
// always there; the station program asks after its module instead
// (uimagemoduleclient.cpp).
#include "uimagemodule.h"

namespace pelvaro::ImageModule {

bool Installed()
{
    return true;
}

} // namespace pelvaro::ImageModule
