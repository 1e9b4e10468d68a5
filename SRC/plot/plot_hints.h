// Hints (a scaling hint of a coordinate system) and ObjType (a standard
// object type with its property categories).
#ifndef PLOT_HINTS_H
#define PLOT_HINTS_H

#include "plot/plot_element.h"

namespace PlotDom {

class Hints : public TabledOf<Hints, id_Hints> {
public:
    using TabledOf::TabledOf;
    static PropertyListMgr& properties();

    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    // Writes nothing, so a hint does not show up in the command form.
    void putCmd(CmdOStream&) override {}

    Mut::Token getScaling() const { return scaling; }

    // Gives a pointer to the member, not a value, so the property table can be built without any
    // Hints element.
    static uint32_t Hints::*hintsAttributeFlags() { return &Hints::attributeFlags; }
    // Any id other than Scaling yields a null member pointer, which must not be applied to an
    // element.
    static Mut::Token Hints::*tokenAttributePtr(int id)
    {
        return id == id_Scaling ? &Hints::scaling : nullptr;
    }

    // Bit 1 stands for Scaling and starts clear because the attribute is optional; in ObjType the
    // same bit starts set.
    uint32_t attributeFlags = 0;
    Mut::Token scaling;
};

class ObjType : public TabledOf<ObjType, id_ObjType> {
public:
    using TabledOf::TabledOf;
    static PropertyListMgr& properties();

    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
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
