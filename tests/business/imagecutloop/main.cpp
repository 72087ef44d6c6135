// image_cut_loop once <file>
// image_cut_loop loop <file> <source>
// "once" cuts the file to 2:3 and exits 0, or 1 with the error on stderr.
// "loop" writes the source's bytes over the file (through a temporary file),
// cuts it, and writes "step <n>" after each of the two, until it is killed.

#include "business/imaging/uimagecutter.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>

using namespace pelvaro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[2]);
    try {
        if (std::strcmp(argv[1], "once") == 0) {
            TImageCutter().CutFile(file);
            return 0;
        }
        if (argc < 4)
            return 2;
        QFile source(QString::fromLocal8Bit(argv[3]));
        if (!source.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray bytes = source.readAll();
        for (long n = 1;; ++n) {
            TFileTools::WriteFileAtomic(file, bytes);
            std::printf("step %ld\n", 2 * n - 1);
            std::fflush(stdout);
            TImageCutter().CutFile(file);
            std::printf("step %ld\n", 2 * n);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionMessage(e).toUtf8().constData());
        return 1;
    }
}
