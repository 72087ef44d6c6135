// Where a run shows its boxes: in the windows its product installs. A product
// that installs none is refused before anything of it runs, so no question or
// error of a run is answered with nobody seeing it.

#include "plugin/common/engine/pluginenginesupport.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginwindows.h"
#include "plugin/common/run/upluginexports.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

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

} // namespace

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
