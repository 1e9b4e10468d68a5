/*
 * Takes a snapshot of the evaluator's global settings, current frame and output state, and puts it
 * back after an error; it also runs the periodic check made during evaluation. The main loop
 * reaches the snapshot through five service callbacks that pass it as an untyped pointer. take()
 * fills the snapshot with its own cell references, release() drops them, and error_reset() writes
 * the values back without using them up, so one snapshot can serve several resets. MEV_interrupt
 * is separate from this: it raises the watchdog errors for memory and time and gives events and
 * the callback their turn.
 */
#include "lang/mev_state.h"

#include <ctime>

#include "arith/mca_precision.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mbs_restore.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mdf_diff.h"
#include "lang/mev_pref.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "store/mns_ident.h"
#include "store/mpe_procenv.h"
#include "base/mbs_errcodes.h"

int16_t MEVV_report_count = 0;

namespace {

// Tells the active client the pretty-print setting in force, and the text
// width when the restore changed it.
void send_client_settings(bool widthUndone, int32_t width, bool pretty) {
    // Without an active client nothing is sent. The width message depends on a change, but the
    // pretty-print setting is sent each time.
    if (MCLT_client* client = ZELV_services.act_client()) {
        if (widthUndone) MIDV_send_textwidth_changed(client, width);
        ZELV_services.send_pretty_print_changed(client, pretty);
    }
}

// ----- the main loop's snapshot services --------------------------------------
void* state_save() { return new MEVT_save_state(); }
void state_refresh(void* s) {
    if (s) static_cast<MEVT_save_state*>(s)->refresh();
}
void state_error_reset(void* s) {
    if (s) static_cast<MEVT_save_state*>(s)->error_reset();
}
// The same reset as state_error_reset, except that the client is not told.
void state_restore(void* s) {
    if (s) static_cast<MEVT_save_state*>(s)->error_reset(false);
}
void state_release(void* s) { delete static_cast<MEVT_save_state*>(s); }

// Puts a saved reference back into a global (the global takes its own).
void restore_cell(MMMTheader** global, MMMTheader* saved) {
    // The snapshot keeps its own reference in either case, so it can be restored again later.
    if (*global == saved) return;
    MMMreplace(global, saved);
}

}  // namespace

void MEV_state_install() {
    ZELV_services.state_save = state_save;
    ZELV_services.state_refresh = state_refresh;
    ZELV_services.state_error_reset = state_error_reset;
    ZELV_services.state_restore = state_restore;
    ZELV_services.state_release = state_release;
}

// ---------------------------------------------------------------------------
// The snapshot
// ---------------------------------------------------------------------------
MEVT_save_state::MEVT_save_state()
    : maxEffort(nullptr),
      libPath(nullptr),
      readPath(nullptr),
      writePath(nullptr),
      packPath(nullptr),
      frame(nullptr),
      levelStored(nullptr),
      dynBuffer(nullptr),
      dynBufferCell(nullptr),
      actProc(nullptr),
      numBuffer(nullptr) {
    // take() overwrites the cell members without freeing them, so they must be empty before it
    // runs; refresh() calls release() first for the same reason.
    take();
}

MEVT_save_state::~MEVT_save_state() { release(); }

void MEVT_save_state::refresh() {
    release();
    take();
}

void MEVT_save_state::take() {
    level = MEVV_LEVEL;
    prevLevel = MEVV_PREV_LEVEL;
    digits = MCAV_DEC_DIGITS;
    order = MID_get_order();
    history = MHI_get_HISTORY();
    maxLevel = MEVV_MAXLEVEL;
    maxDepth = MEVV_MAXDEPTH;
    textWidth = static_cast<int32_t>(MEVV_TEXTWIDTH);
    typeCheck = MEVV_pref.typeCheck;
    prettyPrint = MIOV_PRETTY_PRINT ? 1 : 0;
    maxEffort = MMMcopy(MIDV_MAXEFFORT);
    libPath = MMMcopy(ZELV_env.libPathValue);
    readPath = MMMcopy(ZELV_env.readPathValue);
    writePath = MMMcopy(ZELV_env.writePathValue);
    packPath = MMMcopy(ZELV_env.packPathValue);
    frame = MMMcopy(MFRV_CURRENT_FRAME);
    procDepth = ZELV_REAL_PROC_DEPTH;
    // The stored LEVEL is looked up only outside procedures. At a greater depth it stays null, and
    // error_reset then does not note LEVEL as undone.
    levelStored = procDepth == 0 ? MID_visible_stored_value(ID_LEVEL) : nullptr;
    printNumber = MIOV_PRINT_NUMBER;
    printString = MIOV_PRINT_STRING;
    printStmt = MIOV_PRINT_STMT;
    stringUnquoted = MIOV_STRING_UNQUOTED;
    printBlock = MIOV_PRINT_BLOCK;
    expr2textMode = MIOV_EXPR2TEXT_MODE;
    actLen = static_cast<int32_t>(MIOV_ACT_LEN);
    dynBuffer = MIOV_DYNBUFFER;
    dynBufferCell = MMMcopy(MIOV_DYNBUFFER_SP);
    actProc = MMMcopy(MIOV_ACT_PROC);
    numBuffer = MMMcopy(NUM_BUFFER);
}

void MEVT_save_state::release() {
    for (MMMTheader** p : {&maxEffort, &libPath, &readPath, &writePath, &packPath, &frame,
                           &levelStored, &dynBufferCell, &actProc, &numBuffer}) {
        MMMfree(*p);
        *p = nullptr;
    }
    // This is a bare pointer, not a reference of its own, so it is cleared but not freed.
    dynBuffer = nullptr;
}

void MEVT_save_state::error_reset(bool tellClient) {
    // The settings put back here: the values the frames keep for them must
    // follow, or the next change of frame would apply the undone ones. A
    // LEVEL saved inside an activation is the activation's own.
    MMMTheader* undone[13];
    // One slot for each note() call below; a new setting needs a larger array. The comparisons
    // must come before the assignments, which would make every difference disappear.
    size_t nUndone = 0;
    auto note = [&](bool differs, MMMTheader* ident) {
        if (differs) undone[nUndone++] = ident;
    };
    note(MCAV_DEC_DIGITS != digits, ID_DIGITS);
    note(MID_get_order() != order, ID_ORDER);
    // An empty saved MAXEFFORT is neither noted nor put back, in step with the test before
    // MMMreplace below.
    note(maxEffort && MIDV_MAXEFFORT != maxEffort, ID_MAXEFFORT);
    note(MHI_get_HISTORY() != history, ID_HISTORY);
    note(procDepth == 0 && MEVV_LEVEL != level, ID_LEVEL);
    note(MEVV_MAXLEVEL != maxLevel, ID_MAXLEVEL);
    note(MEVV_MAXDEPTH != maxDepth, ID_MAXDEPTH);
    // Kept in a variable because the global is overwritten before the client is told.
    const bool widthUndone = static_cast<int32_t>(MEVV_TEXTWIDTH) != textWidth;
    note(widthUndone, ID_TEXTWIDTH);
    note(MIOV_PRETTY_PRINT != (prettyPrint != 0), ID_PRETTYPRINT);
    note(ZELV_env.readPathValue != readPath, ID_READPATH);
    note(ZELV_env.writePathValue != writePath, ID_WRITEPATH);
    note(ZELV_env.libPathValue != libPath, ID_LIBPATH);
    note(ZELV_env.packPathValue != packPath, ID_PACKAGEPATH);

    MEVV_LEVEL = level;
    MEVV_PREV_LEVEL = prevLevel;
    MCA_set_digits(digits);
    MID_set_order(order);
    MHI_change_HISTORY(history);
    MEVV_MAXLEVEL = maxLevel;
    MEVV_TEXTWIDTH = textWidth;
    MEVV_MAXDEPTH = maxDepth;
    MEVV_pref.typeCheck = typeCheck;
    MIOV_PRETTY_PRINT = prettyPrint != 0;
    if (maxEffort) MMMreplace(&MIDV_MAXEFFORT, maxEffort);
    restore_cell(&ZELV_env.libPathValue, libPath);
    restore_cell(&ZELV_env.readPathValue, readPath);
    restore_cell(&ZELV_env.writePathValue, writePath);
    restore_cell(&ZELV_env.packPathValue, packPath);
    // The frame is switched before the undone values are recorded, so that MID_keep_env_value runs
    // with the saved frame current.
    if (frame && frame != MFRV_CURRENT_FRAME) MFR_change_currentFrame(frame, true);
    for (size_t i = 0; i < nUndone; ++i)
        MID_keep_env_value(undone[i], undone[i] == ID_LEVEL ? levelStored : nullptr);
    if (tellClient) send_client_settings(widthUndone, textWidth, prettyPrint != 0);

    MIOV_PRINT_NUMBER = printNumber != 0;
    MIOV_PRINT_STRING = printString != 0;
    MIOV_PRINT_STMT = printStmt != 0;
    MIOV_STRING_UNQUOTED = stringUnquoted != 0;
    MIOV_PRINT_BLOCK = printBlock != 0;
    MIOV_EXPR2TEXT_MODE = expr2textMode != 0;
    MIOV_ACT_LEN = actLen;
    restore_cell(&MIOV_DYNBUFFER_SP, dynBufferCell);
    // The buffer and its length follow the cell now held: a pointer or a
    // length kept from before could lie outside it.
    if (MIOV_DYNBUFFER_SP) {
        // The address is read from the cell again instead of taken from the saved dynBuffer.
        MIOV_DYNBUFFER = MIOV_DYNBUFFER_SP->getMem();
        // One byte is held back from the usable length: a cell of 1024 bytes gives a length of
        // 1023, and a saved MIOV_ACT_LEN of 2000 is cut to 1023. For an empty cell room is -1 and
        // the old length stays.
        const long room = static_cast<long>(MIOV_DYNBUFFER_SP->getSize()) - 1;
        if (room >= 0) MIOV_DYNBUFFER_LEN = room;
        if (MIOV_ACT_LEN > MIOV_DYNBUFFER_LEN) MIOV_ACT_LEN = MIOV_DYNBUFFER_LEN;
    } else {
        MIOV_DYNBUFFER = nullptr;
    }
    restore_cell(&MIOV_ACT_PROC, actProc);
    restore_cell(&NUM_BUFFER, numBuffer);
    MDF_reset();
}

// ---------------------------------------------------------------------------
// The periodic check
// ---------------------------------------------------------------------------
void MEV_interrupt() {
    // Events and the callback below may lead back here; the guard makes such a nested check return
    // at once.
    if (MEVV_interrupt_guard != 0) return;
    MEVV_interrupt_guard = 1;
    // Cleared before the work, so a request raised during the checks is not wiped out at the end.
    MEVV_interrupt = 0;
    // No error leaves the guard raised.
    MBST_undo lower_guard([] { MEVV_interrupt_guard = 0; });
    {
        ZELV_services.age_modules();
        if (MEVV_pref.report != 0) {
            ++MEVV_report_count;
            // The count must exceed the preference: with report 3, resources are printed at the
            // fourth check and counting restarts at 0.
            if (MEVV_pref.report < MEVV_report_count) {
                MEVV_report_count = 0;
                ZELV_lang_services.print_resources();
            }
        }
        // Zero switches the limit off. Otherwise the arithmetic stack and the reserved memory are
        // added up, and reaching the limit exactly already raises the error.
        if (MEVV_pref.maxmem != 0) {
            const long long used = static_cast<long long>(ZELV_services.arith_stack_in_use()) +
                                   static_cast<long long>(MMMreserved_memory());
            if (used >= MEVV_pref.maxmem) {
                // The guard is lowered before the error is raised, so code run on its behalf can
                // be checked again. The undo assigns 0 instead of decrementing, so running it
                // afterwards cannot push the guard below 0.
                --MEVV_interrupt_guard;
                MEV_set_error(kErrWatchdog, "watchdog-memory");
            }
        }
        if (MEVV_pref.maxtime != 0) {
            // Wall-clock time counts, not processor time: with MEVV_calctime 1000 and maxtime 60
            // the error comes at the first check from 1060 on.
            if (static_cast<long long>(std::time(nullptr)) >=
                static_cast<long long>(MEVV_calctime) + MEVV_pref.maxtime) {
                --MEVV_interrupt_guard;
                MEV_set_error(kErrWatchdog, "watchdog-time");
            }
        }
        ZELV_services.peek_events();
        if (MEVV_callback) MEVV_callback();
    }
    // On the normal way out the undo is cancelled and the guard lowered directly.
    lower_guard.done();
    --MEVV_interrupt_guard;
}
