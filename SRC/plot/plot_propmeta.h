// Property metadata: categories (PropCat) and property descriptions
// (PropInfo) under an ObjType, and the options of library objects (Prop),
// typed for the command form by the metadata of their object's type.
#ifndef PLOT_PROPMETA_H
#define PLOT_PROPMETA_H

#include "plot/plot_element.h"

namespace PlotDom {

class PropCat : public TabledOf<PropCat, id_PropCat> {
public:
    using TabledOf::TabledOf;
    static PropertyListMgr& properties();

    // PropCat and PropInfo children only; removals always.
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::FixedStringBase<char> const& getName() const { return name; }

    static uint32_t PropCat::*catAttributeFlags() { return &PropCat::attributeFlags; }
    static Mut::FixedStringBase<char> PropCat::*mstringAttributePtr(int id)
    {
        return id == id_Name ? &PropCat::name : nullptr;
    }

    uint32_t attributeFlags = 1;  // Name is mandatory
    Mut::FixedStringBase<char> name;
};

class Prop : public TabledOf<Prop, id_Prop> {
public:
    using TabledOf::TabledOf;
    static PropertyListMgr& properties();

    // No children.
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    // Opt=value, the value written as its declared type asks.
    void putCmd(CmdOStream& cmd) override;

    // The value type the metadata of the parent object's type declares for
    // this option; null when the parent is no Obj2d/Obj3d or none is found.
    Mut::Token type() const;

    Mut::Token getOpt() const { return opt; }
    Mut::FixedStringBase<char> const& getVal() const { return val; }

    static uint32_t Prop::*propAttributeFlags() { return &Prop::attributeFlags; }
    static Mut::Token Prop::*tokenAttributePtr(int id)
    {
        return id == id_Opt ? &Prop::opt : nullptr;
    }
    static Mut::FixedStringBase<char> Prop::*mstringAttributePtr(int id)
    {
        return id == id_Val ? &Prop::val : nullptr;
    }

    uint32_t attributeFlags = 3;  // Opt and Val are mandatory
    Mut::Token opt;
    Mut::FixedStringBase<char> val;
};

class PropInfo : public TabledOf<PropInfo, id_PropInfo> {
public:
    using TabledOf::TabledOf;
    static PropertyListMgr& properties();

    // Resets the unset optional attributes to their defaults.
    void afterParentChanged() override;
    // No children.
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::FixedStringBase<char> const& getName() const { return name; }
    Mut::Token getDom() const { return dom; }
    Mut::Token getOpt() const { return opt; }
    Mut::Token getType() const { return type; }
    Mut::FixedStringBase<char> const& getEnum() const { return enumText; }
    bool getRecalc() const { return recalc; }
    Mut::FixedStringBase<char> const& getInfo() const { return info; }

    static uint32_t PropInfo::*infoAttributeFlags() { return &PropInfo::attributeFlags; }
    static bool PropInfo::*boolAttributePtr(int id)
    {
        return id == id_Recalc ? &PropInfo::recalc : nullptr;
    }
    static Mut::Token PropInfo::*tokenAttributePtr(int id);
    static Mut::FixedStringBase<char> PropInfo::*mstringAttributePtr(int id);

    uint32_t attributeFlags = 2;  // Dom is mandatory
    Mut::FixedStringBase<char> name;
    Mut::Token dom;
    Mut::Token opt;
    Mut::Token type;
    Mut::FixedStringBase<char> enumText;
    bool recalc = false;
    Mut::FixedStringBase<char> info;
};

}  // namespace PlotDom

#endif
