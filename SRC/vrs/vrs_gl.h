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
    ShapeMaterialGL(const Color& diffuse = Color(0.8), const Color& specular = Color(0.0),
                    double shininess = 0.2, int component = 3, const Color& ambient = Color(0.2),
                    const Color& backDiffuse = Color(0.8), const Color& emission = Color(0.0),
                    bool perVertexColor = false);
    const char* className() const override { return "ShapeMaterialGL"; }
    // True when the diffuse colour is not opaque.
    virtual bool isTransparent() const { return diffuse_.a < 1.0; }
    void setPerVertexColor(bool on)
    {
        perVertex_ = on;
        modified();
    }
    bool perVertexColor() const { return perVertex_; }
    void setDiffuse(const Color& c)
    {
        diffuse_ = c;
        modified();
    }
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
        : width_(width),
          pattern_(pattern),
          factor_(factor)
    {}
    const char* className() const override { return "LineStyle"; }
    double width() const { return width_; }
    unsigned pattern() const { return pattern_; }
    int factor() const { return factor_; }
    // Width in pixels (at least 1 is drawn).
    void setPixelSize(double w)
    {
        width_ = w;
        modified();
    }
    double pixelSize() const { return width_; }
    void setPattern(unsigned p, int factor = 1)
    {
        pattern_ = p;
        factor_ = factor;
        modified();
    }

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
    explicit ColorBufferGL(int operations = 0, bool flatShading = false,
                           unsigned srcBlend = 1 /*GL_ONE*/, unsigned dstBlend = 0 /*GL_ZERO*/)
        : ops_(operations),
          flat_(flatShading),
          src_(srcBlend),
          dst_(dstBlend)
    {}
    const char* className() const override { return "ColorBufferGL"; }
    int operations() const { return ops_; }
    void enableOperation(int op)
    {
        ops_ |= op;
        modified();
    }
    void disableOperation(int op)
    {
        ops_ &= ~op;
        modified();
    }
    void setScissor(const Area& a)
    {
        scissor_ = a;
        hasScissor_ = true;
        modified();
    }
    void clearScissor()
    {
        hasScissor_ = false;
        modified();
    }
    bool hasScissor() const { return hasScissor_; }
    const Area& scissor() const { return scissor_; }
    void setClearColor(const Color& c)
    {
        clear_ = c;
        modified();
    }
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
    DepthBufferGL(int operations = 0, bool writing = true, bool testing = true,
                  unsigned compare = 0x0201 /*GL_LESS*/, double clearValue = 1.0,
                  double nearValue = 0.0, double farValue = 1.0)
        : ops_(operations),
          write_(writing),
          test_(testing),
          func_(compare),
          clear_(clearValue),
          near_(nearValue),
          far_(farValue)
    {}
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
    void setClearColor(const Color& c)
    {
        clear_ = c;
        ops_ |= ClearFrame;
        modified();
    }
    const Color& clearColor() const { return clear_; }
    void setCopyFromImage(Image* img)
    {
        image_ = img;
        modified();
    }
    Image* copyFromImage() const { return image_.get(); }
    void enableOperation(int op)
    {
        ops_ |= op;
        modified();
    }
    void disableOperation(int op)
    {
        ops_ &= ~op;
        modified();
    }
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

// Lighting model, given as flags: 1 lighting on, 2 local viewer,
// 4 two-sided lighting, 32 normals rescaled to unit length; the colour is
// the global ambient light.  Defaults: none of them, ambient 0.2.
class LightModelGL : public MonoAttribute {
public:
    enum { Lighting = 1, LocalViewer = 2, TwoSided = 4, NormalizeNormals = 32 };
    LightModelGL(int operations = 0, const Color& ambient = Color(0.2))
        : mode_(operations),
          ambient_(ambient)
    {}
    const char* className() const override { return "LightModelGL"; }
    int mode() const { return mode_; }
    int operations() const { return mode_; }
    void enableOperation(int op)
    {
        mode_ |= op;
        modified();
    }
    void disableOperation(int op)
    {
        mode_ &= ~op;
        modified();
    }
    const Color& ambient() const { return ambient_; }
    void setAmbient(const Color& c)
    {
        ambient_ = c;
        modified();
    }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    int mode_;
    Color ambient_;
};

// Point size in pixels and shape: smoothing 0 square, 2 round.  The model
// size and its flag are kept for callers that size points in the scene.
// Defaults: 1 pixel, square.
class PointStyle : public MonoAttribute {
public:
    PointStyle(double pixelSize = 1, double size = 5, bool useSize = false, int smoothing = 0)
        : pixel_(pixelSize),
          size_(size),
          useSize_(useSize),
          smooth_(smoothing)
    {}
    const char* className() const override { return "PointStyle"; }
    void setPixelSize(double p)
    {
        pixel_ = p;
        modified();
    }
    double pixelSize() const { return pixel_; }
    double size() const { return size_; }
    bool usesSize() const { return useSize_; }
    int smoothing() const { return smooth_; }
    void setSmoothing(int s)
    {
        smooth_ = s;
        modified();
    }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    double pixel_, size_;
    bool useSize_;
    int smooth_;
};

// Depth offset of polygons drawn as 1 lines, 2 filled faces or 3 points,
// so lines can show on faces; offset = factor x slope + units.
// Default: no offset.
class PolygonOffsetGL : public MonoAttribute {
public:
    enum { Lines = 1, Fill = 2, Points = 3 };
    PolygonOffsetGL(int primitiveType = Fill, double factor = 1, double units = 1)
        : type_(primitiveType),
          factor_(factor),
          units_(units)
    {}
    const char* className() const override { return "PolygonOffsetGL"; }
    int primitiveType() const { return type_; }
    double factor() const { return factor_; }
    double units() const { return units_; }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    int type_;
    double factor_, units_;
};

// The drawing colour of what follows (default white).
class ColorAttribute : public MonoAttribute {
public:
    explicit ColorAttribute(const Color& c = Color(1)) : color_(c) {}
    const char* className() const override { return "ColorAttribute"; }
    void setColor(const Color& c)
    {
        color_ = c;
        modified();
    }
    const Color& getColor() const { return color_; }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    Color color_;
};

// Tessellation of round shapes: segments around (x) and along (y).
// Without one, shapes use 24 x 16; values are kept within 3..1024 and 2..1024.
class ConstantDetail : public MonoAttribute {
public:
    ConstantDetail(int gridX = 24, int gridY = 16);
    const char* className() const override { return "ConstantDetail"; }
    int gridX() const { return x_; }
    int gridY() const { return y_; }
    void setDetail(int gridX, int gridY);
    // The detail in force on an engine.
    static void detailOf(const Engine* e, int& gridX, int& gridY);

private:
    int x_, y_;
};

// Keeps the half space a x + b y + c z + d >= 0 (in the coordinates it is
// pushed in) for the rest of its scene thing, on a GL clip plane of its
// own; the plane's previous enable state comes back when it is popped.
// With every plane taken nothing is clipped (and it is reported).
class ClipPlane : public Attribute {
public:
    ClipPlane(double a = 0, double b = 0, double c = 1, double d = 0) : n_(a, b, c), d_(d) {}
    ClipPlane(const Vector& normal, double d) : n_(normal), d_(d) {}
    const char* className() const override { return "ClipPlane"; }
    void setPlane(const Vector& normal, double d)
    {
        n_ = normal;
        d_ = d;
        modified();
    }
    const Vector& normal() const { return n_; }
    double distance() const { return d_; }
    void pushed(Engine* e) override;
    void popped(Engine* e) override;

private:
    Vector n_;
    double d_;
    struct Saved {
        int index;
        bool wasOn;
    };
    std::vector<Saved> saved_;
};

// Lights shine on what follows them in their scene thing while lighting
// is on.  Each push takes a GL light of its own; when the context has none
// left the light is not applied, and its pop then changes nothing.
// Colours are scaled by the intensities: ambient by the ambient one,
// diffuse and specular by the other.
class Light : public Attribute {
public:
    const char* className() const override { return "Light"; }
    void setAmbientColor(const Color& c)
    {
        ambient_ = c;
        modified();
    }
    void setDiffuseColor(const Color& c)
    {
        diffuse_ = c;
        modified();
    }
    void setSpecularColor(const Color& c)
    {
        specular_ = c;
        modified();
    }
    void setColor(const Color& c)
    {
        ambient_ = diffuse_ = specular_ = c;
        modified();
    }
    void setIntensity(double i)
    {
        intensity_ = i;
        modified();
    }
    void setAmbientIntensity(double i)
    {
        ambientIntensity_ = i;
        modified();
    }
    const Color& ambientColor() const { return ambient_; }
    const Color& diffuseColor() const { return diffuse_; }
    const Color& specularColor() const { return specular_; }
    double intensity() const { return intensity_; }
    double ambientIntensity() const { return ambientIntensity_; }
    void pushed(Engine* e) override;
    void popped(Engine* e) override;
    // The GL light index of the innermost push, -1 when not applied.
    int glIndex() const { return saved_.empty() ? -1 : saved_.back(); }

protected:
    Light(const Color& c, double intensity, double ambientIntensity)
        : ambient_(c),
          diffuse_(c),
          specular_(c),
          intensity_(intensity),
          ambientIntensity_(ambientIntensity)
    {}
    // Position (w = 0 for a direction) and spot settings of the GL light.
    virtual void place(unsigned light) const = 0;

private:
    Color ambient_, diffuse_, specular_;
    double intensity_, ambientIntensity_;
    std::vector<int> saved_;
};

// Light from everywhere: only its ambient part.
class AmbientLight : public Light {
public:
    explicit AmbientLight(const Color& c = Color(0.2), double intensity = 1)
        : Light(c, 0, intensity)
    {}
    const char* className() const override { return "AmbientLight"; }

protected:
    void place(unsigned light) const override;
};

// Parallel light travelling along its direction.
class DistantLight : public Light {
public:
    DistantLight(const Vector& direction = Vector(0, 0, -1), const Color& c = Color(1),
                 double intensity = 1, double ambientIntensity = 0)
        : Light(c, intensity, ambientIntensity),
          dir_(direction)
    {}
    const char* className() const override { return "DistantLight"; }
    void setDirection(const Vector& d)
    {
        dir_ = d;
        modified();
    }
    const Vector& direction() const { return dir_; }

protected:
    void place(unsigned light) const override;

private:
    Vector dir_;
};

// Light from a point, weakened with distance d by
// 1 / (constant + linear d + quadratic d^2).
class PointLight : public Light {
public:
    PointLight(const Vector& position = Vector(), const Color& c = Color(1), double intensity = 1,
               double ambientIntensity = 0, double constant = 1, double linear = 0,
               double quadratic = 0)
        : Light(c, intensity, ambientIntensity),
          pos_(position),
          att_{constant, linear, quadratic}
    {}
    const char* className() const override { return "PointLight"; }
    void setPosition(const Vector& p)
    {
        pos_ = p;
        modified();
    }
    const Vector& position() const { return pos_; }
    void setAttenuation(double constant, double linear, double quadratic);

protected:
    void place(unsigned light) const override;
    Vector pos_;
    double att_[3];
};

// A point light shining into a cone: half opening angle in degrees
// (0..90) and the exponent of its fall-off towards the rim (0..128).
class SpotLight : public PointLight {
public:
    SpotLight(const Vector& position = Vector(), const Vector& direction = Vector(0, 0, -1),
              const Color& c = Color(1), double angle = 45, double exponent = 0,
              double intensity = 1, double ambientIntensity = 0, double constant = 1,
              double linear = 0, double quadratic = 0)
        : PointLight(position, c, intensity, ambientIntensity, constant, linear, quadratic),
          dir_(direction),
          angle_(angle),
          exponent_(exponent)
    {}
    const char* className() const override { return "SpotLight"; }
    void setDirection(const Vector& d)
    {
        dir_ = d;
        modified();
    }
    const Vector& direction() const { return dir_; }
    void setSpotAngle(double degrees)
    {
        angle_ = degrees;
        modified();
    }
    double spotAngle() const { return angle_; }
    double exponent() const { return exponent_; }

protected:
    void place(unsigned light) const override;

private:
    Vector dir_;
    double angle_, exponent_;
};

// Background colour: clears the colour buffer when pushed.
class Background : public MonoAttribute {
public:
    explicit Background(const Color& c = Color(0, 0, 0, 1)) : color_(c) {}
    const char* className() const override { return "Background"; }
    const Color& getColor() const { return color_; }
    void setColor(const Color& c)
    {
        color_ = c;
        modified();
    }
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

}  // namespace VRS
