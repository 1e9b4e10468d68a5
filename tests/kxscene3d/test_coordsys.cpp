// Coordinate-system nodes of a scene: the viewing box from the document, the
// scaling it gives, and its answers to changes of the box and the scaling.
#include "scene3d_fixture.h"

#include "QT/mqt_glcanvas.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_view.h"
#include "mut/mut_variant.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"
#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Graph3D;
using PlotDom::getToken;

namespace {

std::string box(const char* xmin, const char* xmax, bool withZMax = true) {
    std::string s = "<ViewingBoxXMin Val=\"" + std::string(xmin) + "\">" + xmin +
                    "</ViewingBoxXMin><ViewingBoxXMax Val=\"" + xmax + "\">" + xmax +
                    "</ViewingBoxXMax>"
                    "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"5\">5</ViewingBoxYMax>"
                    "<ViewingBoxZMin Val=\"0\">0</ViewingBoxZMin>";
    if (withZMax) s += "<ViewingBoxZMax Val=\"10\">10</ViewingBoxZMax>";
    return s;
}

std::string doc(const std::string& cs, const char* sceneAttrs = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Canvas Width=\"50\" Height=\"50\"><Scene3d ") +
           sceneAttrs + "><CoordinateSystem3d Scaling=\"Constrained\">" + cs +
           "</CoordinateSystem3d></Scene3d></Canvas>\n";
}

Mut::Ref<PlotDom::PlotDocument> load(const std::string& xpd) {
    Mut::Ref<PlotDom::PlotDocument> d(new PlotDom::PlotDocument);
    d->domErrorHdl(Scene3dTest::collect);
    PlotDom::XpdParserHandler handler(d.get(), true, Scene3dTest::collect);
    PlotDom::XpdParser parser(&handler, true, nullptr);
    EXPECT_TRUE(parser.parseSave(xpd.c_str(), unsigned(xpd.size()), true));
    return d;
}

struct ImageWidget : MQGLWidget {
    MQtCanvas* makeCanvas() override { return new MQtImageCanvas(this, 96); }
};

MCoordinateSystem3d* firstCs(MSceneCanvas& sc) {
    if (sc.getScenes().empty()) return nullptr;
    return sc.getScenes()[0]->getView()->getFirstCoordinateSystem();
}

MDom::Element* child(MDom::Node* parent, int id) {
    for (MDom::Node* c = parent->firstChild(); c; c = c->nextSibling())
        if (c->nodeName() == getToken(id)) return static_cast<MDom::Element*>(c);
    return nullptr;
}

void expectBox(const VRS::Bounds& b, VRS::Vector lo, VRS::Vector hi) {
    EXPECT_NEAR(b.getLLF().x, lo.x, 1e-12);
    EXPECT_NEAR(b.getLLF().y, lo.y, 1e-12);
    EXPECT_NEAR(b.getLLF().z, lo.z, 1e-12);
    EXPECT_NEAR(b.getURB().x, hi.x, 1e-12);
    EXPECT_NEAR(b.getURB().y, hi.y, 1e-12);
    EXPECT_NEAR(b.getURB().z, hi.z, 1e-12);
}

}  // namespace

TEST(Scene3dCoordinateSystem, ExplicitViewingBoxGivesTheScaling) {
    auto d = load(doc(box("0", "4")));
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), d.get(), nullptr));
    MCoordinateSystem3d* cs = firstCs(*sc);
    ASSERT_NE(cs, nullptr);
    expectBox(cs->getViewingBox(), {0, 0, 0}, {4, 5, 10});
    // Longest side (z, 10) becomes 2; the centre (2, 2.5, 5) goes to the origin.
    const VRS::Matrix& m = cs->getScalingMatrix();
    EXPECT_NEAR(m(0, 0), 0.2, 1e-12);
    EXPECT_NEAR(m(2, 3), -1, 1e-12);
    VRS::Vector back = cs->getInverseScalingMatrix() * (m * VRS::Vector(1, 2, 3));
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 2, 1e-12);
    EXPECT_NEAR(back.z, 3, 1e-12);
    // The scene draws the coordinate system through its view.
    EXPECT_TRUE(sc->getScenes()[0]->getView()->contains(cs->getSceneThing()));
}

TEST(Scene3dCoordinateSystem, InvalidOrIncompleteBoxesBecomeTheVolumeBox) {
    for (const std::string& cs : {box("2", "1"), box("0", "4", false), std::string()}) {
        auto d = load(doc(cs));
        ImageWidget w;
        Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), d.get(), nullptr));
        MCoordinateSystem3d* n = firstCs(*sc);
        ASSERT_NE(n, nullptr);
        // Without content the automatic box is empty, as is an inverted one.
        expectBox(n->getViewingBox(), {-1, -1, -1}, {1, 1, 1});
        EXPECT_TRUE(n->getScalingMatrix() == VRS::Matrix()) << cs;
    }
}

TEST(Scene3dCoordinateSystem, FollowsBoxAndScalingChanges) {
    auto d = load(doc(box("0", "4"), "YXRatio=\"2\""));
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), d.get(), nullptr));
    MCoordinateSystem3d* cs = firstCs(*sc);
    ASSERT_NE(cs, nullptr);
    auto* csElem = static_cast<PlotDom::PlotElement*>(cs->getElement());

    // Changing a bound updates the box in place.
    auto* xmax = static_cast<PlotDom::PlotElement*>(child(csElem, PlotDom::id_ViewingBoxXMax));
    ASSERT_NE(xmax, nullptr);
    xmax->setProperty(getToken(PlotDom::id_Val), Mut::DoubleVariant(20));
    cs = firstCs(*sc);
    expectBox(cs->getViewingBox(), {0, 0, 0}, {20, 5, 10});
    EXPECT_NEAR(cs->getScalingMatrix()(0, 0), 0.1, 1e-12);

    // Unconstrained: x becomes 1 long (h = max(1, 2) / 2), y twice that.
    csElem->setProperty(getToken(PlotDom::id_Scaling),
                        Mut::TokenVariant(getToken(PlotDom::id_Unconstrained)));
    cs = firstCs(*sc);
    EXPECT_NEAR(cs->getScalingMatrix()(0, 0), 1.0 / 20, 1e-12);
    EXPECT_NEAR(cs->getScalingMatrix()(1, 1), 2.0 / 5, 1e-12);

    // Removing one bound keeps the box until the next full update.
    csElem->removeChild(child(csElem, PlotDom::id_ViewingBoxXMin));
    cs = firstCs(*sc);
    expectBox(cs->getViewingBox(), {0, 0, 0}, {20, 5, 10});
}
