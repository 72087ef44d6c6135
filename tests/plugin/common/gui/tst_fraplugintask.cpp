// The wizard's step frames and their command dispatchers: commands clicked in a
// step's skin reach every dispatcher's handler of that name, deferred commands
// run once from the timer, and button states are set and read across frames.

#include "plugin/common/gui/ufraplugincommanddispatcher.h"
#include "plugin/common/gui/ufraplugintask.h"
#include "gui/skin/uskincommand.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "system/uexception.h"
#include "gui/skin/skindriver.h"
#include "wizardskin.h"

#include <gtest/gtest.h>

namespace tst_fraplugintask {

using namespace pelvaro;
using pelvaro::test::TSkinDriver;

// Checks how command names travel from a button in a step's skin to the dispatchers registered
// with that step, and how dispatchers act on the steps in return. LoggingController writes the
// commands it handles to its Log under its tag, and Step is a minimal step that loads the layout
// it is given. A typical test writes a layout, initialises the steps, registers them with a
// dispatcher, then presses buttons or calls the dispatcher and compares logs, states or geometry.
// Time moves by hand through the fixture's skin.Timers, so deferred commands run at exact points.
class LoggingController : public TFraPluginCommandDispatcher
{
public:
    explicit LoggingController(QString tag) : m_tag(std::move(tag)) {}
    void ExecuteCommand(TSkinControlCommandRepository *, const QString &command, const QStringList &parameters) override
    {
        // The dispatch calls below run one after another for whatever command arrives; each
        // compares the name itself, so at most the matching one acts and there is no else branch
        // for unknown names.
        DispatchCommand(command, QStringLiteral("next"), [this](TFraPluginCommandDispatcher *) { Log << m_tag + ":next"; });
        // A name bound to a null handler must be accepted quietly; the btnSkip case relies on this
        // line.
        DispatchCommand(command, QStringLiteral("skip"), nullptr);
        DispatchCommandWithParams(command, QStringLiteral("zoom"),
                                  [this](TFraPluginCommandDispatcher *, const QStringList &p) {
                                      Log << m_tag + ":zoom " + p.join(u',');
                                  },
                                  parameters);
        // The handler is only stored here and runs later from the timer, so Log is unchanged when
        // ExecuteCommand returns.
        DispatchCommandDeferred(command, QStringLiteral("loadProject"),
                                [this](TFraPluginCommandDispatcher *, const QStringList &p) {
                                    Log << m_tag + ":load " + p.join(u',');
                                    // The throw comes after the log entry, so a failing run still
                                    // leaves a trace that can be counted.
                                    if (p.contains(QStringLiteral("fail")))
                                        throw Exception(QStringLiteral("load failed"));
                                },
                                parameters);
    }
    QStringList Log;

private:
    QString m_tag;
};

class Step : public TFraPluginTask
{
public:
    explicit Step(const QString &skinFile, QWidget *parent = nullptr) : TFraPluginTask(parent)
    {
        // Only the file name is kept here. The layout is read by InitSkin when Initialize is
        // called, so a Step with a missing file can be built and registered as long as it is not
        // initialised.
        SkinFile = skinFile;
        resize(400, 300);
    }
    // This name becomes the prefix of the error text that the InitSkin test expects,
    // "TFraTestStep.InitSkin: ...".
    QString ClassName() const override { return QStringLiteral("TFraTestStep"); }
    void Initialize() override { InitSkin(); }
};

class PluginTask : public ::testing::Test
{
protected:
    test::WizardSkin skin;
};

TEST_F(PluginTask, ClickedCommandsReachEveryDispatcherByName)
{
    // Button names are "btn" plus the command exactly as written, hence btnNEXT next to btnother.
    // The extra btnZoom carries two parameters, which reach the handler as a list in order and are
    // logged as "2,fit".
    const QString layout = skin.WriteLayout(
        QStringLiteral("step.xml"),
        test::WizardSkin::CommandLayout({QStringLiteral("NEXT"), QStringLiteral("Skip"), QStringLiteral("other")},
                                        QStringLiteral("<commandButton name=\"btnZoom\" command=\"Zoom\" parameter=\"2\""
                                                       " parameter2=\"fit\" image=\"@test[0,0]\"><position X=\"10\""
                                                       " Y=\"50\" width=\"40\" height=\"20\"/></commandButton>")));
    QWidget window;
    window.resize(400, 300);
    // The step is a child of a window that also lives on the stack. It is declared after the
    // window so that it is destroyed first and leaves the parent's child list; the other way round
    // the window would delete a stack object.
    Step step(layout, &window);
    step.Initialize();
    LoggingController first(QStringLiteral("a"));
    LoggingController second(QStringLiteral("b"));
    first.RegisterTask(&step);
    second.RegisterTask(&step);
    window.show();
    step.Activate();
    TSkinDriver driver(&step);
    struct Case
    {
        const char *button;
        QStringList first;
        QStringList second;
    };
    const Case cases[] = {
        {"btnNEXT", {QStringLiteral("a:next")}, {QStringLiteral("b:next")}}, // names ignore case
        {"btnZoom", {QStringLiteral("a:zoom 2,fit")}, {QStringLiteral("b:zoom 2,fit")}},
        {"btnSkip", {}, {}}, // no handler: nothing, no error
        {"btnother", {}, {}},
    };
    for (const Case &c : cases) {
        // Both logs start empty for each button, so an entry left from the previous press cannot
        // satisfy this case.
        first.Log.clear();
        second.Log.clear();
        ASSERT_TRUE(driver.Press(QString::fromLatin1(c.button)));
        EXPECT_EQ(first.Log, c.first) << c.button;
        EXPECT_EQ(second.Log, c.second) << c.button;
    }
    // Leaving one dispatcher must not disturb the other: the same press now reaches "a" alone.
    second.UnregisterTask(&step);
    first.Log.clear();
    second.Log.clear();
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNEXT")));
    EXPECT_EQ(first.Log, QStringList{QStringLiteral("a:next")});
    EXPECT_TRUE(second.Log.isEmpty());
}

TEST_F(PluginTask, ADeferredCommandRunsOnceAfterThirtyMillisecondsAndTheLastWins)
{
    LoggingController c(QStringLiteral("c"));
    // The repository argument may be null here because LoggingController ignores it.
    c.ExecuteCommand(nullptr, QStringLiteral("LOADPROJECT"), {QStringLiteral("first")});
    skin.Timers.Advance(20);
    // The second call replaces the first and starts the wait again. It comes at 20 ms, so it is
    // due at 50: at 49 nothing has run, although the first call would have been due at 30, and one
    // more millisecond logs "second" alone.
    c.ExecuteCommand(nullptr, QStringLiteral("loadProject"), {QStringLiteral("second")});
    EXPECT_TRUE(c.Log.isEmpty()) << "never at once";
    skin.Timers.Advance(29);
    EXPECT_TRUE(c.Log.isEmpty());
    skin.Timers.Advance(1);
    EXPECT_EQ(c.Log, QStringList{QStringLiteral("c:load second")});
    skin.Timers.Advance(100);
    EXPECT_EQ(c.Log.size(), 1) << "a one-shot";

    // A failing handler is forgotten all the same.
    c.Log.clear();
    c.ExecuteCommand(nullptr, QStringLiteral("loadProject"), {QStringLiteral("fail")});
    // The handler's exception passes out through the timer to whoever advances the clock.
    EXPECT_THROW(skin.Timers.Advance(30), std::exception);
    EXPECT_FALSE(c.HasDeferredCommand());
    // Calling the timer method by hand with nothing pending must do nothing, so the log still
    // holds the one failed run.
    c.DeferredCommandTimer();
    EXPECT_EQ(c.Log, QStringList{QStringLiteral("c:load fail")});
}

TEST_F(PluginTask, CommandStatesAcrossFrames)
{
    const QString layout = skin.WriteLayout(QStringLiteral("save.xml"),
                                            test::WizardSkin::CommandLayout({QStringLiteral("save")}));
    Step one(layout);
    Step two(layout);
    one.Initialize();
    two.Initialize();
    TFraPluginCommandDispatcher d;
    EXPECT_EQ(d.GetCommandState(QStringLiteral("save")), 0) << "no frame";
    d.RegisterTask(&one);
    d.RegisterTask(&two);

    // One call on the dispatcher changes the button in both registered frames, which is why each
    // frame is asked separately.
    d.SetCommandEnabled(QStringLiteral("save"), false);
    EXPECT_EQ(one.GetCommandState(QStringLiteral("save")), csDisabled);
    EXPECT_EQ(two.GetCommandState(QStringLiteral("SAVE")), csDisabled);
    // Making a command visible also ends the disabled state set above: the result is csNormal, not
    // csDisabled.
    d.SetCommandVisible(QStringLiteral("save"), true);
    EXPECT_EQ(d.GetCommandState(QStringLiteral("save")), csNormal);

    struct Case
    {
        int first;
        int second;
        int expected;
    };
    // Reading across frames yields one answer. A normal first frame does not mask a disabled
    // second one, and a hidden first frame is not overruled by a disabled second one.
    const Case cases[] = {{csNormal, csDisabled, csDisabled}, {csHidden, csDisabled, csHidden},
                          {csNormal, csNormal, csNormal}};
    for (const Case &c : cases) {
        one.SetCommandState(QStringLiteral("save"), c.first);
        two.SetCommandState(QStringLiteral("save"), c.second);
        EXPECT_EQ(d.GetCommandState(QStringLiteral("save")), c.expected) << c.first << "," << c.second;
    }
    d.SetCommandCustomState(QStringLiteral("save"), QStringLiteral("busy"));
    // The second frame's button is inspected, which shows that the custom state went beyond the
    // first registered frame.
    const auto *button = dynamic_cast<TSkinGuiButton *>(two.PaintBox()->FindControl(QStringLiteral("btnsave")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetCustomState(), QStringLiteral("busy"));
}

TEST_F(PluginTask, VisibilityOfACommandIsTheLastFramesCondition)
{
    // The condition reads the plug-in's id, which every step's variables carry.
    TFraPluginTask::SetPluginIdProvider([] { return QStringLiteral("kalender"); });
    const auto layoutWith = [this](const char *file, const char *condition) {
        return skin.WriteLayout(QString::fromLatin1(file),
                                QStringLiteral("<skin><fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>"
                                               "<ressources><map name=\"test\" file=\"test.png\"/></ressources><elements>"
                                               "<commandButton name=\"btnHelp\" command=\"help\" image=\"@test[0,0]\""
                                               " visible=\"%1\"><position X=\"0\" Y=\"0\" width=\"40\" height=\"20\"/>"
                                               "</commandButton></elements></skin>")
                                    .arg(QString::fromLatin1(condition)));
    };
    // Both layouts bind the same command and differ only in the condition: with the id "kalender"
    // the first one holds and the second fails.
    Step shown(layoutWith("shown.xml", "{PLUGINID}=kalender"));
    Step hidden(layoutWith("hidden.xml", "{PLUGINID}=fotobuch"));
    shown.Initialize();
    hidden.Initialize();
    struct Case
    {
        std::vector<Step *> frames;
        bool visible;
    };
    // The two orders of the same pair give opposite results, so registration order decides and not
    // a vote among the frames. Without a frame the answer is true.
    const Case cases[] = {{{}, true}, {{&hidden, &shown}, true}, {{&shown, &hidden}, false}, {{&hidden}, false}};
    for (const Case &c : cases) {
        // A new dispatcher for each case keeps registrations from piling up, and it goes away
        // while the frames still exist.
        TFraPluginCommandDispatcher d;
        for (Step *s : c.frames)
            d.RegisterTask(s);
        EXPECT_EQ(d.IsCommandVisible(QStringLiteral("HELP")), c.visible) << c.frames.size();
        EXPECT_TRUE(d.IsCommandVisible(QStringLiteral("unbound"))) << "no button: the default";
    }
    // The provider is static and would otherwise outlive this test and supply its id to later
    // ones.
    TFraPluginTask::SetPluginIdProvider(nullptr);
}

TEST_F(PluginTask, ALayoutThatDoesNotLoadIsReportedAsInitSkin)
{
    Step step(QStringLiteral("missing.xml"));
    try {
        step.Initialize();
        FAIL() << "no error";
    } catch (const ApplicationException &e) {
        // The outer message names the class and the method; the cause, with the file name, travels
        // as an inner message.
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("TFraTestStep.InitSkin: Error loading skin"));
        // This must be an ASSERT, since front() on an empty list is undefined.
        ASSERT_FALSE(e.InnerMessages().empty());
        EXPECT_TRUE(e.InnerMessages().front().message.contains(QStringLiteral("missing.xml")));
    }
}

TEST_F(PluginTask, ActivateAndDeactivateSwapTheSkinAndShowTheStep)
{
    const QString layout = skin.WriteLayout(QStringLiteral("step.xml"),
                                            test::WizardSkin::CommandLayout({QStringLiteral("next")}));
    QWidget parent; // neither a form of ours nor a frame
    parent.resize(400, 300);
    parent.show();
    Step step(layout, &parent);
    step.Initialize();
    step.Activate();
    EXPECT_TRUE(step.isVisible());
    EXPECT_EQ(parent.palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33)) << "the skin's background colour";
    EXPECT_FALSE(step.PaintBox()->Buffer().isNull());
    EXPECT_EQ(step.PaintBox()->geometry(), step.rect());
    step.Deactivate();
    EXPECT_FALSE(step.isVisible());
    // Leaving the step drops the painted buffer as well as hiding it, so Activate has to build it
    // again.
    EXPECT_TRUE(step.PaintBox()->Buffer().isNull());

    // The size changes while the step is hidden. After Activate and UpdateSize both the paint box
    // and its buffer must have the new size, not the 400 by 300 of the first activation.
    step.resize(500, 350);
    step.Activate();
    step.UpdateSize();
    EXPECT_EQ(step.PaintBox()->geometry(), QRect(0, 0, 500, 350));
    EXPECT_EQ(step.PaintBox()->Buffer().size(), QSize(500, 350));
}

TEST_F(PluginTask, AFrameThatGoesFirstLeavesItsDispatchers)
{
    TFraPluginCommandDispatcher d;
    {
        // The inner scope destroys the step before its dispatcher, the reverse of the tests above.
        // Initialize is not called, so the layout file need not exist.
        Step step(QStringLiteral("none.xml"));
        d.RegisterTask(&step);
        // Registering twice must leave a single entry on both sides; a duplicate could survive the
        // removal that the step's destruction triggers.
        d.RegisterTask(&step);
        EXPECT_EQ(d.Frames().size(), 1u);
        EXPECT_EQ(step.Dispatchers().size(), 1u);
    }
    EXPECT_TRUE(d.Frames().empty());
    d.SetCommandEnabled(QStringLiteral("next"), false); // reaches no freed frame
}

}  // namespace tst_fraplugintask
