// Polygons, meshes and surfaces in the images of library objects.
#include "plot_objects.h"

#include "plot/plot_mesh3d.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_poly3d.h"
#include "plot/plot_surf3d.h"

using namespace PlotTest;

namespace {

// Builds each primitive at the bottom of a real tree, inside an image of an object of a coordinate
// system, because an attribute the primitive does not set is answered by its object and the styles
// above it. The tests read the resolved values from the public fields, such as p->lineWidth, and
// write through the attribute calls.
class Primitives : public ObjectFixture {
protected:
    // A primitive of the tag in a new image of a new object of the type.
    template <class T>
    T* primitive(Token tag, char const* type = "Curve3d")
    {
        // Poly2d is the one tag that gets 2D parents here; another 2D primitive would be put into
        // a 3D image until this test names it too.
        bool const three = tag != tok_Poly2d;
        ObjectBase* o = object(system(three ? tok_CoordinateSystem3d : tok_CoordinateSystem2d), type,
                               three ? tok_Obj3d : tok_Obj2d);
        return add<T>(image(o, NaN(), three ? tok_Img3d : tok_Img2d), tag);
    }
    // Climbs from the primitive over its image to the object, the nesting that primitive builds.
    ObjectBase* owner(PlotElement* p) { return dynamic_cast<ObjectBase*>(p->parentNode()->parentNode()); }

    // Sets each text and expects the code; a refusal keeps the value.
    void expectChecks(PlotElement* e, std::vector<std::tuple<Token, char const*, int>> const& cases)
    {
        // The cases run in order on one element, so an accepted text is the value that later
        // refusals must keep. Code 0 means accepted, 3 a readable value outside the allowed ones,
        // 12 a text that cannot be read as the type, and 15 a name the class has no attribute for.
        for (auto const& c : cases) {
            Token const name = std::get<0>(c);
            reports().clear();
            bool const known = e->hasProperty(name);
            Mut::Variant const before = known ? e->getProperty(name) : Mut::Variant();
            EXPECT_EQ(domCode([&] { e->setAttributeString(name, std::get<1>(c)); }), std::get<2>(c))
                << e->nodeName().text() << " " << name.text() << "=" << std::get<1>(c);
            if (std::get<2>(c) == 3) {
                EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute '" + std::string(name.text()) + "']\n");
            }
            if (std::get<2>(c) && known) {
                EXPECT_TRUE(e->getProperty(name) == before) << name.text();
            }
        }
    }
};

} // namespace

// Colours are 0xAARRGGBB, so 0xFF0000FF is opaque blue. The two classes differ in their defaults:
// Poly2d starts unfilled with a black fill colour, Poly3d filled with red.
TEST_F(Primitives, UnstyledPolygons)
{
    Poly2d* p = primitive<Poly2d>(tok_Poly2d);
    EXPECT_FALSE(p->closed || p->linesVisible || p->pointsVisible || p->filled);
    EXPECT_EQ(p->lineWidth, 0.5);
    EXPECT_EQ(p->fillStyle, tok_Winding);
    EXPECT_EQ(p->fillPattern, tok_Solid);
    EXPECT_EQ(p->lineColor2.value, 0xFF0000FFu);
    EXPECT_EQ(p->lineColorDirectionY, 1.0);
    EXPECT_EQ(p->fillColor.value, 0xFF000000u);
    Poly3d* q = primitive<Poly3d>(tok_Poly3d);
    EXPECT_TRUE(q->filled);
    EXPECT_EQ(q->fillColor.value, 0xFFFF0000u);
    EXPECT_EQ(q->shading, tok_Flat);
    EXPECT_FALSE(q->linesVisible || q->pointsVisible || q->hasLineColors);
    EXPECT_EQ(q->lineColorDirectionZ, 1.0);
    EXPECT_EQ(q->lineColorDirectionY, 0.0);

    // HorizontalLines is a word of the vocabulary and suits FillPattern but not LineStyle, so the
    // latter fails with 3 and not with 12. A width of 0 is refused, while a direction component
    // may be negative.
    expectChecks(p, {{tok_FillPattern, "HorizontalLines", 0},
                     {tok_FillPattern, "Solid", 0},
                     {tok_LineStyle, "HorizontalLines", 3},
                     {tok_LineWidth, "0", 3},
                     {tok_PointSize, "nan", 3},
                     {tok_LineColorDirectionX, "-2.5", 0},
                     {tok_Closed, "maybe", 12},
                     {tok_Shading, "Flat", 15}});
    expectChecks(q, {{tok_Shading, "Dichromatic", 3},
                     {tok_LineColorType, "Smooth", 3},
                     {tok_Shading, "Smooth", 0},
                     {tok_LineWidth, "-1", 3},
                     {tok_FillStyle, "EvenOdd", 15}});
}

// The attributes are changed on the object after the polygon exists, and the polygon's fields must
// follow at once: its own value comes first, then the object's, then the default 0.5.
TEST_F(Primitives, PolygonsInheritFromTheirObject)
{
    Poly2d* p = primitive<Poly2d>(tok_Poly2d);
    ObjectBase* o = owner(p);
    o->setAttributeString(tok_Closed, "1");
    o->setAttributeString(tok_LineWidth, "0.8");
    EXPECT_TRUE(p->closed);
    EXPECT_EQ(p->lineWidth, 0.8);
    p->setAttributeString(tok_Closed, "0");
    EXPECT_FALSE(p->closed);
    // Setting the value the object already gives drops the polygon's own attribute instead of
    // storing a copy, so the polygon follows its object again.
    p->setProperty(tok_Closed, Mut::BoolVariant(true)); // the object's value
    EXPECT_FALSE(p->hasAttribute(tok_Closed));
    EXPECT_TRUE(p->closed);
    o->removeAttribute(tok_LineWidth);
    EXPECT_EQ(p->lineWidth, 0.5);

    // HasLineColors belongs to the primitive alone.
    Poly3d* q = primitive<Poly3d>(tok_Poly3d);
    EXPECT_EQ(domCode([&] { owner(q)->setAttributeString(tok_HasLineColors, "1"); }), 15);
    style(canvas, "Default", {{tok_Filled, "0"}});
    Poly3d* r = primitive<Poly3d>(tok_Poly3d);
    EXPECT_FALSE(r->filled);
    EXPECT_FALSE(r->hasLineColors);
    r->setAttributeString(tok_HasLineColors, "1");
    EXPECT_TRUE(r->hasLineColors);
    r->removeAttribute(tok_HasLineColors);
    EXPECT_FALSE(r->hasLineColors);
}

TEST_F(Primitives, UnstyledMeshesAndSurfaces)
{
    Mesh3d* m = primitive<Mesh3d>(tok_Mesh3d, "Surface");
    EXPECT_EQ(m->lineWidth, 0.5);
    EXPECT_EQ(m->pointSize, 2.0);
    EXPECT_EQ(m->lineColor.value, 0xFF000000u);
    EXPECT_EQ(m->lineColor2.value, 0xFF0000FFu);
    EXPECT_EQ(m->fillColor.value, 0xFFFF0000u);
    EXPECT_EQ(m->fillColor2.value, 0xFFFFFF00u);
    for (double const* d : {&m->lineColorDirectionX, &m->lineColorDirectionY, &m->fillColorDirectionX,
                            &m->fillColorDirectionY})
        EXPECT_EQ(*d, 0.0);
    EXPECT_EQ(m->lineColorDirectionZ, 1.0);
    EXPECT_EQ(m->fillColorDirectionZ, 1.0);
    EXPECT_TRUE(m->xLinesVisible && m->yLinesVisible && m->uLinesVisible && m->vLinesVisible);
    EXPECT_TRUE(m->filled && m->pointsVisible);
    EXPECT_FALSE(m->hasLineColors || m->useXYLinesVisible);
    EXPECT_EQ(m->uSubmesh, 0);
    EXPECT_EQ(m->vSubmesh, 0);

    Surf3d* s = primitive<Surf3d>(tok_Surf3d, "Surface");
    EXPECT_FALSE(s->meshVisible || s->pointsVisible || s->hasLineColors);
    EXPECT_TRUE(s->filled);
    EXPECT_EQ(s->lineWidth, 0.5);
    EXPECT_EQ(s->pointSize, 2.0);
    EXPECT_EQ(s->lineColor2.value, 0xFF0000FFu);
    EXPECT_EQ(s->fillColor.value, 0xFFFF0000u);
    EXPECT_EQ(s->fillColor2.value, 0xFFFFFF00u);
    EXPECT_EQ(s->fillColorDirectionZ, 1.0);
    // Type has no default and stays null until it is set; the checks in the next test show that it
    // cannot be removed once set.
    EXPECT_TRUE(s->type.isNull());
    EXPECT_EQ(s->attributeFlags, 0x800u);
}

TEST_F(Primitives, MeshAndSurfaceChecks)
{
    Mesh3d* m = primitive<Mesh3d>(tok_Mesh3d, "Surface");
    // UMesh gets 3 first, so the refused texts 0 and x have a value to leave in place and the
    // removal below has an attribute to refuse.
    m->setAttributeString(tok_UMesh, "3");
    expectChecks(m, {{tok_UMesh, "0", 3},
                     {tok_VMesh, "-4", 3},
                     {tok_USubmesh, "0", 0},
                     {tok_USubmesh, "-1", 3},
                     {tok_VSubmesh, "2", 0},
                     {tok_PointSize, "0", 3},
                     {tok_FillColorType, "Smooth", 3},
                     {tok_FillColorType, "Rainbow", 0},
                     {tok_UMesh, "x", 12}});
    EXPECT_EQ(m->uMesh, 3);
    // UMesh cannot be taken away, while VSubmesh can and falls back to 0.
    EXPECT_EQ(domCode([&] { m->removeAttribute(tok_UMesh); }), 3);
    m->removeAttribute(tok_VSubmesh);
    EXPECT_EQ(m->vSubmesh, 0);

    Surf3d* s = primitive<Surf3d>(tok_Surf3d, "Surface");
    s->setAttributeString(tok_Type, "QuadStrip");
    expectChecks(s, {{tok_Type, "Lines", 3}, {tok_Type, "Triangles", 0}, {tok_LineWidth, "nan", 3}});
    // Lines was refused but Triangles accepted, so the last accepted text stands, not the
    // QuadStrip set first.
    EXPECT_EQ(s->type, tok_Triangles);
    EXPECT_EQ(domCode([&] { s->removeAttribute(tok_Type); }), 3);

    // Inherited from the object's styles; the optional ones are not.
    style(canvas, "Surface", {{tok_MeshVisible, "1"}, {tok_FillColor2, "#00ff00"}});
    Surf3d* styled = primitive<Surf3d>(tok_Surf3d, "Surface");
    EXPECT_TRUE(styled->meshVisible);
    EXPECT_EQ(styled->fillColor2.value, 0xFF00FF00u);
}

// The member locations come from the class's descriptors: a name of another
// value type, or of no attribute of the class, has none.
TEST(PrimitiveMembers, AttributePointersNameTheDescriptorsMembers)
{
    // Pointers to members compare without an object, so no document is needed here.
    EXPECT_EQ(Surf3d::doubleAttributePtr(tok_LineWidth), &Surf3d::lineWidth);
    EXPECT_EQ(Surf3d::tokenAttributePtr(tok_Type), &Surf3d::type);
    EXPECT_EQ(Surf3d::boolAttributePtr(tok_HasLineColors), &Surf3d::hasLineColors);
    EXPECT_EQ(Surf3d::colorAttributePtr(tok_LineWidth), nullptr);
    EXPECT_EQ(Mesh3d::longAttributePtr(tok_VSubmesh), &Mesh3d::vSubmesh);
    EXPECT_EQ(Mesh3d::doubleAttributePtr(tok_UMesh), nullptr);
    EXPECT_EQ(Poly3d::colorAttributePtr(tok_FillColor), &Poly3d::fillColor);
    EXPECT_EQ(Poly2d::tokenAttributePtr(tok_FillPattern), &Poly2d::fillPattern);
    EXPECT_EQ(Poly2d::boolAttributePtr(tok_Tubular), nullptr);
}

TEST_F(Primitives, ClonesKeepPointsAndAttributes)
{
    Mesh3d* m = primitive<Mesh3d>(tok_Mesh3d, "Surface");
    m->setAttributeString(tok_UMesh, "2");
    m->setAttributeString(tok_LineColor, "#123456");
    // The lists run in parallel: entry k of each belongs to point k, and a P3 is written as point,
    // normal, first colour, second colour.
    m->points = {P3{1, 2, 3}, P3{4, 5, 6}};
    m->normals = {P3{0, 0, 1}, P3{0, 1, 0}};
    m->pointColors = {RGBA(0xFF000001u), RGBA(0xFF000002u)};
    m->pointColors2 = {RGBA(0xFF000003u), RGBA(0xFF000004u)};
    // The copy is shallow, yet the points must come along, because they are fields of the element
    // and not child nodes.
    Mut::Ref<MDom::Node> c = m->cloneNode(false);
    EXPECT_EQ(xml(c), xml(m));
    // VMesh is written as 1 though only UMesh was set. Opaque colours lose their alpha digits, so
    // 0xFF000001 becomes #000001.
    EXPECT_EQ(xml(m), "<Mesh3d LineColor=\"#123456\" UMesh=\"2\" VMesh=\"1\">"
                      "<P3>1 2 3 0 0 1 #000001 #000003</P3><P3>4 5 6 0 1 0 #000002 #000004</P3></Mesh3d>");
    Poly2d* p = primitive<Poly2d>(tok_Poly2d);
    p->points = {P2{1, 2}};
    p->pointColors = {RGBA(0x80FF0000u)};
    p->setAttributeString(tok_FillPattern, "CrossedLines");
    Mut::Ref<MDom::Node> pc = p->cloneNode(true);
    EXPECT_EQ(xml(pc), xml(p));
}
