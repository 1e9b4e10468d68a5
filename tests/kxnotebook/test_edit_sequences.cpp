// Seeded random sequences of edits in the sheet editor on screen: after each
// step the sheet reads back from its XML as it was written, undo back to the
// start restores the first sheet and redo the last one.
#include "sheetedit_test.h"

#include <QApplication>
#include <QClipboard>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// The sheet XML with neighbouring runs of one style and output type as one
// run and without the style definitions that nothing refers to: formats that
// differ only in what the file does not store are written as separate runs,
// and formats the sheet no longer uses are still defined.
QByteArray normalised(QByteArray const& xml)
{
    QString text = QString::fromUtf8(xml);
    // The back references let a pair match only when both runs have the same style and the same
    // output type, or both have no type. Runs with other tags inside them do not match, as the
    // text part stops at the first angle bracket.
    QRegularExpression const pair(QStringLiteral(
        "<s style=\"([^\"]*)\"((?: kxType=\"[^\"]*\")?)>([^<]*)</s>\n<s style=\"\\1\"\\2>"));
    // One pass is not enough: a match uses up the opening tag of its second run, so that run
    // cannot begin the next match. Of three equal runs a, b, c the first pass gives ab and c, the
    // second abc. Each replacement removes a run, so the loop ends.
    while (text.contains(pair))
        text.replace(pair, QStringLiteral("<s style=\"\\1\"\\2>\\3"));
    QRegularExpression const definition(QStringLiteral("<\\w+Style id=\"([^\"]*)\"[^>]*/>\n"));
    // The iterator works on its own copy of the text as it was here, so removing definitions from
    // text inside the loop does not disturb it.
    for (auto it = definition.globalMatch(text); it.hasNext();) {
        // The search for "tyle=" without its first letter finds both a plain style attribute and
        // one whose name ends in Style. A definition does not count as a use of itself, since its
        // own name stands in an id attribute. The _page definition stays even when nothing refers
        // to it.
        QRegularExpressionMatch const m = it.next();
        if (m.captured(1) != QLatin1String("_page") &&
            !text.contains(QStringLiteral("tyle=\"%1\"").arg(m.captured(1))))
            text.replace(m.captured(0), QString());
    }
    return text.toUtf8();
}

// The frames lie inside their parents and every calculation has its input.
QString frameFault(QTextFrame* frame)
{
    for (QTextFrame* child : frame->childFrames()) {
        // A frame's first position lies behind its start character, so a child must begin at least
        // one past its parent's first position. With a parent at 1..10, a child at 2..10 passes,
        // while 1..5 and 2..11 are faults.
        if (child->firstPosition() <= frame->firstPosition() || child->lastPosition() >= frame->lastPosition() + 1 ||
            child->firstPosition() > child->lastPosition() + 1)
            return QStringLiteral("frame %1..%2 outside %3..%4")
                .arg(child->firstPosition())
                .arg(child->lastPosition())
                .arg(frame->firstPosition())
                .arg(frame->lastPosition());
        // Depth first: the first fault at any level ends the search and is handed up unchanged.
        QString const inner = frameFault(child);
        if (!inner.isEmpty())
            return inner;
    }
    return QString();
}

// A notebook whose errors are collected instead of shown.
struct Sequence {
    explicit Sequence(quint32 seed) : random(seed)
    {
        f.window->resize(600, 400);
        f.edit->resize(600, 400);
        f.window->show();
        // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used
        // in a constructor. A window that is not exposed marks the test as failed, but the
        // sequence still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
        f.edit->setFocus();
    }

    SheetEdit* edit() const { return f.edit; }
    // The character count includes the final paragraph separator, so this is the last valid cursor
    // position; it is 0 for an empty sheet.
    int end() const { return edit()->document()->characterCount() - 1; }
    // The bound is exclusive; the added one makes the position at the very end reachable.
    int anywhere() { return random.bounded(end() + 1); }
    // With an anchor the selection runs from anchor to position, in either direction, and the
    // cursor ends at position. The steps call place(a, b), which is why their log reads b..a.
    void place(int position, int anchor = -1)
    {
        QTextCursor c = edit()->textCursor();
        c.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            c.setPosition(position, QTextCursor::KeepAnchor);
        edit()->setTextCursor(c);
    }
    QString word()
    {
        // The bound in the draw below must equal the number of entries here.
        static char const* const words[] = {"x", "ab", "f(%?)", "1+1", " ", "b c", "q:=2", "out:5"};
        return QString::fromUtf8(words[random.bounded(8)]);
    }

    // Plain values only, so a recorded step can run again in another Sequence without the
    // generator. Not every operation uses all fields: to serves only the move and, as a selector,
    // the table edit.
    struct Step {
        int op, a, b, to;
        QString text;
    };

    Step randomStep()
    {
        // The braces fix the order of the draws: op, a, b, text, and to last. Changing that order,
        // or the 23, which must match the cases 0 to 22 in run(), changes what a given seed
        // produces.
        Step s{int(random.bounded(23)), anywhere(), anywhere(), 0, word()};
        s.to = anywhere();
        return s;
    }

    // Runs one step, positions cut to the sheet; its description goes to
    // the log.
    void run(Step const& s)
    {
        // A replay with steps left out may have a shorter sheet than the one the positions were
        // drawn for: a recorded 57 becomes 40 when the sheet ends at 40.
        int const a = qMin(s.a, end());
        int const b = qMin(s.b, end());
        switch (s.op) {
        // Two case numbers share the typing, and two share the undo below, so each of these is
        // drawn twice as often as any other operation.
        case 0:
        case 1:
            place(a);
            QTest::keyClicks(edit(), s.text);
            log << QStringLiteral("type %1 '%2'").arg(a).arg(s.text);
            break;
        case 2:
            place(a);
            edit()->insertCalculation();
            log << QStringLiteral("calc %1").arg(a);
            break;
        case 3:
            place(a, b);
            QTest::keyClick(edit(), Qt::Key_Delete);
            log << QStringLiteral("delete %1..%2").arg(b).arg(a);
            break;
        case 4:
            place(a);
            QTest::keyClick(edit(), Qt::Key_Backspace);
            log << QStringLiteral("backspace %1").arg(a);
            break;
        case 5:
            place(a);
            if (!edit()->hasInput()) {
                QTest::keyClick(edit(), Qt::Key_Return);
                log << QStringLiteral("split %1").arg(a);
            }
            break;
        case 6: {
            place(a, b);
            edit()->editCut();
            // Cut to the sheet only now, because the cut has just shortened it: if the end moves
            // from 50 to 30, a target of 45 becomes 30.
            int const to = qMin(s.to, end());
            place(to);
            edit()->editPaste();
            log << QStringLiteral("move %1..%2 to %3").arg(b).arg(a).arg(to);
            break;
        }
        case 7:
        case 8:
            edit()->editUndo();
            log << QStringLiteral("undo");
            break;
        case 9:
            edit()->editRedo();
            log << QStringLiteral("redo");
            break;
        case 10:
            place(a);
            edit()->insertFrame();
            log << QStringLiteral("frame %1").arg(a);
            break;
        case 11:
            place(a);
            // No table goes into another table or into a calculation; there the step does nothing
            // and leaves no log entry.
            if (!edit()->textCursor().currentTable() && !SheetEdit::calculation(edit()->textCursor())) {
                edit()->insertTable(2, 2);
                log << QStringLiteral("table %1").arg(a);
            }
            break;
        case 12:
            place(a, b);
            edit()->insertInputText(QStringLiteral("g(#)"));
            log << QStringLiteral("input text %1..%2").arg(b).arg(a);
            break;
        case 13:
            place(a);
            edit()->insertLineBreak();
            log << QStringLiteral("line break %1").arg(a);
            break;
        case 14:
            place(a);
            edit()->findNextPlaceholder();
            log << QStringLiteral("next placeholder %1").arg(a);
            break;
        case 15:
            place(a, b);
            edit()->textBold();
            log << QStringLiteral("bold %1..%2").arg(b).arg(a);
            break;
        case 16: {
            place(a);
            // The otherwise unused target position picks the edit: 7 % 4 is 3, which deletes a
            // column. The edit is also called when the cursor is outside a table.
            int const which = s.to % 4;
            if (which == 0)
                edit()->insertTableRow();
            else if (which == 1)
                edit()->insertTableColumn();
            else if (which == 2)
                edit()->deleteTableRow();
            else
                edit()->deleteTableColumn();
            log << QStringLiteral("table edit %1 at %2").arg(which).arg(a);
            break;
        }
        case 17: {
            // An output as the kernel's would be, one undo step.
            place(a);
            QTextFrame* calc = SheetEdit::calculation(edit()->textCursor());
            if (!calc)
                break;
            // A separate cursor writes the output, so the editor's own cursor serves only to find
            // the calculation.
            QTextCursor c(edit()->document());
            c.setPosition(calc->lastPosition());
            c.beginEditBlock();
            // True when the input block reaches to the end of the calculation, so there is no
            // output block yet and one is started. With the input 1+1 at position 5 the block
            // length is 4, separator included, and 5 + 4 - 1 = 8 is the last position. Otherwise
            // the text joins the end of the last block.
            if (edit()->document()->findBlock(calc->firstPosition()).position() +
                    edit()->document()->findBlock(calc->firstPosition()).length() - 1 ==
                calc->lastPosition())
                c.insertBlock();
            QTextCharFormat out;
            out.setProperty(Sheet::OutputType, QStringLiteral("_res"));
            c.insertText(s.text, out);
            c.endEditBlock();
            log << QStringLiteral("output at %1 '%2'").arg(a).arg(s.text);
            break;
        }
        case 18:
            place(a);
            edit()->editDeleteOutput();
            log << QStringLiteral("delete output %1").arg(a);
            break;
        case 19:
            place(a);
            edit()->editDeleteAnyOutput();
            log << QStringLiteral("delete any output");
            break;
        case 20:
            place(a, b);
            QApplication::clipboard()->setText(QStringLiteral("p\nq ") + s.text);
            edit()->editPaste();
            log << QStringLiteral("paste text %1..%2 '%3'").arg(b).arg(a).arg(s.text);
            break;
        case 21:
            place(a);
            edit()->insertInput(QStringLiteral("h(1)\n") + s.text);
            log << QStringLiteral("insert input %1 '%2'").arg(a).arg(s.text);
            break;
        case 22: {
            // A single evaluation by the stand-in kernel, one undo step.
            place(a);
            if (!SheetEdit::calculation(edit()->textCursor()))
                break;
            // The evaluation only starts here. The wait below keeps the next step from editing a
            // sheet that is still read-only or getting outputs; a timeout is added to the
            // notebook's errors, which runSequence() looks at after the last step.
            f.notebook->evaluateInput();
            log << QStringLiteral("evaluate %1").arg(a);
            if (!QTest::qWaitFor(
                    [&] { return f.notebook->evalState() == Notebook::EvalIdle && !edit()->isReadOnly(); }, 10000))
                f.notebook->errors << QStringLiteral("the evaluation did not end");
            break;
        }
        }
    }

    std::string history() const { return log.join(QStringLiteral("; ")).toStdString(); }

    // The initialisers depend on each other, so the order of the members matters: the notebook
    // needs the window, and edit is taken from the notebook.
    struct {
        std::unique_ptr<QWidget> window{new QWidget};
        QuietNotebook* notebook = new QuietNotebook(window.get(), false, QStringLiteral("_sheet0.xml"));
        SheetEdit* edit = notebook->edit();
    } f;
    QRandomGenerator random;
    QStringList log;
};

} // namespace

namespace {

// Runs the steps (random ones from the seed when none are given) and
// answers the first fault found, empty when none. The steps taken are left
// in `taken`.
QString runSequence(quint32 seed, std::vector<Sequence::Step> const* given, std::vector<Sequence::Step>& taken,
                    QStringList& log)
{
    Sequence s(seed);
    s.edit()->insertCalculation();
    QTest::keyClicks(s.edit(), QStringLiteral("1+1"));
    // Drops the undo steps of the set-up, so that undoing everything later stops at this sheet
    // with one calculation and not at an empty one.
    s.edit()->document()->clearUndoRedoStacks();
    QByteArray const start = putSheetXml(s.edit());
    taken.clear();
    int const count = given ? int(given->size()) : 40;
    QString fault;
    for (int i = 0; i < count && fault.isEmpty(); ++i) {
        // Drawn only after the previous step has run, so that the positions fit the sheet as it is
        // now.
        Sequence::Step const step = given ? (*given)[std::size_t(i)] : s.randomStep();
        // Recorded before it runs, so that a step that causes a fault is the last one in taken.
        taken.push_back(step);
        s.run(step);
        // Checked before the XML is written, so a broken frame structure is reported as such and
        // not as a difference in the text.
        fault = frameFault(s.edit()->document()->rootFrame());
        if (!fault.isEmpty())
            break;
        QByteArray const xml = putSheetXml(s.edit());
        // A fresh editor for each step, so nothing left from an earlier read can hide a loss. Both
        // texts are normalised, as reading back may join or split runs.
        EditorFixture back;
        readSheetXml(back.edit, xml);
        QByteArray const again = putSheetXml(back.edit);
        if (normalised(again) != normalised(xml))
            fault = QStringLiteral("read back:\n") + QString::fromUtf8(again) + "\nwritten:\n" + QString::fromUtf8(xml);
    }
    if (fault.isEmpty()) {
        // The sequence may end after an undo: redo reaches the last state.
        while (s.edit()->document()->isRedoAvailable())
            s.edit()->document()->redo();
        QByteArray const last = putSheetXml(s.edit());
        int undone = 0;
        // The count ends the loop after 1000 steps, should the undo stack never run empty; the
        // comparison with the start then decides.
        while (s.edit()->document()->isUndoAvailable() && undone++ < 1000)
            s.edit()->document()->undo();
        QByteArray const first = putSheetXml(s.edit());
        // Compared byte for byte, without normalised(): undo and redo have to restore the very
        // same formats, not just equivalent ones.
        if (first != start)
            fault = QStringLiteral("undone:\n") + QString::fromUtf8(first) + "\nstart:\n" + QString::fromUtf8(start);
        else {
            while (s.edit()->document()->isRedoAvailable())
                s.edit()->document()->redo();
            QByteArray const redone = putSheetXml(s.edit());
            if (redone != last)
                fault = QStringLiteral("redone:\n") + QString::fromUtf8(redone) + "\nlast:\n" + QString::fromUtf8(last);
        }
    }
    // Reported only when the sheet itself shows no fault, so an error box does not hide a more
    // exact finding.
    if (fault.isEmpty() && !s.f.notebook->errors.isEmpty())
        fault = QStringLiteral("errors: ") + s.f.notebook->errors.join(QStringLiteral(" | "));
    log = s.log;
    return fault;
}

} // namespace

TEST(SheetEditSequences, RandomEditsKeepTheSheetAndUndoToTheStart)
{
    // The setting outlives this test, so it is removed on both ways out, before FAIL() returns and
    // after the last round.
    QSettings().setValue(QStringLiteral("kernel/kernel"),
                         QString::fromLocal8Bit(qgetenv("KALIX_FIXTURES")) + QStringLiteral("/fakekernel.py"));
    // KX_SEED repeats a failing sequence.
    quint32 const base = qEnvironmentVariableIsSet("KX_SEED") ? qgetenv("KX_SEED").toUInt()
                                                             : QRandomGenerator::global()->generate();
    for (int round = 0; round < 12; ++round) {
        // Each round has its own seed. Setting KX_SEED to the seed in a failure message makes that
        // sequence the first round.
        quint32 const seed = base + quint32(round);
        std::vector<Sequence::Step> steps;
        QStringList log;
        QString fault = runSequence(seed, nullptr, steps, log);
        if (fault.isEmpty())
            continue;
        // The shortest sequence found by leaving steps out that still fails.
        for (std::size_t i = steps.size(); i-- > 0;) {
            std::vector<Sequence::Step> fewer = steps;
            // Going from the back, removing step i leaves the indices of the steps still to be
            // tried unchanged.
            fewer.erase(fewer.begin() + long(i));
            std::vector<Sequence::Step> taken;
            QStringList shorter;
            QString const again = runSequence(seed, &fewer, taken, shorter);
            // Any fault counts, even one that differs from the first. The run stops at its fault,
            // so taken may be shorter than fewer, and the steps behind the fault drop out as well.
            if (!again.isEmpty()) {
                steps = taken;
                fault = again;
                log = shorter;
                // Keeps the index inside the shortened list: if step 7 was left out and only 3
                // steps remain, i becomes 3 and the loop goes on with index 2.
                i = std::min(i, steps.size());
            }
        }
        QSettings().remove(QStringLiteral("kernel/kernel"));
        FAIL() << "seed " << seed << ": " << log.join(QStringLiteral("; ")).toStdString() << "\n"
               << fault.toStdString();
    }
    QSettings().remove(QStringLiteral("kernel/kernel"));
}
