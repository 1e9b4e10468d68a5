/*
 * Walks a glyph tree children first without recursion, and lets one child of a selected glyph act
 * as a selection itself. The iterator's stack holds the path from the root to the current glyph.
 * GlyphSelection forwards requests to its owner and answers zero or null without one.
 */
#include "tark/tark_walker.h"

namespace Tark {

GlyphIterator::GlyphIterator(Glyph* r)
{
    root(r);
}

void GlyphIterator::root(Glyph* r)
{
    mStack.clear();
    if (!r)
        return;
    mStack.emplace_back(r, 0);
    descend();
}

// Pushes first children while the glyph on top has any.
void GlyphIterator::descend()
{
    for (;;) {
        Glyph* top = mStack.back().first;
        if (top->count() <= 0)
            return;
        Glyph* child = top->component(0);
        if (!child)
            return;
        mStack.emplace_back(child, 0);
    }
}

Glyph* GlyphIterator::glyph() const
{
    return mStack.empty() ? nullptr : mStack.back().first;
}

// The number beside a glyph is the index of the child last taken from it. For a root with two
// leaves, root() stops at the first; next() pops it and pushes the second, then pops that and
// finds 1 + 1 not below count 2, so the root is current. One more call empties the stack and
// returns false.
bool GlyphIterator::next()
{
    if (mStack.empty())
        return false;
    mStack.pop_back();
    if (mStack.empty())
        return false;
    auto& top = mStack.back();
    long const i = top.second;
    if (i + 1 >= top.first->count())
        return true;
    top.second = i + 1;
    Glyph* child = top.first->component(i + 1);
    if (!child)
        return true;
    mStack.emplace_back(child, 0);
    descend();
    return true;
}

GlyphSelection::GlyphSelection(Selection* owner, long index)
    : mOwner(owner),
      mIndex(index),
      mAttached(false)
{}

int GlyphSelection::modifier_state() const
{
    return mOwner ? mOwner->modifier_state() : 0;
}
Selection* GlyphSelection::owner() const
{
    return mOwner;
}
void GlyphSelection::attach()
{
    mAttached = true;
}
void GlyphSelection::detach()
{
    mAttached = false;
}
bool GlyphSelection::attached() const
{
    return mAttached;
}

// Looked up anew on each call, so it follows the owner's present glyph.
Glyph* GlyphSelection::glyph()
{
    Glyph* g = mOwner ? mOwner->glyph() : nullptr;
    return g ? g->component(mIndex) : nullptr;
}

GlyphScene* GlyphSelection::scene()
{
    return mOwner ? mOwner->scene() : nullptr;
}
Mut::UndoStack* GlyphSelection::undo_stack()
{
    return mOwner ? mOwner->undo_stack() : nullptr;
}

void GlyphSelection::changed(ChangedAspect const& aspect)
{
    if (mOwner)
        mOwner->changed(aspect);
}

long GlyphSelection::glyph_index() const
{
    return mIndex;
}

TextStyleAttributes::~TextStyleAttributes() {}
TextGlyphContext::~TextGlyphContext() {}

}  // namespace Tark
