/*
 * Fills a vertex array and a colour array from the scene's background style and draws them as one
 * polygon set. Attribute changes go through updateAttribute, which has createBackground refill
 * both arrays in place; the polygon set was built on those same arrays. evaluate draws whatever
 * they hold and reads nothing from the element, so a change shows only once updateAttribute has
 * run.
 */
#include "scene3d_background.h"

#include "scene3d_util.h"

#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"

#include <GL/gl.h>

namespace Graph3D {

namespace {
enum { Triangles = 5, TriangleFan = 7, Quads = 8 };
enum { Draw = 2 };
}  // namespace

MSceneBackground::MSceneBackground(PlotDom::Scene3d* scene)
    : depthBuffer(new VRS::DepthBufferGL(6, false, false, GL_LESS, 1.0, 0.0, 1.0)),
      vertices(new VRS::Array<VRS::Vector>),
      colors(new VRS::Array<VRS::Color>)
{
    polygonSet = new VRS::PolygonSet(Triangles, vertices.get(), nullptr, colors.get());
    if (scene)
        parseElement(scene);
}

MSceneBackground::~MSceneBackground() = default;

bool MSceneBackground::parseElement(PlotDom::Scene3d* scene)
{
    element = scene;
    return updateAttribute(PlotDom::tok_All);
}

bool MSceneBackground::updateAttribute(Mut::Token attribute)
{
    if (attribute == PlotDom::tok_All) {
        createBackground();
        // A transparent background still gets its vertices; clearing the Draw bit makes evaluate
        // return early.
        setNodeState(element && element->getBackgroundTransparent() ? 0 : Draw);
        return true;
    }
    if (attribute == PlotDom::tok_BackgroundStyle || attribute == PlotDom::tok_BackgroundColor ||
        attribute == PlotDom::tok_BackgroundColor2) {
        createBackground();
        return true;
    }
    return false;
}

void MSceneBackground::createBackground()
{
    // The lambda below only appends, so old corners must go first; without an element, or with an
    // unlisted style, both arrays stay empty.
    vertices->clear();
    colors->clear();
    if (!element)
        return;
    const Mut::Token style = element->getBackgroundStyle();
    const VRS::Color c1 = rgba2Color(element->getBackgroundColor());
    const VRS::Color c2 = rgba2Color(element->getBackgroundColor2());
    const VRS::Vector tl(-1, 1, 1), tr(1, 1, 1), br(1, -1, 1), bl(-1, -1, 1);
    auto add = [&](std::initializer_list<VRS::Vector> vs, std::initializer_list<VRS::Color> cs) {
        for (const auto& v : vs)
            vertices->append(v);
        for (const auto& c : cs)
            colors->append(c);
    };
    if (style == PlotDom::tok_Flat) {
        add({tl, tr, br, bl}, {c1, c1, c1, c1});
        polygonSet->setPrimitiveType(Quads);
    } else if (style == PlotDom::tok_TopBottom) {
        add({tl, tr, br, bl}, {c1, c1, c2, c2});
        polygonSet->setPrimitiveType(Quads);
    } else if (style == PlotDom::tok_LeftRight) {
        // Colours pair with corners by position: tl and bl take c1, tr and br take c2.
        add({tl, tr, br, bl}, {c1, c2, c2, c1});
        polygonSet->setPrimitiveType(Quads);
    } else if (style == PlotDom::tok_Pyramid) {
        // The centre plus five rim points make four triangles; repeating tl closes the last one,
        // bl to tl.
        add({VRS::Vector(0, 0, 1), tl, tr, br, bl, tl}, {c1, c2, c2, c2, c2, c2});
        polygonSet->setPrimitiveType(TriangleFan);
    }
}

void MSceneBackground::evaluate(VRS::Engine* engine)
{
    if (!engine) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    if (!(nodeState() & Draw))
        return;
    // The depth state applies to this draw alone, as it is popped straight after.
    engine->push(depthBuffer);
    polygonSet->evaluate(engine);
    engine->pop(depthBuffer);
}

}  // namespace Graph3D
