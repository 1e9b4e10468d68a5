/*
 * Checks how ranges follow changes of the tree they point into. A range is a start and an end,
 * each a container node with an offset, and where prints both as "R:1-R:2". The tests set
 * boundaries, edit the tree and compare the moved boundaries, the events seen by observers, or the
 * error codes. Ranges created with true take part in selection and announce their changes; those
 * created with false move without such events. Further tests cover refused edits, batches,
 * teardown and the dropping of ranges that nobody holds.
 */
#include "dom_fixture.h"

using namespace DomTest;
using MDom::DomException;
using MDom::Node;
using MDom::Range;
using MDom::RangeException;

namespace {

class Ranges : public DomFixture {
protected:
    // A selected range over node, with obs observing the document.
    Range* observedSelection(Node* node)
    {
        // The observer is added after the range is set, so its log starts without the events of
        // the selecting itself.
        Range* sel = doc->createRange(true);
        sel->selectNode(node);
        doc->addObserver(&obs);
        return sel;
    }
};

// Like domCode, but for a named exception type. DomException and RangeException both use small
// numbers such as 1, so the caller says which it expects; another type escapes and fails the test.
template <class E, class F>
int code(F f)
{
    try {
        f();
    } catch (E const& e) {
        return e.code;
    }
    return 0;
}

// Needs an attached range, as the containers are dereferenced and a detached range may have null
// ones.
std::string where(Range* r)
{
    return std::string(r->startContainer()->nodeName().text()) + ":" + std::to_string(r->startOffset()) + "-" +
           r->endContainer()->nodeName().text() + ":" + std::to_string(r->endOffset());
}

} // namespace

TEST_F(Ranges, TextReplacementMovesBoundaries)
{
    Mut::Ref<MDom::Text> t = doc->createTextNode("abcdefgh");
    root->appendChild(t);
    Mut::Ref<Range> r6 = doc->createRange(false);
    Mut::Ref<Range> r3 = doc->createRange(false);
    Mut::Ref<Range> r2 = doc->createRange(false);
    // The end is set before the start because a start beyond the end is refused.
    r6->setEnd(t, 6);
    r6->setStart(t, 6);
    r3->setEnd(t, 3);
    r3->setStart(t, 3);
    r2->setEnd(t, 2);
    r2->setStart(t, 2);
    // Two characters from offset 2 give way to five. A boundary behind them shifts by 3, so 6
    // becomes 9; one inside them, 3, falls back to 2; one at the start, 2, stays.
    t->replaceData(2, 2, "vwxyz");
    EXPECT_EQ(r6->startOffset(), 9u);
    EXPECT_EQ(r6->endOffset(), 9u);
    EXPECT_EQ(r3->startOffset(), 2u);
    EXPECT_EQ(r2->startOffset(), 2u);
}

TEST_F(Ranges, RemovingASelectedNodeAnnouncesTheSelectionFirst)
{
    add(root, "A");
    Node* b = add(root, "B");
    add(root, "C");
    Range* sel = doc->createRange(true);
    sel->selectNode(b);
    EXPECT_EQ(where(sel), "R:1-R:2");
    doc->addObserver(&obs);
    root->removeChild(b);
    // The range list, registered first, moves the range before others hear of it.
    std::vector<std::string> want = {"BeforeSelectionChange #range", "AfterSelectionChange #range",
                                     "BeforeReplaceChildren R", "AfterReplaceChildren R"};
    EXPECT_EQ(obs.log, want);
    // With its node gone the range collapses to the gap at offset 1, and it still counts as
    // selected.
    EXPECT_EQ(where(sel), "R:1-R:1");
    EXPECT_EQ(doc->firstSelectedRange(), sel);
    EXPECT_EQ(doc->nextSelectedRange(sel), nullptr);
}

TEST_F(Ranges, InsertionsBeforeAndAtTheSelection)
{
    add(root, "A");
    Node* b = add(root, "B");
    Mut::Ref<Range> r = doc->createRange(false);
    r->selectNode(b);
    auto pair = [&] {
        Mut::Ref<MDom::DocumentFragment> f = doc->createDocumentFragment();
        add(f, "x");
        add(f, "y");
        return f;
    };
    root->insertBefore(pair(), root->firstChild());
    // Two nodes went in at offset 0, before the range, so both ends shift: 1-2 becomes 3-4.
    EXPECT_EQ(where(r), "R:3-R:4");
    root->insertBefore(pair(), b);
    // B now sits at index 3, exactly the range's start. An insertion at the start leaves it at 3
    // and moves only the end, from 4 to 6, so the new nodes fall inside the range.
    EXPECT_EQ(where(r), "R:3-R:6");
}

TEST_F(Ranges, RemovedSubtreesCollapseTheirRanges)
{
    TestElement* a = add(root, "A");
    TestElement* b = add(root, "B");
    Node* deep = add(add(a, "A1"), "A2");
    Node* later = add(b, "B1");
    Mut::Ref<Range> inside = doc->createRange(false);
    inside->selectNode(deep);
    Mut::Ref<Range> beyond = doc->createRange(false);
    beyond->selectNodeContents(later);
    root->removeChild(a);
    // Both boundaries lay two levels below A and move up to the place in root where A was, offset
    // 0.
    EXPECT_EQ(where(inside), "R:0-R:0");
    EXPECT_EQ(where(beyond), "B1:0-B1:0");
}

TEST_F(Ranges, GarbageCollectionKeepsHeldAndSelectedRanges)
{
    Range* loose = doc->createRange(false);
    Mut::Ref<Range> held = doc->createRange(false);
    Range* sel = doc->createRange(true);
    EXPECT_EQ(doc->rangeList()->items(), 3u);
    (void)loose;
    add(root, "A");
    // The edit triggers the collection. loose has neither a Ref nor a selection, so it goes and
    // its pointer must not be used again.
    EXPECT_EQ(doc->rangeList()->items(), 2u);
    EXPECT_EQ(doc->rangeList()->firstChild(), held.get());
    EXPECT_EQ(doc->firstSelectedRange(), sel);
    // Without the selection nothing holds sel, so the next edit drops it and only held remains.
    sel->deselect();
    add(root, "B");
    EXPECT_EQ(doc->rangeList()->items(), 1u);
}

TEST_F(Ranges, BoundaryErrorsChangeNothing)
{
    Node* a = add(root, "A");
    add(root, "B");
    Mut::Ref<Range> r = doc->createRange(false);
    r->setEnd(root, 1);
    r->setStart(root, 1);
    // Start 2 would lie behind end 1. The range refuses and keeps both old boundaries instead of
    // dragging the end along.
    EXPECT_EQ(code<RangeException>([&] { r->setStart(root, 2); }), 1);
    EXPECT_EQ(where(r), "R:1-R:1");
    EXPECT_EQ(code<RangeException>([&] { r->setEnd(root, 0); }), 1);
    // Root has two children, so the largest valid offset is 2. An offset of 3 is a DomException,
    // although its code is also 1.
    EXPECT_EQ(code<DomException>([&] { r->setStart(root, root->items() + 1); }), 1);
    Mut::Ref<TestDocument> doc2 = new TestDocument;
    Mut::Ref<TestElement> alien = doc2->element("X");
    EXPECT_EQ(code<DomException>([&] { r->setStart(alien, 0); }), 4);
    EXPECT_EQ(code<DomException>([&] { doc->nextSelectedRange(nullptr); }), 8);
    // Boundaries next to a parentless node or in another tree.
    Mut::Ref<TestElement> loose = doc->element("L");
    EXPECT_EQ(code<RangeException>([&] { r->setStartBefore(loose); }), 2);
    EXPECT_EQ(code<RangeException>([&] { r->setEndAfter(loose); }), 2);
    EXPECT_EQ(code<RangeException>([&] { r->selectNode(loose); }), 2);
    // The element belongs to the same document but to no common tree, so the two ends could not be
    // ordered.
    EXPECT_EQ(code<RangeException>([&] { r->setEnd(loose, 0); }), 2);
    EXPECT_EQ(code<RangeException>([&] { Range::comparePoints(a, 0, loose, 0); }), 2);
    EXPECT_EQ(where(r), "R:1-R:1");
    r->detach();
    // After detach even reading fails with code 11, the DOM's invalid-state error, and so does a
    // second detach.
    EXPECT_EQ(code<DomException>([&] { r->collapsed(); }), 11);
    EXPECT_EQ(code<DomException>([&] { r->detach(); }), 11);
    EXPECT_EQ(code<DomException>([&] { r->setStart(root, 0); }), 11);
    EXPECT_STREQ(RangeException(1).causeName(), "BAD_BOUNDARYPOINTS_ERR");
    EXPECT_STREQ(RangeException(2).causeName(), "INVALID_NODE_TYPE_ERR");
    EXPECT_STREQ(RangeException(3).causeName(), "<<invalid>>");
    doc2->tearDown();
}

TEST_F(Ranges, ComparisonsAndClones)
{
    TestElement* a = add(root, "A");
    Node* a1 = add(a, "A1");
    Node* b = add(root, "B");
    EXPECT_EQ(Range::comparePoints(root, 0, a1, 0), -1);
    // Offset 1 in root lies behind A and so behind everything in it, while offset 0 lies before
    // it.
    EXPECT_EQ(Range::comparePoints(root, 1, a1, 0), 1);
    EXPECT_EQ(Range::comparePoints(a1, 0, root, 1), -1);
    EXPECT_EQ(Range::comparePoints(a1, 0, b, 0), -1);
    EXPECT_EQ(Range::comparePoints(b, 0, a1, 0), 1);
    Mut::Ref<Range> r = doc->createRange(false);
    r->selectNode(b);
    EXPECT_EQ(r->compareBoundaryPoints(Range::START_TO_START, r), 0);
    // Set against itself, r runs from R:1 to R:2, so a start compared with an end gives -1 and the
    // reverse gives 1.
    EXPECT_EQ(r->compareBoundaryPoints(Range::START_TO_END, r), -1);
    EXPECT_EQ(r->compareBoundaryPoints(Range::END_TO_START, r), 1);
    // An unknown comparison kind yields 0 and does not throw.
    EXPECT_EQ(r->compareBoundaryPoints(7, r), 0);
    EXPECT_EQ(r->commonAncestorContainer(), root.get());
    Mut::Ref<Range> c = r->cloneRange(false);
    EXPECT_EQ(where(c), where(r));
    // The argument false collapses to the end, R:2; the start moves there.
    c->collapse(false);
    EXPECT_EQ(where(c), "R:2-R:2");
    EXPECT_TRUE(c->collapsed());
}

// An observer that refuses a change by throwing in its "Before" event: the
// ranges, which moved first, move back with the tree left as it was.
TEST_F(Ranges, ARefusedChangeLeavesTheRangesWhereTheyWere)
{
    add(root, "A");
    Node* b = add(root, "B");
    Mut::Ref<MDom::Text> t = doc->createTextNode("abcdef");
    b->appendChild(t);
    Range* sel = doc->createRange(true);
    sel->setEnd(root, 2);
    sel->setStart(root, 1);
    Mut::Ref<Range> inText = doc->createRange(false);
    inText->setEnd(t, 5);
    inText->setStart(t, 4);
    doc->addObserver(&obs);
    bool refuse = true;
    obs.onEventHook = [&](MDom::DomEvent& e) {
        // Throws only for tree and text changes, so the selection's own events still pass while
        // the ranges move and move back.
        if (refuse && (e.type() == MDom::tok_BeforeReplaceChildren || e.type() == MDom::tok_BeforeReplaceText))
            throw std::runtime_error("refused");
    };
    Mut::Ref<Node> c = doc->createElement(tok("C"));
    EXPECT_THROW(root->insertBefore(c, root->firstChild()), std::runtime_error);
    // The insertion before A would have made this R:2-R:3, as the allowed one below does.
    EXPECT_EQ(where(sel), "R:1-R:2");
    EXPECT_THROW(root->removeChild(b), std::runtime_error);
    EXPECT_EQ(where(sel), "R:1-R:2");
    EXPECT_THROW(t->replaceData(0, 3, "xyzxyz"), std::runtime_error);
    EXPECT_EQ(xml(root), "<R><A></A><B>abcdef</B></R>");
    EXPECT_EQ(inText->startOffset(), 4u);
    EXPECT_EQ(inText->endOffset(), 5u);

    // Allowed, the same changes move the ranges as before.
    refuse = false;
    root->insertBefore(c, root->firstChild());
    EXPECT_EQ(where(sel), "R:2-R:3");
    t->replaceData(0, 3, "xyzxyz");
    // Three characters became six ahead of the range, so its start goes from 4 to 4 - 3 + 6 = 7.
    EXPECT_EQ(inText->startOffset(), 7u);
    doc->removeObserver(&obs);
}

TEST_F(Ranges, DetachingCancelsTheEventForLaterObservers)
{
    Node* a = add(root, "A");
    Range* sel = doc->createRange(true);
    doc->addObserver(&obs, MDom::tok_BeforeDeselect);
    doc->addObserver(&obs2, MDom::tok_BeforeDeselect);
    // Keeps the range alive while the hook detaches it in the middle of its own deselect.
    Mut::Ref<Range> keep = sel;
    obs.onEventHook = [&](MDom::DomEvent&) { sel->detachSilent(); };
    sel->selectNode(a);
    sel->deselect();
    EXPECT_EQ(obs.log.size(), 1u);
    // obs2 registered later for the same event and hears nothing, since the range was detached
    // before its turn.
    EXPECT_TRUE(obs2.log.empty());
}

TEST_F(Ranges, BatchesCollapseRangesSilently)
{
    Node* a = add(root, "A");
    Range* sel = observedSelection(a);
    doc->beginBatchChanges();
    Mut::Ref<Range> during = doc->createRange(false);
    // A range created inside a batch starts out suspended, like those that existed before it.
    EXPECT_TRUE(during->suspended());
    add(root, "B");
    root->removeChild(a);
    doc->endBatchChanges();
    EXPECT_EQ(obs.log, (std::vector<std::string>{"beforeBatch", "afterBatch"}));
    // The batch does not track single edits. It puts the range at the start of the document, even
    // though B is still in the tree.
    EXPECT_EQ(where(sel), "#document:0-#document:0");
    EXPECT_FALSE(sel->suspended());
    EXPECT_FALSE(during->suspended());
}

TEST_F(Ranges, TearDownWithASelectedRangeFiresNoDeselect)
{
    observedSelection(add(root, "A"));
    doc->tearDown();
    // obs listens to all event types here, so a deselect event would have been logged between
    // these two.
    EXPECT_EQ(obs.log, (std::vector<std::string>{"beforeBatch", "unObserve *"}));
    EXPECT_EQ(doc->firstSelectedRange(), nullptr);
}
