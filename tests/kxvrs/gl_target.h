// A hidden GL widget made current, drawing into its own square framebuffer
// object with a depth buffer, with an EngineGL ready on it.
#pragma once

#include "vrs/vrs_gl.h"

#include <QGLFramebufferObject>
#include <QGLWidget>
#include <QImage>
#include <QString>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>

namespace VRS {

// A hidden GL widget of the compatibility profile, made current.
inline std::unique_ptr<QGLWidget> currentGLWidget(bool depth = false) {
  QGLFormat fmt;
  fmt.setProfile(QGLFormat::CompatibilityProfile);
  if (depth) fmt.setDepth(true);
  auto widget = std::make_unique<QGLWidget>(fmt);
  widget->makeCurrent();
  return widget;
}

struct GLTarget {
  // With clear, the frame starts opaque black with a cleared depth buffer.
  GLTarget(int size, bool clear) {
    widget = currentGLWidget(true);
    fbo = std::make_unique<QGLFramebufferObject>(size, size, QGLFramebufferObject::Depth);
    fbo->bind();
    glViewport(0, 0, size, size);
    if (clear) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    engine = new EngineGL;
    engine->prepare();
  }
  ~GLTarget() {
    widget->makeCurrent();
    fbo->release();
    fbo.reset();
  }
  void use() {
    widget->makeCurrent();
    fbo->bind();
  }
  // RGB at window pixel (x, y), y upward.
  QRgb pixel(int x, int y) {
    unsigned char p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return qRgb(p[0], p[1], p[2]);
  }
  // Writes the frame as a PNG of that name into $KXVRS_PNG_DIR, if set.
  void save(const char* name) {
    if (const char* dir = getenv("KXVRS_PNG_DIR")) fbo->toImage().save(QString(dir) + "/" + name);
  }
  std::unique_ptr<QGLWidget> widget;
  std::unique_ptr<QGLFramebufferObject> fbo;
  SO<EngineGL> engine;
};

} // namespace VRS
