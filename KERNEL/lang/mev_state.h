// The snapshot of the evaluator state restored after an error, and the
// periodic check run by the evaluation counter.
#ifndef KALIX_KERNEL_LANG_MEV_STATE_H
#define KALIX_KERNEL_LANG_MEV_STATE_H

#include <cstdint>

#include "store/mmm_memory.h"

// Snapshot of the evaluator state. Taken at a catch point before the
// protected work: error_reset() puts everything back after an error;
// the destructor releases the saved cells. It holds no procedure
// environment and no depths.
class MEVT_save_state {
public:
    MEVT_save_state();
    ~MEVT_save_state();
    MEVT_save_state(const MEVT_save_state&) = delete;
    MEVT_save_state& operator=(const MEVT_save_state&) = delete;

    // Restores everything saved, in the fixed order; with tellClient the
    // active client hears the text width and pretty-print setting.
    void error_reset(bool tellClient = true);
    // Takes a fresh snapshot, releasing the old cells first.
    void refresh();

    int32_t level;
    int32_t prevLevel;
    int32_t digits;
    int32_t order;
    int32_t history;
    int32_t maxLevel;
    int32_t maxDepth;
    int32_t textWidth;
    int16_t typeCheck;
    uint8_t prettyPrint;
    MMMTheader* maxEffort;
    MMMTheader* libPath;
    MMMTheader* readPath;
    MMMTheader* writePath;
    MMMTheader* packPath;
    MMMTheader* frame;
    // Procedure activations running when the snapshot was taken.
    int32_t procDepth;
    // At top level: the LEVEL the frames keep (LEVEL itself may be a
    // passing one, as inside level()).
    MMMTheader* levelStored;
    // Output formatter state, saved and restored without interpretation.
    uint8_t printNumber;
    uint8_t printString;
    uint8_t printStmt;
    uint8_t stringUnquoted;
    uint8_t printBlock;
    uint8_t expr2textMode;
    int32_t actLen;
    void* dynBuffer;
    MMMTheader* dynBufferCell;
    MMMTheader* actProc;
    MMMTheader* numBuffer;

private:
    void take();
    void release();
};

// Installs the snapshot into the main loop's services (done by MEV_init).
void MEV_state_install();

// ---------------------------------------------------------------------------
// The periodic check
// ---------------------------------------------------------------------------
// Runs the check unless the interrupt guard is raised: clears the counter,
// prints the resource line every Report + 1 checks, fires
// the memory and time watchdogs (error 1044), polls the front end and
// calls MEVV_callback.
void MEV_interrupt();
// Checks since the last resource line.
extern int16_t MEVV_report_count;

#endif
