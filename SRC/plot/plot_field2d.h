// Field2d: a 2D vector field, one vector per point of an XMesh × YMesh grid
// at Anchor with step Delta, x running fastest; drawn as arrows.
#ifndef PLOT_FIELD2D_H
#define PLOT_FIELD2D_H

#include "plot/plot_points.h"

namespace PlotDom {

// points hold the vectors, pointColors their optional colours. The element
// keeps whatever number of vectors it is given.
class Field2d : public PrimitiveOf<Field2d, id_Field2d, P2List>, public LineColorScheme2d {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    // 30 degrees as the files carry it: one unit in the last place above the
    // double nearest to pi/6.
    static constexpr double kTipAngle = 0.5235987755982989;

    uint32_t attributeFlags = 0;
    P2 anchor{0, 0};
    P2 delta{1, 1};
    long xMesh = 20;
    long yMesh = 20;
    Mut::Token arrowLength;
    double lineWidth = 0.5;
    Mut::Token tipStyle;
    double tipLength = 1.0;
    double tipAngle = kTipAngle;
};

}  // namespace PlotDom

#endif
