// Canvases, input events, behaviours and the clock; a GL canvas on a
// real context draws what is appended to its root.
#include "vrs/vrs_canvas.h"
#include "vrs/vrs_gl.h"

#include "gl_target.h"
#include "quiet_reports.h"

#include <QElapsedTimer>
#include <QGLFramebufferObject>
#include <QCoreApplication>
#include <QTimer>
#include <QGLWidget>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VRS;

namespace {

// Checks canvases by handing them event objects and clock ticks directly, and then draws through a
// GL canvas whose pixels are read back. A behaviour has to be activated and appended to a canvas
// before events or ticks reach it; callbackOn does both for a callback. Objects are held by
// counted SO pointers, while the callback targets refer to their canvas by plain pointer, so the
// canvas must exist whenever they use it. Redraws are observed through counters such as
// redisplayCount and made.
struct DragLog : Selector {
  using Selector::Selector;
  bool dragStart(int x, int y, ButtonEvent*) override { log.push_back("start " + pos(x, y)); return true; }
  bool dragMotion(int x, int y, MotionEvent* e) override {
    // Relative motion and canvas size are read from the event, so the entry also shows that the
    // canvas filled in its own size.
    log.push_back("motion " + pos(x, y) + " by " + pos(e->relativeX(), e->relativeY()) + " in " +
                  pos(e->canvasWidth(), e->canvasHeight()));
    return true;
  }
  bool dragEnd(int x, int y, ButtonEvent*) override { log.push_back("end " + pos(x, y)); return true; }
  static std::string pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  std::vector<std::string> log;
};

// A callback target that counts its calls and the configure codes it saw.
struct Target : SharedObj {
  explicit Target(Canvas* c = nullptr) : canvas(c) {}
  void onTime() { ++ticks; }
  // Relies on currentEvent, which is set only while the canvas handles an event. Other kinds of
  // event raise the count but leave no code. A target made without a canvas must be used for
  // onTime only.
  void onEvent() {
    if (auto* e = dynamic_cast<ConfigureEvent*>(canvas->currentEvent())) codes.push_back(e->code());
    ++events;
  }
  Canvas* canvas;
  int ticks = 0, events = 0;
  std::vector<int> codes;
};

// A behaviour callback on c, active, whose target set gives it.
template <class Set>
SO<BehaviorCallback> callbackOn(Canvas* c, Set set) {
  // The target is set before the callback is activated and appended, so no event can find it half
  // prepared.
  SO<BehaviorCallback> cb(new BehaviorCallback);
  set(cb.get());
  cb->activate();
  c->append(cb.get());
  return cb;
}

SO<MotionEvent> motion(int x, int y, int dx, int dy) {
  SO<MotionEvent> m(new MotionEvent(InputEvent::Button1Held, VRSTime::now(), x, y, true));
  // The relative motion is given by the test; it is not worked out from earlier positions.
  m->setRelativeMotion(dx, dy);
  return m;
}

} // namespace

TEST(VrsCanvas, DragsReachTheirSelectorOnly) {
  SO<Canvas> c(new Canvas);
  // The size given here comes back in the motion entry as "200,100".
  c->resizeEvent(200, 100);
  SO<DragLog> left(new DragLog(InputEvent::Button1)), ctrlRight(new DragLog(InputEvent::Button3, InputEvent::Control));
  c->append(left.get());
  c->append(ctrlRight.get());
  left->activate();
  ctrlRight->activate();
  // The fourth argument is 1 for a press and 2 for a release.
  c->handle(SO<ButtonEvent>(new ButtonEvent(0, 0, InputEvent::Button1, 1, 10, 20)));
  c->handle(motion(13, 24, 3, 4));
  // A press of a button that no active selector wants must neither start a drag nor end the
  // running one.
  c->handle(SO<ButtonEvent>(new ButtonEvent(0, 0, InputEvent::Button2, 1, 0, 0)));  // another button
  c->handle(SO<ButtonEvent>(new ButtonEvent(0, 0, InputEvent::Button1, 2, 13, 24)));
  c->handle(motion(50, 50, 1, 1));  // no drag any more
  EXPECT_EQ(left->log, (std::vector<std::string>{"start 10,20", "motion 13,24 by 3,4 in 200,100", "end 13,24"}));
  // the right button drags only with control held
  c->handle(SO<ButtonEvent>(new ButtonEvent(0, 0, InputEvent::Button3, 1, 1, 1)));
  EXPECT_TRUE(ctrlRight->log.empty());
  c->handle(SO<ButtonEvent>(new ButtonEvent(InputEvent::Control, 0, InputEvent::Button3, 1, 1, 1)));
  EXPECT_EQ(ctrlRight->log, std::vector<std::string>{"start 1,1"});
  // an inactive selector hears nothing
  left->deactivate();
  c->handle(SO<ButtonEvent>(new ButtonEvent(0, 0, InputEvent::Button1, 1, 5, 5)));
  // Still the three entries of the first drag.
  EXPECT_EQ(left->log.size(), 3u);
  // Scene nodes and behaviours are both appended and removed by pointer, and the cast names the
  // kind that is meant. The second call finds nothing and returns false.
  EXPECT_TRUE(c->remove(static_cast<BehaviorNode*>(left.get())));
  EXPECT_FALSE(c->remove(static_cast<BehaviorNode*>(left.get())));
}

TEST(VrsCanvas, EventStateAndKinds) {
  ButtonEvent b(InputEvent::Shift | InputEvent::Button1Held, 1.5, InputEvent::Button1, 1, 3, 4);
  EXPECT_TRUE(b.isHeld(InputEvent::Button1Held));
  EXPECT_TRUE(b.isHeld(InputEvent::Shift));
  EXPECT_FALSE(b.isHeld(InputEvent::Control));
  EXPECT_EQ(b.time(), 1.5);
  EXPECT_EQ(b.canvas(), nullptr);
  // This is 2^32 - 128, with the top bit set. A key kept as a signed 32-bit number would come back
  // as -128.
  KeyEvent k(0, 0, 4294967168u, 2);
  EXPECT_EQ(k.key(), 4294967168u);
  PointerEvent p(0, 0, true);
  EXPECT_TRUE(p.entered());
  double t0 = VRSTime::now(), t1 = VRSTime::now();
  // Two readings may fall on the same instant, so equality is allowed.
  EXPECT_LE(t0, t1);
}

TEST(VrsCanvas, ClockTicksActiveBehavioursOfItsCanvases) {
  // Has to exist before the canvas: it becomes the system clock, and the canvas made next is
  // managed by it without a call to addManager.
  SO<Clock> clock(new Clock(true, 0.01));
  EXPECT_EQ(Clock::systemClock(), clock.get());
  EXPECT_DOUBLE_EQ(clock->getDelay(), 0.01);
  SO<Canvas> c(new Canvas);
  EXPECT_TRUE(clock->manages(c));
  SO<Target> on(new Target), off(new Target);
  SO<BehaviorCallback> a(new BehaviorCallback), b(new BehaviorCallback);
  a->setTimeCallback(on.get(), &Target::onTime);
  b->setTimeCallback(off.get(), &Target::onTime);
  a->activate(0);
  b->deactivate(0);
  c->append(a.get());
  c->append(b.get());
  // Ticks are given by hand, so the counts don't depend on real time.
  clock->tick(clock->time());
  clock->tick(clock->time());
  EXPECT_EQ(on->ticks, 2);
  EXPECT_EQ(off->ticks, 0);
  // a posted redraw happens on the tick
  c->postForRedisplay();
  long before = c->redisplayCount();
  clock->tick(clock->time());
  // The post alone draws nothing. The tick makes one redraw and clears the request.
  EXPECT_EQ(c->redisplayCount(), before + 1);
  EXPECT_FALSE(c->isPostedForRedisplay());
  // a canvas the clock forgot is not ticked
  clock->removeManager(c);
  clock->tick(clock->time());
  // Two ticks at the start and one for the posted redraw make 3; the tick after removeManager adds
  // none.
  EXPECT_EQ(on->ticks, 3);
  // a callback whose target is gone does nothing
  clock->addManager(c);
  on.reset();
  clock->tick(clock->time());
  // a destroyed canvas leaves the clock
  Canvas* raw = c.get();
  // After this raw serves only as an address to look up in the clock.
  c.reset();
  a.reset();
  EXPECT_FALSE(clock->manages(raw));
  clock->tick(clock->time());
}

// The Qt side keeps its clock through a plain pointer and builds events
// where it likes: neither may be freed by ticking or handling.
TEST(VrsCanvas, UncountedClockAndEventSurvive) {
  // Its destructor sets a flag outside the object, so the test can tell that the clock is gone
  // without touching it.
  struct Watched : Clock {
    explicit Watched(bool* gone) : Clock(true, 0.01), gone_(gone) {}
    ~Watched() override { *gone_ = true; }
    bool* gone_;
  };
  bool gone = false;
  // Deliberately not held in an SO. If a tick took the count from 0 to 1 and back, the clock would
  // be deleted under the test.
  auto* clock = new Watched(&gone);
  SO<Canvas> c(new Canvas);
  SO<Target> t(new Target(c.get()));
  auto cb = callbackOn(c.get(), [&](BehaviorCallback* b) { b->setTimeCallback(t.get(), &Target::onTime); });
  clock->tick(clock->time());
  clock->tick(clock->time());
  EXPECT_FALSE(gone);
  EXPECT_EQ(t->ticks, 2);
  ConfigureEvent onStack(ConfigureEvent::Scrolled);
  c->handle(&onStack);
  c->handle(&onStack);
  // The count is back at 0 and yet nothing tried to delete the event, which lives on the stack.
  EXPECT_EQ(onStack.refCount(), 0);
  // The canvas and its callback are still alive here, so they are destroyed after the clock that
  // ticked them.
  delete clock;
  EXPECT_TRUE(gone);
}

TEST(VrsCanvas, ConfigureEventsRedrawAndReachBehaviours) {
  SO<Canvas> c(new Canvas);
  SO<Target> t(new Target(c.get()));
  auto cb = callbackOn(c.get(), [&](BehaviorCallback* b) { b->setCanvasCallback(t.get(), &Target::onEvent); });
  struct Case { int code; bool redraws; };
  // Only codes 2 and 10 redraw, but each code reaches the callback, as the list of codes below
  // shows.
  for (Case k : {Case{0, false}, Case{1, false}, Case{2, true}, Case{4, false}, Case{5, false}, Case{6, false},
                 Case{10, true}}) {
    long before = c->redisplayCount();
    c->configureEvent(k.code);
    EXPECT_EQ(c->redisplayCount() - before, k.redraws ? 1 : 0) << "code " << k.code;
  }
  EXPECT_EQ(t->codes, (std::vector<int>{0, 1, 2, 4, 5, 6, 10}));
  // resizing sets the size, the viewport and the pixel ratio
  c->resizeEvent(300, 150, 2);
  EXPECT_EQ(c->viewport()->getArea(), Area(0, 0, 300, 150));
  EXPECT_EQ(c->pixelRatio(), 2);
  // Seven configure events from the loop and one from the resize.
  EXPECT_EQ(t->events, 8);
  EXPECT_EQ(c->currentEvent(), nullptr);
  // redisplay is suppressed until enabled again
  c->disableRedisplay();
  long before = c->redisplayCount();
  c->redisplay();
  // Code 10 redraws in the loop above, but not while redisplay is disabled.
  c->configureEvent(10);
  EXPECT_EQ(c->redisplayCount(), before);
  c->enableRedisplay();
  c->redisplay();
  // Requests made while disabled are not caught up on: only the explicit redisplay counts.
  EXPECT_EQ(c->redisplayCount(), before + 1);
}

TEST(VrsCanvas, EnginesAndMisuse) {
  SO<Canvas> c(new Canvas);
  SO<Engine> e(new Engine), other(new Engine);
  EXPECT_FALSE(c->isInstalled(e));
  c->install(e);
  c->installEngine(e);  // once only
  EXPECT_TRUE(c->isInstalled(e));
  EXPECT_EQ(c->engineCount(), 1u);
  // Starts counting here, so it must be made before the first misuse.
  QuietReports q;
  SO<Rendering> r(new Rendering);
  c->eval(e, r);
  EXPECT_EQ(q.reports(), 0);
  c->eval(other, r);  // not installed: reported, still evaluated
  c->eval(e, nullptr);
  c->eval(nullptr, r);
  c->handle(nullptr);
  c->append(static_cast<BehaviorNode*>(nullptr));
  c->install(nullptr);
  // One report each for the engine that is not installed, the null node, the null engine, the null
  // event, the null behaviour and the null engine to install.
  EXPECT_EQ(q.reports(), 6);
  EXPECT_TRUE(c->deinstallEngine(e));
  EXPECT_FALSE(c->deinstallEngine(e));
  EXPECT_FALSE(c->isInstalled(e));
}

TEST(VrsCanvas, ManipulatorTurnsItsTransform) {
  SO<Canvas> c(new Canvas);
  SO<Tf> tf(new Tf);
  // The factor is in degrees per pixel: a drag of 180 pixels at 0.5 turns by 90 degrees.
  SO<Manipulator> m(new Manipulator(tf, InputEvent::Button1, 0.5));
  m->activate();
  c->append(m.get());
  c->handle(SO<ButtonEvent>(new ButtonEvent(0, 0, InputEvent::Button1, 1, 0, 0)));
  c->handle(motion(180, 0, 180, 0));  // 90 degrees about y
  c->handle(SO<ButtonEvent>(new ButtonEvent(0, 0, InputEvent::Button1, 2, 180, 0)));
  // A quarter turn about y takes the x axis to (0, 0, -1).
  Vector x = tf->getMatrix() * Vector(1, 0, 0);
  EXPECT_NEAR(x.x, 0, 1e-12);
  EXPECT_NEAR(x.z, -1, 1e-12);
  EXPECT_TRUE(c->isPostedForRedisplay());
}

namespace {

// A GL canvas drawing into a framebuffer object of a hidden widget.
struct FboCanvas : GLCanvas {
  FboCanvas() {
    // The framebuffer object can only be created while a GL context is current, so the widget
    // comes first.
    widget = currentGLWidget(true);
    fbo = std::make_unique<QGLFramebufferObject>(64, 64, QGLFramebufferObject::Depth);
  }
  ~FboCanvas() override {
    // Freeing the framebuffer object needs its context too, and another canvas may have been
    // current since.
    widget->makeCurrent();
    fbo.reset();
  }
  void makeCurrent() override {
    widget->makeCurrent();
    // Binding on each call sends the drawing to the framebuffer object rather than to the hidden
    // widget.
    fbo->bind();
    ++made;
  }
  // Only counts. Context and framebuffer stay current, which lets a test read pixels right after a
  // redisplay.
  void releaseCurrent() override { ++released; }
  // Sized 64 x 64 and made current, with a prepared engine installed.
  SO<EngineGL> installPreparedEngine() {
    resizeEvent(64, 64);
    // The engine is prepared with the context current, so this call has to come first.
    makeCurrent();
    SO<EngineGL> e(new EngineGL);
    e->prepare();
    installEngine(e);
    return e;
  }
  std::unique_ptr<QGLWidget> widget;
  std::unique_ptr<QGLFramebufferObject> fbo;
  int made = 0, released = 0;
};

} // namespace

TEST(VrsCanvas, GLCanvasDrawsItsRootOnRedisplay) {
  SO<FboCanvas> c(new FboCanvas);
  SO<EngineGL> e = c->installPreparedEngine();
  EXPECT_EQ(c->engine(), e.get());
  auto* frame = new FrameBufferGL;
  frame->setClearColor(Color(0, 0, 1, 1));
  // Appended before the view, so the blue clearing comes before the quad is drawn and not over it.
  c->append(static_cast<SceneNode*>(frame));
  auto* view = new SceneView;
  view->setProjection(new Ortho(-1, 1, -1, 1, -1, 1));
  view->append(new ShapeMaterialGL(Color(1, 0, 0, 1)));
  // The projection maps -1 to 1 onto 64 pixels, so the quad covers pixels 16 to 48 both ways: (32,
  // 32) lies inside it and (2, 2) on the cleared ground.
  view->append(new PolygonSet(8, new Array<Vector>({Vector(-0.5, -0.5, 0), Vector(0.5, -0.5, 0),
                                                     Vector(0.5, 0.5, 0), Vector(-0.5, 0.5, 0)})));
  c->append(static_cast<SceneNode*>(view));
  EXPECT_TRUE(c->sceneRootNode()->contains(view));
  c->configureEvent(ConfigureEvent::Exposed);
  EXPECT_EQ(c->released, 1);
  unsigned char p[4];
  glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  // The limits of 200 and 50 tell red from blue without depending on exact colour values.
  EXPECT_GT(p[0], 200);
  EXPECT_LT(p[2], 50);
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_LT(p[0], 50);
  EXPECT_GT(p[2], 200);
  if (const char* dir = getenv("KXVRS_PNG_DIR")) c->fbo->toImage().save(QString(dir) + "/canvas.png");
  // disabled: no drawing, no context switch
  c->disableRedisplay();
  // A redisplay makes the context current, so an unchanged count shows that none took place.
  int made = c->made;
  c->redisplay();
  EXPECT_EQ(c->made, made);
  c->enableRedisplay();
  EXPECT_TRUE(c->remove(static_cast<SceneNode*>(view)));
  c->redisplay();
  c->makeCurrent();
  glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_GT(p[2], 200);  // the quad is gone
}

// The clock on a Qt timer, as the widgets run it: a playback-like
// behaviour posts redraws from its time callback and the GL canvas draws
// them from the event loop.
TEST(VrsCanvas, QtTimerDrivesClockAndPostedRedraws) {
  // Made before the canvas, which thereby registers with it.
  SO<Clock> clock(new Clock(true, 0.01));
  SO<FboCanvas> c(new FboCanvas);
  SO<EngineGL> e = c->installPreparedEngine();
  struct Poster : SharedObj {
    void onTime() {
      // Posts on ticks 2, 4, 6 and so on, so six ticks ask for three redraws.
      if (++ticks % 2 == 0) canvas->postForRedisplay();
    }
    Canvas* canvas = nullptr;
    int ticks = 0;
  };
  SO<Poster> poster(new Poster);
  poster->canvas = c.get();
  auto cb = callbackOn(c.get(), [&](BehaviorCallback* b) { b->setTimeCallback(poster.get(), &Poster::onTime); });
  QTimer timer;
  // The timer's lambda uses clock by reference, so the timer must not outlive it; being declared
  // later, it is destroyed earlier.
  QObject::connect(&timer, &QTimer::timeout, [&] { clock->tick(clock->time()); });
  // The delay is in seconds and the timer wants milliseconds: 0.01 becomes 10.
  timer.start(int(clock->getDelay() * 1000));
  // Bounds the wait at five seconds, so that a clock that never ticks fails the test instead of
  // hanging it.
  QElapsedTimer waited;
  waited.start();
  while (poster->ticks < 6 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  timer.stop();
  EXPECT_GE(poster->ticks, 6);
  // The loop may end right after tick 6, so the third redraw has to happen within the tick that
  // posted it.
  EXPECT_GE(c->redisplayCount(), 3);
  EXPECT_GE(c->made, 3);
  Clock::systemClock()->removeManager(c);
}
