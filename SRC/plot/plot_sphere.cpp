/*
 * Describes a sphere's attributes to the property system by name, default, flag bit and the member
 * that holds the value. The descriptors use member pointers instead of an object, so one static
 * set serves every Sphere.
 */
#include "plot/plot_sphere.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using RadiusType = MandatoryLengthPropertyImpl<E>;

struct SpherePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using S = Sphere;
        // Bits 0x1 and 0x2 make up the 0x3 that attributeFlags starts with; change them together.
        static MandatoryPropertyImpl<S, P3Trait> center(id_Center, P3{0, 0, 0}, 0x1,
                                                        &S::attributeFlags, &S::center);
        static RadiusType<S> radius(id_Radius, 1.0, 0x2, &S::attributeFlags, &S::radius);
        static InheritedPropertyImpl<S, ColorTrait> fill(id_FillColor, RGBA::Black, 0x4,
                                                         &S::attributeFlags, &S::fillColor);
        static ShadingType<S> shading(id_Shading, getToken(id_Flat), 0x8, &S::attributeFlags,
                                      &S::shading);
        putAll(*this, center, radius, fill, shading);
    }
};

}  // namespace

PropertyListMgr& Sphere::properties()
{
    return propertyTable<SpherePropertyListMgr>();
}

}  // namespace PlotDom
