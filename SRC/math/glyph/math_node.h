// Formulas as trees of math nodes: atoms with text, expressions with operands.
#ifndef KALIX_GLYPH_MATH_NODE_H
#define KALIX_GLYPH_MATH_NODE_H

#include "glyph/math_string.h"
#include "glyph/math_template.h"
#include "tark/tark_glyph.h"
#include "tark/tark_scene.h"
#include "tark/tark_style.h"

#include <memory>
#include <string>
#include <vector>

namespace Tark {

class MathInfo;
class MathNodeContext;

// An operand path from a formula's top node.
class MathSelection {
public:
    void append(long index) { path.push_back(index); }
    // Operand indices from the outermost level inwards; {1, 0} means operand 0 of the top node's
    // operand 1, and an empty path means the top node itself.
    std::vector<long> path;
};

struct MathAttribute {
    // Copies both strings. A null value stays null and so remains distinct from an empty one,
    // while a null key becomes empty.
    MathAttribute(char const* k, char const* v)
        : key(k ? k : ""),
          value(v ? new std::string(v) : nullptr)
    {}
    std::string key;
    std::unique_ptr<std::string> value;
};

using MathAttribList = std::vector<std::unique_ptr<MathAttribute>>;

extern Color const kSelectedColor;
extern Color const kInPlaceOpColor;
extern Color const kSelectedInPlaceOpColor;

// Base of the formula nodes. It holds the cached size and the selection flags and forwards layout,
// drawing and picking to the template; subclasses decide where the text lives, which operands are
// accepted and how the node reads as category text.
class MathNode : public Glyph {
public:
    static char const* const MathEditContentMimeType;

    // Whether the clipboard holds a formula or a text.
    static bool is_on_clipboard();
    // The formula on the clipboard, or a number or identifier made from its
    // text, with one reference for the caller; null on any failure.
    static MathNode* get_from_clipboard(TemplateTable* table);

    explicit MathNode(MathTemplate* t);
    ~MathNode() override;

    MathTemplate* templ() const { return mTemplate.get(); }
    // Nodes have the same type when they share one template object, so two separate templates with
    // equal contents still make different types. A null argument gives false.
    bool same_type(MathNode const* o) const { return o && o->mTemplate.get() == mTemplate.get(); }

    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    bool read_only() const override;
    bool is_allocated() override;
    void invalidate_allocation() override;

    virtual char const* type_name() const;
    virtual void pick(MathSelection* sel, MathNodeContext& ctx, Allocation const& a, Point p);
    virtual void allocate_selection(MathSelection* sel, unsigned k, MathNodeContext& ctx,
                                    Allocation const& a, Allocation& out);
    virtual MathString const& text() const = 0;
    // Expression and dummy nodes ignore both setters, so a caller cannot count on reading back
    // what it stored.
    virtual void text(MathString const& s, long caret) = 0;
    virtual void text(char const* cdata) = 0;
    virtual bool is_equal(MathNode const* o) const;
    virtual long cat_type() const = 0;
    virtual long cat_childs() const = 0;
    virtual std::string cat_text() const;
    virtual char const* content_type_name() const;
    // The caller owns the returned list and must delete it; null means that the node has no
    // attributes.
    virtual MathAttribList* attribute_list() const;
    // Unknown keys are ignored without a report; this base version ignores them all.
    virtual void attribute(char const* key, char const* value);
    // Tells whether node may stand as operand number index. Overrides are asked with any node,
    // null included, and answer false for that.
    virtual bool may_replace(long index, MathNode const* node) const = 0;
    virtual int delete_child_op(int index);
    // The caret's position in the text, or -1 for none.
    virtual long caret_pos() const;
    virtual bool increment_caret_pos(bool forward);
    virtual void set_caret_pos(bool at_end);
    virtual void modified();
    virtual bool requested() const;
    virtual void invalidate_request();

    void attribute_list(MathAttribList const* list);
    // The attributes as key="value" entries joined by commas; quotes inside
    // values are left out so that the text keeps its shape.
    std::string attribute_string() const;
    bool get_neighbour_child(MathNodeContext& ctx, long index, Input::Key key, long& out);
    bool has_node(MathNode const* n);
    // The cast is unchecked, so only math nodes may be added as operands. An index without a
    // component gives null.
    MathNode* operand(long i) { return static_cast<MathNode*>(component(i)); }
    // Goes through the non-const overload because component() is not const; nothing is changed on
    // the way.
    MathNode const* operand(long i) const { return const_cast<MathNode*>(this)->operand(i); }

    // Touches this node alone, unlike ip_operand(), which also clears the marks in the subtree.
    void selected(bool on) { mFlags = on ? mFlags | 1 : mFlags & ~1; }
    bool selected() const { return mFlags & 1; }
    void ip_operand(bool on);
    bool is_ip_operand() const { return mFlags & 2; }
    bool has_ip_operand();
    bool get_ip_operand_path(std::vector<long>& path);

protected:
    // The cached result of the template's request; its width tells whether it is valid.
    Box mRequest;
    // Bit 1 is the selection and bit 2 the mark set by ip_operand(). The two are independent, and
    // draw() has a case for both together.
    unsigned char mFlags = 0;

private:
    Mut::Ref<MathTemplate> mTemplate;
};

// A leaf of the tree: it owns its text and a caret within it and accepts no operands. Both setters
// end in modified(), because a new text needs a new size.
class MathAtomNode : public MathNode {
public:
    using MathNode::MathNode;
    using MathNode::text;
    MathString const& text() const override { return mText; }
    void text(MathString const& s, long caret) override;
    void text(char const* cdata) override;
    long cat_childs() const override { return 0; }
    std::string cat_text() const override;
    bool may_replace(long, MathNode const*) const override { return false; }
    bool is_equal(MathNode const* o) const override;
    long caret_pos() const override;
    bool increment_caret_pos(bool forward) override;
    void set_caret_pos(bool at_end) override;
    void pick(MathSelection* sel, MathNodeContext& ctx, Allocation const& a, Point p) override;
    void invalidate_allocation() override;
    bool is_allocated() override;
    Glyph* component(long) override { return nullptr; }

protected:
    MathString mText;
    // Counts from 0, before the first character, to the text's length, behind the last one. It
    // survives deselection.
    long mCaret = 0;
};

// Gives an atom class its copy: a Self of the same template and text.
template <class Self>
class MathAtomNodeOf : public MathAtomNode {
public:
    using MathAtomNode::MathAtomNode;
    // The flag is ignored since there are no operands to copy. The copy starts unselected, with
    // its caret at the end of the text.
    Glyph* clone(bool) override
    {
        auto n = new Self(templ());
        n->text(mText, -1);
        return n;
    }
};

class MathIdentNode : public MathAtomNodeOf<MathIdentNode> {
public:
    using MathAtomNodeOf::MathAtomNodeOf;
    long cat_type() const override { return 20; }
    std::ostream& put_xml(std::ostream& os) override;
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    // Slants the main font for a one-letter name; returns the state to restore.
    bool italic_fontstyle(MathInfo& info) const;
};

// Unlike the other atoms its category type depends on the text, so it can change while the user
// types.
class MathNumberNode : public MathAtomNodeOf<MathNumberNode> {
public:
    using MathAtomNodeOf::MathAtomNodeOf;
    long cat_type() const override;
    std::string cat_text() const override;
    std::ostream& put_xml(std::ostream& os) override;
};

class MathStringNode : public MathAtomNodeOf<MathStringNode> {
public:
    using MathAtomNodeOf::MathAtomNodeOf;
    long cat_type() const override { return 10; }
    std::ostream& put_xml(std::ostream& os) override;
};

// An atom whose text belongs to the template and is the same for each node made from it. It cannot
// be edited: the setters and caret moves do nothing, and the inherited mText and mCaret stay
// unused.
class MathDummyNode : public MathAtomNode {
public:
    using MathAtomNode::MathAtomNode;
    using MathAtomNode::text;
    MathString const& text() const override { return templ()->text(); }
    void text(MathString const&, long) override {}
    void text(char const*) override {}
    long cat_type() const override { return 20; }
    std::string cat_text() const override { return templ()->text().unparse(); }
    long caret_pos() const override { return -1; }
    bool increment_caret_pos(bool) override { return false; }
    void set_caret_pos(bool) override {}
    void pick(MathSelection*, MathNodeContext&, Allocation const&, Point) override {}
    Glyph* clone(bool deep) override;
    std::ostream& put_xml(std::ostream& os) override;
};

// A node with operands. It has no text of its own and stores each operand's offset relative to
// itself, computed on the first allocate() after an invalidation.
class MathExprNode : public AllocGlyph<MathNode> {
public:
    explicit MathExprNode(MathTemplate* t) : AllocGlyph<MathNode>(0, t) {}
    using MathNode::allocate;
    using MathNode::text;
    MathString const& text() const override;
    void text(MathString const&, long) override {}
    void text(char const*) override {}
    long cat_type() const override { return 36; }
    long cat_childs() const override { return count() + 4; }
    bool may_replace(long, MathNode const* n) const override { return n != nullptr; }
    void allocate(long index, GlyphContext& ctx, Allocation const& a, Allocation& out) override;
    // Makes the next allocate() run the template's layout again instead of using the stored
    // offsets.
    void modified() override { mLaidOut = false; }
    void invalidate_allocation() override;
    bool is_allocated() override;
    Glyph* clone(bool deep) override;
    std::ostream& put_xml(std::ostream& os) override;

protected:
    // A node of the same class and template, without operands.
    virtual MathExprNode* make_empty() const;
    // Appends to whatever the target already holds, so pass it a node fresh from make_empty().
    void clone_operands(MathExprNode* to, bool deep);
    // True while the stored offsets match the operands; allocate() sets it.
    bool mLaidOut = false;
};

// How an operator node reads: its element in formula XML and the marks
// before its operands after the first in the category text; with repeats
// the last mark stands before any further operand too.
struct MathOperatorForm {
    char const* element;
    // One character for each operand after the first, so its length also tells a script node how
    // many scripts it has.
    char const* marks;
    bool repeats;
};

// An operator whose category text is all its own: type 20, no children.
class MathOperatorNode : public MathExprNode {
public:
    // Keeps a reference to the form, not a copy, so the form must outlive the node; the forms used
    // here have static storage.
    MathOperatorNode(MathTemplate* t, MathOperatorForm const& form) : MathExprNode(t), mForm(form)
    {}
    long cat_type() const override { return 20; }
    long cat_childs() const override { return 0; }
    std::string cat_text() const override;
    std::ostream& put_xml(std::ostream& os) override;

protected:
    MathOperatorForm const& mForm;
};

// A base operand under a decoration that comes from the template: the category text is the base's
// text followed by the template's.
class MathAccentNode : public MathOperatorNode {
public:
    explicit MathAccentNode(MathTemplate* t);
    std::string cat_text() const override;
    bool may_replace(long index, MathNode const* n) const override;
    std::ostream& put_xml(std::ostream& os) override;

protected:
    // Each concrete class needs this override; with the inherited one, clone() would return a node
    // of the parent class.
    MathExprNode* make_empty() const override { return new MathAccentNode(templ()); }
};

class MathJoinSymbNode : public MathOperatorNode {
public:
    explicit MathJoinSymbNode(MathTemplate* t);
    bool may_replace(long index, MathNode const* n) const override;

protected:
    MathExprNode* make_empty() const override { return new MathJoinSymbNode(templ()); }
};

// A sum that stores a sign per operand. The four overrides that change the operand list change
// mSigns along with it, so character i belongs to operand i; a further way to add or remove
// operands has to do the same.
class MathPlusNode : public MathExprNode {
public:
    using MathExprNode::MathExprNode;
    void append(Glyph* g) override;
    void prepend(Glyph* g) override;
    void insert(long index, Glyph* g) override;
    void remove(long index) override;
    void attribute(char const* key, char const* value) override;
    MathAttribList* attribute_list() const override;
    bool is_equal(MathNode const* o) const override;
    Glyph* clone(bool deep) override;
    std::ostream& put_xml(std::ostream& os) override;

    virtual bool plus_sign(long i) const;
    virtual void toggle_sign(long i);
    virtual void toggle_all_signs();
    // True for exactly one operand with a minus, as in -a.
    virtual bool is_negate() const { return mSigns == "-"; }
    // True for exactly two operands of which the second is subtracted, as in a-b; "--" or "+-+"
    // match neither test.
    virtual bool is_minus() const { return mSigns == "+-"; }
    std::string const& signs() const { return mSigns; }

protected:
    MathExprNode* make_empty() const override { return new MathPlusNode(templ()); }

private:
    // Holds '+' or '-' for each operand and nothing else; attribute() filters out other
    // characters.
    std::string mSigns;
};

// Scripts beside a base, one mark each: the base and the scripts take
// identifier-like operands, a script also another script.
class MathScriptNode : public MathOperatorNode {
public:
    using MathOperatorNode::MathOperatorNode;
    bool may_replace(long index, MathNode const* n) const override;
};

// The form is a template argument, so each form makes a class of its own that dynamic_cast can
// tell apart. That requires forms with static storage, which the inline constexpr objects below
// have in common across the program.
template <MathOperatorForm const& Form>
class MathScriptNodeOf : public MathScriptNode {
public:
    explicit MathScriptNodeOf(MathTemplate* t) : MathScriptNode(t, Form) {}

protected:
    // The bare class name here includes the current Form, so a copied subscript stays a subscript.
    MathExprNode* make_empty() const override { return new MathScriptNodeOf(templ()); }
};

inline constexpr MathOperatorForm kSubscriptForm{"isub", "_", false};
inline constexpr MathOperatorForm kSuperscriptForm{"isup", "^", false};
// Takes three operands in the order base, lower script, upper script, matching the order of the
// marks.
inline constexpr MathOperatorForm kSubSupscriptForm{"isubsup", "_^", false};
using MathSubscriptNode = MathScriptNodeOf<kSubscriptForm>;
using MathSuperscriptNode = MathScriptNodeOf<kSuperscriptForm>;
using MathSubSupscriptNode = MathScriptNodeOf<kSubSupscriptForm>;

// A grid of operands with measured row and column sizes. The sizes are valid only after a request;
// the getters trigger one when needed, so callers do not have to measure first.
class MathTableNode : public MathExprNode {
public:
    // The size vectors start out empty, so dimension() has to run before the size setters can
    // store anything.
    MathTableNode(MathTemplate* t, unsigned long rows, unsigned long cols)
        : MathExprNode(t),
          mRows(rows),
          mCols(cols)
    {}
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void modified() override;
    void invalidate_allocation() override;
    bool is_allocated() override;
    void attribute(char const* key, char const* value) override;
    MathAttribList* attribute_list() const override;
    bool is_equal(MathNode const* o) const override;
    Glyph* clone(bool deep) override;
    std::ostream& put_xml(std::ostream& os) override;

    unsigned long rows() const { return mRows; }
    unsigned long cols() const { return mCols; }
    // Null stands for "no lines given". The pointer refers to the node's own string and is good
    // only until that attribute changes.
    char const* rowlines() const { return mLines[0].empty() ? nullptr : mLines[0].c_str(); }
    char const* columnlines() const { return mLines[1].empty() ? nullptr : mLines[1].c_str(); }
    char const* framelines() const { return mLines[2].empty() ? nullptr : mLines[2].c_str(); }
    // Sets the shape and marks the sizes as outdated even if nothing changed. Vectors that already
    // fit keep their old values; the others are refilled with zeros.
    void dimension(unsigned long rows, unsigned long cols);

    // Most cells a table may have beyond its operands: the layout walks
    // every cell, so a larger shape over fewer operands is damaged input.
    static constexpr unsigned long max_empty_cells = 10000;
    // Whether rows × cols stays within max_empty_cells or the operand count.
    static bool shape_fits(unsigned long rows, unsigned long cols, unsigned long operands);

    // The overloads with a context measure first if the sizes are outdated. They must not be
    // called while the table is being measured and mSizesValid is still false, since each call
    // would start another request.
    virtual long row_ascent(MathNodeContext& ctx, int r);
    // The overloads with a value just store it, and drop it if the index lies outside the current
    // shape.
    virtual void row_ascent(int r, long v);
    virtual long row_descent(MathNodeContext& ctx, int r);
    virtual void row_descent(int r, long v);
    virtual long col_width(MathNodeContext& ctx, int c);
    virtual void col_width(int c, long v);

protected:
    MathExprNode* make_empty() const override;

private:
    void ensure_sizes(MathNodeContext& ctx);

    unsigned long mRows, mCols;
    // Row lines, column lines and frame lines, in the order of the names array that attribute()
    // and attribute_list() each use; the three lists must stay in step.
    std::string mLines[3];
    std::vector<long> mAscents, mDescents, mWidths;
    // Separate from the cached request because the shape can change while a box is still cached.
    // Only request() sets it.
    bool mSizesValid = false;
};

}  // namespace Tark

#endif
