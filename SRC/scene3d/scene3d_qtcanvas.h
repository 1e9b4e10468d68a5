// OpenGL canvases on Qt widgets: the canvas base the 3D scene draws into,
// the canvas inside a QGLWidget (on screen or off screen), the widget that
// hosts it and turns Qt input into rendering-layer events, and the
// process-wide clock on a Qt timer.
#pragma once

#include "vrs/vrs_canvas.h"
#include "vrs/vrs_gl.h"

#include <QGLWidget>
#include <QObject>

class QScrollBar;
class QTimerEvent;

namespace Graph3D {
class MSynthesizerGL;
}

class MQGLWidget;

// Base of every OpenGL canvas of the 3D renderer: a logical canvas size,
// the visible (scrolled) part of it, fit-to-viewport, resolutions, the
// context's limits and the hooks of vector export.
class MGLCanvas : public VRS::GLCanvas {
public:
    static const double twipsPerInch;  // 1440
    static const double twipsPerCm;    // 567

    const char* className() const override { return "MGLCanvas"; }
    void setSize(int, int) override {}
    int getWidth() const override = 0;
    int getHeight() const override = 0;
    VRS::EngineGL* engine() const override = 0;
    virtual void eval(VRS::Engine* e, VRS::Processor* p) override { VRS::GLCanvas::eval(e, p); }
    void makeCurrent() override {}
    void releaseCurrent() override {}
    virtual void setCanvasSize(const VRS::Area& area) { canvasArea = area; }
    virtual VRS::Area getClientSize() const = 0;
    virtual bool isOffscreen() const = 0;
    virtual void fitToViewport(bool fit) { fitViewport = fit; }
    virtual int getDpiX() = 0;
    virtual int getDpiY() = 0;
    virtual void setFeedbackBuffer(float*, int) {}
    virtual int getRenderResult() { return 0; }

    // Limits of the context, 0 until the canvas is initialised (0 = not known).
    int maxClipPlanes = 0;
    int maxLights = 0;
    int maxViewportSize[2] = {0, 0};
    VRS::Area visibleArea;
    VRS::Area canvasArea;
    bool fitViewport = false;
};

// Hands out fresh canvases for vector export; keeps alive what they need.
class MGLCanvasFactory {
public:
    virtual ~MGLCanvasFactory() = default;
    // Null when no OpenGL canvas can be made.
    virtual MGLCanvas* create() = 0;
};

// The canvas inside an MQGLWidget; owns the engine, the synthesizer and
// the background once the widget's context exists.
class MQtCanvas : public MGLCanvas {
public:
    explicit MQtCanvas(MQGLWidget* widget);
    ~MQtCanvas() override;
    const char* className() const override { return "MQtCanvas"; }

    int getWidth() const override;
    int getHeight() const override;
    VRS::EngineGL* engine() const override { return mEngine.get(); }
    void redisplay() override;
    void eval(VRS::Engine* e, VRS::Processor* p) override;
    void makeCurrent() override;
    void releaseCurrent() override;
    void setCanvasSize(const VRS::Area& area) override;
    VRS::Area getClientSize() const override;
    bool isOffscreen() const override { return false; }
    void fitToViewport(bool fit) override;
    int getDpiX() override { return getDpiY(); }
    int getDpiY() override;
    void setFeedbackBuffer(float* buffer, int size) override;
    int getRenderResult() override;

    // Scroll-bar positions, in units of 10 pixels.
    virtual void scrollToX(int value);
    virtual void scrollToY(int value);
    virtual void resizeGL(int w, int h);
    // Runs once, with the widget's context current.
    virtual void initializeGL();
    virtual void glInit();
    virtual void updateScrollbars(int w, int h);

    MQGLWidget* glWidget() const { return mWidget; }
    Graph3D::MSynthesizerGL* synthesizer() const { return mSynthesizer.get(); }
    VRS::Background* background() const { return mBackground.get(); }
    bool isInitialized() const { return mInitialised; }
    void setInsidePaintGL(bool inside) { mInsidePaintGL = inside; }

protected:
    int mResolution = 0;

private:
    // Moves an edge of the visible area to pixel to, kept between first and
    // last (last wins over first).
    void scrollTo(int& edge, int to, int first, int last);

    MQGLWidget* mWidget;
    VRS::SO<VRS::EngineGL> mEngine;
    VRS::SO<Graph3D::MSynthesizerGL> mSynthesizer;
    VRS::SO<VRS::Background> mBackground;
    bool mInitialised = false;
    bool mInsidePaintGL = false;
    bool mUpdatingScrollbars = false;
};

// The off-screen variant for plot images and vector export: its client
// size is its canvas area, which follows the widget's size.
class MQtImageCanvas : public MQtCanvas {
public:
    // dpi 0 falls back to the widget's resolution.
    MQtImageCanvas(MQGLWidget* widget, int dpi);
    const char* className() const override { return "MQtImageCanvas"; }
    void setCanvasSize(const VRS::Area&) override {}
    VRS::Area getClientSize() const override { return canvasArea; }
    bool isOffscreen() const override { return true; }
    void resizeGL(int w, int h) override;
};

// A QGLWidget (compatibility profile) that hosts one MQtCanvas and drives
// two optional outside scroll bars.
class MQGLWidget : public QGLWidget {
    Q_OBJECT
public:
    MQGLWidget(QScrollBar* horizontal = nullptr, QScrollBar* vertical = nullptr,
               QGL::FormatOptions options = QGL::DoubleBuffer | QGL::DepthBuffer | QGL::Rgba,
               QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MQGLWidget() override;

    // Made by makeCanvas on first use.
    MQtCanvas* canvas();
    QScrollBar* horizontalScrollBar() const { return mHbar; }
    QScrollBar* verticalScrollBar() const { return mVbar; }
    int resolution() const { return mResolution; }

    // Rendering-layer modifier bits of Qt modifiers and buttons.
    static unsigned convertState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // The key code of a key text: its first Latin-1 byte, sign-extended.
    static uint32_t keyCode(const QString& text);

public slots:
    virtual void scrollToX(int value);
    virtual void scrollToY(int value);

protected:
    virtual MQtCanvas* makeCanvas();

    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    int mResolution = 0;

private:
    friend class MQtCanvas;  // glInit
    // Accepts the Qt event and passes e (taken over) to the canvas.
    void handle(QEvent* accepted, VRS::InputEvent* e);
    // Press or release (a ButtonEvent change), remembered as the last place.
    void handleButton(QMouseEvent* e, int change);
    // Key press (1) or release (2).
    void handleKey(QKeyEvent* e, int change);
    VRS::SO<MQtCanvas> mCanvas;
    QScrollBar* mHbar;
    QScrollBar* mVbar;
    int mLastX = 0, mLastY = 0;
};

// The process clock: ticks the rendering layer from a Qt timer.
class MQtClock : public VRS::Clock, public QObject {
public:
    MQtClock();
    ~MQtClock() override;
    void start();
    void stop();
    int timerId() const { return mTimer; }
    // The running timer's interval in milliseconds, 0 when stopped.
    int interval() const { return mTimer ? mInterval : 0; }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    int mTimer = 0;
    int mInterval = 0;
};

// Made by the first MQGLWidget, never deleted.
extern MQtClock* gClock;
