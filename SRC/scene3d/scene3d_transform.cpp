/*
 * Draws its content through the matrix and shift of one Tr3d frame picked by animation time. setup
 * must run first, as it counts the frames and reads the time range that animate relies on. A
 * change of frame only rewrites the two transform nodes, so the scene graph is not rebuilt.
 * getImage, getTime and getTransformation count frames from 0, while setCurrentImage and
 * shownFrame count from 1 and use 0 for the identity.
 */
#include "scene3d/scene3d_transform.h"

#include "scene3d/scene3d_object.h"

#include "plot/plot_tokens.h"
#include "plot/plot_transform.h"

#include <cmath>
#include <limits>

namespace Graph3D {

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
}

MTransform3d::MTransform3d(MSceneCanvas* c, MCoordinateSystem3d* cs, PlotDom::Transform3d* e)
    : MContentNode(c, cs, e),
      matrixTf(new VRS::Tf),
      shiftTf(new VRS::Translation(VRS::Vector(0, 0, 0)))
{
    parseElement(e);
}

MTransform3d::~MTransform3d() = default;

bool MTransform3d::parseElement(PlotDom::Transform3d* e)
{
    readContent(e);
    setup();
    return updateAttribute(PlotDom::getToken(PlotDom::id_All));
}

PlotDom::TrBase* MTransform3d::getImage(long i) const
{
    if (!element || i < 0)
        return nullptr;
    // Only Tr3d children use up an index; other nodes are passed over.
    for (MDom::Node* c = element->firstChild(); c; c = c->nextSibling())
        if (auto* tr = dynamic_cast<PlotDom::Tr3d*>(c))
            if (i-- == 0)
                return tr;
    return nullptr;
}

bool MTransform3d::getTime(long i, double& time) const
{
    return frameTime(*this, i, time);
}

void MTransform3d::setup()
{
    frameCount = 0;
    while (getImage(frameCount))
        ++frameCount;
    timeBegin = timeEnd = NaN;
    if (frameCount > 0) {
        getTime(0, timeBegin);
        getTime(frameCount - 1, timeEnd);
    }
    // One timed end is enough to animate; with no frames both times stay NaN and the node is
    // static.
    isStatic = std::isnan(timeBegin) && std::isnan(timeEnd);
    isSetUp = true;
}

VRS::Matrix MTransform3d::getTransformation(long i, VRS::Vector& shift) const
{
    auto* tr = dynamic_cast<PlotDom::Tr3d*>(getImage(i));
    if (!tr) {
        shift = VRS::Vector(0, 0, 0);
        return VRS::Matrix();
    }
    const double rows[16] = {tr->row1.x, tr->row1.y, tr->row1.z, 0,          tr->row2.x, tr->row2.y,
                             tr->row2.z, 0,          tr->row3.x, tr->row3.y, tr->row3.z, 0,
                             0,          0,          0,          1};
    shift = VRS::Vector(tr->shift.x, tr->shift.y, tr->shift.z);
    return VRS::Matrix(rows);
}

bool MTransform3d::setCurrentImage(long n)
{
    if (n > frameCount)
        return false;
    VRS::Vector shift(0, 0, 0);
    const VRS::Matrix m = n >= 1 ? getTransformation(n - 1, shift) : VRS::Matrix();
    matrixTf->setMatrix(m);
    shiftTf->setTranslate(shift);
    ++matrixSets;
    return true;
}

bool MTransform3d::animate(const double& t)
{
    long n;
    if (isStatic) {
        // Without any frame, setCurrentImage refuses 1 and the transform nodes stay as they are.
        n = 1;
    } else if (timeBegin > t) {
        n = 0;
    } else if (t > timeEnd) {
        n = frameCount;
    } else {
        long passed = -1;
        for (long i = 0; i < frameCount; ++i) {
            double ti = NaN;
            // A frame without a time is passed; NaN compares false.
            if (getTime(i, ti) && ti > t)
                break;
            passed = i;
        }
        // Turns the index of the last frame reached into a 1-based number. With times 0, 1 and 3
        // and t = 2, the loop stops at index 2 with passed = 1, so frame 2 shows.
        n = passed + 1;
    }
    if (n != shownFrame) {
        shownFrame = n;
        setCurrentImage(n);
    }
    // Walks a copy of the references, so a child that alters childNodes cannot upset the loop.
    for (auto& c : std::vector<Mut::Ref<MINode>>(childNodes))
        c->animate(t);
    return true;
}

void MTransform3d::buildSG()
{
    sceneThing->clear();
    // Shift before matrix means a point is first multiplied by the matrix and then moved;
    // boundingBox multiplies in the same order.
    sceneThing->append(shiftTf.get());
    sceneThing->append(matrixTf.get());
    appendChildThings(sceneThing.get());
}

bool MTransform3d::updateAttribute(Mut::Token a)
{
    if (a == PlotDom::getToken(PlotDom::id_All))
        buildSG();
    else
        for_each_child(a);
    return true;
}

bool MTransform3d::updateSelection(PlotDom::PlotElement* e, bool selected)
{
    if (isElement(e))
        return true;
    return childUpdatesSelection(e, selected);
}

VRS::Bounds MTransform3d::boundingBox(VRS::Engine* engine)
{
    const VRS::Bounds content = childBounds(engine);
    VRS::Bounds b;
    // Joins the boxes of all frames, not just the shown one, so the result does not depend on the
    // current frame.
    for (long i = 0; i < frameCount; ++i) {
        VRS::Vector shift;
        const VRS::Matrix m = getTransformation(i, shift);
        b += content.transform(VRS::Matrix::translation(shift) * m);
    }
    return b;
}

}  // namespace Graph3D
