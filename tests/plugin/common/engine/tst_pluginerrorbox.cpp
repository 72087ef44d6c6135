// What a failed plug-in run shows the customer: the German lines of the chain,
// never the class and method names of the log.

#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginwindows.h"
#include "plugin/common/gui/upluginwindows.h"
#include "plugin/common/engine/upluginerrorbox.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace pelvaro::test::pluginerrorbox_test {

TEST(PluginErrorBox, TheCustomerReadsOnlyTheGermanLines)
{
    const struct
    {
        const char *text;
        bool customer;
    } cases[] = {
        {"Fehler beim Anlegen des Temp Verzeichnisses.", true},
        {"Die Datei bild.jpg ist nicht mehr vorhanden.", true},
        {"error in TPluginKatalogSettings.Load@3 unexpected element", false},
        {"TPluginKatalogSettings.Load: Datei fehlt.", false},
        {"Could not load module /x/y.so", false},
        {"Die Datei foto@2x.jpg auf Seite 3 wurde nicht gefunden und wird daher ausgelassen.", true},
        {"TPluginEngine.Execute", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsCustomerText(QString::fromUtf8(c.text)), c.customer) << c.text;

    // Three levels deep, with the German line in the middle: the outer class name and the
    // innermost log line both have to be dropped, while the middle one is kept below the general
    // heading.
    const ApplicationException chain(QStringLiteral("TPluginExports.Initialize"),
                                     ApplicationException(QStringLiteral("Fehler beim Anlegen des Temp Verzeichnisses."),
                                                          Exception(QStringLiteral("error in TPluginKatalogSettings.Load@3"))));
    const QString shown = CustomerRunMessage(chain);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Fehler beim Ausführen des Plugin"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Fehler beim Anlegen des Temp Verzeichnisses."))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("TPlugin"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u'@')) << shown.toStdString();

    // The error box of the plug-in's handler: the given text, else a German line.
    QStringList boxes;
    // Takes the place of the real box, so nothing waits for a click. It holds boxes by reference
    // and therefore has to be removed before this test ends.
    SetMessageDlgHandler([&boxes](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        boxes << text;
        return int(mrOk);
    });
    UsePluginWindows();
    InstallPluginErrorDialog();
    // The four calls cover the order of choice: no text and a technical exception give the general
    // line, a German text wins over the exception, a technical text gives way to the exception's
    // German message, and a report of several lines passes unchanged.
    HandleException(QString(), Exception(QStringLiteral("error in TPluginKatalogSettings.Load@3")));
    HandleException(QStringLiteral("Fehler beim Laden des Projekts."), Exception(QStringLiteral("x")));
    HandleException(QStringLiteral("TFrmPluginWizard.FormActivate"), Exception(QStringLiteral("Die Vorlage fehlt.")));
    const QString report = QStringLiteral("Es sind 1 Fehler beim Laden im Fotobuch aufgetreten.\r\n\r\n"
                                          "Die Datei TX.jpg auf Seite 2 wurde nicht gefunden und wird daher ausgelassen.\r\n\r\n");
    HandleException(report, Exception(report), 1, false);
    // These three settings are global, so they are put back before the comparison.
    SetErrorDialogShower(nullptr);
    SetMessageDlgHandler(nullptr);
    SetPluginWindows(nullptr);
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Es ist ein Fehler aufgetreten."),
                                  QStringLiteral("Fehler beim Laden des Projekts."), QStringLiteral("Die Vorlage fehlt."),
                                  report}));
}

} // namespace pelvaro::test::pluginerrorbox_test
