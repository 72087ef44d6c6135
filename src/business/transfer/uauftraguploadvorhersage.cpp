/*
 * Calculate sets the three totals back to zero and walks the positions once, adding each file's
 * share. EstimatePosition supplies the estimate: it starts from the size of the local file and
 * lowers it when an entry of the system settings' TransferSizes fits the image. ToKB rounds each
 * file by itself, so the totals are sums of rounded values.
 */
#include "uauftraguploadvorhersage.h"

#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "system/files/ufiletools.h"
#include "system/image/uimageresolutionreader.h"
#include "system/text/unumbers.h"

#include <QFileInfo>

namespace pelvaro {

std::int64_t TAuftragUploadVorhersage::ToKB(std::int64_t bytes)
{
    // Halves go to the even neighbour: 1536 bytes are 1.5 and give 2, 2560 bytes are 2.5 and give
    // 2 as well.
    return Numbers::RoundHalfEven(double(bytes) / 1024.0);
}

std::int64_t TAuftragUploadVorhersage::EstimatePosition(const TAuftragUploadPosition &p) const
{
    const TApplicationSettings &settings = TApplicationSettings::Instance();
    const TSystemSettings &system = settings.SystemSettings();
    QString ext = QLatin1Char('.') + QFileInfo(p.FileName).suffix().toLower();
    // With Jpeg2000Upload on, a file used only for the product line is looked up as .jp2, whatever
    // its own suffix.
    if (system.Jpeg2000Upload && p.IsProduktLinieOnly())
        ext = QStringLiteral(".jp2");
    if (ext == QLatin1String(".jpeg"))
        ext = QStringLiteral(".jpg");
    std::int64_t estimate = ToKB(TFileTools::GetFileSize(p.GetLocalFileName()));
    if (settings.UserSettings().Internet().ImageUploadOptimization && p.AllowsUploadOptimize() && p.Width > 0
        && p.Height > 0) {
        const QString key = QStringLiteral("%1x%2%3").arg(p.Width).arg(p.Height).arg(ext);
        QString value;
        for (const QString &entry : system.TransferSizes) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            // An entry "3000x2000.jpg=850" answers the key 3000x2000.jpg with 850. The first match
            // ends the search even if its value is empty, and then the file size stands.
            if (eq > 0 && entry.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
                value = entry.mid(eq + 1).trimmed();
                break;
            }
        }
        if (!value.isEmpty()) {
            TImageResolutionReader reader;
            reader.Read(p.GetLocalFileName());
            const std::int64_t table = Numbers::StrToInt(value);
            // The pixel limit is tested on the resolution read from the file, not on the
            // position's Width and Height. The table can only lower the estimate: 850 against a
            // file of 600 KB leaves 600.
            if (std::int64_t(reader.Width()) * reader.Height() <= TSystemSettings::GetOptimizeMaxPixels()
                && table < estimate)
                estimate = table;
        }
    }
    return estimate;
}

void TAuftragUploadVorhersage::Calculate(const std::vector<std::unique_ptr<TAuftragUploadPosition>> &positionen,
                                         int n, const std::vector<std::int64_t> *sentSizes)
{
    Estimated = 0;
    Sent = 0;
    Source = 0;
    for (std::size_t i = 0; i < positionen.size(); ++i) {
        const TAuftragUploadPosition &p = *positionen[i];
        Estimated += EstimatePosition(p);
        if (int(i) <= n) {
            // A missing or too short list counts as -1, which leads to the current local file.
            const std::int64_t sent = sentSizes && i < sentSizes->size() ? (*sentSizes)[i] : -1;
            Sent += ToKB(sent >= 0 ? sent : TFileTools::GetFileSize(p.GetLocalFileName()));
        }
        Source += ToKB(p.FileSize);
    }
}

} // namespace pelvaro
