/*
 * Checks the catalogue of standard object types, then the search for elements by id. StdObjTypeMgr
 * builds a type when it is first asked for and appends it to one type document shared by the whole
 * process, as a tree of ObjType, PropCat and PropInfo elements. Because that document outlives
 * each test, order matters: the first two tests need types that are not built yet and skip
 * themselves otherwise, while a later one builds the whole catalogue. The helpers at the top walk
 * the tree and compare it with a table of expected counts. The last tests build small plots and
 * search them.
 */
#include "plot_objects.h"

#include "plot/plot_hints.h"
#include "plot/plot_propmeta.h"
#include "plot/plot_stdobjtype.h"

#include <map>
#include <set>
#include <thread>

using namespace PlotTest;

namespace {

// One expected type: its name, the number of PropInfo entries at any depth, and the names of its
// direct categories in document order.
struct TypeRow {
    char const* type;
    int entries;
    std::vector<std::string> categories;
};

// Entry counts and top-level categories of the 53 standard types.
TypeRow const kTypes[] = {
    {"Arrow2d", 28, {"Definition", "Animation", "Annotation", "Style"}},
    {"Circle2d", 28, {"Definition", "Animation", "Annotation", "Style"}},
    {"Curve2d", 39, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"Ellipse2d", 29, {"Definition", "Animation", "Annotation", "Style"}},
    {"Function2d", 42, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"Hatch", 25, {"Definition", "Animation", "Annotation", "Style"}},
    {"Implicit2d", 37, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"Line2d", 26, {"Definition", "Animation", "Annotation", "Style"}},
    {"Point2d", 23, {"Definition", "Animation", "Annotation", "Style"}},
    {"Polygon2d", 36, {"Definition", "Animation", "Annotation", "Style"}},
    {"Rectangle", 29, {"Definition", "Animation", "Annotation", "Style"}},
    {"VectorField2d", 39, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"Arrow3d", 33, {"Definition", "Animation", "Annotation", "Style"}},
    {"Box", 31, {"Definition", "Animation", "Annotation", "Style"}},
    {"Circle3d", 32, {"Definition", "Animation", "Annotation", "Style"}},
    {"Cone", 34, {"Definition", "Animation", "Annotation", "Style"}},
    {"Curve3d", 42, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"Function3d", 56, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"Implicit3d", 59, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"Line3d", 31, {"Definition", "Animation", "Annotation", "Style"}},
    {"Plane", 30, {"Definition", "Animation", "Annotation", "Style"}},
    {"Point3d", 25, {"Definition", "Animation", "Annotation", "Style"}},
    {"Polygon3d", 36, {"Definition", "Animation", "Annotation", "Style"}},
    {"Sphere", 25, {"Definition", "Animation", "Annotation", "Style"}},
    {"Surface", 60, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"VectorField3d", 46, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"Canvas", 24, {"Annotation", "Layout", "Style", "Animation"}},
    {"Scene2d", 24, {"Annotation", "Layout", "Style"}},
    {"Scene3d", 28, {"Annotation", "Layout", "Style"}},
    {"Scene2dStyle", 19, {"Annotation", "Layout", "Style"}},
    {"Scene3dStyle", 23, {"Annotation", "Layout", "Style"}},
    {"CoordinateSystem2d", 51, {"Definition", "Axes", "Tick Marks", "Grid Lines"}},
    {"CoordinateSystem3d", 63, {"Definition", "Axes", "Tick Marks", "Grid Lines"}},
    {"CoordinateSystem2dStyle", 36, {"Definition", "Axes", "Tick Marks", "Grid Lines"}},
    {"CoordinateSystem3dStyle", 41, {"Definition", "Axes", "Tick Marks", "Grid Lines"}},
    {"ObjStyle2d", 46, {"Definition", "Animation", "Annotation", "Calculation", "Style"}},
    {"ObjStyle3d", 60, {"Definition", "Animation", "Annotation", "Calculation", "Camera & Light", "Style"}},
    {"Group2d", 2, {"Definition"}},
    {"Group3d", 2, {"Definition"}},
    {"AmbientLight", 12, {"Definition", "Animation"}},
    {"DistantLight", 19, {"Definition", "Animation"}},
    {"PointLight", 16, {"Definition", "Animation"}},
    {"SpotLight", 20, {"Definition", "Animation"}},
    {"Camera", 19, {"Definition", "Animation"}},
    {"ClippingBox", 14, {"Definition", "Animation"}},
    {"Rotate2d", 10, {"Definition", "Animation"}},
    {"Rotate3d", 14, {"Definition", "Animation"}},
    {"Scale2d", 9, {"Definition", "Animation"}},
    {"Scale3d", 10, {"Definition", "Animation"}},
    {"Transform2d", 10, {"Definition", "Animation"}},
    {"Transform3d", 11, {"Definition", "Animation"}},
    {"Translate2d", 9, {"Definition", "Animation"}},
    {"Translate3d", 10, {"Definition", "Animation"}},
};

// Direct children in document order. The tests compare the result with whole vectors, so the order
// is part of what they check.
std::vector<MDom::Element*> children(MDom::Node* n)
{
    std::vector<MDom::Element*> out;
    for (MDom::Node* c = n->firstChild(); c; c = c->nextSibling())
        out.push_back(c->asElement());
    return out;
}

// Gives an empty string both for a node that is not a PropCat and for a category without a name.
// The null check matters because a std::string must not be built from a null pointer.
std::string nameOf(MDom::Node* cat)
{
    PropCat* c = dynamic_cast<PropCat*>(cat);
    return c && c->getName().text() ? c->getName().text() : "";
}

// The entries below n, depth first.
void entries(MDom::Node* n, std::vector<PropInfo*>& out)
{
    for (MDom::Node* c = n->firstChild(); c; c = c->nextSibling()) {
        // An entry is taken as a leaf and not searched further; any other node is treated as a
        // category and descended into.
        if (PropInfo* i = dynamic_cast<PropInfo*>(c))
            out.push_back(i);
        else
            entries(c, out);
    }
}

// The pointers are borrowed from the type document, which keeps the elements alive after this
// vector is gone.
std::vector<PropInfo*> entries(MDom::Node* n)
{
    std::vector<PropInfo*> out;
    entries(n, out);
    return out;
}

// Looks at direct children only, so a nested category of the same name is not found. An empty name
// would match the first child that is an entry, since nameOf() gives an empty string for it.
MDom::Node* category(MDom::Node* n, std::string const& name)
{
    for (MDom::Node* c = n->firstChild(); c; c = c->nextSibling())
        if (nameOf(c) == name)
            return c;
    return nullptr;
}

// Both tokens must match. Leaving out opt asks for an entry whose Opt is null, so an Expr entry
// with an option is found only when that option is passed. With several matches the first in
// depth-first order wins.
PropInfo* entry(MDom::Node* n, Token dom, Token opt = Token())
{
    for (PropInfo* i : entries(n))
        if (i->getDom() == dom && i->getOpt() == opt)
            return i;
    return nullptr;
}

// Not a plain lookup: asking for a standard type that is not there yet builds it and changes the
// shared type document.
MDom::Element* stdType(Token t)
{
    return StdObjTypeMgr::getType(t);
}

// Globals, since the hook is a plain function and has nowhere else to keep state. A test resets
// gMade and sets gThrowAt before it installs the hook.
int gMade = 0;
int gThrowAt = 0;
void failingHook(MDom::Element*)
{
    // Counts first and compares afterwards, so gThrowAt = 1 fails on the very first call and 0
    // would never fire. The thrown code 9 is what the test looks for, to know that its own
    // exception came through.
    if (++gMade == gThrowAt)
        throw MDom::DomException(9);
}

} // namespace

// The lazy-build order is observable only on a fresh type document, so this
// test runs first in the program (the name sorts first in this file, and no
// other test asks for standard types before it).
TEST(StdObjType, AFirstUnknownRequestLeavesAnEmptyTypeDocument)
{
    StdObjTypeMgr* mgr = StdObjTypeMgr::object();
    // The starting state cannot be restored once anything has used the manager, for instance when
    // tests are repeated or shuffled in one process. Skipping is then the only honest result.
    if (mgr->typeDocument())
        GTEST_SKIP() << "type document already in use";
    // Even a request that finds nothing creates the type document, with an empty Canvas element as
    // its root.
    EXPECT_EQ(mgr->getType(tok_Obj2d), nullptr);
    ASSERT_TRUE(mgr->typeDocument());
    MDom::Element* root = mgr->typeDocument()->documentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->nodeName(), tok_Canvas);
    EXPECT_EQ(root->firstChild(), nullptr);
    EXPECT_EQ(mgr->getType(Token()), nullptr);
    EXPECT_EQ(stdType(tok_Default), nullptr);

    // Types are appended in the order of the requests. A second request returns the element
    // already built, so the root ends up with exactly these two children.
    MDom::Element* f = stdType(tok_Function2d);
    MDom::Element* plane = stdType(tok_Plane);
    EXPECT_EQ(stdType(tok_Function2d), f);
    EXPECT_EQ(children(root), (std::vector<MDom::Element*>{f, plane}));
}

// A build that throws midway must attach nothing, release its lock and leave the type buildable
// later.
TEST(StdObjType, AFailedBuildLeavesNothingAndUnlocks)
{
    // Runs before the test that builds every type.
    stdType(tok_Obj2d);
    MDom::Element* root = StdObjTypeMgr::object()->typeDocument()->documentElement();
    Token const t = tok_CoordinateSystem3d;
    // Looks through the built types by hand, because asking for the type with stdType() would
    // build it and spoil the test.
    for (MDom::Node* n = root->firstChild(); n; n = n->nextSibling())
        if (dynamic_cast<ObjType*>(n)->getType() == t)
            GTEST_SKIP() << "built already";
    unsigned const before = root->items();
    // Fails on the first element, on the second and deep inside the tree. The type has 63 entries,
    // so the build is still far from done at the 40th.
    for (int at : {1, 2, 40}) {
        gMade = 0;
        gThrowAt = at;
        StdObjTypeMgr::setBuildHook(failingHook);
        EXPECT_EQ(domCode([&] { stdType(t); }), 9) << at;
        // The hook is shared by all builds, so it is taken out before anything else can ask for a
        // type.
        StdObjTypeMgr::setBuildHook(nullptr);
        EXPECT_EQ(root->items(), before);
        // The lock is free for another thread.
        bool free = false;
        // The attempt is made on another thread, because a lock that its owner may take again
        // would let this thread in even if the failed build still held it.
        std::thread other([&] {
            free = critical().try_lock();
            if (free)
                critical().unlock();
        });
        // The flag is an ordinary bool written by the other thread; joining first is what makes
        // reading it valid.
        other.join();
        EXPECT_TRUE(free) << at;
    }
    // With the hook gone the same request succeeds, so three failed attempts have left no mark
    // that blocks the type.
    MDom::Element* built = stdType(t);
    ASSERT_TRUE(built);
    EXPECT_EQ(root->items(), before + 1);
    EXPECT_EQ(entries(built).size(), 63u);
}

// Builds each type in the table and checks its shape, then compares totals over all of them. The
// totals catch changes to nesting, options and Recalc flags that the table does not list by type.
TEST(StdObjType, EveryTypeHasItsCategoriesAndEntries)
{
    std::set<std::string> seen;
    // cats counts categories on both levels and nested just the inner ones: 186 top-level ones
    // from the table plus 58 nested give the 244 expected at the end.
    int cats = 0, nested = 0, infos = 0, options = 0, recalcs = 0;
    for (TypeRow const& row : kTypes) {
        Token const t(row.type, false);
        // The name must already be a known token, so a misspelt row fails here with its name and
        // not later as a missing type.
        ASSERT_TRUE(getTokenId(row.type)) << row.type;
        EXPECT_TRUE(seen.insert(row.type).second) << row.type;
        ObjType* type = dynamic_cast<ObjType*>(stdType(t));
        ASSERT_TRUE(type) << row.type;
        EXPECT_EQ(type->getType(), t);
        EXPECT_EQ(type->parentNode(), StdObjTypeMgr::object()->typeDocument()->documentElement());
        std::vector<std::string> tops;
        for (MDom::Element* c : children(type)) {
            tops.push_back(nameOf(c));
            ++cats;
            // Starts afresh for each top-level category. Once an entry has been seen, a
            // sub-category after it breaks the expected order.
            bool entriesBegun = false;
            for (MDom::Element* s : children(c)) {
                if (s->nodeName() == tok_PropCat) {
                    EXPECT_FALSE(entriesBegun) << row.type << ": sub-categories come first";
                    ++cats;
                    ++nested;
                    EXPECT_TRUE(s->firstChild()) << row.type;
                    // A sub-category must hold entries and nothing else, which limits categories
                    // to two levels.
                    for (MDom::Element* e : children(s))
                        EXPECT_EQ(e->nodeName(), tok_PropInfo) << row.type << ": one level of nesting";
                } else {
                    entriesBegun = true;
                }
            }
        }
        EXPECT_EQ(tops, row.categories) << row.type;
        std::vector<PropInfo*> const es = entries(type);
        EXPECT_EQ(int(es.size()), row.entries) << row.type;
        for (PropInfo* i : es) {
            infos++;
            // The boolean counts as 0 or 1, so the sum is the number of entries that have an Opt.
            options += !i->getOpt().isNull();
            recalcs += i->getRecalc();
            // Exactly Dom, Opt, Type and Recalc are set.
            EXPECT_EQ(i->attributeFlags, 2u | 4u | 8u | 32u) << row.type;
            for (Token w : {i->getDom(), i->getOpt(), i->getType()})
                EXPECT_TRUE(w.isNull() || getTokenId(w.text())) << row.type << " " << w.text();
            // An entry may lack a Type only if its Dom is Expr, ExprSeq or ColorFunc. The reverse
            // does not hold: a light's Expr entry has a type, as the next test shows.
            if (i->getType().isNull()) {
                EXPECT_TRUE(i->getDom() == tok_Expr || i->getDom() == tok_ExprSeq || i->getDom() == tok_ColorFunc)
                    << row.type << " " << i->getOpt().text();
            }
        }
    }
    EXPECT_EQ(seen.size(), 53u);
    EXPECT_EQ(cats, 244);
    EXPECT_EQ(nested, 58);
    EXPECT_EQ(infos, 1523);
    EXPECT_EQ(options, 224);
    EXPECT_EQ(recalcs, 207);
}

// Picks out single entries that break the general pattern and would slip through the counts, since
// a wrong token or flag does not change how many entries there are.
TEST(StdObjType, ContentsThatDifferFromTheCommonShape)
{
    // The vector is in depth-first order, so index 0 is the first entry of the first category.
    std::vector<PropInfo*> const f = entries(stdType(tok_Function2d));
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0]->getDom(), tok_Expr);
    EXPECT_EQ(f[0]->getOpt(), tok_Function);
    EXPECT_TRUE(f[0]->getType().isNull());
    EXPECT_FALSE(f[0]->getRecalc());

    std::vector<PropInfo*> const h = entries(stdType(tok_Hatch));
    ASSERT_GE(h.size(), 2u);
    // The first pass expects Function1 and the second Function2, so the order of the two entries
    // is checked as well.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(h[k]->getDom(), tok_Prop);
        EXPECT_EQ(h[k]->getOpt(), k ? tok_Function2 : tok_Function1);
        EXPECT_EQ(h[k]->getType(), tok_String);
    }

    // The search starts at the Style category and not at the type, so an UMesh entry placed
    // elsewhere would not satisfy it.
    MDom::Node* planeStyle = category(stdType(tok_Plane), "Style");
    ASSERT_TRUE(planeStyle);
    PropInfo* umesh = entry(planeStyle, tok_UMesh);
    ASSERT_TRUE(umesh);
    EXPECT_EQ(umesh->getType(), tok_PosInt);
    EXPECT_FALSE(umesh->getRecalc());
    EXPECT_FALSE(entry(stdType(tok_Plane), tok_AffectViewingBox));

    PropInfo* closed2 = entry(stdType(tok_Polygon2d), tok_Closed);
    PropInfo* closed3 = entry(stdType(tok_Polygon3d), tok_Closed);
    ASSERT_TRUE(closed2 && closed3);
    // The same attribute behaves differently by dimension: changing Closed asks for a
    // recalculation on the 3D polygon and not on the 2D one.
    EXPECT_FALSE(closed2->getRecalc());
    EXPECT_TRUE(closed3->getRecalc());

    // 3D point styles, and the one "Camera & Light".
    int cameraAndLight = 0;
    for (TypeRow const& row : kTypes) {
        MDom::Element* t = stdType(Token(row.type, false));
        cameraAndLight += category(t, "Camera & Light") != nullptr;
        // The dimension is read from the second-last character: in "Curve3d" it is '3'. The 3D
        // object types without a digit in their names are listed one by one, so a new one has to
        // be added here. A name ending in "3dStyle" does not count as 3D by this test.
        bool const three = row.type[std::strlen(row.type) - 2] == '3' || Token(row.type, false) == tok_Box ||
                           Token(row.type, false) == tok_Cone || Token(row.type, false) == tok_Plane ||
                           Token(row.type, false) == tok_Sphere || Token(row.type, false) == tok_Surface;
        // Types without a PointStyle entry are passed over; the entry is not required, only its
        // type when it is there.
        if (PropInfo* ps = entry(t, tok_PointStyle)) {
            EXPECT_EQ(ps->getType(), three ? tok_PointStyle3d : tok_PointStyle) << row.type;
        }
    }
    EXPECT_EQ(cameraAndLight, 1);
    EXPECT_TRUE(category(stdType(tok_ObjStyle3d), "Camera & Light"));

    // Light intensities are typed Expr options.
    PropInfo* li = entry(stdType(tok_SpotLight), tok_Expr, tok_LightIntensity);
    ASSERT_TRUE(li);
    EXPECT_EQ(li->getType(), tok_Intensity);
}

TEST(StdObjType, BuildHelpersMakeUnattachedElements)
{
    Mut::Ref<PlotDocument> doc = new PlotDocument;
    // The helpers nest from the inside out: entries and inner categories exist before the category
    // that takes them, and the type comes last. The result belongs to the document but has no
    // parent.
    Mut::Ref<MDom::Element> t =
        mkType(doc, tok_Box,
               {mkCat(doc, "A", {mkCat(doc, nullptr, {}), mkInfo(doc, tok_Name, Token(), tok_String, false)}),
                mkCat(doc, "B", {mkInfo(doc, tok_Expr, tok_XMin, Token(), true)})});
    EXPECT_EQ(t->parentNode(), nullptr);
    std::ostringstream os;
    t->putXml(os);
    EXPECT_EQ(os.str(), "<ObjType Type=\"Box\"><PropCat Name=\"A\"><PropCat Name=\"\"></PropCat>"
                        "<PropInfo Dom=\"Name\" Opt=\"\" Recalc=\"0\" Type=\"String\"></PropInfo></PropCat>"
                        "<PropCat Name=\"B\"><PropInfo Dom=\"Expr\" Opt=\"XMin\" Recalc=\"1\" Type=\"\">"
                        "</PropInfo></PropCat></ObjType>");
    // A refused child: the type and the children are released, nothing leaks.
    EXPECT_EQ(domCode([&] { mkType(doc, tok_Box, {mkInfo(doc, tok_Name, Token(), Token(), false)}); }), 3);
    doc->tearDown();
}

namespace {

class FindId : public ObjectFixture {
protected:
    // Wraps a C string as the kind of value an id needs. The search compares ids held as strings,
    // so a token or a number would not do.
    static Mut::FixedStringVariant str(char const* s) { return Mut::FixedStringVariant(Mut::FixedStringBase<char>(s)); }
};

} // namespace

// The ids repeat on purpose: the system and its first curve are both "a", the second and third
// curves both "b". Which one comes back shows where the search starts and in what order it goes.
TEST_F(FindId, SearchesDepthFirstFromTheStart)
{
    canvas->setAttribute(tok_id, str("c"));
    PlotElement* cs = system();
    cs->setAttribute(tok_id, str("a"));
    ObjectBase* o1 = object(cs, "Curve2d");
    o1->setAttribute(tok_id, str("a"));
    ObjectBase* o2 = object(cs, "Curve2d");
    o2->setAttribute(tok_id, str("b"));
    ObjectBase* o3 = object(cs, "Curve2d");
    o3->setAttribute(tok_id, str("b"));
    ObjStyle* s = style(cs, "Default");
    Mut::FixedStringBase<char> const b("b");

    // The starting element is tested before its descendants, so the system is returned and not the
    // curve below it with the same id.
    EXPECT_EQ(findElementId(cs, Mut::FixedStringBase<char>("a")), cs);
    EXPECT_EQ(findElementId(canvas, b), o2);
    // The search covers the start and what lies below it, not its siblings; the second curve has
    // the same id but is not seen from here.
    EXPECT_EQ(findElementId(o3, b), o3);
    EXPECT_EQ(findElementId(canvas, Mut::FixedStringBase<char>("z")), nullptr);
    // A null start and an empty id are both accepted and find nothing, so callers need no check of
    // their own.
    EXPECT_EQ(findElementId(nullptr, b), nullptr);
    EXPECT_EQ(findElementId(canvas, Mut::FixedStringBase<char>()), nullptr);
    EXPECT_EQ(findElementId(s, b), nullptr);
}

// A stand-in whose id attribute can hold any kind of value.
class AnyId : public PlotElement {
public:
    using PlotElement::PlotElement;
    MDom::Node* cloneNode(bool) override { return nullptr; }
    Token tagName() const override { return tok_Group2d; }
    // Accepts any child, so the test can build nestings freely without following the rules of real
    // plot elements.
    bool mayReplaceChildren(MDom::Node*, unsigned, MDom::Node*) override { return true; }
    // Returns the stored value whatever name is asked for; hasAttribute() below is what limits the
    // element to the id.
    Mut::Variant getAttribute(Token) const override { return id; }
    bool hasAttribute(Token name) const override { return name == tok_id; }
    Mut::Variant id;
};

TEST_F(FindId, OnlyStringIdsMatchButTheirChildrenAreSearched)
{
    // The tree is top over number, with text and seven both below number. The token on top spells
    // "x" just like the id searched for, but it is not a string and must be passed over.
    Mut::Ref<AnyId> top = new AnyId(doc);
    top->id = Mut::TokenVariant(Token("x", false));
    AnyId* number = new AnyId(doc);
    number->id = Mut::LongVariant(7);
    top->replaceChildrenRaw(nullptr, 0, number);
    AnyId* text = new AnyId(doc);
    text->id = Mut::FixedStringVariant(Mut::FixedStringBase<char>("x"));
    number->replaceChildrenRaw(nullptr, 0, text);
    AnyId* seven = new AnyId(doc);
    seven->id = Mut::FixedStringVariant(Mut::FixedStringBase<char>("7"));
    number->replaceChildrenRaw(nullptr, 0, seven);

    // Neither top nor number has a string id, so reaching this element proves that the search goes
    // on below elements that do not match.
    EXPECT_EQ(findElementId(top, Mut::FixedStringBase<char>("x")), text);
    // The element holding the number 7 is met first, and its value is not converted to text for
    // the comparison.
    EXPECT_EQ(findElementId(top, Mut::FixedStringBase<char>("7")), seven);
}

// The return value tells whether an element was found. A failed search also clears the selection,
// so a caller cannot count on the former one staying.
TEST_F(FindId, SelectElementIdSelectsOrDeselects)
{
    canvas->setAttribute(tok_id, Mut::FixedStringVariant(Mut::FixedStringBase<char>("c")));
    PlotElement* cs = system();
    ObjectBase* o = object(cs, "Curve2d");
    o->setAttribute(tok_id, Mut::FixedStringVariant(Mut::FixedStringBase<char>("o")));

    EXPECT_TRUE(doc->selectElementId(Mut::FixedStringBase<char>("o")));
    EXPECT_EQ(doc->selectedElement(), o);
    EXPECT_FALSE(doc->selectElementId(Mut::FixedStringBase<char>()));
    EXPECT_EQ(doc->selectedElement(), nullptr);
    // Selects something again, so that the unknown id below has a selection to clear. The canvas
    // matching its own id also shows that the root takes part in the search.
    EXPECT_TRUE(doc->selectElementId(Mut::FixedStringBase<char>("c")));
    EXPECT_EQ(doc->selectedElement(), canvas.get());
    EXPECT_FALSE(doc->selectElementId(Mut::FixedStringBase<char>("nope")));
    EXPECT_EQ(doc->selectedElement(), nullptr);
}

// Standard types exist once per process and not once per plot: two documents and the manager must
// hand out the same pointer. Changing a type through one document would therefore show in all of
// them.
TEST_F(FindId, PlotDocumentsShareTheCatalogue)
{
    Mut::Ref<PlotDocument> other = new PlotDocument;
    EXPECT_EQ(doc->getStdObjType(tok_Sphere), other->getStdObjType(tok_Sphere));
    EXPECT_EQ(doc->getStdObjType(tok_Sphere), StdObjTypeMgr::getType(tok_Sphere));
    // A name outside the catalogue gives null through the document too, just as it does from the
    // manager.
    EXPECT_EQ(doc->getStdObjType(tok_Obj3d), nullptr);
    other->tearDown();
}
