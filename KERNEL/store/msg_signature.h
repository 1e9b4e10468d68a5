// Structural signatures: a 32-bit hash in every cell header, equal for
// structurally equal cells. One signature function per memory type, kept in
// MSGV_JumpTab; each reads the current signatures of the sons (so trees are
// signed bottom-up) and stores the result in the cell's header.
#ifndef KALIX_KERNEL_STORE_MSG_SIGNATURE_H
#define KALIX_KERNEL_STORE_MSG_SIGNATURE_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

typedef void (*MSGTsig_fn)(MMMTheader* cell);

// Signature function per memory type, filled by MSG_init.
extern MSGTsig_fn MSGV_JumpTab[MMM_TYPE_COUNT];

// Number signature of a number body (memory type 44). The number module
// installs it; without it the body's integer and real images are signed
// directly and other number kinds get 0.
typedef uint32_t (*MSGTnumber_sig)(MMMTheader* body);
extern MSGTnumber_sig MSGV_number_sig;

// Fills MSGV_JumpTab; runs at start-up before any object is built.
void MSG_init();

// Computes and stores the signature of a cell (null is ignored).
void MSG_sig(MMMTheader* cell);

// After son index of cell was replaced by a son with a current signature:
// signature = signature - oldSig + sig(son index). Valid for cells whose
// signature is a plain sum over the sons.
void MSG_change_sig(MMMTheader* cell, size_t index, uint32_t oldSig);

// Identity hash of a cell: its address folded to 32 bits.
uint32_t MSG_fold_address(const void* address);

// The signature functions of the table.
void MSG_sig_general(MMMTheader* cell);    // every other type: 0
void MSG_sig_int(MMMTheader* cell);        // 14: the integer
void MSG_sig_list(MMMTheader* cell);       // 15: sig(son 0) + sig(son 1)
void MSG_sig_category(MMMTheader* cell);   // 17, 20: data words + sum over sons
void MSG_sig_string(MMMTheader* cell);     // 18
void MSG_sig_ass_mem(MMMTheader* cell);    // 19: sum over the keys
void MSG_sig_interval(MMMTheader* cell);   // 21: folds the recomputed bounds
void MSG_sig_array(MMMTheader* cell);      // 28: sum of the data words
void MSG_sig_var(MMMTheader* cell);        // 32: depth + index
void MSG_sig_assoc(MMMTheader* cell);      // 34: sig(key) + sig(value)
void MSG_sig_code(MMMTheader* cell);       // 41: the function address
void MSG_sig_pari(MMMTheader* cell);       // 44: the number signature
void MSG_sig_dist_poly(MMMTheader* cell);  // 45: exponent words + sum over sons
void MSG_sig_pointer(MMMTheader* cell);    // 27, 33, 35, 36, 37, 104: identity

#endif
