/*
 * Joins a tree of math nodes to the general glyph scene. Layout, drawing and picking calls arrive
 * with a GlyphContext, are wrapped in a MathNodeContext carrying the scene's math style, and go on
 * to the top node. The root and its top node point at each other, so whatever changes mNode must
 * also keep the node's parent in step. The DOM attributes change the same state as the direct
 * setters, and put_xml writes that state around the node's own XML.
 */
#include "glyph/math_root.h"

#include "glyph/math_style.h"
#include "mathedit/math_client.h"
#include "mathedit/math_edit_scene.h"
#include "mathedit/math_xml.h"
#include "mut/mut_undo.h"
#include "mut/mut_unicode.h"
#include "tark/tark_canvas.h"
#include "tark/tark_glyphscene.h"

#include <cstring>
#include <ostream>

namespace Tark {

MathRootNode::MathRootNode(MathNode* node) : mNode(node)
{
    if (node)
        node->parent(this);
}

MathRootNode::~MathRootNode()
{
    // The node is reference counted and may outlive this root, so its back pointer is cleared
    // before it could dangle.
    if (mNode)
        mNode->parent(nullptr);
}

void MathRootNode::ref() const
{
    ++mCount;
}

void MathRootNode::unref() const
{
    // Returning straight after the delete matters: mCount is gone with the object and must not be
    // decremented.
    if (mCount <= 1) {
        delete this;
        return;
    }
    --mCount;
}

MathStyle* MathRootNode::math_style_of(GlyphScene* scene)
{
    // A null scene also fails this cast and so gets the fallback, a single object shared by all
    // such callers.
    if (MathEditScene* s = dynamic_cast<MathEditScene*>(scene))
        return &s->math_style();
    static MathStyle fallback;
    return &fallback;
}

Glyph* MathRootNode::clone(bool deep)
{
    MathNode* n = mNode.get();
    if (deep && n)
        n = static_cast<MathNode*>(n->clone(true));
    MathRootNode* r = new MathRootNode(n);
    r->style(style());
    return r;
}

void MathRootNode::request(GlyphContext& ctx, Box const& constraint, Box& result)
{
    MathNodeContext mctx(ctx, math_style_of(ctx.scene));
    result = Box::zero;
    if (mNode)
        mNode->request(mctx, constraint, result);
    // Never lower than one line of the main font.
    if (Gauge* g = ctx.gauge) {
        // Only ascent and descent are raised; the width stays as the node asked. With a node
        // ascent of 5 and a font ascent of 9 the result is 9, with 12 it stays 12.
        g->font(mctx.info.real_font(MathString::normal), Gauge::local8bit, 0);
        result.ascent = std::max<int32_t>(result.ascent, int32_t(g->font_ascent()));
        result.descent = std::max<int32_t>(result.descent, int32_t(g->font_descent()));
    }
}

void MathRootNode::allocate(long, GlyphContext& ctx, Allocation const& own, Allocation& child)
{
    if (mNode)
        mNode->allocate(ctx, own, child);
    else
        child = own;
}

void MathRootNode::draw(GlyphContext& ctx, Allocation const& a)
{
    if (!mNode)
        return;
    MathNodeContext mctx(ctx, math_style_of(ctx.scene));
    mNode->draw(mctx, a);
}

void MathRootNode::pick(MathSelection* sel, GlyphContext& ctx, Allocation const& a, Point p)
{
    if (!mNode)
        return;
    MathNodeContext mctx(ctx, math_style_of(ctx.scene));
    mctx.info.node = mNode.get();
    mNode->pick(sel, mctx, a, p);
}

void MathRootNode::allocate_selection(MathSelection* sel, GlyphContext& ctx, Allocation const& a,
                                      Allocation& out)
{
    if (!mNode)
        return;
    MathNodeContext mctx(ctx, math_style_of(ctx.scene));
    mctx.info.node = mNode.get();
    mNode->allocate_selection(sel, 0, mctx, a, out);
}

bool MathRootNode::is_allocated()
{
    return mNode && mNode->is_allocated();
}

void MathRootNode::invalidate_allocation()
{
    if (mNode)
        mNode->invalidate_allocation();
}

void MathRootNode::replace(long, Glyph* g)
{
    MathNode* n = dynamic_cast<MathNode*>(g);
    if (!n)
        return;
    // The new node may be held only by the tree being replaced, for example as one of its
    // operands. Without this reference, assigning mNode could destroy it before it is attached.
    Mut::Ref<MathNode> keep(n);
    if (mNode)
        mNode->parent(nullptr);
    mNode = n;
    n->parent(this);
}

bool MathRootNode::read_only() const
{
    // A read-only scene wins over everything, even an explicit "not read-only" on this formula.
    if (GlyphScene* s = const_cast<MathRootNode*>(this)->scene())
        if (s->read_only())
            return true;
    // Bit 1 says that an explicit value is in force, bit 2 holds that value. So 3 is read-only, 1
    // is editable even under a read-only parent, and 0 or 2 asks the parent.
    if (mReadOnly & 1)
        return (mReadOnly & 2) != 0;
    return parent() && parent()->read_only();
}

bool MathRootNode::empty() const
{
    return dynamic_cast<MathDummyNode*>(mNode.get()) != nullptr;
}

bool MathRootNode::get_ip_operand_path(std::vector<long>& path)
{
    path.clear();
    if (!mNode || !mNode->has_ip_operand())
        return false;
    // The leading 0 stands for the top node as the root's only component; the indices below it
    // come from the node.
    path.push_back(0);
    return mNode->get_ip_operand_path(path);
}

void MathRootNode::set_ip_operand(std::vector<long> const& path)
{
    if (!mNode)
        return;
    mNode->ip_operand(false);
    if (path.empty())
        return;
    MathNode* n = mNode.get();
    // Starts at 1 to skip that leading 0: {0, 2, 1} leads to operand 1 of operand 2 of the top
    // node, {0} to the top node itself. An index out of range leaves without marking a node.
    for (std::size_t k = 1; k < path.size(); ++k) {
        if (path[k] < 0 || path[k] >= n->count())
            return;
        n = n->operand(path[k]);
    }
    n->ip_operand(true);
}

// --------------------------------------------------------------------- DOM

VarArg* MathRootNode::getAttribute(char const* name)
{
    if (!name)
        return nullptr;
    // Reports the explicit setting, not the effective one: while the value is inherited the result
    // is null, even if read_only() is true.
    if (std::strcmp(name, "readonly") == 0)
        return inherit_read_only() ? nullptr : new BoolArg(read_only_value());
    if (std::strcmp(name, "content") == 0)
        return new MathNodeArg(mNode.get());
    return nullptr;
}

void MathRootNode::setAttribute(char const* name, VarArg const* value)
{
    if (!name || !value)
        return;
    if (std::strcmp(name, "readonly") == 0) {
        bool b;
        if (value->bool_val(b))
            read_only(b);
        return;
    }
    if (std::strcmp(name, "content") == 0) {
        MathNodeArg const* arg = dynamic_cast<MathNodeArg const*>(value);
        GlyphScene* s = scene();
        if (!arg || !arg->math_node() || !s)
            return;
        // Order matters: the selection is dropped while the old tree is still in place, and the
        // undo stack is cleared because its steps were recorded before the swap. Listeners are
        // told last, when the new tree is attached.
        deselect();
        replace(0, arg->math_node());
        if (Mut::UndoStack* u = s->undo_stack())
            u->clear();
        s->changed(DOMEditChange::object_);
    }
}

void MathRootNode::removeAttribute(char const* name)
{
    // Clears the stored value along with the explicit flag, whereas inherit_read_only(true) keeps
    // the value for later.
    if (name && std::strcmp(name, "readonly") == 0)
        mReadOnly = 0;
}

// --------------------------------------------------------------------- XML

std::ostream& MathRootNode::put_xml(std::ostream& os)
{
    os << "<math xmlns=\"" << MathEditContentHandler::nameSpace() << '"';
    if (mReadOnly & 1)
        os << " readonly=\"" << ((mReadOnly & 2) ? '1' : '0') << '"';
    if (!mStyle.empty())
        put_xml_attribute(os, "style", mStyle);
    if (!mKxType.empty())
        put_xml_attribute(os, "kxType", mKxType);
    os << '>';
    if (mNode)
        mNode->put_xml(os);
    return os << "</math>";
}

}  // namespace Tark
