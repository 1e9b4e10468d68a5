// Ranges: pairs of boundary points that follow the changes of their
// document. The selected ranges of a document are its selection.
#ifndef MDOM_RANGE_H
#define MDOM_RANGE_H

#include "dom/mdom_document.h"

#include <vector>

namespace MDom {

// Code 1 "BAD_BOUNDARYPOINTS_ERR", 2 "INVALID_NODE_TYPE_ERR".
class RangeException : public std::exception {
public:
    explicit RangeException(int32_t c) : code(c) {}
    char const* causeName() const;

    int32_t code;
};

class Range : public AtomicNode, public IDocObserver {
public:
    enum How { START_TO_START = 0, START_TO_END = 1, END_TO_END = 2, END_TO_START = 3 };

    Range(Document* doc, bool suspended, bool selected);
    ~Range() override;

    Node* cloneNode(bool deep) override;
    int nodeType() const override { return RANGE_NODE; }
    Mut::Token nodeName() const override;
    unsigned items() const override { return 0; }
    std::ostream& putXml(std::ostream& os) override { return os; }

    virtual void detach();
    void unObserve(Mut::Token type) override;
    void beforeBatchChanges() override;
    void afterBatchChanges() override;
    void onEvent(DomEvent& event) override;
    virtual void deselect();

    void setStart(Node* n, unsigned offset);
    void setEnd(Node* n, unsigned offset);
    void setStartBefore(Node* n);
    void setStartAfter(Node* n);
    void setEndBefore(Node* n);
    void setEndAfter(Node* n);
    void selectNode(Node* n);
    void selectNodeContents(Node* n);
    void collapse(bool toStart);
    bool collapsed() const;
    Node* commonAncestorContainer() const;
    int compareBoundaryPoints(int how, Range* other) const;
    Range* cloneRange(bool selected) const;
    void detachSilent();

    // -1, 0, 1 as point a lies before, at, after point b. RangeException 2
    // when they lie in different trees.
    static int comparePoints(Node* a, unsigned aOffset, Node* b, unsigned bOffset);
    // Moves the boundaries, announcing it when selected.
    void change(Node* start, unsigned startOffset, Node* end, unsigned endOffset);

    Node* startContainer() const { return mStart; }
    unsigned startOffset() const { return mStartOffset; }
    Node* endContainer() const { return mEnd; }
    unsigned endOffset() const { return mEndOffset; }
    bool detached() const { return flags() & DETACHED; }
    bool selected() const { return flags() & SELECTED; }
    bool suspended() const { return flags() & SUSPENDED; }

private:
    enum : uint16_t { DETACHED = 1u << 1, SELECTED = 1u << 2, SUSPENDED = 1u << 3 };

    void checkAttached() const;
    void checkNode(Node* n) const;
    void setBoundaries(Node* start, unsigned so, Node* end, unsigned eo);
    void childrenReplaced(BeforeReplaceChildrenEvent& e);
    void textReplaced(BeforeReplaceTextEvent& e);

    Node* mStart = nullptr;  // counted
    Node* mEnd = nullptr;    // counted
    uint32_t mStartOffset = 0;
    uint32_t mEndOffset = 0;
};

// The ranges of a document, as its children in order of creation.
class RangeList : public InnerNode, public IDocObserver {
public:
    explicit RangeList(Document* doc) : InnerNode(doc) {}
    ~RangeList() override;

    Node* cloneNode(bool) override { return nullptr; }
    int nodeType() const override { return RANGE_LIST_NODE; }
    Mut::Token nodeName() const override;
    std::ostream& putXml(std::ostream& os) override { return os; }

    // Drops every range that nobody else holds.
    void collectGarbage();

    // The boundaries of the live ranges, for restore().
    struct Bounds {
        Mut::Ref<Range> range;
        Mut::Ref<Node> start;
        Mut::Ref<Node> end;
        unsigned startOffset;
        unsigned endOffset;
    };
    std::vector<Bounds> bounds();
    // Moves the ranges that moved since bounds() back, where their old
    // points still lie in the tree: a change refused by an observer of its
    // "Before" event leaves the ranges where they were.
    void restore(std::vector<Bounds> const& saved);

    void unObserve(Mut::Token type) override;
    void beforeBatchChanges() override;
    void afterBatchChanges() override;
    void onEvent(DomEvent& event) override;

private:
    template <class F>
    void forEach(F f);
};

}  // namespace MDom

#endif
