/*
 * Describes the attributes of a 2D vector field in one property table. Each entry ties an
 * attribute name to a default, a bit of attributeFlags and a member, so the entries are shared
 * while the values and flags sit in each element. insertAll creates the entries and enters them,
 * and properties() hands the table out.
 */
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
        // With the default anchor (0, 0), step (1, 1) and 20 points each way, the grid reaches
        // from 0 to 19 on both axes and takes 400 vectors.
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
        // Gets the table itself, so nothing of it appears in putAll below. The other entries keep
        // off bits 0x80, 0x100 and 0x1000.
        putLineColorScheme<F, 2>(*this, 0x80, 0x1000);
        static TipStyleType<F> tipStyle(id_TipStyle, getToken(id_Filled), 0x200, &F::attributeFlags,
                                        &F::tipStyle);
        static NonNegOutputSizePropertyImpl<F> tipLength(id_TipLength, 1.0, 0x400,
                                                         &F::attributeFlags, &F::tipLength);
        static InheritedPropertyImpl<F, DoubleTrait> tipAngle(id_TipAngle, F::kTipAngle, 0x800,
                                                              &F::attributeFlags, &F::tipAngle);
        putAll(*this, anchor, delta, xMesh, yMesh, length, width, colour, tipStyle, tipLength,
               tipAngle);
    }
};

}  // namespace

PropertyListMgr& Field2d::properties()
{
    return propertyTable<Field2dPropertyListMgr>();
}

}  // namespace PlotDom
