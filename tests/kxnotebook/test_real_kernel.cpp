// The notebook's evaluation against the real kernel: runs that stop at an
// error or on request, a kernel that ends in the middle of a request, and
// sheets edited while the kernel works.
#include "real_kernel.h"
#include "sheetedit_test.h"
#include "../kxsheet/boxanswer.h"
#include "notebook/notebook.h"
#include "notebook/notebookevaluation.h"
#include "notebook/sheetedit.h"
#include "sheet/notebookarchive.h"
#include "sheet/inlineobjectitem.h"
#include "sheet/sheetdocument.h"
#include "shell/application.h"
#include "uicore/command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

class RealKernelNotebook : public QuietNotebook {
public:
    explicit RealKernelNotebook(QWidget* parent) : QuietNotebook(parent, true)
    {
        setTypesetOutput(false);
        setEvaluation(std::make_unique<Evaluation>(*this));
    }
    // the plot files the kernel handed over, in order
    QStringList plotFiles;

    // Notes each plot file before it goes into the sheet.
    class Evaluation : public NotebookEvaluation {
    public:
        explicit Evaluation(RealKernelNotebook& nb) : NotebookEvaluation(nb.evaluationClient()), nb(nb) {}
        void insertPlotOutput(char const* path) override
        {
            nb.plotFiles << QString::fromUtf8(path);
            NotebookEvaluation::insertPlotOutput(path);
        }

    private:
        RealKernelNotebook& nb;
    };

    void setTypesetOutput(bool on)
    {
        if (typesetOutput() != on)
            typesetMathOutput();
    }
};

struct RealKernel : ::testing::Test {
    void SetUp() override
    {
        QSettings settings;
        settings.setValue("kernel/kernel", QStringLiteral(KALIX_BIN));
        settings.setValue("kernel/lib", QStringLiteral(KALIX_LIB_DIR));
        window.resize(600, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        nb = new RealKernelNotebook(&window);
        edit = nb->edit();
        edit->resize(600, 400);
        edit->show();
    }
    void TearDown() override
    {
        nb->tearDownKernel();
        QSettings settings;
        settings.remove("kernel/kernel");
        settings.remove("kernel/lib");
    }

    // A calculation with that input at the end of the sheet.
    void add(QString const& input)
    {
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        edit->setTextCursor(c);
        edit->insertCalculation();
        edit->textCursor().insertText(input);
    }
    QList<QTextFrame*> calculations() const { return calculationFrames(edit); }
    // Deletes calculation i with the paragraph boundaries around it.
    void removeCalculation(int i)
    {
        QTextFrame* frame = calculations().at(i);
        QTextCursor c(edit->document());
        c.setPosition(frame->firstPosition() - 1);
        c.setPosition(frame->lastPosition() + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    // The output text of calculation i, "-" without output.
    QString output(int i) const
    {
        QTextFrame* f = calculations().value(i);
        if (!f)
            return QStringLiteral("?");
        QTextBlock const b = edit->document()->findBlock(f->firstPosition()).next();
        return b.isValid() && b.position() <= f->lastPosition() ? b.text().simplified() : QStringLiteral("-");
    }
    void placeIn(int i)
    {
        QTextCursor c(edit->document());
        c.setPosition(calculations().at(i)->firstPosition());
        edit->setTextCursor(c);
    }
    bool idle() const { return nb->evalState() == Notebook::EvalIdle && !edit->isReadOnly(); }
    std::string state() const
    {
        QStringList lines;
        for (int i = 0; i < calculations().size(); ++i)
            lines << output(i);
        return (lines.join(" | ") + " / " + nb->errors.join(" | ")).toStdString();
    }

    QWidget window;
    RealKernelNotebook* nb = nullptr;
    SheetEdit* edit = nullptr;
};

} // namespace

TEST_F(RealKernel, RunStopsAtAnErrorAndOnRequest)
{
    add("6*7");
    add("error(\"boom\")");
    add("1+1");
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return idle() && output(1) != "-"; })) << state();
    EXPECT_EQ(output(0), "42") << state();
    EXPECT_TRUE(output(1).contains("boom")) << state();
    EXPECT_EQ(output(2), "-") << state();

    // A stop in the middle of a long calculation ends the run there; the
    // kernel stays and answers the next request.
    QTextCursor c = edit->textCursor();
    placeIn(1);
    c = edit->textCursor();
    c.movePosition(QTextCursor::EndOfBlock);
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    c.insertText("for i from 1 to 10^9 do end_for");
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return output(0) == "42" && nb->evalState() != Notebook::EvalIdle; }));
    QTest::qWait(300);
    nb->stopEvaluation();
    ASSERT_TRUE(waitUntil([&] { return idle(); })) << state();
    EXPECT_EQ(output(2), "-") << state();
    placeIn(2);
    nb->evaluateInput();
    ASSERT_TRUE(waitUntil([&] { return idle() && output(2) != "-"; })) << state();
    EXPECT_EQ(output(2), "2") << state();
    EXPECT_TRUE(nb->errors.isEmpty()) << state();
}

// The calculation being evaluated is deleted while the kernel works: its
// outputs go nowhere, the sheet stays whole and the notebook becomes idle.
TEST_F(RealKernel, CalculationDeletedWhileItRuns)
{
    add("for i from 1 to 3*10^5 do end_for: print(\"late\")");
    add("7");
    placeIn(0);
    nb->evaluateInput();
    ASSERT_TRUE(waitUntil([&] { return nb->evalState() != Notebook::EvalIdle && edit->isReadOnly(); }));
    removeCalculation(0);
    ASSERT_TRUE(waitUntil([&] { return idle(); })) << state();
    ASSERT_EQ(calculations().size(), 1) << state();
    EXPECT_EQ(output(0), "-") << state();
    EXPECT_FALSE(edit->document()->toPlainText().contains("late"));
    EXPECT_TRUE(edit->document()->isUndoRedoEnabled());
}

// A run from the start to the calculation at the cursor ends there, also
// when that calculation is deleted while an earlier one runs.
TEST_F(RealKernel, RunToADeletedLastCalculationStops)
{
    add("for i from 1 to 3*10^5 do end_for: 1");
    add("2");
    add("3");
    add("4");
    placeIn(2);
    nb->evaluateFromBegin();
    ASSERT_TRUE(waitUntil([&] { return nb->evalState() != Notebook::EvalIdle && edit->isReadOnly(); }));
    removeCalculation(2);
    ASSERT_TRUE(waitUntil([&] { return idle() && output(0) != "-"; })) << state();
    QTest::qWait(500);
    EXPECT_EQ(output(2), "-") << state();
}

// The kernel dies in the middle of a request: the notebook is idle and
// writable, the sheet keeps undo, and the next request starts a new kernel.
TEST_F(RealKernel, KernelKilledMidRequest)
{
    for (bool run : {false, true}) {
        SCOPED_TRACE(run ? "run" : "single");
        edit->clear();
        add("print(1): for i from 1 to 10^9 do end_for");
        add("2+3");
        placeIn(0);
        if (run)
            nb->evaluateAny();
        else
            nb->evaluateInput();
        ASSERT_TRUE(waitUntil([&] { return output(0) == "1"; })) << state();
        ASSERT_EQ(killKernels(), 1);
        ASSERT_TRUE(waitUntil([&] { return !nb->hasKernel() && idle(); })) << state();
        EXPECT_TRUE(edit->document()->isUndoRedoEnabled());
        EXPECT_EQ(output(1), "-") << state();
        placeIn(1);
        nb->evaluateInput();
        ASSERT_TRUE(waitUntil([&] { return idle() && output(1) != "-"; })) << state();
        EXPECT_EQ(output(1), "5") << state();
        nb->errors.clear();
    }
}

// Stop between two calculations of a run, just before the next one is
// sent: the run ends there and the sheet records undo steps again.
TEST_F(RealKernel, StopBetweenTheCalculationsOfARun)
{
    add("1");
    add("2");
    add("3");
    struct StopFirst : QObject {
        Notebook* nb;
        bool stopped = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Type(Notebook::kEvaluateNextKernelMessage) && !stopped) {
                stopped = true;
                nb->stopEvaluation();
            }
            return false;
        }
    } filter;
    filter.nb = nb;
    nb->installEventFilter(&filter);
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return filter.stopped && idle(); })) << state();
    QTest::qWait(300);
    EXPECT_EQ(output(0), "1") << state();
    EXPECT_EQ(output(1), "-") << state();
    EXPECT_TRUE(edit->document()->isUndoRedoEnabled());
    QTextCursor c(edit->document());
    c.movePosition(QTextCursor::End);
    c.insertText("typed");
    EXPECT_TRUE(edit->document()->isUndoAvailable());
    nb->removeEventFilter(&filter);
}

// The pids of the kernels this process started, ended or not.
static QList<int> kernelChildren()
{
    QList<int> pids;
    for (QByteArray const& pid : childPids()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains("(kalix)"))
            pids << pid.toInt();
    }
    return pids;
}

// Disconnecting ends the kernel and collects it at once, idle or busy: no
// ended kernel is left waiting for the next one to start.
TEST_F(RealKernel, DisconnectLeavesNoKernelBehind)
{
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        edit->clear();
        add(busy ? "print(1): while TRUE do end_while" : "1");
        placeIn(0);
        nb->evaluateInput();
        ASSERT_TRUE(waitUntil([&] { return output(0) == "1"; })) << state();
        QList<int> const kernels = kernelChildren();
        ASSERT_EQ(kernels.size(), 1);
        {
            BoxAnswer yes(QStringLiteral("Yes"));
            nb->disconnectKernel();
            EXPECT_EQ(yes.texts.size(), 1);
        }
        EXPECT_FALSE(nb->hasKernel());
        EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(kernels.first())));
        EXPECT_TRUE(kernelChildren().isEmpty());
        EXPECT_TRUE(idle()) << state();
    }
}

// A run to the end keeps the calculation it evaluates in view, also when
// no output comes to scroll the sheet: each one that has ended was shown.
TEST_F(RealKernel, EvaluateToEndFollowsTheRunningCalculation)
{
    int const count = 60;
    for (int i = 0; i < count; ++i)
        add(QStringLiteral("for j from 1 to 2000 do end_for: x%1 := %1:").arg(i));
    placeIn(0);
    edit->verticalScrollBar()->setValue(0);
    ASSERT_GT(edit->document()->size().height(), 3 * edit->viewport()->height());

    struct Watch : QObject {
        RealKernel* t;
        int started = 0;
        QStringList unseen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() != QEvent::Type(Notebook::kEvaluateNextKernelMessage))
                return false;
            // The calculation that has just ended is still in view.
            QTextCursor c(t->edit->document());
            c.setPosition(t->calculations().at(started)->firstPosition());
            QRect const r = t->edit->cursorRect(c);
            if (r.top() < 0 || r.bottom() > t->edit->viewport()->height())
                unseen << QStringLiteral("%1 at %2").arg(started).arg(r.top());
            ++started;
            return false;
        }
    } watch;
    watch.t = this;
    nb->installEventFilter(&watch);
    nb->evaluateToEnd();
    ASSERT_TRUE(waitUntil([&] { return idle() && watch.started == count; })) << state();
    nb->removeEventFilter(&watch);
    EXPECT_TRUE(watch.unseen.isEmpty()) << watch.unseen.join(", ").toStdString();
    EXPECT_GT(edit->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(nb->errors.isEmpty()) << state();
}

namespace {

// n! in decimal.
std::string factorial(int n)
{
    std::vector<int> digits{1}; // least significant first
    for (int k = 2; k <= n; ++k) {
        int carry = 0;
        for (int& d : digits) {
            int const v = d * k + carry;
            d = v % 10;
            carry = v / 10;
        }
        for (; carry; carry /= 10)
            digits.push_back(carry % 10);
    }
    std::string s;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        s += char('0' + *it);
    return s;
}

// Saves the sheet's picture under $KALIX_SHOTS, for a person to look at.
void shoot(SheetEdit* edit, char const* name)
{
    QByteArray const dir = qgetenv("KALIX_SHOTS");
    if (dir.isEmpty())
        return;
    auto* sheet = static_cast<SheetDocument*>(edit->document());
    QSizeF const size = sheet->documentLayout()->documentSize();
    QImage image(int(size.width()) + 1, qMin(int(size.height()) + 1, 1400), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    sheet->setPaintRect(QRectF(), false);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(image.rect());
    sheet->documentLayout()->draw(&painter, context);
    painter.end();
    image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

// With the shipped formula templates, which typeset output needs.
struct RealKernelTypeset : RealKernel {
    void SetUp() override
    {
        QSettings().setValue("ui/uifile", QStringLiteral(KALIX_UI_DIR));
        ASSERT_TRUE(theApp()->openUIData());
        RealKernel::SetUp();
        nb->setTypesetOutput(true);
    }
};

} // namespace

// Typeset results export as their text, and long ones break into lines
// that fit the sheet, so that nothing needs horizontal scrolling.
TEST_F(RealKernelTypeset, OutputsExportAsTextAndBreakIntoLines)
{
    add("1+1");
    add("expand((x+1)^3)");
    add("expand((x+y)^30)");
    add("[i $ i = 1..3000]");
    add("fact(2000)");
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return idle() && output(4) != "-"; })) << state();
    QCoreApplication::processEvents();

    QTemporaryDir dir;
    QString const path = dir.filePath("sheet.txt");
    ASSERT_TRUE(edit->document()->exportPlainText(path).ok);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString const text = QString::fromLocal8Bit(file.readAll());
    EXPECT_FALSE(text.contains(QChar(0xfffc))) << text.left(400).toStdString();
    for (char const* expected : {"1+1", "expand((x+1)^3)", "3*x + 3*x^2 + x^3 + 1", "30*x*y^29 + 30*x^29*y",
                                 "[1, 2, 3, 4,", "2998, 2999, 3000]"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.left(600).toStdString();
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    EXPECT_TRUE(lines.contains(QStringLiteral("2"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(factorial(2000))));

    // Every output fits the window's width.
    edit->resize(500, 400);
    EXPECT_TRUE(waitUntil([&] { return edit->horizontalScrollBar()->maximum() == 0; }, 3000))
        << edit->horizontalScrollBar()->maximum();
    shoot(edit, "long-outputs.png");
    EXPECT_LE(edit->document()->documentLayout()->documentSize().width(), edit->viewport()->width() + 1);
    for (int i = 2; i < 5; ++i) {
        QTextFrame* f = calculations().at(i);
        QTextBlock const b = edit->document()->findBlock(f->firstPosition()).next();
        QRectF const r = edit->document()->documentLayout()->blockBoundingRect(b);
        EXPECT_LE(r.right(), edit->viewport()->width() + 1) << i;
        EXPECT_GT(r.height(), 60) << i; // more than one line
    }

    // The HTML export draws each formula as the sheet shows it; a number
    // is text.
    ASSERT_TRUE(edit->document()->exportHtml(dir.filePath("sheet.html"), nullptr).ok);
    for (int i = 1; i < 3; ++i) {
        QImage const image(dir.filePath(QStringLiteral("sheet_images/math%1.png").arg(i)));
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_LE(image.width(), edit->viewport()->width()) << i;
        EXPECT_GT(image.height(), 60) << i;
    }
}

// Answers for each pair of texts whether the kernel reads them as one value.
QStringList sameValues(QList<QPair<QString, QString>> const& pairs)
{
    QString script;
    for (auto const& p : pairs)
        script += QStringLiteral("print(Unquoted, expr2text(bool((%1) = (%2)))):\n").arg(p.first, p.second);
    QProcess kernel;
    kernel.start(QStringLiteral(KALIX_BIN), {QStringLiteral("-l"), QStringLiteral(KALIX_LIB_DIR),
                                             QStringLiteral("-f")});
    kernel.write(script.toUtf8() + "quit:\n");
    kernel.closeWriteChannel();
    if (!kernel.waitForFinished(kKernelTimeoutMs))
        return {QStringLiteral("timeout")};
    QStringList answers;
    for (QString const& line : QString::fromUtf8(kernel.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.trimmed() == QLatin1String("TRUE") || line.trimmed() == QLatin1String("FALSE"))
            answers << line.trimmed();
    return answers;
}

// Text and HTML export hold each result as text the kernel reads back to
// the same value: in HTML as text or as the alt text of its image.
TEST_F(RealKernelTypeset, ExportedResultsReadBackAsTheirValues)
{
    QStringList const inputs{"1+1", "int(f(x), x = 0..1)", "x^2/(y+1)", "matrix([[1, 2], [3, 4]])"};
    for (QString const& input : inputs)
        add(input);
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return idle() && output(inputs.size() - 1) != "-"; })) << state();
    QCoreApplication::processEvents();
    QTemporaryDir dir;

    // The line after each input is its result.
    auto check = [&](QString const& text, char const* what) {
        QStringList lines;
        for (QString const& line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        QList<QPair<QString, QString>> pairs;
        for (QString const& input : inputs) {
            int const at = lines.indexOf(input);
            ASSERT_GE(at, 0) << what << " " << input.toStdString() << "\n" << text.toStdString();
            ASSERT_LT(at + 1, lines.size()) << what;
            pairs << qMakePair(input, lines.at(at + 1));
        }
        QStringList const answers = sameValues(pairs);
        QStringList results;
        for (auto const& p : pairs)
            results << p.second;
        EXPECT_EQ(answers, QStringList(QVector<QString>(inputs.size(), QStringLiteral("TRUE")).toList()))
            << what << ": " << results.join(QStringLiteral(" | ")).toStdString();
    };

    QString const txt = dir.filePath("sheet.txt");
    ASSERT_TRUE(edit->document()->exportPlainText(txt).ok);
    QFile file(txt);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    check(QString::fromLocal8Bit(file.readAll()), "text");

    QString const htmlPath = dir.filePath("sheet.html");
    ASSERT_TRUE(edit->document()->exportHtml(htmlPath, nullptr).ok);
    QFile htmlFile(htmlPath);
    ASSERT_TRUE(htmlFile.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(htmlFile.readAll());
    EXPECT_EQ(html.count(QLatin1String("<img ")), inputs.size() - 1) << "2 is text";
    // Each image as its alt text, then the page as a reader sees it.
    html.replace(QRegularExpression(QStringLiteral("<img [^>]*alt=\"([^\"]*)\"[^>]*>")), QStringLiteral("\\1"));
    EXPECT_FALSE(html.contains(QLatin1String("<img "))) << html.toStdString();
    QTextDocument page;
    page.setHtml(html);
    check(page.toPlainText(), "HTML");
}

// A printed result wider than the paper is continued on further lines:
// every digit of 2000! reaches the PDF, also on the later pages.
TEST_F(RealKernelTypeset, PrintedLongResultKeepsEveryDigit)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is missing";
    add("fact(2000)");
    add("fact(2000)");
    add("fact(50)"); // one line, drawn whole
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return idle() && output(2) != "-"; })) << state();

    QTemporaryDir dir;
    QString const pdf = dir.filePath("fact.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    {
        BoxAnswer proceed;
        ASSERT_TRUE(nb->printDocument(&printer));
    }
    if (!qgetenv("KALIX_SHOTS").isEmpty())
        QFile::copy(pdf, QString::fromLocal8Bit(qgetenv("KALIX_SHOTS")) + QStringLiteral("/fact.pdf"));
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    QString const printed = QString::fromUtf8(tool.readAllStandardOutput());
    // The digits of the result, without the input and the page numbers.
    QString digits;
    for (QString const& word : printed.split(QRegularExpression(QStringLiteral("\\s+")))) {
        if (word.size() <= 2 || word.startsWith(QLatin1String("fact(")))
            continue;
        for (QChar c : word)
            if (c.isDigit())
                digits += c;
    }
    ASSERT_EQ(factorial(2000).size(), 5736u);
    std::string const expected = factorial(2000) + factorial(2000) + factorial(50);
    EXPECT_EQ(digits.toStdString(), expected) << printed.left(800).toStdString();
}

// The kernel tells the notebook each new TEXTWIDTH; the text-width command
// sets it in the kernel; text results wrap at it.
TEST_F(RealKernel, TextWidthIsSharedWithTheKernel)
{
    add("TEXTWIDTH := 40: fact(100)");
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return idle() && output(0) != "-"; })) << state();
    EXPECT_EQ(nb->textWidth(), 40);
    QTextFrame* f = calculations().at(0);
    QTextBlock b = edit->document()->findBlock(f->firstPosition()).next();
    int rows = 0;
    for (; b.isValid() && b.position() <= f->lastPosition(); b = b.next())
        for (QString const& row : b.text().split(QChar(0x2028))) {
            EXPECT_LE(row.trimmed().size(), 40) << row.toStdString();
            ++rows;
        }
    EXPECT_GE(rows, 4) << state(); // 158 digits in lines of at most 40

    // The command asks for the width, the kernel answers with it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto* field = dialog->findChild<QLineEdit*>())
            field->setText(QStringLiteral("60"));
        dialog->accept();
    });
    answer.start(20);
    nb->setTextWidth();
    answer.stop();
    ASSERT_TRUE(waitUntil([&] { return nb->textWidth() == 60; }, 10000)) << nb->textWidth();
    // The run left a new input after its last one.
    add("TEXTWIDTH");
    int const last = calculations().size() - 1;
    placeIn(last);
    nb->evaluateInput();
    ASSERT_TRUE(waitUntil([&] { return idle() && output(last) != "-"; })) << state();
    EXPECT_EQ(output(last), "60") << state();
}

// A plot made by the kernel's library reaches the sheet: the notebook takes
// the kernel's file into the notebook and shows the plot in the output.
TEST_F(RealKernel, APlotCommandPutsThePlotIntoTheSheet)
{
    auto* sheet = dynamic_cast<SheetDocument*>(edit->document());
    ASSERT_NE(sheet, nullptr);
    // the sheet's place in the notebook, which a loaded notebook gives it
    sheet->setEntryName(QStringLiteral("_sheet0.xml"));
    add("plot(plot::Function2d(sin(x), x = 0..PI), plot::Point2d([1, 1/2]))");
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return idle() && output(0) != "-"; })) << state();
    EXPECT_TRUE(nb->errors.isEmpty()) << state();
    int plots = 0;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            QTextCharFormat const format = it.fragment().charFormat();
            if (format.objectType() != Sheet::PlotObject)
                continue;
            ++plots;
            InlineObjectItem* item = sheet->plotItem(format.property(Sheet::ObjectId).toInt());
            ASSERT_NE(item, nullptr) << state();
            // the notebook holds the kernel's plot document
            QFile member(nb->archive()->scrapDir().absoluteFilePath(item->memberName()));
            ASSERT_TRUE(member.open(QIODevice::ReadOnly)) << item->memberName().toStdString();
            QByteArray const xml = member.readAll();
            EXPECT_TRUE(xml.startsWith("<?xml")) << xml.constData();
            EXPECT_TRUE(xml.contains("<Obj2d Type=\"Function2d\">")) << xml.constData();
            EXPECT_TRUE(xml.contains("<Pt2d Position=\"1.0 0.5\" PointsVisible=\"1\">")) << xml.constData();
        }
    EXPECT_EQ(plots, 1) << state();
    // the sheet shows the plot alone, and the kernel's file was taken over
    EXPECT_FALSE(output(0).contains(QStringLiteral("plot written"))) << state();
    ASSERT_EQ(nb->plotFiles.size(), 1) << state();
    EXPECT_TRUE(nb->plotFiles[0].endsWith(QStringLiteral(".xpd"))) << nb->plotFiles[0].toStdString();
    EXPECT_FALSE(QFile::exists(nb->plotFiles[0])) << state();
}

// A plot file named by user code, not written by the plot library: the
// notebook shows a copy and leaves the file where it is, also one in a
// folder made like another kernel session's own, and behind a link there.
// A folder is not taken at all.
TEST_F(RealKernel, APlotFileOfTheUserIsCopiedAndStays)
{
    auto* sheet = dynamic_cast<SheetDocument*>(edit->document());
    ASSERT_NE(sheet, nullptr);
    sheet->setEntryName(QStringLiteral("_sheet0.xml"));
    QTemporaryDir dir;
    QString const user = dir.filePath(QStringLiteral("mine.xpd"));
    QByteArray const text("<?xml version=\"1.0\"?>\n<Canvas/>\n");
    {
        QFile f(user);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Another session's folder: this process stands in for its kernel.
    QByteArray other = QStringLiteral("/tmp/kalix.%1.XXXXXX").arg(::getpid()).toUtf8();
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    QString const folder = QString::fromUtf8(other);
    QString const theirs = folder + QStringLiteral("/abcdef.xpd");
    QString const link = folder + QStringLiteral("/ghijkl.xpd");
    ASSERT_TRUE(QFile::copy(user, theirs));
    ASSERT_TRUE(QFile::link(user, link));
    for (QString const& path : {user, theirs, link, dir.path()})
        add(QStringLiteral("clientMessage(clientObject(), \"plot_result_file\", \"%1\")").arg(path));
    nb->evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return idle() && nb->plotFiles.size() == 4; })) << state();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(theirs).isFile());
    if (!folder.isEmpty()) // QDir("") is the current folder
        QDir(folder).removeRecursively();
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << state();
    EXPECT_EQ(f.readAll(), text);
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    int plots = 0;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            plots += it.fragment().charFormat().objectType() == Sheet::PlotObject;
    EXPECT_EQ(plots, 3) << state();
}
