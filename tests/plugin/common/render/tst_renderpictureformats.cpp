#include "plugin/common/render/upluginprojektrenderer.h"

#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/render/ulayoutcutter.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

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
    PictureBook()
    {
        m_definition.Id = QStringLiteral("A4Q");
        m_definition.Width = 600;
        m_definition.Height = 400;
        m_definition.Sided = SM::smSingle;
        m_context.CutDirectory = m_dir.file("work/temp/cut");
        m_context.Borders = &m_borders;
    }

    QString Write(const QString &name, const QByteArray &bytes) const { return m_dir.write(name, bytes); }
    QString File(const QString &name) const { return m_dir.file(name); }

    // A page showing each picture in an area of its own, side by side.
    void AddPage(const QStringList &pictures)
    {
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        layout->Id = QStringLiteral("L%1").arg(m_layouts.size() + 1);
        layout->Directory = m_dir.path();
        layout->PageWidth = m_definition.Width;
        layout->SetSided(SM::smSingle);
        for (const auto &side : layout->Sides) {
            side->Enabled = true;
            side->LayoutId = layout->Id;
            side->Background.Id = QStringLiteral("bg1");
        }
        for (int i = 0; i < pictures.size(); ++i) {
            auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
            area->Left = i * 300;
            area->Top = 0;
            area->Width = 300;
            area->Height = 200;
            area->FileName = pictures[i];
            area->ImageSize = TImageSize(300, 200);
            layout->AddArea(std::move(area), true);
        }
        m_layouts.push_back(std::move(layout));
    }

    // The files made, or the refusal's text in error.
    QStringList Render(bool local, QString &error)
    {
        ForgetPicturesFoundWhole();
        m_definition.LocalRendering = local;
        m_context.ResizeProcessor = TImageResizeProcessor::ImageMagick;
        TPluginProjektRenderer renderer(m_context);
        renderer.NextJobNumber = [] { return 7; };
        renderer.ExportPrefix = QStringLiteral("ABC");
        QStringList files;
        try {
            renderer.Execute(m_definition, m_layouts, files);
        } catch (const std::exception &e) {
            error = ChainText(e);
        }
        return files;
    }

    // The book's pages gone, for another book.
    void Clear() { m_layouts.clear(); }

    QStringList LeftInCutFolder() const
    {
        return QDir(m_context.CutDirectory).entryList({QStringLiteral("ABC_*")}, QDir::Files);
    }

private:
    ScratchDir m_dir;
    TPluginProjektDefinition m_definition;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> m_layouts;
    TImageBorderRepository m_borders{m_dir.file("noborders")};
    TPluginProjektRenderContext m_context;
};

enum class Tiff { Clean, Tagged, Cut };
enum class Pages { One, Two, Mixed };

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
        const QStringList left = book.LeftInCutFolder();
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        return;
    }
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    for (int page = 1; page <= pageCount; ++page) {
        const QString start = QStringLiteral("ABC_007_A4Q_%1_").arg(page, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&](const QString &f) { return QFileInfo(f).fileName().startsWith(start); }))
            << "no file of page " << page;
    }
    for (const QString &f : files)
        EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
    // the first page's first picture: its left half red, its right half blue
    ASSERT_FALSE(files.isEmpty());
    const QImage first = ImageLibrary::TDecodedImage::Read(files[0]).ToScreenImage();
    ASSERT_GE(first.width(), 300);
    EXPECT_GT(qRed(first.pixel(40, 100)), 150);
    EXPECT_LT(qBlue(first.pixel(40, 100)), 90);
    EXPECT_GT(qBlue(first.pixel(260, 100)), 150);
}

std::string TiffBookName(const testing::TestParamInfo<std::tuple<Tiff, Pages, bool>> &info)
{
    const char *kinds[] = {"Clean", "Tagged", "Cut"};
    const char *counts[] = {"OnePage", "TwoPages", "Mixed"};
    return std::string(kinds[int(std::get<0>(info.param))]) + "Tiff" + counts[int(std::get<1>(info.param))]
        + (std::get<2>(info.param) ? "Local" : "Cutter");
}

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
    book.AddPage({clean, cut});
    QString error;
    EXPECT_TRUE(book.Render(localFirst, error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("Das Bild \"cut.tif\" auf Seite 2 kann nicht gedruckt werden")))
        << error.toStdString();
    book.Clear();
    book.AddPage({tagged, clean});
    book.AddPage({clean});
    error.clear();
    const QStringList files = book.Render(!localFirst, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_GE(files.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(RenderPictureFormats, TiffBooksOneAfterTheOther, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "LocalThenCutter" : "CutterThenLocal");
                         });

// The largest resident size the process has had, in bytes.
qint64 PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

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
        large = book.File(QStringLiteral("large.png"));
        ASSERT_TRUE(WriteBlackPng(large, 16000, 16000));
    }
    book.AddPage({small});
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
    EXPECT_TRUE(book.LeftInCutFolder().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(RenderPictureFormats, LargePictureBook,
                         testing::Combine(testing::Values(Large::PaddedGif, Large::HugePng), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Large, bool>> &info) {
                             return std::string(std::get<0>(info.param) == Large::PaddedGif ? "PaddedScreenGif"
                                                                                            : "HugePng")
                                 + (std::get<1>(info.param) ? "Local" : "Cutter");
                         });

} // namespace

} // namespace tst_renderpictureformats
