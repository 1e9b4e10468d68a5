// Back-to-front order by a BSP tree: triangles and lines that straddle the
// plane of a tree triangle are cut along it, and an in-order walk draws
// everything behind a plane before the plane and what is in front after it.
#include "scene3d/scene3d_feedback.h"

#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Graph3D {

namespace {

constexpr float kEpsilon = FLT_EPSILON;  // 2^-23

// Pieces that a run may add per primitive it started with (and a few more):
// cuts of far-off or rounded coordinates can straddle again and again; past
// the budget, straddling primitives are placed whole, as uncut ones are.
constexpr std::size_t kPiecesPerPrimitive = 16;
constexpr std::size_t kPiecesExtra = 65536;

constexpr float kNear = 0.0005f;
constexpr std::size_t kNoStep = ~std::size_t(0);

// planePosition of a triangle or line with nodes p, q, r against the plane
// kept in a tree node, without branches: with the node's tolerance t, a
// distance d counts as nearly 0 or more when d > -t and as nearly 0 or less
// when d < t (a NaN as neither).  All of both is coplanar, neither straddles.
struct Sides {
    bool ge, le;
    bool straddles() const { return !(ge | le); }
    // The side a triangle that does not straddle goes to.
    bool triangleSide(MFeedbackTreeNode const& pl) const
    {
        bool const neg = pl.c < 0;
        return ge ? le | neg : !neg;
    }
};

#if defined(__SSE2__)
// The three nodes side by side (the last twice), so that one plane gives
// all three distances at once, each rounded as the scalar sum would be.
struct Corners {
    Corners(MFeedbackNode const& p, MFeedbackNode const& q, MFeedbackNode const& r)
        : x(_mm_setr_ps(p.x, q.x, r.x, r.x)),
          y(_mm_setr_ps(p.y, q.y, r.y, r.y)),
          z(_mm_setr_ps(p.z, q.z, r.z, r.z))
    {}
    __m128 x, y, z;
};

inline Sides sides(MFeedbackTreeNode const& pl, Corners const& v)
{
    __m128 const d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(pl.a), v.x),
                                                      _mm_mul_ps(_mm_set1_ps(pl.b), v.y)),
                                           _mm_mul_ps(_mm_set1_ps(pl.c), v.z)),
                                _mm_set1_ps(pl.d));
    return {_mm_movemask_ps(_mm_cmpgt_ps(d, _mm_set1_ps(-pl.near))) == 15,
            _mm_movemask_ps(_mm_cmplt_ps(d, _mm_set1_ps(pl.near))) == 15};
}

// The steps from k on (up to last, exclusive) that a primitive with these
// corners takes alike, four at a time while the four nodes are triangles:
// the first step left unconfirmed.  Lane i holds step k + i; the sums are
// those of sides().
std::size_t retraceFour(MFeedbackTreeNode const* tree, MFeedbackBspStep const* steps, std::size_t k,
                        std::size_t last, Corners const& v)
{
    __m128 const px = _mm_shuffle_ps(v.x, v.x, 0x00), qx = _mm_shuffle_ps(v.x, v.x, 0x55),
                 rx = _mm_shuffle_ps(v.x, v.x, 0xaa);
    __m128 const py = _mm_shuffle_ps(v.y, v.y, 0x00), qy = _mm_shuffle_ps(v.y, v.y, 0x55),
                 ry = _mm_shuffle_ps(v.y, v.y, 0xaa);
    __m128 const pz = _mm_shuffle_ps(v.z, v.z, 0x00), qz = _mm_shuffle_ps(v.z, v.z, 0x55),
                 rz = _mm_shuffle_ps(v.z, v.z, 0xaa);
    for (; k + 4 <= last; k += 4) {
        MFeedbackTreeNode const& n0 = tree[steps[k].node];
        MFeedbackTreeNode const& n1 = tree[steps[k + 1].node];
        MFeedbackTreeNode const& n2 = tree[steps[k + 2].node];
        MFeedbackTreeNode const& n3 = tree[steps[k + 3].node];
        if (!(n0.triangle & n1.triangle & n2.triangle & n3.triangle))
            break;
        __m128 a = _mm_loadu_ps(&n0.a), b = _mm_loadu_ps(&n1.a), c = _mm_loadu_ps(&n2.a),
               d = _mm_loadu_ps(&n3.a);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        __m128 const hi = _mm_setr_ps(n0.near, n1.near, n2.near, n3.near);
        __m128 const lo = _mm_sub_ps(_mm_setzero_ps(), hi);
        auto dist = [&](__m128 x, __m128 y, __m128 z) {
            return _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)), d);
        };
        __m128 const dp = dist(px, py, pz), dq = dist(qx, qy, qz), dr = dist(rx, ry, rz);
        int const ge = _mm_movemask_ps(_mm_and_ps(
            _mm_and_ps(_mm_cmpgt_ps(dp, lo), _mm_cmpgt_ps(dq, lo)), _mm_cmpgt_ps(dr, lo)));
        int const le = _mm_movemask_ps(_mm_and_ps(
            _mm_and_ps(_mm_cmplt_ps(dp, hi), _mm_cmplt_ps(dq, hi)), _mm_cmplt_ps(dr, hi)));
        int const neg = _mm_movemask_ps(_mm_cmplt_ps(c, _mm_setzero_ps()));
        // Sides::triangleSide lane by lane.
        int const side = (ge & (le | neg)) | (~ge & ~neg & 15);
        int const front = int(steps[k].front) | int(steps[k + 1].front) << 1 |
                          int(steps[k + 2].front) << 2 | int(steps[k + 3].front) << 3;
        if ((ge | le) != 15 || side != front)
            break;
    }
    return k;
}
#else
struct Corners {
    Corners(MFeedbackNode const& p, MFeedbackNode const& q, MFeedbackNode const& r)
        : p(p),
          q(q),
          r(r)
    {}
    MFeedbackNode p, q, r;
};

inline Sides sides(MFeedbackTreeNode const& pl, Corners const& v)
{
    float const dP = pl.a * v.p.x + pl.b * v.p.y + pl.c * v.p.z + pl.d;
    float const dQ = pl.a * v.q.x + pl.b * v.q.y + pl.c * v.q.z + pl.d;
    float const dR = pl.a * v.r.x + pl.b * v.r.y + pl.c * v.r.z + pl.d;
    return {bool((dP > -pl.near) & (dQ > -pl.near) & (dR > -pl.near)),
            bool((dP < pl.near) & (dQ < pl.near) & (dR < pl.near))};
}

std::size_t retraceFour(MFeedbackTreeNode const*, MFeedbackBspStep const*, std::size_t k,
                        std::size_t, Corners const&)
{
    return k;
}
#endif

}  // namespace

// ------------------------------------------------------ plane comparisons

float MFeedbackPrimitive::planeTolerance() const
{
    float const n = std::sqrt(pa * pa + pb * pb + pc * pc);
    float const t = n < 1 ? kNear * n : kNear;
    return t > FLT_MIN ? t : FLT_MIN;
}

float MFeedbackPrimitive::nearlyPlaneDistance(MFeedbackNode const* v) const
{
    float const d = pa * v->x + pb * v->y + pc * v->z + pd;
    return std::fabs(d) < planeTolerance() ? 0.0f : d;
}

float MFeedbackPrimitive::lineHeight(float x) const
{
    if (std::fabs(Q->x - P->x) < 0.0005f)
        return P->z;
    return P->z + (Q->z - P->z) * (x - P->x) / (Q->x - P->x);
}

int MFeedbackPrimitive::planePosition(MFeedbackPrimitive const& t) const
{
    float const dP = nearlyPlaneDistance(t.P);
    float const dQ = t.Q ? nearlyPlaneDistance(t.Q) : dP;
    float const dR = t.R ? nearlyPlaneDistance(t.R) : dQ;
    if (dP == 0 && dQ == 0 && dR == 0)
        return 2;
    if (dP >= 0 && dQ >= 0 && dR >= 0)
        return 0;
    if (dP <= 0 && dQ <= 0 && dR <= 0)
        return 1;
    return 3;
}

int MFeedbackPrimitive::compare(MFeedbackPrimitive const& t) const
{
    if (t.isLine() && !isTriangle()) {
        float const k = pa * t.pb - pb * t.pa;
        if (std::fabs(k) < kEpsilon)
            return t.zMax() >= zMax() ? 1 : 0;
        float const x = (pb * t.pc - pc * t.pb) / k;
        return t.lineHeight(x) >= lineHeight(x) ? 1 : 0;
    }
    if (t.isPoint() && isLine()) {
        float const v = pa * t.P->x + pb * t.P->y + pc;
        float const h = std::fabs(v) < 0.1f ? lineHeight(t.P->x) : zMax();
        return h < t.zMax() ? 1 : 0;
    }
    if (t.isPoint() && isPoint())
        return zMax() < t.zMax() ? 1 : 0;
    return planePosition(t);
}

bool MFeedbackPrimitive::intersectionPoint(MFeedbackNode const* a, MFeedbackNode const* b,
                                           MFeedbackNode* out) const
{
    float const g = pa * (b->x - a->x) + pb * (b->y - a->y) + pc * (b->z - a->z);
    float const h = pa * a->x + pb * a->y + pc * a->z;
    float const num = -(h + pd);
    float t;
    if (std::fabs(g) <= kEpsilon)
        t = g * num < 0 ? 0.0f : 1.0f;
    else
        t = num / g;
    // A parameter that is not a number is no cut either.
    if (!(t > kEpsilon)) {
        *out = *a;
        return false;
    }
    if (!(t < 1 - kEpsilon)) {
        *out = *b;
        return false;
    }
    out->x = a->x + t * (b->x - a->x);
    out->y = a->y + t * (b->y - a->y);
    out->z = a->z + t * (b->z - a->z);
    out->r = a->r + t * (b->r - a->r);
    out->g = a->g + t * (b->g - a->g);
    out->b = a->b + t * (b->b - a->b);
    out->a = a->a + t * (b->a - a->a);
    return true;
}

// ---------------------------------------------------------------- the tree

void MFeedbackVectorizer::removeHiddenBsp()
{
    std::size_t const n = mPrimitives.size();
    if (n == 0)
        return;
    mTree.clear();
    mTree.reserve(n);
    mBspPath.clear();
    mPieceLimit = n * (kPiecesPerPrimitive + 1) + kPiecesExtra;
    for (unsigned j = 0; j < n; ++j) {
        if (mPrimitives[j].isTriangle())
            sortTriangle(j);
        pollAbort();
    }
    for (unsigned j = 0; j < n; ++j) {
        if (mPrimitives[j].isLine())
            sortLine(j);
        pollAbort();
    }
    for (unsigned j = 0; j < n; ++j) {
        if (mPrimitives[j].isPoint())
            sortPoint(j);
        pollAbort();
    }
    putPrimitiveTree();
    freeNodes();
}

bool MFeedbackVectorizer::insertChild(unsigned primitive, int& current, bool front)
{
    int& child = front ? mTree[std::size_t(current)].front : mTree[std::size_t(current)].back;
    if (child != MFeedbackTreeNode::None) {
        current = child;
        return false;
    }
    child = int(mTree.size());
    appendTreeNode(primitive);
    return true;
}

void MFeedbackVectorizer::appendTreeNode(unsigned primitive)
{
    MFeedbackPrimitive const& p = mPrimitives[primitive];
    mTree.push_back({primitive, MFeedbackTreeNode::None, MFeedbackTreeNode::None, p.pa, p.pb, p.pc,
                     p.pd, p.isTriangle(), p.planeTolerance()});
}

void MFeedbackVectorizer::sortTriangle(unsigned j)
{
    sortPieces(j, true);
}

void MFeedbackVectorizer::sortLine(unsigned j)
{
    sortPieces(j, false);
}

void MFeedbackVectorizer::sortPieces(unsigned j, bool triangle)
{
    mBspWork.clear();
    mBspPath.clear();
    mBspWork.push_back({j, 0, 0});
    while (!mBspWork.empty()) {
        MFeedbackBspWork const w = mBspWork.back();
        mBspWork.pop_back();
        // Steps above w's belong to pieces that are all placed by now.
        mBspPath.resize(w.end);
        if (triangle)
            sortTriangleNode(w);
        else
            sortLineNode(w);
    }
}

bool MFeedbackVectorizer::placedWithoutWalk(unsigned i)
{
    if (mPrimitives[i].invisible())
        return true;
    if (!mTree.empty())
        return false;
    appendTreeNode(i);
    return true;
}

void MFeedbackVectorizer::pushPiece(MFeedbackPrimitive const& whole, MFeedbackNode* a,
                                    MFeedbackNode* b, MFeedbackNode* c, std::size_t pathBegin)
{
    if (whole.smooth())
        mPrimitives.emplace_back(a, b, c, whole.size, static_cast<VRS::KxBitmapText*>(nullptr));
    else
        mPrimitives.emplace_back(a, b, c, whole.size, whole.cr, whole.cg, whole.cb);
    mBspWork.push_back({unsigned(mPrimitives.size() - 1), pathBegin, mBspPath.size()});
}

MFeedbackVectorizer::BspWalk MFeedbackVectorizer::retrace(MFeedbackBspWork const& w, std::size_t k)
{
    if (w.begin == w.end)
        return {0, mBspPath.size(), kNoStep};
    if (k + 1 == w.end) {
        // The parent's way all along: the walk goes on from the node that
        // cut the parent, and its steps extend the parent's.  Only the last
        // step's side is rewritten, which the other pieces never read.
        return {mBspPath[k].node, w.begin, k};
    }
    // Off the parent's way at step k: the steps before it start a way of
    // this piece's own.
    BspWalk const walk{mBspPath[k].node, mBspPath.size(), kNoStep};
    for (std::size_t s = w.begin; s < k; ++s)
        mBspPath.push_back(mBspPath[s]);
    return walk;
}

void MFeedbackVectorizer::recordStep(BspWalk& walk, bool front)
{
    if (walk.reuse != kNoStep) {
        mBspPath[walk.reuse].front = front;
        walk.reuse = kNoStep;
    } else {
        mBspPath.push_back({walk.current, front});
    }
}

bool MFeedbackVectorizer::stepDown(BspWalk& walk, unsigned i, bool front)
{
    MFeedbackTreeNode const& node = mTree[std::size_t(walk.current)];
    int const next = front ? node.front : node.back;
    if (next == MFeedbackTreeNode::None) {
        insertChild(i, walk.current, front);
        return false;
    }
    recordStep(walk, front);
    walk.current = next;
    return true;
}

void MFeedbackVectorizer::sortTriangleNode(MFeedbackBspWork const& w)
{
    unsigned const i = w.primitive;
    if (placedWithoutWalk(i))
        return;
    // Every tree node is a triangle while triangles are sorted: its side
    // of T comes from the plane kept in the tree (as planePosition has it).
    Corners const corners(*mPrimitives[i].P, *mPrimitives[i].Q, *mPrimitives[i].R);
    // A piece lies within its parent, so it nearly always takes the parent's
    // way down to the node that cut the parent; each step is still decided
    // afresh, and the first one that differs continues as a plain walk.
    std::size_t k = w.begin;
    if (w.end > w.begin)
        k = retraceFour(mTree.data(), mBspPath.data(), k, w.end - 1, corners);
    for (; k + 1 < w.end; ++k) {
        MFeedbackBspStep const step = mBspPath[k];
        MFeedbackTreeNode const& pl = mTree[std::size_t(step.node)];
        Sides const d = sides(pl, corners);
        if (d.straddles() || d.triangleSide(pl) != step.front)
            break;
    }
    BspWalk walk = retrace(w, k);
    for (;;) {
        MFeedbackTreeNode const& pl = mTree[std::size_t(walk.current)];
        Sides const d = sides(pl, corners);
        bool side = d.triangleSide(pl);
        if (d.straddles()) {
            bool const neg = pl.c < 0;
            MFeedbackPrimitive const& s = mPrimitives[pl.primitive];
            MFeedbackPrimitive const& t = mPrimitives[i];
            MFeedbackNode qr, rp, pq;
            int flags = 0;
            if (s.intersectionPoint(t.Q, t.R, &qr))
                flags |= 1;
            if (s.intersectionPoint(t.R, t.P, &rp))
                flags |= 2;
            if (s.intersectionPoint(t.P, t.Q, &pq))
                flags |= 4;
            if (flags == 0 || flags == 7 || mPrimitives.size() >= mPieceLimit) {
                side = !neg;
            } else {
                // Copies: appending pieces may move the primitives.
                MFeedbackPrimitive const whole = t;
                auto pooled = [this](MFeedbackNode const& v) {
                    MFeedbackNode* n = allocNode();
                    *n = v;
                    return n;
                };
                // The corners of the pieces by crossing flags, numbered P, Q,
                // R, then the crossings on QR, RP and PQ.
                static constexpr signed char cuts[7][3][3] = {
                    {},
                    {{0, 1, 3}, {3, 2, 0}, {-1}},
                    {{0, 1, 4}, {4, 1, 2}, {-1}},
                    {{0, 1, 3}, {0, 3, 4}, {3, 2, 4}},
                    {{0, 5, 2}, {5, 1, 2}, {-1}},
                    {{5, 1, 3}, {0, 5, 2}, {5, 3, 2}},
                    {{0, 5, 4}, {5, 2, 4}, {5, 1, 2}},
                };
                MFeedbackNode* const corner[6] = {whole.P,
                                                  whole.Q,
                                                  whole.R,
                                                  flags & 1 ? pooled(qr) : nullptr,
                                                  flags & 2 ? pooled(rp) : nullptr,
                                                  flags & 4 ? pooled(pq) : nullptr};
                recordStep(walk, true);
                for (auto& c : cuts[flags])
                    if (c[0] >= 0)
                        pushPiece(whole, corner[c[0]], corner[c[1]], corner[c[2]], walk.own);
                return;
            }
        }
        if (!stepDown(walk, i, side))
            return;
    }
}

void MFeedbackVectorizer::sortLineNode(MFeedbackBspWork const& w)
{
    unsigned const i = w.primitive;
    if (placedWithoutWalk(i))
        return;
    Corners const corners(*mPrimitives[i].P, *mPrimitives[i].Q, *mPrimitives[i].Q);
    // Where L lies against tree node n (as compare has it) and the side it
    // goes to, given the side carried from the node above.
    auto position = [&](MFeedbackTreeNode const& n, bool& side) {
        int r;
        if (n.triangle) {
            side = n.c < 0;
            Sides const d = sides(n, corners);
            r = d.straddles() ? 3 : d.le && d.ge ? 2 : d.ge ? 0 : 1;
        } else {
            r = mPrimitives[n.primitive].compare(mPrimitives[i]);
        }
        if (r == 1)
            side = !side;
        else if (r == 2)
            side = true;
        return r;
    };
    bool side = true;
    std::size_t k = w.begin;
    if (w.end > w.begin) {
        // At a triangle's node a line's side does not depend on the one
        // carried, and these are the sides a triangle's corners give.
        k = retraceFour(mTree.data(), mBspPath.data(), k, w.end - 1, corners);
        if (k > w.begin)
            side = mBspPath[k - 1].front;
    }
    for (; k + 1 < w.end; ++k) {
        MFeedbackBspStep const step = mBspPath[k];
        bool s = side;
        if (position(mTree[std::size_t(step.node)], s) == 3 || s != step.front)
            break;
        side = s;
    }
    BspWalk walk = retrace(w, k);
    for (;;) {
        MFeedbackTreeNode const& node = mTree[std::size_t(walk.current)];
        if (position(node, side) == 3) {
            MFeedbackNode cut;
            MFeedbackPrimitive const& s = mPrimitives[node.primitive];
            MFeedbackPrimitive const& l = mPrimitives[i];
            if (s.intersectionPoint(l.P, l.Q, &cut) && mPrimitives.size() < mPieceLimit) {
                MFeedbackPrimitive const whole = l;
                MFeedbackNode* c = allocNode();
                *c = cut;
                recordStep(walk, true);
                pushPiece(whole, whole.P, c, nullptr, walk.own);
                pushPiece(whole, c, whole.Q, nullptr, walk.own);
                return;
            }
            // The crossing lies at an end (or the budget is spent): the line
            // is placed whole, as a triangle in that case is.
            side = !side;
        }
        if (!stepDown(walk, i, side))
            return;
    }
}

void MFeedbackVectorizer::sortPoint(unsigned j)
{
    if (mTree.empty()) {
        appendTreeNode(j);
        return;
    }
    int current = 0;
    bool side = true;
    for (;;) {
        MFeedbackPrimitive const& s = mPrimitives[mTree[std::size_t(current)].primitive];
        if (s.isTriangle())
            side = s.pc < 0;
        int const r = s.compare(mPrimitives[j]);
        if (r == 1)
            side = !side;
        else if (r >= 2)
            side = true;
        if (insertChild(j, current, side))
            return;
    }
}

void MFeedbackVectorizer::putPrimitiveTree()
{
    mIndexList.clear();
    if (mTree.empty())
        return;
    int current = 0;
    for (;;) {
        while (current != MFeedbackTreeNode::None) {
            mIndexList.push_back(unsigned(current));
            current = mTree[std::size_t(current)].back;
        }
        if (mIndexList.empty())
            return;
        unsigned const n = mIndexList.back();
        mIndexList.pop_back();
        pollAbort();
        putPrimitive(mPrimitives[mTree[n].primitive]);
        current = mTree[n].front;
    }
}

}  // namespace Graph3D
