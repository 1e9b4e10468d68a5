// Hints (a scaling hint of a coordinate system) and ObjType (a standard
// object type with its property categories).
#ifndef PLOT_HINTS_H
#define PLOT_HINTS_H

#include "plot/plot_element.h"

namespace PlotDom {

class Hints : public PlotElement {
public:
    explicit Hints(MDom::Document* doc) : PlotElement(doc) {}

    MDom::Node* cloneNode(bool deep) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::Token tagName() const override { return getToken(id_Hints); }
    Property* propertyInfo(Mut::Token name) const override;
    void putAttributesXml(std::ostream& os) override;
    void putCmd(CmdOStream&) override {}

    Mut::Token getScaling() const { return scaling; }

    static uint32_t Hints::*hintsAttributeFlags() { return &Hints::attributeFlags; }
    static Mut::Token Hints::*tokenAttributePtr(int id)
    {
        return id == id_Scaling ? &Hints::scaling : nullptr;
    }

    uint32_t attributeFlags = 0;
    Mut::Token scaling;
};

class ObjType : public PlotElement {
public:
    explicit ObjType(MDom::Document* doc) : PlotElement(doc) {}

    MDom::Node* cloneNode(bool deep) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::Token tagName() const override { return getToken(id_ObjType); }
    Property* propertyInfo(Mut::Token name) const override;
    void putAttributesXml(std::ostream& os) override;

    Mut::Token getType() const { return type; }

    static uint32_t ObjType::*typeAttributeFlags() { return &ObjType::attributeFlags; }
    static Mut::Token ObjType::*tokenAttributePtr(int id)
    {
        return id == id_Type ? &ObjType::type : nullptr;
    }

    uint32_t attributeFlags = 1;  // Type is mandatory
    Mut::Token type;
};

}  // namespace PlotDom

#endif
