// Placeholders: the boxes that show an operand of the current node, in
// parentheses where its priority asks for them.
#ifndef KALIX_LAYOUT_LAYOUT_PLACEHOLDER_H
#define KALIX_LAYOUT_LAYOUT_PLACEHOLDER_H

#include "layout/layout_row.h"

namespace Tark {

// TemplateTable is used here only through pointers, so this declaration is enough.
class TemplateTable;

// A subclass supplies the operand number through index(); priority, slanting and the parenthesised
// row are shared here.
class LayoutPlaceholder : public MathLayout {
public:
    enum Slanting { inherit = 0, slanted = 1, upright = 2, noslantedidents = 3 };

    // Asked anew with the current ctx, because the answer of a running placeholder changes with
    // ctx.info.operand.
    virtual long index(MathNodeContext& ctx) = 0;

    LayoutTable* table() override { return nullptr; }
    void templ(MathTemplate* t) override;
    using MathLayout::templ;
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    LAYOUT_SELECTION_OVERRIDES;

    void set_slant_state(MathNodeContext& ctx, bool& was_italic, bool& was_slanted) const;
    void restore_slant_state(MathNodeContext& ctx, bool was_italic, bool was_slanted) const;

    long prio() const { return mPrio; }
    Slanting slanting() const { return mSlanting; }
    LayoutRow* parens() const { return mParens.get(); }

protected:
    // Narrows prio to 32 bits and does not touch mParens, which make_parens deals with separately.
    LayoutPlaceholder(long prio, Slanting s) : mPrio(int32_t(prio)), mSlanting(s) {}
    // Builds the parenthesised form around a prio-0 copy of this placeholder.
    void make_parens(TemplateTable* table, MathLayout* inner);

private:
    bool use_parens(MathNodeContext& ctx, long i);
    // The operand, or null when the node has no such child.
    MathNode* operand(MathNodeContext& ctx, long i) const;
    Box operand_box(MathNodeContext& ctx, long i);

    int32_t mPrio;
    Slanting mSlanting;
    Mut::Ref<LayoutRow> mParens;
};

class LayoutFixedPlaceholder : public LayoutPlaceholder {
public:
    LayoutFixedPlaceholder(TemplateTable* table, long prio, long index, Slanting slanting);
    long index(MathNodeContext& ctx) override;
    // A fixed placeholder has exactly one operand, so with index 2 it answers true for n = 2 and
    // false for 0, 1 or 3.
    bool has_child_node(MathNodeContext& ctx, long n) override { return n == index(ctx); }
    bool get_child_node(MathNodeContext& ctx, long& n) override;
    bool child_range(MathNodeContext& ctx, long& first, long& last) override;

private:
    int32_t mIndex;
};

// One object stands for a whole range of operands. LayoutOperatorRow sets ctx.info.operand before
// it calls its child 0, so the same placeholder can show operands 0, 1 and 2 in turn.
class LayoutRunningPlaceholder : public LayoutPlaceholder, public LayoutRangeImpl {
public:
    LayoutRunningPlaceholder(TemplateTable* table, long prio, long first, long last,
                             Slanting slanting);
    // Meaningful only while the caller keeps ctx.info.operand at the operand it wants.
    long index(MathNodeContext& ctx) override { return ctx.info.operand; }
    LAYOUT_RANGE_OVERRIDES
};

}  // namespace Tark

#endif
