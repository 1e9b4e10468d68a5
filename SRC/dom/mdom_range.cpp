/*
 * Keeps boundary points, each a container node with an offset, in step with edits of the document
 * tree. A RangeList hands document events to its ranges in list order, and a range works out its
 * new boundaries from the "Before" event, while the tree still has its old indexes. The setters
 * and the event handlers store through change(), which tells selection observers and does nothing
 * on a suspended range; cloning, detaching and batches call setBoundaries() directly and stay
 * silent. A detached range has null containers and ignores events. The setters refuse a start that
 * lies after the end.
 */
#include "dom/mdom_range.h"

#include <cstring>

namespace MDom {

// Code 1 is thrown when a setter would put the start after the end, code 2 when a node has no
// parent or two points share no ancestor.
char const* RangeException::causeName() const
{
    switch (code) {
    case 1:
        return "BAD_BOUNDARYPOINTS_ERR";
    case 2:
        return "INVALID_NODE_TYPE_ERR";
    default:
        return "<<invalid>>";
    }
}

// ---------------------------------------------------------------------------
// Range

Range::Range(Document* doc, bool suspended, bool selected) : AtomicNode(doc), mStart(doc), mEnd(doc)
{
    // One reference for each boundary, since setBoundaries() and the destructor release the two
    // containers separately even when they are the same node.
    doc->ref();
    doc->ref();
    if (suspended)
        setFlag(SUSPENDED, true);
    if (selected) {
        setFlag(SELECTED, true);
        // The self-reference keeps a selected range alive without any other holder; deselect()
        // gives it back.
        ref();
    }
}

Range::~Range()
{
    Node* s = mStart;
    Node* e = mEnd;
    // Cleared before the releases, so that nothing run by a dying container finds a stale pointer
    // here.
    mStart = mEnd = nullptr;
    if (s)
        s->unref();
    if (e)
        e->unref();
}

Mut::Token Range::nodeName() const
{
    static Mut::Token const name("#range", false);
    return name;
}

Node* Range::cloneNode(bool)
{
    return cloneRange(selected());
}

void Range::checkAttached() const
{
    if (detached())
        throw DomException(11);
}

// Throws DomException 11 on a detached range, and 4 for null or a node of another document.
void Range::checkNode(Node* n) const
{
    checkAttached();
    if (!n || n->ownerDocument() != ownerDocument())
        throw DomException(4);
}

// Stores the boundaries; the new containers gain their references first.
void Range::setBoundaries(Node* start, unsigned so, Node* end, unsigned eo)
{
    if (start)
        start->ref();
    if (end)
        end->ref();
    Node* oldStart = mStart;
    Node* oldEnd = mEnd;
    mStart = start;
    mEnd = end;
    mStartOffset = so;
    mEndOffset = eo;
    // Released last, when the members already name the new containers, because a release may
    // delete a node.
    if (oldStart)
        oldStart->unref();
    if (oldEnd)
        oldEnd->unref();
}

// Moves both boundaries in one step without checking their order, so callers must pass a start
// that is not after the end. An unchanged position fires no event. An observer that throws from
// the "Before" event leaves the old boundaries in place.
void Range::change(Node* start, unsigned so, Node* end, unsigned eo)
{
    if (suspended())
        return;
    if (start == mStart && so == mStartOffset && end == mEnd && eo == mEndOffset)
        return;
    // An observer may drop the last other reference while the events run.
    Mut::Ref<Range> keep(this);
    if (selected()) {
        BeforeSelectionChangeEvent before(this, start, so, end, eo);
        ownerDocument()->fireEvent(before);
    }
    setBoundaries(start, so, end, eo);
    if (selected() && !detached()) {
        AfterSelectionChangeEvent after(this);
        ownerDocument()->fireEvent(after);
    }
}

void Range::setStart(Node* n, unsigned offset)
{
    checkNode(n);
    if (offset > n->items())
        throw DomException(1);
    // The end is not pulled along. To move a range forward past its old end, set the end first; to
    // move it back before its old start, set the start first.
    if (comparePoints(n, offset, mEnd, mEndOffset) == 1)
        throw RangeException(1);
    change(n, offset, mEnd, mEndOffset);
}

void Range::setEnd(Node* n, unsigned offset)
{
    checkNode(n);
    if (offset > n->items())
        throw DomException(1);
    if (comparePoints(mStart, mStartOffset, n, offset) == 1)
        throw RangeException(1);
    change(mStart, mStartOffset, n, offset);
}

namespace {

// The parent of n; a node without one cannot anchor a boundary.
Node* parentOf(Node* n)
{
    Node* p = n ? n->parentNode() : nullptr;
    if (!p)
        throw RangeException(2);
    return p;
}

}  // namespace

void Range::setStartBefore(Node* n)
{
    checkNode(n);
    Node* p = parentOf(n);
    setStart(p, n->parentOffset());
}

void Range::setStartAfter(Node* n)
{
    checkNode(n);
    Node* p = parentOf(n);
    setStart(p, n->parentOffset() + 1);
}

void Range::setEndBefore(Node* n)
{
    checkNode(n);
    Node* p = parentOf(n);
    setEnd(p, n->parentOffset());
}

void Range::setEndAfter(Node* n)
{
    checkNode(n);
    Node* p = parentOf(n);
    setEnd(p, n->parentOffset() + 1);
}

// Needs no order check, as the end is one past the start in the same parent: for the third child
// the boundaries become offsets 2 and 3. The single change() also means one pair of selection
// events instead of two.
void Range::selectNode(Node* n)
{
    checkNode(n);
    Node* p = parentOf(n);
    unsigned const i = n->parentOffset();
    change(p, i, p, i + 1);
}

void Range::selectNodeContents(Node* n)
{
    checkNode(n);
    change(n, 0, n, n->items());
}

void Range::collapse(bool toStart)
{
    checkAttached();
    if (toStart)
        change(mStart, mStartOffset, mStart, mStartOffset);
    else
        change(mEnd, mEndOffset, mEnd, mEndOffset);
}

bool Range::collapsed() const
{
    checkAttached();
    return mStart == mEnd && mStartOffset == mEndOffset;
}

Node* Range::commonAncestorContainer() const
{
    checkAttached();
    return Node::commonAncestorContainer(mStart, mEnd);
}

int Range::compareBoundaryPoints(int how, Range* other) const
{
    checkAttached();
    if (!other || other->ownerDocument() != ownerDocument())
        throw DomException(4);
    switch (how) {
    case START_TO_START:
        return comparePoints(mStart, mStartOffset, other->mStart, other->mStartOffset);
    case START_TO_END:
        return comparePoints(mStart, mStartOffset, other->mEnd, other->mEndOffset);
    case END_TO_END:
        return comparePoints(mEnd, mEndOffset, other->mEnd, other->mEndOffset);
    case END_TO_START:
        return comparePoints(mEnd, mEndOffset, other->mStart, other->mStartOffset);
    default:
        return 0;
    }
}

Range* Range::cloneRange(bool sel) const
{
    checkAttached();
    Range* r = ownerDocument()->createRange(sel);
    // Stored without selection events, even for a selected clone. A suspended clone keeps the
    // boundaries it was created with.
    if (r && !r->suspended())
        r->setBoundaries(mStart, mStartOffset, mEnd, mEndOffset);
    return r;
}

void Range::deselect()
{
    if (!selected())
        return;
    // Only an attached, active range announces its deselection. If an observer throws here, the
    // range stays selected and keeps its self-reference.
    if (!detached() && !suspended()) {
        Mut::Ref<Range> keep(this);
        BeforeDeselectEvent ev(this);
        ownerDocument()->fireEvent(ev);
        // Going on would give back the self-reference a second time.
        if (!selected())
            return;  // an observer deselected it meanwhile
    }
    setFlag(SELECTED, false);
    unref();  // the self-reference; may delete this range
}

void Range::detach()
{
    checkAttached();
    // deselect() may drop the last reference, and the boundaries must still be cleared after it.
    Mut::Ref<Range> keep(this);
    deselect();
    detachSilent();
}

void Range::detachSilent()
{
    setFlag(DETACHED, true);
    setBoundaries(nullptr, 0, nullptr, 0);
}

void Range::unObserve(Mut::Token)
{
    // detach() throws on a range that is already detached.
    if (!detached())
        detach();
}

// Parks the range at offset 0 of the document, so that it holds no node that the batch may remove.
// The old position is not kept.
void Range::beforeBatchChanges()
{
    if (detached() || suspended())
        return;
    setFlag(SUSPENDED, true);
    setBoundaries(ownerDocument(), 0, ownerDocument(), 0);
}

// Only lets the range follow events again; its boundaries remain at the start of the document
// until someone sets them.
void Range::afterBatchChanges()
{
    setFlag(SUSPENDED, false);
}

void Range::onEvent(DomEvent& event)
{
    if (suspended() || detached())
        return;
    if (event.type() == tok_BeforeReplaceChildren)
        childrenReplaced(static_cast<BeforeReplaceChildrenEvent&>(event));
    else if (event.type() == tok_BeforeReplaceText)
        textReplaced(static_cast<BeforeReplaceTextEvent&>(event));
}

namespace {

// The ancestor-or-self of c whose parent is p, or null.
Node* childContaining(Node* p, Node* c)
{
    // Answers null when c is p itself, lies outside p or is null.
    for (; c; c = c->parentNode())
        if (c->parentNode() == p)
            return c;
    return nullptr;
}

enum Where { BEFORE, INSIDE, AFTER };

// Places a boundary relative to the k children of p from index i on. BEFORE really means "need not
// move": it also covers containers below a later child and those outside p, whose offsets do not
// count children of p.
Where classify(Node* p, unsigned i, unsigned k, Node* c, unsigned o)
{
    if (c == p)
        return o < i ? BEFORE : o < i + k ? INSIDE : AFTER;
    Node* child = childContaining(p, c);
    if (!child)
        return BEFORE;
    unsigned const ci = child->parentOffset();
    return ci >= i && ci < i + k ? INSIDE : BEFORE;
}

}  // namespace

// Treats the change as a removal followed by an insertion at the same index. With i = 1, k = 2 and
// three new nodes, an offset of 4 in p becomes 2 and then 5, while offsets 2 and 3 both become 1
// and stay there.
void Range::childrenReplaced(BeforeReplaceChildrenEvent& e)
{
    Node* p = e.target();
    // Without a first child the new nodes go to the end, and nothing counts as removed whatever
    // the event's count says.
    unsigned const i = e.first() ? e.first()->parentOffset() : p->items();
    unsigned const k = e.first() ? e.count() : 0;
    Node* sc = mStart;
    Node* ec = mEnd;
    unsigned so = mStartOffset;
    unsigned eo = mEndOffset;
    bool changed = false;
    if (k != 0) {
        auto move = [&](Node*& c, unsigned& o) {
            switch (classify(p, i, k, c, o)) {
            case INSIDE:
                c = p;
                o = i;
                changed = true;
                break;
            case AFTER:
                o -= k;
                changed = true;
                break;
            case BEFORE:
                break;
            }
        };
        move(sc, so);
        move(ec, eo);
    }
    if (unsigned const n = Node::countFollowing(e.newNodes())) {
        // Strictly greater, so a boundary exactly at the place of the change stays in front of the
        // new nodes.
        if (sc == p && so > i) {
            so += n;
            changed = true;
        }
        if (ec == p && eo > i) {
            eo += n;
            changed = true;
        }
    }
    // The offsets already fit the tree after the change, so until the nodes are linked in they may
    // exceed items().
    if (changed)
        change(sc, so, ec, eo);
}

// The same two steps for bytes of a text. Replacing 3 bytes at offset 2 by 4 bytes takes offset 7
// to 4 and then to 8, while an offset of 4 falls back to 2 and stays before the new bytes.
void Range::textReplaced(BeforeReplaceTextEvent& e)
{
    Node* t = e.target();
    unsigned const a = e.offset();
    unsigned const k = e.count();
    unsigned const m = e.text() ? unsigned(std::strlen(e.text())) : 0;
    unsigned so = mStartOffset;
    unsigned eo = mEndOffset;
    bool changed = false;
    auto move = [&](Node* c, unsigned& o) {
        if (c != t)
            return;
        if (k != 0 && o >= a) {
            o = o < a + k ? a : o - k;
            changed = true;
        }
        if (m != 0 && o > a) {
            o += m;
            changed = true;
        }
    };
    move(mStart, so);
    move(mEnd, eo);
    if (changed)
        change(mStart, so, mEnd, eo);
}

// Answers -1, 0 or 1 as point a lies before, at or after point b. Points in different containers
// never compare equal; they are ordered by the children of the common ancestor that hold them.
int Range::comparePoints(Node* a, unsigned ao, Node* b, unsigned bo)
{
    if (a == b)
        return ao < bo ? -1 : ao > bo ? 1 : 0;
    Node* k = Node::commonAncestorContainer(a, b);
    if (!k)
        throw RangeException(2);
    if (a == k) {
        Node* child = childContaining(a, b);
        // With ao = 2, a point b inside child 1 lies before a, which gives 1; inside child 2 it
        // lies after a, which gives -1.
        return child->parentOffset() < ao ? 1 : -1;
    }
    if (b == k) {
        Node* child = childContaining(b, a);
        return child->parentOffset() < bo ? -1 : 1;
    }
    Node* ca = childContaining(k, a);
    Node* cb = childContaining(k, b);
    return ca->parentOffset() < cb->parentOffset() ? -1 : 1;
}

// ---------------------------------------------------------------------------
// RangeList

RangeList::~RangeList()
{
    // Ranges still held elsewhere outlive the list, so they must let go of their containers and
    // count as detached.
    for (Node* n = firstChild(); n; n = n->nextSibling())
        static_cast<Range*>(n)->detachSilent();
}

Mut::Token RangeList::nodeName() const
{
    static Mut::Token const name("#rangelist", false);
    return name;
}

// Calls f on every range in order; the current and the next range are held
// meanwhile, so either may lose its other references.
template <class F>
void RangeList::forEach(F f)
{
    Mut::Ref<Node> n = firstChild();
    while (n) {
        Mut::Ref<Node> next = n->nextSibling();
        f(static_cast<Range*>(n.get()));
        n = next;
    }
}

// Drops ranges that nobody but the list holds. A selected range survives through its
// self-reference.
void RangeList::collectGarbage()
{
    Node* n = firstChild();
    while (n) {
        Node* next = n->nextSibling();
        // The one reference left is the link of the list itself, so taking the range out deletes
        // it; next was read before for that reason.
        if (n->refCount() == 1) {
            Range* r = static_cast<Range*>(n);
            if (!r->detached())
                r->detachSilent();
            replaceChildrenRaw(n, 1, nullptr);
        }
        n = next;
    }
}

std::vector<RangeList::Bounds> RangeList::bounds()
{
    std::vector<Bounds> saved;
    forEach([&saved](Range* r) {
        if (!r->detached() && !r->suspended())
            saved.push_back(Bounds{r, r->startContainer(), r->endContainer(), r->startOffset(),
                                   r->endOffset()});
    });
    return saved;
}

// Moves ranges back to saved boundaries after a refused change. Observers may have detached ranges
// or altered the tree since, so a range is left alone unless both containers still hang under the
// document and have room for their offsets.
void RangeList::restore(std::vector<Bounds> const& saved)
{
    auto inTree = [this](Node* n, unsigned offset) {
        if (!n || offset > n->items())
            return false;
        Node* top = n;
        while (Node* p = top->parentNode())
            top = p;
        return top == ownerDocument();
    };
    for (Bounds const& b : saved) {
        Range* r = b.range.get();
        if (r->detached() || r->suspended() || !inTree(b.start.get(), b.startOffset) ||
            !inTree(b.end.get(), b.endOffset))
            continue;
        // The caller rethrows the refusal; an observer of the move back
        // must not replace it.
        try {
            r->change(b.start.get(), b.startOffset, b.end.get(), b.endOffset);
        } catch (...) {}
    }
}

void RangeList::unObserve(Mut::Token type)
{
    forEach([type](Range* r) { r->unObserve(type); });
}

void RangeList::beforeBatchChanges()
{
    forEach([](Range* r) { r->beforeBatchChanges(); });
}

void RangeList::afterBatchChanges()
{
    forEach([](Range* r) { r->afterBatchChanges(); });
}

void RangeList::onEvent(DomEvent& event)
{
    forEach([&event](Range* r) { r->onEvent(event); });
}

}  // namespace MDom
