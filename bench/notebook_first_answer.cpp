// The notebook's first answer, phase by phase: the application made as the
// program's main makes it (in a fresh home, with the staged kernel), its new
// notebook window shown, "1+1" typed and Return pressed, the kernel started,
// the answer 2 in the sheet and painted. Then a long output, the list
// [i $ i = 1..2000] and fact(20000), from Return to painted, while a timer
// measures the longest stall of the event loop; last a dense surface, whose
// picture the sheet draws as it is painted, so that its "painted" is the
// time from Return to picture. Prints one line per figure, "name ms". Run
// it under a virtual display (bench/notebook-first-answer.sh).
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/sheetdocument.h"
#include "shell/application.h"
#include "shell/notebookwindow.h"

#include "../tests/e2e/notebook_app_run.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTimeoutMs = 60000;

// Milliseconds since the process started (the kernel's start time of the
// process, read from /proc).
double sinceExec()
{
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return 0;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // Field 22, counted after the closing bracket of the program name.
    const char* p = std::strrchr(buffer, ')');
    unsigned long long start = 0;
    for (int field = 2; p && *p && field < 22; ++p)
        if (*p == ' ')
            ++field;
    if (!p || std::sscanf(p, "%llu", &start) != 1)
        return 0;
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (double(now.tv_sec) + now.tv_nsec / 1e9 - double(start) / ticks) * 1e3;
}

// The text of the output block of the last calculation with an output.
int calculations(SheetEdit* edit)
{
    auto* sheet = static_cast<SheetDocument*>(edit->document());
    int n = 0;
    for (QTextFrame* frame : sheet->rootFrame()->childFrames())
        if (Sheet::isCalculation(frame))
            ++n;
    return n;
}

// The event loop's longest gap between two ticks of a 5 ms timer.
class StallMeter : public QObject {
public:
    void start()
    {
        mLongest = 0;
        mClock.start();
        mLast = 0;
        mTimer.setInterval(5);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            const qint64 now = mClock.elapsed();
            mLongest = std::max(mLongest, now - mLast);
            mLast = now;
        });
        mTimer.start();
    }
    qint64 stop()
    {
        mTimer.stop();
        mTimer.disconnect();
        return mLongest;
    }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mLongest = 0;
};

void print(const char* name, double ms) { std::printf("%-22s %8.1f\n", name, ms); }

// Runs the event loop until done holds (asked every millisecond)
// or timeoutMs pass; whether it held. Unlike QTest::qWaitFor, which sleeps
// 10 ms between passes, the loop runs as the application's own does, so a
// reply read in many pieces is not slowed by the waiting.
template <typename Done>
bool waitFor(Done done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    limit.start(timeoutMs);
    if (!done())
        loop.exec();
    return done();
}

// Evaluates input in the calculation at the cursor; times from Return to
// its handling done, to the kernel idle again with a new calculation, and to
// painted after it.
bool evaluate(NotebookWindow* window, const QString& input, const char* name, bool kernelStart)
{
    Notebook* notebook = window->notebook();
    SheetEdit* edit = notebook->edit();
    const int before = calculations(edit);
    QTest::keyClicks(edit, input);
    StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    // The key's own handling starts the kernel when none runs yet.
    QTest::keyClick(edit, Qt::Key_Return);
    const double handled = double(clock.nsecsElapsed()) / 1e6;
    const bool done = waitFor(
        [&] {
            return notebook->evalState() == Notebook::EvalIdle && !edit->isReadOnly() &&
                   calculations(edit) > before;
        },
        kTimeoutMs);
    const double answered = double(clock.nsecsElapsed()) / 1e6;
    edit->viewport()->repaint();
    const double painted = double(clock.nsecsElapsed()) / 1e6;
    // A tick after the paint, so that a long paint counts as a stall.
    QTest::qWait(20);
    const qint64 stall = stalls.stop();
    if (!done)
        return false;
    std::string n(name);
    print((n + (kernelStart ? " Return (kernel start)" : " Return")).c_str(), handled);
    print((n + " answered").c_str(), answered);
    print((n + " painted").c_str(), painted);
    print((n + " longest stall").c_str(), double(stall));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const double atMain = sinceExec();
    NotebookAppHooks hooks;
    hooks.made = [atMain] {
        print("main reached", atMain);
        print("application made", sinceExec());
    };
    hooks.pollMs = 1;
    hooks.shown = [](NotebookWindow* window) {
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        print("window shown", sinceExec());
        window->notebook()->edit()->setFocus();
        const bool ok = evaluate(window, "1+1", "1+1", true);
        print("first answer painted", sinceExec());
        const bool ok2 = ok && evaluate(window, "[i $ i = 1..2000]", "list of 2000", false) &&
                         evaluate(window, "fact(20000)", "fact(20000)", false) &&
                         evaluate(window,
                                  "plot(plot::Function3d(sin(x*y), x = -3..3, y = -3..3, "
                                  "XMesh = 300, YMesh = 300))",
                                  "surface 300x300", false);
        if (char const* keep = std::getenv("KXBENCH_KEEP_PNG"))
            window->grab().save(QString::fromLocal8Bit(keep));
        window->notebook()->setModified(false);
        return ok2 ? 0 : 1;
    };
    return runNotebookApp(argc, argv, "kxbench", hooks);
}
