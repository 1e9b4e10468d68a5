// Helpers of the terminal tests: a child process on a fresh pseudo-terminal
// (its controlling terminal and standard streams) driven by keys from the
// parent, a child on plain pipes, a small screen model of what the child
// wrote, and the kernel pieces of a terminal session in such a child (the
// parser with the evaluator and a printing double, the client layer, the
// line editor and the kernel's signal handlers).
//
// Everything that touches standard input, the terminal or process-wide
// signal state runs in a child, so the test program's own state stays as
// it was.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "lang/mpa_parser.h"
#include "main/mcl_client.h"
#include "main/mcl_events.h"
#include "main/mcl_terminal.h"
#include "main/mte_lineedit.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "main/zel_main.h"
#include "store/mns_ident.h"
#include "store/mtr_constructors.h"
#include "doubles_parser.h"
#include "pty_mode.h"
#include "doubles_terminal.h"

namespace kxterm {

namespace {

int gReadyFd = -1;
int gReportFd = -1;

using Clock = std::chrono::steady_clock;

long msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<long>(left.count()) : 0;
}

// Reads what is there on fd into sink; false at its end.
bool readSome(int fd, std::string& sink) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        sink.append(buf, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && errno == EINTR;
}

// Collects output and reports until the deadline or until done() holds.
// Returns false when the output ended.
class Collector {
public:
    Collector(int out, int report, ChildRun& run) : out_(out), report_(report), run_(run) {}

    bool until(Clock::time_point end, const std::function<bool()>& done) {
        while (!done()) {
            pollfd p[2] = {{out_, POLLIN, 0}, {report_, POLLIN, 0}};
            const int n = poll(p, 2, static_cast<int>(std::min(msLeft(end), 50L)));
            if (n > 0) {
                if (out_ >= 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) &&
                    !readSome(out_, run_.screen))
                    out_ = -1;
                if (report_ >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) &&
                    !readSome(report_, run_.report))
                    report_ = -1;
            }
            if (out_ < 0 && report_ < 0) return false;
            if (msLeft(end) == 0) return true;
        }
        return true;
    }
    bool outputOpen() const { return out_ >= 0; }

private:
    int out_;
    int report_;
    ChildRun& run_;
};

int waitStatus(pid_t pid, Clock::time_point end, bool& timedOut) {
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return -1;
        if (msLeft(end) == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In the forked child: runs child with its reports going to reportFd, then
// ends the process.
[[noreturn]] void runChild(const std::function<void()>& child, int reportFd) {
    gReportFd = reportFd;
    child();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

void childReady() {
    if (gReadyFd >= 0) {
        const char c = 'R';
        if (write(gReadyFd, &c, 1) != 1) _exit(120);
    }
}

void childReport(const std::string& text) {
    if (gReportFd < 0) return;
    const std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(gReportFd, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

ChildRun runOnPty(const std::function<void()>& child, const std::vector<PtyStep>& steps,
                  bool closeAfterSteps) {
    ChildRun run;
    int ready[2], report[2];
    if (pipe(ready) != 0 || pipe(report) != 0) return run;
    std::fflush(stdout);
    std::fflush(stderr);
    int master = -1;
    struct winsize ws = {24, 80, 0, 0};
    // The terminal starts as it is between two reads of the kernel.
    struct termios mode = betweenLinesMode();
    mode.c_cc[VKILL] = 21;
    mode.c_cc[VEOF] = 4;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z reaches the editor as a key
    const pid_t pid = forkpty(&master, nullptr, &mode, &ws);
    if (pid < 0) return run;
    if (pid == 0) {
        close(ready[0]);
        close(report[0]);
        gReadyFd = ready[1];
        runChild(child, report[1]);
    }
    close(ready[1]);
    close(report[1]);
    Collector collect(master, report[0], run);
    const auto limit = Clock::now() + std::chrono::seconds(20);

    // Keys go out only once the child has put the terminal into its mode.
    std::string gotReady;
    while (gotReady.empty() && msLeft(limit) > 0) {
        pollfd p = {ready[0], POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && !readSome(ready[0], gotReady)) break;
        collect.until(Clock::now() + std::chrono::milliseconds(1), [] { return false; });
    }
    close(ready[0]);
    // Each awaited text is looked for after the one awaited before.
    size_t seen = 0;
    for (const PtyStep& step : steps) {
        if (!collect.outputOpen()) break;
        if (!step.keys.empty() && write(master, step.keys.data(), step.keys.size()) < 0) break;
        if (step.waitFor.empty()) {
            collect.until(Clock::now() + std::chrono::milliseconds(150), [] { return false; });
        } else {
            const auto end = std::min(limit, Clock::now() + std::chrono::seconds(5));
            size_t at = std::string::npos;
            collect.until(end, [&] {
                at = run.screen.find(step.waitFor, seen);
                return at != std::string::npos;
            });
            if (at != std::string::npos) seen = at + step.waitFor.size();
        }
    }
    if (closeAfterSteps) {
        close(master);
        master = -1;
        Collector rest(-1, report[0], run);
        rest.until(std::min(limit, Clock::now() + std::chrono::seconds(5)), [] { return false; });
    } else {
        collect.until(std::min(limit, Clock::now() + std::chrono::seconds(5)), [] { return false; });
    }
    run.status = waitStatus(pid, Clock::now() + std::chrono::seconds(5), run.timedOut);
    if (master >= 0) close(master);
    close(report[0]);
    return run;
}

ChildRun runOnPipes(const std::function<void()>& child, const std::string& input) {
    ChildRun run;
    int in[2], out[2], report[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(report) != 0) return run;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        setsid();  // no controlling terminal: "/dev/tty" cannot be opened
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], report[0]}) close(fd);
        runChild(child, report[1]);
    }
    close(in[0]);
    close(out[1]);
    close(report[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) run.status = -2;
    close(in[1]);
    Collector collect(out[0], report[0], run);
    collect.until(Clock::now() + std::chrono::seconds(20), [] { return false; });
    run.status = waitStatus(pid, Clock::now() + std::chrono::seconds(5), run.timedOut);
    close(out[0]);
    close(report[0]);
    return run;
}

std::vector<std::string> screenRows(const std::string& output) {
    std::vector<std::string> rows(1);
    size_t row = 0, col = 0;
    for (char c : output) {
        if (c == '\n') {
            ++row;
            if (rows.size() <= row) rows.resize(row + 1);
        } else if (c == '\r') {
            col = 0;
        } else if (c == '\b') {
            if (col > 0) --col;
        } else if (static_cast<unsigned char>(c) >= 32) {
            std::string& r = rows[row];
            if (r.size() <= col) r.resize(col + 1, ' ');
            r[col++] = c;
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------
// A terminal session in a child
// ---------------------------------------------------------------------------
namespace {

void sendToClient(const std::string& text) {
    if (MCLT_client* client = MCLT_client::act_client()) {
        MCLT_string_data data("_txt", text.c_str());
        client->send_output("_res", data);
    }
}

void printError(int32_t, const char* text) { sendToClient(std::string(text) + "\n"); }

// Statements are reported ("eval <tree>") before they run.
void reportStatement(const std::string& tree) { childReport("eval " + tree); }

// spin() polls the front end until an error ends it, like a long
// computation; selfint() does the same after interrupting itself.
MMMTheader* spin(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    sendToClient("spinning\n");
    if (kxparse::show(call) == "selfint()") raise(SIGINT);
    for (;;) MCL_peek_events();
}

bool printValue(MMMTheader* value, const char*, bool) {
    sendToClient("= " + kxparse::show(value) + "\n");
    return true;
}

// Sets the named services of to to those of from.
template <auto... Member>
void keepServices(ZELT_services& to, const ZELT_services& from) {
    ((to.*Member = from.*Member), ...);
}

}  // namespace

void childKernel() {
    kxparse::setUp();
    // The state a kernel starts with, whatever earlier tests left behind.
    ZELV_env.setDefaults(0, nullptr);
    ZEL_install_services();
    // The preferences the program starts with, then only the error raising
    // of the kernel's own services: evaluation, printing and error handling
    // are the doubles'.
    const ZELT_services installed = ZELV_services;
    installed.pref_first_init();
    kxparse::addEvaluator();
    kxparse::gEvalSink = reportStatement;
    kxparse::bindBuiltin("spin", spin);
    kxparse::bindBuiltin("selfint", spin);
    MEVV_TEXTWIDTH = MIO_DEFAULT_TEXTWIDTH;
    MSCV_cont_mode = 0;
    // The error raising, and the calls of the store and the arithmetic,
    // keep what their modules installed.
    ZELV_services = ZELV_default_services;
    keepServices<&ZELT_services::set_error, &ZELT_services::error_code, &ZELT_services::new_int,
                 &ZELT_services::int_value, &ZELT_services::new_ident, &ZELT_services::current_frame,
                 &ZELT_services::insert_new_value, &ZELT_services::eval_once, &ZELT_services::flat,
                 &ZELT_services::header_func, &ZELT_services::to_float, &ZELT_services::minus,
                 &ZELT_services::power_operator>(ZELV_services, installed);
    ZELV_lang_services.print_result = printValue;
    MEVV_print_error_hook = printError;
    MCL_install_services();
    MLE_install_services();
    MCL_install_terminal_services();
    ZEL_install_signals();
    installed.init_main_parser(true);
}

void childSession() {
    ZELT_services& S = ZELV_services;
    MCLT_switch* sw = S.new_switch('T');
    if (!sw || !S.switch_new_client(sw)) _exit(121);
    while (!S.handle_init()) {
    }
    S.activate_first_client();
    childReady();
    ZEL_mainexecute(true);
    ZEL_mainexit(0, true);
}

}  // namespace kxterm
