/*
 * Renders contact sheets for a list of picture files and saves them as numbered JPEG files. Print
 * derives the sheet size from the article, divides it into square cells and refuses a layout that
 * leaves no room for a picture. Then, page by page, it decodes the thumbnails on pool threads,
 * draws them with their captions on the calling thread and saves the sheet. CurrentFile and
 * Progress are updated before each progress call for the callback to read, and SheetFiles collects
 * the paths that were written.
 */
#include "uauftragindexprinter.h"

#include "business/catalogue/uartikel.h"
#include "business/imaging/uformateignung.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagesize.h"
#include "system/uplatform.h"
#include "system/text/unumbers.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <vector>

namespace pelvaro {

namespace {

constexpr int kDotsPerMeter96 = 3780; // text is laid out at 96 dpi

int DotsPerMeter(int dpi)
{
    // An inch is 0.0254 m, so 96 dpi gives 3779.5, rounded to 3780, and 300 dpi gives 11811.
    return static_cast<int>(std::lround(dpi / 0.0254));
}

QFont SheetFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

TAuftragIndexPrinter::TAuftragIndexPrinter() : Thumbnailer(&TAuftragIndexPrinter::DrawThumbnail) {}

// The cell is the largest whole square that fits both ways. With 7 columns and 5 rows on 1800 x
// 1200 pixels, the height allows (1200 - 80 - 10) / 5 = 222 and the width 257.1, so Cell is 222,
// PictureHeight 210 and Left (1800 - 1554) / 2 = 123.
TAuftragIndexPrinter::TCells TAuftragIndexPrinter::LayoutCells(int layout, QSize sheet)
{
    TCells c;
    c.Columns = TFormatEignung::Columns(layout);
    c.Rows = TFormatEignung::Rows(layout);
    const double byHeight = static_cast<double>(sheet.height() - c.Header - 2 * c.Margin) / c.Rows;
    const double byWidth = static_cast<double>(sheet.width()) / c.Columns;
    c.Cell = static_cast<int>(std::trunc(std::min(byHeight, byWidth)));
    c.PictureHeight = c.Cell - 12;
    c.Left = (sheet.width() - c.Cell * c.Columns) / 2;
    return c;
}

QSize TAuftragIndexPrinter::SheetSize(const TArtikel &article, bool cdCover)
{
    int width = article.Width;
    int height = article.Height;
    if (cdCover) {
        // Each side is capped by itself and nothing is enlarged: 10 x 15 cm becomes 10 x 12, and
        // after the swap below the sheet is 12 cm wide and 10 cm high.
        width = std::min(width, 12);
        height = std::min(height, 12);
    }
    TImageSize size(width, height);
    size.CmToPixel();
    size.Swap();
    return QSize(size.Width(), size.Height());
}

QImage TAuftragIndexPrinter::NewSheet(QSize size, int page, int pages) const
{
    QImage sheet(size, QImage::Format_RGB32);
    // QImage reports a failed allocation as a null image, on which the painter could draw nothing.
    if (sheet.isNull())
        throw EInOutError(Format("Out of memory for a sheet of %dx%d", size.width(), size.height()));
    // Point sizes follow the image's resolution: at 96 dpi the 40 point title is about 53 pixels
    // high and suits its 60 pixel strip. At a print resolution it would grow far beyond it.
    sheet.setDotsPerMeterX(kDotsPerMeter96);
    sheet.setDotsPerMeterY(kDotsPerMeter96);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setPen(Qt::black);
    p.setFont(SheetFont(40, true));
    // A QRect built from two points includes both, so 40 to 639 is the same 600 pixels as the text
    // rectangle below.
    p.setClipRect(QRect(QPoint(40, 0), QPoint(639, 59)));
    p.drawText(QRect(40, 0, 600, 60), Qt::AlignLeft | Qt::AlignTop, Format("Index PRINT (%d/%d)", page, pages));
    p.setFont(SheetFont(12, false));
    p.setClipRect(QRect(QPoint(40, 60), QPoint(639, 79)));
    p.drawText(QRect(40, 60, 600, 20), Qt::AlignLeft | Qt::AlignTop, Numbers::FormatDateTime(Services::Now()));
    return sheet;
}

void TAuftragIndexPrinter::SaveSheet(const QImage &sheet, const QString &pattern)
{
    QString folder = TargetDirectory;
    if (folder.isEmpty())
        folder = TApplicationSettings::Instance().GetTempDirectory();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // The number goes before the first dot, "Index.jpg" becoming "Index1.jpg"; a pattern without a
    // dot gets it at the end.
    const qsizetype dot = pattern.indexOf(u'.');
    QString path;
    // Existing files are kept, so the number need not be the page: if Index1.jpg is there already,
    // the first sheet becomes Index2.jpg.
    for (int n = 1;; ++n) {
        const QString name = dot < 0 ? pattern + QString::number(n)
                                     : pattern.left(dot) + QString::number(n) + pattern.mid(dot);
        path = folder + name;
        if (!QFileInfo::exists(path))
            break;
    }
    const int quality = TApplicationSettings::HasInstance()
        ? TApplicationSettings::Instance().SystemSettings().GetQualityFactor(pattern)
        : 90;
    // The print file says its print resolution, so it prints at the article's size.
    QImage out = sheet.convertToFormat(QImage::Format_RGB888);
    // This replaces the 96 dpi set for the text layout; the pixels stay the same.
    out.setDotsPerMeterX(DotsPerMeter(TImageSize::PrintDpi()));
    out.setDotsPerMeterY(DotsPerMeter(TImageSize::PrintDpi()));
    // The JPEG is built in memory first, so an encoding error leaves no file behind.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(out))
        throw EInOutError(Format("Index sheet %s could not be encoded: %s", path, writer.errorString()));
    TFileTools::WriteFileAtomic(path, bytes);
    // Added after the write, so the list holds finished sheets only.
    SheetFiles << path;
}

// Print calls this on several threads at once, each with its own bitmap, so it must not touch
// shared state without a lock.
void TAuftragIndexPrinter::DrawThumbnail(const QString &file, QImage &bitmap)
{
    const int width = bitmap.width();
    const int height = bitmap.height();
    // Through the thumbnailer's readers, reduced while read (a JPEG down to an
    // eighth of its size, a TIFF or a PNG by a whole factor): a cell is small.
    QSize full;
    QImage picture = TImageThumbnailer::LoadPicture(file, width, height, full);
    // placed by the picture's own size, as the picture read whole would be
    if (full.isValid() && picture.size() != full) {
        // The reduced picture's sides are already rounded, so the target rectangle is computed
        // from the full size and the picture is scaled to it if it differs.
        const QRect r = TImageThumbnailer::CalcThumbRect(full.width(), full.height(), width, height, true, false);
        if (r.size() != picture.size())
            picture = picture.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Centred on white; a picture smaller than the cell keeps its size.
    TImageThumbnailer::MakeThumbFromBitmap(picture, &bitmap, width, height, true, Qt::white, false, true);
}

void TAuftragIndexPrinter::Print(const QStringList &files, const TArtikel &article, const TProgress &progress,
                                 bool cdCover, int layout)
{
    SheetFiles.clear();
    if (!article.HasSize())
        throw EIndexPrintRefused(Format("Für den Artikel %s ist kein Druckformat hinterlegt. Bitte wählen Sie einen "
                                        "Artikel mit Druckformat für den Indexprint.",
                                        article.Name));
    const QSize size = SheetSize(article, cdCover);
    const TCells cells = LayoutCells(layout, size);
    // The smallest picture that still has room: 1 x 1 pixel inside its margins.
    if (cells.Cell < 23 || cells.Left < 0)
        throw EIndexPrintRefused(Format("Das Format %s ist für einen Indexprint mit %d x %d Bildern zu klein.",
                                        article.Name, cells.Columns, cells.Rows));
    if (files.isEmpty())
        return;

    const int perSheet = cells.Columns * cells.Rows;
    const qsizetype count = files.size();
    // Rounds up: 71 files at 35 per sheet give (71 + 34) / 35 = 3 pages, the last with one
    // picture.
    const int pages = static_cast<int>((count + perSheet - 1) / perSheet);
    // Five pixels are left free on each side, so a cell of 222 holds a picture of 212 x 200. The
    // smallest accepted cell, 23, leaves a height of 1.
    const QSize thumbSize(cells.Cell - 10, cells.PictureHeight - 10);
    const QFont captionFont = SheetFont(10, false);
    for (int page = 1; page <= pages; ++page) {
        const qsizetype first = static_cast<qsizetype>(page - 1) * perSheet;
        const int places = static_cast<int>(std::min<qsizetype>(perSheet, count - first));
        // The sheet's pictures are decoded side by side on the pool's threads;
        // drawing, captions and progress stay on this thread, in file order.
        std::vector<QImage> thumbs(static_cast<size_t>(places));
        // All slots exist before the threads start and each worker writes only slot k, so no lock
        // is needed.
        std::vector<std::exception_ptr> errors(static_cast<size_t>(places));
        std::vector<int> indices(static_cast<size_t>(places));
        std::iota(indices.begin(), indices.end(), 0);
        QtConcurrent::blockingMap(indices, [&](int k) {
            // QtConcurrent does not carry arbitrary exceptions to the caller, so each is stored
            // here and rethrown below in file order.
            try {
                QImage thumb(thumbSize, QImage::Format_RGB32);
                Thumbnailer(files.at(first + k), thumb);
                thumbs[static_cast<size_t>(k)] = std::move(thumb);
            } catch (...) {
                errors[static_cast<size_t>(k)] = std::current_exception();
            }
        });

        QImage sheet = NewSheet(size, page, pages);
        QPainter p(&sheet);
        p.setFont(captionFont);
        p.setPen(Qt::black);
        for (int k = 0; k < places; ++k) {
            const qsizetype i = first + k;
            CurrentFile = QFileInfo(files.at(i)).fileName();
            // For three files the values are 33, 67 and 100.
            Progress = static_cast<std::int32_t>(Numbers::RoundHalfEven((i + 1) * 100.0 / count));
            if (progress)
                progress(*this);
            // Thrown after the progress call, so CurrentFile already names the failing file. The
            // sheet in work is not saved.
            if (errors[static_cast<size_t>(k)])
                std::rethrow_exception(errors[static_cast<size_t>(k)]);
            // With 7 columns, cell 222, left 123 and header 80, picture k = 9 is in column 2, row
            // 1, at x = 567 and y = 302.
            const int x = (k % cells.Columns) * cells.Cell + cells.Left;
            const int y = (k / cells.Columns) * cells.Cell + cells.Header;
            // The previous caption's clip is still set and would cut this picture off.
            p.setClipping(false);
            p.drawImage(x + 5, y + 5, thumbs[static_cast<size_t>(k)]);
            const int textWidth = p.fontMetrics().horizontalAdvance(CurrentFile);
            // A name wider than the cell starts left of it; the clip below then cuts both ends
            // evenly instead of letting it run into the neighbours.
            const int left = x + 5 + (cells.Cell - 10) / 2 - textWidth / 2;
            // This is Cell - 17 below the cell's top, the first row under the picture. In a cell
            // of 222 the picture covers rows 5 to 204 and the caption 205 to 221.
            const int top = y + cells.PictureHeight - 5;
            p.setClipRect(QRect(QPoint(x + 5, top), QPoint(x + cells.Cell - 6, y + cells.Cell - 1)));
            // drawText with a point expects the baseline, hence the added ascent.
            p.drawText(QPoint(left, top + p.fontMetrics().ascent()), CurrentFile);
        }
        p.end();
        SaveSheet(sheet);
    }
}

} // namespace pelvaro
