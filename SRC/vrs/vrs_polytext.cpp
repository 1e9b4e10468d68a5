/*
 * Turns a string into flat filled triangles and draws them in immediate mode. Each character's Qt
 * outline goes separately through the GLU tessellator at a fixed pixel size; the triangles are
 * then shifted to the anchor, divided down to ems, scaled and moved to the text's position. The
 * result is cached in the text object, and both drawing and the bounding box read it from there,
 * so they agree. Font metrics follow the same pixel-to-em conversion.
 */
#include "vrs_polytext.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>

#include <GL/gl.h>
#include <GL/glu.h>
#include <array>
#include <cmath>
#include <memory>
#include <deque>

namespace VRS {

KxPolygonFont* KxPolygonFont::searchFont(const std::string& family, bool italic, bool bold)
{
    // The unique_ptr frees the font if opening fails; on success release() hands the caller a raw
    // pointer.
    std::unique_ptr<KxPolygonFont> f(new KxPolygonFont);
    if (!f->open(family, italic, bold, OutlineSize))
        return nullptr;
    QFontMetricsF fm(f->mFont);
    // Pixels to ems: an ascent of 96 at size 128 gives 0.75.
    f->mAscent = fm.ascent() / OutlineSize;
    f->mDescent = fm.descent() / OutlineSize;
    return f.release();
}

namespace {

// One glyph through the GLU tessellator; with an edge-flag callback it
// hands out separate triangles only.
struct GlyphTess {
    std::vector<Vector>* out;
    // GLU keeps pointers to these coordinates until the polygon ends. A deque's push_back leaves
    // existing elements in place, where a growing vector would move them.
    std::deque<std::array<GLdouble, 3>> store;
    std::vector<Vector> tris;
    bool failed = false;

    // The primitive type can be ignored, since only separate triangles arrive.
    static void GLAPIENTRY begin(GLenum, void*) {}
    static void GLAPIENTRY end(void*) {}
    static void GLAPIENTRY edgeFlag(GLboolean, void*) {}
    static void GLAPIENTRY vertex(void* v, void* self)
    {
        auto* p = static_cast<GLdouble*>(v);
        static_cast<GlyphTess*>(self)->tris.emplace_back(p[0], p[1], p[2]);
    }
    // Called where contours cross or points coincide. The new point must outlive the call, so it
    // goes into store, in the layout vertex() reads.
    static void GLAPIENTRY combine(GLdouble c[3], void* [4], GLfloat[4], void** out, void* self)
    {
        auto* t = static_cast<GlyphTess*>(self);
        t->store.push_back({c[0], c[1], c[2]});
        *out = t->store.back().data();
    }
    static void GLAPIENTRY error(GLenum, void* self)
    {
        static_cast<GlyphTess*>(self)->failed = true;
    }

    // False when the tessellator refused the outline.
    bool run(const QPainterPath& path)
    {
        GLUtesselator* tess = gluNewTess();
        if (!tess)
            return false;
        using Cb = void(GLAPIENTRY*)();
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Cb>(&begin));
        gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Cb>(&end));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Cb>(&edgeFlag));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Cb>(&vertex));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Cb>(&combine));
        gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Cb>(&error));
        gluTessProperty(
            tess, GLU_TESS_WINDING_RULE,
            path.fillRule() == Qt::WindingFill ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
        gluTessNormal(tess, 0, 0, 1);
        // The polygon data, this, comes back as the last argument of each callback; that is how
        // the static functions reach the object.
        gluTessBeginPolygon(tess, this);
        for (const QPolygonF& poly : path.toSubpathPolygons()) {
            gluTessBeginContour(tess);
            int n = poly.size();
            if (n > 1 && poly.first() == poly.last())
                --n;  // closed by the tessellator
            for (int k = 0; k < n; ++k) {
                // The same pointer serves as location and as vertex data, so vertex() gets the
                // coordinates back.
                store.push_back({poly[k].x(), poly[k].y(), 0});
                gluTessVertex(tess, store.back().data(), store.back().data());
            }
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        return !failed && tris.size() % 3 == 0;
    }
};

}  // namespace

KxPolygonText::KxPolygonText(KxPolygonFont* font, const std::string& text, int alignH, int alignV,
                             const Vector& position, const Vector& scaling)
    : KxText(text, alignH, alignV, position),
      mFont(font),
      mScaling(scaling)
{}

double KxPolygonText::getAscender() const
{
    return mFont ? mFont->ascender() * mScaling.y : 0;
}

double KxPolygonText::getDescender() const
{
    return mFont ? mFont->descender() * mScaling.y : 0;
}

double KxPolygonText::getWidth() const
{
    // Qt's font metrics need a running QGuiApplication.
    if (!mFont || !QGuiApplication::instance())
        return 0;
    QFontMetricsF fm(mFont->qfont());
    return fm.horizontalAdvance(QString::fromStdString(text())) / KxPolygonFont::OutlineSize *
           mScaling.x;
}

const std::vector<Vector>& KxPolygonText::triangles() const
{
    Cache& c = mCache;
    uint64_t stamp = modificationStamp();
    // The returned reference points into the cache, so a later call that rebuilds it changes what
    // the caller sees.
    if (c.stamp == stamp && c.font == mFont.get())
        return c.tris;
    c = Cache();
    c.stamp = stamp;
    c.font = mFont.get();
    if (!mFont || text().empty())
        return c.tris;
    if (!QGuiApplication::instance()) {
        VRS_REPORT("fonts need a running application", "QGuiApplication");
        return c.tris;
    }
    const QFont& qf = mFont->qfont();
    QFontMetricsF fm(qf);
    const double em = KxPolygonFont::OutlineSize;
    // UCS-4 keeps a character outside the 16-bit range whole instead of as two surrogates.
    QVector<uint> codes = QString::fromStdString(text()).toUcs4();
    std::vector<Vector> glyphs;
    double x = 0;
    for (uint code : codes) {
        QString ch = QString::fromUcs4(&code, 1);
        QPainterPath path;
        path.addText(x, 0, qf, ch);
        // Advance before the empty test, so that a space, which has no outline, still moves the
        // pen.
        x += fm.horizontalAdvance(ch);
        if (path.isEmpty())
            continue;
        // A fresh tessellation per glyph: a refusal discards that glyph's partial triangles alone,
        // and its advance stays.
        GlyphTess t;
        if (t.run(path))
            glyphs.insert(glyphs.end(), t.tris.begin(), t.tris.end());
        else
            ++c.dropped;
    }
    // Anchor: horizontal 0 left, 1 centre, 2 right; vertical 0 bottom,
    // 1 centre, 2 top, 3 baseline.  Qt's y runs down.
    double ax = alignmentH() == 1 ? x / 2 : alignmentH() == 2 ? x : 0;
    double asc = fm.ascent(), desc = fm.descent();
    // Offsets are measured upward from the baseline. With ascent 100 and descent 28, centring
    // gives 36, so the text runs from 64 down to -64.
    double ay = alignmentV() == 0   ? -desc
                : alignmentV() == 1 ? (asc - desc) / 2
                : alignmentV() == 2 ? asc
                                    : 0;
    const Vector& p = position();
    c.tris.reserve(glyphs.size());
    for (const Vector& g : glyphs) {
        // With g.x 192, ax 64 and em 128, gx is 1. Negating g.y turns Qt's downward y up.
        double gx = (g.x - ax) / em, gy = (-g.y - ay) / em;
        c.tris.emplace_back(p.x + gx * mScaling.x, p.y + gy * mScaling.y, p.z);
    }
    return c.tris;
}

void KxPolygonText::render(Engine* e) const
{
    if (!e || !e->drawsGL())
        return;
    const std::vector<Vector>& tris = triangles();
    if (tris.empty())
        return;
    // Scaling's z does not move the vertices; its sign alone matters, turning the normal round.
    glNormal3d(0, 0, mScaling.z < 0 ? -1 : 1);
    glBegin(GL_TRIANGLES);
    for (const Vector& v : tris)
        glVertex3d(v.x, v.y, v.z);
    glEnd();
}

Bounds KxPolygonText::boundingBox(Engine*)
{
    Bounds b;
    for (const Vector& v : triangles())
        b.extend(v);
    return b;
}

}  // namespace VRS
