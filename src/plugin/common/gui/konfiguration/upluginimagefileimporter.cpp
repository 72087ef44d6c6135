/*
 * Takes one picked picture and leaves it as a new file in the target folder. Execute drives the
 * whole import: it turns away station files and unknown formats, asks for a free name, then either
 * copies the bytes or decodes and saves the picture again. Both ways end in the same target path,
 * which is checked on disk before ImportedFileName is set. The result of the Adobe RGB test is
 * kept in the user settings, so later imports reuse it instead of testing again.
 */
#include "upluginimagefileimporter.h"

#include "business/imaging/uadobergbtest.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragsenderimageoptimizerthread.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/projekt/upluginprojektworkingimages.h"
#include "system/files/ufiletools.h"
#include "system/image/uexiflibrary.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagewhole.h"
#include "system/image/usrgbprofile.h"
#include "system/platform/udrivemap.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelvaro {

namespace {

const QByteArray kAdobeRgbMarker = QByteArrayLiteral("Adobe RGB (1998)");

// The closing separator makes the prefix test in Below stop at folder borders: "/opt/app/" does
// not match "/opt/app2/x". An empty name stays empty, since a lone "/" would mean the root.
QString WithSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The folder's real path with a trailing separator; empty when it does not exist.
QString RealFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? QString() : WithSeparator(real);
}

// Compares text only, so both arguments must already be canonical. Each string starts with the
// empty one, hence the test for an empty folder. A folder counts as below itself, which
// IsStationFile has to rule out for mounts.
bool Below(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && path.startsWith(folder);
}

} // namespace

TPluginImageFileImporter::TPluginImageFileImporter(const QString &targetFolder)
    : TargetFolder(WithSeparator(targetFolder))
{
    if (TApplicationSettings::HasInstance())
        FilePrefix = TPluginApplicationSettings::Instance().GetPluginImportPrefix() + u'_';
}

QString TPluginImageFileImporter::NextTargetName() const
{
    // The project's shared naming: any entry of a name takes it, and a screen
    // picture left under a free name is deleted before the name is given out.
    QString prefix = FilePrefix;
    // FilePrefix carries its "_" at the end, while the shared naming gets the bare prefix: "KAL_"
    // is passed as "KAL".
    if (prefix.endsWith(u'_'))
        prefix.chop(1);
    return PluginWorkingImages::NextFreePath(TargetFolder, prefix, TPluginApplicationSettings::GetDefaultImageExtension());
}

bool TPluginImageFileImporter::IsStationFile(const QString &file)
{
    // Links are resolved first, so a link elsewhere that points into a station folder is judged by
    // its target. A path that does not resolve is no station file; Execute then goes on to sniff
    // its format.
    const QString real = QFileInfo(file).canonicalFilePath();
    if (real.isEmpty())
        return false;
    QStringList station{RealFolder(Platform::ProgramDir()), RealFolder(TApplicationSettings::GetHomeDir())};
    if (TApplicationSettings::HasInstance()) {
        const TApplicationSettings &stationRoot = TApplicationSettings::Instance();
        // The ".." is appended without a slash, so the temp directory must end with one:
        // "/work/temp/" becomes "/work/temp/.." and cleans to "/work".
        station << RealFolder(QDir::cleanPath(stationRoot.GetTempDirectory() + QStringLiteral("..")));
        // The plug-in's own working directory.
        if (const auto *plugin = dynamic_cast<const TPluginApplicationSettings *>(&stationRoot))
            station << RealFolder(QDir::cleanPath(plugin->GetTempDirectory() + QStringLiteral("..")));
    }
    // A medium mounted inside a station folder is still the customer's.
    const std::optional<TDriveMapping> drive = TDriveMap::FindHolding(real);
    const QString mount = drive ? RealFolder(drive->mountPoint) : QString();
    // The exception needs the mount strictly inside the station folder and the file on that mount.
    // With folder "/home/u/" and mount "/home/u/usb/", "/home/u/usb/a.jpg" is let through. If the
    // mount is the folder itself or lies above it, the file is still refused. Folders that do not
    // exist are empty here and match nothing.
    for (const QString &folder : station)
        if (Below(real, folder) && !(Below(mount, folder) && mount != folder && Below(real, mount)))
            return true;
    return false;
}

bool TPluginImageFileImporter::IsSRgb(const QString &file)
{
    try {
        return ExifLibrary::ReadColorSpace(file).compare(QLatin1String("sRGB"), Qt::CaseInsensitive) == 0;
    } catch (const std::exception &e) {
        LogError(ExceptionMessage(e));
        return false;
    }
}

void TPluginImageFileImporter::CopyImage(const QString &source, const QString &target) const
{
    QFile in;
    ImageLibrary::OpenRegularFile(source, in);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EInOutError(Format("%s: %s", target, out.errorString()));
    QByteArray chunk;
    // An empty chunk means either the end of the file or a failed read, so the error state is
    // checked after the loop and before commit. Otherwise a partly read source would be committed
    // as a complete picture.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        const QString error = TFileTools::WriteAll(out, chunk);
        if (!error.isEmpty()) {
            out.cancelWriting();
            throw EInOutError(Format("%s: %s", target, error));
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        throw EInOutError(Format("%s: %s", source, in.errorString()));
    }
    if (!out.commit())
        throw EInOutError(Format("%s: %s", target, out.errorString()));
    // The copy is dated with the time of the import, not that of the source. This has to follow
    // commit, because the new file does not stand under its final name earlier.
    TFileTools::SetFileDate(target, QDateTime::currentDateTime());
}

void TPluginImageFileImporter::TestAdobeRgbConversion(const QString &file)
{
    // The flags are set after the test has returned. If it throws, HasTested keeps its value and
    // the next Adobe RGB import can test again.
    PELVARO_TRY
    {
        const bool passed = AdobeRgbConversionWorks(file);
        LogInfo(QStringLiteral("Saving adobe rgb testresult"));
        TUserSettings &user = TApplicationSettings::Instance().UserSettings();
        user.AdobeRgb.HasTested = true;
        user.AdobeRgb.Passed = passed;
        user.Plugins.Modified = true; // "user.zip" is written at the end of the run
    }
    PELVARO_RETHROW("%s.TestAdobeRgbConversion", ClassName());
}

void TPluginImageFileImporter::ConvertImage(const QString &source, const QString &target, bool adobeRgb)
{
    ImageLibrary::TDecodedImage image = ImageLibrary::TDecodedImage::Read(source);
    const QString profilePath = TAuftragSenderImageOptimizerThread::ProfilePath();
    // With no profile path or no Adobe RGB marker, the picture is saved with the colours as
    // decoded and no question is asked.
    if (!profilePath.isEmpty() && adobeRgb) {
        TAdobeRgbUserSettings &adobe = TApplicationSettings::Instance().UserSettings().AdobeRgb;
        // The test runs on the first picture that needs it, before IsActive is asked, so its
        // result already counts for this import.
        if (!adobe.HasTested && !adobe.Deactivated)
            TestAdobeRgbConversion(source);
        if (adobe.IsActive()) {
            LogInfo(Format("Converting file %s to Colorprofile sRGB.", source));
            ImageLibrary::ApplyProfileFile(image, profilePath);
        } else {
            LogInfo(QStringLiteral("Not converting adobe rgb due to settings / test results"));
            // Without a handler the answer stays true and the picture goes in unconverted. A
            // refusal throws before SaveImage, so no target is written.
            bool allow = true;
            if (OnConfirm)
                OnConfirm(QFileInfo(source).fileName(), ckAdobeRgbUnconverted, allow);
            if (!allow)
                throw EAbort(QStringLiteral("Importing cancelled due to user request"));
        }
    }
    // 90 is the fallback when no settings instance exists.
    int quality = 90;
    if (TApplicationSettings::HasInstance())
        quality = TApplicationSettings::Instance().SystemSettings().GetQualityFactor(target);
    // Only the first frame was decoded: one file, always a JPEG.
    image.SetKind(TImageFormat::Jpeg);
    ImageLibrary::SaveImage(image, target, quality);
}

void TPluginImageFileImporter::Execute(const QString &source)
{
    PELVARO_TRY
    {
        if (IsStationFile(source))
            throw Exception(Format("%s is a file of the station and is not imported", source));
        // The kind of the content decides; a FIFO or a device is refused here.
        const TImageFormat format = ImageLibrary::SniffFileFormat(source);
        if (format == TImageFormat::Unknown)
            throw EImageLibraryError(Format("Unsupported image format\n%s", source));
        const QString target = NextTargetName();

        const bool adobeRgb = TFileTools::FindTextInFile(source, kAdobeRgbMarker, true) >= 0;
        const bool jpgName = QFileInfo(source).suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0;
        const bool convert = !jpgName || format != TImageFormat::Jpeg || (adobeRgb && !IsSRgb(source));
        if (convert) {
            // One failed condition is enough to end up here: "photo.jpeg" is decoded and saved
            // again although it holds a JPEG, because the suffix must be "jpg" in either case. A
            // PNG named "a.jpg" comes here through its content.
            ConvertImage(source, target, adobeRgb);
        } else {
            // Proven whole before it is taken as it is: weighed from its
            // header, its data read to the end (one cut short or damaged is
            // refused, as the finish would refuse it).
            ImageLibrary::CheckWhole(source);
            CopyImage(source, target);
        }
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
        if (!QFileInfo(target).isFile())
            throw Exception(Format("%s.Execute: File %s does not exist after importing %s", ClassName(), target, source));
        ImportedFileName = target;
    }
    PELVARO_RETHROW("%s.Execute", ClassName());
}

} // namespace pelvaro
