/*
 * Builds the attribute table of a 3D text, which adds two direction vectors and a billboarding
 * switch to the position, alignment and font. One static set of descriptors serves all texts, each
 * value being reached through a member pointer.
 */
#include "plot/plot_text3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

struct Text3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using T = Text3d;
        // The three mandatory attributes take bits 0x1, 0x2 and 0x4, whose sum 0x7 is the initial
        // attributeFlags; a further mandatory one has to be added in both places.
        static MandatoryPropertyImpl<T, P3Trait> position(id_Position, P3{0, 0, 0}, 0x1,
                                                          &T::attributeFlags, &T::position);
        static MandatoryPropertyImpl<T, P3Trait> baseDir(id_BaseDir, P3{1, 0, 0}, 0x2,
                                                         &T::attributeFlags, &T::baseDir);
        static MandatoryPropertyImpl<T, P3Trait> faceDir(id_FaceDir, P3{0, 0, 1}, 0x4,
                                                         &T::attributeFlags, &T::faceDir);
        static HorizontalAlignmentType<T> horizontal(id_HorizontalAlignment, getToken(id_Left), 0x8,
                                                     &T::attributeFlags, &T::horizontalAlignment);
        static VerticalAlignmentType<T> vertical(id_VerticalAlignment, getToken(id_BaseLine), 0x10,
                                                 &T::attributeFlags, &T::verticalAlignment);
        // Font has bit 0x20 here but 0x10 in Text2d, so flag values cannot be carried from one
        // class to the other.
        static InheritedPropertyImpl<T, FontStyleTrait> font(
            id_TextFont, FontStyle::standard(), 0x20, &T::attributeFlags, &T::textFont);
        static InheritedPropertyImpl<T, BoolTrait> billboarding(
            id_Billboarding, true, 0x40, &T::attributeFlags, &T::billboarding);
        putAll(*this, position, baseDir, faceDir, horizontal, vertical, font, billboarding);
    }
};

}  // namespace

PropertyListMgr& Text3d::properties()
{
    return propertyTable<Text3dPropertyListMgr>();
}

}  // namespace PlotDom
