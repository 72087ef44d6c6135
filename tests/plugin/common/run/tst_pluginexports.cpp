// Where a run shows its boxes: in the windows its product installs. A product
// that installs none is refused before anything of it runs, so no question or
// error of a run is answered with nobody seeing it.

#include "plugin/common/engine/pluginenginesupport.h"
#include "plugin/common/engine/scriptedwizard.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginwindows.h"
#include "plugin/common/run/upluginexports.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

namespace tst_pluginexports {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

struct Seen
{
    QStringList notices;
    int runs = 0;
};

class ScriptedWindows : public IPluginWindows
{
public:
    explicit ScriptedWindows(Seen *seen) : m_seen(seen) {}
    void ShowNotice(const QString &text, TPluginNoticeKind kind) override
    {
        m_seen->notices << (kind == TPluginNoticeKind::Error ? QStringLiteral("Error: ") : QStringLiteral("Warning: "))
                + text;
    }
    std::unique_ptr<IPluginRunWindows> BeginRun() override
    {
        ++m_seen->runs;
        return nullptr;
    }

private:
    Seen *m_seen;
};

class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

} // namespace

// The station is stopped from outside while a run is still being set up
// (its engine and wizard not made yet; the run's first boxes may show then):
// the stop still reaches the run. Its wizard is not shown, the design in
// progress stays in the temp folder for the next start, and the run ends as
// stopped.
TEST(PluginExports, AStopWhileTheRunIsSetUpShowsNoWizardAndKeepsTheDesign)
{
    PluginTestStation station;
    station.putDemo();
    Seen seen;
    QStringList journal;
    QString autosave;
    TDesignPluginProduct product;
    product.Name = QStringLiteral("Probe");
    product.CreateSettings = []() -> TPluginApplicationSettings & {
        return TApplicationSettings::CreateInstance<TestRoot>();
    };
    product.UseWindows = [&seen] { SetPluginWindows(std::make_unique<ScriptedWindows>(&seen)); };
    product.Initialize = [&journal, &autosave] {
        // A finished design, were the wizard shown.
        SetPluginWizardFactory([&journal] {
            return std::make_unique<ScriptedWizard>([](ScriptedWizard &) { return true; }, &journal);
        });
        autosave = TPluginApplicationSettings::Instance().GetTempDirectory() + QStringLiteral("KAL/autosave");
        QDir().mkpath(autosave);
        QFile config(autosave + QStringLiteral("/config.zip"));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        // Now the stop comes.
        EXPECT_EQ(PluginExports::StopRun(), PELVARO_STATUS_OK);
    };
    char *result = nullptr;
    EXPECT_EQ(PluginExports::Run2(product, &result), PELVARO_STATUS_ABORT);
    EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(journal.contains(QStringLiteral("show"))) << journal.join(u',').toStdString();
    EXPECT_TRUE(QFileInfo::exists(autosave + QStringLiteral("/config.zip")));
    EXPECT_TRUE(seen.notices.isEmpty()) << seen.notices.join(u'\n').toStdString();
    SetPluginWizardFactory(nullptr);
    SetPluginWindows(nullptr);
    PluginExports::ResetForTests();
}

TEST(PluginExports, ARunShowsItsBoxesInItsProductsWindowsAndDoesNotStartWithoutThem)
{
    for (const bool windows : {true, false}) {
        SCOPED_TRACE(windows ? "the product installs windows" : "the product installs none");
        PluginTestStation station;
        station.putDemo();
        Seen seen;
        int settingsMade = 0;
        TDesignPluginProduct product;
        product.Name = QStringLiteral("Probe");
        // The run fails at its start, with a line written for the customer.
        product.CreateSettings = [&settingsMade]() -> TPluginApplicationSettings & {
            ++settingsMade;
            throw ApplicationException(QStringLiteral("Fehler beim Anlegen des Temp Verzeichnisses."),
                                       Exception(QStringLiteral("TProbe.CreateSettings@1")));
        };
        if (windows)
            product.UseWindows = [&seen] { SetPluginWindows(std::make_unique<ScriptedWindows>(&seen)); };

        char *result = nullptr;
        EXPECT_EQ(PluginExports::Run2(product, &result), PELVARO_STATUS_ERROR);
        EXPECT_EQ(result, nullptr);
        if (windows) {
            EXPECT_EQ(settingsMade, 1);
            EXPECT_EQ(seen.runs, 1);
            ASSERT_EQ(seen.notices.size(), 1);
            EXPECT_EQ(seen.notices.front(), QStringLiteral("Error: Fehler beim Ausführen des Plugin\r\n"
                                                           "Fehler beim Anlegen des Temp Verzeichnisses."));
        } else {
            EXPECT_EQ(settingsMade, 0);
            EXPECT_FALSE(PluginExports::State().Initialised);
            EXPECT_TRUE(seen.notices.isEmpty());
        }
        EXPECT_EQ(PluginExports::Run(product, nullptr, nullptr), PELVARO_STATUS_ERROR);
        EXPECT_EQ(settingsMade, windows ? 2 : 0);
        EXPECT_EQ(seen.runs, windows ? 2 : 0);

        SetPluginWindows(nullptr);
        SetErrorDialogShower(nullptr);
        PluginExports::ResetForTests();
    }
}

} // namespace tst_pluginexports
