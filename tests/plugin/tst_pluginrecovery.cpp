// A run that ends after an error keeps the project in progress through the
// station's clean-up, and the next run of the plug-in restores it with every
// picture: the design plug-in run by the station's plug-in runner.

#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "system/uexception.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace pluginrecovery_test {

const char *kRecoveryKatalog = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotobuch" number="4711" active="True" system="True"><preis>29,9</preis></article>
  </articles>
</artikelstamm>
)XML";

// The autosave files below the plug-in's working folders.
QStringList AutosaveFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/autosave/")))
            files << path;
    }
    return files;
}

// A station with the design fixture installed, run unattended on the recovery catalogue.
struct RecoveryStation
{
    PluginStation station{"<design title=\"Design\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1.0.0.0\"/>"};
    const KatalogGuard katalog{LoadKatalog(kRecoveryKatalog)};
    const EnvGuard unattended{"PELVARO_UNATTENDED", QStringLiteral("1")};
    TPluginInfo info;
    TAuftrag auftrag;

    RecoveryStation()
    {
        station.install(QStringLiteral("fixture_design"), QStringLiteral("design"), QStringLiteral("1.0"));
        info.DllPath = station.pluginsDir() + QStringLiteral("/design/design.so");
        info.Load();
    }
};

TEST(PluginRecovery, AfterAnErrorTheNextRunRestoresTheProjectWithEveryPicture)
{
    RecoveryStation rs;
    PluginStation &station = rs.station;
    TPluginInfo &info = rs.info;
    TAuftrag &auftrag = rs.auftrag;
    const auto run = [&](const char *script, TPluginRunner &runner) {
        const EnvGuard guard("PELVARO_DESIGN_SCRIPT", QString::fromLatin1(script));
        try {
            runner.Execute(info, QString(), auftrag);
        } catch (const std::exception &e) {
            return ChainText(e);
        }
        return QString();
    };

    // An error within the last three minutes: the run ends, the autosave stays
    // through the engine's and the station's clean-ups.
    TPluginRunner first;
    ASSERT_EQ(run("autosave", first), QString());
    EXPECT_TRUE(station.logText().contains(QStringLiteral("Keeping autosave folder due to exception")));
    EXPECT_FALSE(AutosaveFiles(station.scratch().path()).isEmpty());

    TPluginRunner second;
    ASSERT_EQ(run("recover", second), QString());
    EXPECT_TRUE(station.logText().contains(QStringLiteral("Recovered 3 pages with 6 pictures")))
        << station.logText().right(2000).toStdString();
    ASSERT_EQ(second.Positions().size(), 1u);
    EXPECT_EQ(second.Positions()[0]->Position->Anzahl, 6);
}

TEST(PluginRecovery, ANewCustomerIsOfferedNoRecoveryOfTheLastOnesDesign)
{
    RecoveryStation rs;
    PluginStation &station = rs.station;
    TPluginInfo &info = rs.info;
    TAuftrag &auftrag = rs.auftrag;
    const auto run = [&](const char *script) {
        const EnvGuard guard("PELVARO_DESIGN_SCRIPT", QString::fromLatin1(script));
        TPluginRunner runner;
        runner.Execute(info, QString(), auftrag);
        return runner.Positions().size();
    };

    // The run keeps its autosave for the same customer's retry.
    ASSERT_EQ(run("autosave"), 1u);
    EXPECT_FALSE(AutosaveFiles(station.scratch().path()).isEmpty());
    // The next customer: the kept autosave goes, nothing is offered for recovery.
    TPluginRunner::CleanForNewCustomer();
    EXPECT_TRUE(AutosaveFiles(station.scratch().path()).isEmpty());
    ASSERT_EQ(run("recover"), 1u);
    const QString log = station.logText();
    EXPECT_FALSE(log.contains(QStringLiteral("Recovered "))) << log.right(2000).toStdString();
}

} // namespace pluginrecovery_test
} // namespace pelvaro::test
