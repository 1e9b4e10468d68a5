// The result history: inputs and results of the latest top-level
// statements of the active client.
//
// Entries form a list, newest first: association-list nodes (memory type
// 34) of the statement (may be null), its result (never null: a statement
// without result is recorded with NULL) and the next older entry. HISTORY
// limits how many are kept; the index counts every recorded statement,
// also those recorded while the limit is 0, so the newest entry has number
// index and the one k places behind it number index - k.
//
// Every client has its own history: a client context (memory type 35, the
// words count, index and limit, son 0 the list) holds it while another
// client is active.
#ifndef KALIX_KERNEL_LANG_MHI_HISTORY_H
#define KALIX_KERNEL_LANG_MHI_HISTORY_H

#include <cstdint>

#include "store/mmm_memory.h"

// The default limit.
constexpr int32_t MHI_DEFAULT_HISTORY = 20;

// Empty history with the default limit; registers the list as a root.
void MHI_init();
// Empties the history and restores the default limit.
void MHI_reset();
// Releases the list.
void MHI_exit();

// Records one statement and its result (null: NULL).
void MHI_insert_history(MMMTheader* input, MMMTheader* result);
// Sets the limit (never negative) and drops the entries beyond it.
void MHI_change_HISTORY(int32_t n);
int32_t MHI_get_HISTORY();
// The result of the n-th newest entry (n = 1 the newest), new reference,
// or null when there is none.
MMMTheader* MHI_get_last(int32_t n);
// Entry number n as a new list [input, result], or null when n is outside
// 1 to index or the entry is no longer kept.
MMMTheader* MHI_get_history(int32_t n);
int32_t MHI_get_history_index();

// Client contexts.
MMMTheader* MHI_new_client_context();
// Releases the context; null is ignored.
void MHI_delete_client_context(MMMTheader* context);
// Exchanges the context's history with the module's; flag is not used.
void MHI_activate_client_context(MMMTheader* context, int32_t flag);

#endif
