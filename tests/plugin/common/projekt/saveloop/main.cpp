// projekt_save_loop <work> [<file size limit>]
// Saves the project "p" of 40 pages with two of the working images
// temp/kat/img_NN.jpg each again and again: round n names the project and its
// pages "Runde n" and, in odd rounds, swaps the two images of every page; its
// preview picture temp/kat/preview.jpg, written anew for each round (through a
// new file and a rename, as the design step writes it), holds "Runde n". Writes
// "saved <n>" after each round. With a file size limit it saves once under it
// (SIGXFSZ ignored), the images as the customer's own files (copied, not
// linked), and writes "saved" or "failed".
//
// projekt_save_loop <work> rename <environment file>
// Renames that combination of save/ (every part and the file) again and again:
// round n names it "Name n". Writes "renamed <n>" after each round.
//
// projekt_save_loop <work> import <archive> <archive>
// Imports the first archive in odd rounds and the second in even ones into
// save/ and removes what it brought again (as pending folders, the environment
// file first, as a delete of the combination would). Writes "imported <n>"
// after each import.
//
// projekt_save_loop <work> import-killed <archive> <n>
// Imports the archive into save/ and kills itself (SIGKILL) right after the
// n-th folder or file is in place.

#include "../projektsupport.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/gui/projekt/ufrmpluginprojektloadactions.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "plugin/common/projekt/upluginprojektexchange.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

std::vector<std::unique_ptr<TPluginProjektPageLayout>> Pages(const ProjektWork &work, long round,
                                                           const char *location = "temp")
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
    for (int i = 0; i < 40; ++i) {
        QString first = work.Temp() + QStringLiteral("/img_%1.jpg").arg(2 * i, 2, 10, QLatin1Char('0'));
        QString second = work.Temp() + QStringLiteral("/img_%1.jpg").arg(2 * i + 1, 2, 10, QLatin1Char('0'));
        if (round % 2)
            std::swap(first, second);
        auto page = ProjektWork::Page(ProjektWork::ImageArea(first, location) + ProjektWork::ImageArea(second, location),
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
        const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        if (mode == QLatin1String("rename") && argc > 3) {
            const ProjektKombination kombination(work);
            for (long n = 1;; ++n) {
                TFrmPluginProjektLoadRenameController renamer({}, {}, kombination.All());
                renamer.SaveDir = work.Save();
                renamer.RenameEnvironment(QString::fromLocal8Bit(argv[3]), QStringLiteral("Name %1").arg(n));
                std::printf("renamed %ld\n", n);
                std::fflush(stdout);
            }
        }
        if (mode == QLatin1String("import") && argc > 4) {
            const ProjektKombination kombination(work);
            for (long n = 1;; ++n) {
                TFrmPluginProjektLoadImportController importer({}, {}, kombination.All());
                importer.SaveDir = work.Save();
                importer.ImportEnvironment(QString::fromLocal8Bit(argv[n % 2 ? 3 : 4]));
                std::printf("imported %ld\n", n);
                std::fflush(stdout);
                TPluginProjektPendingFolders pending(work.Save());
                pending.Add(importer.FolderParts);
                for (const QString &name : std::as_const(importer.RootEntries))
                    QFile::remove(work.Save() + u'/' + importer.RenamedEntries.value(name, name));
                for (const QString &part : std::as_const(importer.FolderParts))
                    TFileTools::DeleteDirectory(work.Save() + u'/' + part);
                pending.Done();
            }
        }
        if (mode == QLatin1String("import-killed") && argc > 4) {
            const ProjektKombination kombination(work);
            static long moves = 0;
            static long killAt = std::strtol(argv[4], nullptr, 10);
            TFrmPluginProjektLoadImportController::AfterMoveIn = [] {
                if (++moves == killAt)
                    std::raise(SIGKILL);
            };
            TFrmPluginProjektLoadImportController importer({}, {}, kombination.All());
            importer.SaveDir = work.Save();
            importer.ImportEnvironment(QString::fromLocal8Bit(argv[3]));
            std::printf("imported\n");
            return 0;
        }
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
                saver.Execute(*definition, work.kategorie.get(), Pages(work, 1000, "media"), QStringLiteral("p"),
                              QStringLiteral("Runde 1000"));
                std::printf("saved\n");
            } catch (const std::exception &e) {
                std::printf("failed %s\n", ExceptionChainText(e).toUtf8().constData());
            }
            return 0;
        }
        saver.PreviewFile = work.Temp() + QStringLiteral("/preview.jpg");
        for (long n = 1;; ++n) {
            TFileTools::WriteFileAtomic(saver.PreviewFile, QStringLiteral("Runde %1").arg(n).toUtf8());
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
