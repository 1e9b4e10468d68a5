// Camera moves without the document: continuous turning and zooming driven
// by the rendering clock, and mouse drags turned into camera moves, object
// drags and position queries.
#pragma once

#include "scene3d_node.h"

#include "mut/mut_ref.h"
#include "vrs/vrs_canvas.h"

namespace Graph3D {

class MScene;
class MSceneCanvas;

// A clock tick that reaches owner->timeCallback() while the owner lives:
// the owner clears `owner` when it goes.
template <class Owner>
class OwnerTick : public VRS::BehaviorCallback {
public:
    OwnerTick(Owner* o, const char* name) : owner(o), name(name) {}
    const char* className() const override { return name; }
    void timeChanged(double, VRS::Canvas*) override
    {
        if (owner)
            owner->timeCallback();
    }
    Owner* owner;

private:
    const char* name;
};

class MAnimation : public Mut::RefCounted<Mut::IResource> {
public:
    static constexpr double CAMERA_TURN_SPEED = 0.5;
    static constexpr double ROTATION_SPEED = 0.5;
    static constexpr double ZOOM_SPEED = 0.01;

    // 1 to 4 turn, 5 zooms in, 6 out.
    enum Direction {
        TurnRight = 1,
        TurnLeft = 2,
        TiltDown = 3,
        TiltUp = 4,
        ZoomIn = 5,
        ZoomOut = 6
    };

    explicit MAnimation(MScene* scene);
    ~MAnimation() override;
    MAnimation(const MAnimation&) = delete;
    MAnimation& operator=(const MAnimation&) = delete;

    // Each call toggles its movement and switches the opposite one off.
    void zoom(int d);
    void rotateCamera(int d);
    void rotateView(int d);
    bool isZooming(int d) const;
    bool isCameraRotating(int d) const;
    bool isViewRotating(int d) const;
    bool isAnimationActive() const { return viewTurning || cameraTurning || zooming; }
    void stopAnimation();
    // One step at once (commands 1 to 6), without the clock.
    void rotateCameraStep(int cmd);
    void timeCallback();

    void setSpeed(double s) { speed = s; }
    double getSpeed() const { return speed; }
    VRS::BehaviorCallback* getBehavior() const { return behavior.get(); }

private:
    void startClock();
    // Toggles movement d (1 to 4) of flags, switches the opposite one off,
    // and sets any (the clock runs) while one of them is on.
    void toggle(bool (&flags)[5], bool& any, int d);
    static bool anyOn(const bool (&flags)[5]);

    VRS::SO<VRS::BehaviorCallback> behavior;
    bool viewTurn[5] = {};
    bool viewTurning = false;
    bool cameraTurn[5] = {};
    bool cameraTurning = false;
    bool zoomIn = false, zoomOut = false;
    bool zooming = false;
    double speed = 1.0;
    MScene* scene;
};

class MManipulator : public VRS::Selector {
public:
    static constexpr double ROTATION_SPEED = 0.5;
    static constexpr double ZOOM_SPEED = 0.01;

    // 1 select, 2 move, 3 rotate, 4 turn the view, 5 zoom, 6 query.
    enum Mode { Select = 1, Move = 2, Rotate = 3, TurnView = 4, Zoom = 5, Query = 6 };

    MManipulator(MSceneCanvas* canvas, VRS::InputEvent::Button button, unsigned m1, unsigned m2);
    ~MManipulator() override;
    const char* className() const override { return "MManipulator"; }

    bool dragStart(int x, int y, VRS::ButtonEvent* event) override;
    bool dragMotion(int x, int y, VRS::MotionEvent* event) override;
    bool dragEnd(int x, int y, VRS::ButtonEvent* event) override;

    // The drag target is held while a drag lasts; a rebuild of the tree
    // lets go of it (the scene canvas calls this).
    void forgetTarget() { dragTarget = nullptr; }
    MIDragable* getDragTarget() const { return dragTarget.get(); }

    int mode = Rotate;

private:
    // Holds the node behind a drag target (which is some MINode).
    struct Target {
        MIDragable* get() const { return drag; }
        Target& operator=(MIDragable* d);
        Target& operator=(std::nullptr_t) { return *this = static_cast<MIDragable*>(nullptr); }
        MIDragable* drag = nullptr;
        Mut::Ref<MINode> node;
    };

    MSceneCanvas* canvas;
    Target dragTarget;
    int lastX = 0, lastY = 0;
};

}  // namespace Graph3D
