/*
 * Ties the five attributes of a vertical asymptote to the members that hold them. Each descriptor
 * joins a vocabulary id, a default, one bit of attributeFlags and a member pointer; properties()
 * is the way in to the table they fill.
 */
#include "plot/plot_vertical_asymptote.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef VerticalAsymptote V;

struct VerticalAsymptotePropertyListMgr : PropertyListMgr {
    // The descriptors are static: built once, on the first call, and still there after it returns.
    void insertAll() override
    {
        // Bit 0x1 is the one attributeFlags starts with in the class, so this mask and that
        // initial value must change together.
        static MandatoryPropertyImpl<V, DoubleTrait> position(id_Position, 0.0, 0x1,
                                                              &V::attributeFlags, &V::position);
        // Visible by default, although object styles declare false.
        static InheritedPropertyImpl<V, BoolTrait> visible(id_VerticalAsymptotesVisible, true, 0x2,
                                                           &V::attributeFlags, &V::visible);
        static LineStyleType<V> style(id_VerticalAsymptotesStyle, getToken(id_Dashed), 0x4,
                                      &V::attributeFlags, &V::style);
        static PosOutputSizePropertyImpl<V> width(id_VerticalAsymptotesWidth, 0.5, 0x8,
                                                  &V::attributeFlags, &V::width);
        static InheritedPropertyImpl<V, ColorTrait> colour(id_VerticalAsymptotesColor, RGBA::Black,
                                                           0x10, &V::attributeFlags, &V::color);
        putAll(*this, position, visible, style, width, colour);
    }
};

}  // namespace

PropertyListMgr& VerticalAsymptote::properties()
{
    return propertyTable<VerticalAsymptotePropertyListMgr>();
}

}  // namespace PlotDom
