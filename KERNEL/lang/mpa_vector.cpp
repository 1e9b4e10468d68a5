/*
 * Keeps growable arrays inside reference-counted cells, either of son cells or of fixed-size raw
 * records. Both kinds start their data with a 32-bit element count, which an append raises only
 * after the new element is in place. Growing goes through the address of the caller's vector
 * pointer, so element addresses taken earlier must not be used after an append.
 */
#include "lang/mpa_vector.h"

#include <cstring>

#include "base/mev_error.h"
#include "store/msg_signature.h"
#include "base/mbs_errcodes.h"

namespace {

int32_t word(const MMMTheader* c, size_t i) {
    int32_t v;
    std::memcpy(&v, c->getMem() + 4 * i, 4);
    return v;
}
void set_word(MMMTheader* c, size_t i, int32_t v) { std::memcpy(c->getMem() + 4 * i, &v, 4); }

MMMTheader* checked(MMMTheader* c, const char* what) {
    if (!c) MEV_set_error(kErrNoMemory, what);
    return c;
}

}  // namespace

MMMTheader* MVC_new_point() {
    MMMTheader* v = checked(MMMcalloc(MMM_RECORD, 8, MVC_INITIAL_CAPACITY), "vector");
    MSG_sig(v);
    return v;
}

size_t MVC_size(const MMMTheader* vec) { return vec ? static_cast<size_t>(word(vec, 0)) : 0; }

void MVC_point_push_back(MMMTheader** vec, MMMTheader* cell) {
    if (!*vec) *vec = MVC_new_point();
    const size_t n = MVC_size(*vec);
    if (n >= (*vec)->getCount()) {
        const size_t cap = (*vec)->getCount() ? 2 * (*vec)->getCount() : MVC_INITIAL_CAPACITY;
        if (!MMMnewcounter(vec, cap)) {
            // The reference to cell was already taken over, so it is released before the error is
            // raised.
            MMMfree(cell);
            MEV_set_error(kErrNoMemory, "vector");
        }
    } else if ((*vec)->getRef() > 1) {
        // A shared vector is separated first, so that its other holders do not see the new
        // element.
        MMMchange(vec);
    }
    *MMMgetPtrAdr(*vec, n) = cell;
    set_word(*vec, 0, static_cast<int32_t>(n + 1));
}

MMMTheader** MVC_point_at(MMMTheader** vec, size_t i) {
    if (!vec || i >= MVC_size(*vec)) return nullptr;
    return MMMgetPtrAdr(*vec, i);
}

MMMTheader* MVC_point_pop_back(MMMTheader** vec) {
    const size_t n = MVC_size(*vec);
    if (n == 0) return nullptr;
    MMMTheader** slot = MMMgetPtrAdr(*vec, n - 1);
    // The reference moves to the caller; the slot is cleared so that the vector no longer owns it.
    MMMTheader* c = *slot;
    *slot = nullptr;
    set_word(*vec, 0, static_cast<int32_t>(n - 1));
    return c;
}

MMMTheader* MVC_new_mem(size_t size) {
    MMMTheader* v = checked(MMMcalloc(MMM_RECORD, 8 + size * MVC_INITIAL_CAPACITY, 0), "vector");
    set_word(v, 1, static_cast<int32_t>(size));
    MSG_sig(v);
    return v;
}

void MVC_mem_push_back(MMMTheader** vec, const void* record) {
    const size_t n = static_cast<size_t>(word(*vec, 0));
    const size_t size = static_cast<size_t>(word(*vec, 1));
    // The first 8 bytes hold count and record size. With 12-byte records and n = 8, 8 + 9 * 12 =
    // 116 exceeds the 104 bytes asked for at creation, so room for 16 is made.
    if (8 + (n + 1) * size > (*vec)->getSize()) {
        const size_t cap = n ? 2 * n : MVC_INITIAL_CAPACITY;
        if (!MMMresize(vec, 8 + cap * size)) MEV_set_error(kErrNoMemory, "vector");
    }
    if (size) std::memcpy((*vec)->getMem() + 8 + n * size, record, size);
    set_word(*vec, 0, static_cast<int32_t>(n + 1));
}

void* MVC_mem_at(MMMTheader** vec, size_t i) {
    if (!vec || !*vec || i >= static_cast<size_t>(word(*vec, 0))) return nullptr;
    return (*vec)->getMem() + 8 + i * static_cast<size_t>(word(*vec, 1));
}
