// The plot views' base over a real 2D view: command states, starting and
// stopping, styles, the stored speed, the time dialog and the query tips.
#include "view_test.h"

#include "plot/plot_canvas.h"
#include "plot/plot_tokens.h"
#include "uicore/command.h"

#include <QSettings>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <cmath>

using namespace LumoTest;
using R2dTest::Stage;
using R2dTest::canvasXml;

namespace {

// Builds a one-scene canvas with a time range. The bounds are spliced in as text, and a null style
// leaves the AnimationStyle attribute out altogether, which is not the same as an empty one. For
// example, animated("Loop") gives a 100 by 50 canvas that loops over the times 1 to 10.
std::string animated(const char* style, const char* begin = "1", const char* end = "10")
{
    std::string attrs = "Width=\"100\" Height=\"50\"";
    if (style)
        attrs += std::string(" AnimationStyle=\"") + style + "\"";
    return canvasXml(attrs, 1,
                     std::string("<TimeRange TimeBegin=\"") + begin + "\" TimeEnd=\"" + end +
                         "\"></TimeRange>");
}

const std::string kPlain = canvasXml("Width=\"100\" Height=\"50\"", 1);

// A view of the tests bound to a stage's 2D view and document.
struct Bound {
    // Only links the view to the stage; each test calls attach itself, so it can store a speed or
    // prepare the clock first. The stage is declared before the view and is therefore built first
    // and destroyed last, which keeps the view's two pointers valid for its whole life.
    explicit Bound(const std::string& xml) : stage(xml)
    {
        view.document = stage.view.document();
        view.control = &stage.view;
    }
    // The body of a destructor runs before the members go, so the view leaves while its document
    // and control still exist. Some tests never attach, so detach has to cope with that too.
    ~Bound() { view.detach(); }
    Stage<> stage;
    TestView view;
};

struct Commands {
    Commands()
    {
        for (Command* c : {&start, &stop, &begin, &end, &prev, &next, &setTime, &runOnce, &loop,
                           &backAndForth, &normal, &faster2, &slower8})
            c->setCheckable(true);
    }
    // Asks every state as a tool bar does: disable, then the state operation.
    void update(PlotViewMixin& m)
    {
        // Clearing both flags first means that whatever is set afterwards came from this update.
        // An operation that does nothing reads as disabled and unchecked, and no state carries
        // over from the previous round.
        auto ask = [](Command& c, auto fn) {
            c.setEnabled(false);
            c.setChecked(false);
            fn(c);
        };
        ask(start, [&](Command& c) { m.animationStartUpdate(c); });
        ask(stop, [&](Command& c) { m.animationStopUpdate(c); });
        ask(begin, [&](Command& c) { m.animationBeginUpdate(c); });
        ask(end, [&](Command& c) { m.animationEndUpdate(c); });
        ask(prev, [&](Command& c) { m.animationPreviousStepUpdate(c); });
        ask(next, [&](Command& c) { m.animationNextStepUpdate(c); });
        ask(setTime, [&](Command& c) { m.animationSetTimeUpdate(c); });
        ask(runOnce, [&](Command& c) { m.animationRunOnceUpdate(c); });
        ask(loop, [&](Command& c) { m.animationLoopUpdate(c); });
        ask(backAndForth, [&](Command& c) { m.animationBackAndForthUpdate(c); });
        ask(normal, [&](Command& c) { m.animationSpeedNormalUpdate(c); });
        ask(faster2, [&](Command& c) { m.animationSpeed2xFasterUpdate(c); });
        ask(slower8, [&](Command& c) { m.animationSpeed8xSlowerUpdate(c); });
    }
    Command start{nullptr}, stop{nullptr}, begin{nullptr}, end{nullptr}, prev{nullptr},
        next{nullptr}, setTime{nullptr}, runOnce{nullptr}, loop{nullptr}, backAndForth{nullptr},
        normal{nullptr}, faster2{nullptr}, slower8{nullptr};
};

// The speed is kept in eighths of normal: 8 is normal, 16 is twice as fast and 2 is a quarter. The
// setting outlives a test, so a test that depends on it stores its own value before attaching.
void storeSpeed(const QVariant& v)
{
    QSettings().setValue("plot/animspeed", v);
}

// A clock that is animated over one instant, which the 2D view never
// reports but another renderer may.
struct InstantClock : PlotDom::IAnimationControl {
    bool isAnimated() override { return true; }
    double beginTime() override { return 2; }
    double endTime() override { return 2; }
    double currentTime() override { return 2; }
    // Counts the call without moving the time, so a test can prove that the clock was never set.
    void setTime(double) override { ++sets; }
    void setNextStep() override {}
    void setPreviousStep() override {}
    bool isRunning() override { return running; }
    void startAnimation() override { running = true; }
    void stopAnimation() override { running = false; }
    void setAnimationSpeed(double s) override { speeds.push_back(s); }
    void observeAnimation(PlotDom::IAnimationObserver*) override {}
    void unobserveAnimation(PlotDom::IAnimationObserver*) override {}
    // Starts out running, so that a stop is visible as a change.
    bool running = true;
    int sets = 0;
    std::vector<double> speeds;
};

} // namespace

TEST(PlotViewMixin, NonAnimatedPlotKeepsOnlyTheSpeedCommands)
{
    // 16 eighths is double speed, which is why the 2x faster command is the checked one below.
    storeSpeed(16);
    Bound b(kPlain);
    b.view.attach();
    Commands c;
    c.update(b.view);
    for (Command* off : {&c.start, &c.stop, &c.begin, &c.end, &c.prev, &c.next, &c.setTime,
                         &c.runOnce, &c.loop, &c.backAndForth})
        EXPECT_FALSE(off->isEnabled()) << off;
    EXPECT_TRUE(c.normal.isEnabled() && c.faster2.isEnabled() && c.slower8.isEnabled());
    EXPECT_TRUE(c.faster2.isChecked());
    EXPECT_FALSE(c.normal.isChecked() || c.slower8.isChecked());
    EXPECT_TRUE(std::isnan(b.view.currentAnimationTime()));
    // Neither variable starts at zero, so the zeros checked below can only have been written by
    // the call.
    double begin = 7, end = 7;
    b.view.animationTimeRange(begin, end);
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 0);
    EXPECT_FALSE(b.view.isAnimationRunning());
    // Not animated: attaching announced no range and no running state.
    EXPECT_TRUE(b.view.events.empty());
}

TEST(PlotViewMixin, StartTwiceStartsThenStopsThroughTheObserver)
{
    storeSpeed(8);
    Bound b(animated("Loop"));
    b.view.attach();
    ASSERT_TRUE(b.view.isAnimated());
    // Attaching announces the range first and then the running state; the running and stopped
    // events below are checked without these two.
    EXPECT_EQ(b.view.events, (std::vector<std::string>{"range 1.000000 10.000000", "stopped"}));
    b.view.events.clear();

    Commands c;
    b.view.animationStart();
    EXPECT_TRUE(b.stage.view.isRunning());
    EXPECT_EQ(b.view.events, std::vector<std::string>{"running"});
    c.update(b.view);
    EXPECT_TRUE(c.start.isChecked());
    EXPECT_TRUE(c.stop.isEnabled());
    EXPECT_FALSE(c.begin.isEnabled() || c.next.isEnabled() || c.setTime.isEnabled());

    // Starting works as a toggle: on a running clock the same command stops it, and the view hears
    // of it as one more event.
    b.view.animationStart();
    EXPECT_FALSE(b.stage.view.isRunning());
    EXPECT_EQ(b.view.events, (std::vector<std::string>{"running", "stopped"}));
    c.update(b.view);
    EXPECT_FALSE(c.start.isChecked());
    EXPECT_TRUE(c.start.isEnabled() && c.begin.isEnabled() && c.next.isEnabled());

    // Stepping moves the real clock; times reach the view's signal.
    b.view.animationEnd();
    EXPECT_EQ(b.view.currentAnimationTime(), 10);
    b.view.animationBegin();
    EXPECT_EQ(b.view.currentAnimationTime(), 1);
    EXPECT_EQ(b.view.times.back(), 1);
    b.view.setAnimationTime(4.5);
    EXPECT_EQ(b.view.currentAnimationTime(), 4.5);
}

TEST(PlotViewMixin, SetupTakesTheDocumentTimeAndPlaysAutomatically)
{
    const std::string range = "<TimeRange TimeBegin=\"1\" TimeEnd=\"10\"></TimeRange>";
    {
        Bound b(canvasXml("Width=\"100\" Height=\"50\" InitialTime=\"2.5\"", 1, range));
        b.view.attach();
        // The clock is set going first so that the setup has something to stop. Without AutoPlay
        // it ends stopped at InitialTime, 2.5.
        b.stage.view.startAnimation();
        b.view.setupAnimation();
        EXPECT_FALSE(b.stage.view.isRunning());
        EXPECT_EQ(b.view.currentAnimationTime(), 2.5);
    }
    // With both times given, CurrentTime wins: the clock stands at 4 and not at 2.5. AutoPlay then
    // leaves it running.
    Bound b(canvasXml("Width=\"100\" Height=\"50\" InitialTime=\"2.5\" CurrentTime=\"4\" AutoPlay=\"1\"",
                      1, range));
    b.view.attach();
    b.view.setupAnimation();
    EXPECT_TRUE(b.stage.view.isRunning());
    EXPECT_EQ(b.view.currentAnimationTime(), 4);
    EXPECT_EQ(b.view.events.back(), "running");
    b.view.stopAnimation();
    EXPECT_FALSE(b.view.isAnimationRunning());
    EXPECT_EQ(b.view.events.back(), "stopped");
    // Without a document only the reset runs, which needs an animation.
    TestView alone;
    alone.setupAnimation();
    EXPECT_EQ(alone.commandStates, 0);
}

TEST(PlotViewMixin, StylesWriteTheCanvasAndNoCanvasShowsRunOnce)
{
    {
        Bound b(animated(nullptr));
        Commands c;
        c.update(b.view);
        EXPECT_TRUE(c.runOnce.isEnabled());
        // The three flags add up as integers, so a sum of 1 means exactly one style is checked
        // even though the canvas names none.
        EXPECT_EQ(c.runOnce.isChecked() + c.loop.isChecked() + c.backAndForth.isChecked(), 1);
        b.view.animationBackAndForth();
        c.update(b.view);
        EXPECT_TRUE(c.backAndForth.isChecked());
        EXPECT_EQ(b.view.domCanvas()->getAnimationStyle(), PlotDom::tok_BackAndForth);
    }
    // Empty XML leaves the document without a canvas. Choosing a style then has nowhere to write
    // and must not announce a state change, while the update still shows run once as checked but
    // disabled.
    Bound none("");
    EXPECT_EQ(none.view.domCanvas(), nullptr);
    const int before = none.view.commandStates;
    none.view.animationLoop();
    EXPECT_EQ(none.view.commandStates, before);
    Commands c;
    c.update(none.view);
    EXPECT_TRUE(c.runOnce.isChecked());
    EXPECT_FALSE(c.runOnce.isEnabled());
    EXPECT_FALSE(c.loop.isChecked());
}

TEST(PlotViewMixin, SpeedWithoutControlIsStoredAndUsedByTheNextAttach)
{
    // Starts from normal, so the 2 found later can only come from the slower command: 8 / 4 = 2.
    storeSpeed(8);
    {
        TestView alone;
        alone.animationSpeed4xSlower();
        Commands c;
        c.update(alone);
        EXPECT_EQ(alone.animationSpeed(), 2);
        EXPECT_TRUE(c.normal.isEnabled());
        // 2 is not the normal 8, so the command is offered but not checked.
        EXPECT_FALSE(c.normal.isChecked());
        alone.detach();
    }
    // Read after the first view is gone: the speed has to pass through the settings to reach the
    // next view, since the two share nothing else.
    EXPECT_EQ(QSettings().value("plot/animspeed").toInt(), 2);
    Bound b(animated("Loop"));
    b.view.attach();
    EXPECT_EQ(b.view.animationSpeed(), 2);
}

TEST(PlotViewMixin, SpeedsReachTheControlInEighths)
{
    InstantClock clock;
    TestView v;
    v.control = &clock;
    v.animationSpeed8xSlower();
    v.animationSpeedNormal();
    v.animationSpeed2xFaster();
    v.animationSpeed8xFaster();
    v.animationSpeed4xSlower();
    // The eighths 1, 8, 16, 64 and 2 divided by 8. All are exact in binary, so comparing doubles
    // for equality is sound here.
    EXPECT_EQ(clock.speeds, (std::vector<double>{0.125, 1, 2, 8, 0.25}));
    EXPECT_EQ(v.commandStates, 5);
}

TEST(PlotViewMixin, StoredSpeedsThatWouldStallOrReverseReadAsNormal)
{
    // Zero would stall the clock and -4 would reverse it; the word "fast" converts to the integer
    // 0 and falls under the same rule. 3 matches no speed command yet is kept, so a stored value
    // need not be one the commands offer.
    struct Case {
        QVariant stored;
        int expected;
    } const cases[] = {{0, 8}, {-4, 8}, {QStringLiteral("fast"), 8}, {3, 3}, {64, 64}, {1, 1}};
    for (const Case& c : cases) {
        storeSpeed(c.stored);
        TestView v;
        v.attach();
        EXPECT_EQ(v.animationSpeed(), c.expected) << qPrintable(c.stored.toString());
    }
    // Puts the normal speed back, because the last case leaves 1 in the settings.
    storeSpeed(8);
}

TEST(PlotViewMixin, SetTimeWithAnEmptyRangeStopsButShowsNoDialog)
{
    int dialogs = 0;
    // Rejecting a dialog that does appear lets the test fail on the count instead of hanging in a
    // modal loop.
    ModalWatcher watcher([&](QWidget* w) {
        ++dialogs;
        static_cast<QDialog*>(w)->reject();
    });
    InstantClock clock;
    TestView v;
    v.control = &clock;
    v.animationSetTime();
    // Gives the event loop time to bring up a dialog that was only queued, so the zero count means
    // something.
    QTest::qWait(100);
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(clock.running);
    EXPECT_EQ(clock.sets, 0);
    EXPECT_EQ(v.commandStates, 1);
}

TEST(XvfbPlotViewMixin, SetTimeAsksTheDialogAndSetsTheClock)
{
    Bound b(animated("Loop"));
    b.view.attach();
    b.view.widget.show();
    b.stage.view.setTime(3);
    QString shown;
    // Installed before the command, because the dialog has to be answered while animationSetTime
    // is still waiting for it. The callback may see other widgets or come again; once shown holds
    // the dialog's first text, later calls do nothing.
    ModalWatcher watcher([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QDialog*>(w)) {
            auto* edit = dlg->findChild<QLineEdit*>();
            if (!edit || !shown.isEmpty())
                return;
            shown = edit->text();
            edit->setText("7.25");
            // Takes the first button found in the dialog, so the test relies on that one accepting
            // the value.
            dlg->findChild<QPushButton*>()->click();
        }
    });
    // The checks follow without any wait, so the call must return only once the dialog is closed
    // and the clock is set to 7.25, which lies within 1 to 10.
    b.view.animationSetTime();
    EXPECT_EQ(shown, "3");
    EXPECT_EQ(b.stage.view.currentTime(), 7.25);
}

TEST(XvfbPlotViewMixin, QueryTips)
{
    TestView v;
    v.widget.resize(200, 100);
    v.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.widget));
    v.queryPosition2dChanged(10, 10, 0.5, 150000);
    // 150000 turns into 1.5e+5 while 0.5 stays plain; the exponent has no leading zero, as in 1e-7
    // below.
    EXPECT_EQ(QToolTip::text(), "<tt> 0.5, 1.5e+5 </tt>");
    v.queryNoHit(12, 12);
    EXPECT_EQ(QToolTip::text(), "<tt> -, - </tt>");
    v.queryPosition3dChanged(10, 10, 1, -2.5, 1e-7);
    EXPECT_EQ(QToolTip::text(), "<tt> 1, -2.5, 1e-7 </tt>");
    v.queryStopped();
    // Stopping the query leaves the last tip standing, and as the tip belongs to the whole
    // application, the test hides it itself at the end.
    EXPECT_EQ(QToolTip::text(), "<tt> 1, -2.5, 1e-7 </tt>");
    QToolTip::hideText();
}
