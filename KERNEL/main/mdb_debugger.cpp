/*
 * Stops the evaluator at debug marks, serves the user through the client while it is stopped, and
 * keeps breakpoints, display list and step mode between stops. A mark enters
 * MDB_interact_with_user, which stores the position in the running activation, tests mode and
 * breakpoints, and on a stop goes through show_stop to dispatcher, where client messages are
 * handled until one of them resumes. mdb_guard is up meanwhile, so marks met by code evaluated at
 * the stop return at once. Typed text is parsed and run under a Protected object, which puts the
 * evaluator state back. Breakpoint conditions exist as text and as parsed trees under the same
 * index, so both must change together.
 */
#include "main/mdb_debugger.h"
#include "main/mdb_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "out/mio_char.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_header.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mev_proc.h"
#include "lang/mpa_parser.h"
#include "main/mcl_client.h"
#include "main/mcl_events.h"
#include "main/mcl_mssg.h"
#include "io/mdb_debuginfo.h"
#include "main/mut_error.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace mdb {

// Data word of an environment body that holds its current position.
constexpr size_t kPositionWord = 4;
// The one variable that both display expressions and breakpoint conditions are assigned to, so
// each evaluation overwrites the value of the one before.
const char* const kValueName = "__WDZ__";

struct Breakpoint {
    // File key and line packed into one word by MDB_make_position. The value 0 means no position,
    // and set_breakpoint turns it away.
    uint32_t position;
    // Kept for lists and for the front end; breakpoint_holds goes by the parsed tree alone.
    std::string condition;  // "" for none
};

// 's' stops at each mark, 'n' at marks no deeper than mdb_recorded_depth, 'c' at breakpoints
// alone. 'f' runs on like 'c' until MDB_is_finished turns it into 's'.
char mdb_mode = 'c';
// Compared with ZELV_REAL_PROC_DEPTH: with 3 recorded, mode 'n' stops at depth 3 or 2 and passes
// over marks at depth 4.
long mdb_recorded_depth = 0;
// The activation that was current when dispatcher began. MEVV_ACT_ENV may be moved to another one
// during the stop and is set back from here.
MMMTheader* mdb_stop_frame = nullptr;
bool mdb_stopped = false;  // a stop frame is set (it may be top level)
// Up while the debugger itself is at work. Marks and errors are then ignored, and a nested debug
// call leaves the stop as it is.
bool mdb_guard = false;
bool mdb_hist_of_procs = false;
uint32_t mdb_top_position = 0;  // position passed at top level
// Entry i is shown to the user as [i + 1]. Positions are unique, because set_breakpoint changes an
// existing entry instead of adding a second one.
std::vector<Breakpoint> mdb_breaks;
// The parsed conditions: son i belongs to breakpoint i (a root).
MMMTheader* mdb_conditions = nullptr;
// Held as text, and parsed and evaluated afresh at each showing, so that the names refer to the
// activation selected at that time.
std::vector<std::string> mdb_display;

bool debug_flag(long bit) { return (ZELV_env.getDebugMode() & bit) != 0; }

// Goes by the stored length, so a NUL byte inside the text does not cut it short.
std::string body_text(MMMTheader* body) {
    if (!body) return std::string();
    return std::string(MTR_get_string(body), static_cast<size_t>(MTR_string_length(body)));
}

// Anything that is not a string, and a string node without sons, gives the empty text.
std::string string_text(MMMTheader* s) {
    if (!MTR_is_cat(s, DOM_STRING) || MMMcounter(s) == 0) return std::string();
    return body_text(MTR_son(s, 0));
}

std::string number_text(long n) { return std::to_string(n); }

// Makes the record with all its slots on first use, so it does not have to grow as breakpoints are
// added.
void ensure_conditions() {
    if (mdb_conditions) return;
    mdb_conditions = MMMcalloc(MMM_RECORD, 0, static_cast<size_t>(MDB_MAX_BREAKPOINTS));
    MMMinsert_root(&mdb_conditions);
}

// Gives the address of the slot, not its content, so that callers can replace the son in place. i
// must be below MDB_MAX_BREAKPOINTS, the size of the record.
MMMTheader** condition_slot(size_t i) {
    ensure_conditions();
    return MMMgetPtrAdr(mdb_conditions, i);
}

// ---------------------------------------------------------------------------
// Activations
// ---------------------------------------------------------------------------
bool is_env(MMMTheader* env) { return env && MPE_is_env(env); }

// A caller slot that holds something other than an activation ends the chain; loops over the
// callers stop at the null returned for it.
MMMTheader* caller_of(MMMTheader* env) {
    if (!is_env(env)) return nullptr;
    MMMTheader* c = MTR_son(env, MPE_CALLER);
    return is_env(c) ? c : nullptr;
}

// Gives -1 at top level, 0 for a procedure called from there, 1 for one called by that procedure,
// and so on.
long level_of(MMMTheader* env) {
    long n = -1;
    for (MMMTheader* e = is_env(env) ? env : nullptr; e; e = caller_of(e)) ++n;
    return n;
}

// As each activation has its own position, a caller further up still shows the last mark it
// passed.
uint32_t position_of(MMMTheader* env) {
    if (!is_env(env)) return mdb_top_position;
    return static_cast<uint32_t>(MPE_word(env, kPositionWord));
}

// The word is stored signed and cast back by position_of, so a position with its top bit set comes
// back unchanged.
void set_position(MMMTheader* env, uint32_t word) {
    if (is_env(env)) MPE_set_word(env, kPositionWord, static_cast<int32_t>(word));
    else mdb_top_position = word;
}

// While nothing is stopped the running activation stands in, which makes selected_level and
// stop_level agree.
MMMTheader* stop_frame() { return mdb_stopped ? mdb_stop_frame : MEVV_ACT_ENV; }
long selected_level() { return level_of(MEVV_ACT_ENV); }
long stop_level() { return level_of(stop_frame()); }

const char* file_of(uint32_t word) { return MDB_get_direct_filename(MDB_position_key(word)); }
long line_of(uint32_t word) { return MDB_position_line(word); }

// ---------------------------------------------------------------------------
// Protected printing and evaluation
// ---------------------------------------------------------------------------
int32_t raised_depth(int32_t depth) { return std::max(depth, std::min(depth + 100, 1000)); }

// Prints what fill collects as one output on type; an error while printing
// is trapped and everything restored.
template <class Fill>
void dbg_print(MMMTheader* type, bool newline, Fill fill) {
    if (!type) return;
    const bool noPrint = MUTV_NO_PRINT_ERROR;
    const long width = MEVV_TEXTWIDTH;
    const long mode = ZELV_env.getDebugMode();
    const int32_t depth = MEVV_MAXDEPTH;
    // Gives printing up to 100 more levels, with 1000 as the limit of the raise: 500 becomes 600,
    // 950 becomes 1000, and 2000 stays 2000.
    MEVV_MAXDEPTH = raised_depth(depth);
    // Without this flag MDB_error_handling does not open a stop, so an error raised while printing
    // stays inside this function.
    ZELV_env.setDebugMode(mode & ~ZEL_DEBUG_INTERACTIVE);
    MUTV_NO_PRINT_ERROR = true;
    // Lifts the line width for debug output, so that listings and values are not folded to the
    // width the user has set.
    if (type == MIOV_ot_debug) MEVV_TEXTWIDTH = INT32_MAX;
    try {
        // Everything is collected before anything is printed: when fill raises an error, the print
        // call is not reached.
        MIOT_collect out;
        fill(out);
        out.print(type, newline);
    } catch (const MEVT_error&) {
        // The trapped error ends here. Left set, it would be taken for an error of the program
        // once that goes on.
        MEVV_ERROR = 0;
    }
    MUTV_NO_PRINT_ERROR = noPrint;
    MEVV_TEXTWIDTH = width;
    ZELV_env.setDebugMode(mode);
    MEVV_MAXDEPTH = depth;
}

void print_text(MMMTheader* type, const std::string& text, bool newline) {
    // The text is handed on as a C string and so ends at its first NUL byte. Capturing it by
    // reference works because dbg_print calls fill before it returns.
    dbg_print(type, newline, [&text](MIOT_collect& out) { out.add(text.c_str()); });
}

// prefix, then the value (or the fallback text when there is none).
void print_value(MMMTheader* type, const std::string& prefix, MMMTheader* value,
                 const char* fallback) {
    // With neither a value nor a fallback, the prefix is printed alone.
    dbg_print(type, true, [&](MIOT_collect& out) {
        out.add(prefix.c_str());
        if (value) out.add(value);
        else if (fallback) out.add(fallback);
    });
}

// The evaluator state a protected evaluation keeps.
class Protected {
public:
    // Saves everything in the initialiser list before the body changes anything, so the members
    // hold the values of the caller. The copy in last_ keeps the previous result alive when the
    // evaluation puts another one into MEVV_EVAL_LAST.
    Protected()
        : assigned_(MEVV_ASSIGNED),
          last_(MMMcopy(MEVV_EVAL_LAST)),
          depth_(MEVV_MAXDEPTH),
          mode_(ZELV_env.getDebugMode()),
          noPrint_(MUTV_NO_PRINT_ERROR),
          env_(MEVV_ACT_ENV),
          procDepth_(ZELV_REAL_PROC_DEPTH),
          actDepth_(MEVV_ACT_DEPTH),
          level_(MEVV_LEVEL),
          prevLevel_(MEVV_PREV_LEVEL),
          status_(ZELV_env.getStatus()) {
        // At top level there is no activation to ask, and hasHistory_ then tells the destructor to
        // restore none.
        if (is_env(env_)) {
            MPE_env_get_history(env_, &a_, &b_, &c_, &n_);
            hasHistory_ = true;
        }
        // The call hands back the setting that was in force, which the destructor passes in again.
        warn_ = MPE_want_unitialized_var_warnings(false);
        // Clears all flags, not just the interactive one. Evaluated text therefore sees the
        // debugger as off, which is why MDB_eval_debug tests mdb_guard before it looks at them.
        ZELV_env.setDebugMode(0);
        MEVV_MAXDEPTH = raised_depth(depth_);
        MUTV_NO_PRINT_ERROR = true;
    }
    ~Protected() {
        // A quit, return or break typed at the stop is no step of the
        // program being debugged.
        ZELV_env.setStatus(status_);
        // The error is cleared, not put back to an earlier value. Code that still needs a pending
        // error has to save it before it creates a Protected object.
        MEVV_ERROR = 0;
        MUTV_NO_PRINT_ERROR = noPrint_;
        MPE_want_unitialized_var_warnings(warn_);
        // env_ is a plain pointer, so the activation has to outlive this object. It does as long
        // as the evaluation runs inside that activation.
        MEVV_ACT_ENV = env_;
        ZELV_REAL_PROC_DEPTH = procDepth_;
        MEVV_ACT_DEPTH = actDepth_;
        MEVV_LEVEL = level_;
        MEVV_PREV_LEVEL = prevLevel_;
        if (hasHistory_) MPE_env_restore_history(env_, a_, b_, c_, n_);
        ZELV_env.setDebugMode(mode_);
        MEVV_MAXDEPTH = depth_;
        // Drops the result of the protected evaluation, then hands the reference held by last_
        // back to the global; last_ must not be freed as well.
        MMMfree(MEVV_EVAL_LAST);
        MEVV_EVAL_LAST = last_;
        MEVV_ASSIGNED = assigned_;
    }
    // A copy would restore the state a second time and give back the same last_ reference twice.
    Protected(const Protected&) = delete;
    Protected& operator=(const Protected&) = delete;

private:
    int32_t assigned_;
    MMMTheader* last_;
    int32_t depth_;
    long mode_;
    bool noPrint_;
    MMMTheader* env_;
    int32_t procDepth_;
    int32_t actDepth_;
    int32_t level_;
    int32_t prevLevel_;
    ZELT_status status_;
    bool warn_ = true;
    bool hasHistory_ = false;
    MMMTheader* a_ = nullptr;
    MMMTheader* b_ = nullptr;
    MMMTheader* c_ = nullptr;
    int32_t n_ = 0;
};

// Runs a parsed statement protected; 0 with its value, else the trapped
// error code.
int32_t protected_eval(MMMTheader* statement, MNST_ref& value) {
    // Undone when the function returns. The result is by then held by value, which belongs to the
    // caller, so freeing MEVV_EVAL_LAST does not take it away.
    const Protected keep;
    // An error that arrives with code 0 is returned as 1, so that 0 keeps meaning success.
    return MEV_catch(
        [&]() -> int32_t {
            value.reset(MEV_execute(statement));
            return 0;
        },
        [](int32_t code) -> int32_t { return code != 0 ? code : 1; });
}

// Returns null after a syntax error. The error itself is swallowed, so callers must test the tree
// and print a message of their own. Both callers put the result into an MNST_ref, which frees it.
MMMTheader* parse_in_context(const std::string& text) {
    MNST_ref s(MTR_new_cat_string(text.c_str()));
    MMMTheader* tree = nullptr;
    const Protected keep;
    MEV_catch(
        [&]() -> int {
            tree = MPA_parse_in_context(s.get());
            return 0;
        },
        [](int32_t) -> int { return 0; });
    return tree;
}

// The user's text evaluated in the context of the current activation; its
// value goes to __WDZ__ too. Null (with a message) when it cannot be.
MMMTheader* eval_text(const std::string& text) {
    // The parentheses keep the whole text on the right of the assignment, whatever operators it
    // holds: a or b is parsed as __WDZ__:=(a or b).
    MNST_ref tree(parse_in_context(std::string(kValueName) + ":=(" + text + ")"));
    if (!tree) {
        print_text(MIOV_ot_debug, "Syntax error in '" + text + "', command ignored.\n");
        MEVV_ERROR = 0;
        return nullptr;
    }
    MNST_ref value;
    // Success without a value counts as a failure too, so a non-null result is one that can be
    // printed.
    if (protected_eval(tree.get(), value) != 0 || !value) {
        print_text(MIOV_ot_debug, "Error during evaluation of '" + text + "'.\n");
        return nullptr;
    }
    // The reference passes to the caller, who has to free it.
    return value.release();
}

// The linear text of a value, "????" when it cannot be made.
std::string value_text(MMMTheader* value) {
    if (!value) return "????";
    // The answer for a failure is set first and replaced only after the conversion has gone
    // through.
    std::string text = "????";
    const Protected keep;
    MEV_catch(
        [&]() -> int {
            MNST_ref t(MIO_expr2text(value));
            if (t) text = body_text(t.get());
            return 0;
        },
        [](int32_t) -> int { return 0; });
    return text;
}

// Counts bytes: a text of 25 stays whole, one of 26 is cut to its first 22 plus three dots, which
// makes 25 again.
std::string short_text(MMMTheader* value) {
    std::string t = value_text(value);
    if (t.size() > 25) t = t.substr(0, 22) + "...";
    return t;
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------
bool is_call_of(MMMTheader* x, const char* name) {
    // The count includes the operator in son 0, so a call with two arguments has a count of 3.
    return MTR_is_cat(x, DOM_EXPR) && MMMcounter(x) >= 1 && MNS_is_ident(MTR_son(x, 0)) &&
           std::strcmp(MNS_ident_text(MTR_son(x, 0)), name) == 0;
}

// Tries the forms with a short spelling first and leaves the rest to value_text. An _exprseq call
// with a count of 1 has an operator and no arguments, so it is treated as no name.
std::string name_text(MMMTheader* name) {
    if (!name || MTR_is_cat(name, DOM_NIL) ||
        (is_call_of(name, "_exprseq") && MMMcounter(name) == 1))
        return "(anonymous)";
    if (MNS_is_ident(name)) return MNS_ident_text(name);
    if (MTR_is_cat(name, DOM_STRING)) return string_text(name);
    if (is_call_of(name, "slot") && MMMcounter(name) == 3) {
        // slot(f, "g") becomes f::g. A first argument that is not an identifier gets parentheses,
        // so slot(slot(a, "b"), "c") becomes (a::b)::c.
        MMMTheader* d = MTR_son(name, 1);
        const std::string slot = MTR_is_cat(MTR_son(name, 2), DOM_STRING)
                                     ? string_text(MTR_son(name, 2))
                                     : value_text(MTR_son(name, 2));
        if (MNS_is_ident(d)) return name_text(d) + "::" + slot;
        return "(" + name_text(d) + ")::" + slot;
    }
    return value_text(name);
}

// The count is tested before the name son is fetched, so a procedure node too short to have one is
// shown as anonymous.
std::string proc_name_of(MMMTheader* proc) {
    if (!MTR_is_cat(proc, DOM_PROC) || MMMcounter(proc) <= MEV_PROC_NAME) return "(anonymous)";
    return name_text(MTR_son(proc, MEV_PROC_NAME));
}

// Top level and a nameless procedure give the same text. Callers that must tell them apart use
// is_env, as MDB_leave_proc does.
std::string env_name(MMMTheader* env) {
    if (!is_env(env)) return "(anonymous)";
    return proc_name_of(MTR_son(env, MPE_PROC));
}

// "$1=..., $2=..." of an activation's arguments.
std::string env_args(MMMTheader* env) {
    std::string s;
    if (!is_env(env)) return s;
    // Arguments are fetched from 0 but shown from $1.
    const int32_t n = MPE_word(env, MPE_W_COUNT);
    for (int32_t i = 0; i < n; ++i) {
        MNST_ref a(MPE_env_get_arg(env, i));
        if (i > 0) s += ", ";
        s += "$" + number_text(i + 1) + "=" + short_text(a.get());
    }
    return s;
}

// Gives a line such as #1 in f($1=2, $2=x), with the level counted as in level_of.
std::string env_header(MMMTheader* env, long level) {
    return "#" + number_text(level) + " in " + env_name(env) + "(" + env_args(env) + ")";
}

// ---------------------------------------------------------------------------
// Source listing
// ---------------------------------------------------------------------------
void list_source(uint32_t word) {
    const long line = line_of(word);
    if (line <= 0) return;
    const std::string file = file_of(word);
    std::string out;
    // With automatic listing and no front end, show_stop has printed the file name just before, so
    // the heading is left out.
    if (!MEVV_pref.dbgAutoList) out += file + ":\n\n";
    // When access is refused or the file cannot be opened, the heading is all that gets printed,
    // if there is one.
    std::FILE* f =
        MUT_isSecureFileAccess(file.c_str(), "r") ? std::fopen(file.c_str(), "r") : nullptr;
    if (f) {
        char buffer[1024];
        long n = 0;
        while (std::fgets(buffer, sizeof buffer, f)) {
            std::string text(buffer);
            // A line longer than 1023 bytes does not fit the buffer. Its rest is read and dropped,
            // so that n counts source lines and not buffer loads; otherwise the arrow would point
            // at the wrong line.
            if (text.empty() || text.back() != '\n') {
                int c;
                while ((c = std::fgetc(f)) != EOF && c != '\n') {
                }
                if (c == '\n') text += '\n';
            }
            ++n;
            if (n > line + 5) break;
            if (n < line - 5) continue;
            char head[32];
            std::snprintf(head, sizeof head, n == line ? "%4ld -> " : "%4ld    ", n);
            out += head + text;
        }
        std::fclose(f);
    }
    if (!out.empty()) print_text(MIOV_ot_debug, out);
}

// ---------------------------------------------------------------------------
// Display list, breakpoints, call stack
// ---------------------------------------------------------------------------
std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return std::string();
    // Cannot fail, since a non-blank character was found above. e is the index of the last
    // character kept, hence the + 1 in the length.
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Cuts at semicolons, trims the pieces and drops empty ones: "a; ;b+1;" gives "a" and "b+1". Null
// gives no entries.
std::vector<std::string> split_entries(const char* text) {
    std::vector<std::string> pieces;
    const std::string t = text ? text : "";
    size_t from = 0;
    for (;;) {
        const size_t at = t.find(';', from);
        const std::string piece =
            trimmed(t.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (!piece.empty()) pieces.push_back(piece);
        // Tested after the piece is stored, so that the text behind the last semicolon is not
        // lost.
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return pieces;
}

// A front end gets the whole list in one message; otherwise each entry is printed on a line of its
// own. Callers go through show_display_list, which traps running out of memory.
void show_display_list_unguarded(MCLT_client* client) {
    if (debug_flag(ZEL_DEBUG_FRONTEND) && client) {
        std::vector<std::string> values;
        for (const std::string& e : mdb_display) {
            MNST_ref v(eval_text(e));
            // A failed entry still gets a text, because values and mdb_display are paired by index
            // below.
            values.push_back(v ? value_text(v.get()) : "<<Error>>");
        }
        std::vector<const char*> names, texts;
        // The pointers are taken in a second pass, when values no longer grows. A push_back can
        // move the strings and would leave earlier pointers dangling.
        for (size_t i = 0; i < values.size(); ++i) {
            names.push_back(mdb_display[i].c_str());
            texts.push_back(values[i].c_str());
        }
        client->send_display_list(static_cast<int>(values.size()),
                                  values.empty() ? nullptr : names.data(),
                                  values.empty() ? nullptr : texts.data());
        return;
    }
    for (const std::string& e : mdb_display) {
        MNST_ref v(eval_text(e));
        print_value(MIOV_ot_debug, e + " = ", v.get(), "<<error>>");
    }
}

long find_breakpoint(uint32_t word) {
    for (size_t i = 0; i < mdb_breaks.size(); ++i)
        if (mdb_breaks[i].position == word) return static_cast<long>(i);
    return -1;
}

// Returns 0 for a line number that is too large, which set_breakpoint takes as nothing to do.
uint32_t position_for(const char* file, unsigned long line) {
    const std::string f = file ? file : "";
    // A writable copy for MDB_get_key, with the terminating NUL added by hand because a vector
    // does not supply one.
    std::vector<char> name(f.begin(), f.end());
    name.push_back(0);
    const long key = MDB_get_key(name.data());
    // Compared while still unsigned, so a huge number cannot turn into a negative or small line in
    // the cast below.
    if (line > static_cast<unsigned long>(MDB_MAX_LINE)) return 0;
    return MDB_make_position(static_cast<long>(line), key);
}

// At a position that already has a breakpoint only the condition is replaced, so setting it again
// without text makes it unconditional.
void set_breakpoint(const char* file, unsigned long line, const char* text) {
    const uint32_t word = position_for(file, line);
    if (word == 0) return;
    std::string condition = trimmed(text ? text : "");
    MNST_ref parsed;
    if (!condition.empty()) {
        // The condition x > 1 becomes __WDZ__:=(if (x > 1) then TRUE else FALSE end_if). The if
        // turns the comparison into a plain truth value, which is what breakpoint_holds compares
        // with TRUE.
        parsed.reset(parse_in_context(std::string(kValueName) + ":=(if (" + condition +
                                      ") then TRUE else FALSE end_if)"));
        if (!parsed) {
            print_text(MIOV_ot_dbg_err, "Syntax error, condition ignored.\n");
            MEVV_ERROR = 0;
            // Keeps text and tree in step: both are now empty, and the breakpoint is set without a
            // condition.
            condition.clear();
        }
    }
    long i = find_breakpoint(word);
    if (i < 0) {
        // The condition record has exactly this many slots, so one more breakpoint would have no
        // place for its tree.
        if (static_cast<long>(mdb_breaks.size()) >= MDB_MAX_BREAKPOINTS) return;
        mdb_breaks.push_back({word, std::string()});
        i = static_cast<long>(mdb_breaks.size()) - 1;
    }
    mdb_breaks[static_cast<size_t>(i)].condition = condition;
    // Done for a null tree as well, which removes a condition left in the slot by an earlier
    // setting.
    MMMreplace(condition_slot(static_cast<size_t>(i)), parsed.get());
}

void clear_breakpoint(const char* file, unsigned long line) {
    const long i = find_breakpoint(position_for(file, line));
    if (i < 0) return;
    mdb_breaks.erase(mdb_breaks.begin() + i);
    // Moves the trees down as erase has moved the texts: when entry 1 of 0, 1, 2 is removed, slot
    // 2 goes to slot 1 and the empty slot 3 to slot 2.
    for (size_t k = static_cast<size_t>(i); k + 1 < static_cast<size_t>(MDB_MAX_BREAKPOINTS); ++k)
        MMMreplace(condition_slot(k), *condition_slot(k + 1));
    // No slot follows the last one, so it is emptied separately. With a full list its tree would
    // otherwise stay there as well as one slot lower.
    MMMreplace(condition_slot(static_cast<size_t>(MDB_MAX_BREAKPOINTS) - 1), nullptr);
}

void clear_all_breakpoints() {
    mdb_breaks.clear();
    // Without this test condition_slot would create the record just to clear it.
    if (mdb_conditions)
        for (size_t k = 0; k < static_cast<size_t>(MDB_MAX_BREAKPOINTS); ++k)
            MMMreplace(condition_slot(k), nullptr);
}

bool breakpoint_holds(uint32_t word) {
    const long i = find_breakpoint(word);
    if (i < 0) return false;
    MMMTheader* parsed = *condition_slot(static_cast<size_t>(i));
    // No tree means no condition, so the breakpoint holds whenever it is reached.
    if (!parsed) return true;
    MNST_ref value;
    // Evaluated in the activation that has just reached the mark, so locals in the condition are
    // those of the running procedure.
    if (protected_eval(parsed, value) != 0) {
        print_text(MIOV_ot_debug,
                   "Can't evaluate condition of breakpoint [" + number_text(i + 1) + "]. Ignored.",
                   true);
        // A condition that fails lets the program run on. The breakpoint stays in the list and is
        // tried again at the next pass.
        return false;
    }
    return MCM_equal_intern(value.get(), ZELV_CAT_BOOL_TRUE);
}

void print_breakpoints() {
    if (mdb_breaks.empty()) {
        if (!debug_flag(ZEL_DEBUG_FRONTEND)) print_text(MIOV_ot_dbg_err, "No breakpoints.\n");
        return;
    }
    std::string out;
    for (size_t i = 0; i < mdb_breaks.size(); ++i) {
        const Breakpoint& b = mdb_breaks[i];
        out += "[" + number_text(static_cast<long>(i) + 1) + "] breakpoint at " +
               file_of(b.position) + ":" + number_text(line_of(b.position)) + "\n";
        if (!b.condition.empty()) out += "    if <" + b.condition + ">\n";
    }
    print_text(MIOV_ot_debug, out);
}

// The condition pointers lead into mdb_breaks itself, so the list must not change until the
// message has been sent.
void send_breakpoints_unguarded(MCLT_client* client) {
    if (!client) return;
    std::vector<const char*> files, conditions;
    std::vector<unsigned long> lines;
    for (const Breakpoint& b : mdb_breaks) {
        files.push_back(file_of(b.position));
        lines.push_back(static_cast<unsigned long>(line_of(b.position)));
        conditions.push_back(b.condition.c_str());
    }
    // An empty list is sent too, with a count of 0 and null arrays, so the front end learns that
    // the last breakpoint is gone.
    const bool none = mdb_breaks.empty();
    client->send_breakpoint_list(static_cast<int>(mdb_breaks.size()), none ? nullptr : files.data(),
                                 none ? nullptr : lines.data(), none ? nullptr : conditions.data());
}

void send_call_stack_unguarded(MCLT_client* client) {
    if (!client) return;
    std::vector<MMMTheader*> envs;
    // Starts at the stop frame and not at the selected activation, so the stack stays complete
    // after the user has moved up in it.
    for (MMMTheader* e = is_env(stop_frame()) ? stop_frame() : nullptr; e; e = caller_of(e))
        envs.push_back(e);
    if (envs.empty()) {
        client->send_call_stack(0, 0, nullptr, nullptr, nullptr);
        return;
    }
    // Collected from the innermost outwards and sent the other way round, so that an index in the
    // list equals level_of and the selected level fits it.
    std::reverse(envs.begin(), envs.end());
    std::vector<std::string> names;
    std::vector<const char*> files, namePtrs;
    std::vector<unsigned long> lines;
    for (MMMTheader* e : envs) {
        files.push_back(file_of(position_of(e)));
        lines.push_back(static_cast<unsigned long>(line_of(position_of(e))));
        names.push_back(env_name(e));
    }
    // Waits until names is complete, since adding to it could move the strings the pointers lead
    // to.
    for (const std::string& n : names) namePtrs.push_back(n.c_str());
    client->send_call_stack(selected_level(), static_cast<int>(envs.size()), files.data(),
                            lines.data(), namePtrs.data());
}

// The lists a front end gets are built on the heap: without memory nothing
// is sent.
template <class Build>
void front_end_list(Build build) {
    try {
        build();
    } catch (const std::bad_alloc&) {
        print_text(MIOV_ot_dbg_err, "Out of memory (no updates).", true);
    }
}

void show_display_list(MCLT_client* client) {
    front_end_list([client] { show_display_list_unguarded(client); });
}
void send_breakpoints(MCLT_client* client) {
    front_end_list([client] { send_breakpoints_unguarded(client); });
}
void send_call_stack(MCLT_client* client) {
    front_end_list([client] { send_call_stack_unguarded(client); });
}

// ---------------------------------------------------------------------------
// Commands that evaluate
// ---------------------------------------------------------------------------
void go_to_procedure(MCLT_client* client, const char* text) {
    // The text is evaluated, not looked up as a name, so an expression that yields a procedure
    // works too. The position of its first debug info is then shown.
    const std::string name = text ? text : "";
    MNST_ref s(MTR_new_cat_string(name.c_str()));
    MNST_ref tree;
    {
        // The braces end this protection right after parsing; protected_eval sets up its own for
        // the evaluation.
        const Protected keep;
        MEV_catch(
            [&]() -> int {
                tree.reset(MPA_parse_string(s.get(), 0));
                return 0;
            },
            [](int32_t) -> int { return 0; });
    }
    uint32_t entry = 0;
    MNST_ref value;
    if (tree && protected_eval(tree.get(), value) == 0) {
        MMMTheader* proc = value.get();
        // A function environment is replaced by its first son, which is then tested for being a
        // procedure.
        if (MTR_is_cat(proc, DOM_FUNC_ENV) && MMMcounter(proc) >= 1) proc = MTR_son(proc, 0);
        if (MTR_is_cat(proc, DOM_PROC)) {
            if (!MDB_no_debug(proc) && !MDB_has_debug_infos(proc)) {
                const long mode = ZELV_env.getDebugMode();
                ZELV_env.setDebugMode(mode | ZEL_DEBUG);
                // Works on the procedure itself and not on a copy, so the debug infos remain after
                // this command. The debug mode is raised for this call alone.
                MDB_add_debug_info_in_place(proc);
                ZELV_env.setDebugMode(mode);
            }
            entry = MDB_first_debug_info(proc);
        }
    }
    MEVV_ERROR = 0;
    // 0 covers text that does not parse, a failed evaluation, a value that is no procedure and a
    // procedure without any position.
    if (entry == 0) {
        print_text(MIOV_ot_dbg_err, "Unknown procedure <" + name + ">.", true);
        return;
    }
    if (debug_flag(ZEL_DEBUG_FRONTEND) && client)
        client->send_dbg_info('g', file_of(entry), line_of(entry), name.c_str(), 0, 0);
    if (!client || !client->has_feature(MCL_DEBUGGER_UI)) list_source(entry);
}

// ---------------------------------------------------------------------------
// Stops
// ---------------------------------------------------------------------------
struct GuardScope {
    // Initialised before the constructor body raises the guard. Restoring the old value instead of
    // false keeps the guard of an outer scope up when an inner one ends.
    bool saved = mdb_guard;
    GuardScope() { mdb_guard = true; }
    ~GuardScope() { mdb_guard = saved; }
};

void dispatcher() {
    MCLT_client* client = MCLT_client::act_client();
    if (!client) return;
    struct StopScope {
        // These two initialisers run before the constructor body overwrites the globals, so they
        // hold the outer stop and stops can nest.
        MMMTheader* frame = mdb_stop_frame;
        bool stopped = mdb_stopped;
        StopScope() {
            mdb_stop_frame = MEVV_ACT_ENV;
            mdb_stopped = true;
        }
        ~StopScope() {
            // The program must go on in the activation where it stopped, whichever one the user
            // has selected since. This has to come before the next line, which gives
            // mdb_stop_frame back to the outer stop.
            MEVV_ACT_ENV = mdb_stop_frame;
            mdb_stop_frame = frame;
            mdb_stopped = stopped;
        }
    } scope;
    if (debug_flag(ZEL_DEBUG_FRONTEND)) client->send_dbg_info('x', "", 0, "", 0, 0);
    else if (MEVV_pref.dbgAutoList) list_source(position_of(MEVV_ACT_ENV));
    bool resume = false;
    for (;;) {
        // Works off the messages that are already waiting before a new command is asked for.
        MCL_peek_events();
        while (!resume && MCLT_mssg::handle_debug(client, resume)) MCL_peek_events();
        // If the request for a command cannot be sent, the stop ends just as if the user had
        // resumed.
        if (resume || !client->send_dbg_cmd_wanted()) break;
        for (;;) {
            // After one handled message the outer loop takes over again. It empties the queue and,
            // unless that message resumed, asks for the next command.
            if (MCLT_mssg::handle_debug(client, resume)) break;
            // Without a live client, or after a quit, the wait below might never end, so the
            // program is let go.
            if (!client->alive() || ZELV_env.getStatusQuit()) {
                resume = true;
                break;
            }
            // Waits for the front end rather than polling it at full speed
            // for as long as the user looks at the stop.
            MCL_handle_events(true);
        }
        if (resume) break;
    }
    client->on_stop_debug();
}

void show_stop(uint32_t word) {
    MCLT_client* client = MCLT_client::act_client();
    if (!client) return;
    if (debug_flag(ZEL_DEBUG_FRONTEND)) {
        client->send_dbg_info('S', file_of(word), line_of(word), env_name(MEVV_ACT_ENV).c_str(),
                              selected_level(), stop_level());
    } else {
        print_text(MIOV_ot_debug, number_text(line_of(word)) + "\tin " + file_of(word) + "\n");
        // The display list is evaluated under the guard set in MDB_interact_with_user, so it
        // cannot open a stop within the stop.
        show_display_list(client);
    }
    dispatcher();
}

}  // namespace mdb

using namespace mdb;

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
void MDB_create_data() {
    // Begins with no breakpoints and no display entries. Runs from MDB_init when debugging is on
    // at start, and from MDB_eval_debug when it is switched on later.
    MDB_create_file_table();
    mdb_recorded_depth = 0;
    clear_all_breakpoints();
    mdb_display.clear();
}

void MDB_init() {
    mdb_stop_frame = nullptr;
    mdb_stopped = false;
    mdb_mode = 'c';
    mdb_guard = false;
    mdb_top_position = 0;
    if (debug_flag(ZEL_DEBUG)) MDB_create_data();
}

void MDB_exit() {
    // MDB_create_data runs with this flag set, so the flag must still be set here for the data to
    // be dropped.
    if (debug_flag(ZEL_DEBUG)) {
        MDB_drop_file_table();
        clear_all_breakpoints();
        MMMfree(mdb_conditions);
        mdb_conditions = nullptr;
        mdb_display.clear();
    }
    mdb_stop_frame = nullptr;
    mdb_stopped = false;
}

void MDB_reset() {
    MDB_exit();
    MDB_init();
}

char MDB_mode() { return mdb_mode; }
long MDB_breakpoint_count() { return static_cast<long>(mdb_breaks.size()); }
// An index out of range gives 0, which is no position a breakpoint can have.
uint32_t MDB_breakpoint_position(long i) {
    return i >= 0 && i < MDB_breakpoint_count() ? mdb_breaks[static_cast<size_t>(i)].position : 0;
}
std::string MDB_breakpoint_condition(long i) {
    return i >= 0 && i < MDB_breakpoint_count() ? mdb_breaks[static_cast<size_t>(i)].condition
                                                : std::string();
}
long MDB_display_count() { return static_cast<long>(mdb_display.size()); }
std::string MDB_display_entry(long i) {
    return i >= 0 && i < MDB_display_count() ? mdb_display[static_cast<size_t>(i)] : std::string();
}

// ---------------------------------------------------------------------------
// Stops
// ---------------------------------------------------------------------------
void MDB_interact_with_user(MMMTheader* mark, bool error) {
    // A mark or an error met while the debugger evaluates something for itself is passed over
    // here.
    if (mdb_guard) return;
    if (error) {
        if (!debug_flag(ZEL_DEBUG_INTERACTIVE) || MEVV_ERROR == 0) return;
        // Kept in a local because commands at the stop may evaluate text, and Protected clears
        // MEVV_ERROR when it ends.
        const int32_t code = MEVV_ERROR;
        MEVV_ERROR = 0;
        {
            const GuardScope guard;
            dispatcher();
        }
        // A positive code ends the debugging run and returns to mode 'c'. With a negative one the
        // mode chosen at the stop stays, so stepping can go on.
        if (code > 0) {
            print_text(MIOV_ot_debug, "Execution completed.\n");
            mdb_mode = 'c';
            ZELV_env.setUserInterrupt(false);
        }
        return;
    }
    const GuardScope guard;
    const uint32_t word = MDB_get_info(mark);
    // Must precede the stop, because the source listing and the call stack read the position from
    // the activation.
    set_position(MEVV_ACT_ENV, word);
    // The condition of a breakpoint is evaluated only when the mode alone does not stop here.
    const bool stop = mdb_mode == 's' ||
                      (mdb_mode == 'n' && mdb_recorded_depth >= ZELV_REAL_PROC_DEPTH) ||
                      breakpoint_holds(word);
    if (stop && MCLT_client::act_client()) show_stop(word);
    // Runs whether or not there was a stop, and also without a client, so coverage does not depend
    // on the step mode.
    coverage_hit(word);
}

void MDB_error_handling(int32_t code) {
    if (mdb_guard) return;
    if (!debug_flag(ZEL_DEBUG_INTERACTIVE)) {
        // Outside interactive debugging a negative code is dropped here, while a positive one is
        // left pending for the caller.
        if (code < 0) MEVV_ERROR = 0;
        return;
    }
    // An interrupt opens no stop and goes straight to the last test.
    if (code != kErrInterrupt) {
        const uint32_t word = position_of(MEVV_ACT_ENV);
        // Position 0 has no place to show, but the stop below still takes place.
        if (word != 0) {
            MCLT_client* client = MCLT_client::act_client();
            if (debug_flag(ZEL_DEBUG_FRONTEND)) {
                if (client)
                    client->send_dbg_info('S', file_of(word), line_of(word),
                                          env_name(MEVV_ACT_ENV).c_str(), selected_level(),
                                          stop_level());
            } else {
                print_text(MIOV_ot_debug,
                           "#" + number_text(selected_level()) + " in " + env_name(MEVV_ACT_ENV) +
                               "\n" + number_text(line_of(word)) + " in " + file_of(word) + "\n");
            }
        }
        // MDB_interact_with_user reads the code from this variable and returns at once when it is
        // 0, so it has to be set before the call.
        MEVV_ERROR = code;
        MDB_interact_with_user(nullptr, true);
    }
    // Comes after the stop, which needs the interactive flag to open.
    if (code > 0) ZELV_env.setDebugNotInteractive();
}

// Traces a call in mode 's' with a line such as #2 in f($1=3).
void MDB_enter_proc(MMMTheader* proc, MMMTheader* args, uint32_t position) {
    if (!mdb_hist_of_procs || !debug_flag(ZEL_DEBUG_INTERACTIVE) || mdb_mode != 's' ||
        position == 0)
        return;
    const char mode = mdb_mode;
    // Procedures called while the arguments are turned into text would otherwise be traced too;
    // the mode test above now sends them back.
    mdb_mode = 'c';
    std::string out = "#" + number_text(ZELV_REAL_PROC_DEPTH) + " in " + proc_name_of(proc) + "(";
    const size_t n = MMMcounter(args);
    // Son 0 is not an argument. Starting at 1 makes i the number shown after the dollar sign.
    for (size_t i = 1; i < n; ++i) {
        if (i > 1) out += ", ";
        out += "$" + number_text(static_cast<long>(i)) + "=" + short_text(MTR_son(args, i));
    }
    out += ")";
    print_text(MIOV_ot_debug, out, true);
    mdb_mode = mode;
}

void MDB_leave_proc(MMMTheader* proc, MMMTheader* result, bool remembered) {
    if (!mdb_hist_of_procs || !debug_flag(ZEL_DEBUG_INTERACTIVE) || mdb_mode != 's') return;
    std::string head;
    if (remembered) head += "Result is taken from remember table.\n";
    head += "leaving #" + number_text(ZELV_REAL_PROC_DEPTH) + " '" + proc_name_of(proc) +
            "'; result = ";
    std::string tail;
    // The current activation is shown as the one returned to, so this must be called after the
    // caller has become current again.
    const uint32_t word = position_of(MEVV_ACT_ENV);
    if (is_env(MEVV_ACT_ENV) && line_of(word) > 0)
        tail = "\nback in '" + env_name(MEVV_ACT_ENV) + "' at " + file_of(word) + ":" +
               number_text(line_of(word));
    dbg_print(MIOV_ot_debug, true, [&](MIOT_collect& out) {
        out.add(head.c_str());
        // Added as a value and not through short_text, so the result is printed in full where
        // arguments are cut.
        if (result) out.add(result);
        if (!tail.empty()) out.add(tail.c_str());
    });
}

void MDB_is_finished() {
    // Back at the recorded depth the mode becomes 's', and the next mark stops. With 2 recorded, a
    // procedure ending at depth 4 changes nothing.
    if (mdb_mode == 'f' && ZELV_REAL_PROC_DEPTH == mdb_recorded_depth) mdb_mode = 's';
}

// Only the step mode changes; breakpoints stay and still stop the program.
void MDB_reset_last_info() { mdb_mode = 'c'; }

bool MDB_step_mode() {
    if (!debug_flag(ZEL_DEBUG_INTERACTIVE)) return false;
    mdb_mode = 's';
    return true;
}

void MDB_show_buttons(bool on) {
    MCLT_client* client = MCLT_client::act_client();
    if (client && debug_flag(ZEL_DEBUG_FRONTEND))
        client->send_dbg_info(on ? 'x' : 'y', "", 0, "", 0, 0);
}

void MDB_display_variables(MCLT_client* client) { show_display_list(client); }

void MDB_breakpoints(MCLT_client* client) {
    if (debug_flag(ZEL_DEBUG_FRONTEND)) send_breakpoints(client);
    else print_breakpoints();
}

void MDB_call_stack(MCLT_client* client) { send_call_stack(client); }

void MDB_push_running_defs(MPAT_parser& parser) {
    std::vector<MMMTheader*> chain;
    // Follows MPE_OUTER and not MPE_CALLER: the parser needs the definitions of the enclosing
    // procedures, which need not be those that made the call.
    for (MMMTheader* e = MEVV_ACT_ENV; is_env(e); e = MTR_son(e, MPE_OUTER)) {
        chain.push_back(e);
        // Bounds the walk, so that even a chain leading back into itself comes to an end.
        if (chain.size() > 100000) break;
    }
    // Pushed from the outside in, which leaves the definitions of the current activation on top.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        MMMTheader* proc = MTR_son(*it, MPE_PROC);
        // The indices below assume a procedure with exactly this many sons. Another one is skipped
        // and the rest are still pushed.
        if (!MTR_is_cat(proc, DOM_PROC) || MMMcounter(proc) != MEV_PROC_SONS) continue;
        parser.push_defs(MTR_son(proc, MEV_PROC_NAME), MTR_son(proc, MEV_PROC_PARAMS),
                         MTR_son(proc, MEV_PROC_LOCALS), true);
    }
}

void MDB_print_error(const char* text) { print_text(MIOV_ot_dbg_err, text ? text : ""); }

void MDB_set_hist_of_procs(bool on) { mdb_hist_of_procs = on; }

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MDB_eval_debug(MMMTheader* call, int32_t, int32_t flags, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDB_eval_debug);
    MCLT_client* client = MCLT_client::act_client();
    // Son 0 is the function, not an argument. The test keeps the unsigned difference from wrapping
    // round when the count is 0.
    const size_t n = MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0;
    bool debugging = false;
    if (mdb_guard) {
        // A command text or condition of the stopped debugger, evaluated
        // with the debug flags off: the debugger is on, and its data and
        // stop stay as they are; the arguments are evaluated plainly.
        if (n == 0) return MMMcopy(ZELV_CAT_BOOL_TRUE);
    } else if (!client || !client->has_feature(MCL_CAN_DEBUG)) {
        // Only a warning: debugging stays false, and the arguments are evaluated and returned as
        // usual.
        MEV_warning(kWarnNoDebug, fn);
    } else {
        if (n == 0)
            return MMMcopy(debug_flag(ZEL_DEBUG) ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
        if (!debug_flag(ZEL_DEBUG)) {
            if (client->has_feature(MCL_CAN_LAZY_DEBUG)) {
                print_text(MIOV_ot_debug,
                           "\nActivating debugger...\n"
                           "\nFor those library functions which are already loaded, the format of\n"
                           "the source code  displayed by the debugger  may differ from that of\n"
                           "the original source code file. To avoid this, restart the kernel in\n"
                           "debug mode.",
                           true);
                long mode = ZELV_env.getDebugMode() | ZEL_DEBUG;
                if (client->has_feature(MCL_DEBUGGER_UI)) mode |= ZEL_DEBUG_FRONTEND;
                // The flag stays set after this call, which lets MDB_exit drop the data created on
                // the next line.
                ZELV_env.setDebugMode(mode);
                MDB_create_data();
            } else {
                print_text(MIOV_ot_dbg_err, "Debugger is not active.", true);
            }
        }
        // Tested again, because the block above may just have switched the debugger on.
        if (debug_flag(ZEL_DEBUG)) {
            ZELV_env.debugLeave = false;
            ZELV_env.setDebugMode(ZELV_env.getDebugMode() | ZEL_DEBUG | ZEL_DEBUG_INTERACTIVE);
            ZELV_env.setUserInterrupt(false);
            // Makes the first mark met while the arguments are evaluated a stop.
            mdb_mode = 's';
            debugging = true;
        }
    }
    // Interactive debugging ends with this call, also by an error.
    struct Interactive {
        bool on;
        // After a normal end the flag has been taken away already, and doing it once more changes
        // nothing; this is for the way out through an error.
        ~Interactive() {
            if (on) ZELV_env.setDebugNotInteractive();
        }
    } interactive{debugging};
    int32_t first = 0;
    // The evaluation being debugged: its marks come back into MDB_interact_with_user while this
    // call is still running.
    MNST_ref args(MEV_eval_args(call, 0, 1, MEV_FLATTEN_NORMAL, flags, &first));
    if (debugging) {
        MDB_interact_with_user(nullptr, true);
        ZELV_env.setDebugNotInteractive();
        print_text(MIOV_ot_debug, "Execution completed.\n");
        if (debug_flag(ZEL_DEBUG_FRONTEND) && client) client->send_dbg_info('y', "", 0, "", 0, 0);
    }
    const size_t count = MMMcounter(args.get()) > 0 ? MMMcounter(args.get()) - 1 : 0;
    // Arguments are counted after flattening, so a call whose arguments all vanish returns the
    // null object.
    if (count == 0) return MMMcopy(ZELV_CAT_NULL);
    if (count == 1) return MMMcopy(MTR_son(args.get(), 1));
    MMMTheader* seq = MMMcopy(args.get());
    // debug(a, b) returns the sequence a, b by turning the evaluated call into an _exprseq call.
    // MMMchange has to come before the operator is replaced, because seq was made by MMMcopy and
    // args still refers to the same call.
    MMMchange(&seq);
    MMMreplace(MMMgetPtrAdr(seq, 0), ID__exprseq);
    // Has to follow the replacement, so that the signature is computed with the new operator in
    // place.
    MSG_sig(seq);
    return seq;
}
