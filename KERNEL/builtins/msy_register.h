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
#ifndef KALIX_KERNEL_BUILTINS_MSY_REGISTER_H
#define KALIX_KERNEL_BUILTINS_MSY_REGISTER_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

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

// ---------------------------------------------------------------------------
// Shared cells made by MSY_init (all roots)
// ---------------------------------------------------------------------------
extern MMMTheader* MSYV_EPS;               // rounding tolerance, null until used
extern bool MSYV_TESTARGS;                 // testargs flag
extern MMMTheader* MSYV_userinfo_level;    // information levels, null: off
extern MMMTheader* MSYV_ASS_MEM_GENIDENT;  // genident: prefix -> next number
extern MMMTheader* MSYV_rem_tab_norm_rat;  // exact rational powers
extern MMMTheader* MSYV_STR_PolyExpr;      // string bodies "PolyExpr",
extern MMMTheader* MSYV_STR_RatExpr;       // "RatExpr"
extern MMMTheader* MSYV_STR_All;           // and "All"
extern MMMTheader* MSYV_STDLIB_IDENT;      // stdlib
extern MMMTheader* MSYV_GLOBAL_IDENT;      // Global

// The identifiers the kernel compares with or builds expressions from.
extern MMMTheader* ID__exprseq;
extern MMMTheader* ID__stmtseq;
extern MMMTheader* ID__case;
extern MMMTheader* ID__delete;
extern MMMTheader* ID__save;
extern MMMTheader* ID__seqstep;
extern MMMTheader* ID__less;
extern MMMTheader* ID__equal;
extern MMMTheader* ID__unequal;
extern MMMTheader* ID__leequal;
extern MMMTheader* ID__minus;
extern MMMTheader* ID__div;
extern MMMTheader* ID__mod;
extern MMMTheader* ID__subtract;
extern MMMTheader* ID__power;
extern MMMTheader* ID__or;
extern MMMTheader* ID__and;
extern MMMTheader* ID__intersect;
extern MMMTheader* ID__plus;
extern MMMTheader* ID__mult;
extern MMMTheader* ID__fconcat;
extern MMMTheader* ID__concat;
extern MMMTheader* ID_hull;
extern MMMTheader* ID_arrow;
extern MMMTheader* ID__assign;
extern MMMTheader* ID__assuming;
extern MMMTheader* ID__break;
extern MMMTheader* ID__constructor;
extern MMMTheader* ID_D;
extern MMMTheader* ID__divide;
extern MMMTheader* ID__equiv;
extern MMMTheader* ID_escape;
extern MMMTheader* ID_evalAt;
extern MMMTheader* ID_fact;
extern MMMTheader* ID_fact2;
extern MMMTheader* ID__fnest;
extern MMMTheader* ID__for;
extern MMMTheader* ID__for_down;
extern MMMTheader* ID__for_in;
extern MMMTheader* ID__frame;
extern MMMTheader* ID_help;
extern MMMTheader* ID__if;
extern MMMTheader* ID__implies;
extern MMMTheader* ID__in;
extern MMMTheader* ID__invert;
extern MMMTheader* ID_last;
extern MMMTheader* ID__negate;
extern MMMTheader* ID__next;
extern MMMTheader* ID_noDebug;
extern MMMTheader* ID__not;
extern MMMTheader* ID__parentFrame;
extern MMMTheader* ID__procdef;
extern MMMTheader* ID__quit;
extern MMMTheader* ID__range;
extern MMMTheader* ID__repeat;
extern MMMTheader* ID__rootFrame;
extern MMMTheader* ID__seqgen;
extern MMMTheader* ID__seqin;
extern MMMTheader* ID_slot;
extern MMMTheader* ID__subset;
extern MMMTheader* ID_system;
extern MMMTheader* ID__union;
extern MMMTheader* ID__while;
extern MMMTheader* ID__xor;
extern MMMTheader* ID__index;
extern MMMTheader* ID_diff;
extern MMMTheader* ID_ln;
extern MMMTheader* ID_hold;
extern MMMTheader* ID_op;
extern MMMTheader* ID_extop;
extern MMMTheader* ID_subsop;
extern MMMTheader* ID_extsubsop;
extern MMMTheader* ID_id;
extern MMMTheader* ID__lazy_and;
extern MMMTheader* ID__lazy_or;
extern MMMTheader* ID_poly;
extern MMMTheader* ID_rpoly;
extern MMMTheader* ID_min;
extern MMMTheader* ID_max;
extern MMMTheader* ID_level;
extern MMMTheader* ID_has;
extern MMMTheader* ID_args;
extern MMMTheader* ID_exp;
extern MMMTheader* ID_sysassign;
extern MMMTheader* ID_sysdelete;
extern MMMTheader* ID_testtype;
extern MMMTheader* ID_contains;
extern MMMTheader* ID_float;
extern MMMTheader* ID_lcoeff;
extern MMMTheader* ID_divide;
extern MMMTheader* ID_indets;
extern MMMTheader* ID_remember;
extern MMMTheader* ID_noExpose;
extern MMMTheader* ID_Cyclic;
extern MMMTheader* ID_protecterror;
extern MMMTheader* ID_anonymous;
extern MMMTheader* ID_Error;
extern MMMTheader* ID_Warning;
extern MMMTheader* ID_User;
extern MMMTheader* ID_None;
extern MMMTheader* ID_DOM_SET;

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

// The name of the operator with that operator index, for messages; "" for
// indices without a name and outside 0 to 29.
const char* MSY_get_function_name(long index);

#endif
