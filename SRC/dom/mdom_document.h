// The document node: runs and records model operations, delivers their
// events to observers, suspends both during batch changes and runs posted
// functors once no operation is under way.
#ifndef MDOM_DOCUMENT_H
#define MDOM_DOCUMENT_H

#include "dom/mdom_node.h"
#include "mut/mut_undo.h"

#include <deque>
#include <exception>
#include <vector>

namespace MDom {

// Connects code that changes a document with code that watches it. An event is built on the stack
// and passed to Document::fireEvent, which hands it to the IDocObserver entries registered for its
// token or for all events. Events only borrow the pointers they carry, whereas functors and
// operations given to the document become its own to delete. Batches and operations are tracked by
// counters, so both can nest, and a beginBatchChanges needs its matching endBatchChanges before
// events flow again.
class Range;
class RangeList;
class ModelOperation;

// The event classes named after these tokens pass the matching one to their base, so a receiver
// can tell from type() which class to cast to.
extern Mut::Token const tok_BeforeReplaceChildren;
extern Mut::Token const tok_AfterReplaceChildren;
extern Mut::Token const tok_BeforeReplaceText;
extern Mut::Token const tok_AfterReplaceText;
extern Mut::Token const tok_BeforeSetAttribute;
extern Mut::Token const tok_AfterSetAttribute;
extern Mut::Token const tok_BeforeRemoveAttribute;
extern Mut::Token const tok_AfterRemoveAttribute;
extern Mut::Token const tok_BeforeSelectionChange;
extern Mut::Token const tok_AfterSelectionChange;
extern Mut::Token const tok_BeforeDeselect;

// Events live on the stack of the code that fires them.
class DomEvent {
public:
    DomEvent(Node* target, Mut::Token type) : mTarget(target), mType(type) {}
    virtual ~DomEvent() = default;
    // When this turns true, fireEvent stops the delivery to the remaining observers.
    virtual bool canceled() const { return false; }

    Node* target() const { return mTarget; }
    Mut::Token type() const { return mType; }

private:
    // Not counted: an observer that wants the node after onEvent returns must take its own
    // reference.
    Node* mTarget;
    Mut::Token mType;
};

class BeforeReplaceChildrenEvent : public DomEvent {
public:
    // Here newNodes comes before count, the reverse of replaceChildren(first, count, newNodes).
    BeforeReplaceChildrenEvent(Node* parent, Node* first, Node* newNodes, unsigned count)
        : DomEvent(parent, tok_BeforeReplaceChildren),
          mFirst(first),
          mNewNodes(newNodes),
          mCount(count)
    {}
    // The first child replaced (null: the end of the list).
    Node* first() const { return mFirst; }
    // Head of a chain linked through nextSibling, not a single node.
    Node* newNodes() const { return mNewNodes; }
    unsigned count() const { return mCount; }

private:
    Node* mFirst;
    Node* mNewNodes;
    unsigned mCount;
};

class AfterReplaceChildrenEvent : public DomEvent {
public:
    // Carries no details of the change; a receiver that needs them must note them from the event
    // before it.
    explicit AfterReplaceChildrenEvent(Node* parent) : DomEvent(parent, tok_AfterReplaceChildren) {}
};

class DomTextEvent : public DomEvent {
public:
    // Offset and count are in bytes of the text's data, not in characters, as Text measures its
    // length with strlen.
    DomTextEvent(Text* target, Mut::Token type, unsigned offset = 0, unsigned count = 0,
                 char const* text = nullptr)
        : DomEvent(target, type),
          mOffset(offset),
          mCount(count),
          mText(text)
    {}
    unsigned offset() const { return mOffset; }
    unsigned count() const { return mCount; }
    char const* text() const { return mText; }

private:
    unsigned mOffset;
    unsigned mCount;
    char const* mText;
};

class BeforeReplaceTextEvent : public DomTextEvent {
public:
    BeforeReplaceTextEvent(Text* target, unsigned offset, unsigned count, char const* text)
        : DomTextEvent(target, tok_BeforeReplaceText, offset, count, text)
    {}
};

class AfterReplaceTextEvent : public DomTextEvent {
public:
    // Offset and count stay 0 and text stays null here, so they say nothing about the edit that
    // was made.
    explicit AfterReplaceTextEvent(Text* target) : DomTextEvent(target, tok_AfterReplaceText) {}
};

class DomAttributeEvent : public DomEvent {
public:
    DomAttributeEvent(Element* target, Mut::Token type, Mut::Token name,
                      Mut::Variant const* value = nullptr)
        : DomEvent(target, type),
          mName(name),
          mValue(value)
    {}
    Mut::Token name() const { return mName; }
    // The value about to be stored (BeforeSetAttribute only), else null.
    Mut::Variant const* value() const { return mValue; }

private:
    Mut::Token mName;
    Mut::Variant const* mValue;
};

class BeforeSetAttributeEvent : public DomAttributeEvent {
public:
    // Keeps the address of value, so the variant must live at least as long as the event.
    BeforeSetAttributeEvent(Element* e, Mut::Token name, Mut::Variant const& value)
        : DomAttributeEvent(e, tok_BeforeSetAttribute, name, &value)
    {}
};

class AfterSetAttributeEvent : public DomAttributeEvent {
public:
    AfterSetAttributeEvent(Element* e, Mut::Token name)
        : DomAttributeEvent(e, tok_AfterSetAttribute, name)
    {}
};

class BeforeRemoveAttributeEvent : public DomAttributeEvent {
public:
    BeforeRemoveAttributeEvent(Element* e, Mut::Token name)
        : DomAttributeEvent(e, tok_BeforeRemoveAttribute, name)
    {}
};

class AfterRemoveAttributeEvent : public DomAttributeEvent {
public:
    AfterRemoveAttributeEvent(Element* e, Mut::Token name)
        : DomAttributeEvent(e, tok_AfterRemoveAttribute, name)
    {}
};

// An event about a range; canceled once the range is detached.
class DomRangeEvent : public DomEvent {
public:
    DomRangeEvent(Range* range, Mut::Token type);
    bool canceled() const override;
    Range* range() const;
};

class BeforeSelectionChangeEvent : public DomRangeEvent {
public:
    // The boundary points travel in the event itself, as container and offset for the start and
    // then for the end, so a receiver need not take them from the range.
    BeforeSelectionChangeEvent(Range* r, Node* sc, unsigned so, Node* ec, unsigned eo)
        : DomRangeEvent(r, tok_BeforeSelectionChange),
          mStart(sc),
          mEnd(ec),
          mStartOffset(so),
          mEndOffset(eo)
    {}
    Node* startContainer() const { return mStart; }
    unsigned startOffset() const { return mStartOffset; }
    Node* endContainer() const { return mEnd; }
    unsigned endOffset() const { return mEndOffset; }

private:
    Node* mStart;
    Node* mEnd;
    unsigned mStartOffset;
    unsigned mEndOffset;
};

class AfterSelectionChangeEvent : public DomRangeEvent {
public:
    explicit AfterSelectionChangeEvent(Range* r) : DomRangeEvent(r, tok_AfterSelectionChange) {}
};

class BeforeDeselectEvent : public DomRangeEvent {
public:
    explicit BeforeDeselectEvent(Range* r) : DomRangeEvent(r, tok_BeforeDeselect) {}
};

// The document's table keeps plain pointers, so an observer must be removed before it dies unless
// unObserve has already told it that its registrations are gone.
class IDocObserver {
public:
    virtual ~IDocObserver() = default;
    // The registration for type (null: all events) was dropped.
    virtual void unObserve(Mut::Token type) = 0;
    // Called for each table entry, not for each observer: one registered for two types, as the
    // range list is, gets two calls for one batch. The same goes for afterBatchChanges.
    virtual void beforeBatchChanges() = 0;
    virtual void afterBatchChanges() = 0;
    virtual void onEvent(DomEvent& event) = 0;
};

// Belongs to the document once posted. It is deleted after its one run, or without a run if
// tearDown comes first.
class Functor {
public:
    virtual ~Functor() = default;
    virtual void operator()() = 0;
};

class Document : public InnerNode {
public:
    Document();
    ~Document() override;

    // A document cannot be cloned, so callers must expect null.
    Node* cloneNode(bool) override { return nullptr; }
    int nodeType() const override { return DOCUMENT_NODE; }
    Mut::Token nodeName() const override;
    // The declaration line, the document element, a line feed.
    std::ostream& putXml(std::ostream& os) override;

    virtual char const* nodeValue() const { return nullptr; }
    virtual void setNodeValue(char const*) {}
    virtual bool hasAttributes() const { return false; }
    virtual Element* createElement(Mut::Token tag) = 0;
    // Forwards to the virtual overload with a null token, which stands for all events, so an
    // override of that one sees these registrations too.
    virtual void addObserver(IDocObserver* obs) { addObserver(obs, Mut::Token()); }
    virtual void addObserver(IDocObserver* obs, Mut::Token type);
    virtual void removeObserver(IDocObserver* obs);
    virtual void removeObserver(IDocObserver* obs, Mut::Token type);
    virtual void beginBatchChanges();
    virtual void endBatchChanges();
    virtual void postFunction(Functor* f);
    // Silences the document for good and breaks its reference cycles.
    virtual void tearDown();
    virtual void fireEvent(DomEvent& event);

    Element* documentElement() const;
    Text* createTextNode(char const* text);
    DocumentFragment* createDocumentFragment();

    // Null after tearDown.
    Range* createRange(bool selected);
    Range* firstSelectedRange() const;
    // Throws DomException 8 for null, 4 for a range of another document.
    Range* nextSelectedRange(Range* r) const;
    void deselectRanges();

    void doModelOperation(ModelOperation* op);
    void executePostedFunctions();

    // A limit set while a batch is open is lost, because endBatchChanges puts the saved one back.
    void maxUndoTasks(unsigned n) { mUndo.maxTasks(n); }
    void clearUndoStack() { mUndo.clear(); }
    bool canUndo() const { return mUndo.doneTasks() > 0; }
    // With 3 tasks on the stack and 2 of them done, both undo and redo are possible; with 3 done
    // only undo is.
    bool canRedo() const { return mUndo.doneTasks() < mUndo.taskCount(); }
    void undo();
    void redo();
    Mut::UndoStack& newUndoTask();

    uint32_t batchDepth() const { return mBatchDepth; }
    uint32_t operationDepth() const { return mOperationDepth; }
    RangeList* rangeList() const { return mRangeList; }

private:
    // A null observer marks a free slot; a null type beside an observer means all events.
    struct Entry {
        Mut::Token type;
        IDocObserver* observer;
    };
    class DepthGuard;

    void collectRanges();

    Mut::UndoStack mUndo;
    std::vector<Entry> mObservers;
    // Owned raw pointers, run in the order they were posted.
    std::deque<Functor*> mPosted;
    Mut::Ref<RangeList> mRangeList;
    uint32_t mBatchDepth = 0;
    // Means something only while mBatchDepth is above 0.
    uint32_t mSavedMaxTasks = 0;
    // While this is above 0, postFunction queues instead of running.
    uint32_t mOperationDepth = 0;
    // While undo or redo runs a task, an observer's exception waits here
    // until the whole task is done.
    bool mDeferErrors = false;
    std::exception_ptr mDeferred;
};

}  // namespace MDom

#endif
