// Text and expression option elements: headers and titles, named
// expressions, valued expressions (Val), options (Opt) and entry lists.
#ifndef PLOT_EXPR_H
#define PLOT_EXPR_H

#include "plot/plot_element.h"

#include <utility>

namespace PlotDom {

// The element's one member-stored attribute A of variant kind V (Val or Opt):
// always set, never removed, changed through the checked setAttribute.
template <class Base, class V, int A>
class OneAttributeElement : public Base {
public:
    using Base::Base;

    Mut::Variant getAttribute(Mut::Token t) const override;
    bool hasAttribute(Mut::Token t) const override { return t == getToken(A); }
    bool maySetAttribute(Mut::Token t, Mut::Variant const& v) override
    {
        return t == getToken(A) && Mut::dynamicCast<V>(&v);
    }
    bool mayRemoveAttribute(Mut::Token) override { return false; }
    void setAttributeRaw(Mut::Token, Mut::Variant const& v) override
    {
        if (V const* p = Mut::dynamicCast<V>(&v))
            mValue = p->val();
    }
    void removeAttributeRaw(Mut::Token) override {}
    bool hasProperty(Mut::Token t) const override { return t == getToken(A); }
    Mut::Variant getProperty(Mut::Token t) override { return getAttribute(t); }
    void setProperty(Mut::Token t, Mut::Variant const& v) override { this->setAttribute(t, v); }
    bool isPropertyEnabled(Mut::Token t) override { return t == getToken(A); }
    Property* propertyInfo(Mut::Token t) const override;
    bool afterAttributeChange(MDom::Element* source, Mut::Token t) override
    {
        if (source == this)
            this->fireAfterPropertyChange(t);
        return false;
    }

    // A clone writes what its source writes.
    void copyAttributeTo(OneAttributeElement* c) const { c->mValue = mValue; }

protected:
    // Reports "illegal attribute" and throws DomException 15.
    [[noreturn]] void illegalAttribute(Mut::Token t) const;

    decltype(std::declval<V>().val()) mValue;
};

class Header;
class Footer;

#define PLOT_TEXT_CLASS(Name, Base)                                         \
    class Name : public Base {                                              \
    public:                                                                 \
        explicit Name(MDom::Document* doc) : Base(doc) {}                   \
        MDom::Node* cloneNode(bool deep) override;                          \
        Mut::Token tagName() const override { return getToken(id_##Name); } \
    };

PLOT_TEXT_CLASS(Header, StringElement)
PLOT_TEXT_CLASS(Footer, StringElement)
PLOT_TEXT_CLASS(XAxisTitle, StringElement)
PLOT_TEXT_CLASS(YAxisTitle, StringElement)
PLOT_TEXT_CLASS(ZAxisTitle, StringElement)
PLOT_TEXT_CLASS(Title, StringElement)
PLOT_TEXT_CLASS(LegendText, StringElement)
PLOT_TEXT_CLASS(ParameterName, NamedExprElement)
PLOT_TEXT_CLASS(TitlePositionX, NamedExprElement)
PLOT_TEXT_CLASS(TitlePositionY, NamedExprElement)
PLOT_TEXT_CLASS(TitlePositionZ, NamedExprElement)
PLOT_TEXT_CLASS(IExpr, SeqExprElement)

// An expression with its last known value Val (NaN when none).
class VExpr : public OneAttributeElement<SeqExprElement, Mut::DoubleVariant, id_Val> {
public:
    explicit VExpr(MDom::Document* doc);
    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_VExpr); }
    void putAttributesXml(std::ostream& os) override;
    void setAttributeString(Mut::Token t, char const* text) override;

    double val() const { return mValue; }
};

// VExpr written as Tag=(text), or Tag=NIL when empty.
class NamedVExprElement : public VExpr {
public:
    using VExpr::VExpr;
    void putCmd(CmdOStream& cmd) override;
};

// A bound of an object's parameter range: a new value outdates the times of
// the object's frames.
class ParameterBoundElement : public NamedVExprElement {
public:
    using NamedVExprElement::NamedVExprElement;
    bool afterAttributeChange(MDom::Element* source, Mut::Token t) override;
};

PLOT_TEXT_CLASS(ParameterBegin, ParameterBoundElement)
PLOT_TEXT_CLASS(ParameterEnd, ParameterBoundElement)
PLOT_TEXT_CLASS(AxesOriginX, NamedVExprElement)
PLOT_TEXT_CLASS(AxesOriginY, NamedVExprElement)
PLOT_TEXT_CLASS(AxesOriginZ, NamedVExprElement)
PLOT_TEXT_CLASS(XTicksAnchor, NamedVExprElement)
PLOT_TEXT_CLASS(YTicksAnchor, NamedVExprElement)
PLOT_TEXT_CLASS(ZTicksAnchor, NamedVExprElement)
PLOT_TEXT_CLASS(XTicksDistance, NamedVExprElement)
PLOT_TEXT_CLASS(YTicksDistance, NamedVExprElement)
PLOT_TEXT_CLASS(ZTicksDistance, NamedVExprElement)

// A bound of the viewing box; left out of the command form when the
// coordinate system computes that bound itself.
class ViewingBoxExprElement : public NamedVExprElement {
public:
    using NamedVExprElement::NamedVExprElement;
    void putCmd(CmdOStream& cmd) override;
    virtual uint32_t partFlag() const = 0;
};

template <uint32_t N, int Tag>
class ViewingBoxPart : public ViewingBoxExprElement {
public:
    using ViewingBoxExprElement::ViewingBoxExprElement;
    uint32_t partFlag() const override { return N; }
    Mut::Token tagName() const override { return getToken(Tag); }
};

#define PLOT_VIEWING_BOX_CLASS(Name, N)                             \
    class Name : public ViewingBoxPart<N, id_##Name> {              \
    public:                                                         \
        explicit Name(MDom::Document* doc) : ViewingBoxPart(doc) {} \
        MDom::Node* cloneNode(bool deep) override;                  \
    };

PLOT_VIEWING_BOX_CLASS(ViewingBoxXMin, 1)
PLOT_VIEWING_BOX_CLASS(ViewingBoxXMax, 2)
PLOT_VIEWING_BOX_CLASS(ViewingBoxYMin, 4)
PLOT_VIEWING_BOX_CLASS(ViewingBoxYMax, 8)
PLOT_VIEWING_BOX_CLASS(ViewingBoxZMin, 16)
PLOT_VIEWING_BOX_CLASS(ViewingBoxZMax, 32)

// A named option of a graphical object: Opt=(text).
class Expr : public OneAttributeElement<PCDataElement, Mut::TokenVariant, id_Opt> {
public:
    explicit Expr(MDom::Document* doc) : OneAttributeElement(doc) {}
    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Expr); }
    void putAttributesXml(std::ostream& os) override;
    void setAttributeString(Mut::Token t, char const* text) override;
    void putCmd(CmdOStream& cmd) override;

    Mut::Token opt() const { return mValue; }

protected:
    // Opt= and the IExpr entries as a bracket list, or NIL without entries.
    void putEntries(CmdOStream& cmd);
};

// An option whose value is a sequence of IExpr entries.
class ExprSeq : public Expr {
public:
    using Expr::Expr;
    MDom::Node* cloneNode(bool deep) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::Token tagName() const override { return getToken(id_ExprSeq); }
    void putCmd(CmdOStream& cmd) override;
};

// Entries counted between Min and Max IExpr elements.
bool entriesAllowed(MDom::Node* parent, MDom::Node* first, unsigned count, MDom::Node* newNodes,
                    unsigned min, unsigned max);
// No first entry, or a first entry that is no IExpr or is empty.
bool entriesVoid(MDom::Node const* parent);

class ColorFunc : public Expr {
public:
    explicit ColorFunc(MDom::Document* doc);
    MDom::Node* cloneNode(bool deep) override;
    std::ostream& putXml(std::ostream& os) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::Token tagName() const override { return getToken(id_ColorFunc); }
    void putCmd(CmdOStream& cmd) override;
    bool isVoid() const { return entriesVoid(this); }
};

// A fixed number of IExpr entries, written as Tag=[E1,...] or Tag=NIL.
template <unsigned Count, int Tag>
class EntryList : public PlotElement {
public:
    explicit EntryList(MDom::Document* doc);
    MDom::Node* cloneNode(bool deep) override;
    std::ostream& putXml(std::ostream& os) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override
    {
        return entriesAllowed(this, first, count, newNodes, Count, Count);
    }
    Mut::Token tagName() const override { return getToken(Tag); }
    void putCmd(CmdOStream& cmd) override;
    bool isVoid() const { return entriesVoid(this); }
};

using TextOrientation = EntryList<6, id_TextOrientation>;
using Matrix2d = EntryList<4, id_Matrix2d>;
using Matrix3d = EntryList<9, id_Matrix3d>;

#undef PLOT_TEXT_CLASS
#undef PLOT_VIEWING_BOX_CLASS

}  // namespace PlotDom

#endif
