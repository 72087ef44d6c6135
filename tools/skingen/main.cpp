// skingen --tables <dir> [--layouts <dir>] --out <dir> [--fonts <dir>]
#include "skingen.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <Magick++.h>

#include <cstdio>
#include <stdexcept>

// Reads the command line, prepares Qt and ImageMagick, and hands the four folders to the
// generator. Exceptions from there become a message and exit code 1.
int main(int argc, char **argv)
{
    // The platform is chosen while QGuiApplication is constructed, so this has to come first. A
    // value already set in the environment wins; otherwise no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Magick::InitializeMagick(argv[0]);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption tables(QStringLiteral("tables"), QStringLiteral("folder of the map tables"), QStringLiteral("dir"));
    const QCommandLineOption layouts(QStringLiteral("layouts"), QStringLiteral("folder of the layout templates"), QStringLiteral("dir"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("output folder"), QStringLiteral("dir"));
    const QCommandLineOption fonts(QStringLiteral("fonts"), QStringLiteral("fonts to draw captions with"), QStringLiteral("dir"));
    parser.addOptions({tables, layouts, out, fonts});
    parser.process(app);
    // The layouts and fonts options may be left out: their values are then empty strings, which
    // Run skips.
    if (!parser.isSet(tables) || !parser.isSet(out)) {
        std::fprintf(stderr, "skingen: --tables and --out are required\n");
        return 2;
    }
    try {
        skingen::Generator::Run(parser.value(tables), parser.value(layouts), parser.value(out), parser.value(fonts));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "skingen: %s\n", e.what());
        return 1;
    }
    return 0;
}
