// Ranges, integer division, set operators, concatenation and function
// composition.
#include "lang/mee_ops.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "lang/msr_string.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "out/mio_char.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mgs_normal.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {
// Operand counts above this are sorted by quicksort.
constexpr size_t kQuicksortAbove = 25;
// Calls of the same operator and expression sequences among the operands are opened up, so the
// finite sets of a nested union or intersection are combined together with the outer ones.
constexpr int32_t kFlattenNested = MGS_FLAT_SAME_OP | MGS_FLAT_EXPRSEQ;

// Son 0 is the operator and the operands are sons 1 to n, so the cell must hold at least its
// operator; a counter of 0 would wrap around.
size_t operand_count(MMMTheader* call) { return MMMcounter(call) - 1; }

// The frame of these operators: own kind and argument row are the operator
// index; domain elements anywhere among the arguments overload.
MEVT_frame op_frame(int32_t flatten, int32_t index, int32_t overload) {
    return MEVT_frame().flattened(flatten).checked_in(index).of_kind(index).overloading(1, -1,
                                                                                        overload);
}

// Matches category DOM_INT alone, so a zero held in another category, such as a float, gives
// false.
bool is_int_zero(MMMTheader* x) {
    return MTR_category(x) == DOM_INT && ZELV_services.int_value(x) == 0;
}

// A set is empty in two forms: without any son, or with an element table that has no entries. The
// counter is tested first because son 0 does not exist in the first form.
bool is_empty_set(MMMTheader* x) {
    return MTR_category(x) == DOM_SET && (MMMcounter(x) == 0 || MAM_count(MTR_son(x, 0)) == 0);
}

// ---------------------------------------------------------------------------
// Union and intersection
// ---------------------------------------------------------------------------
// MSE_union(acc, x), taking over acc. When acc is the larger set it grows
// in place, so that a union of many sets does not copy the growing result
// each time.
MMMTheader* union_into(MMMTheader* acc, MMMTheader* x) {
    // The reference is held here so that it is released on each way out, also when an error is
    // raised.
    MNST_ref a(acc);
    MMMTheader* own = MMMcounter(a) > 0 ? MTR_son(a, 0) : nullptr;
    MMMTheader* add = MMMcounter(x) > 0 ? MTR_son(x, 0) : nullptr;
    // Growing in place pays only if acc has at least as many elements as x: with 5 and 2 at most
    // two insertions are made, while with 2 and 5 MSE_union does the work. A set without a table
    // also goes there.
    if (!own || !add || MAM_count(own) < MAM_count(add)) return MSE_union(a, x);
    bool added = false;
    for (MAMT_iterator it(add); !it.at_end(); it.next()) {
        MMMTheader* found = nullptr;
        // The table is read from a again instead of through own, since MMMchange below may have
        // put another cell into a. A hit hands back a reference in found, which has to be freed.
        if (MAM_in(MTR_son(a, 0), it.key(), &found)) {
            MMMfree(found);
            continue;
        }
        // Needed before the first write, because the accumulated set starts as MMMcopy of an
        // operand and may still be shared with the call. If x brings no new element, the set is
        // left untouched.
        if (!added && !MMMchange(a.addr())) MEV_set_error(kErrNoMemory, "");
        MAM_cond_insert(MMMgetPtrAdr(a, 0), it.key(), nullptr);
        added = true;
    }
    // The signature depends on the contents, so it is renewed once after the last insertion, not
    // per element.
    if (added) MSG_sig(a);
    return a.release();
}

// Folds the finite sets into one, rebuilds the call, lets the service combine intervals, then
// sorts and merges. With operands {1}, x, {2}, y a union first becomes the call on {1, 2}, x, y.
MMMTheader* union_intersect(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                            bool is_union) {
    const int32_t index = is_union ? MEE_OP_UNION : MEE_OP_INTERSECT;
    MEVT_call args(call, context, flags, fenv, op_frame(kFlattenNested, index, 0));
    if (args.answered()) return args.release();
    MNST_ref& c = args;
    const size_t n = operand_count(c);
    // A union of nothing is the empty set; an intersection of nothing has no such value and stays
    // a call.
    if (n == 0) return is_union ? MSE_new_set() : c.release();
    if (n == 1) return MMMcopy(MTR_son(c, 1));

    // The finite sets become one, in the place of the first.
    MNST_ref sets;
    size_t setAt = 0;
    // These pointers are borrowed: the operands belong to c and the combined set to sets, so both
    // must live until the new call has been built.
    std::vector<MMMTheader*> kept;
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* x = MTR_son(c, i);
        if (MTR_category(x) != DOM_SET) {
            kept.push_back(x);
            continue;
        }
        if (!sets.get()) {
            sets.reset(MMMcopy(x));
            // Taken before the push, so it is the index of the entry that follows. That entry is a
            // placeholder for the combined set.
            setAt = kept.size();
            kept.push_back(x);
        } else {
            sets.reset(is_union ? union_into(sets.release(), x) : MSE_intersect(sets, x));
        }
    }
    if (sets.get()) {
        // An empty set decides an intersection but is neutral in a union, where it is dropped. If
        // it is the sole entry left, as for {1} and {2} intersected, it is kept and returned below
        // as the single operand.
        if (is_empty_set(sets) && kept.size() > 1) {
            if (!is_union) return sets.release();
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(setAt));
        } else {
            kept[setAt] = sets.get();
        }
    }
    MMMTheader* op = is_union ? ID__union : ID__intersect;
    c.reset(MTR_new_cat_expr_array(op, kept.size(), kept.data()));
    // From here on count is the number of valid operands; the steps below may lower it while the
    // cell keeps its old size until the end.
    size_t count = kept.size();

    // The service receives the addresses of the call and of count and may change both, so the scan
    // ends after handing over the first interval instead of going on with old positions.
    for (size_t i = 1; i <= count; ++i) {
        if (MTR_category(MTR_son(c, i)) != DOM_INTERVAL) continue;
        (is_union ? ZELV_lang_services.simplify_union : ZELV_lang_services.simplify_intersect)(
            c.addr(), &count, i);
        break;
    }

    // 25 operands still take the insertion sort, 26 the quicksort. Both get the address of count,
    // because merging equal operands shortens the list.
    if (count > kQuicksortAbove)
        MGS_quicksort_generic(c.addr(), 1, &count, op, MCM_compare_intern,
                              MGS_summarize_and_or_union_intersect, context, flags, fenv);
    else
        MGS_straightinsertion_generic(c.addr(), 1, &count, op, MCM_compare_intern,
                                      MGS_summarize_and_or_union_intersect, context, flags, fenv);
    // A single operand left stands for itself. If it is NULL, nothing is left, and the result is
    // the same as for a call without operands.
    if (count == 1) {
        MMMTheader* x = MTR_son(c, 1);
        if (MTR_category(x) != DOM_NULL) return MMMcopy(x);
        return is_union ? MSE_new_set() : MTR_new_cat_expr_array(op, 0, nullptr);
    }
    // The counter includes the operator, hence count + 1. The signature comes last, when the
    // operands no longer change.
    if (count + 1 != MMMcounter(c)) MMMnewcounter(c.addr(), count + 1);
    MSG_sig(c);
    return c.release();
}

// ---------------------------------------------------------------------------
// Concatenation
// ---------------------------------------------------------------------------
// The text of a further operand of a string or name concatenation: an
// integer in decimal, a string as it is, an identifier by its name, any
// other value as printed.
class concat_text {
public:
    // Strings and identifiers are borrowed from x, so x must outlive this object; printed text is
    // owned by printed_. For an integer body_ stays null, which tells concat_strings to use the C
    // string.
    explicit concat_text(MMMTheader* x) {
        switch (MTR_category(x)) {
        case DOM_INT:
            // A 64-bit integer takes at most 20 characters with its sign, so 24 bytes also hold
            // the terminating NUL.
            std::snprintf(digits_, sizeof digits_, "%ld",
                          static_cast<long>(ZELV_services.int_value(x)));
            data_ = digits_;
            length_ = std::strlen(digits_);
            return;
        case DOM_STRING:
        case DOM_IDENT:
            set_body(MTR_son(x, 0));
            return;
        default:
            printed_.reset(MIO_expr2text(x));
            set_body(printed_);
        }
    }
    // data_ may point into digits_ of this same object, and a copy would still point into the old
    // one. For this reason concat_strings keeps its parts through unique_ptr.
    concat_text(const concat_text&) = delete;
    concat_text& operator=(const concat_text&) = delete;

    // NUL-terminated (a string may also hold NULs within its length).
    const char* data() const { return data_; }
    size_t length() const { return length_; }
    // The counted string cell of the text, or null for an integer.
    MMMTheader* body() const { return body_; }

private:
    void set_body(MMMTheader* body) {
        body_ = body;
        data_ = MTR_get_string(body);
        const int32_t n = MTR_string_length(body);
        // A negative length counts as empty, so the conversion to size_t cannot yield a huge
        // value.
        length_ = n > 0 ? static_cast<size_t>(n) : 0;
    }

    char digits_[24] = {};
    MNST_ref printed_;
    MMMTheader* body_ = nullptr;
    const char* data_ = "";
    size_t length_ = 0;
};

// Two operands are joined directly by the string module; three or more are measured first and
// written into one cell, so that no intermediate results are copied.
MMMTheader* concat_strings(MMMTheader* c) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_concat);
    const size_t n = operand_count(c);
    MMMTheader* first = MTR_son(MTR_son(c, 1), 0);
    if (n == 2) {
        concat_text t(MTR_son(c, 2));
        return MTR_new_cat_string(t.body() ? MSR_concat_mmmstring(first, t.body())
                                           : MSR_concat_cstring(first, t.data()));
    }
    // All parts first, so that the total is known before the result exists.
    std::vector<std::unique_ptr<concat_text>> parts;
    const int32_t firstLength = MTR_string_length(first);
    const size_t firstBytes = firstLength > 0 ? static_cast<size_t>(firstLength) : 0;
    size_t total = firstBytes;
    for (size_t i = 2; i <= n; ++i) {
        parts.push_back(std::make_unique<concat_text>(MTR_son(c, i)));
        total += parts.back()->length();
        // Checked after each part, so the sum cannot overflow, and the later conversion to the
        // 32-bit length field keeps its value.
        if (total > static_cast<size_t>(INT32_MAX)) MEV_set_error(kErrTooLong, fn);
    }
    // The cell holds a 4-byte length, the text and a closing NUL. For "ab", 12 and "c" the total
    // is 2 + 2 + 1 = 5, so 10 bytes are requested.
    MMMTheader* body = MMMpalloc(MMM_STRING, total + 5, 0);
    if (!body) MEV_set_error(kErrNoMemory, "");
    char* mem = body->getMem();
    const int32_t len = static_cast<int32_t>(total);
    std::memcpy(mem, &len, 4);
    char* at = mem + 4;
    if (firstBytes) std::memcpy(at, MTR_get_string(first), firstBytes);
    at += firstBytes;
    for (const auto& p : parts) {
        if (p->length()) std::memcpy(at, p->data(), p->length());
        at += p->length();
    }
    *at = 0;
    // Only now are all bytes in place for the signature.
    MSG_sig(body);
    return MTR_new_cat_string(body);
}

MMMTheader* concat_name(MMMTheader* c) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_concat);
    // The whole name first: joined part by part, every part copied the
    // name so far again (quadratic in the number of parts).
    MMMTheader* first = MTR_son(MTR_son(c, 1), 0);
    const int32_t firstLength = MTR_string_length(first);
    std::string text(MTR_get_string(first), firstLength > 0 ? static_cast<size_t>(firstLength) : 0);
    const size_t n = operand_count(c);
    for (size_t i = 2; i <= n; ++i) {
        concat_text t(MTR_son(c, i));
        // A part enters the name up to its first NUL, whereas concat_strings copies the full
        // counted length.
        text.append(t.data(), std::strlen(t.data()));
        if (text.size() > static_cast<size_t>(INT32_MAX)) MEV_set_error(kErrTooLong, fn);
    }
    MNST_ref name(MTR_new_mmm_string(text.data(), text.size()));
    return MNS_new_ident(name, 1);
}

MMMTheader* concat_lists(MMMTheader* c) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_concat);
    const size_t n = operand_count(c);
    size_t total = 0;
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* x = MTR_son(c, i);
        // All operands are checked and counted before the list is made, so an error leaves no
        // partly filled list behind.
        if (MTR_category(x) != DOM_LIST) MEV_set_error(kErrIllegalArg, fn);
        total += MMMcounter(x);
        if (total > MMM_MAX_SONS) MEV_set_error(kErrNoMemory, "");
    }
    MMMTheader* list = MTR_new_cat_stat_list(total);
    size_t at = 0;
    for (size_t i = 1; i <= n; ++i) {
        MMMTheader* x = MTR_son(c, i);
        const size_t k = MMMcounter(x);
        // The position at runs on across the operands: [1, 2] and [3] fill places 0, 1 and 2, and
        // an empty list adds nothing.
        for (size_t j = 0; j < k; ++j) *MMMgetPtrAdr(list, at++) = MMMcopy(MTR_son(x, j));
    }
    MSG_sig(list);
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ranges and division
// ---------------------------------------------------------------------------
MMMTheader* MEE_eval_range(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_range);
    MEVT_call c(call, context, flags, fenv,
                op_frame(MEV_FLATTEN_NORMAL, MEE_OP_RANGE, MEV_OVL_NO_ERROR));
    if (c.answered()) return c.release();
    // The operands are counted after the frame has done its work, since flattening can change
    // their number.
    if (operand_count(c) != 2) MEV_set_error(kErrArgCount, fn);
    // The ends are not examined here; a range stays a call, and the sequence generators test the
    // ends when they use it.
    return c.release();
}

MMMTheader* MEE_eval_mod_div(MMMTheader* call, int32_t context, int32_t flags, int operation,
                             MMMTheader* fenv, const char* name) {
    // The four division operators share the argument row of MEE_OP_MOD; name serves just for the
    // error messages.
    MEVT_call c(call, context, flags, fenv, op_frame(MEV_FLATTEN_NORMAL, MEE_OP_MOD, 0));
    if (c.answered()) return c.release();
    if (operand_count(c) != 2) MEV_set_error(kErrArgCount, name);
    MMMTheader* x = MTR_son(c, 1);
    MMMTheader* m = MTR_son(c, 2);
    // Two numbers are settled first, so a zero divisor of a numeric dividend is left to
    // MCA_calc_gen. The test below concerns the other dividends: a symbolic x with divisor 0
    // raises the error, with divisor 5 it stays a call.
    if (MCA_is_number(x) && MCA_is_number(m)) return MCA_calc_gen(x, m, nullptr, operation);
    if (is_int_zero(m)) MEV_set_error(kErrDivZero, name);
    return c.release();
}

MMMTheader* MEE_eval_div(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return MEE_eval_mod_div(call, context, flags, MCA_OP_DIVENT, fenv, "div");
}

MMMTheader* MEE_eval_mod(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return MEE_eval_mod_div(call, context, flags, MCA_OP_MOD, fenv, "mod");
}

MMMTheader* MEE_eval_modp(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_modp);
    // Computes the same as MEE_eval_mod and differs in the name that errors report.
    return MEE_eval_mod_div(call, context, flags, MCA_OP_MOD, fenv, fn);
}

MMMTheader* MEE_eval_mods(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_mods);
    // The symmetric remainder lies around zero: 8 and 5 give -2 where modp gives 3.
    return MEE_eval_mod_div(call, context, flags, MCA_OP_SYMMOD, fenv, fn);
}

// ---------------------------------------------------------------------------
// Sets
// ---------------------------------------------------------------------------
MMMTheader* MEE_eval_union(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return union_intersect(call, context, flags, fenv, true);
}

MMMTheader* MEE_eval_intersect(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return union_intersect(call, context, flags, fenv, false);
}

MMMTheader* MEE_eval_minus(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    MEVT_call c(call, context, flags, fenv, op_frame(MEV_FLATTEN_NORMAL, MEE_OP_MINUS, 0));
    if (c.answered()) return c.release();
    if (operand_count(c) != 2) MEV_set_error(kErrArgCount, "minus");
    MMMTheader* a = MTR_son(c, 1);
    MMMTheader* b = MTR_son(c, 2);
    // Holds for operands of any kind, so a symbolic x minus itself is the empty set too.
    if (MCM_equal_intern(a, b)) return MSE_new_set();
    const bool aSet = MTR_category(a) == DOM_SET;
    const bool bSet = MTR_category(b) == DOM_SET;
    if (aSet && bSet) return MSE_minus(a, b);
    // Removing anything from the empty set, or the empty set from anything, leaves the first
    // operand; one known set is enough to decide this.
    if ((aSet && is_empty_set(a)) || (bSet && is_empty_set(b))) return MMMcopy(a);
    return c.release();
}

// ---------------------------------------------------------------------------
// Concatenation and composition
// ---------------------------------------------------------------------------
MMMTheader* MEE_eval_concat(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_concat);
    MEVT_call c(call, context, flags, fenv, op_frame(MEV_FLATTEN_NORMAL, MEE_OP_CONCAT, 0));
    if (c.answered()) return c.release();
    const size_t n = operand_count(c);
    if (n == 0) return MMMcopy(ZELV_CAT_NULL);
    MMMTheader* first = MTR_son(c, 1);
    // The first operand alone selects the kind of result; concat_lists then requires the others to
    // be lists as well, while strings and names accept any operand as text.
    switch (MTR_category(first)) {
    case DOM_STRING:
        return n == 1 ? MMMcopy(first) : concat_strings(c);
    case DOM_IDENT:
        return n == 1 ? MMMcopy(first) : concat_name(c);
    case DOM_LIST:
        return concat_lists(c);
    default:
        // MEV_set_error does not come back, so no return value follows.
        MEV_set_error(kErrIllegalArg, fn);
    }
}

MMMTheader* MEE_eval_fconcat(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    MEVT_call c(call, context, flags, fenv, op_frame(MEV_FLATTEN_NORMAL, MEE_OP_FCONCAT, 0));
    if (c.answered()) return c.release();
    const size_t n = operand_count(c);
    if (n == 0) {
        MMMTheader* r = MEV_eval(ID_id, context, flags);
        // An evaluation without a result is turned into NULL, so the caller receives a cell.
        return r ? r : MMMcopy(ZELV_CAT_NULL);
    }
    if (n == 1) return MMMcopy(MTR_son(c, 1));
    return c.release();
}
