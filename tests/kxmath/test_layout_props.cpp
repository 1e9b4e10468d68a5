// Formula layout under attack: clicks on atoms land where the caret is
// drawn, and seeded random trees lay out soundly and repeatably.
#include "content_test_support.h"
#include "glyph/math_node.h"
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "layout/layout_atom.h"
#include "math_test_support.h"
#include "mathedit/math_edit_scene.h"
#include "mcode/mt_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace Tark;

namespace {

// Switches the character type locale to UTF-8 for one scope. The destructor puts the old locale
// back, also when a failing ASSERT leaves the test early.
struct Utf8Locale {
    // The name is copied into a string before the switch, because a later setlocale call may
    // overwrite the buffer behind the returned pointer. Passing nullptr only asks for the current
    // locale.
    Utf8Locale() : saved(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C.UTF-8"); }
    ~Utf8Locale() { std::setlocale(LC_CTYPE, saved.c_str()); }
    std::string saved;
};

} // namespace

// A string is drawn after its opening quote; a click is measured from
// there, for string tokens and string nodes alike.
TEST(LayoutClicks, AStringIsMeasuredFromAfterItsOpeningQuote)
{
    // Declared before the node, so it is destroyed after it; hence the reset of the current node
    // at the end.
    MathTest::Surface s(10, 10);
    Mut::Ref<LayoutString> token(new LayoutString("mm"));
    Mut::Ref<LayoutStringNode> layout(new LayoutStringNode);
    TemplateTable table(nullptr);
    Mut::Ref<MathNode> node(table.get_template("string")->create_node());
    node->text("mm");
    // The token carries its own text, but the node layout is built without one, so the node that
    // holds "mm" is made current in the context.
    s.ctx.info.node = node.get();
    // Chosen before measuring, so that the quote and the m are measured in this font.
    LayoutAtom::select_font(s.ctx, MathString::normal);
    long const q = s.canvas.text_extent("\"", 1).width;
    long const w = s.canvas.text_extent("m", 1).width;
    // The clicks below stay 4 pixels clear of an edge, so the quote must be wider than that to
    // show in the result. With q = 10 and w = 20 the second click is at 26: measured from after
    // the quote that is 16, still in the first m, but measured from 0 it would be past it.
    ASSERT_GT(q, 4);
    Allocation const a(Point(0, 0), Box::unconstrained);
    for (LayoutAtom* l : {static_cast<LayoutAtom*>(token.get()), static_cast<LayoutAtom*>(layout.get())}) {
        // The caret goes before the character that was hit, not to the nearest boundary: 4 pixels
        // before the end of the first m still gives 0, and 4 pixels before the end of the second
        // gives 1.
        EXPECT_EQ(l->caret_pos(s.ctx, a, Point(q + 1, 0)), 0);
        EXPECT_EQ(l->caret_pos(s.ctx, a, Point(q + w - 4, 0)), 0);
        EXPECT_EQ(l->caret_pos(s.ctx, a, Point(q + w + 4, 0)), 1);
        EXPECT_EQ(l->caret_pos(s.ctx, a, Point(q + 2 * w - 4, 0)), 1);
    }
    s.ctx.info.node = nullptr;
}

// Under a UTF-8 locale a click never lands inside a character of several
// bytes: every x over the text gives a character boundary.
TEST(LayoutClicks, AClickNeverSplitsAMultibyteCharacter)
{
    MathTest::Surface s(10, 10);
    Utf8Locale utf8;
    // A character outside the basic plane, "a", a wide one, "é".
    Mut::Ref<LayoutText> t(new LayoutText("\xF0\x9F\x98\x80" "a\xE4\xB8\xAD\xC3\xA9"));
    Box b;
    t->request(s.ctx, Box::unconstrained, b);
    ASSERT_GT(b.width, 0);
    Allocation const a(Point(0, 0), Box::unconstrained);
    std::set<long> seen;
    // Starts left of the text and ends right of it, so clicks that miss the text on either side
    // must give a boundary too.
    for (long x = -5; x <= b.width + 5; ++x) {
        long const c = t->caret_pos(s.ctx, a, Point(x, 0));
        // The characters take 4, 1, 3 and 2 bytes, so the boundaries lie at 0, 4, 5, 8 and 10.
        EXPECT_TRUE(c == 0 || c == 4 || c == 5 || c == 8 || c == 10) << "x " << x << " gave " << c;
        seen.insert(c);
    }
    // All five boundaries must turn up; without this a result stuck at 0 would pass the check in
    // the loop.
    EXPECT_EQ(seen.size(), 5u);
}

namespace {

// A scene with no one to ask: the question for array dimensions is answered with false and the
// dimensions are left unset. Trees gives its tables their rows and columns directly.
class PropScene : public MathEditScene {
public:
    bool query_array_dimensions(unsigned&, unsigned&, char const*) override { return false; }
    void select_root() override {}
};

// A pixmap canvas that records where the caret is drawn.
class CaretCanvas : public Qt_Pixmap_Canvas {
public:
    CaretCanvas() : Qt_Pixmap_Canvas(Extension(0, 0, 6000, 6000), nullptr, 360) {}
    struct Caret {
        Point from, to;
        Point text; // where the text before it was drawn
    };
    std::vector<Caret> carets;
    // Where each text is drawn.
    std::vector<std::pair<std::string, Point>> texts;
    // Records the text and its position, then draws as usual. The length is passed on explicitly,
    // so t is not relied on to end in a zero byte.
    void text(char const* t, long n, Point p) override
    {
        texts.emplace_back(std::string(t, std::size_t(n)), p);
        Qt_Pixmap_Canvas::text(t, n, p);
    }
    using Qt_Pixmap_Canvas::text;
    void line(Point from, Point to, Pen const& p, bool reset) override
    {
        // A vertical line in pure red is taken for the caret. It is stored with the position of
        // the last text drawn so far, which lets a test compare the baselines of the two; if no
        // text was drawn yet, a default Point stands in.
        if (p.color == Color(255, 0, 0) && from.x == to.x)
            carets.push_back({from, to, texts.empty() ? Point() : texts.back().second});
        Qt_Pixmap_Canvas::line(from, to, p, reset);
    }
    using Qt_Pixmap_Canvas::line;
};

// Templates beyond the shipped ones, for the boxes those do not use.
char const* const kExtra = R"(
<content id="xbar" arity="1"><layout><mover accent="true"><oper idx="0"/><mo>&amp;OverBar;</mo></mover></layout></content>
<content id="xunder" arity="1"><layout><munder><oper idx="0"/><mo>&amp;UnderBar;</mo></munder></layout></content>
<content id="xroot" arity="2"><layout><mroot><oper idx="0"/><oper idx="1"/></mroot></layout></content>
<content id="xfrac0" arity="2"><layout><mfrac linethickness="0"><oper idx="0"/><oper idx="1"/></mfrac></layout></content>
<content id="xabs" arity="1"><layout><mrow><mo form="prefix">|</mo><oper idx="0"/><mo form="postfix">|</mo></mrow></layout></content>
<content id="xnorm" arity="1"><layout><mrow><mo form="prefix">&amp;Verbar;</mo><oper idx="0"/><mo form="postfix">&amp;Verbar;</mo></mrow></layout></content>
<content id="xangle" arity="1"><layout><mrow><mo form="prefix">&amp;LeftAngleBracket;</mo><oper idx="0"/><mo form="postfix">&amp;RightAngleBracket;</mo></mrow></layout></content>
<content id="xbrace" arity="1"><layout><mrow><mo form="prefix">{</mo><oper idx="0"/><mo form="postfix">}</mo></mrow></layout></content>
<content id="xfloor" arity="1"><layout><mrow><mo form="prefix">&amp;LeftFloor;</mo><oper idx="0"/><mo form="postfix">&amp;RightCeiling;</mo></mrow></layout></content>
<content id="xint" arity="3"><layout><mrow><munderover><mo form="prefix">&amp;Integral;</mo><oper idx="1"/><oper idx="2"/></munderover><oper idx="0"/></mrow></layout></content>
<content id="xlim" arity="2"><layout><mrow><munder><mo form="prefix">lim</mo><oper idx="1"/></munder><oper idx="0"/></mrow></layout></content>
<content id="xops" arity="0*"><layout><mrow><mo>foo</mo><oprow idx="1,-2"><oper/><mo>|</mo></oprow><mo>/</mo></mrow></layout></content>
<content id="xtab" arity="0*"><layout><mrow><mo form="prefix">[</mo><optable rows="2" equalrows="true" equalcolumns="true" columnalign="lr" rowlines="S" framelines="sSsS"><oper/></optable><mo form="postfix">]</mo></mrow></layout></content>
<content id="xmsub" arity="2"><layout><msub><oper idx="0"/><oper idx="1"/></msub></layout></content>
<content id="xslash" arity="2"><layout><mrow><oper idx="0"/><mo>/</mo><oper idx="1"/></mrow></layout></content>
<content id="xonlyops" arity="0"><layout><mrow><mo>(</mo><mo>)</mo></mrow></layout></content>
<content id="xsupop" arity="1"><layout><msup><mo>&amp;Sum;</mo><oper idx="0"/></msup></layout></content>
<content id="xfracop" arity="1"><layout><mrow><mi>a</mi><mfrac><mo>(</mo><oper idx="0"/></mfrac></mrow></layout></content>
<content id="xtext" arity="1"><layout><mrow><mtext>if</mtext><ms>str</ms><mi>x</mi><mn>1</mn><oper idx="0" slant="noslantedidents"/></mrow></layout></content>
<content id="xevalbar" arity="2"><layout><mrow><oper idx="0"/><msub><mo>|</mo><oper idx="1"/></msub></mrow></layout></content>
<content id="xoverop" arity="1"><layout><munderover><oper idx="0"/><mo>&amp;UnderBar;</mo><mo>&amp;rarr;</mo></munderover></layout></content>
)";

// Members are built in the order they are declared, and this one depends on it: the application
// starts first, then come the scene and the canvas, and the constructor body loads the templates
// last. Tests check ok before they use the scene.
struct Fixture {
    Fixture()
    {
        std::string xml = MathTest::shipped_templates_xml();
        // The extra templates go in just before the last closing tag, so they are read as part of
        // the same setup as the shipped ones.
        xml.insert(xml.rfind("</mathsetup>"), kExtra);
        ok = MathTest::init_templates(scene.template_table(), xml);
    }
    // The comma expression runs app() during member initialisation and yields true. It has to stay
    // above the canvas, since a QPixmap needs a running Qt application.
    bool started = (MathTest::app(), true);
    bool ok = false;
    PropScene scene;
    CaretCanvas canvas;
};

// Random trees over the shipped templates, with the awkward cases mixed in.
class Trees {
public:
    // The table is held by reference and must outlive this object. The engine's sequence for a
    // given seed is fixed by the C++ standard, so a failing seed can be run again.
    Trees(TemplateTable& t, unsigned seed) : t(t), rng(seed) {}

    // Gives 0 to n - 1; n must be above 0, as the remainder by zero is undefined. A plain
    // remainder is used because the results of the standard distributions differ between
    // libraries.
    int pick(int n) { return int(rng() % unsigned(n)); }
    template <class T>
    T one_of(std::initializer_list<T> l)
    {
        // The list must not be empty. An entry listed twice is picked twice as often, which is how
        // callers weight the ordinary cases.
        return l.begin()[pick(int(l.size()))];
    }

    std::string text()
    {
        std::string s;
        // One text in eight is empty; of the others one in twelve has 40 pieces and the rest have
        // 1 to 4. These are pieces, not bytes or characters: "&alpha;" counts as one.
        int const k = pick(8) == 0 ? 0 : pick(12) == 0 ? 40 : 1 + pick(4);
        for (int i = 0; i < k; ++i)
            s += one_of<char const*>({"x", "W", "7", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x94\xB8", "\xE4\xB8\xAD",
                                      "\xF0\x9F\x98\x80", "&alpha;", "&Sum;", "&Integral;", "(", "&Verbar;", "|",
                                      "&foo;", "&", "&OverBar;", "&prime;", " ", "&Aopf;", "&le;", ".", "f", "j",
                                      "&int;", "\xCC\x81", "&lpar;"});
        return s;
    }

    MathNode* atom()
    {
        char const* name = one_of<char const*>({"ci", "ci", "cn", "string", "dummy"});
        MathNode* n = t.get_template(name)->create_node();
        // strcmp gives nonzero for names that differ, so a text is set on each kind of atom but
        // the dummy.
        if (std::strcmp(name, "dummy"))
            n->text(text().c_str());
        return n;
    }

    // Builds a random subtree. Each level of recursion lowers depth by one and depth 0 gives an
    // atom, so the tree is finite. Of the eleven picks one gives an atom, one a signed sum, one a
    // script or join, one a matrix, and the remaining seven a template from the long list.
    MathNode* node(int depth)
    {
        if (depth <= 0)
            return atom();
        switch (pick(11)) {
        case 0: return atom();
        case 1: {
            auto* p = static_cast<MathPlusNode*>(t.get_template("plus")->create_node());
            // The count is drawn once, before the first turn: 30 operands in one case of six,
            // otherwise 1 to 3. About half the operands then have their sign toggled.
            for (int i = 0, k = pick(6) == 0 ? 30 : 1 + pick(3); i < k; ++i) {
                p->append(node(depth - 1));
                if (pick(2))
                    p->toggle_sign(i);
            }
            return p;
        }
        case 2: {
            MathNode* m = t.get_template(one_of<char const*>({"subscript", "superscript", "joinsymb"}))->create_node();
            m->append(node(depth - 1));
            m->append(node(depth - 1));
            return m;
        }
        case 3: {
            // Both run from 0 to 3, so tables without any cells come up as well.
            unsigned const rows = pick(4), cols = pick(4);
            auto* m = new MathTableNode(t.get_template("matrix"), rows, cols);
            m->attribute(one_of<char const*>({"rowlines", "columnlines", "framelines"}),
                         one_of<char const*>({"s", "sn", "S", "nnn", ""}));
            // Ragged: the last row may be short. (Operands past the cells
            // are not shown at all.)
            int const n = rows && cols ? int(rows * cols) - pick(2) : 0;
            // A 2 by 3 table gets 6 or 5 operands, and a 1 by 1 table may get none.
            for (int i = 0; i < n; ++i)
                m->append(node(depth - 1));
            return m;
        }
        default: {
            char const* name =
                one_of<char const*>({"times", "divide", "power", "sqrt", "apply", "list", "set", "eq", "not", "sum",
                                     "union", "seq", "interval", "and", "or", "neq", "lt", "leq", "xbar", "xunder",
                                     "xroot", "xfrac0", "xabs", "xnorm", "xangle", "xbrace", "xfloor", "xint", "xlim",
                                     "xops", "xtab", "xmsub", "xslash", "xonlyops", "xsupop", "xfracop", "xtext",
                                     "xoverop", "xevalbar"});
            MathTemplate* tp = t.get_template(name);
            MathNode* e = tp->create_node();
            // Only this template is given a column count here; its operand count is picked
            // separately below, so the last row need not be full.
            if (!std::strcmp(name, "xtab"))
                e->attribute("Cols", one_of<char const*>({"1", "2", "3"}));
            // A template of fixed arity gets exactly that many operands. A variadic one gets up to
            // 3 more, so arity 0 gives 0 to 3, and in one case of eight the count is replaced by
            // 25.
            int n = int(tp->arity) + (tp->variadic ? pick(4) : 0);
            if (tp->variadic && pick(8) == 0)
                n = 25;
            for (int i = 0; i < n; ++i)
                e->append(node(depth - 1));
            return e;
        }
        }
    }

    TemplateTable& t;
    std::mt19937 rng;
};

// Writes width, ascent and descent as, for example, 120x30+10. The separators keep the numbers
// apart, so equal strings mean equal boxes, and the tests compare boxes this way to get readable
// failures.
std::string str(Box const& b)
{
    return std::to_string(b.width) + "x" + std::to_string(b.ascent) + "+" + std::to_string(b.descent);
}

// Ascent or descent may be negative alone, but not their sum: 50 and -20 make a sound height of
// 30. The sum is taken in 64 bits so that two large values cannot overflow, and 2147483647, the
// largest 32-bit int, is refused in each field.
bool sound(Box const& b)
{
    return b.width >= 0 && b.width < 2147483647 && b.ascent < 2147483647 && b.descent < 2147483647 &&
           int64_t(b.ascent) + b.descent >= 0;
}

// The parts of the math state that layout changes and must put back.
std::string state(MathInfo const& i)
{
    // The current node goes in as its address, so a change of node shows even between nodes that
    // look alike.
    return std::to_string(i.scriptlevel) + (i.displaystyle ? " display" : " text") +
           (i.normal_font.spec()->italic() ? " italic" : " upright") + (i.slanted_idents ? " slanted" : "") +
           " operand " + std::to_string(i.operand) + " caret " + std::to_string(i.caret_pos) +
           (i.in_selection ? " selected" : "") + " node " + std::to_string(reinterpret_cast<uintptr_t>(i.node));
}

// Every node's box is sound, and measuring, drawing and clicking it leave
// the math state as they found it; empty when all is well.
std::string check_boxes(MathNode* n, MathNodeContext& ctx, Allocation const& a, std::string const& path)
{
    std::string const before = state(ctx.info);
    Allocation own;
    n->allocate(ctx, a, own);
    if (!sound(own.box))
        return "box " + str(own.box) + " at " + path + ": " + MathTest::show(n);
    // Drops the box worked out by the allocation above, so that the request has to measure the
    // node again.
    n->invalidate_allocation();
    Box b;
    n->request(ctx, Box::unconstrained, b);
    n->draw(ctx, own);
    MathSelection sel;
    // Clicks the middle of the box on the baseline. What was hit does not matter here, only that
    // the state survives it; the same goes for the selection and the neighbours asked for next.
    n->pick(&sel, ctx, own, Point(own.left() + own.box.width / 2, own.origin.y));
    Allocation out;
    n->allocate_selection(&sel, 0, ctx, own, out);
    {
        // Asking for a neighbour makes the node current and leaves it so.
        MathNode* const current = ctx.info.node;
        for (int key = 37; key <= 40; ++key) {
            long to;
            for (long i = 0; i < n->count(); ++i)
                n->get_neighbour_child(ctx, i, Input::Key(key), to);
        }
        // Put back before the comparison, because the state includes the current node and would
        // otherwise differ.
        ctx.info.node = current;
    }
    if (state(ctx.info) != before)
        return "state " + before + " became " + state(ctx.info) + " at " + path + ": " + MathTest::show(n);
    // Goes down only after the node itself has passed, so the message names the outermost bad node
    // on the path. An operand's allocation is worked out from its parent's, and the first error
    // ends the walk.
    for (long i = 0; i < n->count(); ++i) {
        Allocation oa;
        n->allocate(i, ctx, own, oa);
        std::string const e = check_boxes(n->operand(i), ctx, oa, path + "/" + std::to_string(i));
        if (!e.empty())
            return e;
    }
    return std::string();
}

// Lists the paths of the atoms, parents before children and operands in order. The one path vector
// serves as a stack, pushed and popped around each call, and out receives copies. Dummies are left
// out, since they get no text to click in.
void atoms(MathNode* n, std::vector<long>& path, std::vector<std::vector<long>>& out)
{
    if (dynamic_cast<MathAtomNode*>(n) && !dynamic_cast<MathDummyNode*>(n))
        out.push_back(path);
    for (long i = 0; i < n->count(); ++i) {
        path.push_back(i);
        atoms(n->operand(i), path, out);
        path.pop_back();
    }
}

// Turns a path listed by atoms back into its node. An empty path gives n itself, and each index
// must be below the operand count of the node it applies to.
MathNode* at_path(MathNode* n, std::vector<long> const& path)
{
    for (long i : path)
        n = n->operand(i);
    return n;
}

// The character boundaries of a string.
std::vector<long> boundaries(MathString const& s)
{
    // Starts with 0, so an empty string gives just {0}. If the steps lead to 1 and then 3 in a
    // string of length 3, the result is {0, 1, 3}.
    std::vector<long> b{0};
    for (unsigned p = 0; p < s.length();) {
        unsigned const q = s.inc_pos(p, true);
        // A step that fails or does not move forward ends the list; without this the loop might
        // not finish.
        if (q == MathString::npos || q <= p)
            break;
        b.push_back(long(q));
        p = q;
    }
    return b;
}

// The path {1, 0} becomes /1/0, the form check_boxes uses in its messages.
std::string path_text(std::vector<long> const& p)
{
    std::string s;
    for (long i : p)
        s += "/" + std::to_string(i);
    return s;
}

} // namespace

// Random trees in random styles: every box is sound, layout is the same
// again and for a copy, painting finishes, and for every atom a click where
// the caret is drawn gives that caret back, always on a character boundary.
TEST(LayoutProps, RandomTreesLayOutSoundlyAndHitTestConsistently)
{
    Utf8Locale utf8;
    Fixture f;
    ASSERT_TRUE(f.ok);
    // A reference into the scene, so settings carry over from one seed to the next. That is why
    // each turn writes all five of them.
    MathStyle& style = f.scene.math_style();
    for (unsigned seed = 1; seed <= 80; ++seed) {
        Trees g(f.scene.template_table(), seed);
        long const size = g.one_of<long>({240, 240, 1, 20, 2000, 7000});
        style.set_size(5, size);
        style.set_boolean(102, g.pick(2));
        long const multiplier = g.one_of<long>({71, 71, 1, 150, 100});
        long const minsize = g.one_of<long>({160, 160, 20, 100000});
        style.set_number(103, multiplier);
        style.set_size(104, minsize);
        // Levels below 0 grow by the reciprocal of the multiplier.
        style.set_number(101, multiplier < 71 ? g.one_of<long>({0, 1, 9}) : g.one_of<long>({0, 0, 1, 3, -2, 9}));
        // The depth is 1 to 4. The description below holds the seed, the settings and the tree, so
        // a failure can be traced to its case.
        Mut::Ref<MathRootNode> r(new MathRootNode(g.node(1 + g.pick(4))));
        std::string const tree = "seed " + std::to_string(seed) + " size " + std::to_string(size) + " multiplier " +
                                 std::to_string(multiplier) + " minsize " + std::to_string(minsize) + ": " +
                                 MathTest::show(r->node());
        GlyphContext gc(&f.scene, r.get(), nullptr, &f.canvas, &f.canvas);
        Box b;
        r->request(gc, Box::unconstrained, b);
        ASSERT_TRUE(sound(b)) << str(b) << " " << tree;
        // Without this the second request could be answered from the first one's result and would
        // prove nothing.
        r->invalidate_allocation();
        Box again;
        r->request(gc, Box::unconstrained, again);
        ASSERT_EQ(str(again), str(b)) << tree;
        Mut::Ref<MathRootNode> copy(static_cast<MathRootNode*>(r->clone(true)));
        Box cb;
        copy->request(gc, Box::unconstrained, cb);
        ASSERT_EQ(str(cb), str(b)) << tree;

        // The origin is on the baseline, so adding the ascent puts the top of the box at 200.
        Allocation const at(Point(200, 200 + b.ascent), b);
        {
            MathNodeContext mctx(gc, &style);
            std::string const bad = check_boxes(r->node(), mctx, at, "");
            ASSERT_EQ(bad, "") << tree;
        }
        // Inner nodes were laid out above in the top node's style: lay
        // everything out again where it belongs.
        r->invalidate_allocation();
        r->request(gc, Box::unconstrained, b);
        f.canvas.carets.clear();
        r->draw(gc, at);
        // No atom has been selected yet, so a red vertical line here would be a stray caret.
        ASSERT_TRUE(f.canvas.carets.empty()) << "a caret without a selected atom: " << tree;

        std::vector<long> path;
        std::vector<std::vector<long>> all;
        atoms(r->node(), path, all);
        for (auto const& p : all) {
            // The cast holds because atoms lists only paths that lead to a MathAtomNode.
            auto* atom = static_cast<MathAtomNode*>(at_path(r->node(), p));
            MathString const text = atom->text();
            std::string where = " atom " + path_text(p) + " «" + text.unparse() + "» " + tree;
            Allocation aa;
            {
                MathSelection sel;
                sel.path = p;
                r->allocate_selection(&sel, gc, at, aa);
            }
            if (aa.left() <= 0 || aa.right() > 5900 || aa.top() < 0 || aa.bottom() > 5900)
                continue; // not shown by its parent, or off the canvas
            where = " at " + std::to_string(aa.left()) + "," + std::to_string(aa.origin.y) + " " + str(aa.box) + where;
            // An empty atom draws no caret; in tiny fonts characters are
            // narrower than the click tolerance.
            bool const round_trip =
                !text.empty() && size >= 240 && size <= 2000 && multiplier == 71 && minsize == 160;
            // Styles outside these limits get an empty list and skip the round trip, but the
            // random clicks further down still run for them.
            for (long c : round_trip ? boundaries(text) : std::vector<long>()) {
                // Draw the caret at c, then click there.
                atom->selected(true);
                // Steps back until the atom refuses, which leaves the caret at the start; the next
                // loop then walks forward to c.
                while (atom->increment_caret_pos(false)) {
                }
                // The bound of 1000 steps ends the loop if the caret stops moving, and the check
                // after it then reports the position reached.
                for (long k = 0; atom->caret_pos() < c && k < 1000; ++k)
                    atom->increment_caret_pos(true);
                ASSERT_EQ(atom->caret_pos(), c) << where;
                f.canvas.carets.clear();
                r->invalidate_allocation();
                r->request(gc, Box::unconstrained, b);
                r->draw(gc, at);
                ASSERT_EQ(f.canvas.carets.size(), 1u) << "caret " << c << where;
                // Takes x from the drawn caret but y from the atom's own baseline, so the click
                // falls within the atom's height.
                Point const drawn(f.canvas.carets[0].from.x, aa.origin.y);
                ASSERT_EQ(f.canvas.carets[0].text.y, aa.origin.y) << "baseline, caret " << c << where;
                MathSelection sel;
                r->pick(&sel, gc, at, drawn);
                // The pick leaves the caret position in the atom and the path in sel. It is read
                // before the atom is deselected.
                long const got = atom->caret_pos();
                atom->selected(false);
                if (sel.path != p)
                    continue; // on the edge shared with the part before
                std::vector<long> const ok = boundaries(text);
                ASSERT_NE(std::find(ok.begin(), ok.end(), got), ok.end())
                    << "click at the caret " << c << " gave " << got << where;
                if (got != c) {
                    // Only another caret drawn at the same place will do.
                    atom->selected(true);
                    // The atom still has the caret the click gave it, so this drawing shows where
                    // that position lies, to be compared with the place clicked.
                    f.canvas.carets.clear();
                    r->invalidate_allocation();
                    r->request(gc, Box::unconstrained, b);
                    r->draw(gc, at);
                    atom->selected(false);
                    ASSERT_EQ(f.canvas.carets.size(), 1u) << where;
                    ASSERT_EQ(f.canvas.carets[0].from.x, drawn.x)
                        << "click at the caret " << c << " gave " << got << where;
                }
            }
            // Clicks anywhere over the atom land on a character boundary.
            for (int k = 0; k < 8; ++k) {
                // The offset runs from 0 to the full width, both edges included. The hit path is
                // not compared: whichever part takes the click, this atom's caret must stay on a
                // boundary.
                Point const q(aa.left() + g.pick(int(aa.box.width) + 1), aa.origin.y);
                MathSelection hit;
                atom->selected(true);
                r->pick(&hit, gc, at, q);
                long const got = atom->caret_pos();
                atom->selected(false);
                std::vector<long> const ok = boundaries(text);
                ASSERT_NE(std::find(ok.begin(), ok.end(), got), ok.end())
                    << "click at x " << q.x - aa.left() << " gave " << got << where;
            }
        }
    }
    // Replaces the last seed's picks with fixed values, the same size, multiplier and minsize that
    // the round trip above asks for.
    style.set_size(5, 240);
    style.set_boolean(102, true);
    style.set_number(101, 0);
    style.set_number(103, 71);
    style.set_size(104, 160);
}

// An operand inside an embellished operator of a row (a fraction over a
// stretchy parenthesis, a stretchy bar with a subscript) is placed where
// it is drawn: the row hands such a part the same box for both.
TEST(LayoutRows, OperandsOfEmbellishedPartsArePlacedWhereTheyAreDrawn)
{
    Fixture f;
    ASSERT_TRUE(f.ok);
    TemplateTable& t = f.scene.template_table();
    for (char const* name : {"xfracop", "xevalbar"}) {
        for (char const* text : {"ii", "WW"}) {
            MathNode* e = t.get_template(name)->create_node();
            // Only xevalbar takes two operands. Its first becomes a fraction of two dummies, which
            // gives the bar something tall to stretch over; the text under test is the last
            // operand in both templates.
            if (e->templ()->arity == 2) {
                MathNode* tall = t.get_template("divide")->create_node();
                tall->append(t.get_template("dummy")->create_node());
                tall->append(t.get_template("dummy")->create_node());
                e->append(tall);
            }
            MathNode* a = t.get_template("ci")->create_node();
            a->text(text);
            e->append(a);
            Mut::Ref<MathRootNode> r(new MathRootNode(e));
            GlyphContext gc(&f.scene, r.get(), nullptr, &f.canvas, &f.canvas);
            Box b;
            r->request(gc, Box::unconstrained, b);
            Allocation const at(Point(200, 200 + b.ascent), b);
            MathSelection sel;
            // A path of one index: 0 for xfracop and 1 for xevalbar.
            sel.path = {e->count() - 1};
            Allocation placed;
            r->allocate_selection(&sel, gc, at, placed);
            // Forgets the texts of earlier turns, so that only this drawing is searched.
            f.canvas.texts.clear();
            r->draw(gc, at);
            bool seen = false;
            for (auto const& d : f.canvas.texts)
                if (d.first == text) {
                    seen = true;
                    EXPECT_EQ(d.second.x, placed.origin.x) << name << " " << text;
                    EXPECT_EQ(d.second.y, placed.origin.y) << name << " " << text;
                }
            // Without this the test would pass with nothing compared if the text were not drawn in
            // one piece.
            EXPECT_TRUE(seen) << name << " " << text;
        }
    }
}
