// The glyph of one whole formula: owns the top math node, the formula's
// style name, kernel output type and read-only setting, and is the DOM
// element "math".
#ifndef KALIX_GLYPH_MATH_ROOT_H
#define KALIX_GLYPH_MATH_ROOT_H

#include "glyph/math_node.h"
#include "tark/tark_dom.h"

#include <vector>

namespace Tark {

class MathStyle;

class MathRootNode : public Glyph, public AtomGlyphElementMixin {
public:
    explicit MathRootNode(MathNode* node);
    ~MathRootNode() override;

    void ref() const override;
    // Deletes the root at a count of 0 or 1.
    void unref() const override;

    Glyph* clone(bool deep) override;
    void request(GlyphContext& ctx, Box const& constraint, Box& result) override;
    void allocate(long index, GlyphContext& ctx, Allocation const& own, Allocation& child) override;
    using Glyph::allocate;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    bool is_allocated() override;
    void invalidate_allocation() override;
    void append(Glyph*) override {}
    void prepend(Glyph*) override {}
    void insert(long, Glyph*) override {}
    void replace(long index, Glyph* g) override;
    void remove(long) override {}
    long count() const override { return 1; }
    Glyph* component(long) override { return mNode.get(); }
    std::ostream& put_xml(std::ostream& os) override;
    bool read_only() const override;

    virtual bool empty() const;
    virtual void pick(MathSelection* sel, GlyphContext& ctx, Allocation const& a, Point p);
    virtual void allocate_selection(MathSelection* sel, GlyphContext& ctx, Allocation const& a,
                                    Allocation& out);

    char const* nodeName() override { return "math"; }
    long nodeType() override { return 1; }
    char const* tagName() override { return "math"; }
    VarArg* getAttribute(char const* name) override;
    void setAttribute(char const* name, VarArg const* value) override;
    void removeAttribute(char const* name) override;
    Glyph* this_glyph() override { return this; }

    MathNode* node() const { return mNode.get(); }
    char const* style() const { return mStyle.empty() ? nullptr : mStyle.c_str(); }
    void style(char const* name) { mStyle = name ? name : ""; }
    char const* kxType() const { return mKxType.empty() ? nullptr : mKxType.c_str(); }
    void kxType(char const* name) { mKxType = name ? name : ""; }
    void read_only(bool value) { mReadOnly = 1 | (value ? 2 : 0); }
    bool inherit_read_only() const { return (mReadOnly & 1) == 0; }
    void inherit_read_only(bool inherit) { mReadOnly = inherit ? mReadOnly & ~1 : mReadOnly | 1; }
    // The explicit value, whether or not it is in force.
    bool read_only_value() const { return (mReadOnly & 2) != 0; }

    bool get_ip_operand_path(std::vector<long>& path);
    void set_ip_operand(std::vector<long> const& path);

    // The math style of the scene: that of a formula scene, else a default.
    static MathStyle* math_style_of(GlyphScene* scene);

private:
    mutable long mCount = 0;
    Mut::Ref<MathNode> mNode;
    std::string mStyle, mKxType;
    unsigned char mReadOnly = 0;
};

}  // namespace Tark

#endif
