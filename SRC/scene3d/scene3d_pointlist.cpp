/*
 * Lookups shared by the primitive nodes: canvas resolution, colour scheme box and blend style.
 * They accept a missing canvas, frame, object or coordinate system and fall back to a default.
 */
#include "scene3d/scene3d_pointlist.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_object.h"

#include "plot/plot_tokens.h"

namespace Graph3D {

double mmToPixelSize(const MSceneCanvas* canvas, double mm)
{
    if (mm == 0)
        return 0;
    MGLCanvas* gl = canvas ? canvas->getGLCanvas() : nullptr;
    const int dpi = gl ? gl->getDpiX() : 96;
    // Millimetres to centimetres, to twips, to inches, to pixels; without a GL canvas the
    // resolution is taken as 96 dpi.
    return mm / 10 * MGLCanvas::twipsPerCm * dpi / MGLCanvas::twipsPerInch;
}

VRS::Bounds viewingBoxOf(const MImg3d* frame)
{
    MObject3d* object = frame ? frame->getObject3d() : nullptr;
    MCoordinateSystem3d* cs = object ? object->getCoordinateSystem() : nullptr;
    return cs ? cs->getViewingBox() : VRS::Bounds();
}

bool blendStyleOf(const Mut::Token& t, MColorBlend::STYLE& style)
{
    using PlotDom::getToken;
    if (t == getToken(PlotDom::id_Dichromatic))
        style = MColorBlend::Dichromatic;
    else if (t == getToken(PlotDom::id_Monochrome))
        style = MColorBlend::Monochrome;
    else if (t == getToken(PlotDom::id_Rainbow))
        style = MColorBlend::Rainbow;
    else
        return false;
    return true;
}

}  // namespace Graph3D
