// drivemap list
// drivemap set <letter> <card|usb|optical|folder|network> <mount point> [<udev match>]
//
// Works on the registry of the station whose program lies beside this tool.
#include "system/platform/udrivemap.h"
#include "system/uplatform.h"
#include "system/uregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

using namespace pelvaro;

// Prints the stored drive mappings or writes one of them, depending on the first argument. Both
// commands go through TDriveMap, and "set" checks its input completely before it opens the
// registry. The exit code is 0 on success, 2 for a wrong call and 1 when an exception ends the
// work.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The registry lies in the home of the program beside this tool.
    Platform::SetProgramFilePathOverride(QCoreApplication::applicationDirPath() + QStringLiteral("/pelvaro"));
    try {
        if (args.value(0) == QLatin1String("list") && args.size() == 1) {
            for (const TDriveMapping &m : TDriveMap::Load())
                std::printf("%s %s %s %s\n", qPrintable(QString(m.letter)), qPrintable(TDriveMap::KindName(m.kind)),
                            qPrintable(m.mountPoint), qPrintable(m.match));
            return 0;
        }
        if (args.value(0) == QLatin1String("set") && (args.size() == 4 || args.size() == 5)) {
            TDriveMapping m;
            // An empty argument has no first character to read; the null QChar used instead fails
            // the range check below.
            m.letter = args.at(1).isEmpty() ? QChar() : args.at(1).at(0).toUpper();
            m.kind = TDriveMap::KindFromName(args.at(2));
            // A relative mount point is resolved against the current directory, so the stored path
            // does not depend on where the tool is started later.
            m.mountPoint = QDir::cleanPath(QFileInfo(args.at(3)).absoluteFilePath());
            m.match = args.value(4);
            // The length check refuses "EF", whose first letter alone would pass.
            if (args.at(1).size() != 1 || m.letter < u'A' || m.letter > u'Z' || m.kind == TDriveKind::Unknown) {
                std::fprintf(stderr, "drivemap: a letter A-Z and a kind (card, usb, optical, folder, network)\n");
                return 2;
            }
            QDir().mkpath(QFileInfo(TRegistry::DefaultFileName()).absolutePath());
            TRegistry registry;
            TDriveMap::Write(registry, m);
            return 0;
        }
        std::fprintf(stderr, "usage: drivemap list | drivemap set <letter> <kind> <mount point> [<udev match>]\n");
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "drivemap: %s\n", e.what());
        return 1;
    }
}
