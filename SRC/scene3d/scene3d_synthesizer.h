// The rendering technique at the root of every Qt canvas: one pass per
// frame, and OpenGL feedback mode around the frame while a buffer is set.
#pragma once

#include "vrs/vrs_gl.h"

namespace Graph3D {

class MSynthesizerGL : public VRS::Rendering {
public:
    explicit MSynthesizerGL(float* buffer = nullptr, int size = 0);
    const char* className() const override { return "MSynthesizerGL"; }

    // A null buffer switches feedback off.
    void setFeedbackBuffer(float* buffer, int size);
    bool feedbackOn() const { return feedback_; }
    // Floats the last feedback frame wrote, negative on overflow.
    int getRenderResult() const { return result_; }

    void start(VRS::Engine* e) override;
    void stop(VRS::Engine* e) override;
    bool preparePass(VRS::Engine* e) override;
    void finishPass(VRS::Engine* e) override;
    void nextPass(VRS::Engine* e) override;
    bool needsPass(VRS::Engine* e) const override;
    void eval(VRS::Engine* e, const VRS::Shape* shape) override;
    int currentPass() const override { return pass_; }

private:
    int pass_ = 0;
    int transparent_ = 0;
    VRS::SO<VRS::DepthBufferGL> depth_;
    VRS::SO<VRS::FrameBufferGL> frame_;
    bool feedback_ = false;
    float* buffer_ = nullptr;
    int size_ = 0;
    int result_ = 0;
};

}  // namespace Graph3D
