// The 2D view in a real window: a click with the zoom-in tool and a drag
// with the zoom-box tool.
#include "view_test.h"

#include "LUMO/view/plot2dview.h"
#include "LUMO/export/plotexportformat.h"
#include "plot/plot_tokens.h"
#include "uicore/dialoghelpers.h"

#include <QTest>

#include <cmath>
#include <fstream>
#include <iterator>

using R2dTest::near;
using R2dTest::readInto;

namespace {

double number(MDom::Node* n, Mut::Token name)
{
    auto* e = dynamic_cast<MDom::Element*>(n);
    if (!e)
        return NAN;
    Mut::Variant v = e->getAttribute(name);
    auto* d = static_cast<Mut::DoubleVariant*>(v.dynamicCast(Mut::DoubleVariant::runtimeClass()));
    return d ? d->val() : NAN;
}

// The width and height of the viewing box stored in the plot's coordinate
// system.
QSizeF viewingBox(PlotDom::PlotDocument* doc)
{
    double v[4] = {NAN, NAN, NAN, NAN};
    const Mut::Token names[4] = {PlotDom::tok_ViewingBoxXMin, PlotDom::tok_ViewingBoxXMax,
                                 PlotDom::tok_ViewingBoxYMin, PlotDom::tok_ViewingBoxYMax};
    for (MDom::Node* s = doc->documentElement()->firstChild(); s; s = s->nextSibling())
        for (MDom::Node* cs = s->firstChild(); cs; cs = cs->nextSibling())
            if (cs->nodeName() == PlotDom::tok_CoordinateSystem2d)
                for (MDom::Node* n = cs->firstChild(); n; n = n->nextSibling())
                    for (int i = 0; i < 4; ++i)
                        if (n->nodeName() == names[i])
                            v[i] = number(n, PlotDom::tok_Val);
    return QSizeF(v[1] - v[0], v[3] - v[2]);
}

// The view shown at the plot's own size, as the inline item places it.
struct Shown {
    Shown()
    {
        readInto(scene.document, LumoTest::polygonPlot());
        view = new Plot2dView(&scene);
        QImage img;
        PlotExportFormat f;
        EXPECT_TRUE(view->doExportImage(f, img));
        view->resize(img.size());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        centre = QPoint(int(img.width() * 0.505), int(img.height() * 0.47));
    }
    ~Shown()
    {
        view->detach();
        delete view;
    }
    Graph2d::PlotScene scene;
    Plot2dView* view;
    QPoint centre;
};

} // namespace

// The zoom is kept as the scene's view; the plot's own box stays.
TEST(XvfbPlot2dView, ZoomInAtAClickShrinksTheStoredView)
{
    Shown s;
    const QSizeF before = viewingBox(s.scene.document);
    ASSERT_EQ(before, QSizeF(4, 4));
    EXPECT_TRUE(R2dTest::storedZoom(s.scene.document).empty());
    s.view->toolZoomIn();
    QTest::mouseClick(s.view, Qt::LeftButton, Qt::NoModifier, s.centre);
    QApplication::processEvents();
    const std::vector<double> zoom = R2dTest::storedZoom(s.scene.document);
    ASSERT_EQ(zoom.size(), 4u);
    EXPECT_NEAR((zoom[1] - zoom[0]) / before.width(), 0.809, 1e-3);
    EXPECT_NEAR((zoom[3] - zoom[2]) / before.height(), 0.809, 1e-3);
    EXPECT_EQ(viewingBox(s.scene.document), before);
}

TEST(XvfbPlot2dView, ZoomBoxIsDrawnWhileDragging)
{
    Shown s;
    s.view->toolZoomBox();
    const QPoint from = s.centre - QPoint(60, 40), to = s.centre + QPoint(60, 40);
    QTest::mousePress(s.view, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.view, &move);
    QApplication::processEvents();
    const QImage img = s.view->grab().toImage();
    R2dTest::keep(img, "plot2dview_zoombox");
    // The frame's edges are grey where the square is red inside the box.
    auto grey = [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) < 0xf0; };
    EXPECT_TRUE(grey(img.pixel(s.centre.x(), from.y())));
    EXPECT_TRUE(grey(img.pixel(from.x(), s.centre.y())));
    EXPECT_TRUE(grey(img.pixel(to.x(), s.centre.y())));
    EXPECT_TRUE(near(img.pixel(s.centre), 0xff, 0, 0));
    QTest::mouseRelease(s.view, Qt::LeftButton, Qt::NoModifier, to);
}
