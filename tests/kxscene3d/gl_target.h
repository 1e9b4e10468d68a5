// A hidden GL widget made current, drawing into a square framebuffer object
// with a depth buffer, and an EngineGL ready on it; with identity matrices
// the scene's coordinates are the window's from -1 to 1.
#ifndef KXSCENE3D_GL_TARGET_H
#define KXSCENE3D_GL_TARGET_H

#include "vrs/vrs_gl.h"

#include <QGLFramebufferObject>
#include <QGLWidget>
#include <QImage>

#include <GL/gl.h>

#include <memory>

namespace Scene3dTest {

struct GLTarget {
    explicit GLTarget(int size = 100)
    {
        QGLFormat fmt;
        fmt.setProfile(QGLFormat::CompatibilityProfile);
        widget = std::make_unique<QGLWidget>(fmt);
        widget->makeCurrent();
        QGLFramebufferObjectFormat ff;
        ff.setAttachment(QGLFramebufferObject::Depth);
        fbo = std::make_unique<QGLFramebufferObject>(size, size, ff);
        fbo->bind();
        glViewport(0, 0, size, size);
        engine = new VRS::EngineGL;
        engine->prepare();
    }
    ~GLTarget()
    {
        widget->makeCurrent();
        fbo.reset();
    }
    // The frame of root drawn on white.
    QImage draw(VRS::SceneNode* root)
    {
        widget->makeCurrent();
        fbo->bind();
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        engine->evaluate(root);
        glFinish();
        return fbo->toImage();
    }
    std::unique_ptr<QGLWidget> widget;
    std::unique_ptr<QGLFramebufferObject> fbo;
    VRS::SO<VRS::EngineGL> engine;
};

} // namespace Scene3dTest

#endif
