// Plots of a sheet opened in place in a real notebook window: a 2D and a
// 3D plot of a saved notebook, the 3D one showing a selection and turned by
// a mouse drag on screen, closed and saved, and the turned camera found in
// the reopened notebook.
#include "shell_test.h"
#include "window_test.h"

#include "../kxsheet/boxanswer.h"

#include "LUMO/view/plot2dview.h"
#include "LUMO/view/plot3dview.h"
#include "LUMO/view/plotitem.h"
#include "application.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "notebookwindow.h"
#include "plot/plot_document.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetobjecthandlers.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace {

const char* const kPlot2d =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"80\" Height=\"40\"><Scene2d Left=\"0\" Bottom=\"0\" Width=\"80\" "
    "Height=\"40\"/></Canvas>\n";

const char* const kPlot3d =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"80\" Height=\"40\">"
    "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"80\" Height=\"40\" BackgroundColor=\"#ffffff\" "
    "Lighting=\"None\"><CoordinateSystem3d><Obj3d Type=\"Surface\"><Img3d>"
    "<Box XMin=\"-0.5\" YMin=\"-0.5\" ZMin=\"-0.5\" XMax=\"0.5\" YMax=\"0.5\" ZMax=\"0.5\" "
    "FillColor=\"#ff0000\" LineColor=\"#000000\"/>"
    "</Img3d></Obj3d><Obj3d Type=\"Surface\"><Img3d>"
    "<Sphere Center=\"1.2 0 0\" Radius=\"0.4\" FillColor=\"#0000ff\"/>"
    "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";

// A saved notebook whose main sheet owns the two plots; their member names.
QStringList saveNotebookWithPlots(const QString& dir, const QString& path)
{
    QWidget holder;
    Notebook* notebook = Notebook::create(&holder);
    EXPECT_TRUE(notebook->newDocument());
    notebook->edit()->insertPlainText("plots");
    const QString owner = notebook->edit()->document()->entryName();
    QStringList members;
    for (auto plot : {std::make_pair("p2.xpd", kPlot2d), std::make_pair("p3.xpd", kPlot3d)}) {
        writeFile(dir + "/" + plot.first, plot.second);
        NotebookArchiveEntry* e =
            notebook->archive()->insertPlotFile(owner, plot.first, dir + "/" + plot.first, false);
        EXPECT_TRUE(e);
        members << (e ? e->name() : QString());
    }
    EXPECT_TRUE(notebook->save(path));
    return members;
}

std::string xml(PlotDom::PlotDocument* doc)
{
    std::ostringstream out;
    doc->putXml(out);
    return out.str();
}

// Paints the item where the sheet would, which places it.
void paint(PlotItem* item, SheetDocument* sheet, const QRect& where)
{
    QPixmap page(where.right() + 10, where.bottom() + 10);
    QPainter p(&page);
    item->draw(&p, QRectF(where), sheet, PlotFormat());
}

// What the screen shows where the widget is, read back from the display.
QImage onScreen(QWidget* w)
{
    QTest::qWait(200);
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ between two images of one size.
double differingShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += (x.pixel(col, row) & 0xffffff) != (y.pixel(col, row) & 0xffffff);
    return double(n) / (x.width() * x.height());
}

// The last 3D object of the plot, below its coordinate system.
MDom::Element* lastObject(PlotDom::PlotDocument* doc)
{
    MDom::Node* n = doc->documentElement();
    for (int depth = 0; n && depth < 3; ++depth)
        n = n->firstChild();
    while (n && n->nextSibling())
        n = n->nextSibling();
    return n ? n->asElement() : nullptr;
}

} // namespace

CHILD_TEST(NotebookWindow, PlotsOpenInPlaceAndKeepTheTurnedCamera, PlotsInPlace)
{
    ASSERT_NO_FATAL_FAILURE(useShippedUIData());
    QSettings().setValue("plot/enablegl", true);

    const QString dir = makeTempDir();
    const QString path = dir + "/plots.kq";
    const QStringList members = saveNotebookWithPlots(dir, path);
    ASSERT_EQ(members.size(), 2);

    QPointer<NotebookWindow> w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->openNotebook(path));
    w->resize(900, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    SheetEdit* edit = w->notebook()->edit();
    SheetDocument* sheet = edit->document();

    // The 2D plot.
    Mut::Ref<PlotItem> plot2d(new PlotItem(1, members[0]));
    paint(plot2d.get(), sheet, QRect(20, 30, 302, 151));
    ASSERT_TRUE(plot2d->activateEditor(edit));
    ASSERT_TRUE(plot2d->view2D());
    EXPECT_EQ(plot2d->view2D()->parentWidget(), edit->viewport());
    EXPECT_EQ(plot2d->view2D()->geometry(), QRect(20, 30, 302, 151).translated(-edit->contentsOrigin()));
    EXPECT_TRUE(plot2d->view2D()->isVisible());
    EXPECT_EQ(plot2d->uiMode(), 2);
    plot2d->deactivateEditor();
    EXPECT_FALSE(plot2d->view2D());

    // The 3D plot, turned by a drag.
    WarningCollector warnings;
    Mut::Ref<PlotItem> plot3d(new PlotItem(2, members[1]));
    paint(plot3d.get(), sheet, QRect(20, 30, 302, 151));
    ASSERT_TRUE(plot3d->activateEditor(edit));
    Plot3dView* view = plot3d->view3D();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), edit->viewport());
    EXPECT_EQ(plot3d->uiMode(), 4);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    const QImage shownBefore = onScreen(view);

    // Selecting an object shows its highlight box on screen by itself.
    MDom::Element* sphere = lastObject(plot3d->document());
    ASSERT_TRUE(sphere);
    plot3d->document()->selectElement(sphere);
    const QImage shownSelected = onScreen(view);
    EXPECT_GT(differingShare(shownBefore, shownSelected), 0.001);
    plot3d->document()->deselect();
    EXPECT_LT(differingShare(shownBefore, onScreen(view)), 0.0005);
    view->updateGL();
    const QImage before = view->grabFrameBuffer(false);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 75));
    // QTest moves carry no buttons: the drag's moves are sent by hand.
    for (int x = 160; x <= 260; x += 10) {
        QMouseEvent move(QEvent::MouseMove, QPoint(x, 80), view->mapToGlobal(QPoint(x, 80)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::qWait(10);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(260, 80));
    // The turn shows on screen by itself.
    EXPECT_GT(differingShare(shownBefore, onScreen(view)), 0.01);
    view->updateGL();
    const QImage after = view->grabFrameBuffer(false);
    EXPECT_NE(before, after);
    // The view never shows a frame in a window the display has not exposed.
    const QString logged = warnings.messages.join('\n');
    EXPECT_FALSE(logged.contains("non-exposed")) << logged.toStdString();
    EXPECT_EQ(xml(plot3d->document()).find("<View3d"), std::string::npos);

    plot3d->deactivateEditor();
    EXPECT_NE(xml(plot3d->document()).find("<View3d"), std::string::npos);
    EXPECT_TRUE(w->notebook()->isModified());
    ASSERT_TRUE(w->notebook()->save(path));

    // The reopened notebook holds the turned camera.
    QWidget holder;
    Notebook* again = Notebook::create(&holder);
    ASSERT_TRUE(again->openDocument(path));
    Mut::Ref<PlotItem> reread(new PlotItem(3, members[1]));
    ASSERT_TRUE(reread->loadPlotDocument(again->edit()->document()));
    EXPECT_NE(xml(reread->document()).find("<View3d"), std::string::npos);
    w->close();
}

CHILD_TEST(NotebookWindow, PostedMessageBoxesShowModally, PostedMessageBox)
{
    ASSERT_NO_FATAL_FAILURE(useShippedUIData());
    QPointer<NotebookWindow> w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    BoxAnswer answer;
    QCoreApplication::postEvent(w, new MessageBoxEvent(2, "first\nsecond"));
    QTest::qWait(200);
    QCoreApplication::postEvent(w, new MessageBoxEvent(1, "later"));
    QTest::qWait(300);
    EXPECT_EQ(answer.texts, (QStringList{"first\nsecond", "later"}));
    EXPECT_EQ(answer.icons, (QList<QMessageBox::Icon>{QMessageBox::Warning, QMessageBox::Information}));
    EXPECT_EQ(answer.titles.value(0), messageBoxTitle());
    w->close();
}
