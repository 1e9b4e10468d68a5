// Expression sequences, the logical operators and the relations.
#include "lang/mee_logic.h"

#include <vector>

#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mgs_normal.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {
// Nesting of unordered comparisons before the recursion error.
constexpr int kMaxEqualDepth = 4000;
// Operand counts above this are sorted by quicksort.
constexpr size_t kQuicksortAbove = 25;

// Operators are recognised by pointer identity with the identifier object. The counter is tested
// first, so son 0 is never read from an expression without sons.
bool is_exprseq(MMMTheader* x) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == ID__exprseq;
}

// An evaluation that gives nothing becomes the null object, so the caller has something to put in
// as an operand. The result is a new reference.
MMMTheader* eval_or_null(MMMTheader* x, int32_t context, int32_t flags) {
    MMMTheader* r = MEV_eval(x, context, flags);
    return r ? r : MMMcopy(ZELV_CAT_NULL);
}

bool is_bool(MMMTheader* x, int32_t kind) {
    return MTR_category(x) == DOM_BOOL && MMMcounter(x) > 0 && MTR_get_int(MTR_son(x, 0)) == kind;
}

// Each kind other than MTR_BOOL_TRUE gives FALSE, so MTR_BOOL_UNKNOWN must not be passed here.
MMMTheader* bool_object(int32_t kind) {
    return MMMcopy(kind == MTR_BOOL_TRUE ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}

// The order of _and and _or operands: one negation stripped, so that x and
// not x compare equal and meet in the merge.
MMMTheader* without_not(MMMTheader* x) {
    // The result is borrowed from x and needs no release. Exactly two sons means the operator with
    // one operand; not(not(x)) gives not(x), not x.
    if (ID__not && MTR_category(x) == DOM_EXPR && MMMcounter(x) == 2 && MTR_son(x, 0) == ID__not)
        return MTR_son(x, 1);
    return x;
}

int logic_compare(MMMTheader* x, MMMTheader* y) {
    return MCM_compare_intern(without_not(x), without_not(y));
}

// Works in three stages: the header prepares the operands, a scan drops neutral ones and stops at
// a deciding one, and a sort merges related neighbours. What cannot be decided stays as an
// expression.
MMMTheader* and_or(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                   bool is_and) {
    const int32_t index = is_and ? MEE_OP_AND : MEE_OP_OR;
    MMMTheader* args = nullptr;
    // When the header reports MEV_HEADER_DONE, args is already the final result and goes straight
    // to the caller. Otherwise it is the operand list, which c owns from here on.
    if (MEV_header_func(call, 0, context, flags, fenv, MGS_FLAT_SAME_OP | MGS_FLAT_EXPRSEQ, index,
                        &args, index, MEV_OVL_NO_ERROR, 1, -1, 0) == MEV_HEADER_DONE)
        return args;
    MNST_ref c(args);
    const int32_t decides = is_and ? MTR_BOOL_FALSE : MTR_BOOL_TRUE;
    const int32_t neutral = is_and ? MTR_BOOL_TRUE : MTR_BOOL_FALSE;
    size_t n = MMMcounter(c) - 1;
    // With no operands the neutral value is the answer: TRUE for and, FALSE for or.
    if (n == 0) return bool_object(neutral);
    if (n == 1) return MMMcopy(MTR_son(c, 1));

    // A neutral operand gives its place to the last one.
    for (size_t i = 1; i <= n;) {
        MMMTheader* x = MTR_son(c, i);
        // One deciding operand settles the result whatever the others are, so FALSE in an and is
        // returned even beside undecided operands.
        if (is_bool(x, decides)) return MMMcopy(x);
        if (!is_bool(x, neutral)) {
            ++i;
            continue;
        }
        // The last operand left is neutral itself, so it is the result; removing it would leave an
        // expression without operands.
        if (n == 1) return MMMcopy(x);
        // MMMchange gets the address of c and may replace the object, so the son pointer is
        // fetched only afterwards and x is not used again.
        MMMchange(c.addr());
        MMMTheader** s = MMMgetPtrAdr(c, 0);
        MMMfree(s[i]);
        s[i] = s[n];
        // The moved pointer is cleared before the count shrinks, so it has one owner. For and with
        // TRUE, a, b: b moves to place 1, n becomes 2, and i stays at 1 so that b is tested too.
        s[n] = nullptr;
        MMMnewcounter(c.addr(), n);
        --n;
    }
    if (n == 1) return MMMcopy(MTR_son(c, 1));

    MMMTheader* op = is_and ? ID__and : ID__or;
    size_t count = n;
    // Sorting starts at son 1 to leave the operator in place. Up to 25 operands take the insertion
    // sort, 26 or more the quicksort. Merging can lower count.
    if (n > kQuicksortAbove)
        MGS_quicksort_generic(c.addr(), 1, &count, op, logic_compare,
                              MGS_summarize_and_or_union_intersect, context, flags, fenv);
    else
        MGS_straightinsertion_generic(c.addr(), 1, &count, op, logic_compare,
                                      MGS_summarize_and_or_union_intersect, context, flags, fenv);
    if (count == 1) return MMMcopy(MTR_son(c, 1));
    // The counter includes the operator, hence count + 1. The signature is computed last, once the
    // sons are final.
    if (count != n) MMMnewcounter(c.addr(), count + 1);
    MSG_sig(c);
    return c.release();
}

// An operator whose operands compare unordered.
bool unordered(MMMTheader* op) {
    return op &&
           (op == ID__equal || op == ID__unequal || op == ID__and || op == ID__or || op == ID__xor);
}

// Compares the operands of the unordered operators as multisets, so a = b equals b = a. Everything
// else, including expressions with different operators or counts, goes to MCM_equal_intern.
bool equal_at(MMMTheader* x, MMMTheader* y, int depth) {
    if (x == y) return true;
    const size_t n = MMMcounter(x);
    if (MTR_category(x) != DOM_EXPR || MTR_category(y) != DOM_EXPR || n == 0 ||
        n != MMMcounter(y) || MTR_category(MTR_son(x, 0)) != DOM_IDENT ||
        MTR_son(x, 0) != MTR_son(y, 0) || !unordered(MTR_son(x, 0)))
        return MCM_equal_intern(x, y);
    if (depth >= kMaxEqualDepth) MEV_stack_exhausted();
    // Each son of x takes the first son of y not matched yet that equals it.
    std::vector<bool> used(n, false);
    // Marking used sons keeps multiplicities right: with operands a, a, b against a, b, b the
    // second a finds no free partner and the result is false. Son 0, the operator, matches itself
    // at once. The cost can grow with the square of n at each level.
    for (size_t i = 0; i < n; ++i) {
        bool found = false;
        for (size_t j = 0; j < n && !found; ++j) {
            if (used[j] || !equal_at(MTR_son(x, i), MTR_son(y, j), depth + 1)) continue;
            used[j] = true;
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

// The relations' entry: the worker with the relation's own operator.
MMMTheader* relation(MMMTheader* call, int32_t context, int32_t flags, int32_t column,
                     MMMTheader* fenv) {
    return MEE_eval_bool_cmp(call, context, flags, column, MTR_son(call, 0), fenv);
}

// The header runs with MEV_FLAG_FLAT_ONLY added, but the loop gets the caller's own flags, so that
// operands are evaluated one at a time there and those after a deciding one can be left alone.
MMMTheader* lazy(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv, bool is_and) {
    MMMTheader* args = nullptr;
    if (MEV_header_func(call, 0, context, flags | MEV_FLAG_FLAT_ONLY, fenv, MEV_FLATTEN_NORMAL,
                        MEV_CTX_ARG, &args, MEV_COL_NONE, MEV_OVL_NO_ERROR, 1, -1,
                        0) == MEV_HEADER_DONE)
        return args;
    MNST_ref hold(args);
    return MEV_lazy_and_or(args, is_and ? MEE_OP_AND : MEE_OP_OR, flags, is_and);
}

}  // namespace

// Builds the relation without deciding its truth. Two operands are used directly; a single one may
// be a sequence that supplies both sides.
MMMTheader* MEE_eval_bool_cmp(MMMTheader* call, int32_t context, int32_t flags, int32_t column,
                              MMMTheader* op, MMMTheader*) {
    if (MEVV_ERROR == 0) MEV_legal_check(context, column);
    const size_t n = MMMcounter(call);
    const bool as_is = (flags & MEV_FLAG_AS_IS) != 0;
    if (n == 3) {
        if (as_is || (flags & MEV_FLAG_FLAT_ONLY))
            return MTR_new_cat_expr(op, 2, MTR_son(call, 1), MTR_son(call, 2));
        // Each side remains one operand even if it evaluates to a sequence; sequences are split
        // only in the one-operand form below.
        MNST_ref lhs(eval_or_null(MTR_son(call, 1), column, flags));
        MNST_ref rhs(eval_or_null(MTR_son(call, 2), column, flags));
        return MTR_new_cat_expr(op, 2, lhs.get(), rhs.get());
    }
    if (n != 2) MEV_set_error(kErrArgCount, "relational operator");
    MNST_ref v;
    if (as_is) {
        v.reset(MMMcopy(MTR_son(call, 1)));
    } else if (flags & MEV_FLAG_FLAT_ONLY) {
        v.reset(MMMcopy(MTR_son(call, 1)));
        if (MTR_category(v.get()) == DOM_EXPR) MGS_flat(v.addr(), MGS_FLAT_EXPRSEQ);
    } else {
        v.reset(eval_or_null(MTR_son(call, 1), column, flags));
    }
    if (MTR_category(v.get()) == DOM_EXPR) {
        if (MMMcounter(v.get()) != 3) MEV_set_error(kErrArgCount, "relational operator");
        // A sequence of a and b has three sons, the operator and two elements, and these become
        // the left and right side.
        if (is_exprseq(v.get()))
            return MTR_new_cat_expr(op, 2, MTR_son(v.get(), 1), MTR_son(v.get(), 2));
    }
    return MTR_new_cat_expr(op, 1, v.get());
}

bool MEE_equal(MMMTheader* x, MMMTheader* y) { return equal_at(x, y, 0); }

// Evaluates from left to right and stops at the first deciding value. For and, UNKNOWN then FALSE
// gives FALSE, while UNKNOWN then TRUE gives UNKNOWN. Without any operand that counts, the start
// value is returned.
MMMTheader* MEV_lazy_and_or(MMMTheader* call, int32_t context, int32_t flags, bool is_and) {
    int32_t acc = is_and ? MTR_BOOL_TRUE : MTR_BOOL_FALSE;
    const size_t n = MMMcounter(call);
    for (size_t i = 1; i < n; ++i) {
        MNST_ref r(MEV_eval(MTR_son(call, i), context, flags));
        if (!r.get() || MTR_category(r.get()) == DOM_NULL) continue;
        if (is_exprseq(r.get())) {
            // A sequence is folded by the same rules into one value, which then counts as a single
            // operand. FAIL is passed on at once.
            r.reset(MEV_lazy_and_or(r.get(), context, flags | MEV_FLAG_NORMALISE, is_and));
            if (MTR_category(r.get()) == DOM_FAIL) return r.release();
        }
        MNST_ref b(MEV_bool(r.get()));
        if (MTR_category(b.get()) == DOM_NULL) continue;
        if (MTR_category(b.get()) != DOM_BOOL || MMMcounter(b.get()) == 0)
            return MMMcopy(ZELV_CAT_FAILED);
        const int32_t kind = MTR_get_int(MTR_son(b.get(), 0));
        if (kind == MTR_BOOL_UNKNOWN) {
            // Nothing sets acc back, so one unknown operand excludes the neutral result, but the
            // loop goes on because a later operand can still decide.
            acc = MTR_BOOL_UNKNOWN;
        } else if (kind == (is_and ? MTR_BOOL_FALSE : MTR_BOOL_TRUE)) {
            return b.release();
        } else if (kind != MTR_BOOL_TRUE && kind != MTR_BOOL_FALSE) {
            return MMMcopy(ZELV_CAT_FAILED);
        }
    }
    switch (acc) {
    case MTR_BOOL_TRUE:
        return MMMcopy(ZELV_CAT_BOOL_TRUE);
    case MTR_BOOL_FALSE:
        return MMMcopy(ZELV_CAT_BOOL_FALSE);
    default:
        return MMMcopy(ZELV_CAT_BOOL_UNKNOWN);
    }
}

MMMTheader* MEE_eval_exprseq(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    MNST_ref seq;
    if (flags & MEV_FLAG_AS_IS) {
        seq.reset(MMMcopy(call));
    } else {
        int32_t first = 0;
        seq.reset(MEV_eval_args(call, 0, MEE_OP_EXPRSEQ, MEV_FLATTEN_NORMAL, flags, &first));
    }
    // A table in son 3 of the function environment is asked for a stored value of the evaluated
    // sequence. A hit is returned as it is, before the context check below; MEV_FLAG_NORMALISE
    // bypasses the lookup.
    if (!(flags & MEV_FLAG_NORMALISE) && fenv && MTR_category(fenv) == DOM_EXEC &&
        MMMcounter(fenv) > 3 && MTR_category(MTR_son(fenv, 3)) == DOM_TABLE) {
        MMMTheader* value = nullptr;
        if (MTA_read_table(MTR_son(fenv, 3), seq, 1, &value)) return value;
    }
    const size_t n = MMMcounter(seq) - 1;
    // A sequence of one element is that element, and an empty one becomes the null object. The
    // context check therefore uses the null column for n = 0 and is not reached for n = 1.
    if (n == 1) return MMMcopy(MTR_son(seq, 1));
    if (n == 0) seq.reset(MMMcopy(ZELV_CAT_NULL));
    MEV_legal_check(context, n == 0 ? MEV_COL_CAT + DOM_NULL : MEE_OP_EXPRSEQ);
    return seq.release();
}

// The entries that hand their call to a common worker.
#define MEE_LOGIC_ENTRY(name, work)                                               \
    MMMTheader* MEE_eval_##name(MMMTheader* call, int32_t context, int32_t flags, \
                                MMMTheader* fenv) {                               \
        return work;                                                              \
    }
// Past the header, the and and or entries may return an expression of undecided operands, whereas
// the lazy pair yields a boolean or FAIL. The MEE_OP value given to a relation is both the column
// checked and the context of its operands.
MEE_LOGIC_ENTRY(and, and_or(call, context, flags, fenv, true))
MEE_LOGIC_ENTRY(or, and_or(call, context, flags, fenv, false))
MEE_LOGIC_ENTRY(less, relation(call, context, flags, MEE_OP_LESS, fenv))
MEE_LOGIC_ENTRY(leequal, relation(call, context, flags, MEE_OP_LEEQUAL, fenv))
MEE_LOGIC_ENTRY(equal, relation(call, context, flags, MEE_OP_EQUAL, fenv))
MEE_LOGIC_ENTRY(unequal, relation(call, context, flags, MEE_OP_UNEQUAL, fenv))
MEE_LOGIC_ENTRY(lazy_and, lazy(call, context, flags, fenv, true))
MEE_LOGIC_ENTRY(lazy_or, lazy(call, context, flags, fenv, false))
#undef MEE_LOGIC_ENTRY
