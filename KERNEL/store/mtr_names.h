// The names the language gives the built-ins, by code number, taken from
// store/mtr_builtins.def: what error details name instead of the C function
// behind a built-in. Known while compiling:
//
//     constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_fopen);
#ifndef KALIX_KERNEL_STORE_MTR_NAMES_H
#define KALIX_KERNEL_STORE_MTR_NAMES_H

#include <cstdint>

struct MTRT_builtin_name {
    int32_t number;
    const char* name;
};

inline constexpr MTRT_builtin_name MTRV_builtin_names[] = {
#define KX_STMT(name, fn, number, how, out, out_number, priority, symbol) {number, name},
#define KX_ARITH(name, dispatcher, fn, number, how) {number, name},
#define KX_OPER(name, fn, number, priority, symbol) {number, name},
#define KX_PLAIN(name, fn, number, how) {number, name},
#include "store/mtr_builtins.def"
};

// The name of the built-in whose function (or arithmetic routine) has code
// number, "" for a number that belongs to no built-in.
constexpr const char* MTR_builtin_name(int32_t number) {
    for (const MTRT_builtin_name& b : MTRV_builtin_names)
        if (b.number == number) return b.name;
    return "";
}

// The same, fixed while compiling also where the expression around it is
// not constant:  MPOV_fname = MTR_builtin_name_v<MTR_CODE_MPO_eval_poly>;
template <int32_t number>
inline constexpr const char* MTR_builtin_name_v = MTR_builtin_name(number);

#endif
