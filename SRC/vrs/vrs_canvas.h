// Canvases, input events, behaviours and the clock that drives them.
#pragma once

#include "vrs_scene.h"

#include <functional>
#include <vector>

namespace VRS {

class Canvas;

// Monotonic time in seconds.  Tests may put a stepped clock in its place
// (null gives the steady clock back).
class VRSTime {
public:
    static double now();
    static void setSource(double (*source)());
};

// An event handled by a canvas.  The state holds modifier bits
// (1 shift, 4 control, 8 alt) and the buttons held (0x100, 0x200, 0x400).
class InputEvent : public SharedObj {
public:
    enum Button { NoButton = 0, Button1 = 256, Button2 = 512, Button3 = 1024 };
    enum Modifier {
        NoModifier = 0,
        Shift = 1,
        Control = 4,
        Alt = 8,
        Button1Held = 0x100,
        Button2Held = 0x200,
        Button3Held = 0x400
    };
    explicit InputEvent(unsigned state = 0, double time = 0) : mState(state), mTime(time) {}
    const char* className() const override { return "InputEvent"; }
    unsigned modifiers() const { return mState; }
    bool isHeld(unsigned bits) const { return bits && (mState & bits) == bits; }
    double time() const { return mTime; }
    // The canvas handling the event, null outside Canvas::handle.
    Canvas* canvas() const { return mCanvas; }

private:
    friend class Canvas;
    unsigned mState;
    double mTime;
    Canvas* mCanvas = nullptr;
};

// A button went down (change 1) or up (change 2) at window position x, y.
class ButtonEvent : public InputEvent {
public:
    enum Change { Press = 1, Release = 2 };
    ButtonEvent(unsigned state, double time, Button button, int change, int x, int y)
        : InputEvent(state, time),
          mButton(button),
          mChange(change),
          mX(x),
          mY(y)
    {}
    const char* className() const override { return "ButtonEvent"; }
    Button button() const { return mButton; }
    int change() const { return mChange; }
    int x() const { return mX; }
    int y() const { return mY; }

private:
    Button mButton;
    int mChange, mX, mY;
};

// The pointer moved to x, y; the relative motion is set by whoever made the event.
class MotionEvent : public InputEvent {
public:
    MotionEvent(unsigned state, double time, int x, int y, bool inside = true)
        : InputEvent(state, time),
          mX(x),
          mY(y),
          mInside(inside)
    {}
    const char* className() const override { return "MotionEvent"; }
    int x() const { return mX; }
    int y() const { return mY; }
    bool inside() const { return mInside; }
    void setRelativeMotion(int dx, int dy)
    {
        mDx = dx;
        mDy = dy;
    }
    int relativeX() const { return mDx; }
    int relativeY() const { return mDy; }
    // Size of the handling canvas in pixels, 0 outside Canvas::handle.
    int canvasWidth() const;
    int canvasHeight() const;

private:
    int mX, mY;
    bool mInside;
    int mDx = 0, mDy = 0;
};

// A key went down (change 1) or up (change 2).
class KeyEvent : public InputEvent {
public:
    KeyEvent(unsigned state, double time, uint32_t key, int change)
        : InputEvent(state, time),
          mKey(key),
          mChange(change)
    {}
    const char* className() const override { return "KeyEvent"; }
    uint32_t key() const { return mKey; }
    int change() const { return mChange; }

private:
    uint32_t mKey;
    int mChange;
};

// The pointer entered or left the canvas.
class PointerEvent : public InputEvent {
public:
    PointerEvent(unsigned state, double time, bool entered)
        : InputEvent(state, time),
          mEntered(entered)
    {}
    const char* className() const override { return "PointerEvent"; }
    bool entered() const { return mEntered; }

private:
    bool mEntered;
};

// The canvas now has this size in pixels.
class ResizeEvent : public InputEvent {
public:
    ResizeEvent(int width, int height, double pixelRatio = 1)
        : mWidth(width),
          mHeight(height),
          mRatio(pixelRatio)
    {}
    const char* className() const override { return "ResizeEvent"; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    double pixelRatio() const { return mRatio; }

private:
    int mWidth, mHeight;
    double mRatio;
};

// Window changes: 0 focus in, 1 focus out, 2 first draw after set-up,
// 4 scrolled, 5 shown, 6 hidden, 10 exposed.  2 and 10 redraw the canvas.
class ConfigureEvent : public InputEvent {
public:
    enum Code {
        FocusIn = 0,
        FocusOut = 1,
        Initialized = 2,
        Scrolled = 4,
        Shown = 5,
        Hidden = 6,
        Exposed = 10
    };
    explicit ConfigureEvent(int code) : mCode(code) {}
    const char* className() const override { return "ConfigureEvent"; }
    int code() const { return mCode; }

private:
    int mCode;
};

// Something that reacts to time and to the events of the canvas it is
// appended to, while active.
class BehaviorNode : public SceneNode {
public:
    const char* className() const override { return "BehaviorNode"; }
    void activate(double time = 0);
    void deactivate(double time = 0);
    // The clock ticked (only while active).
    virtual void timeChanged(double /*time*/, Canvas*) {}
    // An event of the canvas (only while active); true when used.
    virtual bool handleEvent(InputEvent*) { return false; }
};

// A behaviour that calls a member function of a target on every tick
// and on every canvas event.  The target is held through a guarded
// reference: once it is gone the callback does nothing.
class BehaviorCallback : public BehaviorNode {
public:
    const char* className() const override { return "BehaviorCallback"; }
    template <class T>
    void setTimeCallback(T* target, void (T::*fn)())
    {
        mTime = bind(target, fn);
    }
    template <class T>
    void setCanvasCallback(T* target, void (T::*fn)())
    {
        mCanvas = bind(target, fn);
    }
    void clearCallbacks()
    {
        mTime = nullptr;
        mCanvas = nullptr;
    }
    void timeChanged(double time, Canvas* c) override;
    bool handleEvent(InputEvent* e) override;

private:
    template <class T>
    static std::function<void()> bind(T* target, void (T::*fn)())
    {
        static_assert(std::is_base_of<SharedObj, T>::value, "callback targets are shared objects");
        if (!target || !fn)
            return nullptr;
        Guarded<T> g(target);
        return [g, fn] {
            if (T* t = g.get())
                (t->*fn)();
        };
    }
    std::function<void()> mTime, mCanvas;
};

// Mouse drags with one button (and the given modifiers held): the press
// starts, motion continues and the release ends a drag.
class Selector : public BehaviorNode {
public:
    explicit Selector(InputEvent::Button button = InputEvent::Button1, unsigned modifier1 = 0,
                      unsigned modifier2 = 0)
        : mButton(button),
          mMod1(modifier1),
          mMod2(modifier2)
    {}
    const char* className() const override { return "Selector"; }
    bool handleEvent(InputEvent* e) override;
    bool isDragging() const { return mDragging; }
    InputEvent::Button button() const { return mButton; }
    virtual bool dragStart(int x, int y, ButtonEvent* e);
    virtual bool dragMotion(int x, int y, MotionEvent* e);
    virtual bool dragEnd(int x, int y, ButtonEvent* e);

private:
    InputEvent::Button mButton;
    unsigned mMod1, mMod2;
    bool mDragging = false;
};

// A selector that turns a transform while it drags: horizontal motion
// turns about y, vertical motion about x, by the given degrees per pixel.
class Manipulator : public Selector {
public:
    Manipulator(Tf* target = nullptr, InputEvent::Button button = InputEvent::Button1,
                double degreesPerPixel = 0.5)
        : Selector(button),
          mTarget(target),
          mSpeed(degreesPerPixel)
    {}
    const char* className() const override { return "Manipulator"; }
    void setTarget(Tf* t) { mTarget = t; }
    Tf* target() const { return mTarget.get(); }
    bool dragMotion(int x, int y, MotionEvent* e) override;

private:
    SO<Tf> mTarget;
    double mSpeed;
};

// Ticks the behaviours of its canvases (the managers): time callbacks of
// active behaviours, then the redraws posted since the last tick.  The
// system clock is the one every canvas joins when it is made; a clock
// made as system clock takes that role (and the canvases) over.
class Clock : public SharedObj {
public:
    explicit Clock(bool system = false, double delay = 0.01);
    ~Clock() override;
    const char* className() const override { return "Clock"; }
    void tick(double time);
    double getDelay() const { return mDelay; }
    void setDelay(double seconds);
    // Current time in seconds (VRSTime::now).
    double time() const;
    void addManager(Canvas* c);
    void removeManager(Canvas* c);
    bool manages(const Canvas* c) const;
    // The system clock, made (without a timer) on first use.
    static Clock* systemClock();

private:
    double mDelay;
    std::vector<Canvas*> mManagers;
};

// A drawing surface: a scene root, a viewport, behaviours and engines.
class Canvas : public SharedObj {
public:
    Canvas();
    ~Canvas() override;
    const char* className() const override { return "Canvas"; }

    void append(BehaviorNode* b);
    bool remove(BehaviorNode* b);
    void append(SceneNode* n);
    bool remove(SceneNode* n);
    std::size_t behaviorCount() const { return mBehaviors.size(); }
    SceneThing* sceneRootNode() const { return mRoot.get(); }
    // Covers the canvas; follows its size.
    Viewport* viewport() const { return mViewport.get(); }

    // Engines that draw or process this canvas's content.
    void install(Engine* e);
    void installEngine(Engine* e) { install(e); }
    bool deinstallEngine(Engine* e);
    bool isInstalled(const Engine* e) const;
    std::size_t engineCount() const { return mEngines.size(); }

    // Draws now (while enabled); counted in redisplayCount.
    virtual void redisplay();
    // Draws on the next clock tick.
    void postForRedisplay() { mPosted = true; }
    bool isPostedForRedisplay() const { return mPosted; }
    void enableRedisplay() { mEnabled = true; }
    void disableRedisplay() { mEnabled = false; }
    bool isRedisplayEnabled() const { return mEnabled; }
    long redisplayCount() const { return mRedisplays; }

    // Evaluates the scene root with an installed engine under a processor.
    virtual void eval(Engine* e, Processor* p);

    // Gives the event to the active behaviours in order; a resize resizes
    // the canvas first, configure events 2 and 10 redraw it afterwards.
    virtual void handle(InputEvent* e);
    // The event being handled, null otherwise.
    InputEvent* currentEvent() const { return mCurrent; }
    void resizeEvent(int width, int height, double pixelRatio = 1);
    void configureEvent(int code);
    double pixelRatio() const { return mRatio; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // Clock side: time callbacks, then a posted redraw.
    void tick(double time);

protected:
    const std::vector<SO<Engine>>& engines() const { return mEngines; }

private:
    SO<SceneThing> mRoot;
    SO<Viewport> mViewport;
    std::vector<SO<BehaviorNode>> mBehaviors;
    std::vector<SO<Engine>> mEngines;
    InputEvent* mCurrent = nullptr;
    bool mEnabled = true, mPosted = false;
    long mRedisplays = 0;
    int mWidth = 0, mHeight = 0;
    double mRatio = 1;
};

// A canvas drawn with OpenGL.  Subclasses bind it to a window system
// (make its context current, swap buffers) and may override the size.
class GLCanvas : public Canvas {
public:
    const char* className() const override { return "GLCanvas"; }
    virtual void setSize(int, int) {}
    virtual int getWidth() const { return width(); }
    virtual int getHeight() const { return height(); }
    // The first installed GL engine, null without one.
    virtual EngineGL* engine() const;
    virtual void makeCurrent() {}
    virtual void releaseCurrent() {}
    // Makes the context current, draws the scene root with each installed
    // GL engine, then releases the context.
    void redisplay() override;
};

}  // namespace VRS
