// Damaged and hostile pictures on the screens: the file list's thumbnail, the
// index print's cell and the viewer give the print's one answer in the
// customer's words, never a picture with made-up rows or the library's English.

#include "gui/explorer/uimagethumbnailer.h"
#include "gui/explorer/uthumbnailloader.h"
#include "gui/imaging/ufrmimageviewer.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"
#include "system/image/uimagepixels.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

namespace tst_damagedpictures {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// Crosses six broken pictures with three screens, which makes 18 tests. Jpeg supplies a sound
// colour gradient at quality 90, from which three cases derive their cut or altered bytes; the
// others come from the picture fixtures. The test writes the bytes to a scratch file and loads it
// the way the chosen screen does, and an exception is the only right outcome. tooLarge picks the
// text expected from the tile and the viewer, while the index print's cell is checked for the
// exception alone.
QByteArray Jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

struct PictureCase
{
    const char *name;
    const char *file;
    // A function, so that the bytes are made in the test that uses them and not while the table is
    // set up.
    std::function<QByteArray()> bytes;
    bool tooLarge; // else missing or damaged
};

// GoogleTest finds this by argument type, so it must stay in the namespace of PictureCase; a
// failed case is then shown by its name.
void PrintTo(const PictureCase &c, std::ostream *out)
{
    *out << c.name;
}

// The cut keeps the first 60 percent of the bytes. In the TIFF, tags 256 and 257 are width and
// height and appear twice: the first pair says 11000 x 11000, the second the small 100 x 80, and
// the expected answer is too large.
const PictureCase kPictures[] = {
    {"JpegCutAt60Percent", "cut.jpg", [] { const QByteArray j = Jpeg(1200, 900); return j.left(j.size() * 6 / 10); },
     false},
    // the camera's thumbnail in its EXIF block is whole, the picture is not
    {"JpegCutAt60PercentWithItsExifThumbnail", "cutexif.jpg",
     [] { const QByteArray j = test::JpegWithExifThumbnail(Jpeg(1200, 900)); return j.left(j.size() * 6 / 10); },
     false},
    {"JpegFrameSaying8192x8192", "frame.jpg", [] { return test::JpegWithFrame(Jpeg(100, 100), 8192, 8192); }, false},
    {"PalettePngWithIndicesBeyondItsPalette", "palette.png", [] { return test::PalettePng(300, 200, 4, 9); }, false},
    {"GifFrameOf11000x11000AfterAStrayByte", "frame.gif",
     [] { return test::GifWithStrayByte(100, 100, 11000, 11000, 47000); }, true},
    {"TiffWhoseFirstSizeTagsSay11000x11000", "tags.tif",
     [] { return test::TiffOfTags(100, 80, {{256, 4, 11000}, {257, 4, 11000}, {256, 4, 100}, {257, 4, 80}}); }, true},
};

enum class Screen { FileListTile, IndexPrintCell, Viewer };

void PrintTo(Screen screen, std::ostream *out)
{
    // Indexed by the enum's number, so the names must follow the order of Screen.
    static const char *const kNames[] = {"FileListTile", "IndexPrintCell", "Viewer"};
    *out << kNames[int(screen)];
}

class DamagedPicture : public testing::TestWithParam<std::tuple<PictureCase, Screen>>
{
};

// The tile says "Zu groß" or "Beschädigt" as the print would refuse; the
// index print's cell is refused, not printed; the viewer says the print's
// German words.
TEST_P(DamagedPicture, GetsThePrintsAnswerInTheCustomersWords)
{
    const auto &[c, screen] = GetParam();
    ScratchDir dir;
    const QString path = dir.write(QString::fromLatin1(c.file), c.bytes());
    // Only the bare file name goes into the text, not the scratch path.
    const QString words = Format(c.tooLarge ? "Das Bild \"%s\" kann nicht gedruckt werden: Es ist zu groß."
                                            : "Das Bild \"%s\" kann nicht gedruckt werden: Es fehlt oder ist beschädigt.",
                                 QString::fromLatin1(c.file));
    // Starts after the bytes are made and written, so the limit at the end covers the screen's
    // work and not the fixture's.
    const test::ProcessorClock clock;
    switch (screen) {
    case Screen::FileListTile:
        try {
            TThumbnailLoader::LoadThumbnail(path, QSize(130, 130));
            ADD_FAILURE() << "a thumbnail was made";
        } catch (const std::exception &e) {
            EXPECT_EQ(TThumbnailLoader::RefusalText(TThumbnailLoader::RefusalOf(e)),
                      c.tooLarge ? QStringLiteral("Zu groß") : QStringLiteral("Beschädigt"));
        }
        break;
    case Screen::IndexPrintCell: {
        QSize full;
        EXPECT_ANY_THROW(TImageThumbnailer::LoadPicture(path, 300, 200, full));
        break;
    }
    case Screen::Viewer: {
        TFrmImageViewer viewer;
        try {
            viewer.Load(path);
            ADD_FAILURE() << "shown";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), words);
        }
        break;
    }
    }
    EXPECT_LT(clock.elapsedMs(), 2000) << "ms of processor time";
}

INSTANTIATE_TEST_SUITE_P(DamagedPictures, DamagedPicture,
                         testing::Combine(testing::ValuesIn(kPictures),
                                          testing::Values(Screen::FileListTile, Screen::IndexPrintCell, Screen::Viewer)),
                         [](const testing::TestParamInfo<std::tuple<PictureCase, Screen>> &info) {
                             // Gives names such as JpegCutAt60Percent_Viewer, which must be unique
                             // and hold only letters, digits and underscores.
                             std::ostringstream screen;
                             PrintTo(std::get<1>(info.param), &screen);
                             return std::string(std::get<0>(info.param).name) + "_" + screen.str();
                         });

} // namespace

} // namespace tst_damagedpictures
