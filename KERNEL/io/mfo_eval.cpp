// The file built-ins: fopen, fclose, fname, fread, finput, ftextinput,
// write, fprint, protocol, flock and unlock.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/mbs_errcodes.h"
#include "base/mbs_idents.h"
#include "base/mbs_restore.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "io/mfo_internal.h"
#include "io/msv_save.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_out.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mpa_parser.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "store/mtr_names.h"

using namespace mfo;

namespace {

// --- small helpers ------------------------------------------------------------
size_t nargs(MMMTheader* args) { return MMMcounter(args) - 1; }
// Arguments count from 1, since nargs leaves son 0 out. The result is borrowed from args: callers
// here do not free it and use it while args is alive.
MMMTheader* arg(MMMTheader* args, size_t i) { return MTR_son(args, i); }

bool is_target(MMMTheader* x) { return MFO_is_target(x); }

// Hands a call whose argument at pos (an evaluated domain element) was put
// in place to the element's domain; 1036 when the domain has no method.
MMMTheader* to_domain(MMMTheader* args, size_t pos, MMMTheader* value, int32_t context,
                      int32_t flags, MMMTheader* exec, const char* name) {
    // The argument is replaced in a copy of the call, so the caller's expression keeps its own.
    // MSG_sig runs after the replacement because the signature has to fit the new contents.
    MNST_ref a(MMMcopy(args));
    MMMchange(a.addr());
    MMMreplace(MMMgetPtrAdr(a.get(), pos), value);
    MSG_sig(a.get());
    MMMTheader* result = nullptr;
    const int32_t p = static_cast<int32_t>(pos);
    if (MEV_domain_func(a.get(), context, flags, exec, p, 0, p, p, 0, &result)) return result;
    MEV_set_error(kErrNoSlot, name, name);
}

// --- output into a file ---------------------------------------------------------
// The output settings of a print into a file: the output stream, the
// format of the output type ("_txt"), pretty printing off, and on request
// the text width and unquoted strings; all put back at the end.
class PrintScope {
public:
    // The old settings are saved in the initializers, before anything is switched. The table write
    // comes before the two assignments at the end: if it raises an error, the destructor does not
    // run for the half-built object, and output and pretty printing must still be the old ones.
    PrintScope(MMMTheader* type, MCLT_bytestream* target)
        : type_(type),
          output_(MIOV_OUTPUT),
          pretty_(MIOV_PRETTY_PRINT),
          width_(MEVV_TEXTWIDTH),
          unquoted_(MIOV_STRING_UNQUOTED) {
        if (MIOV_act_formats && type) {
            format_ = MIO_active_format(type);
            MNST_ref txt(MTR_new_cat_string("_txt"));
            MTA_write_table(&MIOV_act_formats, type, 0, txt.get(), 0);
        }
        MIOV_OUTPUT = target;
        MIOV_PRETTY_PRINT = false;
    }
    // Puts back the width and the quoting too, although the constructor leaves them alone: fprint
    // sets both after building the scope and relies on this to undo them.
    ~PrintScope() {
        MIOV_OUTPUT = output_;
        MIOV_PRETTY_PRINT = pretty_;
        MEVV_TEXTWIDTH = width_;
        MIOV_STRING_UNQUOTED = unquoted_;
        // The table write can raise an error, and a destructor must not let one out, hence
        // MBS_quietly. If no format was set for the type before, NIL is written in its place.
        MBS_quietly([this] {
            if (MIOV_act_formats && type_)
                MTA_write_table(&MIOV_act_formats, type_, 0, format_ ? format_ : ZELV_CAT_NIL, 0);
        });
        MMMfree(format_);
    }
    PrintScope(const PrintScope&) = delete;
    PrintScope& operator=(const PrintScope&) = delete;

private:
    MMMTheader* type_;
    MCLT_bytestream* output_;
    bool pretty_;
    long width_;
    bool unquoted_;
    // Owned. Null when no format was active or there is no format table.
    MMMTheader* format_ = nullptr;
};

// The stream that receives text output for a file argument.
MCLT_bytestream* text_target(MFOT_file_arg& file) {
    // Standard output goes to the environment's own output stream if one is set. Any other file,
    // or standard output without such a stream, uses the stream held by the file argument.
    if (file.is_stdout() && ZELV_env.outStream) return ZELV_env.outStream;
    return file.stream();
}

// Whether the text printed into a file reached it: the stream is flushed,
// so that a failing write is told by the call that made it.
bool text_written(MFOT_file_arg& file) {
    // Standard output counts as written without a look at its stream, so write and fprint report
    // no failure for it here.
    return file.is_stdout() || MFO_stream_written(file.info()->stream);
}

// Opens the file named by a format option and the following argument
// (write and fprint). Returns the position of the argument after the name.
void open_named(MFOT_file_arg& file, MMMTheader* name, int32_t format, const char* fn) {
    const MSVT_write_name writer(MSVV_write_name, fn);
    // Opens the file directly under its name. write and fprint come here with Raw, while Bin and
    // Text go through open_staged.
    if (!file.open_write(MFO_name_text(name), MFO_WRITE, format))
        MEV_set_error(kErrWrite, fn, MSR_get_string(name));
}

// A named binary file is written beside its place and put there only once
// it is whole: a write that fails half-way leaves the old file as it was.
void open_staged(MFOT_file_arg& file, MMMTheader* name, int32_t format, const char* fn) {
    const MSVT_write_name writer(MSVV_write_name, fn);
    // The caller has to call file.commit() after its last successful flush; leaving by an error
    // before that keeps the new contents from taking the name.
    if (!file.open_write_staged(MFO_name_text(name), format))
        MEV_set_error(kErrWrite, fn, MSR_get_string(name));
}

// The output of write and fprint given by its first argument: 0 for the
// standard output, an open handle, or a file name (a binary file, staged).
// False when f is none of these.
bool open_output(MFOT_file_arg& file, MMMTheader* f, const char* fn) {
    // write(0, x) goes to standard output, write(3, x) to the file of handle 3, which must not be
    // open for reading, and write("a", x) to a staged binary file. With write(Text, "a", x) the
    // first argument is an identifier, so the answer is false and the caller goes on to test for a
    // format.
    if (is_int(f) && int_value(f) == 0) {
        file.standard_output();
    } else if (is_int(f)) {
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, fn);
        if (file.info()->mode == MFO_READ) MEV_set_error(kErrWrite, fn, file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        open_staged(file, f, MFO_BIN, fn);
    } else {
        return false;
    }
    return true;
}

// Writes one object to a binary file. An object that fails half-way is
// cut off again: the file stays readable, and what is written after it
// can be read back.
void write_object(_MFOT_finfo& info, MMMTheader* object) {
    // Only a stream on a real FILE can be cut back. For the others the position stays -1 and the
    // undo does nothing.
    FILE* f = info.stream.GetType() == MCL_KIND_FILE ? info.stream.file() : nullptr;
    const long at = f ? std::ftell(f) : -1;
    // Runs unless cut.done() is reached. The flush comes first, since bytes of the broken object
    // still in the buffer would otherwise land in the file after the cut. ftruncate does not move
    // the file position, so the seek is needed as well. Example: an object starts at 500 and fails
    // at 620; the file is flushed, cut to 500 and set to 500, where the next object begins.
    MBST_undo cut([&] {
        if (at < 0 || std::fflush(f) != 0) return;
        if (ftruncate(fileno(f), at) == 0) std::fseek(f, at, SEEK_SET);
    });
    MSV_write(&info.stream, object, false);
    cut.done();
}

// 0 means that x is no format option; callers use the result directly as a condition.
int32_t format_option(MMMTheader* x) {
    if (MFO_is_option(x, MSTR_Bin)) return MFO_BIN;
    if (MFO_is_option(x, MSTR_Text)) return MFO_TEXT;
    if (MFO_is_option(x, MSTR_Raw)) return MFO_RAW;
    return 0;
}

// --- finput and ftextinput ---------------------------------------------------
MMMTheader* read_item(_MFOT_finfo& info, bool text) {
    // Returns an owned object, or null when nothing more can be read. The test asks for exactly
    // MFO_BIN, so a format that still has the text bit goes to the parser.
    if (info.format == MFO_BIN) {
        MMMTheader* object = nullptr;
        return MSV_read(&info.stream, &object) ? object : nullptr;
    }
    if (text) return MPA_parse_ftextinput(&info.stream);
    MMMTheader* stmt = MPA_parse_finput(&info.parser, &info.stream);
    if (!stmt) {
        // A syntax error: its message is out; unwind with its code.
        if (MEVV_ERROR == 0) MEVV_ERROR = 2004;
        MEV_reraise();
    }
    // The parser answers a null object when there is no statement to give. It is turned into
    // nullptr here, so that input() has one test for the end in binary and text files.
    if (MTR_is_cat(stmt, DOM_NULL)) {
        MMMfree(stmt);
        return nullptr;
    }
    return stmt;
}

// The arguments arrive unevaluated and just the first is evaluated, so the others are still the
// identifiers to assign to. With no target the item itself is the result; otherwise each target
// gets one item and the last item is returned. Example: finput(f, a, b, c) on a file with two
// items sets a and b, leaves c alone and returns null.
MMMTheader* input(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec, bool text) {
    constexpr const char* kText = MTR_builtin_name(MTR_CODE_MFO_eval_ftextinput);
    constexpr const char* kStatements = MTR_builtin_name(MTR_CODE_MFO_eval_finput);
    const char* const fn = text ? kText : kStatements;
    MEVT_call args(call, context, flags, exec, MEVT_frame().held());
    // An answered frame already holds the result of the call. It is handed on before any argument
    // is looked at or any file is touched; the other built-ins here do the same.
    if (args.answered()) return args.release();
    if (nargs(args.get()) < 1) MEV_set_error(kErrArgCount, fn);
    MNST_ref first(MEV_eval(arg(args.get(), 1), MEV_CTX_ARG, 0));
    MMMTheader* f = first.get();
    MFOT_file_arg file;
    if (is_int(f)) {
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, fn);
        const _MFOT_finfo* info = file.info();
        // ftextinput also needs the text bit, so it refuses a handle on a binary file, which
        // finput accepts.
        if (info->mode != MFO_READ || (text && !(info->format & MFO_TEXT)))
            MEV_set_error(kErrRead, fn, file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        // For ftextinput the open is limited to text files, while finput takes either kind and
        // read_item later goes by the format found in info.
        if (!file.open_read(MFO_name_text(f), text ? MFO_TEXT : MFO_TEXT | MFO_BIN))
            MEV_set_error(kErrRead, fn, MSR_get_string(f));
    } else if (MTR_is_cat(f, CAT_DOM_ELEMENT)) {
        return to_domain(args.get(), 1, f, context, flags, exec, fn);
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }
    // An interrupt that cut the look at the first bytes short (a pipe
    // that waits for its writer) ends the read before it waits again.
    if (MPA_read_cut_short(file.stream())) MEV_interrupt();
    const size_t n = nargs(args.get());
    if (n == 1) {
        MMMTheader* item = read_item(*file.info(), text);
        return item ? item : MMMcopy(ZELV_CAT_NULL);
    }
    MNST_ref last;
    for (size_t i = 2; i <= n; ++i) {
        MMMTheader* x = arg(args.get(), i);
        // Each target is checked just before its item is read. A bad third argument therefore
        // raises the error after the earlier targets have got their values.
        if (!is_target(x)) MEV_set_error(kErrIllegalArg, fn);
        MNST_ref item(read_item(*file.info(), text));
        if (!item.get()) return MMMcopy(ZELV_CAT_NULL);
        MPE_write_val(x, item.get(), 0);
        // Ownership moves from item to last, which frees the item of the round before; after the
        // loop the final item is released to the caller.
        last.reset(item.release());
    }
    return last.release();
}

// TempFile = suffix: a temporary file whose name ends in suffix, a name
// part of at most MFO_MAX_TEMP_SUFFIX bytes. Given once.
bool temp_suffix(MMMTheader* x, std::string& suffix) {
    // Sons 1 and 2 of the equation are its left and right side. An answer of false makes fopen
    // raise an illegal argument, so it does not matter that suffix may already be filled then.
    if (!MTA_is_equation(x) || !MFO_is_option(*MMMgetPtrAdr(x, 1), MSTR_TempFile)) return false;
    MMMTheader* s = *MMMgetPtrAdr(x, 2);
    // A suffix that is not empty shows that one was given before, so a second TempFile equation is
    // refused. An empty string is refused below, which keeps this test reliable.
    if (!suffix.empty() || !MTR_is_cat(s, DOM_STRING)) return false;
    suffix = MSR_get_string(s);
    return !suffix.empty() && suffix.size() <= MFO_MAX_TEMP_SUFFIX &&
           suffix.find('/') == std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MFO_eval_fopen(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_fopen);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n < 1) MEV_set_error(kErrArgCount, fn);
    MMMTheader* name = nullptr;
    int32_t format = 0, mode = 0;
    bool temp = false;
    std::string suffix;
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* x = arg(args.get(), i);
        int32_t f = format_option(x);
        int32_t m = MFO_is_option(x, MSTR_Read)     ? MFO_READ
                    : MFO_is_option(x, MSTR_Write)  ? MFO_WRITE
                    : MFO_is_option(x, MSTR_Append) ? MFO_APPEND
                                                    : 0;
        // Name, format and mode are each taken once: when the slot is filled, a second one falls
        // through the chain to the error. fopen("a", Read, Write) fails at Write, because mode is
        // already set.
        if (MTR_is_cat(x, DOM_STRING) && !name) name = x;
        else if (f && !format) format = f;
        else if (m && !mode) mode = m;
        else if (MFO_is_option(x, MSTR_TempFile)) temp = true;
        else if (temp_suffix(x, suffix)) temp = true;
        else MEV_set_error(kErrIllegalArg, fn);
    }
    // Defaults depend on what was given. fopen("a") reads, with text or binary left open until the
    // file is looked at; fopen("a", Write) and fopen(TempFile) write binary; fopen("a", Append)
    // takes MFO_ANY. The mode has to be settled first, since the format is derived from it.
    if (!mode) mode = temp ? MFO_WRITE : MFO_READ;
    if (!format)
        format = mode == MFO_READ ? MFO_TEXT | MFO_BIN : mode == MFO_APPEND ? MFO_ANY : MFO_BIN;
    // A temporary file gets its name from the system side, so a given name is an error, and so is
    // any mode but Write. Without TempFile a name is required.
    if (temp ? (name || mode != MFO_WRITE) : !name) MEV_set_error(kErrIllegalArg, fn);

    _MFOT_finfo info;
    info.mode = mode;
    info.format = format;
    MMMTheader* resolved = nullptr;
    bool ok;
    if (mode == MFO_READ) ok = MFO_open_read(MFO_name_text(name), &resolved, info);
    else if (temp) ok = MFO_open_temp_write(&resolved, info, suffix.c_str());
    else ok = MFO_open_write(MFO_name_text(name), &resolved, info);
    // A file that cannot be opened is no error: the caller gets FAIL and can test for it. Wrong
    // arguments, in contrast, raise an error above.
    if (!ok) return MMMcopy(ZELV_CAT_FAILED);
    MNST_ref resolvedRef(resolved);
    return add_handle(info, resolved);
}

namespace {

// fclose and fname: one argument, a handle number; handle 0 answers none,
// another number that is no handle is an illegal argument.
MMMTheader* on_handle(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                      const char* fn, MMMTheader* none,
                      MMMTheader* (*body)(MMMTheader* h, const char* fn)) {
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    if (nargs(args.get()) != 1) MEV_set_error(kErrArgCount, fn);
    MMMTheader* h = arg(args.get(), 1);
    if (!is_int(h)) MEV_set_error(kErrIllegalArg, fn);
    // Handle 0 is answered before the table is asked: fclose(0) returns the null object and closes
    // nothing, fname(0) returns NIL.
    if (int_value(h) == 0) return MMMcopy(none);
    return body(h, fn);
}

// The order matters: a protocol on this file ends first, then the buffer is flushed while the
// stream is still open, and then the handle goes.
MMMTheader* close_handle_of(MMMTheader* h, const char* fn) {
    MMMTheader* name = nullptr;
    _MFOT_finfo* info = MFO_handle_info(h, &name);
    if (!info) MEV_set_error(kErrIllegalArg, fn);
    // The protocol ends with the file it runs on.
    if (mfo_prot_source.io_isopen() && info->stream == mfo_prot_source) end_protocol();
    // What stayed in the buffer and does not reach the file is lost (the
    // writing built-ins told their own failures).
    const bool written = info->mode == MFO_READ || info->stream.GetType() != MCL_KIND_FILE ||
                         info->stream.io_fflush() == 0;
    // The name is borrowed from the handle's entry, so its text is copied before close_handle
    // removes the entry; the error message below still needs it.
    const std::string shown = text_of(name);
    close_handle(h);
    // Raised after the close, so a failed flush does not leave the handle open behind the error.
    if (!written) MEV_set_error(kErrWrite, fn, shown.c_str());
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* name_of_handle(MMMTheader* h, const char* fn) {
    MMMTheader* name = nullptr;
    if (!MFO_handle_info(h, &name)) MEV_set_error(kErrIllegalArg, fn);
    return MTR_new_cat_string(text_of(name));
}

}  // namespace

MMMTheader* MFO_eval_fclose(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return on_handle(call, context, flags, exec, MTR_builtin_name(MTR_CODE_MFO_eval_fclose),
                     ZELV_CAT_NULL, close_handle_of);
}

MMMTheader* MFO_eval_fname(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return on_handle(call, context, flags, exec, MTR_builtin_name(MTR_CODE_MFO_eval_fname),
                     ZELV_CAT_NIL, name_of_handle);
}

MMMTheader* MFO_eval_fread(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_fread);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n < 1 || n > 3) MEV_set_error(kErrArgCount, fn);
    bool plain = false, quietRead = false;
    for (size_t i = 2; i <= n; ++i) {
        MMMTheader* x = arg(args.get(), i);
        // Options may come in either order after the file, and repeating one is harmless as it
        // sets the same flag again.
        if (MFO_is_option(x, MSTR_Quiet)) quietRead = true;
        else if (MFO_is_option(x, MSTR_Plain)) plain = true;
        else MEV_set_error(kErrIllegalArg, fn);
    }
    MMMTheader* f = arg(args.get(), 1);
    MFOT_file_arg file;
    if (is_int(f)) {
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, fn);
        if (file.info()->mode != MFO_READ) MEV_set_error(kErrRead, fn, file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        if (!file.open_read(MFO_name_text(f), MFO_TEXT | MFO_BIN))
            MEV_set_error(kErrRead, fn, MSR_get_string(f));
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }
    // Set as late as possible: read_file clears the flag at its end, but an argument error or a
    // failed open above would leave it on for the next read.
    if (quietRead) MFOV_QUIET = true;
    return read_file(file, plain, context);
}

MMMTheader* MFO_eval_finput(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return input(call, context, flags, exec, false);
}

MMMTheader* MFO_eval_ftextinput(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* exec) {
    return input(call, context, flags, exec, true);
}

// Saves identifiers so that reading the file back restores them. A binary file gets one assignment
// object for each target; text output gets statements printed in one go. Without targets,
// dump_idents writes in either format.
MMMTheader* MFO_eval_write(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_write);
    MEVT_call args(call, context, flags, exec, MEVT_frame().held());
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n < 1) MEV_set_error(kErrArgCount, fn);
    // The targets stay unevaluated, because an evaluated one would be its value and no longer an
    // identifier to assign to.
    MNST_ref first(MEV_eval(arg(args.get(), 1), MEV_CTX_ARG, 0));
    MMMTheader* f = first.get();
    MFOT_file_arg file;
    size_t from = 2;
    if (open_output(file, f, fn)) {
        // the values follow
    } else if (int32_t format = format_option(f)) {
        if (n < 2) MEV_set_error(kErrArgCount, fn);
        MNST_ref second(MEV_eval(arg(args.get(), 2), MEV_CTX_ARG, 0));
        if (MTR_is_cat(second.get(), DOM_STRING) && (format == MFO_BIN || format == MFO_TEXT)) {
            open_staged(file, second.get(), format, fn);
        } else if (MTR_is_cat(second.get(), DOM_STRING)) {
            open_named(file, second.get(), format, fn);
        } else if (MTR_is_cat(second.get(), CAT_DOM_ELEMENT)) {
            // The format was evaluated above but still stands unevaluated in args. It is put into
            // a copy of the call here, and to_domain then fills in argument 2, so the domain's
            // method sees both as values.
            MNST_ref withFirst(MMMcopy(args.get()));
            MMMchange(withFirst.addr());
            MMMreplace(MMMgetPtrAdr(withFirst.get(), 1), f);
            MSG_sig(withFirst.get());
            return to_domain(withFirst.get(), 2, second.get(), context, flags, exec, fn);
        } else {
            MEV_set_error(kErrIllegalArg, fn);
        }
        // Format and name take two places. In write(Text, "a", x) the count is 3 and x is at 3; in
        // write("a", x) from stays 2.
        from = 3;
    } else if (MTR_is_cat(f, CAT_DOM_ELEMENT)) {
        return to_domain(args.get(), 1, f, context, flags, exec, fn);
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }

    _MFOT_finfo* info = file.info();
    // Standard output takes the text branch below whatever its format says.
    if (info->format == MFO_BIN && !file.is_stdout()) {
        const MSVT_write_name named(file.name(), fn);
        if (from > n) ZELV_services.dump_idents(8, &info->stream);
        for (size_t i = from; i <= n; ++i) {
            MMMTheader* x = arg(args.get(), i);
            if (!is_target(x)) {
                info->stream.io_fflush();
                file.close();
                MEV_set_error(kErrIllegalArg, fn);
            }
            MNST_ref statement(MFO_assignment_of(x));
            write_object(*info, statement.get());
        }
        // A full disk may show up at the flush, not at the write, so the flush is tested first; if
        // it fails, commit is not called and the old file keeps its place.
        if (info->stream.io_fflush() != 0 || !file.commit())
            MEV_set_error(kErrWrite, fn, file.name());
        return MMMcopy(ZELV_CAT_NULL);
    }

    MCLT_bytestream* target = text_target(file);
    if (from > n) {
        ZELV_services.dump_idents(7, target);
        target->io_fflush();
        if (!text_written(file) || !file.commit()) MEV_set_error(kErrWrite, fn, file.name());
        return MMMcopy(ZELV_CAT_NULL);
    }
    // The statements are gathered before anything is printed, so the output settings are switched
    // once for all of them and the values are read under the normal settings.
    MIOT_collect collect;
    bool bad = false;
    for (size_t i = from; i <= n && !bad; ++i) {
        MMMTheader* x = arg(args.get(), i);
        if (!is_target(x)) {
            bad = true;
            break;
        }
        MNST_ref value(MPE_read_val_nowarn(x));
        if (value.get()) {
            // hold keeps the stored value from being evaluated again when the file is read. An
            // identifier with the value b + 1 is written as a := hold(b + 1): and gets back just
            // that expression.
            MNST_ref held(MTR_new_cat_expr(ID_hold, 1, value.get()));
            collect.add(x);
            collect.add(" := ");
            collect.add(held.get());
            collect.add(":\n");
        } else {
            collect.add("delete ");
            collect.add(x);
            collect.add(":\n");
        }
    }
    // Nothing is collected when the first target is bad; the print is skipped then, and the error
    // follows after the commit.
    if (collect.count() > 0) {
        PrintScope scope(MIOV_ot_other, target);
        collect.print(MIOV_ot_other, false);
    }
    target->io_fflush();
    // What came before a bad argument stays written; a failure while
    // printing leaves the file as it was.
    const bool committed = text_written(file) && file.commit();
    // The bad argument is reported ahead of a failed write when both happen.
    if (bad) MEV_set_error(kErrIllegalArg, fn);
    if (!committed) MEV_set_error(kErrWrite, fn, file.name());
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MFO_eval_fprint(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_fprint);
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n < 1) MEV_set_error(kErrArgCount, fn);
    bool unquoted = false, nonl = false;
    size_t i = 1;
    // Options count just before the file argument; the first argument that is neither Unquoted nor
    // NoNL ends the loop and is taken as the file. NoNL switches quoting off as well.
    for (; i <= n; ++i) {
        MMMTheader* x = arg(args.get(), i);
        if (MFO_is_option(x, MSTR_Unquoted)) unquoted = true;
        else if (MFO_is_option(x, MSTR_NoNL)) unquoted = nonl = true;
        else break;
    }
    if (i > n) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* f = arg(args.get(), i);
    MFOT_file_arg file;
    if (open_output(file, f, fn)) {
        // the values follow
    } else if (int32_t format = format_option(f)) {
        if (i + 1 > n) MEV_set_error(kErrArgCount, fn);
        // Moves i on to the name, so that the step after this chain reaches the first value in
        // each of the cases.
        MMMTheader* name = arg(args.get(), ++i);
        if (!MTR_is_cat(name, DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
        if (format == MFO_RAW) open_named(file, name, format, fn);
        else open_staged(file, name, format, fn);
    } else if (MTR_is_cat(f, CAT_DOM_ELEMENT)) {
        // The arguments are already evaluated here, so the call goes to the domain as it is,
        // without the replacement that to_domain makes for write.
        const int32_t p = static_cast<int32_t>(i);
        MMMTheader* result = nullptr;
        if (MEV_domain_func(args.get(), context, flags, exec, p, 0, p, p, 0, &result))
            return result;
        MEV_set_error(kErrNoSlot, fn, fn);
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }
    ++i;
    // With no values the file is still committed, so a named file comes into being empty or
    // replaces the old one with nothing.
    if (i > n) {
        if (!file.commit()) MEV_set_error(kErrWrite, fn, file.name());
        return MMMcopy(ZELV_CAT_NULL);
    }

    _MFOT_finfo* info = file.info();
    if (info->format == MFO_BIN && !file.is_stdout()) {
        const MSVT_write_name named(file.name(), fn);
        // The values are saved as plain objects without an assignment around them, so finput gives
        // back the values themselves.
        for (; i <= n; ++i) write_object(*info, arg(args.get(), i));
        if (info->stream.io_fflush() != 0 || !file.commit())
            MEV_set_error(kErrWrite, fn, file.name());
        return MMMcopy(ZELV_CAT_NULL);
    }
    MIOT_collect collect;
    for (; i <= n; ++i) {
        collect.add(arg(args.get(), i));
        // Each value is followed by a colon, which makes it a statement that finput can read: the
        // values 1 and 2 give 1:2: as the line. With Unquoted the values follow each other with
        // nothing between.
        if (!unquoted) collect.add(":");
    }
    MCLT_bytestream* target = text_target(file);
    {
        PrintScope scope(MIOV_ot_print, target);
        // The widest setting keeps long values from being broken into lines. PrintScope puts back
        // this and the quoting below.
        MEVV_TEXTWIDTH = INT32_MAX;
        MIOV_STRING_UNQUOTED = unquoted;
        // The next output starts a line of its own, also after a failure.
        MBST_undo new_line([] { MIOV_ACT_LEN = 1; });
        collect.print(MIOV_ot_print, !nonl);
    }
    // A named file takes the place of the old one only once all is printed.
    if (!text_written(file) || !file.commit()) MEV_set_error(kErrWrite, fn, file.name());
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MFO_eval_protocol(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_protocol);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n > 2) MEV_set_error(kErrArgCount, fn);
    tell_protocol_failure();
    if (n == 0) {
        end_protocol();
        return MMMcopy(ZELV_CAT_NULL);
    }
    bool in = true, out = true;
    if (n == 2) {
        MMMTheader* o = arg(args.get(), 2);
        if (MFO_is_option(o, MSTR_InputOnly)) out = false;
        else if (MFO_is_option(o, MSTR_OutputOnly)) in = false;
        else MEV_set_error(kErrIllegalArg, fn);
    }
    MMMTheader* f = arg(args.get(), 1);
    // stream is what the protocol writes to. source remembers the handle's own stream, which
    // fclose compares with to end the protocol together with the handle; for a named file it stays
    // as constructed.
    MCLT_iostream stream(nullptr);
    MCLT_iostream source;
    std::string shown;
    if (is_int(f)) {
        MMMTheader* name = nullptr;
        _MFOT_finfo* info = MFO_handle_info(f, &name);
        if (!info) MEV_set_error(kErrIllegalArg, fn);
        FILE* file = info->stream.GetType() == MCL_KIND_FILE ? info->stream.file() : nullptr;
        // The handle must be a text file open for writing and stand on a real FILE, because the
        // descriptor is duplicated below.
        if (!(info->format & MFO_TEXT) || info->mode == MFO_READ || !file)
            MEV_set_error(kErrWrite, fn, text_of(name));
        // A descriptor of its own: the protocol and the handle never close
        // each other's file.
        std::fflush(file);
        // Both descriptors share one file position, but each FILE has a buffer of its own. The
        // flush above puts what the handle has written so far ahead of the first protocol text.
        const int fd = dup(fileno(file));
        FILE* own = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!own) {
            // When fdopen fails, the duplicate belongs to no FILE yet and would stay open; after a
            // failed dup there is nothing to close.
            if (fd >= 0) ::close(fd);
            MEV_set_error(kErrWrite, fn, text_of(name));
        }
        stream = MCLT_iostream(own);
        source = info->stream;
        shown = text_of(name);
    } else if (MTR_is_cat(f, DOM_STRING)) {
        _MFOT_finfo info;
        info.mode = MFO_WRITE;
        info.format = MFO_TEXT;
        MMMTheader* resolved = nullptr;
        if (!MFO_open_write(MFO_name_text(f), &resolved, info))
            MEV_set_error(kErrWrite, fn, MSR_get_string(f));
        MMMfree(resolved);
        stream = info.stream;
        shown = MSR_get_string(f);
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }
    // The running protocol ends once the new stream is open, so a wrong argument or a file that
    // cannot be opened leaves it running.
    end_protocol();
    MFOV_PROT_IN = in;
    MFOV_PROT_OUT = out;
    start_protocol(stream, source, shown.c_str());
    return MMMcopy(ZELV_CAT_NULL);
}

namespace {

MMMTheader* lock(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec, bool unlock) {
    // unlock is the release half of flock and reports its errors as flock.
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_flock);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    // unlock takes just the handle, flock also the option Block.
    if (n < 1 || n > (unlock ? 1u : 2u)) MEV_set_error(kErrArgCount, fn);
    MMMTheader* h = arg(args.get(), 1);
    if (!is_int(h)) MEV_set_error(kErrPositive, fn);
    bool block = false;
    if (n == 2) {
        if (!MFO_is_option(arg(args.get(), 2), MSTR_Block)) MEV_set_error(kErrBadOption, fn);
        block = true;
    }
    FILE* file = MFO_get_stream(h);
    if (!file) MEV_set_error(kErrIllegalArg, fn);
    // Start 0 and length 0 cover the whole file, including what is appended later. POSIX ties such
    // locks to the process: closing any descriptor of the file, also a duplicate made for the
    // protocol, drops them.
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = unlock ? F_UNLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    // With Block the call waits until the lock is free; without it a lock held by another process
    // gives FALSE at once. FALSE stands for other failures too, such as a write lock on a file
    // opened for reading.
    const bool granted = fcntl(fileno(file), block ? F_SETLKW : F_SETLK, &fl) == 0;
    return MMMcopy(granted ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}

}  // namespace

MMMTheader* MFO_eval_flock(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return lock(call, context, flags, exec, false);
}

MMMTheader* MFO_eval_unlock(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return lock(call, context, flags, exec, true);
}
