// Opening a picture larger than the screen: the editor shows a copy decoded to
// the size shown at once, decodes the picture in full in the background, and
// every edit works on the picture in full, waiting for it when it is not ready.

#include "imageeditorfixture.h"

#include "system/image/uimagelibrary.h"

#include <QSemaphore>

#include <chrono>
#include <thread>

namespace tst_imageeditorload {

using namespace pelvaro;
using namespace pelvaro::test;

// The decode in full held at a gate the test opens.
class GatedDecode : public ImageEditor
{
protected:
    void SetUp() override
    {
        ImageEditor::SetUp();
        TFrmImageViewer::SetFullDecoder([gate = m_gate](const QString &file) {
            gate->acquire();
            return ImageLibrary::TDecodedImage::Read(file);
        });
    }
    void TearDown() override
    {
        m_gate->release(100); // a decode nobody waited for ends too
        TFrmImageViewer::SetFullDecoder(nullptr);
        ImageEditor::TearDown();
    }
    // Opens the gate a moment after the test has started waiting on it.
    std::thread OpenGateSoon()
    {
        return std::thread([gate = m_gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            gate->release();
        });
    }

    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};

// The mean difference per channel of two pictures of one size.
double MeanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

TEST_F(GatedDecode, ShowsTheScreenCopyAndEditsThePictureInFull)
{
    Open();
    // Shown before the picture is decoded in full: fitted, with the file's size.
    EXPECT_FALSE(m_editor.IsFullyDecoded());
    const QSize shown = m_editor.ScaledImage().size();
    EXPECT_LT(shown.width(), 1200);
    EXPECT_NEAR(shown.height(), shown.width() * 800 / 1200, 1);
    EXPECT_EQ(m_driver.Text(QStringLiteral("Panel1")), QStringLiteral("Auflösung 1200x800"));
    const QImage full = ImageLibrary::TDecodedImage::Read(m_file).ToImage();
    EXPECT_LT(MeanDifference(m_editor.ScaledImage(), full.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
              4.0);

    // A turn tapped now waits for the picture and turns it, not the copy.
    std::thread opener = OpenGateSoon();
    m_driver.Press(QStringLiteral("btnRotate"));
    opener.join();
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
    EXPECT_TRUE(m_editor.IsFullyDecoded());
    EXPECT_EQ(Current(), ByConvert({QStringLiteral("-rotate"), QStringLiteral("90")}));
    EXPECT_EQ(m_driver.Text(QStringLiteral("Panel1")), QStringLiteral("Auflösung 800x1200"));
    EXPECT_LT(m_editor.ScaledImage().width(), m_editor.ScaledImage().height());
    // What shows is the turned picture's screen copy at the size shown.
    const QSize size = m_editor.ScaledImage().size();
    EXPECT_LT(MeanDifference(m_editor.ScaledImage(), m_editor.Image().ToScreenImage(size)), 0.5);
}

TEST_F(GatedDecode, ZoomingPastTheCopyShowsThePictureInFull)
{
    Open();
    const QSize shown = m_editor.ScaledImage().size();
    std::thread opener = OpenGateSoon();
    m_driver.Press(QStringLiteral("btnZoomIn"));
    opener.join();
    EXPECT_TRUE(m_editor.IsFullyDecoded());
    EXPECT_NEAR(m_editor.ScaledImage().width(), shown.width() * 1.2, 2);
    // The screen copy of the whole picture, not the early reduced one.
    const QSize size = m_editor.ScaledImage().size();
    EXPECT_LT(MeanDifference(m_editor.ScaledImage(), ImageLibrary::TDecodedImage::Read(m_file).ToScreenImage(size)), 0.5);
}

TEST_F(ImageEditor, AFailedFullDecodeIsReportedAndChangesNothing)
{
    TFrmImageViewer::SetFullDecoder([](const QString &) -> ImageLibrary::TDecodedImage {
        throw EImageLibraryError(QStringLiteral("Corrupt image\nPremature end of data"));
    });
    Open();
    EXPECT_NEAR(m_editor.ScaledImage().height(), m_editor.ScaledImage().width() * 800 / 1200, 1);
    m_driver.Press(QStringLiteral("btnRotate"));
    ASSERT_EQ(m_errors.size(), 1);
    // in the customer's words, the library's English to the log
    EXPECT_TRUE(m_errors[0].contains(QStringLiteral("kann nicht gedruckt werden: Es fehlt oder ist beschädigt.")))
        << m_errors[0].toStdString();
    EXPECT_FALSE(m_errors[0].contains(QStringLiteral("Premature end of data"))) << m_errors[0].toStdString();
    EXPECT_FALSE(m_editor.IsFullyDecoded());
    EXPECT_EQ(m_driver.Text(QStringLiteral("Panel1")), QStringLiteral("Auflösung 1200x800"));
    EXPECT_TRUE(m_editor.isVisible());
    // Once the file reads again, the next edit works on it.
    TFrmImageViewer::SetFullDecoder(nullptr);
    m_driver.Press(QStringLiteral("btnRotate"));
    EXPECT_EQ(Current(), ByConvert({QStringLiteral("-rotate"), QStringLiteral("90")}));
}

// A camera JPEG that stores its turn in EXIF: the copy on screen shows the
// pixels as stored, as the picture in full is read and saved.
class TurnedJpeg : public GatedDecode
{
protected:
    void MakePicture() override
    {
        // Dark on the left, light on the right: a turned copy would not match.
        m_file = m_dir.file(QStringLiteral("turned.jpg"));
        QImage picture(1200, 800, QImage::Format_RGB32);
        picture.fill(QColor(230, 230, 230));
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 500; ++x)
                picture.setPixel(x, y, qRgb(20, 40, 90));
        ASSERT_TRUE(picture.save(m_file, "JPEG", 90));
        RunTool(QStringLiteral("/usr/bin/exiv2"), {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation 6"),
                                                   m_file});
    }
};

TEST_F(TurnedJpeg, TheCopyOnScreenIsTurnedLikeThePicture)
{
    // A copy that did not fit the picture would make the editor wait for it.
    std::thread opener = OpenGateSoon();
    Open();
    EXPECT_FALSE(m_editor.IsFullyDecoded());
    const QImage shown = m_editor.ScaledImage();
    opener.join();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(m_editor.Image().Width(), 1200);
    EXPECT_EQ(m_editor.Image().Height(), 800);
    const QImage full = m_editor.Image().ToImage();
    EXPECT_LT(MeanDifference(shown, full.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 4.0);
}

}  // namespace tst_imageeditorload
