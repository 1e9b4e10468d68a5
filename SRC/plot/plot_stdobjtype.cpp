#include "plot/plot_stdobjtype.h"

#include "plot/plot_document.h"
#include "plot/plot_element.h"
#include "plot/plot_hints.h"
#include "plot/plot_tokens.h"

#include <vector>

namespace PlotDom {

namespace {

// The entry runs that recur unchanged in many types.
enum Block : uint8_t {
    ParameterEntries,
    VisibilityEntries,
    ObjectAnimationEntries,
    TimingEntries,
    Annotation2dEntries,
    Annotation3dEntries,
    TitleStyleEntries,
    LineEntries,
    LineColoring2dEntries,
    LineColoring3dEntries,
    FillColoring3dEntries,
    TipEntries,
    Points2dEntries,
    Points3dEntries,
    BlockCount
};

// One row of a type's layout: a top-level category, a sub-category of the
// last top-level one, an entry, or a block of entries. Entries after a
// sub-category belong to it; a top-level category's own entries are listed
// before its sub-categories and placed after them.
enum class Kind : uint8_t { Top, Sub, Entry, Run };

struct Item {
    Kind kind;
    char const* name;
    int16_t dom, opt, type;
    bool recalc;
    Block block;
};

constexpr Item top(char const* name)
{
    return {Kind::Top, name, 0, 0, 0, false, BlockCount};
}
constexpr Item sub(char const* name)
{
    return {Kind::Sub, name, 0, 0, 0, false, BlockCount};
}
// An attribute entry.
constexpr Item attr(int dom, int type)
{
    return {Kind::Entry, nullptr, int16_t(dom), 0, int16_t(type), false, BlockCount};
}
// An attribute entry whose change needs a recalculation.
constexpr Item recalc(int dom, int type)
{
    return {Kind::Entry, nullptr, int16_t(dom), 0, int16_t(type), true, BlockCount};
}
// An option entry: the value lives in the child dom whose Opt is opt.
constexpr Item opt(int dom, int opt, int type = 0)
{
    return {Kind::Entry, nullptr, int16_t(dom), int16_t(opt), int16_t(type), false, BlockCount};
}
constexpr Item blk(Block b)
{
    return {Kind::Run, nullptr, 0, 0, 0, false, b};
}

std::initializer_list<Item> const kBlocks[BlockCount] = {
    // ParameterEntries
    {attr(id_ParameterName, id_Expression), attr(id_ParameterBegin, id_Expression),
     attr(id_ParameterEnd, id_Expression)},
    // VisibilityEntries
    {attr(id_Name, id_String), attr(id_Visible, id_Bool), recalc(id_AffectViewingBox, id_Bool)},
    // ObjectAnimationEntries
    {recalc(id_TimeBegin, id_Float), recalc(id_TimeEnd, id_Float), attr(id_VisibleBeforeBegin, id_Bool),
     attr(id_VisibleAfterEnd, id_Bool), recalc(id_Frames, id_PosInt)},
    // TimingEntries
    {recalc(id_TimeBegin, id_Float), recalc(id_TimeEnd, id_Float), recalc(id_Frames, id_PosInt)},
    // Annotation2dEntries
    {attr(id_Title, id_Title), attr(id_TitlePositionX, id_Expression), attr(id_TitlePositionY, id_Expression),
     attr(id_LegendEntry, id_Bool), attr(id_LegendText, id_Title)},
    // Annotation3dEntries
    {attr(id_Title, id_Title), attr(id_TitlePositionX, id_Expression), attr(id_TitlePositionY, id_Expression),
     attr(id_TitlePositionZ, id_Expression), attr(id_LegendEntry, id_Bool), attr(id_LegendText, id_Title)},
    // TitleStyleEntries
    {attr(id_TitleFont, id_Font), attr(id_TitleAlignment, id_HorAlignment)},
    // LineEntries
    {attr(id_LineStyle, id_LineStyle), attr(id_LineWidth, id_PosSize), attr(id_LineColor, id_Color)},
    // LineColoring2dEntries
    {attr(id_LineColorType, id_ColorType), attr(id_LineColor2, id_Color), attr(id_LineColorDirectionX, id_Float),
     attr(id_LineColorDirectionY, id_Float)},
    // LineColoring3dEntries
    {attr(id_LineColorType, id_ColorType), attr(id_LineColor2, id_Color), attr(id_LineColorDirectionX, id_Float),
     attr(id_LineColorDirectionY, id_Float), attr(id_LineColorDirectionZ, id_Float)},
    // FillColoring3dEntries
    {attr(id_FillColorType, id_ColorType), attr(id_FillColor2, id_Color), attr(id_FillColorDirectionX, id_Float),
     attr(id_FillColorDirectionY, id_Float), attr(id_FillColorDirectionZ, id_Float)},
    // TipEntries
    {attr(id_TipStyle, id_TipStyle), attr(id_TipLength, id_NonNegSize), attr(id_TipAngle, id_TipAngle)},
    // Points2dEntries
    {attr(id_PointsVisible, id_Bool), attr(id_PointStyle, id_PointStyle), attr(id_PointSize, id_PosSize)},
    // Points3dEntries
    {attr(id_PointsVisible, id_Bool), attr(id_PointStyle, id_PointStyle3d), attr(id_PointSize, id_PosSize)},
};

struct TypeRow {
    int16_t type;
    std::initializer_list<Item> items;
};

// The 53 standard types; categories and entries in display order.
TypeRow const kTypes[] = {
    {id_Arrow2d, {
        top("Definition"),
        opt(id_Expr, id_FromX), opt(id_Expr, id_FromY), opt(id_Expr, id_ToX), opt(id_Expr, id_ToY),
        blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        blk(LineEntries),
        sub("Tip"),
        blk(TipEntries),
    }},
    {id_Circle2d, {
        top("Definition"),
        opt(id_Expr, id_CenterX), opt(id_Expr, id_CenterY), opt(id_Expr, id_Radius), blk(ParameterEntries),
        blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), attr(id_FillPattern, id_FillPattern),
    }},
    {id_Curve2d, {
        top("Definition"),
        opt(id_Expr, id_XFunction), opt(id_Expr, id_YFunction), opt(id_Expr, id_UName), opt(id_Expr, id_UMin),
        opt(id_Expr, id_UMax), blk(ParameterEntries), opt(id_ColorFunc, id_LineColorFunction),
        blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Calculation"),
        recalc(id_UMesh, id_PosInt), recalc(id_USubmesh, id_NonNegInt), recalc(id_AdaptiveMesh, id_NonNegInt),
        recalc(id_DiscontinuitySearch, id_Bool),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries), blk(LineColoring2dEntries),
        sub("Points"),
        blk(Points2dEntries),
    }},
    {id_Ellipse2d, {
        top("Definition"),
        opt(id_Expr, id_CenterX), opt(id_Expr, id_CenterY), opt(id_Expr, id_SemiAxisX), opt(id_Expr, id_SemiAxisY),
        blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), attr(id_FillPattern, id_FillPattern),
    }},
    {id_Function2d, {
        top("Definition"),
        opt(id_Expr, id_Function), opt(id_Expr, id_XName), opt(id_Expr, id_XMin), opt(id_Expr, id_XMax),
        blk(ParameterEntries), opt(id_ColorFunc, id_LineColorFunction), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Calculation"),
        recalc(id_XMesh, id_PosInt), recalc(id_XSubmesh, id_NonNegInt), recalc(id_AdaptiveMesh, id_NonNegInt),
        recalc(id_DiscontinuitySearch, id_Bool),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries), blk(LineColoring2dEntries),
        sub("Points"),
        blk(Points2dEntries),
        sub("Asymptotes"),
        attr(id_VerticalAsymptotesVisible, id_Bool), attr(id_VerticalAsymptotesStyle, id_LineStyle),
        attr(id_VerticalAsymptotesWidth, id_PosSize), attr(id_VerticalAsymptotesColor, id_Color),
    }},
    {id_Hatch, {
        top("Definition"),
        opt(id_Prop, id_Function1, id_String), opt(id_Prop, id_Function2, id_String), opt(id_Expr, id_Baseline),
        opt(id_Expr, id_XMin), opt(id_Expr, id_XMax), blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Surface"),
        attr(id_FillColor, id_Color), attr(id_FillPattern, id_FillPattern),
    }},
    {id_Implicit2d, {
        top("Definition"),
        opt(id_Expr, id_Function), opt(id_ExprSeq, id_Contours), opt(id_Expr, id_XName), opt(id_Expr, id_XMin),
        opt(id_Expr, id_XMax), opt(id_Expr, id_YName), opt(id_Expr, id_YMin), opt(id_Expr, id_YMax),
        blk(ParameterEntries), opt(id_ColorFunc, id_LineColorFunction), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Calculation"),
        recalc(id_XMesh, id_PosInt), recalc(id_YMesh, id_PosInt),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries), blk(LineColoring2dEntries),
    }},
    {id_Line2d, {
        top("Definition"),
        opt(id_Expr, id_FromX), opt(id_Expr, id_FromY), opt(id_Expr, id_ToX), opt(id_Expr, id_ToY),
        attr(id_Extension, id_Extension), blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        blk(LineEntries),
    }},
    {id_Point2d, {
        top("Definition"),
        opt(id_Expr, id_PositionX), opt(id_Expr, id_PositionY), blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Points"),
        attr(id_PointStyle, id_PointStyle), attr(id_PointSize, id_PosSize), attr(id_PointColor, id_Color),
    }},
    {id_Polygon2d, {
        top("Definition"),
        attr(id_Points2d, id_Points2d), attr(id_Closed, id_Bool), blk(ParameterEntries),
        opt(id_ColorFunc, id_LineColorFunction), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries), blk(LineColoring2dEntries),
        sub("Points"),
        blk(Points2dEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), attr(id_FillPattern, id_FillPattern),
        attr(id_FillStyle, id_FillStyle),
    }},
    {id_Rectangle, {
        top("Definition"),
        opt(id_Expr, id_XMin), opt(id_Expr, id_XMax), opt(id_Expr, id_YMin), opt(id_Expr, id_YMax),
        blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), attr(id_FillPattern, id_FillPattern),
    }},
    {id_VectorField2d, {
        top("Definition"),
        opt(id_Expr, id_XFunction), opt(id_Expr, id_YFunction), opt(id_Expr, id_XName), opt(id_Expr, id_XMin),
        opt(id_Expr, id_XMax), opt(id_Expr, id_YName), opt(id_Expr, id_YMin), opt(id_Expr, id_YMax),
        blk(ParameterEntries), opt(id_ColorFunc, id_LineColorFunction), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation2dEntries),
        top("Calculation"),
        recalc(id_XMesh, id_PosInt), recalc(id_YMesh, id_PosInt),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Arrows"),
        attr(id_ArrowLength, id_ArrowLength), attr(id_LineWidth, id_PosSize), attr(id_LineColor, id_Color),
        blk(LineColoring2dEntries), blk(TipEntries),
    }},
    {id_Arrow3d, {
        top("Definition"),
        opt(id_Expr, id_FromX), opt(id_Expr, id_FromY), opt(id_Expr, id_FromZ), opt(id_Expr, id_ToX),
        opt(id_Expr, id_ToY), opt(id_Expr, id_ToZ), blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_Tubular, id_Bool), attr(id_TubeDiameter, id_PosSize), blk(LineEntries),
        sub("Tip"),
        blk(TipEntries),
    }},
    {id_Box, {
        top("Definition"),
        opt(id_Expr, id_XMin), opt(id_Expr, id_XMax), opt(id_Expr, id_YMin), opt(id_Expr, id_YMax),
        opt(id_Expr, id_ZMin), opt(id_Expr, id_ZMax), blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color),
    }},
    {id_Circle3d, {
        top("Definition"),
        opt(id_Expr, id_CenterX), opt(id_Expr, id_CenterY), opt(id_Expr, id_CenterZ), opt(id_Expr, id_Radius),
        opt(id_Expr, id_NormalX), opt(id_Expr, id_NormalY), opt(id_Expr, id_NormalZ), blk(ParameterEntries),
        blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color),
    }},
    {id_Cone, {
        top("Definition"),
        opt(id_Expr, id_TopX), opt(id_Expr, id_TopY), opt(id_Expr, id_TopZ), opt(id_Expr, id_TopRadius),
        opt(id_Expr, id_BaseX), opt(id_Expr, id_BaseY), opt(id_Expr, id_BaseZ), opt(id_Expr, id_BaseRadius),
        blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), attr(id_Shading, id_Shading),
    }},
    {id_Curve3d, {
        top("Definition"),
        opt(id_Expr, id_XFunction), opt(id_Expr, id_YFunction), opt(id_Expr, id_ZFunction), opt(id_Expr, id_UName),
        opt(id_Expr, id_UMin), opt(id_Expr, id_UMax), blk(ParameterEntries), opt(id_ColorFunc, id_LineColorFunction),
        blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Calculation"),
        recalc(id_UMesh, id_PosInt), recalc(id_USubmesh, id_NonNegInt), recalc(id_AdaptiveMesh, id_NonNegInt),
        recalc(id_DiscontinuitySearch, id_Bool),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries), blk(LineColoring3dEntries),
        sub("Points"),
        blk(Points3dEntries),
    }},
    {id_Function3d, {
        top("Definition"),
        opt(id_Expr, id_Function), opt(id_Expr, id_XName), opt(id_Expr, id_XMin), opt(id_Expr, id_XMax),
        opt(id_Expr, id_YName), opt(id_Expr, id_YMin), opt(id_Expr, id_YMax), opt(id_ExprSeq, id_ZContours),
        blk(ParameterEntries), opt(id_ColorFunc, id_LineColorFunction), opt(id_ColorFunc, id_FillColorFunction),
        blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Calculation"),
        recalc(id_XMesh, id_PosInt), recalc(id_YMesh, id_PosInt), recalc(id_XSubmesh, id_NonNegInt),
        recalc(id_YSubmesh, id_NonNegInt), recalc(id_AdaptiveMesh, id_NonNegInt),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_XLinesVisible, id_Bool), attr(id_YLinesVisible, id_Bool), attr(id_MeshVisible, id_Bool),
        blk(LineEntries), blk(LineColoring3dEntries),
        sub("Points"),
        blk(Points3dEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), blk(FillColoring3dEntries),
        attr(id_Shading, id_Shading),
    }},
    {id_Implicit3d, {
        top("Definition"),
        opt(id_Expr, id_Function), opt(id_ExprSeq, id_Contours), opt(id_Expr, id_XName), opt(id_Expr, id_XMin),
        opt(id_Expr, id_XMax), opt(id_Expr, id_YName), opt(id_Expr, id_YMin), opt(id_Expr, id_YMax),
        opt(id_Expr, id_ZName), opt(id_Expr, id_ZMin), opt(id_Expr, id_ZMax), opt(id_ExprSeq, id_XContours),
        opt(id_ExprSeq, id_YContours), opt(id_ExprSeq, id_ZContours), blk(ParameterEntries),
        opt(id_ColorFunc, id_LineColorFunction), opt(id_ColorFunc, id_FillColorFunction), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Calculation"),
        recalc(id_XMesh, id_PosInt), recalc(id_YMesh, id_PosInt), recalc(id_ZMesh, id_PosInt),
        recalc(id_AdaptiveMesh, id_NonNegInt),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_MeshVisible, id_Bool), blk(LineEntries), blk(LineColoring3dEntries),
        sub("Points"),
        blk(Points3dEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), blk(FillColoring3dEntries),
        attr(id_Shading, id_Shading),
    }},
    {id_Line3d, {
        top("Definition"),
        opt(id_Expr, id_FromX), opt(id_Expr, id_FromY), opt(id_Expr, id_FromZ), opt(id_Expr, id_ToX),
        opt(id_Expr, id_ToY), opt(id_Expr, id_ToZ), attr(id_Extension, id_Extension), blk(ParameterEntries),
        blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_Tubular, id_Bool), attr(id_TubeDiameter, id_PosSize), blk(LineEntries),
    }},
    {id_Plane, {
        top("Definition"),
        opt(id_Expr, id_PositionX), opt(id_Expr, id_PositionY), opt(id_Expr, id_PositionZ), opt(id_Expr, id_NormalX),
        opt(id_Expr, id_NormalY), opt(id_Expr, id_NormalZ), blk(ParameterEntries), attr(id_Name, id_String),
        attr(id_Visible, id_Bool),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), attr(id_LinesVisible, id_Bool),
        attr(id_UMesh, id_PosInt), attr(id_VMesh, id_PosInt), attr(id_LineColor, id_Color), blk(TitleStyleEntries),
    }},
    {id_Point3d, {
        top("Definition"),
        opt(id_Expr, id_PositionX), opt(id_Expr, id_PositionY), opt(id_Expr, id_PositionZ), blk(ParameterEntries),
        blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Points"),
        attr(id_PointStyle, id_PointStyle3d), attr(id_PointSize, id_PosSize), attr(id_PointColor, id_Color),
    }},
    {id_Polygon3d, {
        top("Definition"),
        attr(id_Points3d, id_Points3d), recalc(id_Closed, id_Bool), blk(ParameterEntries),
        opt(id_ColorFunc, id_LineColorFunction), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries), blk(LineColoring3dEntries),
        sub("Points"),
        blk(Points3dEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color),
    }},
    {id_Sphere, {
        top("Definition"),
        opt(id_Expr, id_CenterX), opt(id_Expr, id_CenterY), opt(id_Expr, id_CenterZ), opt(id_Expr, id_Radius),
        blk(ParameterEntries), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Surface"),
        attr(id_FillColor, id_Color), attr(id_Shading, id_Shading),
    }},
    {id_Surface, {
        top("Definition"),
        opt(id_Expr, id_XFunction), opt(id_Expr, id_YFunction), opt(id_Expr, id_ZFunction), opt(id_Expr, id_UName),
        opt(id_Expr, id_UMin), opt(id_Expr, id_UMax), opt(id_Expr, id_VName), opt(id_Expr, id_VMin),
        opt(id_Expr, id_VMax), opt(id_ExprSeq, id_XContours), opt(id_ExprSeq, id_YContours),
        opt(id_ExprSeq, id_ZContours), blk(ParameterEntries), opt(id_ColorFunc, id_LineColorFunction),
        opt(id_ColorFunc, id_FillColorFunction), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Calculation"),
        recalc(id_UMesh, id_PosInt), recalc(id_VMesh, id_PosInt), recalc(id_USubmesh, id_NonNegInt),
        recalc(id_VSubmesh, id_NonNegInt), recalc(id_AdaptiveMesh, id_NonNegInt),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Lines"),
        attr(id_ULinesVisible, id_Bool), attr(id_VLinesVisible, id_Bool), attr(id_MeshVisible, id_Bool),
        blk(LineEntries), blk(LineColoring3dEntries),
        sub("Points"),
        blk(Points3dEntries),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), blk(FillColoring3dEntries),
        attr(id_Shading, id_Shading),
    }},
    {id_VectorField3d, {
        top("Definition"),
        opt(id_Expr, id_XFunction), opt(id_Expr, id_YFunction), opt(id_Expr, id_ZFunction), opt(id_Expr, id_XName),
        opt(id_Expr, id_XMin), opt(id_Expr, id_XMax), opt(id_Expr, id_YName), opt(id_Expr, id_YMin),
        opt(id_Expr, id_YMax), opt(id_Expr, id_ZName), opt(id_Expr, id_ZMin), opt(id_Expr, id_ZMax),
        blk(ParameterEntries), opt(id_ColorFunc, id_LineColorFunction), blk(VisibilityEntries),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        blk(Annotation3dEntries),
        top("Calculation"),
        recalc(id_XMesh, id_PosInt), recalc(id_YMesh, id_PosInt), recalc(id_ZMesh, id_PosInt),
        top("Style"),
        blk(TitleStyleEntries),
        sub("Arrows"),
        attr(id_ArrowLength, id_ArrowLength), attr(id_LineWidth, id_PosSize), attr(id_LineColor, id_Color),
        blk(LineColoring3dEntries), blk(Points3dEntries),
    }},
    {id_Canvas, {
        top("Annotation"),
        attr(id_Header, id_Title), attr(id_Footer, id_Title), attr(id_HeaderAlignment, id_HorAlignment),
        attr(id_FooterAlignment, id_HorAlignment), attr(id_Name, id_String),
        top("Layout"),
        attr(id_Width, id_PosSize), attr(id_Height, id_PosSize), attr(id_Layout, id_Layout),
        attr(id_Rows, id_NonNegInt), attr(id_Columns, id_NonNegInt), attr(id_Spacing, id_NonNegSize),
        attr(id_TopMargin, id_NonNegSize), attr(id_BottomMargin, id_NonNegSize), attr(id_LeftMargin, id_NonNegSize),
        attr(id_RightMargin, id_NonNegSize), attr(id_OutputUnits, id_OutputUnits),
        top("Style"),
        attr(id_BackgroundColor, id_Color), attr(id_BorderWidth, id_NonNegSize), attr(id_BorderColor, id_Color),
        attr(id_HeaderFont, id_Font), attr(id_FooterFont, id_Font),
        top("Animation"),
        attr(id_InitialTime, id_FloatOrNaN), attr(id_AnimationStyle, id_AnimationStyle), attr(id_AutoPlay, id_Bool),
    }},
    {id_Scene2d, {
        top("Annotation"),
        attr(id_Header, id_Title), attr(id_Footer, id_Title), attr(id_HeaderAlignment, id_HorAlignment),
        attr(id_FooterAlignment, id_HorAlignment), attr(id_LegendVisible, id_Bool),
        attr(id_LegendPlacement, id_LegendPlacement), attr(id_LegendAlignment, id_HorAlignment),
        attr(id_Name, id_String),
        top("Layout"),
        attr(id_Bottom, id_ScenePos), attr(id_Left, id_ScenePos), attr(id_Width, id_PosSize),
        attr(id_Height, id_PosSize), attr(id_TopMargin, id_NonNegSize), attr(id_BottomMargin, id_NonNegSize),
        attr(id_LeftMargin, id_NonNegSize), attr(id_RightMargin, id_NonNegSize),
        top("Style"),
        attr(id_YXRatio, id_NonNegFloat), attr(id_BackgroundTransparent, id_Bool),
        attr(id_BackgroundColor, id_Color), attr(id_BorderWidth, id_NonNegSize), attr(id_BorderColor, id_Color),
        attr(id_HeaderFont, id_Font), attr(id_FooterFont, id_Font), attr(id_LegendFont, id_Font),
    }},
    {id_Scene3d, {
        top("Annotation"),
        attr(id_Header, id_Title), attr(id_Footer, id_Title), attr(id_HeaderAlignment, id_HorAlignment),
        attr(id_FooterAlignment, id_HorAlignment), attr(id_LegendVisible, id_Bool),
        attr(id_LegendPlacement, id_LegendPlacement), attr(id_LegendAlignment, id_HorAlignment),
        attr(id_Name, id_String),
        top("Layout"),
        attr(id_Bottom, id_ScenePos), attr(id_Left, id_ScenePos), attr(id_Width, id_PosSize),
        attr(id_Height, id_PosSize), attr(id_TopMargin, id_NonNegSize), attr(id_BottomMargin, id_NonNegSize),
        attr(id_LeftMargin, id_NonNegSize), attr(id_RightMargin, id_NonNegSize),
        top("Style"),
        attr(id_YXRatio, id_NonNegFloat), attr(id_ZXRatio, id_NonNegFloat), attr(id_Lighting, id_Lighting),
        attr(id_BackgroundTransparent, id_Bool), attr(id_BackgroundStyle, id_BackgroundStyle),
        attr(id_BackgroundColor, id_Color), attr(id_BackgroundColor2, id_Color), attr(id_BorderWidth, id_NonNegSize),
        attr(id_BorderColor, id_Color), attr(id_HeaderFont, id_Font), attr(id_FooterFont, id_Font),
        attr(id_LegendFont, id_Font),
    }},
    {id_Scene2dStyle, {
        top("Annotation"),
        attr(id_HeaderAlignment, id_HorAlignment), attr(id_FooterAlignment, id_HorAlignment),
        attr(id_LegendVisible, id_Bool), attr(id_LegendPlacement, id_LegendPlacement),
        attr(id_LegendAlignment, id_HorAlignment),
        top("Layout"),
        attr(id_Width, id_PosSize), attr(id_Height, id_PosSize), attr(id_TopMargin, id_NonNegSize),
        attr(id_BottomMargin, id_NonNegSize), attr(id_LeftMargin, id_NonNegSize),
        attr(id_RightMargin, id_NonNegSize),
        top("Style"),
        attr(id_YXRatio, id_NonNegFloat), attr(id_BackgroundTransparent, id_Bool),
        attr(id_BackgroundColor, id_Color), attr(id_BorderWidth, id_NonNegSize), attr(id_BorderColor, id_Color),
        attr(id_HeaderFont, id_Font), attr(id_FooterFont, id_Font), attr(id_LegendFont, id_Font),
    }},
    {id_Scene3dStyle, {
        top("Annotation"),
        attr(id_HeaderAlignment, id_HorAlignment), attr(id_FooterAlignment, id_HorAlignment),
        attr(id_LegendVisible, id_Bool), attr(id_LegendPlacement, id_LegendPlacement),
        attr(id_LegendAlignment, id_HorAlignment),
        top("Layout"),
        attr(id_Width, id_PosSize), attr(id_Height, id_PosSize), attr(id_TopMargin, id_NonNegSize),
        attr(id_BottomMargin, id_NonNegSize), attr(id_LeftMargin, id_NonNegSize),
        attr(id_RightMargin, id_NonNegSize),
        top("Style"),
        attr(id_YXRatio, id_NonNegFloat), attr(id_ZXRatio, id_NonNegFloat), attr(id_Lighting, id_Lighting),
        attr(id_BackgroundTransparent, id_Bool), attr(id_BackgroundStyle, id_BackgroundStyle),
        attr(id_BackgroundColor, id_Color), attr(id_BackgroundColor2, id_Color), attr(id_BorderWidth, id_NonNegSize),
        attr(id_BorderColor, id_Color), attr(id_HeaderFont, id_Font), attr(id_FooterFont, id_Font),
        attr(id_LegendFont, id_Font),
    }},
    {id_CoordinateSystem2d, {
        top("Definition"),
        attr(id_ViewingBoxXMin, id_ViewingBox), attr(id_ViewingBoxXMax, id_ViewingBox),
        attr(id_ViewingBoxYMin, id_ViewingBox), attr(id_ViewingBoxYMax, id_ViewingBox),
        recalc(id_CoordinateType, id_CoordinateType2d), attr(id_Scaling, id_Scaling), attr(id_Name, id_String),
        top("Axes"),
        attr(id_Axes, id_Axes), attr(id_XAxisVisible, id_Bool), attr(id_YAxisVisible, id_Bool),
        attr(id_AxesOriginX, id_ValExpression), attr(id_AxesOriginY, id_ValExpression), attr(id_AxesTips, id_Bool),
        attr(id_AxesLineWidth, id_PosSize), attr(id_AxesLineColor, id_Color), attr(id_AxesInFront, id_Bool),
        attr(id_XAxisTitle, id_Title), attr(id_YAxisTitle, id_Title),
        attr(id_XAxisTitleAlignment, id_AxisTitleAlignment), attr(id_YAxisTitleAlignment, id_AxisTitleAlignment),
        attr(id_YAxisTitleOrientation, id_TitleOrientation), attr(id_AxesTitleFont, id_Font),
        top("Tick Marks"),
        attr(id_XTicksVisible, id_Bool), attr(id_YTicksVisible, id_Bool), attr(id_XTicksAnchor, id_ValExpression),
        attr(id_YTicksAnchor, id_ValExpression), attr(id_XTicksDistance, id_ValExpression),
        attr(id_YTicksDistance, id_ValExpression), attr(id_XTicksAt, id_Ticks), attr(id_YTicksAt, id_Ticks),
        attr(id_XTicksNumber, id_TicksNumber), attr(id_YTicksNumber, id_TicksNumber),
        attr(id_XTicksBetween, id_NonNegInt), attr(id_YTicksBetween, id_NonNegInt), attr(id_TicksLength, id_PosSize),
        attr(id_XTicksLabelsVisible, id_Bool), attr(id_YTicksLabelsVisible, id_Bool),
        attr(id_XTicksLabelStyle, id_TicksLabelStyle), attr(id_YTicksLabelStyle, id_TicksLabelStyle),
        attr(id_TicksLabelFont, id_Font),
        top("Grid Lines"),
        attr(id_XGridVisible, id_Bool), attr(id_YGridVisible, id_Bool), attr(id_GridLineStyle, id_LineStyle),
        attr(id_GridLineWidth, id_PosSize), attr(id_GridLineColor, id_Color), attr(id_XSubgridVisible, id_Bool),
        attr(id_YSubgridVisible, id_Bool), attr(id_SubgridLineStyle, id_LineStyle),
        attr(id_SubgridLineWidth, id_PosSize), attr(id_SubgridLineColor, id_Color), attr(id_GridInFront, id_Bool),
    }},
    {id_CoordinateSystem3d, {
        top("Definition"),
        attr(id_ViewingBoxXMin, id_ViewingBox), attr(id_ViewingBoxXMax, id_ViewingBox),
        attr(id_ViewingBoxYMin, id_ViewingBox), attr(id_ViewingBoxYMax, id_ViewingBox),
        attr(id_ViewingBoxZMin, id_ViewingBox), attr(id_ViewingBoxZMax, id_ViewingBox), attr(id_Scaling, id_Scaling),
        attr(id_Name, id_String),
        top("Axes"),
        attr(id_Axes, id_Axes), attr(id_XAxisVisible, id_Bool), attr(id_YAxisVisible, id_Bool),
        attr(id_ZAxisVisible, id_Bool), attr(id_AxesOriginX, id_ValExpression),
        attr(id_AxesOriginY, id_ValExpression), attr(id_AxesOriginZ, id_ValExpression), attr(id_AxesTips, id_Bool),
        attr(id_AxesLineWidth, id_PosSize), attr(id_AxesLineColor, id_Color), attr(id_XAxisTitle, id_Title),
        attr(id_YAxisTitle, id_Title), attr(id_ZAxisTitle, id_Title),
        attr(id_XAxisTitleAlignment, id_AxisTitleAlignment), attr(id_YAxisTitleAlignment, id_AxisTitleAlignment),
        attr(id_ZAxisTitleAlignment, id_AxisTitleAlignment), attr(id_AxesTitleFont, id_Font),
        top("Tick Marks"),
        attr(id_XTicksVisible, id_Bool), attr(id_YTicksVisible, id_Bool), attr(id_ZTicksVisible, id_Bool),
        attr(id_XTicksAnchor, id_ValExpression), attr(id_YTicksAnchor, id_ValExpression),
        attr(id_ZTicksAnchor, id_ValExpression), attr(id_XTicksDistance, id_ValExpression),
        attr(id_YTicksDistance, id_ValExpression), attr(id_ZTicksDistance, id_ValExpression),
        attr(id_XTicksAt, id_Ticks), attr(id_YTicksAt, id_Ticks), attr(id_ZTicksAt, id_Ticks),
        attr(id_XTicksNumber, id_TicksNumber), attr(id_YTicksNumber, id_TicksNumber),
        attr(id_ZTicksNumber, id_TicksNumber), attr(id_XTicksBetween, id_NonNegInt),
        attr(id_YTicksBetween, id_NonNegInt), attr(id_ZTicksBetween, id_NonNegInt), attr(id_TicksLength, id_PosSize),
        attr(id_XTicksLabelsVisible, id_Bool), attr(id_YTicksLabelsVisible, id_Bool),
        attr(id_ZTicksLabelsVisible, id_Bool), attr(id_XTicksLabelStyle, id_TicksLabelStyle),
        attr(id_YTicksLabelStyle, id_TicksLabelStyle), attr(id_ZTicksLabelStyle, id_TicksLabelStyle),
        attr(id_TicksLabelFont, id_Font),
        top("Grid Lines"),
        attr(id_XGridVisible, id_Bool), attr(id_YGridVisible, id_Bool), attr(id_ZGridVisible, id_Bool),
        attr(id_GridLineStyle, id_LineStyle), attr(id_GridLineWidth, id_PosSize), attr(id_GridLineColor, id_Color),
        attr(id_XSubgridVisible, id_Bool), attr(id_YSubgridVisible, id_Bool), attr(id_ZSubgridVisible, id_Bool),
        attr(id_SubgridLineStyle, id_LineStyle), attr(id_SubgridLineWidth, id_PosSize),
        attr(id_SubgridLineColor, id_Color),
    }},
    {id_CoordinateSystem2dStyle, {
        top("Definition"),
        recalc(id_CoordinateType, id_CoordinateType2d), attr(id_Scaling, id_Scaling),
        top("Axes"),
        attr(id_Axes, id_Axes), attr(id_XAxisVisible, id_Bool), attr(id_YAxisVisible, id_Bool),
        attr(id_AxesTips, id_Bool), attr(id_AxesLineWidth, id_PosSize), attr(id_AxesLineColor, id_Color),
        attr(id_AxesInFront, id_Bool), attr(id_XAxisTitleAlignment, id_AxisTitleAlignment),
        attr(id_YAxisTitleAlignment, id_AxisTitleAlignment), attr(id_YAxisTitleOrientation, id_TitleOrientation),
        attr(id_AxesTitleFont, id_Font),
        top("Tick Marks"),
        attr(id_XTicksVisible, id_Bool), attr(id_YTicksVisible, id_Bool), attr(id_XTicksNumber, id_TicksNumber),
        attr(id_YTicksNumber, id_TicksNumber), attr(id_XTicksBetween, id_NonNegInt),
        attr(id_YTicksBetween, id_NonNegInt), attr(id_TicksLength, id_PosSize),
        attr(id_XTicksLabelsVisible, id_Bool), attr(id_YTicksLabelsVisible, id_Bool),
        attr(id_XTicksLabelStyle, id_TicksLabelStyle), attr(id_YTicksLabelStyle, id_TicksLabelStyle),
        attr(id_TicksLabelFont, id_Font),
        top("Grid Lines"),
        attr(id_XGridVisible, id_Bool), attr(id_YGridVisible, id_Bool), attr(id_GridLineStyle, id_LineStyle),
        attr(id_GridLineWidth, id_PosSize), attr(id_GridLineColor, id_Color), attr(id_XSubgridVisible, id_Bool),
        attr(id_YSubgridVisible, id_Bool), attr(id_SubgridLineStyle, id_LineStyle),
        attr(id_SubgridLineWidth, id_PosSize), attr(id_SubgridLineColor, id_Color), attr(id_GridInFront, id_Bool),
    }},
    {id_CoordinateSystem3dStyle, {
        top("Definition"),
        attr(id_Scaling, id_Scaling),
        top("Axes"),
        attr(id_Axes, id_Axes), attr(id_XAxisVisible, id_Bool), attr(id_YAxisVisible, id_Bool),
        attr(id_ZAxisVisible, id_Bool), attr(id_AxesTips, id_Bool), attr(id_AxesLineWidth, id_PosSize),
        attr(id_AxesLineColor, id_Color), attr(id_XAxisTitleAlignment, id_AxisTitleAlignment),
        attr(id_YAxisTitleAlignment, id_AxisTitleAlignment), attr(id_ZAxisTitleAlignment, id_AxisTitleAlignment),
        attr(id_AxesTitleFont, id_Font),
        top("Tick Marks"),
        attr(id_XTicksVisible, id_Bool), attr(id_YTicksVisible, id_Bool), attr(id_ZTicksVisible, id_Bool),
        attr(id_XTicksNumber, id_TicksNumber), attr(id_YTicksNumber, id_TicksNumber),
        attr(id_ZTicksNumber, id_TicksNumber), attr(id_XTicksBetween, id_NonNegInt),
        attr(id_YTicksBetween, id_NonNegInt), attr(id_ZTicksBetween, id_NonNegInt), attr(id_TicksLength, id_PosSize),
        attr(id_XTicksLabelsVisible, id_Bool), attr(id_YTicksLabelsVisible, id_Bool),
        attr(id_ZTicksLabelsVisible, id_Bool), attr(id_XTicksLabelStyle, id_TicksLabelStyle),
        attr(id_YTicksLabelStyle, id_TicksLabelStyle), attr(id_ZTicksLabelStyle, id_TicksLabelStyle),
        attr(id_TicksLabelFont, id_Font),
        top("Grid Lines"),
        attr(id_XGridVisible, id_Bool), attr(id_YGridVisible, id_Bool), attr(id_ZGridVisible, id_Bool),
        attr(id_GridLineStyle, id_LineStyle), attr(id_GridLineWidth, id_PosSize), attr(id_GridLineColor, id_Color),
        attr(id_XSubgridVisible, id_Bool), attr(id_YSubgridVisible, id_Bool), attr(id_ZSubgridVisible, id_Bool),
        attr(id_SubgridLineStyle, id_LineStyle), attr(id_SubgridLineWidth, id_PosSize),
        attr(id_SubgridLineColor, id_Color),
    }},
    {id_ObjStyle2d, {
        top("Definition"),
        attr(id_Closed, id_Bool), recalc(id_AffectViewingBox, id_Bool),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        attr(id_LegendEntry, id_Bool),
        top("Calculation"),
        recalc(id_XMesh, id_PosInt), recalc(id_YMesh, id_PosInt), recalc(id_UMesh, id_PosInt),
        recalc(id_XSubmesh, id_NonNegInt), recalc(id_USubmesh, id_NonNegInt), recalc(id_AdaptiveMesh, id_NonNegInt),
        recalc(id_DiscontinuitySearch, id_Bool),
        top("Style"),
        attr(id_ArrowLength, id_ArrowLength),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), blk(LineEntries), blk(LineColoring2dEntries),
        sub("Points"),
        blk(Points2dEntries),
        attr(id_PointColor, id_Color),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), attr(id_FillColorType, id_ColorType),
        attr(id_FillColor2, id_Color), attr(id_FillPattern, id_FillPattern), attr(id_FillStyle, id_FillStyle),
        sub("Asymptotes"),
        attr(id_VerticalAsymptotesVisible, id_Bool), attr(id_VerticalAsymptotesStyle, id_LineStyle),
        attr(id_VerticalAsymptotesWidth, id_PosSize), attr(id_VerticalAsymptotesColor, id_Color),
        sub("Text"),
        blk(TitleStyleEntries), attr(id_TextFont, id_Font), attr(id_HorizontalAlignment, id_HorAlignment),
        attr(id_VerticalAlignment, id_VertAlignment),
        sub("Arrow Tips"),
        blk(TipEntries),
    }},
    {id_ObjStyle3d, {
        top("Definition"),
        attr(id_Closed, id_Bool), recalc(id_AffectViewingBox, id_Bool),
        top("Animation"),
        blk(ObjectAnimationEntries),
        top("Annotation"),
        attr(id_LegendEntry, id_Bool),
        top("Calculation"),
        recalc(id_XMesh, id_PosInt), recalc(id_YMesh, id_PosInt), recalc(id_ZMesh, id_PosInt),
        recalc(id_UMesh, id_PosInt), recalc(id_VMesh, id_PosInt), recalc(id_XSubmesh, id_NonNegInt),
        recalc(id_YSubmesh, id_NonNegInt), recalc(id_USubmesh, id_NonNegInt), recalc(id_VSubmesh, id_NonNegInt),
        recalc(id_AdaptiveMesh, id_NonNegInt), recalc(id_DiscontinuitySearch, id_Bool),
        top("Camera & Light"),
        attr(id_OrthogonalProjection, id_Bool), attr(id_KeepUpVector, id_Bool), attr(id_LightColor, id_Color),
        attr(id_CameraCoordinates, id_Bool),
        top("Style"),
        attr(id_ArrowLength, id_ArrowLength),
        sub("Lines"),
        attr(id_LinesVisible, id_Bool), attr(id_XLinesVisible, id_Bool), attr(id_YLinesVisible, id_Bool),
        attr(id_ULinesVisible, id_Bool), attr(id_VLinesVisible, id_Bool), attr(id_MeshVisible, id_Bool),
        blk(LineEntries), blk(LineColoring3dEntries), attr(id_Tubular, id_Bool),
        sub("Points"),
        blk(Points3dEntries),
        attr(id_PointColor, id_Color),
        sub("Surface"),
        attr(id_Filled, id_Bool), attr(id_FillColor, id_Color), blk(FillColoring3dEntries),
        attr(id_Shading, id_Shading),
        sub("Text"),
        blk(TitleStyleEntries), attr(id_TextFont, id_Font), attr(id_Billboarding, id_Bool),
        attr(id_HorizontalAlignment, id_HorAlignment), attr(id_VerticalAlignment, id_VertAlignment),
        sub("Arrow Tips"),
        blk(TipEntries),
    }},
    {id_Group2d, {
        top("Definition"),
        attr(id_Name, id_String), attr(id_Visible, id_Bool),
    }},
    {id_Group3d, {
        top("Definition"),
        attr(id_Name, id_String), attr(id_Visible, id_Bool),
    }},
    {id_AmbientLight, {
        top("Definition"),
        opt(id_Expr, id_LightIntensity, id_Intensity), attr(id_LightColor, id_Color), blk(ParameterEntries),
        attr(id_Name, id_String), attr(id_Visible, id_Bool),
        top("Animation"),
        blk(ObjectAnimationEntries),
    }},
    {id_DistantLight, {
        top("Definition"),
        opt(id_Expr, id_LightIntensity, id_Intensity), attr(id_LightColor, id_Color), opt(id_Expr, id_PositionX),
        opt(id_Expr, id_PositionY), opt(id_Expr, id_PositionZ), attr(id_CameraCoordinates, id_Bool),
        opt(id_Expr, id_TargetX), opt(id_Expr, id_TargetY), opt(id_Expr, id_TargetZ), blk(ParameterEntries),
        attr(id_Name, id_String), attr(id_Visible, id_Bool),
        top("Animation"),
        blk(ObjectAnimationEntries),
    }},
    {id_PointLight, {
        top("Definition"),
        opt(id_Expr, id_LightIntensity, id_Intensity), attr(id_LightColor, id_Color), opt(id_Expr, id_PositionX),
        opt(id_Expr, id_PositionY), opt(id_Expr, id_PositionZ), attr(id_CameraCoordinates, id_Bool),
        blk(ParameterEntries), attr(id_Name, id_String), attr(id_Visible, id_Bool),
        top("Animation"),
        blk(ObjectAnimationEntries),
    }},
    {id_SpotLight, {
        top("Definition"),
        opt(id_Expr, id_LightIntensity, id_Intensity), attr(id_LightColor, id_Color), opt(id_Expr, id_PositionX),
        opt(id_Expr, id_PositionY), opt(id_Expr, id_PositionZ), attr(id_CameraCoordinates, id_Bool),
        opt(id_Expr, id_TargetX), opt(id_Expr, id_TargetY), opt(id_Expr, id_TargetZ),
        opt(id_Expr, id_SpotAngle, id_SpotAngle), blk(ParameterEntries), attr(id_Name, id_String),
        attr(id_Visible, id_Bool),
        top("Animation"),
        blk(ObjectAnimationEntries),
    }},
    {id_Camera, {
        top("Definition"),
        attr(id_Name, id_String), attr(id_OrthogonalProjection, id_Bool), opt(id_Expr, id_PositionX),
        opt(id_Expr, id_PositionY), opt(id_Expr, id_PositionZ), opt(id_Expr, id_FocalPointX),
        opt(id_Expr, id_FocalPointY), opt(id_Expr, id_FocalPointZ), opt(id_Expr, id_ViewingAngle, id_ViewingAngle),
        opt(id_Expr, id_UpVectorX), opt(id_Expr, id_UpVectorY), opt(id_Expr, id_UpVectorZ),
        attr(id_KeepUpVector, id_Bool), blk(ParameterEntries),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_ClippingBox, {
        top("Definition"),
        opt(id_Expr, id_XMin), opt(id_Expr, id_XMax), opt(id_Expr, id_YMin), opt(id_Expr, id_YMax),
        opt(id_Expr, id_ZMin), opt(id_Expr, id_ZMax), blk(ParameterEntries), attr(id_Name, id_String),
        attr(id_Visible, id_Bool),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_Rotate2d, {
        top("Definition"),
        opt(id_Expr, id_CenterX), opt(id_Expr, id_CenterY), opt(id_Expr, id_Angle, id_Angle), blk(ParameterEntries),
        attr(id_Name, id_String),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_Rotate3d, {
        top("Definition"),
        opt(id_Expr, id_CenterX), opt(id_Expr, id_CenterY), opt(id_Expr, id_CenterZ), opt(id_Expr, id_AxisX),
        opt(id_Expr, id_AxisY), opt(id_Expr, id_AxisZ), opt(id_Expr, id_Angle, id_Angle), blk(ParameterEntries),
        attr(id_Name, id_String),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_Scale2d, {
        top("Definition"),
        opt(id_Expr, id_ScaleX), opt(id_Expr, id_ScaleY), blk(ParameterEntries), attr(id_Name, id_String),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_Scale3d, {
        top("Definition"),
        opt(id_Expr, id_ScaleX), opt(id_Expr, id_ScaleY), opt(id_Expr, id_ScaleZ), blk(ParameterEntries),
        attr(id_Name, id_String),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_Transform2d, {
        top("Definition"),
        opt(id_Expr, id_ShiftX), opt(id_Expr, id_ShiftY), attr(id_Matrix2d, id_Matrix2d), blk(ParameterEntries),
        attr(id_Name, id_String),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_Transform3d, {
        top("Definition"),
        opt(id_Expr, id_ShiftX), opt(id_Expr, id_ShiftY), opt(id_Expr, id_ShiftZ), attr(id_Matrix3d, id_Matrix3d),
        blk(ParameterEntries), attr(id_Name, id_String),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_Translate2d, {
        top("Definition"),
        opt(id_Expr, id_ShiftX), opt(id_Expr, id_ShiftY), blk(ParameterEntries), attr(id_Name, id_String),
        top("Animation"),
        blk(TimingEntries),
    }},
    {id_Translate3d, {
        top("Definition"),
        opt(id_Expr, id_ShiftX), opt(id_Expr, id_ShiftY), opt(id_Expr, id_ShiftZ), blk(ParameterEntries),
        attr(id_Name, id_String),
        top("Animation"),
        blk(TimingEntries),
    }},
};

StdObjTypeMgr::BuildHook gHook = nullptr;

Mut::Token word(int id)
{
    return id ? getToken(id) : Mut::Token();
}

// A new element of the tag; deleted again when the hook or fill throws.
template <class F>
MDom::Element* make(MDom::Document* doc, int tag, F fill)
{
    MDom::Element* e = doc->createElement(getToken(tag));
    if (!e)
        throw MDom::DomException(9);
    return fillClone(e, [&](MDom::Element* x) {
        if (gHook)
            gHook(x);
        fill(x);
    });
}

MDom::Element* newType(MDom::Document* doc, Mut::Token type)
{
    return make(doc, id_ObjType,
                [&](MDom::Element* e) { e->setAttribute(getToken(id_Type), Mut::TokenVariant(type)); });
}

MDom::Element* newCat(MDom::Document* doc, char const* name)
{
    return make(doc, id_PropCat, [&](MDom::Element* e) {
        e->setAttribute(getToken(id_Name), Mut::FixedStringVariant(Mut::FixedStringBase<char>(name)));
    });
}

// The element newParent() makes with the children appended; on failure it
// and every child not yet appended are deleted.
template <class Make>
MDom::Element* adopt(Make newParent, std::initializer_list<MDom::Element*> children)
{
    std::vector<Mut::Ref<MDom::Element>> hold(children.begin(), children.end());
    return fillClone(newParent(), [&](MDom::Element* x) {
        for (MDom::Element* c : hold)
            if (c)
                x->appendChild(c);
    });
}

// The complete ObjType of row, outside the document's tree.
Mut::Ref<MDom::Element> buildType(MDom::Document* doc, TypeRow const& row)
{
    Mut::Ref<MDom::Element> type = newType(doc, getToken(row.type));
    Mut::Ref<MDom::Element> cat;
    Mut::Ref<MDom::Element> subCat;
    std::vector<Mut::Ref<MDom::Element>> own;
    auto closeCat = [&] {
        if (!cat)
            return;
        for (MDom::Element* e : own)
            cat->appendChild(e);
        own.clear();
        type->appendChild(cat);
    };
    auto entry = [&](Item const& it) {
        Mut::Ref<MDom::Element> info = mkInfo(doc, word(it.dom), word(it.opt), word(it.type), it.recalc);
        if (subCat)
            subCat->appendChild(info);
        else
            own.push_back(info);
    };
    for (Item const& it : row.items) {
        switch (it.kind) {
        case Kind::Top:
            closeCat();
            cat = newCat(doc, it.name);
            subCat = nullptr;
            break;
        case Kind::Sub:
            subCat = newCat(doc, it.name);
            cat->appendChild(subCat);
            break;
        case Kind::Entry:
            entry(it);
            break;
        case Kind::Run:
            for (Item const& e : kBlocks[it.block])
                entry(e);
            break;
        }
    }
    closeCat();
    return type;
}

} // namespace

std::recursive_mutex& critical()
{
    // Never destroyed: a request at exit still finds it.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

StdObjTypeMgr* StdObjTypeMgr::object()
{
    // Never destroyed, and with it the type document.
    static StdObjTypeMgr* const mgr = new StdObjTypeMgr;
    return mgr;
}

void StdObjTypeMgr::setBuildHook(BuildHook hook)
{
    std::lock_guard<std::recursive_mutex> lock(critical());
    gHook = hook;
}

MDom::Element* StdObjTypeMgr::type(Mut::Token type)
{
    std::lock_guard<std::recursive_mutex> lock(critical());
    if (!mDoc) {
        Mut::Ref<PlotDocument> doc = new PlotDocument;
        Mut::Ref<MDom::Element> canvas = doc->createElement(getToken(id_Canvas));
        doc->appendChild(canvas);
        doc->ref();
        mDoc = doc;
    }
    MDom::Element* root = mDoc->documentElement();
    if (!root)
        return nullptr;
    for (MDom::Node* n = root->firstChild(); n; n = n->nextSibling())
        if (ObjType* t = dynamic_cast<ObjType*>(n))
            if (t->getType() == type)
                return t;
    for (TypeRow const& row : kTypes)
        if (getToken(row.type) == type) {
            Mut::Ref<MDom::Element> built = buildType(mDoc, row);
            root->appendChild(built);
            return built;
        }
    return nullptr;
}

MDom::Element* mkType(MDom::Document* doc, Mut::Token type, std::initializer_list<MDom::Element*> cats)
{
    return adopt([&] { return newType(doc, type); }, cats);
}

MDom::Element* mkCat(MDom::Document* doc, char const* name, std::initializer_list<MDom::Element*> children)
{
    return adopt([&] { return newCat(doc, name); }, children);
}

MDom::Element* mkInfo(MDom::Document* doc, Mut::Token dom, Mut::Token opt, Mut::Token type, bool recalc)
{
    return make(doc, id_PropInfo, [&](MDom::Element* e) {
        e->setAttribute(getToken(id_Dom), Mut::TokenVariant(dom));
        e->setAttribute(getToken(id_Opt), Mut::TokenVariant(opt));
        e->setAttribute(getToken(id_Type), Mut::TokenVariant(type));
        e->setAttribute(getToken(id_Recalc), Mut::BoolVariant(recalc));
    });
}

MDom::Element* findElementId(MDom::Element* start, Mut::FixedStringBase<char> id)
{
    if (!start)
        return nullptr;
    Mut::Token const idWord = getToken(id_id);
    if (start->hasAttribute(idWord)) {
        Mut::Variant const v = start->getAttribute(idWord);
        if (Mut::FixedStringVariant const* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v)) {
            Mut::FixedStringBase<char> const own = s->val();
            bool const same = own.text() == id.text() || (own.text() && id.text() && own == id);
            if (same)
                return start;
        }
    }
    for (MDom::Node* n = start->firstChild(); n; n = n->nextSibling())
        if (MDom::Element* c = n->asElement())
            if (MDom::Element* found = findElementId(c, id))
                return found;
    return nullptr;
}

} // namespace PlotDom
