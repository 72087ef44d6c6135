/*
 * Shared groundwork for printing order pictures directly: it picks the printer class for a line,
 * cuts a picture to the proportions of the print and reports progress and failures through one
 * status. FitImageToPage announces its step, loads the picture and crops it by CropRect without
 * scaling. Pictures that cannot be read leave as an exception with the customer's wording, which
 * HandleException can turn into the failed status. The journal separately adds up printed copies
 * by line id.
 */
#include "uauftragprinterabstract.h"

#include "uprinterservice.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>

#include <cmath>

namespace pelvaro {

int TDirektDruckJournal::Printed(const TAuftragPositionBild &line) const
{
    const auto it = m_printed.find(line.Id());
    return it == m_printed.end() ? 0 : it->second;
}

void TDirektDruckJournal::AddPrinted(const TAuftragPositionBild &line, int copies)
{
    m_printed[line.Id()] += copies;
}

TAuftragPrinterAbstract::TAuftragPrinterAbstract() = default;
TAuftragPrinterAbstract::~TAuftragPrinterAbstract() = default;

void TAuftragPrinterAbstract::SetStatus(int code, const QString &text)
{
    Status = code;
    StatusText = text;
    // Called after both fields are set, because the handler gets only the object and reads code
    // and text from it.
    if (OnStatus)
        OnStatus(*this);
}

void TAuftragPrinterAbstract::HandleException(const std::exception &e)
{
    // The status line shows the message: never an empty one.
    const QString message = PrintFailureText(e);
    try {
        LogError(message);
        // An abort is logged like a failure, but its message is not passed on to the status.
        if (dynamic_cast<const EAbort *>(&e))
            SetStatus(stAborted);
        else
            SetStatus(stFailed, message);
    } catch (const std::exception &inner) {
        // Written directly and not through SetStatus: the OnStatus handler may be what threw, and
        // a second call could throw out of this catch block.
        Status = stFailed;
        StatusText = ExceptionMessage(inner);
    }
}

const TKioskDirektDruckUserSettings &TAuftragPrinterAbstract::Settings()
{
    const auto *user = dynamic_cast<const TKioskUserSettings *>(&TApplicationSettings::Instance().UserSettings());
    if (!user)
        throw Exception(QStringLiteral("No station settings for direct printing"));
    return user->DirektDruck;
}

TAuftragPrinterAbstract::TPrinterClass TAuftragPrinterAbstract::GetPrinterClass(const TAuftragPositionBild &line)
{
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    QString name;
    // Without a catalogue the name stays empty and the station settings are not asked, so their
    // exception cannot arise here.
    if (katalog) {
        const TArtikel &artikel = katalog->FindArtikel(line.ArtikelNr);
        Settings().GetPrinterName(artikel.Width, artikel.Height, name);
    }
    return name.compare(MitsubishiPrinterName(), Qt::CaseInsensitive) == 0 ? TPrinterClass::Mitsubishi
                                                                            : TPrinterClass::Windows;
}

namespace {

// The customer's message for a picture that cannot be printed (as the book's
// finish words it), the reason logged.
[[noreturn]] void ThrowNotPrintable(const QString &file, const std::exception &e)
{
    LogError(Format("Picture %s cannot be printed: %s", file, ExceptionMessage(e)));
    throw Exception(ImageLibrary::PictureRefusalText(file, e));
}

} // namespace

QImage TAuftragPrinterAbstract::LoadImage(const QString &file)
{
    // through the image library's one reader of customer pictures: weighed
    // from its header first, a TIFF never through Qt's reader
    try {
        return ImageLibrary::ReadPicturePixels(file);
    } catch (const EImageLibraryError &e) {
        ThrowNotPrintable(file, e);
    } catch (const EInOutError &e) {
        ThrowNotPrintable(file, e);
    }
}

QSize TAuftragPrinterAbstract::PictureSize(const QString &file)
{
    try {
        const QSize size = ImageLibrary::WeighDecode(file);
        if (size.isValid())
            return size;
    } catch (const EImageLibraryError &e) {
        ThrowNotPrintable(file, e);
    } catch (const EInOutError &e) {
        ThrowNotPrintable(file, e);
    }
    // Reached only when weighing gave no valid size without throwing; the picture is then decoded
    // in full just to measure it.
    return LoadImage(file).size();
}

QRect TAuftragPrinterAbstract::CropRect(const QSize &image, int width, int height)
{
    const int w = image.width();
    const int h = image.height();
    if (width <= 0 || height <= 0 || w <= 0 || h <= 0)
        return QRect(0, 0, w, h);
    // Long side over short side, so 10x15 and 15x10 both give 1.5; the picture alone decides the
    // orientation, and a square one takes the portrait branch.
    const double ratio = double(std::max(width, height)) / std::min(width, height);
    const bool landscape = w > h;
    const double actual = landscape ? double(w) / h : double(h) / w;
    // Ratios equal to two decimals count as the same: 3008x2000 gives 1.504 against 1.5, both
    // round to 150, and nothing is cut.
    if (std::lround(actual * 100) == std::lround(ratio * 100))
        return QRect(0, 0, w, h);
    int cw = w;
    int ch = h;
    if (landscape) {
        // A picture too long for the print loses length, otherwise its short side is cut.
        // 4000x3000 for 10x15 has 1.33 against 1.5, so the height becomes 4000 / 1.5 = 2667 and
        // the cut starts at y = 166.
        if (actual > ratio)
            cw = int(std::lround(h * ratio));
        else
            ch = int(std::lround(w / ratio));
    } else {
        if (actual > ratio)
            ch = int(std::lround(w * ratio));
        else
            cw = int(std::lround(h / ratio));
    }
    // Rounding can reach 0 at extreme ratios; at least one pixel must remain, and the cut must not
    // exceed the picture.
    cw = std::clamp(cw, 1, w);
    ch = std::clamp(ch, 1, h);
    return QRect((w - cw) / 2, (h - ch) / 2, cw, ch);
}

QImage TAuftragPrinterAbstract::FitImageToPage(const QString &imageFile, int width, int height)
{
    SetStatus(stFitImage, imageFile);
    const QImage image = LoadImage(imageFile);
    const QRect crop = CropRect(image.size(), width, height);
    return crop == image.rect() ? image : image.copy(crop);
}

} // namespace pelvaro
