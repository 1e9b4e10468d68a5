// The rendering attribute at the root of a 3D canvas: one pass per frame
// and, while a feedback buffer is set, the frame recorded in GL feedback
// mode (GL_3D_COLOR) for the vector export.
#ifndef KALIX_SCENE3D_SYNTH_H
#define KALIX_SCENE3D_SYNTH_H

#include "vrs/vrs_gl.h"
#include "vrs/vrs_scene.h"

namespace Graph3D {

class MSynthesizerGL : public VRS::Rendering {
public:
    explicit MSynthesizerGL(float* buffer = nullptr, int size = 0);
    const char* className() const override { return "MSynthesizerGL"; }

    // A null buffer switches feedback off.  The buffer is not owned.
    void setFeedbackBuffer(float* buffer, int size);
    bool feedbackOn() const { return mFeedbackOn; }
    // Floats written by the last feedback frame, negative on overflow.
    int getRenderResult() const { return mRenderResult; }

    void serialize(VRS::Document& doc) const override;
    bool isRegisteredForSerialization() const { return false; }

    void start(VRS::Engine* e) override;
    void stop(VRS::Engine* e) override;
    bool preparePass(VRS::Engine* e) override;
    void finishPass(VRS::Engine* e) override;

private:
    int mPassFilter = 0;  // every shape
    int mTransparentCount = 0;
    VRS::SO<VRS::DepthBufferGL> mDepthBuffer;
    VRS::SO<VRS::FrameBufferGL> mFrameBuffer;
    bool mFeedbackOn = false;
    float* mBuffer = nullptr;
    int mBufferSize = 0;
    int mRenderResult = 0;
};

}  // namespace Graph3D

#endif
