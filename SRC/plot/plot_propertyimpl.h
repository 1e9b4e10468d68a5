// The typed descriptor kinds: value traits (variant kind, parser, XML and
// command writers), list-stored and member-stored kinds, checked sizes and
// the token enumerations.
#ifndef PLOT_PROPERTYIMPL_H
#define PLOT_PROPERTYIMPL_H

#include "mut/mut_unicode.h"
#include "plot/plot_cmd.h"
#include "plot/plot_element.h"
#include "plot/plot_values.h"

#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <ostream>

namespace PlotDom {

// ---------------------------------------------------------------------------
// Parsers: operator()(Value& out, const char* text) -> success.

struct LongParser {
    bool operator()(long& out, char const* text) const;
};
struct BoolParser {
    bool operator()(bool& out, char const* text) const;
};
struct DoubleParser {
    bool operator()(double& out, char const* text) const;
};
struct P2Parser {
    bool operator()(P2& out, char const* text) const;
};
struct P3Parser {
    bool operator()(P3& out, char const* text) const;
};
struct ColorParser {
    // RGBA does its own parsing, and its success flag is passed on unchanged.
    bool operator()(RGBA& out, char const* text) const { return out.parse(text); }
};
struct FontStyleParser {
    bool operator()(FontStyle& out, char const* text) const { return out.parse(text); }
};
struct TokenParser {
    bool operator()(Mut::Token& out, char const* text) const;
};
struct Utf8StringParser {
    bool operator()(Mut::FixedStringBase<char>& out, char const* text) const;
};
struct MStringParser {
    bool operator()(Mut::FixedStringBase<char>& out, char const* text) const;
};

// ---------------------------------------------------------------------------
// Writers.

template <class T>
struct GenericPutXml {
    // Needs an operator<< for T; long, RGBA and FontStyle values are written this way.
    void operator()(std::ostream& os, T const& v) const { os << v; }
};
template <>
struct GenericPutXml<double> {
    // A plain os << v would follow the stream's precision, six digits by default, and could drop
    // digits of the value.
    void operator()(std::ostream& os, double v) const { putXmlDouble(os, v); }
};
template <>
struct GenericPutXml<P2> {
    void operator()(std::ostream& os, P2 const& p) const;
};
template <>
struct GenericPutXml<P3> {
    void operator()(std::ostream& os, P3 const& p) const;
};
template <class T>
struct GenericPutCmd {
    void operator()(CmdOStream& cmd, T const& v) const { cmd << v; }
};
struct BoolPutXml {
    // BoolParser reads these two words back. The TRUE and FALSE of the command form are not among
    // its spellings.
    void operator()(std::ostream& os, bool v) const { os << (v ? "1" : "0"); }
};
struct BoolPutCmd {
    void operator()(CmdOStream& cmd, bool v) const { cmd << (v ? "TRUE" : "FALSE"); }
};
// Plain words are unchanged; a word read from a file may need escapes.
struct TokenPutXml {
    void operator()(std::ostream& os, Mut::Token t) const
    {
        MDom::putXmlCharData(os, t.text(), true, true);
    }
};
struct TokenPutCmd {
    // A token without text writes nothing instead of handing a null pointer to the stream.
    void operator()(CmdOStream& cmd, Mut::Token t) const { cmd << (t.text() ? t.text() : ""); }
};
struct StringPutXml {
    void operator()(std::ostream& os, Mut::FixedStringBase<char> const& s) const
    {
        MDom::putXmlCharData(os, s.text(), true, true);
    }
};
struct StringPutCmd {
    void operator()(CmdOStream& cmd, Mut::FixedStringBase<char> const& s) const
    {
        cmd << '"';
        // The quotes stand outside the call, so that the helper deals with the content alone.
        // MStringPutCmd has the same frame but a different helper, and the two must not be
        // swapped.
        putCmdUtf8String(cmd.stream(), s.text());
        cmd << '"';
    }
};
struct MStringPutXml {
    void operator()(std::ostream& os, Mut::FixedStringBase<char> const& s) const
    {
        // Goes out as a CDATA section and not as escaped character data, which sets this writer
        // apart from StringPutXml.
        putCData(os, s);
    }
};
struct MStringPutCmd {
    void operator()(CmdOStream& cmd, Mut::FixedStringBase<char> const& s) const
    {
        cmd << '"';
        putCmdString(cmd.stream(), s.text());
        cmd << '"';
    }
};
struct RGBAPutCmd {
    void operator()(CmdOStream& cmd, RGBA c) const;
};
struct FontStylePutCmd {
    void operator()(CmdOStream& cmd, FontStyle const& f) const;
};
struct P2PutCmd {
    // The point (1, 2.5) becomes [1,2.5].
    void operator()(CmdOStream& cmd, P2 const& p) const { cmd << '[' << p.x << ',' << p.y << ']'; }
};
struct P3PutCmd {
    void operator()(CmdOStream& cmd, P3 const& p) const
    {
        cmd << '[' << p.x << ',' << p.y << ',' << p.z << ']';
    }
};
struct SizePutCmd {
    void operator()(CmdOStream& cmd, double mm) const { cmd.putSize(mm); }
};

// Values every kind of a type refuses, whatever the descriptor's own check.
template <class T>
struct ValueRule {
    // The general template accepts everything; a type with a rule of its own specialises it, and
    // maySetAttribute applies it before testValue.
    static bool valid(T const&) { return true; }
};
// A family holding an apostrophe could not be read back from its text.
template <>
struct ValueRule<FontStyle> {
    static bool valid(FontStyle const& f);
};

// Bundles what a descriptor must know about a value type: the variant V that carries it, the plain
// type T and three stateless functors, created anew for each call. Descriptors reach values
// through these static functions alone, so a new attribute type needs a new trait and no new
// descriptor class.
template <class V, class T, class Parser, class PutXml, class PutCmd>
struct PropertyValueTrait {
    typedef V Variant;
    typedef T Value;

    static bool parse(T& out, char const* text) { return Parser()(out, text); }
    static void putXml(std::ostream& os, T const& v) { PutXml()(os, v); }
    static void putCmd(CmdOStream& cmd, T const& v) { PutCmd()(cmd, v); }
    static Mut::Variant toVariant(T const& v) { return V(v); }
    // Traits that share a variant class cannot be told apart here: a string passes for both
    // StringTrait and MStringTrait.
    static bool isKind(Mut::Variant const& v) { return Mut::dynamicCast<V>(&v) != nullptr; }
    // The value of a variant of this kind (a default value for another kind).
    static T fromVariant(Mut::Variant const& v)
    {
        V const* p = Mut::dynamicCast<V>(&v);
        // Code that must refuse a wrong kind has to ask isKind first, because the fallback T(),
        // such as 0 or false, looks like a real value.
        return p ? T(p->val()) : T();
    }
};

typedef PropertyValueTrait<Mut::BoolVariant, bool, BoolParser, BoolPutXml, BoolPutCmd> BoolTrait;
typedef PropertyValueTrait<Mut::LongVariant, long, LongParser, GenericPutXml<long>,
                           GenericPutCmd<long>>
    LongTrait;
typedef PropertyValueTrait<Mut::DoubleVariant, double, DoubleParser, GenericPutXml<double>,
                           GenericPutCmd<double>>
    DoubleTrait;
// Differs from DoubleTrait in the command form only, where the number passes through putSize as
// millimetres. Text, XML and variant are the same.
typedef PropertyValueTrait<Mut::DoubleVariant, double, DoubleParser, GenericPutXml<double>,
                           SizePutCmd>
    SizeTrait;
typedef PropertyValueTrait<Mut::TokenVariant, Mut::Token, TokenParser, TokenPutXml, TokenPutCmd>
    TokenTrait;
typedef PropertyValueTrait<Mut::FixedStringVariant, Mut::FixedStringBase<char>, Utf8StringParser,
                           StringPutXml, StringPutCmd>
    StringTrait;
// Uses the same variant and value type as StringTrait, but its own conversion when parsing, CDATA
// in XML and another string writer for commands.
typedef PropertyValueTrait<Mut::FixedStringVariant, Mut::FixedStringBase<char>, MStringParser,
                           MStringPutXml, MStringPutCmd>
    MStringTrait;
typedef PropertyValueTrait<RGBAVariant, RGBA, ColorParser, GenericPutXml<RGBA>, RGBAPutCmd>
    ColorTrait;
typedef PropertyValueTrait<FontStyleVariant, FontStyle, FontStyleParser, GenericPutXml<FontStyle>,
                           FontStylePutCmd>
    FontStyleTrait;
typedef PropertyValueTrait<P2Variant, P2, P2Parser, GenericPutXml<P2>, P2PutCmd> P2Trait;
typedef PropertyValueTrait<P3Variant, P3, P3Parser, GenericPutXml<P3>, P3PutCmd> P3Trait;

// Report helpers (out of line, keep the templates small).
[[noreturn]] void illegalValueString(PlotElement* e, Mut::Token name);
void illegalValue(PlotElement* e, Mut::Token name);
// Gives null both for a null pointer and for an element that is no PlotElement, so callers test
// the result once.
PlotElement* asPlotElement(MDom::Element* e);

// ---------------------------------------------------------------------------
// List-stored kinds (and the root of all kinds).

template <class Trait>
class ListPropertyImpl : public Property {
public:
    typedef typename Trait::Value Value;

    // Stores the default and no element value. The value queries of Property are not overridden at
    // this level, so hasAttribute of a list-stored descriptor answers false.
    ListPropertyImpl(int id, Value const& dflt) : Property(id), mDefault(dflt) {}

    Value const& defaultVal() const { return mDefault; }

    Mut::Variant defaultValue(PlotElement*) override { return Trait::toVariant(mDefault); }

    void setAttributeString(PlotElement* e, char const* text) override
    {
        // Parses into a local value: on failure illegalValueString throws before setAttribute is
        // reached, and a half-parsed value does not get into the element.
        Value v = Value();
        if (!Trait::parse(v, text))
            illegalValueString(e, token());
        e->setAttribute(token(), Trait::toVariant(v));
    }

    bool maySetAttribute(PlotElement* e, Mut::Variant const& v) override
    {
        // The kind is tested first because fromVariant turns a foreign variant into T(), which
        // could pass the checks after it. Next comes the rule of the value type, then the
        // descriptor's own test; failing any of them ends in the report below.
        if (Trait::isKind(v)) {
            Value const val = Trait::fromVariant(v);
            if (ValueRule<Value>::valid(val) && testValue(e, val))
                return true;
        }
        illegalValue(e, token());
        return false;
    }

    void putXml(std::ostream& os, Mut::Variant const& v) override
    {
        // The leading blank separates attributes inside a tag: Closed set to true gives '
        // Closed="1"'.
        os << ' ' << token().text() << "=\"";
        Trait::putXml(os, Trait::fromVariant(v));
        os << '"';
    }

    void putCmd(CmdOStream& cmd, Mut::Variant const& v) override
    {
        cmd.beginItem();
        // The command form of the same attribute is Closed=TRUE.
        cmd << token().text() << '=';
        Trait::putCmd(cmd, Trait::fromVariant(v));
        cmd.endItem();
    }

    void putCmd(CmdOStream& cmd, Mut::Token tag, Mut::Variant const& v) override
    {
        cmd.beginItem();
        // Prefixes the class the option is meant for: with the tag Poly2d, Closed becomes
        // plot::Poly2d::Closed=TRUE.
        cmd << "plot::" << tag.text() << "::" << token().text() << '=';
        Trait::putCmd(cmd, Trait::fromVariant(v));
        cmd.endItem();
    }

    // Hook for a range or word check on a value whose kind is already right. Returning false makes
    // maySetAttribute report and refuse it.
    virtual bool testValue(PlotElement*, Value const&) { return true; }
    // Hook that adjusts a value instead of refusing it. PropertyImpl::setAttributeRaw calls it
    // after storing; the list-stored kinds do not, so overriding it there has no effect.
    virtual void clampValue(Value&) {}

protected:
    Value mDefault;
};

template <class Trait>
class OptionalListPropertyImpl : public ListPropertyImpl<Trait> {
public:
    using ListPropertyImpl<Trait>::ListPropertyImpl;
    bool mayRemoveAttribute(PlotElement*) override { return true; }
};

template <class Trait>
class InheritedListPropertyImpl : public OptionalListPropertyImpl<Trait> {
public:
    using OptionalListPropertyImpl<Trait>::OptionalListPropertyImpl;
    // Tells updateProperties and afterAttributeChange to look for a source element in the
    // inheritance chain.
    bool inherited() const override { return true; }
};

template <class Trait>
class MandatoryListPropertyImpl : public ListPropertyImpl<Trait> {
public:
    using ListPropertyImpl<Trait>::ListPropertyImpl;
    bool mandatory() const override { return true; }
    // Refuses silently, without the report that maySetAttribute makes for a bad value.
    bool mayRemoveAttribute(PlotElement*) override { return false; }
};

// ---------------------------------------------------------------------------
// Member-stored kinds over element class E.

template <class E, class Trait>
class PropertyImpl : public ListPropertyImpl<Trait>,
                     public MemberLocation<E, typename Trait::Value> {
public:
    typedef typename Trait::Value Value;
    typedef uint32_t E::*FlagsPtr;
    typedef Value E::*MemberPtr;

    // The mask must not overlap that of another attribute of E, or setting one would make the
    // other count as set. The default is not written to any element here: until an update or a
    // removal stores it, the member keeps the initialiser of E.
    PropertyImpl(int id, Value const& dflt, uint32_t mask, FlagsPtr flags, MemberPtr member)
        : ListPropertyImpl<Trait>(id, dflt),
          MemberLocation<E, Value>(member),
          mMask(mask),
          mFlags(flags)
    {}

    bool hasAttribute(PlotElement* e) override { return own(e); }

    bool getAttribute(PlotElement* e, Mut::Variant& out) override
    {
        // An inherited or default value is not reported as an attribute, and out stays untouched;
        // getProperty returns the value in either case.
        if (!own(e))
            return false;
        out = Trait::toVariant(member(e));
        return true;
    }

    // Gives the effective value, whether own, inherited or default. It is current only if update
    // has run since the source last changed.
    Mut::Variant getProperty(PlotElement* e) override { return Trait::toVariant(member(e)); }

    void setAttributeRaw(PlotElement* e, Mut::Variant const& v) override
    {
        // Performs no check: a variant of another kind would store T(). The bit and the member
        // change together, so that own() and the stored value agree.
        el(e)->*mFlags |= mMask;
        member(e) = Trait::fromVariant(v);
        // Clamping works on the member itself, so the stored value can differ from the one passed
        // in.
        this->clampValue(member(e));
    }

    void setProperty(PlotElement* e, Mut::Variant const& v) override
    {
        // Takes the checked route through the element instead of writing the member directly.
        e->setAttribute(this->token(), v);
    }

    // Passes the effective value to the Variant overload. The using declarations below keep the
    // overloads of the base visible, which the names declared here would otherwise hide.
    void putXml(std::ostream& os, PlotElement* e) override { this->putXml(os, getProperty(e)); }
    void putCmd(CmdOStream& cmd, PlotElement* e) override { this->putCmd(cmd, getProperty(e)); }
    using ListPropertyImpl<Trait>::putXml;
    using ListPropertyImpl<Trait>::putCmd;

    bool afterAttributeChange(PlotElement* e, MDom::Element* source) override
    {
        // The attribute was changed on e itself, so the member is already right and only the
        // notification is due. For any other source, e has to work out its value again.
        if (e == source) {
            e->fireAfterPropertyChange(this->token());
            return true;
        }
        // The first element of the chain that sets the attribute is where
        // it is inherited from: found through the style index, not by
        // walking every style of the chain.
        std::vector<PlotElement*> chain;
        if (this->inherited())
            if (PlotElement* from = asPlotElement(e->inheritingFrom(this->token())))
                chain.push_back(from);
        // Does nothing if e has its own value. If the source has just lost the attribute, the
        // chain holds the next setter or is empty, and an empty chain brings back the default.
        return this->update(e, chain);
    }

    void copyValue(PlotElement* from, PlotElement* to) override
    {
        member(to) = member(from);
        // Replaces this attribute's bit and leaves the others alone: with mask 0x4, from 0x5 and
        // to 0x2, the result is 0x6.
        el(to)->*mFlags = (el(to)->*mFlags & ~mMask) | (el(from)->*mFlags & mMask);
    }

    Value& member(PlotElement* e) { return el(e)->*this->mMember; }
    uint32_t mask() const { return mMask; }

protected:
    // The cast is unchecked, so a descriptor may be used only with elements of class E or derived
    // from it. A table applied to another class would read and write foreign memory.
    static E* el(PlotElement* e) { return static_cast<E*>(e); }
    bool own(PlotElement* e) { return (el(e)->*mFlags & mMask) != 0; }

    uint32_t mMask;
    FlagsPtr mFlags;
};

template <class E, class Trait>
class OptionalPropertyImpl : public PropertyImpl<E, Trait> {
public:
    using PropertyImpl<E, Trait>::PropertyImpl;

    bool mayRemoveAttribute(PlotElement*) override { return true; }

    void removeAttributeRaw(PlotElement* e) override
    {
        // Clearing the bit alone would leave the old value visible through getProperty, so the
        // member goes back to the default at once. No change event is fired here.
        this->el(e)->*this->mFlags &= ~this->mMask;
        this->member(e) = this->mDefault;
    }

    bool update(PlotElement* e, std::vector<PlotElement*>&) override
    {
        // An own value outranks the default, so nothing changes and no event is fired.
        if (this->own(e))
            return false;
        this->member(e) = this->mDefault;
        e->fireAfterPropertyChange(this->token());
        return true;
    }
};

template <class E, class Trait>
class InheritedPropertyImpl : public OptionalPropertyImpl<E, Trait> {
public:
    using OptionalPropertyImpl<E, Trait>::OptionalPropertyImpl;

    bool inherited() const override { return true; }

    void removeAttributeRaw(PlotElement* e) override
    {
        this->el(e)->*this->mFlags &= ~this->mMask;
        // Takes the effective value of the element inherited from, so that e shows the right value
        // as soon as its own is gone and need not wait for an update.
        PlotElement* from = asPlotElement(e->inheritingFrom(this->token()));
        this->member(e) =
            from ? Trait::fromVariant(from->getProperty(this->token())) : this->mDefault;
    }

    bool update(PlotElement* e, std::vector<PlotElement*>& chain) override
    {
        if (this->own(e))
            return false;
        // The default goes in first and remains if the chain is empty, if no element in it sets
        // the attribute, or if the value found is of another kind.
        this->member(e) = this->mDefault;
        for (PlotElement* x : chain) {
            if (x->hasAttribute(this->token())) {
                Mut::Variant const v = x->getAttribute(this->token());
                if (Trait::isKind(v))
                    this->member(e) = Trait::fromVariant(v);
                // The nearest setter decides, even when its value was of the wrong kind; elements
                // further along are not asked.
                break;
            }
        }
        e->fireAfterPropertyChange(this->token());
        return true;
    }

    void setProperty(PlotElement* e, Mut::Variant const& v) override
    {
        // Setting exactly the inherited value removes the own attribute, so e keeps following its
        // source. If a style gives LineWidth 0.5, setting 0.5 removes and setting 1 stores.
        // Without a source even a value equal to the default is stored.
        PlotElement* from = asPlotElement(e->inheritingFrom(this->token()));
        if (from && from->getProperty(this->token()) == v)
            e->removeAttribute(this->token());
        else
            e->setAttribute(this->token(), v);
    }

    void normalizeAttribute(PlotElement* e, MDom::Element* from) override
    {
        // Only an own value can be redundant, and the comparison makes sense only with the element
        // that e would really inherit from once its own value is gone.
        if (!this->own(e) || !from || e->inheritingFrom(this->token()) != from)
            return;
        PlotElement* src = asPlotElement(from);
        // Removal does not alter the effective value, as the two are equal; it makes the output
        // shorter and lets later changes of the source through.
        if (src && src->getProperty(this->token()) == this->getProperty(e))
            e->removeAttribute(this->token());
    }
};

template <class E, class Trait>
class MandatoryPropertyImpl : public PropertyImpl<E, Trait> {
public:
    using PropertyImpl<E, Trait>::PropertyImpl;

    // This kind inherits the update that does nothing, and it cannot be removed, so the
    // descriptor's default is not written into the member. A new element shows its own initialiser
    // instead.
    bool mandatory() const override { return true; }
    // Answers true without looking at the bit, so a mandatory value counts as present even if
    // nobody has set it.
    bool hasAttribute(PlotElement*) override { return true; }
    bool getAttribute(PlotElement* e, Mut::Variant& out) override
    {
        out = Trait::toVariant(this->member(e));
        return true;
    }
    bool mayRemoveAttribute(PlotElement*) override { return false; }
};

// ---------------------------------------------------------------------------
// The property tables of element classes.

// Puts each descriptor into the table under its word.
template <class... P>
void putAll(PropertyListMgr& t, P&... props)
{
    // The table keeps these addresses, so the descriptors must live as long as it does; the
    // callers pass function-local statics. The pack must not be empty, as an array needs at least
    // one entry.
    Property* const all[] = {&props...};
    for (Property* p : all)
        t.put(p->token(), p);
}

// The one table of class T.
template <class T>
T& propertyTable()
{
    // Construction is thread-safe by the rules for local statics and leaves the table empty; its
    // entries come with the first call that runs init().
    static T t;
    return t;
}

// The descriptor of the word in the first of the tables that has one.
inline Property* findIn(Mut::Token name, std::initializer_list<PropertyListMgr*> tables)
{
    // Order is priority: a word present in two tables resolves to the earlier one. Each get() may
    // build its table, and no entry of the list may be null.
    for (PropertyListMgr* t : tables)
        if (Property* p = t->get(name))
            return p;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Checked numbers and enumerations.

template <class Base>
class PositiveValue : public Base {
public:
    using Base::Base;
    // Refuses 0 and negative numbers, and NaN too, since every comparison with NaN is false.
    bool testValue(PlotElement*, typename Base::Value const& v) override { return v > 0; }
};

template <class Base>
class NonNegativeValue : public Base {
public:
    using Base::Base;
    // Accepts 0, which suits a length that may vanish, but still refuses NaN.
    bool testValue(PlotElement*, typename Base::Value const& v) override { return v >= 0; }
};

// A value below 0 is stored as 0, not refused; NaN stays.
template <class Base>
class NegativeAsZero : public Base {
public:
    using Base::Base;
    void clampValue(typename Base::Value& v) override
    {
        // A radius of -3 is stored as 0. The value has passed maySetAttribute by then, so no error
        // is reported.
        if (v < 0)
            v = 0.0;
    }
};

template <class E>
using PosOutputSizePropertyImpl = PositiveValue<InheritedPropertyImpl<E, SizeTrait>>;
using PosOutputSizeListPropertyImpl = PositiveValue<InheritedListPropertyImpl<SizeTrait>>;
template <class E>
using NonNegOutputSizePropertyImpl = NonNegativeValue<InheritedPropertyImpl<E, SizeTrait>>;
using NonNegOutputSizeListPropertyImpl = NonNegativeValue<InheritedListPropertyImpl<SizeTrait>>;
template <class E>
using MandatoryMeshPropertyImpl = PositiveValue<MandatoryPropertyImpl<E, LongTrait>>;
// A length such as a radius or a semi-axis.
template <class E>
using MandatoryLengthPropertyImpl = NegativeAsZero<MandatoryPropertyImpl<E, DoubleTrait>>;

// A token kind that accepts only the words Ids.
template <class Base, int... Ids>
class TokenEnum : public Base {
public:
    using Base::Base;
    bool testValue(PlotElement*, Mut::Token const& t) override
    {
        // Compares against the fixed words of the template arguments. For FillStyleType only
        // EvenOdd and Winding pass; any other token, such as Solid, ends in an illegal value
        // report from maySetAttribute.
        for (int id : {Ids...})
            if (t == getToken(id))
                return true;
        return false;
    }
};

// Each use defines an alias template over E for an inherited, member-stored token with a fixed
// word list. The list-stored twins near the end of the file repeat these words, so a word added to
// one list is needed in the other as well.
#define PLOT_TOKEN_KINDS(Name, ...) \
    template <class E>              \
    using Name = TokenEnum<InheritedPropertyImpl<E, TokenTrait>, __VA_ARGS__>;

PLOT_TOKEN_KINDS(PointStyleType, id_Squares, id_FilledSquares, id_Circles, id_FilledCircles,
                 id_Diamonds, id_FilledDiamonds, id_Crosses, id_XCrosses, id_Stars)
PLOT_TOKEN_KINDS(LineStyleType, id_Solid, id_Dashed, id_Dotted)
PLOT_TOKEN_KINDS(ColorType, id_Flat, id_Monochrome, id_Dichromatic, id_Rainbow, id_Functional)
PLOT_TOKEN_KINDS(ShadingType, id_Flat, id_Smooth)
PLOT_TOKEN_KINDS(FillStyleType, id_EvenOdd, id_Winding)
PLOT_TOKEN_KINDS(FillPatternType, id_Solid, id_HorizontalLines, id_VerticalLines, id_DiagonalLines,
                 id_FDiagonalLines, id_CrossedLines, id_XCrossedLines)
PLOT_TOKEN_KINDS(TipStyleType, id_Filled, id_Open, id_Closed)
PLOT_TOKEN_KINDS(ArrowLengthType, id_Fixed, id_Proportional, id_Logarithmic)
PLOT_TOKEN_KINDS(ExtensionType, id_Finite, id_Infinite, id_SemiInfinite)
PLOT_TOKEN_KINDS(HorizontalAlignmentType, id_Left, id_Center, id_Right)
PLOT_TOKEN_KINDS(VerticalAlignmentType, id_Top, id_BaseLine, id_Center, id_Bottom)

#undef PLOT_TOKEN_KINDS

// A colour scheme over an element's points: its type (ids[0], bit
// typeBit), its second colour (ids[1], the next bit) and the direction the
// colours run along (ids[2..], a bit each from dirBit on): (0, 1) in 2D,
// (0, 0, 1) in 3D, where Z is given. The members may stand in a base of E.
template <class E, auto Type, auto Second, auto X, auto Y, auto Z = nullptr>
void putColorScheme(PropertyListMgr& t, int const (&ids)[5], RGBA second, uint32_t typeBit,
                    uint32_t dirBit)
{
    using Colour = InheritedPropertyImpl<E, ColorTrait>;
    using Direction = InheritedPropertyImpl<E, DoubleTrait>;
    // Leaving out the last template argument makes Z a nullptr_t, and that alone marks the scheme
    // as 2D.
    constexpr bool is3d = !std::is_null_pointer_v<decltype(Z)>;
    // The statics belong to one instantiation, which includes the member pointers, so the line and
    // fill schemes of one class get separate descriptors. They are built on the first call: a
    // second call with other bits would keep the first ones.
    static ColorType<E> type(ids[0], getToken(id_Flat), typeBit, &E::attributeFlags, Type);
    // With typeBit 0x8 and dirBit 0x20, as for Poly2d, this takes 0x10 and the directions take
    // 0x20 and 0x40. The caller must leave these shifted bits free.
    static Colour colour2(ids[1], second, typeBit << 1, &E::attributeFlags, Second);
    static Direction x(ids[2], 0.0, dirBit, &E::attributeFlags, X);
    // Y is the default direction in 2D; in 3D it starts at 0 and Z takes over with 1.
    static Direction y(ids[3], is3d ? 0.0 : 1.0, dirBit << 1, &E::attributeFlags, Y);
    putAll(t, type, colour2, x, y);
    if constexpr (is3d) {
        // In 2D this branch is dropped, so there is no Z descriptor and ids[4] is not read.
        static Direction z(ids[4], 1.0, dirBit << 2, &E::attributeFlags, Z);
        putAll(t, z);
    }
}

// LineColorType, LineColor2 and LineColorDirectionX, Y and, in 3D, Z.
template <class E, int Dim = 3>
void putLineColorScheme(PropertyListMgr& t, uint32_t typeBit, uint32_t dirBit)
{
    // Holds five ids in 2D as well, because putColorScheme takes an array of exactly that size.
    static int const ids[] = {id_LineColorType, id_LineColor2, id_LineColorDirectionX,
                              id_LineColorDirectionY, id_LineColorDirectionZ};
    RGBA const second(0xFF0000FFu);
    // The test must be made at compile time: a 2D class has no lineColorDirectionZ, and naming it
    // in a live branch would not compile.
    if constexpr (Dim == 3)
        putColorScheme<E, &E::lineColorType, &E::lineColor2, &E::lineColorDirectionX,
                       &E::lineColorDirectionY, &E::lineColorDirectionZ>(t, ids, second, typeBit,
                                                                         dirBit);
    else
        putColorScheme<E, &E::lineColorType, &E::lineColor2, &E::lineColorDirectionX,
                       &E::lineColorDirectionY>(t, ids, second, typeBit, dirBit);
}

// FillColorType, FillColor2 and FillColorDirectionX, Y and Z.
template <class E>
void putFillColorScheme(PropertyListMgr& t, uint32_t typeBit, uint32_t dirBit)
{
    // The order is fixed by putColorScheme, which picks the ids by position: type, second colour,
    // X, Y, Z.
    static int const ids[] = {id_FillColorType, id_FillColor2, id_FillColorDirectionX,
                              id_FillColorDirectionY, id_FillColorDirectionZ};
    putColorScheme<E, &E::fillColorType, &E::fillColor2, &E::fillColorDirectionX,
                   &E::fillColorDirectionY, &E::fillColorDirectionZ>(t, ids, RGBA(0xFFFFFF00u),
                                                                     typeBit, dirBit);
}

// From and To, both mandatory, at bits 0x1 and 0x2.
template <class E, class Trait, class P>
void putFromTo(PropertyListMgr& t, P const& fromDefault, P const& toDefault)
{
    // The defaults count only in the first call for a given E, Trait and P, because the
    // descriptors are static. Bits 0x1 and 0x2 must be free in E.
    static MandatoryPropertyImpl<E, Trait> from(id_From, fromDefault, 0x1, &E::attributeFlags,
                                                &E::from);
    static MandatoryPropertyImpl<E, Trait> to(id_To, toDefault, 0x2, &E::attributeFlags, &E::to);
    putAll(t, from, to);
}

// LineStyle (Solid), LineWidth (0.5, above 0) and LineColor (black) at bits
// bit, bit << 1 and bit << 2.
template <class E>
void putLineStyle(PropertyListMgr& t, uint32_t bit)
{
    // E must have lineStyle, lineWidth, lineColor and attributeFlags, its own or from a base. With
    // bit 0x2, as for Poly3d, the three descriptors use 0x2, 0x4 and 0x8.
    static LineStyleType<E> style(id_LineStyle, getToken(id_Solid), bit, &E::attributeFlags,
                                  &E::lineStyle);
    static PosOutputSizePropertyImpl<E> width(id_LineWidth, 0.5, bit << 1, &E::attributeFlags,
                                              &E::lineWidth);
    static InheritedPropertyImpl<E, ColorTrait> colour(id_LineColor, RGBA::Black, bit << 2,
                                                       &E::attributeFlags, &E::lineColor);
    putAll(t, style, width, colour);
}

// What an arrow has after From and To, bits 0x4 to 0x80: TipStyle,
// TipLength, TipAngle (default A::kTipAngle) and the line style.
template <class A>
void putArrowTipAndLine(PropertyListMgr& t)
{
    static TipStyleType<A> tipStyle(id_TipStyle, getToken(id_Filled), 0x4, &A::attributeFlags,
                                    &A::tipStyle);
    // A tip length of 0 is allowed, whereas the line width set by putLineStyle must be above 0.
    static NonNegOutputSizePropertyImpl<A> tipLength(id_TipLength, 4.0, 0x8, &A::attributeFlags,
                                                     &A::tipLength);
    // The default comes from the arrow class, so each class can have its own angle; no range is
    // checked.
    static InheritedPropertyImpl<A, DoubleTrait> tipAngle(id_TipAngle, A::kTipAngle, 0x10,
                                                          &A::attributeFlags, &A::tipAngle);
    putAll(t, tipStyle, tipLength, tipAngle);
    // Continues with 0x20, 0x40 and 0x80, right after the tip bits and clear of the two that
    // putFromTo uses.
    putLineStyle<A>(t, 0x20);
}

// The id of an element: never written to XML.
class IdPropertyImpl : public OptionalListPropertyImpl<StringTrait> {
public:
    using OptionalListPropertyImpl::OptionalListPropertyImpl;
    // Only the XML writer is silenced; parsing, checking and the command form stay those of an
    // ordinary string.
    void putXml(std::ostream&, Mut::Variant const&) override {}
};

// A value kept out of the command form (both forms).
template <class Base>
class NoCommand : public Base {
public:
    using Base::Base;
    // Also covers a member-stored Base, whose putCmd for an element forwards to this virtual
    // overload.
    void putCmd(CmdOStream&, Mut::Variant const&) override {}
    void putCmd(CmdOStream&, Mut::Token, Mut::Variant const&) override {}
};

using ConsistentPropertyImpl = NoCommand<OptionalListPropertyImpl<BoolTrait>>;

// The list-stored token kinds of library objects, scenes and their styles.
template <int... Ids>
using TokenTypeL = TokenEnum<InheritedListPropertyImpl<TokenTrait>, Ids...>;

using LineStyleTypeL = TokenTypeL<id_Solid, id_Dashed, id_Dotted>;
using HorizontalAlignmentTypeL = TokenTypeL<id_Left, id_Center, id_Right>;
using PointStyleTypeL =
    TokenTypeL<id_Squares, id_FilledSquares, id_Circles, id_FilledCircles, id_Diamonds,
               id_FilledDiamonds, id_Crosses, id_XCrosses, id_Stars>;
using ColorTypeL = TokenTypeL<id_Flat, id_Monochrome, id_Dichromatic, id_Rainbow, id_Functional>;
using ShadingTypeL = TokenTypeL<id_Flat, id_Smooth>;
using ArrowLengthTypeL = TokenTypeL<id_Fixed, id_Proportional, id_Logarithmic>;
using TipStyleTypeL = TokenTypeL<id_Filled, id_Open, id_Closed>;
using VerticalAlignmentTypeL = TokenTypeL<id_Top, id_BaseLine, id_Center, id_Bottom>;
using FillStyleTypeL = TokenTypeL<id_EvenOdd, id_Winding>;
using FillPatternTypeL =
    TokenTypeL<id_Solid, id_HorizontalLines, id_VerticalLines, id_DiagonalLines, id_FDiagonalLines,
               id_CrossedLines, id_XCrossedLines>;
using ExtensionTypeL = TokenTypeL<id_Finite, id_Infinite, id_SemiInfinite>;

}  // namespace PlotDom

#endif
