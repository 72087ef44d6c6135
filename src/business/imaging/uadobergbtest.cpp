/*
 * Tries the sRGB conversion on one picture and reports whether decoding and converting ran without
 * an exception. The converted picture exists only in memory; the file is not written.
 */
#include "uadobergbtest.h"

#include "business/settings/uapplicationsettings.h"
#include "system/image/uimagelibrary.h"
#include "system/image/usrgbprofile.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

namespace pelvaro {

bool AdobeRgbConversionWorks(const QString &filePath)
{
    LogInfo(Format("Testing adobe rgb konvertierung (Filename %s)", filePath));
    try {
        LogDebug(QStringLiteral("Loading image"));
        ImageLibrary::TDecodedImage image = ImageLibrary::TDecodedImage::Read(filePath);
        LogDebug(QStringLiteral("Profiling image"));
        ImageLibrary::ConvertToSrgb(image, TApplicationSettings::GetApplicationDirectory());
        LogDebug(QStringLiteral("Freeing memory"));
        return true;
    } catch (const EAbort &) {
        // Passed on so that an abort gives no answer at all, rather than a false that callers
        // would store.
        throw;
    } catch (const std::exception &e) {
        TApplicationSettings::LogException(QStringLiteral("Adobe rgb conversion failed"), e);
        return false;
    }
}

} // namespace pelvaro
