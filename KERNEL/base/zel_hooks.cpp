/*
 * Supplies the default entries of the kernel's hook table, the functions that raise and classify
 * kernel errors, and raw text output on standard error. Calls go through the mutable table
 * ZELV_services, which begins as a copy of the constant defaults, so a hook can be called before
 * anything is installed. An error runs from ZEL_raise_error into the set_error entry, which by
 * default records the code and throws MEVT_error; a catch block then gets the code from
 * ZEL_caught_error_code. The defaults of set_error, error_code and errorhandling share one pending
 * code, so those three entries must be replaced together.
 */
#include "base/zel_hooks.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "base/mev_error.h"
#include "base/zel_env.h"
#include "base/mbs_errcodes.h"
#include "mcode/mt_mcode.h"

namespace {

// The code of the last error raised through the default set_error.
int32_t pending_error = 0;

// Prints nothing: detail and arg are dropped, and only the code travels on, once in pending_error
// and once in the exception.
void default_set_error(int32_t code, const char*, const char*) {
    // Must come before the throw. The code outlives the catch: after a kErrRead error is handled,
    // default_error_code still returns kErrRead until default_errorhandling(true) clears it.
    pending_error = code;
    throw MEVT_error{code};
}
int32_t default_error_code() { return pending_error; }
void default_errorhandling(bool reset) {
    if (reset) pending_error = 0;
}
// The null handle is ignored by no_state_op, so a save followed by a restore or release runs
// through without effect. Install the state entries as a group, or a real restore would be handed
// this null.
void* no_state() { return nullptr; }
void no_state_op(void*) {}
void nothing() {}
void nothing_bool(bool) {}
void nothing_pref(ZELT_pref, bool) {}
// Reads the option on each call. The default set_pref stores nothing, so under the defaults the
// answer follows ZELV_env.optSecure alone.
bool secure_switch() { return ZELV_env.optSecure; }
void nothing_text(const char*) {}
// Leaves the list untouched; false tells the caller that there is no usable value in it.
bool no_libpath(std::string&) { return false; }
std::string canonical(const char* list) { return ZEL_canonical_path_list(list); }

// Without a reader of init files and source files nothing can be run:
// reading fails like a file that cannot be opened.
void no_init_file(bool system) {
    // With a main path of "/opt/k" the system name becomes "/opt/k/sysinit.kx". The string must
    // stay alive through the raise, because set_error receives a pointer into it.
    std::string name =
        system ? ZELV_env.libMainPath() + "/sysinit.kx" : ZELV_env.userDir + "/userinit.kx";
    // Goes through the table, not straight to default_set_error, so a set_error installed on its
    // own already receives the file name for its message.
    ZEL_raise_error(kErrRead, "fopen", name.c_str());
}
void no_read_file(const char* name) { ZEL_raise_error(kErrRead, "fopen", name); }

void no_output(MCLT_bytestream*) {}
// The default set_output discards its stream, so the C library's stdout is what there is to flush.
void flush_stdout() { std::fflush(stdout); }
bool no_gcov(const char*) { return false; }
bool false_() { return false; }
bool true_() { return true; }
int no_channel() { return 0; }
bool no_server(const char*) { return false; }
MCLT_switch* no_switch(char) { return nullptr; }
bool no_new_client(MCLT_switch*) { return false; }
void no_delete_switch(MCLT_switch*) {}
void no_socket_pass(bool) {}
MCLT_client* no_client() { return nullptr; }
bool no_feature(MCLT_client*, long) { return false; }
void no_client_op(MCLT_client*) {}
bool no_ack(MCLT_client*) { return false; }
void no_send(MCLT_client*, const char*, const char*, const char*) {}
void no_send_data(MCLT_client*, const char*, MTmemoryData&) {}
void no_format_changed(MCLT_client*, const char*, const char*) {}
void no_select_format(MCLT_client*, const char*, int, const MTformat*) {}
void no_pretty_changed(MCLT_client*, bool) {}
MTmcodeHeader plain_header(MCLT_client*) { return MTmcodeHeader(); }
// Null is the entry's answer for a payload that does not parse, so the caller has no object to
// release.
MMMTheader* no_mcode(MTmemoryStream&) { return nullptr; }
long no_arith_stack() { return 0; }
void no_peek_events() { ZEL_missing_service("peek_events"); }
void no_age_modules() { ZEL_missing_service("age_modules"); }
void no_interrupt() { ZEL_missing_service("interrupt"); }
void no_out_of_memory() { ZEL_missing_service("out_of_memory"); }
// No return statement is needed here or in the similar stubs, since ZEL_missing_service is
// declared noreturn.
MMMTheader* no_iv_convert_symbolic(MMMTheader*, bool) {
    ZEL_missing_service("iv_convert_symbolic");
}
MMMTheader* no_new_int(int32_t) { ZEL_missing_service("new_int"); }
int32_t no_int_value(MMMTheader*) { ZEL_missing_service("int_value"); }
MMMTheader* no_new_ident(MMMTheader*) { ZEL_missing_service("new_ident"); }
// Raises instead of returning null, because null is a legal answer of this entry (no frame yet)
// and would hide the missing installation.
MMMTheader* no_current_frame() { ZEL_missing_service("current_frame"); }
MMMTheader* no_replace_ident_val(MMMTheader*, MMMTheader*, int32_t, MMMTheader*, bool) {
    ZEL_missing_service("replace_ident_val");
}
MMMTheader* no_read_ident_val(MMMTheader*) { ZEL_missing_service("read_ident_val"); }
MMMTheader* no_read_ident_property(MMMTheader*) { ZEL_missing_service("read_ident_property"); }
void no_write_ident_property(MMMTheader*, MMMTheader*) {
    ZEL_missing_service("write_ident_property");
}
bool no_unused_ident(MMMTheader*, MMMTheader*, void*) { ZEL_missing_service("unused_ident"); }
MMMTheader* no_insert_new_value(MMMTheader*, MMMTheader*) {
    ZEL_missing_service("insert_new_value");
}
MMMTheader* no_eval_once(MMMTheader*) { ZEL_missing_service("eval_once"); }
bool no_flat(MMMTheader**, int32_t) { ZEL_missing_service("flat"); }
// The store's prologue.
int16_t no_store_prologue(MMMTheader*, int32_t, int32_t, int32_t, MMMTheader*, int32_t, int32_t,
                          MMMTheader**, int32_t, int32_t, int32_t, int32_t, int32_t) {
    ZEL_missing_service("store_prologue");
}
int16_t no_header_func(MMMTheader*, long, long, MMMTheader*, int, long, MMMTheader**) {
    ZEL_missing_service("header_func");
}
MMMTheader* no_to_float(MMMTheader*) { ZEL_missing_service("to_float"); }
MMMTheader* no_minus(MMMTheader*, MMMTheader*) { ZEL_missing_service("minus"); }
MMMTheader* no_power_operator() { ZEL_missing_service("power_operator"); }
// The file module's calls.
void no_dump_idents(int32_t, MCLT_bytestream*) { ZEL_missing_service("dump_idents"); }
bool no_file_is_signed(const char*) { ZEL_missing_service("file_is_signed"); }
// Output's mcode writer.
int no_write_mcode(MTstream*, MMMTheader*, const MTmcodeHeader&) {
    ZEL_missing_service("write_mcode");
}
// The parser's calls into the debugger.
int32_t no_debug_key(const char*) { ZEL_missing_service("debug_key"); }
void no_push_running_defs(MPAT_parser&) { ZEL_missing_service("push_running_defs"); }

}  // namespace

// Initialised by position, so the order must be that of the fields in ZELT_services. Two entries
// of the same signature, such as read_ident_val and read_ident_property, can be swapped without a
// compile error. An entry left off the end becomes a null pointer, and calling it would crash
// instead of raising an error.
constexpr ZELT_services ZELV_default_services = {
    default_set_error,       // set_error
    default_error_code,      // error_code
    default_errorhandling,   // errorhandling
    no_state,                // state_save
    no_state_op,             // state_refresh
    no_state_op,             // state_error_reset
    no_state_op,             // state_restore
    no_state_op,             // state_release
    nothing,                 // free_unused
    nothing,                 // pref_first_init
    nothing_pref,            // set_pref
    secure_switch,           // secure_kernel
    nothing,                 // call_on_exit
    nothing_text,            // set_filepath
    nothing,                 // assign_path_vars
    no_libpath,              // read_libpath
    canonical,               // compress_dir_name
    no_init_file,            // read_init_file
    nothing,                 // read_package_init_files
    no_read_file,            // read_file
    nothing,                 // save_descr
    no_output,               // set_output
    flush_stdout,            // flush_output
    no_gcov,                 // gcov_init
    nothing,                 // gcov_exit
    nothing,                 // debugger_step
    nothing,                 // debugger_init_2
    nothing,                 // debugger_interact
    nothing_bool,            // set_hist_of_procs
    nothing,                 // line_input_init
    false_,                  // term_is_raw
    nothing,                 // term_stop_raw
    nothing,                 // term_start_raw
    nothing_bool,            // init_main_parser
    no_server,               // server_listen
    no_switch,               // new_switch
    no_new_client,           // switch_new_client
    no_delete_switch,        // delete_switch
    no_socket_pass,          // socket_handle_events
    false_,                  // channel_exists
    no_channel,              // check_channel
    false_,                  // has_message
    true_,                   // handle_init
    false_,                  // handle_command
    false_,                  // handle_event
    nothing,                 // remove_dead_clients
    false_,                  // any_client
    true_,                   // switches_quit_without_clients
    no_client,               // act_client
    no_feature,              // client_has_feature
    nothing,                 // activate_first_client
    no_client_op,            // kill_commands
    no_ack,                  // ack_stop
    no_client_op,            // queue_quit
    no_send,                 // send_output
    no_send_data,            // send_data
    no_format_changed,       // send_format_changed
    no_select_format,        // send_select_format
    no_pretty_changed,       // send_pretty_print_changed
    plain_header,            // mcode_header
    no_mcode,                // read_mcode
    no_arith_stack,          // arith_stack_in_use
    no_peek_events,          // peek_events
    no_age_modules,          // age_modules
    no_interrupt,            // interrupt
    no_out_of_memory,        // out_of_memory
    no_iv_convert_symbolic,  // iv_convert_symbolic
    no_new_int,              // new_int
    no_int_value,            // int_value
    no_new_ident,            // new_ident
    no_current_frame,        // current_frame
    no_insert_new_value,     // insert_new_value
    no_replace_ident_val,    // replace_ident_val
    no_read_ident_val,       // read_ident_val
    no_read_ident_property,  // read_ident_property
    no_write_ident_property, // write_ident_property
    no_unused_ident,         // unused_ident
    no_eval_once,            // eval_once
    no_flat,                 // flat
    no_header_func,          // header_func
    no_to_float,             // to_float
    no_minus,                // minus
    no_power_operator,       // power_operator
    // The store's prologue.
    no_store_prologue,  // store_prologue
    // The file module's calls.
    no_dump_idents,     // dump_idents
    no_file_is_signed,  // file_is_signed
    // Output's mcode writer: nothing written without the client module.
    no_write_mcode,  // write_mcode
    // The parser's calls into the debugger.
    no_debug_key,          // debug_key
    no_push_running_defs,  // push_running_defs
};

// Copied from a constexpr object, hence filled before any dynamic initialiser runs. Assigning
// ZELV_default_services again undoes every installation.
ZELT_services ZELV_services = ZELV_default_services;

void ZEL_missing_service(const char* entry) {
    // For the entry "flat" the text is "service flat not installed". It is freed when the error
    // unwinds this function, so a raiser that needs it later must copy it.
    const std::string detail = std::string("service ") + entry + " not installed";
    MEV_set_error(kErrInternal, detail.c_str());
}

void ZEL_raise_error(int32_t code, const char* detail, const char* arg) {
    // A null detail becomes an empty string, while a null arg is passed on as it is, which the
    // contract of set_error allows.
    ZELV_services.set_error(code, detail ? detail : "", arg);
    // An installed raiser must unwind; make sure nothing runs on.
    throw MEVT_error{code};
}

int32_t ZEL_error_code() { return ZELV_services.error_code(); }

// Finds the code by the type of the active exception and leaves the pending code unchanged.
int32_t ZEL_caught_error_code() {
    std::exception_ptr e = std::current_exception();
    // No exception is being handled, so the pending code is the only source.
    if (!e) return ZEL_error_code();
    try {
        // Rethrowing is how the type behind an exception_ptr is found; the handlers below catch it
        // again, so it does not leave this function.
        std::rethrow_exception(e);
    } catch (const MEVT_error& k) {
        // The exception's own code wins over the pending one: with MEVT_error{1102} in flight and
        // 0 pending, the result is 1102.
        return k.code;
    } catch (const std::bad_alloc&) {
        // A failed C++ allocation records no pending code, so it is mapped here.
        return kErrNoMemory;
    } catch (...) {  // a foreign exception: the code of the pending kernel error
        return ZEL_error_code();
    }
}

// A null text prints as an empty line. The text is an argument, not the format, so percent signs
// in it come out literally.
void ZEL_puts_raw(const char* text) { std::fprintf(stderr, "\n%s\n", text ? text : ""); }

void MFputsRaw(const char* text) { ZEL_puts_raw(text); }

// Frames the formatted text with newlines like ZEL_puts_raw, but in three separate writes, between
// which output of another thread can appear. Text that may contain percent signs belongs in
// ZEL_puts_raw or behind a "%s".
void ZEL_printf_raw(const char* format, ...) {
    std::fputc('\n', stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}
