/*
 * Turns a value into output for a given output type: the type's active format decides whether it
 * is printed as text, sent to the client as mcode, or dropped. MIO_print_result handles a finished
 * result and calls MIO_out, which applies the preference hooks, looks up the format and, for text,
 * has MIO_out_help build a box that is then broken to the text width. Formatted messages go
 * through MIO_printf1, governed by the same format table. Formats, text width and the pretty-print
 * flag are globals that MIO_activate_client_context exchanges with a client's own set. MIO_init
 * must come first, as the lookups need its names and tables.
 */
#include "out/mio_out.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "base/zel_hooks.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"

// The name lists are macros that apply their argument to (name, text) pairs: here each pair yields
// a global pointer, in cell_globals its address and in MIO_init its text. A pair added to a list
// is therefore defined, registered, filled and released without further code.
#define MIO_DEFINE_CELL(name, text) MMMTheader* name = nullptr;
MIO_OUTPUT_TYPES(MIO_DEFINE_CELL)
MIO_FORMATS(MIO_DEFINE_CELL)
MIO_OPERATOR_TEXTS(MIO_DEFINE_CELL)
MIO_METHOD_NAMES(MIO_DEFINE_CELL)
#undef MIO_DEFINE_CELL

MMMTheader* MIOV_act_formats = nullptr;
// Maps an output type to the list of formats allowed for it, while MIOV_act_formats maps it to the
// one format in use. The two tables are created and exchanged together.
MMMTheader* MIOV_output_types = nullptr;

// The width setting that lasts between outputs and is kept per client context; COLUMNS is the
// working copy that MIO_out and out_text load from it before printing.
long MEVV_TEXTWIDTH = MIO_DEFAULT_TEXTWIDTH;
bool MIOV_PRETTY_PRINT = true;
long COLUMNS = MIO_DEFAULT_TEXTWIDTH;
// Suppresses the output in MIO_print_result, but not its notice to the client about a changed
// pretty-print flag.
bool MFOV_QUIET = false;

// Kept apart from the table so that an inner output can switch aliases off while the enclosing
// output's table stays in place.
bool MIOV_ALIAS = false;
MMMTheader* MIOV_ALIAS_TABLE = nullptr;

// Created by MIO_init and deleted by MIO_exit; MIO_reset only empties it, so the pointer stays the
// same across resets.
MIOT_collect* MIOV_LAST_ERROR_MESSAGE = nullptr;
long MIOV_LAST_ERROR_NUMBER = 0;

// Holds a reference of its own, which MIO_error_reset releases.
MMMTheader* MIOV_ACT_PROC = nullptr;

namespace {

// --- helpers ------------------------------------------------------------------
const char* text_of(MMMTheader* s) {
    // Anything but a string cell with a filled first slot gives a constant C string instead of
    // null, so callers can pass the result straight to strcmp.
    return MTR_is_cat(s, DOM_STRING) && MMMcounter(s) > 0 && *MMMgetPtrAdr(s, 0) ? MSR_get_string(s)
                                                                                 : "";
}

bool is_named(MMMTheader* s, const char* name) {
    return MTR_is_cat(s, DOM_STRING) && std::strcmp(text_of(s), name) == 0;
}

// A preference hook that is set (neither missing nor NIL).
MMMTheader* pref(MMMTheader* v) { return v && !MTR_is_cat(v, DOM_NIL) ? v : nullptr; }

#define MIO_CELL_ADDRESS(name, text) &name,

// Every cell global of the module, each registered as a root.
MMMTheader** const cell_globals[] = {
    &MIOV_act_formats, &MIOV_output_types, &MIOV_ALIAS_TABLE, &MIOV_ACT_PROC, &MIOV_DYNBUFFER_SP,
    &NUM_BUFFER,
    // clang-format off
    MIO_OUTPUT_TYPES(MIO_CELL_ADDRESS)
    MIO_FORMATS(MIO_CELL_ADDRESS)
    MIO_OPERATOR_TEXTS(MIO_CELL_ADDRESS)
    MIO_METHOD_NAMES(MIO_CELL_ADDRESS)
    // clang-format on
};

// The output types in table order.
MMMTheader** const output_types[] = {MIO_OUTPUT_TYPES(MIO_CELL_ADDRESS)};

#undef MIO_CELL_ADDRESS

// Returns a new list that the caller must release. With rich set it holds four formats (text, the
// two mcode formats, null), otherwise two (text and null).
MMMTheader* format_list(bool rich) {
    MMMTheader* const rich_formats[] = {MIOV_fn_text, MIOV_fn_mcode_tree, MIOV_fn_mcode_content,
                                        MIOV_fn_null};
    MMMTheader* const plain_formats[] = {MIOV_fn_text, MIOV_fn_null};
    MMMTheader* const* formats = rich ? rich_formats : plain_formats;
    // Must match the lengths of the two arrays above, since the loop indexes the chosen one up to
    // n.
    const size_t n = rich ? 4 : 2;
    MMMTheader* list = MTR_new_cat_stat_list(n);
    // The list owns its elements, so each slot gets its own reference and the global format names
    // stay valid when the list is freed.
    for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(list, i) = MMMcopy(formats[i]);
    MSG_sig(list);
    return list;
}

// The default active-format and valid-format tables.
void default_tables(MMMTheader** active, MMMTheader** valid) {
    // Both tables are built in locals and stored only when complete, so the old ones stay in use
    // while the new ones are filled. The two slots must hold null or an owned cell on entry,
    // because their old contents are released at the end.
    MMMTheader* a = MTA_new_table();
    MMMTheader* v = MTA_new_table();
    for (MMMTheader** type : output_types) {
        MTA_write_table(&a, *type, 0, MIOV_fn_text, 0);
        // Only results and print output may use the mcode formats; the other types are limited to
        // text and null.
        MMMTheader* list = format_list(*type == MIOV_ot_result || *type == MIOV_ot_print);
        MTA_write_table(&v, *type, 0, list, 0);
        MMMfree(list);
    }
    MMMfree(*active);
    MMMfree(*valid);
    *active = a;
    *valid = v;
}

// Writes value as mcode under the client's header and sends it.
void send_mcode(MCLT_client* client, MMMTheader* type, MMMTheader* value, const char* format) {
    MTheapStream stream(512, 512);
    const MTmcodeHeader header = ZELV_services.mcode_header(client);
    // A non-zero status means the value could not be written; nothing is sent then, so the client
    // does not get a partial stream.
    if (ZELV_services.write_mcode(&stream, value, header) != 0) return;
    // Writing leaves the stream at its end; without going back to the start, the reader would find
    // no data.
    stream.rewind();
    MTmemoryData data(format, MTformat::Mcode, &stream);
    ZELV_services.send_data(client, text_of(type), data);
}

// Debugging off for one scope; the mode is put back on every way out.
class debug_off_scope {
public:
    // Used around calls of preference procedures and library code during output, so that the
    // debugger does not step into them.
    debug_off_scope() : mode_(ZELV_env.getDebugMode()) { ZELV_env.setDebugOff(); }
    ~debug_off_scope() { ZELV_env.setDebugMode(mode_); }
    debug_off_scope(const debug_off_scope&) = delete;
    debug_off_scope& operator=(const debug_off_scope&) = delete;

private:
    long mode_;
};

// The linear text of a value with strings unquoted, as a C++ string.
std::string linear_text(MMMTheader* value) {
    // Both flags are saved before they are changed, and the local struct puts them back even when
    // the output below raises an error.
    const bool pretty = MIOV_PRETTY_PRINT;
    const bool unquoted = MIOV_STRING_UNQUOTED;
    struct restore {
        bool pretty, unquoted;
        ~restore() {
            MIOV_PRETTY_PRINT = pretty;
            MIOV_STRING_UNQUOTED = unquoted;
        }
    } r{pretty, unquoted};
    MIOV_PRETTY_PRINT = false;
    MIOV_STRING_UNQUOTED = true;
    MNST_ref item(MMMcopy(value));
    // Declared after the flag guard and the item, so on an error the capture is ended first and
    // the flags are restored last.
    MIOT_string_capture capture;
    // With pretty-printing off, the text goes into the capture buffer and not into a box; whatever
    // is returned is released unused.
    MMMfree(MIO_out_help(item.addr()));
    item.reset();
    MMMTheader* s = MIO_miostring2mmmstring(capture.take());
    // The characters are copied, with the cell's own length, before the cell that holds them is
    // freed.
    std::string text(MTR_get_string(s), static_cast<size_t>(MTR_string_length(s)));
    MMMfree(s);
    return text;
}

// The state of one MIO_out call, put back on every way out.
struct out_scope {
    bool alias;
    MMMTheader* alias_table;
    ZELT_status status;
    void* profiler;

    // Saves the alias state and the status, then sets the status to continue, so that evaluation
    // during output is not stopped by a pending one. The destructor undoes this in the same order
    // for status, profiler and interrupts, also when an error leaves MIO_out.
    out_scope()
        : alias(MIOV_ALIAS),
          alias_table(MIOV_ALIAS_TABLE),
          status(ZELV_env.getStatus()),
          profiler(nullptr) {
        if (!ZELV_env.getStatusContinue()) ZELV_env.setStatusContinue();
        profiler = ZELV_lang_services.profile_off();
        MEV_disable_interrupt();
    }
    ~out_scope() {
        // A different pointer means that apply_alias installed a table for this call. That one is
        // released and the enclosing call's table comes back; an unchanged pointer must not be
        // freed, because it belongs to the outer call.
        if (MIOV_ALIAS_TABLE != alias_table) {
            MMMfree(MIOV_ALIAS_TABLE);
            MIOV_ALIAS_TABLE = alias_table;
        }
        MIOV_ALIAS = alias;
        // Cleared, not restored: block mode does not outlast an output, even one left by an error
        // in the middle of a block.
        MIOV_PRINT_BLOCK = false;
        ZELV_env.setStatus(status);
        ZELV_lang_services.profile_restore(profiler);
        MEV_enable_interrupt();
    }
};

// Step of MIO_out: the alias table from the Alias preference.
void apply_alias(MMMTheader* value) {
    // The preference takes effect only as a list whose first element is TRUE and whose second is a
    // procedure. The test on the count comes before the element reads, so shorter lists are not
    // read past their end.
    MMMTheader* a = pref(ZELV_lang_services.pref_alias());
    if (!(MTR_is_cat(a, DOM_LIST) && MMMcounter(a) >= 2 &&
          MCM_equal_intern(*MMMgetPtrAdr(a, 0), ZELV_CAT_BOOL_TRUE) &&
          MTR_is_cat(*MMMgetPtrAdr(a, 1), DOM_PROC))) {
        MIOV_ALIAS = false;
        return;
    }
    MMMTheader* r = nullptr;
    {
        const debug_off_scope off;
        // The procedure is called with the value and must return a table; any other result is
        // released and leaves aliases off for this output.
        r = MIO_call_eval(*MMMgetPtrAdr(a, 1), value);
    }
    if (MTR_is_cat(r, DOM_TABLE)) {
        // The table of an enclosing output stays with its MIO_out.
        MIOV_ALIAS_TABLE = r;
        MIOV_ALIAS = true;
    } else {
        MMMfree(r);
        MIOV_ALIAS = false;
    }
}

// "_txt": lays the value out and prints it.
void out_text(MMMTheader** x, MMMTheader* type, bool newline, bool left) {
    // The first layout also finds out whether statement mode is needed: MIOV_PRINT_STMT is looked
    // at only after it has run.
    MMMTheader* box = MIO_out_help(x);
    // In statement mode the box is thrown away and the value is output again as linear text,
    // captured with one row per line, so the line ends of the statements become the rows of the
    // new box.
    if (MIOV_PRINT_STMT) {
        MMMfree(box);
        box = nullptr;
        {
            struct plain_scope {
                bool pretty = MIOV_PRETTY_PRINT;
                ~plain_scope() { MIOV_PRETTY_PRINT = pretty; }
            } plain;
            MIOV_PRETTY_PRINT = false;
            MIO_make_STRING_BUFFER(*x);
            MMMfree(MIO_out_help(x));
            box = MIO_flush_STRING_BUFFER();
        }
        // Marks the captured text as one unit, adding the flag to the priority word and leaving
        // the priority itself as it was.
        if (box) MIO_put_priority(box, MIO_get_priority(box) | MIO_UNBREAKABLE);
        MIO_exit_stmt();
    }
    if (box) {
        // Loaded again after the layout, so the fields are cut at the text width in force at the
        // time of printing.
        COLUMNS = MEVV_TEXTWIDTH;
        MIO_out_print_box(box, left);
        MMMfree(box);
    }
    // In linear mode the line end has to be added here; in pretty mode the box writer takes care
    // of the lines.
    if (newline && !MIOV_PRETTY_PRINT) MIO_print_char('\n');
    // Comes last, after the box and the line end have been written, so that both are part of the
    // text sent for this type.
    MIO_send_text_output(type);
}

// "_con": the typeset content that the library computes; false when it
// could not be made (the value is then printed as text).
bool out_content(MCLT_client* client, MMMTheader* x, MMMTheader* type) {
    // Builds the call traperror(sysassign(_lastContentOutput, MathContent(hold(x)))). The result
    // is passed through the identifier, because traperror itself returns only an error number;
    // hold keeps x from being evaluated a second time.
    MNST_ref target(MTR_new_cat_ident("_lastContentOutput"));
    MMMTheader* hold = MTR_new_cat_ident("hold");
    MMMTheader* content = MTR_new_cat_ident("MathContent");
    MMMTheader* assign = MTR_new_cat_ident("sysassign");
    MMMTheader* trap = MTR_new_cat_ident("traperror");
    MNST_ref call(MTR_build_cat_expr(
        trap, 1,
        MTR_build_cat_expr(assign, 2, MMMcopy(target),
                           MTR_build_cat_expr(content, 1, MTR_new_cat_expr(hold, 1, x)))));
    // The expressions hold their own references to these identifiers, so the local ones can go
    // before the call is evaluated.
    for (MMMTheader* id : {hold, content, assign, trap}) MMMfree(id);

    MMMTheader* r = nullptr;
    {
        const debug_off_scope off;
        r = ZELV_services.eval_once(call);
    }
    call.reset();
    // Only the integer 0 counts as success; an error number or any other result makes MIO_out fall
    // back to text.
    const bool ok = MTR_is_cat(r, DOM_INT) && ZELV_services.int_value(r) == 0;
    MMMfree(r);
    if (ok) {
        MMMTheader* value = MPE_read_val_nowarn(target);
        if (value) send_mcode(client, type, value, "_con");
        MMMfree(value);
        // The client received typeset content, not text, so an active protocol gets the value
        // through a second MIO_out under its own output type.
        if (MIOV_protocol.active() && MIO_output_is_stdout())
            MIO_out(x, MIOV_ot_PROTOCOL, true, false);
    }
    return ok;
}

}  // namespace

MCLT_client* MIO_act_client() { return ZELV_services.act_client(); }

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------
void MIO_out(MMMTheader* value, MMMTheader* type, bool newline, bool left) {
    // Checked before the scope is made, so an output that prints nothing does not touch the
    // status, the profiler or the interrupts.
    if (!value || MIOV_PRINT_NUMBER || MTR_is_cat(value, DOM_NULL)) return;
    const out_scope scope;
    COLUMNS = MEVV_TEXTWIDTH;

    // The preference hooks apply only to results at procedure depth 0; output from inside a
    // procedure, or of another type, leaves the current alias state alone.
    const bool top = ZELV_REAL_PROC_DEPTH == 0 && is_named(type, "_res");
    MMMTheader* hook = top ? pref(ZELV_lang_services.pref_output()) : nullptr;
    // The hook's result replaces the value for display only: the alias procedure and the
    // post-output hook below still get the original value.
    MNST_ref x(hook ? MIO_call_eval(hook, value) : MMMcopy(value));
    {
        if (top) apply_alias(value);

        // A type without an active format matches none of the names below, so nothing is printed
        // for it, though the post-output hook still runs.
        MMMTheader* format = MIO_active_format(type);
        const char* name = format ? text_of(format) : "";
        MCLT_client* client = MIO_act_client();
        bool text = std::strcmp(name, "_txt") == 0;
        // The content format needs a client. If the content cannot be made, text becomes true and
        // the same value is printed in the ordinary way.
        if (std::strcmp(name, "_con") == 0 && client) text = !out_content(client, x, type);
        if (text) {
            out_text(x.addr(), type, newline, left);
        } else if (std::strcmp(name, "_tre") == 0 && client) {
            send_mcode(client, type, x, "_tre");
        }
        MMMfree(format);

        MMMTheader* post = top ? pref(ZELV_lang_services.pref_postoutput()) : nullptr;
        if (post) {
            MNST_ref r(MIO_call_eval(post, value));
            // Converted to a C++ string first, so the evaluated cell can be released before
            // anything is printed.
            const std::string line = linear_text(r);
            r.reset();
            // The line goes in as an argument, not as the format, so percent signs in it are
            // printed as they are.
            MIO_printf(MIOV_ot_other, "%s\n", line.c_str());
        }
    }
}

// Returns false only when the output raised a kernel error. old_pretty is the pretty-print flag
// from before the evaluation; the client is told of a difference even if printing was suppressed.
bool MIO_print_result(MMMTheader* value, const char* format, bool old_pretty) {
    bool ok = true;
    if (!MFOV_QUIET && !ZELV_env.getStatusQuit()) {
        // User interrupts are let through only while the result is printed, so a long output can
        // be stopped; they are blocked again below.
        ZELV_env.setBlockUserInterrupts(false);
        MMMTheader* previous = nullptr;
        // A format given by the caller holds for this one result. The active one is read first and
        // written back afterwards; if there is none to restore, the override is skipped.
        if (format && *format) {
            previous = MIO_active_format(MIOV_ot_result);
            if (previous) {
                MMMTheader* chosen = MTR_new_cat_string(format);
                MTA_write_table(&MIOV_act_formats, MIOV_ot_result, 0, chosen, 0);
                MMMfree(chosen);
            }
        }
        // Kernel errors are caught here so that the lines below still put back the format and
        // block the interrupts.
        try {
            MIO_out(value, MIOV_ot_result, true, false);
        } catch (const MEVT_error&) {
            ok = false;
        }
        if (previous) {
            MTA_write_table(&MIOV_act_formats, MIOV_ot_result, 0, previous, 0);
            MMMfree(previous);
        }
        ZELV_env.setBlockUserInterrupts(true);
    }
    MCLT_client* client = MIO_act_client();
    if (MIOV_PRETTY_PRINT != old_pretty && client)
        ZELV_services.send_pretty_print_changed(client, MIOV_PRETTY_PRINT);
    return ok;
}

// In pretty mode the result is a new box owned by the caller; in linear mode the text is written
// at once and null is usually enough as an answer. A missing item gives an empty box or null
// accordingly.
MMMTheader* MIO_out_help(MMMTheader** item) {
    MMMTheader* x = item ? *item : nullptr;
    if (!x) return MIO_pretty_mode() ? MIO_empty_box() : nullptr;
    switch (x->getType()) {
    case MMM_CODE: {
        // A code cell is shown as its number, found through the code table and then printed like
        // an ordinary value.
        MNST_ref number(MTR_find_number_for_code(x));
        MMMTheader* box = nullptr;
        box = MIO_out_category(number.addr(), MIO_CONTEXT_TOP, nullptr);
        return box;
    }
    case MMM_OUT_COLLECTOR:
        return MIO_out_collect(x);
    case MMM_CAT:
        return MIO_out_category(item, MIO_CONTEXT_TOP, nullptr);
    default:
        // The width 6 is the number of characters in the text: one row, baseline 0.
        if (MIO_pretty_mode()) return MIO_out_make_text(1, 6, 0, MIO_PRIO_ATOM, "Hidden");
        MIO_print_string("Hidden");
        return nullptr;
    }
}

int MIO_printf(MMMTheader* type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = MIO_printf1(type, format, args);
    va_end(args);
    return n;
}

// Returns the length of the formatted message in bytes, or 0 if the type's active format is not
// text. For "%s\n" with "ab" that is 3.
int MIO_printf1(MMMTheader* type, const char* format, va_list args) {
    MMMTheader* active = MIO_active_format(type);
    const bool text = active && is_named(active, "_txt");
    if (!text) {
        MMMfree(active);
        return 0;
    }
    // Formatting waits until the format check has passed, so a suppressed message costs nothing
    // and leaves args unread.
    const std::string message = MIO_vformat(format, args);
    MCLT_client* client = MIO_act_client();
    // Error output goes to stderr even when a client is present, and is flushed at once so that it
    // is visible if the process stops soon after.
    if (is_named(type, "_ERR")) {
        std::fprintf(stderr, "%s", message.c_str());
        std::fflush(stderr);
    } else if (client) {
        ZELV_services.send_output(client, text_of(type), text_of(active), message.c_str());
    } else {
        MFputsRaw(message.c_str());
    }
    MMMfree(active);
    return static_cast<int>(message.size());
}

// ---------------------------------------------------------------------------
// Formats
// ---------------------------------------------------------------------------
MTformat MIO_get_output_format(const char* name) {
    // The result is built from the table's static string and not from the caller's name, so it
    // does not depend on how long that name lives. Unknown or missing names become "_nul".
    static const char* const text_names[] = {"_txt", "_lan"};
    static const char* const mcode_names[] = {"_tre", "_con"};
    if (name) {
        for (const char* n : text_names)
            if (std::strcmp(name, n) == 0) return MTformat(n, MTformat::Text);
        for (const char* n : mcode_names)
            if (std::strcmp(name, n) == 0) return MTformat(n, MTformat::Mcode);
    }
    return MTformat("_nul", MTformat::Text);
}

MTformat MIO_get_output_format(MMMTheader* name) { return MIO_get_output_format(text_of(name)); }

// Returns a reference that the caller must release, or null if the tables do not exist yet, the
// type is missing or it has no entry.
MMMTheader* MIO_active_format(MMMTheader* type) {
    MMMTheader* format = nullptr;
    if (!MTR_is_cat(MIOV_act_formats, DOM_TABLE) || !type) return nullptr;
    if (!MTA_read_table(MIOV_act_formats, type, 0, &format)) return nullptr;
    return format;
}

void MIO_change_output_format(MMMTheader* type, MMMTheader* format) {
    if (!type || !format || !MTR_is_cat(MIOV_act_formats, DOM_TABLE)) return;
    // The table is updated before the client is told, so a client that asks back at once sees the
    // new format.
    MTA_write_table(&MIOV_act_formats, type, 0, format, 0);
    MCLT_client* client = MIO_act_client();
    if (client) ZELV_services.send_format_changed(client, text_of(type), text_of(format));
}

// The two cells are only needed for the call; the table keeps its own references.
void MIO_change_output_format(const char* type, const char* format) {
    if (!type || !format) return;
    MMMTheader* t = MTR_new_cat_string(type);
    MMMTheader* f = MTR_new_cat_string(format);
    MIO_change_output_format(t, f);
    MMMfree(t);
    MMMfree(f);
}

// Looks only at the list for results; a format allowed for another output type alone is not
// accepted.
bool MIO_is_valid_result_format(const char* name) {
    if (!name || !MTR_is_cat(MIOV_output_types, DOM_TABLE) || !MIOV_ot_result) return false;
    MMMTheader* list = nullptr;
    if (!MTA_read_table(MIOV_output_types, MIOV_ot_result, 0, &list)) return false;
    bool found = false;
    for (size_t i = 0; i < MMMcounter(list) && !found; ++i) {
        MMMTheader* f = *MMMgetPtrAdr(list, i);
        found = MTR_is_cat(f, DOM_STRING) && std::strcmp(text_of(f), name) == 0;
    }
    MMMfree(list);
    return found;
}

void MIO_send_all_output_types(MCLT_client* client) {
    if (!client || !MTR_is_cat(MIOV_output_types, DOM_TABLE)) return;
    for (MAMT_iterator it(*MMMgetPtrAdr(MIOV_output_types, 0)); !it.at_end(); it.next()) {
        MMMTheader* list = it.value();
        // Filled anew for each output type and alive only during the send call, which gets a count
        // and a pointer into it.
        std::vector<MTformat> formats;
        for (size_t i = 0; i < MMMcounter(list); ++i)
            formats.push_back(MIO_get_output_format(*MMMgetPtrAdr(list, i)));
        ZELV_services.send_select_format(client, text_of(it.key()),
                                         static_cast<int>(formats.size()), formats.data());
    }
}

// ---------------------------------------------------------------------------
// Client contexts
// ---------------------------------------------------------------------------
MMMTheader* MIO_new_client_context() {
    // Eight bytes of data and two children: byte 0 is the pretty-print flag, bytes 4 to 7 the text
    // width as a 32-bit integer, child 0 the active formats and child 1 the valid ones.
    // MIO_activate_client_context relies on this layout.
    MMMTheader* context = MMMcalloc(MMM_RECORD, 8, 2);
    context->getMem()[0] = 1;
    const int32_t width = static_cast<int32_t>(MIO_DEFAULT_TEXTWIDTH);
    std::memcpy(context->getMem() + 4, &width, 4);
    default_tables(MMMgetPtrAdr(context, 0), MMMgetPtrAdr(context, 1));
    return context;
}

void MIO_delete_client_context(MMMTheader* context) { MMMfree(context); }

// Exchanges the context's settings with the globals, so a second call with the same context undoes
// the first. With a global width of 80 and 120 in the context, the first call makes 120 current
// and stores 80; the second puts 80 back.
void MIO_activate_client_context(MMMTheader* context, bool) {
    if (!context || context->getType() != MMM_RECORD || MMMcounter(context) < 2 ||
        context->getSize() < 8)
        return;
    char* data = context->getMem();
    const bool pretty = data[0] != 0;
    data[0] = MIOV_PRETTY_PRINT ? 1 : 0;
    MIOV_PRETTY_PRINT = pretty;
    int32_t width;
    std::memcpy(&width, data + 4, 4);
    const int32_t mine = static_cast<int32_t>(MEVV_TEXTWIDTH);
    std::memcpy(data + 4, &mine, 4);
    MEVV_TEXTWIDTH = width;
    // Swapping moves the references without copying or freeing, so each table still has exactly
    // one owner.
    std::swap(*MMMgetPtrAdr(context, 0), MIOV_act_formats);
    std::swap(*MMMgetPtrAdr(context, 1), MIOV_output_types);
}

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------
void MIO_init() {
    struct named {
        MMMTheader** global;
        const char* text;
    };
#define MIO_NAMED(name, text) {&name, text},
    // clang-format off
    const named strings[] = {
        MIO_OUTPUT_TYPES(MIO_NAMED)
        MIO_FORMATS(MIO_NAMED)
        MIO_METHOD_NAMES(MIO_NAMED)
    };
    // clang-format on
    const named symbols[] = {MIO_OPERATOR_TEXTS(MIO_NAMED)};
#undef MIO_NAMED
    // Each variable is set to null before it is registered as a root, and all are registered
    // before the first cell is created, so the collector never meets an unset pointer.
    for (MMMTheader** g : cell_globals) {
        *g = nullptr;
        MMMinsert_global(g);
    }
    for (const named& s : strings) *s.global = MTR_new_cat_string(s.text);
    // Operator texts are plain counted strings, the form MIO_append_operator reads, whereas the
    // names above are string values that can serve as table keys.
    for (const named& s : symbols) *s.global = MTR_new_mmm_string(s.text);
    // Has to follow the strings, because the tables are keyed by the output types and filled with
    // the format names.
    default_tables(&MIOV_act_formats, &MIOV_output_types);
    MIOV_DYNBUFFER = nullptr;

    MIO_register_printers();

    MEVV_TEXTWIDTH = MIO_DEFAULT_TEXTWIDTH;
    ZELV_lang_services.init_env_stack_var("TEXTWIDTH");
    MIOV_PRETTY_PRINT = true;
    ZELV_lang_services.init_env_stack_var("PRETTYPRINT");
    MIO_error_reset(true);
    MIOV_OUTPUT = ZELV_env.outStream;
    COLUMNS = MEVV_TEXTWIDTH;
    MIOV_ALIAS = false;

    MIOV_LAST_ERROR_MESSAGE = new MIOT_collect;
    MIOV_LAST_ERROR_MESSAGE->insert_global();
    MIOV_LAST_ERROR_NUMBER = 0;
}

// Goes back to the settings of a fresh start but keeps the name cells, the registered roots and
// the printers, so it needs a previous MIO_init.
void MIO_reset() {
    default_tables(&MIOV_act_formats, &MIOV_output_types);
    MEVV_TEXTWIDTH = MIO_DEFAULT_TEXTWIDTH;
    MIOV_PRETTY_PRINT = true;
    MIOV_ALIAS = false;
    MMMfree(MIOV_ALIAS_TABLE);
    MIOV_ALIAS_TABLE = nullptr;
    if (MIOV_LAST_ERROR_MESSAGE) MIOV_LAST_ERROR_MESSAGE->clear();
    MIOV_LAST_ERROR_NUMBER = 0;
    MIO_error_reset(false);
}

// Brings the output state back to the top level after an output was broken off, when depth,
// capture and statement flags may still be set. Formats, text width and the pretty-print flag are
// left alone.
void MIO_error_reset(bool newline) {
    MIOV_OUT_DEPTH = 0;
    MIOV_STRING_UNQUOTED = false;
    MIOV_PRINT_NUMBER = false;
    MIOV_PRINT_STRING = false;
    MIOV_PRINT_BLOCK = false;
    MIOV_PRINT_STMT = false;
    MMMfree(MIOV_ACT_PROC);
    MIOV_ACT_PROC = nullptr;
    MIO_change_global(2);
    MIOV_DEBUG_MODE = false;
    MIOV_REALLY_DEBUG = false;
    MIOV_LINES = 0;
    if (newline) MIO_newline();
}

// The variables are not unregistered here, so each is set to null rather than left pointing to a
// freed cell.
void MIO_exit() {
    for (MMMTheader** g : cell_globals) {
        MMMfree(*g);
        *g = nullptr;
    }
    MIOV_DYNBUFFER = nullptr;
    delete MIOV_LAST_ERROR_MESSAGE;
    MIOV_LAST_ERROR_MESSAGE = nullptr;
    MIOV_ALIAS = false;
    MIOV_OUTPUT_TEXT.clear();
}
