/*
 * Turns millimetres into pixels by way of centimetres, twips and inches.
 */
#include "scene3d/scene3d_outputsize.h"

#include "QT/mqt_glcanvas.h"
#include "scene3d/scene3d_canvas.h"

namespace Graph3D {

double outputPixels(double mm, const MSceneCanvas* canvas)
{
    if (mm == 0)
        return 0;
    MGLCanvas* gl = canvas ? canvas->getGLCanvas() : nullptr;
    // The 96 also serves a canvas without a GL canvas.
    const double dpi = gl ? gl->getDpiX() : 96;
    return mm / 10 * MGLCanvas::twipsPerCm * dpi / MGLCanvas::twipsPerInch;
}

}  // namespace Graph3D
