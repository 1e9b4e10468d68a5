/*
 * Implements what 2D and 3D groups share, and the rules on what may stand in a 3D container and
 * how deep groups may nest. One property table serves both kinds of group for lookup, copying and
 * output. Changes of parent, normalization and the search for the next animation time are handled
 * for the group and then passed down to its children.
 */
#include "plot/plot_group.h"

#include "plot/plot_document.h"
#include "plot/plot_propertyimpl.h"
#include "plot/plot_transform.h"

#include <cstdarg>
#include <cstdio>

namespace PlotDom {

namespace {

// The id of a group: written as a command option, never to XML.
template <class E>
class IdMemberType : public OptionalPropertyImpl<E, StringTrait> {
public:
    using OptionalPropertyImpl<E, StringTrait>::OptionalPropertyImpl;
    using OptionalPropertyImpl<E, StringTrait>::putXml;
    // The using line above keeps the base's other putXml overloads visible, which this declaration
    // would otherwise hide.
    void putXml(std::ostream&, Mut::Variant const&) override {}
};

struct GroupBasePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using G = GroupBase;
        static IdMemberType<G> id(id_id, "", 0x2, &G::attributeFlags, &G::id);
        static OptionalPropertyImpl<G, MStringTrait> name(id_Name, "", 0x4, &G::attributeFlags,
                                                          &G::name);
        static NoCommand<OptionalPropertyImpl<G, BoolTrait>> consistent(
            id_Consistent, false, 0x8, &G::attributeFlags, &G::consistent);
        static OptionalPropertyImpl<G, BoolTrait> visible(id_Visible, true, 0x10,
                                                          &G::attributeFlags, &G::visible);
        putAll(*this, id, name, consistent, visible);
    }
};

GroupBasePropertyListMgr& gProperties()
{
    return propertyTable<GroupBasePropertyListMgr>();
}

}  // namespace

bool nestsTooDeep(MDom::Node* n)
{
    // n counts as level 1. With a limit of 256, the 256th nested group still gives false and the
    // 257th gives true; a null n gives false.
    int depth = 0;
    for (; n; n = n->parentNode()) {
        // The first ancestor that is neither group nor transformation ends the count, even if more
        // groups lie above it.
        if (!dynamic_cast<GroupBase*>(n) && !dynamic_cast<TransformBase*>(n))
            break;
        if (++depth > kMaxGroupNesting)
            return true;
    }
    return false;
}

namespace {

void domReport(PlotDocument* doc, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    doc->domError(format, args);
    va_end(args);
}

}  // namespace

void reportTooDeep(MDom::Node* n)
{
    std::fprintf(stderr, "Plot: groups nest more than %d deep; the deeper ones are not drawn.\n",
                 kMaxGroupNesting);
    // A null n, or one whose document is no PlotDocument, leaves only the console message.
    if (auto* doc = dynamic_cast<PlotDocument*>(n ? n->ownerDocument() : nullptr))
        domReport(doc, "groups nest more than %d deep; the deeper ones are not drawn\n",
                  kMaxGroupNesting);
}

bool allowedIn3dContainer(MDom::Node* n)
{
    // Other elements pass here whatever their kind; the caller's check of the node name has to
    // sort those out.
    if (n->nodeName() != getToken(id_Obj3d))
        return true;
    PlotElement* o = dynamic_cast<PlotElement*>(n);
    Mut::Token const type = getToken(id_Type);
    // An Obj3d must have its Type before it is inserted, since one without it is refused.
    if (!o || !o->hasAttribute(type))
        return false;
    Mut::Variant const v = o->getAttribute(type);
    Mut::TokenVariant const* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
    return t && !t->val().isNull() &&
           !among(t->val(), {id_Camera, id_AmbientLight, id_PointLight, id_DistantLight,
                             id_SpotLight, id_ClippingBox});
}

void GroupBase::afterParentChanged()
{
    // The group's own properties are updated before the children are told.
    gProperties().updateProperties(this);
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        n->afterParentChanged();
}

void GroupBase::copyInto(GroupBase* clone, bool deep)
{
    gProperties().copyValues(this, clone);
    if (deep)
        cloneChildren(clone);
}

void GroupBase::putAttributesXml(std::ostream& os)
{
    gProperties().putXml(os, this);
}

Property* GroupBase::propertyInfo(Mut::Token name) const
{
    return gProperties().get(name);
}

bool GroupBase::afterAttributeChange(MDom::Element* source, Mut::Token name)
{
    // The base call stands first so that it runs for every change; with the operands swapped, a
    // change from another element would skip it. Such a change always yields true.
    return PlotElement::afterAttributeChange(source, name) || source != this;
}

void GroupBase::normalizeAttribute(MDom::Element* from, Mut::Token name)
{
    if (Property* p = propertyInfo(name))
        p->normalizeAttribute(this, from);
    // Runs even when the group has no property of that name, because a descendant may have one.
    normalizeChildren(from, name);
}

void GroupBase::normalizeAttributes()
{
    gProperties().normalizeAttributes(this);
    normalizeChildren();
}

void GroupBase::putCmd(CmdOStream& cmd)
{
    beginCmdCall(cmd, tagName().text());
    gProperties().putCmd(cmd, this);
    endCmdCall(cmd);
}

void GroupBase::getNextAnimationTime(double t, bool backward, double& next)
{
    // next is carried from child to child, so each one starts from the nearest time found so far.
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->getNextAnimationTime(t, backward, next);
}

bool Group3d::allowedContentChild(MDom::Node* n) const
{
    // The name test alone would let a camera through, as it too is an Obj3d; the second test looks
    // at its Type.
    return allowedContentChild(n->nodeName()) && allowedIn3dContainer(n);
}

}  // namespace PlotDom
