// The notebook's evaluation against the real kernel: runs that stop at an
// error or on request, a kernel that ends in the middle of a request, and
// sheets edited while the kernel works.
#include "real_kernel.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"
#include "uicore/command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <unistd.h>

namespace {

class RealKernelNotebook : public Notebook {
public:
    explicit RealKernelNotebook(QWidget* parent) : Notebook(parent)
    {
        init(parent);
        setArchive(createArchive(QSize(96, 96)));
        edit()->initSettings(*archive()->settings());
        setTypesetOutput(false);
    }
    QStringList errors;

    void setTypesetOutput(bool on)
    {
        if (typesetOutput() != on)
            typesetMathOutput();
    }

protected:
    void showError(QString const& text) override { errors << text; }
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
    QList<QTextFrame*> calculations() const
    {
        QList<QTextFrame*> all;
        for (QTextFrame* f : edit->document()->rootFrame()->childFrames())
            if (Sheet::isCalculation(f))
                all << f;
        return all;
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
    QTextFrame* first = calculations().at(0);
    QTextCursor c(edit->document());
    c.setPosition(first->firstPosition() - 1);
    c.setPosition(first->lastPosition() + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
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
    QTextFrame* last = calculations().at(2);
    QTextCursor c(edit->document());
    c.setPosition(last->firstPosition() - 1);
    c.setPosition(last->lastPosition() + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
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
