/*
 * Builds the property table of Line3d: end points, extension and line style, and the tube switch
 * and diameter. The descriptors are statics that refer to members of Line3d, so one set serves all
 * lines.
 */
#include "plot/plot_line3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Line3d L;

// The line's own name for a width that must be above 0.
class PosOutputSizeType : public PosOutputSizePropertyImpl<L> {
public:
    using PosOutputSizePropertyImpl<L>::PosOutputSizePropertyImpl;
};

struct Line3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        putFromTo<L, P3Trait>(*this, P3{0, 0, 0}, P3{1, 1, 1});
        static ExtensionType<L> extension(id_Extension, getToken(id_Finite), 0x4,
                                          &L::attributeFlags, &L::extension);
        putLineStyle<L>(*this, 0x8);
        static InheritedPropertyImpl<L, BoolTrait> tubular(id_Tubular, true, 0x40,
                                                           &L::attributeFlags, &L::tubular);
        static PosOutputSizeType tube(id_TubeDiameter, 2.0, 0x80, &L::attributeFlags,
                                      &L::tubeDiameter);
        // Lists just the descriptors made in this function; putFromTo and putLineStyle are handed
        // the table themselves.
        putAll(*this, extension, tubular, tube);
    }
};

}  // namespace

PropertyListMgr& Line3d::properties()
{
    return propertyTable<Line3dPropertyListMgr>();
}

}  // namespace PlotDom
