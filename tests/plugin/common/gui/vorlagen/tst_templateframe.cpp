// The tab "Projektvorlagen" against the test lab: the first catalogue, the
// once-a-day fetch on a scripted clock, refresh, install, update, open,
// delete, and lab faults that leave everything installed as it was.

#include "gui/umessagedlg.h"
#include "system/net/utransferbudget.h"
#include "lab/labprocess.h"
#include "plugin/common/gui/vorlagen/ufrapluginprojekttemplate.h"
#include "plugin/common/gui/vorlagen/ufrapluginprojekttemplatedetail.h"
#include "plugin/common/gui/vorlagen/ufrmpluginprojekttemplateelementsuseddlg.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/vorlagen/upluginprojekttemplatetilerules.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedownloader.h"
#include "system/net/uhttpclient.h"
#include "system/platform/uopenurl.h"
#include "system/uplatform.h"
#include "system/text/unumbers.h"
#include "plugin/common/vorlagen/templatetestsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace tst_templateframe {

using namespace pelvaro;
using namespace pelvaro::test;
namespace T = pelvaro::TemplateTiles;

// Whether the screen shows the skin picture `file` at `place`: the picture is
// there, and every opaque pixel of it is on the screen at its spot.
::testing::AssertionResult ShowsSkinPicture(const QImage &screen, const QRect &place, const QString &file)
{
    // Read through QImageReader because it can tell why a file failed to load, which the message
    // below passes on. The conversion gives every format the same 32-bit layout with an alpha
    // value.
    QImageReader reader(file);
    const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull())
        return ::testing::AssertionFailure() << file.toStdString() << " is no picture: "
                                             << reader.errorString().toStdString();
    // The sizes must agree exactly; a scaled picture could not be compared pixel by pixel.
    if (picture.size() != place.size())
        return ::testing::AssertionFailure() << file.toStdString() << " is " << picture.width() << "x"
                                             << picture.height() << ", the place " << place.width() << "x"
                                             << place.height();
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            // A pixel that is even slightly transparent is mixed with the tile's background on the
            // screen, so its colour there is not the picture's own.
            if (qAlpha(p) < 255)
                continue;
            ++opaque;
            const QRgb s = screen.pixel(place.topLeft() + QPoint(x, y));
            // The mask drops the alpha byte and compares red, green and blue only.
            if ((s & 0xffffff) != (p & 0xffffff))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " of " << file.toStdString()
                                                     << " is " << QColor(s).name().toStdString() << " on the screen, "
                                                     << QColor(p).name().toStdString() << " in the picture";
        }
    // Guards against an empty success: a fully transparent picture would pass the loop without one
    // comparison. A picture of 20x20 has 400 pixels and needs at least 200 opaque ones.
    if (opaque < picture.width() * picture.height() / 2)
        return ::testing::AssertionFailure() << file.toStdString() << " has only " << opaque << " opaque pixels";
    return ::testing::AssertionSuccess();
}

// Each test gets its own lab process, template folder, clock and message list. The frame reaches
// them through callbacks that read the fixture's members, so a test moves time by changing m_now
// and sees what the user was told in m_messages.
class TemplateFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lab = StartTemplateLab(m_keys.path());
        // the station's program folder, whose skin holds the tiles' symbols
        Platform::SetProgramFilePathOverride(programDir() + "/pelvaro");
        m_folder = m_dir.path() + QStringLiteral("/vorlagen.prj");
        // The clock reads m_now at every call, so a test only has to assign the member. It is a
        // process-wide setting, as are the program path and the message handler, and TearDown has
        // to undo all three.
        Services::SetClock([this] { return m_now; });
        // Answers each message with OK at once and keeps its text. No dialog stays open to block a
        // test, and the tests can check both the wording and the number of messages.
        m_oldHandler = SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            m_messages << text;
            return int(mrOk);
        });
        m_frame = std::make_unique<TFraPluginProjektTemplate>(nullptr, m_folder);
        // Runs on a downloader the frame passes in and directs it to the lab. It uses m_lab, which
        // therefore has to be started before the frame does any transfer.
        m_frame->ConfigureDownloader = [this](TPluginProjektTemplateAbstractDownloader &d) {
            PointAtTemplateLab(d, *m_lab, {QStringLiteral("5.1"), QStringLiteral("demo"), 1, 0}, QStringLiteral("1"),
                               20000, 60000);
        };
        // The time of the last fetch lives in the fixture instead of the station's settings. It
        // starts out null, so the first LoadTemplates in a test fetches.
        m_frame->GetLastCatalogueUpdate = [this] { return m_lastUpdate; };
        m_frame->SetLastCatalogueUpdate = [this](const QDateTime &t) { m_lastUpdate = t; };
        m_frame->SetSaveFolder(m_dir.path() + QStringLiteral("/save"));
        // Size and visibility matter for the tests that work on tiles: positions, screen grabs and
        // mouse clicks all need a laid-out, visible list.
        m_frame->resize(1024, 700);
        m_frame->show();
    }

    void TearDown() override
    {
        // The frame goes first, while the handler and clock it may still use are in place. Those
        // two capture this fixture and would outlive it if they were not replaced here.
        m_frame.reset();
        Platform::SetProgramFilePathOverride(QString());
        SetMessageDlgHandler(m_oldHandler);
        Services::SetClock(nullptr);
    }

    // Counted from the lab's journal, so it shows what really reached the server. The number grows
    // over the whole test, which is why the tests compare running totals.
    int catalogueFetches() { return int(m_lab->journalFor("pluginprojecttemplate").size()); }

    TemplateKeysFile m_keys;
    ScratchDir m_dir;
    std::unique_ptr<LabProcess> m_lab;
    QString m_folder;
    QDateTime m_now{QDate(2026, 12, 15), QTime(9, 0)};
    QDateTime m_lastUpdate;
    QStringList m_messages;
    MessageDlgHandler m_oldHandler;
    std::unique_ptr<TFraPluginProjektTemplate> m_frame;
};

TEST_F(TemplateFrame, CatalogueOnceADayAndOnRefresh)
{
    m_frame->LoadTemplates(true);
    EXPECT_EQ(catalogueFetches(), 1);
    EXPECT_EQ(m_frame->TileCount(), 1);
    EXPECT_EQ(m_frame->TileState("winterzauber"), T::tsNotInstalled | T::tsGrey);
    // The frame takes its time from the service clock, so the stored value is exactly m_now and
    // needs no tolerance.
    EXPECT_EQ(m_lastUpdate, m_now);

    m_now = m_now.addSecs(3600);
    m_frame->LoadTemplates(true);  // the same day: nothing fetched
    EXPECT_EQ(catalogueFetches(), 1);
    // The button ignores the once-a-day rule: two clicks add two fetches, from 1 to 3, although
    // the day's catalogue is already there.
    m_frame->btnRefresh->click();
    m_frame->btnRefresh->click();
    EXPECT_EQ(catalogueFetches(), 3);
    // Now it is 10:00 on the 16th, a new calendar day, so the plain load fetches again and the
    // total becomes 4.
    m_now = m_now.addDays(1);
    m_frame->LoadTemplates(true);
    EXPECT_EQ(catalogueFetches(), 4);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(" | ").toStdString();
}

TEST_F(TemplateFrame, InstallUpdateOpenAndDelete)
{
    m_frame->LoadTemplates(true);
    // The menu actions work on the selected tile, so a selection comes before each of them.
    m_frame->SelectTemplate("winterzauber");
    m_frame->mnuTemplateItemDownload->trigger();
    EXPECT_TRUE(QFileInfo::exists(m_folder + "/winterzauber/version.txt"));
    // No flag at all: installed, no newer version offered and not a source.
    EXPECT_EQ(m_frame->TileState("winterzauber"), 0);
    EXPECT_TRUE(m_frame->TemplatesChanged());

    // the lab offers 1.11: the tile marks the update, which installs it
    QJsonObject packages = m_lab->control({{"pluginprojecttemplate", QJsonObject{}}})
                               .value("pluginprojecttemplate").toObject().value("packages").toObject();
    QJsonArray kalender = packages.value("kalender").toArray();
    // Qt's JSON objects and arrays are values, so each step down yields a copy. The changed
    // package has to be put back into its array, the array into the packages, and the whole set
    // sent to the lab; leaving out one step would lose the new version.
    QJsonObject p = kalender[0].toObject();
    p["version"] = "1.11";
    kalender[0] = p;
    packages["kalender"] = kalender;
    m_lab->control({{"pluginprojecttemplate", QJsonObject{{"packages", packages}}}});
    // The day's fetch is already done, so LoadTemplates would keep the old catalogue; Refresh
    // fetches regardless.
    m_frame->Refresh();
    EXPECT_EQ(m_frame->TileState("winterzauber"), T::tsUpdate);
    m_frame->SelectTemplate("winterzauber");
    m_frame->mnuTemplateItemUpdate->trigger();
    EXPECT_EQ(m_frame->TileState("winterzauber"), 0);

    // A spy records only what is emitted after it was created, so it has to come before
    // OpenTemplate.
    QSignalSpy opened(m_frame.get(), &TFraPluginProjektTemplate::Open);
    m_frame->SelectTemplate("winterzauber");
    m_frame->OpenTemplate();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(m_frame->GetSelectedTemplateId(), "winterzauber");

    // a saved project uses W1: the warning comes, "Nein" keeps the package
    WriteSavedProject(m_dir, "urlaub", false, {"W1"});
    bool asked = false;
    // DeleteTemplate blocks in the warning dialog, so the answer has to come from a timer that
    // fires inside the dialog's event loop. The cast gives null when no dialog or a different one
    // is open; `asked` then stays false and the check below fails.
    QTimer::singleShot(200, m_frame.get(), [&] {
        auto *dlg = qobject_cast<TFrmPluginProjektTemplateElementsUsedDlg *>(QApplication::activeModalWidget());
        asked = dlg != nullptr;
        if (dlg)
            dlg->btnNo->click();
    });
    m_frame->SelectTemplate("winterzauber");
    // "Nein" leaves DeleteTemplate by EAbort rather than by a normal return, so a caller cannot
    // take a refused delete for a finished one.
    EXPECT_THROW(m_frame->DeleteTemplate(), EAbort);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(QFileInfo::exists(m_folder + "/winterzauber/version.txt"));
    // Takes away the only project that uses W1. The next delete has to look at the saved projects
    // again and must not rely on what it found before.
    QDir(m_dir.path() + "/save").removeRecursively();

    // no saved project uses it: deleted without a question, backup too
    m_frame->SelectTemplate("winterzauber");
    // Caught here so that a failure prints the whole chain of nested errors instead of just the
    // outermost one.
    try {
        m_frame->DeleteTemplate();
    } catch (const std::exception &e) {
        FAIL() << ChainText(e).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/winterzauber"));
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/winterzauber.bak"));
    // The catalogue still offers the template, so its tile stays and falls back to the state it
    // had before the install.
    EXPECT_EQ(m_frame->TileState("winterzauber"), T::tsNotInstalled | T::tsGrey);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(" | ").toStdString();
}

TEST_F(TemplateFrame, InfoOpensOnlyWebAddresses)
{
    QList<QUrl> opened;
    // Replaces the system's opener, so no browser starts and the test sees each address that would
    // have been opened. The lambda refers to the local list, hence the reset at the end of the
    // test.
    TOpenUrl::SetOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    struct Case { const char *url; bool opens; };
    // Only http and https get through. For a local file, a bare path or a script, ShowInfo has to
    // return false and the opener must not be called at all.
    const Case cases[] = {{"https://lab.example/w.html", true}, {"http://lab.example/w", true},
                          {"file:///etc/passwd", false}, {"/bin/sh", false}, {"javascript:alert(1)", false}};
    for (const Case &c : cases) {
        QJsonObject packages = m_lab->control({{"pluginprojecttemplate", QJsonObject{}}})
                                   .value("pluginprojecttemplate").toObject().value("packages").toObject();
        QJsonArray kalender = packages.value("kalender").toArray();
        QJsonObject p = kalender[0].toObject();
        p["infourl"] = c.url;
        kalender[0] = p;
        packages["kalender"] = kalender;
        m_lab->control({{"pluginprojecttemplate", QJsonObject{{"packages", packages}}}});
        m_frame->Refresh();
        m_frame->SelectTemplate("winterzauber");
        // Emptied for each case, so the size below counts this case's calls alone.
        opened.clear();
        EXPECT_EQ(m_frame->ShowInfo(), c.opens) << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url;
    }
    TOpenUrl::SetOpener(nullptr);
}

TEST_F(TemplateFrame, LabFaultsShowTheMessageAndKeepTheInstallation)
{
    m_frame->LoadTemplates(true);
    m_frame->SelectTemplate("winterzauber");
    m_frame->mnuTemplateItemDownload->trigger();
    // template.zip is left out of this snapshot and of the later ones, so a change to that one
    // file does not count as a change to the installation.
    const std::string before = Snapshot(m_folder, {QStringLiteral("template.zip")});
    for (const char *fault : {"http500", "truncated", "escape"}) {
        m_messages.clear();
        // The two kinds of fault are set in different ways: the HTTP error through setFaultAll,
        // the others as a setting of the template service. That is why the end of the loop clears
        // both; otherwise a fault would carry over into the next round.
        if (QByteArray(fault) == "http500")
            m_lab->setFaultAll(fault);
        else
            m_lab->control({{"pluginprojecttemplate", QJsonObject{{"fault", fault}}}});
        m_frame->Refresh();
        // Comparing the whole list also proves that a failed refresh shows one message and not
        // several.
        EXPECT_EQ(m_messages, QStringList({"Es ist ein Problem beim Aktualisieren der Projektvorlagen aufgetreten. "
                                           "Stellen Sie sicher, dass Sie mit dem Internet verbunden sind."})) << fault;
        m_messages.clear();
        m_frame->SelectTemplate("winterzauber");
        // A failed install is reported by the message and a false result, not by an exception. The
        // test stops here if it succeeds, since the later checks would then mean nothing.
        ASSERT_TRUE(m_frame->InstallTemplate("winterzauber", true) == false) << fault;
        EXPECT_EQ(m_messages, QStringList({"Fehler beim Installieren der Projektvorlage."})) << fault;
        EXPECT_EQ(Snapshot(m_folder, {QStringLiteral("template.zip")}), before) << fault;
        EXPECT_EQ(m_frame->TileCount(), 1) << fault;  // no ".bak" tile, the old catalogue still shown
        m_lab->clearFaults();
        m_lab->control({{"pluginprojecttemplate", QJsonObject{{"fault", "none"}}}});
    }
}

// The lab falls silent in the middle of a download, longer than the client
// waits for a reply that was moving: the catalogue's refresh and a package's
// install each say why in the dealer's words, and what is installed stays.
TEST_F(TemplateFrame, ADownloadGivenUpForSilenceSaysSoInTheDealersWords)
{
    m_frame->LoadTemplates(true);
    m_frame->SelectTemplate("winterzauber");
    m_frame->mnuTemplateItemDownload->trigger();
    ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join(" | ").toStdString();
    // Wraps the fixture's callback instead of replacing it: `inner` holds a copy taken before the
    // assignment, so the downloader is still directed to the lab and only the client's timeouts
    // are added.
    m_frame->ConfigureDownloader = [this, inner = m_frame->ConfigureDownloader](TPluginProjektTemplateAbstractDownloader &d) {
        inner(d);
        d.ConfigureClient = [](THttpClient &c) { c.SetTimeouts(1000); };  // silence of three seconds ends it
    };
    const QString silence = QStringLiteral("Der Server hat zu lange keine Daten mehr gesendet; der Download wurde "
                                           "abgebrochen. Die installierten Projektvorlagen bleiben unverändert.");
    const std::string before = Snapshot(m_folder, {QStringLiteral("template.zip")});
    // Both ways into a download share the same checks; `run` holds the step that differs, a click
    // on refresh or a direct install.
    struct Case
    {
        const char *name;
        const char *message;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"catalogue", "Es ist ein Problem beim Aktualisieren der Projektvorlagen aufgetreten. Stellen Sie sicher, dass "
                      "Sie mit dem Internet verbunden sind.",
         [this] { m_frame->btnRefresh->click(); }},
        {"package", "Fehler beim Installieren der Projektvorlage.",
         [this] { EXPECT_FALSE(m_frame->InstallTemplate("winterzauber", true)); }},
    };
    // The destructor also runs when an ASSERT leaves the test early, so the shortened limit cannot
    // reach later tests through this static setting.
    struct MovingSilence
    {
        MovingSilence() { TTransferBudget::SetMovingSilence(3000); }  // the real figure is most of a minute
        ~MovingSilence() { TTransferBudget::SetMovingSilence(0); }
    } movingSilence;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        // The transfer first moves and then stalls: the silence starts after 200 bytes and, at 8
        // seconds, outlasts the 3 seconds the client allows. It is set again for every case
        // because clearFaults removes it after each run.
        m_lab->control({{"fault", QJsonObject{{"server", "all"}, {"kind", "throttle"}, {"route", "pluginprojecttemplate"},
                                              {"rate", 64 * 1024}, {"after_bytes", 200}, {"seconds", 8.0},
                                              {"times", 1}}}});
        c.run();
        m_lab->clearFaults();
        ASSERT_EQ(m_messages.size(), 1) << m_messages.join(" | ").toStdString();
        // The message has two parts, the general sentence for the failed action and, after a blank
        // line, the reason. Both cases must give the same reason.
        EXPECT_EQ(m_messages[0], QString::fromUtf8(c.message) + QStringLiteral("\r\n\r\n") + silence);
        EXPECT_EQ(Snapshot(m_folder, {QStringLiteral("template.zip")}), before);
        // Only this one flag is tested, so the tile may carry others, such as a pending update.
        EXPECT_EQ(m_frame->TileState("winterzauber") & T::tsNotInstalled, 0) << "the package stays installed";
    }
}

TEST_F(TemplateFrame, CancelEndsAStalledInstallPromptly)
{
    // The catalogue is loaded before the fault is set, so the delay hits the install and not this
    // step.
    m_frame->LoadTemplates(true);
    m_lab->setFaultAll("delay", 60.0);
    m_frame->ConfigureDownloader = [this, inner = m_frame->ConfigureDownloader](TPluginProjektTemplateAbstractDownloader &d) {
        inner(d);
        // Deadline and timeouts are both raised to 60000, so neither can end the transfer before
        // the cancel button is pressed after 300 ms.
        d.Deadline = 60000;
        d.ConfigureClient = [](THttpClient &c) { c.SetTimeouts(60000); };
    };
    bool sawWindow = false;
    // InstallTemplate has not returned when this fires. It can run only if the install keeps the
    // event loop turning, and the same loop delivers the click.
    QTimer::singleShot(300, m_frame.get(), [&] {
        sawWindow = m_frame->StatusWindow() && m_frame->StatusWindow()->isVisible();
        // a finger on Abbrechen: a real press through the event loop
        if (m_frame->CancelButton())
            QTest::mouseClick(m_frame->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(m_frame->InstallTemplate("winterzauber", false));
    EXPECT_TRUE(sawWindow);  // the event loop turned while the transfer ran
    // Cancelling gives the same single message as any other failed install.
    EXPECT_EQ(m_messages, QStringList({"Fehler beim Installieren der Projektvorlage."}));
    // A cancelled first install must not leave a package folder behind, not even a partly filled
    // one.
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/winterzauber"));
    m_lab->clearFaults();
}

TEST_F(TemplateFrame, TilesShowTheFrameAndTheirSymbolsAct)
{
    using Detail = TFraPluginProjektTemplateDetail;
    m_frame->LoadTemplates(true);
    QListWidget *list = m_frame->lvwTemplate;
    ASSERT_EQ(list->count(), 1);
    // The tile is the item's rectangle less 3 pixels on every side. Both helpers compute afresh at
    // each call, because an install or refresh can change the list.
    auto tileRect = [&] { return list->visualItemRect(list->item(0)).adjusted(3, 3, -3, -3); };
    auto lines = [&] { return Detail::Lines(list->model()->index(0, 0)); };
    // not installed: no download date; the frame's colour around the picture
    list->doItemsLayout();
    // Bytes are rounded up to full KB: 1024 bytes give 1 KB, 1025 give 2 KB.
    const QString size = "Größe: " + QString::number((list->item(0)->data(Detail::RoleSize).toLongLong() + 1023) / 1024) + " KB";
    EXPECT_EQ(lines(), QStringList({"Winterzauber", "wandkalender (13 S.)", size, "Erstellt: 01.12.2026"}));
    const QImage shown = list->viewport()->grab().toImage();
    // Two pixels in from the left edge and 60 down lies on the frame beside the picture, so the
    // colour there is the frame's and not the picture's.
    EXPECT_EQ(shown.pixelColor(tileRect().topLeft() + QPoint(2, 60)).name().toStdString(), "#ddddbd")
        << tileRect().x() << "," << tileRect().y() << " " << tileRect().width() << "x" << tileRect().height();
    // the skin's server symbol in the picture's corner, not a stand-in
    const QString skin = programDir() + "/skin/";
    EXPECT_TRUE(ShowsSkinPicture(shown, Detail::StatusRect(tileRect()), skin + "pluginprojekttemplate_server.gif"));
    // The middle of the tile belongs to no symbol, so the hit test reports the tile itself.
    EXPECT_EQ(Detail::HitTest(tileRect(), list->model()->index(0, 0), tileRect().center()), Detail::tpTile);

    // a tap on the server symbol installs; the tile then shows the local symbol
    const QString lastDay = Numbers::FormatDate(QDate::currentDate());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Detail::StatusRect(tileRect()).center());
    // Waits up to 12 seconds (600 times 20 ms) with the event loop running and stops as soon as
    // the tile has no flags left. If the time runs out, the ASSERT below ends the test.
    for (int i = 0; i < 600 && m_frame->TileState("winterzauber") != 0; ++i)
        QTest::qWait(20);
    ASSERT_EQ(m_frame->TileState("winterzauber"), 0);
    EXPECT_TRUE(QFileInfo::exists(m_folder + "/winterzauber/version.txt"));
    // The same spot now means something else: once the package is installed, the symbol there is
    // the local one.
    EXPECT_EQ(Detail::HitTest(tileRect(), list->model()->index(0, 0), Detail::StatusRect(tileRect()).center()),
              Detail::tpStatusLocal);
    EXPECT_EQ(lines().value(4), "Dowload am: " + lastDay);
    EXPECT_TRUE(ShowsSkinPicture(list->viewport()->grab().toImage(), Detail::StatusRect(tileRect()),
                                 skin + "pluginprojekttemplate_local.gif"));

    // "Herkunft" adds the id; a tap on the local symbol does nothing
    m_frame->mnuTemplateColumnsSource->trigger();
    EXPECT_EQ(lines().value(5), "Herkunft: winterzauber");
    // Taken just before the tap, so the comparison shows that this tap caused no request. The
    // short wait gives a queued action the chance to run first.
    const int fetches = catalogueFetches();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Detail::StatusRect(tileRect()).center());
    QTest::qWait(50);
    EXPECT_EQ(catalogueFetches(), fetches);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(" | ").toStdString();

    // with an info page the info button opens it
    QList<QUrl> opened;
    TOpenUrl::SetOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    QJsonObject packages = m_lab->control({{"pluginprojecttemplate", QJsonObject{}}})
                               .value("pluginprojecttemplate").toObject().value("packages").toObject();
    QJsonArray kalender = packages.value("kalender").toArray();
    QJsonObject p = kalender[0].toObject();
    p["infourl"] = "https://lab.example/w.html";
    kalender[0] = p;
    packages["kalender"] = kalender;
    m_lab->control({{"pluginprojecttemplate", QJsonObject{{"packages", packages}}}});
    m_frame->Refresh();
    // Checked again after the refresh because the helpers use item 0 without testing it for null.
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(ShowsSkinPicture(list->viewport()->grab().toImage(), Detail::InfoRect(tileRect()), skin + "btn_info.gif"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Detail::InfoRect(tileRect()).center());
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://lab.example/w.html")}));
    // The opener refers to the local list `opened`, so it must be removed before the test ends.
    TOpenUrl::SetOpener(nullptr);
}

}  // namespace tst_templateframe
