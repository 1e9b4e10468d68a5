// Transformations: an affine map applied to the objects, groups and
// transformations inside, one matrix element (Tr2d, Tr3d) per value of the
// animation parameter.
#ifndef PLOT_TRANSFORM_H
#define PLOT_TRANSFORM_H

#include "plot/plot_element.h"
#include "plot/plot_frames.h"
#include "plot/plot_values.h"

namespace PlotDom {

class TransformBase : public FramedElement<OptionedPlotElement> {
public:
    using FramedElement::FramedElement;

    Property* propertyInfo(Mut::Token name) const override;
    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;
    uint32_t tagNameToOptionChildFlag(Mut::Token tag) const override;
    uint32_t mandatoryOptionChildren() const override { return 0; }
    void afterParentChanged() override;
    bool afterAttributeChange(MDom::Element* source, Mut::Token name) override;
    void normalizeAttribute(MDom::Element* from, Mut::Token name) override;
    void normalizeAttributes() override;
    void putAttributesXml(std::ostream& os) override;
    void putCmd(CmdOStream& cmd) override;
    void getNextAnimationTime(double t, bool backward, double& next) override;
    // Gives clone this transformation's attributes and, with deep, clones of
    // its children.
    void copyInto(TransformBase* clone, bool deep);

    uint32_t attributeFlags = 0x1;  // Type counts as carried
    Mut::Token type;
    Mut::FixedStringBase<char> id;
    Mut::FixedStringBase<char> name;  // locale encoding
    long frames = 0;
    bool consistent = false;
    double timeBegin = 0.0;
    double timeEnd = 4.0;
};

class Transform2d : public ContainerOf<Transform2d, TransformBase, id_Transform2d, id_Expr, id_Tr2d,
                                       id_Obj2d, id_Group2d, id_Transform2d> {
public:
    using ContainerOf::ContainerOf;

    uint32_t allowedOptionChildren() const override { return 15; }
};

class Transform3d : public ContainerOf<Transform3d, TransformBase, id_Transform3d, id_Expr, id_Tr3d,
                                       id_Obj3d, id_Group3d, id_Transform3d> {
public:
    using ContainerOf::allowedContentChild;
    using ContainerOf::ContainerOf;

    uint32_t allowedOptionChildren() const override { return 23; }
    bool allowedContentChild(MDom::Node* n) const override;
};

// One matrix of a transformation: the map p -> M p + Shift for one value
// of the parameter.
class TrBase : public PlotElement, public FrameTime {
public:
    explicit TrBase(MDom::Document* doc);

    void afterParentChanged() override;
    bool afterAttributeChange(MDom::Element* source, Mut::Token name) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;

    // The matrix's animation time from the transformation's time span and
    // parameter range; NaN when it has none.
    double getTime();
    double getTime(double timeBegin, double timeEnd, double parameterBegin, double parameterEnd)
    {
        return frameTime(param, timeBegin, timeEnd, parameterBegin, parameterEnd);
    }

    uint32_t attributeFlags = 0;
    double param;
};

class Tr2d : public TrBase {
public:
    using TrBase::TrBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Tr2d); }
    Property* propertyInfo(Mut::Token name) const override;
    void putAttributesXml(std::ostream& os) override;
    P2 map(P2 const& p) const;

    P2 shift{0, 0};
    P2 row1{1, 0};
    P2 row2{0, 1};
};

class Tr3d : public TrBase {
public:
    using TrBase::TrBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Tr3d); }
    Property* propertyInfo(Mut::Token name) const override;
    void putAttributesXml(std::ostream& os) override;
    P3 map(P3 const& p) const;

    P3 shift{0, 0, 0};
    P3 row1{1, 0, 0};
    P3 row2{0, 1, 0};
    P3 row3{0, 0, 1};
};

}  // namespace PlotDom

#endif
