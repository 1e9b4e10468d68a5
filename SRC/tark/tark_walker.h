// A walk over a glyph tree, a selection of one child of another selection,
// and a glyph context that carries text attributes.
#ifndef KALIX_TARK_WALKER_H
#define KALIX_TARK_WALKER_H

#include "tark/tark_glyphscene.h"
#include "tark/tark_style.h"

#include <utility>
#include <vector>

namespace Tark {

// Visits every glyph after all of its children, the root last.
class GlyphIterator {
public:
    explicit GlyphIterator(Glyph* root = nullptr);

    void root(Glyph* root);
    Glyph* glyph() const;
    bool at_end() const { return mStack.empty(); }
    bool next();

private:
    void descend();

    std::vector<std::pair<Glyph*, long>> mStack;
};

// One child of the owner selection's glyph. Input, commands, memo and the
// containment operations belong to a subclass.
class GlyphSelection : public Selection {
public:
    GlyphSelection(Selection* owner, long index);

    int modifier_state() const override;
    Selection* owner() const override;
    void attach() override;
    void detach() override;
    bool attached() const override;
    Glyph* glyph() override;
    GlyphScene* scene() override;
    Mut::UndoStack* undo_stack() override;
    void changed(ChangedAspect const& aspect) override;
    long glyph_index() const override;

private:
    Selection* mOwner;
    long mIndex;
    bool mAttached;
};

class TextStyleAttributes {
public:
    TextStyleAttributes() {}
    explicit TextStyleAttributes(Font const& f) : font(f) {}
    virtual ~TextStyleAttributes();

    Font font;
};

class TextGlyphContext : public GlyphContext, public TextStyleAttributes {
public:
    TextGlyphContext() {}
    TextGlyphContext(GlyphContext const& ctx, Font const& f)
        : GlyphContext(ctx),
          TextStyleAttributes(f)
    {}
    ~TextGlyphContext() override;
};

}  // namespace Tark

#endif
