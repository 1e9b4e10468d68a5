// The notebook front end with the real kernel: the application made as the
// program's main makes it, in a fresh home, its new notebook window, an input
// typed and evaluated with Return, the notebook saved and opened again.
#include "../kxnotebook/sheetedit_test.h"
#include "LUMO/property/ploteditpane.h"
#include "LUMO/view/plot2dview.h"
#include "LUMO/view/plotitem.h"
#include "render2d/render2d_canvas.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_scene.h"
#include "LUMO/property/plotobjectsview.h"
#include "LUMO/property/plotpropertiesview.h"
#include "dialogs/aboutbox.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "plot/plot_document.h"
#include "plot/plot_tokens.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetcalculations.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetdocumentmath.h"
#include "shell/application.h"
#include "uicore/command.h"
#include "uicore/completepopup.h"
#include "shell/notebookwindow.h"
#include "shell/commandpane.h"
#include "shell/sidebar.h"

#include "notebook_app_run.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFrame>
#include <QTimer>
#include <QToolBar>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr int kKernelTimeoutMs = 60000;

// Message boxes that opened during the run, closed at once so that nothing
// waits on a modal dialog.
QStringList gBoxes;

std::string str(QString const& s)
{
    return s.toStdString();
}

// One line per calculation: its input, " => ", then its outputs, a formula
// as "[formula X]" with X the numbers it holds, a text piece as the text and
// its output type in brackets.
QStringList describe(SheetEdit* edit)
{
    auto* sheet = static_cast<SheetDocument*>(edit->document());
    QStringList lines;
    for (QTextFrame* frame : sheet->rootFrame()->childFrames()) {
        if (!Sheet::isCalculation(frame))
            continue;
        QTextBlock const input = sheet->findBlock(frame->firstPosition());
        QString line = input.text() + " =>";
        QTextBlock const output = input.next();
        if (output.isValid() && output.position() <= frame->lastPosition()) {
            for (auto it = output.begin(); !it.atEnd(); ++it) {
                QTextFragment const fragment = it.fragment();
                QTextCharFormat const format = fragment.charFormat();
                QString const text = fragment.text();
                if (text.contains(QChar(Sheet::kObjectChar))) {
                    line += " " + describeObject(sheet, format.intProperty(Sheet::ObjectId));
                } else if (!text.trimmed().isEmpty()) {
                    line += " " + text.trimmed() + " (" +
                            format.stringProperty(Sheet::OutputType) + ")";
                }
            }
        }
        lines << line;
    }
    return lines;
}

// True once the notebook is idle again, its sheet open to edits and no
// typed key waiting, with that many calculations when given. The events
// are handled as the program's loop handles them, without a pause after
// each: a kernel that prints much drops a reader that keeps it waiting.
bool waitIdle(Notebook* notebook, int calculations = -1)
{
    SheetEdit* edit = notebook->edit();
    auto done = [&] {
        int n = 0;
        for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
            n += Sheet::isCalculation(frame) ? 1 : 0;
        return notebook->evalState() == Notebook::EvalIdle && !edit->isReadOnly() &&
               edit->heldKeyCount() == 0 && (calculations < 0 || n == calculations);
    };
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kKernelTimeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Types the input into the calculation at the cursor and presses Return;
// true once the kernel has answered and the notebook is idle again.
bool evaluate(Notebook* notebook, QString const& input, int calculations)
{
    SheetEdit* edit = notebook->edit();
    QTest::keyClicks(edit, input);
    QTest::keyClick(edit, Qt::Key_Return);
    return waitIdle(notebook, calculations);
}

// A new notebook window, shown and active, the keys going to its sheet;
// null when it does not show.
NotebookWindow* newWindow()
{
    NotebookWindow* window = NotebookWindow::newNotebookFrame();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    // Window keys reach the active window only.
    static_cast<QWidget*>(window)->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    window->notebook()->edit()->setFocus();
    return window;
}

// Types the input into the calculation at the cursor, presses Return and
// lets it run for ms; true when it still runs then.
bool startRunning(Notebook* notebook, QString const& input, int ms)
{
    QTest::keyClicks(notebook->edit(), input);
    QTest::keyClick(notebook->edit(), Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return notebook->evalState() != Notebook::EvalIdle; }, kKernelTimeoutMs))
        return false;
    QTest::qWait(ms);
    return notebook->evalState() != Notebook::EvalIdle;
}

// Closes the window without saving; true once only frames are left.
bool closeWindow(NotebookWindow* window, int frames)
{
    window->notebook()->setModified(false);
    window->close();
    return QTest::qWaitFor([&] { return NotebookWindow::numFrames() == frames; }, 10000);
}

// A new notebook window of the test's own, closed again without saving at
// the end.
class NewNotebookWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        frames = NotebookWindow::numFrames();
        window = newWindow();
        ASSERT_NE(window, nullptr);
        notebook = window->notebook();
        edit = notebook->edit();
    }
    void TearDown() override
    {
        if (window) {
            EXPECT_TRUE(closeWindow(window, frames));
        }
    }

    // The calculations as described, for failure messages.
    std::string shown() const { return str(describe(edit).join(" | ")); }

    int frames = 0;
    NotebookWindow* window = nullptr;
    Notebook* notebook = nullptr;
    SheetEdit* edit = nullptr;
};

// Help > About: the OpenGL page reports the display's GLX set-up.
TEST(NotebookWindowAbout, OpenGLPageListsTheDisplay)
{
    ASSERT_EQ(theApp()->windowListSize(), 1);
    NotebookWindow* window = theApp()->windowAt(0);
    Command* about = window->command("aboutBox", "");
    ASSERT_NE(about, nullptr);
    QString page;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (auto* tabs = box->findChild<QTabWidget*>())
            if (auto* openGL = qobject_cast<QTextBrowser*>(tabs->widget(2)))
                page = openGL->toPlainText();
        box->accept();
    });
    look.start(50);
    about->trigger();
    look.stop();
    EXPECT_TRUE(page.contains("\nname of display: ")) << str(page.left(300));
    EXPECT_TRUE(page.contains("\ndirect rendering: ")) << str(page.left(300));
}

TEST(NotebookWithKernel, OnePlusOneShowsTwoAndSurvivesSaveAndOpen)
{
    // No setting is written: the defaults find the kernel, its library and
    // its modules that the build staged in the installation tree.
    {
        QSettings settings;
        for (char const* key : {"kernel/kernel", "kernel/lib", "kernel/modules"})
            ASSERT_FALSE(settings.contains(key)) << key;
        QString const stage = QStringLiteral(KALIX_STAGE_DIR);
        QFileInfo const kernel(theApp()->kernelExePath(false));
        EXPECT_EQ(kernel.absoluteFilePath(), QFileInfo(stage + "/linux/bin/kalix").absoluteFilePath());
        EXPECT_TRUE(kernel.isFile() && kernel.isExecutable()) << str(kernel.filePath());
        EXPECT_TRUE(QFileInfo::exists(theApp()->kernelLibPath(false) + "/sysinit.kx"));
        EXPECT_TRUE(QFileInfo::exists(theApp()->kernelModulesPath(false) + "/numlink.mdm"));
    }
    // Start-up registered the math fonts that formulas are drawn in.
    QStringList const families = QFontDatabase().families();
    EXPECT_TRUE(families.contains("QV Math Ext") && families.contains("QV Math Open Face"));
    // The application made its new notebook window as it does at start-up.
    ASSERT_EQ(theApp()->windowListSize(), 1);
    NotebookWindow* window = theApp()->windowAt(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Notebook* notebook = window->notebook();
    ASSERT_NE(notebook, nullptr);
    SheetEdit* edit = notebook->edit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // A new notebook holds one empty calculation with the cursor in it.
    ASSERT_EQ(describe(edit), QStringList{" =>"});
    ASSERT_NE(SheetEdit::calculation(edit->textCursor()), nullptr);

    // Typeset output is on: the result is a formula. The first Return starts
    // the kernel; the last calculation gets a new empty one after it.
    ASSERT_TRUE(notebook->typesetOutput());
    ASSERT_TRUE(evaluate(notebook, "1+1", 2)) << str(describe(edit).join(" | ")) << " "
                                              << str(gBoxes.join(" | "));
    EXPECT_TRUE(notebook->hasKernel());
    EXPECT_EQ(describe(edit), (QStringList{"1+1 => [formula 2]", " =>"}))
        << str(gBoxes.join(" | "));

    // Typeset output off through the window's command, confirmed by the
    // kernel: the result is text.
    Command* typeset = window->command("typesetMathOutput", "");
    ASSERT_NE(typeset, nullptr);
    typeset->updateState();
    ASSERT_TRUE(typeset->isEnabled());
    EXPECT_TRUE(typeset->isChecked());
    typeset->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notebook->typesetOutput(); }, kKernelTimeoutMs));
    ASSERT_TRUE(evaluate(notebook, "1+1", 3));
    QStringList const shown{"1+1 => [formula 2]", "1+1 => 2 (_res)", " =>"};
    EXPECT_EQ(describe(edit), shown) << str(gBoxes.join(" | "));

    QString const path = QDir::homePath() + "/onePlusOne.kq";
    ASSERT_TRUE(notebook->save(path));
    EXPECT_FALSE(edit->isModified());

    NotebookWindow* reopened = NotebookWindow::openNotebookFrame(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened, window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reopened));
    EXPECT_EQ(describe(reopened->notebook()->edit()), shown);
    EXPECT_FALSE(reopened->notebook()->hasKernel()); // opening starts no kernel

    // Thousands of quick prints all arrive, in order, and the window keeps
    // up with them.
    ASSERT_TRUE(evaluate(notebook, "print(i) $ i=1..3000", 4));
    {
        auto* sheet = static_cast<SheetDocument*>(edit->document());
        QTextFrame* calc = sheet->rootFrame()->childFrames().at(2);
        QTextBlock const output = sheet->findBlock(calc->firstPosition()).next();
        QStringList numbers;
        for (QString const& line : output.text().split(QChar(0x2028)))
            if (!line.trimmed().isEmpty())
                numbers << line.trimmed();
        ASSERT_EQ(numbers.size(), 3000);
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ(numbers[i], QString::number(i + 1)) << i;
    }
    notebook->setModified(false);

    window->close();
    reopened->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return NotebookWindow::numFrames() == 0; }, 10000));
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

TEST(NotebookWithKernel, TheStopKeyEndsAnEndlessLoopAndTheKernelStaysUsable)
{
    // The kernel is the staged one the default settings name.
    int const frames = NotebookWindow::numFrames();
    NotebookWindow* window = NotebookWindow::newNotebookFrame();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Notebook* notebook = window->notebook();
    SheetEdit* edit = notebook->edit();
    edit->setFocus();
    ASSERT_TRUE(evaluate(notebook, "1+1", 2)) << str(gBoxes.join(" | "));

    QTest::keyClicks(edit, "while TRUE do end_while");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notebook->evalState() != Notebook::EvalIdle; }, kKernelTimeoutMs));
    QTest::qWait(300); // the loop runs
    ASSERT_NE(notebook->evalState(), Notebook::EvalIdle);
    // The key the Evaluation menu shows for Stop, typed into the window.
    QString const stopText = window->command("stopEvaluation", "")->text();
    ASSERT_TRUE(stopText.endsWith("\tCtrl+.")) << str(stopText);
    // Window keys reach the active window only.
    static_cast<QWidget*>(window)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(edit, Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitIdle(notebook))
        << str(describe(edit).join(" | "));
    EXPECT_TRUE(notebook->hasKernel());
    // The same kernel answers the next input.
    int const calculations = describe(edit).size();
    edit->setTextCursor(edit->document()->rootFrame()->childFrames().last()->firstCursorPosition());
    ASSERT_NE(SheetEdit::calculation(edit->textCursor()), nullptr) << str(describe(edit).join(" | "));
    ASSERT_TRUE(evaluate(notebook, "2+3", calculations + 1)) << str(describe(edit).join(" | "));
    EXPECT_EQ(describe(edit).at(calculations - 1), "2+3 => [formula 5]") << str(describe(edit).join(" | "));
    // The stop key while nothing runs stops nothing later.
    QTest::keyClick(edit, Qt::Key_Period, Qt::ControlModifier);
    QTest::qWait(300);
    ASSERT_TRUE(evaluate(notebook, "3+4", calculations + 2)) << str(describe(edit).join(" | "));
    EXPECT_EQ(describe(edit).at(calculations), "3+4 => [formula 7]") << str(describe(edit).join(" | "));
    notebook->setModified(false);
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return NotebookWindow::numFrames() == frames; }, 10000));
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// The kernel's text of each formula in the output of calculation i.
QString outputText(SheetEdit* edit, int i)
{
    SheetDocument* sheet = edit->document();
    QList<QTextFrame*> calculations;
    for (QTextFrame* frame : sheet->rootFrame()->childFrames())
        if (Sheet::isCalculation(frame))
            calculations << frame;
    if (i >= calculations.size())
        return QStringLiteral("?");
    QTextBlock const output = sheet->findBlock(calculations.at(i)->firstPosition()).next();
    QString text;
    for (auto it = output.begin(); !it.atEnd(); ++it)
        text += SheetDocument::formulaText(it.fragment().charFormat(), &sheet->mathScene());
    return text;
}

// A typeset result copied and pasted into a new input evaluates to itself:
// the clipboard carries its text in the language beside the formula.
TEST_F(NewNotebookWindow, ACopiedResultPastedIntoAnInputEvaluatesToItself)
{
    ASSERT_TRUE(notebook->typesetOutput());
    int n = 1;
    for (QString const input : {"x^2/(y+1)", "int(f(x), x = 0..1)", "matrix([[1, 2], [3, 4]])"}) {
        ASSERT_TRUE(evaluate(notebook, input, ++n)) << shown();
        QString const result = outputText(edit, n - 2);
        ASSERT_FALSE(result.isEmpty()) << shown();
        // Select the output formula and copy it.
        QTextFrame* calc = edit->document()->rootFrame()->childFrames().at(n - 2);
        QTextBlock const output = edit->document()->findBlock(calc->firstPosition()).next();
        QTextCursor select(output);
        select.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        edit->setTextCursor(select);
        edit->copy();
        QString const plain = QApplication::clipboard()->text();
        EXPECT_EQ(str(plain.trimmed()), str(result));
        // Into the new input, and evaluated.
        edit->setTextCursor(edit->document()->rootFrame()->childFrames().last()->firstCursorPosition());
        edit->paste();
        QTest::keyClick(edit, Qt::Key_Return);
        ++n;
        ASSERT_TRUE(waitIdle(notebook, n)) << shown();
        EXPECT_EQ(str(outputText(edit, n - 2)), str(result)) << shown();
    }
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// Stop ends a long computation inside a built-in at once; what the kernel
// still sends for it is a result or nothing, never text in the error
// style, and the kernel answers the next input.
TEST_F(NewNotebookWindow, StopEndsABuiltInAndTheKernelStaysUsable)
{
    ASSERT_TRUE(evaluate(notebook, "1+1", 2)) << str(gBoxes.join(" | "));
    ASSERT_TRUE(startRunning(notebook, "ifactor(2^251-1)", 500)); // inside the factoring
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(edit, Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitIdle(notebook));
    qint64 const stopped = clock.elapsed();
    std::cout << "stopped after " << stopped << " ms\n";
    // A second, with room for a loaded machine; the factoring takes 20 s.
    EXPECT_LT(stopped, 3000) << shown();
    // The stopped calculation shows no late result as text: a result is a
    // formula, else it has none.
    EXPECT_FALSE(describe(edit).at(1).contains("(_res)")) << shown();
    int const calculations = describe(edit).size();
    edit->setTextCursor(edit->document()->rootFrame()->childFrames().last()->firstCursorPosition());
    ASSERT_TRUE(evaluate(notebook, "1+1", calculations + 1)) << shown();
    EXPECT_EQ(describe(edit).at(calculations - 1), "1+1 => [formula 2]") << shown();
}

// After each evaluation the new input is wholly in view, with its frame.
TEST_F(NewNotebookWindow, TheNewInputIsShownWhole)
{
    // Evaluations fill the window; each new input is shown whole.
    for (int i = 0; i < 13; ++i) {
        ASSERT_TRUE(evaluate(notebook, QStringLiteral("[k $ k = 1..%1]").arg(i + 3), 2 + i));
        QTextFrame* calc = SheetEdit::calculation(edit->textCursor());
        ASSERT_NE(calc, nullptr) << i;
        QRectF const shown = edit->document()->documentLayout()->frameBoundingRect(calc).translated(
            0, -edit->verticalScrollBar()->value());
        EXPECT_GE(shown.top(), 0) << i;
        EXPECT_LT(shown.bottom(), edit->viewport()->height()) << i;
    }
}

// Ctrl+Space completes the word before the cursor from the kernel's own
// names: one match is appended, several are offered in a pop-up.
TEST_F(NewNotebookWindow, CtrlSpaceCompletesTheWordFromTheKernelsNames)
{
    auto input = [&] { return str(edit->textCursor().block().text()); };
    QTest::keyClicks(edit, "ifac");
    QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input() == "ifactor"; }, kKernelTimeoutMs)) << input();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notebook->evalState() == Notebook::EvalIdle; }, kKernelTimeoutMs));
    ASSERT_TRUE(evaluate(notebook, "(12)", 2)) << shown();
    EXPECT_TRUE(describe(edit).at(0).startsWith("ifactor(12) => [formula")) << shown();
    // Several names: the pop-up offers them in order; Down and Return take
    // the second in place of the word.
    QTest::keyClicks(edit, "sin");
    QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
    CompletePopUp* popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            popup = window->findChild<CompletePopUp*>();
            return popup && popup->isVisible();
        },
        kKernelTimeoutMs));
    auto* list = popup->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    QStringList offered;
    for (int i = 0; i < list->count(); ++i)
        offered << list->item(i)->text();
    EXPECT_EQ(str(offered.join(',')), "sin,sinh");
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return input() == "sinh"; }, 5000)) << input();
    // Nothing to complete leaves the word as it is.
    QTest::keyClicks(edit, "+zzqq");
    QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(waitIdle(notebook));
    EXPECT_EQ(input(), "sinh+zzqq");
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// The visible tool bars of the window, by label.
QStringList shownToolBars(NotebookWindow* window)
{
    QStringList shown;
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->isVisible())
            shown << bar->windowTitle();
    shown.sort();
    return shown;
}

void keepShot(QWidget* window, char const* name)
{
    QByteArray const dir = qgetenv("KALIX_KEEP_SHOTS");
    if (!dir.isEmpty())
        window->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}

// The plot of the first object in the sheet.
PlotItem* firstPlot(SheetEdit* edit)
{
    SheetDocument* sheet = edit->document();
    int const at = sheet->toPlainText().indexOf(QChar(Sheet::kObjectChar));
    if (at < 0)
        return nullptr;
    QTextCursor c(sheet);
    c.setPosition(at + 1);
    return dynamic_cast<PlotItem*>(sheet->plotItem(c.charFormat().intProperty(Sheet::ObjectId)));
}

// A plot typed into the sheet is drawn there; a click opens it in place with
// the plot tool bars, the kernel recalculates it into its own member, and the
// next click brings the text tool bars back.
TEST(NotebookWithKernel, ATypedPlotShowsInTheSheetAndOpensInPlace)
{
    NotebookWindow* window = NotebookWindow::newNotebookFrame();
    ASSERT_NE(window, nullptr);
    window->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Notebook* notebook = window->notebook();
    SheetEdit* edit = notebook->edit();
    edit->setFocus();
    QStringList const textBars = shownToolBars(window);
    EXPECT_TRUE(textBars.contains("Text")) << str(textBars.join(","));
    EXPECT_FALSE(textBars.contains("2D Tools"));

    ASSERT_TRUE(evaluate(notebook, "plot(plot::Function2d(sin(x), x = 0..PI))", 2))
        << str(describe(edit).join(" | ")) << str(gBoxes.join(" | "));
    EXPECT_EQ(describe(edit).first(), "plot(plot::Function2d(sin(x), x = 0..PI)) => [object]");
    PlotItem* plot = firstPlot(edit);
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return plot->placed().width() > 50; }, 10000));
    QString const member = plot->memberName();

    // The sheet shows the curve: dark pixels inside the plot's place.
    QRect const place = plot->placed().translated(-edit->contentsOrigin());
    QImage const shown = edit->viewport()->grab(place).toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);
    keepShot(window, "plot_in_sheet.png");

    // A click opens it in place: the window shows the 2D plot tool bars.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->activePlot() == plot; }, 5000));
    EXPECT_EQ(window->uiMode(), 2);
    QStringList const plotBars = shownToolBars(window);
    EXPECT_TRUE(plotBars.contains("2D Tools")) << str(plotBars.join(","));
    EXPECT_TRUE(plotBars.contains("Plot"));
    EXPECT_FALSE(plotBars.contains("Text"));
    EXPECT_FALSE(plotBars.contains("3D Tools"));
    Command* zoom = window->command("toolPlot2dZoomIn", "");
    zoom->updateState();
    EXPECT_TRUE(zoom->isEnabled());
    QTest::qWait(100);
    keepShot(window, "plot_in_place.png");

    // A changed plot goes back to the kernel; its file replaces the plot's
    // own member, and no calculation gets a new output.
    QStringList const before = describe(edit);
    Command* recalc = window->command("viewPlotRecalculate", "");
    PlotDom::PlotDocument* doc = plot->document();
    doc->newUndoTask();
    doc->documentElement()->setAttribute(PlotDom::tok_Consistent, Mut::BoolVariant(false));
    doc->newUndoTask();
    recalc->updateState();
    ASSERT_TRUE(recalc->isEnabled());
    // A mark in the member that only the kernel's new file lacks.
    QString const memberFile = notebook->archive()->scrapDir().absoluteFilePath(member);
    {
        QFile f(memberFile);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("<!-- before -->\n");
    }
    recalc->trigger();
    ASSERT_TRUE(waitIdle(notebook));
    {
        QFile f(memberFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray const bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("<!-- before -->"));
        EXPECT_TRUE(bytes.contains("Function2d")) << bytes.left(300).constData();
    }
    EXPECT_EQ(describe(edit), before) << str(gBoxes.join(" | "));
    EXPECT_EQ(plot->memberName(), member);
    EXPECT_EQ(edit->activePlot(), plot);
    ASSERT_TRUE(plot->view2D());
    EXPECT_TRUE(plot->document()->documentElement());

    // The next click only closes it.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    EXPECT_EQ(edit->activePlotItem(), nullptr);
    EXPECT_EQ(window->uiMode(), 1);
    EXPECT_EQ(shownToolBars(window), textBars);
    zoom->updateState();
    EXPECT_FALSE(zoom->isEnabled());
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
    notebook->setModified(false);
    window->close();
}

// The first row of model shown as title, depth first; with leaf set only a
// row without rows below it.
QModelIndex findRow(QAbstractItemModel const* model, QString const& title, bool leaf,
                    QModelIndex const& parent = QModelIndex())
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        QModelIndex const i = model->index(r, 0, parent);
        if (i.data().toString() == title && (!leaf || model->rowCount(i) == 0))
            return i;
        QModelIndex const inner = findRow(model, title, leaf, i);
        if (inner.isValid())
            return inner;
    }
    return QModelIndex();
}

// What a plot file holds of its objects, one line each: the type, the XMesh
// attribute when set, and the number of points of each line of its image,
// as "Function2d XMesh=7 lines=7".
QStringList plotObjects(QString const& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {"unreadable " + path};
    QStringList objects;
    QXmlStreamReader xml(&f);
    QString object;
    QStringList lines;
    int points = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        QStringRef const name = xml.name();
        if (xml.isStartElement()) {
            if (name == "Obj2d") {
                object = xml.attributes().value("Type").toString();
                if (xml.attributes().hasAttribute("XMesh"))
                    object += " XMesh=" + xml.attributes().value("XMesh").toString();
                lines.clear();
            } else if (name == "Poly2d") {
                points = 0;
            } else if (name == "P2") {
                ++points;
            }
        } else if (xml.isEndElement()) {
            if (name == "Poly2d")
                lines << QString::number(points);
            else if (name == "Obj2d")
                objects << object + " lines=" + lines.join(',');
        }
    }
    if (xml.hasError())
        objects << "error " + xml.errorString();
    return objects;
}

// A notebook window, active so that keys reach its focus widget, with a
// plot of input evaluated in its sheet; ok tells whether all went well.
struct PlotInSheet {
    explicit PlotInSheet(QString const& input)
    {
        window = NotebookWindow::newNotebookFrame();
        if (!window)
            return;
        window->resize(1200, 800);
        if (!QTest::qWaitForWindowExposed(window))
            return;
        static_cast<QWidget*>(window)->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return;
        notebook = window->notebook();
        edit = notebook->edit();
        edit->setFocus();
        if (!evaluate(notebook, input, 2))
            return;
        plot = firstPlot(edit);
        ok = plot && QTest::qWaitFor([&] { return plot->placed().width() > 50; }, 10000);
        if (ok)
            memberFile = notebook->archive()->scrapDir().absoluteFilePath(plot->memberName());
    }
    // The plot's place in the sheet's viewport.
    QRect place() const { return plot->placed().translated(-edit->contentsOrigin()); }
    // A click opens the plot in place; the side bar's plot pane once the bar
    // shows, else null.
    PlotEditPane* openInPlace()
    {
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, place().center());
        if (!QTest::qWaitFor([&] { return edit->activePlot() == plot; }, 5000))
            return nullptr;
        SideBar* bar = window->sideBar();
        if (!QTest::qWaitFor([&] { return bar->isVisible(); }, 5000))
            return nullptr;
        return qobject_cast<PlotEditPane*>(bar->pane(SideBar::kPlotEditPaneName));
    }
    NotebookWindow* window = nullptr;
    Notebook* notebook = nullptr;
    SheetEdit* edit = nullptr;
    PlotItem* plot = nullptr;
    QString memberFile;
    bool ok = false;
};

// Down keys from the grid's first row until row is current; false when it
// is not reached.
bool walkGridTo(PlotPropertiesView* grid, QModelIndex const& row)
{
    grid->setFocus();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(0, 0)).center());
    for (int i = 0; i < 200 && grid->currentIndex().sibling(grid->currentIndex().row(), 0) != row; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    return grid->currentIndex().sibling(grid->currentIndex().row(), 0) == row;
}

// Down keys through the expanded grid to the leaf row titled name, whose value
// must read before; text typed into the Editor that opens there, then Return,
// becomes the value.
template <class Editor>
::testing::AssertionResult typeIntoGrid(PlotPropertiesView* grid, QString const& name,
                                        QString const& before, QString const& text)
{
    grid->expandAll();
    QModelIndex const row = findRow(grid->model(), name, true);
    if (!row.isValid())
        return ::testing::AssertionFailure() << "no row " << str(name);
    QModelIndex const value = row.sibling(row.row(), 1);
    if (value.data().toString() != before)
        return ::testing::AssertionFailure() << str(name) << " was " << str(value.data().toString());
    if (!walkGridTo(grid, row))
        return ::testing::AssertionFailure() << "the keys did not reach " << str(name);
    auto* editor = qobject_cast<Editor*>(QApplication::focusWidget());
    if (!editor)
        return ::testing::AssertionFailure() << "no editor of the row's kind on " << str(name);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return value.data().toString() == text; }, 5000))
        return ::testing::AssertionFailure() << str(name) << " is " << str(value.data().toString());
    return ::testing::AssertionSuccess();
}

// A click on the row of the object shown as name in the side bar's object
// browser; false unless the property grid then shows the document's
// selected element.
bool chooseInBrowser(PlotEditPane* pane, PlotDom::PlotDocument* doc, QString const& name)
{
    PlotObjectsView* tree = pane->objectsView();
    QModelIndex const row = findRow(tree->model(), name, false);
    if (!row.isValid())
        return false;
    tree->scrollTo(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(row).center());
    PlotPropertiesModel* properties = pane->propertiesModel();
    return QTest::qWaitFor([&] { return properties->element() && properties->element() == doc->selectedElement(); },
                           5000);
}

// The user's way to a finer or coarser curve: the plot typed into the sheet
// opens in place with a click, its function is chosen in the side bar's
// object browser, its mesh typed into the property grid, and the kernel
// recalculates the plot into its member.
TEST(NotebookWithKernel, AMeshTypedIntoThePropertyGridIsRecalculatedByTheKernel)
{
    QString const input = "plot(plot::Function2d(sin(x), x = 0..PI), plot::Point2d([1, 1/2]))";
    PlotInSheet in(input);
    ASSERT_TRUE(in.ok) << str(gBoxes.join(" | "));
    NotebookWindow* window = in.window;
    SheetEdit* edit = in.edit;
    PlotItem* plot = in.plot;
    QStringList const before = describe(edit);
    EXPECT_EQ(before.first(), input + " => [object]");
    EXPECT_EQ(str(plotObjects(in.memberFile).join(" | ")), "Function2d lines=121 | Point2d lines=");
    keepShot(window, "mesh_typed.png");

    // A click opens it in place, and the side bar shows its objects.
    PlotEditPane* pane = in.openInPlace();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(window->sideBar()->currenPaneName(), SideBar::kPlotEditPaneName);
    ASSERT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->objectsModel()->document(), plot->document());
    // The kernel's plot is up to date: there is nothing to recalculate.
    Command* recalc = window->command("viewPlotRecalculate", "");
    recalc->updateState();
    EXPECT_FALSE(recalc->isEnabled());

    // A click on the function's row in the tree shows its properties.
    PlotObjectsView* tree = pane->objectsView();
    ASSERT_TRUE(chooseInBrowser(pane, plot->document(), "sin(x)"));
    PlotPropertiesModel* properties = pane->propertiesModel();
    EXPECT_EQ(PlotObjectsModel::nodeDisplayName(properties->element()), "sin(x)");

    // Down keys from the grid's first row reach the mesh; its editor opens
    // there, takes 7 and Return.
    // 121: the mesh the kernel sampled with.
    ASSERT_TRUE(typeIntoGrid<QSpinBox>(pane->propertiesView(), "XMesh", "121", "7"));
    keepShot(window, "mesh_edited.png");

    // The plot waits for the kernel.
    EXPECT_TRUE(plot->canRecalculate());
    recalc->updateState();
    ASSERT_TRUE(recalc->isEnabled());
    recalc->trigger();
    ASSERT_TRUE(waitIdle(in.notebook));
    EXPECT_EQ(str(plotObjects(in.memberFile).join(" | ")), "Function2d XMesh=7 lines=7 | Point2d lines=");
    EXPECT_EQ(describe(edit), before) << str(gBoxes.join(" | "));
    EXPECT_EQ(edit->activePlot(), plot);
    EXPECT_FALSE(plot->canRecalculate());
    recalc->updateState();
    EXPECT_FALSE(recalc->isEnabled());
    QTest::qWait(100);
    keepShot(window, "mesh_recalculated.png");

    // The browser keeps its place: the function's row is current again, the
    // tree as expanded as before, and the grid shows the kernel's new mesh.
    EXPECT_EQ(pane->objectsModel()->document(), plot->document());
    QModelIndex const current = tree->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(str(current.data().toString()), "sin(x)");
    EXPECT_TRUE(tree->selectionModel()->isSelected(current));
    EXPECT_TRUE(tree->isExpanded(current.parent()));
    ASSERT_TRUE(properties->element());
    EXPECT_EQ(properties->element(), plot->document()->selectedElement());
    EXPECT_EQ(PlotObjectsModel::nodeDisplayName(properties->element()), "sin(x)");
    QModelIndex const newMesh = findRow(properties, "XMesh", true);
    ASSERT_TRUE(newMesh.isValid());
    EXPECT_EQ(str(newMesh.sibling(newMesh.row(), 1).data().toString()), "7");

    // Closed in place first: a plot open while the window closes marks the
    // notebook changed again, and the question to save it would reach the
    // next test.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, in.place().center());
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
    in.notebook->setModified(false);
    window->close();
}

// The x of the first and last point of the first line of the file's first
// 2D object; NaN when there is none.
std::pair<double, double> firstLineXRange(QString const& path)
{
    QFile f(path);
    std::pair<double, double> r{NAN, NAN};
    if (!f.open(QIODevice::ReadOnly))
        return r;
    QXmlStreamReader xml(&f);
    bool inLine = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == "Poly2d") {
            inLine = true;
        } else if (xml.isEndElement() && xml.name() == "Poly2d") {
            return r;
        } else if (inLine && xml.isStartElement() && xml.name() == "P2") {
            double const x = xml.readElementText().simplified().section(' ', 0, 0).toDouble();
            if (std::isnan(r.first))
                r.first = x;
            r.second = x;
        }
    }
    return r;
}

// A function's range typed into the property grid: the edit sticks as one
// undo step, the plot asks for recalculation, and the kernel samples the
// new range.
TEST(NotebookWithKernel, ARangeTypedIntoThePropertyGridIsRecalculatedByTheKernel)
{
    PlotInSheet in("plot(plot::Function2d(sin(x), x = 0..PI))");
    ASSERT_TRUE(in.ok) << str(gBoxes.join(" | "));
    NotebookWindow* window = in.window;
    SheetEdit* edit = in.edit;
    PlotItem* plot = in.plot;
    std::pair<double, double> range = firstLineXRange(in.memberFile);
    EXPECT_NEAR(range.first, 0, 1e-9);
    EXPECT_NEAR(range.second, M_PI, 1e-6);

    PlotEditPane* pane = in.openInPlace();
    ASSERT_NE(pane, nullptr);
    Command* recalc = window->command("viewPlotRecalculate", "");
    recalc->updateState();
    EXPECT_FALSE(recalc->isEnabled());

    ASSERT_TRUE(chooseInBrowser(pane, plot->document(), "sin(x)"));
    PlotPropertiesModel* properties = pane->propertiesModel();
    PlotDom::PlotDocument* doc = plot->document();
    doc->clearUndoStack();

    // Down keys from the grid's first row reach XMin; its editor takes an
    // expression only the kernel can evaluate, and Return.
    ASSERT_TRUE(typeIntoGrid<QLineEdit>(pane->propertiesView(), "XMin", "0", "PI/4"));
    keepShot(window, "range_edited.png");

    // The function element holds the new range, as one step to undo, and
    // the plot waits for the kernel.
    auto optText = [&](MDom::Node* object, Mut::Token opt) {
        for (MDom::Node* n = object->firstChild(); n; n = n->nextSibling()) {
            auto* e = n->asElement();
            if (!e || n->nodeName() != PlotDom::tok_Expr || !e->hasAttribute(PlotDom::tok_Opt))
                continue;
            Mut::Variant const v = e->getAttribute(PlotDom::tok_Opt);
            auto const* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
            MDom::Text* text = n->firstChild() ? n->firstChild()->asText() : nullptr;
            if (t && t->val() == opt && text)
                return QString::fromUtf8(text->data());
        }
        return QString("<none>");
    };
    MDom::Element* object = properties->element();
    EXPECT_EQ(str(optText(object, PlotDom::tok_XMin)), "PI/4");
    EXPECT_TRUE(doc->canUndo());
    EXPECT_TRUE(plot->canRecalculate());
    recalc->updateState();
    ASSERT_TRUE(recalc->isEnabled());
    recalc->trigger();
    ASSERT_TRUE(waitIdle(in.notebook));
    range = firstLineXRange(in.memberFile);
    EXPECT_NEAR(range.first, M_PI / 4, 1e-9);
    EXPECT_NEAR(range.second, M_PI, 1e-6);
    EXPECT_FALSE(plot->canRecalculate());
    QTest::qWait(100);
    keepShot(window, "range_recalculated.png");
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, in.place().center());
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
    in.notebook->setModified(false);
    window->close();
}

// The calculations of the sheet, in order.
QList<QTextFrame*> calculations(SheetEdit* edit)
{
    QList<QTextFrame*> found;
    for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
        if (Sheet::isCalculation(frame))
            found << frame;
    return found;
}

// The input of calculation i with its line separators as line feeds, and
// the number of paragraphs the calculation holds.
QString inputOf(SheetEdit* edit, int i)
{
    QList<QTextFrame*> const calcs = calculations(edit);
    if (i >= calcs.size())
        return QStringLiteral("?");
    return SheetCalculations::input(calcs.at(i)).replace(QChar(0x2028), '\n');
}

int paragraphsOf(SheetEdit* edit, int i)
{
    QTextFrame* calc = calculations(edit).value(i);
    int n = 0;
    for (QTextBlock b = edit->document()->findBlock(calc->firstPosition());
         b.isValid() && b.position() <= calc->lastPosition(); b = b.next())
        ++n;
    return n;
}

// The cursor at the start of line (0 the first) of the input of
// calculation i.
void placeInInput(SheetEdit* edit, int i, int line)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(calculations(edit).at(i)->firstPosition());
    for (int k = 0; k < line; ++k)
        cursor.movePosition(QTextCursor::Down);
    cursor.movePosition(QTextCursor::StartOfLine);
    edit->setTextCursor(cursor);
}

// A calculation as describe() shows it, without the blanks around the line
// breaks of its outputs: the kernel indents its text output to its width.
QString withoutIndents(QString line)
{
    int const outputs = line.indexOf(" =>");
    return line.left(outputs) +
           line.mid(outputs).replace(QRegularExpression(" *\u2028 *"), QString(QChar(0x2028)));
}

// The template of the Commands side bar shown as label.
Command* commandTemplate(NotebookWindow* window, QString const& label)
{
    for (Command* c : window->sideBar()->commandPane()->findChildren<Command*>())
        if (c->text().remove('&') == label)
            return c;
    return nullptr;
}

// The contrast of a colour against white, as the guidelines for web text
// measure it (4.5 and more reads well).
double contrastOnWhite(QColor const& c)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    double const l = 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                     0.0722 * channel(c.blueF());
    return 1.05 / (l + 0.05);
}

// In a fresh home the text outputs are in a monospaced face of normal
// weight; errors have a colour of their own, dark enough on white, and are
// drawn in it.
TEST_F(NewNotebookWindow, OutputsAreMonospacedAndErrorsStandOut)
{
    window->resize(1000, 700);
    for (QString const input : {"print(\"iiii\", 12345)", "1/0"}) {
        int const n = describe(edit).size();
        ASSERT_TRUE(evaluate(notebook, input, n + 1)) << shown();
    }
    QMap<QString, QTextCharFormat> formats;
    for (int i = 0; i < 2; ++i) {
        QTextBlock const output = SheetCalculations::outputBlock(calculations(edit).at(i));
        for (auto it = output.begin(); !it.atEnd(); ++it)
            if (!it.fragment().text().trimmed().isEmpty())
                formats.insert(it.fragment().charFormat().stringProperty(Sheet::OutputType),
                               it.fragment().charFormat());
    }
    ASSERT_EQ(str(QStringList(formats.keys()).join(",")), "_err,_prt");
    for (QTextCharFormat const& format : formats) {
        QFontInfo const face(format.font());
        EXPECT_TRUE(face.fixedPitch()) << str(face.family());
        EXPECT_EQ(face.weight(), int(QFont::Normal)) << str(face.family());
        QFontMetrics const metrics(format.font());
        EXPECT_EQ(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("MMMM"));
    }
    QColor const error = formats["_err"].foreground().color();
    QColor const print = formats["_prt"].foreground().color();
    EXPECT_NE(error, print);
    EXPECT_GE(contrastOnWhite(error), 4.5) << str(error.name());
    EXPECT_GT(error.red(), 2 * std::max(error.green(), error.blue())) << str(error.name());

    // Drawn: the strokes of each output reach its colour, not a pale tint
    // of it; the error's are red.
    QTest::qWait(100);
    QImage const shot = edit->viewport()->grab().toImage();
    keepShot(window, "outputs_and_errors.png");
    for (int i = 0; i < 2; ++i) {
        QRect const line = edit->document()->documentLayout()->blockBoundingRect(
            SheetCalculations::outputBlock(calculations(edit).at(i))).toRect().translated(
            -edit->contentsOrigin()) & shot.rect();
        double darkest = 1;
        QColor ink;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x) {
                QColor const c = shot.pixelColor(x, y);
                if (contrastOnWhite(c) > 1 / darkest) {
                    darkest = 1 / contrastOnWhite(c);
                    ink = c;
                }
            }
        EXPECT_GE(1 / darkest, 4.5) << i << " " << str(ink.name());
        if (i == 1) {
            EXPECT_GT(ink.red(), 2 * std::max(ink.green(), ink.blue())) << str(ink.name());
        }
    }
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// Procedures show as the kernel prints them at the terminal, in text and
// without the quotes of a string; a table is typeset as the call its text
// shows, on one line, not as a matrix.
TEST_F(NewNotebookWindow, ProceduresAndTablesShowAsTheKernelPrintsThem)
{
    window->resize(1000, 800);
    ASSERT_TRUE(notebook->typesetOutput());
    for (QString const input : {"f := x -> x^2 + 2*x + 1", "proc(x) begin x + 1 end_proc",
                                "table(1 = 2, a = b)", "[1, 2]"}) {
        int const n = describe(edit).size();
        ASSERT_TRUE(evaluate(notebook, input, n + 1)) << shown();
    }
    QStringList const lines = describe(edit);
    EXPECT_EQ(str(lines.at(0)), "f := x -> x^2 + 2*x + 1 => x -> x^2 + 2*x + 1 (_res)");
    EXPECT_EQ(str(withoutIndents(lines.at(1))),
              "proc(x) begin x + 1 end_proc => proc(x)\u2028begin\u2028x + 1\u2028end_proc (_res)");
    EXPECT_FALSE(lines.at(0).mid(lines.at(0).indexOf("=>")).contains('"'));
    EXPECT_FALSE(lines.at(1).mid(lines.at(1).indexOf("=>")).contains('"'));
    EXPECT_EQ(str(lines.at(2)), "table(1 = 2, a = b) => [formula 1,2]");
    EXPECT_EQ(str(outputText(edit, 2)), "table(1=2,a=b)");

    // The table's output is one line, as high as that of a list.
    auto outputHeight = [&](int i) {
        QTextBlock const output = SheetCalculations::outputBlock(calculations(edit).at(i));
        return edit->document()->documentLayout()->blockBoundingRect(output).height();
    };
    EXPECT_LT(outputHeight(2), 1.3 * outputHeight(3)) << outputHeight(2) << " " << outputHeight(3);
    QTest::qWait(100);
    keepShot(window, "procedures_tables.png");
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// The many-line templates of the Commands side bar go into the input as
// lines of its one paragraph: Return evaluates the whole input from any of
// its lines, a second time as well, and the saved notebook opens with every
// line.
TEST_F(NewNotebookWindow, ManyLineTemplatesEvaluateWholeAndKeepTheirLines)
{
    struct Case {
        char const* label;
        char const* fill;     // typed at the template's mark
        char const* body;     // typed at the end of the next line, when set
        char const* input;    // the input then, lines as line feeds
        char const* outputs;  // as describe() shows them
    };
    Case const cases[] = {
        {"if", "1 < 2", "42", "if 1 < 2 then\n  42\nelse\n  \nend_if", "[formula 42]"},
        {"for", "x := i^2", nullptr, "for i from 1 to 10 do\n  x := i^2\nend_for", "[formula 100]"},
        {"while", "FALSE", nullptr, "while FALSE do\n  \nend_while", ""},
        {"Procedure", "x^2 + 1", nullptr, "proc(x)\nbegin\n  x^2 + 1\nend_proc",
         "proc(x)\u2028begin\u2028x^2 + 1\u2028end_proc (_res)"},
    };
    int const n = int(std::size(cases));
    window->resize(1000, 1000);
    QStringList expected;
    for (int i = 0; i < n; ++i) {
        Case const& c = cases[i];
        Command* command = commandTemplate(window, c.label);
        ASSERT_NE(command, nullptr) << c.label;
        command->trigger();
        QTest::keyClicks(edit, c.fill);
        if (c.body) {
            QTest::keyClick(edit, Qt::Key_Down);
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClicks(edit, c.body);
        }
        ASSERT_EQ(str(inputOf(edit, i)), c.input);
        ASSERT_EQ(paragraphsOf(edit, i), 1) << c.label;
        // Return on the line the typing ended on.
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(waitIdle(notebook, i + 2)) << shown();
        QString line = QString(c.input).replace('\n', QChar(0x2028)) + " =>";
        if (*c.outputs)
            line += QStringLiteral(" ") + QString::fromUtf8(c.outputs);
        expected << line;
        EXPECT_EQ(str(withoutIndents(describe(edit).at(i))), str(expected.last())) << c.label;
        EXPECT_EQ(str(inputOf(edit, i)), c.input);
    }
    QTest::qWait(100);
    keepShot(window, "templates_evaluated.png");
    // Each again from its last line: nothing of the inputs goes.
    auto same = [&](SheetEdit* in) {
        QStringList lines = describe(in);
        for (QString& line : lines)
            line = withoutIndents(line);
        return lines.mid(0, n) == expected;
    };
    for (int i = 0; i < n; ++i) {
        placeInInput(edit, i, 2);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(waitIdle(notebook, n + 1)) << shown();
    }
    EXPECT_TRUE(same(edit)) << shown();

    QString const path = QDir::homePath() + "/templates.kq";
    ASSERT_TRUE(notebook->save(path));
    NotebookWindow* reopened = NotebookWindow::openNotebookFrame(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reopened));
    SheetEdit* again = reopened->notebook()->edit();
    EXPECT_TRUE(same(again)) << str(describe(again).join(" | "));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(str(inputOf(again, i)), cases[i].input);
        EXPECT_EQ(paragraphsOf(again, i), *cases[i].outputs ? 2 : 1) << cases[i].label;
    }
    // Evaluated in the opened notebook, by its own kernel.
    static_cast<QWidget*>(reopened)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(reopened));
    placeInInput(again, 1, 1);
    QTest::keyClick(again, Qt::Key_Return);
    ASSERT_TRUE(waitIdle(reopened->notebook(), n + 1)) << str(describe(again).join(" | "));
    EXPECT_TRUE(same(again)) << str(describe(again).join(" | "));
    QTest::qWait(100);
    keepShot(reopened, "templates_reopened.png");
    reopened->notebook()->setModified(false);
    reopened->close();
    static_cast<QWidget*>(window)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // No other Return splits an input either; Alt+Return breaks its line.
    placeInInput(edit, 0, 0);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(paragraphsOf(edit, 0), 2); // input and output
    EXPECT_EQ(str(inputOf(edit, 0)), "if 1 < 2 then\n\n  42\nelse\n  \nend_if");
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// Where the cursor goes: Ctrl+Home, a click below the last calculation and
// a notebook opened again put it into the nearest input, where Return
// evaluates.
TEST_F(NewNotebookWindow, TheCursorGoesIntoTheNearestInput)
{
    window->resize(1000, 800);
    ASSERT_TRUE(evaluate(notebook, "1+1", 2)) << shown();
    ASSERT_TRUE(evaluate(notebook, "2+2", 3)) << shown();

    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(SheetEdit::calculation(edit->textCursor()), calculations(edit).at(0));
    EXPECT_EQ(edit->textCursor().position(), calculations(edit).at(0)->firstPosition());
    QTest::keyClicks(edit, "3*");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitIdle(notebook, 3)) << shown();
    EXPECT_EQ(str(describe(edit).at(0)), "3*1+1 => [formula 4]");

    // A click into the blank below the last calculation.
    QRectF const last = edit->document()->documentLayout()->frameBoundingRect(
        calculations(edit).last()).translated(-edit->contentsOrigin());
    QPoint const below(int(last.center().x()), int(last.bottom()) + 60);
    ASSERT_LT(below.y(), edit->viewport()->height());
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    ASSERT_EQ(SheetEdit::calculation(edit->textCursor()), calculations(edit).last());
    QTest::keyClicks(edit, "5*5");
    keepShot(window, "clicked_below.png");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitIdle(notebook, 4)) << shown();
    EXPECT_EQ(str(describe(edit).at(2)), "5*5 => [formula 25]");

    // Opened again, the notebook has the cursor in its last input.
    QString const path = QDir::homePath() + "/cursor.kq";
    ASSERT_TRUE(notebook->save(path));
    NotebookWindow* reopened = NotebookWindow::openNotebookFrame(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reopened));
    static_cast<QWidget*>(reopened)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(reopened));
    SheetEdit* again = reopened->notebook()->edit();
    EXPECT_EQ(SheetEdit::calculation(again->textCursor()), calculations(again).last());
    keepShot(reopened, "reopened_cursor.png");
    ASSERT_TRUE(evaluate(reopened->notebook(), "6*7", 5)) << str(describe(again).join(" | "));
    EXPECT_EQ(str(describe(again).at(3)), "6*7 => [formula 42]");
    reopened->notebook()->setModified(false);
    reopened->close();
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// Evaluate All ends at the first error and says so: the status bar names
// the input, the cursor stands in it, and the inputs after it keep their
// outputs.
TEST_F(NewNotebookWindow, EvaluateAllSaysWhereAnErrorStoppedIt)
{
    for (QString const input : {"1+1", "1/x", "x^2"}) {
        int const n = describe(edit).size();
        ASSERT_TRUE(evaluate(notebook, input, n + 1)) << shown();
    }
    ASSERT_TRUE(evaluate(notebook, "x := 0", 5)) << shown();
    // The key the Evaluation menu shows for Evaluate All, in the last input.
    QString const all = window->command("evaluateFromBegin", "")->text();
    ASSERT_TRUE(all.endsWith("\tCtrl+Shift+F9")) << str(all);
    QTest::keyClick(edit, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notebook->evalState() != Notebook::EvalIdle; },
                                kKernelTimeoutMs));
    ASSERT_TRUE(waitIdle(notebook, 5)) << shown();
    EXPECT_EQ(str(window->statusBar()->currentMessage()),
              "Evaluation stopped at input 2 of 5: it gave an error.");
    EXPECT_EQ(SheetEdit::calculation(edit->textCursor()), calculations(edit).at(1));
    QStringList const lines = describe(edit);
    EXPECT_TRUE(lines.at(1).startsWith("1/x => Error: Division by zero")) << shown();
    EXPECT_EQ(str(lines.at(2)), "x^2 => [formula 2]");
    QTest::qWait(100);
    keepShot(window, "evaluate_all_stopped.png");
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// Keys typed while the kernel works wait and go in, in order, once the
// notebook is ready, as at a terminal: two inputs typed with their keys at
// once behind a loop that prints 30,000 lines are kept whole and answered
// in order. A paste, a correction with Backspace and the Ctrl+Return of
// Evaluate Input wait with the text.
TEST_F(NewNotebookWindow, KeysTypedWhileTheKernelWorksAreKeptAndAppliedInOrder)
{
    QApplication::clipboard()->setText("5*5");
    QTest::keyClicks(edit, "for i from 1 to 30000 do print(i) end_for");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_NE(notebook->evalState(), Notebook::EvalIdle);
    QTest::keyClicks(edit, "20000+1");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(edit, "+2");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "1");
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    // All of it was typed while the loop ran.
    ASSERT_NE(notebook->evalState(), Notebook::EvalIdle);
    EXPECT_GT(edit->heldKeyCount(), 0);
    keepShot(window, "typed_ahead_waiting.png");
    ASSERT_TRUE(waitIdle(notebook, 4)) << shown();
    EXPECT_EQ(edit->heldKeyCount(), 0);
    QStringList const lines = describe(edit);
    EXPECT_TRUE(lines.at(0).contains("30000")) << shown();
    EXPECT_EQ(str(lines.at(1)), "20000+1 => [formula 20001]");
    EXPECT_EQ(str(lines.at(2)), "5*5+1 => [formula 26]");
    EXPECT_EQ(str(lines.at(3)), " =>");
    EXPECT_EQ(SheetEdit::calculation(edit->textCursor()), calculations(edit).last());
    QTest::qWait(100);
    keepShot(window, "typed_ahead_applied.png");
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// The stop key acts at once while typed keys wait: the endless loop ends,
// then the input typed behind it is evaluated.
TEST_F(NewNotebookWindow, TheStopKeyActsAtOnceWhileTypedKeysWait)
{
    QTest::keyClicks(edit, "while TRUE do end_while");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "3*4");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(300);
    ASSERT_NE(notebook->evalState(), Notebook::EvalIdle);
    ASSERT_EQ(edit->heldKeyCount(), 4);
    QTest::keyClick(edit, Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitIdle(notebook, 3)) << shown();
    QStringList const lines = describe(edit);
    EXPECT_TRUE(lines.at(0).startsWith("while TRUE do end_while => Error:")) << shown();
    EXPECT_EQ(str(lines.at(1)), "3*4 => [formula 12]");
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// A run leaves the cursor in an input: after Evaluate All and F9 a new
// input waits after the last one (or the empty last input the run sent),
// where typing and Return evaluate; keys typed while the run goes on wait
// for its end and go there.
TEST_F(NewNotebookWindow, ARunLeavesTheCursorInAnInput)
{
    ASSERT_TRUE(evaluate(notebook, "1+1", 2)) << shown();
    ASSERT_TRUE(evaluate(notebook, "2*3", 3)) << shown();
    // Evaluate All from the empty last input, typing at once.
    QTest::keyClick(edit, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(notebook->evalState(), Notebook::EvalIdle);
    QTest::keyClicks(edit, "7*6");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitIdle(notebook, 4)) << shown();
    EXPECT_EQ(str(describe(edit).join(" | ")),
              "1+1 => [formula 2] | 2*3 => [formula 6] | 7*6 => [formula 42] |  =>");
    EXPECT_EQ(SheetEdit::calculation(edit->textCursor()), calculations(edit).last());

    // F9 from the first input to the end, then an input typed where the
    // cursor is, not evaluated yet.
    placeInInput(edit, 0, 0);
    QTest::keyClick(edit, Qt::Key_F9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notebook->evalState() != Notebook::EvalIdle; },
                                kKernelTimeoutMs));
    ASSERT_TRUE(waitIdle(notebook, 4)) << shown();
    EXPECT_EQ(SheetEdit::calculation(edit->textCursor()), calculations(edit).last());
    QTest::keyClicks(edit, "9-2");
    EXPECT_EQ(str(inputOf(edit, 3)), "9-2");

    // A run whose last input is not empty ends in a new input after it.
    QTest::keyClick(edit, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notebook->evalState() != Notebook::EvalIdle; },
                                kKernelTimeoutMs));
    ASSERT_TRUE(waitIdle(notebook, 5)) << shown();
    EXPECT_EQ(str(describe(edit).at(3)), "9-2 => [formula 7]");
    EXPECT_EQ(SheetEdit::calculation(edit->textCursor()), calculations(edit).last());
    EXPECT_EQ(str(inputOf(edit, 4)), "");
    QTest::qWait(100);
    keepShot(window, "run_cursor_in_input.png");
    QTest::keyClicks(edit, "10/5");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitIdle(notebook, 6)) << shown();
    EXPECT_EQ(str(describe(edit).at(4)), "10/5 => [formula 2]");
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// A template of the Commands side bar chosen with the cursor in text below
// the last input becomes an input of its own, which Return evaluates; the
// text stays as it was.
TEST_F(NewNotebookWindow, ATemplateChosenInTextBecomesAnInput)
{
    ASSERT_TRUE(evaluate(notebook, "1+1", 2)) << shown();
    // Below the last input, in the sheet's text.
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    ASSERT_EQ(SheetEdit::calculation(edit->textCursor()), nullptr);
    QTest::keyClicks(edit, "Notes");
    Command* expand = commandTemplate(window, "expand");
    ASSERT_NE(expand, nullptr);
    expand->trigger();
    ASSERT_EQ(SheetEdit::calculation(edit->textCursor()), calculations(edit).last()) << shown();
    QTest::keyClicks(edit, "(x+1)^2");
    EXPECT_EQ(str(inputOf(edit, 2)), "expand((x+1)^2)");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitIdle(notebook, 4)) << shown();
    EXPECT_EQ(str(describe(edit).at(2)), "expand((x+1)^2) => [formula 2,2,1]");
    EXPECT_TRUE(edit->toPlainText().contains("Notes"));
    QTest::qWait(100);
    keepShot(window, "template_in_text.png");
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
}

// A sheet exported as HTML: a plot image has the input that made it as its
// alt text, and the notebook's generic families come with those that
// browsers know.
TEST_F(NewNotebookWindow, HtmlExportGivesPlotsAltTextAndBrowsersTheirFamilies)
{
    QString const input = "plot(plot::Function2d(sin(x), x = 0..PI))";
    ASSERT_TRUE(evaluate(notebook, input, 2)) << shown();
    ASSERT_EQ(str(describe(edit).first()), str(input + " => [object]"));
    QString const path = QDir::homePath() + "/exported.html";
    ASSERT_TRUE(edit->document()->exportHtml(path, nullptr).ok);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString const html = QString::fromUtf8(file.readAll());
    QRegularExpression const image("<img src=\"exported_images/[^\"]+\" alt=\"([^\"]*)\"");
    QRegularExpressionMatch const plot = image.match(html);
    ASSERT_TRUE(plot.hasMatch()) << str(html);
    EXPECT_EQ(str(plot.captured(1)), str(input.toHtmlEscaped()));
    EXPECT_FALSE(html.contains("Generic")) << str(html);
    EXPECT_TRUE(html.contains("font-family:'DejaVu Sans Mono', monospace;")) << str(html);
    EXPECT_TRUE(html.contains("font-family:'DejaVu Sans', sans-serif;")) << str(html);
    QDir(QDir::homePath() + "/exported_images").removeRecursively();
    QFile::remove(path);
}

// The zoom of the scene of the plot's first 2D scene, or null.
MDom::Node* zoomOfFirstScene(PlotDom::PlotDocument* doc)
{
    MDom::Node* scene = doc->documentElement()->findChild(PlotDom::tok_Scene2d);
    return scene ? scene->findChild(PlotDom::tok_View2d) : nullptr;
}

// Ctrl+Z and Ctrl+Y act where the user works, as Edit > Undo and Redo do:
// with the plot open in place they undo its zoom, never the text typed into
// an input out of sight; the same with the property grid holding the keys.
TEST(NotebookWithKernel, UndoKeysInAnOpenPlotActOnThePlot)
{
    PlotInSheet in("plot(sin(x), x = 0..2*PI)");
    ASSERT_TRUE(in.ok) << str(gBoxes.join(" | "));
    NotebookWindow* window = in.window;
    SheetEdit* edit = in.edit;
    // Typed into the new input below the plot, not evaluated.
    QTest::keyClicks(edit, "igcd(12, 18)");
    ASSERT_EQ(str(inputOf(edit, 1)), "igcd(12, 18)");

    PlotEditPane* pane = in.openInPlace();
    ASSERT_NE(pane, nullptr);
    Plot2dView* view = in.plot->view2D();
    ASSERT_NE(view, nullptr);
    PlotDom::PlotDocument* doc = in.plot->document();
    window->command("toolPlot2dZoomIn", "")->trigger();
    view->repaint();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
    ASSERT_NE(zoomOfFirstScene(doc), nullptr);
    ASSERT_TRUE(view->hasFocus());
    keepShot(window, "undo_key_zoomed.png");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(zoomOfFirstScene(doc), nullptr);
    EXPECT_EQ(str(inputOf(edit, 1)), "igcd(12, 18)");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(zoomOfFirstScene(doc), nullptr);
    EXPECT_EQ(str(inputOf(edit, 1)), "igcd(12, 18)");
    view->repaint();
    keepShot(window, "undo_key_redone.png");

    // The property grid holding the keys: the same undo.
    PlotPropertiesView* grid = pane->propertiesView();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isAncestorOf(QApplication::focusWidget()) ||
                                             QApplication::focusWidget() == grid; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(zoomOfFirstScene(doc), nullptr);
    EXPECT_EQ(str(inputOf(edit, 1)), "igcd(12, 18)");

    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, in.place().center());
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
    in.notebook->setModified(false);
    window->close();
}

// The first coordinate system of the open 2D view's first scene.
Graph2d::Plot2dCoordSystem* firstSystem(Plot2dView* view)
{
    Graph2d::Plot2dCanvas* tree = view->renderer().paneTree();
    auto* scene = tree && !tree->childs.empty() ? dynamic_cast<Graph2d::Plot2dScene*>(tree->childs[0]) : nullptr;
    return scene ? dynamic_cast<Graph2d::Plot2dCoordSystem*>(scene->getFirstCS()) : nullptr;
}

// The x range the open view shows.
std::pair<double, double> shownX(Plot2dView* view)
{
    view->repaint();
    std::pair<double, double> r{NAN, NAN};
    if (Graph2d::Plot2dCoordSystem* cs = firstSystem(view))
        cs->getXRange(&r.first, &r.second);
    return r;
}

// Drags the Zoom Box tool over x0..x1, y0..y1 of the open view, as the
// mouse does.
void zoomBox(NotebookWindow* window, Plot2dView* view, double x0, double x1, double y0, double y1)
{
    window->command("toolPlot2dZoomBox", "")->trigger();
    view->repaint();
    Graph2d::Plot2dCoordSystem* cs = firstSystem(view);
    ASSERT_NE(cs, nullptr);
    Tark::Point const a = cs->m2p(x0, y1, false), b = cs->m2p(x1, y0, false);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(a.x, a.y));
    for (QPoint p : {QPoint((a.x + b.x) / 2, (a.y + b.y) / 2), QPoint(b.x, b.y)}) {
        QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(b.x, b.y));
    view->repaint();
}

// What the open view shows around its frame: the red pixels beyond it (more
// than a line's width out), and the share of the columns under it with ink
// in the band of the x axis's labels.
struct AroundTheFrame {
    explicit AroundTheFrame(Plot2dView* view)
    {
        view->repaint();
        QImage const img = view->grab().toImage();
        Graph2d::Plot2dCoordSystem* cs = firstSystem(view);
        if (!cs)
            return;
        Tark::Rect const f = cs->GetFrameRect();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                QRgb const p = img.pixel(x, y);
                bool const out = x < f.left - 3 || x > f.right + 3 || y < f.top - 3 || y > f.bottom + 3;
                red += out && qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
            }
        int inked = 0, columns = 0;
        for (int x = std::max(0, int(f.left)); x <= std::min(img.width() - 1, int(f.right)); ++x, ++columns) {
            bool ink = false;
            for (int y = int(f.bottom) + 6; y < std::min(img.height(), int(f.bottom) + 24); ++y)
                ink = ink || qGray(img.pixel(x, y)) < 160;
            inked += ink;
        }
        labelInk = columns ? double(inked) / columns : 1;
    }
    int red = 0;
    double labelInk = 1;
};

// The x of the points of the file's graphs, in order.
std::vector<double> graphXs(QString const& path)
{
    QFile f(path);
    std::vector<double> xs;
    if (!f.open(QIODevice::ReadOnly))
        return xs;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == "P2")
            xs.push_back(xml.readElementText().simplified().section(' ', 0, 0).toDouble());
    return xs;
}

// A zoomed plot recalculated by the kernel: the zoomed range is sampled
// afresh and shown, the plot keeps the box the kernel computes, so that
// Reset View returns to the whole plot, and nothing is drawn beyond the
// frame. Also after a range typed into the property grid: the new range
// is computed, and Reset View shows it.
TEST(NotebookWithKernel, RecalculatingAZoomedPlotSamplesWhatIsShown)
{
    PlotInSheet in("plot(sin(1/x), x = 0.01..1)");
    ASSERT_TRUE(in.ok) << str(gBoxes.join(" | "));
    NotebookWindow* window = in.window;
    PlotEditPane* pane = in.openInPlace();
    ASSERT_NE(pane, nullptr);
    Plot2dView* view = in.plot->view2D();
    ASSERT_NE(view, nullptr);
    auto inZoom = [](std::vector<double> const& xs) {
        return std::count_if(xs.begin(), xs.end(), [](double x) { return x >= 0.01 && x <= 0.15; });
    };
    std::vector<double> xs = graphXs(in.memberFile);
    long const coarse = inZoom(xs);
    EXPECT_LT(coarse, 20);

    zoomBox(window, view, 0.0101, 0.15, -0.9, 0.9);
    std::pair<double, double> shown = shownX(view);
    EXPECT_NEAR(shown.first, 0.0101, 0.002);
    EXPECT_NEAR(shown.second, 0.15, 0.002);
    keepShot(window, "zoomed.png");
    AroundTheFrame zoomed(view);
    EXPECT_EQ(zoomed.red, 0);
    // Labels with room between them, not a row of labels run together.
    EXPECT_LT(zoomed.labelInk, 0.5);

    // Plot > Recalculate Plot, run to its end: the zoomed range is sampled
    // afresh.
    Command* recalc = window->command("viewPlotRecalculate", "");
    auto recalculate = [&] {
        recalc->updateState();
        ASSERT_TRUE(recalc->isEnabled());
        recalc->trigger();
        ASSERT_TRUE(waitIdle(in.notebook));
        xs = graphXs(in.memberFile);
        ASSERT_FALSE(xs.empty());
        EXPECT_GE(inZoom(xs), coarse + 100);
    };
    ASSERT_NO_FATAL_FAILURE(recalculate());
    EXPECT_DOUBLE_EQ(xs.front(), 0.01);
    EXPECT_DOUBLE_EQ(xs.back(), 1);
    {
        QFile f(in.memberFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray const file = f.readAll();
        EXPECT_TRUE(file.contains("<View2d")) << file.constData();
        EXPECT_FALSE(file.contains("AutoViewingBox")) << file.constData();
        EXPECT_FALSE(file.contains("<ViewingBox")) << file.constData();
    }
    ASSERT_EQ(in.edit->activePlot(), in.plot);
    view = in.plot->view2D();
    shown = shownX(view);
    EXPECT_NEAR(shown.first, 0.0101, 0.002);
    EXPECT_NEAR(shown.second, 0.15, 0.002);
    QTest::qWait(100);
    keepShot(window, "zoomed_recalculated.png");
    AroundTheFrame recalculated(view);
    EXPECT_EQ(recalculated.red, 0);
    EXPECT_LT(recalculated.labelInk, 0.5);

    // Reset View returns to the whole plot, as one step to undo.
    window->command("viewPlotReset", "")->trigger();
    shown = shownX(view);
    EXPECT_NEAR(shown.first, 0.01, 1e-3);
    EXPECT_NEAR(shown.second, 1, 1e-3);
    Command* undo = window->command("editUndo", "");
    undo->updateState();
    EXPECT_TRUE(undo->isEnabled());
    keepShot(window, "zoomed_reset.png");

    // Zoomed again, a wider range typed: the kernel computes it, the zoom
    // stays, and Reset View shows the whole new range.
    undo->trigger();
    EXPECT_NEAR(shownX(view).second, 0.15, 0.002);
    ASSERT_TRUE(chooseInBrowser(pane, in.plot->document(), "sin(1/x)"));
    ASSERT_TRUE(typeIntoGrid<QLineEdit>(pane->propertiesView(), "XMax", "1", "4*PI"));
    ASSERT_NO_FATAL_FAILURE(recalculate());
    EXPECT_NEAR(xs.back(), 4 * M_PI, 1e-6);
    view = in.plot->view2D();
    EXPECT_NEAR(shownX(view).second, 0.15, 0.002);
    window->command("viewPlotReset", "")->trigger();
    shown = shownX(view);
    EXPECT_NEAR(shown.second, 4 * M_PI, 0.01);
    keepShot(window, "wider_reset.png");
    EXPECT_EQ(AroundTheFrame(view).red, 0);

    QTest::mouseClick(in.edit->viewport(), Qt::LeftButton, Qt::NoModifier, in.place().center());
    EXPECT_TRUE(gBoxes.isEmpty()) << str(gBoxes.join(" | "));
    in.notebook->setModified(false);
    window->close();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    NotebookAppHooks hooks;
    hooks.box = [](QMessageBox* box) { gBoxes << box->text(); };
    // The tests run once start-up has shown the new notebook window.
    hooks.shown = [](NotebookWindow*) { return RUN_ALL_TESTS(); };
    return runNotebookApp(argc, argv, "kxe2e", hooks);
}
