// Scene graph, transforms, cameras, the engine and the rendering passes.
#pragma once

#include "vrs_math.h"

#include <initializer_list>
#include <map>
#include <typeindex>
#include <vector>

namespace VRS {

class Engine;
class QueuedDraws;

// Anything that can sit in a scene graph.  Node state 2 draws, 0 skips.
class SceneNode : public SharedObj {
public:
    enum State { Inactive = 0, Active = 2 };
    const char* className() const override { return "SceneNode"; }
    virtual void evaluate(Engine*) {}
    // Bounds in the node's own coordinates (empty by default).
    virtual Bounds boundingBox(Engine*) { return Bounds(); }
    int nodeState() const { return mState; }
    void setNodeState(int s) { mState = s; }
    bool isActive() const { return (mState & Active) != 0; }

private:
    int mState = Active;
};

// State pushed onto an engine while the rest of a scene thing is drawn.
// Pushes keep one stack per attribute class; popping makes the previous
// attribute of the class current again.
class Attribute : public SceneNode {
public:
    const char* className() const override { return "Attribute"; }
    virtual std::type_index attributeClass() const { return typeid(*this); }
    // Called by the engine after this attribute was pushed / popped.
    virtual void pushed(Engine*) {}
    virtual void popped(Engine*) {}
};

// An attribute of which only the top of its stack is in force.
class MonoAttribute : public Attribute {
public:
    const char* className() const override { return "MonoAttribute"; }
    void pushed(Engine* e) override { apply(e); }
    void popped(Engine* e) override;

protected:
    // Put this attribute's settings in force.
    virtual void apply(Engine*) {}
    // No attribute of this class is left: put the defaults back.
    virtual void applyDefault(Engine*) {}
};

class Shape : public SceneNode {
public:
    const char* className() const override { return "Shape"; }
    void evaluate(Engine* e) override;
    // Draws with OpenGL; called by the engine or a rendering technique.
    virtual void render(Engine*) const {}
    // The vertices a drawing sends, where a shape knows them cheaply; the
    // largest count when it does not.
    virtual std::size_t vertexCount() const { return std::size_t(-1); }
};

// Tags that mark parts of a scene for filtering (picking).  The operation
// combines the tag's mask with the tags in force: 0 clear, 1 and,
// 2 mask and not current, 3 copy, 4 current and not mask, 5 keep, 6 xor, 7 or.
class FilterTag : public Attribute {
public:
    FilterTag(uint32_t mask = 0, int operation = 3) : mMask(mask), mOp(operation) {}
    const char* className() const override { return "FilterTag"; }
    uint32_t mask() const { return mMask; }
    int operation() const { return mOp; }
    uint32_t combine(uint32_t current) const;
    void pushed(Engine* e) override;
    void popped(Engine* e) override;
    // A tag with a bit no other unique tag has; after 32 tags the mask is 0.
    static FilterTag* newUniqueTag(int operation);

private:
    uint32_t mMask;
    int mOp;
    std::vector<uint32_t> mSaved;
};

// A test over the tags in force: the filter's operation combines its
// tag's mask with them, and the test passes when they change the result
// from what no tag gives (so "and" asks for a shared bit and "xor" for any
// tag at all; picking passes the mask of the innermost tag, so a tag with
// mask 0 hides what follows it).
class Filter : public SharedObj {
public:
    Filter(FilterTag* tag, int operation) : mTag(tag), mOp(operation) {}
    const char* className() const override { return "Filter"; }
    FilterTag* tag() const { return mTag.get(); }
    bool accepts(uint32_t tags) const;

private:
    SO<FilterTag> mTag;
    int mOp;
};

// Ordered content; attributes apply to what follows them up to the
// thing's end.  Content given a mask is drawn only when the mask shares a
// bit with the thing's filter (1 at first); content without a mask is
// always drawn.
class SceneThing : public SceneNode {
public:
    const char* className() const override { return "SceneThing"; }
    void evaluate(Engine* e) override;
    Bounds boundingBox(Engine* e) override;
    // Run before and after the content in each drawing.
    virtual void preEvaluate(Engine*) {}
    virtual void postEvaluate(Engine*) {}

    void append(SceneNode* node);
    // Appends each node in turn.
    void append(std::initializer_list<SceneNode*> nodes);
    void prepend(SceneNode* node);
    virtual void clear();
    // Whether node is in the content, looking through nested things, caches
    // and composites.
    virtual bool contains(const SceneNode* node) const;
    // Removes the first occurrence; false when absent.
    bool remove(const SceneNode* node);
    std::size_t size() const { return mContent.size(); }
    SceneNode* element(std::size_t i) const
    {
        return i < mContent.size() ? mContent[i].get() : nullptr;
    }
    template <class T>
    std::vector<T*> contentOf() const
    {
        std::vector<T*> out;
        for (auto& n : mContent)
            if (T* t = dynamic_cast<T*>(n.get()))
                out.push_back(t);
        return out;
    }

    void setMask(const SceneNode* node, uint32_t mask);
    // 0 when the node has no mask.
    uint32_t mask(const SceneNode* node) const;
    void setFilter(uint32_t filter) { mFilter = filter; }
    uint32_t filter() const { return mFilter; }
    bool passes(const SceneNode* node) const;

private:
    std::vector<SO<SceneNode>> mContent;
    std::map<const SceneNode*, uint32_t> mMasks;
    uint32_t mFilter = 1;
};

// Transforms multiply the modelview matrix while pushed.
class Transform : public Attribute {
public:
    const char* className() const override { return "Transform"; }
    virtual Matrix matrix() const = 0;
    void pushed(Engine* e) override;
    void popped(Engine* e) override;

private:
    std::vector<Matrix> mSaved;
};

class Tf : public Transform {
public:
    explicit Tf(const Matrix& m = Matrix()) : mM(m) {}
    const char* className() const override { return "Tf"; }
    Matrix matrix() const override { return mM; }
    void setMatrix(const Matrix& m) { setField(mM, m); }
    const Matrix& getMatrix() const { return mM; }

private:
    Matrix mM;
};

class Translation : public Transform {
public:
    explicit Translation(const Vector& t = Vector()) : mT(t) {}
    const char* className() const override { return "Translation"; }
    Matrix matrix() const override { return Matrix::translation(mT); }
    void setTranslate(const Vector& t) { setField(mT, t); }
    const Vector& getTranslate() const { return mT; }

private:
    Vector mT;
};

class Scaling : public Transform {
public:
    explicit Scaling(const Vector& s = Vector(1, 1, 1)) : mS(s) {}
    const char* className() const override { return "Scaling"; }
    Matrix matrix() const override { return Matrix::scaling(mS); }
    void setScale(const Vector& s) { setField(mS, s); }
    const Vector& getScale() const { return mS; }

private:
    Vector mS;
};

// Turn by degrees about an axis through the origin, right-handed.
class Rotation : public Transform {
public:
    Rotation(const Vector& axis = Vector(0, 0, 1), double degrees = 0)
        : mAxis(axis),
          mAngle(degrees)
    {}
    const char* className() const override { return "Rotation"; }
    Matrix matrix() const override { return Matrix::rotation(mAxis, mAngle); }
    Vector operator*(const Vector& v) const { return matrix().transformDirection(v); }
    void setRotation(const Vector& axis, double degrees)
    {
        mAxis = axis;
        mAngle = degrees;
        modified();
    }
    const Vector& axis() const { return mAxis; }
    double angle() const { return mAngle; }

private:
    Vector mAxis;
    double mAngle;
};

// Camera orientation: eye (from), focal point (to) and up vector.
class LookAt : public Transform {
public:
    LookAt(const Vector& from = Vector(0, 0, 1), const Vector& to = Vector(),
           const Vector& up = Vector(0, 1, 0), double minDistance = 0)
        : mFrom(from),
          mTo(to),
          mUp(up),
          mMinDistance(minDistance)
    {}
    const char* className() const override { return "LookAt"; }
    Matrix matrix() const override;
    void set(const Vector& from, const Vector& to, const Vector& up)
    {
        mFrom = from;
        mTo = to;
        mUp = up;
        modified();
    }
    void setFrom(const Vector& v) { setField(mFrom, v); }
    void setTo(const Vector& v) { setField(mTo, v); }
    void setUp(const Vector& v) { setField(mUp, v); }
    const Vector& getFrom() const { return mFrom; }
    const Vector& getTo() const { return mTo; }
    const Vector& getUp() const { return mUp; }
    double minDistance() const { return mMinDistance; }

private:
    Vector mFrom, mTo, mUp;
    double mMinDistance;
};

// Perspective projection: field of view in y in degrees, aspect 1.
class Perspective : public Transform {
public:
    Perspective(double fovy = 45, double nearDist = 0.1, double farDist = 100)
        : mFovy(fovy),
          mNear(nearDist),
          mFar(farDist)
    {}
    const char* className() const override { return "Perspective"; }
    Matrix matrix() const override;
    void setFovy(double d) { setField(mFovy, d); }
    void setNear(double d) { setField(mNear, d); }
    void setFar(double d) { setField(mFar, d); }
    double getFovy() const { return mFovy; }
    double getNear() const { return mNear; }
    double getFar() const { return mFar; }

private:
    double mFovy, mNear, mFar;
};

class Ortho : public Transform {
public:
    Ortho(double left = -1, double right = 1, double bottom = -1, double top = 1,
          double nearDist = -1, double farDist = 1)
        : mL(left),
          mR(right),
          mB(bottom),
          mT(top),
          mN(nearDist),
          mF(farDist)
    {}
    const char* className() const override { return "Ortho"; }
    Matrix matrix() const override;
    void set(double left, double right, double bottom, double top, double nearDist, double farDist)
    {
        mL = left;
        mR = right;
        mB = bottom;
        mT = top;
        mN = nearDist;
        mF = farDist;
        modified();
    }
    void setNear(double d) { setField(mN, d); }
    void setFar(double d) { setField(mF, d); }
    double getLeft() const { return mL; }
    double getRight() const { return mR; }
    double getBottom() const { return mB; }
    double getTop() const { return mT; }
    double getNear() const { return mN; }
    double getFar() const { return mF; }

private:
    double mL, mR, mB, mT, mN, mF;
};

// The viewport in pixels of the window.
class Viewport : public MonoAttribute {
public:
    explicit Viewport(const Area& a = Area()) : mArea(a) {}
    const char* className() const override { return "Viewport"; }
    void setArea(const Area& a) { setField(mArea, a); }
    const Area& getArea() const { return mArea; }

protected:
    void apply(Engine* e) override;
    void applyDefault(Engine* e) override;

private:
    Area mArea;
};

// A camera over its content: projection = pushed transforms (first pushed
// outermost) x projection; modelview = current modelview x orientation.
class SceneView : public SceneThing {
public:
    const char* className() const override { return "SceneView"; }
    void evaluate(Engine* e) override;
    void setProjection(Transform* t) { mProjection = t; }
    void setOrientation(Transform* t) { mOrientation = t; }
    Transform* getProjection() const { return mProjection.get(); }
    Transform* getOrientation() const { return mOrientation.get(); }
    void pushTransform(Transform* t);
    // Removes the last pushed transform; false when there is none.
    bool popTransform();
    std::size_t transformCount() const { return mPost.size(); }
    // The projection and orientation matrices the view sets.
    Matrix projectionMatrix() const;
    Matrix orientationMatrix() const;

private:
    SO<Transform> mProjection, mOrientation;
    std::vector<SO<Transform>> mPost;
};

// Polygons of one primitive type over live vertex, normal and colour
// sequences: 1 points, 2 lines, 3 line strip, 4 line loop, 5 triangles,
// 6 triangle strip, 7 triangle fan, 8 quadrilaterals, 9 quadrilateral
// strip, 10 polygon.  Colours and normals are used when there is one per vertex.
class PolygonSet : public Shape {
public:
    explicit PolygonSet(int type = 5, Iterator<Vector>* vertices = nullptr,
                        Iterator<Vector>* normals = nullptr, Iterator<Color>* colors = nullptr);
    const char* className() const override { return "PolygonSet"; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override;
    std::size_t vertexCount() const override { return mVertices ? mVertices->size() : 0; }
    int primitiveType() const { return mType; }
    void setPrimitiveType(int t);
    void setVertices(Iterator<Vector>* v) { setField(mVertices, v); }
    void setNormals(Iterator<Vector>* v) { setField(mNormals, v); }
    void setColors(Iterator<Color>* c) { setField(mColors, c); }
    Iterator<Vector>* vertices() const { return mVertices.get(); }
    Iterator<Vector>* normals() const { return mNormals.get(); }
    Iterator<Color>* colors() const { return mColors.get(); }
    // The OpenGL primitive of a type, -1 for unknown types.
    static int glPrimitive(int type);
    // Sends vertex k between glBegin and glEnd, after its colour and normal
    // where those sequences are given (null: none).
    static void glVertexAt(Iterator<Vector>* vertices, Iterator<Vector>* normals,
                           Iterator<Color>* colors, std::size_t k);
    // Unit normals of the current vertices, one per vertex: the sum of the
    // normals of the faces (counter-clockwise in front, weighted by area)
    // the vertex belongs to; zero where those cancel or are degenerate.  Null
    // for point and line types and without vertices.
    Array<Vector>* getImpliciteNormalIterator() const;

private:
    int mType;
    SO<Iterator<Vector>> mVertices, mNormals;
    SO<Iterator<Color>> mColors;
};

// Shapes (or caches and things of shapes) drawn as one, in order.
// Attributes have no place in it.
class Composite : public Shape {
public:
    const char* className() const override { return "Composite"; }
    void append(SceneNode* n);
    void clear();
    std::size_t size() const { return mParts.size(); }
    SceneNode* element(std::size_t i) const
    {
        return i < mParts.size() ? mParts[i].get() : nullptr;
    }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine* e) override;

private:
    std::vector<SO<SceneNode>> mParts;
};

// Draws its content through a display list per GL context; the list is
// rebuilt when the cache or its content is marked modified.  A shape of a
// few vertices is drawn directly: its list would cost the driver more
// memory and time than sending them.
class Cache : public SceneNode {
public:
    explicit Cache(SceneNode* content = nullptr) : mContent(content) {}
    ~Cache() override;
    const char* className() const override { return "Cache"; }
    void evaluate(Engine* e) override;
    Bounds boundingBox(Engine* e) override
    {
        return mContent ? mContent->boundingBox(e) : Bounds();
    }
    void setContent(SceneNode* n) { setField(mContent, n); }
    SceneNode* content() const { return mContent.get(); }
    // Number of contexts holding a list of this cache.
    std::size_t listCount() const { return mLists.size(); }
    // Lists of destroyed caches waiting for their context (EngineGL::cleanUp).
    static std::size_t pendingReleases();

private:
    struct List {
        unsigned id;
        uint64_t stamp;
    };
    SO<SceneNode> mContent;
    std::map<const void*, List> mLists;
    friend struct CacheContextWatch;
};

// Something that processes shapes during drawing (a rendering technique).
class Processor : public SceneNode {
public:
    const char* className() const override { return "Processor"; }
};

// A rendering technique first in a scene thing draws the rest of that
// thing in passes: start; then while needsPass: preparePass, eval per
// shape, finishPass, nextPass; finally stop.  The base draws one pass.
class Rendering : public Processor {
public:
    const char* className() const override { return "Rendering"; }
    virtual void start(Engine* e);
    virtual void stop(Engine* e);
    virtual bool preparePass(Engine* e);
    virtual void finishPass(Engine* e);
    virtual void nextPass(Engine* e);
    virtual bool needsPass(Engine* e) const;
    virtual void eval(Engine* e, const Shape* shape);
    virtual int currentPass() const { return mPass; }
    bool isStarted() const { return mStarted; }

protected:
    // Guards of the pass protocol: false (and reported) on misuse.
    bool checkEngine(Engine* e) const;
    bool checkStarted() const;

private:
    bool mStarted = false;
    int mPass = 0;
};

// Evaluates scene graphs: attribute stacks by class, the matrices in
// doubles, the viewport, the processor in force.  The plain engine draws
// nothing (it measures); the GL engine draws into the current GL context.
class Engine : public SharedObj {
public:
    Engine();
    ~Engine() override;
    const char* className() const override { return "Engine"; }
    virtual bool drawsGL() const { return false; }

    void evaluate(SceneNode* node);
    // Draws the content of a thing, in passes when it starts with a rendering technique.
    void evaluateContent(SceneThing* thing);
    // Draws a shape through the processor in force (null is reported).
    void drawShape(const Shape* shape);

    void push(Attribute* a);
    // Pops a; reported and ignored unless a is the top of its class's stack.
    void pop(Attribute* a);
    Attribute* currentAttribute(std::type_index cls) const;
    template <class T>
    T* current() const
    {
        return dynamic_cast<T*>(currentAttribute(typeid(T)));
    }
    std::size_t stackDepth(std::type_index cls) const;

    const Matrix& projectionMatrix() const { return mProjection; }
    const Matrix& modelviewMatrix() const { return mModelview; }
    void setProjectionMatrix(const Matrix& m);
    void setModelviewMatrix(const Matrix& m);
    // The modelview a scene view set for its content (identity outside views).
    const Matrix& viewingMatrix() const { return mViewing; }
    void setViewingMatrix(const Matrix& m) { mViewing = m; }
    // Saves and restores both matrices.
    void pushMatrices();
    void popMatrices();

    // The viewport in force; the base area when no Viewport is pushed.
    Area currentViewport() const;
    void setBaseViewport(const Area& a);
    const Area& baseViewport() const { return mBase; }

    Processor* processor() const { return mProcessor; }

    uint32_t filterTags() const { return mTags; }
    void setFilterTags(uint32_t t) { mTags = t; }

    // GL lights and clip planes handed out to pushed attributes: the lowest
    // free index below the context's limit, -1 when all are taken.
    int acquireLight();
    void releaseLight(int index);
    int acquireClipPlane();
    void releaseClipPlane(int index);
    int lightsInUse() const;

private:
    uint32_t mLightsUsed = 0, mPlanesUsed = 0;
    friend class Transform;
    friend class Viewport;
    std::map<std::type_index, std::vector<Attribute*>> mStacks;
    Matrix mProjection, mModelview, mViewing;
    std::vector<std::pair<Matrix, Matrix>> mSaved;
    Area mBase, mViewport;
    Processor* mProcessor = nullptr;
    uint32_t mTags = 0;
    // The shapes drawn by the outermost evaluation, sent in batches.
    QueuedDraws* mQueued = nullptr;
};

class EngineGL : public Engine {
public:
    const char* className() const override { return "EngineGL"; }
    bool drawsGL() const override { return true; }
    // Preparation in a current context: reads the viewport and loads the matrices.
    void prepare();
    // Releases GL objects queued for the current context and loads the
    // engine's matrices into it.
    void cleanUp();
};

}  // namespace VRS
