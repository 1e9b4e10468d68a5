// A hidden OpenGL widget that turns a 3D plot into a picture: its canvas is
// an off-screen image canvas with a resolution of its own.
#ifndef KALIX_LUMO_VIEW_PLOT3DIMAGEWIDGET_H
#define KALIX_LUMO_VIEW_PLOT3DIMAGEWIDGET_H

#include "scene3d/scene3d_qtcanvas.h"
#include "mut/mut_ref.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

namespace Graph3D {
class MSceneCanvas;
}
namespace MDom {
class IErrorReport;
}
namespace PlotDom {
class PlotDocument;
}
class PlotExportFormat;

class Plot3dImageWidget : public MQGLWidget {
    Q_OBJECT
public:
    // A widget of size with its OpenGL state set up, owned by the caller;
    // null without OpenGL or GLX.
    static Plot3dImageWidget* create(const QSize& size, int resolution, QWidget* parent);
    // The document's 3D scenes as a picture of size; null without OpenGL or
    // GLX, for an empty size and for one beyond the OpenGL viewport limit.
    static QPixmap drawPixmap(PlotDom::PlotDocument* document, MDom::IErrorReport* report,
                              const QSize& size, int resolution, QWidget* parent);
    // An open view's scene canvas as an image of size at the format's
    // resolution and time (NaN: the document's initial time, which the view
    // then shows too); false without OpenGL or GLX or for a size that cannot
    // be drawn.
    static bool createImage(Graph3D::MSceneCanvas* sceneCanvas, const PlotExportFormat& format,
                            const QSize& size, QImage& image, QWidget* parent);

    // Resolution below 1: the parent's screen's, or the desktop's.
    Plot3dImageWidget(int resolution, QWidget* parent);
    ~Plot3dImageWidget() override;

    QPixmap doDrawPixmap(PlotDom::PlotDocument* document, MDom::IErrorReport* report,
                         const QSize& size);
    bool doCreateImage(Graph3D::MSceneCanvas* sceneCanvas, const PlotExportFormat& format,
                       const QSize& size, QImage& image);

protected:
    MQtCanvas* makeCanvas() override;
    void paintGL() override;

private:
    // OpenGL and GLX are there for pictures on the parent's display.
    static bool canRender(QWidget* parent);
    // Sets up the OpenGL state; false when size is empty or beyond what the
    // context can draw.
    bool initFor(const QSize& size);
    // Holds the scene canvas at time t for one picture of size.
    QPixmap render(Graph3D::MSceneCanvas* sceneCanvas, double t, const QSize& size);

    Mut::Ref<Graph3D::MSceneCanvas> mSceneCanvas;
};

#endif
