/*
 * Joins a Qt GL widget to the scene library's canvas. Qt calls the widget, which passes the GL
 * callbacks on to its canvas and wraps window, mouse and key events as library events that go
 * through handle(). The canvas draws nothing until initializeGL has built the engine and
 * synthesizer and switched redisplay on. The resize and scroll code share canvasArea, the full
 * drawing, and visibleArea, the part in view, while mInsidePaintGL tells whether Qt or the canvas
 * itself makes the context current and swaps the buffers. A timer object drives the library clock
 * from Qt's event loop.
 */
#include "scene3d/scene3d_qtcanvas.h"

#include "scene3d/scene3d_synth.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWindow>

#include <GL/gl.h>

#include <cstdlib>
#include <iostream>

const double MGLCanvas::twipsPerInch = 1440.0;
const double MGLCanvas::twipsPerCm = 567.0;

MQtClock* gClock = nullptr;

namespace {

[[noreturn]] void fatal(const char* what)
{
    std::cerr << "assertion failed: " << what << std::endl;
    std::abort();
}

}  // namespace

// ---- MQtCanvas -------------------------------------------------------------

MQtCanvas::MQtCanvas(MQGLWidget* widget) : mWidget(widget)
{
    if (!widget)
        fatal("widget");
    // Stays off until the end of initializeGL, since there is no engine to draw with before that.
    disableRedisplay();
}

MQtCanvas::~MQtCanvas()
{
    if (mInitialised && mEngine)
        deinstallEngine(mEngine);
    mBackground.reset();
    mSynthesizer.reset();
    mEngine.reset();
}

int MQtCanvas::getWidth() const
{
    return mWidget->width();
}
int MQtCanvas::getHeight() const
{
    return mWidget->height();
}

VRS::Area MQtCanvas::getClientSize() const
{
    return VRS::Area(0, 0, mWidget->width(), mWidget->height());
}

// The widget is asked once and the answer kept; 0 means not asked yet. MQtImageCanvas stores its
// own dpi here beforehand, so a nonzero one takes the place of the widget's.
int MQtCanvas::getDpiY()
{
    if (mResolution == 0)
        mResolution = mWidget->logicalDpiY();
    return mResolution;
}

void MQtCanvas::makeCurrent()
{
    if (!mInsidePaintGL)
        mWidget->makeCurrent();
}

void MQtCanvas::releaseCurrent()
{
    // A hidden widget has no window to show the back buffer in; a window not
    // exposed yet gets a paint event, and with it a full frame, once it is.
    const QWindow* window = mWidget->windowHandle();
    if (!mInsidePaintGL && mWidget->doubleBuffer() && mWidget->isVisible() &&
        (!window || window->isExposed()))
        mWidget->swapBuffers();
}

void MQtCanvas::setCanvasSize(const VRS::Area& area)
{
    canvasArea = area;
    updateScrollbars(mWidget->width(), mWidget->height());
}

void MQtCanvas::fitToViewport(bool fit)
{
    fitViewport = fit;
    updateScrollbars(mWidget->width(), mWidget->height());
}

void MQtCanvas::setFeedbackBuffer(float* buffer, int size)
{
    // There is no synthesizer before initializeGL, so a buffer given earlier is dropped, not
    // remembered.
    if (mSynthesizer)
        mSynthesizer->setFeedbackBuffer(buffer, size);
}

int MQtCanvas::getRenderResult()
{
    return mSynthesizer ? mSynthesizer->getRenderResult() : 0;
}

void MQtCanvas::resizeGL(int w, int h)
{
    updateScrollbars(w, h);
}

void MQtCanvas::glInit()
{
    mWidget->glInit();
}

void MQtCanvas::initializeGL()
{
    // renderPixmap runs initializeGL again on a fresh context: set up once.
    if (mInitialised)
        return;
    makeCurrent();
    if (QScrollBar* h = mWidget->horizontalScrollBar())
        QObject::connect(h, &QScrollBar::valueChanged, mWidget, &MQGLWidget::scrollToX);
    if (QScrollBar* v = mWidget->verticalScrollBar())
        QObject::connect(v, &QScrollBar::valueChanged, mWidget, &MQGLWidget::scrollToY);

    glGetIntegerv(GL_MAX_CLIP_PLANES, &maxClipPlanes);
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewportSize);

    mEngine = new VRS::EngineGL;
    mEngine->prepare();
    mEngine->push(viewport());
    mBackground = new VRS::Background(VRS::Color(0.56, 0.56, 0.56, 1.0));
    mEngine->push(mBackground);

    // The layer runs a rendering technique only as the first node of a
    // thing, so the synthesizer leads the root and the viewport follows.
    mSynthesizer = new Graph3D::MSynthesizerGL(nullptr, 0);
    // Each prepend goes to the front, so the synthesizer, added last, ends up ahead of the
    // viewport.
    sceneRootNode()->prepend(viewport());
    sceneRootNode()->prepend(mSynthesizer);

    installEngine(mEngine);
    configureEvent(VRS::ConfigureEvent::Initialized);

    // Set this late, so that a redisplay asked for by the events above returns at once instead of
    // drawing a half-built canvas.
    mInitialised = true;
    enableRedisplay();
    releaseCurrent();
}

void MQtCanvas::redisplay()
{
    if (!mInitialised || !isRedisplayEnabled())
        return;
    makeCurrent();
    mEngine->evaluate(sceneRootNode());
    VRS::Canvas::redisplay();
    releaseCurrent();
}

void MQtCanvas::eval(VRS::Engine* e, VRS::Processor* p)
{
    // The layer's canvas reports a missing engine or processor and an engine
    // installed elsewhere, then draws anyway.
    if (!e) {
        VRS::Canvas::eval(e, p);
        return;
    }
    e->push(viewport());
    VRS::Canvas::eval(e, p);
    e->pop(viewport());
}

// Works out which bars are needed, the visible area and the bar ranges, then reports the new size.
// The flag stops a nested call, such as one from setCanvasSize during resizeEvent, and must be
// cleared on both ways out.
void MQtCanvas::updateScrollbars(int w, int h)
{
    if (mUpdatingScrollbars)
        return;
    mUpdatingScrollbars = true;
    QScrollBar* hbar = mWidget->horizontalScrollBar();
    QScrollBar* vbar = mWidget->verticalScrollBar();
    if (!hbar || !vbar) {
        visibleArea = VRS::Area(visibleArea.x, visibleArea.y, w, h);
        resizeEvent(w, h, mWidget->devicePixelRatioF());
        mUpdatingScrollbars = false;
        return;
    }
    // setValue would otherwise reach scrollToX or scrollToY through valueChanged and send Scrolled
    // events in the middle of the update.
    const bool oldH = hbar->blockSignals(true), oldV = vbar->blockSignals(true);
    const VRS::Area& c = canvasArea;
    // An overhang of up to 10 is let pass without a bar: at w = 600 a canvas 610 wide needs none,
    // one 611 wide does. Where no bar is needed the visible area spans the whole canvas in that
    // direction.
    const bool needH = !fitViewport && c.width > w + 10;
    const bool needV = !fitViewport && c.height > h + 10;
    int x = visibleArea.x, y = visibleArea.y, vw = w, vh = h;
    if (!needH) {
        x = c.x;
        vw = c.width;
    }
    if (!needV) {
        y = c.y;
        vh = c.height;
    }
    // Bars count in steps of 10 canvas units. With canvas 1000, visible 600 and pos 250 the
    // maximum is 40, the page step 62 and the value 25.
    auto setBar = [](QScrollBar* bar, bool needed, int canvas, int visible, int pos) {
        bar->setEnabled(needed);
        bar->setMaximum(needed ? (canvas - visible) / 10 : 0);
        bar->setPageStep(needed ? visible / 10 + 2 : 0);
        bar->setValue(needed ? pos / 10 : 0);
    };
    setBar(hbar, needH, c.width, vw, x);
    setBar(vbar, needV, c.height, vh, y);
    visibleArea = VRS::Area(x, y, vw, vh);
    resizeEvent(w, h, mWidget->devicePixelRatioF());
    hbar->blockSignals(oldH);
    vbar->blockSignals(oldV);
    mUpdatingScrollbars = false;
}

void MQtCanvas::scrollToX(int value)
{
    scrollTo(visibleArea.x, value * 10, canvasArea.x, canvasArea.width - visibleArea.width);
}

void MQtCanvas::scrollToY(int value)
{
    scrollTo(visibleArea.y, value * 10, canvasArea.y, canvasArea.height - visibleArea.height);
}

// edge refers to visibleArea.x or visibleArea.y, so assigning it moves the view itself. The upper
// limit is applied first, so when last is below first the result is first. With first 0 and last
// 400, a target of 450 ends at 400; a target equal to the current edge sends no event.
void MQtCanvas::scrollTo(int& edge, int to, int first, int last)
{
    if (fitViewport || !mWidget->horizontalScrollBar() || !mWidget->verticalScrollBar())
        return;
    if (to > last)
        to = last;
    if (to < first)
        to = first;
    if (to == edge)
        return;
    edge = to;
    configureEvent(VRS::ConfigureEvent::Scrolled);
}

// ---- MQtImageCanvas --------------------------------------------------------

MQtImageCanvas::MQtImageCanvas(MQGLWidget* widget, int dpi) : MQtCanvas(widget)
{
    mResolution = dpi;
}

void MQtImageCanvas::resizeGL(int w, int h)
{
    // Canvas and widget are made the same size before the base call, so its test for an overhang
    // fails and no bar is needed.
    canvasArea = VRS::Area(0, 0, w, h);
    visibleArea = VRS::Area(0, 0, w, h);
    MQtCanvas::resizeGL(w, h);
}

// ---- MQGLWidget ------------------------------------------------------------

namespace {

QGLFormat compatibilityFormat(QGL::FormatOptions options)
{
    QGLFormat f(options);
    // The fixed-function limits queried in initializeGL, such as GL_MAX_LIGHTS, are not part of a
    // core profile.
    f.setProfile(QGLFormat::CompatibilityProfile);
    return f;
}

}  // namespace

MQGLWidget::MQGLWidget(QScrollBar* horizontal, QScrollBar* vertical, QGL::FormatOptions options,
                       QWidget* parent, Qt::WindowFlags flags)
    : QGLWidget(compatibilityFormat(options), parent, nullptr, flags),
      mHbar(horizontal),
      mVbar(vertical)
{
    for (QScrollBar* bar : {mHbar, mVbar}) {
        if (!bar)
            continue;
        bar->setMinimum(0);
        bar->setSingleStep(1);
    }
    // One clock serves the whole program: the first widget makes and starts it, and the widget
    // destructor leaves it running.
    if (!gClock) {
        gClock = new MQtClock;
        gClock->start();
    }
}

MQGLWidget::~MQGLWidget()
{
    mCanvas.reset();
}

MQtCanvas* MQGLWidget::canvas()
{
    if (!mCanvas) {
        mCanvas = makeCanvas();
        if (!mCanvas)
            fatal("canvas_");
    }
    return mCanvas.get();
}

MQtCanvas* MQGLWidget::makeCanvas()
{
    return new MQtCanvas(this);
}

void MQGLWidget::scrollToX(int value)
{
    canvas()->scrollToX(value);
}
void MQGLWidget::scrollToY(int value)
{
    canvas()->scrollToY(value);
}

void MQGLWidget::initializeGL()
{
    QGLWidget::initializeGL();
    canvas()->initializeGL();
    setAutoBufferSwap(true);
}

void MQGLWidget::resizeGL(int w, int h)
{
    QGLWidget::resizeGL(w, h);
    canvas()->resizeGL(w, h);
}

void MQGLWidget::paintGL()
{
    QGLWidget::paintGL();
    MQtCanvas* c = canvas();
    // While set, makeCurrent and releaseCurrent leave the context and the buffer swap to Qt; it is
    // cleared again so that redraws from elsewhere do both themselves.
    c->setInsidePaintGL(true);
    c->redisplay();
    c->setInsidePaintGL(false);
}

void MQGLWidget::handle(QEvent* accepted, VRS::InputEvent* e)
{
    VRS::SO<VRS::InputEvent> keep(e);
    accepted->accept();
    canvas()->handle(e);
}

unsigned MQGLWidget::convertState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    unsigned s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= VRS::InputEvent::Shift;
    if (modifiers & Qt::ControlModifier)
        s |= VRS::InputEvent::Control;
    if (modifiers & Qt::AltModifier)
        s |= VRS::InputEvent::Alt;
    if (buttons & Qt::LeftButton)
        s |= VRS::InputEvent::Button1Held;
    if (buttons & Qt::MiddleButton)
        s |= VRS::InputEvent::Button2Held;
    if (buttons & Qt::RightButton)
        s |= VRS::InputEvent::Button3Held;
    return s;
}

// Takes the first Latin-1 byte and extends its sign: 'A' gives 65, but byte 0xE9 gives 0xFFFFFFE9.
// Empty text, as for a bare Shift key, gives 0.
uint32_t MQGLWidget::keyCode(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    if (latin.isEmpty())
        return 0;
    return uint32_t(int32_t(static_cast<signed char>(latin[0])));
}

namespace {

VRS::InputEvent::Button buttonOf(Qt::MouseButton b)
{
    if (b == Qt::RightButton)
        return VRS::InputEvent::Button3;
    if (b == Qt::MiddleButton)
        return VRS::InputEvent::Button2;
    return VRS::InputEvent::Button1;
}

}  // namespace

void MQGLWidget::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    handle(e, new VRS::ConfigureEvent(VRS::ConfigureEvent::Shown));
}

void MQGLWidget::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    handle(e, new VRS::ConfigureEvent(VRS::ConfigureEvent::Hidden));
}

void MQGLWidget::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    handle(e, new VRS::ConfigureEvent(VRS::ConfigureEvent::FocusIn));
}

void MQGLWidget::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    handle(e, new VRS::ConfigureEvent(VRS::ConfigureEvent::FocusOut));
}

void MQGLWidget::paintEvent(QPaintEvent* e)
{
    // QGLWidget's own paintEvent, which would call paintGL, is not called; the canvas gets the
    // paint as an Exposed event instead.
    handle(e, new VRS::ConfigureEvent(VRS::ConfigureEvent::Exposed));
}

void MQGLWidget::enterEvent(QEvent* e)
{
    QWidget::enterEvent(e);
    handle(e, new VRS::PointerEvent(0, VRS::VRSTime::now(), true));
}

void MQGLWidget::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    handle(e, new VRS::PointerEvent(0, VRS::VRSTime::now(), false));
}

void MQGLWidget::handleButton(QMouseEvent* e, int change)
{
    // Kept so that the next move is measured from here.
    mLastX = e->x();
    mLastY = e->y();
    handle(e, new VRS::ButtonEvent(convertState(e->modifiers(), e->buttons()), VRS::VRSTime::now(),
                                   buttonOf(e->button()), change, e->x(), e->y()));
}

void MQGLWidget::mousePressEvent(QMouseEvent* e)
{
    handleButton(e, VRS::ButtonEvent::Press);
}

void MQGLWidget::mouseReleaseEvent(QMouseEvent* e)
{
    handleButton(e, VRS::ButtonEvent::Release);
}

void MQGLWidget::mouseMoveEvent(QMouseEvent* e)
{
    auto* m = new VRS::MotionEvent(convertState(e->modifiers(), e->buttons()), VRS::VRSTime::now(),
                                   e->x(), e->y(), true);
    // Must come before the last position is overwritten: from (100, 50) to (104, 47) the motion is
    // (4, -3).
    m->setRelativeMotion(e->x() - mLastX, e->y() - mLastY);
    mLastX = e->x();
    mLastY = e->y();
    handle(e, m);
}

void MQGLWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
}

void MQGLWidget::handleKey(QKeyEvent* e, int change)
{
    handle(e, new VRS::KeyEvent(convertState(e->modifiers(), Qt::NoButton), VRS::VRSTime::now(),
                                keyCode(e->text()), change));
}

void MQGLWidget::keyPressEvent(QKeyEvent* e)
{
    handleKey(e, 1);
}

void MQGLWidget::keyReleaseEvent(QKeyEvent* e)
{
    handleKey(e, 2);
}

// ---- MQtClock ----------------------------------------------------------------

MQtClock::MQtClock() : VRS::Clock(true, 0.01) {}

MQtClock::~MQtClock()
{
    stop();
}

void MQtClock::start()
{
    // Ends a timer already running, so that a second start does not leave two ticking.
    stop();
    // startTimer takes milliseconds, so a delay of 0.25 becomes 250, and any fraction of a
    // millisecond is cut off.
    mInterval = int(getDelay() * 1000);
    mTimer = startTimer(mInterval);
}

void MQtClock::stop()
{
    if (mTimer)
        killTimer(mTimer);
    mTimer = 0;
}

void MQtClock::timerEvent(QTimerEvent*)
{
    tick(time());
}
