// The animation time slider and the main window's tool-bar entry for it.
#include "shell_test.h"
#include "window_test.h"

#include "mainwindow.h"
#include "animationslider.h"
#include "uicore/command.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The thumb's centre at position p, from the style.
QPoint thumbAt(QSlider& s, int p)
{
    // initFrom() fills in the general widget state only, so the slider's own fields are set by
    // hand. The position is a parameter, which lets the test find where the thumb will be before
    // it has moved there.
    QStyleOptionSlider opt;
    opt.initFrom(&s);
    opt.orientation = s.orientation();
    opt.minimum = s.minimum();
    opt.maximum = s.maximum();
    opt.sliderPosition = p;
    opt.sliderValue = p;
    return s.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &s).center();
}

} // namespace

TEST(AnimationTimeSlider, StartsDisabledOverTenThousandSteps)
{
    AnimationTimeSlider s;
    EXPECT_FALSE(s.isEnabled());
    EXPECT_EQ(s.orientation(), Qt::Horizontal);
    EXPECT_EQ(s.minimum(), 0);
    EXPECT_EQ(s.maximum(), 10000);
    EXPECT_EQ(s.pageStep(), 1000);
    EXPECT_EQ(s.singleStep(), 100);
    EXPECT_TRUE(s.hasTracking());
    EXPECT_EQ(s.statusTip(), "Changes the current animation time");
    // Running before any valid range leaves it disabled, and time input is
    // ignored.
    QSignalSpy spy(&s, &AnimationTimeSlider::animationTimeChanged);
    s.setAnimationRunning(false);
    EXPECT_FALSE(s.isEnabled());
    s.setAnimationTime(1);
    s.setValue(300);
    EXPECT_EQ(spy.count(), 0);
}

TEST(AnimationTimeSlider, TimesSetPositionsSilentlyAndMovesEmitTimes)
{
    AnimationTimeSlider s;
    QSignalSpy spy(&s, &AnimationTimeSlider::animationTimeChanged);
    s.setAnimationTimeRange(0, 2);
    EXPECT_TRUE(s.isEnabled());
    // A position is the time's share of the range times 10000, kept between 0 and 10000. In the
    // range 0 to 2, 0.5 gives 2500, 3 is held at 10000, -1 at 0, and 1e-5 gives 0.05, which ends
    // as 0.
    struct Case {
        double t;
        int p;
    } const cases[] = {{1, 5000}, {3, 10000}, {-1, 0}, {0.5, 2500}, {2, 10000}, {1e-5, 0}};
    for (const Case& c : cases) {
        s.setAnimationTime(c.t);
        EXPECT_EQ(s.value(), c.p) << c.t;
        EXPECT_EQ(s.sliderPosition(), c.p) << c.t;
    }
    // Setting a time moves the thumb without a signal, so a running animation that drives the
    // slider is not taken for a user's move.
    EXPECT_EQ(spy.count(), 0);
    // Blocking signals from outside survives.
    s.blockSignals(true);
    s.setAnimationTime(1);
    EXPECT_TRUE(s.signalsBlocked());
    s.blockSignals(false);

    s.setAnimationTimeRange(1, 3);
    // Moving the slider does emit: a quarter of the range 1 to 3 is 1 + 0.25 * 2 = 1.5.
    s.setValue(2500);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy[0][0].toDouble(), 1.5);
}

TEST(AnimationTimeSlider, EmptyRangeDisablesButKeepsTheOldRange)
{
    AnimationTimeSlider s;
    s.setAnimationTimeRange(1, 3);
    s.setAnimationRunning(true);
    EXPECT_FALSE(s.isEnabled());
    s.setAnimationRunning(false);
    EXPECT_TRUE(s.isEnabled());
    // A range without length is refused as a new range but still disables the slider.
    s.setAnimationTimeRange(5, 5);
    EXPECT_FALSE(s.isEnabled());
    EXPECT_EQ(s.rangeBegin(), 1);
    EXPECT_EQ(s.rangeEnd(), 3);
    // The range 1 to 3 is still stored, so the end of a run enables the slider again. Time 2 lies
    // in its middle and gives position 5000.
    s.setAnimationRunning(false);
    EXPECT_TRUE(s.isEnabled());
    s.setAnimationTime(2);
    EXPECT_EQ(s.value(), 5000);
    // A range that ends before it begins counts as empty too.
    s.setAnimationTimeRange(4, 2);
    EXPECT_FALSE(s.isEnabled());
}

TEST(XvfbAnimationSlider, WindowShowsTheSliderAndFollowsTheDrag)
{
    TestWindow w(fixture("ui_animation.xml"), QStringLiteral("/test/ui_animation.xml"));
    w.readUIFile();
    AnimationTimeSlider* s = w.animationTimeSlider();
    ASSERT_NE(s, nullptr);
    // The second entry was ignored.
    EXPECT_EQ(w.findChildren<AnimationTimeSlider*>().size(), 1);
    auto* bar = qobject_cast<ToolBar*>(s->parentWidget());
    ASSERT_NE(bar, nullptr);

    QSignalSpy spy(&w, &MainWindow::animationTimeChanged);
    w.setUIMode(kUIAnimated | kUIPlot2D);
    w.resize(500, 200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(s->isVisible());
    // The slider is shown but stays disabled until the window passes on a first range.
    EXPECT_FALSE(s->isEnabled());

    w.setAnimationTimeRange(0, 2);
    w.setAnimationTime(0.5);
    EXPECT_EQ(s->value(), 2500);
    // Times set through the window are as silent as those set on the slider itself.
    EXPECT_EQ(spy.count(), 0);
    w.setAnimationRunning(true);
    EXPECT_FALSE(s->isEnabled());
    w.setAnimationRunning(false);
    ASSERT_TRUE(s->isEnabled());
    // A fixed width keeps the length of the drag independent of the window's layout.
    s->resize(200, s->height());
    QApplication::processEvents();

    // A user drags the thumb from a quarter to the right end.
    const QPoint from = thumbAt(*s, 2500), to = thumbAt(*s, 10000) + QPoint(20, 0);
    // Pressing on the centre of the thumb takes hold of it without moving it, so the tip shows the
    // current time. Position 2500 in the range 0 to 2 is 0.5, padded to eight characters.
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(QToolTip::text(), "<tt>     0.5 sec </tt>");
    for (int i = 1; i <= 8; ++i) {
        // Each move carries the held left button, as in a real drag. The eighth step reaches the
        // end point, which lies 20 pixels beyond the thumb's last position, so the slider is sure
        // to meet its maximum.
        QMouseEvent move(QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &move);
        QTest::qWait(5);
    }
    if (const char* dir = std::getenv("KXSHELL_KEEP_OUTPUT"))
        w.grab().save(QString::fromUtf8(dir) + "/slider.png");
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, to);
    // Tracking is on, so times arrive during the drag and not just at its end. Several moves may
    // share a signal, hence a lower limit instead of a fixed count.
    ASSERT_GE(spy.count(), 3);
    // Lies below the start of the range, so the first time passes the check for rising order.
    double last = -1;
    for (const QList<QVariant>& args : spy) {
        EXPECT_GE(args[0].toDouble(), last);
        last = args[0].toDouble();
    }
    EXPECT_EQ(last, 2.0);
    EXPECT_EQ(s->value(), 10000);
    EXPECT_EQ(QToolTip::text(), "<tt>       2 sec </tt>");
    QToolTip::hideText();
}
