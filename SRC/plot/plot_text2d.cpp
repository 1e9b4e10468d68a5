/*
 * Builds the attribute table of a 2D text: a mandatory position, an optional rotation, and
 * alignment and font. The static descriptors are constructed once, on the first insertAll, and
 * reach the values of a given text through member pointers.
 */
#include "plot/plot_text2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Text2d T;

struct Text2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // Bit 0x1 is the one attributeFlags starts with, which marks Position as mandatory from
        // construction.
        static MandatoryPropertyImpl<T, P2Trait> position(id_Position, P2{0, 0}, 0x1,
                                                          &T::attributeFlags, &T::position);
        static OptionalPropertyImpl<T, DoubleTrait> rotation(id_TextRotation, 0.0, 0x2,
                                                             &T::attributeFlags, &T::textRotation);
        // The member itself starts as a null token; Left is named only here, as BaseLine is for
        // the vertical alignment.
        static HorizontalAlignmentType<T> horizontal(id_HorizontalAlignment, getToken(id_Left), 0x4,
                                                     &T::attributeFlags, &T::horizontalAlignment);
        static VerticalAlignmentType<T> vertical(id_VerticalAlignment, getToken(id_BaseLine), 0x8,
                                                 &T::attributeFlags, &T::verticalAlignment);
        static InheritedPropertyImpl<T, FontStyleTrait> font(
            id_TextFont, FontStyle::standard(), 0x10, &T::attributeFlags, &T::textFont);
        putAll(*this, position, rotation, horizontal, vertical, font);
    }
};

}  // namespace

PropertyListMgr& Text2d::properties()
{
    return propertyTable<Text2dPropertyListMgr>();
}

}  // namespace PlotDom
