/*
 * Drives a small document through edits and checks the services around them: observer
 * registration, batches, posted functors, undo tasks and teardown. Edits below root run as
 * operations that send events to LogObserver, and the tests compare its string log and the tree
 * printed by xml. The functors and the failing operation defined first report through a log or a
 * counter when they run or die. Operations gather in one undo task until newUndoTask starts the
 * next, so the place of that call decides how much one undo takes back.
 */
#include "dom_fixture.h"

#include <algorithm>

using namespace DomTest;
using MDom::Node;

namespace {

class Document : public DomFixture {};

// Keeps the log by reference, so the log must outlive the functor, which may run well after it was
// posted.
struct Call : MDom::Functor {
    Call(std::vector<std::string>& log, std::string text) : mLog(log), mText(std::move(text)) {}
    void operator()() override { mLog.push_back(mText); }
    std::vector<std::string>& mLog;
    std::string mText;
};

// Asks canUndo when it runs, not when it is posted, so the logged word tells whether the operation
// had reached the undo stack by then.
struct CheckRecorded : MDom::Functor {
    CheckRecorded(std::vector<std::string>& log, MDom::Document* doc) : mLog(log), mDoc(doc) {}
    void operator()() override { mLog.push_back(mDoc->canUndo() ? "recorded" : "not yet"); }
    std::vector<std::string>& mLog;
    MDom::Document* mDoc;
};

// The destructor counts, so a test can see that an operation whose doit threw is still freed.
struct Throwing : MDom::ModelOperation {
    using ModelOperation::ModelOperation;
    void doit() override { throw std::runtime_error("doit"); }
    void undo() override {}
    static int deleted;
    ~Throwing() override { ++deleted; }
};
int Throwing::deleted = 0;

} // namespace

TEST_F(Document, ObserversInRegistrationOrderWithBlankEntriesReused)
{
    // Local to the test and so gone before the fixture's TearDown; it has to be removed from the
    // document before the test ends.
    LogObserver attrOnly("attr:");
    doc->addObserver(&obs);
    doc->addObserver(&attrOnly, MDom::tok_AfterSetAttribute);
    doc->addObserver(&obs2);
    std::vector<std::string> order;
    obs.onEventHook = [&](MDom::DomEvent&) { order.push_back("1"); };
    obs2.onEventHook = [&](MDom::DomEvent&) { order.push_back("2"); };

    add(root, "A");
    EXPECT_TRUE(attrOnly.log.empty());
    // One insertion fires a Before and an After event, and each goes to both observers in turn: 1,
    // 2, then 1, 2 again.
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "1", "2"}));

    // obs leaves and comes back: its blank entry keeps it first.
    doc->removeObserver(&obs);
    // Removal without a type hands unObserve a null token, which LogObserver prints as "*".
    EXPECT_EQ(obs.log.back(), "unObserve *");
    doc->addObserver(&obs);
    order.clear();
    root->setAttribute(tok("x"), Mut::LongVariant(1));
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "1", "2"}));
    EXPECT_EQ(attrOnly.log, (std::vector<std::string>{"attr:AfterSetAttribute R"}));

    doc->removeObserver(&attrOnly, MDom::tok_BeforeSetAttribute); // not registered so
    EXPECT_EQ(attrOnly.log.size(), 1u);
    doc->removeObserver(&attrOnly, MDom::tok_AfterSetAttribute);
    EXPECT_EQ(attrOnly.log.back(), "unObserve AfterSetAttribute");
    doc->removeObserver(&obs2);
}

TEST_F(Document, BatchesAreSilentUnrecordedAndNestOnce)
{
    doc->addObserver(&obs);
    add(root, "A");
    EXPECT_TRUE(doc->canUndo());
    obs.log.clear();
    doc->beginBatchChanges();
    doc->beginBatchChanges();
    add(root, "B");
    doc->endBatchChanges();
    add(root, "C");
    // The inner end does not close the batch: C is still inserted silently, and the second begin
    // logged nothing.
    EXPECT_EQ(obs.log, (std::vector<std::string>{"beforeBatch"}));
    doc->endBatchChanges();
    doc->endBatchChanges(); // unbalanced: ignored
    EXPECT_EQ(obs.log, (std::vector<std::string>{"beforeBatch", "afterBatch"}));
    // The insertion of A was undoable before the batch, so the batch also drops the older undo
    // history.
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(root->items(), 3u);
    add(root, "D");
    EXPECT_TRUE(doc->canUndo());
    // Two batch calls plus the Before and After events of D.
    EXPECT_EQ(obs.log.size(), 4u);
}

TEST_F(Document, FunctorPostedFromAnEventRunsAfterTheOperationIsRecorded)
{
    std::vector<std::string> log;
    doc->addObserver(&obs, MDom::tok_AfterReplaceChildren);
    obs.onEventHook = [&](MDom::DomEvent&) {
        doc->postFunction(new CheckRecorded(log, doc));
        log.push_back("event");
    };
    // With the stack empty, canUndo can turn true only through the insertion of A. Older tasks on
    // it would make the functor log "recorded" whatever the order.
    doc->clearUndoStack();
    add(root, "A");
    EXPECT_EQ(log, (std::vector<std::string>{"event", "recorded"}));
    // No operation is running here, so the functor runs before postFunction returns.
    doc->postFunction(new Call(log, "at once"));
    EXPECT_EQ(log.back(), "at once");
    doc->postFunction(nullptr);
}

TEST_F(Document, ThrowingDoitRestoresTheDepthAndLaterFunctorsRun)
{
    std::vector<std::string> log;
    Throwing::deleted = 0;
    doc->addObserver(&obs, MDom::tok_AfterReplaceChildren);
    obs.onEventHook = [&](MDom::DomEvent&) {
        doc->postFunction(new Call(log, "queued"));
        throw std::runtime_error("observer");
    };
    EXPECT_THROW(add(root, "A"), std::runtime_error);
    EXPECT_EQ(doc->operationDepth(), 0u);
    // The functor posted before the throw has not run; it stays queued past the failed operation.
    EXPECT_TRUE(log.empty());
    obs.onEventHook = nullptr;

    EXPECT_THROW(doc->doModelOperation(new Throwing(doc)), std::runtime_error);
    EXPECT_EQ(Throwing::deleted, 1);
    EXPECT_EQ(doc->operationDepth(), 0u);
    add(root, "B");
    // By the end of the next operation that succeeds, the leftover functor has run, and just once.
    EXPECT_EQ(log, (std::vector<std::string>{"queued"}));
    doc->postFunction(new Call(log, "runs"));
    EXPECT_EQ(log, (std::vector<std::string>{"queued", "runs"}));
}

TEST_F(Document, UndoOfAThreeOperationTaskFiresLastFirst)
{
    TestElement* a = add(root, "A");
    doc->addObserver(&obs);
    doc->newUndoTask();
    a->setAttribute(tok("x"), Mut::LongVariant(1));
    add(root, "B");
    a->appendChild(doc->createTextNode("t"));
    obs.log.clear();
    doc->undo();
    // Undo goes backwards: the text leaves A, B leaves R, then x goes. As x did not exist before
    // the task, undoing its setting is a removal and fires the remove events.
    std::vector<std::string> want = {"BeforeReplaceChildren A", "AfterReplaceChildren A",
                                     "BeforeReplaceChildren R", "AfterReplaceChildren R",
                                     "BeforeRemoveAttribute A", "AfterRemoveAttribute A"};
    EXPECT_EQ(obs.log, want);
    EXPECT_TRUE(doc->canRedo());
    EXPECT_EQ(xml(root), "<R><A></A></R>");
}

TEST_F(Document, UndoLimitsAndClearing)
{
    doc->maxUndoTasks(2);
    for (char const* n : {"A", "B", "C"}) {
        doc->newUndoTask();
        add(root, n);
    }
    doc->undo();
    doc->undo();
    EXPECT_FALSE(doc->canUndo());
    // Three tasks against a limit of 2: the one that added A was dropped, so two undos take out C
    // and B and A stays.
    EXPECT_EQ(xml(root), "<R><A></A></R>");
    doc->clearUndoStack();
    EXPECT_FALSE(doc->canRedo());
}

TEST_F(Document, TearDownDropsObserversAndQueuedFunctors)
{
    doc->addObserver(&obs, MDom::tok_AfterSetAttribute);
    doc->tearDown();
    // The batch call arrives even though obs registered for a single event type.
    EXPECT_EQ(obs.log, (std::vector<std::string>{"beforeBatch", "unObserve AfterSetAttribute"}));
    EXPECT_EQ(doc->createRange(false), nullptr);
    doc->tearDown();
    EXPECT_EQ(obs.log.size(), 2u);
}

TEST_F(Document, DroppedWithoutTearDownWhileACallerHoldsARange)
{
    Mut::Ref<MDom::Range> kept;
    Mut::Ref<MDom::Range> selected;
    {
        // The only Ref to the document, so the document dies at the closing brace while both
        // ranges live on.
        Mut::Ref<TestDocument> d = new TestDocument;
        TestElement* r = d->element("R");
        d->appendChild(r);
        r->appendChild(d->element("A"));
        kept = d->createRange(false);
        kept->selectNode(r->firstChild());
        selected = d->createRange(true);
        selected->selectNodeContents(r);
    }
    EXPECT_EQ(kept->startContainer(), nullptr);
    EXPECT_EQ(selected->startContainer(), nullptr);
    EXPECT_FALSE(selected->selected());
    EXPECT_TRUE(kept->detached());
}

// An observer that throws after a change was made: the change stays
// recorded, so undo takes back exactly what happened.
TEST_F(Document, ChangeStaysUndoableWhenAnObserverThrowsAfterIt)
{
    TestElement* p = add(root, "P");
    TestElement* q = add(root, "Q");
    TestElement* a = add(p, "A");
    doc->clearUndoStack();
    Token const x = tok("x");
    a->setAttribute(x, Mut::LongVariant(1));
    doc->newUndoTask();
    Token armedFor;
    obs.onEventHook = [&](MDom::DomEvent& e) {
        // The move fires AfterReplaceChildren on P for the removal, then on Q for the insertion.
        // Skipping P makes the throw come once the node is already in Q. Disarming first makes it
        // a single shot, so the undos below run undisturbed.
        if (!armedFor.isNull() && e.type() == armedFor && e.target() != p) {
            armedFor = Token();
            throw std::runtime_error("observer");
        }
    };
    doc->addObserver(&obs);
    armedFor = MDom::tok_AfterReplaceChildren;
    EXPECT_THROW(q->appendChild(a), std::runtime_error);
    EXPECT_EQ(xml(root), "<R><P></P><Q><A x=\"1\"></A></Q></R>");
    doc->newUndoTask();
    armedFor = MDom::tok_AfterSetAttribute;
    EXPECT_THROW(a->setAttribute(x, Mut::LongVariant(2)), std::runtime_error);
    doc->newUndoTask();
    armedFor = MDom::tok_BeforeSetAttribute; // refused before the change: nothing to undo
    EXPECT_THROW(a->setAttribute(x, Mut::LongVariant(3)), std::runtime_error);
    EXPECT_EQ(xml(root), "<R><P></P><Q><A x=\"2\"></A></Q></R>");
    // The refused third task left nothing on the stack, so this undo takes x from 2 back to 1.
    doc->undo();
    EXPECT_EQ(xml(root), "<R><P></P><Q><A x=\"1\"></A></Q></R>");
    doc->undo();
    EXPECT_EQ(xml(root), "<R><P><A x=\"1\"></A></P><Q></Q></R>");
    EXPECT_EQ(a->parentNode(), p);
    doc->undo();
    EXPECT_EQ(xml(root), "<R><P><A></A></P><Q></Q></R>");
    EXPECT_FALSE(doc->canUndo());
    doc->redo();
    doc->redo();
    doc->redo();
    EXPECT_EQ(xml(root), "<R><P></P><Q><A x=\"2\"></A></Q></R>");
    // The hook refers to locals of this test, so obs is removed before they go out of scope.
    doc->removeObserver(&obs);
}

// An observer that throws while undo or redo runs a task of several
// operations: the task still runs whole, and the exception comes after.
TEST_F(Document, UndoRunsTheWholeTaskWhenAnObserverThrows)
{
    TestElement* p = add(root, "P");
    TestElement* q = add(root, "Q");
    TestElement* a = add(p, "A");
    doc->clearUndoStack();
    q->appendChild(a); // one task: out of P, into Q
    int throws = 0;
    obs.onEventHook = [&](MDom::DomEvent& e) {
        if (throws > 0 && e.type() == MDom::tok_AfterReplaceChildren) {
            --throws;
            throw std::runtime_error("observer");
        }
    };
    LogObserver later("later:");
    doc->addObserver(&obs);
    doc->addObserver(&later);
    // Undo fires the After event twice, for Q losing A and for P getting it back. Both throw, yet
    // the caller sees one exception and the tree is fully restored.
    throws = 2;
    EXPECT_THROW(doc->undo(), std::runtime_error);
    EXPECT_EQ(xml(root), "<R><P><A></A></P><Q></Q></R>");
    // A throw from obs does not keep the event from observers registered after it.
    EXPECT_EQ(std::count(later.log.begin(), later.log.end(), "later:AfterReplaceChildren P"), 1);
    // The first After event of the redo, for the removal from P, throws; the insertion into Q must
    // still follow.
    throws = 1;
    EXPECT_THROW(doc->redo(), std::runtime_error);
    EXPECT_EQ(xml(root), "<R><P></P><Q><A></A></Q></R>");
    doc->undo();
    EXPECT_EQ(xml(root), "<R><P><A></A></P><Q></Q></R>");
    EXPECT_EQ(a->parentNode(), p);
    doc->removeObserver(&obs);
    doc->removeObserver(&later);
}
