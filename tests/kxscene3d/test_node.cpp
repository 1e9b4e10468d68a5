// The scene node base: child lists, removal, selection of the mirrored
// element, and the frames an object shows over animation time.
#include "scene3d/scene3d_node.h"

#include "dom/mdom_range.h"
#include "plot/plot_document.h"
#include "plot/plot_img.h"
#include "plot/plot_object.h"
#include "plot/plot_tokens.h"
#include "plot/plot_xpd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

using namespace Graph3D;

namespace {

// Shared by all tests of this file and never cleared, so a message from an earlier test is still
// there when a later one looks.
std::string& reports() {
    static std::string s;
    return s;
}

void collect(char const* format, va_list args) {
    char buf[512];
    // Messages longer than the buffer are cut off, not overrun: vsnprintf always ends the text
    // with a null character.
    std::vsnprintf(buf, sizeof buf, format, args);
    reports() += buf;
}

// Wraps the given objects in the smallest canvas that holds a 3D scene and parses it, with both
// the document and the parser reporting to collect. The tests keep the returned reference in a
// local while they use raw element pointers from the tree.
Mut::Ref<PlotDom::PlotDocument> load(const std::string& objects) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Scene3d><CoordinateSystem3d>" +
        objects + "</CoordinateSystem3d></Scene3d></Canvas>\n";
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    doc->domErrorHdl(collect);
    PlotDom::XpdParserHandler handler(doc, true, collect);
    PlotDom::XpdParser parser(&handler, true, nullptr);
    EXPECT_TRUE(parser.parseSave(text.data(), unsigned(text.size()), true)) << text << reports();
    return doc;
}

// Visits a node before its descendants, so the results come in document order.
void findAll(MDom::Node* n, Mut::Token name, std::vector<MDom::Node*>& out) {
    for (MDom::Node* c = n->firstChild(); c; c = c->nextSibling()) {
        if (c->nodeName() == name) out.push_back(c);
        findAll(c, name, out);
    }
}

// The index in the result is the position of the object in the string given to load, which is what
// the tests rely on when they write objs[0] or objs[1].
std::vector<PlotDom::Obj3d*> objects(PlotDom::PlotDocument* doc) {
    std::vector<MDom::Node*> nodes;
    findAll(doc, PlotDom::tok_Obj3d, nodes);
    std::vector<PlotDom::Obj3d*> out;
    for (auto* n : nodes) out.push_back(dynamic_cast<PlotDom::Obj3d*>(n));
    return out;
}

// An object node that records the frame counts it is asked to show.
struct Frames : MObj3d {
    using MObj3d::MObj3d;
    bool updateAttribute(Mut::Token) override { return false; }
    bool updateElement(PlotDom::PlotElement*, Mut::Token) override { return false; }
    // Calls MINode directly, so that the tests see the child handling of the node base. The same
    // holds for removeElement.
    bool addElement(PlotDom::PlotElement* p, PlotDom::PlotElement* c, Mut::Token t) override {
        return MINode::addElement(p, c, t);
    }
    bool removeElement(PlotDom::PlotElement* p, PlotDom::PlotElement* c) override {
        return MINode::removeElement(p, c);
    }
    bool updateSelection(PlotDom::PlotElement*, bool) override { return false; }
    VRS::Bounds boundingBox(VRS::Engine*) override { return VRS::Bounds(); }
    // Counts calls and builds nothing, which lets a test tell whether a removal caused a rebuild.
    void buildSG() override { ++builds; }
    bool setCurrentImage(long n) override {
        shown.push_back(n);
        return true;
    }
    // Puts a child straight into the inherited list, without addElement and without a rebuild, so
    // builds stays at 0.
    void adopt(MINode* child) { childNodes.emplace_back(child); }
    std::vector<long> shown;
    int builds = 0;
};

// Three frames at 0, 0.1 and 0.2 of a parameter range from 0 to 1. Stretched over the times 0 to
// 10 they begin at 0, 1 and 2; over 5 to 10 at 5, 5.5 and 6.
const char* kFrames =
    "<ParameterBegin Val=\"0\"></ParameterBegin><ParameterEnd Val=\"1\"></ParameterEnd>"
    "<Img3d Param=\"0\"></Img3d><Img3d Param=\"0.1\"></Img3d><Img3d Param=\"0.2\"></Img3d>";

std::string object(const std::string& attributes, const std::string& body) {
    return "<Obj3d Type=\"Surface\" " + attributes + ">" + body + "</Obj3d>";
}

}  // namespace

TEST(SceneNode, FramesShownOverTime) {
    auto doc = load(
        object("TimeBegin=\"0\" TimeEnd=\"10\"", kFrames) +
        object("TimeBegin=\"0\" TimeEnd=\"10\"", "") +
        object(
            "TimeBegin=\"5\" TimeEnd=\"10\" VisibleBeforeBegin=\"false\" VisibleAfterEnd=\"true\"",
            kFrames) +
        object(
            "TimeBegin=\"5\" TimeEnd=\"10\" VisibleBeforeBegin=\"true\" VisibleAfterEnd=\"false\"",
            kFrames) +
        object("TimeEnd=\"nan\"", kFrames));
    auto objs = objects(doc);
    ASSERT_EQ(objs.size(), 5u);
    std::vector<Mut::Ref<Frames>> nodes;
    for (auto* o : objs) {
        nodes.emplace_back(new Frames(nullptr, o));
        // setup has to come before animate here: until then the end time is NaN and no frames are
        // counted, as the next test shows.
        nodes.back()->setup();
    }
    Frames& three = *nodes[0];
    EXPECT_EQ(three.getImageCount(), 3);
    double t = -1;
    // The index counts from 0: frame 2 has parameter 0.2, which is time 2 in the range 0 to 10.
    // Index 3 is one past the end and gives false, or null from getImage.
    ASSERT_TRUE(three.getTime(2, t));
    EXPECT_NEAR(t, 2, 1e-12);
    EXPECT_FALSE(three.getTime(3, t));
    EXPECT_EQ(three.getImage(3), nullptr);

    // n is the number of frames begun by time t, not an index: at 1.5 the frames at 0 and 1 have
    // begun, so object 0 shows 2. A hidden object shows 0, one without frames counts as 1, and one
    // whose end is NaN stays at 1 at any time.
    struct {
        int node;
        double t;
        long n;
        bool visible;
    } const cases[] = {
        {0, 1.5, 2, true}, {0, 0, 1, true},  {0, 7, 3, true},   {0, 10, 3, true},   {1, 0, 1, true},
        {1, 5, 1, true},   {1, 10, 1, true}, {2, 4, 0, false},  {2, 11, 3, true},   {3, 4, 1, true},
        {3, 11, 0, false}, {3, 5, 1, true},  {4, 100, 1, true}, {4, -100, 1, true},
    };
    // The nodes keep their state from case to case, so object 0 also steps back in time, from 1.5
    // to 0, before it runs on to 7.
    for (const auto& c : cases) {
        Frames& f = *nodes[c.node];
        f.animate(c.t);
        EXPECT_EQ(f.getCurrentImage(), c.n) << "object " << c.node << " at " << c.t;
        EXPECT_EQ(f.getIsVisible(), c.visible) << "object " << c.node << " at " << c.t;
        // The time is stored even when the count stays the same, as from 7 to 10 on object 0, and
        // when the object is hidden.
        EXPECT_EQ(f.getShownTime(), c.t);
    }
    EXPECT_TRUE(nodes[4]->getIsStatic());

    // The same count again: false, and setCurrentImage is not called.
    Frames& f = *nodes[0];
    // Object 0 was last shown at 10 with 3 frames, so 0.5 brings it down to 1 and counts as a
    // change. At 0.7 the frame at 1 has not begun, so the count is still 1.
    ASSERT_TRUE(f.animate(0.5));
    const auto calls = f.shown.size();
    EXPECT_FALSE(f.animate(0.7));
    EXPECT_EQ(f.shown.size(), calls);
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST(SceneNode, BeforeSetupTheRangeIsOpenAbove) {
    auto doc = load(object("TimeBegin=\"0\" TimeEnd=\"10\"", kFrames));
    Mut::Ref<Frames> f(new Frames(nullptr, objects(doc)[0]));
    EXPECT_FALSE(f->getIsSetUp());
    EXPECT_TRUE(std::isnan(f->getTimeEnd()));
    // -1 means nothing has been shown yet. It differs from every real count, so the first animate
    // always registers as a change.
    EXPECT_EQ(f->getCurrentImage(), -1);
    EXPECT_TRUE(f->animate(50));
    EXPECT_EQ(f->getCurrentImage(), 1);  // no frames counted yet: at least one
    EXPECT_EQ(f->shown, std::vector<long>{1});
}

TEST(SceneNode, RemoveElementErasesOnlyMirroredChildren) {
    auto doc = load(object("", "") + object("", "") + object("", ""));
    auto objs = objects(doc);
    // The three objects are siblings in the document; parent and child exist only in the node list
    // and in the arguments. objs[2] has no node at all.
    Mut::Ref<Frames> parent(new Frames(nullptr, objs[0]));
    Mut::Ref<Frames> a(new Frames(nullptr, objs[1]));
    parent->adopt(a);
    EXPECT_EQ(parent->getChildNodes().size(), 1u);
    // A child without a node: false, list unchanged, no rebuild.
    EXPECT_FALSE(parent->removeElement(objs[0], objs[2]));
    EXPECT_EQ(parent->getChildNodes().size(), 1u);
    EXPECT_EQ(parent->builds, 0);
    // A parent this node does not mirror goes to the children.
    EXPECT_FALSE(parent->removeElement(objs[2], objs[1]));
    EXPECT_EQ(parent->getChildNodes().size(), 1u);
    EXPECT_TRUE(parent->removeElement(objs[0], objs[1]));
    EXPECT_TRUE(parent->getChildNodes().empty());
    // Only the removal that succeeded rebuilt the scene; the two refused ones added nothing.
    EXPECT_EQ(parent->builds, 1);
    EXPECT_FALSE(parent->addElement(objs[0], objs[1], PlotDom::tok_Obj3d));
    EXPECT_NE(parent->getSceneThing(), nullptr);
}

TEST(SceneNode, SelectModelNode) {
    auto doc = load(object("", "") + object("", ""));
    auto objs = objects(doc);
    Mut::Ref<Frames> node(new Frames(nullptr, objs[0]));
    EXPECT_FALSE(node->selectModelNode(nullptr));
    EXPECT_TRUE(node->selectModelNode(objs[0]));
    MDom::Range* r = doc->firstSelectedRange();
    ASSERT_NE(r, nullptr);
    // The selection is stored as a container and an offset, so the selected element is the child
    // found at that offset.
    EXPECT_EQ(r->startContainer()->findChild(r->startOffset()), objs[0]);
    // Already selected: false, selection unchanged.
    EXPECT_FALSE(node->selectModelNode(objs[0]));
    EXPECT_EQ(doc->firstSelectedRange(), r);
    EXPECT_EQ(r->startContainer()->findChild(r->startOffset()), objs[0]);
    // Another element moves the same range.
    EXPECT_TRUE(node->selectModelNode(objs[1]));
    // The pointer must be the same as before: the existing range is moved, and code that holds on
    // to it sees the new selection.
    EXPECT_EQ(doc->firstSelectedRange(), r);
    EXPECT_EQ(r->startContainer()->findChild(r->startOffset()), objs[1]);

    // Removed while a drag runs: false, and the selection stays where it was.
    Mut::Ref<PlotDom::Obj3d> gone(objs[0]);
    // The reference in gone keeps the element alive once the tree lets go of it. Without a parent
    // there is no container and offset to describe it, so it cannot be selected.
    gone->parentNode()->removeChild(gone);
    EXPECT_FALSE(node->selectModelNode(gone));
    EXPECT_EQ(doc->firstSelectedRange(), r);
}
