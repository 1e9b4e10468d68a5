/*
 * Implements how the nodes of a formula tree are measured, drawn, hit-tested, compared, copied and
 * turned into category text. A node keeps its operands, text and flags and leaves layout and
 * painting to its template, which is told through ctx.info.node which node it works for. Requested
 * sizes are cached in the node, operand offsets in expression nodes, and row and column sizes in
 * tables, so a change has to invalidate them before the next request or draw. Selection, caret and
 * font state pass down the tree in the one MathInfo of the context and are reset after use.
 */
#include "glyph/math_node.h"

#include "glyph/math_style.h"
#include "tark/tark_canvas.h"
#include "tark/tark_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tark {

char const* const MathNode::MathEditContentMimeType = "x-application/kalix-math-edit-content";
Color const kSelectedColor(255, 255, 0);
Color const kInPlaceOpColor(0, 255, 0);
Color const kSelectedInPlaceOpColor(0, 255, 255);

namespace {

// Stands in mRequest for "not measured yet"; requested() tests the width alone, so a template must
// not return this value as a real width.
constexpr int32_t kNoRequest = 0x7FFFFFFF;

// Makes a node the context's current node for the life of the guard.
struct CurrentNode {
    // Saves the previous node, so guards nest: when an operand's draw returns, the enclosing node
    // is current again for the rest of its template's work.
    CurrentNode(MathNodeContext& c, MathNode* n) : info(c.info), saved(c.info.node)
    {
        info.node = n;
    }
    ~CurrentNode() { info.node = saved; }
    MathInfo& info;
    MathNode* saved;
};

// A null node passes through the casts as null and gives false. Numbers and strings do not count
// as identifier-like.
bool is_ident_like(MathNode const* n)
{
    return dynamic_cast<MathDummyNode const*>(n) || dynamic_cast<MathIdentNode const*>(n) ||
           dynamic_cast<MathAccentNode const*>(n);
}

// A missing operand reads as empty text, so category text can be built for a node whose operands
// are not all there yet.
std::string operand_text(MathNode const* n, long i)
{
    return i < n->count() ? n->operand(i)->cat_text() : std::string();
}

}  // namespace

// ------------------------------------------------------------------ MathNode

MathNode::MathNode(MathTemplate* t) : mRequest(kNoRequest, kNoRequest, kNoRequest), mTemplate(t) {}

MathNode::~MathNode() {}

// The hint is ignored and the template always measures unconstrained; that is why one cached box
// can serve each later call until invalidate_request() clears it.
void MathNode::request(GlyphContext& g, Box const&, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    if (!requested()) {
        CurrentNode cur(ctx, this);
        mTemplate->request(ctx, Box::unconstrained, mRequest);
    }
    out = mRequest;
}

void MathNode::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    Canvas* canvas = ctx.canvas;
    Allocation own;
    allocate(ctx, a, own);
    // This return has to stay above the change to in_selection below, or a skipped node would
    // leave the flag set for the nodes drawn after it.
    if (!canvas || !canvas->damaged(Extension(canvas, own)))
        return;
    MathInfo& info = ctx.info;
    bool const saved_sel = info.in_selection;
    // Set for the whole subtree: operands drawn by the template see that they lie inside a
    // selection. The saved value is put back at the end.
    if (mFlags & 1)
        info.in_selection = true;
    // White doubles as "no background": the block that fills or frames runs only if one of the
    // cases below picks another colour.
    Color colour = Color::white;
    bool fill = true;
    bool const focus = ctx.view && ctx.view->focus();
    bool const sel = mFlags & 1, ip = mFlags & 2;
    // On paper the selection leaves no trace; only the mark of flag 2 gets a background.
    if (canvas->printing()) {
        if (ip)
            colour = kInPlaceOpColor;
    } else if (sel && ip)
        colour = focus ? kSelectedInPlaceOpColor : kInPlaceOpColor;
    else if (sel) {
        colour = kSelectedColor;
        // Without the focus a selected node is framed rather than filled, so the selection stays
        // visible but looks inactive.
        fill = focus;
    } else if (ip) {
        // saved_sel is the state before this node's own flag was applied, so here it tells whether
        // an enclosing node is selected.
        colour = saved_sel ? (focus ? kSelectedInPlaceOpColor : kInPlaceOpColor) : kInPlaceOpColor;
    }
    if (colour != Color::white) {
        // The background reaches a little beyond the node's own box, 10 twips at each side and 20
        // above and below, converted to pixels of this canvas.
        Extent const d = canvas->twips_to_pixel(Extent(10, 20));
        Rect r = own.rect();
        r.left -= d.width;
        r.right += d.width;
        r.top -= d.height;
        r.bottom += d.height;
        if (fill)
            canvas->fill_rect(r, Brush(Brush::solid, colour));
        else {
            canvas->pen(Pen(0, colour, Pen::solid), true);
            canvas->frame_rect(r);
        }
    }
    {
        CurrentNode cur(ctx, this);
        // Handed over just before the template draws; for anything but a selected atom it is -1,
        // which means no caret. It goes back to -1 afterwards so that the next node does not
        // inherit it.
        info.caret_pos = caret_pos();
        mTemplate->draw(ctx, own);
    }
    info.in_selection = saved_sel;
    info.caret_pos = -1;
}

bool MathNode::read_only() const
{
    return parent() && parent()->read_only();
}

bool MathNode::is_allocated()
{
    return requested() && mTemplate->is_allocated();
}

void MathNode::invalidate_allocation()
{
    invalidate_request();
    mTemplate->invalidate_allocation();
}

char const* MathNode::type_name() const
{
    return mTemplate->name.c_str();
}
char const* MathNode::content_type_name() const
{
    return mTemplate->name.c_str();
}

// Descends one level per call. The index is appended before the template goes deeper, so the path
// ends up ordered from the outermost operand to the innermost. The first operand whose box
// contains the point wins, and a point between operands ends the path at this node.
void MathNode::pick(MathSelection* sel, MathNodeContext& ctx, Allocation const& a, Point p)
{
    Allocation own;
    allocate(ctx, a, own);
    if (!own.contains(p))
        return;
    for (long i = 0; i < count(); ++i) {
        Allocation oa;
        allocate(i, ctx, own, oa);
        if (oa.contains(p)) {
            if (sel)
                sel->append(i);
            CurrentNode cur(ctx, this);
            mTemplate->pick(i, sel, ctx, oa, p);
            return;
        }
    }
}

// Follows the path from depth k and writes the box of the node it ends at. With path {1, 0}, k = 0
// goes to operand 1, k = 1 to its operand 0, and k = 2 equals the path's size, so that node's own
// allocation is the result.
void MathNode::allocate_selection(MathSelection* sel, unsigned k, MathNodeContext& ctx,
                                  Allocation const& a, Allocation& out)
{
    Allocation own;
    allocate(ctx, a, own);
    if (!sel || k >= sel->path.size()) {
        out = own;
        return;
    }
    // An index that no longer fits the tree leaves out untouched, so the caller should initialise
    // it.
    long const i = sel->path[k];
    if (i < 0 || i >= count())
        return;
    Allocation oa;
    allocate(i, ctx, own, oa);
    CurrentNode cur(ctx, this);
    mTemplate->allocate_selection(i, sel, k + 1, ctx, oa, out);
}

// Compares structure: the same template object, the same operand count and pairwise equal
// operands. Text, signs and table shape are not seen here; the subclasses that have them add their
// own test on top.
bool MathNode::is_equal(MathNode const* o) const
{
    if (o == this)
        return true;
    if (!o || !same_type(o) || o->count() != count())
        return false;
    for (long i = 0; i < count(); ++i)
        if (!operand(i)->is_equal(o->operand(i)))
            return false;
    return true;
}

std::string MathNode::cat_text() const
{
    return text().unparse();
}

MathAttribList* MathNode::attribute_list() const
{
    return nullptr;
}
void MathNode::attribute(char const*, char const*) {}

void MathNode::attribute_list(MathAttribList const* list)
{
    if (!list)
        return;
    // An attribute without a value is passed on as a null pointer, which the overrides of
    // attribute() have to accept.
    for (auto const& a : *list)
        attribute(a->key.c_str(), a->value ? a->value->c_str() : nullptr);
}

std::string MathNode::attribute_string() const
{
    // attribute_list() hands over a newly allocated list, or null; the unique_ptr frees it on both
    // return paths.
    std::unique_ptr<MathAttribList> list(attribute_list());
    std::string s;
    if (!list)
        return s;
    for (auto const& a : *list) {
        // A table of two rows and three columns without lines gives Rows="2",Cols="3". An
        // attribute without a value keeps its empty quotes.
        if (!s.empty())
            s += ',';
        s += a->key + "=\"";
        if (a->value)
            for (char c : *a->value)
                if (c != '"')
                    s += c;
        s += '"';
    }
    return s;
}

int MathNode::delete_child_op(int index)
{
    return mTemplate->delete_child_op(this, index);
}

bool MathNode::get_neighbour_child(MathNodeContext& ctx, long index, Input::Key key, long& out)
{
    // Set without the guard, so this node is still the current one after the call returns.
    ctx.info.node = this;
    return mTemplate->get_neighbour_child(ctx, index, key, out);
}

long MathNode::caret_pos() const
{
    return -1;
}
bool MathNode::increment_caret_pos(bool)
{
    return false;
}
void MathNode::set_caret_pos(bool) {}

void MathNode::modified()
{
    invalidate_request();
    mTemplate->invalidate_allocation();
}

bool MathNode::requested() const
{
    return mRequest.width != kNoRequest;
}
void MathNode::invalidate_request()
{
    mRequest = Box(kNoRequest, kNoRequest, kNoRequest);
}

// Matches by identity or by equality, so a separate but equal subformula counts as found, not just
// the very node passed in.
bool MathNode::has_node(MathNode const* n)
{
    if (n == this || is_equal(n))
        return true;
    for (long i = 0; i < count(); ++i)
        if (operand(i)->has_node(n))
            return true;
    return false;
}

void MathNode::ip_operand(bool on)
{
    // Clearing the operands first means a subtree never keeps a second mark below the node being
    // marked; with on = false the whole subtree ends up unmarked. Ancestors are not touched.
    for (long i = 0; i < count(); ++i)
        operand(i)->ip_operand(false);
    mFlags = on ? mFlags | 2 : mFlags & ~2;
}

bool MathNode::has_ip_operand()
{
    if (mFlags & 2)
        return true;
    for (long i = 0; i < count(); ++i)
        if (operand(i)->has_ip_operand())
            return true;
    return false;
}

// Depth-first search that uses path as its stack. On success the indices lead from this node to
// the marked one, with nothing added if it is this node itself; on failure each pushed index has
// been popped and path is as it was.
bool MathNode::get_ip_operand_path(std::vector<long>& path)
{
    if (mFlags & 2)
        return true;
    for (long i = 0; i < count(); ++i) {
        path.push_back(i);
        if (operand(i)->get_ip_operand_path(path))
            return true;
        path.pop_back();
    }
    return false;
}

// -------------------------------------------------------------------- atoms

void MathAtomNode::text(MathString const& s, long caret)
{
    mText = s;
    // A negative caret means the end of the text, which is how clone() calls this. Other values
    // are stored unchecked, so they must lie within 0 and the text's length.
    mCaret = caret < 0 ? long(mText.length()) : caret;
    modified();
}

void MathAtomNode::text(char const* cdata)
{
    if (cdata)
        MathString::parse_cdata(mText, cdata, unsigned(std::strlen(cdata)));
    else
        mText = MathString();
    mCaret = long(mText.length());
    modified();
}

std::string MathAtomNode::cat_text() const
{
    return mText.empty() ? std::string() : mText.unparse();
}

// Both texts are read through the virtual text(), so a node that takes its text from its template
// is compared by that. A null argument fails the cast and gives false.
bool MathAtomNode::is_equal(MathNode const* o) const
{
    if (o == this)
        return true;
    auto a = dynamic_cast<MathAtomNode const*>(o);
    return a && MathNode::is_equal(o) && a->text() == text();
}

long MathAtomNode::caret_pos() const
{
    // mCaret keeps its value while the atom is not selected; it is merely hidden, so drawing shows
    // no caret.
    return (mFlags & 1) ? mCaret : -1;
}

// Returns false and leaves the caret alone at either end, which tells the caller that the move has
// to leave this atom. The step itself comes from inc_pos, since a position in the string need not
// advance by one.
bool MathAtomNode::increment_caret_pos(bool forward)
{
    if (forward && mCaret < long(mText.length())) {
        mCaret = mText.inc_pos(unsigned(mCaret), true);
        return true;
    }
    if (!forward && mCaret >= 1) {
        mCaret = mText.inc_pos(unsigned(mCaret), false);
        return true;
    }
    return false;
}

void MathAtomNode::set_caret_pos(bool at_end)
{
    mCaret = at_end ? long(mText.length()) : 0;
}

// An atom ends the descent, so nothing is added to the selection path; the point just places the
// caret, which the template works out from the node's allocation.
void MathAtomNode::pick(MathSelection*, MathNodeContext& ctx, Allocation const& a, Point p)
{
    Allocation own;
    allocate(ctx, a, own);
    if (!own.contains(p))
        return;
    CurrentNode cur(ctx, this);
    mCaret = templ()->caret_pos(ctx, own, p);
}

void MathAtomNode::invalidate_allocation()
{
    invalidate_request();
    templ()->invalidate_allocation();
    Glyph::invalidate_allocation();
}

bool MathAtomNode::is_allocated()
{
    return requested() && templ()->is_allocated() && Glyph::is_allocated();
}

// Returns the state to restore and changes the font as a side effect. With slanted_idents on, "x"
// is slanted, while "sin" stays upright for its length and "7" for being a digit in the normal
// font. If the font is already italic nothing changes, and true is returned so that the restore
// keeps it italic.
bool MathIdentNode::italic_fontstyle(MathInfo& info) const
{
    if (info.normal_font.spec()->italic())
        return true;
    if (!info.slanted_idents || mText.length() != 1)
        return false;
    auto const [f, t, n] = mText.run(0);
    if (f == MathString::normal && *t >= '0' && *t <= '9')
        return false;
    info.normal_font.spec(info.normal_font.spec()->italic(true));
    return false;
}

void MathIdentNode::request(GlyphContext& g, Box const& hint, Box& out)
{
    MathInfo& info = math_context(g).info;
    // The font is shared by the whole formula, so it has to be put back right after the base call.
    // draw() wraps its call the same way; if just one of them did, the text would be measured in
    // one style and painted in another.
    bool const was = italic_fontstyle(info);
    MathAtomNode::request(g, hint, out);
    info.normal_font.spec(info.normal_font.spec()->italic(was));
}

void MathIdentNode::draw(GlyphContext& g, Allocation const& a)
{
    MathInfo& info = math_context(g).info;
    bool const was = italic_fontstyle(info);
    MathAtomNode::draw(g, a);
    info.normal_font.spec(info.normal_font.spec()->italic(was));
}

// Gives 3 if each character is a digit and 2 otherwise: "12" is 3, "1.5" is 2. An empty text runs
// no loop and is 3 as well, in line with cat_text(), which reads it as 0.
long MathNumberNode::cat_type() const
{
    for (char c : std::string(mText.bytes(), mText.length()))
        if (c < '0' || c > '9')
            return 2;
    return 3;
}

std::string MathNumberNode::cat_text() const
{
    std::string s = MathAtomNode::cat_text();
    // Completes unfinished input: an empty number becomes "0" and, with a point as the decimal
    // mark, "3." becomes "3.0". The empty test must come first because back() needs a character.
    if (s.empty() || s.back() == decimal_point())
        s += '0';
    return s;
}

Glyph* MathDummyNode::clone(bool)
{
    return new MathDummyNode(templ());
}

// -------------------------------------------------------------- expressions

MathString const& MathExprNode::text() const
{
    static MathString const empty;
    return empty;
}

void MathExprNode::allocate(long index, GlyphContext& g, Allocation const& a, Allocation& out)
{
    MathNodeContext& ctx = math_context(g);
    if (!mLaidOut) {
        CurrentNode cur(ctx, this);
        // Operands are laid out once with the node at the origin (0, 0), and the offsets are kept.
        // Moving the node thus needs no new layout: with an offset of (30, 5), a node at (100,
        // 200) puts the operand at (130, 205).
        std::vector<Allocation> spots(size_t(std::max(count(), 0L)));
        templ()->allocate_operands(ctx, Allocation(Point(0, 0), Box::unconstrained), spots);
        for (long j = 0; j < count(); ++j)
            offset(j, spots[size_t(j)].origin);
        mLaidOut = true;
    }
    out.origin = a.origin + offset(index);
    component(index)->request(ctx, Box::unconstrained, out.box);
}

void MathExprNode::invalidate_allocation()
{
    MathNode::invalidate_allocation();
    Glyph::invalidate_allocation();  // the operands
    mLaidOut = false;
}

bool MathExprNode::is_allocated()
{
    return mLaidOut && MathNode::is_allocated();
}

MathExprNode* MathExprNode::make_empty() const
{
    return new MathExprNode(templ());
}

// A shallow copy appends the very same operand objects to the new node; a deep one clones each
// subtree. append() is virtual, so the target's class can keep its per-operand data in step.
void MathExprNode::clone_operands(MathExprNode* to, bool deep)
{
    for (long i = 0; i < count(); ++i)
        to->append(deep ? component(i)->clone(true) : component(i));
}

Glyph* MathExprNode::clone(bool deep)
{
    // make_empty() supplies an object of the right class, so a subclass without further state
    // needs no clone() of its own.
    MathExprNode* n = make_empty();
    clone_operands(n, deep);
    return n;
}

std::string MathOperatorNode::cat_text() const
{
    std::string s = operand_text(this, 0);
    long const marks = long(std::strlen(mForm.marks));
    // Marks are written even where the operand is missing. With the marks "_^" the operands a, i,
    // 2 give "a_i^2".
    for (long k = 0; k < marks; ++k)
        s += mForm.marks[k] + operand_text(this, k + 1);
    // Carries on with the last mark after the fixed ones are used up: with ":" the operands a, b,
    // c give "a:b" from the loop above and ":c" here. The test for marks > 0 protects the index
    // marks - 1.
    if (mForm.repeats && marks > 0)
        for (long i = marks + 1; i < count(); ++i)
            s += mForm.marks[marks - 1] + operand(i)->cat_text();
    return s;
}

namespace {
// The accent's own category text and XML stand in for the form's.
MathOperatorForm const kAccentForm{"iacc", "", false};
MathOperatorForm const kJoinSymbForm{"irow", ":", true};
}  // namespace

MathAccentNode::MathAccentNode(MathTemplate* t) : MathOperatorNode(t, kAccentForm) {}

std::string MathAccentNode::cat_text() const
{
    return operand_text(this, 0) + templ()->cat_text();
}

// Only the base at index 0 can be exchanged, and only for something identifier-like.
bool MathAccentNode::may_replace(long index, MathNode const* n) const
{
    return index == 0 && is_ident_like(n);
}

MathJoinSymbNode::MathJoinSymbNode(MathTemplate* t) : MathOperatorNode(t, kJoinSymbForm) {}

bool MathJoinSymbNode::may_replace(long, MathNode const* n) const
{
    return is_ident_like(n) || dynamic_cast<MathScriptNode const*>(n);
}

bool MathScriptNode::may_replace(long index, MathNode const* n) const
{
    // The number of marks is the number of scripts, so valid indices run from 0, the base, up to
    // and including scripts. The base is excluded from the first test and therefore cannot be a
    // script node itself.
    long const scripts = long(std::strlen(mForm.marks));
    if (index >= 1 && index <= scripts && dynamic_cast<MathScriptNode const*>(n))
        return true;
    return index >= 0 && index <= scripts && is_ident_like(n);
}

// ---------------------------------------------------------------------- plus

void MathPlusNode::append(Glyph* g)
{
    mSigns += '+';
    MathExprNode::append(g);
}

void MathPlusNode::prepend(Glyph* g)
{
    mSigns.insert(mSigns.begin(), '+');
    MathExprNode::prepend(g);
}

void MathPlusNode::insert(long index, Glyph* g)
{
    MathExprNode::insert(index, g);  // throws on a bad index before the signs change
    mSigns.insert(std::size_t(index), 1, '+');
}

void MathPlusNode::remove(long index)
{
    // The operand goes first, so that an exception from the base leaves the signs as they were.
    MathExprNode::remove(index);
    mSigns.erase(std::size_t(index), 1);
}

void MathPlusNode::attribute(char const* key, char const* value)
{
    if (!key || !value || std::strcmp(key, "Signs") != 0)
        return;
    // Only signs that already exist are overwritten, so the operands must be appended before this
    // attribute is applied. A short value leaves the rest alone, and other characters are skipped
    // in place: "-+" on three plus signs gives "-++".
    for (std::size_t i = 0; i < mSigns.size() && value[i]; ++i)
        if (value[i] == '+' || value[i] == '-')
            mSigns[i] = value[i];
}

MathAttribList* MathPlusNode::attribute_list() const
{
    auto l = new MathAttribList;
    l->emplace_back(new MathAttribute("Signs", mSigns.c_str()));
    return l;
}

bool MathPlusNode::is_equal(MathNode const* o) const
{
    if (o == this)
        return true;
    auto p = dynamic_cast<MathPlusNode const*>(o);
    return p && MathExprNode::is_equal(o) && p->mSigns == mSigns;
}

Glyph* MathPlusNode::clone(bool deep)
{
    auto n = new MathPlusNode(templ());
    clone_operands(n, deep);
    // Appending the operands has given each of them a plus, so the real signs must be copied after
    // clone_operands().
    n->mSigns = mSigns;
    return n;
}

// An index out of range also gives false, so false alone does not prove a minus.
bool MathPlusNode::plus_sign(long i) const
{
    return i >= 0 && std::size_t(i) < mSigns.size() && mSigns[i] == '+';
}

void MathPlusNode::toggle_sign(long i)
{
    if (i >= 0 && std::size_t(i) < mSigns.size())
        mSigns[i] = mSigns[i] == '+' ? '-' : '+';
}

void MathPlusNode::toggle_all_signs()
{
    for (char& c : mSigns)
        c = c == '+' ? '-' : '+';
}

// --------------------------------------------------------------------- table

void MathTableNode::request(GlyphContext& g, Box const& hint, Box& out)
{
    MathExprNode::request(g, hint, out);
    mSizesValid = true;
}

void MathTableNode::modified()
{
    mSizesValid = false;
    mLaidOut = false;
}

void MathTableNode::invalidate_allocation()
{
    MathExprNode::invalidate_allocation();
    mSizesValid = false;
}

bool MathTableNode::is_allocated()
{
    return mSizesValid && MathExprNode::is_allocated();
}

void MathTableNode::attribute(char const* key, char const* value)
{
    if (!key)
        return;
    // Only a complete decimal number of at least 1 is accepted; "", "3x" and "0" are ignored.
    // Repeating the current value returns early and keeps the measured sizes.
    if (!std::strcmp(key, "Rows") || !std::strcmp(key, "Cols")) {
        if (!value)
            return;
        char* end;
        long const v = std::strtol(value, &end, 10);
        bool const rows = key[0] == 'R';
        unsigned long& n = rows ? mRows : mCols;
        if (end == value || *end || v < 1 || (unsigned long)v == n)
            return;
        n = (unsigned long)v;
        if (rows) {
            // The old measurements belong to the former shape. Until dimension() sizes the vectors
            // again, reads give 0 and writes are dropped.
            mAscents.clear();
            mDescents.clear();
        } else
            mWidths.clear();
        mSizesValid = false;
        return;
    }
    char const* const names[] = {"rowlines", "columnlines", "framelines"};
    for (int i = 0; i < 3; ++i)
        if (!std::strcmp(key, names[i])) {
            std::string v = value ? value : "";
            // A value made up of nothing but 'n', or a null one, is stored as empty, so the
            // accessor returns null and attribute_list() leaves it out. A mixed value is kept
            // whole.
            if (v.find_first_not_of('n') == std::string::npos)
                v.clear();
            mLines[i] = v;
        }
}

MathAttribList* MathTableNode::attribute_list() const
{
    auto l = new MathAttribList;
    l->emplace_back(new MathAttribute("Rows", std::to_string(mRows).c_str()));
    l->emplace_back(new MathAttribute("Cols", std::to_string(mCols).c_str()));
    char const* const names[] = {"rowlines", "columnlines", "framelines"};
    for (int i = 0; i < 3; ++i)
        if (!mLines[i].empty())
            l->emplace_back(new MathAttribute(names[i], mLines[i].c_str()));
    return l;
}

bool MathTableNode::shape_fits(unsigned long rows, unsigned long cols, unsigned long operands)
{
    unsigned long const limit = std::max(max_empty_cells, operands);
    // Dividing avoids the overflow that rows * cols could run into, and the zero tests guard the
    // division. With a limit of 10000 and 3 columns the quotient is 3333: 3333 rows (9999 cells)
    // fit, 3334 (10002 cells) do not.
    return rows == 0 || cols == 0 || rows <= limit / cols;
}

// The line settings are not compared, so tables that differ only in those are equal.
bool MathTableNode::is_equal(MathNode const* o) const
{
    if (o == this)
        return true;
    auto t = dynamic_cast<MathTableNode const*>(o);
    return t && MathExprNode::is_equal(o) && t->mRows == mRows && t->mCols == mCols;
}

MathExprNode* MathTableNode::make_empty() const
{
    return new MathTableNode(templ(), mRows, mCols);
}

Glyph* MathTableNode::clone(bool deep)
{
    auto n = static_cast<MathTableNode*>(make_empty());
    clone_operands(n, deep);
    // make_empty() passes on the template and the shape alone, so the line settings are copied by
    // hand.
    for (int i = 0; i < 3; ++i)
        n->mLines[i] = mLines[i];
    return n;
}

void MathTableNode::dimension(unsigned long rows, unsigned long cols)
{
    // The vector sizes are tested too because attribute() can change mRows and clear the vectors;
    // the counts would then agree while the storage is still missing.
    if (rows != mRows || mAscents.size() != rows || mDescents.size() != rows) {
        mAscents.assign(rows, 0);
        mDescents.assign(rows, 0);
    }
    if (cols != mCols || mWidths.size() != cols)
        mWidths.assign(cols, 0);
    mRows = rows;
    mCols = cols;
    mSizesValid = false;
}

void MathTableNode::ensure_sizes(MathNodeContext& ctx)
{
    if (!mSizesValid) {
        Box b;
        // Needed before the request: a cached box would be returned without asking the template,
        // and stale sizes would then be marked valid.
        invalidate_request();
        request(ctx, Box::unconstrained, b);
    }
}

namespace {
// The test for a negative index comes before the cast, which would turn -1 into a huge value.
long at(std::vector<long> const& v, long i)
{
    return i >= 0 && std::size_t(i) < v.size() ? v[i] : 0;
}
void put(std::vector<long>& v, long i, long x)
{
    if (i >= 0 && std::size_t(i) < v.size())
        v[i] = x;
}
}  // namespace

long MathTableNode::row_ascent(MathNodeContext& ctx, int r)
{
    ensure_sizes(ctx);
    return at(mAscents, r);
}
void MathTableNode::row_ascent(int r, long v)
{
    put(mAscents, r, v);
}
long MathTableNode::row_descent(MathNodeContext& ctx, int r)
{
    ensure_sizes(ctx);
    return at(mDescents, r);
}
void MathTableNode::row_descent(int r, long v)
{
    put(mDescents, r, v);
}
long MathTableNode::col_width(MathNodeContext& ctx, int c)
{
    ensure_sizes(ctx);
    return at(mWidths, c);
}
void MathTableNode::col_width(int c, long v)
{
    put(mWidths, c, v);
}

}  // namespace Tark
