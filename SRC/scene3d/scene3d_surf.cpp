/*
 * Builds and updates the drawing of one surface from a single point list: a polygon set for the
 * fill, another for the mesh and a point set. A full change runs shape, colours, part visibility
 * and assembly in that order, because the later steps do nothing until shapeValid holds. Narrower
 * changes run just the steps their rule names.
 */
#include "scene3d/scene3d_surf.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_surf3d.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

MSurf3d::MSurf3d(MImg3d* frame, PlotDom::Surf3d* e, bool cache)
    : MPointListPrimitive(frame, e, cache),
      mLightModel(new VRS::LightModelGL(41, VRS::Color(0, 0, 0, 1)))
{
    if (e)
        parseElement(e);
}

bool MSurf3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    // Type and HasLineColors need a new node.
    static const MAttributeRule<MSurf3d> rules[] = {
        {{id_All},
         {&MSurf3d::createShape, &MSurf3d::applyLineAndFillStyles, &MSurf3d::setSurfaceStyle,
          &MSurf3d::buildSG}},
        {{id_TitleFont, id_ULinesVisible, id_VLinesVisible}},
        {{id_PointsVisible, id_MeshVisible, id_Filled}, &MSurf3d::setSurfaceStyle},
    };
    // The line and fill rules are consulted only when the table above returns false.
    return applyAttributeRule(*this, rules, t) || applyLineAndFillAttribute(t);
}

bool MSurf3d::makeShape(const PlotDom::Surf3d& e)
{
    static const int codes[][2] = {{PlotDom::id_Triangles, 5},
                                   {PlotDom::id_TriangleStrip, 6},
                                   {PlotDom::id_TriangleFan, 7},
                                   {PlotDom::id_Quads, 8},
                                   {PlotDom::id_QuadStrip, 9}};
    // A zero code refuses the surface, just as an empty point list does; nothing has been replaced
    // by then.
    const int code = primitiveCode(e.type, codes);
    const std::size_t n = e.points.size();
    if (!code || !n)
        return false;
    VRS::SO<MVectorIterator> p(pointsOf(&e));
    // Fill and mesh are separate sets over the same points because their colours differ:
    // setFillColorType colours the first, setLineColorType the second and the points.
    mFillSet = new VRS::PolygonSet(code, p.get());
    mMeshSet = new VRS::PolygonSet(code, p.get());
    mPointSet = new VRS::PointSet(p.get());
    // The second triples, else the normals of the faces.
    VRS::SO<VRS::Iterator<VRS::Vector>> normals(normalsOf(&e));
    if (!normals)
        normals = mFillSet->getImpliciteNormalIterator();
    if (normals) {
        mFillSet->setNormals(normals.get());
        mMeshSet->setNormals(normals.get());
    }
    newColorArrays(n, true);
    return true;
}

void MSurf3d::buildSG()
{
    if (!shapeValid)
        return;
    // Clearing comes first, or a rebuild would append the nodes a second time. The attributes go
    // in ahead of the fill set they apply to.
    clearSG();
    sceneThing->append({transparentStyle.get(), colorBuffer.get(), mLightModel.get(),
                        fillOffset.get(), fillMaterial.get(), getFillFaceStyle()});
    appendShape(mFillSet.get(), FILLED_MASK);
    appendLinesAndPoints(mMeshSet.get(), mPointSet.get());
}

void MSurf3d::setSurfaceStyle()
{
    if (shapeValid)
        showParts(element->filled, element->meshVisible, element->pointsVisible);
}

void MSurf3d::setLineColorType()
{
    if (!shapeValid)
        return;
    const PlotDom::Surf3d* e = element.get();
    const std::size_t n = e->points.size();
    // One list alone holds fill colours unless HasLineColors says otherwise.
    const PlotDom::RGBA* first = perPoint(e->pointColors, n);
    // With only pointColors complete and hasLineColors false, first becomes null and the list is
    // left to the fill. With both lists complete, or hasLineColors true, it goes to the lines.
    if (first && !perPoint(e->pointColors2, n) && !e->hasLineColors)
        first = nullptr;
    if (setLineColorsOf(e, first, mMeshSet.get(), mPointSet.get()) && useCache)
        buildSG();
}

void MSurf3d::setFillColorType()
{
    VRS::SO<VRS::Iterator<VRS::Color>> colours;
    // shapeValid is tested first because mFillSet is null until a shape was made.
    if (!shapeValid || !fillColorsOf(element.get(), colours))
        return;
    mFillSet->setColors(colours.get());
    if (useCache)
        buildSG();
}

}  // namespace Graph3D
