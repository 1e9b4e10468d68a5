// Qt canvases: scroll bars, input events, resolutions, the clock, and real
// GL drawing, off screen through renderPixmap and in a shown window.
#include "canvas_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_qtimage.h"
#include "scene3d/scene3d_synth.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace VRS;

namespace {

// Records the events a canvas hands to its behaviours.
struct EventLog : BehaviorNode {
    // Storing the event in an SO handle keeps it available after dispatch has ended, so a test can
    // inspect it once sendEvent or scrollToX has returned.
    bool handleEvent(InputEvent* e) override {
        events.emplace_back(e);
        return false;
    }
    // Picks events by dynamic type and keeps their order of arrival. The pointers are borrowed
    // from the events list, so clearing that list makes them unusable.
    template <class T>
    std::vector<T*> of() const {
        std::vector<T*> out;
        for (auto& e : events)
            if (auto* t = dynamic_cast<T*>(e.get())) out.push_back(t);
        return out;
    }
    std::vector<int> configureCodes() const {
        std::vector<int> codes;
        for (auto* c : of<ConfigureEvent>()) codes.push_back(c->code());
        return codes;
    }
    std::vector<SO<InputEvent>> events;
};

// The log is allocated here and deleted nowhere in the tests, so use the returned pointer only
// while the canvas is alive.
EventLog* listen(Canvas* c) {
    auto* log = new EventLog;
    log->activate();
    c->append(static_cast<BehaviorNode*>(log));
    return log;
}

// Declare this before the widget that receives the bar pointers: locals are destroyed in reverse
// order, so the bars then outlive the widget.
struct Bars {
    QScrollBar h{Qt::Horizontal}, v{Qt::Vertical};
};

// The label goes into SCOPED_TRACE because the checks fail at lines shared by every caller, and
// the trace tells which case it was.
void expectBar(const QScrollBar& b, bool enabled, int maximum, int page, int value,
               const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(b.isEnabled(), enabled);
    EXPECT_EQ(b.maximum(), maximum);
    EXPECT_EQ(b.pageStep(), page);
    EXPECT_EQ(b.value(), value);
}

using Scene3dTest::ImageWidget;

// A red square over the middle of normalized device space.
SceneThing* redQuad(double x0, double x1, double y0, double y1) {
    // The corners run counterclockwise from (x0, y0), all at z = 0.
    auto* t = new SceneThing;
    t->append(new ShapeMaterialGL(Color(1, 0, 0, 1)));
    t->append(new PolygonSet(8, new Array<Vector>({Vector(x0, y0, 0), Vector(x1, y0, 0),
                                                   Vector(x1, y1, 0), Vector(x0, y1, 0)})));
    return t;
}

// Thresholds instead of exact values leave room for rounding in the drawing. The grey background,
// about 143 per channel, fails the red test at once.
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool isGrey(QRgb p) {
    // 0.56 of 255 is 142.8
    return std::abs(qRed(p) - 143) <= 3 && std::abs(qGreen(p) - 143) <= 3 &&
           std::abs(qBlue(p) - 143) <= 3;
}

using Scene3dTest::savePng;

}  // namespace

TEST(QtCanvas, ScrollBarsFollowCanvasArea) {
    Bars b;
    MQGLWidget w(&b.h, &b.v);
    MQtCanvas* c = w.canvas();
    EventLog* log = listen(c);
    w.resize(800, 600);
    // The widget is never shown, so Qt holds back its resize event, and the canvas has to be told
    // its viewport size by hand.
    c->resizeGL(800, 600);

    // An excess of up to 10 pixels is absorbed by widening the visible area to 810. At 811 the
    // excess is 11, and a bar with a single step appears.
    c->setCanvasSize(Area(0, 0, 810, 600));
    expectBar(b.h, false, 0, 0, 0, "10 px wider: no bar");
    EXPECT_EQ(c->visibleArea, Area(0, 0, 810, 600));
    c->setCanvasSize(Area(0, 0, 811, 600));
    expectBar(b.h, true, 1, 82, 0, "11 px wider: a bar");

    c->setCanvasSize(Area(0, 0, 2000, 600));
    // One bar step is ten canvas pixels: (2000 - 800) / 10 = 120 steps.
    expectBar(b.h, true, 120, 82, 0, "2000 in 800");
    log->events.clear();
    // Step 1000 would be pixel 10000, so the position is clamped to 2000 - 800 = 1200.
    c->scrollToX(1000);
    EXPECT_EQ(c->visibleArea.x, 1200);
    EXPECT_EQ(log->configureCodes(), std::vector<int>{4});
    c->scrollToX(1000);  // already there: no event
    // The log has not been cleared since the first scroll, so a second event would show up here as
    // another 4.
    EXPECT_EQ(log->configureCodes(), std::vector<int>{4});
    b.h.setValue(30);  // the bar drives the canvas through the widget's slot once set up
    c->updateScrollbars(800, 600);
    // Had the canvas followed the bar to 30, its x would be 300. It is still at 1200, and
    // updateScrollbars writes 1200 / 10 back.
    EXPECT_EQ(b.h.value(), 120);  // the bar shows where the canvas is

    c->setCanvasSize(Area(0, 0, 2000, 3000));
    // Fitting makes the whole canvas visible whatever the 800 x 600 viewport, which leaves nothing
    // to scroll in either direction.
    c->fitToViewport(true);
    expectBar(b.h, false, 0, 0, 0, "fitted, horizontal");
    expectBar(b.v, false, 0, 0, 0, "fitted, vertical");
    // A copy, not a reference, so that a change made by the scroll calls below would be noticed.
    const Area fitted = c->visibleArea;
    EXPECT_EQ(fitted, Area(0, 0, 2000, 3000));
    c->scrollToX(50);
    c->scrollToY(50);
    EXPECT_EQ(c->visibleArea, fitted);
}

TEST(QtCanvas, WithoutBarsTheVisibleAreaFollowsEveryResize) {
    Bars b;
    // A single bar counts as none: the visible area then takes the viewport size, and the 5000 x
    // 5000 canvas size has no influence on it.
    MQGLWidget onlyOne(&b.h, nullptr);
    MQtCanvas* c = onlyOne.canvas();
    c->setCanvasSize(Area(0, 0, 5000, 5000));
    for (auto size : {std::make_pair(300, 200), std::make_pair(640, 480)}) {
        c->resizeGL(size.first, size.second);
        EXPECT_EQ(c->visibleArea, Area(0, 0, size.first, size.second));
        EXPECT_EQ(c->width(), size.first);
    }
    c->scrollToX(10);  // no scrolling without both bars
    EXPECT_EQ(c->visibleArea.x, 0);
}

TEST(QtCanvas, QtInputBecomesLayerEvents) {
    MQGLWidget w;
    EventLog* log = listen(w.canvas());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 7), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // sendEvent delivers synchronously and does not take ownership, so events on the stack are
    // fine and the log is filled on return.
    QApplication::sendEvent(&w, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(9, 4), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier | Qt::ControlModifier);
    QApplication::sendEvent(&w, &move);
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
    QApplication::sendEvent(&w, &accented);
    QKeyEvent silent(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, QString());
    QApplication::sendEvent(&w, &silent);

    auto buttons = log->of<ButtonEvent>();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->button(), 1024);
    EXPECT_EQ(buttons[0]->change(), 1);
    EXPECT_EQ(buttons[0]->x(), 5);
    EXPECT_EQ(buttons[0]->y(), 7);
    auto moves = log->of<MotionEvent>();
    ASSERT_EQ(moves.size(), 1u);
    // Shift, Control and the held left button share one word. Shift contributes the 1, as the key
    // release below shows.
    EXPECT_EQ(moves[0]->modifiers(), 0x105u);
    // Motion is measured from the press at (5, 7): 9 - 5 = 4 and 4 - 7 = -3.
    EXPECT_EQ(moves[0]->relativeX(), 4);
    EXPECT_EQ(moves[0]->relativeY(), -3);
    auto keys = log->of<KeyEvent>();
    ASSERT_EQ(keys.size(), 2u);
    // The key is the Latin-1 byte of the text, sign-extended: 0xE9 is -23 as a signed char, and
    // 2^32 - 23 = 4294967273.
    EXPECT_EQ(keys[0]->key(), 4294967273u);
    EXPECT_EQ(keys[0]->change(), 1);
    // The key comes from the event's text, not from Qt's key code, so an event without text gives
    // 0 even for Key_A.
    EXPECT_EQ(keys[1]->key(), 0u);
    EXPECT_EQ(keys[1]->modifiers(), 1u);
    EXPECT_EQ(keys[1]->change(), 2);

    EXPECT_EQ(MQGLWidget::convertState(Qt::AltModifier, Qt::MiddleButton | Qt::RightButton),
              0x608u);
}

TEST(QtCanvas, ResolutionsAndClock) {
    ImageWidget w150(150);
    EXPECT_EQ(w150.canvas()->getDpiX(), 150);
    EXPECT_EQ(w150.canvas()->getDpiY(), 150);
    EXPECT_TRUE(w150.canvas()->isOffscreen());
    MQGLWidget screen;
    EXPECT_GT(screen.canvas()->getDpiY(), 0);
    EXPECT_EQ(screen.canvas()->getDpiX(), screen.canvas()->getDpiY());
    EXPECT_FALSE(screen.canvas()->isOffscreen());
    ASSERT_NE(gClock, nullptr);
    EXPECT_EQ(gClock->interval(), 10);
    EXPECT_NE(gClock->timerId(), 0);
    // A twip is 1/1440 inch, so a centimetre has 1440 / 2.54 = 566.93 of them, rounded here to
    // 567.
    EXPECT_EQ(MGLCanvas::twipsPerCm, 567.0);
}

TEST(QtCanvas, HiddenImageWidgetRendersItsRootOffScreen) {
    ImageWidget w(96);
    MQtCanvas* c = w.canvas();
    c->append(static_cast<SceneNode*>(redQuad(-0.5, 0.5, -0.5, 0.5)));

    // Not initialised yet: nothing is drawn and no engine exists.
    c->redisplay();
    EXPECT_EQ(c->redisplayCount(), 0);
    EXPECT_EQ(c->engine(), nullptr);
    EXPECT_EQ(c->getRenderResult(), 0);
    EXPECT_EQ(c->maxLights, 0);
    float unused[16];
    c->setFeedbackBuffer(unused, 16);  // no synthesizer yet: no effect

    // The first renderPixmap initialises the canvas, so the engine and the GL limits can only be
    // checked after it.
    QImage img = w.renderPixmap(64, 48).toImage();
    savePng(img, "qtcanvas_hidden.png");
    ASSERT_EQ(img.size(), QSize(64, 48));
    // The quad covers half of each axis: x from 16 to 48 and y from 12 to 36 in a 64 x 48 picture.
    // The centre lies inside, the two grey samples outside.
    EXPECT_TRUE(isRed(img.pixel(32, 24))) << std::hex << img.pixel(32, 24);
    EXPECT_TRUE(isGrey(img.pixel(3, 3))) << std::hex << img.pixel(3, 3);
    EXPECT_TRUE(isGrey(img.pixel(60, 44))) << std::hex << img.pixel(60, 44);
    EXPECT_TRUE(c->isInitialized());
    EXPECT_NE(c->engine(), nullptr);
    // OpenGL guarantees at least 8 lights and 6 clip planes, so these bounds hold with any driver.
    EXPECT_GE(c->maxLights, 8);
    EXPECT_GE(c->maxClipPlanes, 6);
    EXPECT_GT(c->maxViewportSize[0], 0);
    EXPECT_EQ(c->canvasArea, Area(0, 0, 64, 48));
    EXPECT_EQ(c->getClientSize(), Area(0, 0, 64, 48));

    // A second pixmap runs initializeGL again: still one engine, one synthesizer.
    QImage again = w.renderPixmap(64, 48).toImage();
    EXPECT_TRUE(isRed(again.pixel(32, 24)));
    EXPECT_EQ(c->engineCount(), 1u);
    EXPECT_EQ(c->sceneRootNode()->contentOf<Graph3D::MSynthesizerGL>().size(), 1u);
}

TEST(QtCanvas, FeedbackFrameCountsValues) {
    ImageWidget w(96);
    MQtCanvas* c = w.canvas();
    c->append(static_cast<SceneNode*>(redQuad(-0.5, 0.5, -0.5, 0.5)));
    // This frame is needed first: it creates the synthesizer, without which setFeedbackBuffer has
    // no effect.
    w.renderPixmap(32, 32);
    std::vector<float> buffer(4096, 0.f);
    c->setFeedbackBuffer(buffer.data(), int(buffer.size()));
    w.renderPixmap(32, 32);
    // The buffer is declared after the widget and dies before it, so it is detached here. The
    // result of the last frame stays readable.
    c->setFeedbackBuffer(nullptr, 0);
    // One quad: two triangles or one polygon of four 7-float vertices at least.
    EXPECT_GE(c->getRenderResult(), 2 + 4 * 7);
    // A polygon record is the token, a vertex count and the vertices, hence the 2 in the bound
    // above. Split into two triangles, the quad would give 2 * (2 + 3 * 7) = 46 values.
    EXPECT_EQ(int(buffer[0]), 0x703);  // GL_POLYGON_TOKEN
}

TEST(QtCanvas, ShownWindowScrollsItsPicture) {
    Bars b;
    MQGLWidget w(&b.h, &b.v);
    MQtCanvas* c = w.canvas();
    // The picture: 400 x 150 canvas pixels, a red band at x 250..290;
    // the projection follows the visible area.
    auto* view = new SceneView;
    auto* ortho = new Ortho(0, 200, 0, 150, -1, 1);
    view->setProjection(ortho);
    view->append(redQuad(250, 290, 0, 150));
    c->append(static_cast<SceneNode*>(view));
    w.resize(200, 150);
    w.show();
    // Drawing and grabbing wait until the window system has really exposed the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    c->setCanvasSize(Area(0, 0, 400, 150));
    // Call this after each scroll or resize: the projection is not tied to the visible area and
    // must be set again before updateGL draws and the frame is read back.
    auto frame = [&] {
        const Area& v = c->visibleArea;
        ortho->set(v.x, v.x + v.width, 0, 150, -1, 1);
        w.updateGL();
        return w.grabFrameBuffer();
    };
    // The view spans x 0 to 200, so the band starting at 250 is still outside it.
    QImage before = frame();
    EXPECT_TRUE(isGrey(before.pixel(70, 75))) << std::hex << before.pixel(70, 75);

    w.resize(220, 150);
    // Runs the event loop so that the resize reaches the canvas before its area is checked.
    QTest::qWait(50);
    EXPECT_EQ(c->visibleArea.width, 220);
    EXPECT_TRUE(b.h.isEnabled());
    b.h.setValue(20);                  // 200 pixels
    EXPECT_EQ(c->visibleArea.x, 180);  // clamped to 400 - 220
    QImage after = frame();
    savePng(after, "qtcanvas_scrolled.png");
    // With the view starting at 180, the band lies at 250 - 180 = 70 to 290 - 180 = 110. Pixel 90
    // is inside it, 30 and 150 are on either side.
    EXPECT_TRUE(isRed(after.pixel(90, 75))) << std::hex << after.pixel(90, 75);
    EXPECT_TRUE(isGrey(after.pixel(30, 75))) << std::hex << after.pixel(30, 75);
    EXPECT_TRUE(isGrey(after.pixel(150, 75))) << std::hex << after.pixel(150, 75);
}

TEST(QtImage, HoldsPixelsInGLRowOrder) {
    SO<MQtImage> img(MImageBridge::getImage(4, 3, 120));
    EXPECT_EQ(img->width(), 4);
    EXPECT_EQ(img->height(), 3);
    EXPECT_EQ(img->resolution(), 120);
    EXPECT_EQ(img->numberOfLayers(), 4);
    EXPECT_EQ(img->dataType(), 1);
    // Green on top, red at the bottom, as painted by Qt.
    QImage painted(4, 3, QImage::Format_RGB32);
    painted.fill(Qt::green);
    for (int x = 0; x < 4; ++x) painted.setPixel(x, 2, qRgb(255, 0, 0));
    img->setImage(QGLWidget::convertToGLFormat(painted));
    const unsigned char* bottom = img->lineComponents(0);  // GL order: bottom row first, RGBA
    EXPECT_EQ(bottom[0], 255);
    EXPECT_EQ(bottom[1], 0);
    const unsigned char* top = img->pixelComponents(3, 2, 0);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[1], 255);
    EXPECT_EQ(*img->pixelComponents(3, 2, 1), 255);
    EXPECT_EQ(img->pixelComponents(1, 1, 2) - img->lineComponents(1), 1 * 4 + 2);
}

TEST(QtCanvas, EvalReportsMisuseOnceAndGoesOn) {
    MQGLWidget w;
    MQtCanvas* c = w.canvas();
    SO<Engine> stranger(new Engine);
    SO<Rendering> technique(new Rendering);
    testing::internal::CaptureStderr();
    // The counter runs on across tests, so only the difference is meaningful.
    const long before = ErrorHandler::reportCount();
    c->eval(nullptr, technique);
    c->eval(stranger, nullptr);
    const long reports = ErrorHandler::reportCount() - before;
    const std::string text = testing::internal::GetCapturedStderr();
    // The first call lacks an engine; the second lacks a processor and also brings an engine the
    // canvas does not know. Three different texts and exactly three reports mean that each was
    // reported once.
    EXPECT_EQ(reports, 3);
    EXPECT_NE(text.find("no engine given"), std::string::npos);
    EXPECT_NE(text.find("no processor given"), std::string::npos);
    EXPECT_NE(text.find("engine has not been installed for the canvas"), std::string::npos);
    EXPECT_EQ(stranger->stackDepth(typeid(Viewport)), 0u);  // the viewport is popped again
}
