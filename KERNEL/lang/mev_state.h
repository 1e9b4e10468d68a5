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

    // Restores everything saved, in the fixed order.
    void error_reset();
    // Takes a fresh snapshot, releasing the old cells first.
    void refresh();

    int32_t level;
    int32_t prevLevel;
    int32_t digits;
    int32_t order;
    int32_t roundingMode;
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

// ---------------------------------------------------------------------------
// What the snapshot and the check reach in modules built elsewhere. Each
// entry has a default that is sound without its module (a fixed value, a
// setter that does nothing, or the kernel's own service); the module
// installs its own.
// ---------------------------------------------------------------------------
struct MEVT_state_services {
    // ORDER, the rounding mode of directed rounding, HISTORY. Defaults: 0,
    // 0 and 20; the setters do nothing.
    int32_t (*get_order)();
    void (*set_order)(int32_t order);
    int32_t (*get_rounding)();
    void (*set_rounding)(int32_t mode);
    int32_t (*get_history)();
    void (*set_history)(int32_t history);
    // MAXEFFORT (borrowed, may be null) and storing it back (the store takes
    // its own reference). Defaults: null / nothing.
    MMMTheader* (*get_maxeffort)();
    void (*set_maxeffort)(MMMTheader* value);
    // Tells the active client the text width and the pretty-print setting.
    // Default: the pretty-print setting through the output's client
    // services (no text-width message exists yet).
    void (*send_client_settings)(int32_t textWidth, bool prettyPrint);
    // The differentiation module's reset. Default: nothing.
    void (*diff_reset)();
    // The periodic check: module ageing (default nothing), the resource
    // line (MUT_print_resources, installed at start-up), the front-end poll (MCL_peek_events; a
    // pending user interrupt raises 1102), bytes in use on the arithmetic
    // stack, and the wall clock in seconds.
    void (*module_aging)();
    void (*print_resources)();
    void (*peek_events)();
    long (*arith_stack_in_use)();
    long (*now)();
};
extern MEVT_state_services MEVV_state_services;
extern const MEVT_state_services MEVV_default_state_services;

// Installs the snapshot into the main loop's services (done by MEV_init).
void MEV_state_install();

// ---------------------------------------------------------------------------
// The periodic check
// ---------------------------------------------------------------------------
// Runs the check unless the interrupt guard is raised: clears the counter,
// ages modules, prints the resource line every Report + 1 checks, fires
// the memory and time watchdogs (error 1044), polls the front end and
// calls MEVV_callback.
void MEV_interrupt();
// Checks since the last resource line.
extern int16_t MEVV_report_count;

#endif
