/*
 * Judges one image file step by step and collects the answers in a verdict. The name is checked
 * before the file is read; then come the digest with the search for the colour profile, the
 * conversion test if it is still due, the picture's size and its resolution for the article. A
 * name that is too long or a size that cannot be read ends the check early with what is known by
 * then.
 */
#include "uauftragcustomfilecheck.h"

#include "business/catalogue/uartikel.h"
#include "business/imaging/uadobergbtest.h"
#include "business/import/uauftragpositionfileimporter.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "system/image/uimageresolutionreader.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

namespace pelvaro {

namespace {

const QByteArray kAdobeRgbMarker = QByteArrayLiteral("Adobe RGB (1998)");

QString JoinName(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

// The number's digits count too: from 999 to 1000 the copy's name grows by one character, so a
// name accepted before can be refused.
bool TAuftragCustomFileCheck::IsNameTooLong(const QString &tempDirectory, const QString &name, int number)
{
    // The copy's path must stay within 254 characters, and its numbered name
    // within what the file system takes (255 bytes).
    return (JoinName(tempDirectory, QString()) + u'/' + name).size() > 254
           || !TAuftragPositionFileImporter::IsNameAllowed(QString::number(number) + u'-' + name);
}

TAuftragCustomFileVerdict TAuftragCustomFileCheck::Check(const QString &folder, const QString &name,
                                                        const TArtikel *article) const
{
    TAuftragCustomFileVerdict verdict;
    const QString full = JoinName(folder, name);
    const int counter = TApplicationSettings::HasInstance()
                            ? TApplicationSettings::Instance().AuftragFilenameNummernkreis.Value()
                            : 0;
    // With a counter of 41 and 3 lines pending, the copy is judged as number 45. Without settings
    // the counter is taken as 0.
    if (IsNameTooLong(TempDirectory, name, counter + Pending + 1)) {
        verdict.NameTooLong = true;
        return verdict;
    }

    // One read of the file: its checksum, the fingerprint its copy is proven
    // against, and whether it carries an Adobe RGB profile.
    bool adobeRgb = false;
    verdict.Digest = Ahead ? Ahead->Take(full, adobeRgb, &verdict.AheadIndex)
                           : TCheckedFileCopy::Digest(full, 0, kAdobeRgbMarker, adobeRgb);

    if (adobeRgb && TApplicationSettings::HasInstance()) {
        const TAdobeRgbUserSettings &adobe = TApplicationSettings::Instance().UserSettings().AdobeRgb;
        if (!adobe.HasTested && !adobe.Deactivated)
            TestAdobeRgbConversion(full);
        // Asked only after the test, and through a reference to the settings, so that a result
        // just stored counts for this file as well.
        verdict.AdobeRgbUnconverted = !adobe.IsActive();
    }

    TImageResolutionReader reader;
    try {
        reader.Read(full);
    } catch (const EAbort &) {
        // An abort has to end the whole check; the general handler below would keep it as a size
        // error and return a verdict.
        throw;
    } catch (const std::exception &) {
        verdict.SizeError = std::current_exception();
        return verdict;
    }
    verdict.Width = reader.Width();
    verdict.Height = reader.Height();
    if (article && article->HasSize()) {
        // Limits given by the caller are used instead of those in the system settings.
        TImageValidator validator = Limits ? TImageValidator(*Limits) : TImageValidator();
        verdict.Resolution = validator.Validate(verdict.Width, verdict.Height, article->Width, article->Height);
        verdict.MinWidth = validator.MinWidth();
        verdict.MinHeight = validator.MinHeight();
    }
    return verdict;
}

// HasTested is set after a failed test too, so the test is not repeated for each file. An
// exception from the conversion comes before that and leaves the test still due.
bool TAuftragCustomFileCheck::TestAdobeRgbConversion(const QString &filePath)
{
    PELVARO_TRY
    {
        const bool result = AdobeRgbConversionWorks(filePath);
        LogInfo(Format("Saving results of test: %s", result ? QStringLiteral("True") : QStringLiteral("False")));
        TUserSettings &user = TApplicationSettings::Instance().UserSettings();
        user.AdobeRgb.HasTested = true;
        user.AdobeRgb.Passed = result;
        user.Save();
        return result;
    }
    PELVARO_RETHROW("%s.TestAdobeRgbConversion", QStringLiteral("TAuftragCustomFileCheck"));
}

} // namespace pelvaro
