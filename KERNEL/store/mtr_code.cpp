// The built-in code table.
#include "store/mtr_code.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/mev_error.h"
#include "store/mcm_compare.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "store/mtr_internal.h"
#include "base/mbs_errcodes.h"
#include "base/zel_hooks.h"
#include "store/mmm_gc.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

MMMTheader* MTRV_code_table = nullptr;

namespace {

constexpr size_t kNumberBytes = 4;

int32_t number_at(MMMTheader* table, size_t i) {
    int32_t v;
    std::memcpy(&v, table->getMem() + i * kNumberBytes, kNumberBytes);
    return v;
}

void set_number_at(MMMTheader* table, size_t i, int32_t v) {
    std::memcpy(table->getMem() + i * kNumberBytes, &v, kNumberBytes);
}

MMMTheader* code_at(MMMTheader* table, size_t i) { return *MMMgetPtrAdr(table, i); }

// Slots of the numbers in the used part of the table, so that each of the
// start's thousand registrations and each look-up by number does not scan
// the table. It describes `table` as long as `used` slots are in use.
struct SlotIndex {
    MMMTheader* table = nullptr;
    size_t used = 0;
    // Numbers below kDirect (all the built-ins') by position, holding the
    // slot plus one (0: none); other numbers in the map.
    static constexpr int32_t kDirect = 4096;
    std::vector<uint32_t> direct;
    std::unordered_map<int32_t, size_t> slots;

    // The slot of number, or -1.
    long find(int32_t number) const {
        if (number >= 0 && number < kDirect)
            return direct.empty() ? -1 : static_cast<long>(direct[number]) - 1;
        const auto it = slots.find(number);
        return it == slots.end() ? -1 : static_cast<long>(it->second);
    }
    // Records number at slot unless it is there already.
    void add(int32_t number, size_t slot) {
        if (number >= 0 && number < kDirect) {
            if (direct.empty()) direct.assign(kDirect, 0);
            if (!direct[number]) direct[number] = static_cast<uint32_t>(slot + 1);
            return;
        }
        slots.emplace(number, slot);
    }
    void clear() {
        direct.clear();
        slots.clear();
    }
};
SlotIndex gIndex;

// First empty slot, or the son count when the table is full.
size_t first_empty(MMMTheader* table) {
    const size_t n = MMMcounter(table);
    size_t i = 0;
    while (i < n && code_at(table, i)) ++i;
    return i;
}

// Makes the index describe the current table.
void sync_index() {
    MMMTheader* table = MTRV_code_table;
    const size_t n = MMMcounter(table);
    if (table && gIndex.table == table && gIndex.used <= n &&
        (gIndex.used == n || !code_at(table, gIndex.used)))
        return;
    gIndex.table = table;
    gIndex.clear();
    gIndex.used = first_empty(table);
    // The first of equal numbers wins, as in a scan from the front.
    for (size_t i = 0; i < gIndex.used; ++i) gIndex.add(number_at(table, i), i);
}

// Slot of number in the used part, or the first empty slot (used = false),
// or the son count when the table is full.
size_t find_number(long number, bool* used) {
    sync_index();
    *used = false;
    if (number < INT32_MIN || number > INT32_MAX) return gIndex.used;
    const long slot = gIndex.find(static_cast<int32_t>(number));
    if (slot < 0) return gIndex.used;
    *used = true;
    return static_cast<size_t>(slot);
}

// Forgets the index; the next look-up builds it again.
void reset_index() {
    gIndex.table = nullptr;
    gIndex.used = 0;
    gIndex.clear();
}

// Records a number just stored in the first empty slot.
void index_added(size_t slot, int32_t number) {
    if (gIndex.table != MTRV_code_table || gIndex.used != slot) {
        reset_index();
        return;
    }
    gIndex.add(number, slot);
    gIndex.used = slot + 1;
}

// The slot of a code cell, found by identity; -1 when it is not there.
long find_code(MMMTheader* code) {
    MMMTheader* table = MTRV_code_table;
    const size_t n = MMMcounter(table);
    for (size_t i = 0; i < n && code_at(table, i); ++i)
        if (code_at(table, i) == code) return static_cast<long>(i);
    return -1;
}

}  // namespace

void MTR_code_init() {
    reset_index();
    MMMfree(MTRV_code_table);
    MTRV_code_table =
        MMMcalloc(MMM_VECTOR, MTR_CODE_TABLE_STEP * kNumberBytes, MTR_CODE_TABLE_STEP);
    if (!MTRV_code_table) MEV_set_error(kErrNoMemory, "");
    MSG_sig(MTRV_code_table);
    MMMinsert_root(&MTRV_code_table);
}

void MTR_code_exit() {
    reset_index();
    MMMfree(MTRV_code_table);
    MTRV_code_table = nullptr;
}

void MTR_register_codes(const MTRT_code_decl* decls, size_t n) {
    for (size_t i = 0; i < n; ++i) MMMfree(MTR_new_code(decls[i].function, decls[i].number));
}

void MTR_code_reserve(const long* numbers, size_t n) {
    if (!MTRV_code_table || n == 0) return;
    sync_index();
    // Distinct numbers not yet in the table: the table then ends at the
    // size that adding them one by one would give, without the copies of
    // growing it a step at a time.
    std::vector<long> fresh;
    fresh.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (numbers[i] >= INT32_MIN && numbers[i] <= INT32_MAX &&
            gIndex.find(static_cast<int32_t>(numbers[i])) < 0)
            fresh.push_back(numbers[i]);
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    const size_t slot = gIndex.used;
    const size_t have = MMMcounter(MTRV_code_table);
    const size_t need = slot + fresh.size();
    if (need <= have) return;
    const size_t grown =
        have + (need - have + MTR_CODE_TABLE_STEP - 1) / MTR_CODE_TABLE_STEP * MTR_CODE_TABLE_STEP;
    MMMTheader* const before = MTRV_code_table;
    if (!MMMrealloc(&MTRV_code_table, grown * kNumberBytes, grown)) MEV_set_error(kErrNoMemory, "");
    for (size_t i = have; i < grown; ++i) {
        *MMMgetPtrAdr(MTRV_code_table, i) = nullptr;
        set_number_at(MTRV_code_table, i, 0);
    }
    MSG_sig(MTRV_code_table);
    if (gIndex.table == before) gIndex.table = MTRV_code_table;
}

MMMTheader* MTR_new_code(MTRTfunction function, long number) {
    if (!MTRV_code_table || number < INT32_MIN || number > INT32_MAX)
        MEV_set_error(kErrInternal, "MTR_new_code");
    bool used = false;
    size_t slot = find_number(number, &used);
    if (used) return MMMcopy(code_at(MTRV_code_table, slot));

    MMMTheader* code = MMMmalloc(MMM_CODE, sizeof function, 0);
    if (!code) MEV_set_error(kErrNoMemory, "");
    std::memcpy(code->getMem(), &function, sizeof function);
    MSG_sig(code);

    if (slot == MMMcounter(MTRV_code_table)) {
        MMMTheader* const before = MTRV_code_table;
        const size_t grown = slot + MTR_CODE_TABLE_STEP;
        if (!MMMrealloc(&MTRV_code_table, grown * kNumberBytes, grown)) {
            MMMfree(code);
            MEV_set_error(kErrNoMemory, "");
        }
        for (size_t i = slot; i < grown; ++i) {
            *MMMgetPtrAdr(MTRV_code_table, i) = nullptr;
            set_number_at(MTRV_code_table, i, 0);
        }
        MSG_sig(MTRV_code_table);
        if (gIndex.table == before) gIndex.table = MTRV_code_table;
    }
    // The table keeps the new cell's reference; the caller gets another.
    *MMMgetPtrAdr(MTRV_code_table, slot) = code;
    set_number_at(MTRV_code_table, slot, static_cast<int32_t>(number));
    index_added(slot, static_cast<int32_t>(number));
    return MMMcopy(code);
}

MMMTheader* MTR_find_code_for_number(long number) {
    if (!MTRV_code_table) return nullptr;
    bool used = false;
    const size_t slot = find_number(number, &used);
    return used ? MMMcopy(code_at(MTRV_code_table, slot)) : nullptr;
}

MMMTheader* MTR_find_code_for_number(MMMTheader* object) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_built_in);
    if (!MTR_is_cat(object, DOM_INT)) MEV_set_error(kErrIntExpected, fn);
    MMMTheader* code = MTR_find_code_for_number(static_cast<long>(ZELV_services.int_value(object)));
    if (!code) MEV_set_error(kErrIllegalArg, fn);
    return code;
}

MMMTheader* MTR_find_number_for_code(MMMTheader* code) {
    const long slot = code ? find_code(code) : -1;
    if (slot < 0) {
        MFputsRaw("Internal error. [MTR_find_number_for_code]");
        std::exit(1);
    }
    return ZELV_services.new_int(number_at(MTRV_code_table, static_cast<size_t>(slot)));
}
