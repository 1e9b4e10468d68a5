// The renderer of one 3D scene: opaque shapes first with depth writing,
// then transparent ones blended over them without it.
#pragma once

#include "vrs/vrs_gl.h"

namespace Graph3D {

// Marks the shapes below it transparent.
class MTransparentStyle : public VRS::MonoAttribute {
public:
    explicit MTransparentStyle(bool transparent = false) : transparent(transparent) {}
    const char* className() const override { return "MTransparentStyle"; }
    bool transparent;
};

class MSceneSynthesizerGL : public VRS::Rendering {
public:
    MSceneSynthesizerGL();
    const char* className() const override { return "MSceneSynthesizerGL"; }

    // One opaque pass for every shape (vector export); cleared by each new
    // renderer, so it is set again after a rebuild.
    void renderOpaque(bool flag) { opaqueOnly = flag; }
    bool rendersOpaque() const { return opaqueOnly; }
    // Transparent shapes met during the first pass.
    int getTransparentCount() const { return transparentCount; }

    void start(VRS::Engine* e) override;
    void stop(VRS::Engine* e) override;
    bool preparePass(VRS::Engine* e) override;
    void finishPass(VRS::Engine* e) override;
    void nextPass(VRS::Engine* e) override;
    bool needsPass(VRS::Engine* e) const override;
    void eval(VRS::Engine* e, const VRS::Shape* shape) override;
    int currentPass() const override { return pass; }

private:
    bool checkStarted() const;
    // Whether the shape about to be drawn counts as transparent.
    static bool isTransparentShape(VRS::Engine* e);

    enum Mode { All = 0, OpaqueOnly = 1, TransparentOnly = 2 };
    int mode = All;
    int transparentCount = 0;
    bool started = false;
    int pass = 0;
    bool opaqueOnly = false;
    VRS::SO<VRS::DepthBufferGL> transparentDepth;
    VRS::SO<VRS::DepthBufferGL> opaqueDepth;
};

}  // namespace Graph3D
