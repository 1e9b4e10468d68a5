// Seeded random sequences of tree, text and attribute changes, undo and redo,
// against the list of states the document went through.
#include "dom_fixture.h"

#include <random>

using namespace DomTest;
using MDom::DomException;
using MDom::Node;

namespace {

class Sequences : public DomFixture {
protected:
    // Every node of the tree under n, n included.
    static void collect(Node* n, std::vector<Node*>& out)
    {
        out.push_back(n);
        for (Node* c = n->firstChild(); c; c = c->nextSibling())
            collect(c, out);
    }

    // Links of every child list agree with each other.
    static void checkLinks(Node* n, std::string const& where)
    {
        Node* prev = nullptr;
        unsigned count = 0;
        for (Node* c = n->firstChild(); c; c = c->nextSibling()) {
            ASSERT_EQ(c->parentNode(), n) << where;
            ASSERT_EQ(c->previousSibling(), prev) << where;
            ASSERT_GE(c->refCount(), 1) << where;
            prev = c;
            ++count;
            checkLinks(c, where);
        }
        ASSERT_EQ(n->lastChild(), prev) << where;
        ASSERT_EQ(n->items(), n->asText() ? n->items() : count) << where;
    }

    // A range that is not detached lies inside the tree, start not after end.
    void checkRange(MDom::Range* r, std::string const& where)
    {
        if (r->detached())
            return;
        for (Node* c : {r->startContainer(), r->endContainer()}) {
            Node* top = c;
            while (top->parentNode())
                top = top->parentNode();
            ASSERT_EQ(top, doc.get()) << where;
        }
        ASSERT_LE(r->startOffset(), r->startContainer()->items()) << where;
        ASSERT_LE(r->endOffset(), r->endContainer()->items()) << where;
        ASSERT_LE(MDom::Range::comparePoints(r->startContainer(), r->startOffset(), r->endContainer(),
                                             r->endOffset()),
                  0)
            << where;
    }

    std::string state() { return xml(root); }
};

} // namespace

TEST_F(Sequences, RandomChangesUndoAndRedoRetraceTheStates)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        TearDown();
        SetUp();
        doc->maxUndoTasks(1000);
        std::mt19937 rng(seed);
        auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
        int serial = 0;
        auto fresh = [&]() -> Node* {
            if (pick(4) == 0)
                return doc->createTextNode(pick(3) ? "abcdef" : "");
            return doc->element(("e" + std::to_string(serial++)).c_str());
        };

        std::vector<Mut::Ref<MDom::Range>> ranges;
        for (int k = 0; k < 3; ++k)
            ranges.push_back(doc->createRange(k == 0));
        std::vector<Mut::Ref<Node>> held; // nodes a caller keeps, in the tree or not
        std::vector<std::string> states{state()};
        bool exact = true;
        std::size_t at = 0; // states[at] is the state now; states[0..at] can be undone
        std::string trace;

        for (int step = 0; step < 300; ++step) {
            std::vector<Node*> nodes;
            collect(root, nodes);
            std::vector<Node*> inner;
            std::vector<MDom::Text*> texts;
            for (Node* n : nodes) {
                if (n->asElement())
                    inner.push_back(n);
                else if (n->asText())
                    texts.push_back(n->asText());
            }
            Node* any = nodes[pick(nodes.size())];
            Node* parent = inner[pick(inner.size())];
            Node* child = parent->items() ? parent->findChild(unsigned(pick(parent->items()))) : nullptr;
            Node* other = nodes.size() > 1 ? nodes[1 + pick(nodes.size() - 1)] : nullptr;

            if (pick(4) == 0)
                held.push_back(any);
            Node* kept = held.empty() ? nullptr : held[pick(held.size())].get();
            // Changes outside the tree are not recorded, so undo cannot take
            // them back: odd seeds make none and check every state, even
            // seeds make them and check the links only from then on.
            bool const outside = kept && !kept->isDocumentChild();
            if (outside && seed % 2)
                kept = nullptr;

            unsigned const op = unsigned(pick(15));
            if (kept && outside && (op == 11 || op == 12 || op == 13))
                exact = false;
            trace += " " + std::to_string(op);
            std::string const where = "seed " + std::to_string(seed) + " ops" + trace;
            if (op == 10 || op == 14) {
                bool const undo = op == 10;
                if (undo ? !doc->canUndo() : !doc->canRedo())
                    continue;
                try {
                    undo ? doc->undo() : doc->redo();
                } catch (std::exception const& e) {
                    ADD_FAILURE() << where << " " << typeid(e).name();
                    return;
                }
                undo ? --at : ++at;
                ASSERT_LT(at, states.size()) << where;
                if (exact) {
                    ASSERT_EQ(state(), states[at]) << where;
                }
            } else {
                Mut::UndoStack& stack = doc->newUndoTask();
                uint32_t const done = stack.doneTasks();
                try {
                    switch (op) {
                    case 0:
                        parent->appendChild(fresh());
                        break;
                    case 1:
                        parent->insertBefore(fresh(), child);
                        break;
                    case 2: // move
                        if (other)
                            parent->insertBefore(other, child);
                        break;
                    case 3:
                        if (other)
                            other->parentNode()->removeChild(other);
                        break;
                    case 4:
                        if (child)
                            parent->replaceChild(pick(2) && other ? other : fresh(), child);
                        break;
                    case 5: {
                        Mut::Ref<MDom::DocumentFragment> f = doc->createDocumentFragment();
                        for (std::size_t k = pick(4); k; --k)
                            f->appendChild(fresh());
                        if (pick(3) == 0 && other)
                            f->appendChild(other);
                        parent->insertBefore(f, child);
                        break;
                    }
                    case 6:
                        parent->asElement()->setAttribute(tok(pick(2) ? "a" : "b"),
                                                          Mut::LongVariant(long(pick(5))));
                        break;
                    case 7:
                        parent->asElement()->removeAttribute(tok(pick(2) ? "a" : "b"));
                        break;
                    case 8:
                        if (!texts.empty()) {
                            MDom::Text* t = texts[pick(texts.size())];
                            unsigned const off = unsigned(pick(t->length() + 1));
                            switch (pick(3)) {
                            case 0: t->insertData(off, pick(2) ? "XY" : ""); break;
                            case 1: t->deleteData(off, unsigned(pick(4))); break;
                            default: t->splitText(off); break;
                            }
                        }
                        break;
                    case 11: { // grouping in a new element outside the tree
                        Mut::Ref<TestElement> g = doc->element(("g" + std::to_string(serial++)).c_str());
                        if (other)
                            g->appendChild(other);
                        if (kept && kept != root.get() && pick(2)) {
                            // Moving other may have taken kept out of the tree.
                            bool const in = kept->isDocumentChild();
                            if (!in && seed % 2 == 0)
                                exact = false;
                            if (in || seed % 2 == 0)
                                g->appendChild(kept);
                        }
                        held.push_back(g.get());
                        parent->insertBefore(g, child);
                        break;
                    }
                    case 12: // a kept node, wherever it is now, into the tree
                        if (kept)
                            parent->insertBefore(kept, child);
                        break;
                    case 13: // a kept node outside the tree moves elsewhere outside
                        if (kept && !kept->isDocumentChild() && kept != root.get()) {
                            Node* home = held[pick(held.size())].get();
                            if (home->asElement() && !home->isDocumentChild())
                                home->appendChild(kept);
                            else if (kept->parentNode())
                                kept->parentNode()->removeChild(kept);
                        }
                        break;
                    case 9: // a selection follows some node
                        if (any != root && any->parentNode())
                            ranges[pick(ranges.size())]->selectNode(any);
                        break;
                    }
                } catch (DomException const& e) {
                    trace += "!" + std::to_string(e.code);
                } catch (MDom::RangeException const& e) {
                    trace += "!r" + std::to_string(e.code);
                } catch (std::exception const&) {
                    ADD_FAILURE() << where;
                    return;
                }
                std::string const now = state();
                uint32_t const after = doc->newUndoTask().doneTasks();
                if (after == done) {
                    if (exact) {
                        ASSERT_EQ(now, states[at]) << where << ": a change left no undo step";
                    }
                } else {
                    ASSERT_EQ(after, done + 1) << where;
                    states.resize(at + 1);
                    states.push_back(now);
                    ++at;
                }
            }
            checkLinks(doc.get(), where);
            for (auto const& h : held) {
                Node* top = h.get();
                while (top->parentNode())
                    top = top->parentNode();
                if (top != doc.get() && top->firstChild())
                    checkLinks(top, where + " outside the tree");
            }
            for (auto const& r : ranges) {
                try {
                    checkRange(r.get(), where);
                } catch (std::exception const& e) {
                    ADD_FAILURE() << where << " range " << typeid(e).name();
                    return;
                }
            }
            if (HasFatalFailure())
                return;
        }
        // Undoing everything gives back the empty root.
        try {
            while (doc->canUndo())
                doc->undo();
        } catch (std::exception const& e) {
            ADD_FAILURE() << "seed " << seed << " final undo " << typeid(e).name() << trace;
            return;
        }
        if (exact) {
            EXPECT_EQ(state(), states[0]) << "seed " << seed;
        }
        checkLinks(doc.get(), "seed " + std::to_string(seed) + " all undone");
        ranges.clear();
    }
}

// A node moved out of the tree into a fragment and pasted back with it: the
// undo of the paste keeps the pasted run chained, the undo of the move puts
// the node back alone, and the redo of both must link the run anew.
TEST_F(Sequences, RedoOfAPasteThatTookANodeFromTheTree)
{
    TestElement* a = add(root, "a");
    TestElement* b = add(root, "b");
    doc->newUndoTask();
    Mut::Ref<MDom::DocumentFragment> f = doc->createDocumentFragment();
    f->appendChild(doc->element("n"));
    f->appendChild(a); // leaves the tree: one recorded change
    root->insertBefore(f, b);
    EXPECT_EQ(state(), "<R><n></n><a></a><b></b></R>");
    doc->undo();
    EXPECT_EQ(state(), "<R><a></a><b></b></R>");
    doc->redo();
    EXPECT_EQ(state(), "<R><n></n><a></a><b></b></R>");
    checkLinks(doc.get(), "after redo");
    EXPECT_EQ(b->previousSibling(), a);
    EXPECT_EQ(a->previousSibling(), root->firstChild());
}

// Grouping: a node of the tree moves into a new element outside the tree,
// which then goes into the tree; undo and redo retrace both states.
TEST_F(Sequences, UndoAndRedoOfAGrouping)
{
    TestElement* a = add(root, "a");
    add(root, "b");
    doc->newUndoTask();
    Mut::Ref<TestElement> g = doc->element("g");
    g->appendChild(a); // leaves the tree: one recorded change
    root->appendChild(g);
    std::string const grouped = "<R><b></b><g><a></a></g></R>";
    EXPECT_EQ(state(), grouped);
    doc->undo();
    EXPECT_EQ(state(), "<R><a></a><b></b></R>");
    checkLinks(doc.get(), "after undo");
    EXPECT_EQ(g->firstChild(), nullptr); // a is back in the tree only
    doc->redo();
    EXPECT_EQ(state(), grouped);
    checkLinks(doc.get(), "after redo");
    EXPECT_EQ(a->parentNode(), g.get());
    doc->undo();
    EXPECT_EQ(state(), "<R><a></a><b></b></R>");
    checkLinks(doc.get(), "after the second undo");
}

// Changes to a subtree while it is out of the tree are not recorded; undoing
// the steps around them must still leave sound child lists.
TEST_F(Sequences, UndoAfterTheRemovedSubtreeChangedOutsideTheTree)
{
    TestElement* p = add(root, "p");
    Mut::Ref<TestElement> x = add(p, "x");
    add(p, "y");
    doc->newUndoTask();
    p->removeChild(x); // undo puts x back before y
    doc->newUndoTask();
    root->removeChild(p);
    p->removeChild(p->firstChild()); // y, outside the tree: not recorded
    doc->undo();
    EXPECT_EQ(state(), "<R><p></p></R>");
    doc->undo(); // y is gone, so x goes to the end
    EXPECT_EQ(state(), "<R><p><x></x></p></R>");
    checkLinks(doc.get(), "after the undo");
    doc->redo();
    EXPECT_EQ(state(), "<R><p></p></R>");
    checkLinks(doc.get(), "after the redo");
}

// An error in the middle of an undo would leave the task half undone.
TEST_F(Sequences, UndoOfATextEditAfterTheTextWasCutOutsideTheTree)
{
    TestElement* p = add(root, "p");
    Mut::Ref<MDom::Text> t = doc->createTextNode("abcdef");
    p->appendChild(t);
    doc->clearUndoStack();
    doc->newUndoTask();
    t->insertData(5, "XY");
    doc->newUndoTask();
    root->removeChild(p);
    t->setData("a"); // outside the tree: not recorded
    doc->undo();
    EXPECT_EQ(domCode([&] { doc->undo(); }), 0);
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(state(), "<R><p>a</p></R>");
    doc->redo();
    doc->redo();
    EXPECT_EQ(state(), "<R></R>");
    doc->undo();
    EXPECT_EQ(state(), "<R><p>a</p></R>");
}
