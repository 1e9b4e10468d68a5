// BSP ordering: cuts along tree planes, sides, comparisons of lines and
// points, and a seeded check that every overlapping pair is drawn back to front.
#include "scene3d_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <sstream>

using namespace Scene3dTest;

namespace {

MFeedbackNode node(float x, float y, float z, float r = 0.5f) { return {x, y, z, r, 0, 0, 1}; }

// Nodes that stay put while the vectorizer runs.
struct Nodes {
    MFeedbackNode* add(MFeedbackNode n)
    {
        store.push_back(new MFeedbackNode(n));
        return store.back();
    }
    ~Nodes()
    {
        for (auto* n : store)
            delete n;
    }
    std::vector<MFeedbackNode*> store;
};

// The plane z = 0.5 over the window, as a tree triangle.
MFeedbackPrimitive floorAt(Nodes& ns, float z = 0.5f)
{
    return MFeedbackPrimitive(ns.add(node(0, 0, z)), ns.add(node(100, 0, z)), ns.add(node(0, 100, z)), 0, 1, 1, 1);
}

float distance(MFeedbackPrimitive const& s, MFeedbackNode const& v) { return s.pa * v.x + s.pb * v.y + s.pc * v.z + s.pd; }

} // namespace

TEST(Scene3dBsp, TrianglesAreCutIntoTwoOrThreePiecesOnEachSide)
{
    struct Case { char const* name; MFeedbackNode p, q, r; std::size_t pieces; };
    for (Case const& c : {Case{"vertex on the plane", node(10, 10, 0.5f), node(20, 10, 0.2f), node(10, 20, 0.8f), 2},
                          Case{"two edges cross", node(10, 10, 0.2f), node(30, 10, 0.8f), node(10, 30, 0.8f), 3},
                          Case{"one side", node(10, 10, 0.2f), node(30, 10, 0.3f), node(10, 30, 0.4f), 0}}) {
        Nodes ns;
        Recorder v;
        MFeedbackPrimitive const s = floorAt(ns);
        v.mPrimitives.push_back(s);
        v.addTriangle(ns.add(c.p), ns.add(c.q), ns.add(c.r), 0, false);
        v.removeHiddenBsp();
        EXPECT_EQ(v.mPrimitives.size(), 2 + c.pieces) << c.name;
        EXPECT_EQ(v.mTree.size(), 1 + (c.pieces ? c.pieces : 1)) << c.name;
        ASSERT_EQ(v.kinds(), std::string(v.mTree.size(), 't')) << c.name;
        // every piece lies on one side of the plane, and nearer pieces come later
        bool nearSeen = false;
        for (Op const& o : v.ops) {
            if (o.r == 1 && o.g == 1)
                continue; // the floor
            int sign = 0;
            for (MFeedbackNode const& n : o.nodes) {
                float const d = distance(s, n);
                int const sg = std::fabs(d) < 0.01f ? 0 : d > 0 ? 1 : -1;
                EXPECT_TRUE(sign == 0 || sg == 0 || sg == sign) << c.name;
                if (sg)
                    sign = sg;
            }
            bool const nearer = sign > 0 ? s.pc < 0 : s.pc > 0;
            if (nearer)
                nearSeen = true;
            else
                EXPECT_FALSE(nearSeen) << c.name << ": a far piece after a near one";
        }
    }
}

TEST(Scene3dBsp, ASliversPlaneIsNoThickSlab)
{
    // A tree triangle of a tenth of a square pixel has a short normal: the
    // depths 0.5 -+ 0.003 lie off its plane and are cut, -+ 0.0001 lie on it.
    for (float dz : {0.003f, 0.0001f}) {
        Nodes ns;
        Recorder v;
        v.mPrimitives.push_back(
            MFeedbackPrimitive(ns.add(node(10, 10, 0.5f)), ns.add(node(10.3f, 10, 0.5f)), ns.add(node(10, 10.3f, 0.5f)), 0, 1, 1, 1));
        v.addTriangle(ns.add(node(0, 0, 0.5f - dz)), ns.add(node(20, 0, 0.5f + dz)), ns.add(node(0, 20, 0.5f + dz)), 0, false);
        v.removeHiddenBsp();
        EXPECT_EQ(v.mPrimitives.size(), dz > 0.001f ? 5u : 2u) << dz;
    }
}

TEST(Scene3dBsp, CoplanarGoesToTheFrontAndDegenerateTrianglesLeaveNoTree)
{
    Nodes ns;
    Recorder v;
    v.mPrimitives.push_back(floorAt(ns));
    v.addTriangle(ns.add(node(5, 5, 0.5f)), ns.add(node(50, 5, 0.5f)), ns.add(node(5, 50, 0.5f)), 0, false);
    EXPECT_EQ(v.mPrimitives[0].compare(v.mPrimitives[1]), 2);
    v.removeHiddenBsp();
    ASSERT_EQ(v.mTree.size(), 2u);
    EXPECT_EQ(v.mTree[0].front, 1);
    EXPECT_EQ(v.mTree[0].back, MFeedbackTreeNode::None);

    Recorder flat;
    // collinear, and two vertices within a tenth of a pixel
    flat.mPrimitives.emplace_back(ns.add(node(0, 0, 0.1f)), ns.add(node(10, 10, 0.2f)), ns.add(node(20, 20, 0.3f)),
                                  0, 1, 0, 0);
    flat.mPrimitives.emplace_back(ns.add(node(0, 0, 0.1f)), ns.add(node(0.05f, 0.05f, 0.2f)),
                                  ns.add(node(20, 0, 0.3f)), 0, 1, 0, 0);
    flat.removeHiddenBsp();
    EXPECT_TRUE(flat.mTree.empty());
    EXPECT_EQ(flat.kinds(), "");
}

TEST(Scene3dBsp, IntersectionWithinEpsilonOfAnEndIsNoCut)
{
    Nodes ns;
    MFeedbackPrimitive const s = floorAt(ns);
    struct Case { float za, zb; bool cut; char end; };
    for (Case c : {Case{0.49999997f, 1e6f, false, 'a'}, Case{1e6f, 0.49999997f, false, 'b'}, Case{0, 1, true, 0},
                   Case{0.5f, 0.9f, false, 'a'}}) {
        MFeedbackNode a = node(1, 2, c.za, 0.2f), b = node(3, 4, c.zb, 0.8f), out{};
        EXPECT_EQ(s.intersectionPoint(&a, &b, &out), c.cut) << c.za << " " << c.zb;
        if (c.end == 'a')
            EXPECT_EQ(out.z, a.z);
        else if (c.end == 'b')
            EXPECT_EQ(out.z, b.z);
        else {
            EXPECT_FLOAT_EQ(out.z, 0.5f);
            EXPECT_FLOAT_EQ(out.x, 2);
            EXPECT_FLOAT_EQ(out.r, 0.5f);
        }
    }
}

TEST(Scene3dBsp, LinesAndPointsCompareByDepthWhereTheyMeet)
{
    Nodes ns;
    MFeedbackPrimitive const s(ns.add(node(0, 0, 0.2f)), ns.add(node(10, 10, 0.2f)), nullptr, 1, 0, 0, 0);
    for (auto [z, expected] : {std::pair<float, int>{0.3f, 1}, {0.2f, 1}, {0.1f, 0}}) {
        MFeedbackPrimitive const t(ns.add(node(0, 10, z)), ns.add(node(10, 0, z)), nullptr, 1, 0, 0, 0);
        EXPECT_EQ(s.compare(t), expected) << z;
    }
    // a sloping line: a point on it (|v| below 0.1 in the line's own
    // unnormalised equation) uses the depth there, one away its zMax
    MFeedbackPrimitive const slope(ns.add(node(0, 0, 0.2f)), ns.add(node(10, 0, 0.8f)), nullptr, 1, 0, 0, 0);
    MFeedbackPrimitive const on(ns.add(node(5, 0.005f, 0.6f)), nullptr, nullptr, 1, 0, 0, 0);
    MFeedbackPrimitive const off(ns.add(node(5, 5, 0.6f)), nullptr, nullptr, 1, 0, 0, 0);
    EXPECT_EQ(slope.compare(on), 1);
    EXPECT_EQ(slope.compare(off), 0);
}

// Random overlapping triangles: wherever two drawn pieces cover the same
// point, the later one is not farther there.
namespace {

// Seeded scenes of lo..hi random triangles: wherever ops overlap, each one
// drawn lies in front of those drawn before it.  The failing scene is printed.
void expectBackToFront(unsigned firstSeed, unsigned lastSeed, int lo, int hi)
{
    for (unsigned seed = firstSeed; seed <= lastSeed; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(0, 64), depth(0.05f, 0.95f);
        Nodes ns;
        Recorder v;
        v.useBspTree(true);
        std::ostringstream scene;
        int const count = lo + int(rng() % unsigned(hi - lo + 1));
        for (int k = 0; k < count; ++k) {
            MFeedbackNode* n[3];
            for (auto& p : n) {
                p = ns.add(node(pos(rng), pos(rng), depth(rng), float(k) / count));
                scene << p->x << "," << p->y << "," << p->z << " ";
            }
            scene << "| ";
            v.addTriangle(n[0], n[1], n[2], 0, false);
        }
        v.removeHiddenBsp();
        // depth of o at (x, y) when inside it with a margin
        auto depthAt = [](Op const& o, float x, float y, float& z) {
            auto const& a = o.nodes[0];
            auto const& b = o.nodes[1];
            auto const& c = o.nodes[2];
            double const det = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
            if (std::fabs(det) < 1e-6)
                return false;
            double const u = ((x - a.x) * double(c.y - a.y) - (c.x - a.x) * double(y - a.y)) / det;
            double const w = ((b.x - a.x) * double(y - a.y) - (x - a.x) * double(b.y - a.y)) / det;
            double const m = 1e-3;
            if (u < m || w < m || u + w > 1 - m)
                return false;
            z = float(a.z + u * (b.z - a.z) + w * (c.z - a.z));
            return true;
        };
        int covered = 0;
        for (float y = 0.5f; y < 64; y += 1.5f)
            for (float x = 0.5f; x < 64; x += 1.5f) {
                float last = 2;
                for (std::size_t i = 0; i < v.ops.size(); ++i) {
                    float z;
                    if (!depthAt(v.ops[i], x, y, z))
                        continue;
                    ++covered;
                    ASSERT_LE(z, last + 1e-4f) << "seed " << seed << " at " << x << "," << y << " op " << i
                                               << "\nscene: " << scene.str();
                    last = z;
                }
            }
        EXPECT_GT(covered, 0) << seed;
    }
}

} // namespace

TEST(Scene3dBsp, RandomScenesAreDrawnBackToFront) { expectBackToFront(1, 60, 3, 8); }

// Enough triangles that pieces are cut again and again into slivers, and
// some pieces leave their parent's way through the tree.  A sliver's plane
// once took triangles that crossed it as lying on it.
TEST(Scene3dBsp, CrowdedRandomScenesAreDrawnBackToFront) { expectBackToFront(1, 60, 30, 45); }
