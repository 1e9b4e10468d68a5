#include "io/mfo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "io/mfo_tar.h"
#include "io/mio_char.h"
#include "io/mio_dispatch.h"
#include "io/mio_out.h"
#include "lang/mev_eval.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"

// The save format, when its module is there; until then its operations
// answer 1035.
#if __has_include("io/msv_save.h")
#include "io/msv_save.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"
#include "lang/mev_frame.h"
#define MFO_SAVE_FORMAT 1
#else
#define MFO_SAVE_FORMAT 0
#endif

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------
MMMTheader* MFOV_FILE_TABLE = nullptr;
MMMTheader* MFOV_LAST_HANDLE = nullptr;
MMMTheader* MFOV_SAVE_DESCR = nullptr;
MCLT_iostream MFOV_PROT_FILE(nullptr);
bool MFOV_PROT_IN = false;
bool MFOV_PROT_OUT = false;
bool MFOV_QUIET = false;
int32_t MFOV_FREAD_COUNT = 0;

MMMTheader* MSTR_Bin = nullptr;
MMMTheader* MSTR_Text = nullptr;
MMMTheader* MSTR_Raw = nullptr;
MMMTheader* MSTR_Write = nullptr;
MMMTheader* MSTR_Append = nullptr;
MMMTheader* MSTR_Read = nullptr;
MMMTheader* MSTR_Unquoted = nullptr;
MMMTheader* MSTR_NoNL = nullptr;
MMMTheader* MSTR_Quiet = nullptr;
MMMTheader* MSTR_InputOnly = nullptr;
MMMTheader* MSTR_OutputOnly = nullptr;
MMMTheader* MSTR_Plain = nullptr;
MMMTheader* MSTR_TempFile = nullptr;
MMMTheader* MSTR_BigEndian = nullptr;
MMMTheader* MSTR_LittleEndian = nullptr;
MMMTheader* MSTR_Byte = nullptr;
MMMTheader* MSTR_SignedByte = nullptr;
MMMTheader* MSTR_Short = nullptr;
MMMTheader* MSTR_SignedShort = nullptr;
MMMTheader* MSTR_Word = nullptr;
MMMTheader* MSTR_SignedWord = nullptr;
MMMTheader* MSTR_Float = nullptr;
MMMTheader* MSTR_Double = nullptr;
MMMTheader* MSTR_Block = nullptr;

namespace {

const char* const kExternalName = "External C file";
constexpr char kTempTemplate[] = "/tmp/kalix.XXXXXX";

struct OptionName {
    MMMTheader** variable;
    const char* name;
};
const OptionName kOptions[] = {
    {&MSTR_Bin, "Bin"},           {&MSTR_Text, "Text"},
    {&MSTR_Raw, "Raw"},           {&MSTR_Write, "Write"},
    {&MSTR_Append, "Append"},     {&MSTR_Read, "Read"},
    {&MSTR_Unquoted, "Unquoted"}, {&MSTR_NoNL, "NoNL"},
    {&MSTR_Quiet, "Quiet"},       {&MSTR_InputOnly, "InputOnly"},
    {&MSTR_OutputOnly, "OutputOnly"}, {&MSTR_Plain, "Plain"},
    {&MSTR_TempFile, "TempFile"}, {&MSTR_BigEndian, "BigEndian"},
    {&MSTR_LittleEndian, "LittleEndian"}, {&MSTR_Byte, "Byte"},
    {&MSTR_SignedByte, "SignedByte"}, {&MSTR_Short, "Short"},
    {&MSTR_SignedShort, "SignedShort"}, {&MSTR_Word, "Word"},
    {&MSTR_SignedWord, "SignedWord"}, {&MSTR_Float, "Float"},
    {&MSTR_Double, "Double"},     {&MSTR_Block, "Block"},
};

// The stream the protocol was started on when it runs on a handle's file
// (compared with the handles' streams); the protocol itself writes through
// a descriptor of its own.
MCLT_iostream mfo_prot_source;

// Watermarks saved by the file reads in progress.
std::vector<MMMTheader*> mfo_read_marks;

// The temporary files made for fopen(TempFile): they last as long as the
// kernel.
std::vector<std::string> mfo_temp_files;

void remove_temp_files() {
    for (const std::string& path : mfo_temp_files) ::unlink(path.c_str());
    mfo_temp_files.clear();
}

void keep_temp_file(const char* path) {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        std::atexit(remove_temp_files);
    }
    mfo_temp_files.emplace_back(path);
}

// --- save-format defaults -------------------------------------------------
#if !MFO_SAVE_FORMAT
MMMTheader* no_save_open(MCLT_bytestream*, long) { MEV_set_error(kErrNotImplemented, "MSV_open"); }
void no_save_close(MCLT_bytestream*) { MEV_set_error(kErrNotImplemented, "MSV_close"); }
bool no_save_read(MCLT_bytestream*, MMMTheader**) {
    MEV_set_error(kErrNotImplemented, "MSV_read");
}
void no_save_write(MCLT_bytestream*, MMMTheader*, bool) {
    MEV_set_error(kErrNotImplemented, "MSV_write");
}
#endif
void no_dump_idents(int32_t, MCLT_bytestream*) {
    MEV_set_error(kErrNotImplemented, "MSY_dump_idents");
}
bool not_signed(const char*) { return false; }

// --- small helpers ------------------------------------------------------------
size_t nargs(MMMTheader* args) { return MMMcounter(args) - 1; }
MMMTheader* arg(MMMTheader* args, size_t i) { return MTR_son(args, i); }

bool is_int(MMMTheader* x) { return MTR_is_cat(x, DOM_INT); }
int32_t int_value(MMMTheader* x) { return ZELV_services.int_value(x); }
MMMTheader* new_int(int32_t v) { return ZELV_services.new_int(v); }

bool is_target(MMMTheader* x) { return MFO_is_target(x); }

const char* text_of(MMMTheader* s) { return MTR_is_cat(s, DOM_STRING) ? MSR_get_string(s) : ""; }

bool signed_lib_only() { return MEVV_pref.signedLibOnly || ZELV_env.optSignedLib; }

// Hands a call whose argument at pos (an evaluated domain element) was put
// in place to the element's domain; 1036 when the domain has no method.
MMMTheader* to_domain(MMMTheader* args, size_t pos, MMMTheader* value, int32_t context,
                      int32_t flags, MMMTheader* exec, const char* name) {
    MNST_ref a(MMMcopy(args));
    MMMchange(a.addr());
    MMMreplace(MMMgetPtrAdr(a.get(), pos), value);
    MSG_sig(a.get());
    MMMTheader* result = nullptr;
    const int32_t p = static_cast<int32_t>(pos);
    if (MEV_domain_func(a.get(), context, flags, exec, p, 0, p, p, 0, &result)) return result;
    MEV_set_error(kErrNoSlot, name, name);
}

// --- records --------------------------------------------------------------
_MFOT_finfo* record_info(MMMTheader* record) {
    return reinterpret_cast<_MFOT_finfo*>(record->getMem());
}

MMMTheader* new_record(const _MFOT_finfo& info, MMMTheader* name) {
    MMMTheader* c = MMMcalloc(MMM_RECORD, sizeof(_MFOT_finfo), 1);
    new (c->getMem()) _MFOT_finfo(info);
    *MMMgetPtrAdr(c, 0) = MMMcopy(name);
    MSG_sig(c);
    return c;
}

// Releases a reference to a record; the last one ends the record's data.
void release_record(MMMTheader* record) {
    if (!record) return;
    if (record->getRef() == 1) record_info(record)->~_MFOT_finfo();
    MMMfree(record);
}

// The record of a handle number (a new reference), or null.
MMMTheader* find_record(MMMTheader* number) {
    if (!MFOV_FILE_TABLE || !is_int(number)) return nullptr;
    MMMTheader* record = nullptr;
    return MAM_in(MFOV_FILE_TABLE, number, &record) ? record : nullptr;
}

// Enters a record under the next handle number; the number (new reference).
MMMTheader* add_handle(const _MFOT_finfo& info, MMMTheader* name) {
    MNST_ref number(new_int(int_value(MFOV_LAST_HANDLE) + 1));
    MMMreplace(&MFOV_LAST_HANDLE, number.get());
    MMMTheader* record = new_record(info, name);
    MAM_insert(&MFOV_FILE_TABLE, number.get(), record);
    release_record(record);
    return number.release();
}

// Closes a handle and removes it from the table.
void close_handle(MMMTheader* number) {
    MMMTheader* record = find_record(number);
    if (!record) return;
    struct Drop {
        MMMTheader* number;
        MMMTheader* record;
        ~Drop() {
            try {
                MAM_delete(&MFOV_FILE_TABLE, number);
            } catch (...) {
            }
            release_record(record);
        }
    } drop{number, record};
    MFO_close_info(*record_info(record));
}

// --- file kinds --------------------------------------------------------------
// The kind of an open file by its first four bytes; the position is left
// behind them for the binary kinds, at the start otherwise.
int32_t detect_kind(MCLT_iostream& s) {
    unsigned char b[4] = {0, 0, 0, 0};
    const size_t n = s.io_fread(b, 1, 4);
    if (n == 4 && b[0] == 3 && b[1] == 1 && b[2] == 1 && b[3] == 1) return MFO_BIN;
    if (n == 4 && b[0] == 3 && b[1] == 2 && b[2] == 2 && b[3] == 1) return MFO_BIN2;
    s.io_rewind();
    return MFO_KIND_PLAIN;
}

// Opens path for writing into the record (or takes the already opened
// file): the append rules, the file-kind header and the save-format
// writer.
bool open_write_file(const char* path, _MFOT_finfo& record, FILE* opened = nullptr) {
    int32_t format = record.format;
    bool header = format == MFO_BIN || format == MFO_BIN2 || format == MFO_ANY;
    bool appending = false;
    if (record.mode == MFO_APPEND && !opened) {
        MCLT_iostream probe;
        if (probe.io_fopen(path, "r")) {
            const int32_t kind = detect_kind(probe);
            probe.io_fclose();
            if (format == MFO_ANY) {
                format = kind;
            } else {
                format &= kind;
                if (!format) return false;
            }
            header = false;
            appending = true;
        } else if (format == MFO_ANY) {
            format = MFO_BIN;
        }
    }
    if (format == MFO_ANY) format = MFO_BIN;
    MCLT_iostream s(opened);
    if (!opened && !s.io_fopen(path, record.mode == MFO_APPEND ? "a" : "w")) return false;
    if (header) {
        const unsigned char v = format == MFO_BIN ? 1 : 2;
        const unsigned char bytes[4] = {3, v, v, 1};
        if (s.io_fwrite(bytes, 1, 4) != 4) {
            s.io_fclose();
            return false;
        }
    }
    record.stream = s;
    record.format = format;
    record.saveOpen = false;
    if (format == MFO_BIN) {
        try {
            MFOV_services.save_open(&record.stream, appending ? 3 : 2);
        } catch (...) {
            record.stream.io_fclose();
            throw;
        }
        record.saveOpen = true;
    }
    return true;
}

// --- protocol -----------------------------------------------------------------
bool protocol_active() { return MFOV_PROT_OUT && MFOV_PROT_FILE.io_isopen(); }

void protocol_write(const char* text, size_t n) {
    if (!MFOV_PROT_FILE.io_isopen() || !text) return;
    MFOV_PROT_FILE.io_fwrite(text, 1, n);
    MFOV_PROT_FILE.io_fflush();
}

void protocol_input(const char* text) {
    if (!MFOV_PROT_IN || !MFOV_PROT_FILE.io_isopen() || !text) return;
    MFOV_PROT_FILE.io_fputs(text);
    MFOV_PROT_FILE.io_fflush();
}

void end_protocol() {
    if (MFOV_PROT_FILE.io_isopen()) {
        if (MFOV_PROT_IN) MFOV_PROT_FILE.io_fflush();
        MFOV_PROT_FILE.io_fclose();
    }
    MFOV_PROT_FILE = MCLT_iostream(nullptr);
    mfo_prot_source = MCLT_iostream();
}

bool quiet() { return MFOV_QUIET; }

void exit_reset() { MFO_reset(false); }

// --- reading whole files -----------------------------------------------------
// Reads and executes the objects of a binary file; the last result or null.
// A failure closes the files opened meanwhile, as a text file's does.
MMMTheader* exec_binary(MCLT_bytestream* stream) {
    MFO_enter_file_read(false);
    MNST_ref last;
    try {
        MMMTheader* object = nullptr;
        while (MFOV_services.save_read(stream, &object)) {
            MNST_ref o(object);
            object = nullptr;
            last.reset(MEV_execute(o.get()));
        }
    } catch (...) {
        MFO_leave_file_read(false, true);
        throw;
    }
    MFO_leave_file_read(false, false);
    return last.release();
}

// The body of fread and MFO_read on an opened file. With context >= 0 a
// missing result is checked against the calling context and NULL returned.
MMMTheader* read_file(MFOT_file_arg& file, bool plain, int32_t context) {
    ZELT_env& env = ZELV_env;
    const char* oldName = env.get_READ_FILENAME();
    env.set_READ_FILENAME(file.name());
    if (plain && signed_lib_only() && !MFOV_services.file_is_signed(file.name())) {
        env.set_READ_FILENAME(oldName);
        MEV_set_error(kErrSecure, "fread");
    }
    const bool oldBlock = env.blockUserInterrupts;
    if (plain) {
        ++MFOV_FREAD_COUNT;
        env.setBlockUserInterrupts(true);
    }
    const long oldDebug = env.getDebugMode();
    if (MFOV_QUIET) env.setDebugNotInteractive();

    struct Restore {
        ZELT_env& env;
        const char* name;
        long debug;
        bool plain;
        bool block;
        MFOT_file_arg& file;
        bool failed = true;
        ~Restore() {
            if (!failed) return;
            env.set_READ_FILENAME(name);
            env.setDebugMode(debug);
            try {
                file.close();
            } catch (...) {
            }
            MFOV_QUIET = false;
            if (plain && MFOV_FREAD_COUNT > 0) --MFOV_FREAD_COUNT;
            env.setBlockUserInterrupts(block);
        }
    } restore{env, oldName, oldDebug, plain, oldBlock, file};

    _MFOT_finfo* info = file.info();
    MNST_ref result;
    if (info->format == MFO_BIN) {
        result.reset(exec_binary(&info->stream));
    } else {
        info->stream.io_rewind();
        result.reset(MPA_exec_read(&info->stream, file.name(), plain, file.opened_here()));
    }
    restore.failed = false;

    env.set_READ_FILENAME(oldName);
    env.setDebugMode(oldDebug);
    file.close();
    MFOV_QUIET = false;
    if (plain && MFOV_FREAD_COUNT > 0) --MFOV_FREAD_COUNT;
    if (MFOV_FREAD_COUNT == 0) {
        env.setBlockUserInterrupts(false);
        if (env.userInterrupt) {
            env.setUserInterrupt(false);
            if (oldDebug & ZEL_DEBUG_INTERACTIVE) ZELV_services.debugger_step();
            MEV_set_error(kErrInterrupt, "");
        }
    }
    if (result.get() || context < 0) return result.release();
    MEV_legal_check(context, MEV_COL_CAT + DOM_NULL);
    return MMMcopy(ZELV_CAT_NULL);
}

// --- output into a file ---------------------------------------------------------
// The output settings of a print into a file: the output stream, the
// format of the output type ("_txt"), pretty printing off, and on request
// the text width and unquoted strings; all put back at the end.
class PrintScope {
public:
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
    ~PrintScope() {
        MIOV_OUTPUT = output_;
        MIOV_PRETTY_PRINT = pretty_;
        MEVV_TEXTWIDTH = width_;
        MIOV_STRING_UNQUOTED = unquoted_;
        try {
            if (MIOV_act_formats && type_)
                MTA_write_table(&MIOV_act_formats, type_, 0, format_ ? format_ : ZELV_CAT_NIL, 0);
        } catch (...) {
        }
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
    MMMTheader* format_ = nullptr;
};

// The stream that receives text output for a file argument.
MCLT_bytestream* text_target(MFOT_file_arg& file) {
    if (file.is_stdout() && ZELV_env.outStream) return ZELV_env.outStream;
    return file.stream();
}

// Opens the file named by a format option and the following argument
// (write and fprint). Returns the position of the argument after the name.
void open_named(MFOT_file_arg& file, MMMTheader* name, int32_t format, const char* fn) {
    if (!file.open_write(MSR_get_string(name), MFO_WRITE, format))
        MEV_set_error(kErrWrite, fn, MSR_get_string(name));
}

// A named binary file is written beside its place and put there only once
// it is whole: a write that fails half-way leaves the old file as it was.
void open_staged(MFOT_file_arg& file, MMMTheader* name, int32_t format) {
    if (!file.open_write_staged(MSR_get_string(name), format))
        MEV_set_error(kErrWrite, "write", MSR_get_string(name));
}

int32_t format_option(MMMTheader* x) {
    if (MFO_is_option(x, MSTR_Bin)) return MFO_BIN;
    if (MFO_is_option(x, MSTR_Text)) return MFO_TEXT;
    if (MFO_is_option(x, MSTR_Raw)) return MFO_RAW;
    return 0;
}

// --- finput and ftextinput ---------------------------------------------------
MMMTheader* read_item(_MFOT_finfo& info, bool text) {
    if (info.format == MFO_BIN) {
        MMMTheader* object = nullptr;
        return MFOV_services.save_read(&info.stream, &object) ? object : nullptr;
    }
    if (text) return MPA_parse_ftextinput(&info.stream);
    MMMTheader* stmt = MPA_parse_finput(&info.parser, &info.stream);
    if (!stmt) {
        // A syntax error: its message is out; unwind with its code.
        if (MEVV_ERROR == 0) MEVV_ERROR = 2004;
        MEV_reraise();
    }
    if (MTR_is_cat(stmt, DOM_NULL)) {
        MMMfree(stmt);
        return nullptr;
    }
    return stmt;
}

MMMTheader* input(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                  bool text) {
    const char* fn = text ? "ftextinput" : "finput";
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().held())) return a;
    MNST_ref args(a);
    if (nargs(args.get()) < 1) MEV_set_error(kErrArgCount, fn);
    MNST_ref first(MEV_eval(arg(args.get(), 1), MEV_CTX_ARG, 0));
    MMMTheader* f = first.get();
    MFOT_file_arg file;
    if (is_int(f)) {
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, fn);
        const _MFOT_finfo* info = file.info();
        if (info->mode != MFO_READ || (text && !(info->format & MFO_TEXT)))
            MEV_set_error(kErrRead, fn, file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        if (!file.open_read(MSR_get_string(f), text ? MFO_TEXT : MFO_TEXT | MFO_BIN))
            MEV_set_error(kErrRead, fn, MSR_get_string(f));
    } else if (MTR_is_cat(f, CAT_DOM_ELEMENT)) {
        return to_domain(args.get(), 1, f, context, flags, exec, fn);
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }
    const size_t n = nargs(args.get());
    if (n == 1) {
        MMMTheader* item = read_item(*file.info(), text);
        return item ? item : MMMcopy(ZELV_CAT_NULL);
    }
    MNST_ref last;
    for (size_t i = 2; i <= n; ++i) {
        MMMTheader* x = arg(args.get(), i);
        if (!is_target(x)) MEV_set_error(kErrIllegalArg, fn);
        MNST_ref item(read_item(*file.info(), text));
        if (!item.get()) return MMMcopy(ZELV_CAT_NULL);
        MPE_write_val(x, item.get(), 0);
        last.reset(item.release());
    }
    return last.release();
}

}  // namespace

#if MFO_SAVE_FORMAT
const MFOT_services MFOV_default_services = {MSV_open,  MSV_close,      MSV_read,
                                             MSV_write, no_dump_idents, not_signed};
#else
const MFOT_services MFOV_default_services = {no_save_open,  no_save_close,  no_save_read,
                                             no_save_write, no_dump_idents, not_signed};
#endif
MFOT_services MFOV_services = MFOV_default_services;

bool MFO_is_target(MMMTheader* x) { return MNS_is_ident(x) || MTR_is_cat(x, DOM_VAR); }

MMMTheader* MFO_assignment_of(MMMTheader* x) {
    MNST_ref value(MPE_read_val_nowarn(x));
    if (!value.get()) return MTR_new_cat_expr(ID_sysdelete, 1, x);
    MNST_ref held(MTR_new_cat_expr(ID_hold, 1, value.get()));
    return MTR_new_cat_expr(ID_sysassign, 2, x, held.get());
}

bool MFO_is_option(MMMTheader* x, MMMTheader* opt) {
    if (!x || !opt || !MNS_is_ident(x)) return false;
    return x == opt || std::strcmp(MNS_ident_text(x), MNS_ident_text(opt)) == 0;
}

// ---------------------------------------------------------------------------
// Records and file arguments
// ---------------------------------------------------------------------------
void MFO_close_info(_MFOT_finfo& info) {
    struct Rest {
        _MFOT_finfo& info;
        ~Rest() {
            info.stream.io_fclose();
            if (info.parser) MPA_delete_finput_parser(&info.parser);
        }
    } rest{info};
    if (info.saveOpen) {
        info.saveOpen = false;
        MFOV_services.save_close(&info.stream);
    }
}

_MFOT_finfo* MFO_handle_info(MMMTheader* handle, MMMTheader** name) {
    MMMTheader* record = find_record(handle);
    if (!record) return nullptr;
    // The table keeps the record alive while the handle is open.
    _MFOT_finfo* info = record_info(record);
    if (name) *name = MTR_son(record, 0);
    MMMfree(record);
    return info;
}

MFOT_file_arg::MFOT_file_arg() = default;

MFOT_file_arg::~MFOT_file_arg() {
    try {
        close();
    } catch (...) {
    }
    MMMfree(name_);
    release_record(record_);
}

bool MFOT_file_arg::handle(MMMTheader* number) {
    MMMTheader* record = find_record(number);
    if (!record) return false;
    record_ = record;
    info_ = record_info(record);
    name_ = MMMcopy(MTR_son(record, 0));
    return true;
}

bool MFOT_file_arg::open_read(const char* name, int32_t mask) {
    local_ = _MFOT_finfo();
    local_.mode = MFO_READ;
    local_.format = mask;
    MMMTheader* resolved = nullptr;
    if (!MFO_open_read(name, &resolved, local_)) return false;
    name_ = resolved;
    info_ = &local_;
    own_ = true;
    return true;
}

bool MFOT_file_arg::open_write(const char* name, int32_t mode, int32_t format) {
    local_ = _MFOT_finfo();
    local_.mode = mode;
    local_.format = format;
    MMMTheader* resolved = nullptr;
    if (!MFO_open_write(name, &resolved, local_)) return false;
    name_ = resolved;
    info_ = &local_;
    own_ = true;
    return true;
}

void MFOT_file_arg::standard_output() {
    local_ = _MFOT_finfo();
    local_.stream = MCLT_iostream(stdout);
    local_.mode = MFO_WRITE;
    local_.format = MFO_TEXT;
    name_ = MTR_new_cat_string("stdout");
    info_ = &local_;
    stdout_ = true;
}

const char* MFOT_file_arg::name() const { return name_ ? text_of(name_) : ""; }

void MFOT_file_arg::close() {
    if (own_) {
        own_ = false;
        MFO_close_info(local_);
    }
    if (!staged_.empty()) {
        ::unlink(staged_.c_str());
        staged_.clear();
    }
}

bool MFOT_file_arg::open_write_staged(const char* name, int32_t format) {
    if (!name) return false;
    std::string path = name;
    MMMTheader* writePath = ZELV_env.writePathValue;
    if (writePath && name[0] != '/') {
        if (!MTR_is_cat(writePath, DOM_STRING)) return false;
        MFO_create_file_name(path, MSR_get_string(writePath), name);
    }
    if (path.size() + 7 > MFO_MAX_NAME || !MUT_isSecureFileAccess(path.c_str(), "w")) return false;
    // The new file takes the mode the named one has, or would get.
    struct stat old;
    mode_t mode = 0;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    fchmod(fd, mode);
    FILE* f = fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    local_ = _MFOT_finfo();
    local_.mode = MFO_WRITE;
    local_.format = format;
    staged_ = temp;
    bool ok = false;
    try {
        ok = open_write_file(temp.c_str(), local_, f);
    } catch (...) {
        ::unlink(temp.c_str());
        staged_.clear();
        throw;
    }
    if (!ok) {
        std::fclose(f);
        ::unlink(temp.c_str());
        staged_.clear();
        return false;
    }
    final_ = path;
    name_ = MTR_new_cat_string(path.c_str());
    info_ = &local_;
    own_ = true;
    return true;
}

bool MFOT_file_arg::commit() {
    if (own_) {
        own_ = false;
        MFO_close_info(local_);
    }
    if (staged_.empty()) return true;
    const bool moved = std::rename(staged_.c_str(), final_.c_str()) == 0;
    if (!moved) ::unlink(staged_.c_str());
    staged_.clear();
    return moved;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------
bool MFO_open_read(const char* name, MMMTheader** resolvedName, _MFOT_finfo& record) {
    if (!name || std::strlen(name) > MFO_MAX_NAME) return false;
    MCLT_iostream s;
    if (!s.io_fopen(name, "r")) return false;
    const int32_t format = record.format & detect_kind(s);
    if (!format) {
        s.io_fclose();
        return false;
    }
    record.stream = s;
    record.mode = MFO_READ;
    record.format = format;
    record.saveOpen = false;
    if (format == MFO_BIN) {
        try {
            MFOV_services.save_open(&record.stream, 1);
        } catch (...) {
            record.stream.io_fclose();
            throw;
        }
        record.saveOpen = true;
    }
    *resolvedName = MTR_new_cat_string(name);
    return true;
}

bool MFO_open_write(const char* name, MMMTheader** resolvedName, _MFOT_finfo& record, int) {
    if (!name) return false;
    std::string path = name;
    MMMTheader* writePath = ZELV_env.writePathValue;
    if (writePath && name[0] != '/') {
        if (!MTR_is_cat(writePath, DOM_STRING)) return false;
        MFO_create_file_name(path, MSR_get_string(writePath), name);
    }
    if (path.size() > MFO_MAX_NAME) return false;
    if (!open_write_file(path.c_str(), record)) return false;
    *resolvedName = MTR_new_cat_string(path.c_str());
    return true;
}

bool MFO_open_temp_write(MMMTheader** resolvedName, _MFOT_finfo& record) {
    char path[sizeof kTempTemplate];
    std::memcpy(path, kTempTemplate, sizeof path);
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    // The file made by mkstemp (mode 0600) is the one written: it is never
    // opened again by its name.
    fchmod(fd, S_IRUSR | S_IWUSR);
    FILE* f = MUT_isSecureFileAccess(path, "w") ? fdopen(fd, "w") : nullptr;
    if (!f) {
        ::close(fd);
        ::unlink(path);
        return false;
    }
    record.mode = MFO_WRITE;
    bool ok = false;
    try {
        ok = open_write_file(path, record, f);
    } catch (...) {
        ::unlink(path);
        throw;
    }
    if (!ok) {
        std::fclose(f);
        ::unlink(path);
        return false;
    }
    *resolvedName = MTR_new_cat_string(path);
    keep_temp_file(path);
    return true;
}

FILE* MFO_get_stream(MMMTheader* handle) {
    _MFOT_finfo* info = MFO_handle_info(handle);
    if (!info || info->stream.GetType() != MCL_KIND_FILE) return nullptr;
    return info->stream.file();
}

MMMTheader* MFO_get_stream(FILE* file, const char* mode, const char* kind) {
    if (!file || !mode || !kind || !MFOV_FILE_TABLE) return nullptr;
    _MFOT_finfo info;
    if (std::strcmp(mode, "Write") == 0)
        info.mode = MFO_WRITE;
    else if (std::strcmp(mode, "Read") == 0)
        info.mode = MFO_READ;
    else
        return nullptr;
    if (std::strcmp(kind, "Text") == 0)
        info.format = MFO_TEXT;
    else if (std::strcmp(kind, "Bin") == 0)
        info.format = MFO_BIN;
    else if (std::strcmp(kind, "Raw") == 0)
        info.format = MFO_RAW;
    else
        return nullptr;
    info.stream = MCLT_iostream(file);
    MNST_ref name(MTR_new_cat_string(kExternalName));
    return add_handle(info, name.get());
}

// ---------------------------------------------------------------------------
// Lifecycle and the watermark
// ---------------------------------------------------------------------------
void MFO_init() {
    MFOV_PROT_FILE = MCLT_iostream(nullptr);
    mfo_prot_source = MCLT_iostream();
    MFOV_PROT_IN = MFOV_PROT_OUT = false;
    for (MMMTheader** v : {&MFOV_FILE_TABLE, &MFOV_LAST_HANDLE, &MFOV_SAVE_DESCR}) {
        MMMfree(*v);
        *v = nullptr;
        MMMinsert_root(v);
    }
    MFOV_FILE_TABLE = MAM_create(16);
    MFOV_LAST_HANDLE = new_int(0);
    MFOV_SAVE_DESCR = new_int(0);
    for (const OptionName& o : kOptions) {
        MMMfree(*o.variable);
        *o.variable = MTR_new_cat_ident(o.name);
        MMMinsert_root(o.variable);
    }
    MFOV_FREAD_COUNT = 0;
    MFOV_QUIET = false;

    MFO_tar_init();
    MIOV_protocol.active = protocol_active;
    MIOV_protocol.write = protocol_write;
    MIOV_services.quiet = quiet;
    MPAV_services.protocol_input = protocol_input;
    if (MPAV_services.enter_file_read == MPAV_default_services.enter_file_read &&
        MPAV_services.leave_file_read == MPAV_default_services.leave_file_read) {
        MPAV_services.enter_file_read = MFO_enter_file_read;
        MPAV_services.leave_file_read = MFO_leave_file_read;
    }
    if (!MEVV_error_exit_hook) MEVV_error_exit_hook = exit_reset;
}

void MFO_exit() {
    // Every handle goes, whatever the watermark.
    if (MFOV_SAVE_DESCR) {
        MMMTheader* zero = new_int(0);
        MFO_set_save_descr(zero);
        MMMfree(zero);
    }
    MFO_reset(true);
    remove_temp_files();
    for (MMMTheader* w : mfo_read_marks) MMMfree(w);
    mfo_read_marks.clear();
    for (MMMTheader** v : {&MFOV_FILE_TABLE, &MFOV_LAST_HANDLE, &MFOV_SAVE_DESCR}) {
        MMMfree(*v);
        *v = nullptr;
    }
    for (const OptionName& o : kOptions) {
        MMMfree(*o.variable);
        *o.variable = nullptr;
    }
    if (MIOV_protocol.active == protocol_active) MIOV_protocol = MIOV_default_protocol;
    if (MIOV_services.quiet == quiet) MIOV_services.quiet = MIOV_default_services.quiet;
    if (MPAV_services.protocol_input == protocol_input)
        MPAV_services.protocol_input = MPAV_default_services.protocol_input;
    if (MPAV_services.enter_file_read == MFO_enter_file_read) {
        MPAV_services.enter_file_read = MPAV_default_services.enter_file_read;
        MPAV_services.leave_file_read = MPAV_default_services.leave_file_read;
    }
    if (MEVV_error_exit_hook == exit_reset) MEVV_error_exit_hook = nullptr;
    MFO_tar_exit();
}

void MFO_reset(bool flag) {
    if (flag) end_protocol();
    if (MFOV_FILE_TABLE) {
        const int32_t mark = MFOV_SAVE_DESCR ? int_value(MFOV_SAVE_DESCR) : 0;
        std::vector<MMMTheader*> numbers;
        for (MAMT_iterator it(MFOV_FILE_TABLE); !it.at_end(); it.next())
            if (is_int(it.key()) && int_value(it.key()) > mark)
                numbers.push_back(MMMcopy(it.key()));
        for (MMMTheader* n : numbers) {
            MEV_catch([&] { close_handle(n); }, [](int32_t) {});
            MMMfree(n);
        }
    }
    ZELV_env.set_READ_FILENAME(nullptr);
    if (MFOV_SAVE_DESCR) MMMreplace(&MFOV_LAST_HANDLE, MFOV_SAVE_DESCR);
    MFOV_FREAD_COUNT = 0;
    MFOV_QUIET = false;
}

MMMTheader* MFO_save_descr() {
    MMMTheader* previous = MFOV_SAVE_DESCR;
    MFOV_SAVE_DESCR = MMMcopy(MFOV_LAST_HANDLE);
    return previous;
}

void MFO_set_save_descr(MMMTheader* w) { MMMreplace(&MFOV_SAVE_DESCR, w); }

void MFO_enter_file_read(bool) { mfo_read_marks.push_back(MFO_save_descr()); }

void MFO_leave_file_read(bool, bool failed) {
    if (mfo_read_marks.empty()) return;
    MMMTheader* w = mfo_read_marks.back();
    mfo_read_marks.pop_back();
    if (failed) MEV_catch([] { MFO_reset(false); }, [](int32_t) {});
    MFO_set_save_descr(w);
    MMMfree(w);
}

int MFO_read(const char* path, bool plain) {
    MFOT_file_arg file;
    if (!file.open_read(path, MFO_TEXT | MFO_BIN)) return 0;
    MMMfree(read_file(file, plain, -1));
    return 1;
}

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------
void MFO_create_file_name(std::string& dst, const char* folder, const char* name) {
    const bool hasFolder = folder && *folder;
    const bool hasName = name && *name;
    if (!hasFolder) {
        dst = hasName ? name : "";
        return;
    }
    dst = folder;
    if (!hasName) return;
    if (name[0] != '/' && dst.back() != '/') dst += '/';
    dst += name;
}

const char* MFO_get_file_name(const char* path) {
    if (!path) return path;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void MFO_get_dir_name(std::string& dst, const char* path) {
    if (!path) {
        dst.clear();
        return;
    }
    const char* slash = std::strrchr(path, '/');
    dst = slash ? std::string(path, slash) : std::string(path);
}

char* MFO_compress_dir_name(const char* list) {
    std::string canonical;
    try {
        canonical = ZEL_canonical_path_list(list ? list : "");
    } catch (const std::bad_alloc&) {
        MEV_set_error(kErrNoMemory, "");
    }
    char* text = static_cast<char*>(std::malloc(canonical.size() + 1));
    if (!text) MEV_set_error(kErrNoMemory, "");
    std::memcpy(text, canonical.c_str(), canonical.size() + 1);
    return text;
}

bool MFO_file_exist(const char* path) { return path && ::access(path, F_OK) == 0; }

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MFO_eval_fopen(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().overloading(1, -1))) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n < 1) MEV_set_error(kErrArgCount, "fopen");
    MMMTheader* name = nullptr;
    int32_t format = 0, mode = 0;
    bool temp = false;
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* x = arg(args.get(), i);
        int32_t f = format_option(x);
        int32_t m = MFO_is_option(x, MSTR_Read)     ? MFO_READ
                    : MFO_is_option(x, MSTR_Write)  ? MFO_WRITE
                    : MFO_is_option(x, MSTR_Append) ? MFO_APPEND
                                                    : 0;
        if (MTR_is_cat(x, DOM_STRING) && !name)
            name = x;
        else if (f && !format)
            format = f;
        else if (m && !mode)
            mode = m;
        else if (MFO_is_option(x, MSTR_TempFile))
            temp = true;
        else
            MEV_set_error(kErrIllegalArg, "fopen");
    }
    if (!mode) mode = temp ? MFO_WRITE : MFO_READ;
    if (!format) format = mode == MFO_READ ? MFO_TEXT | MFO_BIN : mode == MFO_APPEND ? MFO_ANY : MFO_BIN;
    if (temp ? (name || mode != MFO_WRITE) : !name) MEV_set_error(kErrIllegalArg, "fopen");

    _MFOT_finfo info;
    info.mode = mode;
    info.format = format;
    MMMTheader* resolved = nullptr;
    bool ok;
    if (mode == MFO_READ)
        ok = MFO_open_read(MSR_get_string(name), &resolved, info);
    else if (temp)
        ok = MFO_open_temp_write(&resolved, info);
    else
        ok = MFO_open_write(MSR_get_string(name), &resolved, info);
    if (!ok) return MMMcopy(ZELV_CAT_FAILED);
    MNST_ref resolvedRef(resolved);
    return add_handle(info, resolved);
}

MMMTheader* MFO_eval_fclose(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().overloading(1, -1))) return a;
    MNST_ref args(a);
    if (nargs(args.get()) != 1) MEV_set_error(kErrArgCount, "fclose");
    MMMTheader* h = arg(args.get(), 1);
    if (!is_int(h)) MEV_set_error(kErrIllegalArg, "fclose");
    if (int_value(h) == 0) return MMMcopy(ZELV_CAT_NULL);
    _MFOT_finfo* info = MFO_handle_info(h);
    if (!info) MEV_set_error(kErrIllegalArg, "fclose");
    if (mfo_prot_source.io_isopen() && info->stream == mfo_prot_source) {
        // The protocol ends with the file it runs on.
        if (MFOV_PROT_IN) MFOV_PROT_FILE.io_fflush();
        MFOV_PROT_FILE.io_fclose();
        MFOV_PROT_FILE = MCLT_iostream(nullptr);
        mfo_prot_source = MCLT_iostream();
    }
    info->stream.io_fflush();
    close_handle(h);
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MFO_eval_fname(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().overloading(1, -1))) return a;
    MNST_ref args(a);
    if (nargs(args.get()) != 1) MEV_set_error(kErrArgCount, "fname");
    MMMTheader* h = arg(args.get(), 1);
    if (!is_int(h)) MEV_set_error(kErrIllegalArg, "fname");
    if (int_value(h) == 0) return MMMcopy(ZELV_CAT_NIL);
    MMMTheader* name = nullptr;
    if (!MFO_handle_info(h, &name)) MEV_set_error(kErrIllegalArg, "fname");
    return MTR_new_cat_string(text_of(name));
}

MMMTheader* MFO_eval_fread(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().overloading(1, -1))) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n < 1 || n > 3) MEV_set_error(kErrArgCount, "fread");
    bool plain = false, quietRead = false;
    for (size_t i = 2; i <= n; ++i) {
        MMMTheader* x = arg(args.get(), i);
        if (MFO_is_option(x, MSTR_Quiet))
            quietRead = true;
        else if (MFO_is_option(x, MSTR_Plain))
            plain = true;
        else
            MEV_set_error(kErrIllegalArg, "fread");
    }
    MMMTheader* f = arg(args.get(), 1);
    MFOT_file_arg file;
    if (is_int(f)) {
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, "fread");
        if (file.info()->mode != MFO_READ) MEV_set_error(kErrRead, "fread", file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        if (!file.open_read(MSR_get_string(f), MFO_TEXT | MFO_BIN))
            MEV_set_error(kErrRead, "fread", MSR_get_string(f));
    } else {
        MEV_set_error(kErrIllegalArg, "fread");
    }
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

MMMTheader* MFO_eval_write(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().held())) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n < 1) MEV_set_error(kErrArgCount, "write");
    MNST_ref first(MEV_eval(arg(args.get(), 1), MEV_CTX_ARG, 0));
    MMMTheader* f = first.get();
    MFOT_file_arg file;
    size_t from = 2;
    if (is_int(f) && int_value(f) == 0) {
        file.standard_output();
    } else if (is_int(f)) {
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, "write");
        if (file.info()->mode == MFO_READ) MEV_set_error(kErrWrite, "write", file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        open_staged(file, f, MFO_BIN);
    } else if (int32_t format = format_option(f)) {
        if (n < 2) MEV_set_error(kErrArgCount, "write");
        MNST_ref second(MEV_eval(arg(args.get(), 2), MEV_CTX_ARG, 0));
        if (MTR_is_cat(second.get(), DOM_STRING) && format == MFO_BIN) {
            open_staged(file, second.get(), format);
        } else if (MTR_is_cat(second.get(), DOM_STRING)) {
            open_named(file, second.get(), format, "write");
        } else if (MTR_is_cat(second.get(), CAT_DOM_ELEMENT)) {
            MNST_ref withFirst(MMMcopy(args.get()));
            MMMchange(withFirst.addr());
            MMMreplace(MMMgetPtrAdr(withFirst.get(), 1), f);
            MSG_sig(withFirst.get());
            return to_domain(withFirst.get(), 2, second.get(), context, flags, exec, "write");
        } else {
            MEV_set_error(kErrIllegalArg, "write");
        }
        from = 3;
    } else if (MTR_is_cat(f, CAT_DOM_ELEMENT)) {
        return to_domain(args.get(), 1, f, context, flags, exec, "write");
    } else {
        MEV_set_error(kErrIllegalArg, "write");
    }

    _MFOT_finfo* info = file.info();
    if (info->format == MFO_BIN && !file.is_stdout()) {
        if (from > n) MFOV_services.dump_idents(8, &info->stream);
        for (size_t i = from; i <= n; ++i) {
            MMMTheader* x = arg(args.get(), i);
            if (!is_target(x)) {
                info->stream.io_fflush();
                file.close();
                MEV_set_error(kErrIllegalArg, "write");
            }
            MNST_ref statement(MFO_assignment_of(x));
            MFOV_services.save_write(&info->stream, statement.get(), false);
        }
        if (info->stream.io_fflush() != 0 || !file.commit()) MEV_set_error(kErrWrite, "write", file.name());
        return MMMcopy(ZELV_CAT_NULL);
    }

    MCLT_bytestream* target = text_target(file);
    if (from > n) {
        MFOV_services.dump_idents(7, target);
        target->io_fflush();
        return MMMcopy(ZELV_CAT_NULL);
    }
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
    if (collect.count() > 0) {
        PrintScope scope(MIOV_ot_other, target);
        collect.print(MIOV_ot_other, false);
    }
    target->io_fflush();
    if (bad) {
        file.close();
        MEV_set_error(kErrIllegalArg, "write");
    }
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MFO_eval_fprint(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a)) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n < 1) MEV_set_error(kErrArgCount, "fprint");
    bool unquoted = false, nonl = false;
    size_t i = 1;
    for (; i <= n; ++i) {
        MMMTheader* x = arg(args.get(), i);
        if (MFO_is_option(x, MSTR_Unquoted))
            unquoted = true;
        else if (MFO_is_option(x, MSTR_NoNL))
            unquoted = nonl = true;
        else
            break;
    }
    if (i > n) MEV_set_error(kErrIllegalArg, "fprint");
    MMMTheader* f = arg(args.get(), i);
    MFOT_file_arg file;
    if (is_int(f) && int_value(f) == 0) {
        file.standard_output();
    } else if (is_int(f)) {
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, "fprint");
        if (file.info()->mode == MFO_READ) MEV_set_error(kErrWrite, "fprint", file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        open_named(file, f, MFO_BIN, "fprint");
    } else if (int32_t format = format_option(f)) {
        if (i + 1 > n) MEV_set_error(kErrArgCount, "fprint");
        MMMTheader* name = arg(args.get(), ++i);
        if (!MTR_is_cat(name, DOM_STRING)) MEV_set_error(kErrIllegalArg, "fprint");
        open_named(file, name, format, "fprint");
    } else if (MTR_is_cat(f, CAT_DOM_ELEMENT)) {
        const int32_t p = static_cast<int32_t>(i);
        MMMTheader* result = nullptr;
        if (MEV_domain_func(args.get(), context, flags, exec, p, 0, p, p, 0, &result))
            return result;
        MEV_set_error(kErrNoSlot, "fprint", "fprint");
    } else {
        MEV_set_error(kErrIllegalArg, "fprint");
    }
    ++i;
    if (i > n) return MMMcopy(ZELV_CAT_NULL);

    _MFOT_finfo* info = file.info();
    if (info->format == MFO_BIN && !file.is_stdout()) {
        for (; i <= n; ++i) MFOV_services.save_write(&info->stream, arg(args.get(), i), false);
        info->stream.io_fflush();
        return MMMcopy(ZELV_CAT_NULL);
    }
    MIOT_collect collect;
    for (; i <= n; ++i) {
        collect.add(arg(args.get(), i));
        if (!unquoted) collect.add(":");
    }
    MCLT_bytestream* target = text_target(file);
    {
        PrintScope scope(MIOV_ot_print, target);
        MEVV_TEXTWIDTH = INT32_MAX;
        MIOV_STRING_UNQUOTED = unquoted;
        try {
            collect.print(MIOV_ot_print, !nonl);
        } catch (...) {
            MIOV_ACT_LEN = 1;
            throw;
        }
    }
    MIOV_ACT_LEN = 1;
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MFO_eval_protocol(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().overloading(1, -1))) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n > 2) MEV_set_error(kErrArgCount, "protocol");
    if (n == 0) {
        end_protocol();
        return MMMcopy(ZELV_CAT_NULL);
    }
    bool in = true, out = true;
    if (n == 2) {
        MMMTheader* o = arg(args.get(), 2);
        if (MFO_is_option(o, MSTR_InputOnly))
            out = false;
        else if (MFO_is_option(o, MSTR_OutputOnly))
            in = false;
        else
            MEV_set_error(kErrIllegalArg, "protocol");
    }
    MMMTheader* f = arg(args.get(), 1);
    MCLT_iostream stream(nullptr);
    MCLT_iostream source;
    if (is_int(f)) {
        MMMTheader* name = nullptr;
        _MFOT_finfo* info = MFO_handle_info(f, &name);
        if (!info) MEV_set_error(kErrIllegalArg, "protocol");
        FILE* file = info->stream.GetType() == MCL_KIND_FILE ? info->stream.file() : nullptr;
        if (!(info->format & MFO_TEXT) || info->mode == MFO_READ || !file)
            MEV_set_error(kErrWrite, "protocol", text_of(name));
        // A descriptor of its own: the protocol and the handle never close
        // each other's file.
        std::fflush(file);
        const int fd = dup(fileno(file));
        FILE* own = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!own) {
            if (fd >= 0) ::close(fd);
            MEV_set_error(kErrWrite, "protocol", text_of(name));
        }
        stream = MCLT_iostream(own);
        source = info->stream;
    } else if (MTR_is_cat(f, DOM_STRING)) {
        _MFOT_finfo info;
        info.mode = MFO_WRITE;
        info.format = MFO_TEXT;
        MMMTheader* resolved = nullptr;
        if (!MFO_open_write(MSR_get_string(f), &resolved, info))
            MEV_set_error(kErrWrite, "protocol", MSR_get_string(f));
        MMMfree(resolved);
        stream = info.stream;
    } else {
        MEV_set_error(kErrIllegalArg, "protocol");
    }
    end_protocol();
    MFOV_PROT_IN = in;
    MFOV_PROT_OUT = out;
    MFOV_PROT_FILE = stream;
    mfo_prot_source = source;
    return MMMcopy(ZELV_CAT_NULL);
}

namespace {

MMMTheader* lock(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                 bool unlock) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().overloading(1, -1))) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n < 1 || n > (unlock ? 1u : 2u)) MEV_set_error(kErrArgCount, "flock");
    MMMTheader* h = arg(args.get(), 1);
    if (!is_int(h)) MEV_set_error(kErrPositive, "flock");
    bool block = false;
    if (n == 2) {
        if (!MFO_is_option(arg(args.get(), 2), MSTR_Block)) MEV_set_error(kErrBadOption, "flock");
        block = true;
    }
    FILE* file = MFO_get_stream(h);
    if (!file) MEV_set_error(kErrIllegalArg, "flock");
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = unlock ? F_UNLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    const bool granted = fcntl(fileno(file), block ? F_SETLKW : F_SETLK, &fl) == 0;
    return MMMcopy(granted ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}

}  // namespace

MMMTheader* MFO_eval_flock(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return lock(call, context, flags, exec, false);
}

MMMTheader* MFO_eval_unlock(MMMTheader* call, int32_t context, int32_t flags,
                            MMMTheader* exec) {
    return lock(call, context, flags, exec, true);
}
