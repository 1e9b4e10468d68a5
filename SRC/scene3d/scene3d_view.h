// The camera of one 3D scene: projection, orientation, the adjustments
// after the projection (zoom, mirror, pan, aspect), the camera moves of
// the mouse and the camera animation, and the link to a document camera.
#pragma once

#include "scene3d_node.h"

#include "vrs/vrs_scene.h"

#include "mut/mut_ref.h"

namespace PlotDom {
class Camera;
class View3d;
}  // namespace PlotDom

namespace Graph3D {

class MScene;
class MCoordinateSystem3d;
class MCamera;

// A camera as the plot views show it, in document coordinates; the camera
// control pane maps its rows onto the fields in this order.
struct MCameraInfo {
    double position[3] = {0, 0, 0};
    double focalPoint[3] = {0, 0, 0};
    double viewAngle = 0;  // radians
    bool orthogonal = false;
    double upVector[3] = {0, 0, 1};
    bool keepUpVector = true;

    // Exact comparison: -0 equals 0, NaN equals nothing.
    bool operator==(const MCameraInfo& o) const;
    bool operator!=(const MCameraInfo& o) const { return !(*this == o); }
};

class MSceneView : public VRS::SceneView {
public:
    static constexpr double DISTANCE_FAR = 300;
    static constexpr double DISTANCE_NEAR = 0.1;
    static constexpr double CAMERA_ANGLE = 10;
    static constexpr double CAMERA_ANGLE_MIN = 1;
    static constexpr double CAMERA_ANGLE_MAX = 179.9;
    static constexpr double CAMERA_POS_X = -9.3, CAMERA_POS_Y = -14.6, CAMERA_POS_Z = 5.9;
    static constexpr double CAMERA_FOCAL_X = 0, CAMERA_FOCAL_Y = 0, CAMERA_FOCAL_Z = 0;
    static constexpr double CAMERA_UP_X = 0, CAMERA_UP_Y = 0, CAMERA_UP_Z = 1;
    static constexpr bool KEEP_UP_VECTOR = true;
    static constexpr double TRACKBALL_SIZE = 1.0, TRACKBALL_SPEED = 1.0;

    // 0, 1 turn about the up vector; 2, 3 tilt toward or away from it.
    enum Direction {
        TurnLeft = 0,
        TurnRight = 1,
        TiltUp = 2,
        TiltDown = 3,
        Forward = 4,
        Backward = 5,
        ZoomOut = 6,
        ZoomIn = 7
    };

    explicit MSceneView(MScene* scene);
    ~MSceneView() override;
    const char* className() const override { return "MSceneView"; }

    // Empties the content and installs the look-at orientation again.
    void clear() override;
    // Fits the view before drawing when a fit is pending.
    void preEvaluate(VRS::Engine* engine) override;

    void setProjection(bool orthogonal, bool fit);
    void setFovy(double degrees);
    void setPerspective(double fovy, double nearDist, double farDist);
    void setOrtho(double left, double right, double top, double bottom, double nearDist,
                  double farDist);
    // Every change of the orientation goes through here; degenerate input
    // is repaired (see the source) and may schedule a fit.
    void setOrientation(const VRS::Vector& from, const VRS::Vector& to, const VRS::Vector& up,
                        bool force);

    // One step of a camera move; false at a limit or for a direction the
    // move does not take.
    bool rotateView(Direction d, double degrees);
    bool rotateCamera(Direction d, double degrees);
    bool moveCamera(Direction d, double distance);
    bool zoom(Direction d, double amount);
    void moveViewPlane(const VRS::Vector& delta);
    // Free rotation: pixel positions in the viewport's frame, y upward.
    void trackBall(int x1, int y1, int x2, int y2);
    VRS::Vector pointOnSphere(int x, int y) const;
    // The scene's viewport area and aspect factor; keeps the unit square
    // of the projection square on screen.
    void handleResize(const VRS::Area& area, double aspect);

    MCoordinateSystem3d* getFirstCoordinateSystem() const;
    bool getCameraInfo(MCameraInfo& info) const;
    void setCameraInfo(const MCameraInfo& info);

    void switchCamera(MCamera* camera);
    bool updateView();
    bool animate(const double& t);

    // Fits the contents into the viewport: the perspective fit moves the eye
    // along its direction, the orthogonal one sizes the extents; both pan
    // the centre into the middle. An orthogonal fit starts from zoom 1.
    void setOptimalViewing(bool orthogonal);
    void viewFitContents() { setOptimalViewing(isOrthogonal); }
    // Back to the stored view when there is one, else to the default camera.
    void resetView(bool fit);
    // Back to view, which becomes the stored one; null: the default camera,
    // fitted to the contents.
    void resetTo(PlotDom::View3d* view);
    // Writes the view into the scene's View3d child, in document coordinates.
    void storeView();
    // Takes a stored view (none: the default camera, fitted before drawing).
    void setView(PlotDom::View3d* view, bool);

    // State, for the scene, the plot views and tests.
    bool getIsOrthogonal() const { return isOrthogonal; }
    bool getFitPending() const { return fitPending; }
    bool getKeepUpVector() const { return keepUpVector; }
    void setKeepUpVector(bool on) { keepUpVector = on; }
    double getFovy() const { return perspective->getFovy(); }
    double getNearDistance() const { return nearDistance; }
    double getFarDistance() const { return farDistance; }
    VRS::Perspective* getPerspective() const { return perspective.get(); }
    VRS::Ortho* getOrtho() const { return ortho.get(); }
    VRS::LookAt* getLookAt() const { return lookAt.get(); }
    VRS::Tf* getAspectTf() const { return aspectTf.get(); }
    VRS::Translation* getPanTranslation() const { return panTranslation.get(); }
    VRS::Scaling* getMirrorScaling() const { return mirrorScaling.get(); }
    VRS::Scaling* getZoomScaling() const { return zoomScaling.get(); }
    MCamera* getActiveCamera() const { return activeCamera.get(); }
    MScene* getScene() const { return scene; }

private:
    // Document-to-scene scaling of a coordinate system (identity for none).
    static VRS::Matrix scalingMatrix(const MCoordinateSystem3d* cs);
    MCoordinateSystem3d* cameraCoordinateSystem() const;

    VRS::SO<VRS::Perspective> perspective;
    VRS::SO<VRS::Ortho> ortho;
    VRS::SO<VRS::LookAt> lookAt;
    VRS::SO<VRS::Tf> aspectTf;
    double farDistance = DISTANCE_FAR;
    double nearDistance = DISTANCE_NEAR;
    VRS::SO<VRS::Translation> panTranslation;
    VRS::SO<VRS::Scaling> mirrorScaling;
    VRS::SO<VRS::Scaling> zoomScaling;
    VRS::Vector savedOrthoZoom{1, 1, 1};
    bool isOrthogonal = false;
    bool fitPending = false;
    bool keepUpVector = KEEP_UP_VECTOR;
    Mut::Ref<MCamera> activeCamera;
    Mut::Ref<PlotDom::View3d> storedView;
    MScene* scene;
    VRS::Vector orthoPan;
    VRS::Vector perspectivePan;
    // The viewport area last laid out (handleResize), for the trackball.
    VRS::Area viewportArea;
};

// The scene node of a document Camera object: follows the object's frames
// and adds nothing to the scene graph.
class MCamera : public MUndrawnObj3d {
public:
    MCamera(MSceneCanvas* canvas, MCoordinateSystem3d* cs, PlotDom::Obj3d* object);
    ~MCamera() override;

    bool updateAttribute(Mut::Token) override { return false; }

    // Counts the frames, then shows the first.
    void setup() override;
    // False without element or past the last frame (the primitive stays).
    bool setCurrentImage(long n) override;

    PlotDom::Camera* getCameraPrimitive() const { return cameraPrimitive; }
    MCoordinateSystem3d* getCoordinateSystem() const { return coordinateSystem; }

private:
    PlotDom::Camera* cameraPrimitive = nullptr;
    MCoordinateSystem3d* coordinateSystem;
};

}  // namespace Graph3D
