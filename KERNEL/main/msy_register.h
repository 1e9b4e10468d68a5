// Registration of the built-ins: descriptors, code numbers and the function
// environments bound to the built-ins' names.
//
// Every built-in is described once, in one of four tables (statements,
// arithmetic, operators, plain built-ins), together with the persistent
// code numbers of its native functions. MSY_init registers every code number
// of the tables with the code table, builds one function environment per
// descriptor and binds the built-in's identifier to it in the current
// (root) frame. The walk order of the tables - statements, arithmetic,
// operators, plain, each in table order - fixes the slot of every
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
// functions that of MIOT_op_out (io/mio_dispatch.h); an arithmetic routine
// is whatever its dispatcher calls.
// ---------------------------------------------------------------------------
// A plain built-in.
struct MSYT_sysfunc {
    const char* name;
    MTRTfunction function;
    int32_t code;
};

// An arithmetic built-in: a dispatcher shared by a family and the routine
// it applies (null: none).
struct MSYT_arith_sysfunc {
    const char* name;
    MTRTfunction dispatcher;
    int32_t dispatcher_code;
    MTRTfunction routine;
    int32_t routine_code;
};

// An operator, printed by the standard operator printer.
struct MSYT_oper_sysfunc {
    const char* name;
    MTRTfunction function;
    int32_t code;
    int32_t priority;
    const char* symbol;
};

// A statement, unary operator or other built-in with its own printer.
struct MSYT_stmt_sysfunc {
    const char* name;
    MTRTfunction function;
    int32_t code;
    MTRTfunction output;
    int32_t output_code;
    int32_t priority;
    const char* symbol;
};

// The tables, in walk order.
constexpr size_t MSY_STMT_COUNT = 23;
constexpr size_t MSY_ARITH_COUNT = 40;
constexpr size_t MSY_OPER_COUNT = 23;
constexpr size_t MSY_PLAIN_COUNT = 187;
constexpr size_t MSY_DESCRIPTOR_COUNT =
    MSY_STMT_COUNT + MSY_ARITH_COUNT + MSY_OPER_COUNT + MSY_PLAIN_COUNT;
extern const MSYT_stmt_sysfunc MSYV_stmt_sysfuncs[MSY_STMT_COUNT];
extern const MSYT_arith_sysfunc MSYV_arith_sysfuncs[MSY_ARITH_COUNT];
extern const MSYT_oper_sysfunc MSYV_oper_sysfuncs[MSY_OPER_COUNT];
extern const MSYT_sysfunc MSYV_sysfuncs[MSY_PLAIN_COUNT];

// Code numbers that belong to no descriptor: the dispatchers, the standard
// printers, the printers of value kinds, the environment-variable hooks,
// the procedure interpreter and the module executable.
constexpr size_t MSY_LONE_CODE_COUNT = 58;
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
// has no value or still holds the domain of that key from before a reset. Needs the domains: runs after the domain module's start-up
// and again from MSY_reset; without the domain module it does nothing.
void MSY_bind_domain_slots();


#endif
