// Output sizes of 3D primitives: lengths given in millimetres drawn in
// pixels of the canvas.
#pragma once

namespace Graph3D {

class MSceneCanvas;

// Pixels of mm millimetres at the canvas's horizontal resolution (96 dots
// per inch without a canvas); exactly 0 stays 0.
double outputPixels(double mm, const MSceneCanvas* canvas);

}  // namespace Graph3D
