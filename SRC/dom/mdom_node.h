// The DOM under every plot document: reference-counted nodes linked into
// child lists, elements with token-keyed attributes, text and fragments.
// Checked changes of nodes under the document element run as undoable model
// operations of the document; nodes outside it change at once.
#ifndef MDOM_NODE_H
#define MDOM_NODE_H

#include "mut/mut_ref.h"
#include "mut/mut_token.h"
#include "mut/mut_variant.h"

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>

namespace MDom {

class Document;
class Element;
class Text;
class DocumentFragment;

// A DOM error; code 1 to 15, see causeName().
class DomException : public std::exception {
public:
    explicit DomException(int32_t c) : code(c) {}
    // "INDEX_SIZE_ERR" for 1 … "INVALID_ACCESS_ERR" for 15, else "<<invalid>>".
    char const* causeName() const;

    int32_t code;
};

class Node : public Mut::RefCounted<Mut::IResource> {
public:
    enum Type {
        ELEMENT_NODE = 1,
        TEXT_NODE = 3,
        DOCUMENT_NODE = 9,
        DOCUMENT_FRAGMENT_NODE = 11,
        RANGE_NODE = 1000,
        RANGE_LIST_NODE = 1001
    };

    explicit Node(Document* owner);
    ~Node() override;

    Node(Node const&) = delete;
    Node& operator=(Node const&) = delete;

    virtual Node* firstChild() const = 0;
    virtual Node* lastChild() const = 0;
    // A new node of the same document (count 0), or null where unsupported.
    virtual Node* cloneNode(bool deep) = 0;
    virtual int nodeType() const = 0;
    virtual Mut::Token nodeName() const = 0;
    // Children of an inner node, bytes of a text, 0 for a range.
    virtual unsigned items() const = 0;
    virtual Element* asElement();
    virtual Text* asText();
    virtual DocumentFragment* asFragment();
    // Run after a model operation put this node into a child list.
    virtual void afterParentChanged();
    // Run after a model operation took this node out of parent's children.
    virtual void afterRemovedFrom(Node* parent);
    virtual std::ostream& putXml(std::ostream& os) = 0;
    virtual bool readOnly() const;
    // Veto of replaceChildren.
    virtual bool mayReplaceChildren(Node* first, unsigned count, Node* newNodes) = 0;
    // Unchecked list surgery: replaces count children from first (null: the
    // end) by the chain headed by newNodes. The removed run stays one chain
    // headed by first and dies unless someone holds first.
    virtual void replaceChildrenRaw(Node* first, unsigned count, Node* newNodes) = 0;

    Document* ownerDocument() const { return mOwner; }
    Node* parentNode() const { return mParent; }
    Node* nextSibling() const { return mNext; }
    Node* previousSibling() const { return mPrev; }
    uint16_t flags() const { return mFlags; }

    // The one checked child mutator. Throws DomException 8 (first not a
    // child), 4 (new nodes of another document), 7 (read-only), 3 (vetoed or
    // the new nodes contain this node or an ancestor of it).
    void replaceChildren(Node* first, unsigned count, Node* newNodes);
    // These take the new node out of its old parent (or empty a fragment)
    // first; the target is checked before, so a refused move changes nothing.
    Node* insertBefore(Node* newChild, Node* refChild);
    Node* appendChild(Node* newChild);
    Node* replaceChild(Node* newChild, Node* oldChild);
    Node* removeChild(Node* child);

    Node* findChild(Mut::Token name) const;
    Node* findChild(unsigned index) const;
    // Index among the parent's children; DomException 3 without parent.
    unsigned parentOffset() const;
    // Nodes of the chain from node on (node included); 0 for null.
    static unsigned countFollowing(Node const* node);
    bool isDocumentChild() const;
    static Node* commonAncestorContainer(Node* a, Node* b);

protected:
    enum Flag : uint16_t { MARK = 1u << 0, CHAIN_MARK = 1u << 4 };

    void setFlag(uint16_t f, bool on)
    {
        mFlags = on ? uint16_t(mFlags | f) : uint16_t(mFlags & ~f);
    }

    // Links the parentless node n in raw as this node's next sibling.
    void linkAfter(Node* n);

    // The checks of replaceChildren (throws on failure).
    void checkReplace(Node* first, unsigned count, Node* newNodes);
    // The same without the veto of mayReplaceChildren.
    void checkPlace(Node* first, Node* newNodes);

private:
    friend class InnerNode;
    friend class ReplaceChildrenOperation;
    Node* moveIn(Node* newChild, Node* first, unsigned count);
    // Cuts a parentless node out of the chain it is still linked in; the
    // caller holds a reference on it.
    void unchain();

    Document* mOwner;
    Node* mParent = nullptr;
    Node* mNext = nullptr;  // counted
    Node* mPrev = nullptr;
    uint16_t mFlags = 0;
};

class InnerNode : public Node {
public:
    explicit InnerNode(Document* owner) : Node(owner) {}
    ~InnerNode() override;

    Node* firstChild() const override { return mFirst; }
    Node* lastChild() const override { return mLast; }
    unsigned items() const override;
    bool mayReplaceChildren(Node* first, unsigned count, Node* newNodes) override;
    void replaceChildrenRaw(Node* first, unsigned count, Node* newNodes) override;

    // Appends deep clones of every child, in order, to target (raw).
    void cloneChildren(Node* target);

private:
    friend class Node;
    Node* mFirst = nullptr;  // counted
    Node* mLast = nullptr;
};

class AtomicNode : public Node {
public:
    explicit AtomicNode(Document* owner) : Node(owner) {}

    Node* firstChild() const override { return nullptr; }
    Node* lastChild() const override { return nullptr; }
    bool mayReplaceChildren(Node* first, unsigned count, Node* newNodes) override;
    // Throws DomException 3.
    void replaceChildrenRaw(Node* first, unsigned count, Node* newNodes) override;
};

// An element; its attributes are stored by the concrete classes.
class Element : public InnerNode {
public:
    explicit Element(Document* owner) : InnerNode(owner) {}

    int nodeType() const override { return ELEMENT_NODE; }
    Mut::Token nodeName() const override { return tagName(); }
    Element* asElement() override { return this; }
    // "<tag attributes>children</tag>", never the empty-element form.
    std::ostream& putXml(std::ostream& os) override;

    virtual char const* nodeValue() const { return nullptr; }
    virtual void setNodeValue(char const*) {}
    virtual Mut::Token tagName() const = 0;
    virtual Mut::Variant getAttribute(Mut::Token name) const = 0;
    // Throws DomException 7 (read-only) or 3 (vetoed).
    virtual void setAttribute(Mut::Token name, Mut::Variant const& value);
    // Nothing when the attribute is absent; else as setAttribute.
    virtual void removeAttribute(Mut::Token name);
    virtual bool hasAttribute(Mut::Token name) const = 0;
    virtual bool maySetAttribute(Mut::Token name, Mut::Variant const& value);
    virtual bool mayRemoveAttribute(Mut::Token name);
    virtual void setAttributeRaw(Mut::Token name, Mut::Variant const& value) = 0;
    virtual void removeAttributeRaw(Mut::Token name) = 0;
    // Hooks run around a change of an attribute of source (this element or
    // an ancestor); answering true passes the call on to the child elements.
    virtual bool beforeSetAttribute(Element* source, Mut::Token name, Mut::Variant const& value);
    virtual bool afterSetAttribute(Element* source, Mut::Token name);
    virtual bool beforeRemoveAttribute(Element* source, Mut::Token name);
    virtual bool afterRemoveAttribute(Element* source, Mut::Token name);
    virtual void putAttributesXml(std::ostream& os);

    void propagateBeforeSetAttribute(Element* source, Mut::Token name, Mut::Variant const& value);
    void propagateAfterSetAttribute(Element* source, Mut::Token name);
    void propagateBeforeRemoveAttribute(Element* source, Mut::Token name);
    void propagateAfterRemoveAttribute(Element* source, Mut::Token name);
};

class DocumentFragment : public InnerNode {
public:
    explicit DocumentFragment(Document* owner) : InnerNode(owner) {}

    Node* cloneNode(bool deep) override;
    int nodeType() const override { return DOCUMENT_FRAGMENT_NODE; }
    Mut::Token nodeName() const override;
    DocumentFragment* asFragment() override { return this; }
    std::ostream& putXml(std::ostream& os) override { return os; }

    virtual char const* nodeValue() const { return nullptr; }
    virtual void setNodeValue(char const*) {}
    virtual bool hasAttributes() const { return false; }
};

// Character data in the locale's multibyte encoding; offsets and counts are
// bytes. Empty data is held as null.
class Text : public AtomicNode {
public:
    Text(Document* owner, char const* text);
    ~Text() override;

    Node* cloneNode(bool deep) override;
    int nodeType() const override { return TEXT_NODE; }
    Mut::Token nodeName() const override;
    unsigned items() const override { return length(); }
    Text* asText() override { return this; }
    std::ostream& putXml(std::ostream& os) override;

    virtual char const* nodeValue() const { return mData; }
    virtual void setNodeValue(char const* text) { setData(text); }
    virtual bool mayReplaceData(unsigned offset, unsigned count, char const* text);

    char const* data() const { return mData; }
    unsigned length() const { return mLength; }
    // Throws DomException 1 when offset > length(); null for no bytes.
    std::unique_ptr<char[]> substringData(unsigned offset, unsigned count) const;
    void setData(char const* text);
    void appendData(char const* text);
    void insertData(unsigned offset, char const* text);
    void deleteData(unsigned offset, unsigned count);
    // Throws DomException 1 (offset), 7 (read-only), 3 (vetoed).
    void replaceData(unsigned offset, unsigned count, char const* text);
    Text* splitText(unsigned offset);
    void replaceDataRaw(unsigned offset, unsigned count, char const* text);

private:
    char* mData = nullptr;
    unsigned mLength = 0;
};

// Locale text as UTF-8, unescaped / with the five XML entities. Both throw
// Mut::BadUnicodeString on an invalid multibyte sequence; null writes nothing.
std::ostream& putUtf8(std::ostream& os, char const* text);
std::ostream& putCdataUtf8(std::ostream& os, char const* text);
// Text as XML character data that reads back the same, in the locale's
// encoding or (utf8) in UTF-8: the control characters that XML cannot carry
// are left out, and inside an attribute value tab, line feed and carriage
// return become character references, which the reader's attribute value
// normalisation would otherwise turn into blanks.
std::ostream& putXmlCharData(std::ostream& os, char const* text, bool attribute, bool utf8);

// Sink for problems met while reading a document: the message token, the
// node concerned and the attribute or element name.
class IErrorReport {
public:
    virtual ~IErrorReport() = default;
    virtual void begin() = 0;
    virtual void warning(Mut::Token message, Node* node, Mut::Token name) = 0;
    virtual void error(Mut::Token message, Node* node, Mut::Token name) = 0;
};

}  // namespace MDom

#endif
