/*
 * Supplies the attribute tables of library objects and their styles, and the lookups that find the
 * value in force. A class's propertyInfo chooses the tables it accepts; for an attribute not set
 * on the element, inheritingFrom climbs the ancestors for a style of the same Type, then for one
 * of Type "Default". Animation support sits beside this: a frame's time is interpolated from the
 * parameter and time ranges, kept in the frame, and has to be cleared when a range changes. The
 * remaining code turns types, options and defining functions into command or display text.
 */
#include "plot/plot_object.h"

#include "plot/plot_expr.h"
#include "plot/plot_img.h"
#include "plot/plot_propertyimpl.h"

#include <cmath>

namespace PlotDom {

namespace {

using BoolL = InheritedListPropertyImpl<BoolTrait>;
using DoubleL = InheritedListPropertyImpl<DoubleTrait>;
using ColorL = InheritedListPropertyImpl<ColorTrait>;
using FontL = InheritedListPropertyImpl<FontStyleTrait>;

// A mesh count of at least its minimum.
class MeshType : public InheritedListPropertyImpl<LongTrait> {
public:
    MeshType(int id, long dflt, long minimum)
        : InheritedListPropertyImpl(id, dflt),
          mMinimum(minimum)
    {}
    // The minimum itself passes: XMesh, with minimum 1, accepts 1 and refuses 0, while XSubmesh,
    // with minimum 0, accepts 0.
    bool testValue(PlotElement*, long const& v) override { return v >= mMinimum; }

private:
    long mMinimum;
};

using FramesType = NonNegativeValue<InheritedListPropertyImpl<LongTrait>>;

// The library type: an identifier, since the command form writes it as the
// name of a kernel function.
class TypePropertyImpl : public NoCommand<MandatoryListPropertyImpl<TokenTrait>> {
public:
    using NoCommand::NoCommand;
    // Accepts a letter followed by letters, digits or underscores: Line3d passes, 3dLine and _line
    // do not. The ASCII ranges are spelled out, so the result does not depend on the locale as it
    // would with isalpha.
    bool testValue(PlotElement*, Mut::Token const& t) override
    {
        char const* p = t.text();
        // Empty text fails here too, since its terminating zero is no letter; the loop below may
        // therefore step past the first character.
        if (!p || !((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')))
            return false;
        for (++p; *p; ++p)
            if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') ||
                  (*p >= '0' && *p <= '9') || *p == '_'))
                return false;
        return true;
    }
};

using LegendColorType = NoCommand<InheritedListPropertyImpl<TokenTrait>>;

Mut::Token word(int id)
{
    return getToken(id);
}

// Attributes that Obj2d, Obj3d and ObjStyle have in common. One property object carries one
// default, so an attribute whose default differs between 2D and 3D, such as LineColorDirectionY,
// has to sit in the two tables below instead.
struct ObjectStylePropertyListMgr : PropertyListMgr {
    // The properties are function-local statics: they are built on the first call and outlive it,
    // so the table can go on referring to them. A new attribute needs both a static and a place in
    // the putAll call, or propertyInfo will not find it.
    void insertAll() override
    {
        static TypePropertyImpl type(id_Type, Mut::Token());
        static MeshType xMesh(id_XMesh, 20, 1);
        static MeshType yMesh(id_YMesh, 20, 1);
        static MeshType uMesh(id_UMesh, 20, 1);
        static MeshType xSubmesh(id_XSubmesh, 0, 0);
        static MeshType ySubmesh(id_YSubmesh, 0, 0);
        static MeshType uSubmesh(id_USubmesh, 0, 0);
        static MeshType vSubmesh(id_VSubmesh, 0, 0);
        static MeshType adaptiveMesh(id_AdaptiveMesh, 0, 0);
        static BoolL discontinuitySearch(id_DiscontinuitySearch, true);
        static FramesType frames(id_Frames, 0);
        static BoolL visibleBeforeBegin(id_VisibleBeforeBegin, true);
        static BoolL visibleAfterEnd(id_VisibleAfterEnd, true);
        static BoolL closed(id_Closed, false);
        static DoubleL timeBegin(id_TimeBegin, 0.0);
        // With TimeBegin at 0 an unstyled animation runs from 0 to 4, so frameTime puts the middle
        // of the parameter range at 2.
        static DoubleL timeEnd(id_TimeEnd, 4.0);
        static LineStyleTypeL lineStyle(id_LineStyle, word(id_Solid));
        static PosOutputSizeListPropertyImpl lineWidth(id_LineWidth, 0.5);
        static ColorL lineColor(id_LineColor, RGBA::Black);
        static PointStyleTypeL pointStyle(id_PointStyle, word(id_Squares));
        static PosOutputSizeListPropertyImpl pointSize(id_PointSize, 2.0);
        static ColorL pointColor(id_PointColor, RGBA::Black);
        static ColorTypeL lineColorType(id_LineColorType, word(id_Flat));
        static ColorL lineColor2(id_LineColor2, RGBA(0xFF0000FFu));
        static BoolL filled(id_Filled, true);
        static ColorL fillColor(id_FillColor, RGBA::Black);
        static ColorTypeL fillColorType(id_FillColorType, word(id_Flat));
        static ColorL fillColor2(id_FillColor2, RGBA(0xFF0000FFu));
        static ArrowLengthTypeL arrowLength(id_ArrowLength, word(id_Fixed));
        static BoolL legendEntry(id_LegendEntry, true);
        static FontL titleFont(id_TitleFont, FontStyle::standard());
        // The id Filled serves twice in this table: as the name of a boolean attribute above, and
        // here as one of the tip styles.
        static TipStyleTypeL tipStyle(id_TipStyle, word(id_Filled));
        static NonNegOutputSizeListPropertyImpl tipLength(id_TipLength, 4.0);
        // In radians: pi / 18 is about 0.1745, which is 10 degrees.
        static DoubleL tipAngle(id_TipAngle, M_PI / 18);
        static BoolL linesVisible(id_LinesVisible, true);
        static BoolL pointsVisible(id_PointsVisible, true);
        static HorizontalAlignmentTypeL horizontalAlignment(id_HorizontalAlignment, word(id_Left));
        static VerticalAlignmentTypeL verticalAlignment(id_VerticalAlignment, word(id_BaseLine));
        static FontL textFont(id_TextFont, FontStyle::standard());
        // Holds the name of another attribute, not a colour; getLegendColor(RGBA&) looks that
        // attribute up and answers false for a null token.
        static LegendColorType legendColor(id_LegendColor, Mut::Token());
        static HorizontalAlignmentTypeL titleAlignment(id_TitleAlignment, word(id_Center));
        static DoubleL lineColorDirectionX(id_LineColorDirectionX, 0.0);
        static BoolL affectViewingBox(id_AffectViewingBox, true);
        static ExtensionTypeL extension(id_Extension, word(id_Finite));
        putAll(*this, type, xMesh, yMesh, uMesh, xSubmesh, ySubmesh, uSubmesh, vSubmesh,
               adaptiveMesh, discontinuitySearch, frames, visibleBeforeBegin, visibleAfterEnd,
               closed, timeBegin, timeEnd, lineStyle, lineWidth, lineColor, pointStyle, pointSize,
               pointColor, lineColorType, lineColor2, filled, fillColor, fillColorType, fillColor2,
               arrowLength, legendEntry, titleFont, tipStyle, tipLength, tipAngle, linesVisible,
               pointsVisible, horizontalAlignment, verticalAlignment, textFont, legendColor,
               titleAlignment, lineColorDirectionX, affectViewingBox, extension);
    }
};

struct Object2dStylePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static FillStyleTypeL fillStyle(id_FillStyle, word(id_Winding));
        static FillPatternTypeL fillPattern(id_FillPattern, word(id_Solid));
        static BoolL asymptotesVisible(id_VerticalAsymptotesVisible, false);
        static LineStyleTypeL asymptotesStyle(id_VerticalAsymptotesStyle, word(id_Dashed));
        static PosOutputSizeListPropertyImpl asymptotesWidth(id_VerticalAsymptotesWidth, 0.5);
        static ColorL asymptotesColor(id_VerticalAsymptotesColor, RGBA::Black);
        // With X from the shared table the default direction is (0, 1) in 2D; the 3D table sets Y
        // to 0 and Z to 1 instead, giving (0, 0, 1).
        static DoubleL lineColorDirectionY(id_LineColorDirectionY, 1.0);
        putAll(*this, fillStyle, fillPattern, asymptotesVisible, asymptotesStyle, asymptotesWidth,
               asymptotesColor, lineColorDirectionY);
    }
};

struct Object3dStylePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static MeshType zMesh(id_ZMesh, 20, 1);
        static MeshType vMesh(id_VMesh, 20, 1);
        static BoolL orthogonalProjection(id_OrthogonalProjection, false);
        static BoolL keepUpVector(id_KeepUpVector, true);
        static BoolL cameraCoordinates(id_CameraCoordinates, false);
        static BoolL xLinesVisible(id_XLinesVisible, true);
        static BoolL yLinesVisible(id_YLinesVisible, true);
        static BoolL uLinesVisible(id_ULinesVisible, true);
        static BoolL vLinesVisible(id_VLinesVisible, true);
        static ShadingTypeL shading(id_Shading, word(id_Flat));
        static ColorL lightColor(id_LightColor, RGBA::White);
        static PosOutputSizeListPropertyImpl tubeDiameter(id_TubeDiameter, 2.0);
        static BoolL tubular(id_Tubular, true);
        static BoolL meshVisible(id_MeshVisible, false);
        static BoolL billboarding(id_Billboarding, true);
        static DoubleL lineColorDirectionY(id_LineColorDirectionY, 0.0);
        static DoubleL lineColorDirectionZ(id_LineColorDirectionZ, 1.0);
        static DoubleL fillColorDirectionX(id_FillColorDirectionX, 0.0);
        static DoubleL fillColorDirectionY(id_FillColorDirectionY, 0.0);
        static DoubleL fillColorDirectionZ(id_FillColorDirectionZ, 1.0);
        putAll(*this, zMesh, vMesh, orthogonalProjection, keepUpVector, cameraCoordinates,
               xLinesVisible, yLinesVisible, uLinesVisible, vLinesVisible, shading, lightColor,
               tubeDiameter, tubular, meshVisible, billboarding, lineColorDirectionY,
               lineColorDirectionZ, fillColorDirectionX, fillColorDirectionY, fillColorDirectionZ);
    }
};

// Attributes that belong to one object. ObjStyle::propertyInfo leaves this table out, so a style
// has no Name or Visible to hand down.
struct ObjectPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static IdPropertyImpl id(id_id, "");
        static OptionalListPropertyImpl<MStringTrait> name(id_Name, "");
        static ConsistentPropertyImpl consistent(id_Consistent, false);
        static OptionalListPropertyImpl<BoolTrait> visible(id_Visible, true);
        putAll(*this, id, name, consistent, visible);
    }
};

PropertyListMgr* shared()
{
    return &propertyTable<ObjectStylePropertyListMgr>();
}
PropertyListMgr* only2d()
{
    return &propertyTable<Object2dStylePropertyListMgr>();
}
PropertyListMgr* only3d()
{
    return &propertyTable<Object3dStylePropertyListMgr>();
}
PropertyListMgr* objectOnly()
{
    return &propertyTable<ObjectPropertyListMgr>();
}

// Style lookup passes over transformations: styles placed directly under one are not searched, and
// the walk goes on with its parent.
bool isTransform(MDom::Node* n)
{
    Mut::Token const tag = n->nodeName();
    return tag == getToken(id_Transform2d) || tag == getToken(id_Transform3d);
}

// The name is compared first, so the dynamic cast runs only for nodes that are called ObjStyle. A
// node of that name but another class gives null.
ObjStyle* asObjStyle(MDom::Node* n)
{
    return n->nodeName() == getToken(id_ObjStyle) ? dynamic_cast<ObjStyle*>(n) : nullptr;
}

// Calls f on every ObjStyle of the type among the children of node's
// ancestors, nearest first, until f answers true. A plot element keeps its
// style children by type, so many siblings looking up their styles stay
// linear.
template <class F>
void forStyles(MDom::Node* node, Mut::Token type, F f)
{
    // Starts at the parent, so styles among node's own children do not count. A null node has no
    // ancestors and f is not called.
    for (MDom::Node* a = node ? node->parentNode() : nullptr; a; a = a->parentNode()) {
        if (isTransform(a))
            continue;
        // Plot elements answer from their index of style children; an ancestor of another class
        // has no such index and is scanned child by child below.
        if (PlotElement* e = dynamic_cast<PlotElement*>(a)) {
            // An answer of true ends the whole walk, not just the search at this level.
            for (ObjStyle* s : e->styleChildren(type))
                if (f(s))
                    return;
            continue;
        }
        for (MDom::Node* n = a->firstChild(); n; n = n->nextSibling()) {
            ObjStyle* s = asObjStyle(n);
            if (s && s->getType() == type && f(s))
                return;
        }
    }
}

}  // namespace

// Needed after a change of the parameter or time range, because frameTime hands out a stored time
// without looking at its arguments. Only direct children are reached.
void clearFrameTimes(MDom::Node* e)
{
    for (MDom::Node* n = e->firstChild(); n; n = n->nextSibling())
        if (FrameTime* f = dynamic_cast<FrameTime*>(n))
            f->clearTime();
}

// Maps param linearly from the parameter range to the time range and keeps the result. For param
// 5, parameters 0 to 10 and times 0 to 4 the time is 0 + (5 / 10) * 4 = 2. NaN in mTime stands for
// "not known yet".
double FrameTime::frameTime(double param, double timeBegin, double timeEnd, double parameterBegin,
                            double parameterEnd)
{
    // Parameter differences up to this are taken as no range at all.
    float const noRange = 2.220446049250313e-16f;
    // A known time wins over the arguments, so a new range has no effect until the time is
    // cleared.
    if (!std::isnan(mTime))
        return mTime;
    if (std::isnan(param))
        return NaN();
    double const d = parameterEnd - parameterBegin;
    // Avoids dividing by a zero range. The result is not stored, so the time is worked out afresh
    // once the range has opened up.
    if (std::fabs(d) <= double(noRange))
        return timeBegin;
    mTime = timeBegin + ((param - parameterBegin) / d) * (timeEnd - timeBegin);
    return mTime;
}

// Reads the numeric bounds from the children, in whichever order they come, and stops once it has
// both. False means that a bound is absent or has no number; begin or end may have been
// overwritten by then, so callers must not use them. If a bound occurs twice before the other one
// is found, the later value counts.
bool parameterRange(MDom::Node* e, double& begin, double& end)
{
    bool haveBegin = false, haveEnd = false;
    for (MDom::Node* n = e->firstChild(); n; n = n->nextSibling()) {
        Mut::Token const tag = n->nodeName();
        bool const isBegin = tag == getToken(id_ParameterBegin);
        if (!isBegin && tag != getToken(id_ParameterEnd))
            continue;
        VExpr* v = dynamic_cast<VExpr*>(n);
        if (!v)
            continue;
        double& out = isBegin ? begin : end;
        out = v->val();
        // NaN means that the expression gives no number; the range is unusable even if the other
        // bound is fine.
        if (std::isnan(out))
            return false;
        (isBegin ? haveBegin : haveEnd) = true;
        if (haveBegin && haveEnd)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Getters

#define PLOT_GETTER(Type, Trait, Name) PLOT_GETTER_DEF(ObjectStyleGetter, Type, Trait, Name)
#include "plot/plot_objectgetters.def"
#undef PLOT_GETTER

// ---------------------------------------------------------------------------
// ObjectBase

MDom::Element* ObjectBase::inheritingFrom(Mut::Token name)
{
    // Type comes before distance: a style of the object's own Type far up the tree wins over a
    // "Default" style right beside the object. The second search runs only when the first finds
    // nothing.
    if (PlotElement* s = ObjStyle::findInherited(this, getType(), name))
        return s;
    return ObjStyle::findInherited(this, getToken(id_Default), name);
}

void ObjectBase::getInheritanceChain(std::vector<PlotElement*>& chain)
{
    // Uses the same precedence as inheritingFrom, so a style earlier in the chain overrides a
    // later one.
    ObjStyle::getInheritanceChain(this, getType(), chain);
    ObjStyle::getInheritanceChain(this, getToken(id_Default), chain);
}

uint32_t ObjectBase::tagNameToOptionChildFlag(Mut::Token tag) const
{
    // One bit for each kind of option child. The sums in allowedOptionChildren depend on these
    // values: 1767 for Obj2d is every bit except TitlePositionZ, Points3d and TextOrientation, and
    // 7143 for Obj3d is every bit except Points2d. A bit changed or added here has to be carried
    // over to them.
    static struct {
        int id;
        uint32_t bit;
    } const bits[] = {{id_ParameterName, 1},    {id_ParameterBegin, 2},    {id_ParameterEnd, 4},
                      {id_Title, 32},           {id_TitlePositionX, 64},   {id_TitlePositionY, 128},
                      {id_TitlePositionZ, 256}, {id_LegendText, 512},      {id_Points2d, 1024},
                      {id_Points3d, 2048},      {id_TextOrientation, 4096}};
    for (auto const& b : bits)
        if (tag == getToken(b.id))
            return b.bit;
    // No bit: the tag is not an option child.
    return 0;
}

void ObjectBase::normalizeInheritingAttributes(Mut::Token name)
{
    // Direct children that are plot elements are handed this object as the place they inherit
    // from; other nodes are passed over.
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->normalizeAttribute(this, name);
}

void ObjectBase::putCmdName(CmdOStream& cmd)
{
    Mut::Token const type = getType();
    // The text of a token can be null, and an empty string is written in its place.
    cmd << (type.text() ? type.text() : "");
}

// Tells whether replacing count children from first on by the chain newNodes affects a parameter
// bound. Both sides matter, since taking a bound away changes the range as much as putting one in.
bool touchesParameterRange(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    auto bound = [](MDom::Node* n) {
        Mut::Token const tag = n->nodeName();
        return tag == getToken(id_ParameterBegin) || tag == getToken(id_ParameterEnd);
    };
    // Ends at the last sibling even when count is larger.
    for (MDom::Node* n = first; n && count; n = n->nextSibling(), --count)
        if (bound(n))
            return true;
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        if (bound(n))
            return true;
    return false;
}

// Function takes precedence; without it the coordinate functions are joined in X, Y, Z order.
// XFunction cos(t) and YFunction sin(t) give [cos(t), sin(t)].
std::string ObjectBase::definingText() const
{
    // The text of the Expr child of the option; empty when it is blank.
    auto option = [this](int id) {
        std::string text;
        for (MDom::Node* n = firstChild(); n; n = n->nextSibling()) {
            auto* e = dynamic_cast<Expr*>(n);
            // A blank expression does not end the search, so a later child with the same option
            // can still supply the text.
            if (!e || e->opt() != getToken(id) || e->isEmpty(true))
                continue;
            // The text may be spread over several nodes; the pieces are joined first, so that
            // trimming touches just the two outer ends.
            for (MDom::Node* t = e->firstChild(); t; t = t->nextSibling())
                if (MDom::Text* data = t->asText())
                    text += data->data() ? data->data() : "";
            break;
        }
        std::size_t const b = text.find_first_not_of(" \t\r\n");
        std::size_t const e = text.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    };
    std::string const f = option(id_Function);
    if (!f.empty())
        return f;
    std::string list;
    int parts = 0;
    // A blank coordinate is left out without a gap. The opening bracket is written with the first
    // one found, the separators with those after it.
    for (int id : {id_XFunction, id_YFunction, id_ZFunction}) {
        std::string const c = option(id);
        if (c.empty())
            continue;
        list += (parts++ ? ", " : "[") + c;
    }
    // A single coordinate function does not count as a definition, so its unfinished list is
    // dropped.
    return parts > 1 ? list + "]" : std::string();
}

// Follows the name in LegendColor to the attribute it stands for. LineColor gives the line colour
// in force; a name the object does not have, or one such as LineWidth whose value is no colour,
// gives false and leaves colour untouched.
bool ObjectBase::getLegendColor(RGBA& colour)
{
    Mut::Token const name = getLegendColor();
    if (name.isNull() || !hasProperty(name))
        return false;
    // Has to be a named local: c points into it and is read afterwards.
    Mut::Variant const v = getProperty(name);
    RGBAVariant const* c = Mut::dynamicCast<RGBAVariant>(&v);
    if (!c)
        return false;
    colour = c->val();
    return true;
}

// Offers the time of each 2D or 3D image child to passNextFrameTime, which updates next. The
// ranges are fetched once, ahead of the loop, and serve for all the images.
void ObjectBase::getNextAnimationTime(double t, bool backward, double& next)
{
    double const timeBegin = getTimeBegin();
    double const timeEnd = getTimeEnd();
    double parameterBegin = 0, parameterEnd = 0;
    // Rules out the whole object before an image is visited; next then stays as it was.
    if (!mayHoldNextTime(t, backward, timeBegin, timeEnd, parameterBegin, parameterEnd))
        return;
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling()) {
        Mut::Token const tag = n->nodeName();
        if (tag != getToken(id_Img2d) && tag != getToken(id_Img3d))
            continue;
        ImgBase* img = dynamic_cast<ImgBase*>(n);
        if (!img)
            continue;
        double const time = img->getTime(timeBegin, timeEnd, parameterBegin, parameterEnd);
        // An image without a known time takes no part in the search.
        if (std::isnan(time))
            continue;
        // True means that the remaining images need not be looked at.
        if (passNextFrameTime(time, t, backward, next))
            return;
    }
}

// ---------------------------------------------------------------------------
// Obj2d, Obj3d

Property* Obj2d::propertyInfo(Mut::Token name) const
{
    return findIn(name, {shared(), only2d(), objectOnly()});
}

Property* Obj3d::propertyInfo(Mut::Token name) const
{
    return findIn(name, {shared(), only3d(), objectOnly()});
}

// ---------------------------------------------------------------------------
// ObjStyle

PlotElement* ObjStyle::findInherited(MDom::Node* node, Mut::Token type, Mut::Token name)
{
    // The same walk as forStyles, but a plot element is asked directly for a style that sets name,
    // so styles of the type without that attribute are not handed over one by one.
    for (MDom::Node* a = node ? node->parentNode() : nullptr; a; a = a->parentNode()) {
        if (isTransform(a))
            continue;
        if (PlotElement* e = dynamic_cast<PlotElement*>(a)) {
            if (ObjStyle* s = e->firstStyleSetting(type, name))
                return s;
            continue;
        }
        for (MDom::Node* n = a->firstChild(); n; n = n->nextSibling()) {
            ObjStyle* s = asObjStyle(n);
            if (s && s->getType() == type && s->hasAttribute(name))
                return s;
        }
    }
    return nullptr;
}

void ObjStyle::attributeChanged(Mut::Token name, bool present)
{
    // A parent that is not a plot element has no index to update; findInherited reads the children
    // of such a parent directly.
    if (PlotElement* p = dynamic_cast<PlotElement*>(parentNode()))
        p->styleAttributeChanged(this, name, present);
}

void ObjStyle::getInheritanceChain(MDom::Node* node, Mut::Token type,
                                   std::vector<PlotElement*>& chain)
{
    // Answering false each time keeps the walk going up to the root, which makes the chain
    // complete and puts the nearest styles first.
    forStyles(node, type, [&](ObjStyle* s) {
        chain.push_back(s);
        return false;
    });
}

// A style inherits from styles further out. The search is given the parent and so begins among the
// parent's siblings, which keeps this style and its own siblings from being found.
MDom::Element* ObjStyle::inheritingFrom(Mut::Token name)
{
    MDom::Node* parent = parentNode();
    if (!parent)
        return nullptr;
    Mut::Token const type = getType();
    // For a "Default" style both searches would be the same, so just the one below runs.
    if (type != getToken(id_Default))
        if (PlotElement* s = findInherited(parent, type, name))
            return s;
    return findInherited(parent, getToken(id_Default), name);
}

void ObjStyle::getInheritanceChain(std::vector<PlotElement*>& chain)
{
    MDom::Node* parent = parentNode();
    if (!parent)
        return;
    Mut::Token const type = getType();
    // Without this test a "Default" style would get the same ancestors in its chain twice.
    if (type != getToken(id_Default))
        getInheritanceChain(parent, type, chain);
    getInheritanceChain(parent, getToken(id_Default), chain);
}

// The deep flag is ignored: a deep copy of a style is the same as a shallow one.
MDom::Node* ObjStyle::cloneNode(bool)
{
    return cloneList(this, false);
}

// A style accepts the attributes of both dimensions, whatever its Type, but not those of an object
// itself.
Property* ObjStyle::propertyInfo(Mut::Token name) const
{
    return findIn(name, {shared(), only2d(), only3d()});
}

Mut::Token ObjStyle::getCmdType() const
{
    return getType();
}

void ObjStyle::putCmdAttribute(CmdOStream& cmd, AttributeValue const& a)
{
    // Type is not an option of its own: for other types it already stands in the prefix of the
    // options, and "Default" writes them without a prefix.
    if (a.name == getToken(id_Type))
        return;
    // An attribute without a property here is left out of the command.
    if (Property* p = propertyInfo(a.name)) {
        if (getType() == getToken(id_Default))
            p->putCmd(cmd, a.value);
        else
            p->putCmd(cmd, getCmdType(), a.value);
    }
}

}  // namespace PlotDom
