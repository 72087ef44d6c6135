// projekt_save_loop <work> [<file size limit>]
// Saves the project "p" of 40 pages with two of the working images
// temp/kat/img_NN.jpg each again and again: round n names the project and its
// pages "Runde n" and, in odd rounds, swaps the two images of every page. Writes
// "saved <n>" after each round. With a file size limit it saves once under it
// (SIGXFSZ ignored) and writes "saved" or "failed".

#include "../projektsupport.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

std::vector<std::unique_ptr<TPluginProjektPageLayout>> Pages(const ProjektWork &work, long round)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
    for (int i = 0; i < 40; ++i) {
        QString first = work.Temp() + QStringLiteral("/img_%1.jpg").arg(2 * i, 2, 10, QLatin1Char('0'));
        QString second = work.Temp() + QStringLiteral("/img_%1.jpg").arg(2 * i + 1, 2, 10, QLatin1Char('0'));
        if (round % 2)
            std::swap(first, second);
        auto page = ProjektWork::Page(ProjektWork::ImageArea(first, "temp") + ProjektWork::ImageArea(second, "temp"),
                                      ProjektWork::SingleSide());
        page->Name = QStringLiteral("Runde %1").arg(round);
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    try {
        ProjektWork work(QString::fromLocal8Bit(argv[1]));
        auto definition = work.LoadTemplate();
        TPluginProjektSaveController saver;
        saver.SaveDir = work.Save();
        saver.WorkingRootDir = work.Work();
        if (argc > 2) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
            try {
                saver.Execute(*definition, work.kategorie.get(), Pages(work, 1000), QStringLiteral("p"),
                              QStringLiteral("Runde 1000"));
                std::printf("saved\n");
            } catch (const std::exception &e) {
                std::printf("failed %s\n", ExceptionChainText(e).toUtf8().constData());
            }
            return 0;
        }
        for (long n = 1;; ++n) {
            saver.Execute(*definition, work.kategorie.get(), Pages(work, n), QStringLiteral("p"),
                          QStringLiteral("Runde %1").arg(n));
            std::printf("saved %ld\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ExceptionChainText(e).toUtf8().constData());
        return 1;
    }
}
