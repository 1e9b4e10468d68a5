// Environment variables: the identifiers whose values steer the kernel
// (DIGITS, ORDER, MAXEFFORT, HISTORY, LEVEL, MAXLEVEL, MAXDEPTH, TEXTWIDTH,
// PRETTYPRINT, READPATH, WRITEPATH, LIBPATH, PACKAGEPATH) and the constants
// PI, EULER and CATALAN.
//
// Each is an identifier with a write hook and a read hook (lang/mid_ident.h).
// The write hook checks a new value, puts it into effect and returns the
// value to store (NIL asks for the default); the read hook answers from the
// kernel state. The constants cannot be assigned; they stay symbolic in
// plain reads and become floats at the current DIGITS in float reads.
#ifndef KALIX_KERNEL_LANG_MID_ENVVARS_H
#define KALIX_KERNEL_LANG_MID_ENVVARS_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

class MCLT_client;

// ---------------------------------------------------------------------------
// The variables (identifiers with five-son records; roots)
// ---------------------------------------------------------------------------
extern MMMTheader* ID_DIGITS;
extern MMMTheader* ID_ORDER;
extern MMMTheader* ID_MAXEFFORT;
extern MMMTheader* ID_HISTORY;
extern MMMTheader* ID_LEVEL;
extern MMMTheader* ID_MAXLEVEL;
extern MMMTheader* ID_MAXDEPTH;
extern MMMTheader* ID_TEXTWIDTH;
extern MMMTheader* ID_PRETTYPRINT;
extern MMMTheader* ID_READPATH;
extern MMMTheader* ID_WRITEPATH;
extern MMMTheader* ID_LIBPATH;
extern MMMTheader* ID_PACKAGEPATH;
extern MMMTheader* ID_PI;
extern MMMTheader* ID_EULER;
extern MMMTheader* ID_CATALAN;

// The current MAXEFFORT (a float cell; root).
extern MMMTheader* MIDV_MAXEFFORT;
// The expression exp(1), kept for other code (root).
extern MMMTheader* MIDV_exp1;

// Defaults.
constexpr int32_t MID_DEFAULT_DIGITS = 10;
constexpr int32_t MID_DEFAULT_ORDER = 6;
constexpr int32_t MID_DEFAULT_LEVEL = 100;
constexpr int32_t MID_DEFAULT_MAXLEVEL = 100;
constexpr int32_t MID_DEFAULT_MAXDEPTH = 500;
constexpr int32_t MID_MAX_LEVEL_DEPTH = 1000;
constexpr int32_t MID_DEFAULT_TEXTWIDTH = 75;

// ---------------------------------------------------------------------------
// Hooks (forms of MIDT_write_hook and MIDT_read_hook)
// ---------------------------------------------------------------------------
MMMTheader* MID_change_digits(MMMTheader* value);
MMMTheader* MID_change_order(MMMTheader* value);
MMMTheader* MID_change_maxeffort(MMMTheader* value);
MMMTheader* MID_change_history(MMMTheader* value);
MMMTheader* MID_change_level(MMMTheader* value);
MMMTheader* MID_change_maxlevel(MMMTheader* value);
MMMTheader* MID_change_maxdepth(MMMTheader* value);
MMMTheader* MID_change_textwidth(MMMTheader* value);
MMMTheader* MID_change_pretty_print(MMMTheader* value);
MMMTheader* MID_change_read_path(MMMTheader* value);
MMMTheader* MID_change_write_path(MMMTheader* value);
MMMTheader* MID_change_lib_path(MMMTheader* value);
MMMTheader* MID_change_pack_path(MMMTheader* value);
MMMTheader* MID_change_pi(MMMTheader* value);
MMMTheader* MID_change_euler(MMMTheader* value);
MMMTheader* MID_change_catalan(MMMTheader* value);

MMMTheader* MID_read_digits(bool float_wanted);
MMMTheader* MID_read_order(bool float_wanted);
MMMTheader* MID_read_maxeffort(bool float_wanted);
MMMTheader* MID_read_history(bool float_wanted);
MMMTheader* MID_read_level(bool float_wanted);
MMMTheader* MID_read_maxlevel(bool float_wanted);
MMMTheader* MID_read_maxdepth(bool float_wanted);
MMMTheader* MID_read_textwidth(bool float_wanted);
MMMTheader* MID_read_pretty_print(bool float_wanted);
MMMTheader* MID_read_read_path(bool float_wanted);
MMMTheader* MID_read_write_path(bool float_wanted);
MMMTheader* MID_read_lib_path(bool float_wanted);
MMMTheader* MID_read_pack_path(bool float_wanted);
MMMTheader* MID_read_pi(bool float_wanted);
MMMTheader* MID_read_euler(bool float_wanted);
MMMTheader* MID_read_catalan(bool float_wanted);

// The shared write hook of MAXLEVEL (which 0) and MAXDEPTH (which 1).
MMMTheader* MID_change_max_level_depth(MMMTheader* value, int which);

// The 32 hooks with their code numbers (200 to 241), in creation order:
// the write hook, then the read hook of each variable.
constexpr size_t MID_ENV_CODE_COUNT = 32;
extern const MTRT_code_decl MID_env_codes[MID_ENV_CODE_COUNT];

// ---------------------------------------------------------------------------
// Path variables
// ---------------------------------------------------------------------------
// A DOM_STRING whose text is not empty and does not end with "/" comes
// back as a new string with "/" appended; any other string as it is (one
// more reference); null gives null.
MMMTheader* MID_concat_path_delimiter(MMMTheader* string);
// The text split at commas (blanks after a comma skipped), each piece
// through MID_concat_path_delimiter: one piece gives that string, more an
// expression sequence of the strings. New reference.
MMMTheader* MID_split_path_string(const char* text);
// The write hook shared by READPATH, LIBPATH and PACKAGEPATH: null clears
// the path, a string gets its "/", NIL gives the split default text (null
// without one), a sequence of strings gets a "/" on each; anything else is
// error 1005 with the name. The path cell named by name ("LIBPATH",
// "READPATH" or "PACKAGEPATH") takes the result, which is returned.
MMMTheader* MID_change_sys_path(MMMTheader* value, const char* default_text, const char* name);

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
// Records the variable's current value (from its read hook) in the current
// frame, without the write hook.
void MID_init_env_stack_var(MMMTheader* ident);
// The same for the identifier of name, when it is an environment variable
// with a read hook.
void MID_init_env_stack_var_named(const char* name);
// The series order.
int32_t MID_get_order();
void MID_set_order(int32_t n);
// Nothing to do (kept for the start-up sequence).
void MID_set_environment_variables();

// Start-up: creates the variables with their hooks, the environment list
// (MIDV_env_list) and the constants; records DIGITS, ORDER, MAXEFFORT,
// HISTORY and the four paths in the current (root) frame; installs the
// services of the evaluator's snapshot and the environment-variable
// recording of the evaluator and the output. Runs after the frames, the
// identifier table, the arithmetic and the history module.
void MID_env_init();
// Reset: drops the cached constants, DIGITS 10, ORDER 6, MAXEFFORT 1e6.
void MID_env_reset();
// Releases everything MID_env_init made.
void MID_env_exit();

// Tells a client its new text width. The client layer installs its sender;
// the default sends nothing.
using MIDT_textwidth_hook = void (*)(MCLT_client* client, int32_t width);
extern MIDT_textwidth_hook MIDV_send_textwidth_changed;

// Holds the notice back while a client's own width request is served: the
// request's answer is then the one message about the width.
class MIDT_textwidth_notice_held {
public:
    MIDT_textwidth_notice_held() : saved_(MIDV_send_textwidth_changed) {
        MIDV_send_textwidth_changed = [](MCLT_client*, int32_t) {};
    }
    ~MIDT_textwidth_notice_held() { MIDV_send_textwidth_changed = saved_; }
    MIDT_textwidth_notice_held(const MIDT_textwidth_notice_held&) = delete;
    MIDT_textwidth_notice_held& operator=(const MIDT_textwidth_notice_held&) = delete;

private:
    MIDT_textwidth_hook saved_;
};

#endif
