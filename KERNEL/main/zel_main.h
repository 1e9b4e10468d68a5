// Kernel start-up, command loop and shut-down, the module table, the
// signal handlers and the fatal exits.
#ifndef KALIX_KERNEL_MAIN_ZEL_MAIN_H
#define KALIX_KERNEL_MAIN_ZEL_MAIN_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>

// One part of a kernel module: its initialisation and its shut-down (either
// may be null). A module may have several rows, each with its own part name
// (the test kernel brings up parts one by one). Start-up and shut-down call
// them in the fixed orders below, whatever the order of the rows.
struct ZELT_module {
    const char* name;
    const char* part;
    void (*init)();
    void (*exit)();
};

// The modules of the kernel, one row each.
extern const ZELT_module ZELV_modules[];
extern const size_t ZELV_module_count;

// The fixed orders of initialisation and of shut-down, by module prefix.
extern const char* const ZEL_init_order[];
extern const size_t ZEL_init_order_count;
extern const char* const ZEL_exit_order[];
extern const size_t ZEL_exit_order_count;

// Run the inits (exits) of the given rows in the fixed order.
void ZEL_init_modules(const ZELT_module* rows, size_t count);
void ZEL_exit_modules(const ZELT_module* rows, size_t count);

// The part of ZEL_install_services that installs the store's and the
// arithmetic's calls upward (numbers, identifiers, frames, evaluation) and
// output's calls into the language layer.
void ZEL_install_lower_services();

bool ZEL_maininit(int argc, char** argv);
void ZEL_mainexecute(bool wait);
void ZEL_mainexit(int status, bool exit_flag);
void ZEL_read_startup_files(int count, char** files);
// Runs read over an init or input file: an error inside is printed and
// handled and the evaluator state put back to state. False after an error,
// whose code goes to *code when asked.
bool ZEL_read_reporting(void* state, const std::function<void()>& read,
                        int32_t* code = nullptr);
void ZEL_sync_library_path();
void ZEL_print_banner(bool flag);
// The banner text sent by ZEL_print_banner.
const char* ZEL_banner_text(bool secure);

// Fatal exits.
[[noreturn]] void ZEL_fatal_mssg();
void ZEL_out_of_memory();
void ZEL_run_out_of_memory();

// Signal handlers: each only sets its flag; the event polls act on them.
void ZEL_catchint(int sig);
void ZEL_catch_system_error(int sig);
void ZEL_catchstop(int sig);
void ZEL_env_catchWatchdog(int sig);
extern volatile sig_atomic_t ZELV_sig_interrupt;
extern volatile sig_atomic_t ZELV_sig_system_error;
extern volatile sig_atomic_t ZELV_sig_stop;
extern volatile sig_atomic_t ZELV_sig_watchdog;

// Installs the kernel's signal handlers; SIGPIPE is ignored.
void ZEL_install_signals();
// Starts the watchdog alarm (0: none).
void ZEL_start_watchdog(unsigned seconds);
// Acts on the flags the signal handlers set: a stop suspends the process,
// an interrupt is passed to the active client, an internal failure raises
// 1103, an expired watchdog raises 1320 or ends the kernel with status 2.
void ZEL_handle_signal_flags();

// Memory figures of the status reports: the memory manager's bytes plus
// the bytes in use on the arithmetic library's stack.
long ZEL_memory_used();
long ZEL_memory_reserved();

#endif
