// The shared description of one kind of formula element, and the table that
// finds templates by name.
#ifndef KALIX_GLYPH_MATH_TEMPLATE_H
#define KALIX_GLYPH_MATH_TEMPLATE_H

#include "glyph/math_string.h"
#include "mut/mut_ref.h"
#include "tark/tark_geometry.h"
#include "tark/tark_scene.h"

#include <memory>
#include <string>
#include <vector>

class MTstream;

namespace Tark {

class LayoutOp;
class LayoutTable;
class MathLayout;
class OperatorDictionary;
class MathNode;
class MathNodeContext;
class MathSelection;
class TemplateTable;

// The forms of an operator (the operator class takes them over).
struct LayoutOpForms {
    enum Form { infix = 0, prefix = 1, postfix = 2 };
};

struct TemplateAccelerator {
    int key = 0;
    int modifiers = -1;

    bool is_void() const;
    // "c", or "shift+", "ctrl+" prefixes and a digit or capital letter.
    bool parse(char const* text);
};

class MathTemplate : public Mut::RefCounted<Mut::IResource> {
public:
    static constexpr int no_prio = 2147483647;

    MathTemplate(TemplateTable* table, char const* name, bool enter, char const* keyword,
                 TemplateAccelerator accel, unsigned arity, bool variadic, unsigned dummies, bool assoc,
                 bool flatten_last, bool flatten_seq, long seq_first, long seq_last, int prio);
    ~MathTemplate() override;

    virtual MathNode* create_node();
    virtual MathNode* create_node(char const* text);
    virtual MathNode* create_cat_node(char const* text);
    virtual bool valid_overlay_arg(MathNode* node);
    virtual void request(MathNodeContext& ctx, Box const& hint, Box& out);
    virtual void allocate(long operand, MathNodeContext& ctx, Allocation const& a, Allocation& out);
    virtual void draw(MathNodeContext& ctx, Allocation const& a);
    virtual bool is_allocated();
    virtual void invalidate_allocation();
    virtual void change(long index);
    virtual bool pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a, Point p);
    virtual long caret_pos(MathNodeContext& ctx, Allocation const& a, Point p);
    virtual bool allocate_selection(long index, MathSelection* sel, unsigned depth, MathNodeContext& ctx,
                                    Allocation const& a, Allocation& out);
    virtual bool get_neighbour_child(MathNodeContext& ctx, long index, Input::Key key, long& out);
    virtual int delete_child_op(MathNode const* node, int index) const;
    virtual void request_operator(long index, MathNodeContext& ctx, Box const& hint, Box& out);
    virtual void draw_operator(long index, MathNodeContext& ctx, Allocation const& a);
    // The text a node of this template stands for on its own: the accent of
    // an accent template, "&placeholder;" of the placeholder template.
    virtual MathString const& text() const;
    virtual std::string cat_text() const;

    void layout(MathLayout* l);
    MathLayout* layout() const { return layout_root.get(); }
    bool is_tabular() const { return table_layout != nullptr; }
    bool is_sequence() const { return name == "seq"; }
    bool flatten_sequence(MathNode const* node, long index) const;
    // Whether operand index of the context's node needs parentheses at prio.
    bool set_parens(MathNodeContext& ctx, long prio, long index) const;

    TemplateTable* table;
    Mut::Ref<MathLayout> layout_root;
    LayoutTable* table_layout = nullptr;
    std::string name;
    std::string keyword;
    TemplateAccelerator accel;
    int prio;
    unsigned arity;
    unsigned dummies;
    long seq_first, seq_last;
    bool enter, variadic, assoc, flatten_last, flatten_seq;
};

// Templates by name, and the operator dictionary; holds one reference to
// each template.
class TemplateTable {
public:
    TemplateTable();
    TemplateTable(TemplateTable const&) = delete;
    TemplateTable& operator=(TemplateTable const&) = delete;
    virtual ~TemplateTable();

    void add(MathTemplate* t);
    // Reads a template definition file; false when anything in it was wrong.
    // What was read before an error stays.
    bool init(MTstream& in);
    // Puts a plain template in place of the one of its name, or appends it;
    // false (and nothing changes) when that name is a built-in kind.
    bool replace_plain(MathTemplate* t);
    std::size_t size() const { return mTemplates.size(); }
    // A node for a text that is a number (with "power" and "times" for an
    // exponent) or an identifier; null for any other text.
    Mut::Ref<MathNode> number_from_string(char const* text) const;
    Mut::Ref<MathNode> ident_from_string(char const* text) const;
    // "-1", "-2", ... for a decorated identifier (accents, scripts, joined
    // symbols), the same name for equal nodes; null for other nodes.
    char const* generated_ident_name(MathNode* node);
    char const* find_generated_ident(MathNode const* node) const;
    // A new copy of the node recorded under a generated name, or null.
    Mut::Ref<MathNode> decorated_ident(char const* name) const;
    MathTemplate* get_template(char const* name) const;
    MathTemplate* get_dummy_template() const { return get_template("dummy"); }
    // A copy of the dictionary's operator, owned by the caller.
    LayoutOp* get_layout_op(char const* text, LayoutOpForms::Form form);
    OperatorDictionary& operators() { return *mOperators; }

private:
    MathNode* atom_node(char const* templ, char const* text) const;
    MathNode* signed_node(MathNode* inner) const;

    struct IdentMapping {
        Mut::Ref<MathNode> node;
        std::string name;
    };

    std::vector<Mut::Ref<MathTemplate>> mTemplates;
    std::vector<IdentMapping> mIdents;
    int mIdentCounter = 0;
    std::unique_ptr<OperatorDictionary> mOperators;
};

} // namespace Tark

#endif
