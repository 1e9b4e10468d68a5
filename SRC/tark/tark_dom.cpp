/*
 * Presents the glyph tree as DOM nodes and lets a peer work on them by number. Queries go straight
 * to the glyph behind a node. An edit that adds a child checks for loops, detaches the child from
 * its old parent, asks a may_ hook, changes the glyph and then reports to the scene. A peer's call
 * is matched by name and signature, the element or document functions before the plain node
 * functions, and its result becomes a value or a counted number. The flat functions do the same
 * with numbers in and out, but let DOMException reach their caller.
 */
#include "tark/tark_dom.h"

#include "mut/mut_undo.h"
#include "tark/tark_glyph.h"
#include "tark/tark_glyphscene.h"

#include <cstring>
#include <memory>

namespace Tark {

char const* DOMException::what() const noexcept
{
    // Code 3 is thrown when an edit is refused, and 8 when a node, child or object number cannot
    // be resolved. guarded sends these texts to the peer.
    switch (mCode) {
    case 3:
        return "The operation is not allowed according to the DTD";
    case 7:
        return "The node is read-only";
    case 8:
        return "The child node was not found";
    default:
        return "DOM Error";
    }
}

// ------------------------------------------------------------------- nodes

INode* GlyphNodeMixin::as_node(Glyph* g)
{
    // A cast across to another base of the same object: null for a glyph that is no node, so
    // callers may pass whatever component they find.
    return dynamic_cast<INode*>(g);
}

GlyphNodeMixin* GlyphNodeMixin::as_mixin(INode* n)
{
    return dynamic_cast<GlyphNodeMixin*>(n);
}

// A parent glyph that is no node gives null; the search does not go on to the ancestors above it.
INode* GlyphNodeMixin::parentNode()
{
    Glyph* p = this_glyph()->parent();
    return p ? as_node(p) : nullptr;
}

INodeList* GlyphNodeMixin::childNodes()
{
    // The node serves as its own child list, so the list follows later edits and shares the node's
    // object number.
    return this;
}

INode* GlyphNodeMixin::firstChild()
{
    Glyph* g = this_glyph();
    // Looks at component 0 alone: if that is no node the answer is null, even when later
    // components are nodes.
    return g->count() > 0 ? as_node(g->component(0)) : nullptr;
}

INode* GlyphNodeMixin::lastChild()
{
    Glyph* g = this_glyph();
    long const n = g->count();
    return n > 0 ? as_node(g->component(n - 1)) : nullptr;
}

namespace {

long index_in_parent(Glyph* g, Glyph* parent)
{
    for (long i = 0, n = parent->count(); i < n; ++i)
        if (parent->component(i) == g)
            return i;
    return -1;
}

}  // namespace

INode* GlyphNodeMixin::previousSibling()
{
    Glyph* g = this_glyph();
    Glyph* p = g->parent();
    long const i = p ? index_in_parent(g, p) : -1;
    // Both -1 (no parent) and 0 (first child) fail this test, so p is not touched when it is null.
    return i > 0 ? as_node(p->component(i - 1)) : nullptr;
}

INode* GlyphNodeMixin::nextSibling()
{
    Glyph* g = this_glyph();
    Glyph* p = g->parent();
    long const i = p ? index_in_parent(g, p) : -1;
    // With 3 components, i = 1 gives component 2, while i = 2 fails because 3 < 3 is false. The
    // test i >= 0 comes first because p may be null when i is -1.
    return i >= 0 && i + 1 < p->count() ? as_node(p->component(i + 1)) : nullptr;
}

IDocument* GlyphNodeMixin::ownerDocument()
{
    Glyph* g = this_glyph();
    // Climbs to the root of the tree. A root that is no document, as in a subtree taken out of its
    // document, gives null.
    while (g->parent())
        g = g->parent();
    return dynamic_cast<IDocument*>(g);
}

bool GlyphNodeMixin::hasChildNodes()
{
    return this_glyph()->count() > 0;
}

unsigned long GlyphNodeMixin::length()
{
    return static_cast<unsigned long>(this_glyph()->count());
}

INode* GlyphNodeMixin::item(unsigned index)
{
    Glyph* g = this_glyph();
    return long(index) < g->count() ? as_node(g->component(long(index))) : nullptr;
}

INode* GlyphNodeMixin::cloneNode(bool deep)
{
    Glyph* c = this_glyph()->clone(deep);
    INode* n = c ? as_node(c) : nullptr;
    if (c && !n)
        c->unref();  // a copy that is no node is of no use to the caller
    return n;
}

bool GlyphNodeMixin::equalNode(INode* other)
{
    GlyphNodeMixin* m = as_mixin(other);
    // Compares identity, not content: a fresh clone is not equal to its original.
    return m && m->this_glyph() == this_glyph();
}

// Finds direct children only. A deeper descendant gives -1, which the editing methods turn into
// DOMException 8.
long GlyphNodeMixin::index_of(INode* child)
{
    GlyphNodeMixin* m = as_mixin(child);
    if (!m)
        return -1;
    Glyph* g = m->this_glyph();
    Glyph* self = this_glyph();
    for (long i = 0, n = self->count(); i < n; ++i)
        if (self->component(i) == g)
            return i;
    return -1;
}

void GlyphNodeMixin::detach(INode* child)
{
    // Goes through the old parent's removeChild, so that parent can refuse the move by throwing
    // before the new parent is touched, and it reports its own change. A node without a parent
    // node is left as it is.
    if (INode* p = child->parentNode())
        p->removeChild(child);
}

namespace {

// The glyph of a node that is to become a child of parent. A node that is
// parent itself or one of its ancestors would close a loop in the tree.
Glyph* new_child_glyph(GlyphNodeMixin* parent, INode* child)
{
    GlyphNodeMixin* m = GlyphNodeMixin::as_mixin(child);
    if (!m)
        throw DOMException(8);
    Glyph* g = m->this_glyph();
    // This check runs before detach, so a child refused here keeps its old place. The walk begins
    // at the parent's own glyph, which also catches a node being added to itself.
    for (Glyph* a = parent->this_glyph(); a; a = a->parent())
        if (a == g)
            throw DOMException(3);
    return g;
}

}  // namespace

INode* GlyphNodeMixin::insertBefore(INode* newChild, INode* refChild)
{
    // The reference keeps the glyph alive after detach, as the old parent may have held the last
    // one.
    Mut::Ref<Glyph> g = new_child_glyph(this, newChild);
    detach(newChild);
    Glyph* self = this_glyph();
    if (refChild) {
        // Must follow detach, because taking out an earlier sibling shifts the index. To put A
        // before C in A B C, detach leaves B C, C is found at 1 and the result is B A C; the index
        // from before, 2, would give B C A.
        long const i = index_of(refChild);
        if (i < 0)
            throw DOMException(8);
        if (!may_insert(i, as_mixin(newChild)))
            throw DOMException(3);
        // Done while index i still means refChild's glyph; after the insert it means the new
        // child.
        self->component(i)->deselect();
        self->insert(i, g);
    } else {
        if (!may_append(as_mixin(newChild)))
            throw DOMException(3);
        self->append(g);
    }
    dom_changed();
    return newChild;
}

INode* GlyphNodeMixin::replaceChild(INode* newChild, INode* oldChild)
{
    Mut::Ref<Glyph> g = new_child_glyph(this, newChild);
    detach(newChild);
    // Looked up after detach, as in insertBefore: replacing C by A in A B C finds C at 1 in B C
    // and leaves B A.
    long const i = index_of(oldChild);
    if (i < 0)
        throw DOMException(8);
    if (!may_replace(i, as_mixin(newChild)))
        throw DOMException(3);
    Glyph* self = this_glyph();
    self->component(i)->deselect();
    self->replace(i, g);
    dom_changed();
    // The tree no longer holds oldChild here, so a caller that goes on using the result needs a
    // reference of its own, as the callers below take with hold. The same goes for the result of
    // removeChild.
    return oldChild;
}

INode* GlyphNodeMixin::removeChild(INode* child)
{
    long const i = index_of(child);
    if (i < 0)
        throw DOMException(8);
    // Asked before anything changes, so a refused removal leaves both tree and selection as they
    // were.
    if (!may_remove(i))
        throw DOMException(3);
    Glyph* self = this_glyph();
    self->component(i)->deselect();
    self->remove(i);
    dom_changed();
    return child;
}

INode* GlyphNodeMixin::appendChild(INode* child)
{
    Mut::Ref<Glyph> g = new_child_glyph(this, child);
    detach(child);
    if (!may_append(as_mixin(child)))
        throw DOMException(3);
    this_glyph()->append(g);
    dom_changed();
    return child;
}

// The four may_ hooks allow everything by default. An override that answers false makes the edit
// throw DOMException 3. Where a child is added, the hook runs after detach, so its index no longer
// counts the child at its old place.
bool GlyphNodeMixin::may_remove(long)
{
    return true;
}
bool GlyphNodeMixin::may_append(GlyphNodeMixin*)
{
    return true;
}
bool GlyphNodeMixin::may_insert(long, GlyphNodeMixin*)
{
    return true;
}
bool GlyphNodeMixin::may_replace(long, GlyphNodeMixin*)
{
    return true;
}

// Called after the glyph has been changed. A tree outside a scene has no undo stack to clear and
// nobody to tell.
void GlyphNodeMixin::dom_changed()
{
    GlyphScene* s = this_glyph()->scene();
    if (!s)
        return;
    // DOM edits put no entry on the undo stack, and the entries already there were made for the
    // tree as it was before the edit, so they are dropped.
    if (Mut::UndoStack* u = s->undo_stack())
        u->clear();
    s->changed(DOMEditChange::object_);
}

// Nodes of this kind take no children: all four edits are refused with code 3 before the arguments
// are looked at.
INode* AtomGlyphNodeMixin::insertBefore(INode*, INode*)
{
    throw DOMException(3);
}
INode* AtomGlyphNodeMixin::replaceChild(INode*, INode*)
{
    throw DOMException(3);
}
INode* AtomGlyphNodeMixin::removeChild(INode*)
{
    throw DOMException(3);
}
INode* AtomGlyphNodeMixin::appendChild(INode*)
{
    throw DOMException(3);
}

// ------------------------------------------------------------ client calls

namespace {

VarArg* node_result(DOMObjectMgr* mgr, INode* n)
{
    if (!n)
        return new NilArg;
    // dom_node_id counts one more reference for the peer with each number handed out, which the
    // peer gives back with a "release" call.
    return new ClientObjectArg(mgr->dom_node_id(n));
}

VarArg* object_result(long id)
{
    // -1 is what the dom_..._id functions return for a null object; the peer sees it as nil.
    if (id == -1)
        return new NilArg;
    return new ClientObjectArg(id);
}

// Argument i as a node, null when it names no node.
INode* node_arg(ClientCall* call, unsigned i)
{
    long id;
    VarArg* a = call->at(i);
    // id is set only when obj_val answers true, so it must not be read before this test.
    if (!a || !a->obj_val(id))
        return nullptr;
    return dynamic_cast<INode*>(call->manager()->get_client_object(id));
}

char const* string_arg(ClientCall* call, unsigned i)
{
    // Stays empty when the argument is missing or of another kind. Otherwise the text belongs to
    // the argument and lasts no longer than the call.
    char const* s = "";
    if (VarArg* a = call->at(i))
        a->string_val(s);
    return s;
}

// Holds a glyph across an edit that may drop its last reference, until
// its number has been handed out.
Mut::Ref<Glyph> hold(INode* n)
{
    GlyphNodeMixin* m = GlyphNodeMixin::as_mixin(n);
    return Mut::Ref<Glyph>(m ? m->this_glyph() : nullptr);
}

// Runs f and turns a DOM exception into an error text; null when f found no
// function.
template <class F>
VarArg* guarded(bool& error, F f)
{
    error = false;
    try {
        // Only DOMException becomes an answer here; other exceptions pass through to the caller.
        if (VarArg* r = f())
            return r;
    } catch (DOMException const& e) {
        error = true;
        return ClientCallHandler::error_arg(e.what());
    }
    // Reached when f returned null: no name and signature matched, a needed argument named no
    // suitable object, or the manager is no DOMObjectMgr.
    error = true;
    return ClientCallHandler::error_arg(no_callback_text());
}

}  // namespace

// Tries the node functions one after the other and returns null if none applies. A branch whose
// node argument names no node returns nothing itself; control runs on to the end and the peer gets
// the no-callback error.
VarArg* GlyphNodeMixin::invoke_node_call(ClientCall* call, DOMObjectMgr* mgr)
{
    long const id = client_object_id();
    auto is = [&](char const* name, char const* sig) {
        return call->match_signature(id, name, sig);
    };

    if (is("release", "")) {
        mgr->external_unref(this);  // may delete this object
        // Nothing of this object may be used after the unref, so the answer is built without it.
        return new NullArg;
    }
    if (is("nodeName", ""))
        return new StringArg(nodeName());
    if (is("nodeType", ""))
        return new LongArg(nodeType());
    if (is("parentNode", ""))
        return node_result(mgr, parentNode());
    if (is("childNodes", ""))
        return object_result(mgr->dom_node_list_id(childNodes()));
    if (is("firstChild", ""))
        return node_result(mgr, firstChild());
    if (is("lastChild", ""))
        return node_result(mgr, lastChild());
    if (is("previousSibling", ""))
        return node_result(mgr, previousSibling());
    if (is("nextSibling", ""))
        return node_result(mgr, nextSibling());
    if (is("ownerDocument", ""))
        return object_result(mgr->dom_document_id(ownerDocument()));
    if (is("insertBefore", "oo")) {
        if (INode* n = node_arg(call, 0)) {
            // A number that names no node leaves ref null, and insertBefore then appends.
            INode* ref = node_arg(call, 1);
            return node_result(mgr, insertBefore(n, ref));
        }
    }
    if (is("replaceChild", "oo")) {
        INode* n = node_arg(call, 0);
        INode* old = node_arg(call, 1);
        if (n && old) {
            // keep lives until the return expression has been evaluated, so old still exists while
            // node_result numbers it.
            Mut::Ref<Glyph> keep = hold(old);
            return node_result(mgr, replaceChild(n, old));
        }
    }
    if (is("removeChild", "o")) {
        if (INode* c = node_arg(call, 0)) {
            Mut::Ref<Glyph> keep = hold(c);
            return node_result(mgr, removeChild(c));
        }
    }
    if (is("appendChild", "o")) {
        if (INode* c = node_arg(call, 0))
            return node_result(mgr, appendChild(c));
    }
    if (is("hasChildNodes", ""))
        return new BoolArg(hasChildNodes());
    if (is("cloneNode", "b")) {
        bool deep = false;
        call->at(0)->bool_val(deep);
        return node_result(mgr, cloneNode(deep));
    }
    if (is("equalNode", "o")) {
        if (INode* o = node_arg(call, 0))
            return new BoolArg(equalNode(o));
    }
    if (is("length", ""))
        return new LongArg(long(length()));
    if (is("item", "l")) {
        long i = 0;
        call->at(0)->long_val(i);
        // A negative index is answered with nil before the conversion, which would turn -1 into a
        // huge unsigned value.
        return node_result(mgr, i < 0 ? nullptr : item(unsigned(i)));
    }
    return nullptr;
}

VarArg* GlyphNodeMixin::invoke_client_call(ClientCall* call, bool& error)
{
    DOMObjectMgr* mgr = dynamic_cast<DOMObjectMgr*>(call->manager());
    return guarded(error, [&]() -> VarArg* { return mgr ? invoke_node_call(call, mgr) : nullptr; });
}

// Returns null when no element function matches, so that the caller can go on to the node
// functions.
VarArg* invoke_element_call(IElement* e, long id, ClientCall* call)
{
    if (call->match_signature(id, "tagName", ""))
        return new StringArg(e->tagName());
    if (call->match_signature(id, "getAttribute", "s")) {
        VarArg* v = e->getAttribute(string_arg(call, 0));
        // The value is passed on as the result, which belongs to the caller; a missing attribute
        // is answered with null, not nil.
        return v ? v : new NullArg;
    }
    if (call->match_signature(id, "setAttribute", "s.")) {
        // The signature's '.' stands for a value of whatever kind. It still belongs to the call's
        // argument list and is deleted with it, so an implementation must clone what it keeps.
        e->setAttribute(string_arg(call, 0), call->at(1));
        return new NullArg;
    }
    if (call->match_signature(id, "removeAttribute", "s")) {
        e->removeAttribute(string_arg(call, 0));
        return new NullArg;
    }
    return nullptr;
}

VarArg* GlyphNodeMixin::invoke_element_client_call(IElement* e, ClientCall* call, bool& error)
{
    DOMObjectMgr* mgr = dynamic_cast<DOMObjectMgr*>(call->manager());
    return guarded(error, [&]() -> VarArg* {
        if (!mgr)
            return nullptr;
        // Element functions come first, so they win if a node function has the same name and
        // signature.
        if (VarArg* r = invoke_element_call(e, client_object_id(), call))
            return r;
        return invoke_node_call(call, mgr);
    });
}

VarArg* GlyphElementMixin::invoke_client_call(ClientCall* call, bool& error)
{
    return invoke_element_client_call(this, call, error);
}

VarArg* AtomGlyphElementMixin::invoke_client_call(ClientCall* call, bool& error)
{
    return invoke_element_client_call(this, call, error);
}

VarArg* GlyphDocumentMixin::invoke_client_call(ClientCall* call, bool& error)
{
    DOMObjectMgr* mgr = dynamic_cast<DOMObjectMgr*>(call->manager());
    return guarded(error, [&]() -> VarArg* {
        if (!mgr)
            return nullptr;
        long const id = client_object_id();
        if (call->match_signature(id, "documentElement", ""))
            return object_result(mgr->dom_element_id(documentElement()));
        if (call->match_signature(id, "createElement", "s"))
            return object_result(mgr->dom_element_id(createElement(string_arg(call, 0))));
        if (call->match_signature(id, "selectedElement", ""))
            return object_result(mgr->dom_element_id(selectedElement()));
        if (call->match_signature(id, "selectElement", "o")) {
            long n;
            call->at(0)->obj_val(n);
            // An object that is no element falls through to the node functions and, if none of
            // them matches, to the no-callback error.
            if (IElement* e = dynamic_cast<IElement*>(mgr->get_client_object(n))) {
                selectElement(e);
                return new NullArg;
            }
        }
        return invoke_node_call(call, mgr);
    });
}

// ----------------------------------------------------------------- manager

namespace {

template <class I>
I* dom_object(ClientObjectMgr* mgr, long id)
{
    // An unknown number and an object of another kind both end in DOMException 8, so the flat
    // functions can use the result without a null test.
    I* i = dynamic_cast<I*>(mgr->get_client_object(id));
    if (!i)
        throw DOMException(8);
    return i;
}

}  // namespace

INode* DOMObjectMgr::get_dom_node(long id)
{
    return dom_object<INode>(this, id);
}
INodeList* DOMObjectMgr::get_dom_node_list(long id)
{
    return dom_object<INodeList>(this, id);
}
IElement* DOMObjectMgr::get_dom_element(long id)
{
    return dom_object<IElement>(this, id);
}
IDocument* DOMObjectMgr::get_dom_document(long id)
{
    return dom_object<IDocument>(this, id);
}

long DOMObjectMgr::number(GlyphNodeMixin* m)
{
    if (!m)
        throw DOMException(8);
    // Must come before the number is read: an object the manager has not numbered yet answers -1.
    external_ref(m);
    return m->client_object_id();
}

// A null node gives -1 and takes no reference; the other dom_..._id functions follow the same
// rule.
long DOMObjectMgr::dom_node_id(INode* n)
{
    return n ? number(dynamic_cast<GlyphNodeMixin*>(n)) : -1;
}

long DOMObjectMgr::dom_node_list_id(INodeList* l)
{
    return l ? number(dynamic_cast<GlyphNodeMixin*>(l)) : -1;
}

long DOMObjectMgr::dom_element_id(IElement* e)
{
    return e ? number(dynamic_cast<GlyphNodeMixin*>(e)) : -1;
}

long DOMObjectMgr::dom_document_id(IDocument* d)
{
    return d ? number(dynamic_cast<GlyphNodeMixin*>(d)) : -1;
}

// ---------------------------------------------------------------- flat DOM

void FlatDOMMixin::release(long node)
{
    // Asks for the plain client object, since nodes, lists, elements and documents are all
    // released in this way.
    IClientObject* o = get_client_object(node);
    if (!o)
        throw DOMException(8);
    external_unref(o);
}

char const* FlatDOMMixin::nodeName(long node)
{
    return get_dom_node(node)->nodeName();
}
long FlatDOMMixin::nodeType(long node)
{
    return get_dom_node(node)->nodeType();
}
bool FlatDOMMixin::hasChildNodes(long node)
{
    return get_dom_node(node)->hasChildNodes();
}
long FlatDOMMixin::parentNode(long node)
{
    // The number returned here, as in the other flat functions that return one, carries a counted
    // reference, so the caller owes a release for each result other than -1.
    return dom_node_id(get_dom_node(node)->parentNode());
}
long FlatDOMMixin::childNodes(long node)
{
    return dom_node_list_id(get_dom_node(node)->childNodes());
}
long FlatDOMMixin::firstChild(long node)
{
    return dom_node_id(get_dom_node(node)->firstChild());
}
long FlatDOMMixin::lastChild(long node)
{
    return dom_node_id(get_dom_node(node)->lastChild());
}
long FlatDOMMixin::previousSibling(long node)
{
    return dom_node_id(get_dom_node(node)->previousSibling());
}
long FlatDOMMixin::nextSibling(long node)
{
    return dom_node_id(get_dom_node(node)->nextSibling());
}
long FlatDOMMixin::ownerDocument(long node)
{
    return dom_document_id(get_dom_node(node)->ownerDocument());
}
long FlatDOMMixin::cloneNode(long node, bool deep)
{
    return dom_node_id(get_dom_node(node)->cloneNode(deep));
}

long FlatDOMMixin::insertBefore(long parent, long newChild, long refChild)
{
    // A number below 1 means no reference node, so the child is appended. Other numbers must name
    // a node: an unknown one throws here, before the tree is touched.
    INode* ref = refChild < 1 ? nullptr : get_dom_node(refChild);
    INode* n = get_dom_node(newChild);
    INode* p = get_dom_node(parent);
    return dom_node_id(p->insertBefore(n, ref));
}

long FlatDOMMixin::replaceChild(long parent, long newChild, long oldChild)
{
    INode* old = get_dom_node(oldChild);
    INode* n = get_dom_node(newChild);
    INode* p = get_dom_node(parent);
    // The old child may lose its last reference in the edit, yet dom_node_id still needs it
    // afterwards to number it.
    Mut::Ref<Glyph> keep = hold(old);
    return dom_node_id(p->replaceChild(n, old));
}

long FlatDOMMixin::removeChild(long parent, long child)
{
    INode* c = get_dom_node(child);
    INode* p = get_dom_node(parent);
    Mut::Ref<Glyph> keep = hold(c);
    return dom_node_id(p->removeChild(c));
}

long FlatDOMMixin::appendChild(long parent, long child)
{
    INode* c = get_dom_node(child);
    INode* p = get_dom_node(parent);
    return dom_node_id(p->appendChild(c));
}

bool FlatDOMMixin::equalNode(long a, long b)
{
    return get_dom_node(a)->equalNode(get_dom_node(b));
}
unsigned long FlatDOMMixin::length(long list)
{
    return get_dom_node_list(list)->length();
}
long FlatDOMMixin::item(long list, unsigned index)
{
    return dom_node_id(get_dom_node_list(list)->item(index));
}
long FlatDOMMixin::documentElement(long doc)
{
    return dom_element_id(get_dom_document(doc)->documentElement());
}

long FlatDOMMixin::createElement(long doc, char const* tag)
{
    return dom_element_id(get_dom_document(doc)->createElement(tag));
}

long FlatDOMMixin::selectedElement(long doc)
{
    return dom_element_id(get_dom_document(doc)->selectedElement());
}

void FlatDOMMixin::selectElement(long doc, long element)
{
    // Both numbers are resolved before the selection changes, so a wrong one throws and leaves it
    // alone.
    IElement* e = get_dom_element(element);
    get_dom_document(doc)->selectElement(e);
}

char const* FlatDOMMixin::tagName(long element)
{
    return get_dom_element(element)->tagName();
}

VarArg* FlatDOMMixin::getAttribute(long element, char const* name)
{
    // A missing attribute comes back as whatever the element returns, without the NullArg that a
    // peer's call gets in place of a null pointer.
    return get_dom_element(element)->getAttribute(name);
}

void FlatDOMMixin::setAttribute(long element, char const* name, VarArg const* value)
{
    get_dom_element(element)->setAttribute(name, value);
}

void FlatDOMMixin::removeAttribute(long element, char const* name)
{
    get_dom_element(element)->removeAttribute(name);
}

}  // namespace Tark
