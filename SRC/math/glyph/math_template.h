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
class MathEditScene;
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
                 TemplateAccelerator accel, unsigned arity, bool variadic, unsigned dummies,
                 bool assoc, bool flatten_last, bool flatten_seq, long seq_first, long seq_last,
                 int prio);
    ~MathTemplate() override;

    virtual MathNode* create_node();
    virtual MathNode* create_node(char const* text);
    virtual MathNode* create_cat_node(char const* text);
    // A new node with placeholders, for insertion by an editor; null when
    // a table's size is refused.
    virtual MathNode* create_edit_node();
    virtual MathNode* create_edit_node(MathString const& text);
    virtual MathNode* create_tabular_edit_node(unsigned rows, unsigned cols);
    virtual bool valid_overlay_arg(MathNode* node);
    virtual void request(MathNodeContext& ctx, Box const& hint, Box& out);
    virtual void allocate(long operand, MathNodeContext& ctx, Allocation const& a, Allocation& out);
    // allocate for every operand of the current node at once, into out
    // (one allocation per operand): linear in their number.
    virtual void allocate_operands(MathNodeContext& ctx, Allocation const& a,
                                   std::vector<Allocation>& out);
    virtual void draw(MathNodeContext& ctx, Allocation const& a);
    virtual bool is_allocated();
    virtual void invalidate_allocation();
    virtual void change(long index);
    virtual bool pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                      Point p);
    virtual long caret_pos(MathNodeContext& ctx, Allocation const& a, Point p);
    virtual bool allocate_selection(long index, MathSelection* sel, unsigned depth,
                                    MathNodeContext& ctx, Allocation const& a, Allocation& out);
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

// What an editor lists of a template: pointers into the template.
struct MathOverlayTemplateInfo {
    char const* name = nullptr;
    char const* keyword = nullptr;
    bool enter = false;
};

// Opaque cursor over the templates of a table.
struct __Position;

// Templates by name, and the operator dictionary; holds one reference to
// each template. The built-in kinds exist from construction.
class TemplateTable {
public:
    explicit TemplateTable(MathEditScene* scene = nullptr);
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
    // The first template with this accelerator; null for a void one.
    MathTemplate* get_template(TemplateAccelerator const& accel) const;
    MathTemplate* get_dummy_template() const { return get_template("dummy"); }
    MathTemplate* template_at(std::size_t i) const
    {
        return i < mTemplates.size() ? mTemplates[i].get() : nullptr;
    }

    MathEditScene* scene() const { return mScene; }
    // Asks the scene for the size of a new table; false without a scene or
    // when it refuses.
    bool query_array_dimensions(unsigned& rows, unsigned& cols, char const* keyword);

    __Position* get_first_template_info_position() const;
    void get_next_template_info(MathOverlayTemplateInfo& info, __Position*& pos) const;

    // Identifier building: names generated for decorated identifiers come
    // back as their nodes, and underscores make subscripts. Both on.
    void map_decorated_idents(bool on) { mMapDecorated = on; }
    bool map_decorated_idents() const { return mMapDecorated; }
    void underline_in_ident_as_subscript(bool on) { mUnderlineSubscript = on; }
    bool underline_in_ident_as_subscript() const { return mUnderlineSubscript; }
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

    void add_builtins();

    MathEditScene* mScene;
    bool mMapDecorated = true;
    bool mUnderlineSubscript = true;
    std::vector<Mut::Ref<MathTemplate>> mTemplates;
    std::vector<IdentMapping> mIdents;
    int mIdentCounter = 0;
    std::unique_ptr<OperatorDictionary> mOperators;
};

}  // namespace Tark

#endif
