#include "scene3d/scene3d_box.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_box.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

MBox::MBox(MImg3d* frame, PlotDom::Box* e, bool cache) : MPrimitive(frame, cache)
{
    box = new VRS::Box(VRS::Vector(0, 0, 0), VRS::Vector(1, 1, 1));
    edges = new VRS::PolygonSet(9);
    detail = new VRS::ConstantDetail(1, 1);
    if (e)
        parseElement(e);
}

MBox::~MBox()
{
    element = nullptr;
}

void MBox::parseElement(PlotDom::Box* e)
{
    element = e;
    showElement(e);
}

void MBox::setPosition()
{
    const VRS::Vector a(element->xMin, element->yMin, element->zMin);
    const VRS::Vector b(element->xMax, element->yMax, element->zMax);
    box->setBox(VRS::Bounds(a, b));
    const VRS::Vector p1(b.x, b.y, a.z), p2(b.x, b.y, b.z), p3(a.x, b.y, b.z), p4(a.x, b.y, a.z);
    const VRS::Vector p5(b.x, a.y, a.z), p6(b.x, a.y, b.z), p7(a.x, a.y, b.z), p8(a.x, a.y, a.z);
    // A strip of the four faces around the y axis, closed on its start:
    // drawn as lines, its outlines are the box's edges.
    edges->setVertices(new VRS::Array<VRS::Vector>({p5, p1, p6, p2, p7, p3, p8, p4, p5, p1}));
}

void MBox::setSurfaceStyle()
{
    uint32_t filter = 1;
    if (element->linesVisible)
        filter += LINES_MASK;
    if (element->filled)
        filter += FILLED_MASK;
    sceneThing->setFilter(filter);
}

void MBox::setFillColor()
{
    const VRS::Color c = rgba2Color(element->fillColor);
    fillMaterial->setDiffuse(c);
    transparentStyle->transparent = c.a <= 0.99;
    transparentStyle->modified();
}

void MBox::setLineColor()
{
    lineMaterial->setDiffuse(rgba2Color(element->lineColor));
}

void MBox::setLineWidth()
{
    lineStyle->setPixelSize(mmToPixelSize(canvas, element->lineWidth));
}

bool MBox::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    if (!element)
        return false;
    if (t == getToken(id_All)) {
        setPosition();
        setSurfaceStyle();
        setFillColor();
        setLineColor();
        setLineWidth();
        setLineStyle(element->lineStyle);
        buildSG();
    } else if (t == getToken(id_TitleFont) || t == tok_ViewingBox) {
    } else if (t == getToken(id_XMin) || t == getToken(id_XMax) || t == getToken(id_YMin) ||
               t == getToken(id_YMax) || t == getToken(id_ZMin) || t == getToken(id_ZMax)) {
        setPosition();
    } else if (t == getToken(id_LineWidth) || t == tok_CanvasChanged) {
        setLineWidth();
    } else if (t == getToken(id_LinesVisible) || t == getToken(id_Filled)) {
        setSurfaceStyle();
    } else if (t == getToken(id_FillColor)) {
        setFillColor();
    } else if (t == getToken(id_LineColor)) {
        setLineColor();
    } else if (t == getToken(id_LineStyle)) {
        setLineStyle(element->lineStyle);
    } else {
        return false;
    }
    return true;
}

void MBox::buildSG()
{
    sceneThing->clear();
    sceneThing->append(elementMarker.get());
    sceneThing->append(transparentStyle.get());
    sceneThing->append(fillMaterial.get());
    sceneThing->append(fillOffset.get());
    sceneThing->append(detail.get());
    sceneThing->append(new VRS::FaceStyle(VRS::FaceStyle::Filled, VRS::FaceStyle::Filled));
    VRS::SceneNode* faces = wrap(box.get());
    sceneThing->append(faces);
    sceneThing->setMask(faces, FILLED_MASK);
    sceneThing->append(lineMaterial.get());
    sceneThing->append(lineStyle.get());
    sceneThing->append(getLineFaceStyle());
    VRS::SceneNode* lines = wrap(edges.get());
    sceneThing->append(lines);
    sceneThing->setMask(lines, LINES_MASK);
}

}  // namespace Graph3D
