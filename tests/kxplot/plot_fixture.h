// Concrete element classes over the plot base classes, a document that makes
// them, and an error callback that collects the reports.
#ifndef TESTS_KXPLOT_FIXTURE_H
#define TESTS_KXPLOT_FIXTURE_H

#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "plot/plot_expr.h"
#include "plot/plot_jvx_writer.h"
#include "plot/plot_points.h"
#include "plot/plot_propertyimpl.h"
#include "plot/plot_xpd.h"
#include "../kxdom/dom_code.h"
#include "plot_reader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace PlotTest {

using namespace PlotDom;
using Mut::Token;

// The folder of the test fixtures.
inline std::string fixturesDir()
{
    // Without the variable the path is relative to the working directory, so the tests must then
    // start in the folder that holds tests/.
    char const* root = std::getenv("KALIX_FIXTURES");
    return root ? root : "tests/fixtures";
}

// The text of the fixture at path below that folder; the test fails when it
// cannot be opened.
inline std::string fixtureFile(std::string const& path)
{
    std::ifstream in(fixturesDir() + "/" + path);
    // EXPECT_TRUE does not stop the function: an unopened file yields an empty string after the
    // failure is recorded.
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The elements of kind T below n, depth first in document order.
template <class T>
void collectBelow(MDom::Node* n, std::vector<T*>& out)
{
    // n itself is not tested, only what lies below it; each match is stored before its own
    // children are searched, which gives the document order.
    for (MDom::Node* c = n->firstChild(); c; c = c->nextSibling()) {
        if (T* e = dynamic_cast<T*>(c))
            out.push_back(e);
        // Goes into c even when it is no T, so a T under nodes of another kind is found as well.
        collectBelow(c, out);
    }
}

template <class T>
std::vector<T*> descendantsOf(MDom::Node* n)
{
    std::vector<T*> out;
    collectBelow(n, out);
    return out;
}

// The element of the tag below n after skipping that many before it, depth
// first in document order; null when there is none.
template <class T>
T* descendant(MDom::Node* n, Token tag, std::size_t skip = 0)
{
    // The && lowers skip only on a matching tag: with skip 1 the first match sees 1 and leaves 0,
    // and the second is returned. The search ends at that match, so the answer is also null when
    // the node is there but is no T.
    for (MDom::Node* e : descendantsOf<MDom::Node>(n))
        if (e->nodeName() == tag && skip-- == 0)
            return dynamic_cast<T*>(e);
    return nullptr;
}

// The document read from text; the test fails when the reader refuses it.
inline Mut::Ref<PlotDocument> loadXpd(std::string const& text)
{
    Mut::Ref<PlotDocument> doc(new PlotDocument);
    // The document is returned even after a refusal. reports() is not cleared here, so the failure
    // message can also hold reports from earlier in the test.
    EXPECT_TRUE(readXpd(doc.get(), text)) << text << '\n' << reports();
    return doc;
}

// Inherits from its parent when the parent carries the attribute, else from
// what the parent inherits from.
class TObj : public PlotElement {
public:
    // 0x8 is the bit the table gives to XMesh, its one mandatory property, so a new object starts
    // with that bit set and xMesh at 25.
    explicit TObj(MDom::Document* doc) : PlotElement(doc) { flags = 0x8; }

    MDom::Node* cloneNode(bool) override
    {
        // The argument is ignored: the values are copied through the table, the children are not.
        TObj* c = new TObj(ownerDocument());
        table().copyValues(this, c);
        return c;
    }
    Token tagName() const override { return tok_Obj2d; }
    Property* propertyInfo(Token t) const override { return table().get(t); }
    void putAttributesXml(std::ostream& os) override { table().putXml(os, this); }
    void putCmd(CmdOStream& cmd) override { table().putCmd(cmd, this); }
    void afterParentChanged() override { table().updateProperties(this); }
    MDom::Element* inheritingFrom(Token t) override
    {
        // A missing parent, or one that is no PlotElement, ends the search with null.
        PlotElement* p = dynamic_cast<PlotElement*>(parentNode());
        if (!p)
            return nullptr;
        // The call is virtual, so under a TScene the search goes on by sceneSource(), which also
        // looks at the style children beside the scene.
        return p->hasAttribute(t) ? p : p->inheritingFrom(t);
    }
    void getInheritanceChain(std::vector<PlotElement*>& chain) override
    {
        // Nearest first: the parent, then whatever the parent's own chain adds. A TScene parent
        // adds at most one more element.
        if (PlotElement* p = dynamic_cast<PlotElement*>(parentNode())) {
            chain.push_back(p);
            p->getInheritanceChain(chain);
        }
    }

    // Each property in the table has its own bit here, from 0x1 for LineWidth to 0x20 for
    // TextFont. A new property needs a bit that is still free.
    uint32_t flags;
    // The starting values of these fields repeat the defaults handed to the properties in
    // insertAll(); change both together.
    double lineWidth = 0.5;
    Token lineStyle = getToken(id_Solid);
    bool visible = true;
    long xMesh = 25;
    RGBA lineColor = RGBA::Black;
    FontStyle font;

    struct Table : PropertyListMgr {
        void insertAll() override
        {
            // The property objects are static because the table stores their addresses. They hold
            // no element's values: they reach them through the member pointers, so one set serves
            // every TObj.
            static PosOutputSizePropertyImpl<TObj> lw(id_LineWidth, 0.5, 0x1, &TObj::flags, &TObj::lineWidth);
            static LineStyleType<TObj> ls(id_LineStyle, getToken(id_Solid), 0x2, &TObj::flags, &TObj::lineStyle);
            static OptionalPropertyImpl<TObj, BoolTrait> vis(id_Visible, true, 0x4, &TObj::flags, &TObj::visible);
            static MandatoryMeshPropertyImpl<TObj> mesh(id_XMesh, 25, 0x8, &TObj::flags, &TObj::xMesh);
            static InheritedPropertyImpl<TObj, ColorTrait> lc(id_LineColor, RGBA::Black, 0x10, &TObj::flags,
                                                             &TObj::lineColor);
            static OptionalPropertyImpl<TObj, FontStyleTrait> tf(id_TextFont, FontStyle(), 0x20, &TObj::flags,
                                                                &TObj::font);
            // A property missing from this list is not put in the table by this function, even if
            // it is declared above.
            for (Property* p : std::initializer_list<Property*>{&lw, &ls, &vis, &mesh, &lc, &tf})
                put(p->token(), p);
        }
    };
    static Table& table()
    {
        static Table t;
        return t;
    }
};

// The list-stored attributes shared by the scene and its style.
struct SceneTable : PropertyListMgr {
    void insertAll() override
    {
        // TScene and TStyle both answer propertyInfo() from this table, so a name added here
        // becomes known to both. Unlike those of TObj, these properties take neither a flag bit
        // nor a field pointer.
        static PosOutputSizeListPropertyImpl lw(id_LineWidth, 0.5);
        static LineStyleTypeL ls(id_LineStyle, getToken(id_Solid));
        static InheritedListPropertyImpl<ColorTrait> lc(id_LineColor, RGBA::Black);
        static OptionalListPropertyImpl<BoolTrait> vis(id_Visible, true);
        static OptionalListPropertyImpl<SizeTrait> width(id_Width, 100);
        static OptionalListPropertyImpl<LongTrait> mesh(id_XMesh, 25);
        static OptionalListPropertyImpl<MStringTrait> name(id_Name, Mut::FixedStringBase<char>());
        static OptionalListPropertyImpl<StringTrait> ident(id_id, Mut::FixedStringBase<char>());
        static OptionalListPropertyImpl<FontStyleTrait> font(id_TitleFont, FontStyle());
        static OptionalListPropertyImpl<BoolTrait> cons(id_Consistent, true);
        static OptionalListPropertyImpl<TokenTrait> units(id_OutputUnits, getToken(id_MM));
        static OptionalListPropertyImpl<DoubleTrait> dbl(id_CurrentTime, NaN());
        static OptionalListPropertyImpl<P2Trait> p2(id_Point1, P2{0, 0});
        static OptionalListPropertyImpl<P3Trait> p3(id_Point2, P3{0, 0, 0});
        static MandatoryListPropertyImpl<TokenTrait> type(id_Type, Token());
        for (Property* p : std::initializer_list<Property*>{&lw, &ls, &lc, &vis, &width, &mesh, &name, &ident, &font,
                                                            &cons, &units, &dbl, &p2, &p3, &type})
            put(p->token(), p);
    }
    static SceneTable& instance()
    {
        static SceneTable t;
        return t;
    }
};

// A style sibling carrying the attribute is the source, else the parent's.
inline MDom::Element* sceneSource(MDom::Element* e, Token t)
{
    MDom::Node* parent = e->parentNode();
    if (!parent)
        return nullptr;
    // Scans all children of the parent, so a style counts whether it stands before or after e, and
    // the first one with the attribute wins. With LineColor on both the Canvas and a Scene2dStyle
    // in it, a scene in that Canvas gets the style as its source.
    for (MDom::Node* n = parent->firstChild(); n; n = n->nextSibling()) {
        PlotElement* s = dynamic_cast<PlotElement*>(n);
        if (s && s->isStyle() && s->hasAttribute(t))
            return s;
    }
    PlotElement* p = dynamic_cast<PlotElement*>(parent);
    if (!p)
        return nullptr;
    // Reached when no style child has the attribute. The parent's own value comes before anything
    // the parent inherits.
    return p->hasAttribute(t) ? p : p->inheritingFrom(t);
}

// Scene2d: option children Header (bit 1) and Footer (bit 2, mandatory when
// mandatoryFooter), content children Obj2d and ParameterName.
class TScene : public LibraryElement {
public:
    // The tag is fixed at creation, which lets TDocument use this one class for Scene2d and for
    // Canvas.
    explicit TScene(MDom::Document* doc, Token tag = tok_Scene2d) : LibraryElement(doc), mTag(tag) {}

    MDom::Node* cloneNode(bool deep) override
    {
        // The clone takes the tag and the attributes, and the children when deep; allowFooter and
        // mandatoryFooter start again at their defaults.
        TScene* c = new TScene(ownerDocument(), mTag);
        copyAttributes(c);
        if (deep)
            cloneChildren(c);
        return c;
    }
    Token tagName() const override { return mTag; }
    Property* propertyInfo(Token t) const override { return SceneTable::instance().get(t); }
    MDom::Element* inheritingFrom(Token t) override { return sceneSource(this, t); }
    void getInheritanceChain(std::vector<PlotElement*>& chain) override
    {
        // Adds one element at most: the source of the first of these three attributes that has
        // one. Sources of the later ones are not looked up after that.
        for (Token t : {tok_LineWidth, tok_LineStyle, tok_LineColor}) {
            if (PlotElement* s = dynamic_cast<PlotElement*>(inheritingFrom(t))) {
                chain.push_back(s);
                break;
            }
        }
    }
    bool allowedContentChild(Token tag) const override
    {
        return tag == tok_Obj2d || tag == tok_Scene2d || tag == tok_Scene2dStyle || tag == tok_ParameterName ||
               tag == tok_Canvas || tag == tok_Poly2d || tag == tok_Pts3d || tag == tok_Points2d;
    }
    uint32_t tagNameToOptionChildFlag(Token tag) const override
    {
        // 0 marks a tag that is no option child; content tags are answered by
        // allowedContentChild() instead.
        return tag == tok_Header ? 1 : tag == tok_Footer ? 2 : 0;
    }
    // 3 joins Header's bit 1 and Footer's bit 2; without the footer only bit 1 remains.
    uint32_t allowedOptionChildren() const override { return allowFooter ? 3 : 1; }
    uint32_t mandatoryOptionChildren() const override { return mandatoryFooter ? 2 : 0; }

    // Public, so that a test can change the child rules of a single element.
    bool allowFooter = true;
    bool mandatoryFooter = false;

private:
    Token mTag;
};

class TStyle : public StyleElement {
public:
    explicit TStyle(MDom::Document* doc) : StyleElement(doc) {}
    MDom::Node* cloneNode(bool) override
    {
        TStyle* c = new TStyle(ownerDocument());
        copyAttributes(c);
        return c;
    }
    Token tagName() const override { return tok_Scene2dStyle; }
    // Differs from tagName(): the command form writes a style's options under the scene's type, as
    // in plot::Scene2d::LineColor.
    Token getCmdType() const override { return tok_Scene2d; }
    Property* propertyInfo(Token t) const override { return SceneTable::instance().get(t); }
    MDom::Element* inheritingFrom(Token t) override
    {
        // Passes the parent, not this style, so the search begins among the parent's siblings.
        // Starting from the style itself would let it find itself or a sibling style as its own
        // source.
        PlotElement* p = dynamic_cast<PlotElement*>(parentNode());
        return p ? sceneSource(p, t) : nullptr;
    }
};

// Puts a tag on a text or expression base class, so that one template serves Header, Footer,
// ParameterName and IExpr.
template <class Base>
class TText : public Base {
public:
    TText(MDom::Document* doc, Token tag) : Base(doc), mTag(tag) {}
    MDom::Node* cloneNode(bool deep) override
    {
        // The members of Base are reached through this-> because Base depends on the template
        // argument, and plain names are not looked up there.
        TText* c = new TText(this->ownerDocument(), mTag);
        if (deep)
            this->cloneChildren(c);
        return c;
    }
    Token tagName() const override { return mTag; }

private:
    Token mTag;
};

// Tag is the integer id, since a template argument must be a compile-time constant; tagName()
// turns it into a Token.
template <class Base, int Tag>
class TList : public Base {
public:
    using Base::Base;
    MDom::Node* cloneNode(bool) override { return new TList(this->ownerDocument()); }
    Token tagName() const override { return getToken(Tag); }
};

class TDocument : public PlotDocument {
public:
    MDom::Element* createElement(Token tag) override
    {
        // Tags with a test class are caught first and the rest go to the real factory, so real and
        // test elements can stand in one document.
        if (tag == tok_Poly2d)
            return new TList<P2List, id_Poly2d>(this);
        if (tag == tok_Pts3d)
            return new TList<P3List, id_Pts3d>(this);
        if (tag == tok_Obj2d)
            return new TObj(this);
        if (tag == tok_Scene2d || tag == tok_Canvas)
            return new TScene(this, tag);
        if (tag == tok_Scene2dStyle)
            return new TStyle(this);
        if (tag == tok_Header || tag == tok_Footer)
            return new TText<StringElement>(this, tag);
        if (tag == tok_ParameterName)
            return new TText<NamedExprElement>(this, tag);
        if (tag == tok_IExpr)
            return new TText<SeqExprElement>(this, tag);
        return PlotDocument::createElement(tag);
    }
    template <class T = PlotElement>
    T* make(Token tag)
    {
        // Null when the factory makes nothing for the tag or makes an object that is no T. The new
        // element has no parent yet, so tests that do not append it hold it in a Mut::Ref.
        return dynamic_cast<T*>(createElement(tag));
    }
};

// A document of class Doc with its Canvas (of class Root).
template <class Doc, class Root>
class DocFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Changes the character category alone, so the decimal point used by printf and strtod
        // stays as it was.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // The string is shared by the whole process; without this a test would see the reports of
        // the one before.
        reports().clear();
        doc = new Doc;
        // Set before the canvas is made, so that errors raised while making or appending it are
        // collected too.
        doc->domErrorHdl(collect);
        canvas = dynamic_cast<Root*>(doc->createElement(tok_Canvas));
        doc->appendChild(canvas);
    }
    void TearDown() override
    {
        // Called while the fixture still holds the document; only then are the references dropped,
        // the canvas before the document.
        doc->tearDown();
        canvas = nullptr;
        doc = nullptr;
    }

    template <class T = PlotElement>
    T* make(Token tag)
    {
        return dynamic_cast<T*>(doc->createElement(tag));
    }
    template <class T = PlotElement>
    T* add(MDom::Node* parent, Token tag)
    {
        // T must fit the class the factory makes for the tag, since the result of make() is
        // appended without a check.
        T* e = make<T>(tag);
        parent->appendChild(e);
        return e;
    }
    static void text(MDom::Node* parent, char const* data)
    {
        // The text node comes from the parent's own document, so this also works for elements
        // outside the fixture's document.
        parent->appendChild(parent->ownerDocument()->createTextNode(data));
    }
    // Lengths are written in the given unit: with tok_In a Width of 25.4 comes out as 1.
    std::string cmd(PlotElement* e, Token unit = tok_MM)
    {
        std::ostringstream os;
        CmdOStream c(os, unit);
        e->putCmd(c);
        return os.str();
    }
    static std::string xml(MDom::Node* n)
    {
        std::ostringstream os;
        n->putXml(os);
        return os.str();
    }

    Mut::Ref<Doc> doc;
    Mut::Ref<Root> canvas;
};

// A real plot document; and one of the test classes above.
using RealFixture = DocFixture<PlotDocument, Canvas>;
using PlotFixture = DocFixture<TDocument, TScene>;

// The return type is whatever val() of the variant class V gives, so callers name the variant
// class and not the value type.
template <class V>
auto valueOf(Mut::Variant const& v) -> decltype(Mut::dynamicCast<V>(&v)->val())
{
    // A variant of another kind throws, which gtest reports as a failure of the running test,
    // where a null pointer would crash it.
    V const* p = Mut::dynamicCast<V>(&v);
    if (!p)
        throw std::runtime_error("variant of another kind");
    return p->val();
}

// An exported text without its "<meta date=...>" line, which carries the time of
// the export.
inline std::string withoutDate(std::string text)
{
    // The count takes in the line break: with the tag at 10 and the break at 40, 40 + 1 - 10 = 31
    // characters go, and the next line moves up to position 10. A text without the tag comes back
    // unchanged.
    std::size_t const at = text.find("<meta date");
    if (at != std::string::npos)
        text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}

// The message of the export error exporting throws; empty when it throws none.
template <class F>
std::string exportError(F exporting)
{
    // Only JavaViewExportError is caught; any other exception passes on to the caller. An export
    // error with an empty message looks the same as none.
    try {
        exporting();
    } catch (JavaViewExportError const& e) {
        return e.what();
    }
    return "";
}

} // namespace PlotTest

#endif
