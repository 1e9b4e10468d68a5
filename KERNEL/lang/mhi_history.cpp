/*
 * Keeps the recent statements and results of one client in a linked list and hands them out by age
 * or by number. New entries go in at the front and the tail is cut once the limit is passed;
 * lookups follow son 2 towards older entries. The list head and three counters are module state
 * that has to change together, and a client switch swaps all four with a context cell.
 */
#include "lang/mhi_history.h"

#include <cstring>

#include "lang/mev_eval.h"
#include "lang/mev_state.h"
#include "store/mar_array.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"

namespace {

// The active client's history.
MMMTheader* MHIV_list = nullptr;
// Number of entries held in the list; lookups test against it before walking.
int32_t mhiv_count = 0;
int32_t mhiv_index = 0;
int32_t mhiv_limit = MHI_DEFAULT_HISTORY;

// Words of a client context.
constexpr size_t kWords = 3;

// Keeps the first n entries of the list and releases the others.
void mhi_keep(int32_t n) {
    if (n <= 0) {
        MMMfree(MHIV_list);
        MHIV_list = nullptr;
        return;
    }
    MMMTheader* node = MHIV_list;
    // Stops at node n and cuts behind it: with n = 20 and 21 entries the last one goes. A list
    // shorter than n ends the walk at null and stays whole.
    for (int32_t i = 1; node && i < n; ++i) node = MTR_son(node, 2);
    if (!node) return;
    MMMTheader** next = MMMgetPtrAdr(node, 2);
    MMMfree(*next);
    *next = nullptr;
}

int32_t mhi_length() {
    int32_t n = 0;
    for (MMMTheader* node = MHIV_list; node; node = MTR_son(node, 2)) ++n;
    return n;
}

}  // namespace

void MHI_init() {
    // The reset comes first so that the head is null when it is registered as a root.
    MHI_reset();
    MMMinsert_root(&MHIV_list);
}

void MHI_reset() {
    MMMfree(MHIV_list);
    MHIV_list = nullptr;
    mhiv_count = 0;
    mhiv_index = 0;
    mhiv_limit = MHI_DEFAULT_HISTORY;
}

void MHI_exit() {
    MMMfree(MHIV_list);
    MHIV_list = nullptr;
    mhiv_count = 0;
}

void MHI_insert_history(MMMTheader* input, MMMTheader* result) {
    ++mhiv_index;
    // The statement is counted but not stored. Numbers still fit later, because setting the limit
    // to 0 has emptied the list.
    if (mhiv_limit <= 0) return;
    if (!result) result = ZELV_CAT_NULL;
    MHIV_list = MAS_insert_at_front(MMMcopy(input), MMMcopy(result), MHIV_list);
    if (mhiv_count < mhiv_limit) {
        ++mhiv_count;
        return;
    }
    // The list now holds one entry more than the limit, so the oldest is dropped.
    mhi_keep(mhiv_limit);
    const int32_t n = mhi_length();
    mhiv_count = n < mhiv_limit ? n : mhiv_limit;
}

void MHI_change_HISTORY(int32_t n) {
    if (n < 0) n = 0;
    mhiv_limit = n;
    // Raising the limit drops nothing; going from 20 to 5 with 12 entries keeps the newest 5.
    if (n >= mhiv_count) return;
    mhi_keep(n);
    mhiv_count = n;
}

int32_t MHI_get_HISTORY() { return mhiv_limit; }

MMMTheader* MHI_get_last(int32_t n) {
    if (n < 1 || n > mhiv_count) return nullptr;
    MMMTheader* node = MHIV_list;
    for (int32_t i = 1; node && i < n; ++i) node = MTR_son(node, 2);
    return node ? MMMcopy(MTR_son(node, 1)) : nullptr;
}

MMMTheader* MHI_get_history(int32_t n) {
    if (n < 1 || n > mhiv_index) return nullptr;
    // With index 50 and 20 entries kept, number 47 lies 3 steps back, and 31 is the oldest that
    // can be reached (19 steps).
    const int32_t back = mhiv_index - n;
    if (back >= mhiv_count) return nullptr;
    MMMTheader* node = MHIV_list;
    for (int32_t i = 0; node && i < back; ++i) node = MTR_son(node, 2);
    if (!node) return nullptr;
    MMMTheader* input = MTR_son(node, 0);
    MMMTheader* list = MTR_new_cat_stat_list(2);
    *MMMgetPtrAdr(list, 0) = MMMcopy(input ? input : ZELV_CAT_NULL);
    *MMMgetPtrAdr(list, 1) = MMMcopy(MTR_son(node, 1));
    MSG_sig(list);
    return list;
}

int32_t MHI_get_history_index() { return mhiv_index; }

// ---------------------------------------------------------------------------
// Client contexts
// ---------------------------------------------------------------------------
MMMTheader* MHI_new_client_context() {
    MMMTheader* context = MMMcalloc(MMM_RECORD, kWords * 4, 1);
    if (!context) MEV_set_error(kErrNoMemory, "");
    // The order count, index, limit must match the reads and writes in
    // MHI_activate_client_context.
    const int32_t words[kWords] = {0, 0, MHI_DEFAULT_HISTORY};
    std::memcpy(context->getMem(), words, sizeof words);
    MSG_sig(context);
    return context;
}

void MHI_delete_client_context(MMMTheader* context) { MMMfree(context); }

void MHI_activate_client_context(MMMTheader* context, int32_t) {
    if (!context || context->getType() != MMM_RECORD || context->getSize() < kWords * 4 ||
        MMMcounter(context) < 1)
        return;
    int32_t words[kWords];
    std::memcpy(words, context->getMem(), sizeof words);
    const int32_t mine[kWords] = {mhiv_count, mhiv_index, mhiv_limit};
    std::memcpy(context->getMem(), mine, sizeof mine);
    mhiv_count = words[0];
    mhiv_index = words[1];
    mhiv_limit = words[2];
    // The two list heads trade places without copying or releasing, so both references keep one
    // owner, and a second call with the same context undoes the first.
    MMMTheader** slot = MMMgetPtrAdr(context, 0);
    MMMTheader* list = *slot;
    *slot = MHIV_list;
    MHIV_list = list;
}
