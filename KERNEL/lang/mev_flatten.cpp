#include "lang/mev_flatten.h"

#include <cstring>

#include "base/mbs_idents.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

MMMTheader* MGSV_sort_buffer = nullptr;
int32_t* MGSV_sort_data = nullptr;
size_t MGSV_sort_capacity = 0;
size_t MGSV_sort_fill = 0;

namespace {

constexpr size_t kInitialWords = 200;

bool is_exprseq_op(MMMTheader* op) {
    if (!MTR_is_cat(op, DOM_IDENT)) return false;
    MMMTheader* name = MTR_son(op, 0);
    return name && name->getType() == MMM_STRING && MTR_string_length(name) == 8 &&
           std::memcmp(MTR_get_string(name), "_exprseq", 8) == 0;
}

// An expression with at least one operand.
bool has_operands(MMMTheader* x) { return MTR_is_cat(x, DOM_EXPR) && MMMcounter(x) >= 2; }

void ensure_buffer() {
    if (!MGSV_sort_buffer) MGS_init();
}

// One pass over the operands from start: pushes a splice record (position,
// operand count - 1) for every operand to splice; *again tells that an
// _exprseq was spliced while nested calls of the operator are spliced too.
// Returns the son count after the pass.
size_t mark(MMMTheader* cell, size_t start, int32_t mode, bool hasOp, bool* again) {
    MMMTheader* op = hasOp ? MTR_son(cell, 0) : nullptr;
    const size_t n = MMMcounter(cell);
    size_t total = n;
    for (size_t i = start; i < n; ++i) {
        MMMTheader* x = MTR_son(cell, i);
        if (!has_operands(x)) continue;
        MMMTheader* xop = MTR_son(x, 0);
        // In a sum or a product, operands that call another of _plus, _mult
        // and _power (the most frequent ones) are neither op nor _exprseq.
        if (xop != op && (xop == ID__mult || xop == ID__power || xop == ID__plus) && op &&
            (op == ID__plus || op == ID__mult))
            continue;
        bool splice = false;
        if ((mode & MGS_FLAT_SAME_OP) && hasOp && MTR_is_oper(xop, op)) {
            splice = true;
        } else if ((mode & (MGS_FLAT_SAME_OP | MGS_FLAT_EXPRSEQ)) && is_exprseq_op(xop)) {
            splice = true;
            if (mode & MGS_FLAT_SAME_OP) *again = true;
        }
        if (!splice) continue;
        const size_t k = MMMcounter(x) - 1;
        MGS_sort_push(static_cast<int32_t>(i));
        MGS_sort_push(static_cast<int32_t>(k - 1));
        total += k - 1;
    }
    return total;
}

// Splices the marked operands of *cell (made private, resized once).
void splice(MMMTheader** cell, size_t total) {
    size_t n = MMMcounter(*cell);
    // One copy of a shared cell that grows both makes it private and
    // gives it its new size.
    if (total > n) MMMnewcounter(cell, total);
    else MMMchange(cell);
    MMMTheader* c = *cell;
    // Records are taken last first, so the positions before each mark are
    // still those of the scan.
    size_t end = n;  // sons in use
    while (MGSV_sort_fill >= 2) {
        const size_t extra = static_cast<size_t>(MGSV_sort_data[--MGSV_sort_fill]);
        const size_t pos = static_cast<size_t>(MGSV_sort_data[--MGSV_sort_fill]);
        MMMTheader* nested = MTR_son(c, pos);
        // Shift the tail behind pos right by extra places.
        // The tail ends where the part already placed begins (at total).
        const size_t tail = end - pos - 1;
        if (tail > 0 && total - tail != pos + 1) MMMshift(c, pos + 1, c, total - tail, tail);
        const size_t k = extra + 1;
        const size_t dst = total - tail - k;
        for (size_t j = 0; j < k; ++j) *MMMgetPtrAdr(c, dst + j) = MMMcopy(MTR_son(nested, j + 1));
        MMMfree(nested);
        total = dst;
        end = pos;
    }
}

}  // namespace

void MGS_init() {
    if (MGSV_sort_buffer) return;
    MGSV_sort_buffer = MMMcalloc(MMM_RECORD, kInitialWords * sizeof(int32_t), 0);
    MMMinsert_root(&MGSV_sort_buffer);
    MGSV_sort_data = static_cast<int32_t*>(MMMgetMemAdr(MGSV_sort_buffer));
    MGSV_sort_capacity = kInitialWords;
    MGSV_sort_fill = 0;
}

void MGS_exit() {
    MMMfree(MGSV_sort_buffer);
    MGSV_sort_buffer = nullptr;
    MGSV_sort_data = nullptr;
    MGSV_sort_capacity = 0;
    MGSV_sort_fill = 0;
}

void MGS_sort_push(int32_t word) {
    ensure_buffer();
    MGSV_sort_data[MGSV_sort_fill++] = word;
    if (MGSV_sort_fill == MGSV_sort_capacity) {
        const size_t words = MGSV_sort_capacity * 2;
        if (!MMMresize(&MGSV_sort_buffer, words * sizeof(int32_t)))
            MEV_set_error(kErrInternal, "MGS_flat");
        MGSV_sort_data = static_cast<int32_t*>(MMMgetMemAdr(MGSV_sort_buffer));
        MGSV_sort_capacity = words;
    }
}

bool MGS_flat(MMMTheader** cell, int32_t mode) {
    if (!*cell || MMMcounter(*cell) == 0) return false;
    ensure_buffer();
    bool hasOp = true;
    size_t start = 1;
    if (mode & MGS_FLAT_NO_OP) {
        hasOp = false;
        start = 0;
        mode = MGS_FLAT_EXPRSEQ;
    } else if (mode & MGS_FLAT_KEEP_FIRST) {
        start = 2;
        mode = MGS_FLAT_EXPRSEQ;
    }
    bool spliced = false;
    bool again = true;
    while (again) {
        again = false;
        MGSV_sort_fill = 0;
        const size_t total = mark(*cell, start, mode, hasOp, &again);
        if (MGSV_sort_fill == 0) break;
        splice(cell, total);
        spliced = true;
    }
    MGSV_sort_fill = 0;
    if (spliced) MSG_sig(*cell);
    return spliced;
}
