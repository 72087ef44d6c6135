/*
 * Finds the colour profile in a folder, reads it whole and hands its bytes to the picture's
 * ApplyProfile.
 */
#include "usrgbprofile.h"

#include "system/uexception.h"
#include "uimagelibrary.h"

#include <QDir>
#include <QFile>

namespace pelvaro::ImageLibrary {

QString FindSrgbProfile(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files);
    // The first match in the listing wins; a missing folder lists nothing and gives an empty path.
    for (const QString &n : names)
        if (n.compare(QLatin1String("srgb.icm"), Qt::CaseInsensitive) == 0)
            return dir.filePath(n);
    return QString();
}

void ApplyProfileFile(TDecodedImage &image, const QString &profilePath)
{
    // Opened before the picture is touched, so a failure here leaves it unchanged.
    QFile file(profilePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(Format("Cannot open file \"%s\". %s", profilePath, file.errorString()));
    image.ApplyProfile(file.readAll());
}

void ConvertToSrgb(TDecodedImage &image, const QString &folder)
{
    const QString profile = FindSrgbProfile(folder);
    ApplyProfileFile(image, profile.isEmpty() ? folder + QStringLiteral("/srgb.icm") : profile);
}

} // namespace pelvaro::ImageLibrary
