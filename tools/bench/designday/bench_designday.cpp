// A shop's day of design products without a restart: twenty customers in a
// row each design a product in a staged plug-in (calendars and greeting cards
// in turn, through the category step, the design step and the overview to
// "Fertig"), in one process, through the station's runner, each with an order
// of its own that ends after the run as the station's next customer begins.
// Measured: the process's resident memory after each product, beside its size
// after the first (the peer: a day whose products give back what they took
// stays at the first product's size); also after handing free heap back to the
// system (malloc_trim), which tells what the station still holds from what the
// allocator keeps for later, and the heap in use (what the allocator handed
// out and did not get back: what holders keep).
//
//   QT_QPA_PLATFORM=offscreen:configfile=<a 1024x768 screen> build/tools/bench/designday/bench_designday
//   (PELVARO_BENCH_PRODUCTS=<n> for another count than 20)

#include "plugin/pluginstation.h"
#include "plugin/wizardcustomer.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <malloc.h>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

const char *kMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Wandkalender" number="310" active="True" system="True"><preis>19,99</preis></article>
    <article name="Klappkarte" number="320" active="True" system="True"><preis>1,25</preis></article>
  </articles>
</artikelstamm>
)XML";

// What the allocator has handed out and not had back (its arenas and large
// blocks): memory a holder keeps, beside what the allocator keeps for later.
double HeapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double ResidentMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The resident memory by mapping (a file's name, "[heap]", "[anon]" for
// anonymous mappings), the largest first: who keeps what the heap does not.
void PrintResidentByMapping()
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QMap<QString, double> byName;
    QString current;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !line.startsWith("VmFlags")) {
            current = fields.size() >= 6 ? QString::fromUtf8(fields[5]) : QStringLiteral("[anon]");
        } else if (line.startsWith("Rss:") && fields.size() >= 2) {
            byName[current] += fields[1].toDouble() / 1024.0;
        }
    }
    QList<QPair<double, QString>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::fprintf(stderr, "resident MiB by mapping after the last product:\n");
    for (qsizetype i = 0; i < std::min<qsizetype>(12, sorted.size()); ++i)
        std::fprintf(stderr, "  %8.1f  %s\n", sorted[i].first, qPrintable(sorted[i].second));
}

QWidget *VisibleChild(QWidget *wizard, const char *name)
{
    auto *w = wizard->findChild<QWidget *>(QString::fromLatin1(name));
    return w && w->isVisible() ? w : nullptr;
}

// The customer: the category, "Weiter" in the design step, "Fertig" in the overview.
struct Customer : TWizardCustomer
{
    QString category;
    explicit Customer(const QString &id) : category(id) {}
    void step() override
    {
        QWidget *wizard = VisibleTop("FrmPluginWizard");
        if (!wizard)
            return;
        if (++polls > 600) {
            failure += QStringLiteral("stuck after ") + steps.join(u',');
            poll.stop();
            wizard->close();
            return;
        }
        if (QWidget *page = VisibleChild(wizard, "FraKategorieAuswahl")) {
            if (steps.contains(QStringLiteral("category")))
                return;
            note(QStringLiteral("category"));
            polls = 0;
            press(page, QStringLiteral("btnProduktKategorie") + category);
            press(page, QStringLiteral("btnProduktKategorieAuswahl"));
        } else if (QWidget *design = VisibleChild(wizard, "FraPluginKonfiguration")) {
            if (steps.contains(QStringLiteral("design")))
                return;
            note(QStringLiteral("design"));
            polls = 0;
            press(design, QStringLiteral("btnNext"));
        } else if (QWidget *page = VisibleChild(wizard, "FraUebersicht")) {
            if (steps.contains(QStringLiteral("overview")))
                return;
            note(QStringLiteral("overview"));
            polls = 0;
            press(page, QStringLiteral("btnNext"));
        }
    }
};

struct Product
{
    const char *id;
    const char *category;
};
const Product kProducts[] = {{"kalender", "wandkalender"}, {"karvel", "klappkarte"}};

void BM_DesignDay(benchmark::State &state)
{
    const int count = qEnvironmentVariableIsSet("PELVARO_BENCH_PRODUCTS")
        ? qEnvironmentVariableIntValue("PELVARO_BENCH_PRODUCTS")
        : 20;
    for (auto _ : state) {
        const KatalogGuard katalog(LoadKatalog(kMaster));
        const EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
        PluginStation station(QByteArray("<kalender title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" "
                                         "minBuild=\"1\"/><karvel title=\"x\" currVersion=\"1.0.0.0\" "
                                         "minVersion=\"1.0.0.0\" minBuild=\"1\"/>"));
        station.useKeysFile(programDir() + QStringLiteral("/keys.ini"));
        std::vector<std::unique_ptr<TPluginInfo>> infos;
        for (const Product &p : kProducts) {
            const QString id = QString::fromLatin1(p.id);
            const QString folder = station.installStaged(id);
            QFile source(sourceDir() + QStringLiteral("/data/plugins/") + id + QStringLiteral("/system.xml"));
            if (folder.isEmpty() || !source.open(QIODevice::ReadOnly)) {
                state.SkipWithError("the staged plug-ins are missing");
                return;
            }
            station.writeSettings(folder + QStringLiteral("/system.zip"), source.readAll());
            auto info = std::make_unique<TPluginInfo>();
            info->DllPath = folder + u'/' + id + QStringLiteral(".so");
            info->Load();
            infos.push_back(std::move(info));
        }
        station.writeSettings(station.homeDir() + QStringLiteral("/artikelstamm.zip"), QByteArray(kMaster));
        const double before = ResidentMiB();
        std::vector<double> after, trimmed, inUse;
        QElapsedTimer took;
        took.start();
        for (int n = 0; n < count; ++n) {
            const Product &p = kProducts[n % 2];
            {
                TAuftrag order;
                TPluginRunner runner;
                Customer customer(QString::fromLatin1(p.category));
                runner.Execute(*infos[size_t(n % 2)], QString(), order);
                if (!customer.failure.isEmpty() || runner.Positions().empty()) {
                    state.SkipWithError(("product " + std::to_string(n + 1) + " not finished: "
                                         + customer.failure.toStdString())
                                            .c_str());
                    return;
                }
                TPluginRunner::CleanForNewCustomer();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            after.push_back(ResidentMiB());
            inUse.push_back(HeapInUseMiB());
            malloc_trim(0);
            trimmed.push_back(ResidentMiB());
        }
        state.counters["before_MiB"] = before;
        state.counters["first_MiB"] = after.front();
        state.counters["last_MiB"] = after.back();
        state.counters["max_MiB"] = *std::max_element(after.begin(), after.end());
        state.counters["last_minus_first_MiB"] = after.back() - after.front();
        state.counters["trimmed_first_MiB"] = trimmed.front();
        state.counters["trimmed_last_MiB"] = trimmed.back();
        state.counters["s_per_product"] = took.elapsed() / 1000.0 / count;
        state.counters["heap_first_MiB"] = inUse.front();
        state.counters["heap_last_MiB"] = inUse.back();
        PrintResidentByMapping();
        std::fprintf(stderr, "product  plug-in   resident MiB  (beside the first)  after malloc_trim  heap in use\n");
        for (int n = 0; n < count; ++n)
            std::fprintf(stderr, "%7d  %-8s  %12.1f  %+18.1f  %17.1f  %11.1f\n", n + 1, kProducts[n % 2].id,
                         after[size_t(n)], after[size_t(n)] - after.front(), trimmed[size_t(n)], inUse[size_t(n)]);
    }
}

} // namespace

BENCHMARK(BM_DesignDay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
