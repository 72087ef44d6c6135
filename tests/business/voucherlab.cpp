/*
 * Keeps one lab process for a whole test suite in a file-wide pointer. Start has to run before the
 * other functions are used, since they reach the lab through that pointer, and Stop ends its life.
 * Offer brings the voucher service to a known state for the next test, while UseServers makes the
 * station's global settings name the lab's hosts.
 */
#include "voucherlab.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"

#include <memory>

namespace pelvaro::test {

namespace {
std::unique_ptr<LabProcess> g_lab;
} // namespace

void VoucherLab::Start(int servers)
{
    LabOptions options;
    options.servers = servers;
    options.ftp = false;
    g_lab = std::make_unique<LabProcess>(options);
    g_lab->start();
}

void VoucherLab::Stop()
{
    g_lab.reset();
}

LabProcess &VoucherLab::Lab()
{
    return *g_lab;
}

void VoucherLab::Offer(const QJsonObject &vouchers, const QJsonObject &settings)
{
    // every setting of the voucher service back to its start, so that no test
    // sees what an earlier one left (a dealer list, a forced status)
    QJsonObject bon{{"replace", true},
                    {"force_status", QJsonValue()},
                    {"dealers", QJsonValue()},
                    {"percent_share", false},
                    {"vouchers", vouchers}};
    // Inserting under an existing key replaces its value, so a caller's "percent_share" wins over
    // the false above.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        bon.insert(it.key(), it.value());
    g_lab->control({{"reset", true}, {"bon", bon}});
    g_lab->clearFaults();
    g_lab->clearJournal();
}

void VoucherLab::UseServers(int n)
{
    TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    system.Servers.clear();
    const int count = n < 0 ? g_lab->serverCount() : n;
    for (int i = 0; i < count; ++i) {
        TSystemSettingsServer server;
        server.Host = g_lab->host(i);
        // Host 0 gets id 1, host 1 id 2.
        server.Id = i + 1;
        system.Servers.push_back(server);
    }
    system.Urls().Bon = g_lab->routePath("bon");
}

} // namespace pelvaro::test
