/*
 * Passes input events and clock ticks to the behaviours of a canvas and redraws its scene through
 * the installed engines. A clock tick reaches the canvases that the clock manages; each runs the
 * time callbacks of its active behaviours and then draws if a redraw was posted. Events take a
 * similar path through Canvas::handle, which marks the canvas as the handling one meanwhile.
 * Clocks hold canvases by plain pointers, so a shared list of clocks lets a dying canvas remove
 * itself from them. Callbacks may change the lists being walked, hence the copies and temporary
 * references.
 */
#include "vrs_canvas.h"

#include <algorithm>
#include <chrono>

namespace VRS {

namespace {
double (*timeSource)() = nullptr;
}

void VRSTime::setSource(double (*source)())
{
    timeSource = source;
}

double VRSTime::now()
{
    if (timeSource)
        return timeSource();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int MotionEvent::canvasWidth() const
{
    // getWidth() is virtual and may differ from the stored width(), so a GL canvas is asked
    // through it. With no canvas the cast gives null too, and the result is 0.
    if (auto* gl = dynamic_cast<GLCanvas*>(canvas()))
        return gl->getWidth();
    return canvas() ? canvas()->width() : 0;
}

int MotionEvent::canvasHeight() const
{
    if (auto* gl = dynamic_cast<GLCanvas*>(canvas()))
        return gl->getHeight();
    return canvas() ? canvas()->height() : 0;
}

namespace {
// Keeps an object alive for a scope when something already counts it; an
// object nobody counts (a clock held by a plain pointer) is left alone.
template <class T>
SO<T> keepIfCounted(T* p)
{
    return p && p->refCount() > 0 ? SO<T>(p) : SO<T>();
}
}  // namespace

// ---- behaviours -------------------------------------------------------------

void BehaviorNode::activate(double)
{
    setNodeState(Active);
}
void BehaviorNode::deactivate(double)
{
    setNodeState(Inactive);
}

void BehaviorCallback::timeChanged(double, Canvas*)
{
    if (mTime)
        mTime();
}

bool BehaviorCallback::handleEvent(InputEvent*)
{
    if (!mCanvas)
        return false;
    mCanvas();
    return true;
}

bool Selector::handleEvent(InputEvent* e)
{
    if (auto* b = dynamic_cast<ButtonEvent*>(e)) {
        if (b->button() != mButton)
            return false;
        if (b->change() == ButtonEvent::Press && !mDragging) {
            // Held-button bits are dropped from the requirement: Shift | Button1Held (0x101) asks
            // only for Shift (1), whether or not the state already shows the button as held. Extra
            // modifiers do not prevent a drag.
            unsigned need =
                (mMod1 | mMod2) & ~unsigned(InputEvent::Button1Held | InputEvent::Button2Held |
                                            InputEvent::Button3Held);
            if ((b->modifiers() & need) != need)
                return false;
            mDragging = true;
            return dragStart(b->x(), b->y(), b);
        }
        if (b->change() == ButtonEvent::Release && mDragging) {
            // Cleared before the hook runs, so isDragging() is already false inside dragEnd().
            // Modifiers are not checked here: letting go of Shift first still ends the drag.
            mDragging = false;
            return dragEnd(b->x(), b->y(), b);
        }
        return false;
    }
    if (auto* m = dynamic_cast<MotionEvent*>(e))
        if (mDragging)
            return dragMotion(m->x(), m->y(), m);
    return false;
}

bool Selector::dragStart(int, int, ButtonEvent*)
{
    return false;
}
bool Selector::dragMotion(int, int, MotionEvent*)
{
    return false;
}
bool Selector::dragEnd(int, int, ButtonEvent*)
{
    return false;
}

bool Manipulator::dragMotion(int, int, MotionEvent* e)
{
    if (!mTarget || !e)
        return false;
    // At 0.5 degrees per pixel, a motion of (10, -4) turns 5 degrees about y and -2 about x.
    // Multiplying onto the existing matrix makes the motions of a drag add up.
    Matrix turn = Matrix::rotation(Vector(0, 1, 0), e->relativeX() * mSpeed) *
                  Matrix::rotation(Vector(1, 0, 0), e->relativeY() * mSpeed);
    mTarget->setMatrix(turn * mTarget->getMatrix());
    // Posting instead of drawing lets several motions between two ticks share one redraw.
    if (Canvas* c = e->canvas())
        c->postForRedisplay();
    return true;
}

// ---- clock ------------------------------------------------------------------

namespace {
Clock*& systemClockSlot()
{
    static Clock* c = nullptr;
    return c;
}
std::vector<Clock*>& allClocks()
{
    // Allocated once and not freed, so clocks and canvases destroyed during program exit can still
    // reach the list.
    static auto* v = new std::vector<Clock*>;
    return *v;
}
}  // namespace

Clock::Clock(bool system, double delay) : mDelay(delay > 0 ? delay : 0.01)
{
    if (!(delay > 0))
        VRS_REPORT("clock delay must be positive", "delay > 0");
    allClocks().push_back(this);
    if (system) {
        // The canvases move to the new system clock, so they go on being ticked, and not by both
        // clocks.
        if (Clock* old = systemClockSlot()) {
            mManagers = old->mManagers;
            old->mManagers.clear();
        }
        systemClockSlot() = this;
    }
}

Clock::~Clock()
{
    auto& all = allClocks();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // With the slot empty, the next systemClock() call makes a fresh clock instead of returning a
    // dangling pointer.
    if (systemClockSlot() == this)
        systemClockSlot() = nullptr;
}

Clock* Clock::systemClock()
{
    if (!systemClockSlot()) {
        auto* c = new Clock(true, 0.01);
        c->ref();  // lives as long as the process, or until replaced
    }
    return systemClockSlot();
}

void Clock::setDelay(double seconds)
{
    if (!(seconds > 0)) {
        VRS_REPORT("clock delay must be positive", "delay > 0");
        return;
    }
    mDelay = seconds;
}

double Clock::time() const
{
    return VRSTime::now();
}

void Clock::addManager(Canvas* c)
{
    if (!c) {
        VRS_REPORT("no canvas", "canvas");
        return;
    }
    if (!manages(c))
        mManagers.push_back(c);
}

void Clock::removeManager(Canvas* c)
{
    mManagers.erase(std::remove(mManagers.begin(), mManagers.end(), c), mManagers.end());
}

bool Clock::manages(const Canvas* c) const
{
    return std::find(mManagers.begin(), mManagers.end(), c) != mManagers.end();
}

void Clock::tick(double time)
{
    // A callback may drop the last outside reference to this clock; the extra one keeps mManagers
    // valid until the loop ends.
    SO<Clock> keep = keepIfCounted(this);
    // Callbacks may add or remove canvases: walk a copy, skipping the removed.
    std::vector<Canvas*> now = mManagers;
    for (Canvas* c : now) {
        // A pointer in the copy may dangle. A destroyed canvas has left mManagers through its
        // destructor, so the list is checked before the pointer is used.
        if (!manages(c))
            continue;
        SO<Canvas> keepCanvas = keepIfCounted(c);
        c->tick(time);
    }
}

// ---- canvas -----------------------------------------------------------------

Canvas::Canvas() : mRoot(new SceneThing), mViewport(new Viewport)
{
    Clock::systemClock()->addManager(this);
}

Canvas::~Canvas()
{
    // The canvas may have been added to clocks other than the system clock, so each one drops its
    // pointer.
    for (Clock* c : allClocks())
        c->removeManager(this);
}

void Canvas::append(BehaviorNode* b)
{
    if (!b) {
        VRS_REPORT("no behaviour", "behaviour");
        return;
    }
    // Duplicates are kept: a behaviour appended twice is called twice per event, and remove()
    // takes out one entry at a time.
    mBehaviors.emplace_back(b);
}

bool Canvas::remove(BehaviorNode* b)
{
    auto it = std::find_if(mBehaviors.begin(), mBehaviors.end(),
                           [&](const SO<BehaviorNode>& n) { return n.get() == b; });
    if (it == mBehaviors.end())
        return false;
    mBehaviors.erase(it);
    return true;
}

void Canvas::append(SceneNode* n)
{
    // Sorted by run-time type, so a behaviour passed as a plain SceneNode still joins mBehaviors
    // and not the scene; remove() makes the same choice.
    if (auto* b = dynamic_cast<BehaviorNode*>(n))
        append(b);
    else
        mRoot->append(n);
}

bool Canvas::remove(SceneNode* n)
{
    if (auto* b = dynamic_cast<BehaviorNode*>(n))
        return remove(b);
    return mRoot->remove(n);
}

void Canvas::install(Engine* e)
{
    if (!e) {
        VRS_REPORT("no engine given", "engine");
        return;
    }
    // Installing an engine again changes nothing, so one deinstallEngine() is enough to remove it.
    if (!isInstalled(e))
        mEngines.emplace_back(e);
}

bool Canvas::deinstallEngine(Engine* e)
{
    auto it = std::find_if(mEngines.begin(), mEngines.end(),
                           [&](const SO<Engine>& x) { return x.get() == e; });
    if (it == mEngines.end())
        return false;
    mEngines.erase(it);
    return true;
}

bool Canvas::isInstalled(const Engine* e) const
{
    return e && std::any_of(mEngines.begin(), mEngines.end(),
                            [&](const SO<Engine>& x) { return x.get() == e; });
}

void Canvas::redisplay()
{
    // While redraws are disabled the posted flag stays set, so the request is met on the first
    // tick after enabling.
    if (!mEnabled)
        return;
    mPosted = false;
    ++mRedisplays;
}

void Canvas::eval(Engine* e, Processor* p)
{
    if (!e) {
        VRS_REPORT("no engine given", "engine");
        return;
    }
    if (!p)
        VRS_REPORT("no processor given", "processor");
    if (!isInstalled(e))
        VRS_REPORT("engine has not been installed for the canvas", "isInstalled");
    // A temporary parent puts the processor ahead of the scene for this evaluation and leaves
    // mRoot itself unchanged.
    SO<SceneThing> tmp(new SceneThing);
    if (p)
        tmp->append(p);
    tmp->append(mRoot.get());
    e->evaluate(tmp);
}

void Canvas::handle(InputEvent* e)
{
    if (!e) {
        VRS_REPORT("no event", "event");
        return;
    }
    SO<Canvas> keep = keepIfCounted(this);
    // Size and viewport change before the behaviours run, so these already see the new values.
    // Negative sizes become 0, and a ratio that is not positive becomes 1.
    if (auto* r = dynamic_cast<ResizeEvent*>(e)) {
        mWidth = std::max(0, r->width());
        mHeight = std::max(0, r->height());
        mRatio = r->pixelRatio() > 0 ? r->pixelRatio() : 1;
        mViewport->setArea(Area(0, 0, mWidth, mHeight));
    }
    // Handling nests when a behaviour sends another event, so the outer event and the event's
    // earlier canvas are kept and put back afterwards.
    InputEvent* outer = mCurrent;
    Canvas* outerCanvas = e->mCanvas;
    mCurrent = e;
    e->mCanvas = this;
    // Behaviours may remove themselves or others while handling.
    std::vector<SO<BehaviorNode>> now = mBehaviors;
    // The copy holds references: a behaviour removed meanwhile stays alive but is skipped. The
    // result of handleEvent() is not used, so an event one behaviour has taken still reaches the
    // later ones.
    for (auto& b : now)
        if (b->isActive() &&
            std::any_of(mBehaviors.begin(), mBehaviors.end(), [&](auto& x) { return x == b; }))
            b->handleEvent(e);
    e->mCanvas = outerCanvas;
    mCurrent = outer;
    if (auto* c = dynamic_cast<ConfigureEvent*>(e))
        if (c->code() == ConfigureEvent::Initialized || c->code() == ConfigureEvent::Exposed)
            redisplay();
}

void Canvas::resizeEvent(int width, int height, double pixelRatio)
{
    SO<ResizeEvent> e(new ResizeEvent(width, height, pixelRatio));
    handle(e);
}

void Canvas::configureEvent(int code)
{
    SO<ConfigureEvent> e(new ConfigureEvent(code));
    handle(e);
}

void Canvas::tick(double time)
{
    SO<Canvas> keep = keepIfCounted(this);
    std::vector<SO<BehaviorNode>> now = mBehaviors;
    // Time callbacks come first, so a redraw they post is drawn within the same tick.
    for (auto& b : now)
        if (b->isActive())
            b->timeChanged(time, this);
    if (mPosted)
        redisplay();
}

EngineGL* GLCanvas::engine() const
{
    for (auto& e : engines())
        if (auto* gl = dynamic_cast<EngineGL*>(e.get()))
            return gl;
    return nullptr;
}

void GLCanvas::redisplay()
{
    if (!isRedisplayEnabled())
        return;
    makeCurrent();
    // Before its first resize the canvas draws in the viewport GL has.
    Viewport* vp =
        viewport()->getArea().width > 0 && viewport()->getArea().height > 0 ? viewport() : nullptr;
    // The copy keeps the loop valid if engines are installed or removed while drawing.
    for (auto& e : std::vector<SO<Engine>>(engines())) {
        if (!e->drawsGL())
            continue;
        if (vp)
            e->push(vp);
        e->evaluate(sceneRootNode());
        if (vp)
            e->pop(vp);
    }
    // The base version draws nothing; it clears the posted flag and counts the redraw.
    Canvas::redisplay();
    releaseCurrent();
}

}  // namespace VRS
