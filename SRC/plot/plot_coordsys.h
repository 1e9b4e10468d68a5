// Coordinate systems of 2D and 3D scenes and their style elements, with
// axis, tick, grid and viewing-box settings inherited scene style → canvas
// style → default.
#ifndef PLOT_COORDSYS_H
#define PLOT_COORDSYS_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

// Typed getters of the value in force of the styled element's attributes.
class CoordinateSystemStyleGetter {
public:
    explicit CoordinateSystemStyleGetter(PlotElement* styled) : mStyled(styled) {}

    Mut::Token getCoordinateType() const;
    Mut::Token getScaling() const;
    Mut::Token getAxes() const;
    bool getXAxisVisible() const;
    bool getYAxisVisible() const;
    bool getZAxisVisible() const;
    bool getAxesInFront() const;
    double getAxesLineWidth() const;
    RGBA getAxesLineColor() const;
    bool getAxesTips() const;
    Mut::Token getXAxisTitleAlignment() const;
    Mut::Token getYAxisTitleAlignment() const;
    Mut::Token getZAxisTitleAlignment() const;
    Mut::Token getYAxisTitleOrientation() const;
    FontStyle getAxesTitleFont() const;
    long getAutoViewingBox() const;
    bool getXTicksVisible() const;
    bool getYTicksVisible() const;
    bool getZTicksVisible() const;
    double getTicksLength() const;
    Mut::Token getXTicksLabelStyle() const;
    Mut::Token getYTicksLabelStyle() const;
    Mut::Token getZTicksLabelStyle() const;
    Mut::Token getXTicksNumber() const;
    Mut::Token getYTicksNumber() const;
    Mut::Token getZTicksNumber() const;
    long getXTicksBetween() const;
    long getYTicksBetween() const;
    long getZTicksBetween() const;
    FontStyle getTicksLabelFont() const;
    bool getXGridVisible() const;
    bool getYGridVisible() const;
    bool getZGridVisible() const;
    bool getGridInFront() const;
    Mut::Token getGridLineStyle() const;
    double getGridLineWidth() const;
    RGBA getGridLineColor() const;
    bool getXSubgridVisible() const;
    bool getYSubgridVisible() const;
    bool getZSubgridVisible() const;
    Mut::Token getSubgridLineStyle() const;
    double getSubgridLineWidth() const;
    RGBA getSubgridLineColor() const;
    bool getXTicksLabelsVisible() const;
    bool getYTicksLabelsVisible() const;
    bool getZTicksLabelsVisible() const;

private:
    Mut::Variant value(int id) const;

    PlotElement* mStyled;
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

protected:
    // The style of this dimension held by the scene, then by the canvas.
    virtual Mut::Token styleTag() const = 0;
};

class CoordinateSystem2d : public CoordinateSystemBase {
public:
    using CoordinateSystemBase::CoordinateSystemBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_CoordinateSystem2d); }
    Property* propertyInfo(Mut::Token name) const override;
    bool allowedContentChild(Mut::Token tag) const override;
    uint32_t allowedOptionChildren() const override;

protected:
    Mut::Token styleTag() const override { return getToken(id_CoordinateSystem2dStyle); }
};

class CoordinateSystem3d : public CoordinateSystemBase {
public:
    using CoordinateSystemBase::CoordinateSystemBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_CoordinateSystem3d); }
    Property* propertyInfo(Mut::Token name) const override;
    bool allowedContentChild(Mut::Token tag) const override;
    uint32_t allowedOptionChildren() const override;

protected:
    Mut::Token styleTag() const override { return getToken(id_CoordinateSystem3dStyle); }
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

class CoordinateSystem2dStyle : public CoordinateSystemStyleBase {
public:
    using CoordinateSystemStyleBase::CoordinateSystemStyleBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_CoordinateSystem2dStyle); }
    Property* propertyInfo(Mut::Token name) const override;
    Mut::Token getCmdType() const override { return getToken(id_CoordinateSystem2d); }
};

class CoordinateSystem3dStyle : public CoordinateSystemStyleBase {
public:
    using CoordinateSystemStyleBase::CoordinateSystemStyleBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_CoordinateSystem3dStyle); }
    Property* propertyInfo(Mut::Token name) const override;
    Mut::Token getCmdType() const override { return getToken(id_CoordinateSystem3d); }
};

}  // namespace PlotDom

#endif
