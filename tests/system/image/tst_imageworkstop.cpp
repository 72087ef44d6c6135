// The long steps of the image library under a stop: a decode scaled as it
// comes, a whole decode, a resize and an encode each ask the calling
// thread's stop every band of rows, end with the silent abort once it is set,
// and write nothing. A full run says how often each asks; the stop is then
// set at a share of those questions.

#include "system/image/uimagelibrary.h"
#include "system/uexception.h"
#include "system/uworkstop.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>

namespace tst_imageworkstop {

using namespace pelvaro;
using namespace pelvaro::test;
using ImageLibrary::TDecodedImage;

namespace {

constexpr int kWidth = 2400;
constexpr int kHeight = 1600;

QString Write(const ScratchDir &dir, const char *name, const char *format)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 40));
    QPainter(&picture).fillRect(kWidth / 3, kHeight / 3, kWidth / 3, kHeight / 3, qRgb(30, 60, 220));
    const QString path = dir.file(QString::fromLatin1(name));
    EXPECT_TRUE(picture.save(path, format, 90));
    return path;
}

struct TStepCase
{
    const char *name;
    // The step on the scratch folder: reads its picture, writes to "out.*".
    std::function<void(const ScratchDir &)> step;
};

void PrintTo(const TStepCase &c, std::ostream *os)
{
    *os << c.name;
}

const TStepCase kSteps[] = {
    {"DecodeScaledAsItComes",
     [](const ScratchDir &dir) {
         (void)TDecodedImage::ReadResized(Write(dir, "in.jpg", "JPEG"), QSize(kWidth / 3, kHeight / 3));
     }},
    {"WholeDecode", [](const ScratchDir &dir) { (void)TDecodedImage::Read(Write(dir, "in.bmp", "BMP")); }},
    {"Resize",
     [](const ScratchDir &) {
         QImage pixels(kWidth, kHeight, QImage::Format_RGB32);
         pixels.fill(qRgb(90, 90, 160));
         TDecodedImage image = TDecodedImage::FromImage(pixels, TImageFormat::Tiff);
         image.Resize(QSize(kWidth / 2 + 1, kHeight / 2 + 1));
     }},
    {"Encode",
     [](const ScratchDir &dir) {
         QImage pixels(kWidth, kHeight, QImage::Format_RGB32);
         pixels.fill(qRgb(10, 120, 30));
         ImageLibrary::SaveImage(TDecodedImage::FromImage(pixels, TImageFormat::Tiff), dir.file("out.tif"), 90);
     }},
};

class ImageWorkStop : public ::testing::TestWithParam<TStepCase>
{
};

TEST_P(ImageWorkStop, TheStepEndsAtTheStopAndWritesNothing)
{
    const TStepCase &c = GetParam();
    InitImageLibrary();
    std::atomic<int> asked{0};
    std::atomic<int> stopAt{INT_MAX};
    const auto run = [&](const ScratchDir &dir) {
        asked = 0;
        const TWorkStop stop([&] { return ++asked >= stopAt.load(); });
        const TWorkStop::TScope scope(&stop);
        c.step(dir);
    };
    {
        const ScratchDir whole;
        run(whole);
    }
    const int questions = asked.load();
    // asked between the rows: at least once every band of 16
    EXPECT_GE(questions, kHeight / 3 / 16) << "asked " << questions << " times";
    for (const int percent : {0, 50}) {
        SCOPED_TRACE(percent);
        const ScratchDir dir;
        stopAt = std::max(1, questions * percent / 100);
        EXPECT_THROW(run(dir), EAbort) << "the stop, not a failure";
        EXPECT_FALSE(QFile::exists(dir.file("out.tif")));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("out")),
                  QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ImageWorkStop, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<TStepCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace tst_imageworkstop
