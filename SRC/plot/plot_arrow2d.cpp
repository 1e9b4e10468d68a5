#include "plot/plot_arrow2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Arrow2d A;

struct Arrow2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static MandatoryPropertyImpl<A, P2Trait> from(id_From, P2{0, 0}, 0x1, &A::attributeFlags,
                                                      &A::from);
        static MandatoryPropertyImpl<A, P2Trait> to(id_To, P2{1, 1}, 0x2, &A::attributeFlags,
                                                    &A::to);
        static TipStyleType<A> tipStyle(id_TipStyle, getToken(id_Filled), 0x4, &A::attributeFlags,
                                        &A::tipStyle);
        static NonNegOutputSizePropertyImpl<A> tipLength(id_TipLength, 4.0, 0x8, &A::attributeFlags,
                                                         &A::tipLength);
        static InheritedPropertyImpl<A, DoubleTrait> tipAngle(id_TipAngle, A::kTipAngle, 0x10,
                                                              &A::attributeFlags, &A::tipAngle);
        static LineStyleType<A> style(id_LineStyle, getToken(id_Solid), 0x20, &A::attributeFlags,
                                      &A::lineStyle);
        static PosOutputSizePropertyImpl<A> width(id_LineWidth, 0.5, 0x40, &A::attributeFlags,
                                                  &A::lineWidth);
        static InheritedPropertyImpl<A, ColorTrait> colour(id_LineColor, RGBA::Black, 0x80,
                                                           &A::attributeFlags, &A::lineColor);
        putAll(*this, from, to, tipStyle, tipLength, tipAngle, style, width, colour);
    }
};

}  // namespace

PropertyListMgr& Arrow2d::properties()
{
    return propertyTable<Arrow2dPropertyListMgr>();
}

}  // namespace PlotDom
