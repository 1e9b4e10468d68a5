// Feedback buffers written by hand, a vectorizer that records what it is
// given, and a small plot document whose elements carry marker ids.
#ifndef KXSCENE3D_FIXTURE_H
#define KXSCENE3D_FIXTURE_H

#include "scene3d/scene3d_feedback.h"

#include "dom/mdom_node.h"
#include "plot/plot_document.h"
#include "plot/plot_element.h"
#include "plot/plot_xpd.h"
#include "vrs/vrs_base.h"
#include "../kxplot/plot_reader.h"

#include <QImage>
#include <QProcess>
#include <QString>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace Scene3dTest {

using namespace Graph3D;

// base.eps drawn by the Ghostscript gs at resolution (dots per inch) into
// base.png and read back; a null image, the failure reported, where gs fails.
inline QImage ghostscriptPng(const char* gs, const std::string& base, const QString& resolution = "100")
{
    QProcess p;
    // With -dEPSCrop the picture is as large as the file's bounding box, so its pixels are the box
    // in points times resolution / 72: at 100, a box 144 points wide gives 200 pixels.
    p.start(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r" + resolution,
                 QString::fromStdString("-sOutputFile=" + base + ".png"), QString::fromStdString(base + ".eps")});
    // The limit is in milliseconds, one minute. A program that cannot be started also makes this
    // return false, so a wrong gs path is reported here.
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "Ghostscript did not finish on " << base;
        return QImage();
    }
    if (p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
        return QImage();
    }
    return QImage(QString::fromStdString(base + ".png"));
}

// Position, then colour, in the order vtx() writes them; V{1, 2, 3} is an opaque black vertex at
// that point.
struct V {
    float x, y, z, r = 0, g = 0, b = 0, a = 1;
};

// A GL_3D_COLOR feedback buffer.
struct Feedback {
    std::vector<float> f;
    Feedback& pass(float v) { return tok(GL_PASS_THROUGH_TOKEN).val(v); }
    Feedback& point(V const& v) { return tok(GL_POINT_TOKEN).vtx(v); }
    Feedback& line(V const& a, V const& b) { return tok(GL_LINE_TOKEN).vtx(a).vtx(b); }
    Feedback& polygon(std::vector<V> const& vs)
    {
        // The vertex count stands between the token and the vertices, so a triangle takes 1 + 1 +
        // 3 * 7 = 23 floats.
        tok(GL_POLYGON_TOKEN).val(float(vs.size()));
        for (V const& v : vs)
            vtx(v);
        return *this;
    }
    Feedback& bitmap(V const& v) { return tok(GL_BITMAP_TOKEN).vtx(v); }
    // OpenGL writes tokens into the feedback buffer as floats, so they go the same way as the
    // values.
    Feedback& tok(int t) { return val(float(t)); }
    Feedback& val(float v)
    {
        f.push_back(v);
        return *this;
    }
    Feedback& vtx(V const& v)
    {
        // Seven floats a vertex, the layout of GL_3D_COLOR in RGBA mode. A reader steps by that
        // size, so one float more or less would shift whatever follows.
        for (float x : {v.x, v.y, v.z, v.r, v.g, v.b, v.a})
            f.push_back(x);
        return *this;
    }
};

// One output operation.
struct Op {
    char kind; // 'p' point, 'w' width, 'l' line, 't' triangle, 'x' text
    // Copies, so the recorded vertices can be looked at after the vectorizer has finished with its
    // own nodes.
    std::vector<MFeedbackNode> nodes;
    // size holds the point size of a 'p' and the line width of a 'w'.
    float r = 0, g = 0, b = 0, size = 0;
    VRS::KxBitmapText* text = nullptr;
};

// The put overrides all end in record(), so ops lists the output in the order the base class
// issues it; a width, a line and a triangle read "wlt" in kinds().
class Recorder : public MFeedbackVectorizer {
public:
    Recorder() : MFeedbackVectorizer(7200, 3600, 500, 250) {}
    void putPoint(MFeedbackNode* n, float size) override { record({'p', {*n}, 0, 0, 0, size}); }
    void putLineWidth(float w) override { record({'w', {}, 0, 0, 0, w}); }
    void putLine(MFeedbackNode* a, MFeedbackNode* b, float r, float g, float bl) override
    {
        record({'l', {*a, *b}, r, g, bl});
    }
    void putTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c, float r, float g, float bl) override
    {
        record({'t', {*a, *b, *c}, r, g, bl});
    }
    void putText(MFeedbackNode* n, VRS::KxBitmapText* t) override
    {
        Op op{'x', {*n}};
        op.text = t;
        record(op);
    }
    // Light recorders keep only the kinds.
    void record(Op op)
    {
        // For large buffers the nodes are dropped and the string of kinds stops at 64 while the
        // count goes on: 100 operations leave 64 letters and a lightCount of 100.
        if (light) {
            op.nodes.clear();
            ++lightCount;
            if (lightKinds.size() < 64)
                lightKinds += op.kind;
            return;
        }
        ops.push_back(std::move(op));
    }
    bool parse(Feedback& fb, MProgressInfo* progress = nullptr)
    {
        // A recorder can parse several buffers in turn, ops then holding the last one; the light
        // tallies run on across calls.
        ops.clear();
        return parseFeedbackBuffer(fb.f.data(), fb.f.data() + fb.f.size(), progress);
    }
    std::string kinds() const
    {
        if (light)
            return lightKinds;
        std::string s;
        for (Op const& o : ops)
            s += o.kind;
        return s;
    }
    using MFeedbackVectorizer::addLine;
    using MFeedbackVectorizer::addPoint;
    using MFeedbackVectorizer::addTriangle;
    using MFeedbackVectorizer::mPrimitives;
    using MFeedbackVectorizer::mTree;
    using MFeedbackVectorizer::removeHiddenBsp;
    using MFeedbackVectorizer::removeHiddenPainters;
    std::vector<Op> ops;
    bool light = false;
    std::string lightKinds;
    long lightCount = 0;
};

using PlotTest::collect;
using PlotTest::reports;

// A canvas with a scene, its coordinate system and one object holding a
// smooth mesh, lines, points and a sphere; every element is marked.
struct PlotFixture {
    PlotFixture() : doc(new PlotDom::PlotDocument)
    {
        static char const xpd[] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Canvas Width=\"25.4\" Height=\"25.4\"><Scene3d><CoordinateSystem3d AxesLineWidth=\"0.6\">"
            "<Obj3d Type=\"Surface\"><Img3d>"
            "<Mesh3d UMesh=\"2\" VMesh=\"2\" Shading=\"Smooth\" LineWidth=\"0.4\" PointSize=\"1.5\">"
            "<P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3><P3>1 1 0</P3></Mesh3d>"
            "<Mesh3d UMesh=\"2\" VMesh=\"2\" Shading=\"Flat\" LineWidth=\"0.4\">"
            "<P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3><P3>1 1 0</P3></Mesh3d>"
            "<Lines3d Type=\"Lines\" LineWidth=\"0.7\"><P3>0 0 0</P3><P3>1 1 1</P3></Lines3d>"
            "<Pts3d PointSize=\"2\"><P3>0 0 0</P3></Pts3d>"
            "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";
        // sizeof counts the closing NUL of the literal, which is not part of the document, hence
        // the - 1.
        ok = PlotTest::readXpd(doc.get(), std::string(xpd, sizeof xpd - 1));
        walk(doc);
    }
    ~PlotFixture()
    {
        // The marks sit in a registry outside this object and would outlast it. The body runs
        // before the members go, so doc still keeps the elements alive here.
        for (auto const& e : all)
            VRS::MarkerRegistry::unmark(e);
    }
    // The id of the n-th element named tag.
    float id(std::string const& tag, int n = 0) const
    {
        auto it = ids.find(tag + "#" + std::to_string(n));
        // 0 means no such element. The float form, as a pass-through value needs it, is exact for
        // ids up to 2^24.
        return it == ids.end() ? 0.0f : float(it->second);
    }
    void walk(MDom::Node* node)
    {
        // Parents come before their children and siblings in order, so the numbers follow the
        // document. Nodes that are not elements get no id but are still descended into.
        for (MDom::Node* c = node->firstChild(); c; c = c->nextSibling()) {
            if (auto* e = dynamic_cast<MDom::Element*>(c)) {
                std::string const tag = e->nodeName().text();
                int n = 0;
                // Takes the first free number for the tag. The two meshes use P3#0 to P3#7, so
                // id("P3", 8) is the first point of the Lines3d.
                while (ids.count(tag + "#" + std::to_string(n)))
                    ++n;
                // Marked through the same pointer type that the destructor passes to unmark.
                ids[tag + "#" + std::to_string(n)] = VRS::MarkerRegistry::mark(static_cast<MDom::Element const*>(e));
                all.push_back(e);
            }
            walk(c);
        }
    }
    Mut::Ref<PlotDom::PlotDocument> doc;
    bool ok = false;
    std::map<std::string, uint32_t> ids;
    std::vector<MDom::Element const*> all;
};

} // namespace Scene3dTest

#endif
