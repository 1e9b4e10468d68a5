/*
 * Turns held movements and mouse drags into calls on the scene's view. MAnimation keeps one flag
 * per movement; its tick callback is appended to the GL canvas, moves the view by a speed-scaled
 * amount on each tick, and puts itself to sleep once no flag is left. MManipulator notes the
 * pointer at dragStart, applies the difference to it in dragMotion according to its mode, and lets
 * go of its target in dragEnd. A drag therefore has to begin with dragStart, or the first
 * difference is taken from an old position.
 */
#include "scene3d_animation.h"

#include "scene3d_canvas.h"
#include "scene3d_view.h"

#include "plot/plot_animation.h"

namespace Graph3D {

using AnimationTick = OwnerTick<MAnimation>;

// ---- camera animation -------------------------------------------------------

MAnimation::MAnimation(MScene* s) : behavior(new AnimationTick(this, "MAnimationTick")), scene(s)
{
    // The tick starts asleep; startClock wakes it when a movement is switched on.
    behavior->deactivate(0);
    if (MGLCanvas* gl = scene && scene->getCanvas() ? scene->getCanvas()->getGLCanvas() : nullptr)
        gl->append(behavior.get());
}

MAnimation::~MAnimation()
{
    // The tick is reference counted and may be held elsewhere after this object goes. With owner
    // cleared, a late tick does nothing instead of calling into a dead object.
    static_cast<AnimationTick*>(behavior.get())->owner = nullptr;
    if (MGLCanvas* gl = scene && scene->getCanvas() ? scene->getCanvas()->getGLCanvas() : nullptr)
        gl->remove(behavior.get());
}

void MAnimation::startClock()
{
    if (!behavior->isActive())
        behavior->activate(0);
}

void MAnimation::toggle(bool (&flags)[5], bool& any, int d)
{
    // Movements count from 1, so slot 0 stays unused; other values would index past the array and
    // are ignored.
    if (d < 1 || d > 4)
        return;
    // 1 pairs with 2, 3 with 4.
    int const other = d % 2 ? d + 1 : d - 1;
    // With d = 3 the partner is 4: if 4 was running, 3 comes on and 4 goes off, and a second call
    // with 3 leaves both off. The clock is not stopped here, timeCallback does that on its next
    // tick.
    flags[d] = !flags[d];
    flags[other] = false;
    any = anyOn(flags);
    if (any)
        startClock();
}

bool MAnimation::anyOn(const bool (&flags)[5])
{
    return flags[1] || flags[2] || flags[3] || flags[4];
}

void MAnimation::zoom(int d)
{
    // The zooms are numbered 5 and 6, outside the toggle arrays, so this pair has two flags of its
    // own under the same rule that one excludes the other.
    if (d == ZoomIn) {
        zoomIn = !zoomIn;
        zoomOut = false;
    } else if (d == ZoomOut) {
        zoomOut = !zoomOut;
        zoomIn = false;
    } else {
        return;
    }
    zooming = zoomIn || zoomOut;
    if (zooming)
        startClock();
}

void MAnimation::rotateCamera(int d)
{
    toggle(cameraTurn, cameraTurning, d);
}

void MAnimation::rotateView(int d)
{
    toggle(viewTurn, viewTurning, d);
}

bool MAnimation::isZooming(int d) const
{
    return d == ZoomIn ? zoomIn : d == ZoomOut ? zoomOut : false;
}

bool MAnimation::isCameraRotating(int d) const
{
    // The range test must come before the lookup, since d comes unchecked from the caller.
    return d >= 1 && d <= 4 && cameraTurn[d];
}

bool MAnimation::isViewRotating(int d) const
{
    return d >= 1 && d <= 4 && viewTurn[d];
}

void MAnimation::stopAnimation()
{
    // The flags are cleared along with the clock; otherwise the next startClock would bring the
    // old movements back.
    behavior->deactivate(0);
    for (int i = 0; i < 5; ++i)
        viewTurn[i] = cameraTurn[i] = false;
    viewTurning = cameraTurning = zoomIn = zoomOut = zooming = false;
}

void MAnimation::timeCallback()
{
    if (!viewTurning && !cameraTurning && !zooming) {
        behavior->deactivate(0);
        return;
    }
    // Without a view the flags stay set and the clock keeps ticking, so a held movement goes on
    // once a view is there.
    MSceneView* view = scene ? scene->getView() : nullptr;
    if (!view)
        return;
    // At speed 1 a tick turns by 0.5 and zooms by 0.01.
    double const a = speed * ROTATION_SPEED, z = speed * ZOOM_SPEED;
    using V = MSceneView;
    // The view's turn for each held movement.
    static constexpr V::Direction held[5] = {V::TurnLeft, V::TurnLeft, V::TurnRight, V::TiltUp,
                                             V::TiltDown};
    // Of two opposite movements the first one on runs, and stays on while
    // the view can go on.
    auto runFirst = [](bool(&flags)[5], int d, int e, auto turn) {
        // The view's answer becomes the flag, so a movement that can go no further switches itself
        // off. The table is indexed by movement number and its directions are not the enum's
        // names: movement 1 calls the view with TurnLeft.
        if (flags[d])
            flags[d] = turn(held[d]);
        else if (flags[e])
            flags[e] = turn(held[e]);
    };
    auto turnView = [&](V::Direction t) { return view->rotateView(t, a); };
    auto turnCamera = [&](V::Direction t) { return view->rotateCamera(t, a); };
    // toggle leaves at most one flag of a pair on, so the order in which a pair is passed does not
    // change the result.
    runFirst(viewTurn, 1, 2, turnView);
    runFirst(viewTurn, 3, 4, turnView);
    runFirst(cameraTurn, 1, 2, turnCamera);
    runFirst(cameraTurn, 4, 3, turnCamera);
    if (zoomIn)
        zoomIn = view->zoom(V::ZoomIn, z);
    else if (zoomOut)
        zoomOut = view->zoom(V::ZoomOut, z);
    // Recomputed because the turns above may have cleared flags; when nothing is left the next
    // tick puts the clock to sleep.
    viewTurning = anyOn(viewTurn);
    cameraTurning = anyOn(cameraTurn);
    zooming = zoomIn || zoomOut;
    MSceneCanvas* c = scene->getCanvas();
    // A running playback redraws on its own tick.
    if (!c || c->isRunning())
        return;
    // A stale layout is brought up to date before the redisplay is asked for.
    if (c->layoutDirty)
        c->updateCanvas();
    if (MGLCanvas* gl = c->getGLCanvas())
        gl->postForRedisplay();
}

void MAnimation::rotateCameraStep(int cmd)
{
    MSceneView* view = scene ? scene->getView() : nullptr;
    if (!view)
        return;
    using V = MSceneView;
    // The view's move for each command; 5 and 6 zoom.
    static constexpr V::Direction moves[7] = {V::TurnLeft, V::TurnRight, V::TurnLeft, V::TiltDown,
                                              V::TiltUp,   V::ZoomIn,    V::ZoomOut};
    // Slot 0 of the table is never read, and commands outside 1 to 6 do nothing. At speed 1 a turn
    // step is 0.5 and a zoom step 0.01.
    if (cmd >= 1 && cmd <= 4)
        view->rotateCamera(moves[cmd], speed * CAMERA_TURN_SPEED);
    else if (cmd == 5 || cmd == 6)
        view->zoom(moves[cmd], speed * ZOOM_SPEED);
}

// ---- mouse manipulator ------------------------------------------------------

namespace {

// Moves the view by a signed amount: toward less when negative, else toward
// more.
void moveBy(MSceneView* view, bool (MSceneView::*move)(MSceneView::Direction, double),
            double amount, MSceneView::Direction less, MSceneView::Direction more)
{
    // The move gets a direction and an amount that is not negative: -3 becomes 3 toward less, and
    // zero goes toward more with no amount.
    if (amount < 0)
        (view->*move)(less, -amount);
    else
        (view->*move)(more, amount);
}

}  // namespace

MManipulator::Target& MManipulator::Target::operator=(MIDragable* d)
{
    drag = d;
    // The interface pointer alone keeps nothing alive; the reference to the node behind it does. A
    // null d empties both.
    node = dynamic_cast<MINode*>(d);
    return *this;
}

MManipulator::MManipulator(MSceneCanvas* c, VRS::InputEvent::Button button, unsigned m1,
                           unsigned m2)
    : VRS::Selector(button, m1, m2),
      canvas(c)
{}

MManipulator::~MManipulator()
{
    dragTarget = nullptr;
}

bool MManipulator::dragStart(int x, int y, VRS::ButtonEvent* event)
{
    lastX = x;
    lastY = y;
    dragTarget = nullptr;
    MScene* scene = canvas->setActiveScene(x, y);
    // No scene lies under the pointer, so the canvas handles the drag itself, with the target
    // already cleared.
    if (!scene)
        return canvas->dragStart(x, y, event);
    int ax = x, ay = y;
    canvas->getAbsCoordinates(ax, ay);
    if (mode == Select) {
        MIDragable* hit = scene->performRayRequest(ax, ay, false, 0, 0);
        // A ray that hits nothing makes the scene itself the target, so in Select mode there is
        // something to drag.
        dragTarget = hit ? hit : static_cast<MIDragable*>(scene);
        // Hold the target: the drag may rebuild the tree under it.
        Target const keep = dragTarget;
        return keep.get()->dragStart(x, y, event);
    }
    if (mode == Query)
        dragTarget = scene->performRayRequest(ax, ay, true, x, y);
    return false;
}

bool MManipulator::dragMotion(int x, int y, VRS::MotionEvent* event)
{
    MScene* scene = canvas->getActiveScene();
    if (!scene)
        return true;
    MSceneView* view = scene->getView();
    int const dx = x - lastX, dy = y - lastY;
    bool answer = true;
    switch (mode) {
    case Select:
        // The target may have been dropped by forgetTarget during the drag; the motion is then
        // taken without effect. It gets differences, not positions.
        if (dragTarget.get()) {
            Target const keep = dragTarget;
            answer = keep.get()->dragMotion(dx, dy, event);
        }
        break;
    case Move: {
        MGLCanvas* gl = canvas->getGLCanvas();
        // The event's own size goes first and the GL canvas fills in what is missing; without a
        // positive size the move is skipped, as the size divides below.
        int w = event ? event->canvasWidth() : 0, h = event ? event->canvasHeight() : 0;
        if (w <= 0 && gl)
            w = gl->getWidth();
        if (h <= 0 && gl)
            h = gl->getHeight();
        // The full width counts as 2 units: 100 pixels to the right on a canvas 800 wide give
        // -0.25.
        if (w > 0 && h > 0)
            view->moveViewPlane(VRS::Vector(-2.0 * dx / w, -2.0 * dy / h, 0));
        break;
    }
    case Rotate:
        // With a kept up vector the two mouse directions turn the camera separately. Otherwise the
        // track ball takes both points, each first put into absolute canvas coordinates.
        if (view->getKeepUpVector()) {
            view->rotateCamera(MSceneView::TurnLeft, dx * ROTATION_SPEED);
            moveBy(view, &MSceneView::rotateCamera, (lastY - y) * ROTATION_SPEED,
                   MSceneView::TiltUp, MSceneView::TiltDown);
        } else {
            int cx = x, cy = y, px = lastX, py = lastY;
            canvas->getAbsCoordinates(cx, cy);
            canvas->getAbsCoordinates(px, py);
            view->trackBall(cx, cy, px, py);
        }
        break;
    case TurnView:
        view->rotateView(MSceneView::TurnRight, dx * ROTATION_SPEED);
        moveBy(view, &MSceneView::rotateView, (lastY - y) * ROTATION_SPEED, MSceneView::TiltDown,
               MSceneView::TiltUp);
        break;
    case Zoom:
        // Dragging by dy = 20 zooms in by 0.2, and by -20 zooms out by the same amount.
        moveBy(view, &MSceneView::zoom, dy * ZOOM_SPEED, MSceneView::ZoomOut, MSceneView::ZoomIn);
        break;
    case Query: {
        int ax = x, ay = y;
        canvas->getAbsCoordinates(ax, ay);
        dragTarget = scene->performRayRequest(ax, ay, true, x, y);
        break;
    }
    default:
        break;
    }
    // A moved camera shows on the clock's next tick.
    if (mode >= Move && mode <= Zoom)
        if (MGLCanvas* gl = canvas->getGLCanvas())
            gl->postForRedisplay();
    // The next motion is measured from here, so the differences add up to the whole drag.
    lastX = x;
    lastY = y;
    return answer;
}

bool MManipulator::dragEnd(int x, int y, VRS::ButtonEvent* event)
{
    bool answer = false;
    if (mode == Select && dragTarget.get()) {
        Target const keep = dragTarget;
        answer = keep.get()->dragEnd(x, y, event);
    } else if (mode == Query) {
        if (PlotDom::IQueryObserver* q = canvas->getQueryObserver())
            q->queryStopped();
    }
    dragTarget = nullptr;
    return answer;
}

}  // namespace Graph3D
