/*
 * Walks a scene graph depth first and draws or measures it. An engine hands each node its
 * evaluation; containers come back to the engine, which pushes attributes as it meets them,
 * evaluates other nodes and pops the attributes in reverse at the container's end. Shapes reach
 * the engine last and go through the rendering pass in force or straight to OpenGL. The engine
 * keeps its own matrices in doubles and mirrors them into GL only when it draws. Display lists
 * belong to one GL context each, so file-wide registries track caches, contexts and lists still to
 * be deleted.
 */
#include "vrs_scene.h"

#include "vrs_gl.h"

#include <QOpenGLContext>

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

namespace VRS {

// ---- attributes -----------------------------------------------------------

void MonoAttribute::popped(Engine* e)
{
    // Engine::pop takes the attribute off its stack before calling this, so the current attribute
    // here is the one beneath it.
    if (auto* prev = dynamic_cast<MonoAttribute*>(e->currentAttribute(attributeClass())))
        prev->apply(e);
    else
        applyDefault(e);
}

void Shape::evaluate(Engine* e)
{
    if (!e) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    e->drawShape(this);
}

// With mask 0110 and current tags 0011, the operations from 0 to 7 give 0000, 0010, 0100, 0110,
// 0001, 0011, 0101 and 0111. An unknown operation leaves the tags as they are.
uint32_t FilterTag::combine(uint32_t cur) const
{
    switch (mOp) {
    case 0:
        return 0;
    case 1:
        return mMask & cur;
    case 2:
        return mMask & ~cur;
    case 3:
        return mMask;
    case 4:
        return ~mMask & cur;
    case 5:
        return cur;
    case 6:
        return mMask ^ cur;
    case 7:
        return mMask | cur;
    default:
        return cur;
    }
}

void FilterTag::pushed(Engine* e)
{
    // The old tags are saved because most operations cannot be undone from the result. A stack of
    // them lets the same tag be pushed again while it is still in force.
    mSaved.push_back(e->filterTags());
    e->setFilterTags(combine(e->filterTags()));
}

void FilterTag::popped(Engine* e)
{
    if (mSaved.empty())
        return;
    e->setFilterTags(mSaved.back());
    mSaved.pop_back();
}

// Bits are handed out from the lowest up and are not returned when a tag is destroyed, so the
// limit of 32 holds for the whole run of the program.
FilterTag* FilterTag::newUniqueTag(int operation)
{
    static int next = 0;
    if (next >= 32) {
        VRS_REPORT("no unique filter tag left", "next < 32");
        return new FilterTag(0, operation);
    }
    return new FilterTag(1u << next++, operation);
}

bool Filter::accepts(uint32_t tags) const
{
    if (!mTag)
        return true;
    // The result is compared with what no tags give. With "and" and mask 4, tags 6 give 4 against
    // 0 and pass, while tags 3 give 0 against 0 and fail. Operations that ignore the current tags,
    // such as copy, give equal results and accept nothing.
    FilterTag test(mTag->mask(), mOp);
    return test.combine(tags) != test.combine(0);
}

// ---- scene things -----------------------------------------------------------

void SceneThing::evaluate(Engine* e)
{
    if (!e) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    if (!isActive())
        return;
    // The content may drop the last other reference to this thing while it is drawn; this one
    // keeps it alive until postEvaluate has run.
    SO<SceneThing> keep(this);
    preEvaluate(e);
    e->evaluateContent(this);
    postEvaluate(e);
}

Bounds SceneThing::boundingBox(Engine* e)
{
    // Content bounds under the transforms that precede it.
    Bounds b;
    Matrix m;
    for (auto& n : mContent) {
        if (!n->isActive() || !passes(n.get()))
            continue;
        // Transforms accumulate in content order. With a translation by (1,0,0), a shape, a
        // translation by (0,2,0) and a second shape, the first shape's bounds move by (1,0,0) and
        // the second's by (1,2,0). The matrix is local, so transforms inside a nested thing do not
        // reach its siblings.
        if (auto* t = dynamic_cast<Transform*>(n.get()))
            m = m * t->matrix();
        else if (!dynamic_cast<Attribute*>(n.get()))
            b += n->boundingBox(e).transform(m);
    }
    return b;
}

void SceneThing::append(SceneNode* node)
{
    if (!node) {
        VRS_REPORT("null node appended", "node");
        return;
    }
    mContent.emplace_back(node);
    modified();
}

void SceneThing::append(std::initializer_list<SceneNode*> nodes)
{
    for (SceneNode* node : nodes)
        append(node);
}

// Position matters: a prepended attribute applies to all the content after it, and evaluateContent
// looks for a rendering technique only in the first element.
void SceneThing::prepend(SceneNode* node)
{
    if (!node) {
        VRS_REPORT("null node prepended", "node");
        return;
    }
    mContent.emplace(mContent.begin(), node);
    modified();
}

void SceneThing::clear()
{
    mContent.clear();
    // Masks are keyed by bare address. One left behind would apply to a later node allocated at
    // the same place.
    mMasks.clear();
    modified();
}

static bool containsNode(const SceneNode* where, const SceneNode* node, int depth)
{
    // The depth limit ends the search when things contain themselves; a node nested deeper than
    // that counts as absent.
    if (!where || depth > 256)
        return false;
    if (where == node)
        return true;
    if (auto* c = dynamic_cast<const Cache*>(where))
        return containsNode(c->content(), node, depth + 1);
    if (auto* t = dynamic_cast<const SceneThing*>(where)) {
        for (std::size_t i = 0; i < t->size(); ++i)
            if (containsNode(t->element(i), node, depth + 1))
                return true;
        return false;
    }
    if (auto* c = dynamic_cast<const Composite*>(where)) {
        for (std::size_t i = 0; i < c->size(); ++i)
            if (containsNode(c->element(i), node, depth + 1))
                return true;
    }
    return false;
}

bool SceneThing::contains(const SceneNode* node) const
{
    if (!node)
        return false;
    for (auto& n : mContent)
        if (containsNode(n.get(), node, 0))
            return true;
    return false;
}

bool SceneThing::remove(const SceneNode* node)
{
    auto it = std::find_if(mContent.begin(), mContent.end(),
                           [&](const SO<SceneNode>& n) { return n.get() == node; });
    if (it == mContent.end())
        return false;
    // This reference keeps the node alive until its mask has been dealt with, even if the content
    // held the last one.
    SO<SceneNode> keep = *it;
    mContent.erase(it);
    // A node may occur several times and all its occurrences share one mask, so the mask goes only
    // with the last of them.
    if (std::none_of(mContent.begin(), mContent.end(),
                     [&](const SO<SceneNode>& n) { return n.get() == node; }))
        mMasks.erase(node);
    modified();
    return true;
}

void SceneThing::setMask(const SceneNode* node, uint32_t mask)
{
    if (mask)
        mMasks[node] = mask;
    else
        mMasks.erase(node);
    modified();
}

uint32_t SceneThing::mask(const SceneNode* node) const
{
    auto it = mMasks.find(node);
    return it == mMasks.end() ? 0 : it->second;
}

bool SceneThing::passes(const SceneNode* node) const
{
    // With the initial filter 1, mask 3 shares bit 0 and passes, mask 2 does not, and a node
    // without a mask passes whatever the filter is.
    uint32_t m = mask(node);
    return m == 0 || (m & mFilter) != 0;
}

// ---- transforms and cameras -------------------------------------------------

void Transform::pushed(Engine* e)
{
    // Saving the matrix lets popped restore it exactly, without an inverse, even if the transform
    // is modified in between.
    mSaved.push_back(e->mModelview);
    Matrix m = matrix();
    // Multiplying on the right makes the newest transform act on vertices first, as glMultMatrixd
    // does, so the engine's copy and GL's stay in step.
    e->mModelview = e->mModelview * m;
    if (e->drawsGL()) {
        double cm[16];
        m.toColumnMajor(cm);
        // glPushMatrix and glMultMatrixd act on whichever matrix mode is selected, so it is set
        // here and again before the pop.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixd(cm);
    }
}

void Transform::popped(Engine* e)
{
    if (mSaved.empty())
        return;
    e->mModelview = mSaved.back();
    mSaved.pop_back();
    if (e->drawsGL()) {
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
}

// Builds a right-handed basis of side, up and backward rows, then applies it after moving the eye
// to the origin. From (0,0,1) to the origin with up (0,1,0), f is (0,0,-1), s is (1,0,0) and u is
// (0,1,0): the rotation is the identity and the origin lands at (0,0,-1). The up vector must not
// be parallel to the viewing direction, or s has no direction.
Matrix LookAt::matrix() const
{
    Vector f = (mTo - mFrom).normalized();
    Vector s = f.cross(mUp).normalized();
    Vector u = s.cross(f);
    Matrix m;
    for (int c = 0; c < 3; ++c) {
        m(0, c) = s[c];
        m(1, c) = u[c];
        m(2, c) = -f[c];
    }
    return m * Matrix::translation(-mFrom);
}

// Dividing by 360 turns the full angle in degrees into half of it in radians, so 90 degrees gives
// f = 1. With near 1 and far 3 the depth terms are -2 and -3: z = -1 maps to -1/1 = -1 and z = -3
// to 3/3 = 1. Near and far must differ.
Matrix Perspective::matrix() const
{
    Matrix m(Matrix::Zero);
    double f = 1.0 / std::tan(mFovy * M_PI / 360.0);
    m(0, 0) = f;
    m(1, 1) = f;
    m(2, 2) = (mFar + mNear) / (mNear - mFar);
    m(2, 3) = 2 * mFar * mNear / (mNear - mFar);
    m(3, 2) = -1;
    return m;
}

// Maps the box onto the cube from -1 to 1, with z negated because the eye looks along negative z.
// The default box gives the diagonal 1, 1, -1 and no offsets. Opposite planes must differ, since
// their distances are divisors.
Matrix Ortho::matrix() const
{
    Matrix m;
    m(0, 0) = 2 / (mR - mL);
    m(1, 1) = 2 / (mT - mB);
    m(2, 2) = -2 / (mF - mN);
    m(0, 3) = -(mR + mL) / (mR - mL);
    m(1, 3) = -(mT + mB) / (mT - mB);
    m(2, 3) = -(mF + mN) / (mF - mN);
    return m;
}

void Viewport::apply(Engine* e)
{
    e->mViewport = mArea;
    if (e->drawsGL())
        glViewport(mArea.x, mArea.y, mArea.width, mArea.height);
}

void Viewport::applyDefault(Engine* e)
{
    // The base area is read at the time of the pop, so a base changed while a viewport was pushed
    // takes effect here.
    e->mViewport = e->mBase;
    if (e->drawsGL())
        glViewport(e->mBase.x, e->mBase.y, e->mBase.width, e->mBase.height);
}

void SceneView::pushTransform(Transform* t)
{
    if (!t) {
        VRS_REPORT("null transform", "t");
        return;
    }
    mPost.emplace_back(t);
    modified();
}

bool SceneView::popTransform()
{
    if (mPost.empty())
        return false;
    mPost.pop_back();
    modified();
    return true;
}

// With A and then B pushed and projection P, the result is A x B x P, so a vertex meets P first
// and A last. With none of them it is the identity.
Matrix SceneView::projectionMatrix() const
{
    Matrix m;
    for (auto& t : mPost)
        m = m * t->matrix();
    if (mProjection)
        m = m * mProjection->matrix();
    return m;
}

Matrix SceneView::orientationMatrix() const
{
    return mOrientation ? mOrientation->matrix() : Matrix();
}

void SceneView::evaluate(Engine* e)
{
    if (!e) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    if (!isActive())
        return;
    preEvaluate(e);
    e->pushMatrices();
    // The projection replaces an outer view's, while the orientation below multiplies the
    // modelview already in force, so a nested view keeps the transforms around it.
    e->setProjectionMatrix(projectionMatrix());
    e->setModelviewMatrix(e->modelviewMatrix() * orientationMatrix());
    Matrix outerViewing = e->viewingMatrix();
    e->setViewingMatrix(e->modelviewMatrix());
    e->evaluateContent(this);
    // Runs before the matrices are restored, so an override still sees this view's camera.
    postEvaluate(e);
    e->setViewingMatrix(outerViewing);
    e->popMatrices();
}

// ---- shapes -----------------------------------------------------------------

PolygonSet::PolygonSet(int type, Iterator<Vector>* vertices, Iterator<Vector>* normals,
                       Iterator<Color>* colors)
    : mType(type),
      mVertices(vertices),
      mNormals(normals),
      mColors(colors)
{
    if (glPrimitive(type) < 0)
        VRS_REPORT("unknown primitive type " + std::to_string(type), "1 <= type <= 10");
}

int PolygonSet::glPrimitive(int type)
{
    // Strip and loop come in the other order than OpenGL's.
    static const int gl[] = {GL_POINTS,     GL_LINES,          GL_LINE_STRIP,   GL_LINE_LOOP,
                             GL_TRIANGLES,  GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,
                             GL_QUAD_STRIP, GL_POLYGON};
    return type >= 1 && type <= 10 ? gl[type - 1] : -1;
}

void PolygonSet::setPrimitiveType(int t)
{
    if (glPrimitive(t) < 0) {
        VRS_REPORT("unknown primitive type " + std::to_string(t), "1 <= type <= 10");
        return;
    }
    mType = t;
    modified();
}

void PolygonSet::glVertexAt(Iterator<Vector>* vertices, Iterator<Vector>* normals,
                            Iterator<Color>* colors, std::size_t k)
{
    if (colors) {
        Color c = colors->get(k);
        glColor4d(c.r, c.g, c.b, c.a);
    }
    if (normals) {
        Vector v = normals->get(k);
        glNormal3d(v.x, v.y, v.z);
    }
    // glVertex takes the colour and normal current at the call, so those have to be sent first.
    Vector v = vertices->get(k);
    glVertex3d(v.x, v.y, v.z);
}

void PolygonSet::render(Engine* e) const
{
    if (!e || !e->drawsGL() || !mVertices || glPrimitive(mType) < 0)
        return;
    std::size_t n = mVertices->size();
    if (n == 0)
        return;
    // A sequence of the wrong length is ignored as a whole, which also keeps the index below its
    // size.
    bool perColor = mColors && mColors->size() == n;
    bool perNormal = mNormals && mNormals->size() == n;
    glBegin(GLenum(glPrimitive(mType)));
    for (std::size_t i = 0; i < n; ++i)
        glVertexAt(mVertices.get(), perNormal ? mNormals.get() : nullptr,
                   perColor ? mColors.get() : nullptr, i);
    glEnd();
}

// Adds each face's normal to all of its vertices and normalizes the sums at the end. The array is
// new on each call and does not follow later changes of the vertices.
Array<Vector>* PolygonSet::getImpliciteNormalIterator() const
{
    const std::size_t n = mVertices ? mVertices->size() : 0;
    if (n == 0 || mType < 5 || mType > 10)
        return nullptr;
    std::vector<Vector> v(n), sum(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = mVertices->get(i);
    // Newell's normal of a face, twice its area long.
    auto face = [&](std::initializer_list<std::size_t> ids) {
        // For the triangle (0,0,0), (1,0,0), (0,1,0) only the second edge contributes, (1-0)*(0+1)
        // in z, which gives (0,0,1): length 1 for an area of 0.5. Leaving it unnormalized is what
        // weights the sums by area.
        Vector normal;
        for (auto a = ids.begin(); a != ids.end(); ++a) {
            const Vector& p = v[*a];
            const Vector& q = v[a + 1 == ids.end() ? *ids.begin() : *(a + 1)];
            normal += Vector((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x),
                             (p.x - q.x) * (p.y + q.y));
        }
        for (std::size_t id : ids)
            sum[id] += normal;
    };
    switch (mType) {
    case 5:
        // The bound adds to i because n - 2 would wrap around for a single vertex. Vertices left
        // over form no face and keep a zero sum: of 5 vertices, 3 and 4 do.
        for (std::size_t i = 0; i + 2 < n; i += 3)
            face({i, i + 1, i + 2});
        break;
    case 6:  // every other triangle of a strip turns the other way
        for (std::size_t i = 2; i < n; ++i)
            i % 2 ? face({i - 1, i - 2, i}) : face({i - 2, i - 1, i});
        break;
    case 7:
        for (std::size_t i = 2; i < n; ++i)
            face({0, i - 1, i});
        break;
    case 8:
        for (std::size_t i = 0; i + 3 < n; i += 4)
            face({i, i + 1, i + 2, i + 3});
        break;
    case 9:
        // Strip vertices come in pairs across the strip, so the last two are swapped to walk round
        // the outline: the first quadrilateral is 0, 1, 3, 2 and the next 2, 3, 5, 4.
        for (std::size_t i = 0; i + 3 < n; i += 2)
            face({i, i + 1, i + 3, i + 2});
        break;
    default: {  // one polygon
        Vector normal;
        for (std::size_t i = 0; i < n; ++i) {
            const Vector &p = v[i], &q = v[(i + 1) % n];
            normal += Vector((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x),
                             (p.x - q.x) * (p.y + q.y));
        }
        for (Vector& s : sum)
            s = normal;
    }
    }
    for (Vector& s : sum)
        s = s.normalized();
    return new Array<Vector>(std::move(sum));
}

Bounds PolygonSet::boundingBox(Engine*)
{
    Bounds b;
    if (mVertices)
        for (std::size_t i = 0; i < mVertices->size(); ++i)
            b.extend(mVertices->get(i));
    return b;
}

// ---- composites -------------------------------------------------------------

void Composite::append(SceneNode* n)
{
    if (!n) {
        VRS_REPORT("null part appended", "part");
        return;
    }
    // Parts are drawn without any push or pop, so an attribute among them would not take effect.
    if (dynamic_cast<Attribute*>(n)) {
        VRS_REPORT(std::string("attribute in a composite: ") + n->className(), "!isA<Attribute>");
        return;
    }
    // Searches from the new part down for this composite, which also catches appending it to
    // itself. A cycle would make render and boundingBox recurse without end.
    if (containsNode(n, this, 0)) {
        VRS_REPORT("composite would contain itself", "no cycle");
        return;
    }
    mParts.emplace_back(n);
    modified();
}

void Composite::clear()
{
    mParts.clear();
    modified();
}

void Composite::render(Engine* e) const
{
    for (auto& n : mParts) {
        if (!n->isActive())
            continue;
        // The composite has already passed through the engine as one shape, so its shapes are
        // rendered directly; evaluating them would send each through the processor again and count
        // it as a further draw.
        if (auto* s = dynamic_cast<const Shape*>(n.get()))
            s->render(e);
        else
            n->evaluate(e);
    }
}

Bounds Composite::boundingBox(Engine* e)
{
    Bounds b;
    for (auto& n : mParts)
        if (n->isActive())
            b += n->boundingBox(e);
    return b;
}

// ---- caches -----------------------------------------------------------------

namespace {
// Shapes of fewer vertices are not worth a display list.
constexpr std::size_t DirectVertices = 64;

// This registry and the two after it are allocated once and never freed, so caches destroyed
// during program exit can still use them.
std::set<Cache*>& liveCaches()
{
    static auto* s = new std::set<Cache*>;
    return *s;
}
// Lists of destroyed caches whose context was not current at the time.
std::multimap<const void*, unsigned>& orphanLists()
{
    static auto* m = new std::multimap<const void*, unsigned>;
    return *m;
}
std::set<const void*>& watchedContexts()
{
    static auto* s = new std::set<const void*>;
    return *s;
}
// Set while a display list is being recorded. GL does not allow one list to be opened inside
// another, so nested caches then draw straight into the outer list.
bool compiling = false;
}  // namespace

struct CacheContextWatch {
    // The context's lists go with it: forget them everywhere.
    static void forget(const void* ctx)
    {
        // Only the entries are dropped, with no GL call. A later context may get the same address
        // and must not find the old ids under it.
        for (Cache* c : liveCaches())
            c->mLists.erase(ctx);
        orphanLists().erase(ctx);
        watchedContexts().erase(ctx);
    }
    static void watch(QOpenGLContext* ctx)
    {
        // Connects once per context. Since forget removes the entry, a new context at a reused
        // address is connected again.
        if (!watchedContexts().insert(ctx).second)
            return;
        QObject::connect(ctx, &QOpenGLContext::aboutToBeDestroyed, [ctx] { forget(ctx); });
    }
};

Cache::~Cache()
{
    liveCaches().erase(this);
    const void* cur = QOpenGLContext::currentContext();
    for (auto& [ctx, list] : mLists) {
        // glDeleteLists works on the current context, so ids of other contexts wait until
        // EngineGL::cleanUp runs in theirs.
        if (ctx == cur)
            glDeleteLists(list.id, 1);
        else
            orphanLists().emplace(ctx, list.id);
    }
}

std::size_t Cache::pendingReleases()
{
    return orphanLists().size();
}

void Cache::evaluate(Engine* e)
{
    if (!e) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    if (!isActive() || !mContent)
        return;
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    GLint renderMode = GL_RENDER;
    if (ctx)
        glGetIntegerv(GL_RENDER_MODE, &renderMode);
    // Picking names its shapes as it meets them: no lists while selecting.
    auto* shape = dynamic_cast<const Shape*>(mContent.get());
    if (!e->drawsGL() || !ctx || compiling || renderMode == GL_SELECT ||
        (shape && shape->vertexCount() < DirectVertices)) {
        mContent->evaluate(e);
        return;
    }
    liveCaches().insert(this);
    CacheContextWatch::watch(ctx);
    // Changes when either the cache or its content is modified. The factor keeps the two stamps
    // apart: 2 and 3 give 2000009 but 3 and 2 give 3000011, where a plain sum would give 5 for
    // both.
    uint64_t stamp = modificationStamp() * 1000003u + mContent->modificationStamp();
    auto it = mLists.find(ctx);
    if (it == mLists.end() || it->second.stamp != stamp) {
        // A stale list is recorded again under its old id, which replaces its contents, so a
        // rebuild uses up no new id.
        unsigned id = it == mLists.end() ? glGenLists(1) : it->second.id;
        if (id == 0) {
            VRS_REPORT("no display list available", "glGenLists");
            mContent->evaluate(e);
            return;
        }
        compiling = true;
        glNewList(id, GL_COMPILE);
        mContent->evaluate(e);
        glEndList();
        compiling = false;
        // The stamp was taken before the content was evaluated, so a change made during recording
        // causes a rebuild next time.
        mLists[ctx] = List{id, stamp};
    }
    // GL_COMPILE records without drawing, so a fresh list has to be called as well.
    glCallList(mLists[ctx].id);
}

// ---- rendering passes -------------------------------------------------------

bool Rendering::checkEngine(Engine* e) const
{
    if (!e)
        VRS_REPORT("no engine", "engine");
    return e != nullptr;
}

bool Rendering::checkStarted() const
{
    if (!mStarted)
        VRS_REPORT("engine not started", "mStarted");
    return mStarted;
}

void Rendering::start(Engine* e)
{
    if (!checkEngine(e))
        return;
    if (mStarted) {
        VRS_REPORT("engine already started", "!mStarted");
        return;
    }
    mStarted = true;
    mPass = 0;
}

void Rendering::stop(Engine*)
{
    if (checkStarted())
        mStarted = false;
}

bool Rendering::preparePass(Engine* e)
{
    return checkEngine(e) && checkStarted();
}

void Rendering::finishPass(Engine*)
{
    checkStarted();
}

void Rendering::nextPass(Engine*)
{
    if (checkStarted())
        ++mPass;
}

// A run goes from start with pass 0, through nextPass to 1, to false here. A technique with more
// passes overrides this.
bool Rendering::needsPass(Engine*) const
{
    return checkStarted() && mPass == 0;
}

void Rendering::eval(Engine* e, const Shape* shape)
{
    if (!checkEngine(e) || !checkStarted())
        return;
    if (!shape) {
        VRS_REPORT("no shape", "shape");
        return;
    }
    if (e->drawsGL())
        shape->render(e);
}

// ---- engine -----------------------------------------------------------------

Engine::Engine() = default;

// Attributes still pushed are released without touching GL state.
Engine::~Engine()
{
    for (auto& [cls, stack] : mStacks)
        for (Attribute* a : stack)
            a->unref();
}

void Engine::evaluate(SceneNode* node)
{
    if (!node) {
        VRS_REPORT("no node", "node");
        return;
    }
    // An evaluation started from within another one joins the outer batch.
    if (mQueued || !drawsGL()) {
        node->evaluate(this);
        return;
    }
    // Each shape is a draw of its own, whose state the driver keeps until
    // it rasterizes (some 20 KB for an object under its own materials):
    // scenes of many small shapes go in batches.
    QueuedDraws queued(100);
    mQueued = &queued;
    node->evaluate(this);
    // The batch is a local object, so the pointer must be cleared before it goes out of scope.
    mQueued = nullptr;
}

void Engine::evaluateContent(SceneThing* thing)
{
    if (!thing)
        return;
    SO<SceneThing> keep(thing);
    auto drawFrom = [&](std::size_t from) {
        std::vector<Attribute*> pushed;
        // The size is read again at each step, since evaluating a node may add or remove content.
        for (std::size_t i = from; i < thing->size(); ++i) {
            SO<SceneNode> n = thing->element(i);  // kept while content changes under it
            if (!n || !n->isActive() || !thing->passes(n))
                continue;
            if (auto* a = dynamic_cast<Attribute*>(n.get())) {
                push(a);
                pushed.push_back(a);
            } else {
                n->evaluate(this);
            }
        }
        // Only the top of a stack can be popped, so the order has to be the reverse of the pushes.
        for (auto it = pushed.rbegin(); it != pushed.rend(); ++it)
            pop(*it);
    };
    auto* r = thing->size() ? dynamic_cast<Rendering*>(thing->element(0)) : nullptr;
    // A technique already started is running passes further out; content that meets it again is
    // drawn within the current pass instead of starting it anew. Even an inactive technique is
    // skipped as an element.
    if (!r || !r->isActive() || r->isStarted()) {
        drawFrom(r ? 1 : 0);
        return;
    }
    SO<Rendering> keepR(r);
    // A nested technique replaces the outer one only for its own thing.
    Processor* outer = mProcessor;
    mProcessor = r;
    r->start(this);
    for (int guard = 0; r->needsPass(this); ++guard) {
        // Bounds a technique whose needsPass stays true: passes 0 to 63 run, then the loop gives
        // up, and stop still follows.
        if (guard == 64) {
            VRS_REPORT("too many rendering passes", "pass < 64");
            break;
        }
        // When preparation fails the content is not drawn, but the pass is still finished and
        // counted, so the loop moves on.
        if (r->preparePass(this))
            drawFrom(1);
        r->finishPass(this);
        r->nextPass(this);
    }
    r->stop(this);
    mProcessor = outer;
}

void Engine::drawShape(const Shape* shape)
{
    if (!shape) {
        VRS_REPORT("no shape", "shape");
        return;
    }
    if (auto* r = dynamic_cast<Rendering*>(mProcessor))
        r->eval(this, shape);
    else if (drawsGL())
        shape->render(this);
    // Shapes recorded into a display list are not draws yet, so they are left out of the batch
    // count.
    if (mQueued && !compiling)
        mQueued->add(1);
}

void Engine::push(Attribute* a)
{
    if (!a) {
        VRS_REPORT("no attribute", "attribute");
        return;
    }
    a->ref();
    // On the stack before pushed runs, so the attribute already finds itself current there.
    mStacks[a->attributeClass()].push_back(a);
    a->pushed(this);
}

void Engine::pop(Attribute* a)
{
    if (!a) {
        VRS_REPORT("no attribute", "attribute");
        return;
    }
    auto it = mStacks.find(a->attributeClass());
    if (it == mStacks.end() || it->second.empty() || it->second.back() != a) {
        VRS_REPORT(std::string("pop of an attribute not on top: ") + a->className(),
                   "top == attribute");
        return;
    }
    it->second.pop_back();
    a->popped(this);
    // Comes last, because it may destroy the attribute.
    a->unref();
}

Attribute* Engine::currentAttribute(std::type_index cls) const
{
    auto it = mStacks.find(cls);
    return it == mStacks.end() || it->second.empty() ? nullptr : it->second.back();
}

std::size_t Engine::stackDepth(std::type_index cls) const
{
    auto it = mStacks.find(cls);
    return it == mStacks.end() ? 0 : it->second.size();
}

void Engine::setProjectionMatrix(const Matrix& m)
{
    mProjection = m;
    if (drawsGL()) {
        double cm[16];
        m.toColumnMajor(cm);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(cm);
        // Leaves the modelview mode selected, so matrix calls that follow do not change the
        // projection.
        glMatrixMode(GL_MODELVIEW);
    }
}

void Engine::setModelviewMatrix(const Matrix& m)
{
    mModelview = m;
    if (drawsGL()) {
        double cm[16];
        m.toColumnMajor(cm);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(cm);
    }
}

void Engine::pushMatrices()
{
    // Saved in the engine, not on GL's matrix stacks, so the nesting of views is not bound by
    // their depth. popMatrices reloads both through the setters.
    mSaved.emplace_back(mProjection, mModelview);
}

void Engine::popMatrices()
{
    if (mSaved.empty()) {
        VRS_REPORT("pop of matrices never pushed", "saved");
        return;
    }
    auto [p, m] = mSaved.back();
    mSaved.pop_back();
    setProjectionMatrix(p);
    setModelviewMatrix(m);
}

namespace {
// Capped at 32 because the indices in use are bits of a 32-bit word. If the query fails, n stays 0
// and no index is handed out.
int glLimit(bool gl, GLenum what)
{
    if (!gl || !QOpenGLContext::currentContext())
        return 32;
    GLint n = 0;
    glGetIntegerv(what, &n);
    return std::max(0, std::min(32, int(n)));
}
// With bits 0, 1 and 3 used and a limit of 8, it takes bit 2 and returns 2.
int takeLowest(uint32_t& used, int limit)
{
    for (int i = 0; i < limit; ++i)
        if (!(used & (1u << i))) {
            used |= 1u << i;
            return i;
        }
    return -1;
}
}  // namespace

int Engine::acquireLight()
{
    return takeLowest(mLightsUsed, glLimit(drawsGL(), GL_MAX_LIGHTS));
}
void Engine::releaseLight(int i)
{
    // The range check lets a holder release the -1 of a failed acquire, and avoids a shift by 32
    // or more, which is undefined.
    if (i >= 0 && i < 32)
        mLightsUsed &= ~(1u << i);
}
int Engine::acquireClipPlane()
{
    return takeLowest(mPlanesUsed, glLimit(drawsGL(), GL_MAX_CLIP_PLANES));
}
void Engine::releaseClipPlane(int i)
{
    if (i >= 0 && i < 32)
        mPlanesUsed &= ~(1u << i);
}
int Engine::lightsInUse() const
{
    return __builtin_popcount(mLightsUsed);
}

Area Engine::currentViewport() const
{
    return current<Viewport>() ? mViewport : mBase;
}

void Engine::setBaseViewport(const Area& a)
{
    mBase = a;
    // A pushed viewport stays in force; the new base shows once it is popped.
    if (!current<Viewport>())
        mViewport = a;
}

// Needs a current context. Other code may have left its own matrices there, so the engine's copies
// are loaded over them.
void EngineGL::prepare()
{
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    setBaseViewport(Area(vp[0], vp[1], vp[2], vp[3]));
    setProjectionMatrix(projectionMatrix());
    setModelviewMatrix(modelviewMatrix());
}

void EngineGL::cleanUp()
{
    const void* cur = QOpenGLContext::currentContext();
    if (cur) {
        // Only ids that belong to the current context may be deleted here; the others keep waiting
        // for theirs.
        auto range = orphanLists().equal_range(cur);
        for (auto it = range.first; it != range.second; ++it)
            glDeleteLists(it->second, 1);
        orphanLists().erase(range.first, range.second);
    }
    setProjectionMatrix(projectionMatrix());
    setModelviewMatrix(modelviewMatrix());
}

}  // namespace VRS
