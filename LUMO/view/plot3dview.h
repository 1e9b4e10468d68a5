// The in-place view of a 3D plot: the scene graph of the plot document on an
// OpenGL widget, with the 3D mouse tools, the continuous camera moves, the
// camera and light insertion, and the EPS and raster exports.
#ifndef KALIX_LUMO_VIEW_PLOT3DVIEW_H
#define KALIX_LUMO_VIEW_PLOT3DVIEW_H

#include "plotcamerapane.h"
#include "plotviewmixin.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "mut/mut_ref.h"
#include "scene3d/scene3d_canvas.h"

class Command;
class QScrollBar;

namespace MDom {
class IErrorReport;
}

class Plot3dView : public MQGLWidget,
                   public PlotViewMixin,
                   public Graph3D::IActiveSceneObserver,
                   public Plot3dCameraInterface {
    Q_OBJECT
    Q_INTERFACES(Plot3dCameraInterface)
public:
    // The view is empty until attach gives it a document.
    Plot3dView(QScrollBar* horizontal, QScrollBar* vertical, bool directRendering,
               QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Plot3dView() override;

    // Shows the document (null: nothing); a document shown before is
    // detached first.
    virtual void attach(PlotDom::PlotDocument* document, MDom::IErrorReport* report);
    // Writes the cameras into the document, saves the camera speed, and
    // clears the document's selection and undo stack.
    void detach() override;
    void storeViews() override;
    PlotDom::PlotDocument* domDocument() override;
    bool is3DPlot() const override { return true; }
    void activeSceneChanged() override;
    void emitCommandStateChanged() override;
    void emitAnimationTimeRangeChanged(double begin, double end) override;
    void emitAnimationTimeChanged(double t) override;
    void emitAnimationRunningStateChanged(bool running) override;
    bool doExportFile(const PlotExportFormat& format) override;
    bool doExportImage(const PlotExportFormat& format, QImage& image) override;
    QWidget* thisWidget() override { return this; }
    PlotDom::IAnimationControl* animationControl() override;

    Graph3D::MSceneCanvas* sceneGraph() const { return mSceneCanvas.get(); }
    Graph3D::MScene* activeScene() const;
    // The camera animation of the active scene.
    Graph3D::MAnimation* actionAnimation() const;
    int actionSpeed() const { return mActSpeed; }

    void setToolCursor();

    void toolSelect() { tool(1); }
    void toolSelectUpdate(Command& cmd) { toolUpdate(cmd, 1); }
    void toolMove() { tool(2); }
    void toolMoveUpdate(Command& cmd) { toolUpdate(cmd, 2); }
    void toolRotate() { tool(3); }
    void toolRotateUpdate(Command& cmd) { toolUpdate(cmd, 3); }
    void toolZoom() { tool(5); }
    void toolZoomUpdate(Command& cmd) { toolUpdate(cmd, 5); }
    void toolQuery() { tool(6); }
    void toolQueryUpdate(Command& cmd) { toolUpdate(cmd, 6); }

    void actionRotateRight() { cameraMove(1); }
    void actionRotateRightUpdate(Command& cmd) { cameraMoveUpdate(cmd, 1); }
    void actionRotateLeft() { cameraMove(2); }
    void actionRotateLeftUpdate(Command& cmd) { cameraMoveUpdate(cmd, 2); }
    void actionRotateDown() { cameraMove(3); }
    void actionRotateDownUpdate(Command& cmd) { cameraMoveUpdate(cmd, 3); }
    void actionRotateUp() { cameraMove(4); }
    void actionRotateUpUpdate(Command& cmd) { cameraMoveUpdate(cmd, 4); }
    void actionZoomIn() { cameraMove(5); }
    void actionZoomInUpdate(Command& cmd) { cameraMoveUpdate(cmd, 5); }
    void actionZoomOut() { cameraMove(6); }
    void actionZoomOutUpdate(Command& cmd) { cameraMoveUpdate(cmd, 6); }

    // Speed in eighths of the normal speed.
    void actionSpeed(int eighths);
    void actionSpeedUpdate(Command& cmd, int eighths);
    void actionSpeed8xSlower() { actionSpeed(1); }
    void actionSpeed8xSlowerUpdate(Command& cmd) { actionSpeedUpdate(cmd, 1); }
    void actionSpeed4xSlower() { actionSpeed(2); }
    void actionSpeed4xSlowerUpdate(Command& cmd) { actionSpeedUpdate(cmd, 2); }
    void actionSpeed2xSlower() { actionSpeed(4); }
    void actionSpeed2xSlowerUpdate(Command& cmd) { actionSpeedUpdate(cmd, 4); }
    void actionSpeedNormal() { actionSpeed(8); }
    void actionSpeedNormalUpdate(Command& cmd) { actionSpeedUpdate(cmd, 8); }
    void actionSpeed2xFaster() { actionSpeed(16); }
    void actionSpeed2xFasterUpdate(Command& cmd) { actionSpeedUpdate(cmd, 16); }
    void actionSpeed4xFaster() { actionSpeed(32); }
    void actionSpeed4xFasterUpdate(Command& cmd) { actionSpeedUpdate(cmd, 32); }
    void actionSpeed8xFaster() { actionSpeed(64); }
    void actionSpeed8xFasterUpdate(Command& cmd) { actionSpeedUpdate(cmd, 64); }

    void insertCamera();
    void insertCameraUpdate(Command& cmd);
    void insertAmbientLight();
    void insertAmbientLightUpdate(Command& cmd);
    void insertDistantLight();
    void insertDistantLightUpdate(Command& cmd);
    void insertPointLight();
    void insertPointLightUpdate(Command& cmd);
    void insertSpotLight();
    void insertSpotLightUpdate(Command& cmd);

    bool activeCameraPos(Graph3D::MCameraInfo& info) override;
    void setActiveCameraPos(const Graph3D::MCameraInfo& info) override;

    void aboutOpenGL();

    // The stored camera speed; 8 for a value that is no positive number.
    static int storedActionSpeed();

signals:
    void animationTimeRangeChanged(double begin, double end);
    void commandStateChanged();
    void animationTimeChanged(double t);
    void animationRunningStateChanged(bool running);

public slots:
    void viewReset();
    void viewFitToContents();
    void viewFitToWindow(bool fit);
    void setAnimationTime(double t) override;
    void updateEvaluating(bool busy);

protected:
    // With the focus, the wheel zooms the active scene's camera instead of
    // scrolling what holds the view.
    void wheelEvent(QWheelEvent* e) override;

private:
    void tool(int mode);
    void toolUpdate(Command& cmd, int mode);
    void cameraMove(int direction);
    void cameraMoveUpdate(Command& cmd, int direction);
    void insert(int tokenId);
    void insertUpdate(Command& cmd, int tokenId);

    Mut::Ref<Graph3D::MSceneCanvas> mSceneCanvas;
    int mActSpeed;
};

#endif
