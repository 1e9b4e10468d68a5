/*
 * Checks the node tree itself: text edits, insertion, replacement and removal of children,
 * attributes, cloning and printed output. Most tests edit below root, where changes are recorded
 * and announced, then undo and redo them and compare child names or XML. Others work on elements
 * outside the document, where changes leave no record and fire no events. Refused edits are told
 * by their DOM error code through domCode, with 0 for no error. The last two tests stress the
 * freeing of very long sibling chains and the exact reversal of random edits.
 */
#include "dom_fixture.h"

#include <pthread.h>

#include <random>

using namespace DomTest;
using MDom::DomException;
using MDom::Node;

namespace {

// Runs the names together without separators, so "AxyzB" means five children in that order, and a
// childless node gives an empty string.
std::string childNames(Node* p)
{
    std::string s;
    for (Node* n = p->firstChild(); n; n = n->nextSibling())
        s += n->nodeName().text();
    return s;
}

class Nodes : public DomFixture {};

} // namespace

TEST(DomException, CauseNames)
{
    // Codes 1 and 15 have names while 0 and 16, just outside them, give the fallback text instead
    // of reading past the known names.
    EXPECT_STREQ(DomException(1).causeName(), "INDEX_SIZE_ERR");
    EXPECT_STREQ(DomException(8).causeName(), "NOT_FOUND_ERR");
    EXPECT_STREQ(DomException(15).causeName(), "INVALID_ACCESS_ERR");
    EXPECT_STREQ(DomException(0).causeName(), "<<invalid>>");
    EXPECT_STREQ(DomException(16).causeName(), "<<invalid>>");
}

TEST_F(Nodes, TextEditsInTheTreeUndoAndRedo)
{
    // The Ref keeps t alive and readable even if an undo takes it out of the tree.
    Mut::Ref<MDom::Text> t = doc->createTextNode("abcd");
    root->appendChild(t);
    // Offset 2 lies between b and c, so "abcd" becomes "ab" + "xyz" + "cd".
    t->insertData(2, "xyz");
    EXPECT_STREQ(t->data(), "abxyzcd");
    doc->undo();
    EXPECT_STREQ(t->data(), "abcd");
    doc->redo();
    EXPECT_STREQ(t->data(), "abxyzcd");

    t->setData("abcd");
    doc->newUndoTask();
    // Removes two characters from offset 1, b and c, leaving "ad".
    t->deleteData(1, 2);
    EXPECT_STREQ(t->data(), "ad");
    doc->undo();
    EXPECT_STREQ(t->data(), "abcd");
    doc->newUndoTask();
    t->setData("xy");
    doc->undo();
    EXPECT_STREQ(t->data(), "abcd");
}

TEST_F(Nodes, EmptyTextAndSplit)
{
    Mut::Ref<MDom::Text> e = doc->createTextNode("");
    // Empty text has null data, not an empty string, so callers must test the pointer before
    // reading it.
    EXPECT_EQ(e->data(), nullptr);
    EXPECT_EQ(e->length(), 0u);
    EXPECT_EQ(e->substringData(0, 5), nullptr);
    // A count reaching past the end is accepted above, but an offset beyond the length, here 1 in
    // an empty text, is INDEX_SIZE_ERR, even with a count of 0.
    EXPECT_EQ(domCode([&] { e->substringData(1, 0); }), 1);

    Mut::Ref<MDom::Text> t = doc->createTextNode("abcd");
    // An offset equal to the length is allowed and yields an empty tail. The two become siblings
    // although t was never given a parent.
    MDom::Text* tail = t->splitText(t->length());
    EXPECT_EQ(tail->data(), nullptr);
    EXPECT_EQ(t->nextSibling(), tail);
    EXPECT_STREQ(t->data(), "abcd");

    MDom::Text* cd = t->splitText(2);
    EXPECT_STREQ(t->data(), "ab");
    EXPECT_STREQ(cd->data(), "cd");
    // The second split puts its new node right after t, in front of the tail from the first one.
    EXPECT_EQ(cd->nextSibling(), tail);
    // t is now "ab", so offset 3 is one past the last allowed split point, 2.
    EXPECT_EQ(domCode([&] { t->splitText(3); }), 1);

    // Null replacement text means plain deletion, and text emptied this way has null data again.
    t->replaceDataRaw(0, 2, nullptr);
    EXPECT_EQ(t->data(), nullptr);
    EXPECT_EQ(t->length(), 0u);
}

TEST_F(Nodes, SplitTextInsideTheTreeIsTwoUndoableSteps)
{
    Mut::Ref<MDom::Text> t = doc->createTextNode("abcd");
    root->appendChild(t);
    doc->newUndoTask();
    t->splitText(1);
    // The output reads "abcd" whether the text is one node or two, so the child count is what
    // proves the split.
    EXPECT_EQ(root->items(), 2u);
    EXPECT_EQ(xml(root), "<R>abcd</R>");
    // One undo takes back both the new sibling and the shortening of t, as they belong to the same
    // task.
    doc->undo();
    EXPECT_EQ(root->items(), 1u);
    EXPECT_STREQ(t->data(), "abcd");
}

TEST_F(Nodes, RemovingTheLastTwoChildrenUndoesInOrder)
{
    for (char const* n : {"A", "B", "C", "D"})
        add(root, n);
    doc->addObserver(&obs);
    doc->newUndoTask();
    // Index 2 is C and the count is 2, so C and D leave as one run.
    root->replaceChildren(root->findChild(2u), 2, nullptr);
    EXPECT_EQ(childNames(root), "AB");
    doc->undo();
    EXPECT_EQ(childNames(root), "ABCD");
    std::vector<std::string> want = {"BeforeReplaceChildren R", "AfterReplaceChildren R",
                                     "BeforeReplaceChildren R", "AfterReplaceChildren R"};
    // The first pair belongs to the removal, the second to its undo; a run of two nodes fires one
    // pair, not one per node.
    EXPECT_EQ(obs.log, want);
    doc->redo();
    EXPECT_EQ(childNames(root), "AB");
}

TEST_F(Nodes, ChainInsertedBeforeAChildUndoesAndRedoes)
{
    add(root, "A");
    Node* b = add(root, "B");
    Mut::Ref<MDom::DocumentFragment> f = doc->createDocumentFragment();
    std::vector<TestElement*> kids;
    for (char const* n : {"x", "y", "z"})
        kids.push_back(add(f, n));
    doc->newUndoTask();
    // The fragment's children go in, not the fragment, and the first of them, x, is returned.
    EXPECT_EQ(root->insertBefore(f, b), kids[0]);
    EXPECT_EQ(childNames(root), "AxyzB");
    EXPECT_EQ(f->firstChild(), nullptr);
    EXPECT_EQ(f->lastChild(), nullptr);
    // Joining the fragment earlier called no hook, so the single call counted here comes from
    // landing in root.
    for (TestElement* k : kids)
        EXPECT_EQ(k->parentChanges, 1);
    doc->undo();
    EXPECT_EQ(childNames(root), "AB");
    doc->redo();
    EXPECT_EQ(childNames(root), "AxyzB");
    // Out by undo and back by redo adds just one call, so the count is 2 and not 3.
    for (TestElement* k : kids)
        EXPECT_EQ(k->parentChanges, 2);
    // An empty fragment inserts nothing, and the result is null because there is no first inserted
    // child.
    EXPECT_EQ(root->appendChild(doc->createDocumentFragment()), nullptr);
    EXPECT_EQ(childNames(root), "AxyzB");
}

TEST_F(Nodes, RemovedNodesHearWhichParentTheyLeft)
{
    TestElement* a = add(root, "A");
    TestElement* b = add(root, "B");
    doc->newUndoTask();
    root->removeChild(a);
    EXPECT_EQ(a->removedFrom, root);
    EXPECT_EQ(b->removedFrom, nullptr);
    // Cleared so that a hook call during the undo would show up.
    a->removedFrom = nullptr;
    doc->undo(); // put back: no removal
    EXPECT_EQ(a->removedFrom, nullptr);
    doc->newUndoTask();
    TestElement* c = doc->element("C");
    root->replaceChild(c, b);
    EXPECT_EQ(b->removedFrom, root);
    EXPECT_EQ(c->removedFrom, nullptr);
    doc->undo(); // the undo takes the new child out again
    EXPECT_EQ(c->removedFrom, root);
    // Outside the document no hook runs.
    Mut::Ref<TestElement> loose = doc->element("L");
    // Removal outside the document leaves no undo record that could hold the child, so a Ref keeps
    // it alive for the check.
    Mut::Ref<TestElement> d = add(loose, "D");
    loose->removeChild(d);
    EXPECT_EQ(d->removedFrom, nullptr);
}

TEST_F(Nodes, CheckedReplaceErrors)
{
    Node* a = add(root, "A");
    Mut::Ref<TestElement> other = doc->element("O");
    Node* foreign = add(other, "F");
    Mut::Ref<TestElement> n = doc->element("N");
    // The reference child belongs to O, not to root, which is NOT_FOUND_ERR.
    EXPECT_EQ(domCode([&] { root->replaceChildren(foreign, 0, n); }), 8);
    Mut::Ref<TestDocument> doc2 = new TestDocument;
    Mut::Ref<TestElement> alien = doc2->element("X");
    // A node made by another document is refused with code 4, the wrong-document error.
    EXPECT_EQ(domCode([&] { root->replaceChildren(nullptr, 0, alien); }), 4);
    root->locked = true;
    // Code 7 comes from readOnly, and below code 3 comes from mayReplaceChildren refusing the
    // name.
    EXPECT_EQ(domCode([&] { root->appendChild(doc->element("N")); }), 7);
    root->locked = false;
    root->veto = tok("V");
    EXPECT_EQ(domCode([&] { root->appendChild(doc->element("V")); }), 3);
    EXPECT_EQ(childNames(root), "A");
    // A node cannot go below itself.
    EXPECT_EQ(domCode([&] { a->appendChild(root); }), 3);
    EXPECT_EQ(domCode([&] { a->appendChild(a); }), 3);
    EXPECT_EQ(domCode([&] { a->removeChild(root); }), 8);
    Mut::Ref<MDom::Text> t = doc->createTextNode("t");
    EXPECT_EQ(domCode([&] { t->appendChild(doc->element("N")); }), 3);
    // The fixture tears down only its own document, so the test does it for the second one.
    doc2->tearDown();
}

TEST_F(Nodes, RefusedMoveKeepsTheNodeWhereItWas)
{
    TestElement* p = add(root, "P");
    TestElement* q = add(root, "Q");
    Node* v = add(p, "V");
    add(p, "W");
    q->veto = tok("V");
    doc->newUndoTask();
    bool couldUndo = doc->canUndo();
    // The target is asked before the node leaves its old parent. Were V removed first, the refusal
    // would leave it in neither P nor Q.
    EXPECT_EQ(domCode([&] { q->appendChild(v); }), 3);
    EXPECT_EQ(v->parentNode(), p);
    EXPECT_EQ(childNames(p), "VW");
    // A refused move must not leave its removal half on the undo stack.
    EXPECT_EQ(doc->canUndo(), couldUndo);
    q->locked = true;
    EXPECT_EQ(domCode([&] { q->insertBefore(v, nullptr); }), 7);
    // P is not a child of Q, and that error (8) is reported ahead of the read-only one (7), as Q
    // is still locked.
    EXPECT_EQ(domCode([&] { q->replaceChild(v, p); }), 8);
    // A node cannot serve as its own reference point, since the move would first take it out of P.
    EXPECT_EQ(domCode([&] { p->insertBefore(v, v); }), 8);
    EXPECT_EQ(childNames(p), "VW");

    // An accepted move removes and inserts as two recorded changes.
    q->locked = false;
    q->veto = Token();
    q->appendChild(v);
    EXPECT_EQ(childNames(p), "W");
    EXPECT_EQ(childNames(q), "V");
    // Both halves lie in the task begun before the refused attempts, so one undo brings V back in
    // front of W.
    doc->undo();
    EXPECT_EQ(childNames(p), "VW");
    EXPECT_EQ(childNames(q), "");
}

TEST_F(Nodes, ReplaceChildReturnsTheOldChild)
{
    Node* a = add(root, "A");
    add(root, "B");
    Mut::Ref<Node> keep = a;
    EXPECT_EQ(root->replaceChild(doc->element("C"), a), a);
    EXPECT_EQ(childNames(root), "CB");
    EXPECT_EQ(a->parentNode(), nullptr);
    Mut::Ref<Node> c = root->firstChild();
    // Replacing with an empty fragment amounts to a removal: "CB" becomes "B", and C is still
    // returned.
    EXPECT_EQ(root->replaceChild(doc->createDocumentFragment(), c), c.get());
    EXPECT_EQ(childNames(root), "B");
}

TEST_F(Nodes, ChangesOutsideTheDocumentAreNotRecorded)
{
    Mut::Ref<TestElement> loose = doc->element("L");
    Node* c = add(loose, "C");
    doc->addObserver(&obs);
    // Drops what the fixture's setup may have recorded, so canUndo below speaks for the loose
    // edits alone.
    doc->clearUndoStack();
    Mut::Ref<Node> keep = c;
    EXPECT_EQ(loose->removeChild(c), c);
    loose->setAttribute(tok("a"), Mut::LongVariant(1));
    EXPECT_TRUE(loose->hasAttribute(tok("a")));
    EXPECT_TRUE(obs.log.empty());
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(Nodes, FindChildAndOffsets)
{
    Node* a = add(root, "A");
    Node* b = add(root, "B");
    EXPECT_EQ(root->findChild(tok("B")), b);
    EXPECT_EQ(root->findChild(tok("Z")), nullptr);
    EXPECT_EQ(root->findChild(0u), a);
    EXPECT_EQ(root->findChild(5u), nullptr);
    EXPECT_EQ(b->parentOffset(), 1u);
    // The count includes the node itself: A and B make 2.
    EXPECT_EQ(Node::countFollowing(a), 2u);
    EXPECT_EQ(Node::countFollowing(nullptr), 0u);
    // The 0 from domCode means no error: root has the document as its parent. The parentless
    // element below gives 3.
    EXPECT_EQ(domCode([&] { root->parentOffset(); }), 0);
    Mut::Ref<TestElement> loose = doc->element("L");
    EXPECT_EQ(domCode([&] { loose->parentOffset(); }), 3);
    EXPECT_TRUE(b->isDocumentChild());
    EXPECT_FALSE(loose->isDocumentChild());
    EXPECT_FALSE(doc->isDocumentChild());
    Node* c = add(a, "C");
    EXPECT_EQ(Node::commonAncestorContainer(c, b), root.get());
    // A node counts as its own container, so for a child and its parent the answer is the parent.
    EXPECT_EQ(Node::commonAncestorContainer(c, a), a);
    EXPECT_EQ(Node::commonAncestorContainer(c, loose), nullptr);
    EXPECT_EQ(c->flags(), 0);
}

TEST_F(Nodes, AttributesRecordAndUndoThroughTheirEvents)
{
    TestElement* a = add(root, "A");
    doc->addObserver(&obs);
    Token n = tok("n");
    doc->newUndoTask();
    a->setAttribute(n, Mut::LongVariant(1));
    doc->newUndoTask();
    a->setAttribute(n, Mut::LongVariant(2));
    doc->undo();
    EXPECT_EQ(xml(a), "<A n=\"1\"></A>");
    doc->undo();
    EXPECT_FALSE(a->hasAttribute(n));
    // Four pairs: two settings, an undo that sets 2 back to 1, and an undo that removes n because
    // it did not exist before the first setting.
    std::vector<std::string> want = {"BeforeSetAttribute A",    "AfterSetAttribute A",
                                     "BeforeSetAttribute A",    "AfterSetAttribute A",
                                     "BeforeSetAttribute A",    "AfterSetAttribute A",
                                     "BeforeRemoveAttribute A", "AfterRemoveAttribute A"};
    EXPECT_EQ(obs.log, want);
    doc->redo();
    EXPECT_EQ(xml(a), "<A n=\"1\"></A>");

    obs.log.clear();
    a->removeAttribute(tok("missing"));
    EXPECT_TRUE(obs.log.empty());
    doc->newUndoTask();
    a->removeAttribute(n);
    EXPECT_FALSE(a->hasAttribute(n));
    doc->undo();
    EXPECT_EQ(xml(a), "<A n=\"1\"></A>");
    doc->redo();
    EXPECT_FALSE(a->hasAttribute(n));

    // An operation made for an attribute the element lacks does nothing.
    MDom::RemoveAttributeOperation op(doc, a, tok("none"));
    obs.log.clear();
    // Called directly, not through doModelOperation, so the silence comes from the operation
    // itself.
    op.doit();
    op.undo();
    EXPECT_TRUE(obs.log.empty());
}

TEST_F(Nodes, Output)
{
    Mut::Ref<TestElement> e = doc->element("E");
    EXPECT_EQ(xml(e), "<E></E>");
    std::ostringstream os;
    MDom::putCdataUtf8(os, "a<b & \"c\"");
    // Double quotes are escaped too, so the result also fits inside a quoted attribute value.
    EXPECT_EQ(os.str(), "a&lt;b &amp; &quot;c&quot;");
    std::ostringstream raw;
    MDom::putUtf8(raw, "a<\xc3\xa4>");
    // putUtf8 escapes nothing: the angle brackets and the two bytes of the UTF-8 letter come out
    // as they went in.
    EXPECT_EQ(raw.str(), "a<\xc3\xa4>");
    std::ostringstream bad;
    EXPECT_THROW(MDom::putUtf8(bad, "a\xff"), Mut::BadUnicodeString);
    // The byte 0xff cannot occur in UTF-8. Output before it is already in the stream when the
    // exception comes, so a caller may be left with partial text.
    EXPECT_EQ(bad.str(), "a");
    Mut::Ref<TestDocument> empty = new TestDocument;
    // The declaration ends in a newline and another follows the children, so a document without
    // children prints two in a row.
    EXPECT_EQ(xml(empty), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n");
    empty->tearDown();
    add(root, "A")->appendChild(doc->createTextNode("x&y"));
    EXPECT_EQ(xml(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R><A>x&amp;y</A></R>\n");
}

TEST_F(Nodes, DeepAndShallowClones)
{
    TestElement* a = add(root, "A");
    a->setAttribute(tok("n"), Mut::LongVariant(3));
    add(a, "B");
    add(a, "C")->appendChild(doc->createTextNode("t"));
    Mut::Ref<Node> deep = a->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(a));
    EXPECT_EQ(deep->parentNode(), nullptr);
    Mut::Ref<Node> shallow = a->cloneNode(false);
    // A shallow clone keeps the attributes and leaves out the children.
    EXPECT_EQ(xml(shallow), "<A n=\"3\"></A>");
    Mut::Ref<MDom::DocumentFragment> f = doc->createDocumentFragment();
    add(f, "X");
    add(f, "Y");
    Mut::Ref<Node> fc = f->cloneNode(true);
    EXPECT_EQ(childNames(fc), "XY");
    Mut::Ref<Node> empty = f->cloneNode(false);
    EXPECT_EQ(empty->firstChild(), nullptr);
}

namespace {

// Runs on the small stack of the thread below, where freeing siblings by one nested call each
// would overflow. It frees a long chain in two ways: cut loose from a living parent, and together
// with its parent.
void* freeChain(void*)
{
    Mut::Ref<TestDocument> doc = new TestDocument;
    {
        Mut::Ref<TestElement> parent = doc->element("P");
        for (int i = 0; i < 100000; ++i)
            parent->replaceChildrenRaw(nullptr, 0, doc->element("S"));
        EXPECT_EQ(parent->items(), 100000u);
        // The removed run is one chain that only its head's link held.
        parent->replaceChildrenRaw(parent->firstChild(), 100000, nullptr);
        EXPECT_EQ(parent->items(), 0u);
        // Fills the parent again, so that this time its own destruction has to release the chain.
        for (int i = 0; i < 100000; ++i)
            parent->replaceChildrenRaw(nullptr, 0, doc->element("S"));
    } // the parent dies with its children
    doc->tearDown();
    return nullptr;
}

} // namespace

TEST(DomChain, HundredThousandSiblingsFreeOnASmallStack)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB shared by 100000 siblings is under 3 bytes each, far less than one stack frame.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // An ASSERT, because joining a thread that was never created is not allowed.
    ASSERT_EQ(pthread_create(&thread, &attr, freeChain, nullptr), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Random edits of a tree, then undo of all of them gives the first tree back
// and redo of all the last one.
TEST_F(Nodes, RandomEditsUndoAndRedoExactly)
{
    // The fixed seed repeats the same edits on each run of a build, so a failing round can be
    // reproduced.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 20; ++round) {
        doc->clearUndoStack();
        std::string const before = xml(root);
        std::vector<std::string> states{before};
        for (int step = 0; step < 30; ++step) {
            doc->newUndoTask();
            std::vector<Node*> nodes;
            // Collects the tree with an explicit stack, root included, so that any node in it can
            // be picked.
            std::vector<Node*> stack{root.get()};
            while (!stack.empty()) {
                Node* n = stack.back();
                stack.pop_back();
                nodes.push_back(n);
                for (Node* c = n->firstChild(); c; c = c->nextSibling())
                    stack.push_back(c);
            }
            Node* n = nodes[rng() % nodes.size()];
            switch (rng() % 5) {
            case 0:
                // The index runs from 0 to the child count. With two children, 0 and 1 insert
                // before a child, while 2 finds none and appends.
                if (!n->asText())
                    n->insertBefore(doc->element("N"), n->findChild(unsigned(rng() % (n->items() + 1))));
                break;
            case 1:
                // Root stays in the tree, as the collection and the comparisons start from it.
                if (n != root.get())
                    n->parentNode()->removeChild(n);
                break;
            case 2:
                if (!n->asText())
                    n->appendChild(doc->createTextNode("ab"));
                break;
            case 3:
                // The offset may equal the length and the count may reach past the end. Half of
                // the calls pass null, which only deletes.
                if (MDom::Text* t = n->asText())
                    t->replaceData(unsigned(rng() % (t->length() + 1)), rng() % 3, rng() % 2 ? "xyz" : nullptr);
                break;
            case 4:
                if (MDom::Element* e = n->asElement())
                    e->setAttribute(tok("k"), Mut::LongVariant(long(rng() % 9)));
                break;
            }
            // Nothing is undone within these steps, so there must be nothing to redo.
            if (doc->canRedo())
                ADD_FAILURE();
            if (xml(root) != states.back())
                states.push_back(xml(root));
        }
        std::string const after = xml(root);
        // Loops until the stack is empty instead of counting steps, since a step may change
        // nothing, such as a removal that picks root.
        while (doc->canUndo())
            doc->undo();
        // An ASSERT, because the next round goes on from this tree and would only repeat the
        // error.
        ASSERT_EQ(xml(root), before) << "round " << round << " after " << after;
        while (doc->canRedo())
            doc->redo();
        ASSERT_EQ(xml(root), after) << "round " << round;
    }
}
