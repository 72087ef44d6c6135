// template_save_loop <folder>
// Loads the template definition of the folder (keys from the environment) and
// its page "01.xml", then saves both again and again with a changing
// description and page name, writing "saved <n>" after each round.

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <cstdio>

using namespace pelvaro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    try {
        TPluginProjektDefinition definition;
        definition.Load(folder, false);
        TPluginProjektPageLayout page;
        page.Load(folder + QStringLiteral("/01.xml"));
        page.PageNumber = 1;
        for (long n = 1;; ++n) {
            const QString padding(static_cast<int>(n % 300), u'x');
            definition.Description = QStringLiteral("Runde %1 ").arg(n) + padding;
            definition.SaveToDirectory(folder, false);
            page.Name = QStringLiteral("Seite %1 ").arg(n) + padding;
            page.Save(folder);
            std::printf("saved %ld\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionMessage(e).toUtf8().constData());
        return 1;
    }
}
