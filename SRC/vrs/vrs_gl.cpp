#include "vrs_gl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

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
    : diffuse_(diffuse),
      specular_(specular),
      shininess_(shininess),
      component_(component),
      ambient_(ambient),
      back_(backDiffuse),
      emission_(emission),
      perVertex_(perVertexColor)
{}

void ShapeMaterialGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    setColor(GL_FRONT, GL_DIFFUSE, diffuse_);
    setColor(GL_BACK, GL_DIFFUSE, back_);
    setColor(GL_FRONT_AND_BACK, GL_SPECULAR, specular_);
    setColor(GL_FRONT_AND_BACK, GL_AMBIENT, ambient_);
    setColor(GL_FRONT_AND_BACK, GL_EMISSION, emission_);
    double sh = shininess_ < 0 ? 0 : shininess_ > 1 ? 1 : shininess_;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, GLfloat(sh * 128));
    // Without lighting the diffuse colour is the drawing colour.
    glColor4d(diffuse_.r, diffuse_.g, diffuse_.b, diffuse_.a);
    if (perVertex_) {
        GLenum mode = component_ == 1   ? GL_AMBIENT
                      : component_ == 2 ? GL_DIFFUSE
                                        : GL_AMBIENT_AND_DIFFUSE;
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
    glPolygonMode(GL_FRONT, polygonMode(front_));
    glPolygonMode(GL_BACK, polygonMode(back_));
    bool cf = front_ == Culled, cb = back_ == Culled;
    if (cf || cb) {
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
    glLineWidth(GLfloat(width_ > 0 ? width_ : 1));
    if ((pattern_ & 0xFFFF) != 0xFFFF) {
        glLineStipple(factor_ < 1 ? 1 : factor_ > 256 ? 256 : factor_, GLushort(pattern_));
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
    if (ops_ & ShadeModel)
        glShadeModel(flat_ ? GL_FLAT : GL_SMOOTH);
    if (ops_ & BlendFunction)
        glBlendFunc(src_, dst_);
    if (ops_ & Blending)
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

void ColorBufferGL::pushed(Engine* e)
{
    apply(e);
    if (!e->drawsGL() || !(ops_ & Clear))
        return;
    GLboolean hadScissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    GLfloat old[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, old);
    if (hasScissor_) {
        glScissor(scissor_.x, scissor_.y, scissor_.width < 0 ? 0 : scissor_.width,
                  scissor_.height < 0 ? 0 : scissor_.height);
        glEnable(GL_SCISSOR_TEST);
    }
    glClearColor(GLfloat(clear_.r), GLfloat(clear_.g), GLfloat(clear_.b), GLfloat(clear_.a));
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
    if (ops_ & Test) {
        if (test_)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(func_);
    }
    if (ops_ & WriteMask)
        glDepthMask(write_ ? GL_TRUE : GL_FALSE);
    if (ops_ & Range)
        glDepthRange(near_, far_);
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
    if (e->drawsGL() && (ops_ & ClearDepth)) {
        // Clearing needs depth writing on.
        glDepthMask(GL_TRUE);
        glClearDepth(clear_);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    apply(e);
}

void FrameBufferGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    if (ops_ & ClearFrame) {
        glClearColor(GLfloat(clear_.r), GLfloat(clear_.g), GLfloat(clear_.b), GLfloat(clear_.a));
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if ((ops_ & CopyFromImage) && image_) {
        const Image& img = *image_;
        int w = img.width(), h = img.height(), layers = img.numberOfLayers();
        if (w <= 0 || h <= 0 || img.dataType() != 1 || layers < 1 || layers > 4 ||
            !img.lineComponents(0)) {
            VRS_REPORT("image cannot be copied", "RGBA bytes");
            return;
        }
        static const GLenum formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
        long stride =
            h > 1 ? long(img.lineComponents(1) - img.lineComponents(0)) : long(w) * layers;
        if (stride < long(w) * layers || stride % layers) {
            VRS_REPORT("image rows overlap", "stride >= width");
            return;
        }
        Area vp = e->currentViewport();
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(stride / layers));
        glWindowPos2i(vp.x, vp.y);
        glDrawPixels(w, h, formats[layers - 1], GL_UNSIGNED_BYTE, img.lineComponents(0));
        glPopClientAttrib();
    }
}

void LightModelGL::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    if (mode_ & Lighting)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    if (mode_ & NormalizeNormals)
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, (mode_ & LocalViewer) ? GL_TRUE : GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, (mode_ & TwoSided) ? GL_TRUE : GL_FALSE);
    GLfloat a[4] = {GLfloat(ambient_.r), GLfloat(ambient_.g), GLfloat(ambient_.b),
                    GLfloat(ambient_.a)};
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
    glPointSize(GLfloat(pixel_ >= 1 ? pixel_ : 1));
    if (smooth_ == 2)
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
    applyDefault(e);
    GLenum mode = type_ == Lines    ? GL_POLYGON_OFFSET_LINE
                  : type_ == Points ? GL_POLYGON_OFFSET_POINT
                                    : GL_POLYGON_OFFSET_FILL;
    glPolygonOffset(GLfloat(factor_), GLfloat(units_));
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
        glColor4d(color_.r, color_.g, color_.b, color_.a);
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

ConstantDetail::ConstantDetail(int gridX, int gridY) : x_(24), y_(16)
{
    setDetail(gridX, gridY);
}

void ConstantDetail::setDetail(int gridX, int gridY)
{
    x_ = clampInt(gridX, 3, 1024);
    y_ = clampInt(gridY, 2, 1024);
    modified();
}

void ConstantDetail::detailOf(const Engine* e, int& gridX, int& gridY)
{
    const ConstantDetail* d = e ? e->current<ConstantDetail>() : nullptr;
    gridX = d ? d->x_ : 24;
    gridY = d ? d->y_ : 16;
}

void ClipPlane::pushed(Engine* e)
{
    if (!e->drawsGL()) {
        saved_.push_back({-1, false});
        return;
    }
    int i = e->acquireClipPlane();
    if (i < 0) {
        VRS_REPORT("no clip plane left", "planes < GL_MAX_CLIP_PLANES");
        saved_.push_back({-1, false});
        return;
    }
    GLenum plane = GL_CLIP_PLANE0 + unsigned(i);
    saved_.push_back({i, glIsEnabled(plane) == GL_TRUE});
    double eq[4] = {n_.x, n_.y, n_.z, d_};
    glClipPlane(plane, eq);
    glEnable(plane);
}

void ClipPlane::popped(Engine* e)
{
    if (saved_.empty())
        return;
    Saved s = saved_.back();
    saved_.pop_back();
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
    GLfloat v[4] = {GLfloat(c.r * scale), GLfloat(c.g * scale), GLfloat(c.b * scale), GLfloat(c.a)};
    glLightfv(light, what, v);
}
}  // namespace

void Light::pushed(Engine* e)
{
    int i = e->acquireLight();
    saved_.push_back(i);
    if (i < 0 || !e->drawsGL())
        return;
    unsigned light = GL_LIGHT0 + unsigned(i);
    lightColor(light, GL_AMBIENT, ambient_, ambientIntensity_);
    lightColor(light, GL_DIFFUSE, diffuse_, intensity_);
    lightColor(light, GL_SPECULAR, specular_, intensity_);
    // Defaults of a light that casts no cone and keeps its strength.
    glLightf(light, GL_SPOT_CUTOFF, 180);
    glLightf(light, GL_SPOT_EXPONENT, 0);
    glLightf(light, GL_CONSTANT_ATTENUATION, 1);
    glLightf(light, GL_LINEAR_ATTENUATION, 0);
    glLightf(light, GL_QUADRATIC_ATTENUATION, 0);
    place(light);
    glEnable(light);
}

void Light::popped(Engine* e)
{
    if (saved_.empty())
        return;
    int i = saved_.back();
    saved_.pop_back();
    if (i < 0)
        return;
    e->releaseLight(i);
    if (e->drawsGL())
        glDisable(GL_LIGHT0 + unsigned(i));
}

void AmbientLight::place(unsigned light) const
{
    GLfloat zero[4] = {0, 0, 0, 1};
    glLightfv(light, GL_DIFFUSE, zero);
    glLightfv(light, GL_SPECULAR, zero);
}

void DistantLight::place(unsigned light) const
{
    // GL's directional position points towards the light.
    Vector d = dir_.normalized();
    GLfloat p[4] = {GLfloat(-d.x), GLfloat(-d.y), GLfloat(-d.z), 0};
    glLightfv(light, GL_POSITION, p);
}

void PointLight::setAttenuation(double constant, double linear, double quadratic)
{
    att_[0] = constant;
    att_[1] = linear;
    att_[2] = quadratic;
    modified();
}

void PointLight::place(unsigned light) const
{
    GLfloat p[4] = {GLfloat(pos_.x), GLfloat(pos_.y), GLfloat(pos_.z), 1};
    glLightfv(light, GL_POSITION, p);
    // Negative factors are not allowed; all zero would divide by zero.
    double a[3];
    for (int k = 0; k < 3; ++k)
        a[k] = att_[k] > 0 && std::isfinite(att_[k]) ? att_[k] : 0;
    if (a[0] + a[1] + a[2] <= 0)
        a[0] = 1;
    glLightf(light, GL_CONSTANT_ATTENUATION, GLfloat(a[0]));
    glLightf(light, GL_LINEAR_ATTENUATION, GLfloat(a[1]));
    glLightf(light, GL_QUADRATIC_ATTENUATION, GLfloat(a[2]));
}

void SpotLight::place(unsigned light) const
{
    PointLight::place(light);
    Vector d = dir_.normalized();
    GLfloat v[3] = {GLfloat(d.x), GLfloat(d.y), GLfloat(d.z)};
    glLightfv(light, GL_SPOT_DIRECTION, v);
    double angle = std::isfinite(angle_) ? std::max(0.0, std::min(90.0, angle_)) : 90;
    double ex = std::isfinite(exponent_) ? std::max(0.0, std::min(128.0, exponent_)) : 0;
    glLightf(light, GL_SPOT_CUTOFF, GLfloat(angle));
    glLightf(light, GL_SPOT_EXPONENT, GLfloat(ex));
}

void Background::apply(Engine* e)
{
    if (!e->drawsGL())
        return;
    glClearColor(GLfloat(color_.r), GLfloat(color_.g), GLfloat(color_.b), GLfloat(color_.a));
    glClear(GL_COLOR_BUFFER_BIT);
}

void PassThroughGL::setToken(uint32_t t)
{
    if (t >= MarkerRegistry::Limit) {
        VRS_REPORT("marker token out of range", "token < 2^24");
        t = MarkerRegistry::None;
    }
    token_ = t;
    modified();
}

void PassThroughGL::pushed(Engine* e)
{
    if (e->drawsGL())
        glPassThrough(GLfloat(token_));
}

}  // namespace VRS
