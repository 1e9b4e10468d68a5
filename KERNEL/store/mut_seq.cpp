/*
 * Reads and replaces elements of expression sequences and lists through an index object that holds
 * an integer or a range. A sequence keeps its operator as son 0, so its operands count from 1,
 * while a list's entries start at son 0. The read reports a bad index through MEV_set_error; the
 * replacements report it in *error and return a new reference to value, so the caller owns their
 * result either way. Replacements change a private cell or build a new one, and leave it in the
 * pointer they were given.
 */
#include "store/mut_seq.h"

#include "base/mbs_errcodes.h"
#include "base/mbs_idents.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Flattener modes: operands after the operator / every son.
constexpr int32_t kFlatOperands = 2;
constexpr int32_t kFlatAllSons = 4;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

// The value of an integer index: true for a DOM_INT (its value in *v),
// and for a multi-word integer (*big set: it lies outside every range).
bool int_index(MMMTheader* x, int64_t* v, bool* big) {
    *big = false;
    if (MTR_is_cat(x, DOM_INT)) {
        *v = ZELV_services.int_value(x);
        return true;
    }
    // Callers must test big before they use v, as the 0 stored here is not the integer's value.
    if (MTR_is_cat(x, CAT_BIG_INT)) {
        *big = true;
        *v = 0;
        return true;
    }
    return false;
}

// Three sons are the operator and the two bounds. The bounds may still be of any kind, so callers
// pass both through int_index.
bool is_range(MMMTheader* x) {
    return ID__range && MTR_is_expr(x, ID__range) && MMMcounter(x) == 3;
}

bool is_exprseq(MMMTheader* x) { return ID__exprseq && MTR_is_expr(x, ID__exprseq); }

// A negative position counts from the end of n.
int64_t from_end(int64_t i, int64_t n) { return i < 0 ? i + n + 1 : i; }

// Stores value (new reference) into son i of the private cell and updates
// the signature; returns the old son.
MMMTheader* replace_son(MMMTheader* cell, size_t i, MMMTheader* value) {
    MMMTheader** slot = MMMgetPtrAdr(cell, i);
    MMMTheader* old = *slot;
    // Taken before the slot changes, because MSG_change_sig needs the signature the old son had.
    const uint32_t oldSig = old ? old->getSig() : 0;
    *slot = MMMcopy(value);
    MSG_change_sig(cell, i, oldSig);
    return old;
}

// Removes son i of *cell (made private) and returns it.
MMMTheader* remove_son(MMMTheader** cell, size_t i) {
    MMMTheader* c = MMMchange(cell);
    const size_t n = MMMcounter(c);
    MMMTheader* old = MTR_son(c, i);
    // With n 5 and i 2, sons 3 and 4 move down to 2 and 3. Slot 4 is then cleared, since its
    // pointer now stands in slot 3 as well, and the cell shrinks to 4 sons. The cell's reference
    // to the old son passes to the caller.
    MMMshift(c, i + 1, c, i, n - i - 1);
    *MMMgetPtrAdr(c, n - 1) = nullptr;
    MMMnewcounter(cell, n - 1);
    MSG_sig(*cell);
    return old;
}

}  // namespace

// ---------------------------------------------------------------------------
// Expression sequences and lists
// ---------------------------------------------------------------------------
MMMTheader* MUT_read_exprseq(MMMTheader* sequence, MMMTheader* index) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_index);
    // The lines below use index and sequence without another check, so they rely on MEV_set_error
    // not returning.
    if (!index || MMMcounter(index) != 3 || !sequence) MEV_set_error(kErrIndexType, fn);
    const int64_t n = static_cast<int64_t>(MMMcounter(sequence)) - 1;
    MMMTheader* i = MTR_son(index, 2);
    int64_t v;
    bool big;
    if (int_index(i, &v, &big)) {
        // With 4 operands, -1 becomes 4 and -4 becomes 1, while 0 stays 0 and selects the
        // operator.
        v = from_end(v, n);
        if (big || v < 0 || v > n) MEV_set_error(kErrIndexRange, fn);
        return MMMcopy(MTR_son(sequence, static_cast<size_t>(v)));
    }
    if (!is_range(i)) MEV_set_error(kErrIndexType, fn);
    int64_t l, h;
    bool bigL, bigH;
    if (!int_index(MTR_son(i, 1), &l, &bigL) || !int_index(MTR_son(i, 2), &h, &bigH) || bigL ||
        bigH)
        MEV_set_error(kErrIndexRange, fn);
    l = from_end(l, n);
    h = from_end(h, n);
    // Tested before the empty range: with 4 operands, 3..2 passes and yields the NULL object,
    // while 0..2 and 2..5 are errors.
    if (h > n || l < 1) MEV_set_error(kErrIndexRange, fn);
    if (h < l) return MMMcopy(ZELV_CAT_NULL);
    // A range of one operand gives the operand itself, not a sequence of length one.
    if (h == l) return MMMcopy(MTR_son(sequence, static_cast<size_t>(l)));
    MMMTheader* seq = MTR_new_cat_expr_array(ID__exprseq, static_cast<size_t>(h - l + 1),
                                             MMMgetPtrAdr(sequence, static_cast<size_t>(l)));
    return seq;
}

MMMTheader* MUT_replace_exprseq(MMMTheader** sequence, MMMTheader* index, MMMTheader* value,
                                int32_t* error, int32_t flags) {
    *error = 0;
    if (!index || MMMcounter(index) != 3) {
        *error = kErrArgCount;
        return MMMcopy(value);
    }
    const int64_t n = static_cast<int64_t>(MMMcounter(*sequence)) - 1;
    int64_t i;
    bool big;
    // Stricter than the read: neither the operator nor a negative position is accepted here.
    if (!int_index(MTR_son(index, 2), &i, &big) || big || i < 1 || i > n) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    const size_t at = static_cast<size_t>(i);
    if (MTR_is_cat(value, DOM_NULL) || (MTR_is_cat(value, DOM_NIL) && (flags & MUT_DELETE_NIL)))
        return remove_son(sequence, at);
    MMMTheader* old = replace_son(MMMchange(sequence), at, value);
    // A sequence stored as one operand is spliced into its surroundings: putting (x, y) in place
    // of b in (a, b, c) gives (a, x, y, c). The guard holds the old operand while flat runs.
    if (is_exprseq(value)) {
        MNST_ref keep(old);
        ZELV_services.flat(sequence, kFlatOperands);
        return keep.release();
    }
    return old;
}

MMMTheader* MUT_replace_list(MMMTheader** list, MMMTheader* index, MMMTheader* value, int32_t k,
                             int32_t* error, int32_t flags) {
    *error = 0;
    if (!index || k < 0 || MMMcounter(index) != static_cast<size_t>(k) + 1) {
        *error = kErrArgCount;
        return MMMcopy(value);
    }
    const int64_t n = static_cast<int64_t>(MMMcounter(*list));
    MMMTheader* idx = MTR_son(index, static_cast<size_t>(k));
    int64_t i;
    bool big;
    if (int_index(idx, &i, &big)) {
        // Entries have no operator before them, so 0 is refused below, and position i lies in son
        // i - 1.
        i = from_end(i, n);
        if (big || i < 1 || i > n) {
            *error = kErrBadIndex;
            return MMMcopy(value);
        }
        const size_t at = static_cast<size_t>(i - 1);
        if (MTR_is_cat(value, DOM_NULL) ||
            (MTR_is_cat(value, DOM_NIL) && (flags & MUT_DELETE_NIL))) {
            MMMTheader* shorter = MTR_new_cat_stat_list(static_cast<size_t>(n - 1));
            MTR_set_cat_flags(shorter, MTR_cat_flags(*list));
            for (size_t j = 0, t = 0; j < static_cast<size_t>(n); ++j)
                if (j != at) *MMMgetPtrAdr(shorter, t++) = MMMcopy(MTR_son(*list, j));
            MSG_sig(shorter);
            // The entry needs its own reference before the list is released, as the list may hold
            // the last one.
            MMMTheader* old = MMMcopy(MTR_son(*list, at));
            MMMfree(*list);
            *list = shorter;
            return old;
        }
        MMMTheader* old = replace_son(MMMchange(list), at, value);
        if (is_exprseq(value)) {
            MNST_ref keep(old);
            if (ZELV_services.flat(list, kFlatAllSons)) MSG_sig(*list);
            return keep.release();
        }
        return old;
    }
    if (!is_range(idx)) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    if (!MTR_is_cat(value, DOM_LIST)) {
        *error = kErrIllegalArg;
        return MMMcopy(value);
    }
    int64_t l, h;
    bool bigL, bigH;
    if (!int_index(MTR_son(idx, 1), &l, &bigL) || !int_index(MTR_son(idx, 2), &h, &bigH) || bigL ||
        bigH) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    l = from_end(l, n);
    h = from_end(h, n);
    if (l < 1 || h < 1) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    // Entries before l (NIL beyond the end), the new entries, the entries
    // after h. A range that ends before it starts inserts at l.
    const int64_t m = static_cast<int64_t>(MMMcounter(value));
    // Last old entry the new ones displace. With n 5, the range 2..3 and one new entry, after is
    // 3, tail 2 and total 1 + 1 + 2 = 4. For 4..2, after is 3, so nothing is dropped and the new
    // entries go in before entry 4.
    const int64_t after = h > l - 1 ? h : l - 1;
    const int64_t tail = after < n ? n - after : 0;
    const int64_t total = (l - 1) + m + tail;
    if (total > static_cast<int64_t>(MMM_MAX_SONS)) {
        *error = kErrBadIndex;
        return MMMcopy(value);
    }
    MMMTheader* result = MTR_new_cat_stat_list(static_cast<size_t>(total));
    if (!result) {
        *error = kErrNoMemory;
        return MMMcopy(value);
    }
    MTR_set_cat_flags(result, MTR_cat_flags(*list));
    size_t t = 0;
    // With n 5 and l 7, entries 1 to 5 are copied and position 6 becomes NIL.
    for (int64_t j = 1; j < l; ++j)
        *MMMgetPtrAdr(result, t++) =
            MMMcopy(j <= n ? MTR_son(*list, static_cast<size_t>(j - 1)) : ZELV_CAT_NIL);
    for (int64_t j = 0; j < m; ++j)
        *MMMgetPtrAdr(result, t++) = MMMcopy(MTR_son(value, static_cast<size_t>(j)));
    for (int64_t j = after + 1; j <= n; ++j)
        *MMMgetPtrAdr(result, t++) = MMMcopy(MTR_son(*list, static_cast<size_t>(j - 1)));
    MSG_sig(result);
    // Released only now, after the kept entries have been given references of their own in result.
    MMMfree(*list);
    *list = result;
    return MMMcopy(value);
}
