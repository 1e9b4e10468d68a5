#include "plot/plot_arrow3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Arrow3d A;

// The arrow's own name for a width that must be above 0.
class PosOutputSizeType : public PosOutputSizePropertyImpl<A> {
public:
    using PosOutputSizePropertyImpl<A>::PosOutputSizePropertyImpl;
};

struct Arrow3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static MandatoryPropertyImpl<A, P3Trait> from(id_From, P3{0, 0, 0}, 0x1, &A::attributeFlags,
                                                      &A::from);
        static MandatoryPropertyImpl<A, P3Trait> to(id_To, P3{1, 1, 1}, 0x2, &A::attributeFlags,
                                                    &A::to);
        static TipStyleType<A> tipStyle(id_TipStyle, getToken(id_Filled), 0x4, &A::attributeFlags,
                                        &A::tipStyle);
        static NonNegOutputSizePropertyImpl<A> tipLength(id_TipLength, 4.0, 0x8, &A::attributeFlags,
                                                         &A::tipLength);
        static InheritedPropertyImpl<A, DoubleTrait> tipAngle(id_TipAngle, A::kTipAngle, 0x10,
                                                              &A::attributeFlags, &A::tipAngle);
        static LineStyleType<A> style(id_LineStyle, getToken(id_Solid), 0x20, &A::attributeFlags,
                                      &A::lineStyle);
        static PosOutputSizeType width(id_LineWidth, 0.5, 0x40, &A::attributeFlags, &A::lineWidth);
        static InheritedPropertyImpl<A, ColorTrait> colour(id_LineColor, RGBA::Black, 0x80,
                                                           &A::attributeFlags, &A::lineColor);
        static InheritedPropertyImpl<A, BoolTrait> tubular(id_Tubular, true, 0x100,
                                                           &A::attributeFlags, &A::tubular);
        static PosOutputSizeType tube(id_TubeDiameter, 2.0, 0x200, &A::attributeFlags,
                                      &A::tubeDiameter);
        putAll(*this, from, to, tipStyle, tipLength, tipAngle, style, width, colour, tubular, tube);
    }
};

}  // namespace

PropertyListMgr& Arrow3d::properties()
{
    return propertyTable<Arrow3dPropertyListMgr>();
}

}  // namespace PlotDom
