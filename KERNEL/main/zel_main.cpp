/*
 * Drives the kernel from start to exit: it brings memory, client and modules up in a fixed order,
 * reads the start-up files, runs the command loop and shuts down again. ZEL_maininit,
 * ZEL_mainexecute and ZEL_mainexit each do their work inside fatal_on_error, so an error that
 * nobody caught ends the process with a message. The installed signal handlers only set flags,
 * which ZEL_handle_signal_flags later turns into errors, interrupts or an exit. The flags of the
 * shutdown and fatal paths keep a failure during cleanup from starting the same cleanup again.
 */
#include "main/zel_main.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "arith/mca_pari.h"
#include "main/msy_register.h"
#include "base/mcl_bytestream.h"
#include "io/mfo_file.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "io/mio_print_call.h"
#include "io/mio_print_cont.h"
#include "io/mio_print_stmt.h"
#include "io/mio_print_num.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mfr_frame.h"
#include "lang/mee_domain.h"
#include "lang/mev_index.h"
#include "lang/mev_proc.h"
#include "lang/mgs_normal.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "main/mcl_client.h"
#include "main/mcl_events.h"
#include "main/mcl_terminal.h"
#include "main/mgh_raw.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/mbs_restore.h"
#include "base/zel_hooks.h"
#include "mut/mut_nothrow.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "io/mco_kernparser.h"
#include "store/mns_ident.h"
#include "io/msv_save.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "main/mdm_modules.h"
#include "main/mdb_debugger.h"
#include "io/mfo_tar.h"
#include "poly/mpo_poly.h"

// ---------------------------------------------------------------------------
// Module table
// ---------------------------------------------------------------------------
const ZELT_module ZELV_modules[] = {
    {"MSG", "signature", MSG_init, nullptr},
    {"MCM", "compare", MCM_init, nullptr},
    {"MTR", "constructors", MTR_init, nullptr},
    {"MCA", "number", MCA_init, nullptr},
    {"MFR", "frame", MFR_init, nullptr},
    {"MNS", "names", MNS_init, nullptr},
    {"MSV", "save", MSV_init, MSV_exit},
    {"MID", "ident", MID_init, nullptr},
    {"MID", "env", MID_env_init, nullptr},
    {"MHI", "history", MHI_init, nullptr},
    {"MDM", "modules", MDM_init_default, MDM_exit},
    {"MSY", "register", MSY_init, nullptr},
    {"MUT", "utils", MUT_init, MUT_exit},
    {"MPO", "poly", MPO_init, nullptr},
    {"MPA", "parser", MPA_init, nullptr},
    {"MEV", "eval", MEV_init, nullptr},
    {"MEV", "proc", MEV_proc_init, nullptr},
    {"MEV", "index", MEV_index_init, nullptr},
    {"MEV", "arith", MEE_init, nullptr},
    {"MEV", "domain", MSY_bind_domain_slots, nullptr},
    {"MGS", "flatten", MGS_init, nullptr},
    {"MGS", "normal", MGS_normal_init, nullptr},
    {"MCO", "kernparser", MCO_init, nullptr},
    {"MIO", "num", MIO_print_num_init, nullptr},
    {"MIO", "call", MIO_print_call_init, nullptr},
    {"MIO", "cont", MIO_print_cont_init, nullptr},
    {"MIO", "stmt", MIO_print_stmt_init, nullptr},
    {"MIO", "out", MIO_init, MIO_exit},
    {"MFO", "file", MFO_init, MFO_exit},
    {"MFO", "tar", MFO_tar_init, MFO_tar_exit},
    {"MCL", "client", MCL_init, MCL_exit},
    {"MDB", "debugger", MDB_init, MDB_exit},
    {"MMM", "memory", nullptr, MMMexit},
};
// Row order counts only among rows with the same name: the five MEV rows run from top to bottom,
// while the lists below decide which name comes when.
const size_t ZELV_module_count = sizeof ZELV_modules / sizeof ZELV_modules[0];

// A module missing here is not initialised, whatever its row says. Names without a row, such as
// MSU or MIV, match nothing and do no harm. MMM is absent because ZEL_maininit starts the memory
// itself.
const char* const ZEL_init_order[] = {"MSG", "MCM", "MTR", "MCA", "MFR", "MNS", "MSV", "MHI", "MDM",
                                      "MID", "MSU", "MSY", "MFO", "MUT", "MPO", "MPA", "MEV", "MGS",
                                      "MDF", "MCO", "MXP", "MCL", "MDB", "MIO", "MIV"};
const size_t ZEL_init_order_count = sizeof ZEL_init_order / sizeof ZEL_init_order[0];

// Memory goes last, because exits before it still free cells, as MUT_exit does with the path
// values.
const char* const ZEL_exit_order[] = {"MIO", "MIV", "MUT", "MDB", "MDM",
                                      "MFO", "MSV", "MCL", "MMM"};
const size_t ZEL_exit_order_count = sizeof ZEL_exit_order / sizeof ZEL_exit_order[0];

// Walks the whole table once for each name in the order list, so rows sharing a name run together.
// Rows with a null hook are passed over.
void ZEL_init_modules(const ZELT_module* rows, size_t count) {
    for (size_t k = 0; k < ZEL_init_order_count; ++k)
        for (size_t r = 0; r < count; ++r)
            if (rows[r].init && std::strcmp(rows[r].name, ZEL_init_order[k]) == 0) rows[r].init();
}

void ZEL_exit_modules(const ZELT_module* rows, size_t count) {
    for (size_t k = 0; k < ZEL_exit_order_count; ++k)
        for (size_t r = 0; r < count; ++r)
            if (rows[r].exit && std::strcmp(rows[r].name, ZEL_exit_order[k]) == 0) rows[r].exit();
}

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------
volatile sig_atomic_t ZELV_sig_interrupt = 0;
// Signals of one kind that arrive before the flag is looked at merge into one.
volatile sig_atomic_t ZELV_sig_system_error = 0;
volatile sig_atomic_t ZELV_sig_stop = 0;
volatile sig_atomic_t ZELV_sig_watchdog = 0;

// Little is allowed inside a signal handler, so these four store a flag and leave the work to
// ZEL_handle_signal_flags.
void ZEL_catchint(int) { ZELV_sig_interrupt = 1; }
void ZEL_catch_system_error(int) { ZELV_sig_system_error = 1; }
void ZEL_catchstop(int) { ZELV_sig_stop = 1; }
void ZEL_env_catchWatchdog(int) { ZELV_sig_watchdog = 1; }

namespace {

void set_action(int sig, void (*handler)(int), int flags = 0) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART in the flags, a signal makes a blocking call such as read return early
    // with EINTR, so a waiting kernel can notice it.
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

// A fault that repeats after the handler returned meets the default action:
// the flag is for signals sent from outside.
void install_system_error_handlers() {
    set_action(SIGSEGV, ZEL_catch_system_error, SA_RESETHAND);
    set_action(SIGBUS, ZEL_catch_system_error, SA_RESETHAND);
}

void reset_alarm() {
    // The alarm is cancelled before its action is reset, since an alarm that meets the default
    // action would end the process.
    alarm(0);
    set_action(SIGALRM, SIG_DFL);
}

// Cancels the alarm, gives the signals their default actions back and puts
// back the allocation-failure handler.
void restore_process_state() {
    reset_alarm();
    for (int sig : {SIGINT, SIGABRT, SIGSEGV, SIGBUS, SIGTSTP}) set_action(sig, SIG_DFL);
    std::set_new_handler(ZELV_env.savedNewHandler);
}

// The short way out: neither the module exits nor the user's exit call run. It is meant for
// failures where the normal shutdown cannot be relied on.
[[noreturn]] void final_exit(int status) {
    std::fflush(stdout);
    restore_process_state();
    std::exit(status);
}

// The outermost catch point of start-up, the command loop and shut-down:
// any failure of work is fatal.
template <class F>
auto fatal_on_error(F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (...) {  // the outermost catch point: any failure is fatal
        // Called inside the handler, while the exception is still current, because ZEL_fatal_mssg
        // asks for the code of the caught error. It does not return, so no result is needed here.
        ZEL_fatal_mssg();
    }
}

// An evaluator snapshot for the time of one scope.
struct Snapshot {
    void* state;
    Snapshot() : state(ZELV_services.state_save()) {}
    ~Snapshot() { ZELV_services.state_release(state); }
    // A copy would release the same state twice.
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
};

// Owns the batch output stream for the rest of the process; the service table is given only a raw
// pointer to it.
std::unique_ptr<MCLT_iostream> batch_stream;
// True while the command loop waits between two commands.
bool idle_between_commands = false;
// Set when an interrupt arrives in the idle wait; ask_terminal_again reports it once and clears
// it.
bool idle_interrupted = false;

// A terminal reads its next line only when asked: with no command queued
// (an interrupt between commands dropped it) it is asked again, or the
// loop would wait for ever.
void ask_terminal_again() {
    MCLT_client* client = ZELV_services.act_client();
    // A queued message means the loop has work and will not wait, so the terminal must not be
    // asked a second time.
    if (!client || !client->alive() || ZELV_services.has_message()) return;
    if (!dynamic_cast<MCLT_tty_switch*>(client->get_switch())) return;
    if (idle_interrupted) std::fputs("User interrupt: input discarded\n", stdout);
    idle_interrupted = false;
    client->send_finished();
}
// Keeps the shutdown from being entered twice, for instance when the user's exit call fails and
// the fatal path calls ZEL_mainexit again.
bool in_shutdown = false;
// Set by the first fatal error; a second one during its cleanup goes straight to final_exit.
bool in_fatal = false;

std::string banner;

}  // namespace

void ZEL_install_signals() {
    set_action(SIGINT, ZEL_catchint);
    install_system_error_handlers();
    set_action(SIGTSTP, ZEL_catchstop);
    // With SIGPIPE ignored, writing to a client that has gone fails with EPIPE and does not kill
    // the kernel.
    set_action(SIGPIPE, SIG_IGN);
}

// Uses the same SIGALRM as MUT_set_alarm, so whichever is called last takes over both handler and
// time.
void ZEL_start_watchdog(unsigned seconds) {
    if (seconds == 0) return;
    set_action(SIGALRM, ZEL_env_catchWatchdog);
    alarm(seconds);
}

// Each flag is cleared before its work starts, so a signal arriving meanwhile is kept for the next
// call. The order matters as well: a raised error leaves the function, and flags further down wait
// until then.
void ZEL_handle_signal_flags() {
    if (ZELV_sig_stop) {
        ZELV_sig_stop = 0;
        bool raw = ZELV_services.term_is_raw();
        // The terminal leaves raw mode before the stop, so the shell gets it in its normal state.
        if (raw) ZELV_services.term_stop_raw();
        set_action(SIGTSTP, SIG_DFL);
        // With the default action restored, this stops the whole process group. Execution goes on
        // at the next line after the process is continued, where the handler is put back.
        kill(0, SIGTSTP);
        set_action(SIGTSTP, ZEL_catchstop);
        if (raw) ZELV_services.term_start_raw();
    }
    if (ZELV_sig_interrupt) {
        ZELV_sig_interrupt = 0;
        MCLT_client* client = ZELV_services.act_client();
        // Behind a raw or editor front end a signal counts only when a
        // request waits; else it must not drop the commands queued meanwhile.
        if (client && Recv_from_xkalix && !MGH_request_waits()) client = nullptr;
        if (client) {
            // Queued commands are dropped first. Outside the idle wait, ack_stop then decides
            // whether the running evaluation is interrupted as well.
            ZELV_services.kill_commands(client);
            // Between two commands nothing runs that could be stopped: the
            // lines queued meanwhile are dropped, the menu is not shown.
            if (idle_between_commands) idle_interrupted = true;
            else if (ZELV_services.ack_stop(client)) ZELV_env.setUserInterrupt(true);
        }
    }
    if (ZELV_sig_system_error) {
        ZELV_sig_system_error = 0;
        // SA_RESETHAND removed the handler when the signal came, and the raise below leaves the
        // function, so it has to be installed again before that.
        install_system_error_handlers();
        ZEL_raise_error(kErrInternal, "");
    }
    if (ZELV_sig_watchdog) {
        ZELV_sig_watchdog = 0;
        // Mode 'E' turns the timeout into an error the evaluation can report. Otherwise, as
        // setDefaults leaves it with 'T', the process shuts down with status 2.
        if (ZELV_env.watchdogMode == 'E') ZEL_raise_error(kErrTime, "");
        ZEL_puts_raw("Watchdog time exceeded.");
        ZEL_mainexit(2, true);
    }
}

// ---------------------------------------------------------------------------
// Fatal exits
// ---------------------------------------------------------------------------
void ZEL_fatal_mssg() {
    int32_t code = ZEL_caught_error_code();
    if (code == kErrNoMemory) {
        // With no handler set, a failing new throws bad_alloc and does not enter the out-of-memory
        // path again.
        std::set_new_handler(nullptr);
        ZEL_puts_raw("Out of memory.");
    } else if (code == kErrInterrupt) {
        ZEL_puts_raw("User interrupt.");
    } else {
        ZEL_printf_raw("Internal error [%ld].", static_cast<long>(code));
    }
    if (in_fatal) final_exit(1);
    in_fatal = true;
    // Tries the full shutdown first; an error inside it comes back here and meets the in_fatal
    // test above.
    ZEL_mainexit(1, true);
    final_exit(1);
}

void ZEL_out_of_memory() {
    std::set_new_handler(nullptr);
    ZEL_puts_raw("Out of memory.");
    final_exit(1);
}

// The first shortage is raised as an error, so the command fails and the kernel goes on. If that
// same error is already current, recovering has failed and the process ends.
void ZEL_run_out_of_memory() {
    if (ZEL_error_code() == kErrNoMemory) ZEL_out_of_memory();
    ZEL_raise_error(kErrNoMemory, "");
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------
bool ZEL_maininit(int argc, char** argv) {
    // Returns true when the command loop should follow, false after a batch run or when a start-up
    // file asked to quit. Defaults and preferences come first, because the options parsed further
    // down override both.
    ZELT_env& env = ZELV_env;
    ZELT_services& S = ZELV_services;
    env.setDefaults(argc, argv);
    S.pref_first_init();
    const char* argv0 = argc > 0 && argv && argv[0] ? argv[0] : "";
    const char* slash = std::strrchr(argv0, '/');
    // Repeats the name test of setDefaults, so that secure mode also holds after pref_first_init
    // has filled the preferences.
    if (std::strcmp(slash ? slash + 1 : argv0, "skalix") == 0)
        S.set_pref(ZELT_pref::SecureKernel, true);

    return fatal_on_error([&]() -> bool {
        env.savedNewHandler = std::set_new_handler(nullptr);
        ZEL_install_signals();
        // Long library calls run where an interrupt can end them.
        MCA_set_detached_calls(true);

        env.memoryStarting = true;
        MMMfirst_init(MCL_peek_events);
        // While starting up a shortage of memory ends the process; ZEL_run_out_of_memory, which
        // raises an error, replaces this once start-up is complete.
        MMMout_of_memory_handler(ZEL_out_of_memory);
        MMMmemory_limit_handler(ZEL_out_of_memory);
        S.line_input_init();
        env.initializing = true;
        env.memoryStarting = false;
        S.set_output(env.outStream);

        int n = env.setCommandLineOptions(argc, argv);
        // With 5 arguments of which 2 are files, this points at argv[3].
        char** files = argv + (argc - n);
        bool batch = !env.batchOutput.empty();

        // Batch mode has no client and so needs neither a parser for one nor the wait for its init
        // message.
        if (!batch) {
            if (env.mode == 'X') {
                S.init_main_parser(false);
                if (!S.server_listen(env.socketPath().c_str())) {
                    ZEL_puts_raw("Could not initialize server");
                    final_exit(1);
                }
            } else {
                S.init_main_parser(env.mode != 'E' && env.mode != 'M');
                env.frontEndSwitch = S.new_switch(env.mode);
                if (!env.frontEndSwitch || !S.switch_new_client(env.frontEndSwitch)) {
                    ZEL_puts_raw("Could not contact user interface");
                    final_exit(1);
                }
            }
            // The messages that come before the init (a client's ready
            // above all) wait for it: the kernel sleeps until input comes.
            do {
                MCL_await_os_events();
            } while (!S.handle_init());
            MCL_peek_events();
        }

        MCLT_client* client = S.act_client();
        // Without a client, as in batch mode, the plain text index is chosen.
        const char* index = client && S.client_has_feature(client, ZEL_CAN_HELP_DVI)
                                ? ".kalixhelpindex"
                                : ".kalixhelpindextty";
        if (env.helpIndexName.empty()) {
            env.helpIndexName = index;
        } else {
            // A path from -h becomes a prefix: "/h" and "/h/" both give "/h/.kalixhelpindextty"
            // for a text client.
            std::string& h = env.helpIndexName;
            h += h.back() == '/' ? "" : "/";
            h += index;
        }

        MMMinit(0);
        // Tells ZEL_mainexit that the module exits are due; it clears the flag before running
        // them, so they run at most once.
        env.modulesReady = true;
        ZEL_init_modules(ZELV_modules, ZELV_module_count);

        S.assign_path_vars();
        S.activate_first_client();
        if (env.getDebugMode() & ZEL_DEBUG_FRONTEND) S.debugger_init_2();

        if (!env.getStatusQuit()) {
            ZEL_read_startup_files(n, files);
            S.free_unused();
            if (!env.getStatusQuit() && !batch) {
                MCL_handle_events(true);
                MMMout_of_memory_handler(ZEL_run_out_of_memory);
                return true;
            }
        }
        return false;
    });
}

void ZEL_read_startup_files(int count, char** files) {
    ZELT_env& env = ZELV_env;
    ZELT_services& S = ZELV_services;
    // History of procedures is off while the start-up files run and on again at the end.
    S.set_hist_of_procs(false);
    // Interrupts are let through only while a file is being read and blocked between files, here
    // and in the sections below.
    env.setBlockUserInterrupts(false);

    // The system init file is required: the kernel cannot start without it.
    if (!Mut::tryRun([&] { S.read_init_file(true); })) {
        ZEL_printf_raw("Could not read system init file '%s%c%s'", env.libMainPath().c_str(), '/',
                       "sysinit.kx");
        final_exit(1);
    }
    // The system init file leaves no garbage: its procedures and domains
    // stay referenced. The collection after start-up then only looks at
    // what the user's and the packages' files added.
    MEE_settle_memory();

    // The system init file may have changed the library path, so the cached copy is brought up to
    // date before the user's and the packages' files are read.
    ZEL_sync_library_path();
    env.setBlockUserInterrupts(true);
    // From here on ZEL_mainexit does the complete shutdown; before this point it skips the user's
    // exit call and the module exits.
    env.initializing = false;

    if (env.readUserInit) {
        env.setBlockUserInterrupts(false);
        Snapshot snap;
        ZEL_read_reporting(snap.state, [&] { S.read_init_file(false); });
        env.setBlockUserInterrupts(true);
    }

    {
        env.setBlockUserInterrupts(false);
        Snapshot snap;
        ZEL_read_reporting(snap.state, [&] { S.read_package_init_files(); });
        env.setBlockUserInterrupts(true);
    }

    const bool batch = !env.batchOutput.empty();
    // The file is opened after the init files, so what they print does not land in it. "-" opens
    // nothing.
    if (batch && env.batchOutput != "-") {
        batch_stream = std::make_unique<MCLT_iostream>();
        if (!batch_stream->io_fopen(env.batchOutput.c_str(), "w")) {
            env.batchOutput.clear();
            ZEL_puts_raw("Could not open output file.");
            final_exit(1);
        }
        S.set_output(batch_stream.get());
    }
    // Batch mode without an output file has no client either: its text
    // output goes nowhere.
    if (batch && env.batchOutput == "-") MIOV_no_client_sink = [](const char*, const char*) {};

    bool file_error = false;
    if (count > 0) {
        env.setBlockUserInterrupts(false);
        Snapshot snap;
        for (int k = 0; k < count && !env.getStatusQuit(); ++k) {
            // The state is taken afresh for each file, so an error in the third is reset against
            // what the second left behind.
            S.state_refresh(snap.state);
            // An error in a file given on the command line is reported, the
            // next file is read.
            int32_t code = 0;
            if (!ZEL_read_reporting(snap.state, [&] { S.read_file(files[k]); }, &code)) {
                file_error = true;
                // A timeout or an interrupt ends the whole run of files, while other errors only
                // end the current one.
                if (code == kErrTime || code == kErrInterrupt) break;
            }
        }
        if (!batch && (env.getDebugMode() & ZEL_DEBUG)) S.debugger_interact();
        env.setBlockUserInterrupts(true);
    }

    S.set_hist_of_procs(true);
    // The files after a failed one may still be read, but the batch run then ends with status 1 so
    // that a calling script can see it.
    if (batch && file_error) {
        ZEL_puts_raw("Read error while reading batch input file(s).");
        final_exit(1);
    }
}

bool ZEL_read_reporting(void* state, const std::function<void()>& read, int32_t* code) {
    try {
        read();
        return true;
    } catch (...) {  // an error in an input file is reported, the caller goes on
        // The code is fetched before the reset, which clears up the error state. Callers that pass
        // no pointer only learn that the read failed.
        if (code) *code = ZEL_caught_error_code();
        ZELV_services.state_error_reset(state);
        ZELV_services.errorhandling(true);
        return false;
    }
}

void ZEL_sync_library_path() {
    std::string list;
    // An unreadable or unchanged value leaves the path alone; setLibPath also works out the main
    // library path anew.
    if (ZELV_services.read_libpath(list) && list != ZELV_env.libPath()) ZELV_env.setLibPath(list);
}

// ---------------------------------------------------------------------------
// Command loop
// ---------------------------------------------------------------------------
void ZEL_mainexecute(bool wait) {
    ZELT_env& env = ZELV_env;
    ZELT_services& S = ZELV_services;
    fatal_on_error([&] {
        while (!env.getStatusQuit()) {
            // A stop meant for the previous command must not hit the next one.
            env.setUserInterrupt(false);
            bool took = S.handle_command();
            // With wait false the loop works off what is queued and returns at the first round
            // without a command.
            if (!took && !wait) break;
            if (env.getStatusQuit()) break;
            S.remove_dead_clients();
            if (!S.any_client() && S.switches_quit_without_clients()) {
                env.setStatusQuit();
                break;
            }
            S.save_descr();
            {
                // Puts the flag back even when an event handler throws, or later interrupts would
                // be taken for idle ones.
                const MBST_restore<bool> idle(idle_between_commands);
                idle_between_commands = true;
                MCL_handle_events(true);
            }
            if (!took && wait && !env.getStatusQuit()) ask_terminal_again();
        }
    });
}

// ---------------------------------------------------------------------------
// Shut-down
// ---------------------------------------------------------------------------
void ZEL_mainexit(int status, bool exit_flag) {
    ZELT_env& env = ZELV_env;
    ZELT_services& S = ZELV_services;
    fatal_on_error([&] {
        S.flush_output();
        // Raising an error for lack of memory makes no sense during shutdown, so the handlers end
        // the process directly.
        MMMout_of_memory_handler(ZEL_out_of_memory);
        MMMmemory_limit_handler(ZEL_out_of_memory);
        if (!env.isInitializing() && !in_shutdown) {
            in_shutdown = true;
            // The user's exit call is evaluated with the status set to continue, as a quit status
            // would still be pending from the command that led here. The old status returns
            // afterwards.
            ZELT_status saved = env.getStatus();
            env.setStatusContinue();
            S.call_on_exit();
            S.flush_output();
            env.setStatus(saved);
            MCLT_client* client = S.act_client();
            // The client is told to quit while its switch still exists; the switch is deleted
            // below.
            if (client && S.client_has_feature(client, ZEL_CAN_QUIT)) S.queue_quit(client);
            if (env.hasCoverageLog) S.gcov_exit();
            if (env.frontEndSwitch) {
                MCLT_switch* sw = env.frontEndSwitch;
                // Cleared before the delete, so that a failure inside it cannot lead to a second
                // delete.
                env.frontEndSwitch = nullptr;
                S.delete_switch(sw);
            }
            if (env.modulesReady) {
                env.modulesReady = false;
                ZEL_exit_modules(ZELV_modules, ZELV_module_count);
            }
        }
    });
    restore_process_state();
    if (exit_flag) std::exit(status);
    // Reached only when the caller asked not to end the process; a later call may then run the
    // shutdown steps again.
    in_shutdown = false;
}

// ---------------------------------------------------------------------------
// Banner and memory figures
// ---------------------------------------------------------------------------
const char* ZEL_banner_text(bool secure) {
    char version[64];
    std::snprintf(version, sizeof version, "Version %d.%d.%d  %c", ZEL_VERSION_MAJOR,
                  ZEL_VERSION_MINOR, ZEL_VERSION_PATCH, secure ? 'S' : '-');
    banner =
        "   *----*    Kalix Pro\n"
        "  /|   /|\n"
        " *----* |    ";
    banner += version;
    banner +=
        "\n"
        " | *--|-*\n"
        " |/   |/\n"
        " *----*\n"
        "\n";
    // Points into a string shared by all calls, so the text is valid only until the next one.
    return banner.c_str();
}

void ZEL_print_banner(bool) {
    if (!ZELV_env.bannerFlag) return;
    MCLT_client* client = ZELV_services.act_client();
    // In batch mode there is no client, and the banner is left out.
    if (!client) return;
    ZELV_services.send_output(client, "_oth", "_txt",
                              ZEL_banner_text(ZELV_services.secure_kernel()));
}

long ZEL_memory_used() {
    return static_cast<long>(MMMused_memory()) + ZELV_services.arith_stack_in_use();
}

long ZEL_memory_reserved() {
    return static_cast<long>(MMMreserved_memory()) + ZELV_services.arith_stack_in_use();
}
