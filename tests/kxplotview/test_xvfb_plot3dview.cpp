// The in-place 3D view on a real OpenGL widget (Mesa under Xvfb): cameras
// written back on close, the camera speed setting, the camera-move and
// speed commands, the exports and the camera record of the camera pane.
#include "view_test.h"

#include "LUMO/view/plot3dview.h"
#include "LUMO/export/plotexportformat.h"
#include "plot/plot_document.h"
#include "plot/plot_element.h"
#include "plot/plot_tokens.h"
#include "scene3d/scene3d_animation.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_view.h"
#include "uicore/command.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <regex>
#include <sstream>

namespace {

// 50 x 50 mm, one unlit scene with a red box in the middle.
const char* const kRedBox =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"50\" Height=\"50\">"
    "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#ffffff\" "
    "Lighting=\"None\"><CoordinateSystem3d><Obj3d Type=\"Surface\"><Img3d>"
    "<Box XMin=\"-0.5\" YMin=\"-0.5\" ZMin=\"-0.5\" XMax=\"0.5\" YMax=\"0.5\" ZMax=\"0.5\" "
    "FillColor=\"#ff0000\" LineColor=\"#ff0000\"/>"
    "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";

Mut::Ref<PlotDom::PlotDocument> redBox()
{
    return LumoTest::plotDocument(kRedBox);
}

std::string xml(PlotDom::PlotDocument* doc)
{
    std::ostringstream out;
    doc->putXml(out);
    return out.str();
}

// A checkable command, as the menus make them.
struct Checkable : Command {
    Checkable() : Command(nullptr) { setCheckable(true); }
};

// A shown view, showing doc when one is given.
struct View {
    explicit View(PlotDom::PlotDocument* doc = nullptr) : view(nullptr, nullptr, false)
    {
        view.resize(189, 189);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        if (doc)
            view.attach(doc, nullptr);
    }
    Plot3dView view;
};

// A silent export of the kind to the file.
PlotExportFormat silentExport(PlotExportFormat::Format kind, const QString& fileName = QString())
{
    PlotExportFormat format;
    format.silent = true;
    format.format = kind;
    format.fileName = fileName;
    return format;
}

} // namespace

TEST(XvfbPlot3dView, ClosingWritesTheTurnedCameraAndClearsSelectionAndUndo)
{
    auto doc = redBox();
    View v(doc.get());
    ASSERT_EQ(v.view.domDocument(), doc.get());
    ASSERT_TRUE(v.view.activeScene());
    EXPECT_EQ(v.view.sceneGraph()->getManipulator()->mode, 3);
    EXPECT_EQ(xml(doc.get()).find("<View3d"), std::string::npos);

    Graph3D::MCameraInfo camera;
    ASSERT_TRUE(v.view.activeCameraPos(camera));
    camera.position[0] += 3;
    camera.position[2] += 1;
    v.view.setActiveCameraPos(camera);
    Graph3D::MCameraInfo back;
    ASSERT_TRUE(v.view.activeCameraPos(back));
    EXPECT_TRUE(back == camera);

    doc->selectElement(doc->documentElement());
    ASSERT_TRUE(doc->selectedElement());
    v.view.detach();
    EXPECT_EQ(v.view.domDocument(), nullptr);
    EXPECT_NE(xml(doc.get()).find("<View3d"), std::string::npos) << xml(doc.get());
    EXPECT_EQ(doc->selectedElement(), nullptr);
    EXPECT_FALSE(doc->canUndo());

    // The stored camera comes back on the next view.
    View again;
    again.view.attach(doc.get(), nullptr);
    Graph3D::MCameraInfo shown;
    ASSERT_TRUE(again.view.activeCameraPos(shown));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(shown.position[i], camera.position[i], 1e-6) << i;
}

TEST(XvfbPlot3dView, WithoutDocumentThereIsNoCameraAndNoCommand)
{
    View v;
    Graph3D::MCameraInfo info;
    info.viewAngle = 0.25;
    EXPECT_FALSE(v.view.activeCameraPos(info));
    EXPECT_EQ(info.viewAngle, 0.25);
    v.view.setActiveCameraPos(info);
    Command cmd(nullptr);
    for (auto update : {&Plot3dView::actionSpeed2xFasterUpdate, &Plot3dView::toolRotateUpdate,
                        &Plot3dView::actionRotateLeftUpdate, &Plot3dView::insertCameraUpdate}) {
        cmd.setEnabled(true);
        (v.view.*update)(cmd);
        EXPECT_FALSE(cmd.isEnabled());
    }
    v.view.toolZoom();
    v.view.actionRotateLeft();
    EXPECT_EQ(v.view.actionAnimation(), nullptr);
}

TEST(XvfbPlot3dView, AttachTwiceDetachesTheFirstAndNullLeavesItEmpty)
{
    auto first = redBox();
    auto second = redBox();
    View v(first.get());
    first->selectElement(first->documentElement());
    v.view.actionSpeed4xSlower();
    v.view.attach(second.get(), nullptr);
    EXPECT_EQ(v.view.domDocument(), second.get());
    EXPECT_NE(xml(first.get()).find("<View3d"), std::string::npos);
    EXPECT_EQ(first->selectedElement(), nullptr);
    EXPECT_EQ(QSettings().value("plot/actspeed").toInt(), 2);
    EXPECT_EQ(v.view.actionSpeed(), 2);

    v.view.attach(nullptr, nullptr);
    EXPECT_EQ(v.view.domDocument(), nullptr);
    EXPECT_EQ(v.view.sceneGraph(), nullptr);
    EXPECT_EQ(v.view.animationControl(), nullptr);
}

TEST(XvfbPlot3dView, SpeedIsStoredAndReadByTheNextView)
{
    QSettings().remove("plot/actspeed");
    auto doc = redBox();
    {
        View v(doc.get());
        EXPECT_EQ(v.view.actionSpeed(), 8);
        v.view.actionSpeed2xFaster();
        Checkable cmd;
        v.view.actionSpeed2xFasterUpdate(cmd);
        EXPECT_TRUE(cmd.isEnabled());
        EXPECT_TRUE(cmd.isChecked());
        v.view.actionSpeedNormalUpdate(cmd);
        EXPECT_FALSE(cmd.isChecked());
    }
    EXPECT_EQ(QSettings().value("plot/actspeed").toInt(), 16);
    {
        View v(doc.get());
        EXPECT_EQ(v.view.actionSpeed(), 16);
    }
    // What cannot be a speed reads as the normal one.
    for (QVariant stored : {QVariant(0), QVariant(-4), QVariant("fast")}) {
        QSettings().setValue("plot/actspeed", stored);
        EXPECT_EQ(Plot3dView::storedActionSpeed(), 8) << stored.toString().toStdString();
    }
    QSettings().remove("plot/actspeed");
}

TEST(XvfbPlot3dView, ASecondRotateTriggerStopsTheRotation)
{
    auto doc = redBox();
    View v(doc.get());
    Checkable left, right, up;
    v.view.actionRotateLeft();
    v.view.actionRotateLeftUpdate(left);
    EXPECT_TRUE(left.isEnabled());
    EXPECT_TRUE(left.isChecked());
    // Up runs along with left; right ends left.
    v.view.actionRotateUp();
    v.view.actionRotateUpUpdate(up);
    v.view.actionRotateLeftUpdate(left);
    EXPECT_TRUE(up.isChecked());
    EXPECT_TRUE(left.isChecked());
    v.view.actionRotateRight();
    v.view.actionRotateLeftUpdate(left);
    v.view.actionRotateRightUpdate(right);
    EXPECT_FALSE(left.isChecked());
    EXPECT_TRUE(right.isChecked());
    v.view.actionRotateRight();
    v.view.actionRotateRightUpdate(right);
    EXPECT_FALSE(right.isChecked());
    v.view.actionRotateLeft();
    v.view.actionRotateLeft();
    v.view.actionRotateLeftUpdate(left);
    EXPECT_FALSE(left.isChecked());
}

TEST(XvfbPlot3dView, ToolsSetTheManipulatorMode)
{
    auto doc = redBox();
    View v(doc.get());
    Checkable cmd;
    const std::pair<void (Plot3dView::*)(), int> tools[] = {{&Plot3dView::toolSelect, 1},
                                                            {&Plot3dView::toolMove, 2},
                                                            {&Plot3dView::toolZoom, 5},
                                                            {&Plot3dView::toolQuery, 6},
                                                            {&Plot3dView::toolRotate, 3}};
    for (const auto& tool : tools) {
        (v.view.*tool.first)();
        EXPECT_EQ(v.view.sceneGraph()->getManipulator()->mode, tool.second);
    }
    v.view.toolRotateUpdate(cmd);
    EXPECT_TRUE(cmd.isChecked());
    v.view.toolZoomUpdate(cmd);
    EXPECT_FALSE(cmd.isChecked());
    v.view.insertCameraUpdate(cmd);
}

TEST(XvfbPlot3dView, ExportsEpsAndRefusesSvg)
{
    auto doc = redBox();
    View v(doc.get());
    QTemporaryDir dir;
    PlotExportFormat format = silentExport(PlotExportFormat::SVG, dir.filePath("p.svg"));
    EXPECT_FALSE(v.view.doExportFile(format));
    EXPECT_EQ(v.view.exportError(), "image format not supported");
    EXPECT_FALSE(QFile::exists(format.fileName));

    format.format = PlotExportFormat::EPS;
    format.fileName = dir.filePath("p.eps");
    ASSERT_TRUE(v.view.doExportFile(format)) << v.view.exportError().toStdString();
    QFile eps(format.fileName);
    ASSERT_TRUE(eps.open(QIODevice::ReadOnly));
    const QByteArray text = eps.readAll();
    EXPECT_TRUE(text.startsWith("%!PS")) << text.left(40).constData();
    EXPECT_TRUE(text.contains("showpage")) << text.right(200).constData();

    format.fileName = dir.filePath("missing/p.eps");
    EXPECT_FALSE(v.view.doExportFile(format));
    EXPECT_EQ(v.view.exportError(), "can not create file");

    QImage image;
    format.format = PlotExportFormat::PNG;
    format.resolution = 96;
    ASSERT_TRUE(v.view.doExportImage(format, image));
    EXPECT_EQ(image.size(), QSize(189, 189));
    const QRgb centre = image.pixel(94, 94);
    EXPECT_TRUE(qRed(centre) > 200 && qGreen(centre) < 60) << std::hex << centre;
}

TEST(XvfbPlot3dView, TheSelectionStaysOffExportedImages)
{
    auto doc = redBox();
    View v(doc.get());
    PlotExportFormat format = silentExport(PlotExportFormat::PNG);
    format.resolution = 96;
    auto exported = [&] {
        QImage image;
        EXPECT_TRUE(v.view.doExportImage(format, image));
        return image.convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = exported();
    ASSERT_FALSE(plain.isNull());
    MDom::Element* canvas = doc->documentElement();
    auto* scene = static_cast<MDom::Element*>(canvas->findChild(PlotDom::tok_Scene3d));
    ASSERT_TRUE(scene);
    auto* cs = static_cast<MDom::Element*>(scene->findChild(PlotDom::tok_CoordinateSystem3d));
    ASSERT_TRUE(cs);
    auto* box = static_cast<MDom::Element*>(cs->findChild(PlotDom::tok_Obj3d));
    ASSERT_TRUE(box);
    for (MDom::Element* selected : {scene, cs, box}) {
        doc->selectElement(selected);
        EXPECT_TRUE(exported() == plain) << selected->nodeName().text();
        EXPECT_EQ(doc->selectedElement(), selected);
    }
}

// An ignored wheel event goes on to what holds the view (the notebook,
// which scrolls); a view with the focus takes it and zooms.
TEST(XvfbPlot3dView, TheWheelZoomsAFocusedViewAndScrollsOtherwise)
{
    auto doc = redBox();
    QWidget holder;
    holder.resize(240, 240);
    Plot3dView view(nullptr, nullptr, false, &holder);
    view.setGeometry(20, 20, 189, 189);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    view.attach(doc.get(), nullptr);
    auto camera = [&] {
        Graph3D::MCameraInfo c;
        EXPECT_TRUE(view.activeCameraPos(c));
        return c;
    };
    // Whether the view took the event.
    auto wheel = [&](int delta) {
        const QPoint at(94, 94);
        QWheelEvent e(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
        return e.isAccepted();
    };
    auto distance = [](const Graph3D::MCameraInfo& c) {
        double d = 0;
        for (int i = 0; i < 3; ++i)
            d += (c.position[i] - c.focalPoint[i]) * (c.position[i] - c.focalPoint[i]);
        return std::sqrt(d);
    };
    const Graph3D::MCameraInfo first = camera();
    view.clearFocus();
    EXPECT_FALSE(wheel(120));
    EXPECT_TRUE(camera() == first);

    holder.activateWindow();
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&holder));
    ASSERT_TRUE(view.hasFocus());
    EXPECT_TRUE(wheel(120));
    const double in = distance(camera());
    EXPECT_LT(in, distance(first));
    EXPECT_TRUE(wheel(-240));
    EXPECT_GT(distance(camera()), in);
    view.detach();
}

// A dense surface: enough feedback entries for the export to ask its
// progress dialog.
Mut::Ref<PlotDom::PlotDocument> denseMesh(int n)
{
    std::string points;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points += "<P3>" + std::to_string(-1 + 2.0 * i / (n - 1)) + " " +
                      std::to_string(-1 + 2.0 * j / (n - 1)) + " " +
                      std::to_string(0.3 * ((i + j) % 3)) + "</P3>";
    const std::string xpd =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"50\" Height=\"50\">"
        "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" Lighting=\"None\">"
        "<CoordinateSystem3d><Obj3d Type=\"Surface\"><Img3d><Mesh3d UMesh=\"" +
        std::to_string(n) + "\" VMesh=\"" + std::to_string(n) +
        "\" Filled=\"true\" FillColor=\"#ff0000\">" + points +
        "</Mesh3d></Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    R2dTest::readInto(doc.get(), xpd);
    return doc;
}

TEST(XvfbPlot3dView, StoppingTheEpsExportLeavesNoFileAndIsNoFailure)
{
    auto doc = denseMesh(120);
    View v(doc.get());
    QTemporaryDir dir;
    PlotExportFormat const format = silentExport(PlotExportFormat::EPS, dir.filePath("p.eps"));
    // Stop as soon as the export lets events through.
    bool stopped = false;
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (auto* progress = v.view.findChild<QProgressDialog*>()) {
            progress->cancel();
            stopped = true;
        }
    });
    stop.start(0);
    EXPECT_TRUE(v.view.doExportFile(format));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(v.view.exportError(), QString());
    EXPECT_FALSE(QFile::exists(format.fileName));
}

TEST(NoGlx, Plot3dViewEpsExportWithoutGlxFails)
{
    auto doc = redBox();
    Plot3dView view(nullptr, nullptr, false);
    view.attach(doc.get(), nullptr);
    QTemporaryDir dir;
    PlotExportFormat const format = silentExport(PlotExportFormat::EPS, dir.filePath("p.eps"));
    EXPECT_FALSE(view.doExportFile(format));
    EXPECT_EQ(view.exportError(), "can not create image data");
}

// A click in query mode on the box's nearest corner shows that corner's
// document coordinates; a click beside the box shows no position.
TEST(XvfbPlot3dView, QueryShowsTheDocumentCoordinatesOfThePickedCorner)
{
    auto doc = redBox();
    View v(doc.get());
    Graph3D::MScene* scene = v.view.activeScene();
    ASSERT_TRUE(scene);
    // The window holds the whole canvas, whose pixels the display's
    // resolution decides (50 mm: 189 at 96 dpi, 378 at 192).
    const VRS::Area wanted = v.view.sceneGraph()->getRequestedSize();
    ASSERT_GT(wanted.width, 0);
    v.view.resize(wanted.width, wanted.height);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return v.view.size() == QSize(wanted.width, wanted.height); }));
    v.view.repaint();
    QApplication::processEvents();
    v.view.toolQuery();

    Graph3D::MCoordinateSystem3d* cs = scene->getView()->getFirstCoordinateSystem();
    ASSERT_TRUE(cs);
    VRS::SO<VRS::Engine> e(new VRS::Engine);
    e->setBaseViewport(scene->getViewport()->getArea());
    e->setProjectionMatrix(scene->getView()->projectionMatrix());
    e->setModelviewMatrix(scene->getView()->orientationMatrix() * cs->getScalingMatrix());
    Graph3D::PixelTransform T(e.get());
    // The corner nearest to the camera (least depth in device coordinates)
    // is inside the picture, where three faces meet: the pixel nearest to it
    // is on the box, whatever the pixel's size.
    VRS::Vector best, bestPixel;
    double bestDepth = 2;
    for (int c = 0; c < 8; ++c) {
        const VRS::Vector corner(c & 4 ? 0.5 : -0.5, c & 2 ? 0.5 : -0.5, c & 1 ? 0.5 : -0.5);
        const double depth = (T.matrix * corner).z;
        if (depth < bestDepth) {
            bestDepth = depth;
            best = corner;
            bestPixel = T * corner;
        }
    }
    // Canvas pixels (y up) back to the widget's.
    MGLCanvas* gl = v.view.sceneGraph()->getGLCanvas();
    ASSERT_TRUE(gl);
    auto widgetPoint = [&](double x, double y) {
        return QPoint(int(std::lround(x)) - gl->canvasArea.x,
                      gl->getClientSize().height - int(std::lround(y)) + gl->canvasArea.y);
    };
    const QPoint at = widgetPoint(bestPixel.x, bestPixel.y);
    ASSERT_TRUE(v.view.rect().contains(at)) << at.x() << "," << at.y();

    // The tip shows while the button is held; the release closes it.
    auto query = [&](QPoint p) {
        QTest::mousePress(&v.view, Qt::LeftButton, Qt::NoModifier, p);
        const std::string tip = QToolTip::text().toStdString();
        QTest::mouseRelease(&v.view, Qt::LeftButton, Qt::NoModifier, p);
        return tip;
    };
    const std::string shown = query(at);
    std::smatch m;
    const std::regex three("<tt> ?(\\S+), (\\S+), (\\S+) ?</tt>");
    ASSERT_TRUE(std::regex_search(shown, m, three)) << shown;
    // One pixel is about a hundredth of the box.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(std::stod(m[i + 1].str()), best[i], 0.03) << i << ": " << shown;

    EXPECT_NE(query(QPoint(1, 1)).find("-, -"), std::string::npos);
}
// 100 x 75 mm, an unlit red box in boxed axes with labelled ticks, lines of
// half a millimetre.
const char* const kAxedBox =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"100\" Height=\"75\" BackgroundColor=\"#ffffff\">"
    "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"100\" Height=\"75\" BackgroundColor=\"#ffffff\" "
    "Lighting=\"None\"><CoordinateSystem3d Axes=\"Boxed\" AxesLineWidth=\"0.5\" "
    "AxesLineColor=\"#000000\" TicksLabelFont=\"'sans-serif' 10\"><Obj3d Type=\"Surface\"><Img3d>"
    "<Box XMin=\"-0.5\" YMin=\"-0.5\" ZMin=\"-0.5\" XMax=\"0.5\" YMax=\"0.5\" ZMax=\"0.5\" "
    "FillColor=\"#ff0000\" LineColor=\"#ff0000\"/>"
    "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";

// What a picture shows: its black pixels (tick labels and axes), the box
// of its red pixels as fractions of its size, and whether its last row
// and column are black.
struct Picture {
    explicit Picture(const QImage& image)
    {
        const QImage im = image.convertToFormat(QImage::Format_RGB32);
        size = im.size();
        int x0 = im.width(), x1 = -1, y0 = im.height(), y1 = -1;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const QRgb p = im.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                } else if (qGray(p) < 96) {
                    ++black;
                }
            }
        red = QRectF(double(x0) / im.width(), double(y0) / im.height(),
                     double(x1 - x0) / im.width(), double(y1 - y0) / im.height());
        for (int x = 0; x < im.width(); ++x)
            blackEdge = blackEdge && qGray(im.pixel(x, im.height() - 1)) < 96;
    }
    QSize size;
    long black = 0;
    QRectF red;
    bool blackEdge = true;
};

// A raster export at a set resolution is the picture at 96 dpi enlarged:
// labels, lines and marks grow with the resolution, and the plot keeps its
// framing and its edges.
TEST(XvfbPlot3dView, RasterExportsScaleWithTheirResolution)
{
    auto doc = LumoTest::plotDocument(kAxedBox);
    View v(doc.get());
    auto exported = [&](int dpi, const char* name) {
        PlotExportFormat format = silentExport(PlotExportFormat::PNG);
        format.resolution = dpi;
        QImage image;
        EXPECT_TRUE(v.view.doExportImage(format, image));
        R2dTest::keep(image, name);
        return Picture(image);
    };
    const Picture screen = exported(96, "plot3d_export_96dpi");
    const Picture print = exported(288, "plot3d_export_288dpi");
    ASSERT_EQ(screen.size, QSize(378, 284));
    ASSERT_EQ(print.size, QSize(1134, 851));
    // Three times the size each way: nine times the black, give or take
    // what rounding and smoothing make of thin strokes.
    ASSERT_GT(screen.black, 200);
    const double grown = double(print.black) / double(screen.black);
    EXPECT_GT(grown, 6.5);
    EXPECT_LT(grown, 12);
    // Pixel sizes round differently at each resolution: a few per cent.
    EXPECT_NEAR(print.red.left(), screen.red.left(), 0.025);
    EXPECT_NEAR(print.red.top(), screen.red.top(), 0.025);
    EXPECT_NEAR(print.red.width(), screen.red.width(), 0.025);
    EXPECT_NEAR(print.red.height(), screen.red.height(), 0.025);
    EXPECT_FALSE(screen.blackEdge);
    EXPECT_FALSE(print.blackEdge);
    // The view shows the screen's picture again.
    EXPECT_EQ(exported(96, "plot3d_export_96dpi_again").black, screen.black);
}
