/*
 * Builds the text from the parts whose bits are set: the name comes from the path alone, comment
 * and date from one reading of the file's EXIF data. Trouble with that data is logged and not
 * passed on, so the caller still gets the parts gathered before it.
 */
#include "plugin/common/autofill/upluginautofillimageinfo.h"

#include "system/image/uexiflibrary.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace pelvaro {

namespace {

// The separator goes in only after existing text, so a missing part leaves no stray comma.
void Append(QString &text, const QString &part)
{
    if (!text.isEmpty())
        text += QLatin1String(", ");
    text += part;
}

// "2005:06:12 14:30:00" as "12.06.2005 14:30:00"; the field unchanged when it is
// no date.
QString CaptureDateText(const QString &field)
{
    static const QRegularExpression separators(QStringLiteral("[: ]+"));
    const QStringList parts = field.split(separators, Qt::SkipEmptyParts);
    // A first part that is not four characters long is no year: the field goes back as it is,
    // without a warning. From here on a failure is logged.
    if (parts.isEmpty() || parts.first().size() != 4)
        return field;
    try {
        // Six parts are needed, year to second; further ones are ignored.
        if (parts.size() < 6)
            throw EConvertError(Format("'%s' is not a valid date and time", field));
        int values[6];
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            values[i] = parts[i].toInt(&ok);
            if (!ok)
                throw EConvertError(Format("'%s' is not a valid number", parts[i]));
        }
        const QDateTime when(QDate(values[0], values[1], values[2]), QTime(values[3], values[4], values[5]));
        // Catches numbers that parse but make no date, such as month 13.
        if (!when.isValid())
            throw EConvertError(Format("'%s' is not a valid date and time", field));
        return when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    } catch (const Exception &e) {
        LogWarning(Format("Troubles parsing exif date field %s: %s", field, e.Message()));
        return field;
    }
}

} // namespace

QString GetAutofillImageInfoString(const QString &fileName, int imageTextInfos)
{
    QString text;
    if (imageTextInfos & aitFilename)
        text = QFileInfo(fileName).fileName();
    // The file is read only when an EXIF part is wanted.
    if (imageTextInfos & (aitExifComment | aitExifCaptureDate)) {
        try {
            const auto info = ExifLibrary::ReadInfo(fileName);
            if (info.HasExif) {
                if ((imageTextInfos & aitExifComment) && !info.Comment.isEmpty())
                    Append(text, info.Comment);
                if ((imageTextInfos & aitExifCaptureDate) && !info.DateTimeOriginal.isEmpty())
                    Append(text, CaptureDateText(info.DateTimeOriginal));
            }
        } catch (const std::exception &e) {
            LogInfo(Format("%s.GetImageInfoString: Reading exif info: %s", QStringLiteral("TFraPluginKonfigurationAutofillController"),
                           ExceptionMessage(e)));
        }
    }
    return text;
}

} // namespace pelvaro
