/*
 * Runs pictures of many formats, whole, damaged or oversized, through the code that reads a
 * customer's picture, and checks that each is either used at its size or refused with the expected
 * message. Small books are built in a scratch folder by PictureBook, which renders them as pages
 * or as cut pieces and hands back the files or the error text. The later tests send one picture
 * through ReadThrough, which brings eight different readers down to one kind of result. Where
 * growth in memory is checked, the peak is read after the test picture has been written and again
 * after the reading, so that making the picture does not count.
 */
#include "plugin/common/render/upluginprojektrenderer.h"

#include "business/printing/uauftragprinterabstract.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "gui/imaging/ufrmimageviewer.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/gui/autofill/ufrapluginkonfigurationautofillcontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagepreviewloader.h"
#include "plugin/common/render/ulayoutcutter.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <ostream>
#include <string>
#include <tuple>

namespace tst_renderpictureformats {

using namespace pelvaro;
using namespace pelvaro::test;
using SM = TPluginProjektPageLayoutSideMode;

namespace {

// A book of 600 x 400 pages; each page's file names start "ABC_007_A4Q_<page>_".
class PictureBook
{
public:
    // The context keeps a pointer to m_borders inside this same object, so a book has to stay
    // where it was made: a copy would still point to the old one's repository.
    PictureBook()
    {
        m_definition.Id = QStringLiteral("A4Q");
        m_definition.Width = 600;
        m_definition.Height = 400;
        m_definition.Sided = SM::smSingle;
        m_context.CutDirectory = m_dir.file("work/temp/cut");
        m_context.Borders = &m_borders;
    }

    // Writes the bytes into the scratch folder and returns the path, which is what AddPage
    // expects.
    QString Write(const QString &name, const QByteArray &bytes) const { return m_dir.write(name, bytes); }
    QString File(const QString &name) const { return m_dir.file(name); }

    // A page showing each picture in an area of its own, side by side.
    void AddPage(const QStringList &pictures)
    {
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        // Numbered from the pages already there, so the first layout is L1 and the second L2.
        layout->Id = QStringLiteral("L%1").arg(m_layouts.size() + 1);
        layout->Directory = m_dir.path();
        layout->PageWidth = m_definition.Width;
        layout->SetSided(SM::smSingle);
        // Goes over whatever sides the layout has after SetSided, which is why that call comes
        // first.
        for (const auto &side : layout->Sides) {
            side->Enabled = true;
            side->LayoutId = layout->Id;
            side->Background.Id = QStringLiteral("bg1");
        }
        for (int i = 0; i < pictures.size(); ++i) {
            auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
            // Each area is 300 wide: the first starts at 0, the second at 300, and together they
            // fill the 600 of the page. A third would start at 600, beyond its right edge, so a
            // page takes two pictures at most.
            area->Left = i * 300;
            area->Top = 0;
            area->Width = 300;
            area->Height = 200;
            area->FileName = pictures[i];
            // Fills the area exactly. The 60 x 40 TIFFs used below have the same 3:2 shape, so
            // they are enlarged five times without distortion.
            area->ImageSize = TImageSize(300, 200);
            layout->AddArea(std::move(area), true);
        }
        m_layouts.push_back(std::move(layout));
    }

    // The files made, or the refusal's text in error.
    QStringList Render(bool local, QString &error)
    {
        // Results remembered from an earlier render in this process must not decide this one, so
        // they are dropped before each render.
        ForgetPicturesFoundWhole();
        m_definition.LocalRendering = local;
        m_context.ResizeProcessor = TImageResizeProcessor::ImageMagick;
        TPluginProjektRenderer renderer(m_context);
        // Fixed, so that the names carry 007 however many books the process has made.
        renderer.NextJobNumber = [] { return 7; };
        renderer.ExportPrefix = QStringLiteral("ABC");
        // Filled by Execute and returned even after an exception, so a test that finds it empty
        // has also shown that a refused book reports no files.
        QStringList files;
        try {
            renderer.Execute(m_definition, m_layouts, files);
        } catch (const std::exception &e) {
            // Written only on a refusal and not cleared on success. A caller that renders twice
            // with the same string has to empty it in between.
            error = ChainText(e);
        }
        return files;
    }

    // The book's pages gone, for another book.
    void Clear() { m_layouts.clear(); }

    QStringList LeftInCutFolder() const
    {
        // Looks only for names with the prefix set in Render. A folder that was not created gives
        // an empty list as well.
        return QDir(m_context.CutDirectory).entryList({QStringLiteral("ABC_*")}, QDir::Files);
    }

private:
    // Declared first because the initializer of m_borders already asks it for a path; members are
    // built in the order of their declaration.
    ScratchDir m_dir;
    TPluginProjektDefinition m_definition;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> m_layouts;
    // Only there to give the context a repository. The pages made here name no border, and Load is
    // not called.
    TImageBorderRepository m_borders{m_dir.file("noborders")};
    TPluginProjektRenderContext m_context;
};

// Tagged carries a private tag. Cut is the tagged file shortened to its first 4000 bytes.
enum class Tiff { Clean, Tagged, Cut };
// How the row's picture is spread: alone on one page, on both of two pages, or on page 2 between
// two pages of whole ones.
enum class Pages { One, Two, Mixed };

// GoogleTest finds PrintTo by the type of its argument, so a failing row is reported in words
// instead of raw bytes.
void PrintTo(Tiff kind, std::ostream *out)
{
    *out << (kind == Tiff::Clean ? "clean" : kind == Tiff::Tagged ? "tagged" : "cut");
}

void PrintTo(Pages pages, std::ostream *out)
{
    *out << (pages == Pages::One ? "one page" : pages == Pages::Two ? "two pages" : "mixed");
}

// TIFFs of every kind in every way a book holds them, made into pages
// (local rendering) or pieces (the cutter): the process stays alive, whole
// ones give their files, a cut one is refused naming its page and leaves no
// file behind.
class TiffBook : public testing::TestWithParam<std::tuple<Tiff, Pages, bool>>
{
};

TEST_P(TiffBook, GivesItsFilesOrRefusesTheCutPictureNamingItsPage)
{
    const auto [kind, pages, local] = GetParam();
    PictureBook book;
    const QString clean = book.Write(QStringLiteral("clean.tif"), StripTiff(60, 40, false));
    const QString tagged = book.Write(QStringLiteral("tagged.tif"), StripTiff(60, 40, true));
    const QString cut = book.Write(QStringLiteral("cut.tif"), StripTiff(60, 40, true).left(4000));
    const QString picture = kind == Tiff::Clean ? clean : kind == Tiff::Tagged ? tagged : cut;
    int pageCount = 1;
    // Stays 1 for two pages as well: both then hold the cut picture, and the refusal has to name
    // the first of them.
    int cutPage = 1;
    switch (pages) {
    case Pages::One:
        book.AddPage({picture});
        break;
    case Pages::Two:
        book.AddPage({picture});
        book.AddPage({picture});
        pageCount = 2;
        break;
    case Pages::Mixed:
        // a page holding a clean and a tagged one, the row's, and both again
        book.AddPage({clean, tagged});
        book.AddPage({picture});
        book.AddPage({tagged, clean});
        pageCount = 3;
        // Page 1 holds only whole pictures, so the message has to count up to the page that really
        // has the cut one.
        cutPage = 2;
        break;
    }
    QString error;
    const QStringList files = book.Render(local, error);
    if (kind == Tiff::Cut) {
        EXPECT_TRUE(files.isEmpty());
        EXPECT_TRUE(error.contains(
            QStringLiteral("Das Bild \"cut.tif\" auf Seite %1 kann nicht gedruckt werden").arg(cutPage)))
            << error.toStdString();
        // Checked besides the returned list: in the mixed book page 1 could be made before page 2
        // is refused, and its files must not stay on disk.
        const QStringList left = book.LeftInCutFolder();
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        return;
    }
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    for (int page = 1; page <= pageCount; ++page) {
        // Two digits with a leading zero, so page 1 gives "ABC_007_A4Q_01_".
        const QString start = QStringLiteral("ABC_007_A4Q_%1_").arg(page, 2, 10, QLatin1Char('0'));
        // Asks for at least one file a page, not for an exact number, because the cutter may give
        // several pieces where local rendering gives a composed side.
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&](const QString &f) { return QFileInfo(f).fileName().startsWith(start); }))
            << "no file of page " << page;
    }
    for (const QString &f : files)
        EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
    // the first page's first picture: its left half red, its right half blue
    ASSERT_FALSE(files.isEmpty());
    // Relies on the first file belonging to page 1 and having that page's first picture in its top
    // left corner, whether it is a side or a piece.
    const QImage first = ImageLibrary::TDecodedImage::Read(files[0]).ToScreenImage();
    ASSERT_GE(first.width(), 300);
    // The picture covers x 0 to 299 and y 0 to 199, with its colours meeting at 150. So x = 40
    // lies well inside the red half and x = 260 inside the blue one. Limits are used instead of
    // exact colours because the output is compressed with loss.
    EXPECT_GT(qRed(first.pixel(40, 100)), 150);
    EXPECT_LT(qBlue(first.pixel(40, 100)), 90);
    EXPECT_GT(qBlue(first.pixel(260, 100)), 150);
}

std::string TiffBookName(const testing::TestParamInfo<std::tuple<Tiff, Pages, bool>> &info)
{
    // Indexed by the enum's value, so the order here must follow Tiff, and that of the next array
    // Pages.
    const char *kinds[] = {"Clean", "Tagged", "Cut"};
    const char *counts[] = {"OnePage", "TwoPages", "Mixed"};
    // GoogleTest allows only letters, digits and underscores in these names, and they must be
    // unique. The row of a cut TIFF on two pages, rendered locally, becomes
    // "CutTiffTwoPagesLocal".
    return std::string(kinds[int(std::get<0>(info.param))]) + "Tiff" + counts[int(std::get<1>(info.param))]
        + (std::get<2>(info.param) ? "Local" : "Cutter");
}

// Three kinds by three spreads by two ways of rendering: 18 tests.
INSTANTIATE_TEST_SUITE_P(
    RenderPictureFormats, TiffBook,
    testing::Combine(testing::Values(Tiff::Clean, Tiff::Tagged, Tiff::Cut),
                     testing::Values(Pages::One, Pages::Two, Pages::Mixed), testing::Bool()),
    TiffBookName);

// A cut TIFF refused in one way of making the files, then a book of whole
// TIFFs (one with a private tag) made the other way in the same process:
// the refusal names the page, the second book gives its files.
class TiffBooksOneAfterTheOther : public testing::TestWithParam<bool>
{
};

TEST_P(TiffBooksOneAfterTheOther, TheCutOneIsRefusedAndTheNextIsMade)
{
    const bool localFirst = GetParam();
    PictureBook book;
    const QString clean = book.Write(QStringLiteral("clean.tif"), StripTiff(60, 40, false));
    const QString tagged = book.Write(QStringLiteral("tagged.tif"), StripTiff(60, 40, true));
    const QString cut = book.Write(QStringLiteral("cut.tif"), StripTiff(60, 40, true).left(4000));
    book.AddPage({tagged});
    // The cut picture is second on the second page, after three whole ones, so the refusal comes
    // from deep in the book and has to say page 2.
    book.AddPage({clean, cut});
    QString error;
    EXPECT_TRUE(book.Render(localFirst, error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("Das Bild \"cut.tif\" auf Seite 2 kann nicht gedruckt werden")))
        << error.toStdString();
    // Takes the page with the cut picture out; otherwise the second render would be refused as
    // well. The files on disk stay and are used again.
    book.Clear();
    book.AddPage({tagged, clean});
    book.AddPage({clean});
    // Render leaves the string alone on success, so the first refusal would otherwise still be in
    // it.
    error.clear();
    // The other way of rendering than before, in the same process, so anything the refusal left
    // behind in shared state would show here.
    const QStringList files = book.Render(!localFirst, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Two pages give two files at the least; the cutter may make more.
    EXPECT_GE(files.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(RenderPictureFormats, TiffBooksOneAfterTheOther, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "LocalThenCutter" : "CutterThenLocal");
                         });

// The largest resident size the process has had, in bytes.
qint64 PeakResidentBytes()
{
    // Linux reports ru_maxrss in units of 1024 bytes. It is a high-water mark that never falls, so
    // the difference of two readings tells how far the process rose above its earlier peak, even
    // if the memory was given back in between.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// Both come to about 256 million pixels (32768 x 7812 = 255,983,616 and 16000 x 16000 =
// 256,000,000). At four bytes a pixel that is about a billion bytes, nearly four times the growth
// the test allows.
enum class Large { PaddedGif, HugePng };

void PrintTo(Large kind, std::ostream *out)
{
    *out << (kind == Large::PaddedGif ? "padded GIF" : "huge PNG");
}

// A picture within the station's limits whose decode would pass the memory
// the pages' pictures share (a GIF's screen of 32768 x 7812 padded to
// 72,000 bytes, a PNG of 16000 x 16000 in a small file) is refused naming
// its page before it is decoded: the process never grows by what decoding
// it would take.
class LargePictureBook : public testing::TestWithParam<std::tuple<Large, bool>>
{
};

TEST_P(LargePictureBook, IsRefusedNamingItsPageBeforeItIsDecoded)
{
    const auto [kind, local] = GetParam();
    PictureBook book;
    const QString small = book.Write(QStringLiteral("small.tif"), StripTiff(60, 40, false));
    QString large;
    if (kind == Large::PaddedGif) {
        large = book.Write(QStringLiteral("large.gif"), PaddedGifOnScreen(32768, 7812, 72000));
    } else {
        // WriteBlackPng writes to a path itself, so only the path is needed here, not bytes to
        // pass to Write.
        large = book.File(QStringLiteral("large.png"));
        ASSERT_TRUE(WriteBlackPng(large, 16000, 16000));
    }
    book.AddPage({small});
    // The large picture stands behind a whole page and a whole picture, so the refusal must name
    // page 2 and not just the first page.
    book.AddPage({small, large});
    const qint64 before = PeakResidentBytes();
    QString error;
    const QStringList files = book.Render(local, error);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("Das Bild \"%1\" auf Seite 2 kann nicht gedruckt werden: Es ist zu groß.")
                                   .arg(QFileInfo(large).fileName())))
        << error.toStdString();
    // decoded, either would take a GiB or more
    EXPECT_LT(PeakResidentBytes() - before, 256LL * 1024 * 1024);
    // Page 1 could have been printed, yet the refusal is for the whole book, so none of its files
    // may remain either.
    EXPECT_TRUE(book.LeftInCutFolder().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(RenderPictureFormats, LargePictureBook,
                         testing::Combine(testing::Values(Large::PaddedGif, Large::HugePng), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Large, bool>> &info) {
                             return std::string(std::get<0>(info.param) == Large::PaddedGif ? "PaddedScreenGif"
                                                                                            : "HugePng")
                                 + (std::get<1>(info.param) ? "Local" : "Cutter");
                         });

// ---- every way a customer's picture is read ------------------------------------

enum class Reader { Thumbnail, Viewer, EditorPreview, Autofill, UploadConversion, FinishLocal, FinishCutter,
                    DirectPrint };
// The first two are expected to be shown at 60 x 40, the other two to be refused as too large: one
// states 14000 x 14000 openly, the other hides a 16000 x 16000 frame behind a screen of 100 x 100.
enum class Picture { CleanTiff, TaggedTiff, Png14000, GifFrameBeyondItsScreen };

// Used for failure messages and for test names alike, so the texts must keep to letters, digits
// and underscores. The switch has no default, which lets the compiler warn when a new reader is
// not handled.
const char *ReaderName(Reader reader)
{
    switch (reader) {
    case Reader::Thumbnail: return "Thumbnail";
    case Reader::Viewer: return "Viewer";
    case Reader::EditorPreview: return "EditorPreview";
    case Reader::Autofill: return "Autofill";
    case Reader::UploadConversion: return "UploadConversion";
    case Reader::FinishLocal: return "FinishLocal";
    case Reader::FinishCutter: return "FinishCutter";
    case Reader::DirectPrint: return "DirectPrint";
    }
    // Reached only with a value that is none of the enumerators.
    return "";
}

// Bound by the same rules as ReaderName, as the two texts are joined into one test name.
const char *PictureName(Picture picture)
{
    switch (picture) {
    case Picture::CleanTiff: return "CleanTiff";
    case Picture::TaggedTiff: return "TiffWithAPrivateTag";
    case Picture::Png14000: return "Png14000x14000";
    case Picture::GifFrameBeyondItsScreen: return "GifFrameBeyondItsScreen";
    }
    return "";
}

void PrintTo(Reader reader, std::ostream *out)
{
    *out << ReaderName(reader);
}

void PrintTo(Picture picture, std::ostream *out)
{
    *out << PictureName(picture);
}

// What a reader made of a picture: its size when shown, else the refusal's text.
struct ReadResult
{
    // A default QSize is -1 x -1 and not valid, so it means "not shown" until a reader sets it.
    QSize shown;
    QString refusal;
    bool tooLarge = false; // refused as too large (the error's chain says so)
};

// Sends one picture through one reader and turns the outcome into a ReadResult. Exceptions end up
// in refusal and tooLarge. The two book readers differ: Render has caught the exception already,
// so only its text arrives and tooLarge stays false, which is why the tests check their message
// instead. They also add a page to the book, so the message says page 1 only for a book that had
// none.
ReadResult ReadThrough(Reader reader, const QString &path, PictureBook &book)
{
    ReadResult result;
    try {
        switch (reader) {
        case Reader::Thumbnail: {
            QSize full;
            const QImage thumb = TImageThumbnailer::LoadPicture(path, 160, 120, full);
            // The thumbnail is at most a small copy, so the size compared is the full one handed
            // back through the last argument. A null thumbnail counts as not shown.
            result.shown = thumb.isNull() ? QSize() : full;
            break;
        }
        case Reader::Viewer: {
            TFrmImageViewer viewer;
            viewer.Load(path);
            result.shown = QSize(viewer.ImageWidth(), viewer.ImageHeight());
            break;
        }
        case Reader::EditorPreview: {
            const TPluginImagePreviewLoader loader(1);
            const TPreviewPicture picture = loader.Load(path, QString(), 0, QSize(300, 200));
            // Size is the picture's own, not the 300 x 200 asked for.
            result.shown = picture.Image.isNull() ? QSize() : picture.Size;
            break;
        }
        case Reader::Autofill: {
            const QString imported = TFraPluginKonfigurationAutofillController::DefaultImport(
                path, book.File(QStringLiteral("imported")), QStringLiteral("img"));
            // Measured on the imported copy, so the import must have kept the full size. If the
            // file cannot be read, QImage reports 0 x 0, which QSize regards as valid; an import
            // that failed without an exception therefore fails the refusal tests too.
            result.shown = QImage(imported).size();
            break;
        }
        case Reader::UploadConversion: {
            const QString target = book.File(QStringLiteral("upload.jpg"));
            ImageLibrary::ConvertForUpload(path, target, {});
            // Read back from the converted file, so the result tells what would be sent and not
            // merely that the call returned.
            result.shown = QImage(target).size();
            break;
        }
        case Reader::FinishLocal:
        case Reader::FinishCutter: {
            book.AddPage({path});
            QString error;
            const QStringList files = book.Render(reader == Reader::FinishLocal, error);
            // Success is judged by the files made. The size then comes from the source picture,
            // because the output has the size of a page or piece.
            if (files.isEmpty())
                result.refusal = error;
            else
                result.shown = ImageLibrary::PingSize(path);
            break;
        }
        case Reader::DirectPrint:
            result.shown = TAuftragPrinterAbstract::LoadImage(path).size();
            break;
        }
    } catch (const std::exception &e) {
        result.refusal = ChainText(e);
        // The size error may be thrown as it is or wrapped in others that add context. So the
        // exception's own type is tested first, then the chain is searched by class name.
        const auto *chain = dynamic_cast<const ApplicationException *>(&e);
        result.tooLarge = dynamic_cast<const ImageLibrary::EImageTooLargeError *>(&e)
            || (chain && chain->HasExceptionClass(QStringLiteral("EImageTooLargeError")));
    }
    return result;
}

class PictureReaders : public testing::TestWithParam<std::tuple<Reader, Picture>>
{
};

// Every way a customer's picture is read, in a process whose image library
// has already read a TIFF (which sets libtiff's process-wide handlers): the
// process lives, a picture the print admits is shown at its size, one it
// refuses is refused by every reader as too large before it is decoded, with
// the print's message wherever the customer sees one (a thumbnail shows none).
TEST_P(PictureReaders, ShowWhatPrintsOrRefuseItAsThePrintDoes)
{
    const auto [reader, picture] = GetParam();
    PictureBook book;
    // Read before anything else, so that each reader meets a process where the handlers are
    // already set, even when the test runs alone.
    const QString tagged = book.Write(QStringLiteral("first.tif"), StripTiff(60, 40, true));
    ASSERT_EQ(ImageLibrary::TDecodedImage::Read(tagged).Size(), QSize(60, 40));

    QString path;
    // Left invalid by the cases that expect a refusal; the check after the reading tells the two
    // outcomes apart by that.
    QSize size;
    switch (picture) {
    case Picture::CleanTiff:
        path = book.Write(QStringLiteral("clean.tif"), StripTiff(60, 40, false));
        size = QSize(60, 40);
        break;
    case Picture::TaggedTiff:
        path = book.Write(QStringLiteral("tagged.tif"), StripTiff(60, 40, true));
        size = QSize(60, 40);
        break;
    case Picture::Png14000:
        path = book.File(QStringLiteral("large.png"));
        ASSERT_TRUE(WriteBlackPng(path, 14000, 14000));
        break;
    case Picture::GifFrameBeyondItsScreen:
        path = book.Write(QStringLiteral("frame.gif"), GifWithFrameOnScreen(100, 100, 16000, 16000, 100000));
        break;
    }
    const qint64 before = PeakResidentBytes();
    const ReadResult result = ReadThrough(reader, path, book);
    // A picture with an expected size has to be shown and give no refusal; the checks below are
    // for the refused ones only.
    if (size.isValid()) {
        EXPECT_EQ(result.shown, size) << result.refusal.toStdString();
        EXPECT_TRUE(result.refusal.isEmpty()) << result.refusal.toStdString();
        return;
    }
    EXPECT_FALSE(result.shown.isValid());
    const QString name = QFileInfo(path).fileName();
    // Three forms of refusal: the book names picture and page, the readers of a single picture use
    // the same sentence without a page, and thumbnail and upload conversion are checked by the
    // kind of error and the file name.
    if (reader == Reader::FinishLocal || reader == Reader::FinishCutter) {
        EXPECT_TRUE(result.refusal.contains(
            QStringLiteral("Das Bild \"%1\" auf Seite 1 kann nicht gedruckt werden: Es ist zu groß.").arg(name)))
            << result.refusal.toStdString();
    } else if (reader == Reader::DirectPrint || reader == Reader::Autofill || reader == Reader::Viewer
               || reader == Reader::EditorPreview) {
        EXPECT_TRUE(
            result.refusal.contains(QStringLiteral("Das Bild \"%1\" kann nicht gedruckt werden: Es ist zu groß.").arg(name)))
            << result.refusal.toStdString();
    } else {
        EXPECT_TRUE(result.tooLarge) << result.refusal.toStdString();
        EXPECT_TRUE(result.refusal.contains(name)) << result.refusal.toStdString();
    }
    // refused before it is decoded: decoded, either would take a GiB or more
    EXPECT_LT(PeakResidentBytes() - before, 256LL * 1024 * 1024);
}

// Eight readers by four pictures: 32 tests.
INSTANTIATE_TEST_SUITE_P(RenderPictureFormats, PictureReaders,
                         testing::Combine(testing::Values(Reader::Thumbnail, Reader::Viewer, Reader::EditorPreview,
                                                          Reader::Autofill, Reader::UploadConversion,
                                                          Reader::FinishLocal, Reader::FinishCutter,
                                                          Reader::DirectPrint),
                                          testing::Values(Picture::CleanTiff, Picture::TaggedTiff, Picture::Png14000,
                                                          Picture::GifFrameBeyondItsScreen)),
                         [](const testing::TestParamInfo<std::tuple<Reader, Picture>> &info) {
                             return std::string(ReaderName(std::get<0>(info.param))) + "_"
                                 + PictureName(std::get<1>(info.param));
                         });

// ---- hostile and damaged pictures on every way --------------------------------

enum class Hostile { JpegCut, JpegFrameOverSmallData, JpegOfManyScans, CmykProgressiveJpeg, GifFrameAfterAStrayByte,
                     TiffFirstSizeTagsLarge, TiffWidthAsLong8, PalettePngShortOfColours, PngOverTinyData,
                     PngFirstChunkNotItsHeader };

// One damaged picture with the refusal expected for it. The file name appears in the message, and
// its ending goes with the format of the bytes.
struct HostileRow
{
    Hostile kind;
    const char *name;
    const char *file;
    bool tooLarge; // else missing or damaged
};

// The names become part of the test names, so each must be unique and made of letters and digits.
// tooLarge does not follow from the pixel count alone: the PNG of 8192 x 8192 (about 67 million
// pixels) counts as damaged for its tiny data, while the CMYK JPEG of 8000 x 8000 (64 million)
// counts as too large.
const HostileRow kHostile[] = {
    {Hostile::JpegCut, "JpegCutAt60Percent", "cut.jpg", false},
    {Hostile::JpegFrameOverSmallData, "JpegFrameSaying4000x3000Over100x100", "frame.jpg", false},
    {Hostile::JpegOfManyScans, "JpegOf1135Scans", "scans.jpg", false},
    {Hostile::CmykProgressiveJpeg, "CmykProgressiveJpegSaying8000x8000", "cmyk.jpg", true},
    {Hostile::GifFrameAfterAStrayByte, "GifFrameOf11000x11000AfterAStrayByte", "stray.gif", true},
    {Hostile::TiffFirstSizeTagsLarge, "TiffWhoseFirstSizeTagsSay11000x11000", "tags.tif", true},
    {Hostile::TiffWidthAsLong8, "TiffWithAWidthOf16000AsLong8", "long8.tif", true},
    {Hostile::PalettePngShortOfColours, "PalettePngWithIndicesBeyondItsPalette", "palette.png", false},
    {Hostile::PngOverTinyData, "PngSaying8192x8192OverTinyData", "tiny.png", false},
    {Hostile::PngFirstChunkNotItsHeader, "PngWhoseFirstChunkIsNotItsHeader", "chunk.png", false},
};

// Builds the bytes when a test runs, so the table holds only the kinds. Several start from a valid
// picture and then spoil one thing, which keeps the rest of the file readable.
QByteArray HostileBytes(Hostile kind)
{
    // A whole JPEG with red rising from left to right and green from top to bottom. In a picture
    // 100 wide, x = 50 gives red 50 * 255 / 100 = 127.
    const auto jpeg = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return bytes;
    };
    switch (kind) {
    case Hostile::JpegCut: {
        const QByteArray whole = jpeg(800, 600);
        // Multiplied before dividing, as 6 / 10 alone would be 0 in whole numbers. The start of
        // the file is kept, so it still announces 800 x 600 while the last 40 percent of its bytes
        // are gone.
        return whole.left(whole.size() * 6 / 10);
    }
    // The frame announces 12,000,000 pixels over data encoded for 10,000.
    case Hostile::JpegFrameOverSmallData: return JpegWithFrame(jpeg(100, 100), 4000, 3000);
    case Hostile::JpegOfManyScans: return JpegWithScans(512, 512, 3, TJpegScans::Many);
    case Hostile::CmykProgressiveJpeg:
        // Built from the inside out: first a small progressive picture of four components, then
        // its frame is made to say 8000 x 8000.
        return JpegWithFrame(JpegWithScans(64, 48, 4, TJpegScans::Progressive), 8000, 8000);
    case Hostile::GifFrameAfterAStrayByte: return GifWithStrayByte(100, 100, 11000, 11000, 47000);
    case Hostile::TiffFirstSizeTagsLarge:
        // Each entry is tag, type and value; 256 is the width, 257 the height and type 4 a 32-bit
        // number. Both tags occur twice, first with 11000 and then with 100 and 80, so a check
        // that trusts the later pair would take the picture for a small one.
        return TiffOfTags(100, 80, {{256, 4, 11000}, {257, 4, 11000}, {256, 4, 100}, {257, 4, 80}});
    // Type 16 is the 64-bit number of BigTIFF. A size check that knows only the 16-bit and 32-bit
    // types would miss this width.
    case Hostile::TiffWidthAsLong8: return TiffOfTags(100, 80, {{256, 16, 16000}, {257, 4, 16000}});
    case Hostile::PalettePngShortOfColours: return PalettePng(300, 200, 4, 9);
    case Hostile::PngOverTinyData: return PngSayingOverTinyData(8192, 8192);
    case Hostile::PngFirstChunkNotItsHeader: {
        // A valid PNG to begin with; the only thing wrong afterwards is the chunk in front of
        // IHDR, which the format requires to come first.
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return PngWithChunkBeforeHeader(bytes);
    }
    }
    return QByteArray();
}

// Shows the row by its name; without it GoogleTest would print the bytes of the struct.
void PrintTo(const HostileRow &row, std::ostream *out)
{
    *out << row.name;
}

class HostileReaders : public testing::TestWithParam<std::tuple<Reader, HostileRow>>
{
};

// A picture that is cut short or lies about itself (its frame, its size tags,
// its palette, its chunks, its scans) is refused by every way a customer's
// picture is read, never shown, printed, imported or sent with made-up rows:
// too large or missing or damaged alike on every way, in the customer's words
// wherever the customer sees a message (the book naming the page), within
// bounded processor time and memory.
TEST_P(HostileReaders, RefuseItAsThePrintDoesInTheCustomersWords)
{
    const auto [reader, row] = GetParam();
    PictureBook book;
    const QString path = book.Write(QString::fromLatin1(row.file), HostileBytes(row.kind));
    // Memory and clock are both started after the picture has been built, since making the many
    // scans or the gradient takes time and space of its own. The clock measures processor time, so
    // other load on the machine does not count against the limit.
    const qint64 before = PeakResidentBytes();
    const ProcessorClock clock;
    const ReadResult result = ReadThrough(reader, path, book);
    EXPECT_FALSE(result.shown.isValid()) << result.shown.width() << "x" << result.shown.height();
    const QString name = QFileInfo(path).fileName();
    const QString words = row.tooLarge ? QStringLiteral("Es ist zu groß.") : QStringLiteral("Es fehlt oder ist beschädigt.");
    if (reader == Reader::FinishLocal || reader == Reader::FinishCutter) {
        EXPECT_TRUE(result.refusal.contains(
            QStringLiteral("Das Bild \"%1\" auf Seite 1 kann nicht gedruckt werden: %2").arg(name, words)))
            << result.refusal.toStdString();
    } else if (reader == Reader::DirectPrint || reader == Reader::Autofill || reader == Reader::Viewer
               || reader == Reader::EditorPreview) {
        EXPECT_TRUE(
            result.refusal.contains(QStringLiteral("Das Bild \"%1\" kann nicht gedruckt werden: %2").arg(name, words)))
            << result.refusal.toStdString();
    } else {
        // Compared for equality, so a damaged picture reported as too large fails just like a
        // large one reported as damaged.
        EXPECT_EQ(result.tooLarge, row.tooLarge) << result.refusal.toStdString();
        EXPECT_TRUE(result.refusal.contains(name)) << result.refusal.toStdString();
    }
    // Holds for the other readers as well, as they write nothing into the cut folder; for the two
    // book readers it shows that a refusal leaves no pages or pieces.
    EXPECT_TRUE(book.LeftInCutFolder().isEmpty());
    // the 4000 x 3000 frame was printed grey from a small picture's data, the
    // 1,135 scans took seconds, the 11000 x 11000 frame half a GB
    EXPECT_LT(clock.elapsedMs(), 3000) << "ms of processor time";
    EXPECT_LT(PeakResidentBytes() - before, 256LL * 1024 * 1024);
}

// Eight readers by the ten rows of the table: 80 tests. A row added to kHostile is tried with each
// reader without further changes.
INSTANTIATE_TEST_SUITE_P(RenderPictureFormats, HostileReaders,
                         testing::Combine(testing::Values(Reader::Thumbnail, Reader::Viewer, Reader::EditorPreview,
                                                          Reader::Autofill, Reader::UploadConversion,
                                                          Reader::FinishLocal, Reader::FinishCutter,
                                                          Reader::DirectPrint),
                                          testing::ValuesIn(kHostile)),
                         [](const testing::TestParamInfo<std::tuple<Reader, HostileRow>> &info) {
                             return std::string(ReaderName(std::get<0>(info.param))) + "_"
                                 + std::get<1>(info.param).name;
                         });

} // namespace

} // namespace tst_renderpictureformats
