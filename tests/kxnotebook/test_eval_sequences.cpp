// Seeded random sequences against the real kernel: evaluations of single
// calculations and of the sheet, with stops, undo, deleted and edited
// calculations, restarts and killed kernels in between. After every step
// each calculation's output must belong to its own input, a calculation
// evaluated to its end must show exactly what that input gives, the
// notebook must be editable, and the sheet must read back as it was saved.
#include "real_kernel.h"
#include "sheetedit_test.h"

#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetdocumentmath.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <signal.h>
#include <unistd.h>

namespace {

class SeqNotebook : public QuietNotebook {
public:
    explicit SeqNotebook(QWidget* parent) : QuietNotebook(parent, true, QStringLiteral("_sheet0.xml")) {}
};

// The inputs: every number a calculation prints is its id times ten plus
// the digit of its kind, so an output names the calculation it came from.
enum Kind { kRes = 1, kPrint = 2, kReset = 3, kError = 4, kEmpty = 5, kHuge = 6, kSlow = 7, kLines = 8,
            kOdd = 9, kSilent = 0 };
int const kKinds[] = {kRes, kPrint, kReset, kError, kEmpty, kHuge, kSlow, kLines, kOdd, kSilent};

QString inputOf(int id, int kind)
{
    QString const n = QString::number(id * 10 + kind);
    switch (kind) {
    case kRes: return n;
    case kPrint: return QStringLiteral("print(%1): %1").arg(n);
    case kReset: return QStringLiteral("reset(): %1").arg(n);
    case kError: return QStringLiteral("error(\"%1\")").arg(n);
    case kEmpty: return QStringLiteral("// %1").arg(n); // nothing to evaluate
    case kHuge: return QStringLiteral("print(%1): [k $ k = 1..4000]").arg(n);
    case kSlow: return QStringLiteral("for i from 1 to 2*10^5 do end_for: %1").arg(n);
    case kLines: return QStringLiteral("a := %1;\x2028" "a").arg(n);
    case kOdd: return QStringLiteral("[%1, \"<&\\\"'>\", 1/2, x^(-1), sqrt(2)*I]").arg(n);
    default: return n + QLatin1Char(':');
    }
}

// Where two texts part, with some context; empty when they are equal.
std::string firstDifference(QByteArray const& a, QByteArray const& b)
{
    if (a == b)
        return std::string();
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    int const from = qMax(0, i - 200);
    return "\n<<< " + a.mid(from, 400).toStdString() + "\n>>> " + b.mid(from, 400).toStdString() + "\n";
}

struct EvalSequences : ::testing::Test {
    void SetUp() override
    {
        QSettings settings;
        settings.setValue("kernel/kernel", QStringLiteral(KALIX_BIN));
        settings.setValue("kernel/lib", QStringLiteral(KALIX_LIB_DIR));
        QDir().mkpath(dir);
        window.reset(new QWidget);
        window->resize(600, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        nb = new SeqNotebook(window.get());
        edit = nb->edit();
        edit->resize(600, 400);
        edit->show();
    }
    void TearDown() override
    {
        if (nb)
            nb->tearDownKernel();
        QSettings settings;
        settings.remove("kernel/kernel");
        settings.remove("kernel/lib");
    }

    QList<QTextFrame*> calculations() const { return calculationFrames(edit); }
    static QString inputText(QTextFrame* f)
    {
        return f->document()->findBlock(f->firstPosition()).text();
    }
    static int idOf(QTextFrame* f)
    {
        QRegularExpressionMatch const m =
            QRegularExpression(QStringLiteral("\\b(\\d{4})\\d\\b")).match(inputText(f));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // The outputs of a calculation: text pieces with their type, formulas
    // as the numbers they hold; "-" without an output block.
    QString describe(QTextFrame* f) const
    {
        auto* sheet = static_cast<SheetDocument*>(edit->document());
        QTextBlock const input = sheet->findBlock(f->firstPosition());
        QTextBlock const output = input.next();
        if (!output.isValid() || output.position() > f->lastPosition())
            return QStringLiteral("-");
        QString line;
        for (auto it = output.begin(); !it.atEnd(); ++it) {
            QTextFragment const fragment = it.fragment();
            QTextCharFormat const format = fragment.charFormat();
            QString const text = fragment.text();
            if (text.contains(QChar(Sheet::kObjectChar))) {
                line += describeObject(sheet, format.intProperty(Sheet::ObjectId));
            } else {
                line += text.simplified() + "(" + format.stringProperty(Sheet::OutputType) + ")";
            }
        }
        // Outputs that lie after the output block inside the calculation.
        if (output.next().isValid() && output.next().position() <= f->lastPosition())
            line += QStringLiteral("[more blocks]");
        return line;
    }
    QString state() const
    {
        QStringList lines;
        for (QTextFrame* f : calculations())
            lines << inputText(f) + " => " + describe(f).left(120);
        return lines.join('\n') + "\nerrors: " + nb->errors.join(" | ");
    }
    bool idle() const
    {
        return nb->evalState() == Notebook::EvalIdle && !edit->isReadOnly();
    }
    void placeIn(QTextFrame* f)
    {
        QTextCursor c(edit->document());
        c.setPosition(f->firstPosition());
        edit->setTextCursor(c);
    }
    void setInput(QTextFrame* f, QString const& text)
    {
        QTextCursor c(edit->document());
        QTextBlock const b = edit->document()->findBlock(f->firstPosition());
        c.setPosition(b.position());
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        c.insertText(text);
    }
    // A new calculation at the end of the sheet.
    QTextFrame* append(QString const& input)
    {
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        edit->setTextCursor(c);
        edit->insertCalculation();
        edit->textCursor().insertText(input);
        return calculations().last();
    }
    void removeCalculation(QTextFrame* f)
    {
        QTextCursor c(edit->document());
        c.setPosition(f->firstPosition() - 1);
        c.setPosition(f->lastPosition() + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }

    QString dir = QDir::tempPath() + QStringLiteral("/kx_eval_sequences_%1").arg(::getpid());
    std::unique_ptr<QWidget> window;
    SeqNotebook* nb = nullptr;
    SheetEdit* edit = nullptr;
};

// What an input gave when it was evaluated to its end without anything in
// between: the same input must give the same outputs again.
struct Model {
    QHash<QString, QString> oracle; // input and typeset flag -> outputs
};

} // namespace

TEST_F(EvalSequences, RandomEvaluationsKeepEveryOutputWithItsInput)
{
    unsigned const seed0 = qEnvironmentVariableIsSet("KX_SEED")
                               ? qEnvironmentVariable("KX_SEED").toUInt()
                               : 20261216u;
    int const rounds = qEnvironmentVariableIsSet("KX_ROUNDS")
                           ? qEnvironmentVariable("KX_ROUNDS").toInt() : 3;
    int const steps = qEnvironmentVariableIsSet("KX_STEPS")
                          ? qEnvironmentVariable("KX_STEPS").toInt() : 25;
    for (int round = 0; round < rounds; ++round) {
        unsigned const seed = seed0 + unsigned(round);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        QStringList log;
        auto trace = [&] { return "seed " + std::to_string(seed) + "\n" +
                                  log.join('\n').toStdString() + "\n--\n" +
                                  state().toStdString(); };
        edit->clear();
        nb->errors.clear();
        Model model;
        int nextId = 1000;
        auto newInput = [&](int id) { return inputOf(id, kKinds[pick(10)]); };
        for (int i = 0; i < 4; ++i)
            append(newInput(nextId++));

        for (int step = 0; step < steps; ++step) {
            QList<QTextFrame*> calcs = calculations();
            int const op = pick(10);
            if (calcs.isEmpty() || op == 0) {
                append(newInput(nextId++));
                log << "append";
                continue;
            }
            QTextFrame* target = calcs.at(pick(calcs.size()));
            int const tid = idOf(target);
            if (op == 1) {
                int const id = tid >= 0 ? tid : nextId++;
                QString const in = newInput(id);
                setInput(target, in);
                log << QStringLiteral("set input of %1 to %2").arg(id).arg(in);
                continue;
            }
            if (op == 2 && calcs.size() > 1) {
                log << QStringLiteral("delete %1").arg(tid);
                removeCalculation(target);
                continue;
            }
            if (op == 3) {
                bool const typeset = pick(2);
                if (nb->typesetOutput() != typeset) {
                    nb->typesetMathOutput();
                    if (nb->hasKernel())
                        waitUntil([&] { return nb->typesetOutput() == typeset; }, 5000);
                }
                log << QStringLiteral("typeset %1").arg(nb->typesetOutput());
                continue;
            }
            // An evaluation, then maybe something in the middle of it.
            int const how = pick(4);
            Notebook::EvaluateState const what[] = {Notebook::EvalInput, Notebook::EvalAny,
                                                    Notebook::EvalToEnd, Notebook::EvalFromBegin};
            placeIn(target);
            QList<QTextFrame*> const before = calculations();
            QHash<QTextFrame*, QString> inputs, outputs;
            for (QTextFrame* f : before) {
                inputs[f] = inputText(f);
                outputs[f] = describe(f);
            }
            QByteArray const xmlBefore = putSheetXml(edit);
            bool const typeset = nb->typesetOutput();
            int const disturb = pick(10); // 0..3 nothing
            log << QStringLiteral("evaluate %1 at %2, disturb %3").arg(int(what[how])).arg(tid).arg(disturb);
            nb->startEvaluate(what[how]);
            if (disturb >= 4) {
                QTest::qWait(pick(400));
                QPointer<QTextFrame> running;
                for (QTextFrame* f : calculations())
                    if (describe(f) == "-" || f == target)
                        running = f;
                switch (disturb) {
                case 4: nb->stopEvaluation(); break;
                case 5:
                    // Requests sent before the notebook sees the end are
                    // lost with an error box: wait for it.
                    if (killKernels())
                        waitUntil([&] { return !nb->hasKernel(); });
                    break;
                case 6: nb->tearDownKernel(); break;
                case 7: edit->undo(); break;
                case 8:
                    if (calculations().size() > 1)
                        removeCalculation(calculations().at(pick(calculations().size())));
                    break;
                case 9:
                    // The input of a calculation that may be running.
                    if (running && idOf(running) >= 0)
                        setInput(running, newInput(idOf(running)));
                    break;
                }
                // Anything may have happened to the sheet: outputs are only
                // checked to belong to their inputs.
            }
            ASSERT_TRUE(waitUntil([&] { return idle(); })) << trace();
            QTest::qWait(30);
            if (disturb < 4) {
                // Which calculations ran: the model of the run.
                QList<QTextFrame*> ran;
                int const at = before.indexOf(target);
                int first = 0, last = before.size() - 1;
                if (how == 0)
                    first = last = at;
                else if (how == 2)
                    first = at;
                else if (how == 3)
                    last = at;
                for (int i = first; i <= last; ++i) {
                    ran << before.at(i);
                    if (inputs[before.at(i)].startsWith("error("))
                        break;
                }
                for (QTextFrame* f : before) {
                    QString const now = describe(f);
                    if (!ran.contains(f)) {
                        EXPECT_EQ(now, outputs[f]) << "untouched calculation changed\n" << trace();
                        continue;
                    }
                    QString const key = inputs[f] + QChar(0) + QString::number(typeset);
                    if (!model.oracle.contains(key))
                        model.oracle[key] = now;
                    EXPECT_EQ(now, model.oracle[key]) << "output differs from an earlier one\n" << trace();
                }
                // One undo step takes a single evaluation back, when it
                // changed anything.
                QByteArray const xmlAfter = putSheetXml(edit);
                if (how == 0 && pick(3) == 0 && xmlAfter != xmlBefore) {
                    edit->undo();
                    EXPECT_EQ(firstDifference(putSheetXml(edit), xmlBefore), "") << "undo\n" << trace();
                    edit->redo();
                    EXPECT_EQ(firstDifference(putSheetXml(edit), xmlAfter), "") << "redo\n" << trace();
                    log << "undo and redo";
                }
            }
            if (::testing::Test::HasFailure())
                return;

            // Every output names only its own calculation, and no number
            // shows more often than its input can print it.
            for (QTextFrame* f : calculations()) {
                QString const out = describe(f);
                int const id = idOf(f);
                QRegularExpression const number(QStringLiteral("\\b(\\d{4})(\\d)\\b"));
                for (auto m = number.globalMatch(out); m.hasNext();) {
                    QRegularExpressionMatch const n = m.next();
                    EXPECT_EQ(n.captured(1).toInt(), id)
                        << "output of another calculation\n" << trace();
                }
                EXPECT_FALSE(out.contains("[more blocks]")) << trace();
            }
            // Editable, and saving then opening gives the same sheet.
            EXPECT_TRUE(idle()) << trace();
            EXPECT_TRUE(edit->document()->isUndoRedoEnabled()) << trace();
            QString const path = dir + QStringLiteral("/seq.kq");
            ASSERT_TRUE(nb->save(path)) << trace();
            {
                QWidget w;
                auto* other = new SeqNotebook(&w);
                ASSERT_TRUE(other->openDocument(path)) << trace();
                EXPECT_EQ(firstDifference(putSheetXml(other->edit()), putSheetXml(edit)), "")
                    << "reopened\n" << trace();
                EXPECT_TRUE(other->errors.isEmpty()) << trace();
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// reset() in a calculation makes the kernel report a reset while the
// calculation still runs, and the start-up request follows it. Its end must
// not end the next calculation's request: that calculation keeps the
// notebook busy until its own output has arrived, and a calculation
// evaluated after it gets only its own output.
TEST_F(EvalSequences, StartUpAfterAResetDoesNotEndTheNextRequest)
{
    nb->archive()->settings()->setStartUpCommand(
        QStringLiteral("for i from 1 to 2*10^5 do end_for:"));
    nb->trustStartUpText();
    nb->typesetMathOutput(); // text outputs
    for (bool run : {false, true}) {
        SCOPED_TRACE(run ? "run" : "single");
        edit->clear();
        QTextFrame* a = append(QStringLiteral("reset(): 11"));
        QTextFrame* b = append(QStringLiteral("for i from 1 to 2*10^5 do end_for: 22"));
        QTextFrame* c = append(QStringLiteral("33"));
        placeIn(a);
        if (run) {
            // The run goes on to b while the start-up request runs; it does
            // not end, leaving the sheet writable, before c has its output.
            // (Between two calculations the sheet is writable for a moment,
            // with the run still on.)
            nb->evaluateToEnd();
            bool endedEarly = false;
            ASSERT_TRUE(waitUntil([&] {
                if (idle() && describe(c) == "-")
                    endedEarly = true;
                return idle() && describe(c) != "-";
            })) << state().toStdString();
            EXPECT_FALSE(endedEarly) << state().toStdString();
        } else {
            nb->evaluateInput();
            ASSERT_TRUE(waitUntil([&] { return idle() && describe(a) != "-"; }));
            placeIn(b);
            nb->evaluateInput();
            ASSERT_TRUE(waitUntil([&] { return idle(); }));
            EXPECT_NE(describe(b).toStdString(), "-") << state().toStdString();
            placeIn(c);
            nb->evaluateInput();
            ASSERT_TRUE(waitUntil([&] { return idle() && describe(c) != "-"; }));
            // Requests end in order: once d has its output, whatever an
            // earlier request still had to give has arrived.
            QTextFrame* d = append(QStringLiteral("44"));
            placeIn(d);
            nb->evaluateInput();
            ASSERT_TRUE(waitUntil([&] { return idle() && describe(d) != "-"; }));
            EXPECT_EQ(describe(d).toStdString(), "44(_res)") << state().toStdString();
        }
        EXPECT_EQ(describe(a).toStdString(), "11(_res)") << state().toStdString();
        EXPECT_EQ(describe(b).toStdString(), "22(_res)") << state().toStdString();
        EXPECT_EQ(describe(c).toStdString(), "33(_res)") << state().toStdString();
        EXPECT_TRUE(nb->errors.isEmpty()) << state().toStdString();
    }
}

// An evaluation is an undo step of its own: undo takes back its outputs
// and the calculation it appended, never the edit before it, whether the
// evaluation removed an old output or not.
TEST_F(EvalSequences, UndoOfAnEvaluationKeepsTheEditBeforeIt)
{
    nb->typesetMathOutput(); // text outputs
    QTextFrame* a = append(QStringLiteral("2+3"));
    QTextFrame* b = append(QStringLiteral("x"));
    placeIn(a);
    nb->evaluateInput();
    ASSERT_TRUE(waitUntil([&] { return idle() && describe(a) != "-"; })) << state().toStdString();
    struct Case {
        char const* edit;   // the new input of b
        bool evaluateA;     // evaluate a, which has an output, else b
        char const* output; // b's output after the evaluation
    } const cases[] = {{"y", true, "-"}, {"4", false, "4(_res)"}, {"7:", false, "-"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.edit);
        // An edit of b in one edit block, as a paste or a completion makes
        // it, then an evaluation.
        QString const before = inputText(b);
        QByteArray const xml = putSheetXml(edit);
        setInput(b, QString::fromLatin1(c.edit));
        QByteArray const edited = putSheetXml(edit);
        placeIn(c.evaluateA ? a : b);
        nb->evaluateInput();
        ASSERT_TRUE(waitUntil([&] { return idle(); })) << state().toStdString();
        QTest::qWait(100);
        EXPECT_EQ(describe(b).toStdString(), c.output) << state().toStdString();
        edit->undo();
        EXPECT_EQ(firstDifference(putSheetXml(edit), edited), "") << state().toStdString();
        edit->undo();
        EXPECT_EQ(inputText(b), before) << state().toStdString();
        EXPECT_EQ(firstDifference(putSheetXml(edit), xml), "") << state().toStdString();
        edit->redo();
        edit->redo();
        EXPECT_EQ(inputText(b), QString::fromLatin1(c.edit)) << state().toStdString();
        EXPECT_EQ(describe(b).toStdString(), c.output) << state().toStdString();
        // The next case starts without the appended calculation.
        while (calculations().size() > 2)
            removeCalculation(calculations().last());
    }
}

// Closing a notebook while its kernel works: the answer Yes saves what the
// sheet holds at that moment, the kernel ends, and nothing arrives later.
TEST_F(EvalSequences, CloseWhileTheKernelWorks)
{
    struct Closing : SeqNotebook {
        using SeqNotebook::SeqNotebook;
        int answer = QMessageBox::Yes;
        int asked = 0;

    protected:
        int askSaveChanges() override
        {
            ++asked;
            QTest::qWait(200); // outputs go on arriving meanwhile
            return answer;
        }
    };
    for (int answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer);
        QWidget w;
        w.resize(600, 400);
        w.show();
        auto* closing = new Closing(&w);
        closing->answer = answer;
        SheetEdit* e = closing->edit();
        e->resize(600, 400);
        e->show();
        QString const path = dir + QStringLiteral("/close%1.kq").arg(answer);
        ASSERT_TRUE(closing->save(path));
        closing->setDocumentPath(path);
        e->insertCalculation();
        e->textCursor().insertText(
            QStringLiteral("for i from 1 to 40 do print(10000 + i): for j from 1 to 10^6 do end_for end_for"));
        e->insertCalculation();
        e->textCursor().insertText(QStringLiteral("20001"));
        closing->evaluateAny();
        QPointer<Closing> alive(closing);
        QPointer<SheetEdit> editor(e);
        ASSERT_TRUE(waitUntil([&] { return e->document()->toPlainText().contains("10002"); }));
        ASSERT_TRUE(closing->closeDocument());
        EXPECT_EQ(closing->asked, 1);
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !alive && !editor;
        }, 5000));
        QTest::qWait(300);
        EXPECT_EQ(killKernels(), 0);

        auto* reopened = new SeqNotebook(&w);
        ASSERT_TRUE(reopened->openDocument(path));
        QString const text = reopened->edit()->document()->toPlainText();
        if (answer == QMessageBox::Yes) {
            EXPECT_TRUE(text.contains("10002")) << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains("10001")) << text.toStdString();
        }
    }
}

// The notebook's path changes while the kernel works, so its command waits;
// then the kernel ends (killed, or the notebook closed). The waiting command
// belonged to that kernel: no new kernel is started for it, and the next
// kernel learns the path from its start-up request.
TEST_F(EvalSequences, AWaitingPathCommandEndsWithItsKernel)
{
    struct Counting : SeqNotebook {
        Counting(QWidget* parent, int& starts) : SeqNotebook(parent), starts(starts) {}
        int& starts;

    protected:
        MTudsKernel* connectKernel(QByteArray const& program, KernelHandler* handler) override
        {
            ++starts;
            return SeqNotebook::connectKernel(program, handler);
        }
        int askSaveChanges() override { return QMessageBox::No; }
    };
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "kill");
        QWidget w;
        w.resize(600, 400);
        w.show();
        int starts = 0;
        auto* counting = new Counting(&w, starts);
        SheetEdit* e = counting->edit();
        e->insertCalculation();
        e->textCursor().insertText(QStringLiteral("for i from 1 to 10^9 do end_for"));
        counting->evaluateInput();
        ASSERT_TRUE(counting->hasKernel());
        ASSERT_EQ(starts, 1);
        QPointer<Counting> alive(counting);
        counting->setDocumentPath(dir + QStringLiteral("/moved.kq"));
        QTest::qWait(100);
        if (close) {
            ASSERT_TRUE(counting->closeDocument());
        } else {
            ASSERT_EQ(killKernels(), 1);
            ASSERT_TRUE(waitUntil([&] { return !counting->hasKernel(); }));
        }
        QTest::qWait(500);
        EXPECT_EQ(starts, 1);
        if (alive) {
            EXPECT_FALSE(counting->hasKernel());
            EXPECT_TRUE(counting->pendingCommands().isEmpty());
            // The next kernel is told the path by its start-up request.
            EXPECT_TRUE(counting->startUpCommandText(false).contains("moved.kq"));
        }
        EXPECT_EQ(killKernels(), 0);
        delete alive.data();
    }
}
