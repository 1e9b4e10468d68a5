/*
 * Makes the position values of procedure bodies, puts them into statement sequences and reads them
 * back. The creator keeps the last word in a variable of this file and answers null for a repeat,
 * which the append and prepend functions accept as nothing to add. The readers check the category
 * and the number of sons before they follow a son.
 */
#include "lang/mdb_records.h"

#include <cstring>

#include "lang/mev_pref.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

uint32_t mdb_last_position = 0;

constexpr size_t SON_BODY = 3;
constexpr int16_t PROC_NO_DEBUG = 0x10;

bool mdb_is_stmtseq(MMMTheader* x) {
    if (!MTR_is_cat(x, DOM_EXPR) || MMMcounter(x) == 0) return false;
    MMMTheader* op = *MMMgetPtrAdr(x, 0);
    return MNS_is_ident(op) && std::strcmp(MNS_ident_text(op), "_stmtseq") == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Debug values
// ---------------------------------------------------------------------------
MMMTheader* MDB_create_debug_info(uint32_t word) {
    if (word == mdb_last_position) return nullptr;
    mdb_last_position = word;
    return MTR_new_cat_debug(static_cast<int32_t>(word));
}

uint32_t MDB_last_created_position() { return mdb_last_position; }

void MDB_forget_last_position() { mdb_last_position = 0; }

MMMTheader* MDB_append_info(MMMTheader* seq, MMMTheader* info) {
    if (!info) return seq;
    if (!mdb_is_stmtseq(seq)) {
        MMMfree(info);
        return seq;
    }
    const size_t n = MMMcounter(seq);
    MMMnewcounter(&seq, n + 1);
    *MMMgetPtrAdr(seq, n) = info;
    MSG_sig(seq);
    return seq;
}

MMMTheader* MDB_prepand_info(MMMTheader* seq, MMMTheader* info) {
    if (!info) return seq;
    if (!mdb_is_stmtseq(seq)) {
        MMMTheader* op = MTR_new_cat_ident("_stmtseq");
        // The new expression takes over info and seq, so only op is released here.
        MMMTheader* wrapped = MTR_build_cat_expr(op, 2, info, seq);
        MMMfree(op);
        return wrapped;
    }
    const size_t n = MMMcounter(seq);
    MMMnewcounter(&seq, n + 1);
    // The sons are fetched after the growth, since MMMnewcounter gets the address of seq and may
    // change it.
    MMMTheader** sons = MMMgetPtrAdr(seq, 0);
    // Moves the operands from the end down so that none is overwritten; the operator stays at 0.
    // With n = 3, the sons (op, a, b) become (op, info, a, b).
    for (size_t i = n; i > 1; --i) sons[i] = sons[i - 1];
    sons[1] = info;
    MSG_sig(seq);
    return seq;
}

uint32_t MDB_get_info(MMMTheader* info) {
    if (!MTR_is_cat(info, DOM_DEBUG) || MMMcounter(info) == 0) return 0;
    MMMTheader* word = *MMMgetPtrAdr(info, 0);
    if (!word || word->getType() != MMM_INT) return 0;
    return static_cast<uint32_t>(MTR_get_int(word));
}

bool MDB_has_debug_infos(MMMTheader* value) {
    if (!MTR_is_cat(value, DOM_PROC) || MMMcounter(value) <= SON_BODY) return false;
    MMMTheader* body = *MMMgetPtrAdr(value, SON_BODY);
    return mdb_is_stmtseq(body) && MMMcounter(body) > 1 &&
           MTR_is_cat(*MMMgetPtrAdr(body, 1), DOM_DEBUG);
}

uint32_t MDB_first_debug_info(MMMTheader* proc) {
    if (!MDB_has_debug_infos(proc)) return 0;
    return MDB_get_info(*MMMgetPtrAdr(*MMMgetPtrAdr(proc, SON_BODY), 1));
}

bool MDB_no_debug(MMMTheader* value) {
    return MTR_is_cat(value, DOM_PROC) && (MTR_cat_flags(value) & PROC_NO_DEBUG) &&
           !MEVV_pref.ignoreNoDebug;
}
