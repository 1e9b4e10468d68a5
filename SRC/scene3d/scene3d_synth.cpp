/*
 * Prepares and closes the passes of a frame and, while a buffer is set, has GL record the frame as
 * floats instead of drawing it. start enters feedback mode, preparePass clears and pushes the
 * depth state, finishPass pops it and stop collects the result. The buffer must outlive the frame
 * and stay unchanged from start to stop, since GL writes into it and both ends test mFeedbackOn.
 */
#include "scene3d/scene3d_synth.h"

#include <GL/gl.h>

namespace Graph3D {

MSynthesizerGL::MSynthesizerGL(float* buffer, int size)
    : mDepthBuffer(new VRS::DepthBufferGL(
          VRS::DepthBufferGL::Test | VRS::DepthBufferGL::WriteMask | VRS::DepthBufferGL::Range,
          true, true, GL_LEQUAL, 1.0, 0.0, 1.0)),
      mFrameBuffer(new VRS::FrameBufferGL(7))
{
    setFeedbackBuffer(buffer, size);
}

void MSynthesizerGL::setFeedbackBuffer(float* buffer, int size)
{
    mFeedbackOn = buffer != nullptr;
    mBuffer = buffer;
    mBufferSize = buffer ? size : 0;
}

void MSynthesizerGL::serialize(VRS::Document& doc) const
{
    doc.write("byte", "1");
    Rendering::serialize(doc);
}

void MSynthesizerGL::start(VRS::Engine* e)
{
    // Read before the base call so that a repeated start leaves the GL mode of the running frame
    // alone.
    bool const wasStarted = isStarted();
    Rendering::start(e);
    if (!e || wasStarted)
        return;
    if (mFeedbackOn) {
        // GL needs the buffer before it enters feedback mode.
        glFeedbackBuffer(mBufferSize, GL_3D_COLOR, mBuffer);
        glRenderMode(GL_FEEDBACK);
    }
}

void MSynthesizerGL::stop(VRS::Engine* e)
{
    if (!isStarted()) {
        Rendering::stop(e);  // reports
        return;
    }
    Rendering::stop(e);
    if (mFeedbackOn)
        mRenderResult = glRenderMode(GL_RENDER);
}

bool MSynthesizerGL::preparePass(VRS::Engine* e)
{
    if (!Rendering::preparePass(e))
        return true;
    if (currentPass() == 0) {
        if (auto* gl = VRS::guardedCast<VRS::EngineGL>(e))
            gl->cleanUp();
        // When the scene supplies no frame buffer attribute, the own one is pushed and popped at
        // once, with the background's colour or else white.
        if (!e->current<VRS::FrameBufferGL>()) {
            VRS::Background const* bg = e->current<VRS::Background>();
            mFrameBuffer->setClearColor(bg ? bg->getColor() : VRS::Color(1, 1, 1, 1));
            e->push(mFrameBuffer.get());
            e->pop(mFrameBuffer.get());
        }
        glShadeModel(GL_SMOOTH);
        e->push(mDepthBuffer.get());
        mTransparentCount = 0;
        glDisable(GL_BLEND);
    }
    // The scene's cameras and transforms start from the identity; the
    // engine keeps its copy in step.
    e->setModelviewMatrix(VRS::Matrix());
    return true;
}

void MSynthesizerGL::finishPass(VRS::Engine* e)
{
    Rendering::finishPass(e);
    // Tests the same pass number as the push in preparePass.
    if (isStarted() && e && currentPass() == 0)
        e->pop(mDepthBuffer.get());
}

}  // namespace Graph3D
