/*
 * Works out, before each drawing, the two ends of a line in scaled axis coordinates, stretching
 * unbounded lines far past their points, and for a tubular line fits the tube to the current view.
 */
#include "scene3d/scene3d_line3d.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_tube.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_line3d.h"
#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph3D {

using PlotDom::getToken;

MLine3d::MLine3d(MImg3d* frame, PlotDom::Line3d* e, bool cache)
    : MSegment3d(frame, "MLineThing", cache)
{
    if (e)
        parseElement(e);
}

void MLine3d::preEvaluate(VRS::Engine* engine)
{
    if (!engine || !element)
        return;
    const VRS::Vector s = axisScales(img3d);
    const MScaledView view(engine, s);
    VRS::Vector f = toVector(element->from), t = toVector(element->to);
    const Mut::Token extension = element->extension;
    if (f != t && extension && extension != getToken(PlotDom::id_Finite)) {
        // The reach is ten box diagonals times the distance between the points: from (0,0,0) to
        // (1,0,0) with diagonal 2, t becomes (20,0,0).
        const VRS::Vector e = (t - f) * (10 * viewingBoxDiagonal(img3d));
        const VRS::Vector f0 = f;
        t = f0 + e;
        if (extension == getToken(PlotDom::id_Infinite))
            f = f0 - e;
    }
    const VRS::Vector from = scaled(f, s), to = scaled(t, s);
    // Negated so that a NaN length, like coinciding ends, leaves linePoints untouched.
    if (!((to - from).normalized().length() > 0))
        return;
    linePoints->set(0, from);
    linePoints->set(1, to);
    if (!element->tubular)
        return;
    fitTube(view, from, to, to);
}

void MLine3d::MovePoint(VRS::Vector& point, const VRS::Vector& anchor, double factor)
{
    point = anchor + (point - anchor) * factor;
}

}  // namespace Graph3D
