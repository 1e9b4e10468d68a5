/*
 * Turns scene attributes into fixed-function OpenGL state, which needs a current GL context
 * whenever the engine draws with GL. Many attributes share one pattern: apply() sets state from
 * the fields, applyDefault() puts a default back, and both do nothing for an engine that does not
 * draw with GL. Lights and clip planes instead take a numbered slot from the engine in pushed()
 * and remember it on a stack, from which popped() returns it, so pushes and pops must pair up.
 * QueuedDraws stands apart: it counts work sent to GL and waits at intervals, so that the program
 * does not run too far ahead of the GPU.
 */
#include "vrs_gl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace VRS {

namespace {
void setColor(GLenum face, GLenum what, const Color& c)
{
    GLfloat v[4] = {GLfloat(c.r), GLfloat(c.g), GLfloat(c.b), GLfloat(c.a)};
    glMaterialfv(face, what, v);
}
}  // namespace

ShapeMaterialGL::ShapeMaterialGL(const Color& diffuse, const Color& specular, double shininess,
                                 int component, const Color& ambient, const Color& backDiffuse,
                                 const Color& emission, bool perVertexColor)
    : mDiffuse(diffuse),
      mSpecular(specular),
      mShininess(shininess),
      mComponent(component),
      mAmbient(ambient),
      mBack(backDiffuse),
      mEmission(emission),
      mPerVertex(perVertexColor)
{}

void ShapeMaterialGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    setColor(GL_FRONT, GL_DIFFUSE, mDiffuse);
    setColor(GL_BACK, GL_DIFFUSE, mBack);
    setColor(GL_FRONT_AND_BACK, GL_SPECULAR, mSpecular);
    setColor(GL_FRONT_AND_BACK, GL_AMBIENT, mAmbient);
    setColor(GL_FRONT_AND_BACK, GL_EMISSION, mEmission);
    // Shininess is kept as 0 to 1 and stretched to GL's range of 0 to 128, so 0.25 gives 32. It is
    // clamped first because GL rejects values outside that range.
    double sh = mShininess < 0 ? 0 : mShininess > 1 ? 1 : mShininess;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, GLfloat(sh * 128));
    // Without lighting the diffuse colour is the drawing colour.
    glColor4d(mDiffuse.r, mDiffuse.g, mDiffuse.b, mDiffuse.a);
    if (mPerVertex) {
        GLenum mode = mComponent == 1   ? GL_AMBIENT
                      : mComponent == 2 ? GL_DIFFUSE
                                        : GL_AMBIENT_AND_DIFFUSE;
        // The mode is set before the enable, because GL copies the current colour into the tracked
        // material as soon as colour material is on. Component 1 tracks ambient, 2 diffuse, any
        // other value both.
        glColorMaterial(GL_FRONT_AND_BACK, mode);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
}

void ShapeMaterialGL::applyDefault(Engine* e)
{
    if (!e->drawsGL())
        return;
    ShapeMaterialGL defaults;
    defaults.apply(e);
    // apply() has left the default diffuse colour as the drawing colour; unlit drawing should
    // start from white.
    glColor4d(1, 1, 1, 1);
}

namespace {
GLenum polygonMode(int m)
{
    return m == FaceStyle::Lines ? GL_LINE : m == FaceStyle::Points ? GL_POINT : GL_FILL;
}
}  // namespace

void FaceStyle::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    glPolygonMode(GL_FRONT, polygonMode(mFront));
    glPolygonMode(GL_BACK, polygonMode(mBack));
    bool cf = mFront == Culled, cb = mBack == Culled;
    if (cf || cb) {
        // Culling both sides drops all polygons, while line and point primitives are still drawn.
        // For a culled side polygonMode() falls through to GL_FILL, which then has no visible
        // effect.
        glCullFace(cf && cb ? GL_FRONT_AND_BACK : cf ? GL_FRONT : GL_BACK);
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void FaceStyle::applyDefault(Engine* e)
{
    if (!e->drawsGL())
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
}

void LineStyle::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    glLineWidth(GLfloat(mWidth > 0 ? mWidth : 1));
    // Only the low 16 bits form the pattern. All ones is a solid line, so stippling is switched
    // off for it; the repeat factor is held to GL's range of 1 to 256.
    if ((mPattern & 0xFFFF) != 0xFFFF) {
        glLineStipple(mFactor < 1 ? 1 : mFactor > 256 ? 256 : mFactor, GLushort(mPattern));
        glEnable(GL_LINE_STIPPLE);
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
}

void LineStyle::applyDefault(Engine* e)
{
    if (!e->drawsGL())
        return;
    glLineWidth(1);
    glDisable(GL_LINE_STIPPLE);
}

void ColorBufferGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    // Only the parts named in mOps are touched; the others keep what was set before.
    if (mOps & ShadeModel)
        glShadeModel(mFlat ? GL_FLAT : GL_SMOOTH);
    if (mOps & BlendFunction)
        glBlendFunc(mSrc, mDst);
    if (mOps & Blending)
        glEnable(GL_BLEND);
}

void ColorBufferGL::applyDefault(Engine* e)
{
    if (!e->drawsGL())
        return;
    glShadeModel(GL_SMOOTH);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
}

void ColorBufferGL::popped(Engine* e)
{
    MonoAttribute::popped(e);
    auto* prev = dynamic_cast<ColorBufferGL*>(e->currentAttribute(attributeClass()));
    if (!prev || !e->drawsGL())
        return;  // the defaults are back already
    // The attribute now current does not set a shade model in its own apply(), so a flat one set
    // here would linger. Smooth is put back for it.
    if ((mOps & ShadeModel) && !(prev->mOps & ShadeModel))
        glShadeModel(GL_SMOOTH);
}

// The clear belongs to the push and not to apply(), so applying the state again leaves the pixels
// alone.
void ColorBufferGL::pushed(Engine* e)
{
    apply(e);
    if (!e->drawsGL() || !(mOps & Clear))
        return;
    // glClear() obeys the scissor box and uses the global clear colour. Both are saved here and
    // restored after the clear, so later drawing and clears are not affected.
    GLboolean hadScissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    GLfloat old[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, old);
    if (mHasScissor) {
        // GL refuses a negative width or height and would keep the old box, so such sizes become 0
        // and nothing is cleared.
        glScissor(mScissor.x, mScissor.y, mScissor.width < 0 ? 0 : mScissor.width,
                  mScissor.height < 0 ? 0 : mScissor.height);
        glEnable(GL_SCISSOR_TEST);
    }
    glClearColor(GLfloat(mClear.r), GLfloat(mClear.g), GLfloat(mClear.b), GLfloat(mClear.a));
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(old[0], old[1], old[2], old[3]);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!hadScissor)
        glDisable(GL_SCISSOR_TEST);
}

void DepthBufferGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    if (mOps & Test) {
        if (mTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(mFunc);
    }
    if (mOps & WriteMask)
        glDepthMask(mWrite ? GL_TRUE : GL_FALSE);
    if (mOps & Range)
        glDepthRange(mNear, mFar);
}

void DepthBufferGL::applyDefault(Engine* e)
{
    if (!e->drawsGL())
        return;
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDepthRange(0, 1);
}

void DepthBufferGL::pushed(Engine* e)
{
    if (e->drawsGL() && (mOps & ClearDepth)) {
        // Clearing needs depth writing on.
        glDepthMask(GL_TRUE);
        glClearDepth(mClear);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    // Comes after the clear, so that a write mask of false takes effect only once the depth buffer
    // has been cleared.
    apply(e);
}

void FrameBufferGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    if (mOps & ClearFrame) {
        glClearColor(GLfloat(mClear.r), GLfloat(mClear.g), GLfloat(mClear.b), GLfloat(mClear.a));
        // With depth writing off, glClear() would leave the depth buffer as it was.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if ((mOps & CopyFromImage) && mImage) {
        const Image& img = *mImage;
        int w = img.width(), h = img.height(), layers = img.numberOfLayers();
        if (w <= 0 || h <= 0 || img.dataType() != 1 || layers < 1 || layers > 4 ||
            !img.lineComponents(0)) {
            VRS_REPORT("image cannot be copied", "RGBA bytes");
            return;
        }
        // Indexed by the layer count less one: 1 layer is luminance, 3 are RGB, 4 are RGBA. The
        // check above keeps the index within the table.
        static const GLenum formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
        // The stride is the distance between the first two rows, in components; a single row has
        // no second one to measure, so its own length is used.
        long stride =
            h > 1 ? long(img.lineComponents(1) - img.lineComponents(0)) : long(w) * layers;
        // GL takes the row length in whole pixels. For 5 pixels of 3 layers, a stride of 18 gives
        // a row length of 6, while 16 is refused as no multiple of 3. Rows stored in descending
        // order give a negative stride and are refused too.
        if (stride < long(w) * layers || stride % layers) {
            VRS_REPORT("image rows overlap", "stride >= width");
            return;
        }
        Area vp = e->currentViewport();
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        // GL's default alignment of 4 would assume padding at the row ends; with 1, the row length
        // alone decides where a row starts. The pushed client state brings the caller's values
        // back.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(stride / layers));
        // Window coordinates bypass the matrices, so the first row lands at the lower left corner
        // of the viewport whatever transform is active.
        glWindowPos2i(vp.x, vp.y);
        glDrawPixels(w, h, formats[layers - 1], GL_UNSIGNED_BYTE, img.lineComponents(0));
        glPopClientAttrib();
    }
}

void LightModelGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    // The flags are complete here: a missing one switches its feature off instead of leaving it as
    // it was.
    if (mOps & Lighting)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    if (mOps & NormalizeNormals)
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, (mOps & LocalViewer) ? GL_TRUE : GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, (mOps & TwoSided) ? GL_TRUE : GL_FALSE);
    GLfloat a[4] = {GLfloat(mAmbient.r), GLfloat(mAmbient.g), GLfloat(mAmbient.b),
                    GLfloat(mAmbient.a)};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
}

void LightModelGL::applyDefault(Engine* e)
{
    if (!e->drawsGL())
        return;
    LightModelGL().apply(e);
}

void PointStyle::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    glPointSize(GLfloat(mPixel >= 1 ? mPixel : 1));
    if (mSmooth == 2)
        glEnable(GL_POINT_SMOOTH);
    else
        glDisable(GL_POINT_SMOOTH);
}

void PointStyle::applyDefault(Engine* e)
{
    if (!e->drawsGL())
        return;
    glPointSize(1);
    glDisable(GL_POINT_SMOOTH);
}

void PolygonOffsetGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    // Each primitive type has its own enable. Without this reset, changing from filled polygons to
    // lines would leave the offset on for both.
    applyDefault(e);
    GLenum mode = mType == Lines    ? GL_POLYGON_OFFSET_LINE
                  : mType == Points ? GL_POLYGON_OFFSET_POINT
                                    : GL_POLYGON_OFFSET_FILL;
    glPolygonOffset(GLfloat(mFactor), GLfloat(mUnits));
    glEnable(mode);
}

void PolygonOffsetGL::applyDefault(Engine* e)
{
    if (!e->drawsGL())
        return;
    glPolygonOffset(0, 0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
}

void ColorAttribute::apply(Engine* e)
{
    if (e->drawsGL())
        glColor4d(mColor.r, mColor.g, mColor.b, mColor.a);
}

void ColorAttribute::applyDefault(Engine* e)
{
    if (e->drawsGL())
        glColor4d(1, 1, 1, 1);
}

namespace {
int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
}  // namespace

ConstantDetail::ConstantDetail(int gridX, int gridY) : mX(24), mY(16)
{
    setDetail(gridX, gridY);
}

// Out-of-range values are clamped without a report: (1, 5000) becomes (3, 1024).
void ConstantDetail::setDetail(int gridX, int gridY)
{
    mX = clampInt(gridX, 3, 1024);
    mY = clampInt(gridY, 2, 1024);
    modified();
}

void ConstantDetail::detailOf(const Engine* e, int& gridX, int& gridY)
{
    // Without an engine or a current detail attribute the grid is 24 by 16.
    const ConstantDetail* d = e ? e->current<ConstantDetail>() : nullptr;
    gridX = d ? d->mX : 24;
    gridY = d ? d->mY : 16;
}

void ClipPlane::pushed(Engine* e)
{
    if (!e->drawsGL()) {
        // An entry is stored even when no plane is taken, so each popped() finds the one made by
        // its own pushed(). Index -1 means there is nothing to release.
        mSaved.push_back({-1, false});
        return;
    }
    int i = e->acquireClipPlane();
    if (i < 0) {
        VRS_REPORT("no clip plane left", "planes < GL_MAX_CLIP_PLANES");
        mSaved.push_back({-1, false});
        return;
    }
    GLenum plane = GL_CLIP_PLANE0 + unsigned(i);
    mSaved.push_back({i, glIsEnabled(plane) == GL_TRUE});
    double eq[4] = {mN.x, mN.y, mN.z, mD};
    // GL transforms the equation by the modelview matrix in force at this call, so the plane lies
    // in the coordinate system current at the push.
    glClipPlane(plane, eq);
    glEnable(plane);
}

void ClipPlane::popped(Engine* e)
{
    if (mSaved.empty())
        return;
    // The last entry belongs to the innermost push, which matters when the same plane object is
    // pushed more than once.
    Saved s = mSaved.back();
    mSaved.pop_back();
    if (s.index < 0)
        return;
    e->releaseClipPlane(s.index);
    if (!e->drawsGL())
        return;
    GLenum plane = GL_CLIP_PLANE0 + unsigned(s.index);
    if (s.wasOn)
        glEnable(plane);
    else
        glDisable(plane);
}

namespace {
void lightColor(unsigned light, GLenum what, const Color& c, double scale)
{
    // The intensity scales the colour only, not alpha: red 0.8 at intensity 0.5 is sent as 0.4.
    GLfloat v[4] = {GLfloat(c.r * scale), GLfloat(c.g * scale), GLfloat(c.b * scale), GLfloat(c.a)};
    glLightfv(light, what, v);
}
}  // namespace

void Light::pushed(Engine* e)
{
    // A slot is taken even when the engine does not draw with GL. The result is stored in either
    // case, negative when there was none, to keep the stack in step with popped().
    int i = e->acquireLight();
    mSaved.push_back(i);
    if (i < 0 || !e->drawsGL())
        return;
    unsigned light = GL_LIGHT0 + unsigned(i);
    lightColor(light, GL_AMBIENT, mAmbient, mAmbientIntensity);
    lightColor(light, GL_DIFFUSE, mDiffuse, mIntensity);
    lightColor(light, GL_SPECULAR, mSpecular, mIntensity);
    // Defaults of a light that casts no cone and keeps its strength.
    glLightf(light, GL_SPOT_CUTOFF, 180);
    glLightf(light, GL_SPOT_EXPONENT, 0);
    glLightf(light, GL_CONSTANT_ATTENUATION, 1);
    glLightf(light, GL_LINEAR_ATTENUATION, 0);
    glLightf(light, GL_QUADRATIC_ATTENUATION, 0);
    // Runs after the defaults, so each kind of light can override them. The defaults matter
    // because the slot may last have held a spot light with a cone and attenuation.
    place(light);
    glEnable(light);
}

void Light::popped(Engine* e)
{
    if (mSaved.empty())
        return;
    int i = mSaved.back();
    mSaved.pop_back();
    if (i < 0)
        return;
    e->releaseLight(i);
    if (e->drawsGL())
        glDisable(GL_LIGHT0 + unsigned(i));
}

void AmbientLight::place(unsigned light) const
{
    // Clears the diffuse and specular colours that pushed() has just set, leaving the ambient part
    // alone.
    GLfloat zero[4] = {0, 0, 0, 1};
    glLightfv(light, GL_DIFFUSE, zero);
    glLightfv(light, GL_SPECULAR, zero);
}

void DistantLight::place(unsigned light) const
{
    // GL's directional position points towards the light.
    Vector d = mDir.normalized();
    // The fourth component 0 marks a direction, not a position. A light shining along (0, 0, -1)
    // is sent as (0, 0, 1, 0).
    GLfloat p[4] = {GLfloat(-d.x), GLfloat(-d.y), GLfloat(-d.z), 0};
    glLightfv(light, GL_POSITION, p);
}

void PointLight::setAttenuation(double constant, double linear, double quadratic)
{
    mAtt[0] = constant;
    mAtt[1] = linear;
    mAtt[2] = quadratic;
    modified();
}

void PointLight::place(unsigned light) const
{
    GLfloat p[4] = {GLfloat(mPos.x), GLfloat(mPos.y), GLfloat(mPos.z), 1};
    glLightfv(light, GL_POSITION, p);
    // Negative factors are not allowed; all zero would divide by zero.
    double a[3];
    for (int k = 0; k < 3; ++k)
        a[k] = mAtt[k] > 0 && std::isfinite(mAtt[k]) ? mAtt[k] : 0;
    // GL divides the light by constant + linear * d + quadratic * d * d. Factors (0, 0.5, 0) halve
    // it at distance 4; (-1, 0, 0) becomes (1, 0, 0), no attenuation at all.
    if (a[0] + a[1] + a[2] <= 0)
        a[0] = 1;
    glLightf(light, GL_CONSTANT_ATTENUATION, GLfloat(a[0]));
    glLightf(light, GL_LINEAR_ATTENUATION, GLfloat(a[1]));
    glLightf(light, GL_QUADRATIC_ATTENUATION, GLfloat(a[2]));
}

void SpotLight::place(unsigned light) const
{
    PointLight::place(light);
    Vector d = mDir.normalized();
    GLfloat v[3] = {GLfloat(d.x), GLfloat(d.y), GLfloat(d.z)};
    glLightfv(light, GL_SPOT_DIRECTION, v);
    // GL accepts a cutoff of 0 to 90 degrees, or 180 for no cone. An angle of 120 is cut to 90,
    // and one that is not finite also becomes 90.
    double angle = std::isfinite(mAngle) ? std::max(0.0, std::min(90.0, mAngle)) : 90;
    double ex = std::isfinite(mExponent) ? std::max(0.0, std::min(128.0, mExponent)) : 0;
    glLightf(light, GL_SPOT_CUTOFF, GLfloat(angle));
    glLightf(light, GL_SPOT_EXPONENT, GLfloat(ex));
}

void Background::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    glClearColor(GLfloat(mColor.r), GLfloat(mColor.g), GLfloat(mColor.b), GLfloat(mColor.a));
    // Clears colour only; the depth buffer keeps its contents.
    glClear(GL_COLOR_BUFFER_BIT);
}

void PassThroughGL::setToken(uint32_t t)
{
    // The token goes to GL as a float, which holds whole numbers exactly up to 2^24; larger ones
    // could come back changed. An invalid token is replaced by None.
    if (t >= MarkerRegistry::Limit) {
        VRS_REPORT("marker token out of range", "token < 2^24");
        t = MarkerRegistry::None;
    }
    mToken = t;
    modified();
}

void PassThroughGL::pushed(Engine* e)
{
    if (e->drawsGL())
        glPassThrough(GLfloat(mToken));
}

// ---- queued draws -------------------------------------------------------------

namespace {
// Fence objects are core from GL 3.2 and an extension before that. The version is tested first,
// since core contexts do not return the extension list as one string.
bool hasFences()
{
    int major = 0, minor = 0;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 3 || (major == 3 && minor >= 2)))
        return true;
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return ext && std::strstr(ext, "GL_ARB_sync");
}
// Ten seconds in nanoseconds, the longest a single wait may block.
constexpr GLuint64 kWaitNs = 10000000000ull;
}  // namespace

QueuedDraws::~QueuedDraws()
{
    if (mPending)
        glDeleteSync(static_cast<GLsync>(mPending));
}

// With a limit of 1000, the first 1000 units leave fence A without waiting, the next 1000 leave
// fence B and wait for A. The program thus stays about one batch ahead instead of stopping for the
// batch it has just sent.
void QueuedDraws::add(std::size_t n)
{
    mSent += n;
    if (mSent < mLimit)
        return;
    mSent = 0;
    // Negative means not tested yet. The test needs a current context, so it is put off until the
    // first full batch and its answer kept.
    if (mFences < 0)
        mFences = hasFences();
    if (!mFences) {
        // Without fences the only way to limit the queue is to wait until everything sent so far
        // is done.
        glFinish();
        return;
    }
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The flush makes sure the new fence reaches the GPU. The later wait passes no flush flag and
    // relies on this.
    glFlush();
    if (mPending) {
        glClientWaitSync(static_cast<GLsync>(mPending), 0, kWaitNs);
        // The old fence is deleted whether the wait ended by completion or by timeout, so at most
        // one is held between calls.
        glDeleteSync(static_cast<GLsync>(mPending));
    }
    mPending = fence;
}

}  // namespace VRS
