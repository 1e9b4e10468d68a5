// Parsing feedback buffers: element settings, fans, texts, wireframe edges,
// smooth shading, bad buffers and abort.
#include "scene3d_fixture.h"

#include "vrs/vrs_text.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/mman.h>
#include <unistd.h>

using namespace Scene3dTest;

namespace {

struct AbortAfter : MProgressInfo {
    explicit AbortAfter(int n) : left(n) {}
    bool abort() override { return --left < 0; }
    int left;
};

V at(float x, float y, float z = 0.5f, float r = 1, float g = 0, float b = 0) { return {x, y, z, r, g, b, 1}; }

} // namespace

TEST(Scene3dVectorizer, ShadingQualityClampsAndSetsTolerance)
{
    struct Case { int q; int stored; float tolerance; };
    for (Case c : {Case{-5, 0, 0.25f}, Case{150, 100, 0.05f}, Case{75, 75, 0.1f}, Case{4, 4, 0.242f}}) {
        Recorder v;
        v.setShadingQuality(c.q);
        EXPECT_EQ(v.shadingQuality(), c.stored) << c.q;
        EXPECT_FLOAT_EQ(v.colorTolerance(), c.tolerance) << c.q;
    }
    Recorder fresh;
    EXPECT_EQ(fresh.shadingQuality(), 75);
    EXPECT_FLOAT_EQ(fresh.colorTolerance(), 0.1f);
    EXPECT_FALSE(fresh.usesBspTree());
}

TEST(Scene3dVectorizer, PolygonFansAndQualityBelowFiveIsFlat)
{
    PlotFixture doc;
    ASSERT_TRUE(doc.ok) << reports();
    Feedback fb;
    std::vector<V> five = {at(0, 0, 0.5f, 1, 0, 0), at(10, 0, 0.5f, 0, 1, 0), at(12, 8, 0.5f, 0, 0, 1),
                           at(5, 12, 0.5f, 1, 1, 0), at(-2, 8, 0.5f, 0, 1, 1)};
    fb.pass(doc.id("Mesh3d")).polygon(five);
    Recorder v;
    v.setShadingQuality(4);
    ASSERT_TRUE(v.parse(fb));
    ASSERT_EQ(v.kinds(), "ttt");
    // every triangle of the fan is drawn, in the mean colour of its vertices
    std::vector<std::vector<int>> fan = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (auto const& tri : fan) {
        bool found = false;
        for (Op const& o : v.ops) {
            bool same = true;
            for (int k = 0; k < 3; ++k)
                same = same && o.nodes[k].x == five[tri[k]].x && o.nodes[k].y == five[tri[k]].y;
            if (!same)
                continue;
            found = true;
            float r = 0, g = 0, b = 0;
            for (int k : tri)
                r += five[k].r / 3, g += five[k].g / 3, b += five[k].b / 3;
            EXPECT_NEAR(o.r, r, 1e-6);
            EXPECT_NEAR(o.g, g, 1e-6);
            EXPECT_NEAR(o.b, b, 1e-6);
        }
        EXPECT_TRUE(found) << tri[0] << tri[1] << tri[2];
    }

    // at the default quality the smooth mesh is subdivided until each piece
    // is nearly uniform, and the pieces cover the fan
    Recorder smooth;
    ASSERT_TRUE(smooth.parse(fb));
    EXPECT_GT(smooth.ops.size(), 3u);
    double area = 0;
    for (Op const& o : smooth.ops) {
        ASSERT_EQ(o.kind, 't');
        auto const& n = o.nodes;
        area += std::fabs((n[1].x - n[0].x) * (n[2].y - n[0].y) - (n[2].x - n[0].x) * (n[1].y - n[0].y)) / 2;
    }
    double fanArea = 0;
    for (auto const& tri : fan) {
        V const &a = five[tri[0]], &b = five[tri[1]], &c = five[tri[2]];
        fanArea += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    EXPECT_NEAR(area, fanArea, 1e-3);
}

TEST(Scene3dVectorizer, ElementSettingsDecideWhatIsExported)
{
    PlotFixture doc;
    ASSERT_TRUE(doc.ok) << reports();
    V const a = at(0, 0), b = at(20, 10), c = at(5, 30);
    struct Case { char const* element; std::string kinds; float lineWidth; float pointSize; };
    // each element marker, then a point, a line and a triangle
    for (Case const& k : {Case{"CoordinateSystem3d", "lt", 0.6f, 0}, Case{"Lines3d", "plt", 0.7f, 2.0f},
                          Case{"Pts3d", "pt", 0, 2}, Case{"Obj3d", "t", 0, 0}, Case{"Scene3d", "", 0, 0},
                          Case{"Canvas", "", 0, 0}}) {
        Feedback fb;
        fb.pass(doc.id(k.element)).point(at(1, 1, 0.9f)).line(at(0, 5, 0.8f), at(9, 5, 0.8f)).polygon({a, b, c});
        Recorder v;
        ASSERT_TRUE(v.parse(fb)) << k.element;
        std::string kinds;
        for (Op const& o : v.ops) {
            if (o.kind == 'w') {
                EXPECT_FLOAT_EQ(o.size, k.lineWidth) << k.element;
            } else {
                kinds += o.kind;
            }
            if (o.kind == 'p') {
                EXPECT_FLOAT_EQ(o.size, k.pointSize) << k.element;
            }
        }
        EXPECT_EQ(kinds, k.kinds) << k.element;
    }

    // geometry after the scene marker waits for the next element marker;
    // an id that names nothing live changes nothing; so does 0
    Feedback fb;
    fb.pass(doc.id("Scene3d")).polygon({a, b, c}).pass(987654).pass(0).polygon({a, b, c});
    fb.pass(doc.id("Obj3d")).polygon({a, b, c});
    Recorder v;
    ASSERT_TRUE(v.parse(fb));
    EXPECT_EQ(v.kinds(), "t");
    // nothing is exported before the first element marker
    Feedback bare;
    bare.polygon({a, b, c}).point(a);
    ASSERT_TRUE(v.parse(bare));
    EXPECT_EQ(v.kinds(), "");
}

TEST(Scene3dVectorizer, TextsNeedTextAndTheFollowingBitmapToken)
{
    PlotFixture doc;
    VRS::SO<VRS::KxBitmapFont> font(VRS::KxBitmapFont::searchFont("Helvetica", false, false, 13));
    ASSERT_TRUE(font);
    VRS::SO<VRS::KxBitmapText> empty(new VRS::KxBitmapText(font.get(), ""));
    VRS::SO<VRS::KxBitmapText> label(new VRS::KxBitmapText(font.get(), "label"));
    Feedback fb;
    fb.pass(1).pass(float(empty->markerId())).bitmap(at(3, 4));
    fb.pass(1).pass(float(label->markerId())).bitmap(at(7, 8)).bitmap(at(9, 9));
    // an element's id announced as a text, and a text's id as an element,
    // name nothing: no text, and the polygon stays unexported
    fb.pass(1).pass(doc.id("Mesh3d")).bitmap(at(1, 1));
    fb.pass(float(label->markerId())).polygon({at(0, 0), at(20, 10), at(5, 30)});
    Recorder v;
    ASSERT_TRUE(v.parse(fb));
    ASSERT_EQ(v.kinds(), "x");
    EXPECT_EQ(v.ops[0].text, label.get());
    EXPECT_EQ(v.ops[0].nodes[0].x, 7);
    EXPECT_EQ(v.ops[0].nodes[0].y, 8);
}

TEST(Scene3dVectorizer, WireframeOnTriangleEdgesIsDrawnAsThoseEdges)
{
    PlotFixture doc;
    // a flat mesh quad (two triangles of a fan) and its four border lines
    // plus the diagonal, given in the other direction
    V const p0 = at(0, 0, 0.5f, 1, 0, 0), p1 = at(40, 0, 0.5f, 0, 0, 1), p2 = at(40, 40, 0.5f, 1, 0, 0),
            p3 = at(0, 40, 0.5f, 0, 0, 1);
    Feedback fb;
    fb.pass(doc.id("Mesh3d", 1)).polygon({p0, p1, p2, p3});
    fb.line(p0, p1).line(p1, p2).line(p2, p3).line(p3, p0).line(p2, p0).line(at(50, 50, 0.9f), at(60, 60, 0.9f));
    Recorder v;
    ASSERT_TRUE(v.parse(fb));
    // the line elsewhere (farther) is drawn by itself; each triangle then
    // its own three edges, the diagonal belonging to both
    EXPECT_EQ(v.kinds(), "wltwllltwlll");
    for (Op const& o : v.ops) {
        if (o.kind == 'w') {
            EXPECT_FLOAT_EQ(o.size, 0.4f);
        }
    }
    // an edge line takes the mean colour of its ends
    for (Op const& o : v.ops) {
        if (o.kind == 'l') {
            EXPECT_FLOAT_EQ(o.r, (o.nodes[0].r + o.nodes[1].r) / 2);
            EXPECT_FLOAT_EQ(o.b, (o.nodes[0].b + o.nodes[1].b) / 2);
        }
    }
}

TEST(Scene3dVectorizer, BadBuffersGiveFalseAndNoOutputAndAbortThrows)
{
    PlotFixture doc;
    V const a = at(0, 0), b = at(20, 10), c = at(5, 30);
    std::vector<std::pair<char const*, Feedback>> cases;
    Feedback fb;
    fb.pass(doc.id("Obj3d")).polygon({a, b, c});
    cases.push_back({"token below", Feedback(fb).tok(0x6ff)});
    cases.push_back({"token above", Feedback(fb).tok(0x708)});
    cases.push_back({"two vertices", Feedback(fb).tok(GL_POLYGON_TOKEN).val(2).vtx(a).vtx(b)});
    cases.push_back({"count past end", Feedback(fb).tok(GL_POLYGON_TOKEN).val(4).vtx(a).vtx(b).vtx(c)});
    cases.push_back({"huge count", Feedback(fb).tok(GL_POLYGON_TOKEN).val(1e30f).vtx(a).vtx(b).vtx(c)});
    cases.push_back({"count not a number", Feedback(fb).tok(GL_POLYGON_TOKEN).val(NAN).vtx(a).vtx(b).vtx(c)});
    cases.push_back({"line cut short", Feedback(fb).tok(GL_LINE_TOKEN).vtx(a).val(1)});
    cases.push_back({"pass-through cut short", Feedback(fb).tok(GL_PASS_THROUGH_TOKEN)});
    for (auto& [name, f] : cases) {
        Recorder v;
        EXPECT_FALSE(v.parse(f)) << name;
        EXPECT_EQ(v.kinds(), "") << name;
    }
    for (int n : {0, 2, 4}) {
        Recorder v;
        AbortAfter stop(n);
        EXPECT_THROW(v.parse(fb, &stop), MFeedbackVectorizerAborted) << n;
    }
    Recorder v;
    AbortAfter never(1000);
    EXPECT_TRUE(v.parse(fb, &never));
}

// Corrupted tokens and counts: the buffer ends right before an unreadable
// page, so a read past its end stops the test; output is all or nothing.
TEST(Scene3dVectorizer, RandomCorruptedBuffersNeverReadPastTheEnd)
{
    PlotFixture doc;
    long const page = sysconf(_SC_PAGESIZE);
    std::size_t const span = 16 * std::size_t(page);
    auto* base = static_cast<char*>(mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                                         -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(mprotect(base + span, page, PROT_NONE), 0);
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> pos(0, 100), unit(0, 1);
    for (int round = 0; round < 400; ++round) {
        Feedback fb;
        fb.pass(doc.id("Mesh3d"));
        for (int k = 0; k < 12; ++k) {
            auto rv = [&] { return V{pos(rng), pos(rng), unit(rng), unit(rng), unit(rng), unit(rng), 1}; };
            switch (rng() % 5) {
            case 0: fb.point(rv()); break;
            case 1: fb.line(rv(), rv()); break;
            case 2: fb.polygon({rv(), rv(), rv(), rv()}); break;
            case 3: fb.pass(doc.id("Lines3d")); break;
            default: fb.bitmap(rv()); break;
            }
        }
        // corrupt a few floats: tokens, counts or any value
        std::string what;
        for (int c = int(rng() % 3) + 1; c > 0; --c) {
            std::size_t const i = rng() % fb.f.size();
            static float const junk[] = {0x6ff, 0x700, 0x701, 0x702, 0x703, 0x704, 0x707, 0x708, 2, 3, 9, 1e9f, -1};
            float const j = junk[rng() % (sizeof junk / sizeof *junk)];
            what += " [" + std::to_string(i) + "]=" + std::to_string(j);
            fb.f[i] = j;
        }
        if (rng() % 2)
            fb.f.resize(fb.f.size() - rng() % 8);
        ASSERT_LE(fb.f.size() * sizeof(float), span);
        float* end = reinterpret_cast<float*>(base + span);
        float* begin = end - fb.f.size();
        std::copy(fb.f.begin(), fb.f.end(), begin);
        for (bool bsp : {false, true}) {
            Recorder v;
            v.light = true;
            v.useBspTree(bsp);
            bool const ok = v.parseFeedbackBuffer(begin, end, nullptr);
            if (!ok) {
                EXPECT_EQ(v.kinds(), "") << "round " << round << what;
            }
        }
    }
    munmap(base, span + page);
}

TEST(Scene3dVectorizer, NodePoolHandsOutBlocksOfAHundredThousand)
{
    Recorder v;
    MFeedbackNode* first = v.allocNode();
    MFeedbackNode* last = first;
    for (int k = 1; k < MFeedbackNodeList::BlockSize; ++k) {
        MFeedbackNode* n = v.allocNode();
        ASSERT_EQ(n, last + 1) << k;
        last = n;
    }
    MFeedbackNode* next = v.allocNode(); // a new block
    EXPECT_TRUE(next < first || next > last);
    next->x = 1; // writable; the destructor frees both blocks
}
