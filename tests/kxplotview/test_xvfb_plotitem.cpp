// A plot of a sheet: read from a notebook archive, sized, painted, exported
// for HTML, opened in place and closed again, with the messages it posts
// when OpenGL is missing.
#include "view_test.h"

#include "LUMO/view/plot2dview.h"
#include "LUMO/view/plot3dview.h"
#include "LUMO/view/plotitem.h"
#include "plot/plot_document.h"
#include "plot/plot_tokens.h"
#include "render2d/render2d_canvas.h"
#include "render2d/render2d_coordsys.h"
#include "sheet/archiveentry.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetobjecthandlers.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

// 100 x 50 mm, one unlit scene with a red box in the middle.
const char* const kRedBox3d =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"100\" Height=\"50\">"
    "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"100\" Height=\"50\" BackgroundColor=\"#ffffff\" "
    "Lighting=\"None\"><CoordinateSystem3d><Obj3d Type=\"Surface\"><Img3d>"
    "<Box XMin=\"-0.5\" YMin=\"-0.5\" ZMin=\"-0.5\" XMax=\"0.5\" YMax=\"0.5\" ZMax=\"0.5\" "
    "FillColor=\"#ff0000\" LineColor=\"#ff0000\"/>"
    "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";

const char* const kLine2d =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"100\" Height=\"50\">"
    "<Scene2d Left=\"0\" Bottom=\"0\" Width=\"100\" Height=\"50\"/>"
    "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"10\" Height=\"10\"/></Canvas>\n";

// A red square in a 2D box 0..4 by 0..4.
const char* const kSquare2d =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"100\" Height=\"50\" Consistent=\"1\">"
    "<Scene2d BackgroundColor=\"#ffffff\" LegendVisible=\"0\"><CoordinateSystem2d>"
    "<ViewingBoxXMin Val=\"0\">0</ViewingBoxXMin><ViewingBoxXMax Val=\"4\">4</ViewingBoxXMax>"
    "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"4\">4</ViewingBoxYMax>"
    "<Obj2d Type=\"Polygon2d\"><Img2d><Poly2d Filled=\"1\" FillColor=\"#ff0000\" LineColor=\"#ff0000\">"
    "<P2>1 1</P2><P2>3 1</P2><P2>3 3</P2><P2>1 3</P2></Poly2d></Img2d></Obj2d>"
    "</CoordinateSystem2d></Scene2d></Canvas>\n";

// The red square as the kernel writes a plot: no viewing box, the system
// spans its objects.
const char* const kAutoSquare2d =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"100\" Height=\"50\" Consistent=\"1\">"
    "<Scene2d BackgroundColor=\"#ffffff\" LegendVisible=\"0\"><CoordinateSystem2d>"
    "<Obj2d Type=\"Polygon2d\"><Img2d><Poly2d Filled=\"1\" FillColor=\"#ff0000\" LineColor=\"#ff0000\">"
    "<P2>1 1</P2><P2>3 1</P2><P2>3 3</P2><P2>1 3</P2></Poly2d></Img2d></Obj2d>"
    "</CoordinateSystem2d></Scene2d></Canvas>\n";

// The red square on the left half and the red box on the right half of one
// canvas.
const char* const kMixed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"100\" Height=\"50\" Layout=\"Horizontal\">"
    "<Scene2d BackgroundColor=\"#ffffff\" LegendVisible=\"0\"><CoordinateSystem2d>"
    "<ViewingBoxXMin Val=\"0\">0</ViewingBoxXMin><ViewingBoxXMax Val=\"4\">4</ViewingBoxXMax>"
    "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"4\">4</ViewingBoxYMax>"
    "<Obj2d Type=\"Polygon2d\"><Img2d><Poly2d Filled=\"1\" FillColor=\"#ff0000\" LineColor=\"#ff0000\">"
    "<P2>1 1</P2><P2>3 1</P2><P2>3 3</P2><P2>1 3</P2></Poly2d></Img2d></Obj2d>"
    "</CoordinateSystem2d></Scene2d>"
    "<Scene3d BackgroundColor=\"#ffffff\" Lighting=\"None\"><CoordinateSystem3d><Obj3d Type=\"Surface\"><Img3d>"
    "<Box XMin=\"-0.5\" YMin=\"-0.5\" ZMin=\"-0.5\" XMax=\"0.5\" YMax=\"0.5\" ZMax=\"0.5\" "
    "FillColor=\"#ff0000\" LineColor=\"#ff0000\"/>"
    "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";

// A new notebook with the plots as members of its main sheet, and the
// sheet over it.
struct Notebook {
    Notebook()
        : archive(NotebookArchive::create(QSize(96, 96))),
          sheet([this] { return archive.get(); }, nullptr, nullptr)
    {}
    QString add(const QString& name, const char* xpd)
    {
        const QString path = scrap.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(xpd);
        f.close();
        NotebookArchiveEntry* e = archive->insertPlotFile("_sheet0.xml", name, path, false);
        return e ? e->name() : QString();
    }
    QTemporaryDir scrap;
    std::unique_ptr<NotebookArchive> archive;
    SheetDocument sheet;
};

// Records the message boxes posted to it.
class BoxWindow : public QWidget {
public:
    BoxWindow()
    {
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        QApplication::setActiveWindow(this);
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Type(MessageBoxEvent::Type)) {
            auto* box = static_cast<MessageBoxEvent*>(e);
            boxes.push_back({box->icon, box->message});
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<std::pair<int, QString>> boxes;
};

struct OpenGLOn {
    OpenGLOn(bool on = true)
    {
        LumoTest::openGLEnabled() = on;
        PlotItem::gNoGLMssgShown = false;
    }
    ~OpenGLOn()
    {
        LumoTest::openGLEnabled() = false;
        PlotItem::gNoGLMssgShown = false;
    }
};

bool isRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

std::string xml(PlotDom::PlotDocument* doc)
{
    std::ostringstream out;
    doc->putXml(out);
    return out.str();
}

// Draws the item once into a scratch pixmap at the top left, where it is
// then placed.
void place(PlotItem* item, Notebook& nb, QSize area = QSize(400, 200),
           QRectF at = QRectF(0, 0, 378, 189))
{
    QPixmap target(area);
    QPainter p(&target);
    item->draw(&p, at, &nb.sheet, PlotFormat());
}

// The plot painted at (10, 10) at its natural size on a white area 20
// pixels larger, with OpenGL on: the sheet lays a plot out at its size in
// millimetres on the display (378 x 189 for 100 x 50 mm at 96 dpi), which
// the 3D picture takes too. The picture is kept under name for a look.
struct PaintedPlot {
    PaintedPlot(const char* xpd, const char* name)
        : item(new PlotItem(1, nb.add("p.xpd", xpd))),
          at(QPointF(10, 10), item->intrinsicSize(&nb.sheet, PlotFormat())),
          target(at.toRect().size() + QSize(20, 20))
    {
        target.fill(Qt::white);
        paint();
        image = target.toImage();
        R2dTest::keep(image, name);
    }
    void paint()
    {
        QPainter p(&target);
        item->draw(&p, at, &nb.sheet, PlotFormat());
    }
    // The picture's pixel at the fractions fx and fy of the plot's width
    // and height.
    QRgb pixel(double fx, double fy) const
    {
        return image.pixel(int(at.left() + fx * at.width()), int(at.top() + fy * at.height()));
    }
    OpenGLOn gl;
    BoxWindow window;
    Notebook nb;
    Mut::Ref<PlotItem> item;
    QRectF at;
    QPixmap target;
    QImage image;
};

// A sheet editor showing the notebook, with the plot placed in it.
struct PlacedPlot {
    PlacedPlot(Notebook& nb, const char* xpd) : PlacedPlot(nb, nb.add("p.xpd", xpd)) {}
    // The plot of a member, read afresh as a reopened notebook reads it.
    PlacedPlot(Notebook& nb, const QString& member) : item(new PlotItem(1, member))
    {
        editor.setDocument(&nb.sheet);
        editor.resize(500, 300);
        editor.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
        place(item.get(), nb);
    }
    ~PlacedPlot() { item->deactivateEditor(); }
    // Opens the view in place and lets it draw.
    bool open()
    {
        if (!item->activateEditor(&editor))
            return false;
        item->viewWidget()->repaint();
        QTest::qWait(50);
        return true;
    }
    QTextEdit editor;
    Mut::Ref<PlotItem> item;
};

// The range the open 2D view shows: xmin, xmax, ymin, ymax of the first
// system of the first scene.
std::vector<double> shownRange(PlotItem* item)
{
    Graph2d::Plot2dCanvas* tree = item->view2D() ? item->view2D()->renderer().paneTree() : nullptr;
    auto* scene = tree && !tree->childs.empty() ? dynamic_cast<Graph2d::Plot2dScene*>(tree->childs[0])
                                                : nullptr;
    auto* cs = scene ? dynamic_cast<Graph2d::Plot2dCoordSystem*>(scene->getFirstCS()) : nullptr;
    if (!cs)
        return {};
    std::vector<double> r(4);
    cs->getXRange(&r[0], &r[1]);
    cs->getYRange(&r[2], &r[3]);
    return r;
}

// The bytes of a member of the notebook.
std::string memberText(Notebook& nb, const QString& member)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    auto* file = dynamic_cast<NotebookArchiveFileEntry*>(nb.archive->entry(member));
    EXPECT_TRUE(file);
    if (file)
        file->writeData(nb.archive.get(), buffer);
    return buffer.data().toStdString();
}

}  // namespace

TEST(XvfbPlotItem, HtmlImageNamesStayInsideTheFolder)
{
    const std::pair<const char*, const char*> cases[] = {{"plots/p.xpd", "p.png"},
                                                         {"a/b.c.xpd", "b.c.png"},
                                                         {"x", "x"},
                                                         {"", ""},
                                                         {"a/..", ""},
                                                         {"a/.", ""},
                                                         {"../../etc/x.xpd", "x.png"},
                                                         {"a/", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PlotItem::htmlImageName(c.first), QString(c.second)) << c.first;
}

TEST(XvfbPlotItem, SizeDimensionAndPlacementWithoutView)
{
    Notebook nb;
    const QString name = nb.add("p.xpd", kRedBox3d);
    ASSERT_FALSE(name.isEmpty());
    Mut::Ref<PlotItem> item(new PlotItem(1, name));
    EXPECT_EQ(item->getPlotDimension(), 0);

    PlotFormat format;
    const QSize r = deviceResolution(nb.sheet.documentLayout()->paintDevice());
    const QSizeF natural = item->intrinsicSize(&nb.sheet, format);
    EXPECT_DOUBLE_EQ(natural.width(), r.width() * 5670.0 / 1440);
    EXPECT_DOUBLE_EQ(natural.height(), r.height() * 2835.0 / 1440);
    if (r == QSize(96, 96)) {
        EXPECT_DOUBLE_EQ(natural.width(), 378);
        EXPECT_DOUBLE_EQ(natural.height(), 189);
    }
    EXPECT_EQ(item->getPlotDimension(), 3);

    format.setProperty(QTextFormat::ImageWidth, 0.1);
    EXPECT_EQ(item->intrinsicSize(&nb.sheet, format), natural);
    format.setProperty(QTextFormat::ImageWidth, 300.0);
    EXPECT_EQ(item->intrinsicSize(&nb.sheet, format), QSizeF(300, natural.height()));
    format.setProperty(QTextFormat::ImageHeight, 20.0);
    EXPECT_EQ(item->intrinsicSize(&nb.sheet, format), QSizeF(300, 20));

    EXPECT_EQ(item->uiMode(), 0);
    EXPECT_EQ(item->makeKalixCommand(true), QString());
    EXPECT_FALSE(item->canRecalculate());
    EXPECT_FALSE(item->contains(QPoint(0, 0)));
    item->placeEditor(QRect(10, 20, 100, 50));
    EXPECT_TRUE(item->contains(QPoint(50, 40)));
    EXPECT_FALSE(item->contains(QPoint(10, 40)));
    EXPECT_FALSE(item->contains(QPoint(109, 40)));
    EXPECT_FALSE(item->contains(QPoint(50, 69)));

    // A canvas with a 3D scene goes to the 3D path, wherever the scene stands.
    const QString mixed = nb.add("q.xpd", kLine2d);
    Mut::Ref<PlotItem> first2d(new PlotItem(2, mixed));
    ASSERT_TRUE(first2d->loadPlotDocument(&nb.sheet));
    EXPECT_EQ(first2d->getPlotDimension(), 3);
    Mut::Ref<PlotItem> only2d(new PlotItem(4, nb.add("s.xpd", kSquare2d)));
    ASSERT_TRUE(only2d->loadPlotDocument(&nb.sheet));
    EXPECT_EQ(only2d->getPlotDimension(), 2);

    // A member that is gone is no plot, and is looked for again next time.
    Mut::Ref<PlotItem> missing(new PlotItem(3, "_sheet0/none.xpd"));
    EXPECT_EQ(missing->intrinsicSize(&nb.sheet, PlotFormat()), QSizeF(0, 0));
    EXPECT_FALSE(missing->loadPlotDocument(&nb.sheet));
}

// A plot the reader refuses is told to the user once, as a warning naming
// the member and the cause, after the paint or layout that asked for it.
TEST(XvfbPlotItem, ARefusedPlotIsToldOnce)
{
    BoxWindow window;
    Notebook nb;
    Mut::Ref<PlotItem> bad(new PlotItem(1, nb.add("bad.xpd", "<Scene2d/>")));
    EXPECT_FALSE(bad->loadPlotDocument(&nb.sheet));
    EXPECT_FALSE(bad->loadPlotDocument(&nb.sheet));
    EXPECT_TRUE(window.boxes.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].first, 2);
    QString const& text = window.boxes[0].second;
    EXPECT_TRUE(text.contains("bad.xpd") && text.contains("illegal root element 'Scene2d'")) << text.toStdString();
}

TEST(XvfbPlotItem, ExportsTheHtmlImageIntoTheFolderOnly)
{
    OpenGLOn gl;
    Notebook nb;
    Mut::Ref<PlotItem> item(new PlotItem(1, nb.add("p.xpd", kRedBox3d)));
    QTemporaryDir out;
    const QString folder = out.path() + "/";
    EXPECT_EQ(item->exportHtmlImage(&nb.sheet, folder), "p.png");
    QImage png(folder + "p.png");
    ASSERT_FALSE(png.isNull());
    EXPECT_TRUE(isRed(png.pixel(png.width() / 2, png.height() / 2)));

    Mut::Ref<PlotItem> dots(new PlotItem(2, "_sheet0/.."));
    EXPECT_EQ(dots->exportHtmlImage(&nb.sheet, folder), QString());
    EXPECT_EQ(item->exportHtmlImage(&nb.sheet, out.path() + "/nowhere/"), QString());
}

TEST(XvfbPlotItem, PaintsA3dPlotOnceAndKeepsTheImage)
{
    PaintedPlot plot(kRedBox3d, "plotitem_red_box");
    ASSERT_FALSE(plot.at.isEmpty());
    EXPECT_TRUE(isRed(plot.pixel(0.5, 0.5)));
    EXPECT_FALSE(isRed(plot.pixel(0.1, 0.5)));
    EXPECT_EQ(plot.item->placed(), plot.at.toRect());
    const qint64 first = plot.item->cachedImage().cacheKey();
    plot.paint();
    EXPECT_EQ(plot.item->cachedImage().cacheKey(), first);
    EXPECT_TRUE(plot.window.boxes.empty());
}

// A canvas with a 2D scene before a 3D one shows both.
TEST(XvfbPlotItem, PaintsBothScenesOfAMixedCanvas)
{
    PaintedPlot plot(kMixed, "plotitem_mixed");
    ASSERT_FALSE(plot.at.isEmpty());
    EXPECT_TRUE(isRed(plot.pixel(0.25, 0.5))) << "2D scene";
    EXPECT_TRUE(isRed(plot.pixel(0.75, 0.5))) << "3D scene";
    EXPECT_FALSE(isRed(plot.pixel(0.5, 0.5))) << "between the scenes";
    EXPECT_TRUE(plot.window.boxes.empty());
}

TEST(XvfbPlotItem, DisabledOpenGLPostsOneInformationBox)
{
    OpenGLOn gl(false);
    BoxWindow window;
    Notebook nb;
    Mut::Ref<PlotItem> item(new PlotItem(1, nb.add("p.xpd", kRedBox3d)));
    QTextEdit editor;
    editor.resize(500, 300);
    place(item.get(), nb);
    EXPECT_FALSE(item->activateEditor(&editor));
    EXPECT_FALSE(item->activateEditor(&editor));
    QCoreApplication::processEvents();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].first, 1);
    EXPECT_EQ(window.boxes[0].second,
              "3D Graphics can not be displayed because OpenGL is\n"
              "disabled. Choose View|Configure to enable OpenGL.");
    EXPECT_EQ(item->uiMode(), 0);
}

TEST(NoGlx, PlotItemWarnsOncePerRunWithoutGlx)
{
    OpenGLOn gl;
    BoxWindow window;
    Mut::Ref<PlotItem> item(new PlotItem(1, "_sheet0/p.xpd"));
    EXPECT_FALSE(item->hasOpenGL(&window));
    EXPECT_FALSE(item->hasOpenGL(&window));
    QCoreApplication::processEvents();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].first, 2);
    EXPECT_TRUE(window.boxes[0].second.startsWith(
        "3D Graphics can not be displayed because OpenGL is not\n"));
}

TEST(XvfbPlotItem, OpenedInPlaceTurnedAndClosedKeepsTheCamera)
{
    OpenGLOn gl;
    BoxWindow window;
    Notebook nb;
    const QString name = nb.add("p.xpd", kRedBox3d);
    Mut::Ref<PlotItem> item(new PlotItem(1, name));
    QTextEdit editor;
    editor.setDocument(&nb.sheet);
    editor.resize(500, 300);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));

    EXPECT_FALSE(item->activateEditor(&editor));  // not placed yet
    QPixmap target(400, 200);
    {
        QPainter p(&target);
        item->draw(&p, QRectF(0, 0, 378, 189), &nb.sheet, PlotFormat());
    }
    ASSERT_TRUE(item->activateEditor(&editor));
    Plot3dView* view = item->view3D();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), editor.viewport());
    EXPECT_EQ(view->geometry(), QRect(0, 0, 378, 189));
    EXPECT_EQ(item->uiMode(), 4);
    EXPECT_FALSE(item->isModified());

    // A selection alone is no change.
    item->document()->selectElement(item->document()->documentElement());
    EXPECT_FALSE(item->isModified());

    const QString command = item->makeKalixCommand(false);
    EXPECT_TRUE(command.startsWith("plot(")) << command.toStdString();
    EXPECT_TRUE(command.endsWith("):")) << command.toStdString();
    EXPECT_TRUE(item->makeKalixCommand(true).startsWith("plot::replot("));

    QTest::qWait(50);
    const QImage before = view->grabFrameBuffer(false);
    Graph3D::MCameraInfo camera;
    ASSERT_TRUE(view->activeCameraPos(camera));
    camera.position[0] += 4;
    view->setActiveCameraPos(camera);
    view->updateGL();
    const QImage after = view->grabFrameBuffer(false);
    EXPECT_NE(before, after);

    item->deactivateEditor();
    EXPECT_EQ(item->view3D(), nullptr);
    EXPECT_EQ(item->uiMode(), 0);
    EXPECT_FALSE(item->isModified());
    EXPECT_TRUE(nb.sheet.isModified());
    EXPECT_EQ(item->cachedImage().size(), QSize(378, 189));

    // The frame kept on close is what the sheet shows next.
    const qint64 kept = item->cachedImage().cacheKey();
    {
        QPainter p(&target);
        item->draw(&p, QRectF(0, 0, 378, 189), &nb.sheet, PlotFormat());
    }
    EXPECT_EQ(item->cachedImage().cacheKey(), kept);

    // The member now holds the turned camera.
    Mut::Ref<PlotItem> reread(new PlotItem(2, name));
    ASSERT_TRUE(reread->loadPlotDocument(&nb.sheet));
    EXPECT_NE(xml(reread->document()).find("<View3d"), std::string::npos);
    EXPECT_TRUE(window.boxes.empty());
}

TEST(XvfbPlotItem, AFailedSaveOnCloseIsShownAndKeepsTheItemModified)
{
    OpenGLOn gl;
    BoxWindow window;
    Notebook nb;
    Mut::Ref<PlotItem> item(new PlotItem(1, nb.add("p.xpd", kRedBox3d)));
    QTextEdit editor;  // shows no sheet: the plot has nowhere to go
    editor.resize(500, 300);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    place(item.get(), nb);
    ASSERT_TRUE(item->activateEditor(&editor));
    Graph3D::MCameraInfo camera;
    ASSERT_TRUE(item->view3D()->activeCameraPos(camera));
    camera.position[1] += 2;
    item->view3D()->setActiveCameraPos(camera);
    item->deactivateEditor();
    QCoreApplication::processEvents();
    EXPECT_TRUE(item->isModified());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].first, 2);
    // The next save writes it.
    EXPECT_TRUE(item->savePlotDocument(&nb.sheet));
}

TEST(XvfbPlotItem, AnAnimated3dPlotOpensInMode12)
{
    OpenGLOn gl;
    BoxWindow window;
    Notebook nb;
    const char* const animated =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Canvas Width=\"50\" Height=\"50\" InitialTime=\"5\">"
        "<TimeRange TimeBegin=\"0\" TimeEnd=\"5\"></TimeRange>"
        "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" Lighting=\"None\">"
        "<CoordinateSystem3d><Obj3d Type=\"Surface\" TimeBegin=\"0\" TimeEnd=\"5\">"
        "<ParameterBegin Val=\"0\">0</ParameterBegin><ParameterEnd Val=\"1\">1</ParameterEnd>"
        "<Img3d Param=\"0\"><Box XMin=\"0\" YMin=\"0\" ZMin=\"0\" XMax=\"1\" YMax=\"1\" "
        "ZMax=\"1\"/></Img3d>"
        "<Img3d Param=\"1\"><Box XMin=\"0\" YMin=\"0\" ZMin=\"0\" XMax=\"2\" YMax=\"2\" "
        "ZMax=\"2\"/></Img3d>"
        "</Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";
    Mut::Ref<PlotItem> item(new PlotItem(1, nb.add("a.xpd", animated)));
    QTextEdit editor;
    editor.setDocument(&nb.sheet);
    editor.resize(400, 300);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    place(item.get(), nb, QSize(300, 300), QRectF(0, 0, 189, 189));
    ASSERT_TRUE(item->activateEditor(&editor));
    EXPECT_EQ(item->uiMode(), 12);
    item->stopAnimation();
    item->deactivateEditor();
    EXPECT_EQ(item->uiMode(), 0);
}

// Zoomed, saved and opened again, as a reopened notebook reads it: the plot
// shows the zoom, and Reset View returns to the range it was computed with.
// The file keeps the plot's own automatic box; opening is no step to undo,
// the reset is one.
TEST(XvfbPlotItem, ResetAfterReopeningReturnsToTheComputed2dView)
{
    BoxWindow window;
    Notebook nb;
    const QString member = nb.add("p.xpd", kAutoSquare2d);
    std::vector<double> computed, zoomed;
    {
        PlacedPlot plot(nb, member);
        ASSERT_TRUE(plot.open());
        computed = shownRange(plot.item.get());
        ASSERT_EQ(computed.size(), 4u);
        EXPECT_NEAR(computed[0], 1, 1e-3);
        EXPECT_NEAR(computed[1], 3, 1e-3);
        Plot2dView* view = plot.item->view2D();
        view->toolZoomIn();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
        view->repaint();
        zoomed = shownRange(plot.item.get());
        ASSERT_EQ(zoomed.size(), 4u);
        EXPECT_NEAR((zoomed[1] - zoomed[0]) / (computed[1] - computed[0]), 0.809, 1e-3);
        plot.item->deactivateEditor();
    }
    const std::string saved = memberText(nb, member);
    EXPECT_EQ(saved.find("AutoViewingBox"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("<ViewingBox"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<View2d"), std::string::npos) << saved;

    PlacedPlot plot(nb, member);
    ASSERT_TRUE(plot.open());
    PlotDom::PlotDocument* doc = plot.item->document();
    EXPECT_FALSE(doc->canUndo());
    const std::vector<double> reopened = shownRange(plot.item.get());
    ASSERT_EQ(reopened.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(reopened[i], zoomed[i], 1e-6) << i;
    R2dTest::keep(plot.item->viewWidget()->grab().toImage(), "plotitem_reopened_2d");
    plot.item->viewPlotReset();
    plot.item->viewWidget()->repaint();
    R2dTest::keep(plot.item->viewWidget()->grab().toImage(), "plotitem_reset_2d");
    const std::vector<double> reset = shownRange(plot.item.get());
    ASSERT_EQ(reset.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(reset[i], computed[i], 1e-9) << i;
    EXPECT_TRUE(doc->canUndo());
    doc->undo();
    EXPECT_NEAR(shownRange(plot.item.get())[0], zoomed[0], 1e-6);
    EXPECT_FALSE(doc->canUndo());
    EXPECT_TRUE(window.boxes.empty());
}

// The same for a turned 3D camera: reopening keeps it, Reset View returns
// to the automatic camera the plot was computed with.
TEST(XvfbPlotItem, ResetAfterReopeningReturnsToTheComputed3dView)
{
    OpenGLOn gl;
    BoxWindow window;
    Notebook nb;
    const QString member = nb.add("p.xpd", kRedBox3d);
    Graph3D::MCameraInfo computed, turned, camera;
    {
        PlacedPlot plot(nb, member);
        ASSERT_TRUE(plot.open());
        ASSERT_TRUE(plot.item->view3D()->activeCameraPos(computed));
        turned = computed;
        turned.position[0] += 4;
        plot.item->view3D()->setActiveCameraPos(turned);
        ASSERT_TRUE(plot.item->view3D()->activeCameraPos(turned));
        plot.item->deactivateEditor();
    }
    EXPECT_NE(memberText(nb, member).find("<View3d"), std::string::npos);

    PlacedPlot plot(nb, member);
    ASSERT_TRUE(plot.open());
    ASSERT_TRUE(plot.item->view3D()->activeCameraPos(camera));
    EXPECT_NEAR(camera.position[0], turned.position[0], 1e-6);
    EXPECT_FALSE(plot.item->document()->canUndo());
    R2dTest::keep(plot.item->view3D()->grabFrameBuffer(false), "plotitem_reopened_3d");
    plot.item->viewPlotReset();
    plot.item->view3D()->updateGL();
    R2dTest::keep(plot.item->view3D()->grabFrameBuffer(false), "plotitem_reset_3d");
    ASSERT_TRUE(plot.item->view3D()->activeCameraPos(camera));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(camera.position[i], computed.position[i], 1e-6) << i;
        EXPECT_NEAR(camera.focalPoint[i], computed.focalPoint[i], 1e-6) << i;
    }
    // Closed after the reset, the plot keeps the computed camera.
    plot.item->deactivateEditor();
    ASSERT_TRUE(plot.open());
    ASSERT_TRUE(plot.item->view3D()->activeCameraPos(camera));
    EXPECT_NEAR(camera.position[0], computed.position[0], 1e-6);
    EXPECT_TRUE(window.boxes.empty());
}
