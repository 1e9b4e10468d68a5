/*
 * Ties the attributes of a 3D vector field to their defaults, flag bits and members in a property
 * table of its own. The entries are static and hold pointers to members, not values, so one set
 * serves every Field3d. Lookups by name start from properties().
 */
#include "plot/plot_field3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using MeshType = PositiveValue<MandatoryPropertyImpl<E, LongTrait>>;

struct Field3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using F = Field3d;
        // Each default here repeats the initialiser of its member in the class, such as 20 for
        // XMesh; change both together.
        static MandatoryPropertyImpl<F, P3Trait> anchor(id_Anchor, P3{0, 0, 0}, 0x1,
                                                        &F::attributeFlags, &F::anchor);
        static MandatoryPropertyImpl<F, P3Trait> delta(id_Delta, P3{1, 1, 1}, 0x2,
                                                       &F::attributeFlags, &F::delta);
        static MeshType<F> xMesh(id_XMesh, 20, 0x4, &F::attributeFlags, &F::xMesh);
        static MeshType<F> yMesh(id_YMesh, 20, 0x8, &F::attributeFlags, &F::yMesh);
        // ZMesh takes bit 0x10, which is ArrowLength in Field2d, so the later shared attributes
        // sit one bit higher here and flag values cannot be carried between the two classes.
        static MeshType<F> zMesh(id_ZMesh, 20, 0x10, &F::attributeFlags, &F::zMesh);
        static ArrowLengthType<F> arrowLength(id_ArrowLength, getToken(id_Fixed), 0x20,
                                              &F::attributeFlags, &F::arrowLength);
        static PosOutputSizePropertyImpl<F> width(id_LineWidth, 0.5, 0x40, &F::attributeFlags,
                                                  &F::lineWidth);
        static InheritedPropertyImpl<F, ColorTrait> colour(id_LineColor, RGBA::Black, 0x80,
                                                           &F::attributeFlags, &F::lineColor);
        // Bits 0x100, 0x200 and 0x2000 are used by no other entry of this table.
        putLineColorScheme<Field3d>(*this, 0x100, 0x2000);
        static PointStyleType<F> pointStyle(id_PointStyle, getToken(id_Squares), 0x400,
                                            &F::attributeFlags, &F::pointStyle);
        static PosOutputSizePropertyImpl<F> pointSize(id_PointSize, 1.0, 0x800, &F::attributeFlags,
                                                      &F::pointSize);
        static InheritedPropertyImpl<F, BoolTrait> visible(id_PointsVisible, true, 0x1000,
                                                           &F::attributeFlags, &F::pointsVisible);
        // A further attribute needs its own free bit and a place in this call.
        putAll(*this, anchor, delta, xMesh, yMesh, zMesh, arrowLength, width, colour, pointStyle,
               pointSize, visible);
    }
};

}  // namespace

PropertyListMgr& Field3d::properties()
{
    return propertyTable<Field3dPropertyListMgr>();
}

}  // namespace PlotDom
