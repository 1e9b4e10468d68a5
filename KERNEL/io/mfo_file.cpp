// The file module's state, start-up and shut-down, the watermark, and the
// reading of whole files.
#include "io/mfo_file.h"

#include <cstdlib>
#include <vector>

#include "base/mbs_idents.h"
#include "base/mbs_restore.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "io/mfo_internal.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "lang/mev_eval.h"
#include "lang/mpa_parser.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "store/mtr_names.h"

#include "io/msv_save.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"
#include "lang/mev_frame.h"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------
MMMTheader* MFOV_FILE_TABLE = nullptr;
// Number of the last handle given out; MFO_close_above_mark sets it back to the watermark.
MMMTheader* MFOV_LAST_HANDLE = nullptr;
// The watermark: a reset closes the handles with a greater number and leaves the others open.
MMMTheader* MFOV_SAVE_DESCR = nullptr;
MCLT_iostream MFOV_PROT_FILE(nullptr);
bool MFOV_PROT_IN = false;
bool MFOV_PROT_OUT = false;
// Plain reads in progress, nested ones included. User interrupts stay blocked while it is above 0.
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

using namespace mfo;

namespace {

struct OptionName {
    MMMTheader** variable;
    const char* name;
};
// MFO_init and MFO_exit walk this table. An option variable that is not listed stays null, and
// MFO_is_option then answers false for it.
const OptionName kOptions[] = {
    {&MSTR_Bin, "Bin"},
    {&MSTR_Text, "Text"},
    {&MSTR_Raw, "Raw"},
    {&MSTR_Write, "Write"},
    {&MSTR_Append, "Append"},
    {&MSTR_Read, "Read"},
    {&MSTR_Unquoted, "Unquoted"},
    {&MSTR_NoNL, "NoNL"},
    {&MSTR_Quiet, "Quiet"},
    {&MSTR_InputOnly, "InputOnly"},
    {&MSTR_OutputOnly, "OutputOnly"},
    {&MSTR_Plain, "Plain"},
    {&MSTR_TempFile, "TempFile"},
    {&MSTR_BigEndian, "BigEndian"},
    {&MSTR_LittleEndian, "LittleEndian"},
    {&MSTR_Byte, "Byte"},
    {&MSTR_SignedByte, "SignedByte"},
    {&MSTR_Short, "Short"},
    {&MSTR_SignedShort, "SignedShort"},
    {&MSTR_Word, "Word"},
    {&MSTR_SignedWord, "SignedWord"},
    {&MSTR_Float, "Float"},
    {&MSTR_Double, "Double"},
    {&MSTR_Block, "Block"},
};

// Watermarks saved by the file reads in progress.
std::vector<MMMTheader*> mfo_read_marks;

bool signed_lib_only() { return MEVV_pref.signedLibOnly || ZELV_env.optSignedLib; }

// Gives MFO_reset the form of the error-exit hook; with false a running protocol goes on.
void exit_reset() { MFO_reset(false); }

// --- reading whole files -----------------------------------------------------
// Reads and executes the objects of a binary file; the last result or null.
// A failure closes the files opened meanwhile, as a text file's does.
MMMTheader* exec_binary(MCLT_bytestream* stream) {
    MFO_enter_file_read(false);
    MNST_ref last;
    // Stays true until the loop has ended normally, so an error from MSV_read or MEV_execute makes
    // the undo close the handles opened by the file.
    bool failed = true;
    MBST_undo leave([&] { MFO_leave_file_read(false, failed); });
    MMMTheader* object = nullptr;
    while (MSV_read(stream, &object)) {
        MNST_ref o(object);
        // The reference above owns the object now, so the pointer is cleared before MSV_read gets
        // it again.
        object = nullptr;
        last.reset(MEV_execute(o.get()));
    }
    failed = false;
    return last.release();
}

}  // namespace

namespace mfo {

// Sets up the environment for the read, runs the file and puts the environment back. The normal
// end and an error take separate paths, as the normal end may itself raise an interrupt.
MMMTheader* read_file(MFOT_file_arg& file, bool plain, int32_t context) {
    ZELT_env& env = ZELV_env;
    const char* oldName = env.get_READ_FILENAME();
    env.set_READ_FILENAME(file.name());
    if (plain && signed_lib_only() && !ZELV_services.file_is_signed(file.name())) {
        // The new name is already set, and Restore does not exist yet, so the old one has to be
        // put back by hand before the error.
        env.set_READ_FILENAME(oldName);
        MEV_set_error(kErrSecure, MTR_builtin_name(MTR_CODE_MFO_eval_fread));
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
        // Does the clean-up when an error unwinds the read. Closing the file could raise another
        // error, which must not leave a destructor, hence MBS_quietly.
        ~Restore() {
            if (!failed) return;
            env.set_READ_FILENAME(name);
            env.setDebugMode(debug);
            MBS_quietly([this] { file.close(); });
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
        rewind_stream(info->stream);
        MFO_enter_file_read(plain);
        bool readFailed = true;
        MBST_undo leave([&] { MFO_leave_file_read(plain, readFailed); });
        result.reset(MPA_exec_read(&info->stream, file.name(), plain, file.opened_here()));
        readFailed = false;
    }
    // From here on the code below cleans up. Were the flag still set, the interrupt error at the
    // end would run the clean-up a second time and lower the count twice.
    restore.failed = false;

    env.set_READ_FILENAME(oldName);
    env.setDebugMode(oldDebug);
    file.close();
    MFOV_QUIET = false;
    if (plain && MFOV_FREAD_COUNT > 0) --MFOV_FREAD_COUNT;
    // A plain read inside another one lowers the count from 2 to 1 and leaves interrupts blocked;
    // the outer one reaches 0 and lifts the block. An interrupt noted meanwhile is served then,
    // its flag cleared first so that it is not raised again.
    if (MFOV_FREAD_COUNT == 0) {
        env.setBlockUserInterrupts(false);
        if (env.userInterrupt) {
            env.setUserInterrupt(false);
            if (oldDebug & ZEL_DEBUG_INTERACTIVE) ZELV_services.debugger_step();
            MEV_set_error(kErrInterrupt, "");
        }
    }
    // A negative context marks a caller that takes a null pointer for no result, as MFO_read does
    // with -1. Others get the null object.
    if (result.get() || context < 0) return result.release();
    MEV_legal_check(context, MEV_COL_CAT + DOM_NULL);
    return MMMcopy(ZELV_CAT_NULL);
}

}  // namespace mfo

bool MFO_is_target(MMMTheader* x) { return MNS_is_ident(x) || MTR_is_cat(x, DOM_VAR); }

MMMTheader* MFO_assignment_of(MMMTheader* x) {
    MNST_ref value(MPE_read_val_nowarn(x));
    // A target without a value becomes a delete statement, so reading the file clears it instead
    // of leaving an older value.
    if (!value.get()) return MTR_new_cat_expr(ID_sysdelete, 1, x);
    MNST_ref held(MTR_new_cat_expr(ID_hold, 1, value.get()));
    return MTR_new_cat_expr(ID_sysassign, 2, x, held.get());
}

bool MFO_is_option(MMMTheader* x, MMMTheader* opt) {
    if (!x || !opt || !MNS_is_ident(x)) return false;
    // The pointer comparison settles the usual case; the text comparison also accepts an
    // identifier that is another object with the same name.
    return x == opt || std::strcmp(MNS_ident_text(x), MNS_ident_text(opt)) == 0;
}

// ---------------------------------------------------------------------------
// Lifecycle and the watermark
// ---------------------------------------------------------------------------
void MFO_init() {
    MFOV_PROT_FILE = MCLT_iostream(nullptr);
    mfo_prot_source = MCLT_iostream();
    MFOV_PROT_IN = MFOV_PROT_OUT = false;
    for (MMMTheader** v : {&MFOV_FILE_TABLE, &MFOV_LAST_HANDLE, &MFOV_SAVE_DESCR}) {
        // Frees what an earlier start left. The variable is null before it is registered as a
        // root, so the root does not point to freed memory.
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

    MIOV_protocol.active = protocol_active;
    MIOV_protocol.write = protocol_write;
    if (!MEVV_error_exit_hook) MEVV_error_exit_hook = exit_reset;
}

void MFO_exit() {
    // Every handle goes, whatever the watermark.
    if (MFOV_SAVE_DESCR) {
        // With the mark at 0 the reset below closes each handle with a positive number.
        // MFO_set_save_descr does not take over the reference, so zero is freed here.
        MMMTheader* zero = new_int(0);
        MFO_set_save_descr(zero);
        MMMfree(zero);
    }
    MFO_reset(true);
    remove_temp_files();
    // Marks of reads that were cut off before they could leave are still owned by the list.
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
    if (MEVV_error_exit_hook == exit_reset) MEVV_error_exit_hook = nullptr;
}

void MFO_reset(bool flag) {
    if (flag) end_protocol();
    MFO_close_above_mark();
    ZELV_env.set_READ_FILENAME(nullptr);
    MFOV_FREAD_COUNT = 0;
    MFOV_QUIET = false;
}

void MFO_close_above_mark() {
    if (MFOV_FILE_TABLE) {
        const int32_t mark = MFOV_SAVE_DESCR ? int_value(MFOV_SAVE_DESCR) : 0;
        // The numbers are gathered first, because closing a handle changes the table the iterator
        // walks. Each is held as a reference of its own, as its key may go with the entry.
        std::vector<MMMTheader*> numbers;
        for (MAMT_iterator it(MFOV_FILE_TABLE); !it.at_end(); it.next())
            if (is_int(it.key()) && int_value(it.key()) > mark)
                numbers.push_back(MMMcopy(it.key()));
        for (MMMTheader* n : numbers) {
            // An error from one close is caught here, so the remaining handles are still closed.
            MEV_catch([&] { close_handle(n); }, [](int32_t) {});
            MMMfree(n);
        }
    }
    if (MFOV_SAVE_DESCR) MMMreplace(&MFOV_LAST_HANDLE, MFOV_SAVE_DESCR);
}

MMMTheader* MFO_save_descr() {
    // Raises the mark to the last handle and passes the old mark to the caller, who owns it and
    // has to put it back.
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
    // The reset must run before the old mark returns. Example: handle 2 is the last when a read
    // begins, so the mark is 2; the file opens 3 and fails, 3 is closed and 2 stays. With the old
    // mark 0 back in place, 2 would go too. After a successful read the new handles stay open.
    if (failed) MEV_catch([] { MFO_reset(false); }, [](int32_t) {});
    MFO_set_save_descr(w);
    MMMfree(w);
}

int MFO_read(const char* path, bool plain) {
    MFOT_file_arg file;
    if (!file.open_read(path, MFO_TEXT | MFO_BIN)) return 0;
    // Returns 0 just for a file that cannot be opened; an error inside the file unwinds through
    // here to the caller.
    MMMfree(read_file(file, plain, -1));
    return 1;
}
