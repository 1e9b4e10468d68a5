#include "plot/plot_expr.h"

#include "mut/mut_unicode.h"
#include "plot/plot_cmd.h"
#include "plot/plot_object.h"
#include "plot/plot_transform.h"
#include "plot/plot_propertyimpl.h"

#include <cstdio>
#include <ostream>

namespace PlotDom {

namespace {

Property* valProperty()
{
    static MandatoryListPropertyImpl<DoubleTrait> p(id_Val, NaN());
    return &p;
}

Property* optProperty()
{
    static MandatoryListPropertyImpl<TokenTrait> p(id_Opt, Mut::Token());
    return &p;
}

void copyOwnValue(void const*, void*) {}

template <class B, class V, int A>
void copyOwnValue(OneAttributeElement<B, V, A> const* src, OneAttributeElement<B, V, A>* c)
{
    src->copyAttributeTo(c);
}

template <class T>
T* cloneText(T const* src, T* c, bool deep)
{
    copyOwnValue(src, c);
    if (deep)
        const_cast<T*>(src)->cloneChildren(c);
    return c;
}

bool isIExpr(MDom::Node const* n)
{
    return n && n->nodeName() == getToken(id_IExpr);
}

// The IExpr entries as E1,E2,... (each its text or NIL).
void putEntryList(CmdOStream& cmd, MDom::Node* parent)
{
    bool first = true;
    for (MDom::Node* n = parent->firstChild(); n; n = n->nextSibling()) {
        if (!first)
            cmd << ',';
        first = false;
        if (PlotElement* e = dynamic_cast<PlotElement*>(n))
            e->putCmd(cmd);
    }
}

// A new entry holder; a deep clone holds the source's entries, not those it
// was born with.
template <class T>
T* emptyClone(T const* src, bool deep)
{
    return fillClone(new T(src->ownerDocument()), [&](T* c) {
        copyOwnValue(src, c);
        if (!deep)
            return;
        if (MDom::Node* f = c->firstChild())
            c->replaceChildrenRaw(f, c->items(), nullptr);
        const_cast<T*>(src)->cloneChildren(c);
    });
}

void appendEntries(MDom::Node* parent, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        parent->replaceChildrenRaw(nullptr, 0, new IExpr(parent->ownerDocument()));
}

}  // namespace

// ---------------------------------------------------------------------------
// The one attribute

template <class Base, class V, int A>
Mut::Variant OneAttributeElement<Base, V, A>::getAttribute(Mut::Token t) const
{
    if (t != getToken(A))
        illegalAttribute(t);
    return V(mValue);
}

template <class Base, class V, int A>
Property* OneAttributeElement<Base, V, A>::propertyInfo(Mut::Token t) const
{
    if (t != getToken(A))
        return nullptr;
    return A == id_Val ? valProperty() : optProperty();
}

template <class Base, class V, int A>
void OneAttributeElement<Base, V, A>::illegalAttribute(Mut::Token t) const
{
    const_cast<OneAttributeElement*>(this)->domError("illegal attribute '%s'\n",
                                                     t.text() ? t.text() : "");
    throw MDom::DomException(15);
}

template class OneAttributeElement<SeqExprElement, Mut::DoubleVariant, id_Val>;
template class OneAttributeElement<PCDataElement, Mut::TokenVariant, id_Opt>;

// ---------------------------------------------------------------------------
// Text classes

#define PLOT_TEXT_CLONE(Name)                                    \
    MDom::Node* Name::cloneNode(bool deep)                       \
    {                                                            \
        return cloneText(this, new Name(ownerDocument()), deep); \
    }

PLOT_TEXT_CLONE(Header)
PLOT_TEXT_CLONE(Footer)
PLOT_TEXT_CLONE(XAxisTitle)
PLOT_TEXT_CLONE(YAxisTitle)
PLOT_TEXT_CLONE(ZAxisTitle)
PLOT_TEXT_CLONE(Title)
PLOT_TEXT_CLONE(LegendText)
PLOT_TEXT_CLONE(ParameterName)
PLOT_TEXT_CLONE(TitlePositionX)
PLOT_TEXT_CLONE(TitlePositionY)
PLOT_TEXT_CLONE(TitlePositionZ)
PLOT_TEXT_CLONE(IExpr)
PLOT_TEXT_CLONE(VExpr)
PLOT_TEXT_CLONE(ParameterBegin)
PLOT_TEXT_CLONE(ParameterEnd)
PLOT_TEXT_CLONE(AxesOriginX)
PLOT_TEXT_CLONE(AxesOriginY)
PLOT_TEXT_CLONE(AxesOriginZ)
PLOT_TEXT_CLONE(XTicksAnchor)
PLOT_TEXT_CLONE(YTicksAnchor)
PLOT_TEXT_CLONE(ZTicksAnchor)
PLOT_TEXT_CLONE(XTicksDistance)
PLOT_TEXT_CLONE(YTicksDistance)
PLOT_TEXT_CLONE(ZTicksDistance)
PLOT_TEXT_CLONE(ViewingBoxXMin)
PLOT_TEXT_CLONE(ViewingBoxXMax)
PLOT_TEXT_CLONE(ViewingBoxYMin)
PLOT_TEXT_CLONE(ViewingBoxYMax)
PLOT_TEXT_CLONE(ViewingBoxZMin)
PLOT_TEXT_CLONE(ViewingBoxZMax)
PLOT_TEXT_CLONE(Expr)
PLOT_TEXT_CLONE(ExprSeq)

#undef PLOT_TEXT_CLONE

// ---------------------------------------------------------------------------
// VExpr

VExpr::VExpr(MDom::Document* doc) : OneAttributeElement(doc)
{
    mValue = NaN();
}

void VExpr::putAttributesXml(std::ostream& os)
{
    if (mValue != mValue)
        return;
    os << " Val=\"";
    putXmlDouble(os, mValue);
    os << '"';
}

void VExpr::setAttributeString(Mut::Token t, char const* text)
{
    if (t != getToken(id_Val))
        illegalAttribute(t);
    double v;
    if (!text || std::sscanf(text, " %lf ", &v) != 1) {
        domError("illegal value string [Val='%s']\n", text ? text : "");
        throw MDom::DomException(15);
    }
    setAttribute(t, Mut::DoubleVariant(v));
}

void NamedVExprElement::putCmd(CmdOStream& cmd)
{
    putCmdNamed(cmd, tagName());
}

bool ParameterBoundElement::afterAttributeChange(MDom::Element* source, Mut::Token t)
{
    bool const r = NamedVExprElement::afterAttributeChange(source, t);
    if (source == this) {
        if (ObjectBase* object = dynamic_cast<ObjectBase*>(parentNode()))
            object->parameterRangeChanged();
        else if (TransformBase* transform = dynamic_cast<TransformBase*>(parentNode()))
            transform->parameterRangeChanged();
    }
    return r;
}

void ViewingBoxExprElement::putCmd(CmdOStream& cmd)
{
    PlotElement* p = dynamic_cast<PlotElement*>(parentNode());
    Mut::Token const autoBox = getToken(id_AutoViewingBox);
    if (p &&
        (p->tagName() == getToken(id_CoordinateSystem2d) ||
         p->tagName() == getToken(id_CoordinateSystem3d)) &&
        p->hasProperty(autoBox)) {
        Mut::Variant const v = p->getProperty(autoBox);
        Mut::LongVariant const* a = Mut::dynamicCast<Mut::LongVariant>(&v);
        if (a && (uint32_t(a->val()) & partFlag()))
            return;
    }
    NamedVExprElement::putCmd(cmd);
}

// ---------------------------------------------------------------------------
// Expr and its kin

void Expr::putAttributesXml(std::ostream& os)
{
    os << " Opt=\"";
    MDom::putXmlCharData(os, mValue.text(), true, true);
    os << '"';
}

void Expr::setAttributeString(Mut::Token t, char const* text)
{
    if (t != getToken(id_Opt))
        illegalAttribute(t);
    if (!text || !*text) {
        domError("empty option name\n");
        throw MDom::DomException(15);
    }
    setAttribute(t, Mut::TokenVariant(Mut::Token(text, true)));
}

void Expr::putCmd(CmdOStream& cmd)
{
    putCmdNamed(cmd, mValue);
}

void Expr::putEntries(CmdOStream& cmd)
{
    cmd << '[';
    putEntryList(cmd, this);
    cmd << ']';
}

bool ExprSeq::mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes)
{
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        if (!isIExpr(n))
            return false;
    return true;
}

void ExprSeq::putCmd(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << (opt().text() ? opt().text() : "") << '=';
    if (!firstChild())
        cmd << "NIL";
    else
        putEntries(cmd);
    cmd.endItem();
}

bool entriesAllowed(MDom::Node* parent, MDom::Node* first, unsigned count, MDom::Node* newNodes,
                    unsigned min, unsigned max)
{
    unsigned n = parent->items();
    for (MDom::Node* r = first; r && count; r = r->nextSibling(), --count)
        --n;
    for (MDom::Node* a = newNodes; a; a = a->nextSibling()) {
        if (!isIExpr(a))
            return false;
        ++n;
    }
    return n >= min && n <= max;
}

bool entriesVoid(MDom::Node const* parent)
{
    MDom::Node* f = parent->firstChild();
    if (!isIExpr(f))
        return true;
    PCDataElement* e = dynamic_cast<PCDataElement*>(f);
    return !e || e->isEmpty(true);
}

ColorFunc::ColorFunc(MDom::Document* doc) : Expr(doc)
{
    appendEntries(this, 1);
}

MDom::Node* ColorFunc::cloneNode(bool deep)
{
    return emptyClone(this, deep);
}

std::ostream& ColorFunc::putXml(std::ostream& os)
{
    return isVoid() ? os : Expr::putXml(os);
}

bool ColorFunc::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return entriesAllowed(this, first, count, newNodes, 1, 4);
}

void ColorFunc::putCmd(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << (opt().text() ? opt().text() : "") << '=';
    if (isVoid()) {
        cmd << "NIL";
    } else if (items() == 1) {
        cmd << '(';
        putEntryList(cmd, this);
        cmd << ')';
    } else {
        putEntries(cmd);
    }
    cmd.endItem();
}

template <unsigned Count, int Tag>
EntryList<Count, Tag>::EntryList(MDom::Document* doc) : PlotElement(doc)
{
    appendEntries(this, Count);
}

template <unsigned Count, int Tag>
MDom::Node* EntryList<Count, Tag>::cloneNode(bool deep)
{
    return emptyClone(this, deep);
}

template <unsigned Count, int Tag>
std::ostream& EntryList<Count, Tag>::putXml(std::ostream& os)
{
    return isVoid() ? os : PlotElement::putXml(os);
}

template <unsigned Count, int Tag>
void EntryList<Count, Tag>::putCmd(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << tagName().text() << '=';
    if (isVoid()) {
        cmd << "NIL";
    } else {
        cmd << '[';
        putEntryList(cmd, this);
        cmd << ']';
    }
    cmd.endItem();
}

template class EntryList<6, id_TextOrientation>;
template class EntryList<4, id_Matrix2d>;
template class EntryList<9, id_Matrix3d>;

}  // namespace PlotDom
