/*
 * Ties the stored camera of a 3D scene to its attributes: thirteen numbers and three flags, each
 * with a descriptor that carries its default, its bit and its member. The descriptors find their
 * members by name through doubleAttributePtr and boolAttributePtr as they are built, so those
 * lookups and the list in insertAll have to be kept in step. properties() gives access to the
 * resulting table.
 */
#include "plot/plot_view3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

// Any number, NaN while unset.
class ViewParamType : public OptionalPropertyImpl<View3d, DoubleTrait> {
public:
    ViewParamType(int id, uint32_t mask)
        : OptionalPropertyImpl(id, NaN(), mask, View3d::viewAttributeFlags(),
                               View3d::doubleAttributePtr(getToken(id)))
    {}
};

// A bool has no spare value to mean unset, as NaN does for the numbers, so each flag passes its
// own default: true for keepUpVector, false for the other two.
class FlagType : public OptionalPropertyImpl<View3d, BoolTrait> {
public:
    FlagType(int id, bool dflt, uint32_t mask)
        : OptionalPropertyImpl(id, dflt, mask, View3d::viewAttributeFlags(),
                               View3d::boolAttributePtr(getToken(id)))
    {}
};

struct View3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // Numbers and flags take their bits from the same attributeFlags word, so no two masks may
        // overlap. The sixteen here fill 0x1 to 0x8000; the next free bit is 0x10000.
        static ViewParamType positionX(id_ViewPositionX, 0x1);
        static ViewParamType positionY(id_ViewPositionY, 0x2);
        static ViewParamType positionZ(id_ViewPositionZ, 0x4);
        static ViewParamType focalPointX(id_ViewFocalPointX, 0x8);
        static ViewParamType focalPointY(id_ViewFocalPointY, 0x10);
        static ViewParamType focalPointZ(id_ViewFocalPointZ, 0x20);
        static ViewParamType viewingAngle(id_ViewViewingAngle, 0x40);
        static FlagType orthogonalProjection(id_ViewOrthogonalProjection, false, 0x80);
        static ViewParamType translationX(id_ViewTranslationX, 0x100);
        static ViewParamType translationY(id_ViewTranslationY, 0x200);
        static ViewParamType translationZ(id_ViewTranslationZ, 0x400);
        static FlagType directional(id_ViewDirectional, false, 0x800);
        static ViewParamType upVectorX(id_ViewUpVectorX, 0x1000);
        static ViewParamType upVectorY(id_ViewUpVectorY, 0x2000);
        static ViewParamType upVectorZ(id_ViewUpVectorZ, 0x4000);
        static FlagType keepUpVector(id_ViewKeepUpVector, true, 0x8000);
        putAll(*this, positionX, positionY, positionZ, focalPointX, focalPointY, focalPointZ,
               viewingAngle, orthogonalProjection, translationX, translationY, translationZ,
               directional, upVectorX, upVectorY, upVectorZ, keepUpVector);
    }
};

}  // namespace

PropertyListMgr& View3d::properties()
{
    return propertyTable<View3dPropertyListMgr>();
}

double View3d::*View3d::doubleAttributePtr(Mut::Token name)
{
    // Rows may stand in any order, since the search goes by id. Every member is a double, so the
    // compiler cannot catch a row that pairs an id with the wrong one.
    static struct {
        int id;
        double View3d::*member;
    } const members[] = {
        {id_ViewPositionX, &View3d::positionX},       {id_ViewPositionY, &View3d::positionY},
        {id_ViewPositionZ, &View3d::positionZ},       {id_ViewFocalPointX, &View3d::focalPointX},
        {id_ViewFocalPointY, &View3d::focalPointY},   {id_ViewFocalPointZ, &View3d::focalPointZ},
        {id_ViewUpVectorX, &View3d::upVectorX},       {id_ViewUpVectorY, &View3d::upVectorY},
        {id_ViewUpVectorZ, &View3d::upVectorZ},       {id_ViewViewingAngle, &View3d::viewingAngle},
        {id_ViewTranslationX, &View3d::translationX}, {id_ViewTranslationY, &View3d::translationY},
        {id_ViewTranslationZ, &View3d::translationZ}};
    for (auto const& m : members)
        if (name == getToken(m.id))
            return m.member;
    return nullptr;
}

// Knows the flags alone: the name of a number gives null here, just as the name of a flag does in
// doubleAttributePtr.
bool View3d::*View3d::boolAttributePtr(Mut::Token name)
{
    if (name == getToken(id_ViewOrthogonalProjection))
        return &View3d::orthogonalProjection;
    if (name == getToken(id_ViewDirectional))
        return &View3d::directional;
    if (name == getToken(id_ViewKeepUpVector))
        return &View3d::keepUpVector;
    return nullptr;
}

bool View3d::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return childless(first, count, newNodes);
}

}  // namespace PlotDom
