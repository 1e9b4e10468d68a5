// Vector export of a 3D frame: OpenGL feedback (GL_3D_COLOR) parsed into
// points, lines, triangles and texts, hidden parts dropped, ordered back to
// front by depth sort or by a BSP tree, smooth shading subdivided, and every
// piece handed to the output operations of a writer.
#ifndef KALIX_SCENE3D_FEEDBACK_H
#define KALIX_SCENE3D_FEEDBACK_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace VRS {
class KxBitmapText;
}

namespace Graph3D {

// Asked between steps of a long export whether the user wants it stopped.
class MProgressInfo {
public:
    virtual ~MProgressInfo() = default;
    virtual bool abort() = 0;
};

class MFeedbackVectorizerAborted : public std::exception {
public:
    char const* what() const noexcept override { return "vector export aborted"; }
};

// One feedback vertex, in buffer order: window x, y (pixels, origin bottom
// left), depth z (0 near, 1 far), red, green, blue, alpha.
struct MFeedbackNode {
    float x, y, z, r, g, b, a;

    static void medianColor(MFeedbackNode const* a, MFeedbackNode const* b, float& r, float& g,
                            float& bl);
    static void medianColor(MFeedbackNode const* a, MFeedbackNode const* b, MFeedbackNode const* c,
                            float& r, float& g, float& bl);
    // out's x, y and colour become the means of a's and b's (z and alpha untouched).
    static void medianNode(MFeedbackNode const* a, MFeedbackNode const* b, MFeedbackNode* out);
};
static_assert(sizeof(MFeedbackNode) == 7 * sizeof(float), "a node is seven buffer floats");

struct MFeedbackPrimitive {
    enum : uint8_t { Smooth = 0x80, EdgeFlags = 0x07 };

    // From nodes: colour the mean of the nodes', smooth bit set.
    MFeedbackPrimitive(MFeedbackNode* p, MFeedbackNode* q, MFeedbackNode* r, float size,
                       VRS::KxBitmapText* text);
    // With an explicit colour: flags 0, no text.
    MFeedbackPrimitive(MFeedbackNode* p, MFeedbackNode* q, MFeedbackNode* r, float size, float red,
                       float green, float blue);

    bool isTriangle() const { return R != nullptr; }
    bool isLine() const { return Q != nullptr && R == nullptr; }
    bool isPoint() const { return Q == nullptr; }  // texts too
    bool smooth() const { return (flags & Smooth) != 0; }

    float zMax() const;
    // Seen edge-on, of no area or shorter than a tenth of a pixel.
    bool invisible() const;
    // Takes the line as an edge when both its ends coincide with two nodes.
    void makeEdge(MFeedbackPrimitive& line);

    // Below this a distance to the plane counts as none: 0.0005, scaled
    // down with the normal's length when that is below 1, or a sliver's
    // plane would take whole stretches of space as lying on it.
    float planeTolerance() const;
    float nearlyPlaneDistance(MFeedbackNode const* v) const;
    float lineHeight(float x) const;
    int planePosition(MFeedbackPrimitive const& t) const;
    // Where t lies against this primitive: 0 or 1 (a side), 2 coplanar,
    // 3 straddling.
    int compare(MFeedbackPrimitive const& t) const;
    // The point of the segment a-b on this plane; false when it falls
    // within the single-precision epsilon of an end (out is then that end).
    bool intersectionPoint(MFeedbackNode const* a, MFeedbackNode const* b,
                           MFeedbackNode* out) const;

    MFeedbackNode *P, *Q, *R;
    VRS::KxBitmapText* text;
    float pa, pb, pc, pd;
    float cr, cg, cb;
    MFeedbackNode *e0, *e1, *e2;
    uint8_t flags;
    float size;

private:
    void computePlane();
};

struct MFeedbackTreeNode {
    static constexpr int None = 2147483647;
    unsigned primitive;
    int front;
    int back;
    // The primitive's plane and kind, kept here so that a walk reads one
    // small record per node.
    float a, b, c, d;
    bool triangle;
    // Distances below this count as on the plane (planeTolerance).
    float near;
};

// A tree node a walk passed and the side it took.  The pieces of a cut
// primitive retrace their parent's way from the root through these steps
// instead of chasing child links one load after another.
struct MFeedbackBspStep {
    int node;
    bool front;
};

// A primitive waiting to be inserted, with the steps of its parent's walk
// (begin..end in the step list; the last one is the node that cut it).
struct MFeedbackBspWork {
    unsigned primitive;
    std::size_t begin, end;
};

// One block of the node pool, newest first.
struct MFeedbackNodeList {
    static constexpr int BlockSize = 100000;
    explicit MFeedbackNodeList(MFeedbackNodeList* n) : next(n) {}
    ~MFeedbackNodeList() { delete next; }
    MFeedbackNodeList(MFeedbackNodeList const&) = delete;
    MFeedbackNodeList& operator=(MFeedbackNodeList const&) = delete;
    MFeedbackNodeList* next;
    MFeedbackNode nodes[BlockSize];
};

class MFeedbackVectorizer {
public:
    MFeedbackVectorizer(float pageWidth, float pageHeight, float pixelWidth, float pixelHeight);
    virtual ~MFeedbackVectorizer();
    MFeedbackVectorizer(MFeedbackVectorizer const&) = delete;
    MFeedbackVectorizer& operator=(MFeedbackVectorizer const&) = delete;

    // Clamped to 0..100; the colour tolerance follows it.
    void setShadingQuality(int q);
    int shadingQuality() const { return mShadingQuality; }
    float colorTolerance() const { return mColorTolerance; }
    void useBspTree(bool on) { mUseBspTree = on; }
    bool usesBspTree() const { return mUseBspTree; }

    // Parses the values written between begin and end and outputs them;
    // false (nothing output) on an unknown token, a polygon of fewer than
    // three vertices or a record that runs past end.  Throws
    // MFeedbackVectorizerAborted when progress asks to stop.
    bool parseFeedbackBuffer(float* begin, float* end, MProgressInfo* progress);

    MFeedbackNode* allocNode();

    virtual void putPoint(MFeedbackNode* node, float size) = 0;
    virtual void putLineWidth(float width) = 0;
    virtual void putLine(MFeedbackNode* a, MFeedbackNode* b, float r, float g, float bl) = 0;
    virtual void putTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c, float r, float g,
                             float bl) = 0;
    virtual void putText(MFeedbackNode* node, VRS::KxBitmapText* text) = 0;

protected:
    void addPoint(MFeedbackNode* node, float size);
    void addText(MFeedbackNode* node, VRS::KxBitmapText* text);
    void addLine(MFeedbackNode* a, MFeedbackNode* b, float width, bool smooth);
    void addTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c, float width,
                     bool smooth);

    void removeHiddenPainters();
    void removeHiddenBsp();
    void putPrimitive(MFeedbackPrimitive const& p);
    void putShadedLine(MFeedbackNode* a, MFeedbackNode* b);
    void putShadedTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c);
    void pollAbort() const;
    void freeNodes();

    void sortTriangle(unsigned j);
    void sortTriangleNode(MFeedbackBspWork const& w);
    void sortLine(unsigned j);
    void sortLineNode(MFeedbackBspWork const& w);
    void sortPoint(unsigned j);
    void putPrimitiveTree();

    MFeedbackNodeList* mNodePool = nullptr;
    int mNodesUsed = 0;
    std::vector<MFeedbackPrimitive> mPrimitives;
    std::vector<MFeedbackTreeNode> mTree;
    std::vector<unsigned> mIndexList;
    std::vector<MFeedbackBspWork> mBspWork;
    std::vector<MFeedbackBspStep> mBspPath;
    float mPageWidth, mPageHeight, mPixelWidth, mPixelHeight;
    int mShadingQuality = 75;
    float mColorTolerance = 0.1f;
    bool mUseBspTree = false;
    MProgressInfo* mProgress = nullptr;
    std::size_t mPieceLimit = 0;

private:
    bool similar(MFeedbackNode const* a, MFeedbackNode const* b) const;
    bool insertChild(unsigned primitive, int& current, bool front);
    // Where the walk of one piece stands: the tree node it is at, the first
    // of its own steps, and the parent's step it takes over next (none: its
    // steps are appended).
    struct BspWalk {
        int current;
        std::size_t own, reuse;
    };
    // Sorts primitive j and the pieces it is cut into, triangles or lines.
    void sortPieces(unsigned j, bool triangle);
    // Whether primitive i needs no walk: it is invisible, or it becomes the
    // tree's root.
    bool placedWithoutWalk(unsigned i);
    // Where a walk of w starts after its parent's steps were retraced up to
    // step k.
    BspWalk retrace(MFeedbackBspWork const& w, std::size_t k);
    // Records that the walk leaves its node on side front.
    void recordStep(BspWalk& walk, bool front);
    // Takes the walk of primitive i on to its node's child on side front;
    // false where there was none and i became that child.
    bool stepDown(BspWalk& walk, unsigned i, bool front);
    void pushPiece(MFeedbackPrimitive const& whole, MFeedbackNode* a, MFeedbackNode* b,
                   MFeedbackNode* c, std::size_t pathBegin);
    void appendTreeNode(unsigned primitive);
};

}  // namespace Graph3D

#endif
