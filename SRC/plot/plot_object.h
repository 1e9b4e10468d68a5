// Library objects (Obj2d, Obj3d) and object styles (ObjStyle): the style
// attributes of everything the kernel plots, inherited object → nearest
// style of the object's Type → nearest "Default" style → class default.
#ifndef PLOT_OBJECT_H
#define PLOT_OBJECT_H

#include "plot/plot_element.h"
#include "plot/plot_stylegetter.h"
#include "plot/plot_values.h"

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

// One step over frames in time order towards the next animation time after t
// (before t when backward): moves next to a nearer frame time, and says true
// once the frames have passed t and the rest cannot be nearer.
inline bool passNextFrameTime(double time, double t, bool backward, double& next)
{
    if (!backward) {
        if (time > t) {
            if (time < next)
                next = time;
            return true;
        }
    } else {
        if (!(time < t))
            return true;
        if (time > next)
            next = time;
    }
    return false;
}

class ObjectBase : public LibraryElement, public ObjectStyleGetter {
public:
    explicit ObjectBase(MDom::Document* doc) : LibraryElement(doc), ObjectStyleGetter(this) {}

    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;
    void getNextAnimationTime(double t, bool backward, double& next) override;
    uint32_t tagNameToOptionChildFlag(Mut::Token tag) const override;
    uint32_t mandatoryOptionChildren() const override { return 0; }
    void normalizeInheritingAttributes(Mut::Token name) override;
    void putCmdName(CmdOStream& cmd) override;
    // A new or removed parameter bound outdates the frames' times.
    void replaceChildrenRaw(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;

    using ObjectStyleGetter::getConsistent;
    using ObjectStyleGetter::getLegendColor;
    // The colour of the attribute LegendColor names, when it holds one.
    bool getLegendColor(RGBA& colour);
    // The values of the ParameterBegin and ParameterEnd children; false
    // unless both are there and neither is NaN.
    bool getParameterRange(double& begin, double& end);
    // Empties the cached times of the frames.
    void parameterRangeChanged();
};

class Obj2d : public ObjectBase {
public:
    using ObjectBase::ObjectBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Obj2d); }
    Property* propertyInfo(Mut::Token name) const override;
    bool allowedContentChild(Mut::Token tag) const override;
    uint32_t allowedOptionChildren() const override { return 1767; }
};

class Obj3d : public ObjectBase {
public:
    using ObjectBase::ObjectBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Obj3d); }
    Property* propertyInfo(Mut::Token name) const override;
    bool allowedContentChild(Mut::Token tag) const override;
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

// Whether the count children from first (first null: none) or the chain
// headed by newNodes hold a ParameterBegin or ParameterEnd.
bool touchesParameterRange(MDom::Node* first, unsigned count, MDom::Node* newNodes);
// The values of e's ParameterBegin and ParameterEnd children; false unless
// both are there and neither is NaN.
bool parameterRange(MDom::Node* e, double& begin, double& end);

}  // namespace PlotDom

#endif
