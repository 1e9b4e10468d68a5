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
        put(scaling.token(), &scaling);
    }
};

struct ObjTypePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static MandatoryPropertyImpl<ObjType, TokenTrait> type(id_Type, Mut::Token(), 1,
                                                               ObjType::typeAttributeFlags(),
                                                               ObjType::tokenAttributePtr(id_Type));
        put(type.token(), &type);
    }
};

HintsPropertyListMgr& hintsTable()
{
    static HintsPropertyListMgr t;
    return t;
}

ObjTypePropertyListMgr& objTypeTable()
{
    static ObjTypePropertyListMgr t;
    return t;
}

}  // namespace

MDom::Node* Hints::cloneNode(bool)
{
    Hints* c = new Hints(ownerDocument());
    hintsTable().copyValues(this, c);
    return c;
}

bool Hints::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return !newNodes && (!first || count == 0);
}

Property* Hints::propertyInfo(Mut::Token name) const
{
    return hintsTable().get(name);
}

void Hints::putAttributesXml(std::ostream& os)
{
    hintsTable().putXml(os, this);
}

MDom::Node* ObjType::cloneNode(bool deep)
{
    return fillClone(new ObjType(ownerDocument()), [&](ObjType* c) {
        objTypeTable().copyValues(this, c);
        if (deep)
            cloneChildren(c);
    });
}

bool ObjType::mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes)
{
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        if (n->nodeName() != getToken(id_PropCat))
            return false;
    return true;
}

Property* ObjType::propertyInfo(Mut::Token name) const
{
    return objTypeTable().get(name);
}

void ObjType::putAttributesXml(std::ostream& os)
{
    objTypeTable().putXml(os, this);
}

}  // namespace PlotDom
