// Lights of a coordinate system: light objects inserted through the canvas,
// frames copied into the library lights, and which lights the Lighting
// mode applies around the content.
#include "pointlist_fixture.h"

#include "scene3d/scene3d_light.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"
#include "plot/plot_light.h"
#include "plot/plot_object.h"
#include "plot/plot_scene.h"

#include <cmath>
#include <map>
#include <sstream>

using namespace Graph3D;
using namespace PointListTest;
using PlotDom::getToken;

namespace {

const char kBox[] =
    "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
    "<ViewingBoxYMin Val=\"-2\">-2</ViewingBoxYMin><ViewingBoxYMax Val=\"2\">2</ViewingBoxYMax>"
    "<ViewingBoxZMin Val=\"-3\">-3</ViewingBoxZMin><ViewingBoxZMax Val=\"3\">3</ViewingBoxZMax>";

// The objects follow the box limits inside the coordinate system, so an object is its last child
// whenever any are given.
std::string scene(const std::string& objects, const char* lighting) {
    return std::string("<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" Lighting=\"") + lighting +
           "\"><CoordinateSystem3d>" + kBox + objects + "</CoordinateSystem3d></Scene3d>";
}

// A light object of one frame; attrs go to the object, light to the light element.
std::string light(const char* type, const std::string& attrs = "", const std::string& lightAttrs = "") {
    // The type is used twice: as the Type attribute of the object and as the element name inside
    // its single frame.
    return std::string("<Obj3d Type=\"") + type + "\" " + attrs + "><Img3d><" + type + " " + lightAttrs +
           "/></Img3d></Obj3d>";
}

// The cast is unchecked, so the node passed in must be an element, never a text node.
std::string attributes(MDom::Node* e) {
    std::ostringstream os;
    static_cast<PlotDom::PlotElement*>(e)->putAttributesXml(os);
    return os.str();
}

// Null when the scene has no coordinate system. The tests assert on the result before they use it.
MLightNode* lights(Scene& s) {
    return s.cs() ? s.cs()->getLightNode() : nullptr;
}

}  // namespace

TEST(Scene3dLights, InsertedLightsAreOneUndoStepEach) {
    const struct {
        int type;
        // Options are the expression children expected on the new object, while attrs are pieces
        // of text expected in its frame element. Three separate options end up in one attribute:
        // PositionX 1, PositionY 2 and PositionZ 3 become Position="1 2 3".
        std::map<std::string, std::string> options;
        std::vector<std::string> attrs;
    } cases[] = {
        {PlotDom::id_PointLight,
         {{"LightIntensity", "0.25"}, {"PositionX", "1"}, {"PositionY", "2"}, {"PositionZ", "3"}},
         {"LightIntensity=\"0.25\"", "Position=\"1 2 3\""}},
        {PlotDom::id_DistantLight,
         {{"LightIntensity", "0.4"}, {"PositionX", "0"}, {"PositionY", "2"}, {"PositionZ", "0"},
          {"TargetX", "0"}, {"TargetY", "0"}, {"TargetZ", "0"}},
         {"LightIntensity=\"0.4\"", "Position=\"0 2 0\"", "Target=\"0 0 0\""}},
        {PlotDom::id_SpotLight,
         {{"LightIntensity", "0.5"}, {"PositionX", "0"}, {"PositionY", "2"}, {"PositionZ", "0"},
          {"TargetX", "0"}, {"TargetY", "0"}, {"TargetZ", "0"}, {"SpotAngle", "0.785398"}},
         {"LightIntensity=\"0.5\"", "SpotAngle=\"0.785398\""}},
        {PlotDom::id_AmbientLight, {{"LightIntensity", "0.25"}}, {"LightIntensity=\"0.25\""}},
    };
    for (auto& c : cases) {
        const Mut::Token type = getToken(c.type);
        SCOPED_TRACE(type.text());
        // A fresh scene for each type keeps the undo stack and the light count free of the
        // previous case.
        Scene s(scene("", "Automatic"));
        ASSERT_NE(lights(s), nullptr);
        // The insert calls name no parent, so the coordinate system is selected first to tell them
        // where the light belongs.
        s.doc->selectElement(s.cs()->getElement());
        ASSERT_TRUE(s.sc->canInsertElement(type));
        s.sc->insertElement(type);

        MDom::Node* obj = s.cs()->getElement()->lastChild();
        ASSERT_TRUE(obj && obj->nodeName() == getToken(PlotDom::id_Obj3d));
        std::map<std::string, std::string> options;
        MDom::Node* img = nullptr;
        // The children are sorted into expressions, stored by option name, and the image that
        // holds the frame. Other children are passed over.
        for (MDom::Node* n = obj->firstChild(); n; n = n->nextSibling()) {
            if (auto* ex = dynamic_cast<PlotDom::Expr*>(n))
                options[ex->opt().text()] = static_cast<MDom::Text*>(ex->firstChild())->data();
            else if (n->nodeName() == getToken(PlotDom::id_Img3d))
                img = n;
        }
        // Whole maps are compared, so an extra option fails the test just as a missing or changed
        // one does.
        EXPECT_EQ(options, c.options);
        ASSERT_TRUE(img && img->firstChild());
        EXPECT_EQ(img->firstChild()->nodeName(), type);
        const std::string text = attributes(img->firstChild());
        for (const std::string& a : c.attrs)
            EXPECT_NE(text.find(a), std::string::npos) << text;

        // One light node; the scene's Lighting stays as it was, so the
        // automatic set alone shines.
        ASSERT_EQ(lights(s)->getDocumentLights().size(), 1u);
        EXPECT_EQ(s.sc->getScenes()[0]->getElement()->getLighting(), getToken(PlotDom::id_Automatic));
        EXPECT_TRUE(lights(s)->getAutomaticLighting());

        ASSERT_TRUE(s.doc->canUndo());
        // A single undo must take away the object together with its options and frame. The scene
        // began without objects, so an Obj3d as last child afterwards would mean that the
        // insertion was split into several steps.
        s.doc->undo();
        EXPECT_NE(s.cs()->getElement()->lastChild() ? s.cs()->getElement()->lastChild()->nodeName()
                                                     : Mut::Token(),
                  getToken(PlotDom::id_Obj3d));
        EXPECT_TRUE(lights(s)->getDocumentLights().empty());
        // Put back by redo, the object gets its node again.
        ASSERT_TRUE(s.doc->canRedo());
        s.doc->redo();
        EXPECT_EQ(lights(s)->getDocumentLights().size(), 1u);
    }
}

TEST(Scene3dLights, FramesAreCopiedWithAnglesAndIntensitiesKeptInRange) {
    // SpotAngle is the full cone in radians, and the library light takes half of it in degrees,
    // kept within 1 to 90. So 0.2 rad is 11.46 degrees and gives 5.73, 4 rad would give 114.6 and
    // becomes 90, and 0.01 rad would give 0.29 and becomes 1. Intensities are kept within 0 to 1.
    const struct {
        const char* angle;
        double halfDegrees;
        const char* intensity;
        double clamped;
    } cases[] = {{"0.2", 5.729577951308232, "0.3", 0.3},
                 {"4", 90, "1.5", 1},
                 {"0.01", 1, "-0.5", 0}};
    std::string objects;
    for (auto& c : cases)
        objects += light("SpotLight", "",
                         std::string("SpotAngle=\"") + c.angle + "\" LightIntensity=\"" + c.intensity +
                             "\" Position=\"1 2 3\" Target=\"1 2 0\" LightColor=\"#ff0000\"");
    objects += light("DistantLight", "", "Position=\"0 0 5\" Target=\"0 0 1\" CameraCoordinates=\"true\"");
    objects += light("AmbientLight", "", "LightIntensity=\"0.7\"");
    Scene s(scene(objects, "Explicit"));
    ASSERT_NE(lights(s), nullptr);
    // The nodes follow document order: the three spot lights at 0 to 2, the distant light at 3 and
    // the ambient light at 4. The indices below depend on this.
    auto& nodes = lights(s)->getDocumentLights();
    ASSERT_EQ(nodes.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto* spot = dynamic_cast<VRS::SpotLight*>(nodes[i]->getLight());
        ASSERT_NE(spot, nullptr);
        EXPECT_NEAR(spot->spotAngle(), cases[i].halfDegrees, 1e-9) << cases[i].angle;
        EXPECT_EQ(spot->intensity(), cases[i].clamped) << cases[i].intensity;
        EXPECT_EQ(spot->ambientIntensity(), 0);
        EXPECT_TRUE(spot->position() == VRS::Vector(1, 2, 3));
        // A spot light's direction is target minus position, not normalised: (1, 2, 0) - (1, 2, 3)
        // = (0, 0, -3).
        EXPECT_TRUE(spot->direction() == VRS::Vector(0, 0, -3));
        EXPECT_EQ(spot->diffuseColor().r, 1);
        EXPECT_EQ(spot->diffuseColor().g, 0);
    }
    auto* distant = dynamic_cast<VRS::DistantLight*>(nodes[3]->getLight());
    ASSERT_NE(distant, nullptr);
    // The sign is the reverse of the spot light's: position minus target, (0, 0, 5) - (0, 0, 1) =
    // (0, 0, 4).
    EXPECT_TRUE(distant->direction() == VRS::Vector(0, 0, 4));
    EXPECT_TRUE(nodes[3]->getCameraCoordinates());
    auto* ambient = dynamic_cast<VRS::AmbientLight*>(nodes[4]->getLight());
    ASSERT_NE(ambient, nullptr);
    // An ambient light puts its LightIntensity into the ambient intensity, which stays 0 for the
    // spot lights above.
    EXPECT_EQ(ambient->ambientIntensity(), 0.7);

    // Editing the light element re-reads the frame.
    MDom::Node* element = nodes[4]->getElement()->lastChild()->firstChild();
    // The ambient pointer was taken before this edit and is read again after it, so the new value
    // has to arrive in the same library light, not in a replacement.
    static_cast<PlotDom::PlotElement*>(element)->setAttributeString(getToken(PlotDom::id_LightIntensity), "0.1");
    EXPECT_EQ(ambient->ambientIntensity(), 0.1);
    // A frame beyond the last is refused.
    EXPECT_FALSE(nodes[4]->setCurrentImage(2));
}

namespace {

// The document lights applied by one drawing pass of the lights node.
struct Pass {
    // The constructor applies the lights and the destructor takes them back, so one block is one
    // complete pass. The node is borrowed and must outlive the pass. Each pass has its own engine,
    // which starts with no lights in use.
    explicit Pass(MLightNode* n) : node(n), engine(new VRS::Engine) { node->preEvaluate(engine.get()); }
    ~Pass() { node->postEvaluate(engine.get()); }
    // Lists the elements in the order in which the lights were applied, so a test can compare both
    // the choice and the order.
    std::vector<PlotDom::Obj3d*> applied() const {
        std::vector<PlotDom::Obj3d*> v;
        for (auto* l : node->getAppliedLights()) v.push_back(l->getElement());
        return v;
    }
    MLightNode* node;
    VRS::SO<VRS::Engine> engine;
};

}  // namespace

TEST(Scene3dLights, LightingModesChooseTheLights) {
    // Document order: camera light, scene light, invisible, not yet shown, scene light.
    const std::string objects =
        light("DistantLight", "", "CameraCoordinates=\"true\"") + light("PointLight") +
        light("PointLight", "Visible=\"false\"") +
        light("PointLight", "TimeBegin=\"5\" TimeEnd=\"6\" VisibleBeforeBegin=\"false\"",
              "") + light("SpotLight");
    Scene s(scene(objects, "None"));
    MLightNode* n = lights(s);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->getDocumentLights().size(), 5u);
    // At time 0 the fourth light, which begins at 5 and is hidden before that, must not shine.
    n->animate(0);
    // Kept by document index: 0 is the camera light, 1 and 4 are the usable scene lights, 2 is
    // invisible and 3 is not yet shown.
    std::vector<PlotDom::Obj3d*> el;
    for (auto& l : n->getDocumentLights()) el.push_back(l->getElement());

    auto* sceneElement = s.sc->getScenes()[0]->getElement();
    // The mode is changed on the scene's element, never on the lights node, so every switch below
    // also tests that the change is handed down.
    auto setLighting = [&](int id) {
        sceneElement->setProperty(getToken(PlotDom::id_Lighting), Mut::TokenVariant(getToken(id)));
    };
    {
        // With None the engine gets no lights and the light model also has its lighting operation
        // switched off.
        Pass p(n);
        EXPECT_EQ(p.engine->lightsInUse(), 0);
        EXPECT_FALSE(n->getLightModel()->operations() & VRS::LightModelGL::Lighting);
    }
    // The scene passes its Lighting down to the lights node.
    setLighting(PlotDom::id_Automatic);
    EXPECT_TRUE(n->getLightModel()->operations() & VRS::LightModelGL::Lighting);
    {
        // The automatic set counts in the engine but not in the applied list, which holds document
        // lights. That is why 7 lights are in use while the list is empty.
        Pass p(n);
        EXPECT_EQ(p.engine->lightsInUse(), 7);
        EXPECT_TRUE(p.applied().empty());
    }
    setLighting(PlotDom::id_Explicit);
    {
        Pass p(n);
        // Scene-frame lights first, the camera light in the second pass.
        EXPECT_EQ(p.applied(), (std::vector<PlotDom::Obj3d*>{el[1], el[4], el[0]}));
        EXPECT_EQ(p.engine->lightsInUse(), 3);
    }
    // With room for two, the scene-frame lights of the first pass fill both places and the camera
    // light is left out, although it comes first in the document. The limit stays in force for the
    // rest of the test.
    n->setMaxLights(2);
    {
        Pass p(n);
        EXPECT_EQ(p.applied(), (std::vector<PlotDom::Obj3d*>{el[1], el[4]}));
        EXPECT_EQ(p.engine->lightsInUse(), 2);
        // The lights are taken back by hand to see the count fall to 0, then applied again so that
        // the destructor has a matching pass to end.
        p.node->postEvaluate(p.engine.get());
        EXPECT_EQ(p.engine->lightsInUse(), 0);
        p.node->preEvaluate(p.engine.get());
    }
    EXPECT_FALSE(n->updateAttribute(getToken(PlotDom::id_Visible)));

    // removeLight of an element no light mirrors changes nothing; of a light, drops it.
    n->removeLight(nullptr);
    EXPECT_EQ(n->getDocumentLights().size(), 5u);
    // Here the element is removed from the document instead of calling removeLight, and the lights
    // node has to follow by itself.
    s.cs()->getElement()->removeChild(el[1]);
    EXPECT_EQ(n->getDocumentLights().size(), 4u);
}

namespace {

// A smooth white dome over the unit disc, seen from above.
std::string dome() {
    std::ostringstream os;
    // 21 points per side put the grid at steps of 2 / 20 = 0.1, and index 10 falls exactly on the
    // centre, where the height is 1.
    const int k = 21;
    os << "<Obj3d Type=\"Surface\"><Img3d><Mesh3d UMesh=\"" << k << "\" VMesh=\"" << k
       << "\" Shading=\"Smooth\" FillColor=\"#ffffff\" ULinesVisible=\"false\" VLinesVisible=\"false\" PointsVisible=\"false\">";
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            const double x = -1 + 2.0 * i / (k - 1), y = -1 + 2.0 * j / (k - 1);
            // The square grid reaches beyond the disc: at the corner x * x + y * y is 2. Capping
            // it at 1 gives height 0 there, where the square root of a negative number would give
            // no valid point.
            const double r2 = std::min(1.0, x * x + y * y);
            os << "<P3>" << x << " " << y << " " << std::sqrt(1 - r2) << "</P3>";
        }
    os << "</Mesh3d></Img3d></Obj3d>";
    return os.str();
}

int grey(QRgb p) {
    return qGray(p);
}

}  // namespace

TEST(Scene3dLights, AutomaticLightingShadesADome) {
    // No sphere node yet: a smooth mesh dome stands in for it.
    const std::string box =
        "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
        "<ViewingBoxYMin Val=\"-1\">-1</ViewingBoxYMin><ViewingBoxYMax Val=\"1\">1</ViewingBoxYMax>"
        "<ViewingBoxZMin Val=\"0\">0</ViewingBoxZMin><ViewingBoxZMax Val=\"1\">1</ViewingBoxZMax>";
    std::map<std::string, std::pair<int, int>> centreRim;
    // The same dome is drawn with and without lights, so a brightness difference that appears in
    // the first image alone must come from the lighting.
    for (const char* mode : {"Automatic", "None"}) {
        Scene s(std::string("<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" "
                            "BackgroundColor=\"#0000ff\" Lighting=\"") +
                mode + "\"><CoordinateSystem3d>" + box + dome() + "</CoordinateSystem3d></Scene3d>");
        const QImage img = s.render((std::string("dome_") + mode + ".png").c_str());
        // The dome's outline: the widest non-blue run through the middle row.
        const int y = img.height() / 2;
        // Both stay -1 when no dome pixel is found. The width is then 0 and the assertion below
        // stops the test before any pixel is read at a bad position.
        int lo = -1, hi = -1;
        // The background is pure blue, with blue 255 and red 0. A white pixel passes by its red,
        // and a darkly shaded one by its low blue.
        for (int x = 0; x < img.width(); ++x)
            if (qBlue(img.pixel(x, y)) < 200 || qRed(img.pixel(x, y)) > 60) {
                if (lo < 0) lo = x;
                hi = x;
            }
        ASSERT_GT(hi - lo, 20) << mode;
        // The rim sample lies a twentieth of the width inside the left edge, clear of blended edge
        // pixels. For a run of 200 pixels that is 10 pixels in, with the centre at 100.
        const int c = (lo + hi) / 2, rim = lo + (hi - lo) / 20;
        centreRim[mode] = {grey(img.pixel(c, y)), grey(img.pixel(rim, y))};
    }
    // Lit, the centre must be more than 20 grey levels brighter than the rim. Without lighting
    // both show the plain fill colour, within 3 levels.
    EXPECT_GT(centreRim["Automatic"].first, centreRim["Automatic"].second + 20);
    EXPECT_NEAR(centreRim["None"].first, centreRim["None"].second, 3);
}

TEST(Scene3dLights, MoreLightsThanTheContextHasAreCappedByTheLayer) {
    std::string objects;
    for (int i = 0; i < 12; ++i) objects += light("PointLight");
    Scene s(scene(objects, "Explicit"));
    s.render();
    MLightNode* n = lights(s);
    ASSERT_NE(n, nullptr);
    n->setMaxLights(0);  // not yet known: no limit of its own
    // Both the query for the light limit and the engine below work on the current OpenGL context,
    // so it must be made current first and stay so until the lights are taken back.
    s.w.makeCurrent();
    GLint most = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &most);
    ASSERT_GT(most, 0);
    // The test needs more lights than the context offers. OpenGL promises at least 8, and a
    // context with 12 or more would make the check below meaningless.
    ASSERT_LT(most, 12);
    VRS::SO<VRS::EngineGL> engine(new VRS::EngineGL);
    n->preEvaluate(engine.get());
    // The node hands over all 12 lights, and the engine stops at its own limit. With a limit of 8
    // the list holds 12 while 8 are in use.
    EXPECT_EQ(n->getAppliedLights().size(), 12u);
    EXPECT_EQ(engine->lightsInUse(), most);
    n->postEvaluate(engine.get());
    // Ending the pass must bring the count back to 0 even though more lights were applied than the
    // engine took.
    EXPECT_EQ(engine->lightsInUse(), 0);
    s.w.doneCurrent();
}

TEST(Scene3dCoordinateSystemHints, HintsScaleAndHintChangesChangeNothing) {
    const std::string box =
        "<ViewingBoxXMin Val=\"0\">0</ViewingBoxXMin><ViewingBoxXMax Val=\"4\">4</ViewingBoxXMax>"
        "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"5\">5</ViewingBoxYMax>"
        "<ViewingBoxZMin Val=\"0\">0</ViewingBoxZMin><ViewingBoxZMax Val=\"10\">10</ViewingBoxZMax>";
    double xScale[2];
    // The first round has no hint and the second asks for constrained scaling, with the same box
    // in both, so the two x scales differ by the hint alone.
    for (int hinted = 0; hinted < 2; ++hinted) {
        Scene s(std::string("<Scene3d><CoordinateSystem3d>") + (hinted ? "<Hints Scaling=\"Constrained\"/>" : "") +
                box + "</CoordinateSystem3d></Scene3d>");
        ASSERT_NE(s.cs(), nullptr);
        xScale[hinted] = s.cs()->getScalingMatrix()(0, 0);
        const VRS::Matrix before = s.cs()->getScalingMatrix();
        // These attributes are reported as handled, yet the scaling matrix must equal the copy
        // taken before.
        for (int id : {PlotDom::id_AutoViewingBox, PlotDom::id_Hints, PlotDom::id_Name})
            EXPECT_TRUE(s.cs()->updateAttribute(getToken(id)));
        EXPECT_TRUE(s.cs()->getScalingMatrix() == before);
    }
    // Constrained by the hint: the longest side (z, 10) becomes 2.
    EXPECT_NEAR(xScale[1], 0.2, 1e-12);
    // The box has sides 4, 5 and 10. Constrained scaling uses 2 / 10 = 0.2 for x, and the scene
    // without the hint must arrive at another value.
    EXPECT_NE(xScale[0], xScale[1]);
}

TEST(Scene3dLights, LitScenesKeepTheTextColour) {
    // The Explicit scene contains no light object, so text whose colour depended on the lights
    // would have nothing to light it.
    for (const char* mode : {"Automatic", "Explicit"}) {
        Scene s(std::string("<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#ffffff\" "
                            "Lighting=\"") +
                mode + "\"><CoordinateSystem3d>" + kBox +
                "<Obj3d Type=\"Surface\"><Img3d><Text3d Position=\"0 0 0\" HorizontalAlignment=\"Center\" "
                "VerticalAlignment=\"Center\" TextFont=\"'DejaVu Sans' 24 #ff0000 Left\">X</Text3d>"
                "</Img3d></Obj3d></CoordinateSystem3d></Scene3d>");
        const QImage img = s.render();
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) red += isRed(img.pixel(x, y));
        // Blended glyph edges may miss the red test, so a modest number of clearly red pixels is
        // enough.
        EXPECT_GT(red, 15) << mode;
    }
}
