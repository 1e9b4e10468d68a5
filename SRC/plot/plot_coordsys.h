// Coordinate systems of 2D and 3D scenes and their style elements, with
// axis, tick, grid and viewing-box settings inherited scene style → canvas
// style → default.
#ifndef PLOT_COORDSYS_H
#define PLOT_COORDSYS_H

#include "plot/plot_element.h"
#include "plot/plot_stylegetter.h"
#include "plot/plot_values.h"

namespace PlotDom {

// Typed getters of the value in force of the styled element's attributes.
class CoordinateSystemStyleGetter : public StyleGetter {
public:
    using StyleGetter::StyleGetter;

#define PLOT_GETTER PLOT_GETTER_DECL
#include "plot/plot_coordsysgetters.def"
#undef PLOT_GETTER
};

class CoordinateSystemBase : public LibraryElement, public CoordinateSystemStyleGetter {
public:
    explicit CoordinateSystemBase(MDom::Document* doc)
        : LibraryElement(doc),
          CoordinateSystemStyleGetter(this)
    {}

    uint32_t tagNameToOptionChildFlag(Mut::Token tag) const override;
    uint32_t mandatoryOptionChildren() const override { return 0; }
    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;

    // Equal scales on the axes: Scaling, or for Automatic the Hints child.
    bool getConstrainedScaling() const;

private:
    // The style of this dimension, met in the scene, then in the canvas.
    Mut::Token styleTag() const;
};

class CoordinateSystem2d
    : public ContainerOf<CoordinateSystem2d, CoordinateSystemBase, id_CoordinateSystem2d, id_Obj2d,
                         id_Group2d, id_Transform2d, id_ObjStyle> {
public:
    using ContainerOf::ContainerOf;

    Property* propertyInfo(Mut::Token name) const override;
    uint32_t allowedOptionChildren() const override;
};

class CoordinateSystem3d
    : public ContainerOf<CoordinateSystem3d, CoordinateSystemBase, id_CoordinateSystem3d, id_Obj3d,
                         id_Group3d, id_Transform3d, id_ObjStyle> {
public:
    using ContainerOf::ContainerOf;

    Property* propertyInfo(Mut::Token name) const override;
    uint32_t allowedOptionChildren() const override;
};

// A style held by a scene inherits from the canvas's style of its kind.
class CoordinateSystemStyleBase : public StyleElement, public CoordinateSystemStyleGetter {
public:
    explicit CoordinateSystemStyleBase(MDom::Document* doc)
        : StyleElement(doc),
          CoordinateSystemStyleGetter(this)
    {}

    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;

private:
    PlotElement* canvasStyle() const;
};

class CoordinateSystem2dStyle : public StyleOf<CoordinateSystem2dStyle, CoordinateSystemStyleBase,
                                               id_CoordinateSystem2dStyle, id_CoordinateSystem2d> {
public:
    using StyleOf::StyleOf;

    Property* propertyInfo(Mut::Token name) const override;
};

class CoordinateSystem3dStyle : public StyleOf<CoordinateSystem3dStyle, CoordinateSystemStyleBase,
                                               id_CoordinateSystem3dStyle, id_CoordinateSystem3d> {
public:
    using StyleOf::StyleOf;

    Property* propertyInfo(Mut::Token name) const override;
};

}  // namespace PlotDom

#endif
