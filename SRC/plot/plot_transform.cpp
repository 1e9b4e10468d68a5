/*
 * Implements the affine transformations of a plot and their matrix elements: attribute tables,
 * style inheritance, copying, output and animation times. A transformation resolves attributes
 * through styles for its type, then for Default, and passes parent and attribute changes on to its
 * children. A matrix turns its param into a time with the time span and parameter range of the
 * transformation around it. Since that time may be cached, a change of parent or attribute clears
 * it.
 */
#include "plot/plot_transform.h"

#include "plot/plot_expr.h"
#include "plot/plot_group.h"
#include "plot/plot_object.h"
#include "plot/plot_propertyimpl.h"

#include <cmath>

namespace PlotDom {

namespace {

// Takes an ASCII letter followed by letters, digits or underscores: x_1 passes, while _x, 2d, the
// empty word and null fail.
bool isIdentifier(char const* p)
{
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!p || !letter(*p))
        return false;
    for (++p; *p; ++p)
        if (!letter(*p) && !(*p >= '0' && *p <= '9') && *p != '_')
            return false;
    return true;
}

// The kernel type: the command form writes it as the name of a kernel
// function, so only identifier words are taken.
class TypePropertyImpl : public NoCommand<MandatoryPropertyImpl<TransformBase, TokenTrait>> {
public:
    using NoCommand::NoCommand;
    bool testValue(PlotElement*, Mut::Token const& t) override { return isIdentifier(t.text()); }
};

class IdMemberType : public OptionalPropertyImpl<TransformBase, StringTrait> {
public:
    using OptionalPropertyImpl::OptionalPropertyImpl;
    using OptionalPropertyImpl::putXml;
    // The using line above keeps the base's other putXml overloads visible, which this one would
    // hide by name; for the id's value itself nothing is written.
    void putXml(std::ostream&, Mut::Variant const&) override {}
};

using FramesType = NonNegativeValue<InheritedPropertyImpl<TransformBase, LongTrait>>;

struct TransformBasePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using T = TransformBase;
        static TypePropertyImpl type(id_Type, Mut::Token(), 0x1, &T::attributeFlags, &T::type);
        static IdMemberType id(id_id, "", 0x2, &T::attributeFlags, &T::id);
        static OptionalPropertyImpl<T, MStringTrait> name(id_Name, "", 0x4, &T::attributeFlags,
                                                          &T::name);
        static FramesType frames(id_Frames, 0, 0x8, &T::attributeFlags, &T::frames);
        static NoCommand<OptionalPropertyImpl<T, BoolTrait>> consistent(
            id_Consistent, false, 0x10, &T::attributeFlags, &T::consistent);
        static InheritedPropertyImpl<T, DoubleTrait> timeBegin(id_TimeBegin, 0.0, 0x20,
                                                               &T::attributeFlags, &T::timeBegin);
        static InheritedPropertyImpl<T, DoubleTrait> timeEnd(id_TimeEnd, 4.0, 0x40,
                                                             &T::attributeFlags, &T::timeEnd);
        putAll(*this, type, id, name, frames, consistent, timeBegin, timeEnd);
    }
};

struct TrBasePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // NaN, the default, is what getTime() takes for a matrix without a parameter value.
        static OptionalPropertyImpl<TrBase, DoubleTrait> param(
            id_Param, NaN(), 0x1, &TrBase::attributeFlags, &TrBase::param);
        put(param.token(), &param);
    }
};

struct Tr2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using T = Tr2d;
        using K = OptionalPropertyImpl<T, P2Trait>;
        // The flags start at 0x2 because param holds 0x1 in the same attributeFlags; a bit used in
        // both tables would mix up two attributes. The defaults make up the identity map.
        static K shift(id_Shift, P2{0, 0}, 0x2, &T::attributeFlags, &T::shift);
        static K row1(id_Row1, P2{1, 0}, 0x4, &T::attributeFlags, &T::row1);
        static K row2(id_Row2, P2{0, 1}, 0x8, &T::attributeFlags, &T::row2);
        putAll(*this, shift, row1, row2);
    }
};

struct Tr3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using T = Tr3d;
        using K = OptionalPropertyImpl<T, P3Trait>;
        static K shift(id_Shift, P3{0, 0, 0}, 0x2, &T::attributeFlags, &T::shift);
        static K row1(id_Row1, P3{1, 0, 0}, 0x4, &T::attributeFlags, &T::row1);
        static K row2(id_Row2, P3{0, 1, 0}, 0x8, &T::attributeFlags, &T::row2);
        static K row3(id_Row3, P3{0, 0, 1}, 0x10, &T::attributeFlags, &T::row3);
        putAll(*this, shift, row1, row2, row3);
    }
};

PropertyListMgr& transformTable()
{
    return propertyTable<TransformBasePropertyListMgr>();
}
PropertyListMgr& trTable()
{
    return propertyTable<TrBasePropertyListMgr>();
}

bool isMatrix(MDom::Node* n)
{
    return among(n->nodeName(), {id_Tr2d, id_Tr3d});
}

// A matrix keeps its own attributes in the table Own and the ones every
// matrix has in trTable(): its clone, its descriptors and its XML.
template <class Own, class T>
MDom::Node* cloneMatrix(T* self)
{
    return fillClone(new T(self->ownerDocument()), [&](T* c) {
        trTable().copyValues(self, c);
        propertyTable<Own>().copyValues(self, c);
    });
}

template <class Own>
Property* matrixProperty(Mut::Token name)
{
    // The two tables share no name, so the order of search does not affect the result.
    if (Property* p = propertyTable<Own>().get(name))
        return p;
    return trTable().get(name);
}

template <class Own>
void putMatrixXml(std::ostream& os, PlotElement* self)
{
    propertyTable<Own>().putXml(os, self);
    trTable().putXml(os, self);
}

}  // namespace

// ---------------------------------------------------------------------------
// TransformBase

Property* TransformBase::propertyInfo(Mut::Token name) const
{
    return transformTable().get(name);
}

MDom::Element* TransformBase::inheritingFrom(Mut::Token name)
{
    // Default is tried only when nothing is found for the type, so a style for the type wins.
    if (PlotElement* s = ObjStyle::findInherited(this, type, name))
        return s;
    return ObjStyle::findInherited(this, getToken(id_Default), name);
}

void TransformBase::getInheritanceChain(std::vector<PlotElement*>& chain)
{
    ObjStyle::getInheritanceChain(this, type, chain);
    ObjStyle::getInheritanceChain(this, getToken(id_Default), chain);
}

uint32_t TransformBase::tagNameToOptionChildFlag(Mut::Token tag) const
{
    // The place in this list gives the bit that allowedOptionChildren() refers to: 15 is 1+2+4+8
    // and takes Matrix2d, 23 is 1+2+4+16 and takes Matrix3d instead. Reordering the ids would
    // shift the meaning of both masks.
    static int const ids[] = {id_ParameterName, id_ParameterBegin, id_ParameterEnd, id_Matrix2d,
                              id_Matrix3d};
    return optionFlagOf(tag, ids);
}

void TransformBase::afterParentChanged()
{
    // Own values come first: the children are told afterwards, and matrices among them then drop
    // times that rest on timeBegin and timeEnd here.
    transformTable().updateProperties(this);
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        n->afterParentChanged();
}

bool TransformBase::afterAttributeChange(MDom::Element* source, Mut::Token name)
{
    // The base call stands on the left so that it runs in every case; a change from another
    // element then yields true whatever it returned.
    return PlotElement::afterAttributeChange(source, name) || source != this;
}

void TransformBase::normalizeAttribute(MDom::Element* from, Mut::Token name)
{
    // A name without a property here still goes to the children, which may know it.
    if (Property* p = propertyInfo(name))
        p->normalizeAttribute(this, from);
    normalizeChildren(from, name);
}

void TransformBase::normalizeAttributes()
{
    transformTable().normalizeAttributes(this);
    normalizeChildren();
}

void TransformBase::copyInto(TransformBase* clone, bool deep)
{
    transformTable().copyValues(this, clone);
    if (deep)
        cloneChildren(clone);
}

void TransformBase::putAttributesXml(std::ostream& os)
{
    transformTable().putXml(os, this);
}

void TransformBase::putCmd(CmdOStream& cmd)
{
    beginCmdCall(cmd, type.text() ? type.text() : "");
    transformTable().putCmd(cmd, this);
    endCmdCall(cmd);
}

void TransformBase::getNextAnimationTime(double t, bool backward, double& next)
{
    double parameterBegin = 0, parameterEnd = 0;
    // Also fills in the parameter range that the matrices need. When it answers false, next stays
    // as it is and no child is asked, nested transformations included.
    if (!mayHoldNextTime(t, backward, timeBegin, timeEnd, parameterBegin, parameterEnd))
        return;
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling()) {
        TrBase* tr = isMatrix(n) ? dynamic_cast<TrBase*>(n) : nullptr;
        if (!tr)
            continue;
        double const time = tr->getTime(timeBegin, timeEnd, parameterBegin, parameterEnd);
        // A matrix without a time ends the whole loop, so the matrices after it are not looked at.
        if (std::isnan(time) || passNextFrameTime(time, t, backward, next))
            break;
    }
    // Runs even when the loop above broke off: nested transformations and other children can have
    // times of their own, and they work on the same next.
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (!isMatrix(n))
            if (PlotElement* c = dynamic_cast<PlotElement*>(n))
                c->getNextAnimationTime(t, backward, next);
}

bool Transform3d::allowedContentChild(MDom::Node* n) const
{
    return allowedContentChild(n->nodeName()) && allowedIn3dContainer(n);
}

// ---------------------------------------------------------------------------
// TrBase

TrBase::TrBase(MDom::Document* doc) : PlotElement(doc), param(NaN()) {}

void TrBase::afterParentChanged()
{
    clearTime();
}

bool TrBase::afterAttributeChange(MDom::Element* source, Mut::Token name)
{
    // Cleared for any name and source, because the time depends on the parent's span as well as on
    // param; a kept value would be returned by getTime() unchanged.
    clearTime();
    return PlotElement::afterAttributeChange(source, name);
}

bool TrBase::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return childless(first, count, newNodes);
}

double TrBase::getTime()
{
    // NaN stands for no cached time, so a matrix that has none runs through the checks below on
    // each call.
    if (!std::isnan(mTime))
        return mTime;
    if (std::isnan(param))
        return NaN();
    // A detached matrix, or one under some other element, has no time span to work with and gets
    // NaN.
    MDom::Node* p = parentNode();
    TransformBase* t = p && among(p->nodeName(), {id_Transform2d, id_Transform3d})
                           ? dynamic_cast<TransformBase*>(p)
                           : nullptr;
    if (!t || std::isnan(t->timeBegin) || std::isnan(t->timeEnd))
        return NaN();
    double parameterBegin = 0, parameterEnd = 0;
    if (!t->getParameterRange(parameterBegin, parameterEnd))
        return NaN();
    return getTime(t->timeBegin, t->timeEnd, parameterBegin, parameterEnd);
}

MDom::Node* Tr2d::cloneNode(bool)
{
    return cloneMatrix<Tr2dPropertyListMgr>(this);
}

Property* Tr2d::propertyInfo(Mut::Token name) const
{
    return matrixProperty<Tr2dPropertyListMgr>(name);
}

void Tr2d::putAttributesXml(std::ostream& os)
{
    putMatrixXml<Tr2dPropertyListMgr>(os, this);
}

P2 Tr2d::map(P2 const& p) const
{
    // Each row is multiplied with the point before the shift is added: with row1 {0,-1}, row2
    // {1,0} and shift {5,0}, the point {2,3} turns to {-3,2} and ends at {2,2}.
    return P2{row1.x * p.x + row1.y * p.y + shift.x, row2.x * p.x + row2.y * p.y + shift.y};
}

MDom::Node* Tr3d::cloneNode(bool)
{
    return cloneMatrix<Tr3dPropertyListMgr>(this);
}

Property* Tr3d::propertyInfo(Mut::Token name) const
{
    return matrixProperty<Tr3dPropertyListMgr>(name);
}

void Tr3d::putAttributesXml(std::ostream& os)
{
    putMatrixXml<Tr3dPropertyListMgr>(os, this);
}

P3 Tr3d::map(P3 const& p) const
{
    return P3{row1.x * p.x + row1.y * p.y + row1.z * p.z + shift.x,
              row2.x * p.x + row2.y * p.y + row2.z * p.z + shift.y,
              row3.x * p.x + row3.y * p.y + row3.z * p.z + shift.z};
}

}  // namespace PlotDom
