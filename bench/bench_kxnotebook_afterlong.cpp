// Typing and evaluating after a long result: a notebook in a shown window
// evaluates 10^99999 (a number of 100,000 digits, shown as a formula broken
// into lines) with the real kernel, and 1+1 is typed into the new input
// below it. Then a keystroke there (a digit typed and taken back, each laid
// out and painted) and the evaluation of 1+1 (Return, the answer and a new
// calculation in the sheet, painted; undone untimed after each round) are
// timed, the long result in view all along. The same after 40 short
// results, as tall a sheet as the window (both scroll alike), gives the
// figures without a long output: both should be alike. Counters: the blocks
// laid out per keystroke, the peak memory.
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetdocumentlayout.h"
#include "shell/application.h"
#include "tark/qt/tark_qt_canvas.h"

#include "../tests/support/private_home.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QWidget>

#include <sys/resource.h>

#include <cstdlib>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

Application* application()
{
    static int argc = 1;
    static char name[] = "bench_kxnotebook_afterlong";
    static char* argv[] = {name, nullptr};
    static Application* app = nullptr;
    if (app)
        return app;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QString const home = makePrivateHome("bench_kxnotebook_afterlong");
    std::atexit([] { QDir(home).removeRecursively(); });
    // The staged tree: the kernel, its library, the formula definitions.
    qputenv("Kalix_ROOT_PATH", KALIX_STAGE_DIR);
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    app = new Application(argc, argv);
    app->setOrganizationName(kKalixOrganizationName);
    app->setApplicationName(kKalixProApplication);
    Tark::register_math_fonts(app->installationDir() + QStringLiteral("/share/fonts"));
    app->openUIData();
    return app;
}

// Runs the event loop until done() holds (a minute at most).
template <class Done>
bool waitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

int calculations(SheetEdit* edit)
{
    int n = 0;
    for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
        n += Sheet::isCalculation(frame) ? 1 : 0;
    return n;
}

// A shown notebook window whose sheet holds the long result, or 40 short
// ones, and 1+1 in the input after them.
struct NotebookSheet {
    Application* app = application();
    std::unique_ptr<QWidget> window{new QWidget};
    Notebook* notebook = nullptr;
    SheetEdit* edit = nullptr;

    explicit NotebookSheet(bool longResult)
    {
        window->resize(1200, 1000);
        notebook = Notebook::create(window.get());
        notebook->newDocument();
        edit = notebook->edit();
        edit->setGeometry(0, 0, 1200, 1000);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            std::abort();
        for (int i = 1; i <= (longResult ? 1 : 40); ++i)
            if (!evaluate(longResult ? QStringLiteral("10^99999") : QString::number(i)))
                std::abort();
        QTest::keyClicks(edit, QStringLiteral("1+1"));
        mCalculations = calculations(edit);
    }
    ~NotebookSheet()
    {
        notebook->setModified(false);
        notebook->tearDownKernel();
    }
    // Types input into the calculation at the cursor and evaluates it;
    // whether the answer and the new calculation after it came.
    bool evaluate(QString const& input)
    {
        int const before = calculations(edit);
        QTest::keyClicks(edit, input);
        QTest::keyClick(edit, Qt::Key_Return);
        if (notebook->evalState() == Notebook::EvalIdle)
            return false;
        bool const done = waitFor([&] {
            return notebook->evalState() == Notebook::EvalIdle && !edit->isReadOnly() &&
                   calculations(edit) > before;
        });
        QCoreApplication::processEvents();
        return done;
    }
    // Takes the last evaluation back: the last calculation is 1+1 without
    // output, the cursor at the end of its input.
    void undoEvaluation()
    {
        for (int i = 0; i < 10 && calculations(edit) > mCalculations; ++i)
            edit->document()->undo();
        QTextFrame* last = nullptr;
        for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
            if (Sheet::isCalculation(frame))
                last = frame;
        QTextCursor cursor(edit->document()->findBlock(last->firstPosition()));
        cursor.movePosition(QTextCursor::EndOfBlock);
        edit->setTextCursor(cursor);
        QCoreApplication::processEvents();
    }
    int mCalculations = 0;
};

NotebookSheet& sheet(bool longResult)
{
    // Kept, as the application is, to the end of the process: destroyed at
    // exit they would outlive the display they were shown on.
    static auto& sheets = *new std::map<bool, std::unique_ptr<NotebookSheet>>;
    std::unique_ptr<NotebookSheet>& s = sheets[longResult];
    if (!s)
        s = std::make_unique<NotebookSheet>(longResult);
    for (auto& [which, other] : sheets)
        if (other)
            other->window->setVisible(which == longResult);
    if (!QTest::qWaitForWindowExposed(s->window.get()))
        std::abort();
    s->edit->setFocus();
    QCoreApplication::processEvents();
    return *s;
}

void peakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
}

void BM_Keystroke(benchmark::State& state)
{
    NotebookSheet& s = sheet(state.range(0) != 0);
    // At the end of the input 1+1.
    s.undoEvaluation();
    auto* layout = static_cast<SheetDocumentLayout*>(s.edit->document()->documentLayout());
    quint64 const broken = layout->blocksBroken();
    for (auto _ : state) {
        QTest::keyClick(s.edit, Qt::Key_5);
        QCoreApplication::processEvents();
        QTest::keyClick(s.edit, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
    state.counters["blocks_per_key"] =
        double(layout->blocksBroken() - broken) / double(2 * state.iterations());
    peakMemory(state);
}
BENCHMARK(BM_Keystroke)->ArgName("long")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Evaluate1Plus1(benchmark::State& state)
{
    NotebookSheet& s = sheet(state.range(0) != 0);
    s.undoEvaluation();
    for (auto _ : state) {
        if (!s.evaluate(QString()))
            state.SkipWithError("no answer");
        state.PauseTiming();
        s.undoEvaluation();
        if (calculations(s.edit) != s.mCalculations)
            state.SkipWithError("not undone");
        state.ResumeTiming();
    }
    peakMemory(state);
}
BENCHMARK(BM_Evaluate1Plus1)
    ->ArgName("long")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
