// Group, object and frame nodes of a 3D coordinate system, the primitive
// node base and the iterators that read plot data in place.  Frames build
// their primitives through the factory; spheres stand for any primitive.
#include "canvas_fixture.h"
#include "scene3d_fixture.h"

#include "vrs/vrs_shapes.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_box.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_object.h"
#include "scene3d/scene3d_primitive.h"
#include "scene3d/scene3d_pts3d.h"
#include "scene3d/scene3d_sphere.h"
#include "scene3d/scene3d_transform.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_view.h"

#include "dom/mdom_document.h"
#include "dom/mdom_range.h"
#include "plot/plot_group.h"
#include "plot/plot_img.h"
#include "plot/plot_object.h"
#include "plot/plot_points.h"
#include "plot/plot_sphere.h"
#include "plot/plot_tokens.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Graph3D;
using PlotDom::getToken;

namespace {

// The unit sphere shape a sphere node draws.
const VRS::Shape* sphereShape(MINode* node) {
    // Each step passes null on, so a node that is no sphere, or a sphere whose last element is not
    // a cache, ends in a null shape that the callers assert on. The scene thing must hold at least
    // one element, because the index is size() - 1.
    auto* sphere = dynamic_cast<MSphere*>(node);
    VRS::SceneThing* st = sphere ? sphere->getSceneThing() : nullptr;
    auto* cache = st ? dynamic_cast<VRS::Cache*>(st->element(st->size() - 1)) : nullptr;
    return cache ? dynamic_cast<const VRS::Shape*>(cache->content()) : nullptr;
}

// A primitive with a point list, for the colour updates.
class ListPrimitive : public MPrimitive2 {
public:
    // Both pointers are null, so there is no owner and no plot element behind this node, and the
    // three overrides below are the least that makes the class concrete. The last argument is the
    // cache flag.
    ListPrimitive() : MPrimitive2(nullptr, nullptr, true) {}
    bool isElement(const PlotDom::PlotElement*) override { return false; }
    bool updateAttribute(Mut::Token) override { return true; }
    void buildSG() override {}
};

// Wraps the content in a canvas of 50 by 50. Both strings are pasted in unescaped, so canvasAttrs
// must be complete attribute text such as Layout="Absolute" and content must be well-formed
// elements.
Mut::Ref<PlotDom::PlotDocument> load(const std::string& content, const char* canvasAttrs = "") {
    const std::string xpd = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"50\" "
                                        "Height=\"50\" ") +
                            canvasAttrs + ">" + content + "</Canvas>\n";
    return Scene3dTest::loadXpd(xpd);
}

// Makes the given elements direct children of a single coordinate system in a single scene, which
// is what lets Scene::node(i) find them by index.
std::string inCs(const std::string& cs, const char* sceneAttrs = "") {
    return std::string("<Scene3d ") + sceneAttrs + "><CoordinateSystem3d>" + cs +
           "</CoordinateSystem3d></Scene3d>";
}

using Scene3dTest::ImageWidget;

// The order of the members matters. The initialiser of sc uses both w and doc, so they have to be
// declared before it. Destruction runs backwards: the scene canvas goes first, while the widget
// and the document it was built on still exist.
struct Scene {
    explicit Scene(const std::string& content, const char* canvasAttrs = "")
        : doc(load(content, canvasAttrs)), sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr)) {}
    MCoordinateSystem3d* cs() const {
        // Looks at the first scene and its first coordinate system, and gives null when the
        // document made no scene. The tests here need no more than that.
        return sc->getScenes().empty() ? nullptr : sc->getScenes()[0]->getView()->getFirstCoordinateSystem();
    }
    // Null stands for a missing coordinate system; i itself has to be a valid child index. The
    // index counts nodes, not elements, so elements that make no node, such as the viewing box
    // limits of kUnitBox, do not shift it.
    MINode* node(std::size_t i) const { return cs() ? cs()->getChildNodes().at(i).get() : nullptr; }
    Mut::Ref<PlotDom::PlotDocument> doc;
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc;
};

template <class T>
T* nth(MDom::Node* parent, int id, int n = 0) {
    // The name is tested first, so n is counted down by matching children alone. With n = 1 the
    // first match lowers it to 0 and the second match is returned. A match whose class is not T
    // gives null and ends the search.
    for (MDom::Node* c = parent->firstChild(); c; c = c->nextSibling())
        if (c->nodeName() == getToken(id) && n-- == 0) return dynamic_cast<T*>(c);
    return nullptr;
}

// The style setters and attribute updates take interned tokens rather than text, so a word goes
// through its numeric id to the token.
Mut::Token tok(const char* word) {
    return getToken(PlotDom::getTokenId(word));
}

// The comparison allows for a few units in the last place, but a NaN equals nothing, itself
// included. Unset positions therefore have to be tested with isnan instead.
void expectVector(const VRS::Vector& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

// The radii are chosen for easy bounds. In the first frame two spheres of radius 0 give exactly
// (0, 0, 0) to (1, 2, 3), and the empty point set adds nothing. The second frame spans 4 to 6 on
// each axis, and the other object spans 8 to 10.
const char* const kObject =
    "<Obj3d Type=\"Surface\" TitleAlignment=\"Right\" TitleFont=\"'Helvetica' 12 #ff0000 Left\">"
    "<Title>Hi</Title>"
    "<Img3d><Sphere Center=\"0 0 0\" Radius=\"0\"/><Sphere Center=\"1 2 3\" Radius=\"0\"/><Pts3d/></Img3d>"
    "<Img3d><Sphere Center=\"5 5 5\" Radius=\"1\"/></Img3d>"
    "</Obj3d>"
    "<Obj3d Type=\"Surface\"><Img3d><Sphere Center=\"9 9 9\" Radius=\"1\"/></Img3d></Obj3d>";

// The first object of a scene of kObject with its frame 1 made current,
// after checking that its undated frames at the canvas's time NaN are all
// shown, the last current; null when it is missing.
MObject3d* objectAtFrame1(Scene& s) {
    // The function returns a value, so ASSERT macros, which return void, cannot be used in it. A
    // wrong node comes back as null and the calling test has to assert on that.
    auto* obj = dynamic_cast<MObject3d*>(s.node(0));
    if (!obj) return nullptr;
    EXPECT_EQ(obj->getCurrentImage(), 2);
    obj->setCurrentImage(1);
    return obj;
}

}  // namespace

TEST(Scene3dPrimitive, LineAndPointStyles) {
    Mut::Ref<PlotDom::PlotDocument> d(new PlotDom::PlotDocument);
    Mut::Ref<MDom::Element> sphere(d->createElement(getToken(PlotDom::id_Sphere)));
    // Proves the class of the created element before the static_cast in the next statement relies
    // on it.
    ASSERT_NE(dynamic_cast<PlotDom::Sphere*>(sphere.get()), nullptr);
    Mut::Ref<MSphere> p(new MSphere(nullptr, static_cast<PlotDom::Sphere*>(sphere.get()), false));
    struct {
        const char* token;
        unsigned pattern;
    } lines[] = {{"Dashed", 0x00FF}, {"Dotted", 0x3333}, {"Solid", 0xFFFF}, {"Circles", 0xFFFF}};
    // Pattern and factor are set to odd values before each case, so a setter that did nothing
    // would be noticed. Circles is a point style and no line style; it ends up with the full
    // pattern, just as Solid does.
    for (auto& c : lines) {
        p->getLineStyleAttribute()->setPattern(0x1234, 7);
        p->setLineStyle(tok(c.token));
        EXPECT_EQ(p->getLineStyleAttribute()->pattern(), c.pattern) << c.token;
        EXPECT_EQ(p->getLineStyleAttribute()->factor(), 1) << c.token;
    }
    // Smoothing tells round points from square ones: 0 at first, 2 for both circle styles and 0
    // again for squares. The order of the calls makes each change visible, since every value
    // starts from one that differs or is meant to stay.
    EXPECT_EQ(p->getPointStyleAttribute()->smoothing(), 0);
    p->setPointStyle(tok("Circles"));
    EXPECT_EQ(p->getPointStyleAttribute()->smoothing(), 2);
    p->setPointStyle(tok("Dashed"));  // unrelated: kept
    EXPECT_EQ(p->getPointStyleAttribute()->smoothing(), 2);
    p->setPointStyle(tok("Squares"));
    EXPECT_EQ(p->getPointStyleAttribute()->smoothing(), 0);
    p->setPointStyle(tok("FilledCircles"));
    EXPECT_EQ(p->getPointStyleAttribute()->smoothing(), 2);

    // Two calls have to give the same object, so the face styles are shared by the primitives.
    // Changing one in place would change every primitive that uses it.
    EXPECT_EQ(MPrimitive::getLineFaceStyle(), MPrimitive::getLineFaceStyle());
    EXPECT_EQ(MPrimitive::getFillFaceStyle(), MPrimitive::getFillFaceStyle());
    EXPECT_EQ(MPrimitive::getPointFaceStyle(), MPrimitive::getPointFaceStyle());
    EXPECT_EQ(MPrimitive::getLineFaceStyle()->front(), VRS::FaceStyle::Lines);
    EXPECT_EQ(MPrimitive::getFillFaceStyle()->front(), VRS::FaceStyle::Filled);
    EXPECT_EQ(MPrimitive::getPointFaceStyle()->front(), VRS::FaceStyle::Points);
    // Without a cache flag the shapes themselves are in the scene thing.
    Mut::Ref<MDom::Element> box(d->createElement(getToken(PlotDom::id_Box)));
    Mut::Ref<MBox> plain(new MBox(nullptr, static_cast<PlotDom::Box*>(box.get()), false));
    EXPECT_TRUE(plain->getSceneThing()->contentOf<VRS::Cache>().empty());
    EXPECT_EQ(plain->getSceneThing()->contentOf<VRS::Box>().size(), 1u);
}

TEST(Scene3dPrimitive, ElementMarkerLivesWithItsLastNode) {
    Mut::Ref<PlotDom::PlotDocument> d(new PlotDom::PlotDocument);
    Mut::Ref<MDom::Element> sphere(d->createElement(getToken(PlotDom::id_Sphere)));
    auto* e = static_cast<PlotDom::Sphere*>(sphere.get());
    Mut::Ref<MSphere> a(new MSphere(nullptr, e, true));
    // The id is copied as a plain number, so it can still be looked up after both nodes are gone.
    const uint32_t id = a->getElementMarker()->token();
    EXPECT_GE(id, 2u);
    // The cast selects the MDom::Element base of the sphere, the pointer that a lookup of the
    // Element kind is compared with throughout these tests.
    EXPECT_EQ(VRS::MarkerRegistry::lookup(id, VRS::MarkerRegistry::Element),
              static_cast<const MDom::Element*>(e));
    // A second node of the element (another view) shares the id.
    Mut::Ref<MSphere> b(new MSphere(nullptr, e, true));
    // The marker belongs to the element rather than to the node, so the entry has to outlast b
    // while a still uses it, and go with whichever node is released last.
    EXPECT_EQ(b->getElementMarker()->token(), id);
    b = nullptr;
    EXPECT_EQ(VRS::MarkerRegistry::lookup(id, VRS::MarkerRegistry::Element),
              static_cast<const MDom::Element*>(e));
    a = nullptr;
    EXPECT_EQ(VRS::MarkerRegistry::lookup(id), nullptr);
}

TEST(Scene3dPrimitive, FillTransparencyFollowsAlpha) {
    Mut::Ref<ListPrimitive> p(new ListPrimitive);
    EXPECT_EQ(p->getPointList(), nullptr);
    // The limit lies just above 0.99: that value still counts as transparent, while 0.995 does
    // not. A NaN alpha makes any comparison false and is treated as opaque.
    struct {
        double alpha;
        bool transparent;
    } cases[] = {{0.99, true}, {0.5, true}, {1.0, false}, {0.995, false}, {std::nan(""), false}};
    for (auto& c : cases) {
        p->updateFillColor(VRS::Color(1, 0, 0, c.alpha), VRS::Color(0.5));
        EXPECT_EQ(p->getTransparentStyle()->transparent, c.transparent) << c.alpha;
        EXPECT_EQ(p->getFillMaterial()->diffuse().r, 1.0);
    }
    // Tries every alpha byte, held in the top eight bits of the word. 252 / 255 is about 0.988 and
    // transparent; 253 / 255 is about 0.992 and already opaque. The counter is unsigned, so
    // shifting 255 by 24 bits does not overflow.
    for (uint32_t a = 0; a < 256; ++a) {
        p->updateFillColor(rgba2Color(PlotDom::RGBA(a << 24 | 0x336699)), VRS::Color());
        EXPECT_EQ(p->getTransparentStyle()->transparent, a <= 252) << a;
    }
    // This primitive has no point list and hence no colours per vertex, so the first of the two
    // colours goes to the line material.
    p->updateLineColor(VRS::Color(0, 1, 0), VRS::Color(0.5));
    EXPECT_EQ(p->getLineMaterial()->diffuse(), VRS::Color(0, 1, 0));
}

TEST(Scene3dPrimitive, IteratorsReadPlotDataInPlace) {
    // The words are packed as alpha, red, green, blue from the top byte down: 0x80FF0000 is red
    // with alpha 128.
    const PlotDom::RGBA words[] = {PlotDom::RGBA(0x80FF0000u), PlotDom::RGBA(0xFF000000u)};
    VRS::SO<MColorIterator> colours(new MColorIterator(words, 2));
    ASSERT_EQ(colours->size(), 2u);
    // The expected alpha is written as a product with 1.0 / 255 because the colours are compared
    // exactly; 128 / 255.0 could round to another last bit.
    EXPECT_EQ(colours->get(0), VRS::Color(1, 0, 0, 128 * (1.0 / 255)));
    EXPECT_EQ(colours->get(1), VRS::Color(0, 0, 0, 1));
    // The data stays in the plot's own types, so there is no array of VRS colours to point at.
    // Readers have to go through get(), and the iterators that wrap this one answer null for the
    // same reason.
    EXPECT_EQ(colours->pointer(), nullptr);

    const PlotDom::P3 points[] = {{1, 2, 3}, {4, 5, 6}};
    VRS::SO<MVectorIterator> vectors(new MVectorIterator(points, 2));
    expectVector(vectors->get(1), 4, 5, 6);
    EXPECT_EQ(vectors->pointer(), nullptr);

    // A null array is allowed together with a count of 0, the state of an element without points.
    VRS::SO<MVectorIterator> noPoints(new MVectorIterator(nullptr, 0));
    VRS::SO<MColorIterator> noColours(new MColorIterator(nullptr, 0));
    EXPECT_EQ(noPoints->size(), 0u);
    EXPECT_EQ(noColours->size(), 0u);

    VRS::SO<MSourceIterator<VRS::Color>> source(new MSourceIterator<VRS::Color>(colours.get()));
    VRS::SO<MSub2DIterator<VRS::Vector>> sub(new MSub2DIterator<VRS::Vector>(vectors.get(), 2, 1, 1, 1));
    EXPECT_EQ(source->pointer(), nullptr);
    EXPECT_EQ(sub->pointer(), nullptr);
    EXPECT_EQ(sub->size(), 2u);
    expectVector(sub->get(0), 1, 2, 3);
    EXPECT_EQ(source->get(1), VRS::Color(0, 0, 0, 1));
    // A shape reading through the source sees the replacement at once.
    VRS::SO<VRS::PolygonSet> shape(new VRS::PolygonSet(1, vectors.get(), nullptr, source.get()));
    // The polygon set holds the source iterator and not the list behind it, so a new list needs no
    // new shape. The size follows as well, from 2 words to 3 constants.
    source->setSource(new VRS::ConstantIterator<VRS::Color>(VRS::Color(0, 0, 1), 3));
    EXPECT_EQ(source->size(), 3u);
    EXPECT_EQ(shape->colors()->get(0), VRS::Color(0, 0, 1));
}

TEST(Scene3dFrame, FactoryBoundsAndTitlePositions) {
    Scene s(inCs(kObject) + "");
    auto* obj = dynamic_cast<MObject3d*>(s.node(0));
    ASSERT_NE(obj, nullptr);
    // Undated frames at the canvas's time NaN: all shown, the last current.
    EXPECT_EQ(obj->getCurrentImage(), 2);
    // Images are numbered from 1 while getFrames() counts from 0, so image 1 is getFrames()[0].
    obj->setCurrentImage(1);
    ASSERT_EQ(obj->getFrames().size(), 2u);
    MImg3d* f = obj->getFrames()[0].get();
    // Two spheres and the point set in document order.
    ASSERT_EQ(f->getChildNodes().size(), 3u);
    auto* a = dynamic_cast<MSphere*>(f->getChildNodes()[0].get());
    auto* b = dynamic_cast<MSphere*>(f->getChildNodes()[1].get());
    ASSERT_TRUE(a && b);
    EXPECT_NE(dynamic_cast<MPts3d*>(f->getChildNodes()[2].get()), nullptr);
    EXPECT_EQ(b->getElement()->center.z, 3);
    EXPECT_TRUE(a->getUseCache());
    // The frame's scene thing holds one entry per primitive in the order of the child nodes, so
    // the same index can be used for both.
    ASSERT_EQ(f->getSceneThing()->size(), 3u);
    EXPECT_EQ(f->getSceneThing()->element(0), a->getSceneThing());
    EXPECT_EQ(f->getSceneThing()->element(1), b->getSceneThing());
    // The element marker names the element through the registry.
    const uint32_t id = a->getElementMarker()->token();
    EXPECT_GE(id, 2u);
    EXPECT_EQ(VRS::MarkerRegistry::lookup(id, VRS::MarkerRegistry::Element),
              static_cast<const MDom::Element*>(a->getElement()));
    EXPECT_NE(b->getElementMarker()->token(), id);

    expectVector(f->getBounds().getLLF(), 0, 0, 0);
    expectVector(f->getBounds().getURB(), 1, 2, 3);
    // No title position set: the middle of the bounds' top, clear of the
    // corners where axes labels stand.
    expectVector(f->getTitlePos(), 0.5, 1, 3);
    expectVector(obj->getTitleText()->position(), 0.5, 1, 3);
    auto* img = f->getElement();
    img->titlePositionX = 4;
    img->titlePositionY = 5;
    // The position from the element counts only when all three coordinates are set. With z still
    // unset, the x and y just given are ignored and the bounds decide.
    expectVector(f->getTitlePos(), 0.5, 1, 3);  // Z still unset
    img->titlePositionZ = 6;
    expectVector(f->getTitlePos(), 4, 5, 6);
    img->titlePositionY = 7;
    // getTitlePos() reads the element afresh, but the text node keeps its position until the frame
    // is told of the change. This call is what moves it.
    EXPECT_TRUE(f->updateElement(img, getToken(PlotDom::id_TitlePositionY)));
    expectVector(obj->getTitleText()->position(), 4, 7, 6);
    EXPECT_FALSE(f->updateElement(img, getToken(PlotDom::id_Param)));

    // All stops at the frame; other attributes reach every primitive.
    a->getElement()->fillColor = b->getElement()->fillColor = PlotDom::RGBA(0xFFFF0000u);
    // Both spheres have a new red fill in the document. The sum of their red parts shows who was
    // told: 0 means neither, 2 means both. The frame reports All as handled although it passes
    // nothing on.
    EXPECT_TRUE(f->updateAttribute(getToken(PlotDom::id_All)));
    EXPECT_EQ(a->getFillMaterial()->diffuse().r + b->getFillMaterial()->diffuse().r, 0);
    EXPECT_TRUE(f->updateAttribute(getToken(PlotDom::id_FillColor)));
    EXPECT_EQ(a->getFillMaterial()->diffuse().r + b->getFillMaterial()->diffuse().r, 2);
    // A change of one primitive goes to its node only.
    a->getElement()->radius = b->getElement()->radius = 4;
    EXPECT_TRUE(f->updateElement(b->getElement(), getToken(PlotDom::id_Radius)));
    EXPECT_EQ(b->getTransform()->getMatrix()(0, 0), 4);
    EXPECT_EQ(a->getTransform()->getMatrix()(0, 0), 0);

    // Picking: a shape of this object answers the object, another's none.
    auto* other = dynamic_cast<MObject3d*>(s.node(1));
    ASSERT_NE(other, nullptr);
    const VRS::Shape* foreign = sphereShape(other->getFrames()[0]->getChildNodes()[0].get());
    ASSERT_NE(foreign, nullptr);
    ASSERT_NE(sphereShape(b), nullptr);
    // The cast turns the object into its MIDragable base, the type the search returns, so that two
    // pointers of the same type are compared.
    EXPECT_EQ(f->findSelectedObject(sphereShape(b)), static_cast<MIDragable*>(obj));
    EXPECT_EQ(obj->findSelectedObject(sphereShape(b)), static_cast<MIDragable*>(obj));
    EXPECT_EQ(obj->findSelectedObject(foreign), nullptr);
    EXPECT_EQ(other->findSelectedObject(foreign), static_cast<MIDragable*>(other));

    // Removing a primitive drops exactly its node and rebuilds the frame.
    Mut::Ref<MINode> keep(b);
    EXPECT_TRUE(f->removeElement(img, a->getElement()));
    ASSERT_EQ(f->getChildNodes().size(), 2u);
    EXPECT_EQ(f->getChildNodes()[0].get(), b);
    ASSERT_EQ(f->getSceneThing()->size(), 2u);
    EXPECT_EQ(f->getSceneThing()->element(0), b->getSceneThing());
}

TEST(Scene3dFrame, EmptyFramesGiveTheirOwnTitlePosition) {
    // Neither frame has primitives and so neither has bounds. The first has a full position of its
    // own; the second has nothing to derive one from.
    Scene s(inCs("<Obj3d Type=\"Surface\"><Img3d TitlePositionX=\"1\" TitlePositionY=\"2\" "
                 "TitlePositionZ=\"3\"/><Img3d/></Obj3d>"));
    auto* obj = dynamic_cast<MObject3d*>(s.node(0));
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->getFrames().size(), 2u);
    expectVector(obj->getFrames()[0]->getTitlePos(), 1, 2, 3);
    // Without a position and without bounds the result is NaN in all three coordinates, which
    // tells "no position" apart from a title at the origin.
    const VRS::Vector none = obj->getFrames()[1]->getTitlePos();
    EXPECT_TRUE(std::isnan(none.x) && std::isnan(none.y) && std::isnan(none.z));
    EXPECT_TRUE(obj->getFrames()[1]->boundingBox(MObject3d::getEngine()).isEmpty());
    EXPECT_EQ(obj->getFrames()[1]->getSceneThing()->size(), 0u);
}

TEST(Scene3dObject, SelectionHighlightsTheCurrentFrame) {
    Scene s(inCs(kObject));
    MObject3d* obj = objectAtFrame1(s);
    ASSERT_NE(obj, nullptr);
    PlotDom::Obj3d* e = obj->getElement();
    EXPECT_EQ(obj->getSceneThing()->filter(), 1u);
    // Never selected, an object holds no highlight box.
    EXPECT_EQ(obj->getHighlightBox(), nullptr);
    EXPECT_TRUE(obj->getSceneThing()->contentOf<VRS::Cache>().empty());
    // An element of another object is refused with false and must not make this object build its
    // highlight box.
    EXPECT_FALSE(obj->updateSelection(dynamic_cast<MObject3d*>(s.node(1))->getElement(), true));
    EXPECT_EQ(obj->getHighlightBox(), nullptr);
    // The first selection creates the box and adds 2 to the filter, 1 + 2 = 3, which lets the
    // masked box through.
    EXPECT_TRUE(obj->updateSelection(e, true));
    EXPECT_EQ(obj->getSceneThing()->filter(), 3u);
    // Five pairs of points walk round the box of frame 1, each pair running from y = 0 to y = 2.
    // Two neighbouring pairs bound one side: the first four points are the side at x = 1. The last
    // pair repeats the first to close the ring.
    const double want[10][3] = {{1, 0, 0}, {1, 2, 0}, {1, 0, 3}, {1, 2, 3}, {0, 0, 3},
                                {0, 2, 3}, {0, 0, 0}, {0, 2, 0}, {1, 0, 0}, {1, 2, 0}};
    // A lambda without a result can use ASSERT, but a failure leaves just the lambda and not the
    // test. The size is asserted before the points are read by index.
    auto check = [&] {
        VRS::Iterator<VRS::Vector>* v = obj->getHighlightBox()->vertices();
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->size(), 10u);
        for (int i = 0; i < 10; ++i) expectVector(v->get(i), want[i][0], want[i][1], want[i][2]);
    };
    check();
    EXPECT_EQ(obj->getHighlightBox()->primitiveType(), 9);
    // Deselecting resets the filter and nothing else. The box and its points stay in the scene
    // thing, ready for the next selection.
    EXPECT_TRUE(obj->updateSelection(e, false));
    EXPECT_EQ(obj->getSceneThing()->filter(), 1u);
    check();
    // The box is masked so that only the selected filter draws it.
    auto caches = obj->getSceneThing()->contentOf<VRS::Cache>();
    ASSERT_EQ(caches.size(), 1u);
    EXPECT_EQ(caches[0]->content(), obj->getHighlightBox());
    EXPECT_EQ(obj->getSceneThing()->mask(caches[0]), MObject3d::HIGHLIGHT_MASK);
    EXPECT_TRUE(obj->getSceneThing()->contains(MObject3d::getSelectionFilterTag()));
}

TEST(Scene3dObject, FramesAndTitle) {
    Scene s(inCs(kObject));
    MObject3d* obj = objectAtFrame1(s);
    ASSERT_NE(obj, nullptr);
    VRS::SceneThing* st = obj->getSceneThing();
    VRS::KxBitmapText* title = obj->getTitleText();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Hi");
    MImg3d* first = obj->getFrames()[0].get();
    MImg3d* second = obj->getFrames()[1].get();
    EXPECT_TRUE(st->contains(first->getSceneThing()));
    EXPECT_TRUE(st->contains(title));

    // Image 0 means that no frame is shown. The title is taken out together with the frame,
    // although its text node lives on and is put back with the next frame.
    EXPECT_TRUE(obj->setCurrentImage(0));
    EXPECT_EQ(obj->getCurrentFrame(), nullptr);
    EXPECT_FALSE(st->contains(first->getSceneThing()));
    EXPECT_FALSE(st->contains(title));
    EXPECT_TRUE(obj->setCurrentImage(2));
    EXPECT_EQ(obj->getCurrentFrame(), second);
    EXPECT_TRUE(st->contains(second->getSceneThing()));
    EXPECT_TRUE(st->contains(title));
    // The sphere has its centre at (5, 5, 5) and radius 1, so the title stands at the middle in x
    // and y and at the top, 5 + 1 = 6.
    expectVector(title->position(), 5, 5, 6);  // above the middle of the sphere's box
    EXPECT_TRUE(obj->setCurrentImage(1));
    EXPECT_EQ(st->element(1), title);
    EXPECT_TRUE(st->contains(first->getSceneThing()));
    EXPECT_FALSE(st->contains(second->getSceneThing()));
    const std::size_t size = st->size();
    // A number past the last frame is still answered with true; the current frame and the size of
    // the scene thing show that it had no effect.
    EXPECT_TRUE(obj->setCurrentImage(3));  // beyond the frames: nothing changes
    EXPECT_EQ(obj->getCurrentFrame(), first);
    EXPECT_EQ(st->size(), size);

    // The title colour is kept just below opaque, so it blends.
    const VRS::Color c = obj->getTitleMaterial()->diffuse();
    EXPECT_EQ(c.r, 1.0);
    EXPECT_EQ(c.g, 0.0);
    EXPECT_EQ(c.a, 0.99);
    // Alignment: Right 2, Center 1, Left and anything else 0.
    EXPECT_EQ(title->alignmentH(), 2);
    struct {
        const char* value;
        int code;
    } aligns[] = {{"Center", 1}, {"Left", 0}, {"Right", 2}};
    // The title starts with Right, so the order Center, Left, Right makes every step a real
    // change. Setting the attribute alters the element alone; updateElement carries it to the
    // text.
    for (auto& a : aligns) {
        obj->getElement()->setAttributeString(getToken(PlotDom::id_TitleAlignment), a.value);
        EXPECT_TRUE(obj->updateElement(obj->getElement(), getToken(PlotDom::id_TitleAlignment)));
        EXPECT_EQ(title->alignmentH(), a.code) << a.value;
    }

    // A title changed, removed and added again.
    auto* t = nth<PlotDom::PlotElement>(obj->getElement(), PlotDom::id_Title);
    ASSERT_NE(t, nullptr);
    // Removal empties the text but keeps the text node, which is why the same title pointer can be
    // checked before and after.
    EXPECT_TRUE(obj->removeElement(obj->getElement(), t));
    EXPECT_EQ(title->text(), "");
    EXPECT_TRUE(obj->addElement(obj->getElement(), t, getToken(PlotDom::id_Title)));
    EXPECT_EQ(title->text(), "Hi");
    auto* other = dynamic_cast<MObject3d*>(s.node(1));
    // The title belongs to the first object, so the second one has to refuse it, even for an
    // update of All.
    EXPECT_FALSE(other->updateElement(t, getToken(PlotDom::id_All)));

    // Re-reading the object keeps one node per frame.
    EXPECT_TRUE(obj->updateElement(obj->getElement(), getToken(PlotDom::id_All)));
    EXPECT_EQ(obj->getFrames().size(), 2u);
    EXPECT_EQ(obj->getImageCount(), 2);
    // Compared with the frame list as it is now and not with the pointer taken earlier, since the
    // test leaves open whether the update keeps the old nodes.
    EXPECT_EQ(obj->getCurrentFrame(), obj->getFrames()[0].get());
    EXPECT_TRUE(obj->getSceneThing()->contains(obj->getFrames()[0]->getSceneThing()));

    // Hidden by style: node state 0, shown again without a rebuild.
    obj->getElement()->setAttributeString(getToken(PlotDom::id_Visible), "false");
    EXPECT_TRUE(obj->updateAttribute(getToken(PlotDom::id_Visible)));
    EXPECT_EQ(st->nodeState(), 0);
    obj->getElement()->setAttributeString(getToken(PlotDom::id_Visible), "true");
    EXPECT_TRUE(obj->updateAttribute(getToken(PlotDom::id_Visible)));
    EXPECT_EQ(st->nodeState(), 2);
}

TEST(Scene3dObject, DragSelectsTheObjectOnce) {
    Scene s(inCs(kObject));
    auto* obj = dynamic_cast<MObject3d*>(s.node(0));
    ASSERT_NE(obj, nullptr);
    // The object does not take part in the drag itself, hence false, but the press still selects
    // it in the document.
    EXPECT_FALSE(obj->dragStart(1, 1, nullptr));
    MDom::Range* r = s.doc->firstSelectedRange();
    ASSERT_NE(r, nullptr);
    // A selection is a range whose container and offset point at the selected child, so the
    // element is found through both.
    EXPECT_EQ(r->startContainer()->findChild(r->startOffset()), obj->getElement());
    EXPECT_FALSE(obj->dragStart(2, 2, nullptr));
    // A second press on the selected object has to leave the existing range in place instead of
    // adding another or making a new one.
    EXPECT_EQ(s.doc->firstSelectedRange(), r);
    EXPECT_EQ(r->startContainer()->findChild(r->startOffset()), obj->getElement());
    EXPECT_FALSE(obj->dragMotion(3, 3, nullptr));
    EXPECT_FALSE(obj->dragEnd(3, 3, nullptr));
}

// Groups added by commands deeper than a file can hold are left out of the
// scene with a message: the nodes recurse once per level.
TEST(Scene3dGroup, GroupsNestedPastTheBoundAreLeftOut) {
    Mut::Ref<PlotDom::PlotDocument> doc = load(inCs("<Group3d/>"));
    // Follows first children from the root, which works because the group is the first child at
    // each level of this small document.
    MDom::Node* top = doc->documentElement();
    while (top && top->nodeName() != getToken(PlotDom::id_Group3d)) top = top->firstChild();
    ASSERT_NE(top, nullptr);
    Mut::Ref<MDom::Node> chain = doc->createElement(getToken(PlotDom::id_Group3d));
    MDom::Node* deepest = chain;
    // One group to start with, 300 more here and the group from the file make 302 levels, well
    // past the bound of 256. The parent holds each new group, so the raw pointer stays good after
    // the reference in the loop is gone.
    for (int i = 0; i < 300; ++i) {
        Mut::Ref<MDom::Node> g = doc->createElement(getToken(PlotDom::id_Group3d));
        deepest->appendChild(g);
        deepest = g;
    }
    top->appendChild(chain);
    // Cleared so that the message found below can come from this scene canvas alone.
    Scene3dTest::reports().clear();
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    MINode* n = sc->getScenes().at(0)->getView()->getFirstCoordinateSystem()->getChildNodes().at(0).get();
    // Counting starts at 1 for the outermost group and goes down one child at a time, so the
    // result is the number of group nodes that were made.
    int depth = 1;
    for (; !n->getChildNodes().empty(); ++depth) n = n->getChildNodes()[0].get();
    EXPECT_EQ(depth, PlotDom::kMaxGroupNesting);
    EXPECT_NE(Scene3dTest::reports().find("groups nest more than 256 deep"), std::string::npos)
        << Scene3dTest::reports();
    // The nodes are released first, while the elements they were built from still exist.
    sc = nullptr;
    // Taken apart from below: the document's own nodes free their children
    // one level at a time.
    while (deepest != top) {
        // The parent is fetched before the removal, because the removed element may be freed by
        // it.
        MDom::Node* up = deepest->parentNode();
        up->removeChild(deepest);
        deepest = up;
    }
    doc->tearDown();
}

TEST(Scene3dGroup, VisibilityAdditionAndRemoval) {
    Scene s(inCs(std::string("<Group3d>") + kObject + "<Group3d/></Group3d>"));
    auto* g = dynamic_cast<MGroup3d*>(s.node(0));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getChildNodes().size(), 3u);
    EXPECT_NE(dynamic_cast<MObject3d*>(g->getChildNodes()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<MGroup3d*>(g->getChildNodes()[2].get()), nullptr);
    VRS::SceneThing* st = g->getSceneThing();
    ASSERT_EQ(st->size(), 3u);
    EXPECT_EQ(st->nodeState(), 2);
    // The coordinate system's automatic box reaches into the group.
    expectVector(s.cs()->getViewingBox().getLLF(), 0, 0, 0);
    // The second object's sphere reaches 9 + 1 = 10, and the first object's frame 1 starts at 0.
    expectVector(s.cs()->getViewingBox().getURB(), 10, 10, 10);

    PlotDom::Group3d* e = g->getElement();
    // The flag is changed in the element directly, so the node has to be told. Hiding is tried
    // through updateElement and showing through updateAttribute; the children stay in place
    // through both.
    e->visible = false;
    EXPECT_TRUE(g->updateElement(e, getToken(PlotDom::id_Visible)));
    EXPECT_EQ(st->nodeState(), 0);
    e->visible = true;
    EXPECT_TRUE(g->updateAttribute(getToken(PlotDom::id_Visible)));
    EXPECT_EQ(st->nodeState(), 2);
    EXPECT_EQ(st->size(), 3u);
    EXPECT_EQ(st->element(0), g->getChildNodes()[0]->getSceneThing());

    // Selection passes through the group to its objects.
    auto* obj = dynamic_cast<MObject3d*>(g->getChildNodes()[0].get());
    EXPECT_TRUE(g->updateSelection(obj->getElement(), true));
    EXPECT_TRUE(obj->getHighlighted());
    // The inner group is no object, so nothing below can be highlighted for it and the answer is
    // false.
    EXPECT_FALSE(g->updateSelection(nth<PlotDom::Group3d>(e, PlotDom::id_Group3d), true));
    const VRS::Shape* sphere = sphereShape(obj->getFrames()[0]->getChildNodes()[0].get());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(g->findSelectedObject(sphere), static_cast<MIDragable*>(obj));

    // An added object waits for the next full rebuild; a removed one goes at once.
    Mut::Ref<MDom::Element> added(s.doc->createElement(getToken(PlotDom::id_Obj3d)));
    // False means that the node did not take up the change itself, and its children stay as they
    // were.
    EXPECT_FALSE(g->addElement(e, static_cast<PlotDom::PlotElement*>(added.get()),
                               getToken(PlotDom::id_Obj3d)));
    EXPECT_EQ(g->getChildNodes().size(), 3u);
    // The request enters at the coordinate system and has to find its way down to the group that
    // holds the object. The child node and its entry in the scene thing go together.
    EXPECT_TRUE(s.cs()->removeElement(e, obj->getElement()));
    EXPECT_EQ(g->getChildNodes().size(), 2u);
    EXPECT_EQ(st->size(), 2u);
}

TEST(Scene3dGroup, TransformationsHoldObjectsAndGroups) {
    Scene s(inCs(std::string("<Transform3d Type=\"Scale3d\">") + kObject + "<Group3d/></Transform3d>"));
    auto* t = dynamic_cast<MTransform3d*>(s.node(0));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getChildNodes().size(), 3u);
    auto* obj = dynamic_cast<MObject3d*>(t->getChildNodes()[0].get());
    ASSERT_NE(obj, nullptr);
    // The parent of this object is the transformation, so the coordinate system has to be found by
    // looking past it.
    EXPECT_EQ(obj->getCoordinateSystem(), s.cs());
    EXPECT_NE(dynamic_cast<MGroup3d*>(t->getChildNodes()[2].get()), nullptr);
    EXPECT_TRUE(t->updateSelection(obj->getElement(), true));
    EXPECT_TRUE(obj->getHighlighted());
    // The scene's picking finds the object through the transformation.
    const VRS::Shape* sphere = sphereShape(obj->getFrames()[0]->getChildNodes()[0].get());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(s.sc->getScenes()[0]->findSelectedObject(sphere), static_cast<MIDragable*>(obj));
}

// Fixes the box at -1 to 1 on every axis, so positions in the picture do not depend on the
// automatic range of the objects.
const char* const kUnitBox =
    "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
    "<ViewingBoxYMin Val=\"-1\">-1</ViewingBoxYMin><ViewingBoxYMax Val=\"1\">1</ViewingBoxYMax>"
    "<ViewingBoxZMin Val=\"-1\">-1</ViewingBoxZMin><ViewingBoxZMax Val=\"1\">1</ViewingBoxZMax>";

TEST(Scene3dObject, PickingAtTheObjectSelectsIt) {
    Scene s(std::string("<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\"><CoordinateSystem3d>") +
                kUnitBox +
                "<Obj3d Type=\"Surface\"><Img3d><Sphere Center=\"0 0 0\" Radius=\"0.5\"/></Img3d></Obj3d>"
                "</CoordinateSystem3d></Scene3d>",
            "Layout=\"Absolute\"");
    s.sc->getGLCanvas()->canvasArea = s.sc->getRequestedSize();
    s.sc->updateCanvas();
    s.sc->resetViews(true);
    const VRS::Area size = s.sc->getRequestedSize();
    s.w.renderPixmap(size.width, size.height);  // a GL context for the picking engine
    MScene* scene = s.sc->getScenes()[0].get();
    auto* obj = dynamic_cast<MObject3d*>(s.node(0));
    ASSERT_NE(obj, nullptr);
    const VRS::Area a = scene->getViewport()->getArea();
    // A sphere of radius 0.5 in a box from -1 to 1 stays clear of the corner of the viewport, so
    // the ray there meets nothing.
    EXPECT_EQ(scene->performRayRequest(a.x + 1, a.y + 1, false, 0, 0), nullptr);
    MIDragable* hit = scene->performRayRequest(a.x + a.width / 2, a.y + a.height / 2, false, 0, 0);
    ASSERT_EQ(hit, static_cast<MIDragable*>(obj));
    // Picking by itself leaves the document's selection alone; it is dragStart on the object found
    // that selects it.
    EXPECT_EQ(s.doc->firstSelectedRange(), nullptr);
    hit->dragStart(0, 0, nullptr);
    MDom::Range* r = s.doc->firstSelectedRange();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->startContainer()->findChild(r->startOffset()), obj->getElement());
    // The highlight box, drawn only while selected, is never a hit.
    obj->highLight(true);
    EXPECT_EQ(scene->performRayRequest(a.x + a.width / 2, a.y + a.height / 2, false, 0, 0),
              static_cast<MIDragable*>(obj));
}

TEST(Scene3dObject, TitleIsDrawnAtItsPosition) {
    // The second run is the control: with the object hidden not one red pixel may remain, which
    // shows that the red counted in the first run comes from the title.
    for (bool visible : {true, false}) {
        // The frame has no primitives and the position is given in full, so the title is the only
        // thing the object draws, red on a green background.
        const std::string object = std::string("<Obj3d Type=\"Surface\" Visible=\"") + (visible ? "true" : "false") +
                                   "\" TitleAlignment=\"Center\" TitleFont=\"'Helvetica' 40 Bold #ff0000 Left\">"
                                   "<Title>MMMMMM</Title><Img3d TitlePositionX=\"0\" TitlePositionY=\"0\" "
                                   "TitlePositionZ=\"0\"/></Obj3d>";
        Scene s(std::string("<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" "
                            "BackgroundColor=\"#00ff00\"><CoordinateSystem3d>") +
                    kUnitBox + object + "</CoordinateSystem3d></Scene3d>",
                "Layout=\"Absolute\"");
        s.sc->getGLCanvas()->canvasArea = s.sc->getRequestedSize();
        s.sc->updateCanvas();
        s.sc->resetViews(true);
        auto* obj = dynamic_cast<MObject3d*>(s.node(0));
        ASSERT_NE(obj, nullptr);
        expectVector(obj->getTitleText()->position(), 0, 0, 0);
        const VRS::Area a = s.sc->getScenes()[0]->getViewport()->getArea();
        const VRS::Area size = s.sc->getRequestedSize();
        QImage img = s.w.renderPixmap(size.width, size.height).toImage();
        ASSERT_FALSE(img.isNull());
        // The viewport is measured from the bottom and image rows from the top, so the row is
        // turned round: height - 1 - y.
        const int cx = int(a.x + a.width / 2), cy = int(size.height - 1 - (a.y + a.height / 2));
        int red = 0;
        // The window is 61 pixels wide and reaches 20 rows above the centre but just 4 below it.
        for (int y = cy - 20; y <= cy + 4; ++y)
            for (int x = cx - 30; x <= cx + 30; ++x) {
                const QRgb p = img.pixel(x, y);
                // The limits leave room for edge pixels mixed with the green background, while
                // pure background cannot pass the test for red.
                if (qRed(p) > 150 && qGreen(p) < 100) ++red;
            }
        if (visible) {
            img.save(QString::fromLocal8Bit(qgetenv("KXSCENE3D_PNG_DIR")) + "/object_title.png");
            EXPECT_GT(red, 20);
        } else {
            EXPECT_EQ(red, 0);
        }
    }
}
