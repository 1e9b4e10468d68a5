/*
 * Keeps a tree of counted nodes: a parent owns a reference on its first child and a node one on
 * its next sibling, while mPrev, mLast and mParent are plain back pointers. Child changes pass
 * through moveIn, which unpacks fragments and detaches moved nodes, and then through
 * replaceChildren, which checks them. Below the document's first child the change becomes an
 * undoable operation; elsewhere the raw method relinks at once. Attributes and text follow the
 * same pattern of check, then operation or raw change. The functions at the end write text to a
 * stream.
 */
#include "dom/mdom_node.h"

#include "dom/mdom_document.h"
#include "dom/mdom_operation.h"
#include "mut/mut_unicode.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace MDom {

char const* DomException::causeName() const
{
    static char const* const names[] = {"INDEX_SIZE_ERR",
                                        "DOMSTRING_SIZE_ERR",
                                        "HIERARCHY_REQUEST_ERR",
                                        "WRONG_DOCUMENT_ERR",
                                        "INVALID_CHARACTER_ERR",
                                        "NO_DATA_ALLOWED_ERR",
                                        "NO_MODIFICATION_ALLOWED_ERR",
                                        "NOT_FOUND_ERR",
                                        "NOT_SUPPORTED_ERR",
                                        "INUSE_ATTRIBUTE_ERR",
                                        "INVALID_STATE_ERR",
                                        "SYNTAX_ERR",
                                        "INVALID_MODIFICATION_ERR",
                                        "NAMESPACE_ERR",
                                        "INVALID_ACCESS_ERR"};
    // Codes count from 1 and the table from 0: code 3 reads names[2], HIERARCHY_REQUEST_ERR, while
    // 0 and 16 give the fallback.
    return code >= 1 && code <= 15 ? names[code - 1] : "<<invalid>>";
}

// ---------------------------------------------------------------------------
// Node

Node::Node(Document* owner) : mOwner(owner) {}

// Following siblings that only this node holds die with it, one after the
// other, so a chain of any length is freed without recursion.
Node::~Node()
{
    // This node's reference on its successor passes to the loop, which must give it back by
    // exactly one unref.
    Node* n = mNext;
    mNext = nullptr;
    Node const* dying = this;  // the node whose link on n goes
    while (n) {
        // Somebody else holds n, so n and what follows it stay alive and the loop ends after
        // dropping its own reference.
        if (n->refCount() > 1) {
            // n outlives the chain before it: no back link may point there.
            if (n->mPrev == dying)
                n->mPrev = nullptr;
            n->unref();
            break;
        }
        Node* next = n->mNext;  // its reference passes to this loop
        // Cut before unref, so the destructor of n finds no successor and does not start a loop of
        // its own.
        n->mNext = nullptr;
        dying = n;
        n->unref();
        n = next;
    }
}

// The base answers null to these three, which lets callers use them as a type test.
Element* Node::asElement()
{
    return nullptr;
}
Text* Node::asText()
{
    return nullptr;
}
DocumentFragment* Node::asFragment()
{
    return nullptr;
}
void Node::afterParentChanged() {}
void Node::afterRemovedFrom(Node*) {}
bool Node::readOnly() const
{
    return false;
}

void Node::checkReplace(Node* first, unsigned count, Node* newNodes)
{
    // Comes first, so mayReplaceChildren is asked only about nodes of the same document that form
    // no cycle.
    checkPlace(first, newNodes);
    if (!mayReplaceChildren(first, count, newNodes))
        throw DomException(3);
}

void Node::checkPlace(Node* first, Node* newNodes)
{
    // A null first is allowed and stands for the end of the list.
    if (first && first->mParent != this)
        throw DomException(8);
    if (newNodes && newNodes->mOwner != mOwner)
        throw DomException(4);
    if (readOnly())
        throw DomException(7);
    if (newNodes) {
        // A chain holding this node or one of its ancestors would make a cycle.
        for (Node* n = newNodes; n; n = n->mNext)
            n->setFlag(CHAIN_MARK, true);
        bool cycle = false;
        // Starts at this node itself, so appending a node to itself is caught as well. Marking
        // needs one walk over the chain and one up the ancestors instead of comparing each pair.
        for (Node* a = this; a && !cycle; a = a->mParent)
            cycle = (a->mFlags & CHAIN_MARK) != 0;
        // The marks come off before the throw; one left behind would make a later check see a
        // cycle that is not there.
        for (Node* n = newNodes; n; n = n->mNext)
            n->setFlag(CHAIN_MARK, false);
        if (cycle)
            throw DomException(3);
    }
}

void Node::replaceChildren(Node* first, unsigned count, Node* newNodes)
{
    // Nothing to insert and nothing to remove, so no check runs and no empty operation reaches the
    // undo stack.
    if (!newNodes && (!first || count == 0))
        return;
    checkReplace(first, count, newNodes);
    if (!isDocumentChild())
        replaceChildrenRaw(first, count, newNodes);
    else
        mOwner->doModelOperation(
            new ReplaceChildrenOperation(mOwner, this, first, count, newNodes));
}

namespace {

// Hides the siblings of a node that is still in a child list, so that the
// veto sees it as a chain of one.
class LoneNode {
public:
    // Hides the link without touching reference counts, so the list must not be relinked while
    // this object lives.
    explicit LoneNode(Node*& next) : mNext(next), mSaved(next) { next = nullptr; }
    ~LoneNode() { mNext = mSaved; }

private:
    Node*& mNext;
    Node* mSaved;
};

}  // namespace

// Takes newChild out of its old place and puts it at (first, count).
Node* Node::moveIn(Node* newChild, Node* first, unsigned count)
{
    // A null newChild turns the call into a plain removal of count children.
    if (!newChild) {
        replaceChildren(first, count, nullptr);
        return nullptr;
    }
    // A node nobody holds yet dies here when the change is refused.
    Mut::Ref<Node> holdNew(newChild);
    if (DocumentFragment* frag = newChild->asFragment()) {
        InnerNode* f = frag;
        Node* chain = f->mFirst;
        // An empty fragment has nothing to insert and acts like a null newChild.
        if (!chain) {
            replaceChildren(first, count, nullptr);
            return nullptr;
        }
        // Checked while the fragment still owns its children, so a refusal at this point leaves it
        // whole.
        checkReplace(first, count, chain);
        Mut::Ref<Node> hold(chain);
        // The nodes are made parentless before they go in, and the fragment must forget them, or
        // its destructor would release the chain a second time.
        for (Node* n = chain; n; n = n->mNext)
            n->mParent = nullptr;
        f->mFirst = nullptr;
        f->mLast = nullptr;
        chain->unref();  // the fragment's link; hold keeps the chain
        replaceChildren(first, count, chain);
        // The first moved node is returned, not the fragment, which is now empty.
        return chain;
    }
    if (Node* oldParent = newChild->mParent) {
        // Covers insertBefore(x, x) and replaceChild(x, x).
        if (first == newChild)
            throw DomException(8);  // the reference would leave with the node
        if (oldParent == this) {
            // A move within the list is judged once the node is out of it
            // (an option child would otherwise meet itself); a refusal puts
            // it back where it was.
            {
                // Only the place is checked here. mayReplaceChildren is left to the
                // replaceChildren call below, when the node is no longer among the children.
                LoneNode lone(newChild->mNext);
                checkPlace(first, newChild);
            }
            Mut::Ref<Node> next(newChild->mNext);
            removeChild(newChild);
            try {
                replaceChildren(first, count, newChild);
            } catch (...) {
                try {
                    // With children a, x, b, the old place of x is before b. If x was last, or b
                    // has left this node meanwhile, the null reference appends x instead.
                    replaceChildren(next && next->mParent == this ? next.get() : nullptr, 0,
                                    newChild);
                } catch (...) {}
                // The refusal that stopped the move is what the caller sees, even if putting the
                // node back failed too.
                throw;
            }
            return newChild;
        }
        {
            // Checked before the node leaves its old parent, so a refusal here changes neither
            // list. The block ends before removeChild because that needs the real sibling link
            // again.
            LoneNode lone(newChild->mNext);
            checkReplace(first, count, newChild);
        }
        oldParent->removeChild(newChild);
        replaceChildren(first, count, newChild);
        return newChild;
    }
    replaceChildren(first, count, newChild);
    return newChild;
}

// A null refChild appends. The result is newChild, or the first moved child if it was a fragment.
Node* Node::insertBefore(Node* newChild, Node* refChild)
{
    return moveIn(newChild, refChild, 0);
}

Node* Node::appendChild(Node* newChild)
{
    return moveIn(newChild, nullptr, 0);
}

Node* Node::replaceChild(Node* newChild, Node* oldChild)
{
    if (!oldChild)
        throw DomException(8);
    // Keeps oldChild alive while the new node goes in. The returned pointer carries no reference,
    // so a caller that goes on using the node must hold one.
    Mut::Ref<Node> keep(oldChild);
    moveIn(newChild, oldChild, 1);
    return oldChild;
}

Node* Node::removeChild(Node* child)
{
    if (!child)
        return nullptr;
    if (child->mParent != this)
        throw DomException(8);
    // Removing the child drops the list's reference on it; as with replaceChild, the result is not
    // a counted one.
    replaceChildren(child, 1, nullptr);
    return child;
}

// Puts the single node n behind this one. For A followed by C, adding B raises only the count of
// B, as the reference on C just changes hands. The parent's mLast is left alone, so this suits a
// chain without a parent, which is how splitText uses it.
void Node::linkAfter(Node* n)
{
    n->ref();
    n->mNext = mNext;  // takes over this node's reference on it
    n->mPrev = this;
    n->mParent = mParent;
    if (mNext)
        mNext->mPrev = n;
    mNext = n;
}

// Takes this node out of its chain without joining its neighbours. The caller must hold a
// reference, since giving up the link from the previous node could otherwise free this one before
// the second half runs.
void Node::unchain()
{
    if (Node* p = mPrev) {
        mPrev = nullptr;
        // The back pointer may be out of date, so the reference is dropped only if the previous
        // node really links here.
        if (p->mNext == this) {
            p->mNext = nullptr;
            unref();  // the link's reference
        }
    }
    if (Node* n = mNext) {
        mNext = nullptr;
        if (n->mPrev == this)
            n->mPrev = nullptr;
        n->unref();
    }
}

Node* Node::findChild(Mut::Token name) const
{
    for (Node* n = firstChild(); n; n = n->mNext)
        if (n->nodeName() == name)
            return n;
    return nullptr;
}

// Counts from 0; an index past the end gives null.
Node* Node::findChild(unsigned index) const
{
    Node* n = firstChild();
    while (n && index--)
        n = n->mNext;
    return n;
}

// Counts back to the start of the list, so the cost grows with the position; the first child gives
// 0. A node without a parent throws.
unsigned Node::parentOffset() const
{
    if (!mParent)
        throw DomException(3);
    unsigned i = 0;
    for (Node* n = mPrev; n; n = n->mPrev)
        ++i;
    return i;
}

// Includes node itself, so the first child gives the length of the whole list and null gives 0.
unsigned Node::countFollowing(Node const* node)
{
    unsigned n = 0;
    for (; node; node = node->mNext)
        ++n;
    return n;
}

// True for the document's first child and all that lies below it. The document node itself gives
// false, so replacing its children is a raw change that is not recorded for undo.
bool Node::isDocumentChild() const
{
    Node const* root = mOwner ? mOwner->firstChild() : nullptr;
    if (!root)
        return false;
    for (Node const* n = this; n; n = n->mParent)
        if (n == root)
            return true;
    return false;
}

// Marks a and its ancestors, then climbs from b to the first marked node. With a in x, b in y and
// both x and y in r, the marks are on a, x and r, and the climb b, y, r finds r. Nodes of separate
// trees give null.
Node* Node::commonAncestorContainer(Node* a, Node* b)
{
    if (a == b)
        return a;
    for (Node* n = a; n; n = n->mParent)
        n->setFlag(MARK, true);
    Node* found = b;
    while (found && !(found->mFlags & MARK))
        found = found->mParent;
    // Cleared on the full path, because a stale mark would give the next search a wrong answer.
    for (Node* n = a; n; n = n->mParent)
        n->setFlag(MARK, false);
    return found;
}

// ---------------------------------------------------------------------------
// InnerNode

InnerNode::~InnerNode()
{
    // Children that others still hold must not point back at this node.
    for (Node* n = mFirst; n; n = n->mNext)
        n->mParent = nullptr;
    Node* first = mFirst;
    // The list is emptied before the release, so code that runs while the children die finds no
    // half-freed list. Children held elsewhere survive without a parent.
    mFirst = mLast = nullptr;
    if (first)
        first->unref();
}

unsigned InnerNode::items() const
{
    return countFollowing(mFirst);
}

bool InnerNode::mayReplaceChildren(Node*, unsigned, Node*)
{
    return true;
}

// Replaces up to count children, starting at first, with the chain newNodes. It appends for a null
// first, inserts before first for a count of 0, and otherwise cuts out a run. It checks nothing,
// so the caller must have ruled out foreign nodes and cycles, and the chain must not be part of
// another list.
void InnerNode::replaceChildrenRaw(Node* first, unsigned count, Node* newNodes)
{
    if (!newNodes && (!first || count == 0))
        return;
    // A node of the chain may have spent a while in another list (an undo
    // step put it back and took it out again), so its back link is set anew.
    Node* last = nullptr;
    // Sets the parent of the new nodes and leaves the end of the chain in last, which the cases
    // below link to what follows.
    for (Node* n = newNodes; n; n = n->mNext) {
        n->mParent = this;
        if (last)
            n->mPrev = last;
        last = n;
    }
    if (!first) {
        // The list's link to the head of the chain is new and needs its own reference; the links
        // inside the chain already have theirs. The check at the top guarantees newNodes here, and
        // count plays no part.
        newNodes->ref();
        newNodes->mPrev = mLast;
        if (mLast)
            mLast->mNext = newNodes;
        else
            mFirst = newNodes;
        mLast = last;
        return;
    }
    Node* before = first->mPrev;
    Node*& link = before ? before->mNext : mFirst;  // holds a reference on first
    if (count == 0) {
        newNodes->ref();
        last->mNext = first;  // takes over the link's reference on first
        first->mPrev = last;
        newNodes->mPrev = before;
        link = newNodes;
        return;
    }
    // For children a, b, c, d with first b and count 2, run ends on c, before is a and after is d.
    // A count beyond the end of the list just takes the rest.
    Node* run = first;
    first->mParent = nullptr;
    for (unsigned k = 1; k < count && run->mNext; ++k) {
        run = run->mNext;
        run->mParent = nullptr;
    }
    Node* after = run->mNext;  // its reference moves to the new link
    // Cuts the run off, so that freeing it cannot take the remaining children along.
    run->mNext = nullptr;
    if (newNodes) {
        newNodes->ref();
        last->mNext = after;
        if (after)
            after->mPrev = last;
        else
            mLast = last;
        newNodes->mPrev = before;
        link = newNodes;
    } else {
        link = after;
        if (after)
            after->mPrev = before;
        else
            mLast = before;
    }
    first->mPrev = nullptr;
    // Gives back the reference that the overwritten link held. If somebody else holds first, the
    // removed run stays chained together and can be put back as a whole.
    first->unref();  // may free the removed run
}

void InnerNode::cloneChildren(Node* target)
{
    // Walks backwards and inserts at the front, so the order is kept: for a, b, c the target holds
    // c, then b, c, then a, b, c.
    for (Node* n = mLast; n; n = n->mPrev) {
        Node* clone = n->cloneNode(true);
        // A node that cannot be cloned is left out of the copy.
        if (!clone)
            continue;
        Mut::Ref<Node> hold(clone);
        target->replaceChildrenRaw(target->firstChild(), 0, clone);
    }
}

// ---------------------------------------------------------------------------
// AtomicNode

bool AtomicNode::mayReplaceChildren(Node*, unsigned, Node*)
{
    // Makes checkReplace refuse a change of children with code 3.
    return false;
}

void AtomicNode::replaceChildrenRaw(Node*, unsigned, Node*)
{
    // Stops callers that come here directly, without the check in replaceChildren.
    throw DomException(3);
}

// ---------------------------------------------------------------------------
// Element

std::ostream& Element::putXml(std::ostream& os)
{
    os << '<' << tagName().text();
    putAttributesXml(os);
    // An element without children is still written as a start and an end tag, not in the short
    // form.
    os << '>';
    for (Node* n = firstChild(); n; n = n->nextSibling())
        n->putXml(os);
    return os << "</" << tagName().text() << '>';
}

void Element::setAttribute(Mut::Token name, Mut::Variant const& value)
{
    if (readOnly())
        throw DomException(7);
    // Asked before either path, so a refused value reaches neither the element nor the undo stack.
    if (!maySetAttribute(name, value))
        throw DomException(3);
    if (!isDocumentChild())
        setAttributeRaw(name, value);
    else
        ownerDocument()->doModelOperation(
            new SetAttributeOperation(ownerDocument(), this, name, value));
}

void Element::removeAttribute(Mut::Token name)
{
    // Stands before the read-only check, so removing an attribute that is not there is harmless
    // even on a read-only element.
    if (!hasAttribute(name))
        return;
    if (readOnly())
        throw DomException(7);
    if (!mayRemoveAttribute(name))
        throw DomException(3);
    if (!isDocumentChild())
        removeAttributeRaw(name);
    else
        ownerDocument()->doModelOperation(
            new RemoveAttributeOperation(ownerDocument(), this, name));
}

bool Element::maySetAttribute(Mut::Token, Mut::Variant const&)
{
    return true;
}
bool Element::mayRemoveAttribute(Mut::Token)
{
    return true;
}
// By default the four hooks answer false, which ends the walk of propagate at this element.
bool Element::beforeSetAttribute(Element*, Mut::Token, Mut::Variant const&)
{
    return false;
}
bool Element::afterSetAttribute(Element*, Mut::Token)
{
    return false;
}
bool Element::beforeRemoveAttribute(Element*, Mut::Token)
{
    return false;
}
bool Element::afterRemoveAttribute(Element*, Mut::Token)
{
    return false;
}
// An override must write a blank ahead of its first attribute, because putXml puts nothing between
// the tag name and this output.
void Element::putAttributesXml(std::ostream&) {}

namespace {

// Runs the hook on e and, while it answers true, on its element children
// and theirs.
template <class... Params, class... Args>
void propagate(Element* e, bool (Element::*hook)(Element*, Params...), Element* source,
               Args const&... args)
{
    // False skips the children of e only; siblings of e are still visited by the caller's loop.
    // The source stays the same all the way down, so a hook can tell its own change from one made
    // above it.
    if (!(e->*hook)(source, args...))
        return;
    for (Node* n = e->firstChild(); n; n = n->nextSibling())
        if (Element* c = n->asElement())
            propagate(c, hook, source, args...);
}

}  // namespace

void Element::propagateBeforeSetAttribute(Element* source, Mut::Token name,
                                          Mut::Variant const& value)
{
    propagate(this, &Element::beforeSetAttribute, source, name, value);
}

void Element::propagateAfterSetAttribute(Element* source, Mut::Token name)
{
    propagate(this, &Element::afterSetAttribute, source, name);
}

void Element::propagateBeforeRemoveAttribute(Element* source, Mut::Token name)
{
    propagate(this, &Element::beforeRemoveAttribute, source, name);
}

void Element::propagateAfterRemoveAttribute(Element* source, Mut::Token name)
{
    propagate(this, &Element::afterRemoveAttribute, source, name);
}

// ---------------------------------------------------------------------------
// DocumentFragment

Node* DocumentFragment::cloneNode(bool deep)
{
    DocumentFragment* f = new DocumentFragment(ownerDocument());
    if (deep) {
        try {
            cloneChildren(f);
        } catch (...) {
            // Nothing holds the new fragment yet, so it is deleted directly, and its destructor
            // releases the children cloned so far.
            delete f;
            throw;
        }
    }
    return f;
}

Mut::Token DocumentFragment::nodeName() const
{
    static Mut::Token const name("#document-fragment", false);
    return name;
}

// ---------------------------------------------------------------------------
// Text

namespace {

// The length leaves out the closing zero byte, for which one more byte is allocated; text itself
// need not end at len.
char* copyBytes(char const* text, std::size_t len)
{
    char* p = new char[len + 1];
    std::memcpy(p, text, len);
    p[len] = 0;
    return p;
}

}  // namespace

Text::Text(Document* owner, char const* text) : AtomicNode(owner)
{
    std::size_t const len = text ? std::strlen(text) : 0;
    // The length is kept in an unsigned, so longer text is refused rather than cut.
    if (len > UINT_MAX)
        throw std::bad_alloc();
    // Null and the empty string both leave the node without a buffer, the same state that
    // replaceDataRaw returns to at length 0.
    if (len) {
        mData = copyBytes(text, len);
        mLength = unsigned(len);
    }
}

Text::~Text()
{
    delete[] mData;
}

Node* Text::cloneNode(bool)
{
    return new Text(ownerDocument(), mData);
}

Mut::Token Text::nodeName() const
{
    static Mut::Token const name("#text", false);
    return name;
}

std::ostream& Text::putXml(std::ostream& os)
{
    return putCdataUtf8(os, mData);
}

bool Text::mayReplaceData(unsigned, unsigned, char const*)
{
    return true;
}

// An empty result is null, not an empty string. An offset equal to the length is valid and gives
// null too; only one beyond it throws.
std::unique_ptr<char[]> Text::substringData(unsigned offset, unsigned count) const
{
    if (offset > mLength)
        throw DomException(1);
    if (!mData)
        return nullptr;
    // Written as a subtraction because offset + count could overflow. With length 10, offset 8 and
    // count 5, count becomes 2.
    if (count > mLength - offset)
        count = mLength - offset;
    if (count == 0)
        return nullptr;
    return std::unique_ptr<char[]>(copyBytes(mData + offset, count));
}

void Text::setData(char const* text)
{
    replaceData(0, length(), text);
}
void Text::appendData(char const* text)
{
    replaceData(length(), 0, text);
}
void Text::insertData(unsigned offset, char const* text)
{
    replaceData(offset, 0, text);
}
void Text::deleteData(unsigned offset, unsigned count)
{
    replaceData(offset, count, nullptr);
}

void Text::replaceData(unsigned offset, unsigned count, char const* text)
{
    if (offset > mLength)
        throw DomException(1);
    if (readOnly())
        throw DomException(7);
    // The count is passed on uncut, so an override may be asked about more bytes than the text has
    // left.
    if (!mayReplaceData(offset, count, text))
        throw DomException(3);
    if (!isDocumentChild())
        replaceDataRaw(offset, count, text);
    else
        ownerDocument()->doModelOperation(
            new ReplaceTextOperation(ownerDocument(), this, offset, count, text));
}

void Text::replaceDataRaw(unsigned offset, unsigned count, char const* text)
{
    std::size_t const add = text ? std::strlen(text) : 0;
    // An empty node has nothing to cut, so offset and count are ignored.
    if (!mData) {
        if (add) {
            if (add > UINT_MAX)
                throw std::bad_alloc();
            mData = copyBytes(text, add);
            mLength = unsigned(add);
        }
        return;
    }
    // Out-of-range values are cut to fit here, not refused as in replaceData.
    if (offset > mLength)
        offset = mLength;
    if (count > mLength - offset)
        count = mLength - offset;
    // With length 10, offset 8, count cut to 2 and 3 new bytes, the result has 11. The sum is made
    // in size_t so that it can be compared with the limit before it is narrowed.
    std::size_t const len = std::size_t(mLength) - count + add;
    if (len > UINT_MAX)
        throw std::bad_alloc();
    if (len == 0) {
        delete[] mData;
        mData = nullptr;
        mLength = 0;
        return;
    }
    // The new buffer is filled before the old one is freed. A failed allocation leaves the text as
    // it was, and text may even point into the old data.
    char* p = new char[len + 1];
    std::memcpy(p, mData, offset);
    if (add)
        std::memcpy(p + offset, text, add);
    std::memcpy(p + offset + add, mData + offset + count, mLength - offset - count);
    p[len] = 0;
    delete[] mData;
    mData = p;
    mLength = unsigned(len);
}

Text* Text::splitText(unsigned offset)
{
    if (offset > mLength)
        throw DomException(1);
    if (readOnly())
        throw DomException(7);
    // Null when the split is at the very end; the new node is then an empty text.
    std::unique_ptr<char[]> tail = substringData(offset, mLength - offset);
    Mut::Ref<Text> t(new Text(ownerDocument(), tail.get()));
    if (Node* parent = parentNode()) {
        // The tail is inserted before it is cut off here, so a parent that refuses the new node
        // leaves this text complete.
        parent->insertBefore(t, nextSibling());
        replaceData(offset, mLength - offset, nullptr);
    } else {
        // Without a parent there is no list to ask, so the new node is chained on directly and the
        // text is cut by the raw method.
        linkAfter(t);
        replaceDataRaw(offset, mLength - offset, nullptr);
    }
    return t.get();  // held by its place in the chain
}

// ---------------------------------------------------------------------------
// Output

std::ostream& putCdataUtf8(std::ostream& os, char const* text)
{
    // The last argument picks the writer: false sends the text through putLocCData, true through
    // putCData.
    return putXmlCharData(os, text, false, false);
}

std::ostream& putXmlCharData(std::ostream& os, char const* text, bool attribute, bool utf8)
{
    if (!text)
        return os;
    auto put = [&](char const* from, char const* to) {
        if (from == to)
            return;
        // The writers take a zero-terminated string, so the run has to be copied out of the text.
        std::string const run(from, to);
        if (utf8)
            Mut::putCData(os, run.c_str());
        else
            Mut::putLocCData(os, run.c_str());
    };
    // Control bytes never occur inside a multibyte character of the
    // encodings in use, so the text may be cut at them.
    char const* run = text;
    for (char const* p = text; *p; ++p) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control bytes.
        unsigned char const c = static_cast<unsigned char>(*p);
        if (c >= 0x20)
            continue;
        bool const blank = c == '\t' || c == '\n' || c == '\r';
        // In element content a tab, line feed or carriage return stays part of the run and goes
        // out with it.
        if (blank && !attribute)
            continue;
        put(run, p);
        // An XML parser turns a plain blank of this kind in an attribute value into a space, so it
        // is written as a reference: a tab between a and b gives a&#9;b. Other control bytes are
        // dropped, as XML 1.0 does not allow them.
        if (blank)
            os << "&#" << unsigned(c) << ';';
        run = p + 1;
    }
    put(run, run + std::strlen(run));
    return os;
}

std::ostream& putUtf8(std::ostream& os, char const* text)
{
    if (!text)
        return os;
    std::size_t rest = std::strlen(text);
    // Depends on the current locale, which also decides how mblen splits the text.
    std::size_t const maxChar = MB_CUR_MAX;
    unsigned short u16[12];
    char u8[12];
    // Puts mblen back into its initial shift state, so an earlier use cannot affect this text.
    std::mblen(nullptr, 0);
    for (char const* p = text; rest;) {
        int const n = std::mblen(p, rest < maxChar ? rest : maxChar);
        // The bytes do not form a character in the current locale. What came before them has
        // already been written to the stream.
        if (n < 0)
            throw Mut::BadUnicodeString();
        if (n == 0)
            break;
        // Converts one character per pass through UTF-16 to UTF-8, so the small buffers serve text
        // of any length. Nothing is escaped here, unlike in putXmlCharData.
        long const units = Mut::locToUtf16(p, n, u16, sizeof u16 / sizeof u16[0]);
        long const bytes = Mut::utf16ToUtf8(u16, units, u8, sizeof u8);
        os.write(u8, bytes);
        p += n;
        rest -= std::size_t(n);
    }
    return os;
}

}  // namespace MDom
