// The image library probe of the start-up, kept apart so only this unit sees Magick++.
#include "system/image/uimagelibrary.h"

#include <QString>

#include <Magick++.h>
#include <mutex>

namespace pelvaro {

bool MagickCoderReadable(const QString &coder)
{
    InitImageLibrary();
    try {
        Magick::CoderInfo info(coder.toStdString());
        return info.isReadable();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace pelvaro
