// template_save_loop <folder>
// Loads the template definition of the folder (keys from the environment) and
// its page "01.xml", then saves both and the environment file "project.env" (a
// combination "buch" of "umschlag" and "inhalt") again and again with changing
// texts, writing "saved <n>" after each round.

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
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
        TPluginProduktKategorie buch, umschlag, inhalt;
        buch.Id = QStringLiteral("buch");
        buch.Contains = QStringList{QStringLiteral("umschlag"), QStringLiteral("inhalt")};
        umschlag.Id = QStringLiteral("umschlag");
        inhalt.Id = QStringLiteral("inhalt");
        TPluginProjektEnvironment environment({&buch, &umschlag, &inhalt});
        environment.Kategorie = &buch;
        environment.AddProject(&umschlag, QStringLiteral("u"));
        environment.AddProject(&inhalt, QStringLiteral("i"));
        for (long n = 1;; ++n) {
            const QString padding(static_cast<int>(n % 300), u'x');
            definition.Description = QStringLiteral("Runde %1 ").arg(n) + padding;
            definition.SaveToDirectory(folder, false);
            page.Name = QStringLiteral("Seite %1 ").arg(n) + padding;
            page.Save(folder);
            environment.Description = QStringLiteral("Buch %1 ").arg(n) + padding;
            environment.Save(folder + QStringLiteral("/project.env"));
            std::printf("saved %ld\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionMessage(e).toUtf8().constData());
        return 1;
    }
}
