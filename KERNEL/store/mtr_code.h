// The built-in code table: native functions known by persistent numbers.
//
// Objects refer to native functions through code cells (memory type 41,
// data: the function's address). Whatever leaves the process carries the
// code number instead, so the numbers (store/mtr_codes.h) never change.
// There is one code cell per number; all live in MTRV_code_table, a vector
// cell (memory type 36) whose son slots hold the cells and whose data holds
// the i32 number of each, filled from slot 0 without gaps.
//
// Registration is explicit: every module lists its functions in a table of
// MTRT_code_decl and hands it to MTR_register_codes from its own init.
#ifndef KALIX_KERNEL_STORE_MTR_CODE_H
#define KALIX_KERNEL_STORE_MTR_CODE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/mmm_memory.h"

// An untyped native function address.
typedef void (*MTRTfunction)();

// Any function pointer as an untyped address.
template <class F>
MTRTfunction MTR_code_fn(F* f) {
    return reinterpret_cast<MTRTfunction>(f);
}

// The entry point of a built-in: the call, its context and flags, and the
// procedure cell that runs it. Headers declare entry points with it.
typedef MMMTheader* MTRT_builtin(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* function);

// One declaration: a native function and its code number.
struct MTRT_code_decl {
    MTRTfunction function;
    int32_t number;
};

// Slots of a new code table and its growth step.
constexpr size_t MTR_CODE_TABLE_STEP = 10;

extern MMMTheader* MTRV_code_table;

// Creates the empty code table and registers it as a root (called by
// MTR_init); MTR_code_exit releases it.
void MTR_code_init();
void MTR_code_exit();

// Calls MTR_new_code for every declaration in table order, dropping the
// references.
void MTR_register_codes(const MTRT_code_decl* decls, size_t n);
// Grows the table at once to the size that registering the given numbers
// one by one would leave it at.
void MTR_code_reserve(const long* numbers, size_t n);

// The code cell registered under number, new reference. An unknown number
// gets a new code cell for function in the first empty slot (the table
// grows by 10 slots when full); a known number returns its cell whatever
// function is passed.
MMMTheader* MTR_new_code(MTRTfunction function, long number);
// The code cell registered under number (new reference), or null.
MMMTheader* MTR_find_code_for_number(long number);
inline MMMTheader* MTR_find_code_for_number(int number) {
    return MTR_find_code_for_number(static_cast<long>(number));
}
// The same for a number object: error 1013 unless it is a DOM_INT, error
// 1005 when no code has its number (both with detail "builtin").
MMMTheader* MTR_find_code_for_number(MMMTheader* object);
// A new DOM_INT holding the number of a code cell (found by identity). A
// cell that is not in the table ends the process with status 1.
MMMTheader* MTR_find_number_for_code(MMMTheader* code);
// The native function held by a code cell.
inline MTRTfunction MTR_code_function(const MMMTheader* code) {
    MTRTfunction f;
    std::memcpy(&f, code->getMem(), sizeof f);
    return f;
}

#endif
