// Persistent code numbers of the native functions that kernel objects can
// refer to, generated from store/mtr_builtins.def: MTR_CODE_<function>.
// They are written to save files and mcode, so every number stays exactly
// as it is there. Each module registers its own functions under these
// numbers (store/mtr_code.h).
#ifndef KALIX_KERNEL_STORE_MTR_CODES_H
#define KALIX_KERNEL_STORE_MTR_CODES_H

#include <array>
#include <cstddef>
#include <cstdint>

#define KX_CODE(fn, number, how) constexpr int32_t MTR_CODE_##fn = number;
#define KX_STMT(name, fn, number, how, out, out_number, priority, symbol) \
    constexpr int32_t MTR_CODE_##fn = number;                             \
    constexpr int32_t MTR_CODE_##out = out_number;
#define KX_ARITH(name, dispatcher, fn, number, how) constexpr int32_t MTR_CODE_##fn = number;
#define KX_OPER(name, fn, number, priority, symbol) constexpr int32_t MTR_CODE_##fn = number;
#define KX_PLAIN(name, fn, number, how) constexpr int32_t MTR_CODE_##fn = number;
#include "store/mtr_builtins.def"

// Number of codes above.
constexpr size_t MTR_CODE_COUNT = 0
#define KX_CODE(fn, number, how) +1
#define KX_STMT(name, fn, number, how, out, out_number, priority, symbol) +2
#define KX_ARITH(name, dispatcher, fn, number, how) +1
#define KX_OPER(name, fn, number, priority, symbol) +1
#define KX_PLAIN(name, fn, number, how) +1
#include "store/mtr_builtins.def"
    ;

// Every code number with the name of its function, in ascending order.
struct MTRT_code_number {
    int32_t number;
    const char* name;
};
extern const std::array<MTRT_code_number, MTR_CODE_COUNT> MTRV_code_numbers;

#endif
