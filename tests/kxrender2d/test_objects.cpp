// Object, frame, group, transformation and text panes: what shows at which
// animation time, the matrix in force, titles and turned text.
#include "render2d_test.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_object.h"
#include "render2d/render2d_points.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"

#include <cmath>

using namespace Graph2d;
using namespace R2dTest;
using Tark::Point;
using Tark::Rect;

namespace {

// Stands in for the point primitive: records which nodes draw, and where
// the innermost transform in force sends the origin.
struct Drawn {
    MDom::Node* node;
    double x;
};
std::vector<Drawn>& drawn()
{
    static std::vector<Drawn> d;
    return d;
}

class RecPrim : public Plot2dMultiPane {
public:
    using Plot2dMultiPane::Plot2dMultiPane;
    void draw(Tark::View*, Tark::Canvas*, Rect, bool) override
    {
        double x = 0, y = 0;
        if (!mTransformList.empty())
            mTransformList.back()->apply(x, y);
        drawn().push_back({node(), x});
    }
};

Plot2dMultiPane* makeRec(MDom::Node* n, Plot2dImg* frame) { return new RecPrim(n, frame); }

// A canvas pane over a document whose first coordinate system holds inner;
// Pt2d children become recording panes.
struct Tree {
    explicit Tree(std::string const& inner) : doc(new PlotDom::PlotDocument)
    {
        app();
        Plot2dImg::registerPrimitive(PlotDom::tok_Pt2d, makeRec);
        readInto(doc, canvasXml("", 0, "<Scene2d><CoordinateSystem2d>" + inner + "</CoordinateSystem2d></Scene2d>"));
        pane = new Plot2dCanvas(doc->documentElement(), nullptr);
        pane->ParseChilds();
    }
    ~Tree()
    {
        delete pane;
        doc->tearDown();
        registerPointPanes();
    }
    Plot2dCoordSystem* cs() { return static_cast<Plot2dCoordSystem*>(pane->childs.at(0)->childs.at(0)); }
    // The nodes drawn at time t, by their x position attribute.
    std::vector<double> at(double t)
    {
        pane->currentTime(t);
        drawn().clear();
        Pixmap px(10, 10);
        cs()->childs.at(0)->draw(nullptr, px.canvas, Rect(0, 0, 10, 10), false);
        std::vector<double> xs;
        for (Drawn const& d : drawn())
            xs.push_back(d.x);
        return xs;
    }

    Mut::Ref<PlotDom::PlotDocument> doc;
    Plot2dCanvas* pane;
};

std::string const kRange = "<ParameterBegin Val=\"0\">0</ParameterBegin><ParameterEnd Val=\"2\">2</ParameterEnd>";

} // namespace

TEST(ObjectPanes, FramesShowOneAtATime)
{
    // Each frame's point is translated so that its x tells the frame.
    std::string frames;
    for (int i = 0; i < 3; ++i)
        frames += "<Img2d Param=\"" + std::to_string(i) + "\"><Pt2d Position=\"0 0\"/></Img2d>";
    Tree t("<Obj2d Type=\"Point2d\" TimeBegin=\"0\" TimeEnd=\"2\" VisibleBeforeBegin=\"1\" VisibleAfterEnd=\"1\">" +
           kRange + frames + "</Obj2d>");
    EXPECT_EQ(t.pane->beginTime(), 0);
    EXPECT_EQ(t.pane->endTime(), 2);
    auto* obj = t.cs()->childs.at(0);
    ASSERT_EQ(obj->childs.size(), 3u);
    auto which = [&](double time) {
        t.at(time);
        std::vector<int> idx;
        for (Drawn const& d : drawn())
            for (int i = 0; i < 3; ++i)
                if (d.node == obj->childs[std::size_t(i)]->childs.at(0)->node())
                    idx.push_back(i);
        return idx;
    };
    EXPECT_EQ(which(0), std::vector<int>{0});
    EXPECT_EQ(which(1.5), std::vector<int>{1});
    EXPECT_EQ(which(2), std::vector<int>{2});
    EXPECT_EQ(which(5), std::vector<int>{2});
    EXPECT_TRUE(which(-1e-11).empty()); // within the slack: in time, before the first frame
    EXPECT_EQ(which(-1), std::vector<int>{0});     // before: VisibleBeforeBegin
    // The borrowed life spans are given back.
    EXPECT_EQ(static_cast<Plot2dImg*>(obj->childs[0])->lifeStart(), 0);
    EXPECT_TRUE(std::isnan(static_cast<Plot2dImg*>(obj->childs[2])->lifeEnd()));
    EXPECT_EQ(static_cast<Plot2dImg*>(obj->childs[1])->lifeEnd(), 2);

    Tree hidden("<Obj2d Type=\"Point2d\" TimeBegin=\"0\" TimeEnd=\"2\" VisibleBeforeBegin=\"0\" "
                "VisibleAfterEnd=\"0\">" +
                kRange + frames + "</Obj2d>");
    EXPECT_TRUE(hidden.at(-1).empty());
    EXPECT_TRUE(hidden.at(3).empty());

    // A frame without a time leaves the canvas time range alone.
    Tree untimed("<Obj2d Type=\"Point2d\"><Img2d Param=\"nan\"><Pt2d Position=\"0 0\"/></Img2d></Obj2d>");
    EXPECT_TRUE(std::isnan(untimed.pane->beginTime()));
    EXPECT_TRUE(std::isnan(untimed.pane->endTime()));
    EXPECT_EQ(untimed.at(7).size(), 1u);
}

// Groups nest as deep as a file allows and are drawn; groups added by
// commands below that are left out of the drawing with a message, since
// the panes recurse once per level.
TEST(ObjectPanes, GroupsNestedPastTheBoundAreLeftOut)
{
    std::string const obj = "<Obj2d Type=\"Point2d\"><Img2d><Pt2d Position=\"0 0\"/></Img2d></Obj2d>";
    std::string open, close;
    for (int i = 0; i < 250; ++i) {
        open += "<Group2d>";
        close += "</Group2d>";
    }
    Tree t(open + obj + close);
    EXPECT_EQ(t.at(0).size(), 1u);
    MDom::Node* bottom = t.cs()->childs.at(0)->node();
    while (bottom->firstChild()->nodeName() == PlotDom::tok_Group2d)
        bottom = bottom->firstChild();
    Mut::Ref<MDom::Node> below = t.doc->createElement(PlotDom::tok_Group2d);
    MDom::Node* deepest = below;
    for (int i = 0; i < 6; ++i) {
        Mut::Ref<MDom::Node> g = t.doc->createElement(PlotDom::tok_Group2d);
        deepest->appendChild(g);
        deepest = g;
    }
    Mut::Ref<MDom::Node> copy = bottom->firstChild()->cloneNode(true);
    deepest->appendChild(copy);
    bottom->appendChild(below);
    delete t.pane;
    reports().clear();
    t.pane = new Plot2dCanvas(t.doc->documentElement(), nullptr);
    t.pane->ParseChilds();
    EXPECT_EQ(t.at(0).size(), 1u);
    EXPECT_NE(reports().find("groups nest more than 256 deep"), std::string::npos) << reports();
}

TEST(ObjectPanes, TheMatrixInForceFollowsTheTime)
{
    std::string trs;
    for (int i = 0; i < 3; ++i)
        trs += "<Tr2d Param=\"" + std::to_string(i) + "\" Shift=\"" + std::to_string(10 * i) + " 0\"/>";
    Tree t("<Transform2d Type=\"Translate2d\" TimeBegin=\"0\" TimeEnd=\"2\">" + kRange + trs +
           "<Obj2d Type=\"Point2d\"><Img2d><Pt2d Position=\"0 0\"/></Img2d></Obj2d></Transform2d>");
    EXPECT_EQ(t.at(1.5), std::vector<double>{10});
    EXPECT_EQ(t.at(-1), std::vector<double>{0});
    EXPECT_EQ(t.at(2), std::vector<double>{20});
    EXPECT_TRUE(Plot2dPane::mTransformList.empty());

    // Without matrices the children draw untransformed; a hidden group not at all.
    Tree bare("<Transform2d Type=\"Rotate2d\"><Obj2d Type=\"Point2d\"><Img2d><Pt2d Position=\"0 0\"/></Img2d></Obj2d>"
              "</Transform2d>");
    EXPECT_EQ(bare.at(0), std::vector<double>{0});
    Tree hidden("<Group2d Visible=\"0\"><Obj2d Type=\"Point2d\"><Img2d><Pt2d Position=\"0 0\"/></Img2d></Obj2d>"
                "</Group2d>");
    EXPECT_TRUE(hidden.at(0).empty());
}

TEST(ObjectPanes, TextAnglesTurnWithTheEnclosingTransforms)
{
    double const deg = M_PI / 180;
    EXPECT_NEAR(Plot2dTextPane::textAngle(370 * deg), 10, 1e-9);
    EXPECT_NEAR(Plot2dTextPane::textAngle(-90 * deg), 270, 1e-9);
    EXPECT_EQ(Plot2dTextPane::textAngle(0), 0);
    Tree t("<Transform2d Type=\"Rotate2d\"><Tr2d Row1=\"-1 0\" Row2=\"0 -1\"/></Transform2d>");
    auto* group = dynamic_cast<Plot2dGroup*>(t.cs()->childs.at(0));
    ASSERT_NE(group, nullptr);
    Plot2dPane::mTransformList.push_back(group->transformAt(0));
    EXPECT_NEAR(Plot2dTextPane::textAngle(0), 180, 1e-9);
    EXPECT_NEAR(Plot2dTextPane::textAngle(90 * deg), 270, 1e-9);
    Plot2dPane::mTransformList.pop_back();
}

// Titles without a vertical place stand in rows above the plot area, above
// the tick labels and the axis title there, by their alignment along it; a
// title with a place stays there; the last Title counts.
TEST(ObjectPanes, TitlesWithoutPlaceStandAboveThePlotArea)
{
    struct Canvas : Tark::Qt_Pixmap_Canvas {
        using Tark::Qt_Pixmap_Canvas::Qt_Pixmap_Canvas;
        void text(char const* s, long n, Point p) override
        {
            Tark::Box const b = text_box(s, n);
            texts.push_back({std::string(s, std::size_t(n)), Rect(long(p.y) - b.ascent, p.x,
                                                                   long(p.y) + b.descent, long(p.x) + b.width)});
            Tark::Qt_Pixmap_Canvas::text(s, n, p);
        }
        Rect at(std::string const& s) const
        {
            for (auto const& t : texts)
                if (t.first == s)
                    return t.second;
            ADD_FAILURE() << s << " not drawn";
            return Rect();
        }
        std::vector<std::pair<std::string, Rect>> texts;
    };
    std::string const point = "<Img2d><Pt2d Position=\"1 1\"/></Img2d>";
    Tree t("<YAxisTitle>y axis</YAxisTitle>" + viewingBoxXml(0, 10, 0, 10) +
           "<Obj2d Type=\"Point2d\" TitleAlignment=\"Left\"><Title>first</Title><Title>second</Title>" + point +
           "</Obj2d><Obj2d Type=\"Point2d\" TitleAlignment=\"Right\"><Title>other</Title>" + point +
           "</Obj2d><Obj2d Type=\"Point2d\" TitleAlignment=\"Left\"><Title>placed</Title>"
           "<Img2d TitlePositionX=\"5\" TitlePositionY=\"5\"><Pt2d Position=\"1 1\"/></Img2d></Obj2d>");
    t.cs()->element()->setAttributeString(PlotDom::tok_YAxisTitleAlignment, "End");
    QPixmap pm(300, 300);
    pm.fill(Qt::white);
    Canvas c(Tark::Extension(0, 0, 300, 300), &pm, 100);
    Plot2dCoordSystem* cs = t.cs();
    Rect const body(0, 0, 300, 300);
    Rect const m = cs->preflight(nullptr, &c, body, false);
    Rect const plot(m.top, m.left, 300 - m.bottom, 300 - m.right);
    cs->setObjectRect(plot);
    cs->draw(nullptr, &c, body, false);
    keep(pm.toImage(), "object_titles_above");

    Rect const second = c.at("second"), other = c.at("other"), placed = c.at("placed");
    for (auto const& text : c.texts)
        EXPECT_NE(text.first, "first") << "only the last title counts";
    Rect const frame = cs->GetFrameRect();
    EXPECT_EQ(second.left, frame.left);
    EXPECT_EQ(other.right, frame.right);
    EXPECT_LE(second.bottom, other.top) << "rows in document order";
    EXPECT_GE(second.top, 0) << "the margin holds the rows";
    for (auto const& text : c.texts) {
        if (text.first == "second" || text.first == "other" || text.first == "placed" || text.first == "first")
            continue;
        // Tick labels and the axis title stand below the rows.
        EXPECT_GE(text.second.top, other.bottom) << text.first;
    }
    Point const anchor = cs->m2p(5, 5, false);
    EXPECT_EQ(placed.left, anchor.x);
    EXPECT_EQ(placed.bottom - c.text_box("placed", 6).descent, anchor.y);

    // Suppressed, the title takes no row.
    auto* obj = static_cast<Plot2dObject*>(cs->childs.at(0));
    obj->supressTitle(true);
    EXPECT_FALSE(obj->titleAbove());
}
