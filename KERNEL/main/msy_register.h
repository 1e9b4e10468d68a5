// Registration of the built-ins: descriptors, code numbers and the function
// environments bound to the built-ins' names.
//
// Every built-in is described once, by a line of store/mtr_builtins.def
// (statements, arithmetic, operators, plain built-ins), together with the
// persistent code numbers of its native functions. MSY_init registers every
// code number with the code table, builds one function environment per
// descriptor and binds the built-in's identifier to it in the current
// (root) frame. The walk order of the descriptors - statements, arithmetic,
// operators, plain, each in file order - fixes the slot of every
// environment in MSYV_sys_func_envs; MSY_reset walks the same way.
//
// Function environment of a built-in (DOM_FUNC_ENV, three sons):
//   0 evaluation exec (DOM_EXEC): code cell of the function, code cell of
//     the arithmetic routine or NIL, the name (DOM_STRING), NIL
//   1 output exec (DOM_EXEC): code cell of the output function, priority
//     (DOM_INT), print symbol (DOM_STRING) or NIL, the name
//   2 entry table: "type" = the name
#ifndef KALIX_KERNEL_MAIN_MSY_REGISTER_H
#define KALIX_KERNEL_MAIN_MSY_REGISTER_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"
#include "base/mbs_idents.h"

// ---------------------------------------------------------------------------
// Descriptors. Functions are untyped addresses (store/mtr_code.h): built-in
// functions have the form of MEVT_builtin_fn (lang/mev_eval.h), output
// functions that of MIOT_op_out (out/mio_dispatch.h); an arithmetic routine
// is whatever its dispatcher calls.
// ---------------------------------------------------------------------------
// A built-in. A null function or output is the code registered without a
// descriptor under that number (a dispatcher, a standard printer).
struct MSYT_builtin {
    const char* name;
    MTRTfunction function;
    int32_t code;
    MTRTfunction routine;  // null: none
    int32_t routine_code;
    MTRTfunction output;
    int32_t output_code;
    int32_t priority;
    const char* symbol;
};

// The descriptors in walk order.
constexpr size_t MSY_BUILTIN_COUNT = 0
#define KX_STMT(name, fn, number, how, out, out_number, priority, symbol) +1
#define KX_ARITH(name, dispatcher, fn, number, how) +1
#define KX_OPER(name, fn, number, priority, symbol) +1
#define KX_PLAIN(name, fn, number, how) +1
#include "store/mtr_builtins.def"
    ;
extern const MSYT_builtin MSYV_builtins[MSY_BUILTIN_COUNT];

// Code numbers that belong to no descriptor: the dispatchers, the standard
// printers, the printers of value kinds, the environment-variable hooks,
// the procedure interpreter and the module executable.
constexpr size_t MSY_LONE_CODE_COUNT = 0
#define KX_CODE(fn, number, how) +1
#include "store/mtr_builtins.def"
    ;
extern const MTRT_code_decl MSYV_lone_codes[MSY_LONE_CODE_COUNT];

// Registers every code number of the tables above with the code table:
// the lone codes, then each descriptor's functions. A number already in the
// table keeps its cell.
void MSY_register_codes();

// ---------------------------------------------------------------------------
// The system-function table: memory type 46, 340 slots; slot k holds the
// environment of the k-th descriptor in walk order (a root).
// ---------------------------------------------------------------------------
constexpr size_t MSY_SYS_FUNC_SLOTS = 340;
static_assert(MSY_BUILTIN_COUNT <= MSY_SYS_FUNC_SLOTS, "the system-function table is full");
extern MMMTheader* MSYV_sys_func_envs;

// The shared identifiers in creation order, with their names.
struct MSYT_shared_ident {
    MMMTheader** variable;
    const char* name;
};
constexpr size_t MSY_SHARED_IDENT_COUNT = 101;
extern const MSYT_shared_ident MSYV_shared_idents[MSY_SHARED_IDENT_COUNT];

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
// Creates the shared cells, registers the code numbers and binds every
// built-in. Runs after the code table, the numbers, the identifiers, the
// frames and the environment variables are up.
void MSY_init();
// Forgets user information, genident's numbers, the power memo and the
// testargs flag, and binds every built-in's name to its environment again.
void MSY_reset();
// Releases every cell MSY_init made.
void MSY_exit();
// Built-ins registered as "P::s" (stdlib::to64, DOM_INTERVAL::ln ...) are
// also slot s of the domain with key P, so that the language reaches them
// as P::s. A domain that this creates is bound to the identifier P when P
// has no value or still holds the domain of that key from before a reset. Needs the domains: runs
// after the domain module's start-up and again from MSY_reset; without the domain module it does
// nothing.
void MSY_bind_domain_slots();

#endif
