#include "io/mio_print_op.h"

#include <cstring>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_call.h"
#include "io/mio_print_stmt.h"
#include "base/mev_error.h"
#include "base/zel_lang_services.h"
#include "lang/mev_pref.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mns_vec.h"

namespace {

// ---------------------------------------------------------------------------
// Reading expressions and operator built-ins
// ---------------------------------------------------------------------------

// Operands of an expression (its sons after the operator).
size_t operands(MMMTheader* e) { return MMMcounter(e) > 0 ? MMMcounter(e) - 1 : 0; }

bool is_call_of(MMMTheader* x, const char* name) {
    if (!MTR_is_cat(x, DOM_EXPR) || MMMcounter(x) == 0) return false;
    MMMTheader* op = MTR_son_or_null(x, 0);
    return MNS_is_ident(op) && std::strcmp(MNS_ident_text(op), name) == 0;
}

// Integers, floats, rationals, complex numbers and intervals.
bool is_number(MMMTheader* x) { return MCA_is_number(x) || MTR_is_cat(x, DOM_INTERVAL); }

bool is_int_one(MMMTheader* x) { return MTR_is_cat(x, DOM_INT) && MCA_int_value(x) == 1; }
bool is_int_minus_one(MMMTheader* x) { return MTR_is_cat(x, DOM_INT) && MCA_int_value(x) == -1; }

// The text of a counted string cell.
std::string text_of(MMMTheader* symbol) {
    if (!symbol || symbol->getType() != MMM_STRING || symbol->getSize() < 4) return std::string();
    const int32_t n = MTR_string_length(symbol);
    if (n <= 0 || size_t(n) > symbol->getSize() - 4) return std::string();
    return std::string(MTR_get_string(symbol), size_t(n));
}

// The print symbol (the counted string of a DOM_STRING, or null) of an
// operator's output built-in.
MMMTheader* exec_symbol(MMMTheader* exec) {
    MMMTheader* s = MTR_son_or_null(exec, 2);
    return MTR_is_cat(s, DOM_STRING) ? MTR_son_or_null(s, 0) : nullptr;
}

// The operator's name: its identifier, else the built-in's own name.
std::string op_name(MMMTheader* e, MMMTheader* exec) {
    MMMTheader* op = MTR_son_or_null(e, 0);
    if (MNS_is_ident(op)) return MNS_ident_text(op);
    MMMTheader* n = MTR_son_or_null(exec, 3);
    return MTR_is_cat(n, DOM_STRING) ? MSR_get_string(n) : "";
}

// A library-domain slot of x (new reference) or null.
MMMTheader* domain_slot(MMMTheader* x, const char* name) {
    if (!MTR_is_cat(x, CAT_DOM_ELEMENT)) return nullptr;
    MNST_ref domain(ZELV_lang_services.domain_of(x));
    if (!domain) return nullptr;
    MNST_ref key(MTR_new_cat_string(name));
    MMMTheader* slot = ZELV_lang_services.domain_slot(domain, key);
    if (!slot || MTR_is_cat(slot, DOM_FAIL)) {
        MMMfree(slot);
        return nullptr;
    }
    return slot;
}

bool is_true(MMMTheader* x) {
    return MTR_is_cat(x, DOM_BOOL) && MTR_get_int(MTR_son_or_null(x, 0)) == MTR_BOOL_TRUE;
}

// Calls a slot of a domain element and tells whether it answered TRUE.
bool slot_says_true(MMMTheader* slot, MMMTheader* x) {
    MNST_ref r(MIO_call_eval(slot, x));
    return is_true(r);
}

// Calls the language function of that name on x (new reference).
MMMTheader* call_library(const char* name, MMMTheader* x) {
    MNST_ref f(MTR_new_cat_ident(name));
    return MIO_call_eval(f, x);
}

// A new expression op(args...) (the references are taken over).
MMMTheader* build(const char* op, const std::vector<MMMTheader*>& args) {
    MNST_ref id(MTR_new_cat_ident(op));
    return MTR_build_cat_expr_array(id, args.size(), args.data());
}

// x * -1 of a number cell.
MMMTheader* negate_number(MMMTheader* x) { return MCA_calc_gen(x, MCAC_one_, nullptr, MCA_OP_MUL); }

// ---------------------------------------------------------------------------
// Boxes
// ---------------------------------------------------------------------------
long prio_of(MMMTheader* box) { return MIO_bitmask(MIO_get_priority(box)); }

// The box of a value at a context (pretty form).
MMMTheader* layout(MMMTheader** x, long context) { return MIO_out_category(x, context, nullptr); }

// Brackets when the box's priority lies in (0, limit].
MMMTheader* bracket_upto(MMMTheader* box, long limit) {
    const long p = prio_of(box);
    return p > 0 && p <= limit ? MIO_bracket(box) : box;
}

// A box on a node with a child at (row, column).
void place(MMMTheader* node, size_t i, MMMTheader* child, long row, long column) {
    MIO_put_pointer(node, child, i);
    MIO_put_pos(node, i, row, column);
}

// The pretty fraction numerator over denominator: a stacked fraction, or
// "n / d" on one line when wider than the line allows, each part in
// brackets when it has several factors or binds no tighter than a product.
// The centring offsets are (w - wN + round) / 2.
MMMTheader* fraction(MMMTheader* num, size_t num_factors, MMMTheader* den, size_t den_factors,
                     long round) {
    const long wn = MIO_box_width(num), wd = MIO_box_width(den);
    const long w = wn > wd ? wn : wd;
    if (w > MEVV_TEXTWIDTH - 3) {
        auto needs = [](MMMTheader* b, size_t factors) {
            return factors > 1 || (factors == 1 && prio_of(b) <= MIO_PRIO_MULT);
        };
        if (needs(num, num_factors)) num = MIO_bracket(num);
        if (needs(den, den_factors)) den = MIO_bracket(den);
        const long w1 = MIO_box_width(num);
        const MIOT_piece pieces[] = {{num, 0}, {MIO_text_box("/"), w1 + 1}, {den, w1 + 3}};
        return MIO_join_pieces(pieces, 3, w1 + 3 + MIO_box_width(den), MIO_PRIO_MULT);
    }
    const long hn = MIO_box_height(num), hd = MIO_box_height(den);
    MMMTheader* node = MIO_out_make_node(hn + hd + 1, w, hn, MIO_PRIO_MULT, 3);
    place(node, 0, num, 0, (w - wn + round) / 2);
    place(node, 1, MIO_out_write_line(w), hn, 0);
    place(node, 2, den, hn + 1, (w - wd + round) / 2);
    return node;
}

// A non-negative integer before a concatenation dot: printed bare, 1.2 and
// 1.e5 would read back as floats.
bool integer_before_dot(MMMTheader* x) { return MTR_is_cat(x, DOM_INT) && !MIO_is_neg(x); }

// Boxes of operands first.. of e at a context, the separator text appended
// to each but the last, joined on the baseline.
MMMTheader* operand_row(MMMTheader* e, size_t first, long context, const std::string& sep,
                        long priority) {
    MNST_vec boxes;
    const size_t n = MMMcounter(e);
    for (size_t i = first; i < n; ++i) {
        MMMTheader* box = layout(MMMgetPtrAdr(e, i), context);
        if (sep == "." && i + 1 < n && integer_before_dot(MTR_son_or_null(e, i)))
            box = MIO_bracket(box);
        if (!sep.empty() && i + 1 < n) box = MIO_append_operator(box, sep.c_str());
        boxes.push_back(box);
    }
    const size_t count = boxes.size();
    return MIO_join_on_baseline(boxes.release().data(), count, priority);
}

// ---------------------------------------------------------------------------
// Linear operands
// ---------------------------------------------------------------------------
// Owns a row of cell references.
class ref_row {
public:
    ref_row() = default;
    ref_row(const ref_row&) = delete;
    ref_row& operator=(const ref_row&) = delete;
    ~ref_row() {
        for (MMMTheader* c : cells_) MMMfree(c);
    }
    void push(MMMTheader* cell) { cells_.push_back(cell); }
    size_t size() const { return cells_.size(); }
    MMMTheader** at(size_t i) { return &cells_[i]; }
    // Hands the references to a new DOM_LIST.
    MMMTheader* to_list() {
        MMMTheader* l = MTR_new_cat_stat_list(cells_.size());
        for (size_t i = 0; i < cells_.size(); ++i) *MMMgetPtrAdr(l, i) = cells_[i];
        cells_.clear();
        MSG_sig(l);
        return l;
    }

private:
    std::vector<MMMTheader*> cells_;
};

// Prints operands (slots, printed in place) in the linear form: sums put
// negative terms after "- ", products inverted factors after "/".
void print_operands(const std::vector<MMMTheader**>& ops, long p, MMMTheader* s, bool sum,
                    bool product) {
    const bool concat = text_of(s) == ".";
    for (size_t i = 0; i < ops.size(); ++i) {
        const bool first = i == 0;
        if (sum && !MIOV_DEBUG_MODE && MIO_is_neg(*ops[i])) {
            MNST_ref neg(MIO_negate(*ops[i], true));
            if (!first) MIO_print_char(' ');
            MIO_out_category(neg.addr(), p, MIOV_S_MINUS);
            continue;
        }
        if (product && !MIOV_DEBUG_MODE && MIO_is_inverted(*ops[i])) {
            MNST_ref inv(MIO_invert(*ops[i]));
            if (first) MIO_print_char('1');
            MIO_out_category(inv.addr(), MIO_CONTEXT_DIVISOR, MIOV_S_DIVIDE);
            continue;
        }
        if (concat && i + 1 < ops.size() && integer_before_dot(*ops[i])) {
            MMMfree(MIO_print_symbol(first ? nullptr : s));
            MIO_print_char('(');
            MIO_out_category(ops[i], 0, nullptr);
            MIO_print_char(')');
            continue;
        }
        MIO_out_category(ops[i], p, first ? nullptr : s);
    }
}

bool sorting_on() {
    if (MIOV_DEBUG_MODE) return false;
    return MEVV_pref.keepOrder == 0 || (MEVV_pref.keepOrder == 1 && !MIOV_DOM_EXT_MODE);
}

}  // namespace

MMMTheader* MIO_output_exec(MMMTheader* fenv) {
    MMMTheader* exec = MTR_is_cat(fenv, DOM_FUNC_ENV) ? MTR_son_or_null(fenv, 1) : nullptr;
    return MTR_is_cat(exec, DOM_EXEC) ? exec : nullptr;
}

long MIO_output_priority(MMMTheader* exec) {
    MMMTheader* p = MTR_son_or_null(exec, 1);
    return MTR_is_cat(p, DOM_INT) ? ZELV_services.int_value(p) : 0;
}

// ---------------------------------------------------------------------------
// Joining
// ---------------------------------------------------------------------------
MMMTheader* MIO_text_box(const char* text) {
    return MIO_out_make_text(1, long(std::strlen(text)), 0, MIO_PRIO_ATOM, text);
}

MMMTheader* MIO_join_pieces(const MIOT_piece* pieces, size_t n, long width, long priority) {
    long base = 0, depth = 0;
    for (size_t i = 0; i < n; ++i) {
        long h, w, b, p;
        MIO_get_param(pieces[i].box, &h, &w, &b, &p);
        if (b > base) base = b;
        if (h - b > depth) depth = h - b;
    }
    MMMTheader* node = MIO_out_make_node(base + depth, width, base, priority, n);
    for (size_t i = 0; i < n; ++i)
        place(node, i, pieces[i].box, base - MIO_box_baseline(pieces[i].box), pieces[i].column);
    return node;
}

MMMTheader* MIO_join_on_baseline(MMMTheader* const* boxes, size_t n, long priority) {
    if (n == 0) return MIO_out_make_node(0, 0, 0, priority, 0);
    std::vector<MIOT_piece> pieces(n);
    long column = 0;
    for (size_t i = 0; i < n; ++i) {
        pieces[i] = {boxes[i], column};
        column += MIO_box_width(boxes[i]);
    }
    return MIO_join_pieces(pieces.data(), n, column, priority);
}

// ---------------------------------------------------------------------------
// General operators
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_stand_op(MMMTheader** e, MMMTheader* fenv, long context,
                             MMMTheader* separator) {
    if (context == MIO_PRIO_ATOM) context = 0;
    MMMTheader* exec = MIO_output_exec(fenv);
    if (operands(*e) < 2 || !exec) return MIO_out_stand_sys_func(e, fenv, context, separator);
    const std::string name = op_name(*e, exec);
    // Statement sequences have their own form (one statement per line, the
    // listing's markers).
    if (name == "_stmtseq") return MIO_out_stmtseq(e, fenv, context, separator);
    const long p = MIO_output_priority(exec);
    MMMTheader* s = exec_symbol(exec);
    const std::string sym = text_of(s);
    // A power with a negative exponent prints as the quotient 1/...
    const bool quotient = !MIO_pretty_mode() && !MIOV_DEBUG_MODE && name == "_power" &&
                          sym == text_of(MIOV_S_POWER) && MIO_is_inverted(*e);
    const bool brackets = MIO_bitmask(context) >= (quotient ? MIO_CONTEXT_DIVISOR : p);

    const bool plus = name == "_plus" && sym == text_of(MIOV_S_PLUS);
    MNST_ref sorted(plus && sorting_on() ? MIO_sort_sum(*e) : nullptr);
    // A failed library call (????) prints as it is.
    if (sorted && !is_call_of(sorted, "_plus"))
        return MIO_out_category(sorted.addr(), context, separator);
    MMMTheader** value = sorted ? sorted.addr() : e;

    if (MIO_pretty_mode()) {
        MMMTheader* box;
        if (plus) box = MIO_out_plus(value, fenv, context, s);
        else if (name == "_mult" && sym == text_of(MIOV_S_MULT))
            box = MIO_out_mult(value, fenv, context, s);
        else if (name == "_power" && sym == text_of(MIOV_S_POWER))
            box = MIO_out_power(value, fenv, context, s);
        else box = MIO_out_stand_op_pretty(*value, fenv, p, s);
        return brackets ? MIO_bracket(box) : box;
    }
    MMMfree(MIO_print_symbol(separator));
    if (brackets) MIO_print_char('(');
    MIO_out_args_expr(value, p, s);
    if (brackets) MIO_print_char(')');
    return nullptr;
}

MMMTheader* MIO_out_args_expr(MMMTheader** e, long priority, MMMTheader* symbol) {
    if (MIO_pretty_mode()) return operand_row(*e, 1, MIO_PRIO_EXPRSEQ, ", ", 0);
    const std::string sym = text_of(symbol);
    const bool product = priority == MIO_PRIO_MULT && sym == "*";
    const bool sum = priority == MIO_PRIO_PLUS && sym == " + ";
    const size_t n = MMMcounter(*e);

    if (!MIOV_DEBUG_MODE && product && n >= 3 && MIO_has_normal_form(*e) &&
        is_number(MTR_son_or_null(*e, n - 1))) {
        // The numeric coefficient first, its sign in front.
        ref_row row;
        MNST_ref number(MMMcopy(MTR_son_or_null(*e, n - 1)));
        if (MIO_is_neg(number)) {
            MIO_print_char('-');
            number.reset(MIO_negate(number, true));
        }
        if (!is_int_one(number)) row.push(number.release());
        for (size_t i = 1; i + 1 < n; ++i) row.push(MMMcopy(MTR_son_or_null(*e, i)));
        std::vector<MMMTheader**> ops;
        for (size_t i = 0; i < row.size(); ++i) ops.push_back(row.at(i));
        print_operands(ops, priority, symbol, false, true);
        return nullptr;
    }
    if (!MIOV_DEBUG_MODE && priority == MIO_PRIO_POWER && sym == "^" && MIO_is_inverted(*e)) {
        MNST_ref inv(MIO_invert(*e));
        MIO_print_string("1/");
        MIO_out_category(inv.addr(), MIO_CONTEXT_DIVISOR, nullptr);
        return nullptr;
    }
    std::vector<MMMTheader**> ops;
    for (size_t i = 1; i < n; ++i) ops.push_back(MMMgetPtrAdr(*e, i));
    print_operands(ops, priority, symbol, sum, product);
    return nullptr;
}

MMMTheader* MIO_out_stand_op_pretty(MMMTheader* e, MMMTheader*, long priority, MMMTheader* symbol) {
    return operand_row(e, 1, priority, text_of(symbol), priority | MIO_COMPOUND);
}

MMMTheader* MIO_out_evaluate_children(MMMTheader* e, size_t first, long priority,
                                      MMMTheader* separator) {
    if (first >= MMMcounter(e)) {
        MMMTheader* empty = MIO_empty_box();
        return MIO_join_on_baseline(&empty, 1, 0);
    }
    return operand_row(e, first, priority, separator ? text_of(separator) : std::string(), 0);
}

// ---------------------------------------------------------------------------
// Pretty sums, products and powers
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_plus(MMMTheader** sum, MMMTheader*, long, MMMTheader*) {
    MNST_vec boxes;
    const size_t n = MMMcounter(*sum);
    for (size_t i = 1; i < n; ++i) {
        MMMTheader* term = MTR_son_or_null(*sum, i);
        const bool neg = MIO_is_neg(term);
        MNST_ref value(neg ? MIO_negate(term, true) : MMMcopy(term));
        MMMTheader* box = layout(value.addr(), MIO_PRIO_PLUS);
        // A complex number of two parts after a minus sign: a - (1 + I).
        if (neg && MTR_is_cat(value, DOM_COMPLEX) && prio_of(box) < MIO_PRIO_MULT)
            box = MIO_bracket(box);
        if (i == 1) {
            if (neg) boxes.push_back(MIO_text_box("- "));
        } else {
            boxes.back() = MIO_append_operator(boxes.back(), neg ? " - " : " + ");
        }
        boxes.push_back(box);
    }
    const size_t count = boxes.size();
    return MIO_join_on_baseline(boxes.release().data(), count, MIO_PRIO_PLUS);
}

MMMTheader* MIO_out_mult(MMMTheader** product, MMMTheader*, long context, MMMTheader*) {
    MMMTheader* e = *product;
    const size_t n = MMMcounter(e);
    ref_row num, den;
    bool negative = false;
    size_t last = n;  // operands 1..last-1 still to sort into num and den

    if (n >= 2 && MIO_has_normal_form(e)) {
        MMMTheader* c = MTR_son_or_null(e, n - 1);
        if (MTR_is_cat(c, DOM_RAT)) {
            const MCAT_stack_mark mark;
            MCAT_gen g = MCA_cat_to_pari(c);
            MNST_ref p(MCA_init_cat_pari(MCAP::numer(g), 0));
            MNST_ref q(MCA_init_cat_pari(MCAP::denom(g), 0));
            if (MIO_is_neg(p)) {
                negative = true;
                p.reset(MIO_negate(p, true));
            }
            if (!is_int_one(p)) num.push(p.release());
            if (!is_int_one(q)) den.push(q.release());
            last = n - 1;
        } else if (is_number(c)) {
            MNST_ref k(MMMcopy(c));
            if (MIO_is_neg(k)) {
                negative = true;
                k.reset(MIO_negate(k, true));
            }
            if (!is_int_one(k)) num.push(k.release());
            last = n - 1;
        }
    }
    for (size_t i = 1; i < last; ++i) {
        MMMTheader* f = MTR_son_or_null(e, i);
        if (MIO_is_inverted(f)) den.push(MIO_invert(f));
        else num.push(MMMcopy(f));
    }
    MNST_ref numl(num.to_list()), denl(den.to_list());
    const size_t nnum = MMMcounter(numl);
    MMMTheader* box = nnum ? MIO_out_mult_intern(numl, MIO_PRIO_MULT) : MIO_text_box("1");
    if (MMMcounter(denl) > 0) {
        MNST_ref upper(box);
        MMMTheader* d = MIO_out_mult_intern(denl, MIO_PRIO_MULT);
        box = fraction(upper.release(), nnum, d, MMMcounter(denl), 1);
    } else if (nnum == 1 && negative) {
        box = bracket_upto(box, MIO_PRIO_MULT);
    }
    return negative ? MIO_minus(box, context) : box;
}

MMMTheader* MIO_out_mult_intern(MMMTheader* factors, long priority) {
    const size_t n = MMMcounter(factors);
    if (n == 0) return MIO_empty_box();
    if (n == 1) return layout(MMMgetPtrAdr(factors, 0), 0);
    MNST_vec boxes;
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* f = MTR_son_or_null(factors, i);
        MMMTheader* box = layout(MMMgetPtrAdr(factors, i), priority);
        const long p = prio_of(box);
        // A complex number of two parts reads like a sum: (1 + I) y, not 1 + I y.
        if (p > 0 && p <= priority &&
            (MTR_is_cat(f, CAT_DOM_ELEMENT) || MIO_is_neg(f) || is_call_of(f, "_subtract") ||
             (MTR_is_cat(f, DOM_COMPLEX) && p < MIO_PRIO_MULT)))
            box = MIO_bracket(box);
        if (i) boxes.push_back(MIO_text_box(MEVV_pref.timesDot));
        boxes.push_back(box);
    }
    const size_t count = boxes.size();
    return MIO_join_on_baseline(boxes.release().data(), count, priority);
}

MMMTheader* MIO_out_power(MMMTheader** power, MMMTheader*, long, MMMTheader*) {
    if (MIO_is_inverted(*power)) {
        MNST_ref product(build("_mult", {MCA_new_int(1), MMMcopy(*power)}));
        return MIO_out_mult(product.addr(), nullptr, 0, MIOV_S_MULT);
    }
    MNST_ref owned_base(layout(MMMgetPtrAdr(*power, 1), 0));
    if (prio_of(owned_base) <= MIO_PRIO_POWER) owned_base.reset(MIO_bracket(owned_base.release()));
    MMMTheader* ex = layout(MMMgetPtrAdr(*power, 2), 0);
    MMMTheader* base = owned_base.release();
    long hb, wb, bb, pb, he, we, be, pe;
    MIO_get_param(base, &hb, &wb, &bb, &pb);
    MIO_get_param(ex, &he, &we, &be, &pe);
    if (wb + we + 5 < MEVV_TEXTWIDTH) {
        const long row = he > 0 && he < hb ? he - 1 : he;
        MMMTheader* node =
            MIO_out_make_node(row + hb, wb + we, row + bb, MIO_PRIO_POWER | MIO_UNBREAKABLE, 2);
        place(node, 0, base, row, 0);
        place(node, 1, ex, 0, wb);
        return node;
    }
    if (prio_of(ex) <= MIO_PRIO_POWER) ex = MIO_bracket(ex);
    const long w1 = MIO_box_width(base);
    const MIOT_piece pieces[] = {{base, 0}, {MIO_text_box("^"), w1}, {ex, w1 + 1}};
    return MIO_join_pieces(pieces, 3, w1 + 1 + MIO_box_width(ex), MIO_PRIO_POWER);
}

// ---------------------------------------------------------------------------
// Special operators
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_not(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (operands(*e) != 1) return MIO_out_stand_sys_func(e, fenv, context, separator);
    const bool brackets = MIO_bitmask(context) >= MIO_PRIO_NOT;
    if (MIO_pretty_mode()) {
        MMMTheader* x = layout(MMMgetPtrAdr(*e, 1), MIO_PRIO_NOT);
        const MIOT_piece pieces[] = {{MIO_text_box("not"), 0}, {x, 4}};
        MMMTheader* box = MIO_join_pieces(pieces, 2, 4 + MIO_box_width(x), MIO_PRIO_NOT);
        return brackets ? MIO_bracket(box) : box;
    }
    MMMfree(MIO_print_symbol(separator));
    if (brackets) MIO_print_char('(');
    MIO_print_string("not ");
    MIO_out_category(MMMgetPtrAdr(*e, 1), MIO_PRIO_NOT, nullptr);
    if (brackets) MIO_print_char(')');
    return nullptr;
}

MMMTheader* MIO_out_negate(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (operands(*e) != 1) return MIO_out_stand_sys_func(e, fenv, context, separator);
    if (MIO_pretty_mode()) {
        MMMTheader* x = layout(MMMgetPtrAdr(*e, 1), MIO_PRIO_MINUS);
        const long p = prio_of(x);
        if (p > 0 && p < MIO_PRIO_PLUS) x = MIO_bracket(x);
        MMMTheader* box = MIO_minus(x, context);
        return context > MIO_PRIO_PLUS && context <= 999999 ? MIO_bracket(box) : box;
    }
    const bool brackets = MIO_bitmask(context) >= MIO_PRIO_PLUS;
    MMMfree(MIO_print_symbol(separator));
    if (brackets) MIO_print_char('(');
    MIO_print_char('-');
    if (context == MIO_PRIO_PLUS) MIO_print_char(' ');
    MIO_out_category(MMMgetPtrAdr(*e, 1), MIO_PRIO_PLUS, nullptr);
    if (brackets) MIO_print_char(')');
    return nullptr;
}

MMMTheader* MIO_out_invert(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (operands(*e) != 1) return MIO_out_stand_sys_func(e, fenv, context, separator);
    if (MIO_pretty_mode()) {
        MMMTheader* x = layout(MMMgetPtrAdr(*e, 1), MIO_PRIO_MULT);
        const long w = MIO_box_width(x);
        if (w > MEVV_TEXTWIDTH - 3) {
            if (MMMcounter(x) > 1 || (MMMcounter(x) == 1 && prio_of(x) <= MIO_PRIO_MULT))
                x = MIO_bracket(x);
            const MIOT_piece pieces[] = {{MIO_text_box("1"), 0}, {MIO_text_box("/"), 2}, {x, 4}};
            return MIO_join_pieces(pieces, 3, 4 + MIO_box_width(x), MIO_PRIO_MULT);
        }
        const long h = MIO_box_height(x);
        MMMTheader* node = MIO_out_make_node(h + 2, w, 1, MIO_PRIO_MULT, 3);
        place(node, 0, MIO_text_box("1"), 0, (w - 1) / 2);
        place(node, 1, MIO_out_write_line(w), 1, 0);
        place(node, 2, x, 2, 0);
        return node;
    }
    const bool brackets = MIO_bitmask(context) >= MIO_PRIO_MULT;
    MMMfree(MIO_print_symbol(separator));
    if (brackets) MIO_print_char('(');
    MIO_print_string("1/");
    MIO_out_category(MMMgetPtrAdr(*e, 1), MIO_CONTEXT_DIVISOR, nullptr);
    if (brackets) MIO_print_char(')');
    return nullptr;
}

MMMTheader* MIO_out_divex(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (operands(*e) != 2) return MIO_out_stand_sys_func(e, fenv, context, separator);
    if (MIO_pretty_mode()) {
        MNST_ref x(layout(MMMgetPtrAdr(*e, 1), MIO_PRIO_MULT));
        MMMTheader* y = layout(MMMgetPtrAdr(*e, 2), MIO_PRIO_MULT);
        return fraction(x.release(), 1, y, 1, 0);
    }
    const bool brackets = MIO_bitmask(context) >= MIO_PRIO_MULT;
    MMMfree(MIO_print_symbol(separator));
    if (brackets) MIO_print_char('(');
    MIO_out_category(MMMgetPtrAdr(*e, 1), MIO_PRIO_MULT, nullptr);
    MIO_out_category(MMMgetPtrAdr(*e, 2), MIO_CONTEXT_DIVISOR, MIOV_S_DIVIDE);
    if (brackets) MIO_print_char(')');
    return nullptr;
}

MMMTheader* MIO_out_subtract(MMMTheader** e, MMMTheader* fenv, long context,
                             MMMTheader* separator) {
    if (operands(*e) != 2) return MIO_out_stand_sys_func(e, fenv, context, separator);
    if (MIO_pretty_mode()) {
        MNST_ref owned_x(bracket_upto(layout(MMMgetPtrAdr(*e, 1), MIO_PRIO_PLUS), MIO_PRIO_PLUS));
        MMMTheader* y = bracket_upto(layout(MMMgetPtrAdr(*e, 2), MIO_PRIO_PLUS), MIO_PRIO_PLUS);
        MMMTheader* x = owned_x.release();
        const long wx = MIO_box_width(x);
        const MIOT_piece pieces[] = {{x, 0}, {MIO_text_box("-"), wx + 1}, {y, wx + 3}};
        MMMTheader* box = MIO_join_pieces(pieces, 3, wx + 3 + MIO_box_width(y), MIO_PRIO_PLUS);
        // Where a sum needs brackets, so does a difference: -(a - b), (a - b)[1].
        const long c = MIO_bitmask(context);
        return c >= MIO_PRIO_PLUS && c < MIO_PRIO_ATOM ? MIO_bracket(box) : box;
    }
    const bool brackets = MIO_bitmask(context) >= MIO_PRIO_PLUS;
    MMMfree(MIO_print_symbol(separator));
    if (brackets) MIO_print_char('(');
    MIO_out_category(MMMgetPtrAdr(*e, 1), MIO_PRIO_PLUS, nullptr);
    MIO_print_string(" - ");
    MIO_out_category(MMMgetPtrAdr(*e, 2), MIO_PRIO_PLUS, nullptr);
    if (brackets) MIO_print_char(')');
    return nullptr;
}

// ---------------------------------------------------------------------------
// Normal forms
// ---------------------------------------------------------------------------
MMMTheader* MIO_sort_sum(MMMTheader* sum) {
    MNST_ref sorted(call_library("_sortsum", sum));
    if (is_call_of(sorted, "_plus")) return sorted.release();
    // The library could not sort (FAIL), or has no _sortsum: the kernel's
    // order with a non-negative term in front. A failed call (????) is
    // printed as it is.
    if (MNS_is_ident(sorted) && std::strcmp(MNS_ident_text(sorted), "????") == 0)
        return sorted.release();
    const size_t n = MMMcounter(sum);
    if (n < 2 || !MIO_is_neg(MTR_son_or_null(sum, 1))) return MMMcopy(sum);
    for (size_t i = 2; i < n; ++i) {
        if (MIO_is_neg(MTR_son_or_null(sum, i))) continue;
        MMMTheader* copy = MMMcopy(sum);
        MMMchange(&copy);
        MMMTheader* t = *MMMgetPtrAdr(copy, 1);
        *MMMgetPtrAdr(copy, 1) = *MMMgetPtrAdr(copy, i);
        *MMMgetPtrAdr(copy, i) = t;
        MSG_sig(copy);
        return copy;
    }
    return MMMcopy(sum);
}

bool MIO_is_neg(MMMTheader* x) {
    if (!x || x->getType() != MMM_CAT) return false;
    if (MIO_output_stack_low()) MEV_set_error(kErrOutRecursion, "");
    switch (MTR_cat(x)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
        return MCA_is_neg(x);
    case DOM_COMPLEX: {
        const MCAT_stack_mark mark;
        MCAT_gen g = MCA_cat_to_pari_rd(x);
        MCAT_gen re = MCAP::greal(g);
        return MCAP::gcmp0(re) ? MCAP::gsigne(MCAP::gimag(g)) < 0 : MCAP::gsigne(re) < 0;
    }
    case DOM_EXPR:
        break;
    case CAT_DOM_ELEMENT: {
        MNST_ref is_neg(domain_slot(x, "isNeg"));
        MNST_ref negate(is_neg ? domain_slot(x, "_negate") : nullptr);
        return is_neg && negate && slot_says_true(is_neg, x);
    }
    default:
        return false;
    }
    if (is_call_of(x, "_negate")) return true;
    if (is_call_of(x, "_plus")) {
        if (operands(x) == 0) return false;
        MNST_ref sorted(MIO_sort_sum(x));
        return is_call_of(sorted, "_plus") && operands(sorted) > 0 &&
               MIO_is_neg(MTR_son_or_null(sorted, 1));
    }
    if (is_call_of(x, "_mult") && operands(x) > 0) {
        MMMTheader* last = MTR_son_or_null(x, MMMcounter(x) - 1);
        if (MCA_is_number(last)) return MIO_is_neg(last);
        MMMTheader* first = MTR_son_or_null(x, 1);
        if (MCA_is_number(first)) return MIO_is_neg(first);
    }
    return false;
}

MMMTheader* MIO_negate(MMMTheader* x, bool complexes) {
    if (MTR_is_cat(x, DOM_COMPLEX)) {
        if (complexes) return negate_number(x);
    } else if (MCA_is_number(x)) {
        return negate_number(x);
    }
    if (!is_call_of(x, "_mult")) {
        if (is_call_of(x, "_negate") && operands(x) == 1) return MMMcopy(MTR_son_or_null(x, 1));
        return call_library("_negate", x);
    }
    MNST_ref p(MMMcopy(x));
    MMMchange(p.addr());
    const size_t n = MMMcounter(p);
    MMMTheader** last = MMMgetPtrAdr(p, n - 1);
    MMMTheader** first = MMMgetPtrAdr(p, 1);
    size_t drop = 0;  // position of a factor that became 1
    if (n >= 2 && MCA_is_number(*last)) {
        MMMreplace(last, MNST_ref(negate_number(*last)));
        if (is_int_one(*last)) drop = n - 1;
    } else if (n >= 2 && !MCA_is_number(*first)) {
        MMMnewcounter(p.addr(), n + 1);
        *MMMgetPtrAdr(p, n) = MMMcopy(MCAC_one_);
    } else if (n >= 2) {
        MMMreplace(first, MNST_ref(negate_number(*first)));
        if (is_int_one(*first)) drop = 1;
    }
    if (drop) {
        const size_t m = MMMcounter(p);
        MMMfree(*MMMgetPtrAdr(p, drop));
        for (size_t i = drop; i + 1 < m; ++i) *MMMgetPtrAdr(p, i) = *MMMgetPtrAdr(p, i + 1);
        *MMMgetPtrAdr(p, m - 1) = nullptr;
        MMMnewcounter(p.addr(), m - 1);
    }
    if (MMMcounter(p) == 2) return MMMcopy(MTR_son_or_null(p, 1));
    MSG_sig(p);
    return p.release();
}

bool MIO_is_inverted(MMMTheader* x) {
    if (is_call_of(x, "_power")) return operands(x) == 2 && MIO_is_neg(MTR_son_or_null(x, 2));
    MNST_ref slot(domain_slot(x, "isInverted"));
    return slot && slot_says_true(slot, x);
}

MMMTheader* MIO_invert(MMMTheader* x) {
    if (is_call_of(x, "_power") && operands(x) == 2) {
        MMMTheader* exponent = MTR_son_or_null(x, 2);
        if (is_int_minus_one(exponent)) return MMMcopy(MTR_son_or_null(x, 1));
        return build("_power", {MMMcopy(MTR_son_or_null(x, 1)), MIO_negate(exponent, true)});
    }
    return call_library("_invert", x);
}

bool MIO_has_normal_form(MMMTheader* x) {
    if (is_call_of(x, "_mult")) {
        const size_t n = MMMcounter(x);
        for (size_t i = 1; i + 1 < n; ++i) {
            MMMTheader* f = MTR_son_or_null(x, i);
            if (is_number(f) || is_call_of(f, "_mult")) return false;
            if (is_call_of(f, "_power") && !MIO_has_normal_form(f)) return false;
        }
        return true;
    }
    if (is_call_of(x, "_power") && operands(x) >= 2) {
        MMMTheader* ex = MTR_son_or_null(x, 2);
        return !(MCA_is_number(MTR_son_or_null(x, 1)) &&
                 (MTR_is_cat(ex, DOM_INT) || MTR_is_cat(ex, CAT_BIG_INT)));
    }
    return true;
}
