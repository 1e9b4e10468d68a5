/*
 * Runs frames of one pass with its own pass counter, and records them in GL feedback mode while a
 * buffer is set. A frame goes start, needsPass, preparePass, eval per shape, finishPass, nextPass,
 * stop. Frame calls made outside start and stop are reported and dropped.
 */
#include "scene3d_synthesizer.h"

#include <GL/gl.h>

namespace Graph3D {

MSynthesizerGL::MSynthesizerGL(float* buffer, int size)
    : depth_(new VRS::DepthBufferGL(14, true, true, GL_LEQUAL, 1.0, 0.0, 1.0)),
      frame_(new VRS::FrameBufferGL(7)) {
    setFeedbackBuffer(buffer, size);
}

void MSynthesizerGL::setFeedbackBuffer(float* buffer, int size) {
    // A buffer without a positive size counts as none, and all three fields are then reset
    // together.
    feedback_ = buffer != nullptr && size > 0;
    buffer_ = feedback_ ? buffer : nullptr;
    size_ = feedback_ ? size : 0;
}

void MSynthesizerGL::start(VRS::Engine* e) {
    if (!e) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    // A second start is refused before GL is touched, so the running frame keeps its buffer and
    // mode.
    if (isStarted()) {
        VRS_REPORT("engine already started", "!started");
        return;
    }
    if (feedback_) {
        glFeedbackBuffer(size_, GL_3D_COLOR, buffer_);
        glRenderMode(GL_FEEDBACK);
    }
    VRS::Rendering::start(e);
    // Without this reset the next frame would still find 1 here from nextPass, and needsPass would
    // refuse its only pass.
    pass_ = 0;
}

bool MSynthesizerGL::preparePass(VRS::Engine* e) {
    if (!isStarted()) {
        VRS_REPORT("engine not started", "started");
        return false;
    }
    if (pass_ == 0) {
        if (auto* gl = VRS::guardedCast<VRS::EngineGL>(e)) gl->cleanUp();
        if (!e->current<VRS::FrameBufferGL>()) {
            VRS::Color clear(1, 1, 1, 1);
            if (auto* bg = e->current<VRS::Background>()) clear = bg->getColor();
            frame_->setClearColor(clear);
            e->push(frame_);
            e->pop(frame_);
        }
        glShadeModel(GL_SMOOTH);
        // Stays pushed for the whole pass; finishPass pops it.
        e->push(depth_);
        transparent_ = 0;
        glDisable(GL_BLEND);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return true;
}

void MSynthesizerGL::eval(VRS::Engine* e, const VRS::Shape* shape) {
    if (!isStarted()) {
        VRS_REPORT("engine not started", "started");
        return;
    }
    if (!e) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    if (!shape) {
        VRS_REPORT("no shape", "shape");
        return;
    }
    if (e->drawsGL()) shape->render(e);
}

void MSynthesizerGL::finishPass(VRS::Engine* e) {
    if (!isStarted()) {
        VRS_REPORT("engine not started", "started");
        return;
    }
    // Must run before nextPass: once pass_ is 1 the depth state would stay pushed.
    if (pass_ == 0 && e) e->pop(depth_);
}

bool MSynthesizerGL::needsPass(VRS::Engine*) const {
    if (!isStarted()) {
        VRS_REPORT("engine not started", "started");
        return false;
    }
    return pass_ == 0;
}

void MSynthesizerGL::nextPass(VRS::Engine*) {
    if (!isStarted()) {
        VRS_REPORT("engine not started", "started");
        return;
    }
    ++pass_;
}

void MSynthesizerGL::stop(VRS::Engine* e) {
    if (!isStarted()) {
        VRS_REPORT("engine not started", "started");
        return;
    }
    VRS::Rendering::stop(e);
    // Leaving feedback mode is what makes GL return the count, so the result belongs to a frame
    // only after its stop.
    if (feedback_) result_ = glRenderMode(GL_RENDER);
}

}  // namespace Graph3D
