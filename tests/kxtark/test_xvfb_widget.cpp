// The Qt widget host on a real display under xvfb-run.
#include "tark/qt/tark_qt_widget.h"

#include "tark/qt/tark_qt_canvas.h"
#include "tark/tark_host.h"

#include "tark_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tark;

namespace {

// Records what reaches the view and paints horizontal bands 100 units high.
class BandView : public View {
public:
    // One string for each event in order of arrival, so a test can compare the whole sequence at
    // once. The last number is the modifiers: 1 for Shift, 2 for Control, 3 for both.
    std::vector<std::string> log;

    bool key_down(Input::Key k, int m) override
    {
        log.push_back("down " + std::to_string(k) + " " + std::to_string(m));
        // The base handler still runs, but its answer is dropped and the key always counts as
        // handled.
        return View::key_down(k, m) || true;
    }
    bool key_up(Input::Key k, int m) override
    {
        log.push_back("up " + std::to_string(k) + " " + std::to_string(m));
        return true;
    }
    bool enter_char(char c) override
    {
        log.push_back(std::string("char ") + c);
        return true;
    }
    bool mouse_down(Point p, int m, bool dbl) override
    {
        log.push_back("mouse " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(m) +
                      (dbl ? " double" : ""));
        return true;
    }
    void on_draw(Canvas* c, bool) override
    {
        // The bands end at 20 * 100 = 2000 units, so what lies below or beside them has to be
        // cleared.
        erase(c);
        for (int k = 0; k < 20; ++k)
            c->fill_rect(Rect(k * 100, 0, k * 100 + 100, 1000), Brush(Brush::solid, band(k)));
    }
    // Red carries the band number in steps of 12, which band_at divides out again. The last band
    // has 19 * 12 = 228, so the factor can't grow past 13 without overflowing the byte.
    static Color band(int k) { return Color(uint8_t(k * 12), uint8_t(255 - k * 12), 128); }
};

// The band showing at the widget's pixel row y.
int band_at(QWidget* w, int y)
{
    // Renders the widget afresh into an image, so the result does not depend on other windows
    // covering it.
    QImage const img = w->grab().toImage();
    QColor const c(img.pixel(10, y));
    // Band 5 has a red of 60, and 60 / 12 gives 5 again. This needs exact colours, so column 10
    // must lie inside a band.
    return c.red() / 12;
}

// A band view staged on a widget W (a QTarkWidget or a QTarkScrollView),
// given the scene when it has a bottom, resized to width × height when width
// is positive, and shown.
template <class W>
struct Staged {
    explicit Staged(int width = 0, int height = 0, Extension const& scene = Extension())
    {
        widget.setupStage(nullptr, &view);
        if (scene.bottom > 0)
            view.set_scene_extension(scene);
        if (width > 0)
            widget.resize(width, height);
        widget.show();
    }
    // Must stay the first member: members are initialised in order of declaration, and a
    // QApplication has to exist before the widget is constructed. The comma expression makes the
    // call and yields true.
    bool started = (TarkTest::app(), true);
    W widget;
    BandView view;
};

// sendEvent delivers directly, without the event queue, so the log is complete on return. A count
// above 1 marks the event as an auto-repeat.
void send_key(QWidget* w, int key, Qt::KeyboardModifiers m, QString const& text, int count = 1)
{
    QKeyEvent press(QEvent::KeyPress, key, m, text, count > 1, ushort(count));
    QApplication::sendEvent(w, &press);
}

} // namespace

TEST(XvfbWidget, KeysAndButtonsReachTheView)
{
    Staged<QTarkWidget> stage(200, 100);
    QTarkWidget& w = stage.widget;
    BandView& v = stage.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    send_key(&w, Qt::Key_A, Qt::ShiftModifier, "A");
    // The text of this key is a control character, and the expected log has no char entry for it.
    send_key(&w, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
    send_key(&w, Qt::Key_Plus, Qt::NoModifier, "+");
    send_key(&w, Qt::Key_Comma, Qt::NoModifier, ",");
    send_key(&w, Qt::Key_Menu, Qt::NoModifier, "");
    send_key(&w, Qt::Key_Alt, Qt::AltModifier, "");
    send_key(&w, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, "");
    // A repeat count of 3 gives three key downs but one char entry, since the text holds a single
    // x.
    send_key(&w, Qt::Key_X, Qt::NoModifier, "x", 3);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::ControlModifier, "");
    QApplication::sendEvent(&w, &release);
    // The comma reaches the view as a character only, while plus arrives both as key 107 and as a
    // character. Menu and Alt together leave one entry, "down 18 0".
    EXPECT_EQ(v.log, (std::vector<std::string>{"down 65 1", "char A", "down 46 0", "down 107 0", "char +",
                                               "char ,", "down 18 0", "down 116 3", "down 88 0", "down 88 0",
                                               "down 88 0", "char x", "up 66 2"}));
    v.log.clear();

    // Only the left button is passed on to the view.
    QTest::mouseClick(&w, Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_TRUE(v.log.empty());
    QTest::mousePress(&w, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 6));
    EXPECT_EQ(v.log, (std::vector<std::string>{"mouse 5,6 2"}));
}

TEST(XvfbWidget, EventsBeforeBindingAreIgnored)
{
    TarkTest::app();
    // No setupStage here, so the key, the click and the repaint all arrive while the widget has no
    // view.
    QTarkWidget w;
    w.resize(50, 50);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    send_key(&w, Qt::Key_A, Qt::NoModifier, "a");
    QTest::mouseClick(&w, Qt::LeftButton);
    // Unlike update(), this paints at once, before the test goes on.
    w.repaint();
    EXPECT_EQ(w.getView(), nullptr);
}

TEST(XvfbWidget, ScrollViewScrollsByBarsWheelAndPageDown)
{
    Staged<QTarkScrollView> stage(300, 220, Extension(0, 0, 2000, 1000));
    QTarkScrollView& sv = stage.widget;
    BandView& v = stage.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sv));
    QTarkWidget* w = sv.tarkWidget();
    QScrollBar* vb = sv.verticalBar();
    int const h = w->height();
    // The checks below read pixels around row 100, which a lower widget would not have.
    ASSERT_GT(h, 100);
    EXPECT_EQ(vb->minimum(), 0);
    // The range reaches 20 units past the scene's bottom of 2000. A widget 200 high would give a
    // maximum of 1820.
    EXPECT_EQ(vb->maximum(), 2020 - h);
    EXPECT_EQ(vb->pageStep(), h);
    EXPECT_EQ(band_at(w, 5), 0);

    vb->setValue(500); // the bar
    QApplication::processEvents();
    EXPECT_EQ(v.viewport().top, 500);
    EXPECT_EQ(band_at(w, 5), 5);
    // The border between bands 5 and 6 is at unit 600. With the top at 500, row 99 shows unit 599
    // and row 101 shows unit 601.
    EXPECT_EQ(band_at(w, 99), 5);
    EXPECT_EQ(band_at(w, 101), 6);

    // Qt counts 120 for one notch of a common wheel, so -240 is two notches. Each moves the view
    // by 12 units, from 500 to 524.
    QWheelEvent wheel(QPointF(20, 20), w->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel); // two lines down
    QApplication::processEvents();
    EXPECT_EQ(v.viewport().top, 524);
    EXPECT_EQ(vb->value(), 524);

    w->setFocus();
    QTest::keyClick(w, Qt::Key_PageDown); // half a page
    QApplication::processEvents();
    // Integer division: a height of 205 moves the view by 102, to 626, and the top row then shows
    // band 6.
    EXPECT_EQ(v.viewport().top, 524 + h / 2);
    EXPECT_EQ(band_at(w, 0), (524 + h / 2) / 100);
    if (qEnvironmentVariableIsSet("KXTARK_SCREENSHOT")) // for looking at it
        sv.grab().save(QString::fromLocal8Bit(qgetenv("KXTARK_SCREENSHOT")));

    vb->setValue(100000); // clamped to the end
    QApplication::processEvents();
    // The scroll bar limits the value to 2020 - h, which puts the lower edge of the viewport at
    // 2020.
    EXPECT_EQ(v.viewport().bottom, 2020);

    // A scene that fits: no page to step.
    v.set_scene_extension(Extension(0, 0, 50, 50));
    EXPECT_EQ(vb->pageStep(), 0);
    EXPECT_EQ(sv.horizontalBar()->pageStep(), 0);
    EXPECT_EQ(vb->value(), vb->minimum());
}

TEST(XvfbWidget, MessageOverWidgetIsPlainInformation)
{
    Staged<QTarkWidget> stage;
    QTarkWidget& w = stage.widget;
    BandView& v = stage.view;
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QWidget* parent = nullptr;
    // Runs while Message waits below. It looks for the box just once, and accepts it so that
    // Message can return. The parent has to be read here, while the box still exists.
    QTimer::singleShot(100, [&]() {
        QWidget* box = QApplication::activeModalWidget();
        if (auto* mb = qobject_cast<QMessageBox*>(box)) {
            title = mb->windowTitle();
            text = mb->text();
            format = mb->textFormat();
            parent = mb->parentWidget();
            mb->accept();
        }
    });
    Message(&v, "a < b", "Note", 0);
    EXPECT_EQ(title, "Note");
    EXPECT_EQ(text, "a < b");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(parent, &w);
}

TEST(XvfbWidget, ResizeClampsViewportToTheScene)
{
    Staged<QTarkScrollView> stage(200, 200, Extension(0, 0, 600, 400));
    QTarkScrollView& sv = stage.widget;
    BandView& v = stage.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sv));
    sv.verticalBar()->setValue(400);
    QApplication::processEvents();
    int const top = v.viewport().top;
    EXPECT_GT(top, 300);
    // Growing past the scene's bottom pulls the top up, never above 0.
    sv.resize(200, 500);
    QApplication::processEvents();
    // The resize lines the viewport up with the scene's own bottom at 600, without the 20 extra
    // units the scroll bar allows: a height of 480 would give a top of 120.
    EXPECT_EQ(v.viewport().top, 600 - sv.tarkWidget()->height());
    sv.resize(200, 900);
    QApplication::processEvents();
    // A widget higher than the scene would need a negative top, so the top stops at 0 and there is
    // no page left to step.
    EXPECT_EQ(v.viewport().top, 0);
    EXPECT_EQ(sv.verticalBar()->pageStep(), 0);
}

TEST(XvfbWidget, DoubleClickArrivesAsSecondPress)
{
    Staged<QTarkWidget> stage(100, 100);
    QTarkWidget& w = stage.widget;
    BandView& v = stage.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
    // Calling back() on an empty log would be undefined, hence the assertion. The plain press that
    // precedes the double one is not checked.
    ASSERT_FALSE(v.log.empty());
    EXPECT_EQ(v.log.back(), "mouse 7,8 0 double");
}
