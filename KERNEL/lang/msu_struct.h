// Structural queries: has, stdlib::hasfloat, contains, indets, genident.
#ifndef KALIX_KERNEL_LANG_MSU_STRUCT_H
#define KALIX_KERNEL_LANG_MSU_STRUCT_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The state of one has search.
struct _MSYT_has_args {
    MMMTheader* call = nullptr;    // the evaluated has call (operator and two operands)
    MMMTheader* search = nullptr;  // the object searched for at present
    bool searchIsFuncEnv = false;  // search is a function environment
    int32_t context = 0;           // the caller's control words
    int32_t flags = 0;
    MMMTheader* function = nullptr;  // the executable object of has
};

// True when args->search occurs in object.
bool MSY_has(MMMTheader* object, _MSYT_has_args* args);

// Indeterminate kinds of MSY_indets.
constexpr int32_t MSY_INDETS_POLYEXPR = 1;
constexpr int32_t MSY_INDETS_RATEXPR = 2;
constexpr int32_t MSY_INDETS_DEFAULT = 3;
constexpr int32_t MSY_INDETS_ALL = 4;

// True when object contains an indeterminate of the kind. With collect
// every one is inserted (key only) into the association table *set and the
// whole object is walked; without, the walk stops at the first. call is an
// indets call (operator and arguments) offered to a domain element's
// "indets" method with its first operand replaced by the element; null
// builds indets(element).
bool MSY_indets(MMMTheader* object, MMMTheader** set, int32_t kind, bool collect, MMMTheader* call);

// True when a float occurs in object.
bool MSY_hasfloat(MMMTheader* object);

// Membership of a value in an interval. Installed by the interval module;
// until then error 1035.
extern bool (*MSYV_interval_in)(MMMTheader* value, MMMTheader* interval);

// Built-ins has (1060), stdlib::hasfloat (1063), contains (1012),
// indets (1020) and genident (1056).
MTRT_builtin MSY_eval_has, MSY_eval_hasfloat, MSY_eval_contains, MSY_eval_indets, MSY_eval_genident;

#endif
