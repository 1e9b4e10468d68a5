// Back-to-front order by a BSP tree: triangles and lines that straddle the
// plane of a tree triangle are cut along it, and an in-order walk draws
// everything behind a plane before the plane and what is in front after it.
#include "scene3d/scene3d_feedback.h"

#include <cfloat>
#include <cmath>

namespace Graph3D {

namespace {

constexpr float kEpsilon = FLT_EPSILON;  // 2^-23

// Pieces that a run may add per primitive it started with (and a few more):
// cuts of far-off or rounded coordinates can straddle again and again; past
// the budget, straddling primitives are placed whole, as uncut ones are.
constexpr std::size_t kPiecesPerPrimitive = 16;
constexpr std::size_t kPiecesExtra = 65536;

// planePosition of a triangle or line with nodes p, q, r against the plane
// kept in a tree node.
inline float nearly(MFeedbackTreeNode const& pl, MFeedbackNode const& v)
{
    float const d = pl.a * v.x + pl.b * v.y + pl.c * v.z + pl.d;
    return std::fabs(d) < 0.0005f ? 0.0f : d;
}

inline int planeSide(MFeedbackTreeNode const& pl, MFeedbackNode const& p, MFeedbackNode const& q,
                     MFeedbackNode const& r)
{
    float const dP = nearly(pl, p), dQ = nearly(pl, q), dR = nearly(pl, r);
    if (dP == 0 && dQ == 0 && dR == 0)
        return 2;
    if (dP >= 0 && dQ >= 0 && dR >= 0)
        return 0;
    if (dP <= 0 && dQ <= 0 && dR <= 0)
        return 1;
    return 3;
}

}  // namespace

// ------------------------------------------------------ plane comparisons

float MFeedbackPrimitive::nearlyPlaneDistance(MFeedbackNode const* v) const
{
    float const d = pa * v->x + pb * v->y + pc * v->z + pd;
    return std::fabs(d) < 0.0005f ? 0.0f : d;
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
                     p.pd, p.isTriangle()});
}

bool MFeedbackVectorizer::insertTriangle(unsigned primitive, int& current, bool front)
{
    return insertChild(primitive, current, front);
}

bool MFeedbackVectorizer::insertLine(unsigned primitive, int& current, bool front)
{
    return insertChild(primitive, current, front);
}

bool MFeedbackVectorizer::insertPoint(unsigned primitive, int& current, bool front)
{
    return insertChild(primitive, current, front);
}

void MFeedbackVectorizer::sortTriangle(unsigned j)
{
    mIndexList.clear();
    mIndexList.push_back(j);
    while (!mIndexList.empty()) {
        unsigned const i = mIndexList.back();
        mIndexList.pop_back();
        sortTriangleNode(i);
    }
}

void MFeedbackVectorizer::sortLine(unsigned j)
{
    mIndexList.clear();
    mIndexList.push_back(j);
    while (!mIndexList.empty()) {
        unsigned const i = mIndexList.back();
        mIndexList.pop_back();
        sortLineNode(i);
    }
}

void MFeedbackVectorizer::sortTriangleNode(unsigned i)
{
    if (mPrimitives[i].invisible())
        return;
    if (mTree.empty()) {
        appendTreeNode(i);
        return;
    }
    int current = 0;
    // Every tree node is a triangle while triangles are sorted: its side
    // of T comes from the plane kept in the tree (as planePosition has it).
    MFeedbackNode const tp = *mPrimitives[i].P, tq = *mPrimitives[i].Q, tr = *mPrimitives[i].R;
    for (;;) {
        MFeedbackTreeNode const& pl = mTree[std::size_t(current)];
        bool const neg = pl.c < 0;
        int const r = planeSide(pl, tp, tq, tr);
        bool side;
        if (r == 0) {
            side = neg;
        } else if (r == 1) {
            side = !neg;
        } else if (r == 2) {
            side = true;
        } else {
            MFeedbackPrimitive const& s = mPrimitives[mTree[std::size_t(current)].primitive];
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
                MFeedbackNode* P = whole.P;
                MFeedbackNode* Q = whole.Q;
                MFeedbackNode* R = whole.R;
                auto pooled = [this](MFeedbackNode const& v) {
                    MFeedbackNode* n = allocNode();
                    *n = v;
                    return n;
                };
                MFeedbackNode* cQR = flags & 1 ? pooled(qr) : nullptr;
                MFeedbackNode* cRP = flags & 2 ? pooled(rp) : nullptr;
                MFeedbackNode* cPQ = flags & 4 ? pooled(pq) : nullptr;
                auto piece = [&](MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c) {
                    if (whole.smooth())
                        mPrimitives.emplace_back(a, b, c, whole.size,
                                                 static_cast<VRS::KxBitmapText*>(nullptr));
                    else
                        mPrimitives.emplace_back(a, b, c, whole.size, whole.cr, whole.cg, whole.cb);
                    mIndexList.push_back(unsigned(mPrimitives.size() - 1));
                };
                switch (flags) {
                case 1:
                    piece(P, Q, cQR);
                    piece(cQR, R, P);
                    break;
                case 2:
                    piece(P, Q, cRP);
                    piece(cRP, Q, R);
                    break;
                case 3:
                    piece(P, Q, cQR);
                    piece(P, cQR, cRP);
                    piece(cQR, R, cRP);
                    break;
                case 4:
                    piece(P, cPQ, R);
                    piece(cPQ, Q, R);
                    break;
                case 5:
                    piece(cPQ, Q, cQR);
                    piece(P, cPQ, R);
                    piece(cPQ, cQR, R);
                    break;
                default:  // 6
                    piece(P, cPQ, cRP);
                    piece(cPQ, R, cRP);
                    piece(cPQ, Q, R);
                    break;
                }
                return;
            }
        }
        if (insertTriangle(i, current, side))
            return;
    }
}

void MFeedbackVectorizer::sortLineNode(unsigned i)
{
    if (mPrimitives[i].invisible())
        return;
    if (mTree.empty()) {
        appendTreeNode(i);
        return;
    }
    int current = 0;
    bool side = true;
    for (;;) {
        MFeedbackTreeNode const& node = mTree[std::size_t(current)];
        MFeedbackPrimitive const& l = mPrimitives[i];
        int r;
        if (node.triangle) {
            side = node.c < 0;
            r = planeSide(node, *l.P, *l.Q, *l.Q);
        } else {
            r = mPrimitives[node.primitive].compare(l);
        }
        if (r == 1) {
            side = !side;
        } else if (r == 2) {
            side = true;
        } else if (r == 3) {
            MFeedbackNode cut;
            MFeedbackPrimitive const& s = mPrimitives[node.primitive];
            if (s.intersectionPoint(l.P, l.Q, &cut) && mPrimitives.size() < mPieceLimit) {
                MFeedbackPrimitive const whole = l;
                MFeedbackNode* c = allocNode();
                *c = cut;
                auto piece = [&](MFeedbackNode* a, MFeedbackNode* b) {
                    if (whole.smooth())
                        mPrimitives.emplace_back(a, b, nullptr, whole.size,
                                                 static_cast<VRS::KxBitmapText*>(nullptr));
                    else
                        mPrimitives.emplace_back(a, b, nullptr, whole.size, whole.cr, whole.cg,
                                                 whole.cb);
                    mIndexList.push_back(unsigned(mPrimitives.size() - 1));
                };
                piece(whole.P, c);
                piece(c, whole.Q);
                return;
            }
            // The crossing lies at an end (or the budget is spent): the line
            // is placed whole, as a triangle in that case is.
            side = !side;
        }
        if (insertLine(i, current, side))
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
        if (insertPoint(j, current, side))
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
