// Seeded property tests of the formula model: layout after changes, and
// sequences of edits checked against snapshots.
#include "content_test_support.h"
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "math_test_support.h"
#include "mathedit/math_edit_scene.h"
#include "mathedit/math_xml.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tark;
using MathTest::xml_of;

namespace {

// A concrete scene that answers without a user: a query for array dimensions gets false and
// selecting the root does nothing. The tests use it for its template table, its math style and as
// the scene of their glyph contexts.
class FormulaScene : public MathEditScene {
public:
    bool query_array_dimensions(unsigned&, unsigned&, char const*) override { return false; }
    void select_root() override {}
};

// The shipped template definitions, a scene for the style and a canvas.
struct Shipped {
    // The members are already built when this body runs, so only the template table is left to
    // fill. A failed load shows in ok, which a test must assert before it looks up any template.
    Shipped()
    {
        ok = MathTest::init_templates(scene.template_table(), MathTest::shipped_templates_xml());
    }

    // The names of the shipped templates, in listing order.
    std::vector<std::string> templateNames()
    {
        TemplateTable& t = scene.template_table();
        std::vector<std::string> names;
        MathOverlayTemplateInfo info;
        // The loop has no step of its own: get_next_template_info both fills info and moves pos
        // on, and a null position ends the listing. An empty table gives an empty vector.
        for (__Position* pos = t.get_first_template_info_position(); pos;) {
            t.get_next_template_info(info, pos);
            names.push_back(info.name);
        }
        return names;
    }

    // Reads formula XML given without its math element, which is added here with the namespace. A
    // parse that returns false and a handler that throws BadMathEditContent both come back as
    // null, so callers test the result before using it. The reference is taken while the handler
    // still exists.
    Mut::Ref<MathRootNode> read(std::string const& inner)
    {
        std::string const x = "<math xmlns=\"" + std::string(MathEditContentHandler::nameSpace()) + "\">" + inner +
                              "</math>";
        MathEditContentHandler h(&scene.template_table());
        Xml::Parser p(&h, true, nullptr);
        try {
            if (!p.parse(x.data(), unsigned(x.size()), true))
                return nullptr;
        } catch (BadMathEditContent const&) {
            return nullptr;
        }
        return Mut::Ref<MathRootNode>(h.node());
    }

    // Measures the formula with the scene's current style on the 1440-dpi canvas. Nothing is
    // invalidated here, so after a change of style the caller has to call invalidate_allocation
    // first.
    Box request(MathRootNode* r)
    {
        GlyphContext ctx(&scene, r, nullptr, &canvas, &canvas);
        Box b;
        r->request(ctx, Box::unconstrained, b);
        return b;
    }

    // Must stay above scene and canvas: members are initialized in the order of declaration, and
    // the comma expression calls MathTest::app() before the canvas with its pixmap is made.
    bool started = (MathTest::app(), true);
    bool ok = false;
    FormulaScene scene;
    // At 1440 dots per inch one pixel is one twip.
    Qt_Pixmap_Canvas canvas{Extension(0, 0, 3000, 3000), nullptr, 1440};
};

// Puts all three measures in one text, for example 300x200+50 for width 300, ascent 200 and
// descent 50, so that a failed comparison prints both boxes in full.
std::string str(Box const& b)
{
    return std::to_string(b.width) + "x" + std::to_string(b.ascent) + "+" + std::to_string(b.descent);
}

} // namespace

// A new formula format (the sheet invalidates the formula and measures it
// again) lays out every node anew, not only the top one.
TEST(FormulaLayout, InvalidatingTheRootRemeasuresEveryNode)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    // One sum, one nested expression and one table, so that operands sit below the root in three
    // kinds of node.
    char const* const formulas[] = {
        "<plus sgn=\"++\"><ident>x</ident><ident>y</ident></plus>",
        "<expr tmp=\"divide\"><num>1</num><expr tmp=\"sqrt\"><ident>x</ident></expr></expr>",
        "<tab tmp=\"matrix\" rows=\"1\" cols=\"2\"><num>1</num><num>22</num></tab>",
    };
    for (char const* f : formulas) {
        Mut::Ref<MathRootNode> r = s.read(f);
        ASSERT_TRUE(r) << f;
        // The order matters: measuring at 240 first gives the nodes a layout that could go stale.
        // Then the size doubles and only the root is told. A child that kept its old box would
        // make this total differ from that of the fresh copy measured at 480.
        s.scene.math_style().set_size(5, 240);
        Box const small = s.request(r.get());
        s.scene.math_style().set_size(5, 480);
        r->invalidate_allocation();
        Box const big = s.request(r.get());
        Mut::Ref<MathRootNode> fresh(static_cast<MathRootNode*>(r->clone(true)));
        EXPECT_EQ(str(big), str(s.request(fresh.get()))) << f << " first measured " << str(small);
        // The scene is shared by the three formulas, so the size goes back before the next one is
        // read.
        s.scene.math_style().set_size(5, 240);
    }
}

namespace {

// The XML without in-place marks, which copies do not take over.
std::string unmarked(std::string s)
{
    // The mark is nine characters long, the leading space included, so an opening tag with
    // ipop="1" as its only attribute shrinks to the bare tag. Each pass shortens the string, which
    // ends the loop.
    for (std::size_t i; (i = s.find(" ipop=\"1\"")) != std::string::npos;)
        s.erase(i, 9);
    return s;
}

// Random formulas and random edits over the shipped templates, from one
// seed; every step is logged so that a failure shows how it came about.
class Editor {
public:
    // Keeps references to the fixture and its template table, so the Shipped object must outlive
    // the editor. The same seed replays the same draws.
    Editor(Shipped& s, unsigned seed) : s(s), t(s.scene.template_table()), rng(seed) {}

    // Gives 0 to n - 1. n must be positive, since the remainder by zero is undefined; callers with
    // a possibly empty range check it first or add one.
    int pick(int n) { return int(rng() % unsigned(n)); }
    char const* one_of(std::initializer_list<char const*> l) { return l.begin()[pick(int(l.size()))]; }

    MathString piece()
    {
        MathString m;
        // Symbol characters written as themselves ("+") come back from
        // formula XML in the text font, so they are left out.
        char const* p = one_of({"a", "Z", "7", "&alpha;", "&lt;", "(", "&sum;", "&auml;", "&Aopf;", "q1", "&infin;",
                                "&le;", "&OverBar;", "&prime;", "&dot;", ".", "^"});
        MathString::parse_cdata(m, p, unsigned(std::strlen(p)));
        return m;
    }

    // Text nodes get one to three random pieces, while a dummy stays without text. The number of
    // pieces is drawn once, in the loop's initializer, and not again on each pass.
    MathNode* atom()
    {
        char const* name = one_of({"ci", "cn", "string", "dummy"});
        MathNode* n = t.get_template(name)->create_node();
        if (std::strcmp(name, "dummy")) {
            MathString text;
            for (int i = 0, k = 1 + pick(3); i < k; ++i)
                text.append(piece());
            n->text(text, -1);
        }
        return n;
    }

    MathNode* ident()
    {
        MathNode* n = t.get_template("ci")->create_node();
        n->text(one_of({"x", "y", "&alpha;", "ab"}));
        return n;
    }

    // Depth bounds the recursion: each compound node asks for operands with depth - 1, and at 0
    // only atoms are made, so node(3) is at most four levels high. Of the ten draws two give an
    // atom, one each a sum, a decorated name and a table, and five an expression from the list of
    // names.
    MathNode* node(int depth)
    {
        if (depth <= 0)
            return atom();
        switch (pick(10)) {
        case 0:
        case 1: return atom();
        case 2: {
            auto* p = static_cast<MathPlusNode*>(t.get_template("plus")->create_node());
            for (int i = 0, k = 1 + pick(3); i < k; ++i) {
                p->append(node(depth - 1));
                // The operand was appended just before, so index i exists when its sign is
                // toggled. About half of the signs are changed.
                if (pick(2))
                    p->toggle_sign(i);
            }
            return p;
        }
        case 3: {
            MathNode* m = t.get_template(one_of({"subscript", "superscript", "tilde_accent", "joinsymb"}))->create_node();
            m->append(ident());
            // An accent gets the one identifier only; the other three kinds get a second. The
            // operands are plain names and not random subtrees.
            if (!dynamic_cast<MathAccentNode*>(m))
                m->append(ident());
            return m;
        }
        case 4: {
            // The table starts as 0 by 0 and gets its size through the attributes, in the way
            // formula XML would set it. The operands then fill it exactly: 2 rows and 3 columns
            // take 6 nodes.
            auto* m = new MathTableNode(t.get_template("matrix"), 0, 0);
            unsigned const rows = 1 + pick(2), cols = 1 + pick(3);
            m->attribute("Rows", std::to_string(rows).c_str());
            m->attribute("Cols", std::to_string(cols).c_str());
            m->attribute(one_of({"rowlines", "columnlines", "framelines"}), one_of({"s", "sn", "d", "nnn"}));
            for (unsigned i = 0; i < rows * cols; ++i)
                m->append(node(depth - 1));
            return m;
        }
        default: {
            char const* name = one_of({"times", "divide", "power", "sqrt", "apply", "list", "set", "eq", "not", "sum",
                                       "union", "seq", "interval"});
            MathTemplate* tp = t.get_template(name);
            MathNode* e = tp->create_node();
            // The count fits the template at first: with arity 2 a variadic template gets 2 to 4
            // operands, a fixed one just 2. Later edits may break this.
            int const n = int(tp->arity) + (tp->variadic ? pick(3) : 0);
            for (int i = 0; i < n; ++i)
                e->append(node(depth - 1));
            return e;
        }
        }
    }

    // Every node of the tree, parents before children.
    static void nodes(MathNode* n, std::vector<MathNode*>& out)
    {
        // Appends to out without clearing it. The pointers are borrowed and may dangle after an
        // edit removes nodes, so the list is collected again for each edit.
        out.push_back(n);
        for (long i = 0; i < n->count(); ++i)
            nodes(n->operand(i), out);
    }

    // Parents, signs and caret agree with the tree; empty when all is well.
    static std::string check(MathNode* n, Glyph* parent)
    {
        // The caller passes the glyph expected as parent: the root glyph for the top node, then
        // each node for its own operands. A missed parent update in insert, replace or paste shows
        // up here.
        if (n->parent() != parent)
            return "wrong parent of " + MathTest::show(n);
        // A sum keeps its signs in a string beside its operands, one character for each, so both
        // must grow and shrink together.
        if (auto* p = dynamic_cast<MathPlusNode*>(n))
            if (long(p->signs().size()) != p->count())
                return "signs " + p->signs() + " for " + std::to_string(p->count()) + " operands";
        if (auto* a = dynamic_cast<MathAtomNode*>(n)) {
            // The atom is selected only while its caret is read and left deselected, so the check
            // leaves no selection behind in the tree.
            a->selected(true);
            long const c = a->caret_pos();
            a->selected(false);
            // The caret may stand after the last character, so a text of length 3 allows 0 to 3.
            // Dummies are exempt from the range.
            if (!dynamic_cast<MathDummyNode*>(n) && (c < 0 || c > long(a->text().length())))
                return "caret " + std::to_string(c) + " in " + a->text().unparse();
        }
        for (long i = 0; i < n->count(); ++i) {
            // The first fault found in depth-first order is handed up unchanged, so the message
            // names the node itself and not one of its ancestors.
            std::string const e = check(n->operand(i), n);
            if (!e.empty())
                return e;
        }
        return std::string();
    }

    // One random edit of the tree under r; its description.
    std::string edit(MathRootNode* r)
    {
        // Any node of the tree is equally likely, the top one included. The root glyph itself is
        // not in the list, so it cannot be edited away.
        std::vector<MathNode*> all;
        nodes(r->node(), all);
        MathNode* n = all[std::size_t(pick(int(all.size())))];
        // Described before the change, because the log should show what the edit was applied to.
        std::string const at = MathTest::show(n);
        if (auto* a = dynamic_cast<MathAtomNode*>(n)) {
            if (dynamic_cast<MathDummyNode*>(n))
                return "placeholder left alone";
            a->selected(true);
            long caret = a->caret_pos();
            a->selected(false);
            MathString text = a->text();
            switch (pick(5)) {
            case 0: {
                // The caret ends up behind the new piece: with the caret at 2 and a piece of
                // length 2 it is set to 4. Text and caret are passed in one call, so they change
                // together.
                MathString const p = piece();
                text.insert(p, unsigned(caret));
                a->text(text, caret + long(p.length()));
                return "type " + p.unparse() + " into " + at;
            }
            case 1: {
                if (caret == 0)
                    return "backspace at the start of " + at;
                // The start of the previous character is asked of the string instead of taking
                // caret - 1, so that a character longer than one position is removed whole. The
                // caret then moves to where that character began. The check for 0 above keeps this
                // from stepping before the text.
                unsigned const prev = text.inc_pos(unsigned(caret), false);
                text.remove_char_at(prev);
                a->text(text, long(prev));
                return "backspace in " + at;
            }
            case 2: {
                if (unsigned(caret) >= text.length())
                    return "delete at the end of " + at;
                // The caret stays where it is, since the following text moves up to it.
                text.remove_char_at(unsigned(caret));
                a->text(text, caret);
                return "delete in " + at;
            }
            case 3: a->increment_caret_pos(pick(2)); return "move in " + at;
            default: a->set_caret_pos(pick(2)); return "home or end in " + at;
            }
        }
        // Remove, replace and copy act on a random operand i, when there is one.
        auto on_operand = [&](char const* what, auto&& act) {
            // This check has to come before the draw, because pick(0) would divide by zero.
            // Removals can leave a node with no operands, so the case does occur.
            if (n->count() == 0)
                return std::string("nothing to ") + what + " in " + at;
            long const i = pick(int(n->count()));
            return act(i) + " of " + at;
        };
        switch (pick(7)) {
        case 0: {
            // One more than the count, so that the place behind the last operand can be drawn too:
            // three operands give 0 to 3, and an empty node gives 0.
            long const i = pick(int(n->count()) + 1);
            n->insert(i, node(1));
            return "insert at " + std::to_string(i) + " of " + at;
        }
        case 1:
            return on_operand("remove", [&](long i) {
                n->remove(i);
                return "remove " + std::to_string(i);
            });
        case 2:
            return on_operand("replace", [&](long i) {
                n->replace(i, node(1));
                return "replace " + std::to_string(i);
            });
        case 3:
            // Copy and paste: an operand's formula XML read back as a new operand.
            return on_operand("copy", [&](long i) {
                std::string const copied = xml_of(n->operand(i));
                // Declared outside the inner block so that the reference keeps the node alive when
                // the temporary root goes away at the block's end. By the time of the insert that
                // root is gone, and the later check finds the new parent.
                Mut::Ref<MathNode> pasted;
                {
                    Mut::Ref<MathRootNode> copy = s.read(copied);
                    // The word FAILED is a signal to the calling test, which searches the last log
                    // entry for it. Changing the text here would turn a failed copy into an
                    // unnoticed one.
                    if (!copy)
                        return "FAILED to read back the copy " + copied;
                    pasted = copy->node();
                }
                long const j = pick(int(n->count()) + 1);
                n->insert(j, pasted.get());
                return "copy " + std::to_string(i) + " to " + std::to_string(j);
            });
        case 4:
            if (auto* p = dynamic_cast<MathPlusNode*>(n)) {
                // Half the time all signs are toggled at once. Otherwise the index runs from 0 to
                // the count itself, so the place one past the last operand is tried as well.
                if (pick(2))
                    p->toggle_all_signs();
                else
                    p->toggle_sign(pick(int(p->count()) + 1));
                return "signs of " + at;
            }
            return "no signs in " + at;
        case 5:
            // Copies do not take this mark over, which is why snapshots are compared with XML that
            // went through unmarked.
            n->ip_operand(pick(2));
            return "in-place mark on " + at;
        default:
            if (dynamic_cast<MathTableNode*>(n)) {
                // Changes the attributes alone and leaves the operands as they are, so rows times
                // columns need no longer equal the operand count. Values such as "0" or "s" also
                // reach Rows and Cols.
                n->attribute(one_of({"Rows", "Cols", "rowlines", "framelines"}), one_of({"1", "2", "3", "s", "n", "0"}));
                return "table attribute of " + at;
            }
            return "nothing for " + at;
        }
    }

    Shipped& s;
    TemplateTable& t;
    std::mt19937 rng;
};

} // namespace

// Random edits keep the tree well formed and its formula XML readable;
// snapshots taken on the way (the undo states of an editor; copies drop the
// in-place mark) keep their
// content however the formula changes later, and going back through them
// restores each state and in the end the start exactly.
TEST(FormulaEdits, RandomSequencesKeepTheTreeAndTheirSnapshots)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    for (unsigned seed = 1; seed <= 150; ++seed) {
        Editor e(s, seed);
        Mut::Ref<MathRootNode> r(new MathRootNode(e.node(3)));
        std::vector<Mut::Ref<MathRootNode>> undo;
        std::vector<std::string> undo_xml, log;
        for (int step = 0; step < 40; ++step) {
            // The snapshot and its XML are taken before the edit. The text comes from the live
            // tree and not from the clone, so the later comparison also shows whether the clone
            // was faithful.
            undo.emplace_back(static_cast<MathRootNode*>(r->clone(true)));
            undo_xml.push_back(unmarked(xml_of(r.get())));
            log.push_back(e.edit(r.get()));
            std::string trail;
            // The trail is rebuilt from the whole log at each step, so that a failure prints the
            // edits from the start of this seed.
            for (auto const& l : log)
                trail += "\n  " + l;
            std::string const bad = Editor::check(r->node(), r.get());
            ASSERT_EQ(bad, "") << "seed " << seed << trail;
            std::string const now = xml_of(r.get());
            ASSERT_EQ(now.find("FAILED"), std::string::npos);
            ASSERT_EQ(log.back().find("FAILED"), std::string::npos) << "seed " << seed << trail;
            // Cuts the math element off, because read adds its own. The part starts behind the
            // first '>' and leaves out the 7 characters of the closing tag: with 30 characters and
            // '>' at 12 it starts at 13 and takes 30 - 12 - 8 = 10, ending at 23.
            Mut::Ref<MathRootNode> back = s.read(now.substr(now.find('>') + 1, now.size() - now.find('>') - 8));
            ASSERT_TRUE(back) << "seed " << seed << " XML " << now << trail;
            ASSERT_EQ(xml_of(back.get()), now) << "seed " << seed << trail;
            // The edited tree is laid out anew and must measure the same as the tree just read
            // from its XML, which has no earlier layout to lean on.
            r->invalidate_allocation();
            Box const b = s.request(r.get());
            ASSERT_EQ(str(b), str(s.request(back.get()))) << "seed " << seed << " XML " << now << trail;
            // All snapshots so far are compared after each edit, not just the newest, so a node
            // shared between the live tree and an old copy is caught at the step that changed it.
            // For 40 steps that makes 820 comparisons per seed.
            for (std::size_t k = 0; k < undo.size(); ++k)
                ASSERT_EQ(xml_of(undo[k].get()), undo_xml[k]) << "seed " << seed << " snapshot " << k << trail;
        }
        while (!undo.empty()) {
            // Goes back as an editor would: the live formula becomes a clone of the snapshot, and
            // the snapshot stays untouched for the comparison. The last one taken off is the
            // formula before the first edit.
            r = Mut::Ref<MathRootNode>(static_cast<MathRootNode*>(undo.back()->clone(true)));
            ASSERT_EQ(xml_of(r.get()), undo_xml.back()) << "seed " << seed;
            ASSERT_TRUE(r->node()->is_equal(undo.back()->node())) << "seed " << seed;
            undo.pop_back();
            undo_xml.pop_back();
        }
    }
}

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the node through the parser and the scanner into a heap stream and copies the bytes out
// before the stream is destroyed. The status is checked with EXPECT because a fatal ASSERT cannot
// be used in a function that returns a value.
Bytes write_content(TemplateTable& t, MathNode* n)
{
    MTheapStream out(0, 256);
    MTxdrScanner x(&out, 2);
    MT_2D_Parser p(&x);
    EXPECT_EQ(p.write(&t, n, true), 0);
    return Bytes(out.data(), out.data() + out.length());
}

// The bytes come by value, so the stream reads from a private copy that lives until the return.
// The scanner gets the same 2 as in write_content. On a status other than 0 node is set to null,
// so an earlier value cannot be mistaken for the result.
int read_content(TemplateTable& t, Bytes b, Mut::Ref<MathNode>& node)
{
    MTbufferStream in(b.data(), unsigned(b.size()));
    MTxdrScanner x(&in, 2);
    MT_2D_Parser p(&x);
    MathNode* n = nullptr;
    std::string text;
    int const st = p.read(&t, &n, text);
    node = st == 0 ? n : nullptr;
    return st;
}

// Whether every operand count fits its template, as the kernel format
// demands.
bool fits(MathNode* n)
{
    MathTemplate const* t = n->templ();
    // Only expression nodes of this category have their count checked; other nodes pass, but their
    // operands are still visited. With arity 2 a variadic template accepts 2 or more operands, a
    // fixed one exactly 2.
    bool const compound = dynamic_cast<MathExprNode*>(n) && n->cat_type() == 36;
    if (compound && (t->variadic ? n->count() < long(t->arity) : n->count() != long(t->arity)))
        return false;
    for (long i = 0; i < n->count(); ++i)
        if (!fits(n->operand(i)))
            return false;
    return true;
}

} // namespace

// What the editor makes travels to the kernel and back: after one trip,
// which turns decorated names into their nodes, writing and reading again
// changes nothing. Damaged bytes are refused or give a formula that can
// be written, saved and measured.
TEST(FormulaContent, EditedFormulasSettleAfterOneTripAndDamageIsContained)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    TemplateTable& t = s.scene.template_table();
    for (unsigned seed = 1; seed <= 200; ++seed) {
        Editor e(s, seed);
        Mut::Ref<MathRootNode> r(new MathRootNode(e.node(3)));
        std::string trail;
        for (int step = 0; step < 10; ++step)
            trail += "\n  " + e.edit(r.get());
        // Random inserts and removals often leave a count the template does not allow. Such a seed
        // is passed over, not counted as a failure.
        if (!fits(r->node()))
            continue;
        std::string const shown = xml_of(r.get());
        Bytes const once = write_content(t, r->node());
        Mut::Ref<MathNode> back;
        ASSERT_EQ(read_content(t, once, back), 0) << "seed " << seed << " " << shown << trail;
        // The result of the first trip is the reference, not the edited formula, whose names may
        // have turned into nodes. From here both the tree and the bytes must repeat: again equals
        // back, and a third writing equals twice.
        Bytes const twice = write_content(t, back.get());
        Mut::Ref<MathNode> again;
        ASSERT_EQ(read_content(t, twice, again), 0) << "seed " << seed << " " << shown << trail;
        ASSERT_TRUE(again->is_equal(back.get())) << "seed " << seed << " " << shown << "\n"
                                                 << MathTest::show(back.get()) << "\n"
                                                 << MathTest::show(again.get()) << trail;
        ASSERT_EQ(write_content(t, again.get()), twice) << "seed " << seed << " " << shown << trail;

        // The damage has its own generator, so what is done to the bytes does not depend on how
        // many draws the editor made.
        std::mt19937 rng(seed);
        for (int k = 0; k < 20; ++k) {
            // Each of the 20 rounds starts from the intact bytes, so damage does not pile up. One
            // to three positions are overwritten, and in about a quarter of the rounds the end is
            // cut off, possibly down to nothing.
            Bytes bad = once;
            for (int m = 0, n = 1 + int(rng() % 3); m < n; ++m)
                bad[rng() % bad.size()] = static_cast<unsigned char>(rng());
            if (rng() % 4 == 0)
                bad.resize(rng() % bad.size());
            Mut::Ref<MathNode> got;
            // Refusal is a valid outcome. Accepted bytes must give a node that can be written
            // again, read back from its XML and measured.
            if (read_content(t, bad, got) != 0)
                continue;
            ASSERT_TRUE(got) << "seed " << seed << " damage " << k;
            write_content(t, got.get());
            Mut::Ref<MathRootNode> root(new MathRootNode(got.get()));
            std::string const x = xml_of(root.get());
            Mut::Ref<MathRootNode> saved = s.read(x.substr(x.find('>') + 1, x.size() - x.find('>') - 8));
            ASSERT_TRUE(saved) << "seed " << seed << " damage " << k << ": " << x;
            s.request(root.get());
        }
    }
}

namespace {

// The shipped definitions with numbers and names changed at random: every
// attribute value may become another number, and elements may be cut out.
std::string damaged_definitions(std::string xml, std::mt19937& rng)
{
    // Negative, empty, malformed and oversized values. The last one is 2 to the power of 32 plus
    // 1, which would become 1 if it were cut to 32 bits.
    static char const* const values[] = {"-3", "0", "1", "2", "7", "-1,5", "3,-9", "99999999999", "2*", "*",
                                         "0,0", "5,1", "", "x", "1000000", "4294967297"};
    std::string out;
    std::size_t i = 0;
    while (i < xml.size()) {
        std::size_t const q = xml.find("=\"", i);
        if (q == std::string::npos)
            break;
        std::size_t const e = xml.find('"', q + 2);
        // Copies up to and including the opening quote; then comes either a random value, about
        // one time in six, or the old one. Setting i to the closing quote leaves that quote for
        // the next stretch. In a b="5" the first stretch ends behind b=" and the next begins at
        // the quote after 5.
        out.append(xml, i, q + 2 - i);
        if (rng() % 6 == 0)
            out += values[rng() % (sizeof values / sizeof *values)];
        else
            out.append(xml, q + 2, e - q - 2);
        i = e;
    }
    // What follows the last attribute value, starting with its closing quote.
    out.append(xml, i, std::string::npos);
    // Cut out a few elements of the layouts.
    for (int k = 0, n = int(rng() % 4); k < n; ++k) {
        // Up to three tries, each from a random offset to the next tag. Only an element closed
        // within its own tag is cut, so the remaining start and end tags still pair up. A try that
        // meets another kind of tag removes nothing.
        std::size_t const a = out.find('<', rng() % out.size());
        if (a == std::string::npos || out.compare(a, 2, "</") == 0)
            continue;
        std::size_t const b = out.find('>', a);
        if (b != std::string::npos && out[b - 1] == '/')
            out.erase(a, b + 1 - a);
    }
    return out;
}

} // namespace

// Formulas read with damaged template definitions are measured and drawn
// without harm, and written back as they were read.
TEST(FormulaTemplates, DamagedDefinitionsStillLayOutEveryFormula)
{
    Shipped good;
    ASSERT_TRUE(good.ok);
    std::string const shipped = MathTest::shipped_templates_xml();
    std::vector<std::string> formulas;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Editor e(good, seed);
        Mut::Ref<MathRootNode> r(new MathRootNode(e.node(3)));
        std::string const x = xml_of(r.get());
        // Stored without the math element, which is put around each formula again below.
        formulas.push_back(x.substr(x.find('>') + 1, x.size() - x.find('>') - 8));
    }
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        std::string const defs = damaged_definitions(shipped, rng);
        // A new scene for each seed, so that one set of damaged definitions does not affect the
        // next.
        FormulaScene scene;
        std::vector<unsigned char> b(defs.begin(), defs.end());
        MTbufferStream in(b.data(), unsigned(b.size()));
        // The result is not looked at: whatever the table took from the damaged definitions is
        // what the formulas are read with.
        scene.template_table().init(in);
        for (std::string const& f : formulas) {
            std::string const x = "<math xmlns=\"" + std::string(MathEditContentHandler::nameSpace()) + "\">" + f +
                                  "</math>";
            MathEditContentHandler h(&scene.template_table());
            Xml::Parser p(&h, true, nullptr);
            // Keeps messages of the parse out of the test output. Google Test allows one capture
            // of stderr at a time, so it must be ended before the next formula; the catch below
            // makes sure that line is reached after a refused formula too.
            testing::internal::CaptureStderr();
            bool ok = false;
            try {
                ok = p.parse(x.data(), unsigned(x.size()), true);
            } catch (BadMathEditContent const&) {
            }
            testing::internal::GetCapturedStderr();
            if (!ok)
                continue;
            Mut::Ref<MathRootNode> r(h.node());
            ASSERT_TRUE(r);
            // The damaged scene supplies templates and style, while the canvas is borrowed from
            // the good fixture.
            GlyphContext ctx(&scene, r.get(), nullptr, &good.canvas, &good.canvas);
            Box box;
            r->request(ctx, Box::unconstrained, box);
            r->draw(ctx, Allocation(Point(0, 1500), box));
            EXPECT_EQ(xml_of(r.get()), x) << "definitions seed " << seed;
        }
    }
}

// A kernel name that would nest subscripts or accents far deeper than any
// formula may is refused like a formula too deep, without harm.
TEST(FormulaContent, NamesThatWouldNestTooDeepAreRefused)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    TemplateTable& t = s.scene.template_table();
    // Each piece is appended to "a", so three times "_b" gives a_b_b_b. The name is a single
    // identifier when written, and the nesting arises only on reading.
    for (std::string piece : {"_b", "&prime;", "."}) {
        for (int n : {3, 300000}) {
            std::string name = "a";
            for (int i = 0; i < n; ++i)
                name += piece;
            Mut::Ref<MathNode> n1(new MathIdentNode(t.get_template("ci")));
            n1->text(name.c_str());
            Mut::Ref<MathNode> back;
            // Writing succeeds for both lengths; it is the reading that returns 0 for three pieces
            // and 2 for 300000.
            EXPECT_EQ(read_content(t, write_content(t, n1.get()), back), n == 3 ? 0 : 2) << piece << " " << n;
            if (n == 3) {
                EXPECT_NE(dynamic_cast<MathExprNode*>(back.get()), nullptr) << piece;
            }
        }
    }
}

// Typing, moving and deleting in an identifier under a UTF-8 locale, against
// a model of its characters: the text is always the model's, the caret on
// the model's character, and the text comes back from formula XML.
TEST(FormulaEdits, TypingInAnIdentifierMatchesAModelOfItsCharacters)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    struct Utf8 {
        // The old locale name is copied into a string because a later setlocale call may overwrite
        // the buffer it points to. The destructor restores it on each way out, also when a failed
        // ASSERT returns early.
        Utf8() : saved(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C.UTF-8"); }
        ~Utf8() { std::setlocale(LC_CTYPE, saved.c_str()); }
        std::string saved;
    } utf8;
    char const* const pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x94\xB8", "&alpha;", "&auml;", "(",
                                  "&Aopf;", "7", "&sum;", "&le;", "\xCE\xBB"};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        Mut::Ref<MathNode> n(s.scene.template_table().get_template("ci")->create_node());
        auto* a = static_cast<MathAtomNode*>(n.get());
        a->selected(true);
        // One entry per character, whatever its length in the text. The model's caret counts
        // entries, while the atom's caret is a position in the text, so the two numbers may
        // differ.
        std::vector<MathString> model;
        std::size_t caret = 0;
        std::string log;
        for (int step = 0; step < 60; ++step) {
            MathString text = a->text();
            long const at = a->caret_pos();
            switch (rng() % 6) {
            case 0:
            case 1: {
                char const* p = pieces[rng() % (sizeof pieces / sizeof *pieces)];
                MathString c;
                ASSERT_TRUE(MathString::parse_cdata(c, p, unsigned(std::strlen(p))));
                text.insert(c, unsigned(at));
                a->text(text, at + long(c.length()));
                // Inserts at the old caret and then steps past the new entry, as the atom's caret
                // was put behind the typed text.
                model.insert(model.begin() + long(caret++), c);
                log += std::string(" type ") + p;
                break;
            }
            case 2:
                // The call both moves the caret and reports whether it could, so it must run
                // exactly once per step. At the start it has to return false, and the model's
                // caret then stays at 0.
                if (a->increment_caret_pos(false) != (caret > 0))
                    FAIL() << "seed " << seed << log << " left";
                caret -= caret > 0;
                log += " left";
                break;
            case 3:
                if (a->increment_caret_pos(true) != (caret < model.size()))
                    FAIL() << "seed " << seed << log << " right";
                caret += caret < model.size();
                log += " right";
                break;
            case 4:
                if (caret > 0) {
                    unsigned const prev = text.inc_pos(unsigned(at), false);
                    ASSERT_TRUE(text.remove_char_at(prev));
                    a->text(text, long(prev));
                    // The decrement comes first, so the entry before the caret is erased and the
                    // model's caret ends up in its place.
                    model.erase(model.begin() + long(--caret));
                }
                log += " backspace";
                break;
            default:
                if (caret < model.size()) {
                    ASSERT_TRUE(text.remove_char_at(unsigned(at)));
                    a->text(text, at);
                    model.erase(model.begin() + long(caret));
                }
                log += " delete";
                break;
            }
            MathString want;
            long want_caret = 0;
            // Joins the model into the expected text and notes the length reached just before the
            // caret's entry. For entries of length 1, 2 and 1 with the caret at 2 that is 3. A
            // caret behind the last entry is not met in the loop and is set after it.
            for (std::size_t k = 0; k < model.size(); ++k) {
                if (k == caret)
                    want_caret = long(want.length());
                want.append(model[k]);
            }
            if (caret == model.size())
                want_caret = long(want.length());
            ASSERT_TRUE(a->text() == want) << "seed " << seed << log << "\n" << a->text().unparse() << " for "
                                           << want.unparse();
            ASSERT_EQ(a->caret_pos(), want_caret) << "seed " << seed << log;
        }
        std::string const written = xml_of(n.get());
        // The XML here is of the bare node without a math element, so it goes to read as it is.
        Mut::Ref<MathRootNode> back = s.read(written);
        ASSERT_TRUE(back) << written;
        EXPECT_TRUE(back->node()->text() == a->text()) << "seed " << seed << " " << written;
    }
}

// The shipped templates, all of them named.
class EveryTemplate : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The lower bound on the names stops a
    // listing that came back nearly empty from passing as a success.
    void SetUp() override
    {
        ASSERT_TRUE(s.ok);
        names = s.templateNames();
        ASSERT_GT(names.size(), 30u);
    }

    Shipped s;
    // Has to follow s, as it refers into the scene that s owns.
    TemplateTable& t = s.scene.template_table();
    std::vector<std::string> names;
};

// Every template with too few, enough and too many operands (formula XML
// does not check the count): measured, drawn, picked and asked for arrow
// moves without harm.
TEST_F(EveryTemplate, AnyOperandCountIsLaidOutAndNavigated)
{
    for (std::string const& name : names) {
        MathTemplate* tp = t.get_template(name.c_str());
        // With arity 2 the counts run from 0 to 4. Tables are set to 2 by 2 whatever k is, so
        // their cells and operands disagree as well.
        for (long k = 0; k <= long(tp->arity) + 2; ++k) {
            Mut::Ref<MathNode> n(tp->create_node());
            if (tp->table_layout)
                n->attribute("Cols", "2");
            if (tp->table_layout)
                n->attribute("Rows", "2");
            for (long i = 0; i < k; ++i) {
                MathNode* o = t.get_template(i % 2 ? "dummy" : "ci")->create_node();
                o->text("x");
                n->append(o);
            }
            Mut::Ref<MathRootNode> r(new MathRootNode(n.get()));
            Box const b = s.request(r.get());
            GlyphContext g(&s.scene, r.get(), nullptr, &s.canvas, &s.canvas);
            r->draw(g, Allocation(Point(0, 1500), b));
            // Picks along the baseline from 50 left of the box to almost 50 right of it. A width
            // of 100 gives -50, -13, 24, 61, 98 and 135. The selection is passed on for allocation
            // even where the pick may have hit nothing.
            for (long x = -50; x < b.width + 50; x += 37) {
                MathSelection sel;
                r->pick(&sel, g, Allocation(Point(0, 1500), b), Point(x, 1500));
                Allocation out;
                r->allocate_selection(&sel, g, Allocation(Point(0, 1500), b), out);
            }
            MathNodeContext ctx(g, &s.scene.math_style());
            // Starts at -1 and ends at k, one place outside the operands on either side. The
            // answer in out is not checked; the calls only have to return.
            for (long i = -1; i <= k; ++i)
                for (int key : {37, 38, 39, 40, 13}) {
                    long out = -7;
                    n->get_neighbour_child(ctx, i, Input::Key(key), out);
                }
        }
    }
}

// The operands of a node are placed in one walk over its layout; each place
// equals the one its layout gives when asked for that operand alone, for
// every template, short rows and long, with operands of mixed kinds (some
// wrapped in parentheses, some missing).
TEST_F(EveryTemplate, OperandsPlacedInOneWalkMatchThoseAskedOneByOne)
{
    names.push_back("plus");
    std::mt19937 rng(118);
    // Draws evenly among a short name, a number of one to five digits, a sum and a placeholder, so
    // that widths and the need for parentheses vary along the row. For the dummy template itself a
    // name takes the placeholder's part.
    auto operand = [&](std::string const& name) -> MathNode* {
        switch (rng() % 4) {
        case 0: {
            MathNode* o = t.get_template("ci")->create_node();
            o->text(rng() % 2 ? "x" : "yy");
            return o;
        }
        case 1: {
            MathNode* o = t.get_template("cn")->create_node();
            o->text(std::to_string(rng() % 100000).c_str());
            return o;
        }
        case 2: {
            // A sum: parenthesised inside a product, a power, an application.
            MathNode* o = t.get_template("plus")->create_node();
            for (char const* v : {"a", "b"}) {
                MathNode* x = t.get_template("ci")->create_node();
                x->text(v);
                o->append(x);
            }
            o->attribute("Signs", "+-");
            return o;
        }
        default:
            return t.get_template(name == "dummy" ? "ci" : "dummy")->create_node();
        }
    };
    for (std::string const& name : names) {
        MathTemplate* tp = t.get_template(name.c_str());
        ASSERT_TRUE(tp) << name;
        for (long k : {0L, 1L, 2L, long(tp->arity) + 2, 150L}) {
            uint32_t const seed = uint32_t(rng());
            // The generator restarts from a number it has just drawn. The seed in a failure
            // message therefore rebuilds the operands of that one case without running the cases
            // before it.
            rng.seed(seed);
            Mut::Ref<MathNode> n(tp->create_node());
            if (tp->table_layout) {
                n->attribute("Cols", "2");
                // Two columns, with the rows rounded up so that each operand finds a cell: 5
                // operands give 3 rows and 150 give 75.
                n->attribute("Rows", std::to_string((k + 1) / 2).c_str());
            }
            for (long i = 0; i < k; ++i)
                n->append(operand(name));
            // One minus for each operand, set after they have been appended, so that the signs
            // match the count.
            if (name == "plus")
                n->attribute("Signs", std::string(size_t(k), '-').c_str());
            Mut::Ref<MathRootNode> r(new MathRootNode(n.get()));
            s.request(r.get());
            GlyphContext g(&s.scene, r.get(), nullptr, &s.canvas, &s.canvas);
            MathNodeContext ctx(g, &s.scene.math_style());
            // The two allocate calls take no node, so the context has to name the one whose
            // operands are placed.
            ctx.info.node = n.get();
            Allocation const a(Point(120, 1500), Box::unconstrained);
            // Sized beforehand, one slot per operand, because the walk fills the places by index.
            std::vector<Allocation> walk(size_t(n->count()));
            tp->allocate_operands(ctx, a, walk);
            for (long j = 0; j < n->count(); ++j) {
                Allocation one;
                tp->allocate(j, ctx, a, one);
                Allocation const& w = walk[size_t(j)];
                ASSERT_TRUE(w.origin.x == one.origin.x && w.origin.y == one.origin.y &&
                            str(w.box) == str(one.box))
                    << name << " with " << k << " operands, operand " << j << ", seed " << seed
                    << ": one walk at " << w.origin.x << "," << w.origin.y << " " << str(w.box)
                    << ", alone at " << one.origin.x << "," << one.origin.y << " " << str(one.box);
            }
        }
    }
}

// A long row drawn strip by strip, each strip with only itself damaged (as
// the sheet draws a formula broken into lines), shows in every strip what
// drawing it whole shows there: what is left out lies outside the strip.
TEST(FormulaLayout, LongRowsDrawnByStripsMatchThemDrawnWhole)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    std::string list = "<expr tmp=\"list\">", sum = "<plus sgn=\"", terms;
    // Every third entry is a name instead of a number, and every fourth sign is a minus. The terms
    // are kept apart from the signs, so the same 150 numbers also serve the product.
    for (int i = 1; i <= 150; ++i) {
        list += i % 3 ? "<num>" + std::to_string(i * 37) + "</num>" : "<ident>x</ident>";
        sum += i % 4 ? '+' : '-';
        terms += "<num>" + std::to_string(i) + "</num>";
    }
    list += "</expr>";
    sum += "\">" + terms + "</plus>";
    for (std::string const& f : {list, sum, "<expr tmp=\"times\">" + terms + "</expr>"}) {
        Mut::Ref<MathRootNode> r = s.read(f);
        ASSERT_TRUE(r) << f.substr(0, 40);
        long const width = s.request(r.get()).width;
        Qt_Pixmap_Canvas gauge(Extension(0, 0, 10, 10), nullptr, 96);
        GlyphContext measure(&s.scene, r.get(), nullptr, &gauge, &gauge);
        Box box;
        // The formula has just been measured at 1440 dpi. Without this the boxes of that layout
        // could be used again for the 96-dpi gauge and would not fit the drawing.
        r->invalidate_allocation();
        r->request(measure, Box::unconstrained, box);
        ASSERT_GT(width, 0);
        // Leaves 20 pixels on the left and right and 10 above and below, matching the origin at 20
        // and 10 plus the ascent used for drawing.
        long const w = box.width + 40, h = long(box.ascent) + box.descent + 20;
        // Each call draws on a new white canvas, so nothing from an earlier strip can fill a gap.
        // The origin and box are the same for the whole and for the strips; only the damaged area
        // differs.
        auto draw = [&](Extension const& damage) {
            Qt_Pixmap_Canvas c(Extension(0, 0, h, w), nullptr, 96);
            c.pixmap()->fill(Qt::white);
            c.set_damaged(damage);
            GlyphContext g(&s.scene, r.get(), nullptr, &c, &c);
            r->draw(g, Allocation(Point(20, 10 + box.ascent), box));
            return c.pixmap()->toImage();
        };
        QImage const whole = draw(Extension(0, 0, h, w));
        int differing = 0;
        for (long left = 0; left < w; left += 97) {
            // Both edges belong to the strip, and the last one is clipped to the image. A width of
            // 200 gives 0 to 96, 97 to 193 and 194 to 199, without gap or overlap.
            long const right = std::min(w, left + 97) - 1;
            QImage const strip = draw(Extension(0, left, h - 1, right));
            // Only the strip's own columns are compared, since pixels outside the damaged area may
            // be missing there.
            for (int y = 0; y < int(h); ++y)
                for (int x = int(left); x <= int(right); ++x)
                    differing += strip.pixel(x, y) != whole.pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << f.substr(0, 40);
        // Makes sure the row was long enough to matter: more than 1000 pixels means at least 11
        // strips.
        EXPECT_GT(whole.width(), 1000);
    }
}
