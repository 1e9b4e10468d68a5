/*
 * Connects the system variables, such as DIGITS, HISTORY or READPATH, to the C++ state behind
 * them. The table kVariables gives a variable its identifier, a write hook that checks and applies
 * a new value, and a read hook that builds the value from the live state. MID_env_init has to run
 * before the identifiers are used: it registers the roots, sets the defaults, installs the hooks
 * and records some values in the root frame. Numeric writes share mid_int_variable, three of the
 * path writes share MID_change_sys_path, and the constants are computed on first read.
 */
#include "lang/mid_envvars.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "arith/mca_number.h"
#include "arith/mca_precision.h"
#include "out/mio_out.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"

// These globals own one reference to their identifier from MID_env_init until MID_env_exit, and
// are null outside that span.
MMMTheader* ID_DIGITS = nullptr;
MMMTheader* ID_ORDER = nullptr;
MMMTheader* ID_MAXEFFORT = nullptr;
MMMTheader* ID_HISTORY = nullptr;
MMMTheader* ID_LEVEL = nullptr;
MMMTheader* ID_MAXLEVEL = nullptr;
MMMTheader* ID_MAXDEPTH = nullptr;
MMMTheader* ID_TEXTWIDTH = nullptr;
MMMTheader* ID_PRETTYPRINT = nullptr;
MMMTheader* ID_READPATH = nullptr;
MMMTheader* ID_WRITEPATH = nullptr;
MMMTheader* ID_LIBPATH = nullptr;
MMMTheader* ID_PACKAGEPATH = nullptr;
MMMTheader* ID_PI = nullptr;
MMMTheader* ID_EULER = nullptr;
MMMTheader* ID_CATALAN = nullptr;

// The MAXEFFORT value in force, a float. It starts as a reference to midv_maxeffort_default.
MMMTheader* MIDV_MAXEFFORT = nullptr;
// The expression exp(1), built once at start-up.
MMMTheader* MIDV_exp1 = nullptr;

namespace {

// Stands in for an unset prompt when the smallest TEXTWIDTH is worked out.
constexpr const char* kDefaultPrompt = ">> ";

// Lets MID_change_textwidth call the hook without a null test until a real one is installed.
void no_textwidth_message(MCLT_client*, int32_t) {}

// The default MAXEFFORT and the cached constants (roots).
MMMTheader* midv_maxeffort_default = nullptr;
// These three are null until the first float read computes them, and again after a reset.
MMMTheader* midv_pi = nullptr;
MMMTheader* midv_euler = nullptr;
MMMTheader* midv_catalan = nullptr;

// The state behind ORDER; MID_read_order builds its integer from it.
int32_t midv_order = MID_DEFAULT_ORDER;

// One variable: its name, the global holding its identifier, both hooks
// and whether start-up records its value in the root frame.
struct Variable {
    const char* name;
    MMMTheader** ident;
    // Takes the new value, or null for a deletion, and returns the value as accepted, as a new
    // reference or null.
    MIDT_write_hook write;
    int32_t writeCode;
    // Gets whether a float is wanted and returns a new reference, or null when it has no value of
    // that kind.
    MIDT_read_hook read;
    // The code number has to be the one paired with the same function in MID_env_codes.
    int32_t readCode;
    bool recorded;
};

// Creation order.
const Variable kVariables[] = {
    {"DIGITS", &ID_DIGITS, MID_change_digits, MTR_CODE_MID_change_digits, MID_read_digits,
     MTR_CODE_MID_read_digits, true},
    {"ORDER", &ID_ORDER, MID_change_order, MTR_CODE_MID_change_order, MID_read_order,
     MTR_CODE_MID_read_order, true},
    {"MAXEFFORT", &ID_MAXEFFORT, MID_change_maxeffort, MTR_CODE_MID_change_maxeffort,
     MID_read_maxeffort, MTR_CODE_MID_read_maxeffort, true},
    {"PI", &ID_PI, MID_change_pi, MTR_CODE_MID_change_pi, MID_read_pi, MTR_CODE_MID_read_pi, false},
    {"EULER", &ID_EULER, MID_change_euler, MTR_CODE_MID_change_euler, MID_read_euler,
     MTR_CODE_MID_read_euler, false},
    {"CATALAN", &ID_CATALAN, MID_change_catalan, MTR_CODE_MID_change_catalan, MID_read_catalan,
     MTR_CODE_MID_read_catalan, false},
    {"HISTORY", &ID_HISTORY, MID_change_history, MTR_CODE_MID_change_history, MID_read_history,
     MTR_CODE_MID_read_history, true},
    {"LEVEL", &ID_LEVEL, MID_change_level, MTR_CODE_MID_change_level, MID_read_level,
     MTR_CODE_MID_read_level, false},
    {"MAXLEVEL", &ID_MAXLEVEL, MID_change_maxlevel, MTR_CODE_MID_change_maxlevel, MID_read_maxlevel,
     MTR_CODE_MID_read_maxlevel, false},
    {"MAXDEPTH", &ID_MAXDEPTH, MID_change_maxdepth, MTR_CODE_MID_change_maxdepth, MID_read_maxdepth,
     MTR_CODE_MID_read_maxdepth, false},
    {"TEXTWIDTH", &ID_TEXTWIDTH, MID_change_textwidth, MTR_CODE_MID_change_textwidth,
     MID_read_textwidth, MTR_CODE_MID_read_textwidth, false},
    {"PRETTYPRINT", &ID_PRETTYPRINT, MID_change_pretty_print, MTR_CODE_MID_change_pretty_print,
     MID_read_pretty_print, MTR_CODE_MID_read_pretty_print, false},
    {"READPATH", &ID_READPATH, MID_change_read_path, MTR_CODE_MID_change_read_path,
     MID_read_read_path, MTR_CODE_MID_read_read_path, true},
    {"WRITEPATH", &ID_WRITEPATH, MID_change_write_path, MTR_CODE_MID_change_write_path,
     MID_read_write_path, MTR_CODE_MID_read_write_path, true},
    {"LIBPATH", &ID_LIBPATH, MID_change_lib_path, MTR_CODE_MID_change_lib_path, MID_read_lib_path,
     MTR_CODE_MID_read_lib_path, true},
    {"PACKAGEPATH", &ID_PACKAGEPATH, MID_change_pack_path, MTR_CODE_MID_change_pack_path,
     MID_read_pack_path, MTR_CODE_MID_read_pack_path, true},
};
constexpr size_t kVariableCount = sizeof kVariables / sizeof kVariables[0];
// With 16 variables the code table must have 32 rows. The check covers the count, not whether the
// rows pair the right functions and codes.
static_assert(kVariableCount * 2 == MID_ENV_CODE_COUNT, "two hooks per variable");

// The environment list, in the order MID_updateEnvValues applies it.
MMMTheader** const kEnvList[] = {&ID_DIGITS,      &ID_ORDER,    &ID_MAXEFFORT, &ID_HISTORY,
                                 &ID_LEVEL,       &ID_MAXLEVEL, &ID_MAXDEPTH,  &ID_TEXTWIDTH,
                                 &ID_PRETTYPRINT, &ID_READPATH, &ID_WRITEPATH, &ID_LIBPATH,
                                 &ID_PACKAGEPATH};
// The list has 13 entries: PI, EULER and CATALAN are in kVariables but not here.
constexpr size_t kEnvListCount = sizeof kEnvList / sizeof kEnvList[0];

// NIL, or null from a deletion: ask for the default.
bool mid_wants_default(MMMTheader* value) { return !value || MTR_is_cat(value, DOM_NIL); }

// A DOM_INT (a machine-size integer) and its value.
bool mid_int(MMMTheader* value, int32_t* n) {
    // The category is tested before the value is read, so n is left unchanged when false is
    // returned.
    if (!MTR_is_cat(value, DOM_INT) || MMMcounter(value) < 1) return false;
    *n = ZELV_services.int_value(value);
    return true;
}

MMMTheader* mid_new_int(int32_t n) { return ZELV_services.new_int(n); }

// The integer variables: NIL gives the default (new integer); a DOM_INT
// from low on (and up to high) is applied and returned; anything else is
// error 1012 with the name.
template <class Apply>
MMMTheader* mid_int_variable(MMMTheader* value, int32_t fallback, int64_t low, int64_t high,
                             const char* name, Apply apply) {
    // The default is applied without the range test, so callers must pass one that is valid.
    if (mid_wants_default(value)) {
        apply(fallback);
        return mid_new_int(fallback);
    }
    int32_t n = 0;
    // An error leaves the function here, before apply runs, so the old setting stays in force. The
    // bounds are 64 bits wide, which lets a computed limit exceed the 32-bit range.
    if (!mid_int(value, &n) || n < low || n > high) MEV_set_error(kErrOutOfRange, name);
    apply(n);
    return MMMcopy(value);
}

// No 32-bit value exceeds this, so the upper test can't fail for variables that use it.
constexpr int64_t kNoLimit = INT32_MAX;

// Output lines are built whole: a wider text would cost memory without end.
constexpr int64_t kMaxTextWidth = int64_t(1) << 20;

// The most digits whose floats still fit a number image (16-bit length,
// with room for the guard words of the comparisons).
int64_t mid_max_digits() {
    // The search runs once and its result is kept for later calls.
    static int64_t max = 0;
    if (max == 0) {
        int64_t lo = 1, hi = INT32_MAX;
        while (lo < hi) {
            // Rounds up so that lo = mid makes progress: with lo = 5 and hi = 6 it tries 6,
            // whereas rounding down would try 5 again without end. The search relies on the word
            // count not falling as the digits grow.
            const int64_t mid = lo + (hi - lo + 1) / 2;
            // The words for mid digits plus 4 spare ones must not exceed 65535, the largest 16-bit
            // length.
            if (MCA_digits_to_prec(static_cast<int32_t>(mid)) + 4 <= 0xffff) lo = mid;
            else hi = mid - 1;
        }
        max = lo;
    }
    return max;
}

void mid_root(MMMTheader** variable) { MMMinsert_root(variable); }

// The path cell of the kernel environment named by name.
MMMTheader** mid_path_cell(const char* name) {
    // WRITEPATH has no entry because its write hook sets the cell directly. A name not listed here
    // ends in the error.
    if (std::strcmp(name, "LIBPATH") == 0) return &ZELV_env.libPathValue;
    if (std::strcmp(name, "READPATH") == 0) return &ZELV_env.readPathValue;
    if (std::strcmp(name, "PACKAGEPATH") == 0) return &ZELV_env.packPathValue;
    MEV_set_error(kErrIllegalArg, name);
}

bool mid_is_exprseq(MMMTheader* value) {
    if (!MTR_is_cat(value, DOM_EXPR) || MMMcounter(value) < 1) return false;
    MMMTheader* op = MTR_son(value, 0);
    // Recognises the sequence by the text of its operator, not by comparing with an identifier
    // global.
    return MTR_is_cat(op, DOM_IDENT) && std::strcmp(MNS_ident_text(op), "_exprseq") == 0;
}

MMMTheader* mid_string(const std::string& text) {
    return MTR_new_cat_string(MTR_new_mmm_string(text.data(), text.size()));
}

// The default text of PACKAGEPATH: the start option's package path, the
// packages folder of the installation and the user's own packages folder.
std::string mid_pack_path_text() {
    std::string text;
    const std::string& option = ZELV_env.packPath();
    // The pieces are joined by ", ", the separator that MID_split_path_string takes apart again.
    // With option A, no root variable and no user folder the text is "A, packages/".
    if (!option.empty()) text += option + ", ";
    const char* root = std::getenv("Kalix_ROOT_PATH");
    // Without the environment variable the folder is relative to the working directory.
    text += root ? std::string(root) + "/packages/" : std::string("packages/");
    const char* home = std::getenv("HOME");
    if (ZELV_env.readPackageInit && home)
        text += std::string(", ") + home + "/.kalixpro32/packages/";
    return text;
}

// True from start or reset until PI, EULER and CATALAN are first read.
bool midv_constants_due = false;

// The constants as start-up would have left them: computed one after the
// other at the start precision. Done on first use instead: most sessions
// never read them, and computing them took a twentieth of the start.
void mid_settle_constants() {
    // After the first successful computation the flag is false and later reads pass straight
    // through.
    if (!midv_constants_due) return;
    // A computation left by an error starts again from nothing.
    for (MMMTheader** c : {&midv_pi, &midv_euler, &midv_catalan}) {
        MMMfree(*c);
        *c = nullptr;
    }
    const int32_t savedPrec = prec, savedDigits = MCAV_DEC_DIGITS;
    // Puts both precision settings back when the scope is left, so reading a constant does not
    // change the user's DIGITS. The member prec hides the global of the same name, hence ::prec in
    // the destructor.
    struct Restore {
        int32_t prec, digits;
        ~Restore() {
            ::prec = prec;
            MCAV_DEC_DIGITS = digits;
        }
    } restore{savedPrec, savedDigits};
    // Must come after the old settings were saved, since it overwrites the working precision.
    MCA_set_digits(MID_DEFAULT_DIGITS);
    midv_pi = MCA_recompute_pi(nullptr);
    midv_euler = MCA_recompute_euler(nullptr);
    midv_catalan = MCA_recompute_catalan(nullptr);
    // Cleared last: if one of the three computations ends in an error, the flag is still set and
    // the next read starts over.
    midv_constants_due = false;
}

// A cached constant brought to the current precision.
MMMTheader* mid_constant(MMMTheader** cache, MMMTheader* (*recompute)(MMMTheader*)) {
    // Has to run before the cache is looked at, because the cell is null while the constants are
    // due.
    mid_settle_constants();
    // A null answer from recompute means the cached value still serves; otherwise the new cell
    // takes its place. The caller gets a reference of its own, so the cache stays intact.
    if (MMMTheader* fresh = recompute(*cache)) {
        MMMfree(*cache);
        *cache = fresh;
    }
    return MMMcopy(*cache);
}

MMMTheader* mid_constant_write(MMMTheader* value, const char* name) {
    // NIL and a deletion are accepted and change nothing, as a constant has no other value to go
    // back to.
    if (mid_wants_default(value)) return nullptr;
    MEV_set_error(kErrLeftHandSide, name);
}

// Drops the constants; the first read computes them again.
void mid_forget_constants() {
    for (MMMTheader** c : {&midv_pi, &midv_euler, &midv_catalan}) {
        MMMfree(*c);
        *c = nullptr;
    }
    // Setting the flag goes together with clearing the cells; without it a read would hand a null
    // cache to recompute.
    midv_constants_due = true;
}

void mid_default_maxeffort() {
    MMMfree(midv_maxeffort_default);
    // The variable is a registered root, so it is set to null before the next allocation and does
    // not point to a released cell meanwhile.
    midv_maxeffort_default = nullptr;
    midv_maxeffort_default = MCA_new_float_int64(1000000);
    MMMreplace(&MIDV_MAXEFFORT, midv_maxeffort_default);
}

// The identifier of name with a five-son record (an existing identifier
// with an ordinary record gets the two hook slots).
MMMTheader* mid_env_ident(const char* name) {
    MNST_ref body(MTR_new_mmm_string(name));
    MMMTheader* ident = MNS_new_ident(body, 3);
    MMMTheader** record = MMMgetPtrAdr(ident, 1);
    // The hooks need slots beyond those of an ordinary record. If the record can't grow, the
    // identifier is released by hand before the error, since no owning reference holds it.
    if (MMMcounter(*record) < 5 && !MMMnewcounter(record, 5)) {
        MMMfree(ident);
        MEV_set_error(kErrInternal, "MID_env_init");
    }
    return ident;
}

// Services installed into the evaluator and the output.
void mid_init_env_stack_var_named(const char* name) {
    MMMTheader* ident = MNS_get_ident(name);
    // An unknown name is ignored.
    if (!ident) return;
    MNST_ref held(ident);
    // The value to record comes from the read hook, so identifiers without one are passed over.
    if (MNS_is_env_var(ident) && MID_has_read_hook(ident)) MID_init_env_stack_var(ident);
}

}  // namespace

// Makes the helper from the unnamed namespace callable from other modules.
void MID_init_env_stack_var_named(const char* name) { mid_init_env_stack_var_named(name); }

MIDT_textwidth_hook MIDV_send_textwidth_changed = no_textwidth_message;

// Pairs the hook functions with their code numbers, two rows per variable. A new variable needs
// its rows here, its entry in kVariables and a larger MID_ENV_CODE_COUNT.
const MTRT_code_decl MID_env_codes[MID_ENV_CODE_COUNT] = {
    {MTR_code_fn(MID_change_digits), MTR_CODE_MID_change_digits},
    {MTR_code_fn(MID_read_digits), MTR_CODE_MID_read_digits},
    {MTR_code_fn(MID_change_order), MTR_CODE_MID_change_order},
    {MTR_code_fn(MID_read_order), MTR_CODE_MID_read_order},
    {MTR_code_fn(MID_change_maxeffort), MTR_CODE_MID_change_maxeffort},
    {MTR_code_fn(MID_read_maxeffort), MTR_CODE_MID_read_maxeffort},
    {MTR_code_fn(MID_change_pi), MTR_CODE_MID_change_pi},
    {MTR_code_fn(MID_read_pi), MTR_CODE_MID_read_pi},
    {MTR_code_fn(MID_change_euler), MTR_CODE_MID_change_euler},
    {MTR_code_fn(MID_read_euler), MTR_CODE_MID_read_euler},
    {MTR_code_fn(MID_change_catalan), MTR_CODE_MID_change_catalan},
    {MTR_code_fn(MID_read_catalan), MTR_CODE_MID_read_catalan},
    {MTR_code_fn(MID_change_history), MTR_CODE_MID_change_history},
    {MTR_code_fn(MID_read_history), MTR_CODE_MID_read_history},
    {MTR_code_fn(MID_change_level), MTR_CODE_MID_change_level},
    {MTR_code_fn(MID_read_level), MTR_CODE_MID_read_level},
    {MTR_code_fn(MID_change_maxlevel), MTR_CODE_MID_change_maxlevel},
    {MTR_code_fn(MID_read_maxlevel), MTR_CODE_MID_read_maxlevel},
    {MTR_code_fn(MID_change_maxdepth), MTR_CODE_MID_change_maxdepth},
    {MTR_code_fn(MID_read_maxdepth), MTR_CODE_MID_read_maxdepth},
    {MTR_code_fn(MID_change_textwidth), MTR_CODE_MID_change_textwidth},
    {MTR_code_fn(MID_read_textwidth), MTR_CODE_MID_read_textwidth},
    {MTR_code_fn(MID_change_pretty_print), MTR_CODE_MID_change_pretty_print},
    {MTR_code_fn(MID_read_pretty_print), MTR_CODE_MID_read_pretty_print},
    {MTR_code_fn(MID_change_read_path), MTR_CODE_MID_change_read_path},
    {MTR_code_fn(MID_read_read_path), MTR_CODE_MID_read_read_path},
    {MTR_code_fn(MID_change_write_path), MTR_CODE_MID_change_write_path},
    {MTR_code_fn(MID_read_write_path), MTR_CODE_MID_read_write_path},
    {MTR_code_fn(MID_change_lib_path), MTR_CODE_MID_change_lib_path},
    {MTR_code_fn(MID_read_lib_path), MTR_CODE_MID_read_lib_path},
    {MTR_code_fn(MID_change_pack_path), MTR_CODE_MID_change_pack_path},
    {MTR_code_fn(MID_read_pack_path), MTR_CODE_MID_read_pack_path},
};

// ---------------------------------------------------------------------------
// Numeric variables
// ---------------------------------------------------------------------------
MMMTheader* MID_change_digits(MMMTheader* value) {
    // Changing the digits leaves the cached constants alone; mid_constant brings them to the new
    // precision at their next read.
    return mid_int_variable(value, MID_DEFAULT_DIGITS, 0, mid_max_digits(), "DIGITS",
                            [](int32_t n) { MCA_set_digits(n); });
}

MMMTheader* MID_change_order(MMMTheader* value) {
    return mid_int_variable(value, MID_DEFAULT_ORDER, 1, kNoLimit, "ORDER",
                            [](int32_t n) { MID_set_order(n); });
}

MMMTheader* MID_change_history(MMMTheader* value) {
    // Zero is allowed and turns recording off. A smaller limit drops the surplus entries at once
    // through MHI_change_HISTORY.
    return mid_int_variable(value, MHI_DEFAULT_HISTORY, 0, kNoLimit, "HISTORY",
                            [](int32_t n) { MHI_change_HISTORY(n); });
}

MMMTheader* MID_change_level(MMMTheader* value) {
    return mid_int_variable(value, MID_DEFAULT_LEVEL, 1, kNoLimit, "LEVEL",
                            [](int32_t n) { MEVV_LEVEL = n; });
}

MMMTheader* MID_change_max_level_depth(MMMTheader* value, int which) {
    // Zero selects MAXLEVEL, any other number MAXDEPTH; both share the upper bound
    // MID_MAX_LEVEL_DEPTH.
    if (which == 0)
        return mid_int_variable(value, MID_DEFAULT_MAXLEVEL, 1, MID_MAX_LEVEL_DEPTH, "MAXLEVEL",
                                [](int32_t n) { MEVV_MAXLEVEL = n; });
    return mid_int_variable(value, MID_DEFAULT_MAXDEPTH, 1, MID_MAX_LEVEL_DEPTH, "MAXDEPTH",
                            [](int32_t n) { MEVV_MAXDEPTH = n; });
}

// Fixes the selector so that the function has the one-argument form of a write hook.
MMMTheader* MID_change_maxlevel(MMMTheader* value) { return MID_change_max_level_depth(value, 0); }
MMMTheader* MID_change_maxdepth(MMMTheader* value) { return MID_change_max_level_depth(value, 1); }

MMMTheader* MID_change_textwidth(MMMTheader* value) {
    const char* prompt = MEVV_pref.promptString ? MEVV_pref.promptString : kDefaultPrompt;
    // A line must hold the prompt and 7 more characters: the default prompt has 3, so the smallest
    // width is 10.
    const int64_t low = static_cast<int64_t>(std::strlen(prompt)) + 7;
    MMMTheader* r = mid_int_variable(value, MID_DEFAULT_TEXTWIDTH, low, kMaxTextWidth, "TEXTWIDTH",
                                     [](int32_t n) { MEVV_TEXTWIDTH = n; });
    // The client is told after the new width is in force, and also when the default was restored.
    // A rejected value ends in the error above and sends no message.
    if (MCLT_client* client = MIO_act_client())
        MIDV_send_textwidth_changed(client, static_cast<int32_t>(MEVV_TEXTWIDTH));
    return r;
}

MMMTheader* MID_change_pretty_print(MMMTheader* value) {
    // NIL and a deletion both switch pretty printing on.
    if (mid_wants_default(value)) {
        MIOV_PRETTY_PRINT = true;
        return MMMcopy(ZELV_CAT_BOOL_TRUE);
    }
    if (MTR_is_cat(value, DOM_BOOL) && MMMcounter(value) > 0) {
        const int32_t kind = MTR_get_int(MTR_son(value, 0));
        // UNKNOWN is a DOM_BOOL too, but it has no meaning for a switch and goes on to the error.
        if (kind == MTR_BOOL_TRUE || kind == MTR_BOOL_FALSE) {
            MIOV_PRETTY_PRINT = kind == MTR_BOOL_TRUE;
            return MMMcopy(value);
        }
    }
    MEV_set_error(kErrOutOfRange, "PRETTYPRINT");
}

MMMTheader* MID_change_maxeffort(MMMTheader* value) {
    if (mid_wants_default(value)) {
        // The default cell is shared, not rebuilt; midv_maxeffort_default keeps its own reference
        // for the next time.
        MMMreplace(&MIDV_MAXEFFORT, midv_maxeffort_default);
        return MMMcopy(MIDV_MAXEFFORT);
    }
    // Whatever evaluates to a float is accepted, so an integer or an exact expression works too.
    // Zero passes the sign test below; a negative value does not.
    MNST_ref f(MEV_float(value));
    if (!MTR_is_cat(f, DOM_FLOAT)) MEV_set_error(kErrIllegalArg, "MAXEFFORT");
    if (MCA_is_neg(f)) MEV_set_error(kErrOutOfRange, "MAXEFFORT");
    // Reached after both checks, so a rejected value leaves the old MAXEFFORT in place. The global
    // and the caller then hold separate references to the same float.
    MMMreplace(&MIDV_MAXEFFORT, f);
    return f.release();
}

// Builds a new integer from the live setting, so a change made directly in C++ shows at the next
// read. A request for a float gets null, as in the reads of the other integer variables below.
MMMTheader* MID_read_digits(bool float_wanted) {
    return float_wanted ? nullptr : mid_new_int(MCAV_DEC_DIGITS);
}
MMMTheader* MID_read_order(bool float_wanted) {
    return float_wanted ? nullptr : mid_new_int(midv_order);
}
MMMTheader* MID_read_history(bool float_wanted) {
    return float_wanted ? nullptr : mid_new_int(MHI_get_HISTORY());
}
MMMTheader* MID_read_level(bool float_wanted) {
    return float_wanted ? nullptr : mid_new_int(MEVV_LEVEL);
}
MMMTheader* MID_read_maxlevel(bool float_wanted) {
    return float_wanted ? nullptr : mid_new_int(MEVV_MAXLEVEL);
}
MMMTheader* MID_read_maxdepth(bool float_wanted) {
    return float_wanted ? nullptr : mid_new_int(MEVV_MAXDEPTH);
}
MMMTheader* MID_read_textwidth(bool float_wanted) {
    return float_wanted ? nullptr : mid_new_int(static_cast<int32_t>(MEVV_TEXTWIDTH));
}
MMMTheader* MID_read_pretty_print(bool float_wanted) {
    if (float_wanted) return nullptr;
    return MMMcopy(MIOV_PRETTY_PRINT ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}
// The stored value is a float already, so both kinds of read get the same cell.
MMMTheader* MID_read_maxeffort(bool) { return MMMcopy(MIDV_MAXEFFORT); }

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
MMMTheader* MID_change_pi(MMMTheader* value) { return mid_constant_write(value, "PI"); }
MMMTheader* MID_change_euler(MMMTheader* value) { return mid_constant_write(value, "EULER"); }
MMMTheader* MID_change_catalan(MMMTheader* value) { return mid_constant_write(value, "CATALAN"); }

// The reverse of the settings above: a value exists when a float is wanted, and null otherwise, so
// PI has no value to replace it in an exact computation.
MMMTheader* MID_read_pi(bool float_wanted) {
    return float_wanted ? mid_constant(&midv_pi, MCA_recompute_pi) : nullptr;
}
MMMTheader* MID_read_euler(bool float_wanted) {
    return float_wanted ? mid_constant(&midv_euler, MCA_recompute_euler) : nullptr;
}
MMMTheader* MID_read_catalan(bool float_wanted) {
    return float_wanted ? mid_constant(&midv_catalan, MCA_recompute_catalan) : nullptr;
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------
MMMTheader* MID_concat_path_delimiter(MMMTheader* string) {
    if (!string) return nullptr;
    // Cells that are not strings pass through as a new reference, which leaves the type check to
    // the caller.
    if (!MTR_is_cat(string, DOM_STRING)) return MMMcopy(string);
    MMMTheader* body = MTR_son(string, 0);
    const size_t n = static_cast<size_t>(MTR_string_length(body));
    const char* text = MTR_get_string(body);
    // The empty text must be tested first, since text[n - 1] would read before its start. It stays
    // empty, because a lone slash would name the root folder. "lib" becomes "lib/", and "lib/" is
    // returned as it is.
    if (n == 0 || text[n - 1] == '/') return MMMcopy(string);
    std::string folder(text, n);
    folder.push_back('/');
    return mid_string(folder);
}

MMMTheader* MID_split_path_string(const char* text) {
    if (!text) text = "";
    // The search starts at the second character, so a comma in first place alone does not make a
    // sequence. Testing for the empty text first keeps text + 1 inside the string.
    if (!*text || !std::strchr(text + 1, ',')) {
        MNST_ref one(MTR_new_cat_string(text));
        return MID_concat_path_delimiter(one);
    }
    MNST_ref seq(MTR_new_cat_expr(1));
    *MMMgetPtrAdr(seq.get(), 0) = MTR_new_cat_ident("_exprseq");
    const char* p = text;
    // Takes one folder per pass: "a, b/" gives "a", then skips the comma and the space and gives
    // "b/", so the result is _exprseq("a/", "b/"). Spaces before a comma stay part of the name,
    // and a trailing comma adds an empty string.
    for (;;) {
        const char* comma = std::strchr(p, ',');
        const size_t len = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
        MNST_ref piece(mid_string(std::string(p, len)));
        MMMTheader* folder = MID_concat_path_delimiter(piece);
        const size_t k = MMMcounter(seq.get());
        // The sequence grows by one slot, and its old count k is the index of the new one. folder
        // is a plain pointer, so it is released by hand on failure, while seq and piece release
        // themselves.
        if (!MMMnewcounter(seq.addr(), k + 1)) {
            MMMfree(folder);
            MEV_set_error(kErrNoMemory, "");
        }
        *MMMgetPtrAdr(seq.get(), k) = folder;
        if (!comma) break;
        p = comma + 1;
        while (*p == ' ') ++p;
    }
    MSG_sig(seq.get());
    return seq.release();
}

MMMTheader* MID_change_sys_path(MMMTheader* value, const char* default_text, const char* name) {
    MMMTheader** cell = mid_path_cell(name);
    // A deletion clears the cell and does not bring back the default, unlike NIL below.
    if (!value) {
        MMMfree(*cell);
        *cell = nullptr;
        return nullptr;
    }
    MNST_ref fresh;
    if (MTR_is_cat(value, DOM_STRING)) {
        // A string is one folder, even if it contains commas; splitting is done for the default
        // text alone.
        fresh.reset(MID_concat_path_delimiter(value));
    } else if (MTR_is_cat(value, DOM_NIL)) {
        // Without a default text fresh stays empty, and the variable is left without a path.
        if (default_text) fresh.reset(MID_split_path_string(default_text));
    } else if (mid_is_exprseq(value)) {
        const size_t n = MMMcounter(value);
        // Builds a new sequence with the same operator, so the caller's value is not changed.
        fresh.reset(MTR_new_cat_expr_empty(MTR_son(value, 0), n - 1));
        for (size_t i = 1; i < n; ++i) {
            MMMTheader* e = MTR_son(value, i);
            // One element that is no string rejects the whole sequence. The path cell has not been
            // touched yet, so the old path remains.
            if (!MTR_is_cat(e, DOM_STRING)) MEV_set_error(kErrIllegalArg, name);
            *MMMgetPtrAdr(fresh.get(), i) = MID_concat_path_delimiter(e);
        }
        MSG_sig(fresh.get());
    } else {
        MEV_set_error(kErrIllegalArg, name);
    }
    // The cell and the caller end up with separate references to the same value.
    MMMreplace(cell, fresh.get());
    return fresh.release();
}

MMMTheader* MID_change_read_path(MMMTheader* value) {
    // There is no default text, so NIL empties READPATH.
    return MID_change_sys_path(value, nullptr, "READPATH");
}

MMMTheader* MID_change_lib_path(MMMTheader* value) {
    const std::string& text = ZELV_env.libPath();
    // An empty start option is passed as null, so that NIL clears the path instead of storing an
    // empty string.
    return MID_change_sys_path(value, text.empty() ? nullptr : text.c_str(), "LIBPATH");
}

MMMTheader* MID_change_pack_path(MMMTheader* value) {
    // The text is held in a local string because the call below borrows its characters.
    const std::string text = mid_pack_path_text();
    return MID_change_sys_path(value, text.c_str(), "PACKAGEPATH");
}

MMMTheader* MID_change_write_path(MMMTheader* value) {
    MNST_ref fresh;
    // Takes a single folder and no sequence. NIL and a deletion both leave fresh empty.
    if (MTR_is_cat(value, DOM_STRING)) fresh.reset(MID_concat_path_delimiter(value));
    else if (!mid_wants_default(value)) MEV_set_error(kErrIllegalArg, "WRITEPATH");
    MMMreplace(&ZELV_env.writePathValue, fresh.get());
    return fresh.release();
}

MMMTheader* MID_read_read_path(bool float_wanted) {
    return float_wanted ? nullptr : MMMcopy(ZELV_env.readPathValue);
}
MMMTheader* MID_read_write_path(bool float_wanted) {
    return float_wanted ? nullptr : MMMcopy(ZELV_env.writePathValue);
}
MMMTheader* MID_read_lib_path(bool float_wanted) {
    return float_wanted ? nullptr : MMMcopy(ZELV_env.libPathValue);
}
MMMTheader* MID_read_pack_path(bool float_wanted) {
    return float_wanted ? nullptr : MMMcopy(ZELV_env.packPathValue);
}

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
void MID_init_env_stack_var(MMMTheader* ident) {
    // Writes the value that the read hook reports back into the current frame, as a system write.
    // It therefore needs an existing frame and an installed read hook. The call hands back a cell,
    // which is released here.
    MMMTheader* frame = MFRV_CURRENT_FRAME;
    MMMTheader* value = MID_read_ident_val(ident, frame, true);
    MMMfree(MID_replace_ident_val_intern(ident, value, MID_SYSTEM_WRITE, frame));
}

int32_t MID_get_order() { return midv_order; }
void MID_set_order(int32_t n) { midv_order = n; }
void MID_set_environment_variables() {}

void MID_env_init() {
    // The variables are registered as roots before the allocations below, so the cells stored in
    // them are known to the collector from the start.
    for (MMMTheader** g : {&MIDV_env_list, &MIDV_exp1, &MIDV_MAXEFFORT, &midv_maxeffort_default,
                           &midv_pi, &midv_euler, &midv_catalan})
        mid_root(g);
    for (const Variable& v : kVariables) mid_root(v.ident);

    // Releasing the old cell first lets the function run again without leaking the previous list.
    MMMfree(MIDV_env_list);
    MIDV_env_list = MTR_new_cat_stat_list(kEnvListCount);
    MMMfree(MIDV_exp1);
    MIDV_exp1 = nullptr;
    {
        MNST_ref exp(MTR_new_cat_ident("exp"));
        MIDV_exp1 = MTR_build_cat_expr(exp.get(), 1, mid_new_int(1));
    }

    // The defaults are set directly in the C++ state before the loop below, because recording a
    // variable reads that state through its hook.
    MCA_set_digits(MID_DEFAULT_DIGITS);
    MID_set_order(MID_DEFAULT_ORDER);
    mid_default_maxeffort();
    mid_forget_constants();

    for (const Variable& v : kVariables) {
        MNST_ref write(MTR_new_code(MTR_code_fn(v.write), v.writeCode));
        MNST_ref read(MTR_new_code(MTR_code_fn(v.read), v.readCode));
        // The global takes over this reference, while write and read are released at the end of
        // the pass.
        MMMTheader* ident = mid_env_ident(v.name);
        MMMfree(*v.ident);
        *v.ident = ident;
        MID_set_ident_writefunc(ident, write);
        MID_set_ident_readfunc(ident, read);
        // Must follow the installation of the hooks, since the value to record is read through
        // them.
        if (v.recorded) MID_init_env_stack_var(ident);
    }
    // Has to wait for the loop above, which fills the identifier globals that kEnvList points to.
    // The signature is computed last, over the filled list.
    for (size_t i = 0; i < kEnvListCount; ++i)
        *MMMgetPtrAdr(MIDV_env_list, i) = MMMcopy(*kEnvList[i]);
    MSG_sig(MIDV_env_list);
}

void MID_env_reset() {
    // Both cached cells are dropped before the precision is set, so values computed at another
    // precision do not outlive the reset.
    MMMfree(MCAV_gpi);
    MCAV_gpi = nullptr;
    MMMfree(MCAV_geuler);
    MCAV_geuler = nullptr;
    MCA_set_digits(MID_DEFAULT_DIGITS);
    MID_set_order(MID_DEFAULT_ORDER);
    // Needs the default built by MID_env_init. Identifiers, hooks, paths, HISTORY and the level
    // limits are not touched here.
    MMMreplace(&MIDV_MAXEFFORT, midv_maxeffort_default);
    mid_forget_constants();
}

void MID_env_exit() {
    for (MMMTheader** g : {&midv_pi, &midv_euler, &midv_catalan, &MIDV_MAXEFFORT,
                           &midv_maxeffort_default, &MIDV_exp1, &MIDV_env_list}) {
        // The addresses were registered as roots, so the variables are set to null as well and do
        // not keep pointing to released cells.
        MMMfree(*g);
        *g = nullptr;
    }
    // The environment list was released above and held its own references, so the identifiers can
    // be given up separately here.
    for (const Variable& v : kVariables) {
        MMMfree(*v.ident);
        *v.ident = nullptr;
    }
}
