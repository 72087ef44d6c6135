// pelvaro-plugininstall --dir <program folder> [--id <id>] <package>
// Installs a plug-in package (a zip of plugins/<id>/) into <program folder>/plugins.
// Exit codes: 0 installed, 1 wrong call, 2 package refused (nothing changed),
// 3 failed (nothing changed).

#include "business/plugin/upluginpackageinstaller.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

using namespace pelvaro;

// Reads the options by hand, passes folder, package and id to the installer, and turns the outcome
// into an exit code. Refusals and other failures arrive as exceptions and are told apart by their
// type.
int main(int argc, char **argv)
{
    // QCoreApplication::arguments() needs an application object to exist.
    QCoreApplication app(argc, argv);
    QString dir, id, package;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // The bounds check keeps args[++i] inside the list; "--dir" as the last word falls to the
        // final branch and ends in the usage message.
        if (args[i] == u"--dir" && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == u"--id" && i + 1 < args.size())
            id = args[++i];
        else if (package.isEmpty() && !args[i].startsWith(u"--"))
            package = args[i];
        else
            package.clear(), dir.clear();
    }
    // The id may stay empty; only the folder and the package are required.
    if (dir.isEmpty() || package.isEmpty()) {
        std::fprintf(stderr, "usage: pelvaro-plugininstall --dir <program folder> [--id <id>] <package>\n");
        return TPluginPackageInstaller::ecUsage;
    }
    try {
        const QString installed = TPluginPackageInstaller::Install(dir, package, id);
        std::fprintf(stdout, "installed %s\n", installed.toUtf8().constData());
        return TPluginPackageInstaller::ecOk;
    } catch (const EPluginPackageRefused &e) {
        std::fprintf(stderr, "refused: %s\n", e.Message().toUtf8().constData());
        return TPluginPackageInstaller::ecRefused;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", ExceptionMessage(e).toUtf8().constData());
        return TPluginPackageInstaller::ecFailed;
    }
}
