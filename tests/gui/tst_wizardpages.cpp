#include "business/order/uauftrag.h"
#include "gui/ufraauftragtask.h"
#include "gui/ufracommanddispatcher.h"
#include "gui/umessagedlg.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "support/testsupport.h"
#include "system/ulogfile.h"
#include "system/platform/uplatform.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// A skin folder with one image map and a page layout with two command buttons.
struct SkinFolder
{
    ScratchDir dir;
    SkinFolder()
    {
        QImage map(200, 40, QImage::Format_ARGB32);
        map.fill(Qt::blue);
        map.save(dir.file(QStringLiteral("map.png")));
        write(QStringLiteral("layout_page.xml"), R"(<page>
  <fontcolor>clWhite</fontcolor>
  <backgroundcolor>$00336699</backgroundcolor>
  <ressources><map name="m" file="map.png"/></ressources>
  <elements>
    <commandButton name="btnHelp" command="Help" parameter="hcDrives" image="@m[0,0]">
      <position X="10" Y="10" width="40" height="20"/>
    </commandButton>
    <commandButton name="btnNext" command="next" image="@m[40,0]">
      <position X="60" Y="10" width="40" height="20"/>
    </commandButton>
  </elements>
</page>)");
        write(QStringLiteral("layout_broken.xml"), "<page><elements>");
        TSkinController::SetSkinDirectory(dir.path());
    }
    ~SkinFolder() { TSkinController::SetSkinDirectory(QString()); }
    void write(const QString &name, const QByteArray &xml) { dir.write(name, xml); }
};

struct Recorder : TFraCommandDispatcher
{
    QString tag;
    QStringList *calls;
    Recorder(QString t, QStringList *c) : tag(std::move(t)), calls(c) {}
    void CommandClick(QObject *, const QString &command, const QStringList &parameters) override
    {
        *calls << tag + u':' + command + u'(' + parameters.join(u',') + u')';
    }
};

std::unique_ptr<TFraAuftragTask> makePage(QWidget *parent, const QString &name, const QString &skin)
{
    auto page = std::make_unique<TFraAuftragTask>(parent);
    page->setObjectName(name);
    page->SkinFile = skin;
    page->resize(400, 300);
    return page;
}

QString logText()
{
    QFile f(TLogFile::Instance().GetFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(WizardPage, FirstShowLoadsSkinOnceAndLogs)
{
    SkinFolder skin;
    QWidget parent;
    parent.resize(400, 300);
    auto page = makePage(&parent, QStringLiteral("FraFirstShow"), QStringLiteral("layout_page.xml"));
    parent.show();
    EXPECT_EQ(page->SkinController(), nullptr);
    page->ShowTask();
    TSkinController *controller = page->SkinController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(logText().contains(QStringLiteral("Show frame FraFirstShow")));
    page->HideTask();
    EXPECT_FALSE(page->isVisible());
    page->ShowTask();
    EXPECT_EQ(page->SkinController(), controller);
    EXPECT_EQ(page->FindCommands(QStringLiteral("help")).size(), 1u);
}

TEST(WizardPage, ClicksReachEveryDispatcherInOrder)
{
    SkinFolder skin;
    QWidget parent;
    parent.resize(400, 300);
    auto page = makePage(&parent, QStringLiteral("FraClicks"), QStringLiteral("layout_page.xml"));
    parent.show();
    QStringList calls;
    Recorder first(QStringLiteral("first"), &calls);
    Recorder second(QStringLiteral("second"), &calls);
    first.AddTask(page.get());
    second.AddTask(page.get());
    page->ShowTask();
    TSkinDriver driver(page.get());
    ASSERT_TRUE(driver.Press(QStringLiteral("btnHelp")));
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    EXPECT_EQ(calls, (QStringList{"first:Help(hcDrives)", "second:Help(hcDrives)", "first:next()", "second:next()"}));

    // A removed dispatcher hears nothing more; a destroyed one leaves the page.
    calls.clear();
    first.RemoveTask(page.get());
    {
        Recorder third(QStringLiteral("third"), &calls);
        third.AddTask(page.get());
        ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    }
    EXPECT_EQ(page->Dispatchers().size(), 1u);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    EXPECT_EQ(calls, (QStringList{"second:next()", "third:next()", "second:next()"}));
}

TEST(WizardPage, StatesReachEveryPageAndSkipPagesWithoutSkin)
{
    SkinFolder skin;
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    std::vector<std::unique_ptr<TFraAuftragTask>> pages;
    TFraCommandDispatcher dispatcher;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(makePage(&parent, QStringLiteral("FraState%1").arg(i), QStringLiteral("layout_page.xml")));
        dispatcher.AddTask(pages.back().get());
    }
    auto unloaded = makePage(&parent, QStringLiteral("FraNoSkin"), QStringLiteral("layout_page.xml"));
    dispatcher.AddTask(unloaded.get());
    for (auto &p : pages)
        p->ShowTask();
    dispatcher.SetCommandVisible(QStringLiteral("NEXT"), {}, false);
    for (auto &p : pages)
        EXPECT_EQ(TSkinDriver(p.get()).ButtonState(QStringLiteral("btnNext")), QStringLiteral("hidden"));
    dispatcher.SetCommandEnabled(QStringLiteral("help"), {QStringLiteral("hcDrives")}, false);
    EXPECT_EQ(TSkinDriver(pages[1].get()).ButtonState(QStringLiteral("btnHelp")), QStringLiteral("disabled"));
    dispatcher.SetCommandEnabled(QStringLiteral("help"), {QStringLiteral("other")}, true); // other parameters: untouched
    EXPECT_EQ(TSkinDriver(pages[1].get()).ButtonState(QStringLiteral("btnHelp")), QStringLiteral("disabled"));
    EXPECT_EQ(unloaded->SkinController(), nullptr);
}

TEST(WizardPage, HandleCommandIgnoresCase)
{
    TFraCommandDispatcher d;
    int calls = 0;
    QStringList seen;
    d.HandleCommand(QStringLiteral("Help"), QStringLiteral("help"), [&](TFraCommandDispatcher *) { ++calls; });
    d.HandleCommand(QStringLiteral("Helper"), QStringLiteral("help"), [&](TFraCommandDispatcher *) { ++calls; });
    d.HandleCommandWithParams(QStringLiteral("HELP"), QStringLiteral("help"),
                              [&](TFraCommandDispatcher *, const QStringList &p) { seen = p; }, {QStringLiteral("x")});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, QStringList{QStringLiteral("x")});
}

TEST(WizardPage, BrokenSkinIsReportedOnceAndThePageStays)
{
    SkinFolder skin;
    QStringList messages;
    SetMessageDlgHandler([&](const QString &t, TMsgDlgType, TMsgDlgButtons) {
        messages << t;
        return int(mrOk);
    });
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    auto page = makePage(&parent, QStringLiteral("FraBroken"), QStringLiteral("layout_broken.xml"));
    page->ShowTask();
    page->HideTask();
    page->ShowTask();
    SetMessageDlgHandler(nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Fehler beim Laden von Frame TFraAuftragTask:\r\n"))) << messages[0].toStdString();
    EXPECT_TRUE(page->isVisible());
}

namespace {
struct CountingPage : TFraAuftragTask
{
    QList<void *> senders;
    void AuftragChanged(void *sender) override { senders << sender; }
};
} // namespace

TEST(WizardPage, HearsOnlyTheOrderItIsBoundTo)
{
    CountingPage page;
    TAuftrag first;
    TAuftrag second;
    page.SetAuftrag(&first);
    page.SetAuftrag(&first); // bound twice: still heard once
    first.NotifyChanged();
    EXPECT_EQ(page.senders, (QList<void *>{&first}));
    page.SetAuftrag(&second);
    first.NotifyChanged();
    second.NotifyChanged();
    EXPECT_EQ(page.senders, (QList<void *>{&first, &second}));
    page.SetAuftrag(nullptr);
    second.NotifyChanged();
    EXPECT_EQ(page.senders.size(), 2);
    EXPECT_EQ(page.Auftrag(), nullptr);
}
