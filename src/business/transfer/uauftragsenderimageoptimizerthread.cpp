/*
 * Execute prepares one upload file: run() calls it on the thread, and a caller may also call it
 * directly. It measures the source, gathers what has to be done in one conversion request
 * (profile, new size, JPEG 2000) and, if there is anything, writes one converted file to the
 * output folder. Otherwise it only makes the names safe, copying the file when its own name has to
 * change. The upload position is held by reference and updated in place, so it must outlive the
 * thread. Errors end in a flag and a text, to be read once the work has ended.
 */
#include "uauftragsenderimageoptimizerthread.h"

#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimageresolutionreader.h"
#include "system/image/usrgbprofile.h"
#include "system/image/uimagesize.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace pelvaro {

namespace {

// Only the part from the last dot on gives way, so "urlaub.1.jpg" with ".jp2" becomes
// "urlaub.1.jp2"; a name without a dot just gets the suffix added.
QString OptimizedName(const QString &name, const QString &suffix)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot >= 0 ? name.left(dot) : name) + suffix;
}

QString JoinOutputPath(const QString &dir, const QString &name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

} // namespace

TAuftragSenderImageOptimizerThread::TAuftragSenderImageOptimizerThread(TAuftragUploadPosition &position,
                                                                       QString outputDirectory)
    : m_position(position), m_outputDirectory(std::move(outputDirectory))
{
    // ComputeResize takes the width as the short side, so a target lying the other way is refused
    // here, before a thread can start.
    if (position.Width > position.Height)
        throw Exception(QStringLiteral("Width may not be greater than height"));
}

TAuftragSenderImageOptimizerThread::~TAuftragSenderImageOptimizerThread()
{
    // The thread works on members of this object, so they must not go away while run() is busy;
    // whoever drops the object blocks here until the file is done.
    wait();
}

QString TAuftragSenderImageOptimizerThread::SafeName(const QString &name)
{
    static const std::pair<QString, QString> pairs[] = {
        {QStringLiteral("ä"), QStringLiteral("ae")}, {QStringLiteral("ö"), QStringLiteral("oe")},
        {QStringLiteral("ü"), QStringLiteral("ue")}, {QStringLiteral("ß"), QStringLiteral("ss")},
        {QStringLiteral("Ä"), QStringLiteral("Ae")}, {QStringLiteral("Ö"), QStringLiteral("Oe")},
        {QStringLiteral("Ü"), QStringLiteral("Ue")},
    };
    QString s = name;
    // The replacements have to come before the filter, which would turn each umlaut into "_":
    // "Größe 1.jpg" ends as "Groesse_1.jpg", not as "Gr__e_1.jpg".
    for (const auto &p : pairs)
        s.replace(p.first, p.second);
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool keep = u == u'-' || u == u'.' || u == u'_' || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z')
            || (u >= u'A' && u <= u'Z');
        out += keep ? c : QLatin1Char('_');
    }
    return out;
}

std::optional<QSize> TAuftragSenderImageOptimizerThread::ComputeResize(QSize imageSize, int widthCm, int heightCm,
                                                                        int dpi)
{
    TImageSize target(widthCm, heightCm);
    target.CmToPixel(dpi);
    const double S = target.Width();
    const double L = target.Height();
    const bool portrait = imageSize.width() < imageSize.height();
    const double s = portrait ? imageSize.width() : imageSize.height();
    const double l = portrait ? imageSize.height() : imageSize.width();
    if (s <= S && l <= L)
        return std::nullopt;
    const double rs = (s - S) / s;
    const double rl = (l - L) / l;
    std::int64_t newShort = 0;
    std::int64_t newLong = 0;
    // The side needing the smaller cut decides. For a 4000 x 3000 image and a target of 1000 x
    // 1500 pixels, rs is 0.667 and rl 0.625, so the long side becomes 1500 and the short one 3000
    // * 1500 / 4000 = 1125, which still covers the paper. When one side is below its target, the
    // other decides and the small one shrinks along with it.
    if (rs > 0 && (rs < rl || rl < 0)) {
        newShort = std::int64_t(S);
        newLong = Numbers::RoundHalfEven(l * S / s);
    } else {
        newLong = std::int64_t(L);
        newShort = Numbers::RoundHalfEven(s * L / l);
    }
    return portrait ? QSize(int(newShort), int(newLong)) : QSize(int(newLong), int(newShort));
}

QString TAuftragSenderImageOptimizerThread::ProfilePath()
{
    return ImageLibrary::FindSrgbProfile(TApplicationSettings::GetApplicationDirectory());
}

void TAuftragSenderImageOptimizerThread::run()
{
    Execute();
}

void TAuftragSenderImageOptimizerThread::Execute()
{
    try {
        TAuftragUploadPosition &p = m_position;
        const TApplicationSettings &settings = TApplicationSettings::Instance();
        p.ReadExifInfo();
        // Kept before the position is pointed at the output folder, as the profile search, the
        // conversion and the copy all read the source.
        const QString firstPath = p.GetLocalFileName();
        int width = 0;
        int height = 0;
        if (Optimize) {
            TImageResolutionReader reader;
            reader.Read(firstPath);
            width = reader.Width();
            height = reader.Height();
        }
        bool written = false;
        // Without Optimize the sizes are still 0, so it is tested first. The product is formed in
        // 64 bits: 50000 x 50000 is 2500000000, more than an int holds.
        if (Optimize && p.AllowsUploadOptimize()
            && std::int64_t(width) * height <= TSystemSettings::GetOptimizeMaxPixels()) {
            ImageLibrary::TUploadConversion conversion;
            if (settings.UserSettings().AdobeRgb.IsActive()
                && TFileTools::FindTextInFile(firstPath, QByteArrayLiteral("Adobe RGB (1998)"), true) >= 0) {
                conversion.ProfileFile = ProfilePath();
                if (conversion.ProfileFile.isEmpty())
                    throw Exception(QStringLiteral("Colour profile srgb.icm not found in ")
                                    + TApplicationSettings::GetApplicationDirectory());
            }
            const std::optional<QSize> size = ComputeResize(QSize(width, height), p.Width, p.Height, TImageSize::PrintDpi());
            if (size)
                conversion.Size = *size;
            QString fileName = p.FileName;
            QString targetName = p.TargetName;
            if (settings.SystemSettings().Jpeg2000Upload && p.IsProduktLinieOnly()) {
                conversion.Jpeg2000 = true;
                fileName = OptimizedName(fileName, QStringLiteral(".jp2"));
                targetName = OptimizedName(targetName, QStringLiteral(".jp2"));
            }
            // An image that is small enough, needs no profile and stays in its format is not
            // encoded again; it goes to the plain renaming below.
            if (size || conversion.Jpeg2000 || !conversion.ProfileFile.isEmpty()) {
                fileName = SafeName(fileName);
                conversion.Quality = settings.SystemSettings().GetQualityFactor(fileName);
                QDir().mkpath(m_outputDirectory);
                ImageLibrary::ConvertForUpload(firstPath, JoinOutputPath(m_outputDirectory, fileName), conversion);
                // Changed after the conversion has succeeded: when that throws, the position still
                // names the source.
                p.Directory = m_outputDirectory;
                p.FileName = fileName;
                p.TargetName = SafeName(targetName);
                written = true;
            }
        }
        if (!written) {
            const QString safe = SafeName(p.FileName);
            p.TargetName = SafeName(p.TargetName);
            // The upload name changes in the position alone, but a new local name needs a file
            // that bears it. The source is copied, not renamed, because it must stay as it is.
            if (safe != p.FileName) {
                QDir().mkpath(m_outputDirectory);
                const QString target = JoinOutputPath(m_outputDirectory, safe);
                try {
                    TFileTools::CopyFile(firstPath, target, false);
                } catch (const std::exception &e) {
                    throw Exception(Format("CopyFile %s to %s failed (%s)", firstPath, target, ExceptionMessage(e)));
                }
                p.Directory = m_outputDirectory;
                p.FileName = safe;
            }
        }
    } catch (const std::exception &e) {
        // An exception leaving run() would end the program, so it is kept here for Failed() and
        // ErrorText().
        m_failed = true;
        m_errorText = ExceptionMessage(e);
    } catch (...) {
        m_failed = true;
        m_errorText = QStringLiteral("unknown error");
    }
}

} // namespace pelvaro
