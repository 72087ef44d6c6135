// The station's program block.
#include "ukioskstartup.h"
#include "system/pelvaro_version.h"
#include "system/uexceptionhandler.h"

#include <QApplication>
#include <cstdio>

PELVARO_FILE_VERSION_RECORD();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    try {
        pelvaro::TKioskStartup startup;
        return startup.Run(app);
    } catch (const std::exception &e) {
        // An exception that escapes the start-up ends the program with a report.
        pelvaro::HandleException(QString(), e);
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
        return 1;
    }
}
