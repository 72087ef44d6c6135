// This test executable runs with the station's own application object instead
// of the shared test main's plain QApplication.
#include "support/testsupport.h"
#include "gui/upelvaroapplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    pelvaro::TPelvaroApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return pelvaro::test::RunSelectedTests();
}
