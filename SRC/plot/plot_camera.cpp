/*
 * Describes the camera's attributes in one table for the class, linking each to a member and to a
 * bit of attributeFlags. The declared defaults repeat the member initialisers in the header, so
 * both have to change together.
 */
#include "plot/plot_camera.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

struct CameraPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using C = Camera;
        // The mandatory entries use bits 0x1, 0x2 and 0x4, which make up the initial
        // attributeFlags of 0x7.
        static MandatoryPropertyImpl<C, P3Trait> position(id_Position, P3{10, 0, 0}, 0x1,
                                                          &C::attributeFlags, &C::position);
        static MandatoryPropertyImpl<C, P3Trait> focalPoint(id_FocalPoint, P3{0, 0, 0}, 0x2,
                                                            &C::attributeFlags, &C::focalPoint);
        // Bits do not follow the order of registration: 0x10 comes before 0x4 and 0x8 here, so
        // check them all before adding one.
        static OptionalPropertyImpl<C, P3Trait> upVector(id_UpVector, P3{0, 0, 1}, 0x10,
                                                         &C::attributeFlags, &C::upVector);
        static MandatoryPropertyImpl<C, DoubleTrait> viewingAngle(
            id_ViewingAngle, 0.5235987755982988, 0x4, &C::attributeFlags, &C::viewingAngle);
        static InheritedPropertyImpl<C, BoolTrait> orthogonal(
            id_OrthogonalProjection, false, 0x8, &C::attributeFlags, &C::orthogonalProjection);
        static InheritedPropertyImpl<C, BoolTrait> keepUp(id_KeepUpVector, true, 0x20,
                                                          &C::attributeFlags, &C::keepUpVector);
        putAll(*this, position, focalPoint, upVector, viewingAngle, orthogonal, keepUp);
    }
};

}  // namespace

PropertyListMgr& Camera::properties()
{
    return propertyTable<CameraPropertyListMgr>();
}

}  // namespace PlotDom
