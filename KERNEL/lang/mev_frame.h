// The calling frame of a built-in: the prologue with named options instead
// of the header function's positional arguments, the argument-count check
// that names the built-in and the arguments by position.
#ifndef KALIX_KERNEL_LANG_MEV_FRAME_H
#define KALIX_KERNEL_LANG_MEV_FRAME_H

#include <cstddef>
#include <cstdint>

#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"

// Options of the prologue. By default the arguments are evaluated and
// flattened in argument context.
struct MEVT_frame {
    int32_t options = 0;                   // header options (MEV_OPT_*)
    int32_t column = MEV_COL_NONE;         // legal-operand column of the built-in's kind
    int32_t overload = 0;                  // MEV_OVL_* bits
    int32_t from = 0;                      // argument positions whose domain may
    int32_t to = 0;                        // take over the call (-1: to the last)
    int32_t quick = 0;                     // quick slot index with MEV_OVL_QUICK
    int32_t flatten = MEV_FLATTEN_NORMAL;  // flatten mode of the arguments
    int32_t row = MEV_CTX_ARG;             // context the arguments are checked in
    bool as_is = false;                    // arguments taken as they stand
    bool operator_form = false;            // no own-kind check; a FAIL argument answers FAIL

    MEVT_frame& with_options(int32_t o) {
        options = o;
        return *this;
    }
    MEVT_frame& of_kind(int32_t c) {
        column = c;
        return *this;
    }
    MEVT_frame& overloading(int32_t first, int32_t last, int32_t bits = 0) {
        from = first;
        to = last;
        overload = bits;
        return *this;
    }
    MEVT_frame& quick_slot(int32_t q) {
        quick = q;
        return *this;
    }
    MEVT_frame& flattened(int32_t mode) {
        flatten = mode;
        return *this;
    }
    MEVT_frame& checked_in(int32_t r) {
        row = r;
        return *this;
    }
    MEVT_frame& held(bool on = true) {
        as_is = on;
        return *this;
    }
    MEVT_frame& as_operator(bool on = true) {
        operator_form = on;
        return *this;
    }
};

// The prologue of a built-in. True when it answered: *args is then the
// answer; else *args is the call with its treated arguments.
bool MEV_prologue(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                  MMMTheader** args, const MEVT_frame& frame = MEVT_frame());

// The name of the built-in whose evaluation exec is given (son 2), "" when
// it carries none.
const char* MEV_builtin_name(MMMTheader* exec);

// Raises 1004 (wrong number of arguments) naming the built-in of exec
// unless the treated call args has from lo to hi arguments.
void MEV_check_arg_count(MMMTheader* args, size_t lo, size_t hi, MMMTheader* exec);

// The calling frame of a built-in: runs the prologue and owns what it gave,
// the answer or the treated call; the arguments by position and the count
// check name the built-in in their errors.
//
//     MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(c));
//     if (args.answered()) return args.release();
//     args.expect(2);
//     MMMTheader* x = args.arg(1);
class MEVT_call {
public:
    MEVT_call(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
              const MEVT_frame& frame = MEVT_frame());
    // True when the prologue settled the call: release() is the answer.
    bool answered() const { return answered_; }
    // Arguments, the operator not counted.
    size_t count() const;
    // Argument i (1 to count()), borrowed; 1004 when there is none.
    MMMTheader* arg(size_t i) const;
    // 1004 unless there are from lo to hi arguments.
    void expect(size_t lo, size_t hi) const;
    void expect(size_t n) const { expect(n, n); }
    const char* name() const { return MEV_builtin_name(exec_); }
    MMMTheader* get() const { return cell_.get(); }
    operator MMMTheader*() const { return cell_.get(); }
    MMMTheader* release() { return cell_.release(); }
    // Lets go of what the prologue gave, as before an error is raised.
    void reset() { cell_.reset(); }
    // The owned cell, for helpers that take the treated call over.
    operator MNST_ref&() { return cell_; }

private:
    MNST_ref cell_;
    MMMTheader* exec_;
    bool answered_ = false;
};

#endif
