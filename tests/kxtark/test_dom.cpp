/*
 * Checks the DOM view of glyph trees by three routes: node methods called directly, calls sent as
 * messages to a DOMObjectMgr, and the flat functions of FlatDOMMixin, which take node numbers. Two
 * small element classes serve as nodes, one with children and one leaf, mostly in the tree root(a,
 * b, c). For a message, call() builds the argument list, then send() writes it to a stream, has a
 * Handler run it on the manager and reads the answer back. A node needs a number from the manager
 * or mixin before it can be addressed, and that number counts how often it was handed out.
 */
#include "tark/tark_dom.h"
#include "tark/tark_glyphscene.h"

#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tark;

namespace {

// A glyph with children that is a DOM element.
class ElementGlyph : public PolyGlyph<Glyph>, public GlyphElementMixin {
public:
    explicit ElementGlyph(char const* n) : PolyGlyph<Glyph>(0), name(n) {}
    // Counting through the DOM interface ends in the glyph's own counter, so holders of either
    // kind keep the same object alive.
    void ref() const override { PolyGlyph<Glyph>::ref(); }
    void unref() const override { PolyGlyph<Glyph>::unref(); }
    Glyph* this_glyph() override { return this; }
    char const* nodeName() override { return name.c_str(); }
    long nodeType() override { return 1; }
    char const* tagName() override { return name.c_str(); }
    // The LongArg is newly allocated and belongs to the caller, which is why the flat test below
    // puts it in a unique_ptr. Names other than "a" give null.
    VarArg* getAttribute(char const* n) override { return std::string(n) == "a" ? new LongArg(a) : nullptr; }
    void setAttribute(char const* n, VarArg const* v) override
    {
        // long_val() writes straight into the member; other names are ignored without an error.
        if (std::string(n) == "a")
            v->long_val(a);
    }
    void removeAttribute(char const*) override { a = 0; }
    Glyph* clone(bool) override { return new ElementGlyph(name.c_str()); }
    // Lets a test tie a root to a scene directly; with myScene null the lookup is left to
    // Glyph::scene().
    GlyphScene* scene() override { return myScene ? myScene : Glyph::scene(); }

    std::string name;
    long a = 0;
    GlyphScene* myScene = nullptr;
};

// A leaf element.
class AtomGlyph : public Glyph, public AtomGlyphElementMixin {
public:
    void ref() const override { Glyph::ref(); }
    void unref() const override { Glyph::unref(); }
    Glyph* this_glyph() override { return this; }
    char const* nodeName() override { return "atom"; }
    long nodeType() override { return 1; }
    char const* tagName() override { return "atom"; }
    VarArg* getAttribute(char const*) override { return nullptr; }
    void setAttribute(char const*, VarArg const*) override {}
    void removeAttribute(char const*) override {}
};

// Counts the DOM edit notices that reach the scene. The notice is recognised by the address of the
// shared DOMEditChange::object_, not by its contents, and nothing is passed on to
// UndoGlyphScene::changed().
class CountingScene : public UndoGlyphScene {
public:
    int domChanges = 0;
    void changed(ChangedAspect const& a) override
    {
        if (&a == &DOMEditChange::object_)
            ++domChanges;
    }
};

class Handler : public ClientCallHandler {
public:
    long client_id() override { return 1; }
};

// Puts the arguments in the order the receiver expects: target node number, function name, then
// the parameters. The list is allocated here and must go to send(), which deletes it.
ListArg* call(long id, char const* f, std::initializer_list<VarArg*> args = {})
{
    ListArg* l = new ListArg;
    l->push_back(new ClientObjectArg(id));
    l->push_back(new StringArg(f));
    for (VarArg* v : args)
        l->push_back(v);
    return l;
}

// Result of one send(): the error flag and the value read back, which it owns. On an error the
// value holds the message, so text() serves both outcomes.
struct Answer {
    bool error = false;
    std::unique_ptr<VarArg> value;
    std::string text() const
    {
        char const* s = nullptr;
        return value && value->string_val(s) ? s : "<none>";
    }
    long object() const
    {
        // Starts at -2 so that an answer without an object cannot be mistaken for -1, the number
        // of a node that has none.
        long id = -2;
        if (value)
            value->obj_val(id);
        return id;
    }
    bool nil() const { return value && value->cat_type() == 14; }
};

// Makes a full round trip through the wire format, so the tests cover encoding and decoding as
// well as the call itself. Takes ownership of the list.
Answer send(DOMObjectMgr& mgr, ListArg* c)
{
    std::unique_ptr<VarArg> owned(c);
    MTheapStream in(512, 512), out(512, 512);
    {
        MTxdrScanner sc(&in, 2);
        VarArgParser p(1, &sc);
        EXPECT_EQ(p.write(c), 0);
    }
    in.rewind();
    Handler h;
    Answer a;
    // invoke() gets the address of this pointer, but the answer is read from out below, so the
    // handler has to write into the stream it was given.
    MTmemoryStream* o = &out;
    h.invoke(&mgr, &in, a.error, &o);
    out.rewind();
    MTxdrScanner sc(&out, 2);
    VarArgParser p(1, &sc);
    VarArg* v = nullptr;
    EXPECT_EQ(p.read(&v), 0);
    a.value.reset(v);
    return a;
}

// root(a, b, c) in a scene with an undo history.
struct Tree {
    // Declared before root and therefore destroyed after it, since root keeps a bare pointer to
    // the scene. The pointers a, b and c hold no reference: a child taken out of its parent needs
    // another holder to stay alive.
    CountingScene scene;
    Mut::Ref<ElementGlyph> root = new ElementGlyph("root");
    ElementGlyph* a = new ElementGlyph("a");
    ElementGlyph* b = new ElementGlyph("b");
    ElementGlyph* c = new ElementGlyph("c");
    Tree()
    {
        root->myScene = &scene;
        root->append(a);
        root->append(b);
        root->append(c);
    }
};

} // namespace

TEST(DOMView, NavigatesTheGlyphTree)
{
    Tree t;
    EXPECT_EQ(t.root->firstChild(), static_cast<INode*>(t.a));
    EXPECT_EQ(t.root->lastChild(), static_cast<INode*>(t.c));
    EXPECT_EQ(t.b->previousSibling(), static_cast<INode*>(t.a));
    EXPECT_EQ(t.b->nextSibling(), static_cast<INode*>(t.c));
    EXPECT_EQ(t.a->previousSibling(), nullptr);
    EXPECT_EQ(t.c->nextSibling(), nullptr);
    EXPECT_EQ(t.root->parentNode(), nullptr);
    EXPECT_EQ(t.a->ownerDocument(), nullptr);
    EXPECT_EQ(t.root->childNodes()->length(), 3u);
    EXPECT_EQ(t.root->item(1), static_cast<INode*>(t.b));
    // Three children have the indexes 0 to 2, so 3 is the first one past the end and gives null.
    EXPECT_EQ(t.root->item(3), nullptr);
    EXPECT_TRUE(t.a->equalNode(t.a));
    EXPECT_FALSE(t.a->equalNode(t.b));
}

TEST(DOMView, EditsClearTheUndoHistoryOfTheScene)
{
    Tree t;
    Mut::Ref<ElementGlyph> other = new ElementGlyph("other");
    // Both parents report to the same scene, so the removal from root and the insertion into other
    // add up to 2.
    other->myScene = &t.scene;
    // Moving a node between parents: removal and insertion each end the
    // history.
    EXPECT_EQ(other->appendChild(t.b), static_cast<INode*>(t.b));
    EXPECT_EQ(t.scene.domChanges, 2);
    EXPECT_EQ(t.root->length(), 2u);
    EXPECT_EQ(t.b->parentNode(), static_cast<INode*>(other.get()));
    // A refChild that is no child: the new child has already left its parent.
    ElementGlyph* stranger = new ElementGlyph("x");
    Mut::Ref<Glyph> keep(stranger);
    // The failed insertBefore() leaves b without a parent; this reference keeps it alive for the
    // insertion that follows.
    Mut::Ref<Glyph> hold(t.b);
    try {
        t.root->insertBefore(t.b, stranger);
        FAIL();
    } catch (DOMException const& e) {
        // Code 8 is NOT_FOUND_ERR in the W3C DOM.
        EXPECT_EQ(e.code(), 8u);
        EXPECT_STREQ(e.what(), "The child node was not found");
    }
    EXPECT_EQ(other->length(), 0u);
    t.root->insertBefore(t.b, t.a);
    EXPECT_EQ(t.root->firstChild(), static_cast<INode*>(t.b));
    // A node cannot become a child of itself or of its descendant.
    EXPECT_THROW(t.a->appendChild(t.root.get()), DOMException);
    EXPECT_THROW(t.root->appendChild(t.root.get()), DOMException);
    // The refused calls must not have linked root under a or under itself.
    EXPECT_EQ(t.root->parentNode(), nullptr);
}

TEST(DOMView, PeerCallsReachNodesByNumber)
{
    Tree t;
    DOMObjectMgr mgr;
    long const root = mgr.dom_node_id(t.root.get());
    Answer r = send(mgr, call(root, "firstChild"));
    ASSERT_FALSE(r.error);
    long const a = r.object();
    // The number in the answer is the one stored at the node, so both sides address the same
    // object.
    EXPECT_EQ(a, t.a->client_object_id());
    EXPECT_TRUE(send(mgr, call(a, "previousSibling")).nil());
    EXPECT_EQ(send(mgr, call(a, "tagName")).text(), "a");
    EXPECT_FALSE(send(mgr, call(a, "setAttribute", {new StringArg("a"), new LongArg(42)})).error);
    long v = 0;
    EXPECT_TRUE(send(mgr, call(a, "getAttribute", {new StringArg("a")})).value->long_val(v));
    EXPECT_EQ(v, 42);
    // A missing attribute is answered with another category than a missing node: 13 here, against
    // the 14 that nil() looks for.
    EXPECT_EQ(send(mgr, call(a, "getAttribute", {new StringArg("zz")})).value->cat_type(), 13);
    // Handed out twice (firstChild, parentNode of b) needs two releases.
    long const b = send(mgr, call(a, "nextSibling")).object();
    EXPECT_EQ(send(mgr, call(b, "parentNode")).object(), root);
    send(mgr, call(root, "release"));
    EXPECT_EQ(t.root->client_object_id(), root);
    // Root was numbered by dom_node_id() and handed out again by parentNode. The first release
    // leaves one use, so the number stays; the second ends it, and the node reports -1 although
    // t.root still holds it.
    send(mgr, call(root, "release"));
    EXPECT_EQ(t.root->client_object_id(), -1);
    EXPECT_EQ(send(mgr, call(root, "nodeName")).text(), "Invalid call.");
    // The wrong argument kind finds no function.
    Answer wrong = send(mgr, call(a, "item", {new StringArg("1")}));
    EXPECT_TRUE(wrong.error);
    EXPECT_EQ(wrong.text(), "No matching callback function.");
    // removeChild hands back the removed node alive and numbered.
    long const c = send(mgr, call(b, "nextSibling")).object();
    // The old number of root is gone, so it needs a new one before it can be called again.
    long const p = mgr.dom_node_id(t.root.get());
    Answer removed = send(mgr, call(p, "removeChild", {new ClientObjectArg(c)}));
    ASSERT_FALSE(removed.error) << removed.text();
    EXPECT_EQ(removed.object(), c);
    EXPECT_EQ(send(mgr, call(c, "nodeName")).text(), "c");
    EXPECT_EQ(t.root->length(), 2u);
    // c is no longer a child, so the DOMException raised for it arrives as an error answer
    // carrying its text.
    Answer missing = send(mgr, call(p, "removeChild", {new ClientObjectArg(c)}));
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(missing.text(), "The child node was not found");
}

TEST(DOMView, AtomElementsTakeNoChildren)
{
    Mut::Ref<AtomGlyph> atom = new AtomGlyph;
    Mut::Ref<ElementGlyph> e = new ElementGlyph("e");
    DOMObjectMgr mgr;
    long const id = mgr.dom_node_id(atom.get());
    long const child = mgr.dom_node_id(e.get());
    EXPECT_EQ(send(mgr, call(id, "tagName")).text(), "atom");
    // has and n start with values the answers must change, so a call that writes nothing cannot
    // pass.
    bool has = true;
    EXPECT_TRUE(send(mgr, call(id, "hasChildNodes")).value->bool_val(has));
    EXPECT_FALSE(has);
    long n = -1;
    EXPECT_TRUE(send(mgr, call(id, "length")).value->long_val(n));
    EXPECT_EQ(n, 0);
    Answer r = send(mgr, call(id, "appendChild", {new ClientObjectArg(child)}));
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.text(), "The operation is not allowed according to the DTD");
    // The number belongs to an element: asking for it as a document throws, asking for it as an
    // element gives the same object.
    EXPECT_THROW(mgr.get_dom_document(id), DOMException);
    EXPECT_EQ(mgr.get_dom_element(id), static_cast<IElement*>(atom.get()));
}

TEST(DOMView, FlatCallsTakeAndGiveNumbers)
{
    Tree t;
    FlatDOMMixin dom;
    long const root = dom.dom_node_id(t.root.get());
    long const a = dom.firstChild(root);
    EXPECT_STREQ(dom.nodeName(a), "a");
    // Where the node methods return null, the flat functions return -1.
    EXPECT_EQ(dom.previousSibling(a), -1);
    long const c = dom.lastChild(root);
    EXPECT_TRUE(dom.equalNode(c, dom.nextSibling(dom.nextSibling(a))));
    EXPECT_EQ(dom.length(dom.childNodes(root)), 3u);
    // b got its number from nextSibling() above, so the order in which the two sides are evaluated
    // does not matter.
    EXPECT_EQ(dom.item(root, 1), t.b->client_object_id());
    // The removed node comes back alive under its number.
    EXPECT_EQ(dom.removeChild(root, c), c);
    EXPECT_STREQ(dom.tagName(c), "c");
    // A reference child of 0 means append. The children go from a, b back to a, b, c; the next
    // insertion moves c, still a child, to the front: c, a, b.
    EXPECT_EQ(dom.insertBefore(root, c, 0), c);
    EXPECT_EQ(dom.lastChild(root), c);
    EXPECT_EQ(dom.insertBefore(root, c, a), c);
    EXPECT_EQ(dom.firstChild(root), c);
    // 999 was never handed out, while root is a valid number of the wrong kind; both throw.
    EXPECT_THROW(dom.nodeName(999), DOMException);
    EXPECT_THROW(dom.documentElement(root), DOMException);
    EXPECT_EQ(dom.ownerDocument(a), -1);
    LongArg const v(7);
    dom.setAttribute(a, "a", &v);
    std::unique_ptr<VarArg> back(dom.getAttribute(a, "a"));
    long n = 0;
    ASSERT_TRUE(back && back->long_val(n));
    EXPECT_EQ(n, 7);
    dom.release(a);
    EXPECT_THROW(dom.release(12345), DOMException);
}
