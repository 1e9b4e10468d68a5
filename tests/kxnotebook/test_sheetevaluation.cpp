// The editor's side of an evaluation on a text view: finding calculations,
// replacing outputs and the undo step of one evaluation.
#include "client/mt_kernel.h"
#include "evaluation_test.h"
#include "sheet/sheetdocument.h"

#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace {

// A text payload of the bytes (kept alive by the object).
struct Text {
    explicit Text(QByteArray b, char const* format = "_txt")
        : bytes(b.append('\0')),
          stream(reinterpret_cast<unsigned char*>(bytes.data()), unsigned(bytes.size())),
          data(format, MTformat::Text, &stream)
    {
    }
    QByteArray bytes;
    MTbufferStream stream;
    MTmemoryData data;
};

// A view holding "intro", then one calculation per input, then an empty
// last paragraph; the undo stack starts empty.
struct TestSheet {
    explicit TestSheet(QStringList const& inputs)
    {
        view.showSheet(&sheet);
        eval.setDeferTextOutput(false);
        QTextCursor c(view.document());
        c.insertText("intro");
        for (QString const& in : inputs) {
            c.movePosition(QTextCursor::End);
            QTextFrameFormat f;
            f.setProperty(Sheet::CalcMark, 1);
            c.insertFrame(f);
            c.insertText(in);
        }
        view.document()->setUndoRedoEnabled(false);
        view.document()->setUndoRedoEnabled(true);
    }
    QList<QTextFrame*> calcs() const
    {
        QList<QTextFrame*> all;
        for (QTextFrame* f : view.document()->rootFrame()->childFrames())
            all << f;
        return all;
    }
    // The text of a calculation's output block, or "-" without one.
    QString output(int i) const
    {
        QTextFrame* f = calcs().at(i);
        QTextBlock b = view.document()->findBlock(f->firstPosition()).next();
        return b.isValid() && b.position() <= f->lastPosition() ? b.text() : "-";
    }
    void cursorAt(int pos)
    {
        QTextCursor c(view.document());
        c.setPosition(pos);
        view.setTextCursor(c);
    }
    // Starts evaluating calculation i from its start; false when none starts.
    bool start(int i)
    {
        cursorAt(calcs().at(i)->firstPosition());
        auto state = Notebook::EvalInput;
        QString text;
        return eval.prepareEvaluate(state, text);
    }
    // Counts the document's edits from now on in `edits`.
    void countEdits()
    {
        QObject::connect(view.document(), &QTextDocument::contentsChange, [this](int, int, int) { ++edits; });
    }
    int edits = 0;

    SheetDocument sheet{{}, nullptr, nullptr};
    TestSheetView view;
    TestClient client{&sheet};
    NotebookEvaluation eval{client};
};

} // namespace

TEST(SheetEvaluation, TextOutputsUseTheLineBreakPairAndCarryTheirType)
{
    TestSheet s({"1+1"});
    s.cursorAt(s.calcs()[0]->firstPosition() + 1);
    EXPECT_TRUE(s.eval.hasInput());
    auto state = Notebook::EvalInput;
    QString text;
    ASSERT_TRUE(s.eval.prepareEvaluate(state, text));
    EXPECT_EQ(text, "1+1");
    Text out("a\r\nb\nc");
    s.eval.insertEvaluatedOutput("_res", &out.data);
    Text cr("d\r", "_txt");
    s.eval.insertEvaluatedOutput("_prt", &cr.data);
    QString const pair = NotebookEvaluation::kLineBreak;
    EXPECT_EQ(s.output(0), "a" + pair + "b" + pair + "c" + "d" + pair);
    QTextCursor c(s.view.document());
    c.setPosition(s.calcs()[0]->lastPosition());
    EXPECT_EQ(c.charFormat().property(Sheet::OutputType).toString(), "_prt");

    // Inputs with line separators arrive with line feeds; evaluating again
    // removes the old output first.
    s.eval.finishEvaluate();
    QTextCursor in(s.view.document());
    in.setPosition(s.calcs()[0]->firstPosition() + 3);
    in.insertText(QString(QChar(0x2028)) + "2");
    s.cursorAt(s.calcs()[0]->firstPosition());
    state = Notebook::EvalInput;
    ASSERT_TRUE(s.eval.prepareEvaluate(state, text));
    EXPECT_EQ(text, "1+1\n2");
    EXPECT_EQ(s.output(0), "-");
}

TEST(SheetEvaluation, SingleEvaluationOfTheLastCalculationIsOneUndoStep)
{
    TestSheet s({"x"});
    ASSERT_TRUE(s.start(0));
    Text out("5");
    s.eval.insertEvaluatedOutput("_res", &out.data);
    s.eval.finishEvaluate();
    ASSERT_EQ(s.calcs().size(), 2);
    EXPECT_EQ(s.output(0), "5");
    EXPECT_EQ(s.eval.currentCalculation(), s.calcs()[1]); // the cursor moved into it

    s.view.document()->undo();
    EXPECT_EQ(s.calcs().size(), 1);
    EXPECT_EQ(s.output(0), "-");
    EXPECT_FALSE(s.view.document()->isUndoAvailable());
}

// Many small outputs are collected and go into the sheet in few edits, in
// their order and with their types; each edit lays the whole output block
// out again, so one edit per output made thousands of prints take minutes.
TEST(SheetEvaluation, DeferredTextOutputsArriveTogetherInOrder)
{
    TestSheet s({"print(i) $ i=1..n", "2"});
    s.eval.setDeferTextOutput(true);
    ASSERT_TRUE(s.start(0));
    s.countEdits();
    QString expected;
    for (int i = 1; i <= 3000; ++i) {
        Text out(QByteArray::number(i) + "\n");
        s.eval.insertEvaluatedOutput(i == 3000 ? "_res" : "_prt", &out.data);
        expected += QString::number(i) + NotebookEvaluation::kLineBreak;
    }
    // Nothing has gone in yet, also not at the change of type.
    EXPECT_LE(s.edits, 3);
    EXPECT_EQ(s.output(0), "-");
    s.eval.finishEvaluate();
    EXPECT_EQ(s.output(0), expected);
    QTextCursor c(s.view.document());
    c.setPosition(s.calcs()[0]->lastPosition());
    EXPECT_EQ(c.charFormat().property(Sheet::OutputType).toString(), "_res");
    c.setPosition(s.calcs()[0]->lastPosition() - 8);
    EXPECT_EQ(c.charFormat().property(Sheet::OutputType).toString(), "_prt");
    EXPECT_EQ(s.output(1), "-");

    // Without a further call the collected text goes in by itself.
    ASSERT_TRUE(s.start(1));
    Text two("2");
    s.eval.insertEvaluatedOutput("_res", &two.data);
    EXPECT_EQ(s.output(1), "-");
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.output(1) == "2"; }, 5000));
}

// Outputs whose types alternate, as prints and warnings in a loop, are
// collected together too, each piece keeping its type; one edit per change
// of type made the time grow with the square of the count.
TEST(SheetEvaluation, AlternatingOutputTypesArriveTogether)
{
    TestSheet s({"for i to n do print(i); warning(i) end_for"});
    s.eval.setDeferTextOutput(true);
    ASSERT_TRUE(s.start(0));
    s.countEdits();
    QString expected;
    for (int i = 0; i < 2000; ++i) {
        Text out(QByteArray::number(i) + "\n");
        s.eval.insertEvaluatedOutput(i % 2 ? "_wrn" : "_prt", &out.data);
        expected += QString::number(i) + NotebookEvaluation::kLineBreak;
    }
    s.eval.finishEvaluate();
    EXPECT_LE(s.edits, 3);
    EXPECT_EQ(s.output(0), expected);
    // Each number carries the type it came with.
    QTextBlock const out = s.view.document()->findBlock(s.calcs()[0]->firstPosition()).next();
    int pieces = 0;
    for (auto it = out.begin(); !it.atEnd(); ++it, ++pieces) {
        QTextFragment const f = it.fragment();
        int const n = f.text().simplified().toInt();
        EXPECT_EQ(f.charFormat().property(Sheet::OutputType).toString(), n % 2 ? "_wrn" : "_prt")
            << n;
    }
    EXPECT_EQ(pieces, 2000);
}

TEST(SheetEvaluation, RunsFindTheirCalculations)
{
    TestSheet s({"a", "b", "c"});
    QList<QTextFrame*> const calcs = s.calcs();
    // A selection across two calculations becomes a run between them.
    QTextCursor sel(s.view.document());
    sel.setPosition(calcs[0]->firstPosition());
    sel.setPosition(calcs[1]->firstPosition() + 1, QTextCursor::KeepAnchor);
    s.view.setTextCursor(sel);
    auto state = Notebook::EvalInput;
    QString text;
    ASSERT_TRUE(s.eval.prepareEvaluate(state, text));
    EXPECT_EQ(state, Notebook::EvalFromBegin);
    EXPECT_EQ(text, "a");
    ASSERT_TRUE(s.eval.prepareNextEvaluate(text));
    EXPECT_EQ(text, "b");
    EXPECT_FALSE(s.eval.prepareNextEvaluate(text)); // b was the last one
    s.eval.finishEvaluate();
    EXPECT_TRUE(s.view.document()->isUndoRedoEnabled());
    EXPECT_EQ(s.calcs().size(), 3); // a run never appends

    // To the end from after the last calculation finds nothing.
    s.cursorAt(s.view.document()->characterCount() - 1);
    state = Notebook::EvalToEnd;
    EXPECT_FALSE(s.eval.prepareEvaluate(state, text));
    // A selection touching no calculation has no input.
    QTextCursor intro(s.view.document());
    intro.setPosition(0);
    intro.setPosition(3, QTextCursor::KeepAnchor);
    s.view.setTextCursor(intro);
    EXPECT_FALSE(s.eval.hasInput());
}

// Kernel output never takes a sheet beyond what it may hold: what does not
// fit is cut off with a note, once per calculation, and the rest of that
// calculation's output is dropped; the sheet stays within its budget, so it
// can be saved and opened again.
TEST(SheetEvaluation, OutputBeyondTheSheetsRoomIsCutWithANote)
{
    TestSheet s({"print(x) $ 10000", "2"});
    QTextDocument* doc = s.view.document();
    int const n = Sheet::kMaxSheetCharacters;
    QTextCursor intro(doc);
    intro.insertText(QString(n - doc->characterCount() - Sheet::kOutputCutReserve - 3000, 'i'));
    ASSERT_TRUE(s.start(0));
    Text out(QByteArray(10000, 'x'));
    s.eval.insertEvaluatedOutput("_prt", &out.data);
    Text more("more");
    s.eval.insertEvaluatedOutput("_prt", &more.data);
    s.eval.finishEvaluate();
    QString const note = QStringLiteral("Output cut here: a sheet may hold at most 4194304 characters.") +
                         NotebookEvaluation::kLineBreak;
    QString const first = s.output(0);
    EXPECT_TRUE(first.endsWith(NotebookEvaluation::kLineBreak + note)) << first.right(100).toStdString();
    int const kept = first.count(QLatin1Char('x'));
    EXPECT_GT(kept, 2900);
    EXPECT_LT(kept, 3000);
    EXPECT_FALSE(first.contains(QStringLiteral("more")));
    EXPECT_LE(doc->characterCount(), n);

    // The next calculation finds no room: its output is the note alone.
    ASSERT_TRUE(s.start(1));
    Text two("2");
    s.eval.insertEvaluatedOutput("_res", &two.data);
    s.eval.finishEvaluate();
    EXPECT_EQ(s.output(1), note);
    EXPECT_LE(doc->characterCount(), n);
}
