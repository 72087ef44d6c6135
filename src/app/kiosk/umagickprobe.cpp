// The image library probe of the start-up, kept apart so only this unit sees Magick++.
#include <QString>

#include <Magick++.h>
#include <mutex>

namespace pelvaro {

bool MagickCoderReadable(const QString &coder)
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
    try {
        Magick::CoderInfo info(coder.toStdString());
        return info.isReadable();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace pelvaro
