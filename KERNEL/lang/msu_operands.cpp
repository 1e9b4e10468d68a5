// Operands of objects.
#include "lang/msu_operands.h"

#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "lang/msu_subs.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mev_frame.h"
#include "lang/mev_header.h"
#include "lang/mev_proc.h"
#include "base/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// The procedure's operand count as nops reports it.
constexpr int32_t kProcNops = 13;
// Own-kind columns of the prologue.
constexpr int32_t kColNops = MEV_COL_CAT + CAT_BIG_INT;
constexpr int32_t kColDomtype = MEV_COL_CAT + DOM_DOMAIN;
constexpr int32_t kColTesttype = MEV_COL_CAT + DOM_BOOL;
// Procedure flags: options held as flags, body hidden.
constexpr int16_t kProcFlagged = MEV_PROC_NORMALISED;
// Together with kProcFlagged this makes operand() answer FAIL at position 4 instead of the son
// stored there.
constexpr int16_t kProcNoExpose = MEV_PROC_NOEXPOSE;
// Position at which a flagged procedure shows its options. They are built from the flag word and
// take up no son, so each later position reads the son one place before it.
constexpr size_t kProcOptions = 3;
// Mode bits of the overloading calls: the name comes from the executable
// object, base domains are skipped.
constexpr int32_t kModeExec = 0;

// Initial targets of the two hooks MSUV_poly_operand and MSUV_box_operand: a call made before a
// real function is installed ends in ZEL_missing_service under the hook's name.
MMMTheader* no_poly_operand(MMMTheader*) { ZEL_missing_service("MSUV_poly_operand"); }
MMMTheader* no_box_operand(MMMTheader*, int32_t) { ZEL_missing_service("MSUV_box_operand"); }

// How op(x) shows all operands.
enum class msu_all {
    self,      // the object itself
    list,      // NULL for none, the operand for one, else a sequence
    sequence,  // always a sequence
    call,      // an expression: NULL, the operand, the object for _exprseq, a sequence
};

// The operand view of an object: operands 1 to n, operand 0 when has0.
struct msu_shape {
    // Highest position that may be asked for; operand 0 is not counted.
    size_t n = 0;
    bool has0 = false;
    msu_all all = msu_all::sequence;
    bool same = false;   // one-son object: itself at every position
    bool empty = false;  // a call without operands: NULL at every position
};

// A null son must not reach the caller as a null result, so it is shown as NIL. The answer is a
// new reference in both cases.
MMMTheader* nil_if_empty(MMMTheader* x) { return MMMcopy(x ? x : ZELV_CAT_NIL); }

MMMTheader* int_cell(int32_t v) { return ZELV_services.new_int(v); }

// The association table of a set or table, or null.
MMMTheader* assoc_of(MMMTheader* x) { return MMMcounter(x) > 0 ? MTR_son(x, 0) : nullptr; }

// The slot table of a domain (a DOM_TABLE), or null.
MMMTheader* slot_table(MMMTheader* x) {
    // The table sits two levels down: the first son of the domain is its body, the first son of
    // the body the table. The result is borrowed from x.
    MMMTheader* body = MMMcounter(x) > 0 ? MTR_son(x, 0) : nullptr;
    MMMTheader* t = body && MMMcounter(body) > 0 ? MTR_son(body, 0) : nullptr;
    return MTR_category(t) == DOM_TABLE ? t : nullptr;
}

size_t assoc_count(MMMTheader* x) {
    MMMTheader* t = assoc_of(x);
    return t ? static_cast<size_t>(MAM_count(t)) : 0;
}

// Numerator and denominator, or real and imaginary part (1 or 2).
MMMTheader* number_part(MMMTheader* x, size_t i) {
    // g and part are PARI values, so the kernel cell is built from part while mark is still in
    // scope. For the rational 3/4, i = 1 gives 3 and i = 2 gives 4.
    MCAT_stack_mark mark;
    MCAT_gen g = MCA_cat_to_pari_rd(x);
    MCAT_gen part = MTR_category(x) == DOM_RAT ? (i == 1 ? MCAP::numer(g) : MCAP::denom(g))
                                               : (i == 1 ? MCAP::greal(g) : MCAP::gimag(g));
    return MCA_init_cat_pari(part, 1);
}

// A raw code cell is shown as the number registered for it; other sons are handed out as they are,
// null as NIL.
MMMTheader* code_number(MMMTheader* code) {
    if (code && code->getType() == MMM_CODE) return MTR_find_number_for_code(code);
    return nil_if_empty(code);
}

int16_t proc_flags(MMMTheader* p) { return MTR_cat_flags(p); }

bool is_element(MMMTheader* x) { return MTR_category(x) == CAT_DOM_ELEMENT; }

// Objects that are their own only operand (NULL has none).
bool is_atom(int16_t cat) {
    switch (cat) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_STRING:
    case DOM_BOOL:
    case DOM_NIL:
    case DOM_FAIL:
    case DOM_IDENT:
    case DOM_NULL:
        return true;
    default:
        return false;
    }
}

// Decides by category how many operands x has and whether it has an operand 0. operand() must
// accept each position allowed here, so the two switches have to be changed together.
msu_shape shape_of(MMMTheader* x) {
    msu_shape s;
    const size_t count = MMMcounter(x);
    if (is_atom(MTR_category(x))) {
        s.n = 1;
        s.all = msu_all::self;
        return s;
    }
    switch (MTR_category(x)) {
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_VAR:
    case DOM_FRAME:
        s.n = 2;
        return s;
    case DOM_INTERVAL:
        s.has0 = true;
        // A single son is one box, seen through its two parts; otherwise each son is one box of a
        // union, so three sons give n = 3.
        s.n = count == 1 ? 2 : count;
        return s;
    case DOM_POLY:
    case DOM_RPOLY:
        s.n = 3;
        return s;
    case DOM_SET:
    case DOM_TABLE:
        s.n = assoc_count(x);
        s.all = msu_all::list;
        return s;
    case DOM_LIST:
        s.n = count;
        s.all = msu_all::list;
        return s;
    case DOM_ARRAY:
        s.has0 = true;
        // The elements hang in a son of their own, so their number is the size of that son, and 0
        // while it is absent. Operand 0 exists either way.
        s.n = count > MAR_ELEMENTS && MTR_son(x, MAR_ELEMENTS)
                  ? MMMcounter(MTR_son(x, MAR_ELEMENTS))
                  : 0;
        return s;
    case DOM_FUNC_ENV:
    case DOM_EXEC:
        s.n = count;
        return s;
    case DOM_PROC_ENV: {
        const bool withBody = count > 0 && MTR_son(x, 0);
        const size_t body = withBody ? MMMcounter(MTR_son(x, 0)) : 0;
        s.has0 = withBody;
        // Four sons of the body stay hidden (see the mapping in operand()), so a body of 10 sons
        // has 6 operands and one of 4 or fewer has none.
        s.n = body > 4 ? body - 4 : 0;
        return s;
    }
    case DOM_PROC:
        s.has0 = true;
        // Son 0 is the head. Unflagged, position i is son i, which leaves count - 1 positions.
        // Flagged, the options add a position without a son: with 14 sons n is 14, and position 14
        // reads son 13.
        s.n = (proc_flags(x) & kProcFlagged) ? count : (count > 0 ? count - 1 : 0);
        return s;
    default:
        break;
    }
    // Expressions, domain elements and every other kind of object.
    if (MTR_category(x) != DOM_EXPR && !is_element(x) && count == 1) {
        // An object of another kind with a single son counts as its own operand. view_operands()
        // tests this before the bounds, so such an object comes back at any position that is not
        // negative.
        s.same = true;
        s.n = 1;
        s.all = msu_all::self;
        return s;
    }
    // Son 0 is the operator of an expression or the domain of an element, and the operands follow
    // from son 1. With son 0 alone, n is 0 and the object counts as empty.
    s.has0 = count > 0;
    s.n = count > 0 ? count - 1 : 0;
    s.all = msu_all::call;
    s.empty = s.n == 0;
    return s;
}

// Operand i (0 <= i <= n, 0 only with has0) of x, new reference.
MMMTheader* operand(MMMTheader* x, size_t i) {
    // The caller has checked i against shape_of(); there is no bounds test here, and several cases
    // index a son with i - 1, which would wrap for i = 0.
    if (is_atom(MTR_category(x))) return MMMcopy(x);
    switch (MTR_category(x)) {
    case DOM_RAT:
    case DOM_COMPLEX:
        return number_part(x, i);
    case DOM_VAR: {
        // Both numbers lie as raw 32-bit words in the memory of the first son and are copied out,
        // not read as sons. Position 1 is w[0], position 2 is w[1].
        int32_t w[2] = {0, 0};
        std::memcpy(w, MTR_son(x, 0)->getMem(), sizeof w);
        return int_cell(w[i - 1]);
    }
    case DOM_FRAME:
        return nil_if_empty(MTR_son(MTR_son(x, 0), i - 1));
    case DOM_INTERVAL:
        if (MMMcounter(x) == 1) return MSUV_box_operand(MTR_son(x, 0), static_cast<int32_t>(i));
        // For a union the head is _union, and each box is wrapped in an interval cell of its own
        // before it is handed out.
        if (i == 0) return MMMcopy(ID__union);
        return MTR_new_interval(1, MTR_son(x, i - 1));
    case DOM_POLY:
    case DOM_RPOLY:
        // Operand 1 is not stored in the form shown and comes from the hook. Operands 2 and 3 are
        // sons 1 and 2; a polynomial with fewer sons shows NIL there.
        if (i == 1) return MSUV_poly_operand(x);
        return nil_if_empty(MMMcounter(x) >= i ? MTR_son(x, i - 1) : nullptr);
    case DOM_SET:
    case DOM_TABLE: {
        // Entries have no index, so position i is found by walking the table from its start.
        // Asking for each entry this way would cost quadratic time, which is why sequence() does
        // its own walk.
        size_t k = 1;
        for (MAMT_iterator it(assoc_of(x)); !it.at_end(); it.next(), ++k) {
            if (k != i) continue;
            if (MTR_category(x) == DOM_SET) return MMMcopy(it.key());
            // A table entry is shown as the equation key = value.
            return MTR_new_cat_expr(ID__equal, 2, it.key(), it.value());
        }
        // Reached when the walk ends before entry i.
        return MMMcopy(ZELV_CAT_FAILED);
    }
    case DOM_LIST:
        return MMMcopy(MTR_son(x, i - 1));
    case DOM_ARRAY:
        if (i == 0) return MAR_get_status_info(x);
        return MMMcopy(MTR_son(MTR_son(x, MAR_ELEMENTS), i - 1));
    case DOM_FUNC_ENV:
        return nil_if_empty(MTR_son(x, i - 1));
    case DOM_EXEC:
        return code_number(MTR_son(x, i - 1));
    case DOM_PROC_ENV: {
        MMMTheader* body = MTR_son(x, 0);
        if (i == 0) {
            // Operand 0 is a list of three numbers, the first two stored with an offset: stored
            // words 3, 5, 7 are shown as [2, 2, 7].
            const int32_t words[3] = {MPE_word(body, 0) - 1, MPE_word(body, 1) - 3,
                                      MPE_word(body, 2)};
            MNST_ref list(MTR_new_cat_stat_list(3));
            for (size_t k = 0; k < 3; ++k) *MMMgetPtrAdr(list.get(), k) = int_cell(words[k]);
            // The sons were written straight into the new list, so its signature can be computed
            // only now.
            MSG_sig(list.get());
            return list.release();
        }
        // Positions 1 to 3 are sons 0 to 2, and from position 4 on sons 3 to 6 are skipped:
        // position 4 reads son 7, and in a body of 10 sons the last position, 6, reads son 9.
        MMMTheader* s = MTR_son(body, i <= 3 ? i - 1 : i + 3);
        // A linked environment is stored as a bare body, which is no object of the language by
        // itself. It is wrapped in a procedure environment cell that receives its own reference.
        if (s && s->getType() == MMM_PROC_ENV) return MTR_new_cat_proc_env(MMMcopy(s));
        return nil_if_empty(s);
    }
    case DOM_PROC: {
        if (i == 0) return code_number(MTR_son(x, 0));
        // Without the flag the options are an ordinary son, so position and son number agree for
        // all operands.
        if (!(proc_flags(x) & kProcFlagged)) return nil_if_empty(MTR_son(x, i));
        if (i <= 2) return nil_if_empty(MTR_son(x, i));
        if (i == kProcOptions) return MEV_options2expr(proc_flags(x));
        // This test has to come before the general read below, which would hand out the hidden
        // son.
        if (i == 4 && (proc_flags(x) & kProcNoExpose)) return MMMcopy(ZELV_CAT_FAILED);
        // From position 4 on the sons lag one behind, as position 3 used none: position 4 reads
        // son 3.
        return nil_if_empty(MTR_son(x, i - 1));
    }
    default:
        return nil_if_empty(MTR_son(x, i));
    }
}

// Releases the collected operands unless they were handed on.
struct msu_owned {
    // One reference per collected operand. If collecting is cut short by an exception, the
    // destructor releases those gathered so far.
    std::vector<MMMTheader*> v;
    ~msu_owned() {
        for (MMMTheader* c : v) MMMfree(c);
    }
    // The sequence of the collected operands; they pass into it.
    MMMTheader* build() {
        // v is emptied before the sequence is built, so the destructor finds nothing left to free
        // and the references are not released twice.
        std::vector<MMMTheader*> taken;
        taken.swap(v);
        return MTR_build_cat_expr_array(ID__exprseq, taken.size(), taken.data());
    }
};

// The operands a to b of x as a sequence (new reference).
MMMTheader* sequence(MMMTheader* x, size_t a, size_t b) {
    msu_owned ops;
    // The sizes are unsigned, so b - a would wrap for an empty range; it is tested first.
    ops.v.reserve(b >= a ? b - a + 1 : 0);
    if (MTR_category(x) == DOM_SET || MTR_category(x) == DOM_TABLE) {
        // One walk through the table for the whole range.
        size_t k = 1;
        MMMTheader* t = assoc_of(x);
        // The walk stops at b without looking at the remaining entries. Callers pass a b no larger
        // than the number of entries, so the range comes out complete.
        for (MAMT_iterator it(t); t && !it.at_end() && k <= b; it.next(), ++k) {
            if (k < a) continue;
            ops.v.push_back(MTR_category(x) == DOM_SET
                                ? MMMcopy(it.key())
                                : MTR_new_cat_expr(ID__equal, 2, it.key(), it.value()));
        }
        return ops.build();
    }
    size_t i = a;
    if (a == 0 && MTR_category(x) == DOM_INTERVAL && MMMcounter(x) == 1) {
        // One box: _union heads a real box, FAIL a complex one.
        MNST_ref head(operand(x, 0));
        // The head asked for above serves to tell the two kinds of box apart; what goes into the
        // sequence is a copy of one of two constants.
        ops.v.push_back(MMMcopy(MTR_category(head) == DOM_FAIL ? ZELV_CAT_FAILED : ID__union));
        i = 1;
    }
    for (; i <= b && b >= a; ++i) ops.v.push_back(operand(x, i));
    return ops.build();
}

// Answers op(x) without a position. The kinds list and call avoid a sequence of no or one member,
// whereas the kind sequence is built whatever n is.
MMMTheader* all_operands(MMMTheader* x, const msu_shape& s) {
    switch (s.all) {
    case msu_all::self:
        return MMMcopy(x);
    case msu_all::list:
        if (s.n == 0) return MMMcopy(ZELV_CAT_NULL);
        if (s.n == 1) return operand(x, 1);
        return sequence(x, 1, s.n);
    case msu_all::sequence:
        return sequence(x, 1, s.n);
    case msu_all::call:
        if (MTR_category(x) == DOM_EXPR && MTR_son(x, 0) == ID__exprseq) return MMMcopy(x);
        if (s.n == 0) return MMMcopy(ZELV_CAT_NULL);
        if (s.n == 1) return operand(x, 1);
        return sequence(x, 1, s.n);
    }
    return MMMcopy(x);
}

bool is_index_of_one(MMMTheader* x) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) == 2 && MTR_son(x, 0) == ID__index;
}

// The domain's "op" method on an element, or null.
MMMTheader* element_op(MMMTheader* x, MMMTheader* p, bool all, int32_t context, int32_t flags) {
    // Without a position the method gets x itself; with one, a call of op with x and p is built so
    // that the method sees both. A null answer sends op_at() on to the plain operand view.
    if (all) return MEE_domain_ass_call1quick(0, MEE_QUICK_OP, x, context, flags);
    MNST_ref call(MTR_new_cat_expr(ID_op, 2, x, p));
    int32_t kinds = 0;
    return MEE_domain_ass_callmquick(0, MEE_QUICK_OP, call.get(), context, flags, 1, 2, 1, 1,
                                               &kinds);
}

// Reads the position p: false for all operands, else the range a..b (a
// single position is a..a). *done receives the answer when the position
// alone decides it.
bool read_position(MMMTheader* p, int32_t* a, int32_t* b, MMMTheader** done) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_op);
    // NULL as a position stands for none given; op_body() and extop_body() pass it to ask for all
    // operands.
    if (!p || MTR_category(p) == DOM_NULL) return false;
    if (MTR_category(p) == DOM_INT) {
        *a = *b = ZELV_services.int_value(p);
        // A negative position is answered with FAIL, not counted from the end.
        if (*a < 0) *done = MMMcopy(ZELV_CAT_FAILED);
    } else if (MTR_category(p) == DOM_EXPR) {
        MSU_check_range(p, a, b, fn);
        // The order of the bounds is tested before their sign: -1..-2 gives NULL, while -2..-1
        // gives FAIL.
        if (*b < *a) *done = MMMcopy(ZELV_CAT_NULL);
        else if (*a < 0 || *b < 0) *done = MMMcopy(ZELV_CAT_FAILED);
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }
    return true;
}

// The operands a..b (a <= b, both >= 0) of x by the operand view alone.
MMMTheader* view_operands(MMMTheader* x, size_t a, size_t b) {
    // The special shapes come before the bounds tests, since they answer positions that those
    // tests would turn into FAIL.
    const msu_shape s = shape_of(x);
    if (s.same) return MMMcopy(x);
    if (s.empty) {
        // An element without operands gives NULL even at position 0. An expression f() gives f for
        // a position or range starting at 0, and NULL otherwise.
        if (is_element(x)) return MMMcopy(ZELV_CAT_NULL);
        return a == 0 ? operand(x, 0) : MMMcopy(ZELV_CAT_NULL);
    }
    // An _index expression with a single operand has its own rules: position 2 or higher gives
    // NULL, not FAIL, and a range such as 1..3 gives that one operand instead of a sequence.
    if (is_index_of_one(x) && a >= 1) {
        if (a == b && a >= 2) return MMMcopy(ZELV_CAT_NULL);
        if (a < b) return operand(x, 1);
    }
    // Objects without a head, such as lists, fail for position 0 and also for a range that starts
    // at 0.
    if (a == 0 && !s.has0) return MMMcopy(ZELV_CAT_FAILED);
    // A range is not cut to fit: on a list of three, 2..5 gives FAIL as a whole.
    if (b > s.n) return MMMcopy(ZELV_CAT_FAILED);
    if (a == b) return operand(x, a);
    return sequence(x, a, b);
}

// The object whose operand view x shows: a domain shows its slot table, a
// procedure in debug mode its copy without debug positions.
MMMTheader* viewed(MMMTheader* x) {
    // Each path returns a new reference, which lets op_at() release the result in one way. A
    // domain without a slot table comes back as the NULL object, and op_at() has to recognise it.
    if (MTR_category(x) == DOM_DOMAIN) {
        if (MMMTheader* t = slot_table(x)) return MMMcopy(t);
        return MMMcopy(ZELV_CAT_NULL);
    }
    if (MTR_category(x) == DOM_PROC && (ZELV_env.getDebugMode() & ZEL_DEBUG))
        return MSU_remove_debug_info(x);
    return MMMcopy(x);
}

// The operand view of x at p, domain methods of elements included.
MMMTheader* op_at(MMMTheader* x, MMMTheader* p, int32_t context, int32_t flags, bool methods) {
    int32_t a = 0, b = 0;
    MMMTheader* done = nullptr;
    // The position is checked before a domain method is called, so a faulty one raises, and one
    // that decides the answer returns, without the method being run.
    const bool some = read_position(p, &a, &b, &done);
    if (done) return done;
    // extop passes methods as false to keep the domain's own op out; a null answer from a method
    // falls through to the view below.
    if (methods && is_element(x)) {
        if (MMMTheader* r = element_op(x, p, !some, context, flags)) return r;
    }
    MNST_ref v(viewed(x));
    if (MTR_category(x) == DOM_DOMAIN && MTR_category(v) == DOM_NULL) {
        // A domain without a slot table has no operands.
        return MMMcopy(some ? ZELV_CAT_FAILED : ZELV_CAT_NULL);
    }
    if (!some) {
        // An element holding nothing but its domain has no operands to collect.
        if (is_element(v) && MMMcounter(v) <= 1) return MMMcopy(ZELV_CAT_NULL);
        return all_operands(v, shape_of(v));
    }
    // The casts lose nothing, as negative and reversed positions were answered through done above.
    return view_operands(v, static_cast<size_t>(a), static_cast<size_t>(b));
}

// Tests the head only; number and kind of the bounds are left to the caller.
bool is_range(MMMTheader* p) {
    return MTR_category(p) == DOM_EXPR && MMMcounter(p) > 0 && MTR_son(p, 0) == ID__range;
}

// The frame of these built-ins: own kind column; a domain element at
// argument `from` overloads, by the quick slot index with MEV_OVL_QUICK.
MEVT_frame arg_frame(int32_t column, int32_t overload, int32_t from, int32_t quick) {
    return MEVT_frame().of_kind(column).overloading(from, from, overload).quick_slot(quick);
}

// Sons a..b of a domain element: one as itself, several as a sequence.
MMMTheader* element_sons(MMMTheader* x, size_t a, size_t b) {
    // The caller has checked that a <= b and that son b exists. Null sons are shown as NIL.
    if (a == b) return nil_if_empty(MTR_son(x, a));
    msu_owned ops;
    for (size_t i = a; i <= b; ++i) ops.v.push_back(nil_if_empty(MTR_son(x, i)));
    return ops.build();
}

// Son 0 of a call is the function, so the arguments are the sons from 1 on.
size_t arg_count(MMMTheader* args) { return MMMcounter(args) > 0 ? MMMcounter(args) - 1 : 0; }

// The base domain of x's category, or its domain for an element; FAIL
// when there is none.
MMMTheader* domain_of(MMMTheader* x) {
    // The reference from MEE_domain_of() passes on to the caller, so the replacement FAIL is
    // copied to match.
    MMMTheader* d = MEE_domain_of(x);
    return d ? d : MMMcopy(ZELV_CAT_FAILED);
}

// The answer of a testtype method: FAIL, TRUE or FALSE, else 1038.
bool method_answer(MMMTheader* r, MMMTheader** out) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_testtype);
    // A missing result or FAIL means that the method did not decide; false tells the caller to try
    // the next way.
    if (!r || MTR_category(r) == DOM_FAIL) return false;
    if (!MCM_equal_intern(r, ZELV_CAT_BOOL_TRUE) && !MCM_equal_intern(r, ZELV_CAT_BOOL_FALSE))
        MEV_set_error(kErrIllegalType, fn);
    *out = MMMcopy(r);
    return true;
}

// The "type" entry of the evaluated operator of x when it is a function
// environment, else null (borrowed from *op, which receives the operator).
MMMTheader* operator_type(MMMTheader* x, MNST_ref& op) {
    // The operator is evaluated first because the function environment is usually the value of a
    // name, not the son itself. The entry returned lives inside op, so it must be copied before op
    // goes away.
    if (MTR_category(x) != DOM_EXPR || MMMcounter(x) == 0) return nullptr;
    op.reset(MEV_eval(MTR_son(x, 0), MEV_CTX_ARG, 0));
    if (MTR_category(op.get()) != DOM_FUNC_ENV) return nullptr;
    return MEV_func_env_in(op.get(), MEVV_DOMAIN_ASS_TYPE);
}

}  // namespace

// Hooks that other code can point at its own functions. They start at the functions that report a
// missing service, so they may be called without a null test.
MMMTheader* (*MSUV_poly_operand)(MMMTheader* p) = no_poly_operand;
MMMTheader* (*MSUV_box_operand)(MMMTheader* box, int32_t i) = no_box_operand;

// Reads both bounds of a _range expression, writing them once every test has passed. The code
// relies on MEV_set_error() not returning, as the bounds may still be null or no integers where it
// is called.
void MSU_check_range(MMMTheader* r, int32_t* a, int32_t* b, const char* name) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_range);
    // An argument that is no range at all is reported under the caller's name; faulty bounds below
    // are reported under the name of the range built-in.
    if (MTR_category(r) != DOM_EXPR || MMMcounter(r) == 0 || MTR_son(r, 0) != ID__range)
        MEV_set_error(kErrIllegalArg, name);
    MMMTheader* lo = MMMcounter(r) > 1 ? MTR_son(r, 1) : nullptr;
    MMMTheader* hi = MMMcounter(r) > 2 ? MTR_son(r, 2) : nullptr;
    // Big integers are tested before the general test for DOM_INT, which would otherwise report
    // them as illegal bounds instead of too large ones.
    if (MTR_category(lo) == CAT_BIG_INT || MTR_category(hi) == CAT_BIG_INT)
        MEV_set_error(kErrTooLarge, fn);
    if (MMMcounter(r) != 3 || MTR_category(lo) != DOM_INT || MTR_category(hi) != DOM_INT)
        MEV_set_error(kErrRangeBounds, fn);
    *a = ZELV_services.int_value(lo);
    *b = ZELV_services.int_value(hi);
}

MMMTheader* MSU_eval_op_intern(MMMTheader* x, MMMTheader* p, int32_t context, int32_t flags,
                               MMMTheader*) {
    return op_at(x, p, context, flags, true);
}

// Follows a path of positions, each applied to the result of the one before. After a true range
// the later steps act on each operand found: for f(g(a), h(b)) and the path [1..2, 1], the first
// step gives g(a), h(b) and the second gives a, b.
MMMTheader* MSU_eval_op_list(MMMTheader* x, MMMTheader* path, int32_t context, int32_t flags,
                             MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_op);
    const size_t n = MMMcounter(path);
    // The kinds of all steps are checked before the first is taken, so a bad step raises even when
    // an earlier one would have ended in NULL.
    for (size_t k = 0; k < n; ++k) {
        MMMTheader* e = MTR_son(path, k);
        if (MTR_category(e) == DOM_INT) continue;
        int32_t a = 0, b = 0;
        MSU_check_range(e, &a, &b, fn);
    }
    MNST_ref v(MMMcopy(x));
    // Set once a range with a < b has been applied. A range such as 2..2 yields a single operand
    // and leaves it unset, so the next step treats that operand as one object.
    bool spread = false;
    for (size_t k = 0; k < n; ++k) {
        MMMTheader* e = MTR_son(path, k);
        if (spread && MTR_category(v.get()) == DOM_NULL) continue;
        // While nothing is spread, a sequence is an object like any other and the step applies to
        // it as a whole; the same holds for a result that is no sequence after spreading.
        if (!spread || MTR_category(v.get()) != DOM_EXPR || MTR_son(v.get(), 0) != ID__exprseq) {
            v.reset(MSU_eval_op_intern(v.get(), e, context, flags, fenv));
            if (is_range(e) &&
                ZELV_services.int_value(MTR_son(e, 1)) < ZELV_services.int_value(MTR_son(e, 2)))
                spread = true;
            continue;
        }
        // v may share its cell with x or with another holder, so it is made changeable before its
        // sons are overwritten.
        MMMchange(v.addr());
        for (size_t i = 1; i < MMMcounter(v.get()); ++i) {
            MMMTheader** s = MMMgetPtrAdr(v.get(), i);
            // The new operand is computed from the old one, which can therefore be freed only
            // afterwards.
            MMMTheader* o = MSU_eval_op_intern(*s, e, context, flags, fenv);
            MMMfree(*s);
            *s = o;
        }
        // With its sons replaced, the sequence needs a new signature. Flattening follows because a
        // step that is itself a range leaves a sequence in each place, and the next step expects
        // one level.
        MSG_sig(v.get());
        MGS_flat(v.addr(), MGS_FLAT_EXPRSEQ);
    }
    return v.release();
}

// Counts operands without building any. Several kinds are counted here directly, not through
// shape_of(), so a change of the operand view may have to be made in both places.
int32_t MSU_eval_nops_intern(MMMTheader* x, int32_t context, int32_t flags, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_nops);
    const size_t count = MMMcounter(x);
    const int16_t cat = MTR_category(x);
    if (is_atom(cat)) return cat == DOM_NULL ? 0 : 1;
    switch (cat) {
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_VAR:
        return 2;
    case DOM_INTERVAL:
        // One box shows its two ends (or parts), a union its boxes.
        return count == 1 ? 2 : static_cast<int32_t>(count);
    case DOM_POLY:
    case DOM_RPOLY:
        return 3;
    case DOM_FRAME:
        return 1;
    case DOM_SET:
    case DOM_TABLE:
        return static_cast<int32_t>(assoc_count(x));
    case DOM_DOMAIN: {
        // Counts the entries of the same table that viewed() shows for a domain; without one the
        // answer is 0.
        MMMTheader* t = slot_table(x);
        return t ? static_cast<int32_t>(assoc_count(t)) : 0;
    }
    case DOM_LIST:
    case DOM_FUNC_ENV:
    case DOM_EXEC:
        return static_cast<int32_t>(count);
    case DOM_ARRAY:
        return static_cast<int32_t>(shape_of(x).n);
    case DOM_PROC_ENV:
        return static_cast<int32_t>(shape_of(x).n);
    case DOM_PROC:
        return kProcNops;
    case CAT_DOM_ELEMENT:
        // The domain's own nops method comes first. Its answer must be a DOM_INT, anything else
        // raises, and without a method the sons after the domain are counted.
        if (MMMTheader* r = MEE_domain_ass_call1quick(0, MEE_QUICK_NOPS, x, context, flags)) {
            MNST_ref answer(r);
            if (MTR_category(r) != DOM_INT) MEV_set_error(kErrIllegalOperand, fn);
            return ZELV_services.int_value(r);
        }
        break;
    case DOM_EXPR:
        break;
    default:
        if (count == 1 && cat <= DOM_IDENT) return 1;
        break;
    }
    // Son 0 is the head and does not count; the test keeps an object without sons from wrapping
    // below zero.
    return count > 0 ? static_cast<int32_t>(count - 1) : 0;
}

namespace {

// A body of op or extop: the object x, the position p (null when not given).
using operand_body = MMMTheader* (*)(MMMTheader* x, MMMTheader* p, int32_t context, int32_t flags,
                                     MMMTheader* function, const char* fn);

// op and extop: the object and an optional position; no arguments answer
// NULL.
MMMTheader* operands_of(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function,
                        const char* fn, operand_body body) {
    // args either holds the finished answer, which is passed on at once, or the arguments to work
    // on. It keeps them alive while body runs, so x and p are borrowed.
    MEVT_call args(call, context, flags, function, arg_frame(MEV_COL_NONE, 0, 0, 0));
    if (args.answered()) return args.release();
    const size_t n = arg_count(args.get());
    if (n == 0) return MMMcopy(ZELV_CAT_NULL);
    if (n > 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* p = n == 2 ? MTR_son(args.get(), 2) : nullptr;
    return body(MTR_son(args.get(), 1), p, context, flags, function, fn);
}

// Sorts out the kinds of position: none asks for all operands, a list is a path, an integer or
// expression goes on to read_position(). Other kinds raise here before x is looked at.
MMMTheader* op_body(MMMTheader* x, MMMTheader* p, int32_t context, int32_t flags,
                    MMMTheader* function, const char* fn) {
    if (!p) return MSU_eval_op_intern(x, ZELV_CAT_NULL, context, flags, function);
    if (MTR_category(p) == DOM_LIST) return MSU_eval_op_list(x, p, context, flags, function);
    if (MTR_category(p) != DOM_INT && MTR_category(p) != DOM_EXPR)
        MEV_set_error(kErrIllegalArg, fn);
    return MSU_eval_op_intern(x, p, context, flags, function);
}

MMMTheader* extop_body(MMMTheader* x, MMMTheader* p, int32_t context, int32_t flags, MMMTheader*,
                       const char* fn) {
    const size_t s = MMMcounter(x);
    if (!p) {
        // Objects other than domain elements use the same view as op, with domain methods switched
        // off.
        if (!is_element(x)) return op_at(x, ZELV_CAT_NULL, context, flags, false);
        if (s <= 1) return MMMcopy(ZELV_CAT_NULL);
        // Son 0 is the domain, so the operands of the element start at son 1.
        return element_sons(x, 1, s - 1);
    }
    if (MTR_category(p) != DOM_INT && !is_range(p)) MEV_set_error(kErrIllegalOperand, fn);
    if (!is_element(x)) return op_at(x, p, context, flags, false);
    if (MTR_category(p) == DOM_INT) {
        const int32_t i = ZELV_services.int_value(p);
        // Position 0 is valid and gives the domain. With four sons, positions 0 to 3 are answered
        // and 4 gives FAIL.
        if (i < 0 || static_cast<size_t>(i) >= s) return MMMcopy(ZELV_CAT_FAILED);
        return nil_if_empty(MTR_son(x, static_cast<size_t>(i)));
    }
    // An element's range does not pass through MSU_check_range(), so its bounds are checked here,
    // under a different error code.
    if (MMMcounter(p) != 3 || MTR_category(MTR_son(p, 1)) != DOM_INT ||
        MTR_category(MTR_son(p, 2)) != DOM_INT)
        MEV_set_error(kErrIllegalOperand, fn);
    const int32_t a = ZELV_services.int_value(MTR_son(p, 1));
    const int32_t b = ZELV_services.int_value(MTR_son(p, 2));
    // A reversed range gives FAIL here, unlike in read_position(), where it gives NULL. With four
    // sons 1..3 is answered, while 1..4 and 3..1 give FAIL.
    if (a < 0 || b < a || static_cast<size_t>(b) >= s) return MMMcopy(ZELV_CAT_FAILED);
    return element_sons(x, static_cast<size_t>(a), static_cast<size_t>(b));
}

}  // namespace

MMMTheader* MSU_eval_op(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    return operands_of(call, context, flags, function, MTR_builtin_name(MTR_CODE_MSU_eval_op),
                       op_body);
}

MMMTheader* MSU_eval_nops(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_nops);
    // Tested on the call as written, so nops() raises. If there was an argument but args ends up
    // with none, the answer is 0 below.
    if (MMMcounter(call) <= 1) MEV_set_error(kErrArgCount, fn);
    MEVT_call args(call, context, flags, function, arg_frame(kColNops, 0, 0, 0));
    if (args.answered()) return args.release();
    const size_t n = arg_count(args.get());
    if (n == 0) return int_cell(0);
    if (n > 1) MEV_set_error(kErrArgCount, fn);
    return int_cell(MSU_eval_nops_intern(MTR_son(args.get(), 1), context, flags, function));
}

MMMTheader* MSU_eval_extnops(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_extnops);
    MEVT_call args(call, context, flags, function, arg_frame(kColNops, 0, 0, 0));
    if (args.answered()) return args.release();
    if (arg_count(args.get()) != 1) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = MTR_son(args.get(), 1);
    // Counts the stored sons behind the domain directly, so a nops method of the domain is not
    // asked.
    if (is_element(x))
        return int_cell(MMMcounter(x) > 0 ? static_cast<int32_t>(MMMcounter(x) - 1) : 0);
    return int_cell(MSU_eval_nops_intern(x, context, flags, function));
}

MMMTheader* MSU_eval_extop(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    return operands_of(call, context, flags, function, MTR_builtin_name(MTR_CODE_MSU_eval_extop),
                       extop_body);
}

MMMTheader* MSU_eval_type(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_type);
    MMMTheader* done = nullptr;
    // A true result means that done is already the answer. Otherwise done holds the arguments, and
    // the reference below takes over releasing them.
    if (MEV_prologue(call, context, flags, function, &done,
                     arg_frame(MEV_COL_NONE, MEV_OVL_QUICK | MEV_OVL_NO_ERROR, 1, MEE_QUICK_TYPE)))
        return done;
    MNST_ref args(done);
    if (arg_count(args.get()) != 1) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = MTR_son(args.get(), 1);
    if (MTR_category(x) == DOM_EXPR) {
        // op must outlive t, which is borrowed from it; hence the copy before returning.
        MNST_ref op;
        if (MMMTheader* t = operator_type(x, op)) return MMMcopy(t);
        // Used for an expression whose operator is no function environment or has no type entry.
        return MTR_new_cat_string("function");
    }
    return domain_of(x);
}

MMMTheader* MSU_eval_domtype(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_domtype);
    MMMTheader* done = nullptr;
    if (MEV_prologue(call, context, flags, function, &done,
                     arg_frame(kColDomtype, MEV_OVL_QUICK | MEV_OVL_NO_ERROR, 1, MEE_QUICK_DOMTYPE)))
        return done;
    MNST_ref args(done);
    if (arg_count(args.get()) != 1) MEV_set_error(kErrArgCount, fn);
    // Unlike type, this does not look at the operator: an expression gives the domain of its
    // category.
    return domain_of(MTR_son(args.get(), 1));
}

// Tries the cheap tests first, then the method of x, then that of t. The first TRUE or FALSE wins,
// and if nothing decides the answer is FALSE.
MMMTheader* MSU_eval_testtype(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_testtype);
    MEVT_call args(call, context, flags, function, arg_frame(kColTesttype, 0, 0, 0));
    if (args.answered()) return args.release();
    if (arg_count(args.get()) != 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = MTR_son(args.get(), 1);
    MMMTheader* t = MTR_son(args.get(), 2);
    MNST_ref d(MEE_domain_of(x));
    // Domains are compared by identity of their cells, not by content.
    if (MTR_category(t) == DOM_DOMAIN && d.get() == t) return MMMcopy(ZELV_CAT_BOOL_TRUE);
    if (MTR_category(t) == DOM_STRING && MTR_category(x) == DOM_EXPR) {
        // A type string that differs from t does not settle the matter; the methods below are
        // still asked.
        MNST_ref op;
        MMMTheader* type = operator_type(x, op);
        if (type && MCM_equal_intern(type, t)) return MMMcopy(ZELV_CAT_BOOL_TRUE);
    }
    // The method is found by the name this built-in is known under.
    const bool byExec = MTR_category(function) == DOM_EXEC;
    // When the built-in was reached through its executable object, that object stands for the
    // name; otherwise the plain name is used, and mode tells the search which of the two it gets.
    MNST_ref name(byExec ? MMMcopy(function) : MTR_new_cat_string("testtype"));
    const int32_t mode = (byExec ? kModeExec : MEE_MODE_NAME) | MEE_MODE_SKIP_BASE;
    MMMTheader* out = nullptr;
    int32_t kinds = 0;
    if (is_element(x)) {
        MNST_ref r(
            MEE_domain_ass_callm(mode, name.get(), args.get(), context, flags, 1, 2, 1, 1, &kinds));
        // FAIL from the method of x leaves the decision to t.
        if (method_answer(r.get(), &out)) return out;
    }
    MNST_ref r;
    if (MTR_category(t) == DOM_DOMAIN) {
        MNST_ref key(MTR_new_cat_string("testtype"));
        MNST_ref slot(MEE_domain_in(t, key.get()));
        // FAIL here means that the domain has no such slot; r then stays empty and counts as
        // undecided.
        if (MTR_category(slot.get()) != DOM_FAIL) {
            MNST_ref c(MTR_new_cat_expr(slot.get(), 2, x, t));
            r.reset(MEV_eval(c.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS));
        }
    } else if (is_element(t)) {
        // The 2, 2 in place of the 1, 1 above points the search at the second argument, so the
        // method is that of t's domain.
        r.reset(
            MEE_domain_ass_callm(mode, name.get(), args.get(), context, flags, 1, 2, 2, 2, &kinds));
    }
    if (method_answer(r.get(), &out)) return out;
    return MMMcopy(ZELV_CAT_BOOL_FALSE);
}
