/*
 * Defines the properties of scenes and scene styles and writes a scene in command form. The
 * properties sit in three tables, one common to scenes and styles, one for 3D elements and one for
 * scenes alone, and each propertyInfo consults those that fit its element. A scene offers the
 * style element under the same parent as its source of inherited values, whereas Bottom and Left
 * are read from the scene itself. Camera settings come from ObjStyle elements, searched from the
 * scene up through its ancestors.
 */
#include "plot/plot_scene.h"

#include "plot/plot_object.h"
#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

using BoolL = InheritedListPropertyImpl<BoolTrait>;
using ColorL = InheritedListPropertyImpl<ColorTrait>;
using FontL = InheritedListPropertyImpl<FontStyleTrait>;
// A ratio of lengths: a plain number in both forms.
using RatioType = NonNegativeValue<InheritedListPropertyImpl<DoubleTrait>>;
// Written by the scene itself: a fraction or a length by the canvas layout.
using PositionType = NoCommand<OptionalListPropertyImpl<DoubleTrait>>;
using LegendPlacementType = TokenTypeL<id_Top, id_Bottom>;
using BackgroundStyleType = TokenTypeL<id_Flat, id_LeftRight, id_TopBottom, id_Pyramid>;
using LightingType = TokenTypeL<id_None, id_Automatic, id_Explicit>;

// Scenes and their styles both look names up here, so a value set on the style has the same type
// and default as the scene's own.
struct SceneStylePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static PosOutputSizeListPropertyImpl width(id_Width, 100.0);
        static PosOutputSizeListPropertyImpl height(id_Height, 75.0);
        static NonNegOutputSizeListPropertyImpl topMargin(id_TopMargin, 0.0);
        static NonNegOutputSizeListPropertyImpl bottomMargin(id_BottomMargin, 0.0);
        static NonNegOutputSizeListPropertyImpl leftMargin(id_LeftMargin, 0.0);
        static NonNegOutputSizeListPropertyImpl rightMargin(id_RightMargin, 0.0);
        static ColorL backgroundColor(id_BackgroundColor, RGBA::White);
        static NonNegOutputSizeListPropertyImpl borderWidth(id_BorderWidth, 0.0);
        static ColorL borderColor(id_BorderColor, RGBA::Black);
        static BoolL backgroundTransparent(id_BackgroundTransparent, false);
        static LegendPlacementType legendPlacement(id_LegendPlacement, getToken(id_Bottom));
        static HorizontalAlignmentTypeL legendAlignment(id_LegendAlignment, getToken(id_Center));
        static HorizontalAlignmentTypeL headerAlignment(id_HeaderAlignment, getToken(id_Center));
        static HorizontalAlignmentTypeL footerAlignment(id_FooterAlignment, getToken(id_Center));
        static FontL headerFont(id_HeaderFont, FontStyle::standard());
        static FontL footerFont(id_FooterFont, FontStyle::standard());
        static FontL legendFont(id_LegendFont, FontStyle::standard());
        static RatioType yxRatio(id_YXRatio, 0.0);
        static BoolL legendVisible(id_LegendVisible, true);
        putAll(*this, width, height, topMargin, bottomMargin, leftMargin, rightMargin,
               backgroundColor, borderWidth, borderColor, backgroundTransparent, legendPlacement,
               legendAlignment, headerAlignment, footerAlignment, headerFont, footerFont,
               legendFont, yxRatio, legendVisible);
    }
};

// Kept apart from the shared table so that Scene2d and Scene2dStyle do not recognise these names.
struct Scene3dStylePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static BackgroundStyleType backgroundStyle(id_BackgroundStyle, getToken(id_Flat));
        static ColorL backgroundColor2(id_BackgroundColor2, RGBA::White);
        static LightingType lighting(id_Lighting, getToken(id_Explicit));
        static RatioType zxRatio(id_ZXRatio, 0.0);
        putAll(*this, backgroundStyle, backgroundColor2, lighting, zxRatio);
    }
};

// Neither style's propertyInfo consults this table, so an id, a name or a position cannot be
// described by a style.
struct ScenePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static IdPropertyImpl id(id_id, "");
        static OptionalListPropertyImpl<MStringTrait> name(id_Name, "");
        static ConsistentPropertyImpl consistent(id_Consistent, false);
        // The 0.0 default of Bottom and Left matches what SceneBase::own returns for an absent
        // attribute; the two must stay in step.
        static PositionType bottom(id_Bottom, 0.0);
        static PositionType left(id_Left, 0.0);
        putAll(*this, id, name, consistent, bottom, left);
    }
};

// Returns a pointer because findIn is given a braced list of tables, and such a list cannot hold
// references.
PropertyListMgr* shared()
{
    return &propertyTable<SceneStylePropertyListMgr>();
}
PropertyListMgr* only3d()
{
    return &propertyTable<Scene3dStylePropertyListMgr>();
}
PropertyListMgr* sceneOnly()
{
    return &propertyTable<ScenePropertyListMgr>();
}

// The value of name of the first ObjStyle of the type that sets it, among
// the children of e and then of each ancestor.
bool cameraSetting(MDom::Node* e, Mut::Token type, Mut::Token name, bool& out)
{
    for (MDom::Node* a = e; a; a = a->parentNode()) {
        for (MDom::Node* n = a->firstChild(); n; n = n->nextSibling()) {
            ObjStyle* s =
                n->nodeName() == getToken(id_ObjStyle) ? dynamic_cast<ObjStyle*>(n) : nullptr;
            // A style of the right type that does not set the attribute does not end the search; a
            // later sibling or a remoter ancestor may still decide. When nothing matches, out is
            // left as the caller set it.
            if (s && s->getType() == type && s->hasAttribute(name)) {
                out = BoolTrait::fromVariant(s->getAttribute(name));
                return true;
            }
        }
    }
    return false;
}

bool cameraSetting(MDom::Node* e, int id)
{
    bool v = false;
    Mut::Token const name = getToken(id);
    // The Camera search runs all the way to the top before Default is tried, so a Camera style on
    // a distant ancestor beats a Default style among the scene's own children. With neither, v
    // keeps its false.
    if (!cameraSetting(e, getToken(id_Camera), name, v))
        cameraSetting(e, getToken(id_Default), name, v);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Getters

#define PLOT_GETTER(Type, Trait, Name) PLOT_GETTER_DEF(SceneStyleGetter, Type, Trait, Name)
#include "plot/plot_scenegetters.def"
#undef PLOT_GETTER

// ---------------------------------------------------------------------------
// SceneBase

uint32_t SceneBase::tagNameToOptionChildFlag(Mut::Token tag) const
{
    // One list serves 2D and 3D scenes, so the view and coordinate system tags of both kinds are
    // in it.
    static int const ids[] = {id_Header,
                              id_Footer,
                              id_View2d,
                              id_View3d,
                              id_CoordinateSystem2dStyle,
                              id_CoordinateSystem3dStyle};
    return optionFlagOf(tag, ids);
}

Mut::Token SceneBase::styleTag() const
{
    return getToken(tagName() == getToken(id_Scene3d) ? id_Scene3dStyle : id_Scene2dStyle);
}

PlotElement* SceneBase::sceneStyle() const
{
    MDom::Node* parent = parentNode();
    // The style is looked for among the parent's children, beside the scene and not inside it. A
    // scene without a parent therefore has no style.
    return parent ? dynamic_cast<PlotElement*>(parent->findChild(styleTag())) : nullptr;
}

MDom::Element* SceneBase::inheritingFrom(Mut::Token name)
{
    PlotElement* style = sceneStyle();
    // A style that does not set the attribute itself is no source for it, so null is returned just
    // as when there is no style.
    return style && style->hasAttribute(name) ? style : nullptr;
}

void SceneBase::getInheritanceChain(std::vector<PlotElement*>& chain)
{
    // Adds one element at most and leaves what is already in chain untouched.
    if (PlotElement* style = sceneStyle())
        chain.push_back(style);
}

// Looks at the scene's own attribute only, without asking the style, and takes an absent one as
// 0.0.
double SceneBase::own(int id) const
{
    AttributeValue const* a = attributeValue(getToken(id));
    return a ? DoubleTrait::fromVariant(a->value) : 0.0;
}

double SceneBase::getBottom() const
{
    return own(id_Bottom);
}

double SceneBase::getLeft() const
{
    return own(id_Left);
}

// Converts position and size between lengths and fractions of the canvas. On a canvas 200 wide and
// 100 high, a left of 50 and a bottom of 25 both become 0.25, and converting back restores them.
// The current form is not recorded, so the caller must know it: a second call to relative would
// turn that bottom into 0.0025.
void SceneBase::setPositionRelative(bool toRelative, double canvasWidth, double canvasHeight)
{
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones, before any division.
    if (!(canvasWidth > 0) || !(canvasHeight > 0))
        return;
    // All four values are read before the first is written, so no setProperty call below can
    // influence a later read.
    double bottom = getBottom(), left = getLeft(), height = getHeight(), width = getWidth();
    if (toRelative) {
        bottom /= canvasHeight;
        height /= canvasHeight;
        left /= canvasWidth;
        width /= canvasWidth;
    } else {
        bottom *= canvasHeight;
        height *= canvasHeight;
        left *= canvasWidth;
        width *= canvasWidth;
    }
    setProperty(getToken(id_Bottom), Mut::DoubleVariant(bottom));
    setProperty(getToken(id_Left), Mut::DoubleVariant(left));
    setProperty(getToken(id_Height), Mut::DoubleVariant(height));
    setProperty(getToken(id_Width), Mut::DoubleVariant(width));
}

void SceneBase::putCmd(CmdOStream& cmd)
{
    MDom::Node* parent = parentNode();
    bool relative = false;
    // Fractions are written only under a Canvas whose Layout is Relative. With any other parent,
    // or none, Bottom and Left count as lengths.
    if (parent && parent->nodeName() == getToken(id_Canvas)) {
        PlotElement* canvas = dynamic_cast<PlotElement*>(parent);
        relative = canvas && TokenTrait::fromVariant(canvas->getProperty(getToken(id_Layout))) ==
                                 getToken(id_Relative);
    }
    beginCmdCall(cmd, tagName().text());
    for (AttributeValue const& a : attributes()) {
        // Position is handled ahead of the table lookup because its properties are declared
        // without a command form. A fraction goes out as a plain number, while a length goes
        // through putSize.
        if (a.name == getToken(id_Bottom) || a.name == getToken(id_Left)) {
            double const v = a.name == getToken(id_Bottom) ? getBottom() : getLeft();
            cmd.beginItem();
            cmd << a.name.text() << '=';
            if (relative)
                cmd << v;
            else
                cmd.putSize(v);
            cmd.endItem();
        } else if (Property* p = propertyInfo(a.name)) {
            p->putCmd(cmd, a.value);
        }
    }
    endCmdCall(cmd);
}

// ---------------------------------------------------------------------------
// Scene2d, Scene3d

Property* Scene2d::propertyInfo(Mut::Token name) const
{
    return findIn(name, {sceneOnly(), shared()});
}

Property* Scene3d::propertyInfo(Mut::Token name) const
{
    return findIn(name, {sceneOnly(), shared(), only3d()});
}

// Reads ObjStyle elements and not an attribute of the scene; the scene's own children are the
// first place searched.
bool Scene3d::getOrthogonalProjection()
{
    return cameraSetting(this, id_OrthogonalProjection);
}

bool Scene3d::getKeepUpVector()
{
    return cameraSetting(this, id_KeepUpVector);
}

// ---------------------------------------------------------------------------
// Scene styles

Property* Scene2dStyle::propertyInfo(Mut::Token name) const
{
    return shared()->get(name);
}

Property* Scene3dStyle::propertyInfo(Mut::Token name) const
{
    // The 3D table comes first here and last in Scene3d. The three tables have no name in common,
    // so the order does not change which property is found.
    return findIn(name, {only3d(), shared()});
}

}  // namespace PlotDom
