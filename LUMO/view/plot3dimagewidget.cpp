/*
 * Draws a 3D scene into a pixmap or image through a hidden OpenGL widget with an off-screen
 * canvas. The static entry points turn away missing OpenGL, and the drawing ones empty sizes too,
 * before a widget is built. After that, initFor sets up the context and sizes the canvas, and
 * render lends the scene to paintGL through mSceneCanvas. initFor has to succeed before render is
 * called. drawPixmap builds a scene of its own from a document, while createImage borrows that of
 * an open view.
 */
#include "plot3dimagewidget.h"

#include "LUMO/export/plotexportformat.h"
#include "plot/plot_document.h"
#include "scene3d/scene3d_canvas.h"
#include "uicore/dialoghelpers.h"
#include "vrs/vrs_glxinfo.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QGLFormat>

#include <cmath>
#include <memory>

namespace {

const QGL::FormatOptions kFormat =
    QGL::SingleBuffer | QGL::DepthBuffer | QGL::Rgba | QGL::IndirectRendering;

}  // namespace

Plot3dImageWidget::Plot3dImageWidget(int resolution, QWidget* parent)
    : MQGLWidget(nullptr, nullptr, kFormat, parent, Qt::WindowFlags())
{
    if (resolution < 1)
        resolution =
            deviceResolution(parent ? static_cast<QPaintDevice*>(parent) : QApplication::desktop())
                .width();
    // makeCanvas passes this value on, so it has to be settled before the canvas is made.
    mResolution = resolution;
}

Plot3dImageWidget::~Plot3dImageWidget() {}

bool Plot3dImageWidget::canRender(QWidget* parent)
{
    return QGLFormat::hasOpenGL() && haveGLX(parent);
}

MQtCanvas* Plot3dImageWidget::makeCanvas()
{
    return new MQtImageCanvas(this, mResolution);
}

// The held scene canvas draws itself onto this widget's canvas, inside the
// pixmap context, and goes back to its own canvas afterwards.
void Plot3dImageWidget::paintGL()
{
    // Only render sets the reference, and it clears it again, so a paint at another time draws
    // nothing.
    if (!mSceneCanvas)
        return;
    MQtCanvas* c = canvas();
    c->setInsidePaintGL(true);
    mSceneCanvas->drawToCanvas(c, true);
    c->setInsidePaintGL(false);
}

bool Plot3dImageWidget::initFor(const QSize& size)
{
    if (size.width() < 1 || size.height() < 1)
        return false;
    glInit();
    // Read after glInit; a limit below 1 counts as failure. With limits of 4096 by 4096, a picture
    // of 5000 by 300 is refused for its width alone.
    const int* limit = canvas()->maxViewportSize;
    if (limit[0] < 1 || limit[1] < 1 || size.width() > limit[0] || size.height() > limit[1])
        return false;
    // A hidden widget gets no resize event: its canvas follows at once.
    resize(size);
    // resizeGL is called directly here and not by Qt, so the context has to be made current first.
    makeCurrent();
    resizeGL(size.width(), size.height());
    return true;
}

Plot3dImageWidget* Plot3dImageWidget::create(const QSize& size, int resolution, QWidget* parent)
{
    if (!canRender(parent))
        return nullptr;
    // Deletes the widget if initFor fails; on success release hands it to the caller.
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

bool Plot3dImageWidget::createImage(Graph3D::MSceneCanvas* sceneCanvas,
                                    const PlotExportFormat& format, const QSize& size,
                                    QImage& image, QWidget* parent)
{
    if (!sceneCanvas || !canRender(parent) || size.width() < 1 || size.height() < 1)
        return false;
    Plot3dImageWidget w(format.resolution, parent);
    return w.doCreateImage(sceneCanvas, format, size, image);
}

QPixmap Plot3dImageWidget::render(Graph3D::MSceneCanvas* scene, double t, const QSize& size)
{
    mSceneCanvas = scene;
    MQtCanvas* glCanvas = canvas();
    glCanvas->disableRedisplay();
    glCanvas->fitToViewport(false);
    scene->getAnimationControl()->setTime(t);
    glCanvas->enableRedisplay();
    // Leads to paintGL, which draws what mSceneCanvas holds, so the scene is set before this call
    // and let go after it.
    QPixmap picture = renderPixmap(size.width(), size.height(), false);
    mSceneCanvas = nullptr;
    return picture;
}

QPixmap Plot3dImageWidget::doDrawPixmap(PlotDom::PlotDocument* document, MDom::IErrorReport* report,
                                        const QSize& size)
{
    if (!document || !initFor(size))
        return QPixmap();
    // Built on the canvas that initFor has just prepared; the local reference keeps the scene
    // until render has returned.
    Mut::Ref<Graph3D::MSceneCanvas> scene(new Graph3D::MSceneCanvas(canvas(), document, report));
    return render(scene.get(), document->getInitialAnimationTime(), size);
}

bool Plot3dImageWidget::doCreateImage(Graph3D::MSceneCanvas* scene, const PlotExportFormat& format,
                                      const QSize& size, QImage& image)
{
    if (!scene || !initFor(size))
        return false;
    double t = format.time;
    if (std::isnan(t)) {
        // Without a document the view keeps the time it shows.
        PlotDom::PlotDocument* document = scene->getDocument();
        t = document ? document->getInitialAnimationTime() : scene->currentTime();
    }
    image = render(scene, t, size).toImage();
    if (image.isNull())
        return false;
    // Uses the same rule as the constructor: a given resolution of 1 or more, otherwise that of
    // the device.
    format.finishImage(image,
                       format.resolution >= 1 ? format.resolution : deviceResolution(this).width());
    return true;
}
