// OpenGL attributes and images.  Each attribute puts its settings in
// force when pushed and, when popped, those of the previous attribute of
// its class or the defaults listed with it.
#pragma once

#include "vrs_scene.h"

namespace VRS {

// Surface material.  Shininess is a fraction of the largest exponent
// (128); the component code says which material colours follow per-vertex
// colours while per-vertex colour is on: 1 ambient, 2 diffuse, 3 both.
class ShapeMaterialGL : public MonoAttribute {
public:
  ShapeMaterialGL(const Color& diffuse = Color(0.8), const Color& specular = Color(0.0), double shininess = 0.2,
                  int component = 3, const Color& ambient = Color(0.2), const Color& backDiffuse = Color(0.8),
                  const Color& emission = Color(0.0), bool perVertexColor = false);
  const char* className() const override { return "ShapeMaterialGL"; }
  // True when the diffuse colour is not opaque.
  virtual bool isTransparent() const { return diffuse_.a < 1.0; }
  void setPerVertexColor(bool on) { perVertex_ = on; modified(); }
  bool perVertexColor() const { return perVertex_; }
  void setDiffuse(const Color& c) { diffuse_ = c; modified(); }
  const Color& diffuse() const { return diffuse_; }
  const Color& specular() const { return specular_; }
  const Color& ambient() const { return ambient_; }
  const Color& backDiffuse() const { return back_; }
  const Color& emission() const { return emission_; }
  double shininess() const { return shininess_; }
  int component() const { return component_; }
protected:
  void apply(Engine* e) override;
  void applyDefault(Engine* e) override;
private:
  Color diffuse_, specular_;
  double shininess_;
  int component_;
  Color ambient_, back_, emission_;
  bool perVertex_;
};

// Polygon drawing of front and back faces; default filled, no culling.
class FaceStyle : public MonoAttribute {
public:
  enum Mode { Filled = 0, Lines = 1, Points = 2, Culled = 3 };
  FaceStyle(int front = Filled, int back = Filled) : front_(front), back_(back) {}
  const char* className() const override { return "FaceStyle"; }
  int front() const { return front_; }
  int back() const { return back_; }
protected:
  void apply(Engine* e) override;
  void applyDefault(Engine* e) override;
private:
  int front_, back_;
};

// Line width in pixels and stipple pattern (0xFFFF solid); default 1, solid.
class LineStyle : public MonoAttribute {
public:
  LineStyle(double width = 1, unsigned pattern = 0xFFFF, int factor = 1)
      : width_(width), pattern_(pattern), factor_(factor) {}
  const char* className() const override { return "LineStyle"; }
  double width() const { return width_; }
  unsigned pattern() const { return pattern_; }
protected:
  void apply(Engine* e) override;
  void applyDefault(Engine* e) override;
private:
  double width_;
  unsigned pattern_;
  int factor_;
};

// Colour buffer operations, given as flags: 4 shade model (flat or
// smooth), 16 blend function, 64 clear (inside the scissor area when one
// is set), 512 blending on.  Defaults: smooth, blend off, GL_ONE/GL_ZERO.
class ColorBufferGL : public MonoAttribute {
public:
  enum { ShadeModel = 4, BlendFunction = 16, Clear = 64, Blending = 512 };
  explicit ColorBufferGL(int operations = 0, bool flatShading = false, unsigned srcBlend = 1 /*GL_ONE*/,
                         unsigned dstBlend = 0 /*GL_ZERO*/)
      : ops_(operations), flat_(flatShading), src_(srcBlend), dst_(dstBlend) {}
  const char* className() const override { return "ColorBufferGL"; }
  int operations() const { return ops_; }
  void enableOperation(int op) { ops_ |= op; modified(); }
  void disableOperation(int op) { ops_ &= ~op; modified(); }
  void setScissor(const Area& a) { scissor_ = a; hasScissor_ = true; modified(); }
  void clearScissor() { hasScissor_ = false; modified(); }
  bool hasScissor() const { return hasScissor_; }
  const Area& scissor() const { return scissor_; }
  void setClearColor(const Color& c) { clear_ = c; modified(); }
  const Color& clearColor() const { return clear_; }
  void pushed(Engine* e) override;
protected:
  void apply(Engine* e) override;
  void applyDefault(Engine* e) override;
private:
  int ops_;
  bool flat_;
  unsigned src_, dst_;
  Area scissor_;
  bool hasScissor_ = false;
  Color clear_{0, 0, 0, 0};
};

// Depth buffer operations, given as flags: 1 clear (to the clear value),
// 2 depth test on or off and its comparison, 4 depth writing on or off,
// 8 depth range.  Defaults: test off, GL_LESS, writing on, range 0..1.
class DepthBufferGL : public MonoAttribute {
public:
  enum { ClearDepth = 1, Test = 2, WriteMask = 4, Range = 8 };
  DepthBufferGL(int operations = 0, bool writing = true, bool testing = true, unsigned compare = 0x0201 /*GL_LESS*/,
                double clearValue = 1.0, double nearValue = 0.0, double farValue = 1.0)
      : ops_(operations), write_(writing), test_(testing), func_(compare), clear_(clearValue), near_(nearValue),
        far_(farValue) {}
  const char* className() const override { return "DepthBufferGL"; }
  int operations() const { return ops_; }
  bool writing() const { return write_; }
  bool testing() const { return test_; }
  unsigned compare() const { return func_; }
  void pushed(Engine* e) override;
protected:
  void apply(Engine* e) override;
  void applyDefault(Engine* e) override;
private:
  int ops_;
  bool write_, test_;
  unsigned func_;
  double clear_, near_, far_;
};

// Pixels: layers per pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA)
// and bytes per component (1).  Rows run bottom up as OpenGL reads them.
class Image : public SharedObj {
public:
  Image(int layers = 4, int dataType = 1) : layers_(layers), type_(dataType) {}
  const char* className() const override { return "Image"; }
  int numberOfLayers() const { return layers_; }
  int dataType() const { return type_; }
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual const unsigned char* pixelComponents(int x, int y, int layer) const = 0;
  virtual const unsigned char* lineComponents(int y) const = 0;
private:
  int layers_, type_;
};

// Frame buffer operations, given as flags: 1 clear colour and depth with
// the clear colour (set by setClearColor), 256 copy the image to the
// viewport's origin.  Both happen when the attribute is pushed.
class FrameBufferGL : public MonoAttribute {
public:
  enum { ClearFrame = 1, CopyFromImage = 256 };
  explicit FrameBufferGL(int operations = 0) : ops_(operations) {}
  const char* className() const override { return "FrameBufferGL"; }
  void setClearColor(const Color& c) { clear_ = c; ops_ |= ClearFrame; modified(); }
  const Color& clearColor() const { return clear_; }
  void setCopyFromImage(Image* img) { image_ = img; modified(); }
  Image* copyFromImage() const { return image_.get(); }
  void enableOperation(int op) { ops_ |= op; modified(); }
  void disableOperation(int op) { ops_ &= ~op; modified(); }
  int operations() const { return ops_; }
  // Its operations happen once, when pushed.
  void popped(Engine*) override {}
protected:
  void apply(Engine* e) override;
private:
  int ops_;
  Color clear_{0, 0, 0, 1};
  SO<Image> image_;
};

// Lighting model: flags 1 local viewer, 2 two-sided lighting; the colour
// is the global ambient light.  Defaults: neither, ambient 0.2.
class LightModelGL : public MonoAttribute {
public:
  LightModelGL(int mode = 0, const Color& ambient = Color(0.2)) : mode_(mode), ambient_(ambient) {}
  const char* className() const override { return "LightModelGL"; }
  int mode() const { return mode_; }
  const Color& ambient() const { return ambient_; }
protected:
  void apply(Engine* e) override;
  void applyDefault(Engine* e) override;
private:
  int mode_;
  Color ambient_;
};

// Background colour: clears the colour buffer when pushed.
class Background : public MonoAttribute {
public:
  explicit Background(const Color& c = Color(0, 0, 0, 1)) : color_(c) {}
  const char* className() const override { return "Background"; }
  const Color& getColor() const { return color_; }
  void setColor(const Color& c) { color_ = c; modified(); }
  void popped(Engine*) override {}
protected:
  void apply(Engine* e) override;
private:
  Color color_;
};

// Emits its token into the feedback buffer as a pass-through value; the
// token is a marker id (below 2^24, exact as a float).
class PassThroughGL : public Attribute {
public:
  explicit PassThroughGL(uint32_t token = 0) { setToken(token); }
  const char* className() const override { return "PassThroughGL"; }
  void setToken(uint32_t t);
  uint32_t token() const { return token_; }
  void pushed(Engine* e) override;
private:
  uint32_t token_ = 0;
};

} // namespace VRS
