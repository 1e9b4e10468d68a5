// Hook points through which start-up, the main loop, the environment, the
// event polls, the store and the arithmetic reach services of the layers
// above them. The hooks of start-up and the main loop have a default that is
// sound on its own (a no-op, or a failure where nothing could be done); the
// calls of the lower layers upward have none: an entry never installed
// raises internal error 1103 naming it.
#ifndef KALIX_KERNEL_BASE_ZEL_HOOKS_H
#define KALIX_KERNEL_BASE_ZEL_HOOKS_H

#include <cstdint>
#include <string>

#include "base/mev_error.h"

class MCLT_client;
class MCLT_switch;
class MCLT_bytestream;
class MTmemoryStream;
class MTmemoryData;
class MTformat;
class MTmcodeHeader;
class MTstream;
class MPAT_parser;
struct MMMTheader;

// Preference switches that options and start-up set.
enum class ZELT_pref { SecureKernel, SignedLibOnly, Prompt, Echo, WarnChanges, IgnoreNoDebug };

struct ZELT_services {
    // --- errors and the evaluator ---
    // Records the code, prints the message (its format filled with arg,
    // which may be null) and unwinds; never returns.
    void (*set_error)(int32_t code, const char* detail, const char* arg);
    // The pending error code (0: none).
    int32_t (*error_code)();
    // Error handling at a top-level catch point; with reset true the
    // pending code becomes 0.
    void (*errorhandling)(bool reset);
    // Evaluator snapshot: take, take again, restore after an error, release.
    void* (*state_save)();
    void (*state_refresh)(void* state);
    void (*state_error_reset)(void* state);
    // As state_error_reset, without telling the client (the error printer's).
    void (*state_restore)(void* state);
    void (*state_release)(void* state);
    // Runs the collector at a safe point.
    void (*free_unused)();

    // --- preferences ---
    // Preference defaults, switches taken from the environment.
    void (*pref_first_init)();
    void (*set_pref)(ZELT_pref pref, bool on);
    // The SecureKernel preference.
    bool (*secure_kernel)();
    // Runs the CallOnExit preference value.
    void (*call_on_exit)();

    // --- language variables ---
    // FILEPATH := dir (null: NIL) in the current frame.
    void (*set_filepath)(const char* dir);
    // LIBPATH := library main path, PACKAGEPATH := its computed value.
    void (*assign_path_vars)();
    // The LIBPATH value as a list: a string, or two or more strings joined
    // by ','. False for any other value.
    bool (*read_libpath)(std::string& list);

    // --- files ---
    // Canonical absolute form of each ':'-separated entry, joined by ':'.
    std::string (*compress_dir_name)(const char* list);
    // Reads the system ("sysinit.kx", system true) or the user init file.
    void (*read_init_file)(bool system);
    void (*read_package_init_files)();
    // Executes a file argument.
    void (*read_file)(const char* name);
    // Records the file-handle watermark of a command-loop pass.
    void (*save_descr)();
    // The text output stream (MIOV_OUTPUT).
    void (*set_output)(MCLT_bytestream* stream);
    void (*flush_output)();

    // --- debugger ---
    bool (*gcov_init)(const char* log);
    void (*gcov_exit)();
    // An interrupt inside the interactive debugger becomes a step.
    void (*debugger_step)();
    void (*debugger_init_2)();
    void (*debugger_interact)();
    void (*set_hist_of_procs)(bool on);

    // --- terminal and line input ---
    void (*line_input_init)();
    bool (*term_is_raw)();
    void (*term_stop_raw)();
    void (*term_start_raw)();

    // --- parser ---
    void (*init_main_parser)(bool terminal);

    // --- front ends, clients and the message queue ---
    bool (*server_listen)(const char* socket_path);
    // A new switch for the mode letter 'E', 'M' or 'T', or null.
    MCLT_switch* (*new_switch)(char mode);
    bool (*switch_new_client)(MCLT_switch* sw);
    void (*delete_switch)(MCLT_switch* sw);
    // One select pass of the socket server.
    void (*socket_handle_events)(bool wait);
    // The framed input channel of the raw and editor modes.
    bool (*channel_exists)();
    int (*check_channel)();
    bool (*has_message)();
    bool (*handle_init)();
    bool (*handle_command)();
    bool (*handle_event)();
    void (*remove_dead_clients)();
    bool (*any_client)();
    bool (*switches_quit_without_clients)();
    MCLT_client* (*act_client)();
    bool (*client_has_feature)(MCLT_client* client, long bits);
    void (*activate_first_client)();
    void (*kill_commands)(MCLT_client* client);
    bool (*ack_stop)(MCLT_client* client);
    void (*queue_quit)(MCLT_client* client);
    void (*send_output)(MCLT_client* client, const char* type, const char* format,
                        const char* text);
    // What output sends to a client besides text; the client module
    // installs them when it comes up. Defaults: nothing is sent.
    void (*send_data)(MCLT_client* client, const char* type, MTmemoryData& data);
    void (*send_format_changed)(MCLT_client* client, const char* type, const char* format);
    void (*send_select_format)(MCLT_client* client, const char* type, int count,
                               const MTformat* formats);
    void (*send_pretty_print_changed)(MCLT_client* client, bool on);
    // The mcode header of the client's long and float formats and coding
    // (default: the plain header).
    MTmcodeHeader (*mcode_header)(MCLT_client* client);

    // --- data ---
    // Reads one kernel object from an mcode payload; null when it does not
    // parse. The caller owns the object.
    MMMTheader* (*read_mcode)(MTmemoryStream& stream);
    // Bytes in use on the arithmetic library's stack (avglob - avma).
    long (*arith_stack_in_use)();

    // --- calls of the lower layers into the layers above them ---
    // Never installed, each raises internal error 1103 naming the entry.
    // One pass over the front end's events; raises 1102 on a user
    // interrupt (the main loop's MCL_peek_events).
    void (*peek_events)();
    // An ageing pass over the dynamic modules (MDM_aging).
    void (*age_modules)();
    // The evaluator's periodic check (MEV_interrupt), for long loops of the
    // arithmetic.
    void (*interrupt)();
    // Out of memory outside an evaluation: the fatal message, then exit.
    void (*out_of_memory)();
    // The interval of an identifier, a call or a domain element, which the
    // language layer evaluates first (not consumed); null when there is
    // none. The interval conversion of the arithmetic calls it.
    MMMTheader* (*iv_convert_symbolic)(MMMTheader* x, bool whole);

    // --- calls of the store into the number module and the evaluator ---
    // A new DOM_INT number cell holding v.
    MMMTheader* (*new_int)(int32_t v);
    // The value of a DOM_INT number cell.
    int32_t (*int_value)(MMMTheader* x);
    // The one identifier of a name string body (created with an ordinary
    // three-slot record when new), new reference.
    MMMTheader* (*new_ident)(MMMTheader* name);
    // The current frame object, borrowed (null: none yet).
    MMMTheader* (*current_frame)();
    // A new value record of ident for frame, entered in the identifier's
    // values table; borrowed (the table holds it).
    MMMTheader* (*insert_new_value)(MMMTheader* ident, MMMTheader* frame);
    // Assigns value (null: delete) to ident in frame, running the write
    // hook of an environment variable; the previous value (new reference,
    // may be null) (MID_replace_ident_val).
    MMMTheader* (*replace_ident_val)(MMMTheader* ident, MMMTheader* value, int32_t flags,
                                     MMMTheader* frame, bool reapply);
    // The identifier's value and property record in the current frame (new
    // references or null), and storing a property record
    // (MID_read_ident_val, MID_read_ident_property, MID_write_ident_property).
    MMMTheader* (*read_ident_val)(MMMTheader* ident);
    MMMTheader* (*read_ident_property)(MMMTheader* ident);
    void (*write_ident_property)(MMMTheader* ident, MMMTheader* property);
    // A MAM_filter test: true for an identifier nothing uses any more
    // (MID_is_unused_ident).
    bool (*unused_ident)(MMMTheader* name, MMMTheader* ident, void* extra);
    // Evaluates x once (context 22, flags 0, one step counted on the
    // periodic interrupt check); new reference.
    MMMTheader* (*eval_once)(MMMTheader* x);
    // Splices expression sequences among the operands of *cell in place
    // (mode 2: the sons after the operator; 4: every son); true when
    // anything was spliced, the cell then private with a new signature.
    bool (*flat)(MMMTheader** cell, int32_t mode);

    // --- calls of the arithmetic into the evaluator ---
    // The built-in prologue (variant MCA_PROLOGUE_FUNC or _FUNC_1 with the
    // options word). Returns 1 when the prologue settled the call (result:
    // the answer, a new reference), 0 when the built-in goes on (result:
    // the call with its arguments evaluated, a reference the built-in
    // releases).
    int16_t (*header_func)(MMMTheader* call, long context, long flags, MMMTheader* function,
                           int variant, long options, MMMTheader** result);
    // MEV_float: the floating-point value of x at the current precision
    // (new reference); may raise kernel errors.
    MMMTheader* (*to_float)(MMMTheader* x);
    // MGS_minus_(a, b, false): a - b (new reference).
    MMMTheader* (*minus)(MMMTheader* a, MMMTheader* b);
    // The operator of powers (the identifier _power), borrowed; null when
    // there is none.
    MMMTheader* (*power_operator)();

    // --- the store's built-ins calling the evaluator's prologue ---
    // MEV_header_func: checks the call's own kind, evaluates the arguments,
    // consults the remember table and overloading. 1: the call is settled
    // and *result holds the answer; 0: *result holds the call with its
    // evaluated arguments (son 0 the function), owned by the built-in.
    int16_t (*store_prologue)(MMMTheader* call, int32_t options, int32_t context, int32_t flags,
                              MMMTheader* function, int32_t flatten, int32_t row,
                              MMMTheader** result, int32_t column, int32_t overload, int32_t from,
                              int32_t to, int32_t quick);
    // --- end of the store's prologue ---

    // --- calls of the file module into the layers above it ---
    // Writes every user identifier with a value on stream: kind 7 as text
    // assignments, kind 8 in the save format.
    void (*dump_idents)(int32_t kind, MCLT_bytestream* stream);
    // Whether a library file carries a valid signature.
    bool (*file_is_signed)(const char* path);
    // --- end of the file module's calls ---

    // --- calls of the output module into the client module ---
    // Writes the header and the value as mcode on stream; 0 on success.
    int (*write_mcode)(MTstream* stream, MMMTheader* value, const MTmcodeHeader& header);
    // --- end of the output module's calls ---

    // --- calls of the parser into the debugger ---
    // The debugger's key of a source file name.
    int32_t (*debug_key)(const char* file);
    // Pushes the definitions of the running procedures into a context
    // parser.
    void (*push_running_defs)(MPAT_parser& parser);
    // --- end of the parser's calls ---
};

extern ZELT_services ZELV_services;
extern const ZELT_services ZELV_default_services;

// Installs the services of the kernel modules that exist: the program calls
// it before start-up (the unit tests install doubles instead).
void ZEL_install_services();

// Raises internal error 1103 for a service entry that was never installed.
[[noreturn]] void ZEL_missing_service(const char* entry);

// Raises a kernel error through ZELV_services.set_error.
[[noreturn]] void ZEL_raise_error(int32_t code, const char* detail, const char* arg = nullptr);
// The pending error code.
int32_t ZEL_error_code();
// The code of the exception being handled; call inside a catch block.
int32_t ZEL_caught_error_code();

// Writes "\n<text>\n" on standard error.
void ZEL_puts_raw(const char* text);
// The same, under the name of the module interface.
void MFputsRaw(const char* text);
void ZEL_printf_raw(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Client features.
constexpr long ZEL_CAN_HELP_DVI = 0x2000;
constexpr long ZEL_CAN_QUIT = 0x10000;

#endif
