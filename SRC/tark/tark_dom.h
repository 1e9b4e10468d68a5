// A glyph tree seen as a DOM document: node, element and document
// interfaces, mixins that give them to glyph classes, and the client calls
// that reach them by object number.
#ifndef KALIX_TARK_DOM_H
#define KALIX_TARK_DOM_H

#include "tark/tark_clientcall.h"

#include <exception>

namespace Tark {

// These forward declarations are enough because the interfaces below use the three types only as
// pointers; INodeList and IDocument are completed further down, while Glyph stays incomplete in
// this header.
class Glyph;
class IDocument;
class INodeList;

// Carries a numeric error code. A handler for std::exception also catches it, but code() can be
// read only where the handler names DOMException itself.
class DOMException : public std::exception {
public:
    explicit DOMException(unsigned code) : mCode(code) {}
    unsigned code() const { return mCode; }
    char const* what() const noexcept override;

private:
    unsigned mCode;
};

// The destructor is public and virtual, so an object may be deleted through an INode pointer.
// INodeList, IElement, IDocument and IFlatDOM have protected non-virtual destructors instead:
// deleting through one of those pointers does not compile.
class INode {
public:
    virtual char const* nodeName() = 0;
    virtual long nodeType() = 0;
    virtual INode* parentNode() = 0;
    virtual INodeList* childNodes() = 0;
    virtual INode* firstChild() = 0;
    virtual INode* lastChild() = 0;
    virtual INode* previousSibling() = 0;
    virtual INode* nextSibling() = 0;
    virtual IDocument* ownerDocument() = 0;
    virtual INode* insertBefore(INode* newChild, INode* refChild) = 0;
    virtual INode* replaceChild(INode* newChild, INode* oldChild) = 0;
    virtual INode* removeChild(INode* child) = 0;
    virtual INode* appendChild(INode* child) = 0;
    virtual bool hasChildNodes() = 0;
    virtual INode* cloneNode(bool deep) = 0;
    virtual bool equalNode(INode* other) = 0;
    virtual ~INode() = default;
};

// Not derived from INode. Code that holds a list pointer can read the list but cannot destroy it;
// GlyphNodeMixin implements list and node in one object, so the list lives exactly as long as that
// object.
class INodeList {
public:
    virtual unsigned long length() = 0;
    virtual INode* item(unsigned index) = 0;

protected:
    ~INodeList() = default;
};

// Stands beside INode and not below it, which lets a class take its node part from GlyphNodeMixin
// or AtomGlyphNodeMixin without inheriting INode twice. An IElement pointer therefore does not
// convert to an INode pointer; thisNode() makes that step.
class IElement {
public:
    virtual char const* tagName() = 0;
    // A new value owned by the caller, null when the attribute is absent.
    virtual VarArg* getAttribute(char const* name) = 0;
    virtual void setAttribute(char const* name, VarArg const* value) = 0;
    virtual void removeAttribute(char const* name) = 0;
    virtual INode* thisNode() = 0;

protected:
    ~IElement() = default;
};

// Like IElement it is not an INode, and what createElement() returns is not one either: the new
// element has to go through thisNode() before appendChild() or insertBefore() can take it.
class IDocument {
public:
    virtual IElement* documentElement() = 0;
    virtual IElement* createElement(char const* tag) = 0;
    virtual INode* thisNode() = 0;
    virtual IElement* selectedElement() = 0;
    virtual void selectElement(IElement* e) = 0;

protected:
    ~IDocument() = default;
};

// The DOM operations addressed by object numbers; node results are numbers
// that count one more peer reference, -1 for none.
class IFlatDOM {
public:
    virtual void release(long node) = 0;
    virtual char const* nodeName(long node) = 0;
    virtual long nodeType(long node) = 0;
    virtual long parentNode(long node) = 0;
    virtual long childNodes(long node) = 0;
    virtual long firstChild(long node) = 0;
    virtual long lastChild(long node) = 0;
    virtual long previousSibling(long node) = 0;
    virtual long nextSibling(long node) = 0;
    virtual long ownerDocument(long node) = 0;
    // refChild below 1 means none.
    virtual long insertBefore(long parent, long newChild, long refChild) = 0;
    virtual long replaceChild(long parent, long newChild, long oldChild) = 0;
    virtual long removeChild(long parent, long child) = 0;
    virtual long appendChild(long parent, long child) = 0;
    virtual bool hasChildNodes(long node) = 0;
    virtual long cloneNode(long node, bool deep) = 0;
    virtual bool equalNode(long a, long b) = 0;
    // Takes the number of a list, which childNodes() supplies; the other operations here, apart
    // from item(), are addressed by node, element or document numbers.
    virtual unsigned long length(long list) = 0;
    virtual long item(long list, unsigned index) = 0;
    virtual long documentElement(long doc) = 0;
    virtual long createElement(long doc, char const* tag) = 0;
    virtual long selectedElement(long doc) = 0;
    virtual void selectElement(long doc, long element) = 0;
    virtual char const* tagName(long element) = 0;
    virtual VarArg* getAttribute(long element, char const* name) = 0;
    virtual void setAttribute(long element, char const* name, VarArg const* value) = 0;
    virtual void removeAttribute(long element, char const* name) = 0;

protected:
    ~IFlatDOM() = default;
};

class DOMObjectMgr;

// Node navigation and child editing on the glyph that this_glyph() names.
class GlyphNodeMixin : public INode, public INodeList, public IClientObject {
public:
    INode* parentNode() override;
    INodeList* childNodes() override;
    INode* firstChild() override;
    INode* lastChild() override;
    INode* previousSibling() override;
    INode* nextSibling() override;
    IDocument* ownerDocument() override;
    INode* insertBefore(INode* newChild, INode* refChild) override;
    INode* replaceChild(INode* newChild, INode* oldChild) override;
    INode* removeChild(INode* child) override;
    INode* appendChild(INode* child) override;
    bool hasChildNodes() override;
    INode* cloneNode(bool deep) override;
    bool equalNode(INode* other) override;

    unsigned long length() override;
    INode* item(unsigned index) override;

    void client_object_id(long id) override { mObjectId = id; }
    long client_object_id() const override { return mObjectId; }
    // Overridden again in the element and document mixins, whose objects have calls to offer
    // beyond those of a plain node.
    VarArg* invoke_client_call(ClientCall* call, bool& error) override;

    // Left pure, as nodeName() and nodeType() are, so a concrete glyph class must supply these
    // three before it can be instantiated.
    virtual Glyph* this_glyph() = 0;
    // The may_ functions answer whether an edit of this node's children is permitted. They are
    // virtual so that a glyph class can restrict its children, as AtomGlyphNodeMixin does by
    // refusing all four. Positions are child indexes, not node pointers.
    virtual bool may_remove(long index);
    virtual bool may_append(GlyphNodeMixin* child);
    virtual bool may_insert(long index, GlyphNodeMixin* child);
    virtual bool may_replace(long index, GlyphNodeMixin* child);

    // These two convert between the glyph, node and mixin views of an object. INode offers neither
    // the object number nor the may_ functions, so code that was handed an INode needs the mixin
    // to reach them.
    static INode* as_node(Glyph* g);
    static GlyphNodeMixin* as_mixin(INode* n);

protected:
    // The node calls; null when none applies.
    VarArg* invoke_node_call(ClientCall* call, DOMObjectMgr* mgr);
    // The whole call of an element: element calls of e, then node calls.
    VarArg* invoke_element_client_call(IElement* e, ClientCall* call, bool& error);
    // Clears the undo history of the glyph's scene and tells it of the edit.
    void dom_changed();

private:
    long index_of(INode* child);
    static void detach(INode* child);

    // Starts at -1, the value that the flat calls use for no node. One number serves the object in
    // its roles as node and list and, in the derived mixins, as element or document.
    long mObjectId = -1;
};

// A node that never has DOM children.
class AtomGlyphNodeMixin : public GlyphNodeMixin {
public:
    // The five answers must agree: a caller that walks by firstChild(), counts with length() or
    // asks hasChildNodes() has to find the same empty list. childNodes() is not overridden here.
    INode* firstChild() override { return nullptr; }
    INode* lastChild() override { return nullptr; }
    INode* item(unsigned) override { return nullptr; }
    bool hasChildNodes() override { return false; }
    unsigned long length() override { return 0; }
    bool may_remove(long) override { return false; }
    bool may_append(GlyphNodeMixin*) override { return false; }
    bool may_insert(long, GlyphNodeMixin*) override { return false; }
    bool may_replace(long, GlyphNodeMixin*) override { return false; }
    // The edits are overridden as well as the may_ checks, so a call made without asking first
    // does not reach the GlyphNodeMixin version.
    INode* insertBefore(INode*, INode*) override;
    INode* replaceChild(INode*, INode*) override;
    INode* removeChild(INode*) override;
    INode* appendChild(INode*) override;
};

// The element calls; node calls after them.
VarArg* invoke_element_call(IElement* e, long id, ClientCall* call);

// thisNode() can return this because the class has a single INode base, the one inherited through
// GlyphNodeMixin. The attribute functions and tagName() remain for the concrete class to supply.
class GlyphElementMixin : public GlyphNodeMixin, public IElement {
public:
    INode* thisNode() override { return this; }
    VarArg* invoke_client_call(ClientCall* call, bool& error) override;
};

// Repeats GlyphElementMixin on top of the childless node base. Both inherit
// invoke_element_client_call(), which receives the element as an argument because GlyphNodeMixin,
// where it is declared, is not itself an IElement.
class AtomGlyphElementMixin : public AtomGlyphNodeMixin, public IElement {
public:
    INode* thisNode() override { return this; }
    VarArg* invoke_client_call(ClientCall* call, bool& error) override;
};

// Adds the document view to a node that can have children. Creating elements and keeping the
// selection are left to the concrete class.
class GlyphDocumentMixin : public GlyphNodeMixin, public IDocument {
public:
    INode* thisNode() override { return this; }
    VarArg* invoke_client_call(ClientCall* call, bool& error) override;
};

// Finds DOM objects by number and numbers the nodes handed to the peer.
class DOMObjectMgr : public ClientObjectMgr {
public:
    // There is one lookup per interface because lists, elements and documents do not derive from
    // INode. They are virtual, so a subclass can replace the way objects are found.
    virtual INode* get_dom_node(long id);
    virtual INodeList* get_dom_node_list(long id);
    virtual IElement* get_dom_element(long id);
    virtual IDocument* get_dom_document(long id);

    // -1 for null; else one more peer reference and the object's number.
    long dom_node_id(INode* n);
    long dom_node_list_id(INodeList* l);
    long dom_element_id(IElement* e);
    long dom_document_id(IDocument* d);

private:
    // Takes the mixin because the object number is stored there; the DOM interfaces have no member
    // for it.
    long number(GlyphNodeMixin* m);
};

// Joins the lookups and the numbering of DOMObjectMgr with the flat interface, so one object can
// both resolve the numbers passed in and number the node it hands back.
class FlatDOMMixin : public DOMObjectMgr, public IFlatDOM {
public:
    void release(long node) override;
    char const* nodeName(long node) override;
    long nodeType(long node) override;
    long parentNode(long node) override;
    long childNodes(long node) override;
    long firstChild(long node) override;
    long lastChild(long node) override;
    long previousSibling(long node) override;
    long nextSibling(long node) override;
    long ownerDocument(long node) override;
    long insertBefore(long parent, long newChild, long refChild) override;
    long replaceChild(long parent, long newChild, long oldChild) override;
    long removeChild(long parent, long child) override;
    long appendChild(long parent, long child) override;
    bool hasChildNodes(long node) override;
    long cloneNode(long node, bool deep) override;
    bool equalNode(long a, long b) override;
    unsigned long length(long list) override;
    long item(long list, unsigned index) override;
    long documentElement(long doc) override;
    long createElement(long doc, char const* tag) override;
    long selectedElement(long doc) override;
    void selectElement(long doc, long element) override;
    char const* tagName(long element) override;
    VarArg* getAttribute(long element, char const* name) override;
    void setAttribute(long element, char const* name, VarArg const* value) override;
    void removeAttribute(long element, char const* name) override;
};

}  // namespace Tark

#endif
