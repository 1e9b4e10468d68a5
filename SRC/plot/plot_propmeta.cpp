/*
 * Gives the metadata elements their property tables and writes an object's option in command form,
 * using the value type that the metadata declares. Prop::putCmd asks Prop::type, which finds the
 * ObjType for the parent object's type, first under the document root and then among the standard
 * ones, and has searchOption walk down to the matching PropInfo. The token that comes back picks
 * the branch that formats the text of Val. Each properties() hands out the table that its
 * PropertyListMgr fills in insertAll.
 */
#include "plot/plot_propmeta.h"

#include "plot/plot_document.h"
#include "plot/plot_hints.h"
#include "plot/plot_object.h"
#include "plot/plot_propertyimpl.h"

#include <cstring>
#include <vector>

namespace PlotDom {

namespace {

typedef Mut::FixedStringBase<char> MString;

struct PropCatPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The property is a function static, so the pointer put into the table stays valid after
        // insertAll returns.
        static MandatoryPropertyImpl<PropCat, MStringTrait> name(
            id_Name, MString(), 1, PropCat::catAttributeFlags(),
            PropCat::mstringAttributePtr(id_Name));
        put(name.token(), &name);
    }
};

struct PropPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // 1 and 2 are the bits of Opt and Val in attributeFlags. Prop starts that field at 3, so
        // both bits are on from the beginning.
        static MandatoryPropertyImpl<Prop, TokenTrait> opt(
            id_Opt, Mut::Token(), 1, Prop::propAttributeFlags(), Prop::tokenAttributePtr(id_Opt));
        static MandatoryPropertyImpl<Prop, MStringTrait> val(
            id_Val, MString(), 2, Prop::propAttributeFlags(), Prop::mstringAttributePtr(id_Val));
        put(opt.token(), &opt);
        put(val.token(), &val);
    }
};

struct PropInfoPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // All seven attributes share one attributeFlags word, so each needs a bit of its own; an
        // eighth would take 128. Dom's bit, 2, is the value PropInfo starts the field with.
        auto flags = PropInfo::infoAttributeFlags();
        static OptionalPropertyImpl<PropInfo, MStringTrait> name(
            id_Name, MString(), 1, flags, PropInfo::mstringAttributePtr(id_Name));
        static MandatoryPropertyImpl<PropInfo, TokenTrait> dom(id_Dom, Mut::Token(), 2, flags,
                                                               PropInfo::tokenAttributePtr(id_Dom));
        static OptionalPropertyImpl<PropInfo, TokenTrait> opt(id_Opt, Mut::Token(), 4, flags,
                                                              PropInfo::tokenAttributePtr(id_Opt));
        static OptionalPropertyImpl<PropInfo, TokenTrait> type(
            id_Type, Mut::Token(), 8, flags, PropInfo::tokenAttributePtr(id_Type));
        static OptionalPropertyImpl<PropInfo, MStringTrait> enumText(
            id_Enum, MString(), 16, flags, PropInfo::mstringAttributePtr(id_Enum));
        static OptionalPropertyImpl<PropInfo, BoolTrait> recalc(
            id_Recalc, false, 32, flags, PropInfo::boolAttributePtr(id_Recalc));
        static OptionalPropertyImpl<PropInfo, MStringTrait> info(
            id_Info, MString(), 64, flags, PropInfo::mstringAttributePtr(id_Info));
        putAll(*this, name, dom, opt, type, enumText, recalc, info);
    }
};

// Depth first from node: the Type of the first PropInfo describing option
// opt as a Prop child. found tells a match without Type from no match.
Mut::Token searchOption(MDom::Node* node, Mut::Token opt, bool& found)
{
    Mut::Token const tag = node->nodeName();
    if (tag == getToken(id_PropInfo)) {
        PropInfo* info = dynamic_cast<PropInfo*>(node);
        // The Dom test matters as much as the name: a PropInfo for the same option but another Dom
        // is passed over and the search goes on.
        if (info && info->getOpt() == opt && info->getDom() == getToken(id_Prop)) {
            found = true;
            return info->getType();
        }
        return Mut::Token();
    }
    // Only ObjType and PropCat are entered. Any other element ends this branch with found still
    // false, so nothing below it is looked at.
    if (tag != getToken(id_ObjType) && tag != getToken(id_PropCat))
        return Mut::Token();
    for (MDom::Node* c = node->firstChild(); c; c = c->nextSibling()) {
        Mut::Token const t = searchOption(c, opt, found);
        // The loop must stop on found and not on a non-null t, or a later sibling could supply a
        // type for an option whose first description has none.
        if (found)
            return t;
    }
    return Mut::Token();
}

void putNil(CmdOStream& cmd)
{
    cmd << "NIL";
}

// Every colour from the first "#" on, up to one that does not read.
void putColorList(CmdOStream& cmd, char const* v)
{
    cmd << '[';
    bool first = true;
    // The search resumes one char after the current "#", so whatever stands between two colours is
    // skipped. Two readable colours a and b give [a,b]; a value without "#" gives [].
    for (char const* p = std::strchr(v, '#'); p; p = p[1] ? std::strchr(p + 1, '#') : nullptr) {
        RGBA c = RGBA::Black;
        if (!c.parse(p))
            break;
        if (!first)
            cmd << ',';
        first = false;
        RGBAPutCmd()(cmd, c);
    }
    cmd << ']';
}

void putFont(CmdOStream& cmd, char const* v)
{
    long const n = Mut::locToUtf8Length(v, -1);
    // The vector is zero-filled and one char longer than the reported length, so n written chars
    // still leave a terminating null for parse, and a length of 0 still gives a usable buffer.
    std::vector<char> utf8(std::size_t(n) + 1);
    Mut::locToUtf8(v, -1, utf8.data(), unsigned(utf8.size()));
    FontStyle f;
    if (f.parse(utf8.data()))
        FontStylePutCmd()(cmd, f);
    else
        putNil(cmd);
}

}  // namespace

PropertyListMgr& PropCat::properties()
{
    return propertyTable<PropCatPropertyListMgr>();
}

PropertyListMgr& Prop::properties()
{
    return propertyTable<PropPropertyListMgr>();
}

PropertyListMgr& PropInfo::properties()
{
    return propertyTable<PropInfoPropertyListMgr>();
}

// ---------------------------------------------------------------------------
// PropCat

bool PropCat::mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes)
{
    // A null newNodes skips the loop, which is how a pure removal passes. One foreign node in the
    // sibling chain refuses the whole replacement.
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        if (n->nodeName() != getToken(id_PropCat) && n->nodeName() != getToken(id_PropInfo))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Prop

bool Prop::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return childless(first, count, newNodes);
}

// Each step that fails (wrong parent, no document, no root) gives a null token rather than an
// error, and putCmd then writes the value as plain text.
Mut::Token Prop::type() const
{
    MDom::Node* parent = parentNode();
    if (!parent ||
        (parent->nodeName() != getToken(id_Obj2d) && parent->nodeName() != getToken(id_Obj3d)))
        return Mut::Token();
    ObjectBase* object = dynamic_cast<ObjectBase*>(parent);
    if (!object)
        return Mut::Token();
    Mut::Token const objType = object->getType();
    MDom::Document* doc = ownerDocument();
    MDom::Element* root = doc ? doc->documentElement() : nullptr;
    if (!root)
        return Mut::Token();
    bool found = false;
    for (MDom::Node* c = root->firstChild(); c; c = c->nextSibling()) {
        if (c->nodeName() != getToken(id_ObjType))
            continue;
        ObjType* t = dynamic_cast<ObjType*>(c);
        // The first ObjType with this type settles the answer even if it lacks the option. The
        // standard type is asked only when the document describes no such type, so an option left
        // out of the document's own ObjType stays untyped whatever the standard one declares.
        if (t && t->getType() == objType)
            return searchOption(t, opt, found);
    }
    PlotDocument* plot = dynamic_cast<PlotDocument*>(doc);
    MDom::Element* standard = plot ? plot->getStdObjType(objType) : nullptr;
    return standard ? searchOption(standard, opt, found) : Mut::Token();
}

// Text that does not parse as the declared Bool, Color or Font becomes NIL, so the item still has
// a value after the equals sign. A ColorList instead keeps the colours read before the first bad
// one.
void Prop::putCmd(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << (opt.text() ? opt.text() : "") << '=';
    Mut::Token const t = type();
    // The parsers and strchr need a real string, so a null text is replaced by an empty one here,
    // once for all branches.
    char const* const v = val.text() ? val.text() : "";
    if (t == getToken(id_Bool)) {
        bool b = false;
        if (BoolParser()(b, v))
            BoolPutCmd()(cmd, b);
        else
            putNil(cmd);
    } else if (t == getToken(id_String)) {
        cmd << '"';
        putCmdString(cmd.stream(), v);
        cmd << '"';
    } else if (t == getToken(id_Color)) {
        RGBA c = RGBA::Black;
        if (c.parse(v))
            RGBAPutCmd()(cmd, c);
        else
            putNil(cmd);
    } else if (t == getToken(id_Font)) {
        putFont(cmd, v);
    } else if (t == getToken(id_ColorList)) {
        putColorList(cmd, v);
    } else {
        // A null type and any type without a branch above both end here, with the text written
        // unchanged and without quotes.
        cmd << v;
    }
    cmd.endItem();
}

// ---------------------------------------------------------------------------
// PropInfo

Mut::Token PropInfo::*PropInfo::tokenAttributePtr(int id)
{
    // Covers just the attributes stored as tokens. Name, Enum and Info belong to
    // mstringAttributePtr and Recalc to boolAttributePtr; asking the wrong function gives a null
    // member pointer, so a new attribute must be added to the one that fits its field.
    switch (id) {
    case id_Dom:
        return &PropInfo::dom;
    case id_Opt:
        return &PropInfo::opt;
    case id_Type:
        return &PropInfo::type;
    default:
        return nullptr;
    }
}

Mut::FixedStringBase<char> PropInfo::*PropInfo::mstringAttributePtr(int id)
{
    switch (id) {
    case id_Name:
        return &PropInfo::name;
    case id_Enum:
        return &PropInfo::enumText;
    case id_Info:
        return &PropInfo::info;
    default:
        return nullptr;
    }
}

void PropInfo::afterParentChanged()
{
    PropInfo::properties().updateProperties(this);
}

bool PropInfo::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return childless(first, count, newNodes);
}

}  // namespace PlotDom
