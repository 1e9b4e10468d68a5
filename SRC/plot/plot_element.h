// Base classes of plot elements: attributes answered through the class's
// property descriptors, inheritance along a chain of elements, child rules,
// sorted attribute lists and character-data elements.
#ifndef PLOT_ELEMENT_H
#define PLOT_ELEMENT_H

#include "dom/mdom_document.h"
#include "plot/plot_property.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace PlotDom {

class CmdOStream;
class ObjStyle;
class PlotDocument;

// "AfterPropertyChange".
extern Mut::Token const tok_AfterPropertyChange;
Mut::Token afterPropertyChangeToken();

// The effective value of an attribute of the target changed.
class AfterPropertyChangeEvent : public MDom::DomAttributeEvent {
public:
    AfterPropertyChangeEvent(MDom::Element* e, Mut::Token name)
        : DomAttributeEvent(e, afterPropertyChangeToken(), name)
    {}
};

class PlotElement : public MDom::Element {
public:
    explicit PlotElement(MDom::Document* doc) : Element(doc) {}

    Mut::Variant getAttribute(Mut::Token name) const override;
    bool hasAttribute(Mut::Token name) const override;
    bool maySetAttribute(Mut::Token name, Mut::Variant const& value) override;
    bool mayRemoveAttribute(Mut::Token name) override;
    void setAttributeRaw(Mut::Token name, Mut::Variant const& value) override;
    void removeAttributeRaw(Mut::Token name) override;
    bool afterSetAttribute(MDom::Element* source, Mut::Token name) override;
    bool afterRemoveAttribute(MDom::Element* source, Mut::Token name) override;

    virtual void setAttributeString(Mut::Token name, char const* text);
    virtual bool hasProperty(Mut::Token name) const;
    // The value in effect: own, inherited or default.
    virtual Mut::Variant getProperty(Mut::Token name);
    virtual void setProperty(Mut::Token name, Mut::Variant const& value);
    virtual bool isPropertyEnabled(Mut::Token name);
    virtual MDom::Element* inheritingFrom(Mut::Token name);
    virtual void getInheritanceChain(std::vector<PlotElement*>& chain);
    virtual Property* propertyInfo(Mut::Token name) const;
    virtual bool isStyle() const;
    virtual bool afterAttributeChange(MDom::Element* source, Mut::Token name);
    virtual void normalizeAttribute(MDom::Element* from, Mut::Token name);
    virtual void normalizeAttributes();
    virtual void fixupTree();
    virtual void putCmd(CmdOStream& cmd);
    virtual void getNextAnimationTime(double t, bool backward, double& next);

    void propagateAfterAttributeChange(MDom::Element* source, Mut::Token name);
    // normalizeAttribute() and normalizeAttributes() of each element child.
    void normalizeChildren(MDom::Element* from, Mut::Token name);
    void normalizeChildren();
    // The command form plot::name(options, children) as one item: the
    // opening up to the options, and the children's commands with the close.
    static void beginCmdCall(CmdOStream& cmd, char const* name);
    void endCmdCall(CmdOStream& cmd);
    // Whether e is met walking inheritingFrom(name) from source to source.
    bool inheritingElement(MDom::Element* e, Mut::Token name);
    // Whether source has just lost its own value of the attribute (a removal).
    bool lostValue(MDom::Element* source, Mut::Token name);
    // The DOM's checked replacement, then normalizeAttributes() of the
    // inserted elements.
    void replaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes);
    // Keeps the style index up to date (an append extends it, any other
    // change drops it), then the DOM's replacement.
    void replaceChildrenRaw(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    // The ObjStyle children in order, kept until the children change.
    std::vector<ObjStyle*> const& styleChildren();
    // The ObjStyle children of the type, in order.
    std::vector<ObjStyle*> const& styleChildren(Mut::Token type);
    // The first ObjStyle child of the type that sets name itself; null when
    // none. Answered from an index, so that many sibling styles and many
    // look-ups stay linear.
    ObjStyle* firstStyleSetting(Mut::Token type, Mut::Token name);
    // The plot element children that are not styles, in order.
    std::vector<PlotElement*> const& inheritingChildren();
    // An ObjStyle child has set (present) or removed the attribute name; a
    // null name or a new Type stands for any change.
    void styleAttributeChanged(ObjStyle* style, Mut::Token name, bool present);
    // Reports through the plot document's error callback.
    void domError(char const* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void fireAfterPropertyChange(Mut::Token name);
    PlotDocument* plotDocument() const;

protected:
    // Reports "unknown property" and throws DomException 15.
    [[noreturn]] void unknownProperty(Mut::Token name) const;
    Property* requireProperty(Mut::Token name) const;

private:
    // The children as the style search and the announcements of styles
    // see them, built on first use.
    struct StyleIndex {
        std::vector<ObjStyle*> styles;
        std::vector<PlotElement*> inheriting;
        // By Type text: the styles in order, and the place of each in its list.
        std::map<char const*, std::vector<ObjStyle*>> byType;
        std::map<ObjStyle const*, std::size_t> place;
        // By Type and attribute text: the first style setting it, or null,
        // for the pairs asked so far.
        std::map<char const*, std::map<char const*, ObjStyle*>> first;
    };
    StyleIndex& styleIndex();
    void indexChild(StyleIndex& index, MDom::Node* n);

    std::unique_ptr<StyleIndex> mStyleIndex;
};

class ContentPlotElement : public PlotElement {
public:
    using PlotElement::PlotElement;

    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    virtual bool allowedContentChild(Mut::Token tag) const = 0;
    virtual bool allowedContentChild(MDom::Node* n) const;
};

class OptionedPlotElement : public ContentPlotElement {
public:
    using ContentPlotElement::ContentPlotElement;

    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    void replaceChildrenRaw(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    virtual uint32_t tagNameToOptionChildFlag(Mut::Token tag) const = 0;
    virtual uint32_t allowedOptionChildren() const = 0;
    virtual uint32_t mandatoryOptionChildren() const = 0;

    uint32_t optionChildren() const { return mOptionMask; }

protected:
    // The option flag of tag among the option tags ids: bit i for ids[i],
    // 0 for none.
    template <std::size_t N>
    static uint32_t optionFlagOf(Mut::Token tag, int const (&ids)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            if (tag == getToken(ids[i]))
                return 1u << i;
        return 0;
    }

private:
    // The option flags in force without the count children from first.
    uint32_t maskWithout(MDom::Node* first, unsigned count) const;

    uint32_t mOptionMask = 0;
};

struct AttributeValue {
    Mut::Token name;
    Mut::Variant value;
};

class AttributeListElement : public OptionedPlotElement {
public:
    using OptionedPlotElement::OptionedPlotElement;

    Mut::Variant getAttribute(Mut::Token name) const override;
    bool hasAttribute(Mut::Token name) const override;
    void setAttributeRaw(Mut::Token name, Mut::Variant const& value) override;
    void removeAttributeRaw(Mut::Token name) override;
    void putAttributesXml(std::ostream& os) override;
    void afterParentChanged() override;
    bool hasProperty(Mut::Token name) const override;
    Mut::Variant getProperty(Mut::Token name) override;
    void setProperty(Mut::Token name, Mut::Variant const& value) override;
    void normalizeAttribute(MDom::Element* from, Mut::Token name) override;
    void normalizeAttributes() override;
    virtual void normalizeInheritingAttributes(Mut::Token name) = 0;

    AttributeValue const* attributeValue(Mut::Token name) const;
    // Replaces other's list by a copy of this one's (raw).
    void copyAttributes(AttributeListElement* other) const;
    // Gives clone this one's attributes and, with deep, clones of its children.
    void copyInto(AttributeListElement* clone, bool deep)
    {
        copyAttributes(clone);
        if (deep)
            cloneChildren(clone);
    }
    std::vector<AttributeValue> const& attributes() const { return mAttributes; }

protected:
    // The attribute name was set (present) or removed; a null name stands
    // for the whole list replaced.
    virtual void attributeChanged(Mut::Token name, bool present);

private:
    std::vector<AttributeValue>::const_iterator find(Mut::Token name) const;

    std::vector<AttributeValue> mAttributes;  // by name text
};

class LibraryElement : public AttributeListElement {
public:
    using AttributeListElement::AttributeListElement;

    bool afterAttributeChange(MDom::Element* source, Mut::Token name) override;
    void normalizeInheritingAttributes(Mut::Token name) override;
    void getNextAnimationTime(double t, bool backward, double& next) override;
    void putCmd(CmdOStream& cmd) override;
    virtual void putCmdName(CmdOStream& cmd);

    Mut::FixedStringBase<char> getId();
    Mut::FixedStringBase<char> getName();
    bool getConsistent();

protected:
    // The opening of the command form: plot::Name( and the own options.
    void putCmdOptions(CmdOStream& cmd);
};

class StyleElement : public AttributeListElement {
public:
    using AttributeListElement::AttributeListElement;

    bool isStyle() const override { return true; }
    bool allowedContentChild(Mut::Token) const override { return false; }
    uint32_t tagNameToOptionChildFlag(Mut::Token) const override { return 0; }
    uint32_t allowedOptionChildren() const override { return 0; }
    uint32_t mandatoryOptionChildren() const override { return 0; }
    bool afterAttributeChange(MDom::Element* source, Mut::Token name) override;
    // A style put in or taken out changes what its siblings inherit.
    void afterParentChanged() override;
    void afterRemovedFrom(MDom::Node* parent) override;
    void normalizeInheritingAttributes(Mut::Token name) override;
    void putCmd(CmdOStream& cmd) override;
    // One attribute of the style as an option of the command.
    virtual void putCmdAttribute(CmdOStream& cmd, AttributeValue const& a);
    // The library type whose defaults the style sets.
    virtual Mut::Token getCmdType() const = 0;
};

// Children are text nodes only.
class PCDataElement : public PlotElement {
public:
    using PlotElement::PlotElement;

    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    // No text, or with blanks true only bytes 1 to 32.
    bool isEmpty(bool blanks) const;
    void putCmdPCData(CmdOStream& cmd) const;
    // One item: name=(text), or name=NIL when empty.
    void putCmdNamed(CmdOStream& cmd, Mut::Token name) const;
};

// The answer of an element that never has children: removals only.
inline bool childless(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return !newNodes && (!first || count == 0);
}

// Fills a new clone; a failure deletes it.
template <class T, class F>
T* fillClone(T* clone, F fill)
{
    try {
        fill(clone);
    } catch (...) {
        delete clone;
        throw;
    }
    return clone;
}

// Fills clone with the values src keeps in table and, with deep, clones of
// src's children.
template <class Table, class Src, class T>
T* fillFromTable(Table& table, Src* src, T* clone, bool deep)
{
    return fillClone(clone, [&](T* c) {
        table.copyValues(src, c);
        if (deep)
            src->cloneChildren(c);
    });
}

// A clone of an element whose attributes all live in its attribute list;
// with deep, with clones of its children.
template <class T>
T* cloneList(T const* src, bool deep)
{
    return fillClone(new T(src->ownerDocument()),
                     [&](T* c) { const_cast<T*>(src)->copyInto(c, deep); });
}

// Whether tag is the token of one of ids.
inline bool among(Mut::Token tag, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (tag == getToken(id))
            return true;
    return false;
}

// An element class of tag Tag that admits content children of the tags
// Content: its name, that test, and its clone, a new Derived filled by
// Base::copyInto (with deep, with clones of the children).
template <class Derived, class Base, int Tag, int... Content>
class ContainerOf : public Base {
public:
    using Base::Base;

    Mut::Token tagName() const override { return getToken(Tag); }
    bool allowedContentChild(Mut::Token tag) const override { return among(tag, {Content...}); }
    MDom::Node* cloneNode(bool deep) override
    {
        return fillClone(new Derived(this->ownerDocument()),
                         [&](Derived* c) { this->copyInto(c, deep); });
    }
};

class StringElement : public PCDataElement {
public:
    using PCDataElement::PCDataElement;

    void putCmd(CmdOStream& cmd) override;
    virtual void putCmdString(CmdOStream& cmd);
};

class NamedExprElement : public PCDataElement {
public:
    using PCDataElement::PCDataElement;

    void putCmd(CmdOStream& cmd) override;
};

class SeqExprElement : public PCDataElement {
public:
    using PCDataElement::PCDataElement;

    void putCmd(CmdOStream& cmd) override;
};

// A graphics primitive: inherits from the library object two levels up.
class PrimitiveBase : public PlotElement {
public:
    using PlotElement::PlotElement;

    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
};

// Whether newNodes heads a chain of text nodes only; else says so as an
// error of parent.
bool textNodesOnly(PlotElement& parent, MDom::Node* newNodes);

// A primitive whose text is its text-node children.
class TextPrimitiveBase : public PrimitiveBase {
public:
    using PrimitiveBase::PrimitiveBase;

    // Text nodes only.
    bool mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes) override
    {
        return textNodesOnly(*this, newNodes);
    }
};

// The data a primitive holds beside its attributes, given to its clone:
// nothing here; the text children with deep; the point lists and raster
// data have their own overloads beside their classes.
inline void copyPrimitiveData(PlotElement*, PlotElement*, bool) {}
inline void copyPrimitiveData(TextPrimitiveBase* from, TextPrimitiveBase* to, bool deep)
{
    if (deep)
        from->cloneChildren(to);
}

// Where a member-stored descriptor keeps its value of type M in an E.
template <class E, class M>
class MemberLocation {
public:
    explicit MemberLocation(M E::*member) : mMember(member) {}
    M E::*location() const { return mMember; }

protected:
    M E::*mMember;
};

// The member of E in which E's descriptor of name keeps its value of type
// M; null when E's table has no such descriptor.
template <class E, class M>
M E::*memberOf(Mut::Token name)
{
    auto* at = dynamic_cast<MemberLocation<E, M>*>(E::properties().get(name));
    return at ? at->location() : nullptr;
}

// The operations an element of tag Tag answers from its one property
// table, Derived::properties(): its tag, the clone (with deep, with clones
// of its children), the attributes' XML and the look-up of a descriptor.
template <class Derived, int Tag, class Base = PlotElement>
class TabledOf : public Base {
public:
    using Base::Base;

    Mut::Token tagName() const override { return getToken(Tag); }
    MDom::Node* cloneNode(bool deep) override
    {
        return fillFromTable(Derived::properties(), static_cast<Derived*>(this),
                             new Derived(this->ownerDocument()), deep);
    }
    void putAttributesXml(std::ostream& os) override { Derived::properties().putXml(os, this); }
    Property* propertyInfo(Mut::Token name) const override
    {
        return Derived::properties().get(name);
    }
};

// A style class of tag Tag for the elements of tag Styled: its name, the
// type its command names, and its clone, which holds the attributes only.
template <class Derived, class Base, int Tag, int Styled>
class StyleOf : public Base {
public:
    using Base::Base;

    Mut::Token tagName() const override { return getToken(Tag); }
    Mut::Token getCmdType() const override { return getToken(Styled); }
    MDom::Node* cloneNode(bool) override { return cloneList(static_cast<Derived*>(this), false); }
};

// The line of a primitive drawn with one: style, width in millimetres and
// colour, described by putLineStyle.
struct LineStyled {
    Mut::Token lineStyle;
    double lineWidth = 0.5;
    RGBA lineColor = RGBA(0xFF000000u);
};

// The operations every primitive class of tag Tag answers alike from its
// property table, Derived::properties(): the clone, the resolution of absent
// attributes, the attributes' XML and the look-up of a descriptor.
template <class Derived, int Tag, class Base = PrimitiveBase>
class PrimitiveOf : public TabledOf<Derived, Tag, Base> {
public:
    using TabledOf<Derived, Tag, Base>::TabledOf;

    MDom::Node* cloneNode(bool deep) override
    {
        Derived* self = static_cast<Derived*>(this);
        return fillClone(new Derived(this->ownerDocument()), [&](Derived* c) {
            Derived::properties().copyValues(self, c);
            copyPrimitiveData(self, c, deep);
        });
    }
    void afterParentChanged() override { Derived::properties().updateProperties(this); }

    // The member that keeps the value of the attribute name, by its type;
    // null where the class has none of that name and type.
    static bool Derived::*boolAttributePtr(Mut::Token name)
    {
        return memberOf<Derived, bool>(name);
    }
    static long Derived::*longAttributePtr(Mut::Token name)
    {
        return memberOf<Derived, long>(name);
    }
    static double Derived::*doubleAttributePtr(Mut::Token name)
    {
        return memberOf<Derived, double>(name);
    }
    static RGBA Derived::*colorAttributePtr(Mut::Token name)
    {
        return memberOf<Derived, RGBA>(name);
    }
    static Mut::Token Derived::*tokenAttributePtr(Mut::Token name)
    {
        return memberOf<Derived, Mut::Token>(name);
    }
};

}  // namespace PlotDom

#endif
