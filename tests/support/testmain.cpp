// Test entry point shared by every test executable: one QApplication (offscreen
// unless a platform is set) so widget and non-widget tests run the same way, and
// an application-data folder of this process's own, so the home directory, its
// log and its settings are never shared with tests running in parallel (nor with
// the user's own station).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    if (dataHome.isValid())
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.filePath(QStringLiteral("data"))));
    // No test talks to the machine's own print scheduler: printing goes to a
    // closed local port unless a test starts its private scheduler.
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
