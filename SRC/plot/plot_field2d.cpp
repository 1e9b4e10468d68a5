#include "plot/plot_field2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

// The grid counts: mandatory, at least 1.
template <class E>
using MeshType = PositiveValue<MandatoryPropertyImpl<E, LongTrait>>;

typedef Field2d F;

struct Field2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static MandatoryPropertyImpl<F, P2Trait> anchor(id_Anchor, P2{0, 0}, 0x1,
                                                        &F::attributeFlags, &F::anchor);
        static MandatoryPropertyImpl<F, P2Trait> delta(id_Delta, P2{1, 1}, 0x2, &F::attributeFlags,
                                                       &F::delta);
        static MeshType<F> xMesh(id_XMesh, 20, 0x4, &F::attributeFlags, &F::xMesh);
        static MeshType<F> yMesh(id_YMesh, 20, 0x8, &F::attributeFlags, &F::yMesh);
        static ArrowLengthType<F> length(id_ArrowLength, getToken(id_Fixed), 0x10,
                                         &F::attributeFlags, &F::arrowLength);
        static PosOutputSizePropertyImpl<F> width(id_LineWidth, 0.5, 0x20, &F::attributeFlags,
                                                  &F::lineWidth);
        static InheritedPropertyImpl<F, ColorTrait> colour(id_LineColor, RGBA::Black, 0x40,
                                                           &F::attributeFlags, &F::lineColor);
        static ColorType<F> colourType(id_LineColorType, getToken(id_Flat), 0x80,
                                       &F::attributeFlags, &F::lineColorType);
        static InheritedPropertyImpl<F, ColorTrait> colour2(id_LineColor2, RGBA(0xFF0000FFu), 0x100,
                                                            &F::attributeFlags, &F::lineColor2);
        static TipStyleType<F> tipStyle(id_TipStyle, getToken(id_Filled), 0x200, &F::attributeFlags,
                                        &F::tipStyle);
        static NonNegOutputSizePropertyImpl<F> tipLength(id_TipLength, 1.0, 0x400,
                                                         &F::attributeFlags, &F::tipLength);
        static InheritedPropertyImpl<F, DoubleTrait> tipAngle(id_TipAngle, F::kTipAngle, 0x800,
                                                              &F::attributeFlags, &F::tipAngle);
        static InheritedPropertyImpl<F, DoubleTrait> dirX(
            id_LineColorDirectionX, 0.0, 0x1000, &F::attributeFlags, &F::lineColorDirectionX);
        static InheritedPropertyImpl<F, DoubleTrait> dirY(
            id_LineColorDirectionY, 1.0, 0x2000, &F::attributeFlags, &F::lineColorDirectionY);
        putAll(*this, anchor, delta, xMesh, yMesh, length, width, colour, colourType, colour2,
               tipStyle, tipLength, tipAngle, dirX, dirY);
    }
};

}  // namespace

PropertyListMgr& Field2d::properties()
{
    return propertyTable<Field2dPropertyListMgr>();
}

}  // namespace PlotDom
