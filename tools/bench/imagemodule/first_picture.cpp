// The image module's cost on the first picture after a start, in a fresh
// process built as the station is (the module opened on first use): opening
// the module, the first picture's size (the image library set up on that
// call) and its decode to the screen, then the same two on a second picture,
// which every later picture costs. Prints the five times in milliseconds on
// one line; first_picture.py runs it in rounds.
#include "system/image/uimagelibrary.h"
#include "system/image/uimagemodule.h"
#include "system/image/uimageresolutionreader.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv)
{
    using namespace pelvaro;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <module> <picture> <another picture>\n", argv[0]);
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    ImageModule::SetModuleFile(QString::fromLocal8Bit(argv[1]));
    const QString first = QString::fromLocal8Bit(argv[2]);
    const QString second = QString::fromLocal8Bit(argv[3]);
    const auto t0 = Clock::now();
    if (!ImageModule::Load())
        return 1;
    const auto t1 = Clock::now();
    TImageResolutionReader reader;
    reader.Read(first);
    const auto t2 = Clock::now();
    QImage shown = ImageLibrary::TDecodedImage::ReadResized(first, QSize(160, 120)).ToScreenImage();
    const auto t3 = Clock::now();
    reader.Read(second);
    const auto t4 = Clock::now();
    shown = ImageLibrary::TDecodedImage::ReadResized(second, QSize(160, 120)).ToScreenImage();
    const auto t5 = Clock::now();
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", ms(t0, t1), ms(t1, t2), ms(t2, t3), ms(t3, t4), ms(t4, t5));
    return shown.isNull() ? 1 : 0;
}
