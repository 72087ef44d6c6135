#pragma once

// Renders index prints: contact sheets of many images with their file names,
// in an article's print format, saved as "Index<n>.jpg" in the temporary folder.

#include "system/uexception.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace pelvaro {

class TArtikel;

// An index print that cannot be laid out (no print size, or a sheet too small
// for the layout). The message is the customer's.
class EIndexPrintRefused : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EIndexPrintRefused"); }
};

class TAuftragIndexPrinter
{
public:
    struct TCells
    {
        int Columns = 0;
        int Rows = 0;
        int Margin = 5;
        int Header = 80;
        int Cell = 0;          // cells are square
        int PictureHeight = 0; // cell - 12
        int Left = 0;          // offset of the first column
    };

    using TProgress = std::function<void(TAuftragIndexPrinter &printer)>;
    // Draws the file's picture fitted into the bitmap (white background).
    using TThumbnailer = std::function<void(const QString &file, QImage &bitmap)>;

    TAuftragIndexPrinter();

    // Renders the files onto sheets and saves each (Index1.jpg, Index2.jpg ...).
    // Raises EIndexPrintRefused before writing anything when the article has no
    // print size or the sheet is too small for the layout; a failing thumbnail
    // or save raises, and the sheets saved before stay in SheetFiles.
    void Print(const QStringList &files, const TArtikel &article, const TProgress &progress, bool cdCover, int layout);

    static TCells LayoutCells(int layout, QSize sheet);
    // The sheet size in pixels for the article: its size in centimetres (at most
    // 12 x 12 for a CD cover) at the print resolution, laid across the format.
    static QSize SheetSize(const TArtikel &article, bool cdCover);
    QImage NewSheet(QSize size, int page, int pages) const;
    // Saves under the pattern's first free numbered name in the temporary folder.
    void SaveSheet(const QImage &sheet, const QString &pattern = QStringLiteral("Index.jpg"));

    QStringList SheetFiles;
    std::int32_t Progress = 0;
    QString CurrentFile;

    // Where sheets are saved; the working directory's temporary folder unless set.
    QString TargetDirectory;
    TThumbnailer Thumbnailer;

    // The picture of a file fitted into the bitmap, centred on white: the
    // thumbnailer (JPEG decoded at a reduced scale), the image library for TIFF.
    static void DrawThumbnail(const QString &file, QImage &bitmap);
};

} // namespace pelvaro
