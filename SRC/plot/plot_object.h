// Library objects (Obj2d, Obj3d) and object styles (ObjStyle): the style
// attributes of everything the kernel plots, inherited object → nearest
// style of the object's Type → nearest "Default" style → class default.
#ifndef PLOT_OBJECT_H
#define PLOT_OBJECT_H

#include "plot/plot_element.h"
#include "plot/plot_frames.h"
#include "plot/plot_stylegetter.h"
#include "plot/plot_values.h"

#include <string>

namespace PlotDom {

// Typed getters of the value in force (own, inherited, default) of the
// styled element's attributes; an attribute its class lacks throws 15.
class ObjectStyleGetter : public StyleGetter {
public:
    using StyleGetter::StyleGetter;

#define PLOT_GETTER PLOT_GETTER_DECL
#include "plot/plot_objectgetters.def"
#undef PLOT_GETTER
};

class ObjectBase : public FramedElement<LibraryElement>, public ObjectStyleGetter {
public:
    explicit ObjectBase(MDom::Document* doc) : FramedElement(doc), ObjectStyleGetter(this) {}

    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;
    void getNextAnimationTime(double t, bool backward, double& next) override;
    uint32_t tagNameToOptionChildFlag(Mut::Token tag) const override;
    uint32_t mandatoryOptionChildren() const override { return 0; }
    void normalizeInheritingAttributes(Mut::Token name) override;
    void putCmdName(CmdOStream& cmd) override;

    using ObjectStyleGetter::getConsistent;
    using ObjectStyleGetter::getLegendColor;
    // The colour of the attribute LegendColor names, when it holds one.
    bool getLegendColor(RGBA& colour);
    // The expression that tells the object from others of its type: the
    // function of a graph, the bracketed coordinate functions of a curve or
    // surface; empty for other objects. Legends and the object browser show
    // it where no legend text or name is given.
    std::string definingText() const;
};

class Obj2d : public ContainerOf<Obj2d, ObjectBase, id_Obj2d, id_Expr, id_ExprSeq, id_ColorFunc,
                                 id_Prop, id_Img2d> {
public:
    using ContainerOf::ContainerOf;

    Property* propertyInfo(Mut::Token name) const override;
    uint32_t allowedOptionChildren() const override { return 1767; }
};

class Obj3d : public ContainerOf<Obj3d, ObjectBase, id_Obj3d, id_Expr, id_ExprSeq, id_ColorFunc,
                                 id_Prop, id_Img3d> {
public:
    using ContainerOf::ContainerOf;

    Property* propertyInfo(Mut::Token name) const override;
    uint32_t allowedOptionChildren() const override { return 7143; }
};

// Default attribute values for the objects of one Type ("Default": all).
class ObjStyle : public StyleElement, public ObjectStyleGetter {
public:
    explicit ObjStyle(MDom::Document* doc) : StyleElement(doc), ObjectStyleGetter(this) {}

    // The first ObjStyle of the type that sets name itself among the
    // children of node's ancestors, nearest first (transformations passed
    // over); null when none.
    static PlotElement* findInherited(MDom::Node* node, Mut::Token type, Mut::Token name);
    // Every ObjStyle of the type among the children of node's ancestors.
    static void getInheritanceChain(MDom::Node* node, Mut::Token type,
                                    std::vector<PlotElement*>& chain);

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_ObjStyle); }
    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;
    Property* propertyInfo(Mut::Token name) const override;
    // "Default" writes plain options, any other Type plot::Type::Name=value.
    void putCmdAttribute(CmdOStream& cmd, AttributeValue const& a) override;
    Mut::Token getCmdType() const override;

protected:
    // Keeps the parent's style index true.
    void attributeChanged(Mut::Token name, bool present) override;
};

}  // namespace PlotDom

#endif
