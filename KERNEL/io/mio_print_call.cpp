/*
 * Prints calls, index expressions, slots, sequence forms and prefix or postfix operators in one of
 * two modes. In pretty mode a printer lays out its parts as boxes, joins them on a common baseline
 * and returns the result; in linear mode it writes characters as it goes and returns null.
 * Printers that are given a separator emit it before their own text in linear mode, and pass it on
 * unprinted when they hand the expression to another printer. An expression whose operand count
 * does not fit its special form falls back to the call form or to MIO_out_stand_op. In pretty mode
 * most brackets are left to the priority stored in the box, while linear mode decides them from
 * the context before the first character.
 */
#include "io/mio_print_call.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/mbs_restore.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_num.h"
#include "io/mio_print_op.h"
#include "lang/mev_eval.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "store/mns_vec.h"

namespace {

void no_indent(long) {}

// Son 0 is the operator, so it is not counted. The test for an empty node keeps the unsigned
// subtraction from wrapping round to a huge count.
size_t operands(MMMTheader* e) { return MMMcounter(e) > 0 ? MMMcounter(e) - 1 : 0; }

// The print symbol of an output built-in, or the fallback text.
std::string exec_symbol(MMMTheader* exec, const char* fallback) {
    // The text is copied into a std::string, so callers may go on using it whatever happens to the
    // exec node.
    MMMTheader* s = MTR_son_or_null(exec, 2);
    return MTR_is_cat(s, DOM_STRING) ? std::string(MSR_get_string(s)) : std::string(fallback);
}

// Raises the statement indentation for its lifetime.
struct indent_scope {
    // The destructor takes back exactly what is added here, so the indentation is also restored
    // when printing an argument throws.
    indent_scope() { MIOV_stmt_indent(2); }
    ~indent_scope() { MIOV_stmt_indent(-2); }
};

// Lays out a name: a string given as the name prints without quotes, a
// string that is the operator itself keeps them.
MMMTheader* out_name(MMMTheader** name, long context, bool unquote) {
    // When the condition does not hold, the flag is set to the value it already has, so an
    // enclosing unquoted print stays unquoted.
    const MBST_restore<bool> unquoted(MIOV_STRING_UNQUOTED,
                              unquote && MTR_is_cat(*name, DOM_STRING) ? true : MIOV_STRING_UNQUOTED);
    return MIO_out_category(name, context, nullptr);
}

// The children of box (or box itself when it is a text) moved into pieces,
// shifted by (row, column); the box is released.
void spill(MMMTheader* box, long row, long column, std::vector<MMMTheader*>& boxes,
           std::vector<std::pair<long, long>>& pos) {
    // Only one level is opened: a child that is itself a node moves as a whole. Children are taken
    // with MMMcopy before the box is freed, so the pieces outlive their old parent. A box that is
    // not a node is handed over as it is, at the given shift.
    if (box && box->getType() == MMM_OUT_NODE) {
        for (size_t i = 0; i < MMMcounter(box); ++i) {
            long r, c;
            MIO_get_pos(box, i, &r, &c);
            boxes.push_back(MMMcopy(MTR_son_or_null(box, i)));
            pos.emplace_back(r + row, c + column);
        }
        MMMfree(box);
    } else {
        boxes.push_back(box);
        pos.emplace_back(row, column);
    }
}

// The name and the argument box as one node of their children, so that a
// line may break between the arguments.
MMMTheader* merge(MMMTheader* name, MMMTheader* args) {
    // Both boxes are aligned on their baselines: base is the larger part above the baseline and
    // depth the larger part from it downwards. With a name of height 1, baseline 0 and arguments
    // of height 3, baseline 1, base is 1 and depth 2, so the node has height 3, the name drops to
    // row 1 and the arguments stay at row 0, shifted right by the width of the name.
    long hn, wn, bn, pn, ha, wa, ba, pa;
    MIO_get_param(name, &hn, &wn, &bn, &pn);
    MIO_get_param(args, &ha, &wa, &ba, &pa);
    const long base = bn > ba ? bn : ba;
    const long depth = (hn - bn) > (ha - ba) ? hn - bn : ha - ba;
    std::vector<MMMTheader*> boxes;
    std::vector<std::pair<long, long>> pos;
    spill(name, base - bn, 0, boxes, pos);
    spill(args, base - ba, wn, boxes, pos);
    MMMTheader* node = MIO_out_make_node(base + depth, wn + wa, base, MIO_PRIO_ATOM, boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        MIO_put_pointer(node, boxes[i], i);
        MIO_put_pos(node, i, pos[i].first, pos[i].second);
    }
    return node;
}

// Boxes of sons first.. of e at a context with ", " appended to each but the
// last, joined on the baseline.
MMMTheader* index_row(MMMTheader* e, size_t first) {
    MNST_vec boxes;
    const size_t n = MMMcounter(e);
    for (size_t i = first; i < n; ++i) {
        MMMTheader* box = MIO_out_category(MMMgetPtrAdr(e, i), MIO_PRIO_EXPRSEQ, nullptr);
        // The comma joins the box before it, so it is part of that box when the row is joined.
        if (i + 1 < n) box = MIO_append_operator(box, ", ");
        boxes.push_back(box);
    }
    // The count is read before release() gives the boxes away in the next statement.
    const size_t count = boxes.size();
    return MIO_join_on_baseline(boxes.release().data(), count, MIO_PRIO_ATOM);
}

// One form of the sequence operators: part numbers (sons of e) and the
// linear texts between them.
struct seq_item {
    // Son 0 is the operator and is not printed as a part, which leaves 0 free to mark a text. For
    // a part the text is null and is not read.
    int part;          // son of e, or 0 for a text
    const char* text;  // the text in the linear form
};

MMMTheader* out_seq(MMMTheader** e, long context, MMMTheader* separator,
                    const std::vector<seq_item>& form) {
    if (MIO_pretty_mode()) {
        // The boxes made so far, released when a later one fails.
        struct owned_pieces {
            // The vector owns its boxes until joined is set; after that the destructor leaves them
            // alone, because the join has taken them over.
            std::vector<MIOT_piece> v;
            bool joined = false;
            ~owned_pieces() {
                if (!joined)
                    for (MIOT_piece& p : v) MMMfree(p.box);
            }
        } pieces;
        long column = 0;
        for (const seq_item& item : form) {
            if (item.part) {
                MNST_ref box(MIO_out_category(MMMgetPtrAdr(*e, item.part), MIO_PRIO_SEQ, nullptr));
                const long width = MIO_box_width(box);
                // The piece is stored before the reference lets go, so the box has an owner even
                // if push_back throws.
                pieces.v.push_back({box.get(), column});
                box.release();
                column += width;
                continue;
            }
            // Blanks are not put into the text box but turned into column offsets. For " $ " after
            // a part of width 1, lead is 1, the "$" lands at column 2 and the next part starts at
            // column 4, the same spacing as in the linear form.
            const char* t = item.text;
            long lead = 0;
            while (t[lead] == ' ') ++lead;
            std::string word(t + lead);
            while (!word.empty() && word.back() == ' ') word.pop_back();
            MNST_ref box(MIO_text_box(word.c_str()));
            pieces.v.push_back({box.get(), column + lead});
            box.release();
            column += long(std::strlen(t));
        }
        pieces.joined = true;
        return MIO_join_pieces(pieces.v.data(), pieces.v.size(), column, MIO_PRIO_SEQ);
    }
    MMMfree(MIO_print_symbol(separator));
    // Only linear mode brackets here; the pretty result carries MIO_PRIO_SEQ instead, from which
    // the surrounding printer can decide.
    const bool brackets = MIO_bitmask(context) >= MIO_PRIO_SEQ;
    if (brackets) MIO_print_char('(');
    {
        // Only the first part is listed in debug form.
        struct listing_scope {
            // The old value is put back on leaving the block, also when a part throws, so the
            // switch-off below does not leak into later output.
            bool was = MIOV_REALLY_DEBUG;
            ~listing_scope() { MIOV_REALLY_DEBUG = was; }
        } listing;
        bool first = true;
        for (const seq_item& item : form) {
            if (!item.part) {
                MIO_print_string(item.text);
                continue;
            }
            if (!first) MIOV_REALLY_DEBUG = false;
            MIO_out_category(MMMgetPtrAdr(*e, item.part), MIO_PRIO_SEQ, nullptr);
            first = false;
        }
    }
    if (brackets) MIO_print_char(')');
    return nullptr;
}

MMMTheader* out_fix_op(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator,
                       bool prefix) {
    MMMTheader* exec = MIO_output_exec(fenv);
    if (operands(*e) != 1 || !exec) return MIO_out_stand_sys_func(e, fenv, context, separator);
    // An atom context would compare as a very high priority and force brackets in the linear test
    // below; 0 avoids that.
    if (context == MIO_PRIO_ATOM) context = 0;
    const long p = MIO_output_priority(exec);
    const std::string s = exec_symbol(exec, "");
    if (MIO_pretty_mode()) {
        MIO_make_STRING_BUFFER(nullptr);
        MIO_print_string(s.c_str());
        MNST_ref sym(MIO_flush_STRING_BUFFER());
        MMMTheader* x = MIO_out_category(MMMgetPtrAdr(*e, 1), p, nullptr);
        // An operand of atom priority counts as 0 and stays bare. Otherwise equal priority is
        // enough for brackets, so an operand built with an operator of the same priority is
        // bracketed too. This must come before the size is read, since bracketing changes it.
        long px = MIO_bitmask(MIO_get_priority(x));
        if (px == MIO_PRIO_ATOM) px = 0;
        if (px >= MIO_bitmask(p)) x = MIO_bracket(x);
        long h, w, b, pr;
        MIO_get_param(x, &h, &w, &b, &pr);
        const long ws = MIO_box_width(sym);
        // An operand taller than one row gets a blank column next to the symbol. With a symbol of
        // width 1 and an operand of height 3 and width 4 the node is 6 wide: as a prefix the
        // symbol is at column 0 and the operand at 2, as a postfix the operand is at 0 and the
        // symbol at 5. The symbol sits on the baseline row of the operand.
        const long gap = h > 1 ? 1 : 0;
        MMMTheader* node = MIO_out_make_node(h, w + ws + gap, b, p, 2);
        MIO_put_pointer(node, sym.release(), 0);
        MIO_put_pos(node, 0, b, prefix ? 0 : w + gap);
        MIO_put_pointer(node, x, 1);
        MIO_put_pos(node, 1, 0, prefix ? ws + gap : 0);
        return node;
    }
    MMMfree(MIO_print_symbol(separator));
    const bool brackets = MIO_bitmask(context) >= MIO_bitmask(p);
    if (brackets) MIO_print_char('(');
    if (prefix) MIO_print_string(s.c_str());
    MIO_out_category(MMMgetPtrAdr(*e, 1), p, nullptr);
    if (!prefix) MIO_print_string(s.c_str());
    if (brackets) MIO_print_char(')');
    return nullptr;
}

}  // namespace

// Starting with a function that does nothing lets indent_scope call through the pointer without a
// null test.
void (*MIOV_stmt_indent)(long delta) = no_indent;

// ---------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_stand_sys_func(MMMTheader** e, MMMTheader* fenv, long context,
                                   MMMTheader* separator) {
    // The printed name is looked for in a fixed order: the alias table, then the function
    // environment with its own output entry and output function, then in debug mode the name held
    // by a procedure. If none applies, the operator itself is printed.
    MMMTheader* op = MTR_son_or_null(*e, 0);
    MNST_ref name;          // what prints in place of the operator
    bool replaced = false;  // name is a print result standing for the whole call

    MMMTheader* alias = nullptr;
    if (MIOV_ALIAS && op && MTR_is_cat(MIOV_ALIAS_TABLE, DOM_TABLE) &&
        MTA_read_table(MIOV_ALIAS_TABLE, op, 0, &alias) && alias) {
        // An alias ends the search, so an output function of the operator is not called for an
        // aliased one.
        name.reset(alias);
    } else if (MTR_is_cat(fenv, DOM_FUNC_ENV)) {
        if (MMMTheader* own = MEV_func_env_in(fenv, MIOV_DOMAIN_ASS_OUTPUT))
            name.reset(MMMcopy(own));
        MMMTheader* out = MTR_son_or_null(fenv, 1);
        if (out && !MTR_is_cat(out, DOM_NIL)) {
            if (!MTR_is_cat(out, DOM_EXEC)) {
                // The output function receives the whole expression, not just the operator. A
                // result other than null or DOM_FAIL overrides a name found above and stands for
                // the complete call, so no argument list follows; on null or DOM_FAIL that name,
                // if there is one, is kept and the call prints normally.
                MNST_ref r(MIO_call_eval(out, *e));
                if (r && !MTR_is_cat(r, DOM_FAIL)) {
                    if (MIO_pretty_mode() && MTR_is_cat(r, DOM_STRING))
                        return MIO_catstring2miostring(r.release());
                    name.reset(r.release());
                    replaced = true;
                }
            } else if (!name && MTR_son_or_null(out, 3)) {
                // Unlike a function result, the name stored in an exec is used only when the
                // environment gave no name of its own.
                name.reset(MMMcopy(MTR_son_or_null(out, 3)));
            }
        }
    }
    if (!name && MIOV_DEBUG_MODE && MTR_is_cat(op, DOM_PROC) &&
        MNS_is_ident(MTR_son_or_null(op, 5)))
        name.reset(MMMcopy(MTR_son_or_null(op, 5)));

    // The name prints from its own holder, or the operator in place.
    MMMTheader** shown = name ? name.addr() : MMMgetPtrAdr(*e, 0);
    // A replacement result is printed in the caller's place and so takes the caller's context; a
    // mere name is printed as the operator of a call.
    const long name_context = replaced ? context : MIO_CONTEXT_CALL_OP;
    // As the domain operand of a slot the whole call goes in parentheses, giving (f(x))::name.
    const bool open = context == MIO_CONTEXT_SLOT;

    if (MIO_pretty_mode()) {
        MNST_ref box(out_name(shown, name_context, name.get() != nullptr));
        if (!replaced) {
            // The arguments are laid out while box still owns the name, so the name is released if
            // this step throws.
            MMMTheader* args = MIO_out_args(e);
            box.reset(merge(box.release(), args));
        }
        return open ? MIO_bracket(box.release()) : box.release();
    }
    MMMfree(MIO_print_symbol(separator));
    if (open) MIO_print_char('(');
    // The context is lowered by one for a replacement, so 2000 becomes 1999 and a result that is
    // printed by this function again does not add a second pair of parentheses to the one already
    // open.
    MMMfree(out_name(shown, replaced ? context - 1 : MIO_CONTEXT_CALL_OP, name.get() != nullptr));
    if (!replaced) {
        // The indentation is raised only while the arguments print and is back to its old value
        // before a closing parenthesis is written.
        const indent_scope indent;
        MIO_out_args(e);
    }
    if (open) MIO_print_char(')');
    return nullptr;
}

MMMTheader* MIO_out_args(MMMTheader** e) {
    // The pretty form brackets the finished argument box; the linear form writes the parentheses
    // around the output and has no box to return.
    if (MIO_pretty_mode())
        return MIO_bracket(MIO_out_args_expr(e, MIO_PRIO_EXPRSEQ, MIOV_S_EXPRSEQ));
    MIO_print_char('(');
    MIO_out_args_expr(e, MIO_PRIO_EXPRSEQ, MIOV_S_EXPRSEQ);
    MIO_print_char(')');
    return nullptr;
}

// ---------------------------------------------------------------------------
// Indexing and slots
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_index(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    if (MMMcounter(*e) < 2) return MIO_out_stand_sys_func(e, fenv, context, separator);
    // MIO_out_index_args takes no separator, so it has to be written here before the indexed
    // object.
    if (!MIO_pretty_mode()) MMMfree(MIO_print_symbol(separator));
    return MIO_out_index_args(*e, false);
}

MMMTheader* MIO_out_index_args(MMMTheader* e, bool indices_only) {
    const size_t n = MMMcounter(e);
    if (MIO_pretty_mode()) {
        MMMTheader* row = index_row(e, 2);
        long h, w, b, p;
        MIO_get_param(row, &h, &w, &b, &p);
        // The baseline of the index row is moved to its middle row before the brackets go on:
        // height 3 gives row 1, height 1 gives row 0. The object is later joined on that row.
        MIO_put_param(row, h, w, h / 2, MIO_PRIO_ATOM);
        MNST_ref indices(MIO_out_brackets(row, '['));
        if (indices_only) return indices.release();
        MMMTheader* object = MIO_out_category(MMMgetPtrAdr(e, 1), MIO_CONTEXT_INDEXED, nullptr);
        MMMTheader* both[] = {object, indices.release()};
        return MIO_join_on_baseline(both, 2, MIO_PRIO_ATOM | MIO_COMPOUND);
    }
    // Son 1 is the object and the indices start at son 2. With no index at all, the linear form is
    // the object followed by "[]".
    if (!indices_only) MIO_out_category(MMMgetPtrAdr(e, 1), MIO_CONTEXT_INDEXED, nullptr);
    MIO_print_char('[');
    // The first index gets no separator, later ones are preceded by the one for expression
    // sequences.
    for (size_t i = 2; i < n; ++i)
        MIO_out_category(MMMgetPtrAdr(e, i), MIO_PRIO_EXPRSEQ, i > 2 ? MIOV_S_EXPRSEQ : nullptr);
    MIO_print_char(']');
    return nullptr;
}

MMMTheader* MIO_out_slot(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    MMMTheader* name = MTR_son_or_null(*e, 2);
    // A name with a NUL byte is no identifier, whatever comes before it.
    if (operands(*e) != 2 || !MTR_is_cat(name, DOM_STRING) ||
        !MIO_is_plain_ident(MSR_get_string(name)) ||
        std::strlen(MSR_get_string(name)) != size_t(MTR_string_length(MTR_son(name, 0))))
        return MIO_out_stand_sys_func(e, fenv, context, separator);
    // An operator without an exec, or whose exec holds no string symbol, prints with "::".
    const std::string symbol = exec_symbol(MIO_output_exec(fenv), "::");
    const std::string text = MSR_get_string(name);
    // Only a name, a slot path or a parenthesised operand reads back before
    // "::"; expressions other than an index bracket themselves there.
    MMMTheader* domain = MTR_son_or_null(*e, 1);
    MMMTheader* domain_op = MTR_son_or_null(domain, 0);
    const bool index = MTR_is_cat(domain, DOM_EXPR) && MNS_is_ident(domain_op) &&
                       std::strcmp(MNS_ident_text(domain_op), "_index") == 0;
    // Domains and their elements print their names and print results.
    const bool named = MNS_is_ident(domain) || MTR_is_cat(domain, DOM_DOMAIN) ||
                       MTR_is_cat(domain, CAT_DOM_ELEMENT);
    // A name prints bare as d::name. An expression other than an index gets the slot context and
    // brackets itself. The rest is bracketed here and printed at context 0, so that no outer
    // priority adds a second pair: 3 becomes (3)::name and x[1] becomes (x[1])::name.
    const bool bracket = !named && (!MTR_is_cat(domain, DOM_EXPR) || index);
    // One routine serves both modes: linear mode runs it directly, pretty mode passes it to
    // MIO_capture_atom to obtain a box.
    auto print = [&] {
        if (bracket) MIO_print_char('(');
        MIO_out_category(MMMgetPtrAdr(*e, 1), bracket ? 0 : MIO_CONTEXT_SLOT, nullptr);
        if (bracket) MIO_print_char(')');
        MIO_print_string(symbol.c_str());
        MIO_print_string(text.c_str());
    };
    if (MIO_pretty_mode()) return MIO_capture_atom(MIO_PRIO_ATOM, print);
    MMMfree(MIO_print_symbol(separator));
    print();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Sequence operators
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_seqgen(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    // The count includes the operator, so 2 means one operand. The forms are "$ a", "a $ b" and "a
    // $ i = r"; other counts go to the standard operator form.
    switch (MMMcounter(*e)) {
    case 2:
        return out_seq(e, context, separator, {{0, "$ "}, {1, nullptr}});
    case 3:
        return out_seq(e, context, separator, {{1, nullptr}, {0, " $ "}, {2, nullptr}});
    case 4:
        return out_seq(e, context, separator,
                       {{1, nullptr}, {0, " $ "}, {2, nullptr}, {0, " = "}, {3, nullptr}});
    default:
        return MIO_out_stand_op(e, fenv, context, separator);
    }
}

MMMTheader* MIO_out_seqin(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    // Exactly three operands are needed for "a $ i in s".
    if (MMMcounter(*e) != 4) return MIO_out_stand_op(e, fenv, context, separator);
    return out_seq(e, context, separator,
                   {{1, nullptr}, {0, " $ "}, {2, nullptr}, {0, " in "}, {3, nullptr}});
}

MMMTheader* MIO_out_seqstep(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator) {
    // With two to four operands the last one is the step: "$ a step s", "a $ b step s" and "a $ i
    // = r step s".
    switch (MMMcounter(*e)) {
    case 3:
        return out_seq(e, context, separator,
                       {{0, "$ "}, {1, nullptr}, {0, " step "}, {2, nullptr}});
    case 4:
        return out_seq(e, context, separator,
                       {{1, nullptr}, {0, " $ "}, {2, nullptr}, {0, " step "}, {3, nullptr}});
    case 5:
        return out_seq(e, context, separator,
                       {{1, nullptr},
                        {0, " $ "},
                        {2, nullptr},
                        {0, " = "},
                        {3, nullptr},
                        {0, " step "},
                        {4, nullptr}});
    default:
        return MIO_out_stand_op(e, fenv, context, separator);
    }
}

// ---------------------------------------------------------------------------
// User operators
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_prefix_op(MMMTheader** e, MMMTheader* fenv, long context,
                              MMMTheader* separator) {
    return out_fix_op(e, fenv, context, separator, true);
}

MMMTheader* MIO_out_postfix_op(MMMTheader** e, MMMTheader* fenv, long context,
                               MMMTheader* separator) {
    return out_fix_op(e, fenv, context, separator, false);
}

// Only the call printer is entered in the dispatch table here; the other printers of this module
// are not installed by this function.
void MIO_print_call_init() { MIOV_printers.out_stand_sys_func = MIO_out_stand_sys_func; }
