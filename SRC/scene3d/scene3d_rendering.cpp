/*
 * Draws a scene's shapes in one or two passes, sorting them by transparency as they arrive.
 * Between start and stop, the caller repeats needsPass, preparePass, eval for the shapes,
 * finishPass and nextPass. Pass 0 draws the opaque shapes and counts the transparent ones, and
 * pass 1 blends those in if there were any. With opaqueOnly set, pass 0 draws everything and no
 * other follows.
 */
#include "scene3d_rendering.h"

#include "scene3d_material.h"

#include <GL/gl.h>

namespace Graph3D {

MSceneSynthesizerGL::MSceneSynthesizerGL()
    : transparentDepth(new VRS::DepthBufferGL(14, false, true, GL_LEQUAL, 1.0, 0.0, 1.0)),
      opaqueDepth(new VRS::DepthBufferGL(15, true, true, GL_LEQUAL, 1.0, 0.0, 1.0))
{}

bool MSceneSynthesizerGL::checkStarted() const
{
    if (!started)
        VRS_REPORT("engine not started", "started_");
    return started;
}

void MSceneSynthesizerGL::start(VRS::Engine* e)
{
    if (!e)
        VRS_REPORT("no engine", "engine");
    if (started)
        VRS_REPORT("engine already started", "!started_");
    started = true;
    // The mode and the transparent count are not reset here: preparePass does that when it sees
    // pass 0.
    pass = 0;
}

void MSceneSynthesizerGL::stop(VRS::Engine*)
{
    checkStarted();
    started = false;
}

bool MSceneSynthesizerGL::preparePass(VRS::Engine* e)
{
    if (!e)
        VRS_REPORT("no engine", "engine");
    checkStarted();
    const bool gl = e && e->drawsGL();
    if (pass == 0) {
        if (auto* egl = dynamic_cast<VRS::EngineGL*>(e))
            egl->cleanUp();
        if (gl)
            glShadeModel(GL_SMOOTH);
        if (e)
            e->push(opaqueDepth);
        // A count left from an earlier drawing would make needsPass ask for a blending pass with
        // nothing to blend.
        transparentCount = 0;
        if (gl)
            glDisable(GL_BLEND);
        mode = opaqueOnly ? All : OpaqueOnly;
    } else if (pass == 1) {
        mode = TransparentOnly;
        if (e)
            e->push(transparentDepth);
        if (gl) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
    if (gl) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    return true;
}

bool MSceneSynthesizerGL::isTransparentShape(VRS::Engine* e)
{
    // Either source is enough: a style set to false does not turn a transparent material opaque.
    if (auto* m = dynamic_cast<MShapeMaterialGL*>(e->current<VRS::ShapeMaterialGL>()))
        if (m->isTransparent())
            return true;
    auto* style = e->current<MTransparentStyle>();
    return style && style->transparent;
}

void MSceneSynthesizerGL::eval(VRS::Engine* e, const VRS::Shape* shape)
{
    checkStarted();
    if (!e) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    if (!shape) {
        VRS_REPORT("no shape", "s");
        return;
    }
    if (mode == All) {
        if (e->drawsGL())
            shape->render(e);
        return;
    }
    const bool transparent = isTransparentShape(e);
    if (transparent)
        ++transparentCount;
    // In OpaqueOnly mode the inner comparison is false, so only opaque shapes match; in
    // TransparentOnly it is true, so only transparent ones do. The count above comes before the
    // drawsGL test, so an engine that draws no GL still learns whether a second pass is due.
    if (transparent == (mode == TransparentOnly) && e->drawsGL())
        shape->render(e);
}

void MSceneSynthesizerGL::finishPass(VRS::Engine* e)
{
    checkStarted();
    // Pops only what preparePass pushed, so misuse leaves the engine balanced.
    if (pass == 0) {
        if (e && e->current<VRS::DepthBufferGL>() == opaqueDepth)
            e->pop(opaqueDepth);
    } else if (pass == 1) {
        if (e && e->current<VRS::DepthBufferGL>() == transparentDepth)
            e->pop(transparentDepth);
        if (e && e->drawsGL())
            glDisable(GL_BLEND);
    }
}

bool MSceneSynthesizerGL::needsPass(VRS::Engine*) const
{
    // Outside start and stop no pass is due.
    if (!checkStarted())
        return false;
    if (pass == 0)
        return true;
    // With no transparent shapes, pass 0 gives true and pass 1 gives false, so the loop ends after
    // one pass.
    return pass == 1 && transparentCount > 0 && !opaqueOnly;
}

void MSceneSynthesizerGL::nextPass(VRS::Engine*)
{
    checkStarted();
    ++pass;
}

}  // namespace Graph3D
