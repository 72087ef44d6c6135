// The station's program block.
#include "ufrmoutoforder.h"
#include "ukioskstartup.h"
#include "system/pelvaro_version.h"
#include "system/uexceptionhandler.h"
#include "gui/ukioskerrordlg.h"
#include "system/image/uimagelibrary.h"
#include "gui/upelvaroapplication.h"

#include <cstdio>
#include <cstring>

PELVARO_FILE_VERSION_RECORD();

int main(int argc, char **argv)
{
    pelvaro::TPelvaroApplication app(argc, argv);
    pelvaro::InstallKioskErrorDialog();
    // Started by the supervisor that gave up: only the out-of-order screen.
    if (argc > 1 && std::strcmp(argv[1], pelvaro::OutOfOrder::kSwitch) == 0)
        return pelvaro::OutOfOrder::Run(app, app.arguments().mid(2));
    // Only the image library's policy folder and its environment variable: the
    // library itself is opened on the first image operation.
    pelvaro::ImageLibrary::InstallPolicyFolder();
    try {
        pelvaro::TKioskStartup startup;
        return startup.Run(app);
    } catch (const std::exception &e) {
        // An exception that escapes the start-up ends the program with a report.
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
        if (qEnvironmentVariableIsSet("PELVARO_UNATTENDED"))
            pelvaro::LogException(QString(), e); // nobody there to close the dialog
        else
            pelvaro::HandleException(QString(), e);
        return 1;
    }
}
