// Plots of a sheet in the editor: inserted from plot files, opened in place
// by a click, served by the plot commands, closed again, and written back
// into the sheet as a kernel command.
#include "sheetedit_test.h"

#include "LUMO/view/plot2dview.h"
#include "LUMO/view/plot3dview.h"
#include "../kxsheet/zip_members.h"
#include "LUMO/view/plotitem.h"
#include "plot/plot_document.h"
#include "plot/plot_tokens.h"
#include "sheet/sheetobjecthandlers.h"
#include "uicore/command.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// Two tests walk this table: one before any plot was opened, one after a plot has closed itself.
// In both states each name here must be disabled, so a command belongs in the table only if it
// needs an open plot. The tests with an open plot name their own subsets, since a 2D, an animated
// and a 3D plot enable different ones.
char const* const kPlotCommands[] = {"exportPlotDocument",
                                     "editPlotCmdToClipboard",
                                     "editPlotCmdToNotebook",
                                     "viewPlotReset",
                                     "viewPlot3dFitToContents",
                                     "insertPlot3dCamera",
                                     "insertPlot3dAmbientLight",
                                     "insertPlot3dDistantLight",
                                     "insertPlot3dPointLight",
                                     "insertPlot3dSpotLight",
                                     "toolPlot2dQuery",
                                     "toolPlot2dZoomIn",
                                     "toolPlot2dZoomOut",
                                     "toolPlot2dZoomBox",
                                     "toolPlot2dMove",
                                     "toolPlot3dSelect",
                                     "toolPlot3dRotate",
                                     "toolPlot3dZoom",
                                     "toolPlot3dQuery",
                                     "toolPlot3dMove",
                                     "actionPlot3dRotateLeft",
                                     "actionPlot3dRotateRight",
                                     "actionPlot3dRotateUp",
                                     "actionPlot3dRotateDown",
                                     "actionPlot3dZoomIn",
                                     "actionPlot3dZoomOut",
                                     "actionPlot3dSpeedNormal",
                                     "actionPlot3dSpeed2xFaster",
                                     "actionPlot3dSpeed4xFaster",
                                     "actionPlot3dSpeed8xFaster",
                                     "actionPlot3dSpeed2xSlower",
                                     "actionPlot3dSpeed4xSlower",
                                     "actionPlot3dSpeed8xSlower",
                                     "animationPlotStart",
                                     "animationPlotBegin",
                                     "animationPlotEnd",
                                     "animationPlotPreviousStep",
                                     "animationPlotNextStep",
                                     "animationPlotSetTime",
                                     "animationPlotRunOnce",
                                     "animationPlotLoop",
                                     "animationPlotBackAndForth",
                                     "animationPlotSpeedNormal",
                                     "animationPlotSpeed2xFaster",
                                     "animationPlotSpeed4xFaster",
                                     "animationPlotSpeed8xFaster",
                                     "animationPlotSpeed2xSlower",
                                     "animationPlotSpeed4xSlower",
                                     "animationPlotSpeed8xSlower",
                                     "aboutOpenGL"};

// Builds the path from the KALIX_FIXTURES environment variable. If it is unset the path starts at
// /xpd, the file is not found there and the tests stop at their first check of the plot.
QString fixture(char const* name)
{
    return QString::fromLocal8Bit(qgetenv("KALIX_FIXTURES")) + "/xpd/" + name;
}

// Refreshes the command before reading it, so the answer fits the editor's present state and does
// not depend on an earlier update. The command must exist, as the pointer is used without a check.
bool enabled(Notebook* nb, char const* name)
{
    Command* c = nb->command(name, "");
    c->updateState();
    return c->isEnabled();
}

// A shown editor with one plot file inserted after a line of text.
struct PlotSheet : EditorFixture {
    // The order matters: text and plot are inserted first, then the window is shown and painted so
    // that the plot has a place on screen, and only then is the item looked up. Tests must check
    // inserted or plot before they go on, since the constructor cannot stop them.
    explicit PlotSheet(QString const& file)
    {
        window->resize(820, 620);
        edit->setGeometry(0, 0, 800, 600);
        edit->insertPlainText("A plot: ");
        inserted = edit->insertImageFile(file);
        edit->insertPlainText(" after it.");
        window->show();
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Painted at once and not at some later event, because placed() tells where the plot was
        // drawn and the tests click there.
        edit->viewport()->repaint();
        QApplication::processEvents();
        int const at = edit->document()->toPlainText().indexOf(QChar(Sheet::kObjectChar));
        QTextCursor c(edit->document());
        // A cursor's charFormat describes the character before it, so the cursor goes one past the
        // object character. With "A plot: " in front, the character is at 8 and the cursor at 9.
        c.setPosition(at + 1);
        InlineObjectItem* item =
            edit->document()->plotItem(c.charFormat().intProperty(Sheet::ObjectId));
        // Stays null if no item was found or the object is not a plot. The document keeps the
        // item; this is only a borrowed pointer.
        plot = dynamic_cast<PlotItem*>(item);
        // The spy starts last, so it records only mode changes that the test itself causes.
        modes = std::make_unique<QSignalSpy>(edit, SIGNAL(uiModeChanged(int)));
    }

    // The middle of the plot in the viewport.
    QPoint plotCentre() const { return plot->placed().center() - edit->contentsOrigin(); }
    // Sends press and release to the middle of the plot, then handles pending events so that the
    // effects are in place when the test reads them. The same call opens a closed plot and closes
    // an open one.
    void click(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(edit->viewport(), button, Qt::NoModifier, plotCentre());
        QApplication::processEvents();
    }
    // Gives 0 when no mode was signalled yet. The tests below see 1 after closing, 2 for a still
    // 2D plot, 10 for an animated one and 4 for a 3D plot.
    int lastMode() const { return modes->isEmpty() ? 0 : modes->last().at(0).toInt(); }

    bool inserted = false;
    PlotItem* plot = nullptr;
    std::unique_ptr<QSignalSpy> modes;
};

}  // namespace

TEST(PlotInPlace, WithoutAnOpenPlotEveryPlotCommandIsDisabledAndDoesNothing)
{
    PlotSheet s(fixture("plot2dview_polygon.xpd"));
    ASSERT_TRUE(s.inserted);
    // A known text on the clipboard makes an unwanted copy visible: any command that wrote there
    // would replace it.
    QApplication::clipboard()->setText("kept");
    QString const text = s.edit->document()->toPlainText();
    for (char const* name : kPlotCommands) {
        EXPECT_FALSE(enabled(s.notebook, name)) << name;
        // Triggered although disabled, to show that the disabled state really holds the action
        // back. The text and clipboard checks after the loop cover the whole table at once.
        s.notebook->command(name, "")->trigger();
    }
    EXPECT_EQ(s.edit->document()->toPlainText(), text);
    // Nor does the plot itself copy its command without a view.
    s.plot->editPlotCmdToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_EQ(s.edit->activePlotItem(), nullptr);
}

TEST(PlotInPlace, AClickOpensA2dPlotWhoseCommandsFollowItsView)
{
    PlotSheet s(fixture("plot2dview_polygon.xpd"));
    ASSERT_TRUE(s.plot);
    // A plot without a real extent would give the click below nothing to hit.
    ASSERT_GT(s.plot->placed().width(), 100);
    // The sheet can undo its typing; the open plot has nothing to undo.
    EXPECT_TRUE(enabled(s.notebook, "editUndo"));
    s.click();
    ASSERT_EQ(s.edit->activePlot(), s.plot);
    EXPECT_EQ(s.lastMode(), 2);
    ASSERT_TRUE(s.plot->view2D());
    EXPECT_TRUE(s.plot->view2D()->isVisible());
    // The open plot is known by the position of its object character, which directly follows the
    // eight characters of "A plot: ", so it is 8.
    EXPECT_EQ(s.edit->activePosition(), QStringLiteral("A plot: ").size());

    for (char const* name :
         {"exportPlotDocument", "editPlotCmdToClipboard", "editPlotCmdToNotebook", "viewPlotReset",
          "toolPlot2dQuery", "toolPlot2dZoomIn", "toolPlot2dZoomOut", "toolPlot2dZoomBox",
          "toolPlot2dMove", "animationPlotSpeedNormal"})
        EXPECT_TRUE(enabled(s.notebook, name)) << name;
    // The split is finer than 2D against 3D: this plot has no animation, so animationPlotStart is
    // disabled, while animationPlotSpeedNormal in the list above is enabled.
    for (char const* name :
         {"viewPlot3dFitToContents", "aboutOpenGL", "insertPlot3dCamera", "toolPlot3dRotate",
          "actionPlot3dRotateLeft", "actionPlot3dSpeedNormal", "animationPlotStart"})
        EXPECT_FALSE(enabled(s.notebook, name)) << name;
    // Undo was enabled just before the click. While a plot is open the command answers for the
    // plot and not for the sheet.
    EXPECT_FALSE(enabled(s.notebook, "editUndo"));

    // A tool command reaches the view and is checked there.
    Command* zoomIn = s.notebook->command("toolPlot2dZoomIn", "");
    zoomIn->trigger();
    // The check mark is taken over from the view on an update, so it is refreshed after the
    // trigger and before it is read.
    zoomIn->updateState();
    EXPECT_TRUE(zoomIn->isChecked());
    // Fails only if the move tool is both enabled and checked. The call to enabled also refreshes
    // the command, so isChecked sees the state after zooming in was chosen.
    EXPECT_FALSE(enabled(s.notebook, "toolPlot2dMove") &&
                 s.notebook->command("toolPlot2dMove", "")->isChecked());

    // The copy of the command goes to the clipboard.
    QApplication::clipboard()->clear();
    // The clipboard was emptied first, so the text found below can only come from this command.
    s.notebook->command("editPlotCmdToClipboard", "")->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("plot("))
        << QApplication::clipboard()->text().toStdString();

    // The next click only closes it.
    s.click();
    EXPECT_EQ(s.edit->activePlotItem(), nullptr);
    EXPECT_EQ(s.edit->activePosition(), -1);
    EXPECT_EQ(s.lastMode(), 1);
    // Closing also removes the view, so the plot has one only while it is open. Code that keeps
    // the view pointer across a close would hold a dead one.
    EXPECT_FALSE(s.plot->view2D());
    EXPECT_FALSE(enabled(s.notebook, "viewPlotReset"));
}

TEST(PlotInPlace, ARightClickClosesThePlotAndAnAnimatedPlotHasMode10)
{
    PlotSheet s(fixture("objects_animated_2d.xpd"));
    ASSERT_TRUE(s.plot);
    s.click();
    ASSERT_EQ(s.edit->activePlot(), s.plot);
    EXPECT_EQ(s.lastMode(), 10);
    EXPECT_TRUE(enabled(s.notebook, "animationPlotStart"));
    EXPECT_TRUE(enabled(s.notebook, "animationPlotLoop"));

    // Delete stops a running animation first.
    s.notebook->command("animationPlotStart", "")->trigger();
    // Without a running animation the check after the delete would pass without showing anything.
    ASSERT_TRUE(s.plot->view2D()->isAnimationRunning());
    // The plot must survive this: its view is read in the next line and it is still open for the
    // right click.
    s.notebook->command("editDelete", "")->trigger();
    EXPECT_FALSE(s.plot->view2D()->isAnimationRunning());

    // Press and release are sent apart to show that the press alone closes the plot. The release
    // follows the checks so that no button stays down.
    QTest::mousePress(s.edit->viewport(), Qt::RightButton, Qt::NoModifier, s.plotCentre());
    EXPECT_EQ(s.edit->activePlotItem(), nullptr);
    EXPECT_EQ(s.lastMode(), 1);
    QTest::mouseRelease(s.edit->viewport(), Qt::RightButton, Qt::NoModifier, s.plotCentre());
}

TEST(PlotInPlace, NoPlotOpensWhileAnEvaluationRuns)
{
    PlotSheet s(fixture("plot2dview_polygon.xpd"));
    ASSERT_TRUE(s.plot);
    // Sets the state by hand, so no kernel is needed. It is set back to idle at the end, before
    // the fixture is taken down.
    s.notebook->setEvalState(Notebook::EvalInput);
    s.click();
    EXPECT_EQ(s.edit->activePlotItem(), nullptr);
    // Not even a passing mode change is allowed: an open followed by a close would leave two
    // signals here.
    EXPECT_TRUE(s.modes->isEmpty());
    s.notebook->setEvalState(Notebook::EvalIdle);
}

TEST(PlotInPlace, TheWrapIsFrozenWhileThePlotIsOpen)
{
    PlotSheet s(fixture("plot2dview_polygon.xpd"));
    ASSERT_TRUE(s.plot);
    // Taken before the click, as this is the width the sheet must keep while the plot is open.
    int const wide = s.edit->viewport()->width();
    s.click();
    ASSERT_TRUE(s.edit->activePlot());
    // Narrower than the 800 pixels the editor started with, so a wrap that followed the widget
    // would change here.
    s.edit->resize(500, 600);
    QApplication::processEvents();
    EXPECT_EQ(s.edit->lineWrapMode(), QTextEdit::FixedPixelWidth);
    EXPECT_EQ(s.edit->lineWrapColumnOrWidth(), wide);
    EXPECT_EQ(s.edit->document()->textWidth(), wide);

    // Closing gives the wrap back to the widget, and the sheet catches up with the resize that it
    // ignored until now.
    s.edit->deaktivateInlineObject();
    QApplication::processEvents();
    EXPECT_EQ(s.edit->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(s.edit->document()->textWidth(), s.edit->viewport()->width());
    // Shows that the resize really made the viewport narrower; otherwise the equal widths above
    // would prove nothing.
    EXPECT_LT(s.edit->document()->textWidth(), wide);
}

TEST(PlotInPlace, ThePlotCommandBecomesOneInputThatOneUndoRemoves)
{
    PlotSheet s(fixture("plot2dview_polygon.xpd"));
    ASSERT_TRUE(s.plot);
    s.click();
    ASSERT_TRUE(s.edit->activePlot());
    // Asked for while the plot is open, because the command triggered below closes it. It is the
    // text that the new input is compared with.
    QString const command = s.plot->makeKalixCommand(false);
    ASSERT_FALSE(command.isEmpty());
    QString const before = s.edit->document()->toPlainText();

    s.notebook->command("editPlotCmdToNotebook", "")->trigger();
    EXPECT_EQ(s.edit->activePlotItem(), nullptr);
    EXPECT_EQ(s.lastMode(), 1);
    for (char const* name : kPlotCommands)
        EXPECT_FALSE(enabled(s.notebook, name)) << name;
    // The trigger leaves the text cursor in the calculation it created, so the frame is found from
    // there. The frame's first block is its input.
    QTextFrame* calc = SheetEdit::calculation(s.edit->textCursor());
    ASSERT_TRUE(calc);
    QTextBlock const input = s.edit->document()->findBlock(calc->firstPosition());
    QString joined = command;
    // U+2028 breaks a line inside a paragraph, while a newline would start a new one. A command
    // "a\nb" must therefore stand as one block with the text a, U+2028, b.
    joined.replace('\n', QChar(0x2028));
    EXPECT_EQ(input.text(), joined);
    // The command has several lines, joined into one input paragraph.
    EXPECT_TRUE(command.contains('\n'));
    EXPECT_TRUE(input.text().contains(QChar(0x2028)));
    // The input must not land at the top of the sheet, in front of the text that was already
    // there.
    EXPECT_FALSE(s.edit->document()->toPlainText().startsWith(joined));

    // One trigger has to take back the frame and its text together. A second undo step would leave
    // part of them and the texts would differ.
    s.notebook->command("editUndo", "")->trigger();
    EXPECT_EQ(s.edit->document()->toPlainText(), before);
}

TEST(PlotInPlace, ACompressedPlotFileBecomesAPlotAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    QString const xpz = dir.path() + "/polygon.xpz";
    QProcess gzip;
    gzip.setStandardOutputFile(xpz);
    // With -c gzip writes to standard output, which goes to the xpz file, and leaves the fixture
    // as it is.
    gzip.start("gzip", {"-c", fixture("plot2dview_polygon.xpd")});
    ASSERT_TRUE(gzip.waitForFinished());
    auto temporaries = [] { return QDir(QDir::tempPath()).entryList({"zell*"}, QDir::Files); };
    // Listed before the insertion and compared afterwards, so files that were already there do not
    // disturb the result.
    QStringList const before = temporaries();
    PlotSheet s(xpz);
    ASSERT_TRUE(s.inserted);
    ASSERT_TRUE(s.plot);
    EXPECT_GT(s.plot->placed().width(), 100);
    EXPECT_EQ(temporaries(), before);
    // Cleaning up must stop at the temporary copy; the user's own file stays.
    EXPECT_TRUE(QFile::exists(xpz));
}

TEST(PlotInPlace, APlotPrintsAndExportsAsItsPicture)
{
    PlotSheet s(fixture("plot2dview_polygon.xpd"));
    ASSERT_TRUE(s.plot);
    // The size on screen, against which the exported picture is measured further down.
    QSize const shown = s.plot->placed().size();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + "/sheet.pdf");
    ASSERT_TRUE(s.edit->printDocument(&printer));
    // The page, rendered by a reader of its own, shows the blue canvas.
    QProcess render;
    // At 48 dpi the page is small enough to count its pixels quickly. With -singlefile only one
    // page is written and its name gets no number, so the result is page.png.
    render.start("pdftoppm", {"-png", "-r", "48", "-singlefile", dir.path() + "/sheet.pdf",
                              dir.path() + "/page"});
    ASSERT_TRUE(render.waitForFinished(60000));
    QImage const page(dir.path() + "/page.png");
    ASSERT_FALSE(page.isNull());
    int blue = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            QColor const c = page.pixelColor(x, y);
            // Adds 1 for each blue pixel. The canvas colour #2040e0 is red 32, green 64, blue 224
            // and passes all three limits; white paper fails on red and green.
            blue += c.blue() > 180 && c.red() < 80 && c.green() < 110;
        }
    // 120 x 80 mm at 48 dpi is about 227 x 151 pixels; the polygon covers some.
    EXPECT_GT(blue, 10000);
    if (qEnvironmentVariableIsSet("KALIX_KEEP_SHOTS"))
        page.save(qEnvironmentVariable("KALIX_KEEP_SHOTS") + "/plot_sheet_page.png");

    ASSERT_TRUE(s.edit->document()->exportHtml(dir.path() + "/sheet.html", nullptr).ok);
    // A file that cannot be opened gives an empty string, which fails the check below. The
    // lambda's end closes the file.
    QString const html = [&] {
        QFile f(dir.path() + "/sheet.html");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    EXPECT_TRUE(html.contains("sheet_images/plt1.png"));
    QImage const png(dir.path() + "/sheet_images/plt1.png");
    ASSERT_FALSE(png.isNull()) << QDir(dir.path()).entryList().join(" ").toStdString();
    // One pixel of difference is allowed for rounding between the size on screen and the size of
    // the picture.
    EXPECT_LE(qAbs(png.width() - shown.width()), 1);
    EXPECT_LE(qAbs(png.height() - shown.height()), 1);
    if (qEnvironmentVariableIsSet("KALIX_KEEP_SHOTS"))
        png.save(qEnvironmentVariable("KALIX_KEEP_SHOTS") + "/plot_sheet_html.png");
    // The canvas background of the fixture.
    EXPECT_EQ(png.pixelColor(png.width() / 2, 3), QColor("#2040e0"));
}

// Needs a real X server with GLX.
TEST(PlotInPlace3d, AClickOpensA3dPlotWhose2dToolsStayDisabled)
{
    // Must be set before the sheet is built and the plot opened. The value stays in the settings
    // after this test.
    QSettings().setValue("plot/enablegl", true);
    PlotSheet s(fixture("scenes_surfaces_3d.xpd"));
    ASSERT_TRUE(s.plot);
    s.click();
    ASSERT_EQ(s.edit->activePlot(), s.plot);
    EXPECT_EQ(s.lastMode(), 4);
    ASSERT_TRUE(s.plot->view3D());
    for (char const* name :
         {"exportPlotDocument", "editPlotCmdToClipboard", "viewPlotReset",
          "viewPlot3dFitToContents", "aboutOpenGL", "toolPlot3dSelect", "toolPlot3dRotate",
          "actionPlot3dRotateLeft", "actionPlot3dSpeedNormal"})
        EXPECT_TRUE(enabled(s.notebook, name)) << name;
    for (char const* name :
         {"toolPlot2dQuery", "toolPlot2dZoomIn", "toolPlot2dMove", "animationPlotStart"})
        EXPECT_FALSE(enabled(s.notebook, name)) << name;

    // A camera action is checked while it runs and stops at the second trigger.
    Command* left = s.notebook->command("actionPlot3dRotateLeft", "");
    left->trigger();
    // Refreshed after both triggers, since the check mark must follow the camera's motion and not
    // merely the click on the command.
    left->updateState();
    EXPECT_TRUE(left->isChecked());
    left->trigger();
    left->updateState();
    EXPECT_FALSE(left->isChecked());

    s.click();
    EXPECT_EQ(s.lastMode(), 1);
    EXPECT_FALSE(s.plot->view3D());
    EXPECT_FALSE(enabled(s.notebook, "aboutOpenGL"));
}

TEST(PlotInPlace, AStoredPlotShowsAndAChangeMadeInPlaceIsSavedWithTheNotebook)
{
    QTemporaryDir dir;
    QString const path = dir.path() + "/plots.kq";
    QString member;
    {
        PlotSheet s(fixture("plot2dview_polygon.xpd"));
        ASSERT_TRUE(s.plot);
        // Kept outside the block, because the name is needed to find the plot in the file after
        // this sheet and its notebook are gone.
        member = s.plot->memberName();
        ASSERT_TRUE(s.notebook->save(path));
    }
    // Reads the zip file anew at each call, so the three uses below compare the file on disk at
    // different moments and not a copy held in memory.
    auto storedPlot = [&] { return readZip(path)[member].data; };
    QByteArray const stored = storedPlot();
    ASSERT_TRUE(stored.contains("<Canvas")) << member.toStdString();

    // Opened again, the sheet shows the plot.
    EditorFixture again;
    // The same steps as in PlotSheet, but the sheet comes from the file: size, open, show, paint.
    // Only after painting does the plot have a place to click.
    again.window->resize(820, 620);
    again.edit->setGeometry(0, 0, 800, 600);
    ASSERT_TRUE(again.notebook->openDocument(path));
    again.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.window.get()));
    again.edit->viewport()->repaint();
    SheetDocument* sheet = again.edit->document();
    int const at = sheet->toPlainText().indexOf(QChar(Sheet::kObjectChar));
    ASSERT_GE(at, 0);
    QTextCursor c(sheet);
    c.setPosition(at + 1);
    auto* plot =
        dynamic_cast<PlotItem*>(sheet->plotItem(c.charFormat().intProperty(Sheet::ObjectId)));
    ASSERT_TRUE(plot);
    ASSERT_GT(plot->placed().width(), 100);
    QPoint const centre = plot->placed().center() - again.edit->contentsOrigin();
    // One pixel at the centre, grabbed before the click, so it shows the closed plot as the sheet
    // draws it. The red polygon covers that point.
    QImage const shown = again.edit->viewport()->grab(QRect(centre, QSize(1, 1))).toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));

    // Changed in place: the file stays as it was until the notebook is saved.
    QTest::mouseClick(again.edit->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_EQ(again.edit->activePlot(), plot);
    PlotDom::PlotDocument* doc = plot->document();
    doc->newUndoTask();
    // Changes the plot's document directly, in place of a user's edit in the open view.
    doc->documentElement()->setAttribute(PlotDom::tok_Width, Mut::DoubleVariant(100.0));
    doc->newUndoTask();
    // The plot is closed before the notebook is asked whether it is modified, so a change made in
    // place must outlast its view.
    again.edit->deaktivateInlineObject();
    EXPECT_TRUE(again.notebook->isModified());
    // Neither the edit nor the closing may write to the notebook file; only the save below does.
    EXPECT_EQ(storedPlot(), stored);
    ASSERT_TRUE(again.notebook->save(path));
    QByteArray const saved = storedPlot();
    EXPECT_TRUE(saved.contains("Width=\"100\"")) << saved.left(200).constData();
    // The first stored version did not have this width, so the match above comes from the edit and
    // not from the fixture.
    EXPECT_FALSE(stored.contains("Width=\"100\""));
}

// The plot under a click: its object character must stand at the cursor or
// just before it, and the point inside the place where it was drawn.
TEST(PlotInPlace, ThePlotUnderAPointNeedsItsCharacterAtTheCursor)
{
    PlotSheet s(fixture("plot2dview_polygon.xpd"));
    ASSERT_TRUE(s.plot);
    SheetDocument* sheet = s.edit->document();
    int const at = sheet->toPlainText().indexOf(QChar(Sheet::kObjectChar));
    QRect const place = s.plot->placed();
    // With "A plot: " in front, at is 8. Positions 8 and 9 find the plot and both report 8; 10, 7
    // and 0 find none although the point is right. The last two cases have a good position and a
    // point outside.
    struct Case {
        int position;
        QPoint point;
        int charPosition;  // -1: no plot
    } const cases[] = {
        {at, place.center(), at},
        {at + 1, place.center(), at},
        {at + 2, place.center(), -1},
        {at - 1, place.center(), -1},
        {0, place.center(), -1},
        {at, place.topLeft(), -1},  // the border is outside
        {at, place.bottomRight() + QPoint(5, 5), -1},
    };
    for (Case const& c : cases) {
        // Starts at a value that no case expects, so the call has to write -1 itself when it finds
        // nothing.
        int found = 99;
        InlineObjectItem* item = sheet->plotItemAt(c.position, c.point, &found);
        EXPECT_EQ(found, c.charPosition) << c.position;
        EXPECT_EQ(item, c.charPosition < 0 ? nullptr : s.plot) << c.position;
    }
}
