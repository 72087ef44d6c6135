// The image viewer: fitting, frame, status bar, window-size changes and the
// conversion of Adobe RGB pictures.

#include "business/settings/tst_settingssupport.h"
#include "support/imagingtools.h"

#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "gui/imaging/ufrmimageviewer.h"
#include "gui/skin/uscrollboxcrack.h"
#include "system/utimerservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tst_imageviewer {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Writes a one-colour JPEG into the scratch directory and returns its path. The plain fill
// compresses to few bytes, which leaves PadTo room to grow the file to the wanted size.
QString Picture(const ScratchDir &dir, const QString &name, int width, int height, QColor colour = Qt::darkCyan)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir.file(name);
    img.save(path, "JPEG", 90);
    return path;
}

// Pads a JPEG to an exact size (bytes after the end marker are ignored).
void PadTo(const QString &path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Padding can only lengthen a file, so a JPEG already above the target is an error. The fatal
    // assertions return from this helper alone; the calling test carries on with its next line.
    ASSERT_LE(f.size(), size);
    f.write(QByteArray(static_cast<int>(size - f.size()), '\0'));
}

} // namespace

TEST(ImageViewer, FitsTheImageIntoTheScrollBox)
{
    ScratchDir dir;
    TFrmImageViewer viewer;
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Bildbetrachtung"));
    EXPECT_EQ(viewer.btnClose->text(), QStringLiteral("Schließen"));
    // A kiosk window: it fills the screen, the picture beside the tool bar.
    EXPECT_EQ(viewer.geometry(), viewer.screen()->geometry());
    EXPECT_TRUE(viewer.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(viewer.scbMain->x(), viewer.ToolBar1->width());
    EXPECT_EQ(viewer.scbMain->width(), viewer.width() - viewer.ToolBar1->width());
    viewer.Load(Picture(dir, QStringLiteral("big.jpg"), 3000, 2000));
    // As large as the box allows, 3:2, with the fit's margin on the limiting side.
    const QSize box0 = viewer.scbMain->size();
    // The width limits when the picture's 3:2 is at least as wide as the box less 4 pixels a side
    // length. A box of 1000x800 gives 996 / 796 = 1.25, so the picture becomes 971 wide and
    // int(971 * 2000 / 3000) = 647 high.
    const QSize fitted = (3.0 / 2 >= double(box0.width() - 4) / (box0.height() - 4))
        ? QSize(box0.width() - 29, int((box0.width() - 29) * 2000.0 / 3000))
        : QSize(int((box0.height() - 29) * 3000.0 / 2000), box0.height() - 29);
    EXPECT_LE(std::abs(viewer.ScaledImage().width() - fitted.width()), 1);
    EXPECT_LE(std::abs(viewer.ScaledImage().height() - fitted.height()), 1);
    // The panel names the stored size, not the fitted one, while zoom 100 stands for the fitted
    // picture.
    EXPECT_EQ(viewer.Panels[0]->text(), QStringLiteral("Auflösung 3000x2000"));
    EXPECT_EQ(viewer.Panels[2]->text(), QStringLiteral("Zoom 100 %"));

    // A small image keeps its size, centred with a black frame just outside it.
    viewer.Load(Picture(dir, QStringLiteral("small.jpg"), 400, 300, Qt::white));
    EXPECT_EQ(viewer.ScaledImage().size(), QSize(400, 300));
    const TImageRect r = viewer.ImageRect();
    const QSize box = viewer.PaintBox1->size();
    // Half of 400 and half of 300 are taken from the middle of the paint box, each halving in
    // whole pixels.
    EXPECT_EQ(r.Left, box.width() / 2 - 200);
    EXPECT_EQ(r.Top, box.height() / 2 - 150);
    viewer.Paint(true);
    // The buffer is read only after Paint has drawn the newly loaded picture into it.
    const QImage &buffer = viewer.BackBuffer();
    // Left is the picture's first column but Right is the one after its last, so the frame lies at
    // Left - 1 and at Right itself. The same holds for Top and Bottom.
    EXPECT_EQ(buffer.pixelColor(r.Left - 1, r.Top + 10), QColor(Qt::black));
    EXPECT_EQ(buffer.pixelColor(r.Right, r.Bottom - 10), QColor(Qt::black));
    EXPECT_EQ(buffer.pixelColor(r.Left + 10, r.Top - 1), QColor(Qt::black));
    // One pixel further out is no longer black: the frame is a single pixel thick.
    EXPECT_NE(buffer.pixelColor(r.Left - 2, r.Top + 10), QColor(Qt::black));
    EXPECT_EQ(buffer.pixelColor(r.Left + 200, r.Top + 150).lightness(), 255);

    // A picture one pixel high still shows as a line.
    viewer.Load(Picture(dir, QStringLiteral("thin.jpg"), 4000, 1));
    // Scaled by width alone, 4000x1 in a box about 1000 wide would be a quarter of a pixel high
    // and be cut to 0.
    EXPECT_GE(viewer.ScaledImage().height(), 1);
    EXPECT_GE(viewer.ImageRect().Height(), 1);
}

TEST(ImageViewer, FileSizeInTheStatusBar)
{
    ScratchDir dir;
    struct Case
    {
        // The sizes pin the cut to whole kilobytes and the change of unit: 1025024 / 1024 = 1001
        // still reads as KB, 1048576 / 1024 = 1024 reads as 1 MB, and 999 / 1024 is cut to 0.
        qint64 bytes;
        const char *text;
    } const cases[] = {
        {1024000, "Größe 1000 KB"},
        {1025024, "Größe 1001 KB"}, // over 1000, but not yet one megabyte
        {1048576, "Größe 1 MB"},
        {2000000, "Größe 1 MB"}, // 1953 KB, divided by 1024 and cut
        {999, "Größe 0 KB"},
    };
    TFrmImageViewer viewer;
    for (const auto &c : cases) {
        const QString path = Picture(dir, QStringLiteral("%1.jpg").arg(c.bytes), 64, 48);
        PadTo(path, c.bytes);
        viewer.Load(path);
        EXPECT_EQ(viewer.Panels[1]->text(), QString::fromUtf8(c.text));
    }
}

TEST(ImageViewer, WindowSizeChangesRefitAtZoomOneHundred)
{
    // Declared before the viewer, so that the simulated clock is in place when the viewer is built
    // and outlives it. Advance then stands in for real waiting.
    TSimulatedTimers timers;
    ScratchDir dir;
    TFrmImageViewer viewer;
    viewer.Load(Picture(dir, QStringLiteral("big.jpg"), 3000, 2000));
    viewer.show();
    const int before = viewer.ScaledImage().width();
    // Dragging the window's edge: the refit waits for a quiet spell.
    viewer.resize(700, 500);
    // Pending events are handled first, so an unchanged width means that the refit is held back,
    // not that the resize has yet to arrive.
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.ScaledImage().width(), before);
    timers.Advance(1000);
    // The width is the limiting side here: 700:500 is narrower than 3:2 even before the tool bar
    // takes its share.
    EXPECT_EQ(viewer.ScaledImage().width(), viewer.scbMain->width() - 29);
    // Maximising refits at once and shows the zoom 100.
    viewer.showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.Panels[2]->text(), QStringLiteral("Zoom 100 %"));
    EXPECT_EQ(viewer.PaintBox1->width(), viewer.scbMain->width() - 4);
}

// Each test gets a demo station, kiosk settings and an sRGB profile named srgb.icm in the program
// directory, which the viewer's conversion has to open.
class AdobeRgb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_station.putDemo();
        TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        QFile::copy(QString::fromLatin1(kIccSrgb), m_station.programDir() + QStringLiteral("/srgb.icm"));
    }
    static void SetActive(bool active)
    {
        // A reference into the shared settings instance, so the change reaches a viewer that
        // already exists at its next Load. Active means tested, passed and not deactivated;
        // inactive is expressed through Passed alone.
        auto &a = TApplicationSettings::Instance().UserSettings().AdobeRgb;
        a.HasTested = true;
        a.Passed = active;
        a.Deactivated = false;
    }
    // Blocks of saturated colours in Adobe RGB, where the conversion shows.
    QString AdobePicture(const QString &name) const
    {
        QImage img(128, 64, QImage::Format_RGB32);
        const QColor colours[] = {QColor(0, 200, 0), QColor(220, 30, 40), QColor(20, 40, 230), QColor(240, 240, 60)};
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 32; ++x)
                    img.setPixelColor(i * 32 + x, y, colours[i]);
        // The untagged picture stays beside the tagged one under the prefix "plain-";
        // ConvertedLikeLittleCmsWhenActive loads it again as its case without a profile.
        const QString plain = m_dir.file(QStringLiteral("plain-") + name);
        img.save(plain, "JPEG", 100);
        const QString path = m_dir.file(name);
        // With no profile in the input, convert's -profile only attaches the given one and leaves
        // the colour values alone. The same numbers now count as Adobe RGB.
        Convert({plain, QStringLiteral("-profile"), QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"),
                 path});
        return path;
    }

    TestStation m_station;
    ScratchDir m_dir;
};

// The largest difference of the three channels at one pixel: (200, 10, 5) against (198, 14, 5)
// gives 4.
int MaxDifference(const QImage &a, const QImage &b, int x, int y)
{
    const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
    return std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
}

TEST_F(AdobeRgb, ConvertedLikeLittleCmsWhenActive)
{
    const QString file = AdobePicture(QStringLiteral("adobe.jpg"));
    const QString reference = m_dir.file(QStringLiteral("jpgicc.jpg"));
    // No input profile is named, so jpgicc takes the one embedded in the file and converts from it
    // to sRGB.
    RunTool(QStringLiteral("jpgicc"), {QStringLiteral("-q100"), QStringLiteral("-o") + QString::fromLatin1(kIccSrgb), file, reference});
    const QImage expected(reference);
    ASSERT_FALSE(expected.isNull());
    const QImage unconverted = ImageLibrary::TDecodedImage::Read(file).ToImage();

    SetActive(true);
    TFrmImageViewer viewer;
    viewer.Load(file);
    const QImage converted = viewer.Image().ToImage();
    int changed = 0;
    for (int i = 0; i < 4; ++i) {
        // Samples the middle of each 32-pixel block, at x = 16, 48, 80 and 112, away from the
        // edges where JPEG mixes neighbouring colours.
        EXPECT_LE(MaxDifference(converted, expected, i * 32 + 16, 32), 1) << "block " << i;
        changed = std::max(changed, MaxDifference(converted, unconverted, i * 32 + 16, 32));
    }
    // Without this, a viewer that converts nothing could pass if the reference hardly differed
    // from the stored colours. One clearly changed block is enough, as the maximum runs over all
    // four.
    EXPECT_GT(changed, 10); // the conversion shows

    // Inactive: as stored.
    SetActive(false);
    viewer.Load(file);
    EXPECT_EQ(viewer.Image().ToImage(), unconverted);
    // No profile in the file: as stored, even when active.
    SetActive(true);
    const QString plain = m_dir.file(QStringLiteral("plain-adobe.jpg"));
    viewer.Load(plain);
    EXPECT_EQ(viewer.Image().ToImage(), ImageLibrary::TDecodedImage::Read(plain).ToImage());
}

TEST_F(AdobeRgb, MissingProfileIsTheOpenError)
{
    const QString file = AdobePicture(QStringLiteral("adobe.jpg"));
    // SetUp has put the profile there, so it is removed before the load. The picture is tagged and
    // the conversion active, so Load must raise the error rather than show the colours
    // unconverted.
    QFile::remove(m_station.programDir() + QStringLiteral("/srgb.icm"));
    SetActive(true);
    TFrmImageViewer viewer;
    EXPECT_THROW(viewer.Load(file), EInOutError);
}

}  // namespace tst_imageviewer
