// The query tool of the in-place 3D view on a real OpenGL widget: what its
// tip shows for clicks on a tilted plane.
#include "view_test.h"

#include "LUMO/view/plot3dview.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_view.h"

#include <QApplication>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The plane z = x + 2y over [-1, 1]^2 as a 5 x 5 mesh with its mesh lines.
std::string tiltedPlane()
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Canvas Width=\"50\" Height=\"50\">"
         "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#ffffff\">"
         "<CoordinateSystem3d><Obj3d Type=\"Surface\"><Img3d>"
         "<Mesh3d UMesh=\"5\" VMesh=\"5\" FillColor=\"#ff0000\" LineColor=\"#000000\">";
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const double x = -1 + 0.5 * i, y = -1 + 0.5 * j;
            s << "<P3>" << x << " " << y << " " << x + 2 * y << "</P3>";
        }
    s << "</Mesh3d></Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";
    return s.str();
}

}  // namespace

// Six clicks on the plane: each tip shows a point of the plane (the
// nearest depth of the pick region put it about a hundredth of the box in
// front), the one under the pointer.
TEST(XvfbPlot3dView, QueryShowsThePointOfATiltedPlaneUnderThePointer)
{
    auto doc = LumoTest::plotDocument(tiltedPlane().c_str());
    Plot3dView view(nullptr, nullptr, false);
    view.resize(240, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.attach(doc.get(), nullptr);
    Graph3D::MScene* scene = view.activeScene();
    ASSERT_TRUE(scene);
    // The whole canvas in the window, whatever the screen's resolution.
    const VRS::Area canvas = view.sceneGraph()->getRequestedSize();
    view.resize(std::max(240, canvas.width), std::max(240, canvas.height));
    QTest::qWait(20);
    view.repaint();
    QApplication::processEvents();
    view.toolQuery();

    Graph3D::MCoordinateSystem3d* cs = scene->getView()->getFirstCoordinateSystem();
    ASSERT_TRUE(cs);
    const VRS::Bounds box = cs->getViewingBox();
    const double size = (box.getURB() - box.getLLF()).length();
    VRS::SO<VRS::Engine> e(new VRS::Engine);
    e->setBaseViewport(scene->getViewport()->getArea());
    e->setProjectionMatrix(scene->getView()->projectionMatrix());
    e->setModelviewMatrix(scene->getView()->orientationMatrix() * cs->getScalingMatrix());
    const Graph3D::PixelTransform T(e.get());
    MGLCanvas* gl = view.sceneGraph()->getGLCanvas();
    ASSERT_TRUE(gl);
    const std::regex three("<tt> ?(\\S+), (\\S+), (\\S+) ?</tt>");
    for (int i = 0; i < 6; ++i) {
        const double u = -0.6 + 0.24 * i, v = i % 2 ? 0.45 : -0.35;
        const VRS::Vector at = T * VRS::Vector(u, v, u + 2 * v);
        // Canvas pixels (y up) to the widget's.
        const QPoint p(int(std::lround(at.x)) - gl->canvasArea.x,
                       gl->getClientSize().height - int(std::lround(at.y)) + gl->canvasArea.y);
        ASSERT_TRUE(view.rect().contains(p)) << p.x() << "," << p.y();
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, p);
        const std::string tip = QToolTip::text().toStdString();
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, p);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(tip, m, three)) << tip;
        const double x = std::stod(m[1].str()), y = std::stod(m[2].str()), z = std::stod(m[3].str());
        EXPECT_LT(std::fabs(z - (x + 2 * y)), 1e-3 * size) << tip;
        // Under the pointer: within a pixel of the point aimed at.
        const VRS::Vector back = T * VRS::Vector(x, y, z);
        EXPECT_LT(std::hypot(back.x - at.x, back.y - at.y), 1.0) << tip;
    }
}
