// The programming interface of dynamic modules (".mdm" files).
//
// A module does not link against the kernel. It exports "MDM_V320" (an
// empty function) and "MDM_modul_init"; the kernel calls the latter with its
// version, the record fields the module fills in and the accessor
// MDM_object, which hands out the entries of the kernel entry table by
// index. MDM_MODULE_INIT below keeps the table for the inline helpers.
//
// Ownership words: new (the result carries one reference for the caller),
// borrowed (no reference added), consumed (the callee takes over the
// caller's reference), kept (only read).
//
// Kernel errors unwind as C++ exceptions: a module must let them pass
// (no catch (...) without a rethrow) and must keep its own resources in
// RAII holders.
#ifndef KALIX_MODULE_H
#define KALIX_MODULE_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct MMMTheader;
typedef MMMTheader* MTcell;

// A module function: the built-in signature (call, two evaluation-control
// words, executor) returning a new reference.
typedef MTcell (*MDMT_func)(MTcell call, int32_t c1, int32_t c2, MTcell executor);

// One entry of a module's function table (sorted by name in strcmp order).
struct MDM_fun_t {
    const char* name;
    MDMT_func function;
    uint32_t flags;  // MDM_FUN_HIDDEN, MDM_FUN_PRIVATE
};
constexpr uint32_t MDM_FUN_HIDDEN = 1;   // not in the domain's "interface"
constexpr uint32_t MDM_FUN_PRIVATE = 2;  // not reachable from the language

// Attribute flags of a module.
constexpr uint32_t MDM_ATTR_STATIC = 1;
constexpr uint32_t MDM_ATTR_UNLOAD_IDLE = 2;
constexpr uint32_t MDM_ATTR_NO_EFFECT = 4;
constexpr uint32_t MDM_ATTR_SECURE = 8;

// The kernel's version handed to the module's initialisation.
constexpr long MDM_KERNEL_VERSION = 3200;

// The accessor: entry index, caller's source file and line.
typedef void* (*MDMT_object)(unsigned long index, const char* file, unsigned long line);

// The initialisation entry: version, then the record fields to fill in
// (signature word, info text, attribute flags, function count, function
// table), then the accessor. Answers 0 or a module error code.
typedef int (*MDMT_modul_init)(long version, uint32_t* signature, const char** info,
                               uint32_t* attributes, uint32_t* count, MDM_fun_t** table,
                               MDMT_object object);

// Module error codes (answers of the initialisation).
enum MDMT_error {
    MDM_OK = 0,
    MDM_CANT_UNLOAD,
    MDM_NONE_LOADED,
    MDM_NOT_FOUND,
    MDM_TABLE_FULL,
    MDM_BAD_INIT,
    MDM_BAD_LOAD,
    MDM_NO_MEMORY,
    MDM_NO_READ,
    MDM_BAD_FILE,
    MDM_NOT_SUPPORTED,
    MDM_UNKNOWN_FUNCTION,
    MDM_IN_USE,
    MDM_BAD_GENERICS,
    MDM_BAD_VERSION,
    MDM_BAD_NAME,
    MDM_SECURE,
    MDM_BAD_SIGNATURE
};

// Indices of the kernel entry table.
enum MDMT_index : unsigned long {
    MDMI_MV_errnum = 0,
    MDMI_MV_errstr,
    MDMI_MV_result,
    MDMI_reserved3,
    MDMI_MFmmmstring,
    MDMI_MFdom,
    MDMI_MFcopy,
    MDMI_MFchange,
    MDMI_MFfree,
    MDMI_MFnopsGet,
    MDMI_MFnopsSet,
    MDMI_MFopAdr,
    MDMI_MFopGet,
    MDMI_MFopSet,
    MDMI_MFopFree,
    MDMI_MFopSubs,
    MDMI_MFsizeGet,
    MDMI_MFsizeSet,
    MDMI_MFmemoGet,
    MDMI_MFmemoSet,
    MDMI_MFsig,
    MDMI_MFcmalloc,
    MDMI_MFcfree,
    MDMI_MFtrue,
    MDMI_MFfalse,
    MDMI_MFunknown,
    MDMI_MFi,
    MDMI_MFzero,
    MDMI_MFhalf,
    MDMI_MFone,
    MDMI_MFone_,
    MDMI_MFtwo,
    MDMI_MFtwo_,
    MDMI_MFfail,
    MDMI_MFnil,
    MDMI_MFnull,
    MDMI_MFequal,
    MDMI_MFcmp,
    MDMI_MFeq,
    MDMI_MFneq,
    MDMI_MFlt,
    MDMI_MFle,
    MDMI_MFgt,
    MDMI_MFge,
    MDMI_MFcdouble,
    MDMI_MFmdouble,
    MDMI_MFcstring,
    MDMI_MFmstring,
    MDMI_MFcident,
    MDMI_MFmident,
    MDMI_MFclong,
    MDMI_MFmlong,
    MDMI_MFratNum,
    MDMI_MFratDen,
    MDMI_MFcomplexRe,
    MDMI_MFcomplexIm,
    MDMI_reserved56,
    MDMI_MFlenString,
    MDMI_MFlenIdent,
    MDMI_MFnewExpr1,
    MDMI_MFnewExpr2,
    MDMI_MFnewExprSeq,
    MDMI_MFgetExpr,
    MDMI_MFsetExpr,
    MDMI_MFfreeExpr,
    MDMI_MFsubsExpr,
    MDMI_MFexpr2text,
    MDMI_MFtext2expr2,
    MDMI_MF,
    MDMI_MFnewList,
    MDMI_MFgetList,
    MDMI_MFsetList,
    MDMI_MFfreeList,
    MDMI_MFsubsList,
    MDMI_MFnewExt,
    MDMI_MFgetExt,
    MDMI_MFsetExt,
    MDMI_MFfreeExt,
    MDMI_MFsubsExt,
    MDMI_MFdomExt,
    MDMI_MFnewSet,
    MDMI_MFinSet,
    MDMI_MFinsSet,
    MDMI_MFunionSet,
    MDMI_MFminusSet,
    MDMI_MFintersectSet,
    MDMI_MFset2list,
    MDMI_MFlist2set,
    MDMI_MFdelSet,
    MDMI_MFnewTable,
    MDMI_MFdelTable2,
    MDMI_MFgetTable2,
    MDMI_MFinTable2,
    MDMI_MFinsTable2,
    MDMI_MFtable2list,
    MDMI_MFlist2table,
    MDMI_MFdelDomain,
    MDMI_MFgetDomain,
    MDMI_MFinsDomain,
    MDMI_MFnewDomain1,
    MDMI_MFpoly2list2,
    MDMI_MFlist2poly2,
    MDMI_MFdegPoly,
    MDMI_MFarray2list,
    MDMI_MFlist2array2,
    MDMI_MFdimArray,
    MDMI_MFrangeArray,
    MDMI_MFnewDebug,
    MDMI_MFnewExec,
    MDMI_MFnewFuncEnv,
    MDMI_MFnewProc,
    MDMI_MFgetVar,
    MDMI_MFsetVar,
    MDMI_MFdelVar,
    MDMI_MFdomtype,
    MDMI_MFtype,
    MDMI_MFtesttype,
    MDMI_MFcpari,
    MDMI_MFmpari,
    MDMI_MFparii,
    MDMI_MFsubto,
    MDMI_MFaddto,
    MDMI_MFmultto,
    MDMI_MFdivto,
    MDMI_MFinc,
    MDMI_MFdec,
    MDMI_MFadd,
    MDMI_MFsub,
    MDMI_MFmult,
    MDMI_MFdiv,
    MDMI_MFdivInt,
    MDMI_MFpower,
    MDMI_MFmod,
    MDMI_MFmods,
    MDMI_MFbinom,
    MDMI_MFexp,
    MDMI_MFgcd,
    MDMI_MFlcm,
    MDMI_MFln,
    MDMI_MFsqrt,
    MDMI_MFisNeg,
    MDMI_MFneg,
    MDMI_MFrec,
    MDMI_MFabs,
    MDMI_MFnot,
    MDMI_MFputsRaw,
    MDMI_MFprintfRaw,
    MDMI_MFprintf,
    MDMI_MFputs,
    MDMI_MFout,
    MDMI_MFisSecureFileAccess,
    MDMI_MFUcstream,
    MDMI_MFUmstream,
    MDMI_MFexec,
    MDMI_MFeval,
    MDMI_MFread,
    MDMI_MFtrap,
    MDMI_MFcall1,
    MDMI_MFterminate,
    MDMI_MFglobal,
    MDMI_MFuserOpt,
    MDMI_MFpeekEvents,
    MDMI_MFdisplace,
    MDMI_MFstatic2,
    MDMI_MFfuncInit,
    MDMI_MFfuncRem,
    MDMI_MFerror,
    MDMI_MFexit,
    MDMI_MDMV_list,
    MDMI_MDMV_support,
    MDMI_MDMV_unload_support,
    MDMI_MDMV_age_max,
    MDMI_MDMV_aging,
    MDMI_MDM_reset,
    MDMI_MDM_kick_out,
    MDMI_MDM_aging,
    MDMI_MDM_aging_intr,
    MDMI_MDM_object,
    MDMI_MDMV_pmod_num,
    MDMI_MDMV_pmod,
    MDMI_MDMV_object_tab_len,
    MDMI_MDMV_object_tab,
    MDMI_MDM_invalid_name,
    MDMI_MDM_exist,
    MDMI_MDM_which,
    MDMI_kalixInit,
    MDMI_kalixInitArgv,
    MDMI_kalixReset,
    MDMI_kalixExit,
    MDMI_kalixEvalString,
    MDMI_kalixFreeString,
    MDMI_kalixEvalFile,
    MDMI_kalixGarbageCollection,
    MDMI_kalixSetCallback,
    MDMI_ZELV_env,
    MDMI_osStartraw,
    MDMI_osStopraw,
    MDMI_osGetch,
    MDMI_MEVV_error_label,
    MDMI_MEVV_ERROR,
    MDMI_MEV_set_error,
    MDMI_ZEL_catch_system_error,
    MDMI_none202,
    MDMI_COUNT
};
static_assert(MDMI_MDMV_object_tab == 181 && MDMI_kalixInit == 185 && MDMI_COUNT == 203,
              "kernel entry table indices");

// Entry 198, the kernel's error label. Kernel errors unwind as C++
// exceptions, so the label holds no jump buffer: a module that catches
// everything to print its own message passes a kernel error (MV_errnum 0)
// on with pass_on(), which rethrows the error being handled (outside a
// catch block it raises the pending error again).
struct MDMT_error_label {
    void (*pass_on)();
};

// Operations for module code that the kernel program exports by name
// (they are not in the entry table).
extern "C" {
// Operand i + 4 of a module function's executor (the i-th generic, from
// 1), with one more reference when copy is nonzero; null when there is none.
MTcell MDM_get_generic(MTcell executor, long i, int copy);
// Adds the function's generics from the module's ".mdg" file to a private
// copy of *executor; 0 when it has them already (error 13 when none).
int MDM_init_generics(MTcell* executor);
// Opens an activation for a module function: a procedure environment
// under the current one whose argument slots hold new references to the
// operands 1 to n of call; formals and locals (their operand counts, null
// for none) size its parameter and local variable parts.
void MDM_prefix(MTcell call, MTcell formals, MTcell locals);
// Closes it: the previous activation is current again. With remember
// nonzero, *result is stored under the arguments of call in the
// executor's remember table. call is consumed; answers *result.
MTcell MDM_postfix(MTcell call, MTcell* result, MTcell executor, int remember);
}

// Truth codes of booleans (MFbool3).
constexpr int MDM_TRUE = 5, MDM_UNKNOWN = 4, MDM_FALSE = 3;
// MFcstring / MFcident mode that returns the kernel's own characters.
constexpr int MDM_STR_BORROWED = -5;

// Category codes tested by the helpers.
constexpr int MDM_DOM_APM = 1, MDM_DOM_FLOAT = 2, MDM_DOM_INT = 3, MDM_DOM_RAT = 4,
              MDM_DOM_COMPLEX = 6, MDM_DOM_STRING = 10, MDM_DOM_BOOL = 11, MDM_DOM_NULL = 13,
              MDM_DOM_NIL = 14, MDM_DOM_IDENT = 20, MDM_DOM_LIST = 23, MDM_DOM_VAR = 28,
              MDM_DOM_PROC = 33, MDM_DOM_DOMAIN = 35, MDM_DOM_FAIL = 37;

#ifndef KALIX_KERNEL_BUILD
// ---------------------------------------------------------------------------
// Module side: typed calls through the table
// ---------------------------------------------------------------------------
inline void** MDMV_mod_tab = nullptr;
inline MDMT_object MDMV_mod_object = nullptr;

// Keeps the accessor and the table; call first in MDM_modul_init.
inline void MDM_MODULE_INIT(MDMT_object object) {
    MDMV_mod_object = object;
    MDMV_mod_tab = static_cast<void**>(object(MDMI_MDMV_object_tab, __FILE__, __LINE__));
}

template <class F>
inline F MDM_entry(MDMT_index i) {
    return reinterpret_cast<F>(MDMV_mod_tab[i]);
}
inline MTcell MDM_const(MDMT_index i) { return *static_cast<MTcell*>(MDMV_mod_tab[i]); }

inline MTcell MFcopy(MTcell x) { return MDM_entry<MTcell (*)(MTcell)>(MDMI_MFcopy)(x); }
inline void MFfree(MTcell x) { MDM_entry<void (*)(MTcell)>(MDMI_MFfree)(x); }
inline int MFdom(MTcell x) { return MDM_entry<int (*)(MTcell)>(MDMI_MFdom)(x); }
inline long MFnops(MTcell x) { return MDM_entry<long (*)(MTcell)>(MDMI_MFnopsGet)(x); }
inline MTcell MFop(MTcell x, long i) {
    return MDM_entry<MTcell (*)(MTcell, long)>(MDMI_MFopGet)(x, i);
}
inline MTcell MFop(MTcell x, long i, MTcell y) {
    return MDM_entry<MTcell (*)(MTcell, long, MTcell)>(MDMI_MFopSet)(x, i, y);
}
inline void MFsig(MTcell x) { MDM_entry<void (*)(MTcell)>(MDMI_MFsig)(x); }
inline void* MFcmalloc(size_t n) { return MDM_entry<void* (*)(size_t)>(MDMI_MFcmalloc)(n); }
inline void MFcfree(void* p) { MDM_entry<void (*)(void*)>(MDMI_MFcfree)(p); }

inline MTcell MFtrue() { return MDM_const(MDMI_MFtrue); }
inline MTcell MFfalse() { return MDM_const(MDMI_MFfalse); }
inline MTcell MFunknown() { return MDM_const(MDMI_MFunknown); }
inline MTcell MFfail() { return MDM_const(MDMI_MFfail); }
inline MTcell MFnil() { return MDM_const(MDMI_MFnil); }
inline MTcell MFnull() { return MDM_const(MDMI_MFnull); }
inline MTcell MFzero() { return MDM_const(MDMI_MFzero); }
inline MTcell MFone() { return MDM_const(MDMI_MFone); }

inline bool MFequal(MTcell a, MTcell b) {
    return MDM_entry<bool (*)(MTcell, MTcell)>(MDMI_MFequal)(a, b);
}
inline double MFcdouble(MTcell x) { return MDM_entry<double (*)(MTcell)>(MDMI_MFcdouble)(x); }
inline MTcell MFdouble(double d) { return MDM_entry<MTcell (*)(double)>(MDMI_MFmdouble)(d); }
inline char* MFcstring(MTcell x, int mode) {
    return MDM_entry<char* (*)(MTcell, int)>(MDMI_MFcstring)(x, mode);
}
inline MTcell MFstring(const char* s) {
    return MDM_entry<MTcell (*)(const char*)>(MDMI_MFmstring)(s);
}
inline char* MFcident(MTcell x, int mode) {
    return MDM_entry<char* (*)(MTcell, int)>(MDMI_MFcident)(x, mode);
}
inline MTcell MFident(const char* s) {
    return MDM_entry<MTcell (*)(const char*)>(MDMI_MFmident)(s);
}
inline long MFlong(MTcell x) { return MDM_entry<long (*)(MTcell)>(MDMI_MFclong)(x); }
inline MTcell MFlong(long v) { return MDM_entry<MTcell (*)(long)>(MDMI_MFmlong)(v); }
inline MTcell MFcomplexRe(MTcell x) { return MDM_entry<MTcell (*)(MTcell)>(MDMI_MFcomplexRe)(x); }
inline MTcell MFcomplexIm(MTcell x) { return MDM_entry<MTcell (*)(MTcell)>(MDMI_MFcomplexIm)(x); }
inline char* MFexpr2text(MTcell x) { return MDM_entry<char* (*)(MTcell)>(MDMI_MFexpr2text)(x); }
inline MTcell MF(const char* text) {
    return MDM_entry<MTcell (*)(const char*, long)>(MDMI_MF)(text, 0);
}
inline MTcell MFnewList(long n) { return MDM_entry<MTcell (*)(long)>(MDMI_MFnewList)(n); }
inline MTcell MFgetList(MTcell* l, long i) {
    return MDM_entry<MTcell (*)(MTcell*, long)>(MDMI_MFgetList)(l, i);
}
inline MTcell MFsetList(MTcell* l, long i, MTcell v) {
    return MDM_entry<MTcell (*)(MTcell*, long, MTcell)>(MDMI_MFsetList)(l, i, v);
}
inline MTcell MFnewSet() { return MDM_entry<MTcell (*)()>(MDMI_MFnewSet)(); }
inline MTcell MFinsSet(MTcell s, MTcell x) {
    return MDM_entry<MTcell (*)(MTcell, MTcell)>(MDMI_MFinsSet)(s, x);
}
inline MTcell MFeval(MTcell x) { return MDM_entry<MTcell (*)(MTcell)>(MDMI_MFeval)(x); }
inline MTcell MFtrap(MTcell x, long* err) {
    return MDM_entry<MTcell (*)(MTcell, long*)>(MDMI_MFtrap)(x, err);
}
inline MTcell MFadd(MTcell a, MTcell b) {
    return MDM_entry<MTcell (*)(MTcell, MTcell)>(MDMI_MFadd)(a, b);
}
inline MTcell MFmult(MTcell a, MTcell b) {
    return MDM_entry<MTcell (*)(MTcell, MTcell)>(MDMI_MFmult)(a, b);
}
inline void MFputs(const char* s) { MDM_entry<void (*)(const char*)>(MDMI_MFputs)(s); }
inline MTcell MFout(MTcell x) { return MDM_entry<MTcell (*)(MTcell)>(MDMI_MFout)(x); }
inline long MFfuncInit(MTcell call, int32_t c1, int32_t* c2, MTcell executor, MTcell* args,
                       long flags) {
    return MDM_entry<long (*)(MTcell, int32_t, int32_t*, MTcell, MTcell*, long)>(MDMI_MFfuncInit)(
        call, c1, c2, executor, args, flags);
}
[[noreturn]] inline void MFerror(const char* text) {
    MDM_entry<void (*)(const char*)>(MDMI_MFerror)(text);
    __builtin_unreachable();
}
[[noreturn]] inline void MFexit(MTcell result) {
    MDM_entry<void (*)(MTcell)>(MDMI_MFexit)(result);
    __builtin_unreachable();
}

inline int MFbool3(MTcell x) {
    if (MFequal(x, MFtrue())) return MDM_TRUE;
    return MFequal(x, MFunknown()) ? MDM_UNKNOWN : MDM_FALSE;
}
inline bool MFisBool(MTcell x) { return MFdom(x) == MDM_DOM_BOOL; }
inline bool MFisDomain(MTcell x) { return MFdom(x) == MDM_DOM_DOMAIN; }
inline bool MFisFail(MTcell x) { return MFdom(x) == MDM_DOM_FAIL; }
inline bool MFisIdent(MTcell x) { return MFdom(x) == MDM_DOM_IDENT; }
inline bool MFisList(MTcell x) { return MFdom(x) == MDM_DOM_LIST; }
inline bool MFisNil(MTcell x) { return MFdom(x) == MDM_DOM_NIL; }
inline bool MFisNull(MTcell x) { return MFdom(x) == MDM_DOM_NULL; }
inline bool MFisProc(MTcell x) { return MFdom(x) == MDM_DOM_PROC; }
inline bool MFisString(MTcell x) { return MFdom(x) == MDM_DOM_STRING; }
inline bool MFisVar(MTcell x) { return MFdom(x) == MDM_DOM_VAR; }
inline bool MFisApm(MTcell x) { return MFdom(x) == MDM_DOM_APM; }
inline bool MFisComplex(MTcell x) { return MFdom(x) == MDM_DOM_COMPLEX; }
inline bool MFisFloat(MTcell x) { return MFdom(x) == MDM_DOM_FLOAT; }
inline bool MFisInt(MTcell x) { return MFdom(x) == MDM_DOM_INT; }
inline bool MFisRat(MTcell x) { return MFdom(x) == MDM_DOM_RAT; }
inline bool MFisInteger(MTcell x) { return MFisApm(x) || MFisInt(x); }
inline bool MFisNumber(MTcell x) {
    return MFisInteger(x) || MFisComplex(x) || MFisFloat(x) || MFisRat(x);
}
#endif  // KALIX_KERNEL_BUILD

#endif
