// Scenes (Scene2d, Scene3d): plot areas placed on the canvas, with margins,
// border, background, legend and the aspect ratios of their coordinate
// system; and the canvas's scene styles that give every scene of their
// dimension its defaults.
#ifndef PLOT_SCENE_H
#define PLOT_SCENE_H

#include "plot/plot_element.h"
#include "plot/plot_stylegetter.h"
#include "plot/plot_values.h"

namespace PlotDom {

// Typed getters of the value in force (own, scene style, default) of the
// carrying element's attributes; an attribute its class lacks throws 15.
class SceneStyleGetter : public StyleGetter {
public:
    using StyleGetter::StyleGetter;

#define PLOT_GETTER PLOT_GETTER_DECL
#include "plot/plot_scenegetters.def"
#undef PLOT_GETTER
};

class SceneBase : public LibraryElement, public SceneStyleGetter {
public:
    explicit SceneBase(MDom::Document* doc) : LibraryElement(doc), SceneStyleGetter(this) {}

    void putCmd(CmdOStream& cmd) override;
    uint32_t tagNameToOptionChildFlag(Mut::Token tag) const override;
    uint32_t mandatoryOptionChildren() const override { return 0; }
    // The canvas's scene style of this dimension, when it sets name.
    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;

    // Bottom and Left: set, else 0.
    double getBottom() const;
    double getLeft() const;
    // Position and size between millimetres and fractions of the canvas.
    void setPositionRelative(bool toRelative, double canvasWidth, double canvasHeight);

private:
    // The style of this dimension, met in the canvas.
    Mut::Token styleTag() const;
    PlotElement* sceneStyle() const;
    double own(int id) const;
};

class Scene2d
    : public ContainerOf<Scene2d, SceneBase, id_Scene2d, id_CoordinateSystem2d, id_ObjStyle> {
public:
    using ContainerOf::ContainerOf;

    Property* propertyInfo(Mut::Token name) const override;
    uint32_t allowedOptionChildren() const override { return 23; }
};

class Scene3d
    : public ContainerOf<Scene3d, SceneBase, id_Scene3d, id_CoordinateSystem3d, id_ObjStyle> {
public:
    using ContainerOf::ContainerOf;

    Property* propertyInfo(Mut::Token name) const override;
    uint32_t allowedOptionChildren() const override { return 43; }

    // From the nearest object style of Type Camera, else Default, that sets
    // the attribute, searching the scene's children and then its ancestors';
    // false when none does.
    bool getOrthogonalProjection();
    bool getKeepUpVector();
};

// A scene style, answering the style getters from its own attributes.
class SceneStyleBase : public StyleElement, public SceneStyleGetter {
public:
    explicit SceneStyleBase(MDom::Document* doc) : StyleElement(doc), SceneStyleGetter(this) {}
};

class Scene2dStyle : public StyleOf<Scene2dStyle, SceneStyleBase, id_Scene2dStyle, id_Scene2d> {
public:
    using StyleOf::StyleOf;

    Property* propertyInfo(Mut::Token name) const override;
};

class Scene3dStyle : public StyleOf<Scene3dStyle, SceneStyleBase, id_Scene3dStyle, id_Scene3d> {
public:
    using StyleOf::StyleOf;

    Property* propertyInfo(Mut::Token name) const override;
};

}  // namespace PlotDom

#endif
