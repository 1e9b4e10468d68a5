#include "plot/plot_ellipsoid.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using SemiAxisType = MandatoryLengthPropertyImpl<E>;

struct EllipsoidPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using E = Ellipsoid;
        static MandatoryPropertyImpl<E, P3Trait> center(id_Center, P3{0, 0, 0}, 0x1,
                                                        &E::attributeFlags, &E::center);
        static SemiAxisType<E> x(id_SemiAxisX, 1.0, 0x2, &E::attributeFlags, &E::semiAxisX);
        static SemiAxisType<E> y(id_SemiAxisY, 1.0, 0x4, &E::attributeFlags, &E::semiAxisY);
        static SemiAxisType<E> z(id_SemiAxisZ, 1.0, 0x8, &E::attributeFlags, &E::semiAxisZ);
        static InheritedPropertyImpl<E, ColorTrait> fill(id_FillColor, RGBA::Black, 0x10,
                                                         &E::attributeFlags, &E::fillColor);
        static ShadingType<E> shading(id_Shading, getToken(id_Flat), 0x20, &E::attributeFlags,
                                      &E::shading);
        putAll(*this, center, x, y, z, fill, shading);
    }
};

}  // namespace

PropertyListMgr& Ellipsoid::properties()
{
    return propertyTable<EllipsoidPropertyListMgr>();
}

}  // namespace PlotDom
