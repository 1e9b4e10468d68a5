// The query of a 3D plot: what a click on a plotted surface reports.
#include "canvas_fixture.h"

#include "plot/plot_animation.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Graph3D;

namespace {

struct Positions : PlotDom::IQueryObserver {
    void queryPosition2dChanged(long, long, double, double) override {}
    void queryPosition3dChanged(long, long, double x, double y, double z) override
    {
        points.emplace_back(x, y, z);
    }
    void queryNoHit(long, long) override { ++misses; }
    void queryStopped() override {}
    std::vector<VRS::Vector> points;
    int misses = 0;
};

}  // namespace

// Clicks on the tilted plane z = x + 2y that the kernel plots, seen from
// two sides: each reports the point of the plane under the pointer (the
// nearest depth in the pick region lay about a hundredth of the box in
// front of it).
TEST(Scene3dQuery, ClicksReportThePointOfTheSurfaceUnderThePointer)
{
    auto doc = Scene3dTest::loadXpd(Scene3dTest::kernelPlot("plot(x + 2*y, x = -1..1, y = -1..1)"));
    Scene3dTest::ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    sc->getGLCanvas()->canvasArea = sc->getRequestedSize();
    sc->updateCanvas();
    sc->resetViews(true);
    ASSERT_FALSE(sc->getScenes().empty());
    MScene* scene = sc->getScenes()[0].get();
    MCoordinateSystem3d* cs = scene->getView()->getFirstCoordinateSystem();
    ASSERT_NE(cs, nullptr);
    const VRS::Bounds box = cs->getViewingBox();
    const double size = (box.getURB() - box.getLLF()).length();
    Positions q;
    sc->observeQueryMode(&q);
    const VRS::Area size2 = sc->getRequestedSize();
    for (const VRS::Vector& from : {VRS::Vector(10, -8, 6), VRS::Vector(-6, -10, 3)}) {
        const VRS::Matrix& s = cs->getScalingMatrix();
        scene->getView()->getLookAt()->set(s * from, s * box.center(), VRS::Vector(0, 0, 1));
        scene->getView()->setOptimalViewing(false);
        w.renderPixmap(size2.width, size2.height);  // the GL context picking needs
        VRS::SO<VRS::Engine> e(new VRS::Engine);
        e->setBaseViewport(scene->getViewport()->getArea());
        e->setProjectionMatrix(scene->getView()->projectionMatrix());
        e->setModelviewMatrix(scene->getView()->orientationMatrix() * cs->getScalingMatrix());
        const PixelTransform T(e.get());
        const VRS::Area a = scene->getViewport()->getArea();
        for (int i = 0; i < 6; ++i) {
            // Points of the plane's middle, away from its rim.
            const double u = -0.6 + 0.24 * i, v = i % 2 ? 0.5 : -0.4;
            const VRS::Vector at = T * VRS::Vector(u, v, u + 2 * v);
            const int x = int(std::lround(at.x)), y = int(std::lround(at.y));
            ASSERT_TRUE(a.contains(x, y)) << x << "," << y;
            q.points.clear();
            scene->performRayRequest(x, y, true, x, y);
            ASSERT_EQ(q.points.size(), 1u) << "click at " << x << "," << y;
            const VRS::Vector p = q.points[0];
            EXPECT_LT(std::fabs(p.z - (p.x + 2 * p.y)), 1e-4 * size)
                << "from " << from.x << "," << from.y << "," << from.z << ": " << p.x << ", " << p.y
                << ", " << p.z;
            // Under the pointer: its image is the clicked pixel's corner.
            const VRS::Vector back = T * p;
            EXPECT_NEAR(back.x, x, 0.01) << p.x << ", " << p.y << ", " << p.z;
            EXPECT_NEAR(back.y, y, 0.01) << p.x << ", " << p.y << ", " << p.z;
        }
    }
    EXPECT_EQ(q.misses, 0);
    sc->unobserveQueryMode(&q);
}
