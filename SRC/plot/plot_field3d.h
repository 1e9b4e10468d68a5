// Field3d: a 3D vector field on a box-shaped grid of XMesh x YMesh x ZMesh
// points placed by Anchor and Delta. points holds one vector per grid point,
// the x index running fastest, then y, then z; the count is not checked.
#ifndef PLOT_FIELD3D_H
#define PLOT_FIELD3D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Field3d : public PrimitiveOf<Field3d, id_Field3d, P3List>, public LineColorScheme3d {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0;
    P3 anchor{0, 0, 0};
    P3 delta{1, 1, 1};
    long xMesh = 20;
    long yMesh = 20;
    long zMesh = 20;
    Mut::Token arrowLength;
    double lineWidth = 0.5;
    Mut::Token pointStyle;
    double pointSize = 1.0;
    bool pointsVisible = true;
};

}  // namespace PlotDom

#endif
