/*
 * Declares the attributes of a plane and ties each one to a field of Plane and a bit in
 * attributeFlags. Position and Normal are mandatory, while the others can be inherited.
 * Plane::properties gives access to the finished table.
 */
#include "plot/plot_plane.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Plane P;

// A mesh resolution: above 0.
using MeshType = PositiveValue<InheritedPropertyImpl<P, LongTrait>>;

struct PlanePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // Bits 0x1 and 0x2 together are the 0x3 that attributeFlags starts with. The eight
        // attributes share that one word, so their bits must stay distinct; a ninth would take
        // 0x100.
        static MandatoryPropertyImpl<P, P3Trait> position(id_Position, P3{0, 0, 0}, 0x1,
                                                          &P::attributeFlags, &P::position);
        static MandatoryPropertyImpl<P, P3Trait> normal(id_Normal, P3{0, 0, 1}, 0x2,
                                                        &P::attributeFlags, &P::normal);
        static InheritedPropertyImpl<P, ColorTrait> fill(id_FillColor, RGBA::White, 0x4,
                                                         &P::attributeFlags, &P::fillColor);
        static MeshType uMesh(id_UMesh, 10, 0x8, &P::attributeFlags, &P::uMesh);
        static MeshType vMesh(id_VMesh, 10, 0x10, &P::attributeFlags, &P::vMesh);
        static InheritedPropertyImpl<P, BoolTrait> linesVisible(
            id_LinesVisible, false, 0x20, &P::attributeFlags, &P::linesVisible);
        static InheritedPropertyImpl<P, ColorTrait> line(id_LineColor, RGBA::Black, 0x40,
                                                         &P::attributeFlags, &P::lineColor);
        static InheritedPropertyImpl<P, BoolTrait> filled(id_Filled, true, 0x80, &P::attributeFlags,
                                                          &P::filled);
        // A property missing from this call would be built but not be part of the table.
        putAll(*this, position, normal, fill, uMesh, vMesh, linesVisible, line, filled);
    }
};

}  // namespace

PropertyListMgr& Plane::properties()
{
    return propertyTable<PlanePropertyListMgr>();
}

}  // namespace PlotDom
