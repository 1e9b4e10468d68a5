// Shape materials that their owner can mark transparent, and the colour
// schemes that colour vertices by their position along a direction.
#pragma once

#include "vrs/vrs_gl.h"

namespace Graph3D {

class MShapeMaterialGL : public VRS::ShapeMaterialGL {
public:
    explicit MShapeMaterialGL(const VRS::Color& colour);
    const char* className() const override { return "MShapeMaterialGL"; }
    // Both materials share one attribute stack: a shape's current material
    // is whichever of the two was pushed last.
    std::type_index attributeClass() const override { return typeid(VRS::ShapeMaterialGL); }

    bool isTransparent() const override;
    // True as soon as one colour has alpha <= 0.99999; false for none.
    static bool checkTransparency(VRS::Iterator<VRS::Color>* colours);

    // Set by the owner: draw the shapes under this material blended.
    bool forcedTransparent = false;
};

class MColorBlend {
public:
    enum STYLE { Dichromatic = 0, Monochrome = 1, Rainbow = 2 };

    // One colour per point by its place along direction inside box; false
    // (and nothing written) when the two containers differ in size.
    static bool blendColors(VRS::Iterator<VRS::Vector>* points,
                            VRS::WritableIterator<VRS::Color>* colours, const VRS::Color& colour1,
                            const VRS::Color& colour2, const VRS::Bounds& box, STYLE style,
                            const VRS::Vector& direction);
};

}  // namespace Graph3D
