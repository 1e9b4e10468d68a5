// Domains: the domain object and its slot table, the quick-reference cache
// of often used slots, slot reading (with the "make_slot" fallback) and
// writing, the table of all domains by key, overloading calls through the
// domain of a value, and the built-ins slot, newDomain and new.
//
// A domain is a DOM_DOMAIN whose son 0 is the body (memory type 27) with
// 17 sons: son 0 the slot table (a DOM_TABLE that always holds "key"),
// sons 1 to 16 the cache (null: not known yet, FAIL: known to be absent).
// All results are new references.
#ifndef KALIX_KERNEL_LANG_MEE_DOMAIN_H
#define KALIX_KERNEL_LANG_MEE_DOMAIN_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

constexpr int MEE_BODY_SONS = 17;
// The cache indices (quick-reference indices) of the slots.
constexpr int32_t MEE_QUICK_MINUS = 1;
constexpr int32_t MEE_QUICK_DIV = 2;
constexpr int32_t MEE_QUICK_NOT = 3;
constexpr int32_t MEE_QUICK_EVALUATE = 4;
constexpr int32_t MEE_QUICK_OP = 5;
constexpr int32_t MEE_QUICK_NOPS = 6;
constexpr int32_t MEE_QUICK_SUBSOP = 7;
constexpr int32_t MEE_QUICK_SUBS = 8;
constexpr int32_t MEE_QUICK_TYPE = 9;
constexpr int32_t MEE_QUICK_DOMTYPE = 10;
constexpr int32_t MEE_QUICK_NAME = 11;
constexpr int32_t MEE_QUICK_POSTEVAL = 12;
constexpr int32_t MEE_QUICK_KEY = 13;
constexpr int32_t MEE_QUICK_SLOT = 14;
constexpr int32_t MEE_QUICK_MAKE_SLOT = 15;
constexpr int32_t MEE_QUICK_CREATE_DOM_ELEM = 16;

// Mode bits of the overloading calls.
constexpr int32_t MEE_MODE_NAME = 1;       // name is the slot name itself
constexpr int32_t MEE_MODE_QUICK = 2;      // name is a quick index (DOM_INT)
constexpr int32_t MEE_MODE_SKIP_ELEM = 4;  // skip domain elements
constexpr int32_t MEE_MODE_SKIP_BASE = 8;  // skip base domains

// Flag of MEE_domain_insert: a NIL value deletes the slot.
constexpr int32_t MEE_INSERT_DELETE_NIL = 8;

// Base domain of a category (1 reads the entry of 3), or null.
MMMTheader* MEE_read_domain(int32_t category);
// Stores a base domain (1 writes the entry of 3); null empties the entry.
void MEE_write_domain(int32_t category, MMMTheader* domain);
// The domain of key; created (and registered) when the table has none.
MMMTheader* MEE_get_domain(MMMTheader* key, bool* created);
// The domain of a value: son 0 of an element, else the base domain of its
// category; null when none.
MMMTheader* MEE_domain_of(MMMTheader* value);

// Value of slot name, looked up with "make_slot"; FAIL when absent.
MMMTheader* MEE_domain_in(MMMTheader* domain, MMMTheader* name);
// Value of the slot of quick index (1..16); FAIL when absent.
MMMTheader* MEE_domain_inquick(MMMTheader* domain, int32_t index);
// Writes a slot of *domain; false when a key change is refused.
bool MEE_domain_insert(MMMTheader** domain, MMMTheader* name, MMMTheader* value, int32_t flags);
// Keeps the cache of body in step after name got value (null: removed).
void MEE_domain_actualize_quickreference(MMMTheader* body, MMMTheader* name, MMMTheader* value);
// Empties the cache (releasing the values when release is true).
void MEE_domain_initialize_quickreference(MMMTheader* domain, bool release);
// The slot operator on a domain: reads when value is null, else writes
// and returns the domain.
MMMTheader* MEE_domain_slot(MMMTheader* domain, MMMTheader* name, MMMTheader* value,
                            int32_t context, int32_t flags);

// slot(x) of x's domain, or null when there is no such slot.
MMMTheader* MEE_domain_ass_call1(int32_t mode, MMMTheader* name, MMMTheader* x, int32_t context,
                                 int32_t flags);
MMMTheader* MEE_domain_ass_call1quick(int32_t ignored, int32_t index, MMMTheader* x,
                                      int32_t context, int32_t flags);
// Overload dispatch over the sons from..to of call; the first domain with
// the slot gets slot(sons first..last). Null when none; *kinds: 1 elements
// seen, 2 other values seen. name is the slot name (MEE_MODE_NAME) or a
// DOM_EXEC whose son 2 is the name. Before MEE_init no domain answers (the
// kinds still tell what was scanned).
MMMTheader* MEE_domain_ass_callm(int32_t mode, MMMTheader* name, MMMTheader* call, int32_t context,
                                 int32_t flags, int32_t first, int32_t last, int32_t from,
                                 int32_t to, int32_t* kinds);
MMMTheader* MEE_domain_ass_callmquick(int32_t mode, int32_t index, MMMTheader* call,
                                      int32_t context, int32_t flags, int32_t first, int32_t last,
                                      int32_t from, int32_t to, int32_t* kinds);
// The slot operator on a function environment: reads when value is null
// (FAIL when absent), else writes and returns the changed environment.
MMMTheader* MEE_func_env_slot(MMMTheader* fenv, MMMTheader* name, MMMTheader* value,
                              int32_t context, int32_t flags, int32_t insertFlags);
// Calls the entry name of a function environment on the held sons
// first..last of call; null when the entry is absent.
MMMTheader* MEE_func_env_ass_callm(MMMTheader* name, MMMTheader* fenv, MMMTheader* call,
                                   int32_t context, int32_t flags, int32_t first, int32_t last);

// Built-ins: slot (803), newDomain (824), new (825).
MTRT_builtin MEE_eval_slot, MEE_eval_new_domain, MEE_eval_new_extelement;

// Built-ins: funcenv (823), builtin (822).
MTRT_builtin MEE_eval_func_env, MEE_eval_built_in;

// Built-in context (827): its argument evaluated once more in the
// environment and LEVEL of the calling procedure.
MTRT_builtin MEE_eval_context;

// Collector trigger at a safe point: when the store grew enough, frees
// unused identifiers and collects; domains that only the domain table
// refers to are freed and their keys become free.
void MEE_free_unused();
// Takes the store's present size as the trigger's base, as a collection
// that found nothing to free would: for a state known to hold no garbage.
void MEE_settle_memory();

// Installs the domain services into the evaluator and its neighbours and
// makes the base domains; runs after MEV_init.
void MEE_init();
// Gives every registered domain an empty body holding only its key (other
// holders keep a valid domain) and empties the table; runs before MEV_reset.
void MEE_reset();
// Puts the default services back.
void MEE_exit();
// True from MEE_init to MEE_exit: before, start-up makes no domains (the
// registration of the built-ins binds their domain slots later).
bool MEE_up();

#endif
