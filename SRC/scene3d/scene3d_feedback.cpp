// Parsing the feedback buffer, the depth sort and the output of primitives
// with smooth shading subdivided.
#include "scene3d/scene3d_feedback.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_element.h"
#include "plot/plot_tokens.h"
#include "vrs/vrs_base.h"
#include "vrs/vrs_text.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Graph3D {

namespace {

// Serves two measures: the distance per axis at which two nodes count as one, and in invisible()
// the least |pc|, which is twice a triangle's window area.
constexpr float kCoincide = 0.0005f;
// Halving a colour difference of 1 five times reaches the finest tolerance;
// the bound only stops colours outside 0..1 from splitting without end.
constexpr int kMaxShadingDepth = 6;

// Compares each axis on its own, depth included, so a line passing in front of a corner at the
// same pixel does not match it. A NaN coordinate makes its test false, hence no match.
bool coincide(MFeedbackNode const* a, MFeedbackNode const* b)
{
    return std::fabs(a->x - b->x) < kCoincide && std::fabs(a->y - b->y) < kCoincide &&
           std::fabs(a->z - b->z) < kCoincide;
}

// Depth is left out on purpose: a line running straight away from the viewer covers no length on
// the page, however far apart its ends are in z.
bool close2d(MFeedbackNode const* a, MFeedbackNode const* b)
{
    return std::fabs(a->x - b->x) < 0.1f && std::fabs(a->y - b->y) < 0.1f;
}

// What the primitives after an element marker get.
struct ElementSettings {
    // These defaults hold for element types that settingsOf does not list: their triangles are
    // still exported, but width 0 drops their lines and size 0 leaves their points undrawn.
    bool exported = true;
    float lineWidth = 0;
    float pointSize = 0;
    bool smooth = false;
};

// A property that holds no double gives 0, and 0 further on means no lines, edges or points rather
// than a default thickness.
float sizeProperty(PlotDom::PlotElement* e, int id)
{
    Mut::Variant const v = e->getProperty(PlotDom::getToken(id));
    if (auto const* d = Mut::dynamicCast<Mut::DoubleVariant>(&v))
        return float(d->val());
    return 0;
}

bool smoothProperty(PlotDom::PlotElement* e)
{
    Mut::Variant const v = e->getProperty(PlotDom::getToken(PlotDom::id_Shading));
    auto const* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
    return t && t->val() == PlotDom::getToken(PlotDom::id_Smooth);
}

// Maps the element's node name to what its primitives need. Canvas and scene are containers, so
// what is drawn directly under their marker is left out until another element's marker replaces
// the settings.
ElementSettings settingsOf(PlotDom::PlotElement* e)
{
    using namespace PlotDom;
    ElementSettings s;
    char const* const name = e->nodeName().text();
    int const id = name ? getTokenId(name) : 0;
    switch (id) {
    case id_Canvas:
    case id_Scene3d:
        s.exported = false;
        break;
    case id_CoordinateSystem3d:
        s.lineWidth = float(CoordinateSystemStyleGetter(e).getAxesLineWidth());
        break;
    case id_Mesh3d:
    case id_Surf3d:
    case id_Poly3d:
        s.lineWidth = sizeProperty(e, id_LineWidth);
        s.pointSize = sizeProperty(e, id_PointSize);
        s.smooth = smoothProperty(e);
        break;
    case id_Lines3d:
    case id_Field3d:
        s.lineWidth = sizeProperty(e, id_LineWidth);
        s.pointSize = sizeProperty(e, id_PointSize);
        break;
    case id_Pts3d:
        s.pointSize = sizeProperty(e, id_PointSize);
        break;
    case id_Line3d:
    case id_Arrow3d:
    case id_Box:
    case id_Circle3d:
        s.lineWidth = sizeProperty(e, id_LineWidth);
        break;
    case id_Cone:
        s.lineWidth = sizeProperty(e, id_LineWidth);
        s.smooth = smoothProperty(e);
        break;
    case id_Sphere:
    case id_Ellipsoid:
        s.smooth = smoothProperty(e);
        break;
    default:
        break;
    }
    return s;
}

// The marker id of a pass-through value; 0 (none) for values no marker has.
uint32_t markerOf(float v)
{
    // Written as a negated range test so that NaN is refused too; the cast below is undefined for
    // negative, too large or NaN values.
    if (!(v >= 0 && v < float(VRS::MarkerRegistry::Limit)))
        return VRS::MarkerRegistry::None;
    return uint32_t(v);
}

// The record of one token: its kind and the floats that follow it.
struct Record {
    int token;
    float* values;  // after the token (and after the count of a polygon)
    int vertices;
};

// Reads the record at p; false when the token is unknown, a polygon has
// fewer than three vertices or the record runs past end.
bool readRecord(float*& p, float* end, Record& rec)
{
    float const t = *p;
    // The feedback tokens are consecutive integers from GL_PASS_THROUGH_TOKEN to
    // GL_LINE_RESET_TOKEN, so one range test covers them. The negated form also rejects NaN before
    // the cast to int.
    if (!(t >= float(GL_PASS_THROUGH_TOKEN) && t < float(GL_LINE_RESET_TOKEN + 1)))
        return false;
    rec.token = int(t);
    ++p;
    std::ptrdiff_t const left = end - p;
    std::ptrdiff_t need;
    switch (rec.token) {
    case GL_PASS_THROUGH_TOKEN:
        rec.vertices = 0;
        need = 1;
        break;
    case GL_POLYGON_TOKEN: {
        if (left < 1)
            return false;
        float const n = *p;
        if (!(n >= 3))
            return false;
        // Bounds the count before it is cast and multiplied, so a huge value cannot overflow. left
        // still includes the count itself, so the exact test comes later: with left = 21, n = 3
        // passes here, but need = 21 exceeds the remaining 20 and the record is refused.
        if (!(n <= float(left / 7)))
            return false;
        rec.vertices = int(n);
        ++p;
        need = 7 * std::ptrdiff_t(rec.vertices);
        if (need > left - 1)
            return false;
        rec.values = p;
        p += need;
        return true;
    }
    case GL_LINE_TOKEN:
    case GL_LINE_RESET_TOKEN:
        rec.vertices = 2;
        // Two vertices of seven floats each.
        need = 14;
        break;
    default:  // point, bitmap, draw and copy pixels
        rec.vertices = 1;
        need = 7;
        break;
    }
    if (need > left)
        return false;
    rec.values = p;
    p += need;
    return true;
}

// Returns the buffer's own floats seen as a node, relying on a node being exactly seven floats.
// Primitives keep these pointers, so the buffer must stay in place until output is done.
MFeedbackNode* vertex(Record const& rec, int k)
{
    return reinterpret_cast<MFeedbackNode*>(rec.values + 7 * k);
}

}  // namespace

// ------------------------------------------------------------------- nodes

void MFeedbackNode::medianColor(MFeedbackNode const* a, MFeedbackNode const* b, float& r, float& g,
                                float& bl)
{
    r = (a->r + b->r) * 0.5f;
    g = (a->g + b->g) * 0.5f;
    bl = (a->b + b->b) * 0.5f;
}

void MFeedbackNode::medianColor(MFeedbackNode const* a, MFeedbackNode const* b,
                                MFeedbackNode const* c, float& r, float& g, float& bl)
{
    r = (a->r + b->r + c->r) / 3.0f;
    g = (a->g + b->g + c->g) / 3.0f;
    bl = (a->b + b->b + c->b) / 3.0f;
}

void MFeedbackNode::medianNode(MFeedbackNode const* a, MFeedbackNode const* b, MFeedbackNode* out)
{
    out->x = (a->x + b->x) * 0.5f;
    out->y = (a->y + b->y) * 0.5f;
    medianColor(a, b, out->r, out->g, out->b);
}

// -------------------------------------------------------------- primitives

MFeedbackPrimitive::MFeedbackPrimitive(MFeedbackNode* p, MFeedbackNode* q, MFeedbackNode* r,
                                       float sz, VRS::KxBitmapText* t)
    : P(p),
      Q(q),
      R(r),
      text(t),
      e0(nullptr),
      e1(nullptr),
      e2(nullptr),
      flags(Smooth),
      size(sz)
{
    // Null pointers encode the kind: R set is a triangle, Q without R a line, neither a point or
    // text. A caller must therefore not pass R without Q.
    if (r)
        MFeedbackNode::medianColor(p, q, r, cr, cg, cb);
    else if (q)
        MFeedbackNode::medianColor(p, q, cr, cg, cb);
    else
        cr = p->r, cg = p->g, cb = p->b;
    // The plane is worked out once here; code that later changes P, Q or R would leave pa to pd
    // describing the old position.
    computePlane();
}

MFeedbackPrimitive::MFeedbackPrimitive(MFeedbackNode* p, MFeedbackNode* q, MFeedbackNode* r,
                                       float sz, float red, float green, float blue)
    : P(p),
      Q(q),
      R(r),
      text(nullptr),
      cr(red),
      cg(green),
      cb(blue),
      e0(nullptr),
      e1(nullptr),
      e2(nullptr),
      flags(0),
      size(sz)
{
    computePlane();
}

void MFeedbackPrimitive::computePlane()
{
    // The normal is the cross product of P-Q and P-R, not scaled to length 1, and pd makes the
    // plane pass through P. With P (0,0,0), Q (1,0,0) and R (0,1,0), pc is 1, twice the triangle's
    // area of 0.5.
    if (R) {
        float const ux = P->x - Q->x, uy = P->y - Q->y, uz = P->z - Q->z;
        float const vx = P->x - R->x, vy = P->y - R->y, vz = P->z - R->z;
        pa = uy * vz - uz * vy;
        pb = uz * vx - ux * vz;
        pc = ux * vy - uy * vx;
        pd = -(pa * P->x + pb * P->y + pc * P->z);
    } else if (Q) {
        // A line gets a 2D equation in the window, pa*x + pb*y + pc = 0, so here pc is the
        // constant term and depth plays no part. For P (0,0) and Q (2,0) the values are 0, 2, 0,
        // and the point (1,3) yields 6, its sign telling the side.
        pa = P->y - Q->y;
        pb = Q->x - P->x;
        pc = P->x * Q->y - Q->x * P->y;
        pd = 0;
    } else {
        pa = pb = pc = pd = 0;
    }
}

float MFeedbackPrimitive::zMax() const
{
    // Depth grows away from the viewer, so this is the farthest corner. std::max passes over a NaN
    // in Q or R but keeps one in P, which is why the depth sort has to deal with NaN.
    float z = P->z;
    if (Q)
        z = std::max(z, Q->z);
    if (R)
        z = std::max(z, R->z);
    return z;
}

bool MFeedbackPrimitive::invisible() const
{
    // The area test catches triangles seen edge-on, the pairwise tests those with two corners
    // nearly at one spot. Comparisons with NaN are false, so such a primitive counts as visible.
    if (R)
        return std::fabs(pc) < kCoincide || close2d(P, Q) || close2d(Q, R) || close2d(R, P);
    if (Q)
        return close2d(P, Q);
    return false;
}

// Works in two stages, finding the corner for each end first and writing afterwards, so a line
// that matches at one end leaves both primitives unchanged.
void MFeedbackPrimitive::makeEdge(MFeedbackPrimitive& line)
{
    MFeedbackNode* const nodes[3] = {P, Q, R};
    int first = -1;
    for (int k = 0; k < 3 && first < 0; ++k)
        if (coincide(line.P, nodes[k]))
            first = k;
    if (first < 0)
        return;
    int second = -1;
    for (int k = 0; k < 3; ++k)
        if (k != first && coincide(line.Q, nodes[k])) {
            second = k;
            break;
        }
    if (second < 0)
        return;
    // The slots belong to corners, not edges: e0, e1 and e2 hold the line's nodes lying at P, Q
    // and R, which brings in the line's colours. Two edges meeting in a corner share its slot, and
    // the later line's node replaces the earlier one.
    MFeedbackNode** edgeSlot[3] = {&e0, &e1, &e2};
    *edgeSlot[first] = line.P;
    *edgeSlot[second] = line.Q;
    int const lo = std::min(first, second), hi = std::max(first, second);
    // Bit 1 stands for edge P-Q, 2 for Q-R and 4 for R-P. A line from R to P has first = 2 and
    // second = 0, so lo = 0, hi = 2 and the bit is 4.
    flags |= lo == 0 && hi == 1 ? 1 : lo == 1 && hi == 2 ? 2 : 4;
    // On a line, an edge bit means that a triangle has taken it over; putPrimitive then skips the
    // line itself.
    line.flags = uint8_t((line.flags & Smooth) | 1);
}

// -------------------------------------------------------------- vectorizer

MFeedbackVectorizer::MFeedbackVectorizer(float pageWidth, float pageHeight, float pixelWidth,
                                         float pixelHeight)
    : mPageWidth(pageWidth),
      mPageHeight(pageHeight),
      mPixelWidth(pixelWidth),
      mPixelHeight(pixelHeight)
{
    setShadingQuality(75);
}

MFeedbackVectorizer::~MFeedbackVectorizer()
{
    freeNodes();
}

void MFeedbackVectorizer::setShadingQuality(int q)
{
    mShadingQuality = std::clamp(q, 0, 100);
    // Higher quality means a smaller tolerance and more pieces: 100 gives 0.05, 75 gives 0.1 and 0
    // gives 0.25.
    mColorTolerance = float((100 - mShadingQuality) * 0.002 + 0.05);
}

MFeedbackNode* MFeedbackVectorizer::allocNode()
{
    // mNodesUsed counts the slots taken in the newest block. It wraps to 0 when the block is full,
    // so 0 means a new block is needed, both at the start and after every 100000 nodes. Blocks do
    // not move, so pointers handed out earlier stay valid.
    if (mNodesUsed == 0)
        mNodePool = new MFeedbackNodeList(mNodePool);
    MFeedbackNode* n = &mNodePool->nodes[mNodesUsed];
    mNodesUsed = (mNodesUsed + 1) % MFeedbackNodeList::BlockSize;
    return n;
}

void MFeedbackVectorizer::freeNodes()
{
    delete mNodePool;
    mNodePool = nullptr;
    // Without this reset the next allocNode would index into the pool although it is null. All
    // nodes handed out before are gone after this call.
    mNodesUsed = 0;
}

// Stops by exception, so a long loop or even a running sort is left at once. Without a progress
// object it does nothing.
void MFeedbackVectorizer::pollAbort() const
{
    if (mProgress && mProgress->abort())
        throw MFeedbackVectorizerAborted();
}

// The whole buffer is checked before the first primitive is built, which is why a bad record
// yields false with nothing output. An empty range is valid and gives true. The primitives
// collected in the second pass point into the buffer and are output before the call returns.
bool MFeedbackVectorizer::parseFeedbackBuffer(float* begin, float* end, MProgressInfo* progress)
{
    mPrimitives.clear();
    mProgress = progress;
    if (!begin || end < begin)
        return false;

    // First pass: check every record and count the primitives.
    std::size_t count = 0;
    Record rec;
    for (float* p = begin; p < end;) {
        pollAbort();
        if (!readRecord(p, end, rec))
            return false;
        switch (rec.token) {
        case GL_POINT_TOKEN:
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            ++count;
            break;
        case GL_POLYGON_TOKEN:
            // A polygon of n vertices becomes n - 2 triangles, so a pentagon counts 3. The total
            // is just a size for reserve: invisible or unexported primitives fall away later, and
            // texts are not counted.
            count += std::size_t(rec.vertices - 2);
            break;
        default:
            break;
        }
    }
    mPrimitives.reserve(count);

    // Second pass: the primitives of exported elements.
    ElementSettings s;
    // Primitives ahead of the first element marker belong to no element and are dropped.
    s.exported = false;
    bool textNext = false;
    VRS::KxBitmapText* pending = nullptr;
    for (float* p = begin; p < end;) {
        pollAbort();
        // The result can be ignored, as the first pass accepted these same records.
        readRecord(p, end, rec);
        switch (rec.token) {
        case GL_PASS_THROUGH_TOKEN: {
            uint32_t const id = markerOf(rec.values[0]);
            // A pass-through of 0 is skipped before the text state is looked at, so it does not
            // use up the place of an awaited text marker.
            if (rec.values[0] == 0)
                break;
            // A text arrives as three records: the TextFollows marker, a marker with the text's
            // id, then a bitmap that gives its position. An unknown id or an empty text leaves
            // pending null, and the bitmap is then ignored.
            if (textNext) {
                textNext = false;
                auto const* t = static_cast<VRS::KxBitmapText const*>(
                    VRS::MarkerRegistry::lookup(id, VRS::MarkerRegistry::Text));
                pending = t && t->getLength() ? const_cast<VRS::KxBitmapText*>(t) : nullptr;
                break;
            }
            if (id == VRS::MarkerRegistry::TextFollows) {
                textNext = true;
                break;
            }
            // The scene graph marks the plot elements it draws as elements.
            auto const* dom = static_cast<MDom::Element const*>(
                VRS::MarkerRegistry::lookup(id, VRS::MarkerRegistry::Element));
            auto* e = dynamic_cast<PlotDom::PlotElement*>(const_cast<MDom::Element*>(dom));
            // A marker that does not lead to a plot element leaves the current settings in force.
            if (!e)
                break;
            s = settingsOf(e);
            if (mShadingQuality < 5)
                s.smooth = false;
            break;
        }
        case GL_POINT_TOKEN:
            if (s.exported)
                addPoint(vertex(rec, 0), s.pointSize);
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            // A line without width is dropped here, whereas triangles are added at width 0 too,
            // since for them the width concerns just the edges.
            if (s.exported && s.lineWidth > 0)
                addLine(vertex(rec, 0), vertex(rec, 1), s.lineWidth, s.smooth);
            break;
        case GL_POLYGON_TOKEN:
            // Splits the polygon into a fan around vertex 0: a quad gives (0,1,2) and (0,2,3).
            if (s.exported)
                for (int k = 2; k < rec.vertices; ++k)
                    addTriangle(vertex(rec, 0), vertex(rec, k - 1), vertex(rec, k), s.lineWidth,
                                s.smooth);
            break;
        case GL_BITMAP_TOKEN:
            if (pending) {
                addText(vertex(rec, 0), pending);
                // Cleared after use, so further bitmaps of the same text do not output it again.
                pending = nullptr;
            }
            break;
        default:
            break;
        }
    }

    if (mUseBspTree)
        removeHiddenBsp();
    else
        removeHiddenPainters();
    return true;
}

void MFeedbackVectorizer::addPoint(MFeedbackNode* node, float size)
{
    mPrimitives.emplace_back(node, nullptr, nullptr, size,
                             static_cast<VRS::KxBitmapText*>(nullptr));
}

void MFeedbackVectorizer::addText(MFeedbackNode* node, VRS::KxBitmapText* text)
{
    // Size 0 does no harm, because putPrimitive asks for the text before it looks at the size.
    mPrimitives.emplace_back(node, nullptr, nullptr, 0.0f, text);
}

void MFeedbackVectorizer::addLine(MFeedbackNode* a, MFeedbackNode* b, float width, bool smooth)
{
    MFeedbackPrimitive p(a, b, nullptr, width, static_cast<VRS::KxBitmapText*>(nullptr));
    // The constructor has set the smooth bit, so the flags are overwritten to follow the element's
    // setting.
    p.flags = smooth ? MFeedbackPrimitive::Smooth : 0;
    if (!p.invisible())
        mPrimitives.push_back(p);
}

void MFeedbackVectorizer::addTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c,
                                      float width, bool smooth)
{
    MFeedbackPrimitive p(a, b, c, width, static_cast<VRS::KxBitmapText*>(nullptr));
    p.flags = smooth ? MFeedbackPrimitive::Smooth : 0;
    if (!p.invisible())
        mPrimitives.push_back(p);
}

// Orders whole primitives by their farthest depth and cuts none of them. Lines must be joined to
// triangles before the sort, so that an edge is drawn right after its own triangle's fill.
void MFeedbackVectorizer::removeHiddenPainters()
{
    // Lines on triangle edges become those edges.  Only triangles with a
    // node in the cell of the line's first end (or a neighbouring one) can
    // match; each triangle still meets the lines in their order.
    // Cells that share a key only add candidates: makeEdge decides.
    std::unordered_map<uint64_t, std::vector<unsigned>> cells;
    auto key = [](int64_t cx, int64_t cy) {
        return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy);
    };
    // Cells are one pixel wide. NaN and huge coordinates go to cell 0, as converting them to an
    // integer would be undefined.
    auto cellOf = [](float v) {
        double const c = std::floor(double(v));
        return c > -1e15 && c < 1e15 ? int64_t(c) : int64_t(0);
    };
    bool anyLine = false;
    for (auto const& p : mPrimitives)
        anyLine = anyLine || p.isLine();
    if (anyLine) {
        for (unsigned i = 0; i < mPrimitives.size(); ++i) {
            MFeedbackPrimitive const& t = mPrimitives[i];
            if (!t.isTriangle())
                continue;
            // A triangle with several corners in one cell is listed there once.
            uint64_t seen[3];
            int n = 0;
            for (MFeedbackNode const* v : {t.P, t.Q, t.R}) {
                uint64_t const k = key(cellOf(v->x), cellOf(v->y));
                if (std::find(seen, seen + n, k) == seen + n) {
                    seen[n++] = k;
                    cells[k].push_back(i);
                }
            }
        }
    }
    std::vector<unsigned> candidates;
    for (auto& line : mPrimitives) {
        if (!line.isLine())
            continue;
        candidates.clear();
        int64_t const cx = cellOf(line.P->x), cy = cellOf(line.P->y);
        // Nodes within the tolerance may lie on two sides of a cell border: x = 4.9998 is in cell
        // 4 and x = 5.0001 in cell 5, yet they coincide. Hence the neighbours are searched as
        // well.
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto it = cells.find(key(cx + dx, cy + dy));
                if (it != cells.end())
                    candidates.insert(candidates.end(), it->second.begin(), it->second.end());
            }
        // std::unique removes equal neighbours only, so the sort has to come first. A triangle
        // found through several cells is then tried once per line.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (unsigned i : candidates) {
            // The loop goes on after a match, so a line shared by two triangles becomes an edge of
            // both.
            mPrimitives[i].makeEdge(line);
            pollAbort();
        }
    }

    // Farthest first; a depth that is not a number sorts as the farthest.
    std::vector<float> depth(mPrimitives.size());
    // The depths are computed ahead because the sort compares them many times. NaN has to be
    // replaced, since std::sort needs a consistent order and every comparison with NaN is false.
    for (std::size_t i = 0; i < mPrimitives.size(); ++i) {
        float const z = mPrimitives[i].zMax();
        depth[i] = std::isnan(z) ? INFINITY : z;
    }
    mIndexList.resize(mPrimitives.size());
    for (unsigned i = 0; i < mIndexList.size(); ++i)
        mIndexList[i] = i;
    // Sorts indices in ascending depth; the loop below runs backwards to get the farthest first.
    // The sort is not stable, so primitives of equal depth come out in no particular order.
    std::sort(mIndexList.begin(), mIndexList.end(), [&](unsigned a, unsigned b) {
        pollAbort();
        return depth[a] < depth[b];
    });
    for (auto it = mIndexList.rbegin(); it != mIndexList.rend(); ++it) {
        putPrimitive(mPrimitives[*it]);
        pollAbort();
    }
}

void MFeedbackVectorizer::putPrimitive(MFeedbackPrimitive const& p)
{
    if (p.isTriangle()) {
        if (p.smooth())
            putShadedTriangle(p.P, p.Q, p.R);
        else
            putTriangle(p.P, p.Q, p.R, p.cr, p.cg, p.cb);
        // Edges follow the fill so that they lie on top of it. They use the triangle's width, not
        // that of the line they came from.
        if (!(p.flags & MFeedbackPrimitive::EdgeFlags) || !(p.size > 0))
            return;
        putLineWidth(p.size);
        struct Edge {
            int flag;
            MFeedbackNode *a, *b;
        };
        // Each flag is paired with the two corner slots that makeEdge filled for it.
        Edge const edges[3] = {{1, p.e0, p.e1}, {2, p.e1, p.e2}, {4, p.e2, p.e0}};
        for (Edge const& e : edges) {
            if (!(p.flags & e.flag) || !e.a || !e.b)
                continue;
            if (p.smooth()) {
                putShadedLine(e.a, e.b);
            } else {
                float r, g, b;
                // A flat edge takes the mean colour of the line's own ends, not the colour of the
                // triangle's fill.
                MFeedbackNode::medianColor(e.a, e.b, r, g, b);
                putLine(e.a, e.b, r, g, b);
            }
        }
    } else if (p.isLine()) {
        if ((p.flags & MFeedbackPrimitive::EdgeFlags) || !(p.size > 0))
            return;
        putLineWidth(p.size);
        if (p.smooth())
            putShadedLine(p.P, p.Q);
        else
            putLine(p.P, p.Q, p.cr, p.cg, p.cb);
    } else if (p.text) {
        putText(p.P, p.text);
    } else if (p.size > 0) {
        putPoint(p.P, p.size);
    }
}

// Each colour channel must differ by less than the tolerance; alpha is not compared.
bool MFeedbackVectorizer::similar(MFeedbackNode const* a, MFeedbackNode const* b) const
{
    return std::fabs(a->r - b->r) < mColorTolerance && std::fabs(a->g - b->g) < mColorTolerance &&
           std::fabs(a->b - b->b) < mColorTolerance;
}

namespace {

template <class F>
void shadedLine(MFeedbackNode* a, MFeedbackNode* b, int depth, F const& similar,
                MFeedbackVectorizer& out)
{
    // Each halving also halves the colour difference. From black to white with tolerance 0.1 it
    // goes 1, 0.5, 0.25, 0.125, 0.0625, so the line ends up as 16 pieces, each in the mean colour
    // of its ends.
    if (depth >= kMaxShadingDepth || similar(a, b)) {
        float r, g, bl;
        MFeedbackNode::medianColor(a, b, r, g, bl);
        out.putLine(a, b, r, g, bl);
        return;
    }
    // The midpoint lives on the stack during the two calls below, so putLine must not keep the
    // pointers it is given. It is zeroed because medianNode leaves z and alpha unset.
    MFeedbackNode m{};
    MFeedbackNode::medianNode(a, b, &m);
    shadedLine(a, &m, depth + 1, similar, out);
    shadedLine(&m, b, depth + 1, similar, out);
}

template <class F>
void shadedTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c, int depth,
                    F const& similar, MFeedbackVectorizer& out)
{
    // Sides a-b and b-c are tested, not a-c, whose difference can thus reach nearly twice the
    // tolerance: with 0.1, reds of 0, 0.09 and 0.18 still make one flat triangle.
    if (depth >= kMaxShadingDepth || (similar(a, b) && similar(b, c))) {
        float r, g, bl;
        MFeedbackNode::medianColor(a, b, c, r, g, bl);
        out.putTriangle(a, b, c, r, g, bl);
        return;
    }
    MFeedbackNode ab{}, ac{}, bc{};
    MFeedbackNode::medianNode(a, b, &ab);
    MFeedbackNode::medianNode(a, c, &ac);
    MFeedbackNode::medianNode(b, c, &bc);
    // Splits at the midpoints into three corner triangles and the middle one, each listed in the
    // winding of the parent. Every level multiplies the pieces by four, so six levels give at most
    // 4096.
    shadedTriangle(a, &ab, &ac, depth + 1, similar, out);
    shadedTriangle(&ab, &bc, &ac, depth + 1, similar, out);
    shadedTriangle(&ab, b, &bc, depth + 1, similar, out);
    shadedTriangle(&ac, &bc, c, depth + 1, similar, out);
}

}  // namespace

void MFeedbackVectorizer::putShadedLine(MFeedbackNode* a, MFeedbackNode* b)
{
    // The lambda lends the free template access to similar(), which is private; the pieces come
    // back through the public putLine.
    shadedLine(
        a, b, 0, [this](MFeedbackNode const* u, MFeedbackNode const* v) { return similar(u, v); },
        *this);
}

void MFeedbackVectorizer::putShadedTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c)
{
    shadedTriangle(
        a, b, c, 0,
        [this](MFeedbackNode const* u, MFeedbackNode const* v) { return similar(u, v); }, *this);
}

}  // namespace Graph3D
