/*
 * Supplies the attribute tables and the inheritance rules of the 2D and 3D coordinate systems and
 * their styles. A class combines the table common to both dimensions with the one for its own, and
 * a system adds a table that the styles lack, so a system knows every attribute its style knows.
 * An attribute not set on a system is looked for in the style of its dimension in the scene, then
 * in the canvas; a scene's style looks only in the canvas. Option children are kept apart from
 * attributes and admitted through bit masks.
 */
#include "plot/plot_coordsys.h"

#include "plot/plot_hints.h"
#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

// The list kind of coordinate systems; Hints has a member kind of the same words.
using ScalingTypeL = TokenTypeL<id_Constrained, id_Unconstrained, id_Automatic>;
using AxesType = TokenTypeL<id_Boxed, id_Frame, id_Origin, id_Automatic, id_None>;
using AxisTitleAlignmentType = TokenTypeL<id_Begin, id_Center, id_End>;
using YAxisTitleOrientationType = TokenTypeL<id_Horizontal, id_Vertical>;
using TicksLabelStyleType = TokenTypeL<id_Horizontal, id_Vertical, id_Diagonal, id_Shifted>;
using TicksNumberType = TokenTypeL<id_None, id_Low, id_Normal, id_High>;
using CoordinateType2dType = TokenTypeL<id_LinLin, id_LogLog, id_LinLog, id_LogLin>;
using BoolL = InheritedListPropertyImpl<BoolTrait>;
using LongL = InheritedListPropertyImpl<LongTrait>;
using ColorL = InheritedListPropertyImpl<ColorTrait>;
using FontL = InheritedListPropertyImpl<FontStyleTrait>;
using AutoViewingBoxType = NoCommand<OptionalListPropertyImpl<LongTrait>>;

Mut::Token word(int id)
{
    return getToken(id);
}

// Style attributes shared by 2D and 3D. An entry names an id and a default but no member and no
// flag bit, because the element classes declare no field for these attributes.
struct CoordinateSystemStylePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static ColorL axesLineColor(id_AxesLineColor, RGBA(0xFF000000u));
        static ScalingTypeL scaling(id_Scaling, word(id_Automatic));
        static AxesType axes(id_Axes, word(id_Boxed));
        static AxisTitleAlignmentType xTitle(id_XAxisTitleAlignment, word(id_Center));
        static AxisTitleAlignmentType yTitle(id_YAxisTitleAlignment, word(id_Center));
        static BoolL axesTips(id_AxesTips, true);
        static BoolL xAxisVisible(id_XAxisVisible, true);
        static BoolL yAxisVisible(id_YAxisVisible, true);
        static PosOutputSizeListPropertyImpl axesLineWidth(id_AxesLineWidth, 0.2);
        static FontL axesTitleFont(id_AxesTitleFont, FontStyle::standard());
        static TicksLabelStyleType xLabelStyle(id_XTicksLabelStyle, word(id_Horizontal));
        static TicksLabelStyleType yLabelStyle(id_YTicksLabelStyle, word(id_Horizontal));
        static TicksNumberType xNumber(id_XTicksNumber, word(id_Normal));
        static TicksNumberType yNumber(id_YTicksNumber, word(id_Normal));
        static BoolL xTicksVisible(id_XTicksVisible, true);
        static BoolL yTicksVisible(id_YTicksVisible, true);
        static BoolL xLabelsVisible(id_XTicksLabelsVisible, true);
        static BoolL yLabelsVisible(id_YTicksLabelsVisible, true);
        static LongL xBetween(id_XTicksBetween, 0);
        static LongL yBetween(id_YTicksBetween, 0);
        static PosOutputSizeListPropertyImpl ticksLength(id_TicksLength, 1.5);
        static FontL ticksLabelFont(id_TicksLabelFont, FontStyle::standard());
        static ColorL gridLineColor(id_GridLineColor, RGBA(0xFF000000u));
        static ColorL subgridLineColor(id_SubgridLineColor, RGBA(0xFF000000u));
        static LineStyleTypeL gridLineStyle(id_GridLineStyle, word(id_Dotted));
        static LineStyleTypeL subgridLineStyle(id_SubgridLineStyle, word(id_Dotted));
        static BoolL xGrid(id_XGridVisible, false);
        static BoolL yGrid(id_YGridVisible, false);
        static BoolL xSubgrid(id_XSubgridVisible, false);
        static BoolL ySubgrid(id_YSubgridVisible, false);
        static PosOutputSizeListPropertyImpl gridLineWidth(id_GridLineWidth, 0.2);
        static PosOutputSizeListPropertyImpl subgridLineWidth(id_SubgridLineWidth, 0.2);
        putAll(*this, axesLineColor, scaling, axes, xTitle, yTitle, axesTips, xAxisVisible,
               yAxisVisible, axesLineWidth, axesTitleFont, xLabelStyle, yLabelStyle, xNumber,
               yNumber, xTicksVisible, yTicksVisible, xLabelsVisible, yLabelsVisible, xBetween,
               yBetween, ticksLength, ticksLabelFont, gridLineColor, subgridLineColor,
               gridLineStyle, subgridLineStyle, xGrid, yGrid, xSubgrid, ySubgrid, gridLineWidth,
               subgridLineWidth);
    }
};

// Found only through the 2D system and the 2D style; the 3D classes do not search this table.
struct CoordinateSystem2dStylePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static CoordinateType2dType coordinateType(id_CoordinateType, word(id_LinLin));
        static BoolL axesInFront(id_AxesInFront, true);
        static YAxisTitleOrientationType yOrientation(id_YAxisTitleOrientation,
                                                      word(id_Horizontal));
        static BoolL gridInFront(id_GridInFront, false);
        putAll(*this, coordinateType, axesInFront, yOrientation, gridInFront);
    }
};

// The Z counterparts of X and Y entries in the common table, with the same defaults. A default
// changed there has to be changed here as well to keep the three axes alike.
struct CoordinateSystem3dStylePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static AxisTitleAlignmentType zTitle(id_ZAxisTitleAlignment, word(id_Center));
        static BoolL zAxisVisible(id_ZAxisVisible, true);
        static TicksLabelStyleType zLabelStyle(id_ZTicksLabelStyle, word(id_Horizontal));
        static TicksNumberType zNumber(id_ZTicksNumber, word(id_Normal));
        static BoolL zTicksVisible(id_ZTicksVisible, true);
        static BoolL zLabelsVisible(id_ZTicksLabelsVisible, true);
        static LongL zBetween(id_ZTicksBetween, 0);
        static BoolL zGrid(id_ZGridVisible, false);
        static BoolL zSubgrid(id_ZSubgridVisible, false);
        putAll(*this, zTitle, zAxisVisible, zLabelStyle, zNumber, zTicksVisible, zLabelsVisible,
               zBetween, zGrid, zSubgrid);
    }
};

// Attributes of a coordinate system itself. Neither style class searches this table, so the styles
// do not know these names.
struct CoordinateSystemPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static IdPropertyImpl id(id_id, "");
        static OptionalListPropertyImpl<MStringTrait> name(id_Name, "");
        static ConsistentPropertyImpl consistent(id_Consistent, false);
        static AutoViewingBoxType autoViewingBox(id_AutoViewingBox, 31);
        putAll(*this, id, name, consistent, autoViewingBox);
    }
};

// This and the next three functions give pointers because propertyInfo passes the tables in a
// braced list, which cannot be made of references.
PropertyListMgr* common()
{
    return &propertyTable<CoordinateSystemStylePropertyListMgr>();
}
PropertyListMgr* only2d()
{
    return &propertyTable<CoordinateSystem2dStylePropertyListMgr>();
}
PropertyListMgr* only3d()
{
    return &propertyTable<CoordinateSystem3dStylePropertyListMgr>();
}
PropertyListMgr* system()
{
    return &propertyTable<CoordinateSystemPropertyListMgr>();
}

// The first child of n with the tag, as a plot element.
PlotElement* styleChild(MDom::Node* n, Mut::Token tag)
{
    // A null node and a child that is no PlotElement both give null, so callers can pass the
    // result of parentNode() unchecked.
    return n ? dynamic_cast<PlotElement*>(n->findChild(tag)) : nullptr;
}

// Option-child bits of the tags, in bit order.
int const kOptionTags[] = {
    id_ViewingBoxXMin, id_ViewingBoxXMax, id_ViewingBoxYMin, id_ViewingBoxYMax, id_ViewingBoxZMin,
    id_ViewingBoxZMax, id_AxesOriginX,    id_AxesOriginY,    id_AxesOriginZ,    id_XAxisTitle,
    id_YAxisTitle,     id_ZAxisTitle,     id_XTicksAnchor,   id_XTicksDistance, id_YTicksAnchor,
    id_YTicksDistance, id_ZTicksAnchor,   id_ZTicksDistance, id_XTicksAt,       id_YTicksAt,
    id_ZTicksAt,       id_Hints};

// The bits of the Z tags, by their index in kOptionTags: ViewingBoxZMin has index 4 and gives 16,
// ZTicksAt has index 20 and gives 1048576. A tag inserted before the end of the list shifts the
// later indices and makes these numbers stale.
uint32_t const kThreeDOnly = 16 | 32 | 256 | 2048 | 65536 | 131072 | 1048576;
// The list has 22 tags, so bits 0 to 21 are set. A tag added to it needs a larger shift here, or
// it would not be allowed in any coordinate system.
uint32_t const kAllOptions = (1u << 22) - 1;

}  // namespace

// ---------------------------------------------------------------------------
// Getters

#define PLOT_GETTER(Type, Trait, Name) \
    PLOT_GETTER_DEF(CoordinateSystemStyleGetter, Type, Trait, Name)
#include "plot/plot_coordsysgetters.def"
#undef PLOT_GETTER

// ---------------------------------------------------------------------------
// Coordinate systems

uint32_t CoordinateSystemBase::tagNameToOptionChildFlag(Mut::Token tag) const
{
    return optionFlagOf(tag, kOptionTags);
}

MDom::Element* CoordinateSystemBase::inheritingFrom(Mut::Token name)
{
    // The chain lists the scene's style before the canvas's, so the first hit is the nearest one.
    // Null means that neither style sets the attribute.
    std::vector<PlotElement*> chain;
    getInheritanceChain(chain);
    for (PlotElement* s : chain)
        if (s->hasAttribute(name))
            return s;
    return nullptr;
}

Mut::Token CoordinateSystemBase::styleTag() const
{
    // Every tag other than CoordinateSystem3d counts as 2D.
    return getToken(tagName() == getToken(id_CoordinateSystem3d) ? id_CoordinateSystem3dStyle
                                                                 : id_CoordinateSystem2dStyle);
}

void CoordinateSystemBase::getInheritanceChain(std::vector<PlotElement*>& chain)
{
    // The parent is taken as the scene and its parent as the canvas, without a check of their
    // types. A system without a parent leaves the chain as it was.
    MDom::Node* scene = parentNode();
    if (!scene)
        return;
    // The scene's style has to go in first, since inheritingFrom stops at the first element that
    // has the attribute.
    if (PlotElement* s = styleChild(scene, styleTag()))
        chain.push_back(s);
    if (PlotElement* c = styleChild(scene->parentNode(), styleTag()))
        chain.push_back(c);
}

bool CoordinateSystemBase::getConstrainedScaling() const
{
    // The value in force may come from a style. Constrained and Unconstrained decide at once; any
    // other value leaves the decision to the Hints child. So Automatic with Hints whose Scaling is
    // Constrained gives true, and Automatic without Hints gives false.
    Mut::Token const s = getScaling();
    if (s == getToken(id_Constrained))
        return true;
    if (s == getToken(id_Unconstrained))
        return false;
    Hints* h = dynamic_cast<Hints*>(findChild(getToken(id_Hints)));
    // Hints that do not set Scaling count as not constrained, whatever getScaling() would answer
    // for them.
    return h && h->hasAttribute(getToken(id_Scaling)) &&
           h->getScaling() == getToken(id_Constrained);
}

Property* CoordinateSystem2d::propertyInfo(Mut::Token name) const
{
    // No name occurs in two of these tables, so their order does not affect which entry is found.
    return findIn(name, {common(), only2d(), system()});
}

uint32_t CoordinateSystem2d::allowedOptionChildren() const
{
    // Clears the seven Z bits, which leaves 15 of the 22 options to a 2D system.
    return kAllOptions & ~kThreeDOnly;
}

Property* CoordinateSystem3d::propertyInfo(Mut::Token name) const
{
    return findIn(name, {common(), only3d(), system()});
}

uint32_t CoordinateSystem3d::allowedOptionChildren() const
{
    return kAllOptions;
}

// ---------------------------------------------------------------------------
// Styles

PlotElement* CoordinateSystemStyleBase::canvasStyle() const
{
    // Goes up two levels, from the style to its holder and on to the holder's parent, and looks
    // there for a style with the same tag, so a 2D style never inherits from a 3D one. A style
    // held by the canvas itself gets null unless a node above the canvas has such a child.
    MDom::Node* holder = parentNode();
    MDom::Node* canvas = holder ? holder->parentNode() : nullptr;
    return canvas ? styleChild(canvas, tagName()) : nullptr;
}

MDom::Element* CoordinateSystemStyleBase::inheritingFrom(Mut::Token name)
{
    PlotElement* s = canvasStyle();
    // There is no further level to ask, so a canvas style that lacks the attribute gives null just
    // as a missing one does.
    return s && s->hasAttribute(name) ? s : nullptr;
}

void CoordinateSystemStyleBase::getInheritanceChain(std::vector<PlotElement*>& chain)
{
    if (PlotElement* s = canvasStyle())
        chain.push_back(s);
}

Property* CoordinateSystem2dStyle::propertyInfo(Mut::Token name) const
{
    return findIn(name, {only2d(), common()});
}

Property* CoordinateSystem3dStyle::propertyInfo(Mut::Token name) const
{
    return findIn(name, {only3d(), common()});
}

}  // namespace PlotDom
