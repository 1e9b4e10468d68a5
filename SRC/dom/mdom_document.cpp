/*
 * Runs model operations on a tree and keeps them undoable. doModelOperation executes an operation
 * and files it on the undo stack, which undo and redo replay; all three raise mOperationDepth
 * while they work and then drain the queue of posted functors. Observers sit in a table whose
 * slots are emptied and reused rather than erased, so it can change while fireEvent walks it. An
 * open batch silences fireEvent, and tearDown opens one that it does not close itself.
 */
#include "dom/mdom_document.h"

#include "dom/mdom_operation.h"
#include "dom/mdom_range.h"

#include <ostream>

namespace MDom {

Mut::Token const tok_BeforeReplaceChildren("BeforeReplaceChildren", false);
Mut::Token const tok_AfterReplaceChildren("AfterReplaceChildren", false);
Mut::Token const tok_BeforeReplaceText("BeforeReplaceText", false);
Mut::Token const tok_AfterReplaceText("AfterReplaceText", false);
Mut::Token const tok_BeforeSetAttribute("BeforeSetAttribute", false);
Mut::Token const tok_AfterSetAttribute("AfterSetAttribute", false);
Mut::Token const tok_BeforeRemoveAttribute("BeforeRemoveAttribute", false);
Mut::Token const tok_AfterRemoveAttribute("AfterRemoveAttribute", false);
Mut::Token const tok_BeforeSelectionChange("BeforeSelectionChange", false);
Mut::Token const tok_AfterSelectionChange("AfterSelectionChange", false);
Mut::Token const tok_BeforeDeselect("BeforeDeselect", false);

DomRangeEvent::DomRangeEvent(Range* range, Mut::Token type) : DomEvent(range, type) {}

// fireEvent asks this before it calls an observer, so once one observer detaches the range the
// rest no longer hear of it.
bool DomRangeEvent::canceled() const
{
    return range()->detached();
}

Range* DomRangeEvent::range() const
{
    return static_cast<Range*>(target());
}

// Counts one operation, undo or redo run for as long as it lasts, also
// when it ends by an exception.
class Document::DepthGuard {
public:
    explicit DepthGuard(uint32_t& depth) : mDepth(depth) { ++mDepth; }
    ~DepthGuard() { --mDepth; }

private:
    uint32_t& mDepth;
};

Document::Document() : InnerNode(this)
{
    mRangeList = new RangeList(this);
    // The range list takes the first two slots of the table and so hears these events ahead of
    // observers added later.
    addObserver(mRangeList, tok_BeforeReplaceText);
    addObserver(mRangeList, tok_BeforeReplaceChildren);
}

Document::~Document()
{
    // A range that outlives the document parks its boundaries on it while
    // the batch of tearDown suspends it: that reference must not bring the
    // count back to 0 and delete the document a second time.
    ref();
    // In a destructor this call runs Document's own tearDown, even where a derived class overrides
    // it.
    tearDown();
    mRangeList = nullptr;
    // Cleared by hand while the other members still exist: mUndo is declared first among them and
    // would otherwise be destroyed last.
    mUndo.clear();
}

Mut::Token Document::nodeName() const
{
    static Mut::Token const name("#document", false);
    return name;
}

std::ostream& Document::putXml(std::ostream& os)
{
    os << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Only the first child is written. An empty document gives the declaration line and one more
    // line feed.
    if (Node* root = firstChild())
        root->putXml(os);
    return os << '\n';
}

Element* Document::documentElement() const
{
    Node* root = firstChild();
    return root ? root->asElement() : nullptr;
}

Text* Document::createTextNode(char const* text)
{
    return new Text(this, text);
}

DocumentFragment* Document::createDocumentFragment()
{
    return new DocumentFragment(this);
}

// ---------------------------------------------------------------------------
// Observers

void Document::addObserver(IDocObserver* obs, Mut::Token type)
{
    if (!obs)
        return;
    // A free slot is reused before the table grows. An observer put in a slot that a running
    // fireEvent has already passed misses that event. Duplicates are not looked for: the same pair
    // added twice is called twice and needs two removals by type.
    for (Entry& e : mObservers) {
        if (!e.observer) {
            e.type = type;
            e.observer = obs;
            return;
        }
    }
    mObservers.push_back(Entry{type, obs});
}

void Document::removeObserver(IDocObserver* obs, Mut::Token type)
{
    if (!obs)
        return;
    for (Entry& e : mObservers) {
        if (e.observer == obs && e.type == type) {
            // The slot is emptied before the callback, so the registration is already gone if
            // unObserve changes the table.
            e.observer = nullptr;
            e.type = Mut::Token();
            obs->unObserve(type);
            return;
        }
    }
}

void Document::removeObserver(IDocObserver* obs)
{
    if (!obs)
        return;
    for (std::size_t i = 0; i < mObservers.size(); ++i) {
        if (mObservers[i].observer == obs) {
            Mut::Token const type = mObservers[i].type;
            mObservers[i].observer = nullptr;
            mObservers[i].type = Mut::Token();
            obs->unObserve(type);
        }
    }
}

void Document::fireEvent(DomEvent& event)
{
    // Events fired during a batch are dropped, not queued; observers learn of it only through
    // beforeBatchChanges and afterBatchChanges.
    if (mBatchDepth != 0)
        return;
    // By index: an observer may register others while it is called.
    for (std::size_t i = 0; i < mObservers.size(); ++i) {
        // A copy, because an observer that registers another can make the vector move its storage.
        Entry const e = mObservers[i];
        if (!e.observer || (!e.type.isNull() && e.type != event.type()))
            continue;
        if (event.canceled())
            return;
        if (!mDeferErrors) {
            e.observer->onEvent(event);
            continue;
        }
        try {
            e.observer->onEvent(event);
        } catch (...) {
            // Only the first exception is kept, and the remaining observers are still called.
            if (!mDeferred)
                mDeferred = std::current_exception();
        }
    }
}

// ---------------------------------------------------------------------------
// Batches

void Document::collectRanges()
{
    if (mRangeList)
        mRangeList->collectGarbage();
}

void Document::beginBatchChanges()
{
    // Only the outermost call does the work. A nested one must not save the limit again, as it
    // would store the 0 set here and lose the real value.
    if (mBatchDepth == 0) {
        mSavedMaxTasks = mUndo.maxTasks();
        mUndo.maxTasks(0);
        for (std::size_t i = 0; i < mObservers.size(); ++i)
            if (IDocObserver* obs = mObservers[i].observer)
                obs->beforeBatchChanges();
        collectRanges();
    }
    // Raised last, so events that an observer fires from beforeBatchChanges are still delivered.
    ++mBatchDepth;
}

void Document::endBatchChanges()
{
    if (mBatchDepth == 0)
        return;
    if (--mBatchDepth != 0)
        return;
    mUndo.maxTasks(mSavedMaxTasks);
    for (std::size_t i = 0; i < mObservers.size(); ++i)
        if (IDocObserver* obs = mObservers[i].observer)
            obs->afterBatchChanges();
    collectRanges();
}

// ---------------------------------------------------------------------------
// Operations and functors

void Document::doModelOperation(ModelOperation* op)
{
    // Takes over op, which ends up on the undo stack or is deleted below.
    if (!op)
        return;
    {
        DepthGuard depth(mOperationDepth);
        try {
            op->doit();
        } catch (...) {
            // A change that was made stays undoable; one that was not made
            // leaves no trace.
            if (op->changed())
                mUndo.addOp(op);
            else
                delete op;
            throw;
        }
        mUndo.addOp(op);
    }
    // Placed after the guard's block, because executePostedFunctions returns at once while the
    // depth is not 0. An operation nested in another goes from depth 2 back to 1 here and leaves
    // the queue to the outer one.
    collectRanges();
    executePostedFunctions();
}

namespace {

// Runs one undo or redo step of the stack to its end: a task stopped
// halfway would leave some of its operations done and others not, and the
// next redo or undo would run those the wrong way round.
class DeferErrors {
public:
    DeferErrors(bool& flag, std::exception_ptr& deferred)
        : mFlag(flag),
          mSaved(flag),
          mDeferred(deferred)
    {
        mFlag = true;
    }
    ~DeferErrors() { mFlag = mSaved; }
    void rethrow()
    {
        if (mSaved || !mDeferred)
            return;  // an outer step rethrows
        std::exception_ptr const e = mDeferred;
        mDeferred = nullptr;
        std::rethrow_exception(e);
    }

private:
    bool& mFlag;
    bool const mSaved;
    std::exception_ptr& mDeferred;
};

}  // namespace

void Document::undo()
{
    // Declared outside the guard's block, so it also holds back exceptions of observers that are
    // called while the posted functors run.
    DeferErrors errors(mDeferErrors, mDeferred);
    {
        DepthGuard depth(mOperationDepth);
        mUndo.undo();
    }
    executePostedFunctions();
    errors.rethrow();
}

void Document::redo()
{
    DeferErrors errors(mDeferErrors, mDeferred);
    {
        DepthGuard depth(mOperationDepth);
        mUndo.redo();
    }
    executePostedFunctions();
    errors.rethrow();
}

Mut::UndoStack& Document::newUndoTask()
{
    mUndo.newTask();
    return mUndo;
}

void Document::postFunction(Functor* f)
{
    if (!f)
        return;
    // With no operation under way the functor runs at once, ahead of anything still queued, and is
    // freed even if it throws.
    if (mOperationDepth == 0) {
        std::unique_ptr<Functor> run(f);
        (*run)();
        return;
    }
    try {
        mPosted.push_back(f);
    } catch (...) {
        delete f;
        throw;
    }
}

void Document::executePostedFunctions()
{
    if (mOperationDepth != 0)
        return;
    while (!mPosted.empty()) {
        // Taken off the queue before it runs: a functor that throws is not run again, and one that
        // starts an operation lets the nested call drain the rest.
        std::unique_ptr<Functor> f(mPosted.front());
        mPosted.pop_front();
        (*f)();
    }
}

void Document::tearDown()
{
    beginBatchChanges();
    for (Functor* f : mPosted)
        delete f;
    mPosted.clear();
    // A second call ends here, since the first one dropped the range list.
    if (!mRangeList)
        return;
    deselectRanges();
    for (std::size_t i = 0; i < mObservers.size(); ++i) {
        if (IDocObserver* obs = mObservers[i].observer) {
            Mut::Token const type = mObservers[i].type;
            mObservers[i].observer = nullptr;
            mObservers[i].type = Mut::Token();
            obs->unObserve(type);
        }
    }
    mRangeList = nullptr;
}

// ---------------------------------------------------------------------------
// Selection

Range* Document::createRange(bool selected)
{
    if (!mRangeList)
        return nullptr;
    Range* r = new Range(this, mBatchDepth != 0, selected);
    // Frees the range if linking it throws; after the return the list's link keeps it alive.
    Mut::Ref<Range> hold(r);
    mRangeList->replaceChildrenRaw(nullptr, 0, r);
    return r;
}

namespace {

Range* selectedFrom(Node* n)
{
    for (; n; n = n->nextSibling()) {
        Range* r = static_cast<Range*>(n);
        if (r->selected() && !r->detached())
            return r;
    }
    return nullptr;
}

}  // namespace

Range* Document::firstSelectedRange() const
{
    return mRangeList ? selectedFrom(mRangeList->firstChild()) : nullptr;
}

Range* Document::nextSelectedRange(Range* r) const
{
    if (!r)
        throw DomException(8);
    if (r->ownerDocument() != this)
        throw DomException(4);
    return selectedFrom(r->nextSibling());
}

void Document::deselectRanges()
{
    if (!mRangeList)
        return;
    // The range and its successor are both held, so the walk survives a deselect that takes either
    // of them out of the list.
    Mut::Ref<Node> n = mRangeList->firstChild();
    while (n) {
        Mut::Ref<Node> next = n->nextSibling();
        static_cast<Range*>(n.get())->deselect();
        n = next;
    }
}

}  // namespace MDom
