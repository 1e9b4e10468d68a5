// Input and printing: input, textinput, print, strprint, getlasterror.
#include "main/msy_print.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/mbs_idents.h"
#include "base/mbs_restore.h"
#include "store/mtr_code.h"
#include "out/mcl_stringstream.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mev_pref.h"
#include "main/mcl_client.h"
#include "main/mcl_events.h"
#include "main/mut_utils.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Legal-operand column of the NULL result.
constexpr int32_t kColNull = 30 + DOM_NULL;

// Default prompts of the message table.
constexpr int32_t kMsgInputPrompt = 2001;
constexpr int32_t kMsgTextinputPrompt = 2002;

// KeepOrder value "Always".
constexpr int16_t kKeepOrderAlways = 2;

// The baseline mark of two-dimensional output on string streams.
constexpr char kBaselineMark = '\b';

// Son 0 is the operator, so a call with three sons has two arguments, at positions 1 and 2. The
// test keeps an empty cell from wrapping the unsigned result round to a huge count.
size_t nargs(MMMTheader* call) { return MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0; }
// Narrows to 32 bits, the width the integer service takes.
MMMTheader* new_int(long v) { return ZELV_services.new_int(static_cast<int32_t>(v)); }

MMMTheader* new_string(const std::string& text) {
    return MTR_new_cat_string(MTR_new_mmm_string(text.data(), text.size()));
}

// The active client when it has the feature, else null.
MCLT_client* client_with(long feature) {
    MCLT_client* client = MCLT_client::act_client();
    return client && client->has_feature(feature) ? client : nullptr;
}

// ---------------------------------------------------------------------------
// input and textinput
// ---------------------------------------------------------------------------
MMMTheader* eval_input(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                       bool textual) {
    constexpr const char* textinput_name = MTR_builtin_name(MTR_CODE_MSY_eval_textinput);
    constexpr const char* input_name = MTR_builtin_name(MTR_CODE_MSY_eval_input);
    const char* name = textual ? textinput_name : input_name;
    // Arguments stay held and unflattened because the loop below needs the identifiers themselves
    // as targets, not their values.
    MEVT_call args(call, context, flags, exec, MEVT_frame().held().flattened(MEV_FLATTEN_NONE));
    if (args.answered()) return args.release();
    // Checked before the first question, so a client without the feature leaves all targets
    // unchanged.
    if (!client_with(textual ? MCL_CAN_TEXTINPUT : MCL_CAN_INPUT)) MEV_set_error(kErrClient, name);

    // A string waits here for the next target and is used once. In input("a? ", x, y) the text
    // goes with x and y gets the default prompt; of two strings in a row the later one counts.
    MMMTheader* prompt = nullptr;  // pending prompt, borrowed from args
    bool served = false;
    MNST_ref last;
    const size_t n = nargs(args.get());
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* x = MTR_son(args.get(), i);
        if (MTR_is_cat(x, DOM_STRING)) {
            prompt = x;
            continue;
        }
        const bool ident = MNS_is_ident(x);
        // Arguments that are neither prompt nor target are passed over without an error.
        if (!ident && !MTR_is_cat(x, DOM_VAR)) continue;
        MNST_ref answer(MSY_get_input(prompt, textual));
        prompt = nullptr;
        // No answer, for instance because the client went away, is stored as the NULL object, so
        // the target still receives a value.
        if (!answer.get()) answer.reset(MMMcopy(ZELV_CAT_NULL));
        if (ident) {
            MPE_write_val(x, answer.get(), 0);
        } else {
            MMMTheader* old = MPE_var_replace(x, answer.get(), nullptr);
            // MPE_var_replace gives back the previous value, which is freed below; null means that
            // the variable could not be written.
            if (!old) MEV_set_error(kErrBadVar, name);
            MMMfree(old);
        }
        served = true;
        last.reset(answer.release());
    }
    // With at least one target the result is the last answer, and a string after the last target
    // is never shown. Without targets one question is asked, using the last string given.
    if (served) return last.release();
    MMMTheader* answer = MSY_get_input(prompt, textual);
    return answer ? answer : MMMcopy(ZELV_CAT_NULL);
}

// ---------------------------------------------------------------------------
// print and strprint
// ---------------------------------------------------------------------------
struct print_options {
    bool typeset = false;
    bool unquoted = false;
    bool keep_order = false;
    bool nonl = false;
    bool all = false;
    // Set once an option has been read; printed_object then knows that the argument list cannot be
    // reused whole.
    bool any = false;
    size_t first = 1;  // position of the first value
};

// Reads the leading option identifiers of the evaluated arguments.
print_options read_options(MMMTheader* args, bool for_strprint) {
    // Reading stops at the first argument that is no option. In print(Unquoted, x, NoNL) first
    // ends at 2, so NoNL is printed as a value.
    print_options o;
    const size_t n = nargs(args);
    for (; o.first <= n; ++o.first) {
        MMMTheader* x = MTR_son(args, o.first);
        if (!MNS_is_ident(x)) break;
        const char* t = MNS_ident_text(x);
        // Typeset belongs to print and All to strprint; in the other function the same identifier
        // counts as the first value.
        if (!for_strprint && std::strcmp(t, "Typeset") == 0) {
            o.typeset = true;
        } else if (std::strcmp(t, "Unquoted") == 0) {
            o.unquoted = true;
        } else if (std::strcmp(t, "NoNL") == 0) {
            o.nonl = true;
        } else if (std::strcmp(t, "KeepOrder") == 0) {
            o.keep_order = true;
        } else if (for_strprint && std::strcmp(t, "All") == 0) {
            o.all = true;
        } else {
            break;
        }
        o.any = true;
    }
    return o;
}

// The object to print: NULL for no value, the value itself, or the values
// as one expression sequence. A new reference.
MMMTheader* printed_object(MMMTheader* args, const print_options& o) {
    const size_t n = nargs(args);
    // Covers both print(), with n = 0 and first = 1, and print(Unquoted), with n = 1 and first =
    // 2.
    if (o.first > n) return MMMcopy(ZELV_CAT_NULL);
    if (o.first == n) return MMMcopy(MTR_son(args, n));
    // Without options the argument list is already the wanted sequence except for its operator, so
    // replacing son 0 suffices. The cell is still shared with args, so MMMchange has to come
    // before the write, and the signature is computed after it.
    if (!o.any) {
        MNST_ref seq(MMMcopy(args));
        MMMchange(seq.addr());
        MMMreplace(MMMgetPtrAdr(seq.get(), 0), ID__exprseq);
        MSG_sig(seq.get());
        return seq.release();
    }
    std::vector<MMMTheader*> values;
    // The pointers are borrowed from args, which therefore has to outlive this vector.
    for (size_t i = o.first; i <= n; ++i) values.push_back(MTR_son(args, i));
    return MTR_new_cat_expr_array(ID__exprseq, values.size(), values.data());
}

// The output settings that print and strprint change, put back on every
// way out.
class print_settings {
public:
    // Takes its snapshot on construction, so the object must exist before the first setting is
    // changed.
    print_settings()
        : unquoted_(MIOV_STRING_UNQUOTED),
          pretty_(MIOV_PRETTY_PRINT),
          keep_order_(MEVV_pref.keepOrder),
          output_(MIOV_OUTPUT) {}
    ~print_settings() {
        // Comes first because render and getlasterror declare their string stream after this
        // object: the stream is already destroyed here, and the format change below must not find
        // it as the output.
        MIOV_OUTPUT = output_;
        MIOV_STRING_UNQUOTED = unquoted_;
        MIOV_PRETTY_PRINT = pretty_;
        MEVV_pref.keepOrder = keep_order_;
        if (keep_column_) MIOV_ACT_LEN = column_;
        if (format_) {
            // The format stays as it is when the change fails.
            MBS_quietly([this] { MIO_change_output_format(MIOV_ot_print, format_); });
            MMMfree(format_);
        }
    }
    print_settings(const print_settings&) = delete;
    print_settings& operator=(const print_settings&) = delete;

    void apply(const print_options& o) {
        if (o.unquoted || o.nonl) MIOV_STRING_UNQUOTED = true;
        // NoNL acts on more than the final newline: it also implies unquoted strings and switches
        // pretty printing off.
        if (o.nonl) MIOV_PRETTY_PRINT = false;
        if (o.keep_order) MEVV_pref.keepOrder = kKeepOrderAlways;
    }
    // Switches the format of "_prt" for the call.
    void switch_print_format(const char* format) {
        // Does nothing on a second call. Otherwise the switched format would be saved over the
        // original and then restored in its place.
        if (!MIOV_ot_print || format_) return;
        format_ = MIO_active_format(MIOV_ot_print);
        // Without an active format, "_txt" is what the destructor goes back to. format_ is owned
        // here and also serves as the mark that a switch took place.
        if (!format_) format_ = MTR_new_cat_string("_txt");
        MNST_ref chosen(MTR_new_cat_string(format));
        MIO_change_output_format(MIOV_ot_print, chosen.get());
    }
    // Keeps the output module's column for restoration.
    void keep_column() {
        column_ = MIOV_ACT_LEN;
        keep_column_ = true;
    }

private:
    bool unquoted_;
    bool pretty_;
    int16_t keep_order_;
    MCLT_bytestream* output_;
    // Holds a saved value just when keep_column_ is set; print leaves it alone, since its output
    // really moves the column.
    long column_ = 1;
    bool keep_column_ = false;
    MMMTheader* format_ = nullptr;
};

// Printed text of the object as strprint makes it.
std::string render(MMMTheader* object, const print_options& o) {
    print_settings settings;
    settings.apply(o);
    // Has to precede the assignment of 1 to MIOV_ACT_LEN below, or the caller's column would be
    // lost.
    settings.keep_column();
    // A typesetting client may have another format active for print output; the string should hold
    // plain text.
    if (client_with(MCL_CAN_TYPESETTING)) settings.switch_print_format("_txt");
    MIOV_ACT_LEN = 1;
    MIOT_collect collect;
    collect.add(object);
    MCLT_string_stream stream;
    MIOV_OUTPUT = &stream;
    collect.print_left_aligned(MIOV_ot_print, !o.nonl);
    return stream.text();
}

// Line ends and the greatest line width of text[0, end).
void count_lines(const std::string& text, size_t end, long& lines, long& width) {
    lines = 0;
    width = 0;
    // Width is taken over finished lines only. For "ab\ncde" the result is 1 line end and width 2,
    // as the trailing "cde" has no end and is not measured.
    long current = 0;
    for (size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c == '\n' || c == kBaselineMark) {
            ++lines;
            width = std::max(width, current);
            current = 0;
        } else if (c != '\r') {
            ++current;
        }
    }
}

MMMTheader* strprint_all(const std::string& text) {
    const MSYT_text_figures f = MSY_text_figures(text);
    // The order is what callers of All receive after the text itself: block lines, block width,
    // lines, width, baseline.
    const long figures[] = {f.block_lines, f.block_width, f.lines, f.width, f.baseline};
    MMMTheader* list = MTR_new_cat_stat_list(6);
    *MMMgetPtrAdr(list, 0) = new_string(text);
    for (size_t i = 0; i < 5; ++i) *MMMgetPtrAdr(list, i + 1) = new_int(figures[i]);
    MSG_sig(list);
    return list;
}

}  // namespace

MSYT_text_figures MSY_text_figures(const std::string& text) {
    MSYT_text_figures f{};
    // Example: "ab\n\ncdef\n" has its blank line at 2, so the block is the first 3 characters with
    // 1 line and width 2. The whole text has 3 lines and width 4, and without a mark the baseline
    // is 3 / 2 = 1.
    size_t block_end = text.size();
    const size_t blank = text.find("\n\n");
    const size_t marked = text.find("\b\n");
    // npos is the greatest size_t, so the minimum picks the position that was found, or npos when
    // neither was.
    const size_t first = std::min(blank, marked);
    // One past the match, so that the character ending the block's last line is counted with it.
    if (first != std::string::npos) block_end = first + 1;
    count_lines(text, block_end, f.block_lines, f.block_width);
    count_lines(text, text.size(), f.lines, f.width);
    const size_t mark = text.find(kBaselineMark);
    if (mark != std::string::npos) {
        long width = 0;
        // The mark counts as a line end itself: in "1\n-\b\n2\n" it stands at 3 and the baseline
        // is 2. The width is not needed.
        count_lines(text, mark + 1, f.baseline, width);
    } else {
        f.baseline = f.lines / 2;
    }
    return f;
}

MMMTheader* MSY_get_input(MMMTheader* prompt, bool textual) {
    MCLT_client* client = MCLT_client::act_client();
    if (!client || !client->alive()) return nullptr;
    // The number is kept rather than the pointer, since the client object may vanish while events
    // are handled.
    const long id = client->id();
    std::string text;
    if (MTR_is_cat(prompt, DOM_STRING)) {
        text = MSR_get_string(prompt);
    } else {
        MNST_ref message(MUT_get_message(textual ? kMsgTextinputPrompt : kMsgInputPrompt));
        text = MTR_get_string(message.get());
    }
    {
        // An answer still queued was given to an earlier question, one
        // that an interrupt ended: it must not answer this one.
        MCLT_mssg::kill_answers(client);
        MCLT_string_data data("_txt", text.c_str());
        if (!client->send_input_wanted(textual, &data)) return nullptr;
    }
    // The client is looked up again after every round of events: it may
    // have gone meanwhile.
    for (;;) {
        client = MCLT_client::get_client(id);
        if (!client || !client->alive()) return nullptr;
        MMMTheader* answer = nullptr;
        // The queue is looked at before each wait, so an answer that has already arrived is taken
        // without sleeping.
        const bool found = textual ? MCLT_mssg::handle_textinput(client, &answer)
                                   : MCLT_mssg::handle_input(client, &answer);
        if (found) return answer;
        // Waits for the front end (a socket kernel sleeps in select) instead
        // of polling it at full speed until the user answers.
        MCL_handle_events(true);
    }
}

MMMTheader* MSY_eval_input(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return eval_input(call, context, flags, exec, false);
}

MMMTheader* MSY_eval_textinput(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return eval_input(call, context, flags, exec, true);
}

MMMTheader* MSY_eval_print(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    const print_options o = read_options(args.get(), false);
    MNST_ref object(printed_object(args.get(), o));
    {
        // The block ends before the extra newline for NULL is written, so that newline goes out
        // under the caller's settings.
        print_settings settings;
        settings.apply(o);
        // Without a client that can typeset, the option is accepted but has no effect.
        if (o.typeset && client_with(MCL_CAN_TYPESETTING)) settings.switch_print_format("_con");
        MIO_out(object.get(), MIOV_ot_print, !o.nonl, false);
    }
    // The output skips the NULL object; print() still ends its empty line,
    // as strprint() does.
    if (MTR_is_cat(object.get(), DOM_NULL) && !o.nonl) MIO_printf(MIOV_ot_print, "\n");
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MSY_eval_strprint(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    const print_options o = read_options(args.get(), true);
    MNST_ref object(printed_object(args.get(), o));
    // The settings are back in place when render returns, so building the result does not run
    // under them.
    const std::string text = render(object.get(), o);
    return o.all ? strprint_all(text) : new_string(text);
}

MMMTheader* MSY_eval_getlasterror(MMMTheader* call, int32_t context, int32_t flags,
                                  MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_getlasterror);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    // The count is read before args is given up and checked afterwards, so the arguments are
    // already released when the error is raised.
    const size_t n = args.count();
    args.reset();
    if (n != 0) MEV_set_error(kErrArgCount, fn);
    // No recorded message gives the NULL object instead of a list.
    if (!MIOV_LAST_ERROR_MESSAGE || MIOV_LAST_ERROR_MESSAGE->count() == 0)
        return MMMcopy(ZELV_CAT_NULL);
    std::string text;
    {
        print_settings settings;
        settings.keep_column();
        // The same settings as NoNL gives in render: the message appears without quotes, on a
        // single run of text and without a final newline.
        MIOV_STRING_UNQUOTED = true;
        MIOV_PRETTY_PRINT = false;
        MIOV_ACT_LEN = 1;
        MCLT_string_stream stream;
        MIOV_OUTPUT = &stream;
        MIOV_LAST_ERROR_MESSAGE->print_left_aligned(MIOV_ot_print, false);
        // Copied out because the stream ends with this block.
        text = stream.text();
    }
    // Number and text are complete before the list is made; their references then move into it,
    // and the signature is computed once both sons are in place.
    MNST_ref code(new_int(MIOV_LAST_ERROR_NUMBER));
    MNST_ref message(new_string(text));
    MMMTheader* list = MTR_new_cat_stat_list(2);
    *MMMgetPtrAdr(list, 0) = code.release();
    *MMMgetPtrAdr(list, 1) = message.release();
    MSG_sig(list);
    return list;
}
