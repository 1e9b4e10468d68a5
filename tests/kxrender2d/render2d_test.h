// Shared pieces of the 2D renderer tests: the application, documents read
// from plot XML, a window-less stage and a scene pane that records.
#ifndef TESTS_KXRENDER2D_TEST_H
#define TESTS_KXRENDER2D_TEST_H

#include "render2d/render2d_canvas.h"
#include "render2d/render2d_view.h"
#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "plot/plot_expr.h"
#include "plot/plot_tokens.h"
#include "plot/plot_view2d.h"
#include "plot/plot_xpd.h"
#include "tark/qt/tark_qt_canvas.h"
#include "../kxplot/plot_reader.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace R2dTest {

// The four viewing-box children of a coordinate system, values written in
// full precision.
inline std::string viewingBoxXml(double x0, double x1, double y0, double y1)
{
    auto one = [](char const* tag, double v) {
        char b[96];
        std::snprintf(b, sizeof b, "<%s Val=\"%.17g\">%.17g</%s>", tag, v, v, tag);
        return std::string(b);
    };
    return one("ViewingBoxXMin", x0) + one("ViewingBoxXMax", x1) + one("ViewingBoxYMin", y0) +
           one("ViewingBoxYMax", y1);
}

// The viewing box stored in the first 2D coordinate system of doc: xmin,
// xmax, ymin, ymax, NaN for a bound it lacks.
inline std::vector<double> storedViewingBox(PlotDom::PlotDocument* doc)
{
    MDom::Node* cs = doc->documentElement()->findChild(PlotDom::tok_Scene2d)->findChild(
        PlotDom::tok_CoordinateSystem2d);
    std::vector<double> v;
    for (Mut::Token t : {PlotDom::tok_ViewingBoxXMin, PlotDom::tok_ViewingBoxXMax, PlotDom::tok_ViewingBoxYMin,
                         PlotDom::tok_ViewingBoxYMax}) {
        auto* e = dynamic_cast<PlotDom::VExpr*>(cs->findChild(t));
        v.push_back(e ? e->val() : NAN);
    }
    return v;
}

// The zoom of the first 2D scene of doc (its View2d): xmin, xmax, ymin,
// ymax; empty without one.
inline std::vector<double> storedZoom(PlotDom::PlotDocument* doc)
{
    auto* v = dynamic_cast<PlotDom::View2d*>(
        doc->documentElement()->findChild(PlotDom::tok_Scene2d)->findChild(PlotDom::tok_View2d));
    if (!v)
        return {};
    return {v->xMin, v->xMax, v->yMin, v->yMax};
}

inline QApplication* app()
{
    static int argc = 1;
    static char arg0[] = "test_kxrender2d";
    static char* argv[] = {arg0, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(qApp);
}

using PlotTest::collect;
using PlotTest::reports;

// Reads plot XML into doc.
inline void readInto(PlotDom::PlotDocument* doc, std::string const& text)
{
    reports().clear();
    ASSERT_TRUE(PlotTest::readXpd(doc, text)) << reports();
    doc->clearUndoStack();
}

// Canvas attributes that leave no margin and no border.
inline std::string const kBare =
    "TopMargin=\"0\" BottomMargin=\"0\" LeftMargin=\"0\" RightMargin=\"0\" BorderWidth=\"0\" ";

// A canvas element of the given attributes with n empty scenes.
inline std::string canvasXml(std::string const& attrs, int scenes = 0, std::string const& inner = "")
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas " + attrs + ">" + inner;
    for (int i = 0; i < scenes; ++i)
        s += "<Scene2d></Scene2d>";
    return s + "</Canvas>\n";
}

// Stands in for a scene pane: records where it is drawn and what it is asked.
class RecScene : public Graph2d::Plot2dScene {
public:
    RecScene(MDom::Node* node, Graph2d::Plot2dPane* parent) : Graph2d::Plot2dScene(node, parent) {}

    void draw(Tark::View* v, Tark::Canvas* c, Tark::Rect r, bool printing) override
    {
        cells.push_back(r);
        Graph2d::Plot2dScene::draw(v, c, r, printing);
    }
    int handleEvent(MDom::DomEvent& e) override
    {
        ++events;
        return Graph2d::Plot2dScene::handleEvent(e);
    }
    void store_view(PlotDom::PlotDocument*) override
    {
        ++stores;
        ++storesAll();
    }
    // Stores by every recording scene, including those already deleted.
    static int& storesAll()
    {
        static int n = 0;
        return n;
    }
    bool zoom(Tark::Rect& box) override
    {
        zoomBoxes.push_back(box);
        return true;
    }

    bool zoom(Tark::Point& p, bool out) override
    {
        zoomPoints.emplace_back(p, out);
        return true;
    }
    void handleMove(Tark::Point from, Tark::Point to) override { moves.emplace_back(from, to); }
    Graph2d::Plot2dPane* findQueryCOS(Tark::Point&, Graph2d::Plot2dPane*) override { return queryCS; }

    std::vector<Tark::Rect> cells;
    std::vector<Tark::Rect> zoomBoxes;
    std::vector<std::pair<Tark::Point, bool>> zoomPoints;
    std::vector<std::pair<Tark::Point, Tark::Point>> moves;
    Graph2d::Plot2dPane* queryCS = nullptr;
    int events = 0;
    int stores = 0;
};

// A window-less view implementation with a chosen viewport that counts
// repaint requests.
class StageViewImp : public Tark::RenderViewImp {
public:
    Tark::Extension viewport() const override { return port; }
    void damage_all() override { ++damages; }

    Tark::Extension port{0, 0, 400, 600};
    int damages = 0;
};

// A plot view that puts one recording scene into every tree it builds.
class RecView : public Graph2d::PlotView {
public:
    void afterBatchChanges() override
    {
        ++rebuilds;
        Graph2d::PlotView::afterBatchChanges();
        rec = nullptr;
        if (paneTree()) {
            MDom::Node* n = paneTree()->node()->firstChild();
            rec = new RecScene(n, paneTree());
            paneTree()->childs.push_back(rec);
        }
    }

    int rebuilds = 0;
    RecScene* rec = nullptr;
};

// Scene, view and their window-less implementations bound together.
template <class View = RecView>
struct Stage {
    explicit Stage(std::string const& xml)
    {
        app();
        if (!xml.empty())
            readInto(scene.document, xml);
        scene.implementation(&sceneImp);
        sceneImp.view(&view);
        viewImp.scene(&scene);
        view.implementation(&viewImp);
        view.final_construct();
    }
    ~Stage() { view.detach(); }

    Graph2d::PlotScene scene;
    Tark::RenderSceneImp sceneImp;
    StageViewImp viewImp;
    View view;
};

// A white pixmap of w x h and its canvas at 100 dpi.
struct Pixmap {
    Pixmap(int w, int h) : pm((app(), w), h)
    {
        app();
        pm.fill(Qt::white);
        canvas = new Tark::Qt_Pixmap_Canvas(Tark::Extension(0, 0, h, w), &pm, 100);
    }
    ~Pixmap() { delete canvas; }
    // Ends painting and answers the picture.
    QImage image()
    {
        delete canvas;
        canvas = nullptr;
        return pm.toImage();
    }

    QPixmap pm;
    Tark::Qt_Pixmap_Canvas* canvas;
};

// Saves a picture for a look when KXRENDER2D_KEEP_OUTPUT names a folder.
inline void keep(QImage const& img, char const* name)
{
    if (char const* dir = std::getenv("KXRENDER2D_KEEP_OUTPUT"))
        img.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

inline bool near(QColor c, int r, int g, int b, int tol = 8)
{
    return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

} // namespace R2dTest

#endif
