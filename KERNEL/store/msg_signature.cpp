// Structural signatures by memory type.
#include "store/msg_signature.h"

#include <cstring>
#include <initializer_list>

#include "store/mam_assoc.h"

// Hashes the contents of a cell into the 32-bit signature in its header. MSG_sig picks a function
// from the table by memory type; that function combines data words, stored son signatures or an
// address and writes the result with setSig. Apart from MSG_sig_interval, these functions read son
// signatures as they stand, so sons must be signed before their parent. MSG_init has to fill the
// table first: until then its entries are null and MSG_sig stores 0.
MSGTsig_fn MSGV_JumpTab[MMM_TYPE_COUNT];
MSGTnumber_sig MSGV_number_sig = nullptr;

namespace {

// Data word i of a cell (the caller keeps i inside the data part).
inline uint32_t msg_word(const MMMTheader* cell, size_t i) {
    uint32_t w;
    std::memcpy(&w, cell->getMem() + 4 * i, 4);
    return w;
}

inline uint32_t msg_son_sig(MMMTheader* cell, size_t i) {
    // A missing son counts as 0, just like a null one, so callers need no range check of their
    // own.
    if (i >= cell->getCount()) return 0;
    MMMTheader* son = *MMMgetPtrAdr(cell, i);
    return son ? son->getSig() : 0u;
}

inline uint32_t msg_sum_sons(MMMTheader* cell) {
    // Unsigned addition wraps and ignores order, so cells with the same sons in another order get
    // the same sum.
    uint32_t s = 0;
    const size_t n = cell->getCount();
    MMMTheader** slot = MMMgetPtrAdr(cell, 0);
    for (size_t i = 0; i < n; ++i)
        if (slot[i]) s += slot[i]->getSig();
    return s;
}

inline uint32_t msg_sum_words(const MMMTheader* cell) {
    uint32_t s = 0;
    // Trailing bytes that do not fill a word are left out: a size of 10 gives 2 words.
    const size_t words = cell->getSize() / 4;
    for (size_t i = 0; i < words; ++i) s += msg_word(cell, i);
    return s;
}

// Signature of a library integer or real held in a number body; other
// number kinds need the number module to reach their parts.
uint32_t msg_number_image(const MMMTheader* body) {
    const size_t words = body->getSize() / 4;
    if (words < 2) return 0;
    const uint32_t code = msg_word(body, 0);
    const uint32_t w1 = msg_word(body, 1);
    switch (code >> 24) {
    case 1: {
        // The low half of word 1 counts words including the two leading ones, so 4 folds words 2
        // and 3. The limit keeps a larger count inside the body.
        size_t len = w1 & 0xffffu;
        if (len > words) len = words;
        uint32_t s = 0;
        for (size_t i = 2; i < len; ++i) s ^= msg_word(body, i);
        return s;
    }
    case 2:
        switch (w1 >> 24) {
        case 0:
            return 0;
        case 2:
            return 1;
        case 254:
            return 2;
        case 128:
            return 3;
        default:
            return words > 2 ? msg_word(body, 2) : 0;
        }
    default:
        return 0;
    }
}

}  // namespace

uint32_t MSG_fold_address(const void* address) {
    const uint64_t a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    // Both halves take part: 0x00007f1200001000 folds to 0x00001000 ^ 0x00007f12 = 0x00006f12.
    return static_cast<uint32_t>(a ^ (a >> 32));
}

void MSG_sig_general(MMMTheader* cell) { cell->setSig(0); }

void MSG_sig_int(MMMTheader* cell) { cell->setSig(cell->getSize() >= 4 ? msg_word(cell, 0) : 0); }

void MSG_sig_list(MMMTheader* cell) {
    const size_t n = cell->getCount();
    uint32_t s = 0;
    if (n > 0) s += msg_son_sig(cell, 0);
    if (n > 1) s += msg_son_sig(cell, 1);
    cell->setSig(s);
}

void MSG_sig_category(MMMTheader* cell) {
    uint32_t x = 0;
    const size_t size = cell->getSize();
    // Runs from the last word down to word 1: size 12 folds words 2 and 1, and word 0 stays out.
    // The sons are added separately, which is what lets MSG_change_sig swap one son's share.
    if (size > 4)
        for (size_t k = size; k > 4; k -= 4) x ^= msg_word(cell, k / 4 - 1);
    cell->setSig(x + msg_sum_sons(cell));
}

void MSG_sig_string(MMMTheader* cell) {
    const size_t size = cell->getSize();
    if (size < 4) {
        cell->setSig(0);
        return;
    }
    int32_t n;
    std::memcpy(&n, cell->getMem(), 4);
    if (n <= 0) {
        cell->setSig(0);
        return;
    }
    size_t len = static_cast<size_t>(n);
    if (len > size - 4) len = size - 4;  // never read past the body
    const signed char* c = reinterpret_cast<const signed char*>(cell->getMem() + 4);
    // Characters are sign-extended, so byte 0xE9 adds 0xFFFFFFE9; reading them as unsigned would
    // change such signatures.
    auto ch = [c](size_t i) { return static_cast<uint32_t>(static_cast<int32_t>(c[i])); };
    // The first four characters are weighted by position, then all are added once more. Count 2
    // with bytes A, B gives 0x410000 + 0x4200 + 0x83 = 0x414283.
    uint32_t s = 0;
    if (len > 0) s += ch(0) << 16;
    if (len > 1) s += ch(1) << 8;
    if (len > 2) s += ch(2);
    if (len > 3) s += ch(3) << 24;
    for (size_t i = 0; i < len; ++i) s += ch(i);
    cell->setSig(s);
}

void MSG_sig_ass_mem(MMMTheader* cell) {
    uint32_t s = 0;
    const size_t n = cell->getCount();
    MMMTheader** slot = MMMgetPtrAdr(cell, 0);
    // Only keys are summed, so changing a value leaves the signature alone, and the linear and
    // hashed layouts of the same keys agree. A null key ends a bucket or the linear list.
    if (MAM_is_hashed(cell)) {
        for (size_t b = 0; b < n; ++b) {
            MMMTheader* bucket = slot[b];
            if (!bucket) continue;
            const size_t m = bucket->getCount();
            MMMTheader** pairs = MMMgetPtrAdr(bucket, 0);
            for (size_t i = 0; i + 1 < m && pairs[i]; i += 2) s += pairs[i]->getSig();
        }
    } else {
        for (size_t i = 0; i + 1 < n && slot[i]; i += 2) s += slot[i]->getSig();
    }
    cell->setSig(s);
}

void MSG_sig_interval(MMMTheader* cell) {
    uint32_t s = 0;
    const size_t n = cell->getCount();
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* son = *MMMgetPtrAdr(cell, i);
        uint32_t v = 0;
        if (son) {
            // Bounds are number cells; a nested box keeps its own signature.
            if (son->getType() != MMM_IV_BOX) MSG_sig(son);
            v = son->getSig();
        }
        // The shift makes order count: son signatures 16, 5 give 2 + 5 = 7, while 5, 16 give 0 +
        // 16 = 16. MSG_change_sig therefore does not fit this type.
        s = (s >> 3) + v;
    }
    cell->setSig(s);
}

void MSG_sig_array(MMMTheader* cell) { cell->setSig(msg_sum_words(cell)); }

void MSG_sig_var(MMMTheader* cell) {
    uint32_t s = 0;
    if (cell->getSize() >= 8) s = msg_word(cell, 0) + msg_word(cell, 1);
    cell->setSig(s);
}

void MSG_sig_assoc(MMMTheader* cell) { MSG_sig_list(cell); }

void MSG_sig_code(MMMTheader* cell) {
    uint64_t a = 0;
    size_t n = cell->getSize();
    if (n > sizeof(a)) n = sizeof(a);
    std::memcpy(&a, cell->getMem(), n);
    cell->setSig(static_cast<uint32_t>(a ^ (a >> 32)));
}

void MSG_sig_pari(MMMTheader* cell) {
    cell->setSig(MSGV_number_sig ? MSGV_number_sig(cell) : msg_number_image(cell));
}

void MSG_sig_dist_poly(MMMTheader* cell) { cell->setSig(msg_sum_words(cell) + msg_sum_sons(cell)); }

// The result depends on where the cell lies, so it must be signed again after a move, as the code
// table does after MMMrealloc.
void MSG_sig_pointer(MMMTheader* cell) { cell->setSig(MSG_fold_address(cell)); }

void MSG_init() {
    // This default must come first, since it overwrites the whole table; types not set below keep
    // signature 0.
    for (auto& fn : MSGV_JumpTab) fn = MSG_sig_general;
    MSGV_JumpTab[MMM_INT] = MSG_sig_int;
    MSGV_JumpTab[MMM_PAIR] = MSG_sig_list;
    MSGV_JumpTab[MMM_CAT] = MSG_sig_category;
    MSGV_JumpTab[MMM_KEY_TUPLE] = MSG_sig_category;
    MSGV_JumpTab[MMM_STRING] = MSG_sig_string;
    MSGV_JumpTab[MMM_ASS_TABLE] = MSG_sig_ass_mem;
    MSGV_JumpTab[MMM_IV_BOX] = MSG_sig_interval;
    MSGV_JumpTab[MMM_ARRAY_DIM] = MSG_sig_array;
    MSGV_JumpTab[MMM_VAR] = MSG_sig_var;
    MSGV_JumpTab[MMM_ALIST] = MSG_sig_assoc;
    MSGV_JumpTab[MMM_CODE] = MSG_sig_code;
    MSGV_JumpTab[MMM_NUMBER] = MSG_sig_pari;
    MSGV_JumpTab[MMM_DIST_POLY] = MSG_sig_dist_poly;
    for (uint16_t t : {MMM_DOMAIN, MMM_PROC_ENV, MMM_RECORD, MMM_VECTOR, MMM_FRAME, MMM_CLIENT})
        MSGV_JumpTab[t] = MSG_sig_pointer;
}

void MSG_sig(MMMTheader* cell) {
    if (!cell) return;
    const uint16_t t = cell->getType();
    MSGTsig_fn fn = t < MMM_TYPE_COUNT ? MSGV_JumpTab[t] : nullptr;
    if (fn) fn(cell);
    else cell->setSig(0);
}

void MSG_change_sig(MMMTheader* cell, size_t index, uint32_t oldSig) {
    // Save oldSig before replacing the son. With signature 100, old son 30 and new son 45 the
    // result is 115; wrapping keeps it exact even when the subtraction passes below zero.
    cell->setSig(cell->getSig() - oldSig + msg_son_sig(cell, index));
}
