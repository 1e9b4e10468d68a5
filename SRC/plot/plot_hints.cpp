/*
 * Supplies the property tables of Hints and ObjType and decides which children each may take. Both
 * tables hold a single entry, bound to its element through the member pointers that the class
 * hands out.
 */
#include "plot/plot_hints.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

// The optional member kind of Hints (coordinate systems have a list kind of
// the same words).
using HintsScalingType = TokenEnum<OptionalPropertyImpl<Hints, TokenTrait>, id_Constrained,
                                   id_Unconstrained, id_Automatic>;

struct HintsPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static HintsScalingType scaling(id_Scaling, getToken(id_Unconstrained), 1,
                                        Hints::hintsAttributeFlags(),
                                        Hints::tokenAttributePtr(id_Scaling));
        // The table receives the address of the entry, which therefore has to be static to outlive
        // this call.
        put(scaling.token(), &scaling);
    }
};

struct ObjTypePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The default is a null token: there is no standard type to fall back on.
        static MandatoryPropertyImpl<ObjType, TokenTrait> type(id_Type, Mut::Token(), 1,
                                                               ObjType::typeAttributeFlags(),
                                                               ObjType::tokenAttributePtr(id_Type));
        put(type.token(), &type);
    }
};

}  // namespace

PropertyListMgr& Hints::properties()
{
    return propertyTable<HintsPropertyListMgr>();
}

PropertyListMgr& ObjType::properties()
{
    return propertyTable<ObjTypePropertyListMgr>();
}

bool Hints::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return childless(first, count, newNodes);
}

bool ObjType::mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes)
{
    // Only the incoming chain is checked. Pure removal passes a null newNodes and is allowed,
    // while one node other than PropCat refuses the whole replacement.
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        if (n->nodeName() != getToken(id_PropCat))
            return false;
    return true;
}

}  // namespace PlotDom
