// Scene graph traversal, attribute stacks, filters and the pass protocol
// on the measuring engine (no GL).
#include "vrs/vrs_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VRS;

namespace {

// Shared by the whole file, so each test that compares it clears it first; otherwise entries of an
// earlier test would remain.
std::vector<std::string> gLog;

// An attribute that carries only a name, so that a probe can log which one was in force when it
// was drawn.
struct Mark : MonoAttribute {
  explicit Mark(std::string n) : name(std::move(n)) {}
  const char* className() const override { return "Mark"; }
  std::string name;
};

// Logs its own drawing and then calls Shape::evaluate, which passes the shape on to the running
// Rendering, if there is one. So "draw" comes before "eval", and without a Rendering only "draw"
// appears. The unnamed namespace keeps this type apart from the Probe in test_objects.cpp.
struct Probe : Shape {
  explicit Probe(std::string n) : name(std::move(n)) {}
  const char* className() const override { return "Probe"; }
  void evaluate(Engine* e) override {
    // Null when no Mark has been pushed; the log entry then has no "under" part.
    auto* m = e->current<Mark>();
    gLog.push_back("draw " + name + (m ? " under " + m->name : ""));
    Shape::evaluate(e);
  }
  std::string name;
};

// Records the protocol and asks for as many passes as told.
struct Recorder : Rendering {
  explicit Recorder(int passes) : passes_(passes) {}
  // This and the other logging overrides write their entry before calling the base, so the log
  // shows the order in which the calls arrive.
  void start(Engine* e) override { gLog.push_back("start"); Rendering::start(e); }
  void stop(Engine* e) override { gLog.push_back("stop"); Rendering::stop(e); }
  bool preparePass(Engine* e) override {
    gLog.push_back("prepare " + std::to_string(currentPass()));
    return Rendering::preparePass(e);
  }
  void finishPass(Engine* e) override { gLog.push_back("finish"); Rendering::finishPass(e); }
  void nextPass(Engine* e) override { gLog.push_back("next"); Rendering::nextPass(e); }
  // With passes_ = 2, passes 0 and 1 run; after the second nextPass the counter is 2 and the
  // answer turns false.
  bool needsPass(Engine*) const override { return currentPass() < passes_; }
  void eval(Engine* e, const Shape* s) override {
    // The cast is unchecked, so only Probe shapes may be drawn under a Recorder.
    gLog.push_back("eval " + static_cast<const Probe*>(s)->name);
    Rendering::eval(e, s);
  }
  int passes_;
};

// Swallows stderr for its lifetime and counts the reports made since it was built. googletest
// allows one stderr capture at a time, so two of these must not overlap; tests that need several
// put them in separate blocks.
struct Quiet {
  Quiet() { testing::internal::CaptureStderr(); before = ErrorHandler::reportCount(); }
  ~Quiet() { testing::internal::GetCapturedStderr(); }
  long reports() const { return ErrorHandler::reportCount() - before; }
  long before;
};

} // namespace

TEST(VrsScene, RenderingFirstInThingDrivesPasses) {
  gLog.clear();
  SO<Engine> e(new Engine);
  SO<SceneThing> t(new SceneThing);
  SO<Mark> m(new Mark("m"));
  // The Rendering has to come before the shapes: the nodes after it are what gets replayed in each
  // pass.
  t->append(new Recorder(2));
  t->append(m);
  t->append(new Probe("a"));
  t->append(new Probe("b"));
  e->evaluate(t);
  std::vector<std::string> want = {"start",
                                   "prepare 0", "draw a under m", "eval a", "draw b under m", "eval b", "finish", "next",
                                   "prepare 1", "draw a under m", "eval a", "draw b under m", "eval b", "finish", "next",
                                   "stop"};
  EXPECT_EQ(gLog, want);
  // attributes pushed inside are undone at the thing's end
  EXPECT_EQ(e->stackDepth(typeid(Mark)), 0u);
  EXPECT_EQ(m->refCount(), 2);  // handle and thing only
  EXPECT_EQ(e->processor(), nullptr);
}

TEST(VrsScene, AttributesNestAndRestoreAndWithoutRenderingDrawDirectly) {
  gLog.clear();
  SO<Engine> e(new Engine);
  SO<SceneThing> outer(new SceneThing), inner(new SceneThing);
  outer->append(new Mark("outer"));
  outer->append(new Probe("1"));
  outer->append(inner);
  // Filling inner after it was appended still counts, because outer refers to the node itself and
  // not to a copy.
  inner->append(new Mark("inner"));
  inner->append(new Probe("2"));
  outer->append(new Probe("3"));
  e->evaluate(outer);
  // Probe 3 is under "outer" again, since the inner Mark is popped when the inner thing ends.
  EXPECT_EQ(gLog, (std::vector<std::string>{"draw 1 under outer", "draw 2 under inner", "draw 3 under outer"}));
  EXPECT_EQ(e->current<Mark>(), nullptr);
}

TEST(VrsScene, MaskFilterAndNodeState) {
  gLog.clear();
  SO<Engine> e(new Engine);
  SO<SceneThing> t(new SceneThing);
  SO<Probe> tagged(new Probe("tagged")), plain(new Probe("plain")), off(new Probe("off"));
  t->append(tagged);
  t->append(plain);
  t->append(off);
  off->setNodeState(SceneNode::Inactive);
  // The node is drawn when its mask shares a bit with the filter: 2 & 1 = 0 hides it, while 2 & 3
  // = 2 shows it. The plain node passes with filter 1, so its default mask contains bit 0.
  t->setMask(tagged, 2);
  t->setFilter(1);
  e->evaluate(t);
  EXPECT_EQ(gLog, (std::vector<std::string>{"draw plain"}));
  gLog.clear();
  t->setFilter(3);
  e->evaluate(t);
  // The inactive node stays out whatever the filter, as its state is a separate condition.
  EXPECT_EQ(gLog, (std::vector<std::string>{"draw tagged", "draw plain"}));
  gLog.clear();
  // State 0 on the thing itself hides its whole content.
  t->setNodeState(0);
  e->evaluate(t);
  EXPECT_TRUE(gLog.empty());
}

TEST(VrsScene, ContentClearedWhileDrawnAndEngineDroppedWhilePushed) {
  // a node that empties the thing drawing it
  struct Clearer : Shape {
    // A plain pointer, because a handle would form a cycle with the thing that owns this node, and
    // neither would ever be freed.
    SceneThing* owner = nullptr;
    // Clearing drops the thing's handles to the running node and to those still to come, so the
    // traversal must neither continue into the old content nor depend on it.
    void evaluate(Engine*) override { owner->clear(); gLog.push_back("cleared"); }
  };
  gLog.clear();
  SO<Engine> e(new Engine);
  SO<SceneThing> t(new SceneThing);
  auto* c = new Clearer;
  c->owner = t;
  t->append(new Mark("m"));
  t->append(c);
  t->append(new Probe("never"));
  e->evaluate(t);
  EXPECT_EQ(gLog, (std::vector<std::string>{"cleared"}));
  // The Mark was pushed before the content vanished and must still be popped, although the thing
  // no longer lists it.
  EXPECT_EQ(e->stackDepth(typeid(Mark)), 0u);

  SO<Mark> m(new Mark("kept"));
  {
    SO<Engine> e2(new Engine);
    // Left pushed on purpose: the engine's destruction has to release the reference, taking the
    // count from 2 back to 1.
    e2->push(m);
    EXPECT_EQ(m->refCount(), 2);
  }
  EXPECT_EQ(m->refCount(), 1);
}

TEST(VrsScene, ContentEditing) {
  SO<SceneThing> t(new SceneThing);
  SO<SceneNode> a(new SceneNode), b(new SceneNode);
  t->append(a);
  t->append(b);
  t->append(new Viewport);
  EXPECT_TRUE(t->contains(a));
  // Of the three nodes only the Viewport matches; the plain SceneNodes are not counted.
  EXPECT_EQ(t->contentOf<Viewport>().size(), 1u);
  EXPECT_TRUE(t->remove(a));
  EXPECT_FALSE(t->remove(a));
  EXPECT_FALSE(t->contains(a));
  EXPECT_EQ(a->refCount(), 1);
  t->clear();
  EXPECT_EQ(t->size(), 0u);
  EXPECT_EQ(b->refCount(), 1);
  Quiet q;
  t->append(nullptr);
  EXPECT_EQ(q.reports(), 1);
  EXPECT_EQ(t->size(), 0u);
}

TEST(VrsScene, BoundsFollowTransforms) {
  SO<Engine> e(new Engine);
  SO<SceneThing> t(new SceneThing);
  SO<Array<Vector>> v(new Array<Vector>({Vector(0, 0, 0), Vector(1, 1, 1)}));
  // Nodes listed first act outermost: (1, 1, 1) is scaled to (2, 2, 2) and then moved to (12, 2,
  // 2). The other order would give x = 22.
  t->append(new Translation(Vector(10, 0, 0)));
  t->append(new Scaling(Vector(2, 2, 2)));
  t->append(new PolygonSet(2, v));
  Bounds b = t->boundingBox(e);
  EXPECT_EQ(b.getLLF(), Vector(10, 0, 0));
  EXPECT_EQ(b.getURB(), Vector(12, 2, 2));
  EXPECT_TRUE(SceneThing().boundingBox(e).isEmpty());
}

TEST(VrsEngine, MatricesAndViewportState) {
  SO<Engine> e(new Engine);
  // The base viewport applies whenever none is pushed, so it must return after the pop below.
  e->setBaseViewport(Area(0, 0, 100, 50));
  EXPECT_EQ(e->currentViewport(), Area(0, 0, 100, 50));
  SO<Viewport> vp(new Viewport(Area(5, 6, 7, 8)));
  e->push(vp);
  EXPECT_EQ(e->currentViewport(), Area(5, 6, 7, 8));
  EXPECT_EQ(e->current<Viewport>(), vp.get());
  e->pop(vp);
  EXPECT_EQ(e->currentViewport(), Area(0, 0, 100, 50));

  Matrix p = Perspective(30, 1, 10).matrix(), m = Matrix::translation(Vector(1, 2, 3));
  e->setProjectionMatrix(p);
  e->setModelviewMatrix(m);
  // Saves both matrices together: the projection is overwritten before popMatrices and has to come
  // back along with the modelview.
  e->pushMatrices();
  SO<Tf> tf(new Tf(Matrix::scaling(Vector(2, 2, 2))));
  e->push(tf);
  // A pushed transform multiplies from the right, so it acts on the coordinates before the
  // existing modelview does.
  EXPECT_EQ(e->modelviewMatrix(), m * Matrix::scaling(Vector(2, 2, 2)));
  e->pop(tf);
  EXPECT_EQ(e->modelviewMatrix(), m);
  e->setProjectionMatrix(Matrix());
  e->popMatrices();
  EXPECT_EQ(e->projectionMatrix(), p);
  EXPECT_EQ(e->modelviewMatrix(), m);

  // a scene view sets its matrices for its content and restores them after
  SO<SceneView> view(new SceneView);
  SO<Ortho> ortho(new Ortho(-2, 2, -2, 2, -1, 1));
  SO<LookAt> look(new LookAt(Vector(0, 0, 1), Vector(), Vector(0, 1, 0)));
  view->setProjection(ortho);
  view->setOrientation(look);
  view->pushTransform(new Scaling(Vector(-1, 1, 1)));
  view->pushTransform(new Translation(Vector(0.5, 0, 0)));
  // The view's transforms are applied after the projection, the last one pushed first. For x = 1
  // the ortho gives 0.5, the translation 1 and the mirroring -1.
  EXPECT_EQ(view->projectionMatrix(),
            Matrix::scaling(Vector(-1, 1, 1)) * Matrix::translation(Vector(0.5, 0, 0)) * ortho->matrix());
  e->setModelviewMatrix(Matrix());
  e->evaluate(view);
  // p has been in force since popMatrices, so finding it again shows that the view put back what
  // it replaced.
  EXPECT_EQ(e->projectionMatrix(), p);
}

TEST(VrsEngine, MisuseIsReportedAndChangesNothing) {
  SO<Engine> e(new Engine);
  SO<Mark> a(new Mark("a")), b(new Mark("b"));
  {
    Quiet q;
    e->pop(a);  // never pushed
    EXPECT_EQ(q.reports(), 1);
  }
  e->push(a);
  e->push(b);
  {
    Quiet q;
    // Attributes must be popped in reverse order; with b on top this is refused, and both stay on
    // the stack for the proper pops below.
    e->pop(a);  // not on top
    e->popMatrices();
    e->drawShape(nullptr);
    e->evaluate(nullptr);
    EXPECT_EQ(q.reports(), 4);
  }
  EXPECT_EQ(e->current<Mark>(), b.get());
  e->pop(b);
  e->pop(a);
  EXPECT_EQ(e->stackDepth(typeid(Mark)), 0u);

  Recorder r(1);
  gLog.clear();
  Quiet q;
  // Nothing has been started yet, so this call and the next four each make a report; starting with
  // a null engine makes the sixth.
  r.finishPass(e);
  r.nextPass(e);
  r.stop(e);
  // The qualified call bypasses the override, which would answer 0 < 1 and report nothing.
  EXPECT_FALSE(r.Rendering::needsPass(e));
  // Also qualified, since Recorder::eval would read the name of a null shape.
  r.Rendering::eval(e, nullptr);
  r.start(nullptr);
  EXPECT_EQ(q.reports(), 6);
  EXPECT_EQ(r.currentPass(), 0);
  r.start(e);
  // The second start is reported but leaves the rendering started, so the eval below fails only
  // for its null shape.
  r.start(e);  // already started
  EXPECT_EQ(q.reports(), 7);
  r.Rendering::eval(e, nullptr);  // null shape
  EXPECT_EQ(q.reports(), 8);
  r.stop(e);
}

TEST(VrsFilterTag, UniqueTagsAndCombination) {
  SO<FilterTag> t1(FilterTag::newUniqueTag(1)), t2(FilterTag::newUniqueTag(1));
  EXPECT_NE(t1->mask(), 0u);
  // Unique tags share no bit, which lets a filter tell them apart.
  EXPECT_EQ(t1->mask() & t2->mask(), 0u);
  SO<Engine> e(new Engine);
  // Operation 7 joins the mask to the tags in force with "or"; from an empty stack, 0 | mask is
  // the mask itself.
  SO<FilterTag> orTag(new FilterTag(t1->mask(), 7));
  e->push(orTag);
  EXPECT_EQ(e->filterTags(), t1->mask());
  Filter f(t1, 1);
  // Operation 1 accepts when the filter's tag and the tags in force share a bit, so t1 passes here
  // and t2 fails below.
  EXPECT_TRUE(f.accepts(e->filterTags()));
  EXPECT_FALSE(Filter(t2, 1).accepts(e->filterTags()));
  e->pop(orTag);
  EXPECT_EQ(e->filterTags(), 0u);
  EXPECT_EQ(FilterTag(0, 6).combine(5), 5u);
  // "xor" asks for a tag at all: a mask-0 tag in force hides
  EXPECT_TRUE(Filter(t1, 6).accepts(t1->mask()));
  // With operation 6 the filter does not distinguish between tags: t2 passes a filter made for t1.
  EXPECT_TRUE(Filter(t1, 6).accepts(t2->mask()));
  EXPECT_FALSE(Filter(t1, 6).accepts(0));
}
