/*
 * Describes the attributes of an elliptic arc as a property table. Each entry ties an attribute
 * name to a default, a bit in attributeFlags and the member that holds the value, and properties()
 * hands out the table.
 */
#include "plot/plot_arc2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using SemiAxisType = MandatoryLengthPropertyImpl<E>;

// An angle of the element's own: any value, never inherited.
template <class E>
using AngleType = OptionalPropertyImpl<E, DoubleTrait>;

typedef Arc2d A;

struct Arc2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The entries are static because they must outlive this call. Each needs a bit of its own;
        // the first three, 0x1, 0x2 and 0x4, make up the 0x7 that attributeFlags starts with.
        static MandatoryPropertyImpl<A, P2Trait> center(id_Center, P2{0, 0}, 0x1,
                                                        &A::attributeFlags, &A::center);
        static SemiAxisType<A> axisX(id_SemiAxisX, 1.0, 0x2, &A::attributeFlags, &A::semiAxisX);
        static SemiAxisType<A> axisY(id_SemiAxisY, 1.0, 0x4, &A::attributeFlags, &A::semiAxisY);
        static AngleType<A> start(id_StartAngle, 0.0, 0x8, &A::attributeFlags, &A::startAngle);
        static AngleType<A> end(id_EndAngle, A::kEndAngle, 0x10, &A::attributeFlags, &A::endAngle);
        static InheritedPropertyImpl<A, BoolTrait> filled(id_Filled, true, 0x20, &A::attributeFlags,
                                                          &A::filled);
        static FillPatternType<A> pattern(id_FillPattern, getToken(id_Solid), 0x40,
                                          &A::attributeFlags, &A::fillPattern);
        // The line style starts at 0x80 and the next entry takes 0x400, which leaves 0x80, 0x100
        // and 0x200 to it. A new attribute needs a bit above 0x1000.
        putLineStyle<A>(*this, 0x80);
        static InheritedPropertyImpl<A, ColorTrait> fillColour(
            id_FillColor, RGBA(0xFFFF0000u), 0x400, &A::attributeFlags, &A::fillColor);
        static InheritedPropertyImpl<A, BoolTrait> lines(id_LinesVisible, true, 0x800,
                                                         &A::attributeFlags, &A::linesVisible);
        static InheritedPropertyImpl<A, BoolTrait> closed(id_Closed, false, 0x1000,
                                                          &A::attributeFlags, &A::closed);
        putAll(*this, center, axisX, axisY, start, end, filled, pattern, fillColour, lines, closed);
    }
};

}  // namespace

PropertyListMgr& Arc2d::properties()
{
    return propertyTable<Arc2dPropertyListMgr>();
}

}  // namespace PlotDom
