/*
 * Draws a plot document's 3D scene into a pixmap of a requested size through an OpenGL widget.
 * drawPixmap does the whole job with a temporary widget, while create hands out a widget that is
 * already set up. Both go through initFor, which must succeed before the canvas is used for
 * drawing. Failure shows as a null pixmap or a null pointer.
 */
#include "plot3dimagewidget.h"

#include "plotfileutils.h"

#include "plot/plot_document.h"
#include "scene3d/scene3d_canvas.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QGLFormat>

#include <memory>

namespace {

const QGL::FormatOptions kFormat =
    QGL::SingleBuffer | QGL::DepthBuffer | QGL::Rgba | QGL::IndirectRendering;

} // namespace

Plot3dImageWidget::Plot3dImageWidget(int resolution, QWidget* parent)
    : MQGLWidget(nullptr, nullptr, kFormat, parent, Qt::WindowFlags())
{
    // Anything below 1 means "use the device": the horizontal DPI of the parent, or of the desktop
    // without one.
    if (resolution < 1)
        resolution = deviceResolution(parent ? static_cast<QPaintDevice*>(parent)
                                             : QApplication::desktop())
                         .width();
    resolution_ = resolution;
}

Plot3dImageWidget::~Plot3dImageWidget() {}

bool Plot3dImageWidget::canRender(QWidget* parent)
{
    return QGLFormat::hasOpenGL() && haveGLX(parent);
}

MQtCanvas* Plot3dImageWidget::makeCanvas()
{
    return new MQtImageCanvas(this, resolution_);
}

// The scene canvas is built on this widget's own canvas, which draws it.
void Plot3dImageWidget::paintGL()
{
    if (sceneCanvas)
        MQGLWidget::paintGL();
}

// glInit has to run before the viewport limits are read. A size beyond either limit is refused
// rather than scaled down.
bool Plot3dImageWidget::initFor(const QSize& size)
{
    if (size.width() < 1 || size.height() < 1)
        return false;
    glInit();
    const int* limit = canvas()->maxViewportSize;
    if (limit[0] < 1 || limit[1] < 1 || size.width() > limit[0] || size.height() > limit[1])
        return false;
    // A hidden widget gets no resize event: its canvas follows at once.
    resize(size);
    makeCurrent();
    resizeGL(size.width(), size.height());
    return true;
}

Plot3dImageWidget* Plot3dImageWidget::create(const QSize& size, int resolution, QWidget* parent)
{
    if (!canRender(parent))
        return nullptr;
    // The unique_ptr deletes the widget if initFor fails; on success the caller gets it.
    std::unique_ptr<Plot3dImageWidget> w(new Plot3dImageWidget(resolution, parent));
    if (!w->initFor(size))
        return nullptr;
    return w.release();
}

QPixmap Plot3dImageWidget::drawPixmap(PlotDom::PlotDocument* document, MDom::IErrorReport* report,
                                      const QSize& size, int resolution, QWidget* parent)
{
    if (!canRender(parent) || size.width() < 1 || size.height() < 1)
        return QPixmap();
    Plot3dImageWidget w(resolution, parent);
    return w.doDrawPixmap(document, report, size);
}

QPixmap Plot3dImageWidget::doDrawPixmap(PlotDom::PlotDocument* document,
                                        MDom::IErrorReport* report, const QSize& size)
{
    if (!document || !initFor(size))
        return QPixmap();
    MQtCanvas* glCanvas = canvas();
    // Must be set before renderPixmap, since paintGL draws nothing without it.
    sceneCanvas = new Graph3D::MSceneCanvas(glCanvas, document, report);
    glCanvas->disableRedisplay();
    glCanvas->fitToViewport(false);
    glCanvas->enableRedisplay();
    QPixmap picture = renderPixmap(size.width(), size.height(), false);
    sceneCanvas = nullptr;
    return picture;
}
