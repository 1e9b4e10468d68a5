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
    virtual bool isTransparent() const { return mDiffuse.a < 1.0; }
    void setPerVertexColor(bool on) { setField(mPerVertex, on); }
    bool perVertexColor() const { return mPerVertex; }
    void setDiffuse(const Color& c) { setField(mDiffuse, c); }
    const Color& diffuse() const { return mDiffuse; }
    const Color& specular() const { return mSpecular; }
    const Color& ambient() const { return mAmbient; }
    const Color& backDiffuse() const { return mBack; }
    const Color& emission() const { return mEmission; }
    double shininess() const { return mShininess; }
    int component() const { return mComponent; }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    Color mDiffuse, mSpecular;
    double mShininess;
    int mComponent;
    Color mAmbient, mBack, mEmission;
    bool mPerVertex;
};

// Polygon drawing of front and back faces; default filled, no culling.
class FaceStyle : public MonoAttribute {
public:
    enum Mode { Filled = 0, Lines = 1, Points = 2, Culled = 3 };
    FaceStyle(int front = Filled, int back = Filled) : mFront(front), mBack(back) {}
    const char* className() const override { return "FaceStyle"; }
    int front() const { return mFront; }
    int back() const { return mBack; }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    int mFront, mBack;
};

// Line width in pixels and stipple pattern (0xFFFF solid); default 1, solid.
class LineStyle : public MonoAttribute {
public:
    LineStyle(double width = 1, unsigned pattern = 0xFFFF, int factor = 1)
        : mWidth(width),
          mPattern(pattern),
          mFactor(factor)
    {}
    const char* className() const override { return "LineStyle"; }
    double width() const { return mWidth; }
    unsigned pattern() const { return mPattern; }
    int factor() const { return mFactor; }
    // Width in pixels (at least 1 is drawn).
    void setPixelSize(double w) { setField(mWidth, w); }
    double pixelSize() const { return mWidth; }
    void setPattern(unsigned p, int factor = 1)
    {
        mPattern = p;
        mFactor = factor;
        modified();
    }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    double mWidth;
    unsigned mPattern;
    int mFactor;
};

// A GL attribute whose work is a set of operation flags its owner may
// switch on and off.
class OperationsGL : public MonoAttribute {
public:
    int operations() const { return mOps; }
    void enableOperation(int op)
    {
        mOps |= op;
        modified();
    }
    void disableOperation(int op)
    {
        mOps &= ~op;
        modified();
    }

protected:
    explicit OperationsGL(int operations) : mOps(operations) {}

    int mOps;
};

// Colour buffer operations, given as flags: 4 shade model (flat or
// smooth), 16 blend function, 64 clear (inside the scissor area when one
// is set), 512 blending on.  Defaults: smooth, blend off, GL_ONE/GL_ZERO.
class ColorBufferGL : public OperationsGL {
public:
    enum { ShadeModel = 4, BlendFunction = 16, Clear = 64, Blending = 512 };
    explicit ColorBufferGL(int operations = 0, bool flatShading = false,
                           unsigned srcBlend = 1 /*GL_ONE*/, unsigned dstBlend = 0 /*GL_ZERO*/)
        : OperationsGL(operations),
          mFlat(flatShading),
          mSrc(srcBlend),
          mDst(dstBlend)
    {}
    const char* className() const override { return "ColorBufferGL"; }
    void setScissor(const Area& a)
    {
        mScissor = a;
        mHasScissor = true;
        modified();
    }
    void clearScissor() { setField(mHasScissor, false); }
    bool hasScissor() const { return mHasScissor; }
    const Area& scissor() const { return mScissor; }
    void setClearColor(const Color& c) { setField(mClear, c); }
    const Color& clearColor() const { return mClear; }
    // Flat or smooth shading; switching it makes the buffer set the shade model.
    void setFlatShading(bool flat)
    {
        mFlat = flat;
        mOps |= ShadeModel;
        modified();
    }
    bool flatShading() const { return mFlat; }
    void pushed(Engine* e) override;
    // Smooth shading comes back when the previous buffer leaves the shade
    // model alone.
    void popped(Engine* e) override;

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    bool mFlat;
    unsigned mSrc, mDst;
    Area mScissor;
    bool mHasScissor = false;
    Color mClear{0, 0, 0, 0};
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
        : mOps(operations),
          mWrite(writing),
          mTest(testing),
          mFunc(compare),
          mClear(clearValue),
          mNear(nearValue),
          mFar(farValue)
    {}
    const char* className() const override { return "DepthBufferGL"; }
    int operations() const { return mOps; }
    bool writing() const { return mWrite; }
    bool testing() const { return mTest; }
    unsigned compare() const { return mFunc; }
    void pushed(Engine* e) override;

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    int mOps;
    bool mWrite, mTest;
    unsigned mFunc;
    double mClear, mNear, mFar;
};

// Pixels: layers per pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA)
// and bytes per component (1).  Rows run bottom up as OpenGL reads them.
class Image : public SharedObj {
public:
    Image(int layers = 4, int dataType = 1) : mLayers(layers), mType(dataType) {}
    const char* className() const override { return "Image"; }
    int numberOfLayers() const { return mLayers; }
    int dataType() const { return mType; }
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const unsigned char* pixelComponents(int x, int y, int layer) const = 0;
    virtual const unsigned char* lineComponents(int y) const = 0;

private:
    int mLayers, mType;
};

// Frame buffer operations, given as flags: 1 clear colour and depth with
// the clear colour (set by setClearColor), 256 copy the image to the
// viewport's origin.  Both happen when the attribute is pushed.
class FrameBufferGL : public OperationsGL {
public:
    enum { ClearFrame = 1, CopyFromImage = 256 };
    explicit FrameBufferGL(int operations = 0) : OperationsGL(operations) {}
    const char* className() const override { return "FrameBufferGL"; }
    void setClearColor(const Color& c)
    {
        mClear = c;
        mOps |= ClearFrame;
        modified();
    }
    const Color& clearColor() const { return mClear; }
    void setCopyFromImage(Image* img) { setField(mImage, img); }
    Image* copyFromImage() const { return mImage.get(); }
    // Its operations happen once, when pushed.
    void popped(Engine*) override {}

protected:
    void apply(Engine* e) override;

private:
    Color mClear{0, 0, 0, 1};
    SO<Image> mImage;
};

// Lighting model, given as flags: 1 lighting on, 2 local viewer,
// 4 two-sided lighting, 32 normals rescaled to unit length; the colour is
// the global ambient light.  Defaults: none of them, ambient 0.2.
class LightModelGL : public OperationsGL {
public:
    enum { Lighting = 1, LocalViewer = 2, TwoSided = 4, NormalizeNormals = 32 };
    LightModelGL(int operations = 0, const Color& ambient = Color(0.2))
        : OperationsGL(operations),
          mAmbient(ambient)
    {}
    const char* className() const override { return "LightModelGL"; }
    const Color& ambient() const { return mAmbient; }
    void setAmbient(const Color& c) { setField(mAmbient, c); }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    Color mAmbient;
};

// Point size in pixels and shape: smoothing 0 square, 2 round.  The model
// size and its flag are kept for callers that size points in the scene.
// Defaults: 1 pixel, square.
class PointStyle : public MonoAttribute {
public:
    PointStyle(double pixelSize = 1, double size = 5, bool useSize = false, int smoothing = 0)
        : mPixel(pixelSize),
          mSize(size),
          mUseSize(useSize),
          mSmooth(smoothing)
    {}
    const char* className() const override { return "PointStyle"; }
    void setPixelSize(double p) { setField(mPixel, p); }
    double pixelSize() const { return mPixel; }
    double size() const { return mSize; }
    bool usesSize() const { return mUseSize; }
    int smoothing() const { return mSmooth; }
    void setSmoothing(int s) { setField(mSmooth, s); }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    double mPixel, mSize;
    bool mUseSize;
    int mSmooth;
};

// Depth offset of polygons drawn as 1 lines, 2 filled faces or 3 points,
// so lines can show on faces; offset = factor x slope + units.
// Default: no offset.
class PolygonOffsetGL : public MonoAttribute {
public:
    enum { Lines = 1, Fill = 2, Points = 3 };
    PolygonOffsetGL(int primitiveType = Fill, double factor = 1, double units = 1)
        : mType(primitiveType),
          mFactor(factor),
          mUnits(units)
    {}
    const char* className() const override { return "PolygonOffsetGL"; }
    int primitiveType() const { return mType; }
    double factor() const { return mFactor; }
    double units() const { return mUnits; }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    int mType;
    double mFactor, mUnits;
};

// The drawing colour of what follows (default white).
class ColorAttribute : public MonoAttribute {
public:
    explicit ColorAttribute(const Color& c = Color(1)) : mColor(c) {}
    const char* className() const override { return "ColorAttribute"; }
    void setColor(const Color& c) { setField(mColor, c); }
    const Color& getColor() const { return mColor; }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    Color mColor;
};

// Tessellation of round shapes: segments around (x) and along (y).
// Without one, shapes use 24 x 16; values are kept within 3..1024 and 2..1024.
class ConstantDetail : public MonoAttribute {
public:
    ConstantDetail(int gridX = 24, int gridY = 16);
    const char* className() const override { return "ConstantDetail"; }
    int gridX() const { return mX; }
    int gridY() const { return mY; }
    void setDetail(int gridX, int gridY);
    // The detail in force on an engine.
    static void detailOf(const Engine* e, int& gridX, int& gridY);

private:
    int mX, mY;
};

// Keeps the half space a x + b y + c z + d >= 0 (in the coordinates it is
// pushed in) for the rest of its scene thing, on a GL clip plane of its
// own; the plane's previous enable state comes back when it is popped.
// With every plane taken nothing is clipped (and it is reported).
class ClipPlane : public Attribute {
public:
    ClipPlane(double a = 0, double b = 0, double c = 1, double d = 0) : mN(a, b, c), mD(d) {}
    ClipPlane(const Vector& normal, double d) : mN(normal), mD(d) {}
    const char* className() const override { return "ClipPlane"; }
    void setPlane(const Vector& normal, double d)
    {
        mN = normal;
        mD = d;
        modified();
    }
    const Vector& normal() const { return mN; }
    double distance() const { return mD; }
    void pushed(Engine* e) override;
    void popped(Engine* e) override;

private:
    Vector mN;
    double mD;
    struct Saved {
        int index;
        bool wasOn;
    };
    std::vector<Saved> mSaved;
};

// Lights shine on what follows them in their scene thing while lighting
// is on.  Each push takes a GL light of its own; when the context has none
// left the light is not applied, and its pop then changes nothing.
// Colours are scaled by the intensities: ambient by the ambient one,
// diffuse and specular by the other.
class Light : public Attribute {
public:
    const char* className() const override { return "Light"; }
    void setAmbientColor(const Color& c) { setField(mAmbient, c); }
    void setDiffuseColor(const Color& c) { setField(mDiffuse, c); }
    void setSpecularColor(const Color& c) { setField(mSpecular, c); }
    void setColor(const Color& c)
    {
        mAmbient = mDiffuse = mSpecular = c;
        modified();
    }
    void setIntensity(double i) { setField(mIntensity, i); }
    void setAmbientIntensity(double i) { setField(mAmbientIntensity, i); }
    const Color& ambientColor() const { return mAmbient; }
    const Color& diffuseColor() const { return mDiffuse; }
    const Color& specularColor() const { return mSpecular; }
    double intensity() const { return mIntensity; }
    double ambientIntensity() const { return mAmbientIntensity; }
    void pushed(Engine* e) override;
    void popped(Engine* e) override;
    // The GL light index of the innermost push, -1 when not applied.
    int glIndex() const { return mSaved.empty() ? -1 : mSaved.back(); }

protected:
    Light(const Color& c, double intensity, double ambientIntensity)
        : mAmbient(c),
          mDiffuse(c),
          mSpecular(c),
          mIntensity(intensity),
          mAmbientIntensity(ambientIntensity)
    {}
    // Position (w = 0 for a direction) and spot settings of the GL light.
    virtual void place(unsigned light) const = 0;

private:
    Color mAmbient, mDiffuse, mSpecular;
    double mIntensity, mAmbientIntensity;
    std::vector<int> mSaved;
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
          mDir(direction)
    {}
    const char* className() const override { return "DistantLight"; }
    void setDirection(const Vector& d) { setField(mDir, d); }
    const Vector& direction() const { return mDir; }

protected:
    void place(unsigned light) const override;

private:
    Vector mDir;
};

// Light from a point, weakened with distance d by
// 1 / (constant + linear d + quadratic d^2).
class PointLight : public Light {
public:
    PointLight(const Vector& position = Vector(), const Color& c = Color(1), double intensity = 1,
               double ambientIntensity = 0, double constant = 1, double linear = 0,
               double quadratic = 0)
        : Light(c, intensity, ambientIntensity),
          mPos(position),
          mAtt{constant, linear, quadratic}
    {}
    const char* className() const override { return "PointLight"; }
    void setPosition(const Vector& p) { setField(mPos, p); }
    const Vector& position() const { return mPos; }
    void setAttenuation(double constant, double linear, double quadratic);

protected:
    void place(unsigned light) const override;
    Vector mPos;
    double mAtt[3];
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
          mDir(direction),
          mAngle(angle),
          mExponent(exponent)
    {}
    const char* className() const override { return "SpotLight"; }
    void setDirection(const Vector& d) { setField(mDir, d); }
    const Vector& direction() const { return mDir; }
    void setSpotAngle(double degrees) { setField(mAngle, degrees); }
    double spotAngle() const { return mAngle; }
    double exponent() const { return mExponent; }

protected:
    void place(unsigned light) const override;

private:
    Vector mDir;
    double mAngle, mExponent;
};

// Background colour: clears the colour buffer when pushed.
class Background : public MonoAttribute {
public:
    explicit Background(const Color& c = Color(0, 0, 0, 1)) : mColor(c) {}
    const char* className() const override { return "Background"; }
    const Color& getColor() const { return mColor; }
    void setColor(const Color& c) { setField(mColor, c); }
    void popped(Engine*) override {}

protected:
    void apply(Engine* e) override;

private:
    Color mColor;
};

// Emits its token into the feedback buffer as a pass-through value; the
// token is a marker id (below 2^24, exact as a float).
class PassThroughGL : public Attribute {
public:
    explicit PassThroughGL(uint32_t token = 0) { setToken(token); }
    const char* className() const override { return "PassThroughGL"; }
    void setToken(uint32_t t);
    uint32_t token() const { return mToken; }
    void pushed(Engine* e) override;

private:
    uint32_t mToken = 0;
};

// A software driver keeps the setup of every primitive and every draw it
// is sent (a draw's state some kilobytes, covered or not) until it
// rasterizes them; a dense grid or a scene of many small shapes sent in one
// go queues hundreds of MB, which the heap takes from the kernel and hands
// back over and over.  After every so many primitives the batch is fenced
// and sent, and the batch before it waited for, so that no more than two
// are queued and their memory is reused while drawing goes on beside the
// sending.  Without fences each batch is waited for in full.  Needs the
// context it counts for to be current until it is destroyed.
class QueuedDraws {
public:
    explicit QueuedDraws(std::size_t limit) : mLimit(limit) {}
    QueuedDraws(const QueuedDraws&) = delete;
    QueuedDraws& operator=(const QueuedDraws&) = delete;
    ~QueuedDraws();
    void add(std::size_t n);

private:
    std::size_t mLimit, mSent = 0;
    int mFences = -1;  // asked of the context at the first batch
    void* mPending = nullptr;
};

}  // namespace VRS
