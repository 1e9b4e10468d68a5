// The notebook's kernel connection and evaluation state machine, against a
// stand-in kernel that speaks the protocol and logs what it receives.
#include "client/mt_kernel.h"
#include "notebook/kernelhandler.h"
#include "notebook/notebook.h"
#include "notebook/notebookevaluation.h"
#include "notebook/sheetedit.h"
#include "evaluation_test.h"
#include "sheetedit_test.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"
#include "shell/application.h"
#include "uicore/command.h"
#include "uicore/completepopup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool waitUntil(std::function<bool()> const& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A notebook whose sheet is a list of calculations kept in memory.
class FakeSheetNotebook : public Notebook {
public:
    struct Calculation {
        QString input;
        QStringList outputs;
    };

    FakeSheetNotebook() : Notebook(nullptr)
    {
        setArchive(createArchive(QSize(96, 96)));
        setEvaluation(std::make_unique<Evaluation>(*this));
    }

    NotebookSettings& settings() { return *archive()->settings(); }

    QList<Calculation> calcs;
    int current = -1;
    QStringList errors;
    int asked = 0;
    bool answerRun = true;
    bool finished = false;

    void insertEvaluatedOutput(char const* type, MTmemoryData* data) override
    {
        QString const text =
            data->encoding() == MTformat::Text && data->c_str() ? QString::fromLocal8Bit(data->c_str())
                                                                : QString();
        if (current >= 0)
            calcs[current].outputs << QString::fromLatin1(type) + ":" + text;
        else
            stray << QString::fromLatin1(type) + ":" + text;
        if (qstrcmp(type, "_err") == 0)
            stopAutoEvaluate(false);
    }
    QStringList stray;

protected:
    void showError(QString const& text) override { errors << text; }
    bool askStartUp(QString const&, QString const&) override
    {
        ++asked;
        return answerRun;
    }
    bool hasSheet() const override { return true; }

private:
    // The run over the calculations in memory.
    class Evaluation : public NotebookEvaluation {
    public:
        explicit Evaluation(FakeSheetNotebook& nb) : NotebookEvaluation(nb.evaluationClient()), nb(nb) {}

        void insertOutput(char const* type, MTmemoryData* data) override
        {
            nb.insertEvaluatedOutput(type, data);
        }

    protected:
        bool prepareEvaluate(EvaluateState& state, QString& text) override
        {
            if (nb.calcs.isEmpty())
                return false;
            nb.current = state == EvalAny ? 0 : nb.calcs.size() - 1;
            nb.calcs[nb.current].outputs.clear();
            text = nb.calcs[nb.current].input;
            nb.finished = false;
            return true;
        }
        bool prepareNextEvaluate(QString& text) override
        {
            if (nb.current + 1 >= nb.calcs.size())
                return false;
            ++nb.current;
            nb.calcs[nb.current].outputs.clear();
            text = nb.calcs[nb.current].input;
            return true;
        }
        void finishEvaluate() override
        {
            nb.current = -1;
            nb.finished = true;
        }
        void abortEvaluate() override { nb.current = -1; }

    private:
        FakeSheetNotebook& nb;
    };
};

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log = dir.path() + "/kernel.log";
        qputenv("KX_FAKE_LOG", QFile::encodeName(log));
        qunsetenv("KX_FAKE_QUIT");
        QSettings().setValue("kernel/kernel",
                             QString::fromLocal8Bit(qgetenv("KALIX_FIXTURES")) + "/fakekernel.py");
    }
    // The messages the kernel received, one a line, entities resolved.
    QStringList received() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(f.readAll());
        text.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        return text.split('\n', Qt::SkipEmptyParts);
    }
    // Index of the first message from `from` on that contains `part`.
    int find(QString const& part, int from = 0) const
    {
        QStringList const all = received();
        for (int i = from; i < all.size(); ++i)
            if (all[i].contains(part))
                return i;
        return -1;
    }
    bool waitFor(QString const& part, int from = 0)
    {
        return waitUntil([&] { return find(part, from) >= 0; });
    }

    QTemporaryDir dir;
    QString log;
};

} // namespace

TEST(KernelText, EscapingAndFormatChoice)
{
    struct {
        char const* in;
        char const* out;
    } const escapes[] = {{"a", "a"},
                         {"a\\b", "a\\\\b"},
                         {"a\"b", "a\\\"b"},
                         {"\\\"", "\\\\\\\""},
                         {"", ""}};
    for (auto const& e : escapes)
        EXPECT_EQ(Notebook::escapeKalixString(QString::fromLatin1(e.in)), QString::fromLatin1(e.out))
            << e.in;

    using L = QList<QByteArray>;
    EXPECT_EQ(KernelHandler::chooseFormat(true, L{"_txt", "_con"}), "_con");
    EXPECT_EQ(KernelHandler::chooseFormat(false, L{"_txt", "_con"}), "_txt");
    EXPECT_EQ(KernelHandler::chooseFormat(false, L{"_con"}), "_con");
    EXPECT_EQ(KernelHandler::chooseFormat(true, L{"_tre"}), "_tre");
    EXPECT_EQ(KernelHandler::chooseFormat(true, L{"_nul", "_txt"}), "_nul");
    EXPECT_EQ(KernelHandler::chooseFormat(true, L{"_x", "_lan", "_con"}), "_con");
    EXPECT_EQ(KernelHandler::chooseFormat(true, L{}), "");
}

TEST_F(KernelTest, MissingProgramStartsNothing)
{
    QSettings().setValue("kernel/kernel", dir.path() + "/no-kernel");
    FakeSheetNotebook nb;
    nb.startKernel();
    // The message names the path it tried and where to set it.
    QString const expected = "No kernel found, can not start.\n\nLooked for: " + dir.path() +
                             "/no-kernel\nThe kernel's path is set in Tools > Configure > Kernel.";
    EXPECT_EQ(nb.errors, QStringList{expected});
    EXPECT_FALSE(nb.hasKernel());
    EXPECT_EQ(nb.evalState(), Notebook::EvalIdle);
}

TEST_F(KernelTest, StartRegistersInitialisesAndRunsStartUp)
{
    FakeSheetNotebook nb;
    QString const folder = dir.path() + "/a\"b\\c";
    nb.setDocumentPath(folder + "/nb.kq");
    nb.settings().setStartUpScript("init.kx");
    nb.settings().setStartUpCommand("x:=1:");
    uint64_t memory = 1, time = 1;
    EXPECT_EQ(nb.kernelState(memory, time), Notebook::NoKernel);
    EXPECT_EQ(memory, 0u);

    nb.startKernel();
    ASSERT_TRUE(nb.hasKernel()) << nb.errors.join("|").toStdString();
    EXPECT_EQ(nb.asked, 1);
    EXPECT_EQ(nb.evalState(), Notebook::EvalIdle);
    ASSERT_TRUE(waitFor("<textwidth"));

    QStringList const got = received();
    ASSERT_GE(got.size(), 5);
    // newclient with the nine features 0x4FC22.
    EXPECT_TRUE(got[0].startsWith("<newclient")) << got[0].toStdString();
    for (char const* f : {"complete_commands", "can_plot ", "can_input", "can_textinput",
                          "can_help ", "can_help_dvi", "can_browse_help", "can_exec_system",
                          "can_typesetting"})
        EXPECT_TRUE(got[0].contains(f)) << f;
    EXPECT_FALSE(got[0].contains("can_quit"));
    EXPECT_FALSE(got[0].contains("can_callback"));
    // init carries the application's kernel arguments.
    QString init;
    for (QByteArray const& a : theApp()->kernelArguments())
        init += QString("<iarg value=\"%1\"/>").arg(QString::fromLocal8Bit(a));
    EXPECT_EQ(got[1], QString("<init cl=\"1\">%1</init>").arg(init));
    // The hidden start-up request, then pretty print, then width.
    int const cmd = find("<cmd");
    ASSERT_GE(cmd, 0);
    QString const escFolder = Notebook::escapeKalixString(folder);
    QString const expected =
        "<cmd cl=\"1\" cid=\"1\" flags=\"no_history\" format=\"_nul\"><text format=\"_lan\">"
        "protect(NOTEBOOKPATH,Error): protect(NOTEBOOKFILE,Error): sysassign(NOTEBOOKPATH,\"" +
        escFolder + "\"): sysassign(NOTEBOOKFILE,\"" + escFolder + "/nb.kq\"): traperror(read(\"" +
        escFolder + "/init.kx\",Quiet)): x:=1:";
    EXPECT_TRUE(got[cmd].startsWith(expected)) << got[cmd].toStdString();
    EXPECT_TRUE(got[cmd].contains("a\\\"b\\\\c")) << got[cmd].toStdString();
    int const pretty = find("<prettyprint", cmd);
    EXPECT_GT(pretty, cmd);
    EXPECT_GT(find("<textwidth cl=\"1\" value=\"80\"", pretty), pretty);

    // The status reply shows memory; a started kernel is reused.
    ASSERT_TRUE(waitUntil([&] { nb.kernelState(memory, time); return memory == 2048; }));
    EXPECT_EQ(nb.kernelState(memory, time), Notebook::KernelReady);
    nb.startKernel();
    EXPECT_TRUE(nb.hasKernel());
    nb.tearDownKernel();
    EXPECT_FALSE(nb.hasKernel());
    EXPECT_TRUE(waitFor("<quit"));
}

TEST_F(KernelTest, StartUpAnswerIsKeptPerPathAndText)
{
    QString const path = dir.path() + "/kept.kq";
    {
        FakeSheetNotebook nb;
        nb.answerRun = false;
        nb.setDocumentPath(path);
        nb.settings().setStartUpCommand("secret:");
        nb.startKernel();
    ASSERT_TRUE(nb.hasKernel());
        EXPECT_EQ(nb.asked, 1);
        ASSERT_TRUE(waitFor("<cmd"));
        // Skipped: the path is still assigned, the commands are not sent.
        EXPECT_TRUE(received()[find("<cmd")].contains("NOTEBOOKFILE"));
        EXPECT_EQ(find("secret:"), -1);
    }
    QFile::remove(log);
    {
        FakeSheetNotebook nb;
        nb.setDocumentPath(path);
        nb.settings().setStartUpCommand("secret:");
        nb.startKernel();
    ASSERT_TRUE(nb.hasKernel());
        EXPECT_EQ(nb.asked, 0); // the kept answer
        ASSERT_TRUE(waitFor("<cmd"));
        EXPECT_EQ(find("secret:"), -1);
        nb.tearDownKernel();
    }
    QFile::remove(log);
    {
        // Another text asks again; text typed this session runs unasked.
        FakeSheetNotebook nb;
        nb.setDocumentPath(path);
        nb.settings().setStartUpCommand("other:");
        nb.trustStartUpText();
        nb.startKernel();
    ASSERT_TRUE(nb.hasKernel());
        EXPECT_EQ(nb.asked, 0);
        EXPECT_TRUE(waitFor("other:"));
    }
}

TEST_F(KernelTest, QuitDuringStartEndsTheWait)
{
    qputenv("KX_FAKE_QUIT", "1");
    FakeSheetNotebook nb;
    nb.startKernel();
    EXPECT_EQ(nb.errors, QStringList{"Can not start kernel."});
    EXPECT_FALSE(nb.hasKernel());
    EXPECT_EQ(nb.evalState(), Notebook::EvalIdle);

    // The socket watch ended too, so the next kernel (likely on the same
    // descriptor) is heard.
    qunsetenv("KX_FAKE_QUIT");
    nb.startKernel();
    EXPECT_TRUE(nb.hasKernel());
    uint64_t memory = 0, time = 0;
    EXPECT_EQ(nb.kernelState(memory, time), Notebook::KernelReady);
}

TEST_F(KernelTest, HiddenOutputsStayOutOfTheSheetAndErrorsAreShown)
{
    FakeSheetNotebook nb;
    nb.startKernel();
    ASSERT_TRUE(nb.hasKernel());
    ASSERT_TRUE(nb.evaluateCommand("out:hello;err:bad thing"));
    EXPECT_EQ(nb.evalState(), Notebook::EvalInput);
    ASSERT_TRUE(waitUntil([&] { return !nb.errors.isEmpty(); }));
    EXPECT_EQ(nb.errors, QStringList{"bad thing"});
    EXPECT_TRUE(nb.stray.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return nb.evalState() == Notebook::EvalIdle; }));
}

TEST_F(KernelTest, RunStopsAfterTheCalculationThatPrintsAnError)
{
    FakeSheetNotebook nb;
    nb.calcs = {{"out:1", {}}, {"out:2;err:oops", {}}, {"out:3", {"_res:old"}}};
    nb.startEvaluate(Notebook::EvalAny);
    ASSERT_TRUE(waitUntil([&] { return nb.finished; }));
    EXPECT_EQ(nb.calcs[0].outputs, QStringList{"_res:1"});
    EXPECT_EQ(nb.calcs[1].outputs, (QStringList{"_res:2", "_err:oops"}));
    EXPECT_EQ(nb.calcs[2].outputs, QStringList{"_res:old"});
    EXPECT_EQ(nb.evalState(), Notebook::EvalIdle);
    EXPECT_TRUE(nb.errors.isEmpty());

    // Without errors a run goes to the end and finishes once.
    nb.calcs = {{"out:a", {}}, {"out:b", {}}};
    nb.startEvaluate(Notebook::EvalAny);
    ASSERT_TRUE(waitUntil([&] { return nb.finished; }));
    EXPECT_EQ(nb.calcs[1].outputs, QStringList{"_res:b"});
    EXPECT_EQ(nb.evalState(), Notebook::EvalIdle);
}

TEST_F(KernelTest, FormatsFollowTheTypesetFlagAndResetResends)
{
    FakeSheetNotebook nb;
    nb.startKernel();
    ASSERT_TRUE(nb.hasKernel());
    ASSERT_TRUE(nb.evaluateCommand("selformat"));
    ASSERT_TRUE(waitFor("<format cl=\"1\" type=\"_y\""));
    EXPECT_GE(find("<format cl=\"1\" type=\"_res\" value=\"_con\""), 0);
    EXPECT_GE(find("<format cl=\"1\" type=\"_x\" value=\"_tre\""), 0);
    EXPECT_GE(find("<format cl=\"1\" type=\"_y\" value=\"_nul\""), 0);
    ASSERT_TRUE(waitUntil([&] { return nb.evalState() == Notebook::EvalIdle; }));

    // Typeset off is confirmed by the kernel before the flag changes.
    nb.typesetMathOutput();
    EXPECT_TRUE(nb.typesetOutput());
    ASSERT_TRUE(waitUntil([&] { return !nb.typesetOutput(); }));

    int const before = received().size();
    ASSERT_TRUE(nb.evaluateCommand("reset"));
    ASSERT_TRUE(waitFor("NOTEBOOK", before) || waitFor("<cmd cl=\"1\" cid=\"1\"", before + 1));
    int const fmt = find("<format cl=\"1\" type=\"_res\" value=\"_txt\"", before);
    ASSERT_GT(fmt, before);
    int const pp = find("<prettyprint", fmt);
    int const tw = find("<textwidth", pp);
    int const rerun = find("<cmd cl=\"1\" cid=\"1\"", tw);
    EXPECT_GT(pp, fmt);
    EXPECT_GT(tw, pp);
    EXPECT_GT(rerun, tw);
}

TEST_F(KernelTest, SystemRequestsRunWithoutShellAndReportTheirExitCode)
{
    FakeSheetNotebook nb;
    nb.calcs = {{"sys:sh -c \"echo oops >&2; exit 3\"", {}}};
    nb.startEvaluate(Notebook::EvalInput);
    ASSERT_TRUE(waitUntil([&] { return nb.finished; }));
    EXPECT_EQ(nb.calcs[0].outputs, QStringList{"_oth:oops\n"});
    EXPECT_GE(find("<sysresult cl=\"1\" value=\"3\""), 0);

    // A program that cannot start, and a line a shell would expand.
    nb.calcs = {{"sys:/nonexistent/program", {}}, {"sys:echo $HOME \"a  b\"", {}}};
    nb.startEvaluate(Notebook::EvalAny);
    ASSERT_TRUE(waitUntil([&] { return nb.finished; }));
    EXPECT_GE(find("<sysresult cl=\"1\" value=\"-1\""), 0);
    EXPECT_EQ(nb.calcs[1].outputs, QStringList{"_oth:$HOME a  b\n"});
}

TEST_F(KernelTest, CommandTextsWaitUntilTheNotebookIsIdle)
{
    FakeSheetNotebook nb;
    nb.startKernel();
    ASSERT_TRUE(nb.hasKernel());
    nb.setEvalState(Notebook::EvalInput);
    QCoreApplication::postEvent(&nb, new KernelMessage(Notebook::kRunCommandKernelMessage, "out:q"));
    QCoreApplication::postEvent(&nb, new KernelMessage(Notebook::kRunCommandKernelMessage, "out:r"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(nb.pendingCommands(), (QStringList{"out:q", "out:r"}));
    EXPECT_EQ(find("out:q"), -1);
    nb.setEvalState(Notebook::EvalIdle);
    EXPECT_TRUE(waitFor("out:r"));
    EXPECT_LT(find("out:q"), find("out:r"));
    EXPECT_TRUE(nb.pendingCommands().isEmpty());
}

namespace {

// A notebook whose editor is a plain text view.
class TextViewNotebook : public FakeSheetNotebook {
public:
    QTextEdit view;

protected:
    QTextEdit* editorWidget() const override { return const_cast<QTextEdit*>(&view); }
};

void putCursor(QTextEdit& view, QString const& text)
{
    view.setPlainText(text);
    QTextCursor c = view.textCursor();
    c.movePosition(QTextCursor::End);
    view.setTextCursor(c);
}

} // namespace

TEST_F(KernelTest, CompletionAsksForTheWordAndAppliesTheAnswer)
{
    TextViewNotebook nb;
    Command* cmd = nb.command("completeWord", "");
    putCursor(nb.view, "x := ");
    cmd->updateState();
    EXPECT_FALSE(cmd->isEnabled());

    // The prefix answer is appended to the word.
    putCursor(nb.view, "x := linalg::ma");
    cmd->updateState();
    EXPECT_TRUE(cmd->isEnabled());
    cmd->trigger();
    ASSERT_TRUE(waitFor("<complete"));
    EXPECT_GE(find("<complete cl=\"1\" value=\"linalg::ma\"/>"), 0);
    ASSERT_TRUE(waitUntil([&] { return nb.view.toPlainText() == "x := linalg::matrix"; }))
        << nb.view.toPlainText().toStdString();
    EXPECT_EQ(nb.evalState(), Notebook::EvalIdle);

    // A list offers its words; one of them replaces the word.
    putCursor(nb.view, "y := si");
    cmd->trigger();
    CompletePopUp* popup = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        popup = nb.view.window()->findChild<CompletePopUp*>();
        return popup && popup->findChild<QListWidget*>()->count() == 3;
    }));
    QListWidget* list = popup->findChild<QListWidget*>();
    EXPECT_EQ(list->item(0)->text(), "sin");
    EXPECT_EQ(list->item(1)->text(), "sinh");
    EXPECT_EQ(list->item(2)->text(), "sinc");
    emit popup->completionSelected(5, 7, "sinh");
    EXPECT_EQ(nb.view.toPlainText(), "y := sinh");

    // A backslash answer changes nothing.
    putCursor(nb.view, "zz");
    cmd->trigger();
    ASSERT_TRUE(waitFor("value=\"zz\""));
    waitUntil([&] { return nb.evalState() == Notebook::EvalIdle; });
    QCoreApplication::processEvents();
    EXPECT_EQ(nb.view.toPlainText(), "zz");

    // An answer for a word that the text lost meanwhile changes nothing; so
    // does a pop-up choice for a range past the text.
    putCursor(nb.view, "w := linalg::ab");
    cmd->trigger();
    nb.view.setPlainText("w");
    ASSERT_TRUE(waitFor("value=\"linalg::ab\""));
    waitUntil([&] { return nb.evalState() == Notebook::EvalIdle; });
    QCoreApplication::processEvents();
    EXPECT_EQ(nb.view.toPlainText(), "w");
    emit popup->completionSelected(5, 7, "sinh");
    EXPECT_EQ(nb.view.toPlainText(), "w");
}

namespace {

// A notebook whose sheet is a text view with calculation frames.
class ViewNotebook : public Notebook {
public:
    ViewNotebook() : Notebook(nullptr)
    {
        view.showSheet(&sheet);
        setArchive(createArchive(QSize(96, 96)));
    }
    SheetDocument sheet{{}, nullptr, nullptr};
    TestSheetView view;
    QStringList errors;

    void addCalculation(QString const& input, QString const& oldOutput = QString())
    {
        QTextCursor c(view.document());
        c.movePosition(QTextCursor::End);
        QTextFrameFormat f;
        f.setProperty(Sheet::CalcMark, 1);
        c.insertFrame(f);
        c.insertText(input);
        if (!oldOutput.isEmpty()) {
            c.insertBlock();
            c.insertText(oldOutput);
        }
    }
    QString output(int i) const
    {
        QTextFrame* f = view.document()->rootFrame()->childFrames().at(i);
        QTextBlock b = view.document()->findBlock(f->firstPosition()).next();
        return b.isValid() && b.position() <= f->lastPosition() ? b.text() : "-";
    }

protected:
    QTextEdit* editorWidget() const override { return const_cast<TestSheetView*>(&view); }
    SheetDocument* evaluatedSheet() const override { return const_cast<SheetDocument*>(&sheet); }
    void showError(QString const& text) override { errors << text; }
};

} // namespace

TEST_F(KernelTest, RunOverTheSheetKeepsOutputsAfterAnError)
{
    ViewNotebook nb;
    nb.addCalculation("out:1");
    nb.addCalculation("out:2;err:oops");
    nb.addCalculation("out:3", "old");
    nb.evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return nb.output(1) != "-" && nb.evalState() == Notebook::EvalIdle; }));
    EXPECT_EQ(nb.output(0), "1");
    EXPECT_EQ(nb.output(1), "2oops");
    EXPECT_EQ(nb.output(2), "old");
    EXPECT_EQ(nb.view.document()->rootFrame()->childFrames().size(), 3);
    EXPECT_TRUE(nb.view.document()->isUndoRedoEnabled());
    EXPECT_TRUE(nb.errors.isEmpty());
}

// A kernel that dies in the middle of a run ends the run: the sheet gets
// undo back, the calculations after it keep their outputs, and a new
// kernel evaluates again.
TEST_F(KernelTest, KernelDeathDuringARunGivesUndoBack)
{
    ViewNotebook nb;
    nb.addCalculation("out:1");
    nb.addCalculation("out:2;die");
    nb.addCalculation("out:3", "old");
    nb.evaluateAny();
    ASSERT_TRUE(waitUntil([&] { return !nb.hasKernel(); }));
    EXPECT_EQ(nb.errors, QStringList{"The kernel has ended the connection."});
    EXPECT_EQ(nb.evalState(), Notebook::EvalIdle);
    EXPECT_EQ(nb.output(0), "1");
    EXPECT_EQ(nb.output(1), "2");
    EXPECT_EQ(nb.output(2), "old");
    QTextDocument* doc = nb.view.document();
    EXPECT_TRUE(doc->isUndoRedoEnabled());
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    c.insertText("typed");
    EXPECT_TRUE(doc->isUndoAvailable());

    QTextCursor at(doc);
    at.setPosition(doc->rootFrame()->childFrames().at(2)->firstPosition());
    nb.view.setTextCursor(at);
    nb.evaluateInput();
    ASSERT_TRUE(waitUntil([&] { return nb.output(2) == "3" && nb.evalState() == Notebook::EvalIdle; }));
    nb.tearDownKernel();
}

namespace {

// A notebook with the real sheet editor.
class EditorKernelNotebook : public QuietNotebook {
public:
    explicit EditorKernelNotebook(QWidget* parent) : QuietNotebook(parent, true) {}
};

int calculationCount(QTextDocument* doc)
{
    int n = 0;
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        n += Sheet::isCalculation(f);
    return n;
}

} // namespace

TEST_F(KernelTest, ReturnInTheEditorEvaluatesAndOneUndoTakesItBack)
{
    QWidget window;
    auto* nb = new EditorKernelNotebook(&window);
    SheetEdit* edit = nb->edit();
    window.resize(500, 300);
    edit->resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->insertCalculation();
    QTest::keyClicks(edit, "out:2");
    edit->document()->setUndoRedoEnabled(false);
    edit->document()->setUndoRedoEnabled(true);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return calculationCount(edit->document()) == 2 && nb->evalState() == Notebook::EvalIdle;
    })) << nb->errors.join("|").toStdString();
    QTextFrame* first = edit->document()->rootFrame()->childFrames().first();
    QTextBlock const input = edit->document()->findBlock(first->firstPosition());
    EXPECT_EQ(input.text(), "out:2");
    EXPECT_EQ(input.next().text(), "2");
    EXPECT_FALSE(edit->isReadOnly());
    // The cursor stands in the new calculation.
    EXPECT_EQ(SheetEdit::calculation(edit->textCursor()),
              edit->document()->rootFrame()->childFrames().at(1));

    edit->document()->undo();
    EXPECT_EQ(calculationCount(edit->document()), 1);
    first = edit->document()->rootFrame()->childFrames().first();
    EXPECT_EQ(edit->document()->findBlock(first->firstPosition()).text(), "out:2");
    EXPECT_EQ(first->lastPosition(),
              edit->document()->findBlock(first->firstPosition()).position() + 5);
    nb->tearDownKernel();
}

TEST(SheetEvaluationTypeset, RejectedFormulaInsertsNothing)
{
    QWidget window;
    auto* nb = new EditorKernelNotebook(&window);
    SheetEdit* edit = nb->edit();
    edit->insertCalculation();
    edit->insertPlainText("x");
    TestClient client(edit->document());
    NotebookEvaluation eval(client);
    eval.setDeferTextOutput(false);
    auto state = Notebook::EvalInput;
    QString text;
    ASSERT_TRUE(eval.prepareEvaluate(state, text));
    unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
    MTbufferStream stream(junk, sizeof junk);
    MTmemoryData data("_con", MTformat::Mcode, &stream);
    eval.insertEvaluatedOutput("_res", &data);
    QTextFrame* calc = edit->document()->rootFrame()->childFrames().first();
    QTextBlock const output = edit->document()->findBlock(calc->firstPosition()).next();
    ASSERT_TRUE(output.isValid());
    EXPECT_EQ(output.text(), ""); // the block made for it stays empty
    EXPECT_FALSE(edit->document()->toPlainText().contains(QChar(Sheet::kObjectChar)));
}

namespace {

// A plot open in place whose recalculation command is given.
class OpenPlot : public InlineObjectItem {
public:
    OpenPlot(int id, QString const& member, QString command)
        : InlineObjectItem(id, member), mCommand(std::move(command))
    {
    }
    bool canRecalculate() const override { return true; }
    QString makeKalixCommand(bool recalculation) override
    {
        recalculationAsked = recalculation;
        return mCommand;
    }
    void stopAnimation() override { ++stops; }

    bool recalculationAsked = false;
    int stops = 0;

private:
    QString mCommand;
};

QByteArray fileBytes(QString const& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The object id of the first object character of the document; 0 for none.
int firstObjectId(QTextDocument* doc)
{
    int const at = doc->toPlainText().indexOf(QChar(Sheet::kObjectChar));
    if (at < 0)
        return 0;
    QTextCursor c(doc);
    c.setPosition(at + 1);
    return c.charFormat().intProperty(Sheet::ObjectId);
}

} // namespace

TEST_F(KernelTest, RecalculationReplacesTheOpenPlotAndNotTheCalculation)
{
    QWidget window;
    auto* nb = new EditorKernelNotebook(&window);
    SheetEdit* edit = nb->edit();
    edit->setEntryName(nb->archive()->mainSheet()->name());
    auto* sheet = static_cast<SheetDocument*>(edit->document());
    QString const first = dir.path() + "/first.xpd";
    QString const second = dir.path() + "/second.xpd";
    ASSERT_TRUE(writeFile(first, "<Canvas>first</Canvas>"));
    ASSERT_TRUE(writeFile(second, "<Canvas>second</Canvas>"));

    // A user request's plot file becomes a plot object of its calculation.
    edit->insertCalculation();
    edit->insertPlainText("plot:" + first);
    nb->evaluateInput();
    ASSERT_TRUE(waitUntil([&] { return firstObjectId(sheet) && nb->evalState() == Notebook::EvalIdle; }))
        << nb->errors.join("|").toStdString();
    int const id = firstObjectId(sheet);
    ASSERT_NE(sheet->plotItem(id), nullptr);
    QString const member = sheet->plotItem(id)->memberName();
    QString const memberFile = nb->archive()->scrapDir().absoluteFilePath(member);
    EXPECT_EQ(fileBytes(memberFile), "<Canvas>first</Canvas>");
    // not a file of the plot library: copied, and left where it is
    EXPECT_TRUE(QFile::exists(first));
    QString const textBefore = sheet->toPlainText();

    // Nothing to recalculate until a plot is open in place.
    Command* recalc = nb->command("viewPlotRecalculate", "");
    recalc->updateState();
    EXPECT_FALSE(recalc->isEnabled());
    auto* plot = new OpenPlot(id, member, "plot:" + second);
    edit->setActivePlotItem(plot);
    recalc->updateState();
    EXPECT_TRUE(recalc->isEnabled());

    int const sent = received().size();
    recalc->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return fileBytes(memberFile) == "<Canvas>second</Canvas>" && nb->evalState() == Notebook::EvalIdle;
    })) << fileBytes(memberFile).toStdString();
    // The request went with the recalculation tag, without history.
    int const cmd = find("<cmd", sent);
    ASSERT_GE(cmd, 0);
    EXPECT_TRUE(received()[cmd].contains("cid=\"2\"")) << received()[cmd].toStdString();
    EXPECT_TRUE(received()[cmd].contains("second.xpd"));
    EXPECT_TRUE(plot->recalculationAsked);
    EXPECT_EQ(plot->stops, 1);
    EXPECT_TRUE(QFile::exists(second));
    // The sheet's text is untouched: no new object in any calculation.
    EXPECT_EQ(sheet->toPlainText(), textBefore);
    EXPECT_EQ(plot->refCount(), 1); // only the editor holds it again
    EXPECT_TRUE(nb->errors.isEmpty()) << nb->errors.join("|").toStdString();
    nb->tearDownKernel();
}

TEST(SheetEvaluationPlot, ClosedPlotStaysReferencedUntilItsRecalculationEnds)
{
    QWidget window;
    auto* nb = new EditorKernelNotebook(&window);
    SheetEdit* edit = nb->edit();
    TestClient client(edit->document());
    client.state = Notebook::KernelReady;
    NotebookEvaluation eval(client);
    eval.recalculatePlot(edit->activePlotItem());
    EXPECT_TRUE(client.sent.isEmpty());
    EXPECT_FALSE(eval.canRecalculatePlot(edit->activePlotItem()));

    Mut::Ref<OpenPlot> watch(new OpenPlot(7, "sheet1/plot1.xpd", "replot()"));
    // An empty command takes no reference.
    Mut::Ref<OpenPlot> silent(new OpenPlot(8, "sheet1/plot2.xpd", ""));
    edit->setActivePlotItem(silent.get());
    eval.recalculatePlot(edit->activePlotItem());
    EXPECT_TRUE(client.sent.isEmpty());
    EXPECT_EQ(eval.recalculatingPlot(), nullptr);

    edit->setActivePlotItem(watch.get());
    EXPECT_TRUE(eval.canRecalculatePlot(edit->activePlotItem()));
    eval.recalculatePlot(edit->activePlotItem());
    EXPECT_EQ(client.sent, QStringList{"replot()"});
    EXPECT_EQ(watch->refCount(), 3);
    edit->activePlotItemClosed();
    EXPECT_EQ(edit->activePlotItem(), nullptr);
    EXPECT_EQ(eval.recalculatingPlot(), watch.get());
    EXPECT_EQ(watch->refCount(), 2);
    eval.stopRecalculatePlot();
    EXPECT_EQ(watch->refCount(), 1);
}

TEST_F(KernelTest, HelpRequestsReachTheNotebookAsASignal)
{
    FakeSheetNotebook nb;
    QSignalSpy spy(&nb, &Notebook::helpCommandWanted);
    ASSERT_TRUE(nb.evaluateCommand("help:linalg::det"));
    ASSERT_TRUE(spy.wait(5000));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "linalg::det");
    waitUntil([&] { return nb.evalState() == Notebook::EvalIdle; });
    EXPECT_TRUE(nb.errors.isEmpty());
}
