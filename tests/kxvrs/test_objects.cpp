// Shared objects, handles, the guarded cast, the error handler, markers.
#include "vrs/vrs_scene.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VRS;

namespace {
// The destructor reports through a pointer to the test's own flag, because the object can't be
// asked once it is deleted. The flag must therefore outlive the last handle.
struct Probe : SharedObj {
  explicit Probe(bool* gone) : gone_(gone) {}
  ~Probe() override { *gone_ = true; }
  const char* className() const override { return "Probe"; }
  bool* gone_;
};
} // namespace

TEST(VrsObject, CountedHandlesFreeAtZero) {
  bool gone = false;
  {
    SO<Probe> a(new Probe(&gone));
    EXPECT_EQ(a->refCount(), 1);
    {
      SO<Probe> b = a;
      // A handle to the base class raises the same counter, which lives in the object: a, b and c
      // make 3.
      SO<SharedObj> c = a;
      EXPECT_EQ(a->refCount(), 3);
    }
    EXPECT_EQ(a->refCount(), 1);
    // A manual ref must be paired with an unref; here the count goes from 1 to 2 and back, so the
    // object survives.
    a->ref();
    a->unref();
    EXPECT_FALSE(gone);
  }
  EXPECT_TRUE(gone);
}

TEST(VrsObject, IsAAndGuardedCast) {
  // Held through a base handle, so the checks below test the dynamic type and not the declared
  // one.
  SO<SceneNode> t(new SceneThing);
  EXPECT_TRUE(t->isA<SceneThing>());
  EXPECT_TRUE(t->isA<SceneNode>());
  EXPECT_FALSE(t->isA<Attribute>());
  long before = ErrorHandler::reportCount();
  testing::internal::CaptureStderr();
  EXPECT_EQ(guardedCast<SceneThing>(t.get()), t.get());
  // A null pointer passes through as null without a report; only an object of the wrong type
  // raises the count.
  EXPECT_EQ(guardedCast<Viewport>(static_cast<SceneNode*>(nullptr)), nullptr);
  EXPECT_EQ(ErrorHandler::reportCount(), before);
  EXPECT_EQ(guardedCast<Viewport>(t.get()), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ErrorHandler::reportCount(), before + 1);
  EXPECT_NE(err.find("wrong type: SceneThing"), std::string::npos) << err;
}

TEST(VrsObject, CallHandlerWritesOneLineAndReturns) {
  testing::internal::CaptureStderr();
  // The line break inside the message must come out as a space, so that one report stays one line
  // in the log.
  ErrorHandler::callHandler(1, "no engine\nsecond", "engine", "MSceneBackground", 139);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no engine second"), std::string::npos) << err;
  EXPECT_NE(err.find("[engine]"), std::string::npos) << err;
  EXPECT_NE(err.find("MSceneBackground:139"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  { *ErrorHandler::newErrorOutputStringStream("here.cpp", 7) << "value " << 42; }
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("value 42"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(VrsObject, SerializeWritesClassName) {
  Document doc;
  Viewport(Area(1, 2, 3, 4)).serialize(doc);
  // Only the class name is expected; the numbers of the area are not written.
  EXPECT_EQ(doc.text(), "class Viewport\n");
}

// Ids 0 and 1 name nothing, so real ones start at 2 and stay below Limit. Marking is idempotent: a
// pointer already marked gets its old id back. An id also carries the kind it was made for,
// Element when none is given, and looking it up as another kind yields null.
TEST(VrsMarkers, IdsAreStableSmallAndNeverReused) {
  int a = 0, b = 0;
  EXPECT_EQ(MarkerRegistry::mark(nullptr), 0u);
  uint32_t ia = MarkerRegistry::mark(&a), ib = MarkerRegistry::mark(&b);
  EXPECT_GE(ia, 2u);
  EXPECT_GE(ib, 2u);
  EXPECT_NE(ia, ib);
  EXPECT_LT(ia, MarkerRegistry::Limit);
  EXPECT_EQ(MarkerRegistry::mark(&a), ia);
  EXPECT_EQ(MarkerRegistry::lookup(ia), &a);
  EXPECT_EQ(MarkerRegistry::lookup(0), nullptr);
  EXPECT_EQ(MarkerRegistry::lookup(1), nullptr);
  // an id read back as another kind names nothing
  int t = 0;
  uint32_t it = MarkerRegistry::mark(&t, MarkerRegistry::Text);
  EXPECT_EQ(MarkerRegistry::lookup(it, MarkerRegistry::Text), &t);
  EXPECT_EQ(MarkerRegistry::lookup(it, MarkerRegistry::Element), nullptr);
  EXPECT_EQ(MarkerRegistry::lookup(ia, MarkerRegistry::Element), &a);
  EXPECT_EQ(MarkerRegistry::lookup(ia, MarkerRegistry::Text), nullptr);
  // The registry is static and outlives these locals. An address left marked would hand its old id
  // to whatever a later test places there.
  MarkerRegistry::unmark(&t);
  MarkerRegistry::unmark(&a);
  EXPECT_EQ(MarkerRegistry::lookup(ia), nullptr);
  EXPECT_EQ(MarkerRegistry::idOf(&a), 0u);
  // the next mark does not hand out the freed id at once
  int c = 0;
  // Were the id reused at once, a holder of the old one would silently find the new object.
  EXPECT_NE(MarkerRegistry::mark(&c), ia);
  MarkerRegistry::unmark(&b);
  MarkerRegistry::unmark(&c);
  // ids are exact as floats
  EXPECT_EQ(uint32_t(float(MarkerRegistry::Limit - 1)), MarkerRegistry::Limit - 1);
}

TEST(VrsContainers, ArrayAndNonPersistentList) {
  SO<Array<Vector>> a(new Array<Vector>);
  uint64_t s = a->modificationStamp();
  a->append(Vector(1, 2, 3));
  EXPECT_GT(a->modificationStamp(), s);
  EXPECT_EQ(a->size(), 1u);
  EXPECT_EQ(a->get(0), Vector(1, 2, 3));
  NonPersistentList<SO<SceneNode>> l;
  SO<SceneNode> n1(new SceneNode), n2(new SceneNode), n3(new SceneNode);
  l.append(n1);
  l.append(n2);
  l.append(n3);
  // Removing index 1 moves n3 down into its place; an index past the end changes nothing and
  // returns false.
  EXPECT_TRUE(l.erase(1));
  EXPECT_FALSE(l.erase(5));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l.element(0).get(), n1.get());
  EXPECT_EQ(l.element(1).get(), n3.get());
  // Only the local handle is left, so the list gave up its reference on erasing.
  EXPECT_EQ(n2->refCount(), 1);
}
