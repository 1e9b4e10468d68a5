/*
 * Gives the root element its attribute table, its rules for children, its standard content and its
 * command text. The property types decide how a value is clamped or written, and propertyInfo
 * looks names up in one table of them. The default children are held once as attribute texts and
 * serve two ends: setDefaults turns them into real elements, and putCmd builds them again through
 * standardChild to leave out the style values that equal them. A change to a listed text therefore
 * affects both new plots and what putCmd omits.
 */
#include "plot/plot_canvas.h"

#include "plot/plot_document.h"
#include "plot/plot_propertyimpl.h"
#include "plot/plot_scene.h"

#include <cmath>
#include <cstring>

namespace PlotDom {

namespace {

using LayoutType = TokenEnum<OptionalListPropertyImpl<TokenTrait>, id_Tabular, id_Horizontal,
                             id_Vertical, id_Absolute, id_Relative>;
using AnimationStyleType =
    TokenEnum<OptionalListPropertyImpl<TokenTrait>, id_RunOnce, id_Loop, id_BackAndForth>;
using PosOutputSizeType = PositiveValue<OptionalListPropertyImpl<SizeTrait>>;
using NonNegLongType = NonNegativeValue<OptionalListPropertyImpl<LongTrait>>;

// Accepts the tokens MM, In and Pt and replaces only the command form; the XML form stays that of
// the base.
class OutputUnitsType
    : public TokenEnum<OptionalListPropertyImpl<TokenTrait>, id_MM, id_In, id_Pt> {
public:
    using TokenEnum::TokenEnum;
    // Writes the unit with the prefix unit::, so the value In gives unit::inch after the attribute
    // name and an equals sign. Pt is not tested for: a token other than MM or In comes out as pt,
    // so a fourth unit in the list above needs its own branch here.
    void putCmd(CmdOStream& cmd, Mut::Variant const& v) override
    {
        Mut::Token const unit = TokenTrait::fromVariant(v);
        cmd.beginItem();
        cmd << token().text() << "=unit::"
            << (unit == getToken(id_MM)   ? "mm"
                : unit == getToken(id_In) ? "inch"
                                          : "pt");
        cmd.endItem();
    }
};

// Serves Spacing, the four margins and BorderWidth. Canvas::setAttributeRaw also recognises these
// sizes by this type through a dynamic_cast, so a size moved to another property type loses that
// clamping as well.
class NonNegOutputSizeType : public OptionalListPropertyImpl<SizeTrait> {
public:
    using OptionalListPropertyImpl::OptionalListPropertyImpl;
    // Changes the value in place: -2.5 becomes 0, while 0 and positive sizes stay. A NaN fails the
    // comparison and is left as it is.
    void clampValue(double& v) override
    {
        if (v < 0)
            v = 0;
    }
};

// A NaN time is written nowhere.
class TimeOrNaNType : public OptionalListPropertyImpl<DoubleTrait> {
public:
    using OptionalListPropertyImpl::OptionalListPropertyImpl;
    void putXml(std::ostream& os, Mut::Variant const& v) override
    {
        // The test needs isnan, since NaN compares unequal to everything, itself included. NaN is
        // also the declared default of both times.
        if (!std::isnan(DoubleTrait::fromVariant(v)))
            OptionalListPropertyImpl::putXml(os, v);
    }
    void putCmd(CmdOStream& cmd, Mut::Variant const& v) override
    {
        if (!std::isnan(DoubleTrait::fromVariant(v)))
            OptionalListPropertyImpl::putCmd(cmd, v);
    }
};

class CanvasPropertyListMgr : public PropertyListMgr {
public:
    void insertAll() override
    {
        // The properties are static because the table is given their addresses and uses them after
        // this function has returned. They take an id and a default but no flag bit or member
        // pointer, so Canvas has no data member for each attribute.
        static IdPropertyImpl gId(id_id, "");
        static OptionalListPropertyImpl<MStringTrait> gName(id_Name, "");
        static ConsistentPropertyImpl gConsistent(id_Consistent, false);
        static LayoutType gLayout(id_Layout, getToken(id_Tabular));
        static OutputUnitsType gOutputUnits(id_OutputUnits, getToken(id_MM));
        static HorizontalAlignmentTypeL gHeaderAlignment(id_HeaderAlignment, getToken(id_Center));
        static HorizontalAlignmentTypeL gFooterAlignment(id_FooterAlignment, getToken(id_Center));
        static OptionalListPropertyImpl<ColorTrait> gBackgroundColor(id_BackgroundColor,
                                                                     RGBA(0xFFFFFFFFu));
        static OptionalListPropertyImpl<ColorTrait> gBorderColor(id_BorderColor, RGBA(0xFF000000u));
        static AnimationStyleType gAnimationStyle(id_AnimationStyle, getToken(id_RunOnce));
        static NonNegOutputSizeType gSpacing(id_Spacing, 0);
        static NonNegOutputSizeType gTopMargin(id_TopMargin, 0);
        static NonNegOutputSizeType gLeftMargin(id_LeftMargin, 0);
        static NonNegOutputSizeType gBottomMargin(id_BottomMargin, 0);
        static NonNegOutputSizeType gRightMargin(id_RightMargin, 0);
        static NonNegOutputSizeType gBorderWidth(id_BorderWidth, 0);
        // These are the declared defaults. They are separate from the values setDefaults stores,
        // which are 120 for Width and 80 for Height.
        static PosOutputSizeType gWidth(id_Width, 100);
        static PosOutputSizeType gHeight(id_Height, 75);
        static OptionalListPropertyImpl<FontStyleTrait> gHeaderFont(id_HeaderFont,
                                                                    FontStyle::standard());
        static OptionalListPropertyImpl<FontStyleTrait> gFooterFont(id_FooterFont,
                                                                    FontStyle::standard());
        static NonNegLongType gRows(id_Rows, 0);
        static NonNegLongType gColumns(id_Columns, 0);
        static TimeOrNaNType gInitialTime(id_InitialTime, NaN());
        static TimeOrNaNType gCurrentTime(id_CurrentTime, NaN());
        static OptionalListPropertyImpl<BoolTrait> gAutoPlay(id_AutoPlay, false);
        // A property has to be in this array to be known: one that is only declared above is not
        // put in the table, and propertyInfo cannot find it.
        Property* const all[] = {&gId,
                                 &gName,
                                 &gConsistent,
                                 &gLayout,
                                 &gOutputUnits,
                                 &gHeaderAlignment,
                                 &gFooterAlignment,
                                 &gBackgroundColor,
                                 &gBorderColor,
                                 &gAnimationStyle,
                                 &gSpacing,
                                 &gTopMargin,
                                 &gLeftMargin,
                                 &gBottomMargin,
                                 &gRightMargin,
                                 &gBorderWidth,
                                 &gWidth,
                                 &gHeight,
                                 &gHeaderFont,
                                 &gFooterFont,
                                 &gRows,
                                 &gColumns,
                                 &gInitialTime,
                                 &gCurrentTime,
                                 &gAutoPlay};
        for (Property* p : all)
            put(p->token(), p);
    }
};

CanvasPropertyListMgr& gProperties()
{
    return propertyTable<CanvasPropertyListMgr>();
}

// The style children of setDefaults with their values, as attribute texts.
struct Setting {
    // Both pointers refer to string literals, which live as long as the program, so a Setting can
    // be copied freely and owns nothing.
    char const* name;
    char const* text;
};

struct DefaultChild {
    // An element id, turned into a token when used. Several entries may share one, as those for
    // ObjStyle do; their Type value then tells them apart.
    int tag;
    std::vector<Setting> values;
};

// The order counts: setDefaults appends the children in it, and standardChild stops at the first
// match. Each ObjStyle entry must carry a Type, because one without it would match every ObjStyle
// and hide the entries after it. The entries for single types list only their own values; nothing
// here merges them with the Default entry.
std::vector<DefaultChild> const& defaultChildren()
{
    // Built on the first call and then kept, so the returned reference stays valid and later calls
    // only read it.
    static std::vector<DefaultChild> const children = {
        {id_Scene2dStyle,
         {{"BackgroundTransparent", "0"},
          {"LegendPlacement", "Bottom"},
          {"LegendFont", "'sans-serif' 12"},
          {"LegendAlignment", "Center"},
          {"YXRatio", "1"},
          {"LegendVisible", "0"}}},
        {id_Scene3dStyle,
         {{"Lighting", "Automatic"},
          {"BackgroundTransparent", "0"},
          {"LegendPlacement", "Bottom"},
          {"LegendFont", "'sans-serif' 12"},
          {"LegendAlignment", "Center"},
          {"YXRatio", "1"},
          {"BackgroundColor2", "#C0C0C0"},
          {"BackgroundStyle", "Flat"},
          {"LegendVisible", "0"},
          {"ZXRatio", "1"}}},
        {id_CoordinateSystem2dStyle,
         {{"XAxisTitleAlignment", "End"},
          {"YTicksVisible", "1"},
          {"XTicksNumber", "Normal"},
          {"SubgridLineColor", "#C0C0C0"},
          {"SubgridLineWidth", "0.05"},
          {"YTicksLabelsVisible", "1"},
          {"AxesLineColor", "#000000"},
          {"AxesLineWidth", "0.25"},
          {"TicksLabelFont", "'sans-serif' 8"},
          {"YAxisTitleAlignment", "End"},
          {"YTicksNumber", "Normal"},
          {"CoordinateType", "LinLin"},
          {"GridLineStyle", "Solid"},
          {"Scaling", "Automatic"},
          {"XGridVisible", "0"},
          {"GridInFront", "0"},
          {"XAxisVisible", "1"},
          {"SubgridLineStyle", "Solid"},
          {"XSubgridVisible", "0"},
          {"AxesTitleFont", "'sans-serif' 10"},
          {"XTicksLabelStyle", "Horizontal"},
          {"XTicksBetween", "1"},
          {"YGridVisible", "0"},
          {"YAxisTitleOrientation", "Horizontal"},
          {"Axes", "Boxed"},
          {"AxesInFront", "0"},
          {"YAxisVisible", "1"},
          {"XTicksVisible", "1"},
          {"TicksLength", "2"},
          {"YSubgridVisible", "0"},
          {"GridLineColor", "#708090"},
          {"XTicksLabelsVisible", "1"},
          {"GridLineWidth", "0.1"},
          {"YTicksLabelStyle", "Horizontal"},
          {"YTicksBetween", "1"},
          {"AxesTips", "1"}}},
        {id_CoordinateSystem3dStyle,
         {{"XAxisTitleAlignment", "Center"},
          {"ZAxisVisible", "1"},
          {"YTicksVisible", "1"},
          {"XTicksNumber", "Normal"},
          {"SubgridLineColor", "#C0C0C0"},
          {"SubgridLineWidth", "0.05"},
          {"ZSubgridVisible", "0"},
          {"YTicksLabelsVisible", "1"},
          {"AxesLineColor", "#000000"},
          {"AxesLineWidth", "0.25"},
          {"ZTicksLabelStyle", "Horizontal"},
          {"ZTicksBetween", "1"},
          {"TicksLabelFont", "'sans-serif' 8"},
          {"YAxisTitleAlignment", "Center"},
          {"ZTicksVisible", "1"},
          {"YTicksNumber", "Normal"},
          {"GridLineStyle", "Solid"},
          {"Scaling", "Automatic"},
          {"ZTicksLabelsVisible", "1"},
          {"XGridVisible", "0"},
          {"XAxisVisible", "1"},
          {"SubgridLineStyle", "Solid"},
          {"XSubgridVisible", "0"},
          {"ZAxisTitleAlignment", "Center"},
          {"ZTicksNumber", "Normal"},
          {"AxesTitleFont", "'sans-serif' 10"},
          {"XTicksLabelStyle", "Horizontal"},
          {"XTicksBetween", "1"},
          {"YGridVisible", "0"},
          {"Axes", "Boxed"},
          {"YAxisVisible", "1"},
          {"XTicksVisible", "1"},
          {"TicksLength", "2"},
          {"YSubgridVisible", "0"},
          {"GridLineColor", "#708090"},
          {"XTicksLabelsVisible", "1"},
          {"GridLineWidth", "0.1"},
          {"YTicksLabelStyle", "Horizontal"},
          {"YTicksBetween", "1"},
          {"ZGridVisible", "0"},
          {"AxesTips", "1"}}},
        {id_ObjStyle,
         {{"Type", "Default"},
          {"FillColor", "#FF0000"},
          {"VerticalAsymptotesStyle", "Dashed"},
          {"LineColor2", "#FF8000"},
          {"FillPattern", "DiagonalLines"},
          {"TimeBegin", "0"},
          {"Tubular", "1"},
          {"XMesh", "9"},
          {"TipLength", "2"},
          {"VerticalAsymptotesVisible", "1"},
          {"TitleFont", "'sans-serif' 10"},
          {"LineStyle", "Solid"},
          {"OrthogonalProjection", "0"},
          {"KeepUpVector", "1"},
          {"Frames", "50"},
          {"PointSize", "1.5"},
          {"ArrowLength", "Proportional"},
          {"UMesh", "25"},
          {"FillColorType", "Dichromatic"},
          {"XLinesVisible", "1"},
          {"VisibleAfterEnd", "1"},
          {"LightColor", "#FFFFFF"},
          {"AdaptiveMesh", "0"},
          {"XSubmesh", "0"},
          {"LinesVisible", "1"},
          {"LegendEntry", "1"},
          {"YMesh", "9"},
          {"FillColor2", "#6495ED"},
          {"Shading", "Smooth"},
          {"PointStyle", "FilledCircles"},
          {"TimeEnd", "10"},
          {"CameraCoordinates", "1"},
          {"ULinesVisible", "1"},
          {"VisibleBeforeBegin", "1"},
          {"FillStyle", "EvenOdd"},
          {"VerticalAsymptotesColor", "#778899"},
          {"USubmesh", "0"},
          {"VerticalAlignment", "BaseLine"},
          {"VerticalAsymptotesWidth", "0.2"},
          {"VMesh", "25"},
          {"YLinesVisible", "1"},
          {"YSubmesh", "0"},
          {"Filled", "1"},
          {"ZMesh", "9"},
          {"PointsVisible", "0"},
          {"LineColor", "#FF0000"},
          {"LineWidth", "0.2"},
          {"VLinesVisible", "1"},
          {"VSubmesh", "0"},
          {"TipStyle", "Open"},
          {"TipAngle", "0.1745329252"},
          {"HorizontalAlignment", "Center"},
          {"DiscontinuitySearch", "1"},
          {"Closed", "1"},
          {"PointColor", "#191970"},
          {"LineColorType", "Flat"},
          {"LineColorDirectionX", "0"},
          {"LineColorDirectionY", "0"},
          {"LineColorDirectionZ", "1"},
          {"LegendColor", "LineColor"},
          {"FillColorDirectionX", "0"},
          {"FillColorDirectionY", "0"},
          {"FillColorDirectionZ", "1"},
          {"AffectViewingBox", "1"},
          {"Extension", "Finite"}}},
        {id_ObjStyle,
         {{"Type", "Surface"},
          {"LinesVisible", "0"},
          {"LineColor", "#000000"},
          {"LegendColor", "FillColor"}}},
        {id_ObjStyle, {{"Type", "Curve2d"}, {"UMesh", "121"}, {"LineColorDirectionY", "1"}}},
        {id_ObjStyle, {{"Type", "Curve3d"}, {"UMesh", "121"}}},
        {id_ObjStyle, {{"Type", "Function2d"}, {"LineColorDirectionY", "1"}}},
        {id_ObjStyle, {{"Type", "Implicit2d"}, {"LineColorDirectionY", "1"}}},
        {id_ObjStyle, {{"Type", "Polygon2d"}, {"LineColorDirectionY", "1"}}},
        {id_ObjStyle, {{"Type", "VectorField2d"}, {"LineColorDirectionY", "1"}}},
        {id_ObjStyle, {{"Type", "VectorField3d"}, {"PointsVisible", "1"}, {"PointSize", "1.0"}}},
        {id_ObjStyle,
         {{"Type", "Plane"},
          {"FillColor", "#99CCFF"},
          {"LinesVisible", "0"},
          {"UMesh", "10"},
          {"VMesh", "10"},
          {"AffectViewingBox", "0"}}},
    };
    return children;
}

// A new element of the default child's tag holding its values; none if the
// class is not part of this build yet.
Mut::Ref<MDom::Element> makeDefaultChild(MDom::Document* doc, DefaultChild const& d)
{
    // This reference keeps the element alive while it is filled, and lets go of it on the early
    // return below.
    Mut::Ref<MDom::Element> child = doc->createElement(getToken(d.tag));
    PlotElement* e = dynamic_cast<PlotElement*>(child.get());
    if (!e)
        return Mut::Ref<MDom::Element>();
    // Setting the values from text stores them in the form of their property, which lets putCmd
    // compare them with the attributes of a style in the document.
    for (Setting const& s : d.values)
        e->setAttributeString(Mut::Token(s.name, false), s.text);
    return child;
}

// The Type the default child sets, if any.
char const* defaultType(DefaultChild const& d)
{
    // Names are compared by content, as equal literals need not share an address. The result
    // points into the table, so the caller has nothing to free.
    for (Setting const& s : d.values)
        if (std::strcmp(s.name, "Type") == 0)
            return s.text;
    // Null tells standardChild that the tag alone decides, as it does for Scene2dStyle.
    return nullptr;
}

}  // namespace

// Attributes are copied in either case, children only for a deep clone. The copy is created for
// the same document as the original.
MDom::Node* Canvas::cloneNode(bool deep)
{
    return fillClone(new Canvas(ownerDocument()), [&](Canvas* c) {
        copyAttributes(c);
        if (deep)
            cloneChildren(c);
    });
}

// setAttributeRaw relies on this lookup to learn which type of property a name has.
Property* Canvas::propertyInfo(Mut::Token name) const
{
    return gProperties().get(name);
}

// Styles of scenes and coordinate systems are not accepted here because they count as option
// children, which tagNameToOptionChildFlag handles.
bool Canvas::allowedContentChild(Mut::Token tag) const
{
    return tag == getToken(id_Scene2d) || tag == getToken(id_Scene3d) ||
           tag == getToken(id_ObjStyle) || tag == getToken(id_ObjType);
}

// The mask 127 from allowedOptionChildren has seven bits set, matching the seven ids here, so a
// tag added to the list needs a wider mask too.
uint32_t Canvas::tagNameToOptionChildFlag(Mut::Token tag) const
{
    static int const ids[] = {id_Header,
                              id_Footer,
                              id_Scene2dStyle,
                              id_Scene3dStyle,
                              id_CoordinateSystem2dStyle,
                              id_CoordinateSystem3dStyle,
                              id_TimeRange};
    return optionFlagOf(tag, ids);
}

// Adds one rule to the base check: the new nodes may not mix Scene2d and Scene3d. The list
// Scene2d, ObjStyle, Scene3d sets dimension to Scene2d, skips the style and fails at the third
// node, while two Scene2d nodes pass. With newNodes null the loop does not run, and the base check
// alone decides.
bool Canvas::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    if (!LibraryElement::mayReplaceChildren(first, count, newNodes))
        return false;
    Mut::Token dimension;
    for (MDom::Node* n = newNodes; n; n = n->nextSibling()) {
        Mut::Token const tag = n->nodeName();
        if (tag != getToken(id_Scene2d) && tag != getToken(id_Scene3d))
            continue;
        // The first scene found fixes the dimension that later ones are compared with.
        if (dimension.isNull())
            dimension = tag;
        else if (tag != dimension)
            return false;
    }
    return true;
}

void Canvas::setAttributeRaw(Mut::Token name, Mut::Variant const& value)
{
    // The cast gives null for a variant that holds no double, and such a value goes to the base
    // unchanged.
    Mut::DoubleVariant const* d = Mut::dynamicCast<Mut::DoubleVariant>(&value);
    // The null test has to come before val(). A LeftMargin of -3 is stored as 0; a Width of -3
    // reaches the base as it is, since Width has another property type.
    if (d && d->val() < 0 && dynamic_cast<NonNegOutputSizeType*>(propertyInfo(name))) {
        LibraryElement::setAttributeRaw(name, Mut::DoubleVariant(0));
        return;
    }
    LibraryElement::setAttributeRaw(name, value);
}

// The cast lets const code read a property by id through getProperty.
Mut::Variant Canvas::value(int id) const
{
    return const_cast<Canvas*>(this)->getProperty(getToken(id));
}

// The same list is expanded twice, as declarations in the header and as definitions here, so a
// getter added to the .def file appears in both. Undefining the macro afterwards frees its name
// for another expansion.
#define PLOT_GETTER(Type, Trait, Name) PLOT_GETTER_DEF(Canvas, Type, Trait, Name)
#include "plot/plot_canvasgetters.def"
#undef PLOT_GETTER

void Canvas::setLayout(Mut::Token layout)
{
    Mut::Token const old = getLayout();
    if (old == layout)
        return;
    setProperty(getToken(id_Layout), Mut::TokenVariant(layout));
    Mut::Token const relative = getToken(id_Relative);
    // Positions need converting only when exactly one of the two layouts is Relative. Tabular to
    // Absolute compares false with false and ends here; Absolute to Relative compares false with
    // true and goes on.
    if ((old == relative) == (layout == relative))
        return;
    // Read once before the loop, so that all scenes are converted against the same page size.
    double const width = getWidth(), height = getHeight();
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (SceneBase* scene = dynamic_cast<SceneBase*>(n))
            scene->setPositionRelative(layout == relative, width, height);
}

// Returns the time through next, with NaN for none; what the caller had in it is overwritten. For
// a TimeRange from 0 to 10 and t at 4, the base is handed 10 going forward and 0 going backward.
// Forward from 10, or backward from 0, the result is NaN.
void Canvas::getNextAnimationTime(double t, bool backward, double& next)
{
    next = NaN();
    PlotElement* range = dynamic_cast<PlotElement*>(findChild(getToken(id_TimeRange)));
    // Both ends must be present, whichever direction is asked for.
    if (!range || !range->hasProperty(getToken(id_TimeBegin)) ||
        !range->hasProperty(getToken(id_TimeEnd)))
        return;
    double const begin = DoubleTrait::fromVariant(range->getProperty(getToken(id_TimeBegin)));
    double const end = DoubleTrait::fromVariant(range->getProperty(getToken(id_TimeEnd)));
    if (!backward) {
        // A NaN t passes, so a search can start without a current time. Because the test is a
        // negated less-than, a NaN end also stops the search when t is a number.
        if (!(t < end) && !std::isnan(t))
            return;
        next = end;
    } else {
        if (!(begin < t) && !std::isnan(t))
            return;
        next = begin;
    }
    // The base receives the end of the range in next by reference and may still change it.
    LibraryElement::getNextAnimationTime(t, backward, next);
}

// Stores the canvas's own values first, then appends the style children in table order. Nothing is
// removed beforehand, so call it on a canvas that does not have these children yet.
void Canvas::setDefaults()
{
    static Setting const own[] = {{"Layout", "Tabular"},
                                  {"FooterFont", "'sans-serif' 14"},
                                  {"OutputUnits", "MM"},
                                  {"Height", "80"},
                                  {"FooterAlignment", "Center"},
                                  {"BackgroundColor", "#FFFFFF"},
                                  {"BorderColor", "#FFFFFF"},
                                  {"BorderWidth", "0"},
                                  {"LeftMargin", "1"},
                                  {"RightMargin", "1"},
                                  {"Width", "120"},
                                  {"Spacing", "1"},
                                  {"Columns", "0"},
                                  {"Rows", "0"},
                                  {"HeaderFont", "'sans-serif' 14"},
                                  {"HeaderAlignment", "Center"},
                                  {"BottomMargin", "1"},
                                  {"TopMargin", "1"},
                                  {"AnimationStyle", "RunOnce"},
                                  {"AutoPlay", "0"}};
    for (Setting const& s : own)
        setAttributeString(Mut::Token(s.name, false), s.text);
    MDom::Document* doc = ownerDocument();
    for (DefaultChild const& d : defaultChildren()) {
        Mut::Ref<MDom::Element> child = makeDefaultChild(doc, d);
        // An empty reference is skipped, so one class that is not available does not keep the
        // remaining styles from being added.
        if (child)
            appendChild(child.get());
    }
}

// The standard child a style stands for, if any (the same tag, and for an
// object style the same Type), with its values read as the document reads
// them.
static Mut::Ref<MDom::Element> standardChild(StyleElement* style)
{
    Mut::Token const type("Type", false);
    for (DefaultChild const& d : defaultChildren()) {
        if (style->nodeName() != getToken(d.tag))
            continue;
        // An ObjStyle of Type Plane passes over the entries before it and stops at the Plane one,
        // whose six values are then its standard. A Type without an entry matches nothing, and
        // putCmd writes that style in full.
        char const* const t = defaultType(d);
        if (t && !(style->getAttribute(type) == Mut::TokenVariant(Mut::Token(t, false))))
            continue;
        // The element is made anew on each call and is not inserted among the document's nodes; it
        // serves only for comparison.
        return makeDefaultChild(style->ownerDocument(), d);
    }
    return Mut::Ref<MDom::Element>();
}

void Canvas::putCmd(CmdOStream& cmd)
{
    putCmdOptions(cmd);
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling()) {
        StyleElement* style = dynamic_cast<StyleElement*>(n);
        Mut::Ref<MDom::Element> const standard =
            style ? standardChild(style) : Mut::Ref<MDom::Element>();
        // This covers children that are no styles and styles without a standard; both write
        // themselves whole. A node that is not a PlotElement writes nothing.
        if (!standard) {
            if (PlotElement* c = dynamic_cast<PlotElement*>(n))
                c->putCmd(cmd);
            continue;
        }
        // Here style cannot be null, since a standard is only looked up for a style. Take a Plane
        // style with UMesh 10, LinesVisible 1 and LineWidth 0.2: UMesh equals the standard and is
        // left out, LinesVisible differs and is written. LineWidth is written too, because the
        // Plane entry does not list it, even though the Default entry has the same value.
        for (AttributeValue const& a : style->attributes())
            if (!(standard->hasAttribute(a.name) && standard->getAttribute(a.name) == a.value))
                style->putCmdAttribute(cmd, a);
    }
    // Written after the loop, so that the output of the children stays inside the parentheses.
    cmd << ')';
    cmd.endItem();
}

}  // namespace PlotDom
