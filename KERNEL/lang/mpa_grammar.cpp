// The grammar: the top level of an input, statements, control statements,
// expressions by operator priority and the operands. Every rule builds the
// tree of its construct directly; syntax errors are repaired by the LL(1)
// runtime (skipping and inserting tokens) and the parse goes on.
#include <initializer_list>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "base/mev_error.h"
#include "base/zel_lang_services.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mpa_internal.h"
#include "lang/mpa_parser.h"
#include "lang/mpa_vector.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

// One level of rule nesting, bounded by the parser.
struct MPAT_parser::Rule {
    MPAT_parser* p;
    // Entering in the constructor and leaving in the destructor keeps the nesting count right on
    // each of the many early returns in the rules.
    explicit Rule(MPAT_parser* parser) : p(parser) { p->enter_rule(); }
    ~Rule() { p->leave_rule(); }
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;
};

// Expectations of a rule position: while it lives, skip() keeps these
// tokens (and the tokens of the set, when one is given).
struct MPAT_parser::Want {
    MPAT_parser* p;
    // Room for three tokens; further codes in the list are dropped without a message. A rule that
    // needs more should use a set or a second Want.
    int codes[3];
    int n;
    int set;
    Want(MPAT_parser* parser, std::initializer_list<int> list, int s = -1)
        : p(parser),
          codes{0, 0, 0},
          n(0),
          set(s) {
        for (int c : list)
            if (n < 3) codes[n++] = c;
        for (int i = 0; i < n; ++i) p->tincr(codes[i]);
        if (set >= 0) p->sincr(set);
    }
    // Takes back exactly what the constructor added, using the stored codes. Rules nest, for
    // instance an "if" inside an "if", and both may expect the same token, so each increment needs
    // its own decrement.
    ~Want() {
        for (int i = 0; i < n; ++i) p->tdecr(codes[i]);
        if (set >= 0) p->sdecr(set);
    }
    Want(const Want&) = delete;
    Want& operator=(const Want&) = delete;
};

namespace {

// A branch of a conditional that is not taken is read one skip level
// deeper; the level is restored however the branch ends.
struct Skipping {
    int32_t& depth;
    // The old level is stored and written back, not counted down, so it is right whether or not
    // this object raised it.
    const int32_t before;
    Skipping(int32_t& d, bool skip) : depth(d), before(d) {
        if (skip) ++depth;
    }
    ~Skipping() { depth = before; }
};

// op(args...): the operands' references are taken over.
MMMTheader* build(MMMTheader* op, std::initializer_list<MMMTheader*> args) {
    // The braces are evaluated from left to right and the values copied to a vector, because the
    // constructor function wants a plain array. The arguments must be references the caller gives
    // away, from release() or MMMcopy.
    std::vector<MMMTheader*> a(args);
    return MTR_build_cat_expr_array(op, a.size(), a.data());
}
MMMTheader* build(MPAT_op op, std::initializer_list<MMMTheader*> args) {
    return build(MPA_op(op), args);
}
// op(elements of the vector); the vector keeps its references.
MMMTheader* build_vec(MMMTheader* op, MMMTheader* vec) {
    const size_t n = MVC_size(vec);
    // An empty vector has no first element to point to, hence the null for n = 0.
    return MTR_new_cat_expr_array(op, n, n ? MMMgetPtrAdr(vec, 0) : nullptr);
}
MMMTheader* build_vec(MPAT_op op, MMMTheader* vec) { return build_vec(MPA_op(op), vec); }

bool is_sep(int sym) { return sym == ';' || sym == ':'; }

bool is_call_of(MMMTheader* x, MPAT_op op) {
    // Compares the operator by cell address. This recognises trees built with MPA_op, and does not
    // match another identifier cell that merely has the same name.
    return MTR_is_cat(x, DOM_EXPR) && x->getCount() >= 1 && *MMMgetPtrAdr(x, 0) == MPA_op(op);
}

// Operator classes of the priority rule.
enum class MPATclass { None, Infix, Swapped, Nary, Postfix, Call, Index, Seq, Divide };

struct MPATopinfo {
    MPATclass cls;
    // For user operators this is the cell of the current token, so expr() copies it before read()
    // moves on to the next one.
    MMMTheader* op;  // borrowed
};

MPATopinfo op_info(int sym, MMMTheader* cell) {
    using C = MPATclass;
    switch (sym) {
    case '|':
        return {C::Infix, MPA_op(MPA_OP_EVALAT)};
    case MPA_T_EQUIV:
        return {C::Infix, MPAV_id_equiv};
    case MPA_T_IMPLIES:
        return {C::Infix, MPAV_id_implies};
    case MPA_T_OR:
        return {C::Nary, MPA_op(MPA_OP_OR)};
    case MPA_T_ASSUMING:
        return {C::Infix, MPAV_id_assuming};
    case MPA_T_XOR:
        return {C::Nary, MPAV_id_xor};
    case MPA_T_AND:
        return {C::Nary, MPA_op(MPA_OP_AND)};
    case '$':
        // Null operators mark classes whose tree depends on what follows: sequences, calls,
        // indices and quotients choose their function in the branch that handles them.
        return {C::Seq, nullptr};
    case '=':
        return {C::Infix, MPA_op(MPA_OP_EQUAL)};
    case MPA_T_NEQ:
        return {C::Infix, MPA_op(MPA_OP_UNEQUAL)};
    case '<':
        return {C::Infix, MPA_op(MPA_OP_LESS)};
    case '>':
        return {C::Swapped, MPA_op(MPA_OP_LESS)};
    case MPA_T_LEQ:
        return {C::Infix, MPA_op(MPA_OP_LEEQUAL)};
    case MPA_T_GEQ:
        return {C::Swapped, MPA_op(MPA_OP_LEEQUAL)};
    case MPA_T_IN:
        return {C::Infix, MPAV_id_in};
    case MPA_T_SUBSET:
        return {C::Infix, MPAV_id_subset};
    case MPA_T_DOTDOT:
        return {C::Infix, MPA_op(MPA_OP_RANGE)};
    case MPA_T_UNION:
        return {C::Nary, MPA_op(MPA_OP_UNION)};
    case MPA_T_MINUS:
        return {C::Infix, MPA_op(MPA_OP_MINUS)};
    case MPA_T_INTERSECT:
        return {C::Nary, MPA_op(MPA_OP_INTERSECT)};
    case MPA_T_DOTS:
        return {C::Nary, MPA_op(MPA_OP_HULL)};
    case MPA_T_DIV:
        return {C::Infix, MPA_op(MPA_OP_DIV)};
    case MPA_T_MOD:
        return {C::Infix, MPA_op(MPA_OP_MOD)};
    case '+':
        return {C::Nary, MPA_op(MPA_OP_PLUS)};
    case '-':
        // Subtraction takes two operands while "+" collects a whole chain, so "a - b - c" becomes
        // a nested _subtract and "a + b + c" one _plus with three operands.
        return {C::Infix, MPA_op(MPA_OP_SUBTRACT)};
    case '*':
        return {C::Nary, MPA_op(MPA_OP_MULT)};
    case '/':
        return {C::Divide, nullptr};
    case '^':
        return {C::Infix, MPA_op(MPA_OP_POWER)};
    case '!':
        return {C::Postfix, MPA_op(MPA_OP_FACT)};
    case MPA_T_BANGBANG:
        return {C::Postfix, MPA_op(MPA_OP_FACT2)};
    case '@':
        return {C::Nary, MPA_op(MPA_OP_FCONCAT)};
    case MPA_T_ATAT:
        return {C::Infix, MPAV_id_fnest};
    case '.':
        return {C::Nary, MPA_op(MPA_OP_CONCAT)};
    case '(':
        return {C::Call, nullptr};
    case '[':
        return {C::Index, nullptr};
    case '\'':
        // The quote after an operand is the derivative, so "f'" becomes D(f) and "f''" becomes
        // D(D(f)).
        return {C::Postfix, MPAV_id_D};
    case MPA_T_UNAPPLY:
        return {C::Infix, MPAV_id_unapplyFrom};
    case MPA_T_USER_BINARY:
        return {C::Infix, cell};
    case MPA_T_USER_NARY:
        return {C::Nary, cell};
    case MPA_T_USER_POSTFIX:
        return {C::Postfix, cell};
    default:
        return {C::None, nullptr};
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Token handling
// ---------------------------------------------------------------------------
void MPAT_parser::advance() { read(); }

void MPAT_parser::expect(int t) {
    // The read() after this consumes a token in either case, so error(t) is relied on to leave the
    // wanted token, found or inserted, as the current one.
    if (sym_ != t) error(t);
    read();
}

void MPAT_parser::expect_end(int t1, int t2) {
    // A block may close with its own keyword or with the general one, for instance MPA_T_END_IF or
    // MPA_T_END. Both are marked as expected during skip(), so that repair stops at whichever
    // comes first; only if neither turns up is t1 reported as missing.
    if (sym_ != t1 && sym_ != t2) {
        tincr(t1);
        tincr(t2);
        skip();
        tdecr(t1);
        tdecr(t2);
        if (sym_ != t1 && sym_ != t2) message(t1);
    }
    read();
}

void MPAT_parser::expect_name() {
    // Names behind "::" are accepted as MPA_T_STRING tokens only. This method does not read past
    // the name, since slot_name() still has to turn it into a key.
    if (sym_ == MPA_T_STRING) return;
    tincr(MPA_T_STRING);
    skip();
    tdecr(MPA_T_STRING);
    if (sym_ == MPA_T_STRING) return;
    // At the end of the input the name may just not have been typed yet, so the statement counts
    // as incomplete and no syntax error is reported.
    if (sym_ == MPA_T_EOF) raise_incomplete();
    err_mssg(2004, "identifier");
    // The inserted token gives the caller something to build a key from and read past, so the rule
    // can finish normally after the error.
    insert_token(MPA_T_STRING);
}

bool MPAT_parser::at_stmt_start() const {
    // csym_ is negative for a token that has no place in the sets, and must not be used as an
    // index into them then.
    return csym_ >= 0 && LL_in_set(LL_SET_STMT_START, csym_);
}

bool MPAT_parser::starts_operand() const {
    return csym_ >= 0 && LL_in_set(LL_SET_OPERAND_START, csym_);
}

// ---------------------------------------------------------------------------
// Top level
// ---------------------------------------------------------------------------
void MPAT_parser::statement_done(MMMTheader* s, bool quiet, MMMTheader** collected,
                                 MMMTheader** last) {
    MNST_ref st(s);
    // Without evaluation the statement is only stored, for LL0_interact_seq to build the final
    // tree from. With evaluation it runs at once, before the next statement is parsed, so a
    // statement can influence how the following ones are read.
    if (!evaluate()) {
        MVC_point_push_back(collected, st.release());
        return;
    }
    MNST_ref r(eval_stmt(st, quiet));
    // A null result leaves *last alone, so the value of an earlier statement remains the result of
    // the input.
    if (!r) return;
    print_result(r, quiet);
    MMMfree(*last);
    *last = r.release();
}

void MPAT_parser::LL0_interact_seq() {
    // These two tokens stand for a complete command, with its text as the argument. The result is
    // set to the null object even if the command is not run.
    if (sym_ == MPA_T_HELP || sym_ == MPA_T_SYSTEM) {
        const bool help = sym_ == MPA_T_HELP;
        if (help ? eval_help() : eval_system()) {
            MNST_ref call(build(help ? MPA_OP_HELP : MPA_OP_SYSTEM, {make_string()}));
            MNST_ref r(eval_stmt(call, false));
        }
        set_result(MMMcopy(ZELV_CAT_NULL));
        read();
        return;
    }
    MNST_ref collected(evaluate() ? nullptr : MVC_new_point());
    MNST_ref last;
    for (;;) {
        if (is_sep(sym_)) {
            next_stmt();
            read();
            continue;
        }
        if (sym_ == MPA_T_EOF) break;
        if (!at_stmt_start()) {
            // Something that cannot start a statement is skipped, and the loop tries again. If
            // skip() drops nothing, going on would loop for ever, so the input ends here.
            if (skip()) continue;
            break;
        }
        MNST_ref s(stmt());
        if (is_sep(sym_)) {
            statement_done(s.release(), sym_ == ':', collected.addr(), last.addr());
            next_stmt();
            // Leaves before the separator is read past. A parser that wants one statement thus
            // asks for no input beyond it, and the next call meets the separator at the top of the
            // loop.
            if (single_) break;
            read();
            continue;
        }
        if (sym_ == MPA_T_EOF) {
            statement_done(s.release(), false, collected.addr(), last.addr());
            break;
        }
        if (single_) {
            // One statement is wanted: its separator is missing.
            error(';');
            next_stmt();
        }
        break;
    }
    if (evaluate()) {
        set_result(last.release());
        return;
    }
    // Without evaluation the result depends on the number of statements: none gives the null
    // object, one gives the statement itself, and more give a _stmtseq.
    const size_t n = MVC_size(collected);
    if (n == 0) set_result(MMMcopy(ZELV_CAT_NULL));
    else if (n == 1) set_result(MMMcopy(*MVC_point_at(collected.addr(), 0)));
    else set_result(build_vec(MPA_OP_STMTSEQ, collected));
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------
MMMTheader* MPAT_parser::stmt() {
    Rule rule(this);
    if (sym_ == MPA_T_SAVE || sym_ == MPA_T_DELETE) {
        const MPAT_op op = sym_ == MPA_T_SAVE ? MPA_OP_SAVE : MPA_OP_DELETE;
        read();
        MNST_ref args(arg_seq(0));
        return build_vec(op, args);
    }
    if (sym_ == MPA_T_FRAME) {
        read();
        if (csym_ >= 0 && LL_in_set(LL_SET_FRAME_PATH, csym_)) {
            MNST_ref path(frame_path());
            return build(MPA_OP_FRAME, {path.release()});
        }
        return build(MPA_OP_FRAME, {});
    }
    bool assignable = false;
    MNST_ref lhs;
    {
        // The expectation of ":=" covers only the left side, so that repair inside it stops at the
        // assignment. It ends before the right side is read.
        Want w(this, {MPA_T_ASSIGN});
        lhs.reset(expr_seq(&assignable));
    }
    if (sym_ != MPA_T_ASSIGN) return lhs.release();
    // Reported, but the right side is parsed all the same, so that errors in it are found in the
    // same run.
    if (!assignable) err_mssg(2005);
    read();
    // The right side is a statement again, which makes assignment group to the right: "a := b :=
    // 1" becomes _assign(a, _assign(b, 1)).
    MNST_ref rhs(stmt());
    return build(MPA_OP_ASSIGN, {lhs.release(), rhs.release()});
}

MMMTheader* MPAT_parser::stmt_seq(bool parenthesised) {
    MNST_ref vec;
    // Position marks go only into bodies of procedures read in debug mode, never into a
    // parenthesised sequence, whose value and shape they would change.
    const bool positions = !parenthesised && in_body_ && debug();
    for (;;) {
        if (is_sep(sym_)) {
            read();
            continue;
        }
        if (!at_stmt_start()) break;
        if (positions) {
            if (const uint32_t mark = make_dbx_mark())
                if (MMMTheader* info = ZELV_lang_services.debug_info(mark))
                    MVC_point_push_back(vec.addr(), info);
        }
        MVC_point_push_back(vec.addr(), stmt());
        if (!is_sep(sym_)) break;
    }
    // Marks count as elements. A body with one statement and its mark has n = 2 and becomes a
    // _stmtseq, while the same statement without a mark is returned bare. An empty sequence is the
    // null object in parentheses and nil in a body.
    const size_t n = MVC_size(vec);
    if (n == 0) return MMMcopy(parenthesised ? ZELV_CAT_NULL : ZELV_CAT_NIL);
    if (n == 1) return MMMcopy(*MVC_point_at(vec.addr(), 0));
    return build_vec(MPA_OP_STMTSEQ, vec);
}

MMMTheader* MPAT_parser::frame_path() {
    MNST_ref x;
    if (sym_ == MPA_T_COLCOL) {
        read();
        // "::" alone means the root frame, so a name behind it is optional. "::a::b" gives
        // slot(slot(_rootFrame(), a), b), where the last step comes from slot_path().
        x.reset(build(MPA_OP_ROOTFRAME, {}));
        if (sym_ == MPA_T_STRING || sym_ == MPA_T_DOTDOT) {
            MNST_ref name(slot_name());
            x.reset(build(MPA_OP_SLOT, {x.release(), name.release()}));
        }
    } else if (sym_ == MPA_T_DOTDOT) {
        read();
        x.reset(build(MPA_OP_PARENTFRAME, {}));
    } else if (sym_ == '.') {
        read();
        x.reset(build(MPA_OP_FRAME, {}));
    } else {
        int32_t level;
        x.reset(make_var(&level));
        read();
    }
    bool assignable = true;
    return slot_path(x.release(), &assignable);
}

MMMTheader* MPAT_parser::slot_name() {
    if (sym_ == MPA_T_DOTDOT) {
        read();
        // Behind "::", two dots are a legal slot name. They share one string cell that is created
        // at start-up.
        return MMMcopy(MPAV_str_dotdot);
    }
    expect_name();
    MNST_ref name(make_key());
    read();
    return name.release();
}

MMMTheader* MPAT_parser::slot_path(MMMTheader* x, bool* assignable) {
    MNST_ref left(x);
    // Groups to the left: "x::a::b" becomes slot(slot(x, a), b). The flag is set only when at
    // least one "::" follows; otherwise the caller's value stands.
    while (sym_ == MPA_T_COLCOL) {
        read();
        MNST_ref name(slot_name());
        left.reset(build(MPA_OP_SLOT, {left.release(), name.release()}));
        *assignable = true;
    }
    return left.release();
}

// ---------------------------------------------------------------------------
// Control statements
// ---------------------------------------------------------------------------
MMMTheader* MPAT_parser::rewrite_cond(MMMTheader* c) {
    MNST_ref cond(c);
    MPAT_op to;
    // Conditions use the lazy forms of "and" and "or", so that later operands need not be
    // evaluated once the outcome is known. "a and not (b or c)" becomes _lazy_and(a,
    // _not(_lazy_or(b, c))). The walk ends at the first operator that is none of these three, so
    // an "or" inside a function argument stays as it is.
    if (is_call_of(cond, MPA_OP_AND)) to = MPA_OP_LAZY_AND;
    else if (is_call_of(cond, MPA_OP_OR)) to = MPA_OP_LAZY_OR;
    else if (is_call_of(cond, MPA_OP_NOT)) to = MPA_OP_NOT;
    else return cond.release();
    Rule rule(this);
    const size_t n = cond->getCount();
    MNST_ref out(MTR_new_cat_expr_empty(MPA_op(to), n - 1));
    for (size_t i = 1; i < n; ++i)
        *MMMgetPtrAdr(out, i) = rewrite_cond(MMMcopy(*MMMgetPtrAdr(cond, i)));
    MSG_sig(out);
    return out.release();
}

MMMTheader* MPAT_parser::if_stmt(bool conditional) {
    read();
    // Inside a branch that is itself skipped, no condition may be evaluated. The tokens are still
    // parsed, so that the matching end is found.
    const bool skipping = conditional && skip_depth_ > 0;
    bool decided = false;
    MNST_ref chosen;
    MNST_ref parts;  // conditions and bodies, in turn
    MNST_ref otherwise;
    Want closing(this, {MPA_T_END_IF, MPA_T_END});
    for (;;) {
        MNST_ref c(stmt_before({MPA_T_THEN}));
        bool take = false;
        if (conditional) {
            if (!skipping && !decided) {
                // The condition of the conditional form is decided while parsing. 1 is true and 0
                // is false; any other answer, including the -2 for a failed evaluation, is
                // reported as error 1003 and the branch is not taken.
                const int v =
                    MEV_catch([&]() { return MEV_parser_bool(c); }, [](int32_t) { return -2; });
                if (v == 1) take = true;
                else if (v != 0) err_mssg(1003);
            }
        } else {
            c.reset(rewrite_cond(c.release()));
        }
        expect(MPA_T_THEN);
        MNST_ref body;
        {
            Want w(this, {MPA_T_ELIF, MPA_T_ELSE});
            // A branch that is not taken is parsed one skip level deeper and its tree dropped.
            // Once a branch has been chosen, the conditions and branches after it are skipped as
            // well.
            Skipping s(skip_depth_, conditional && !take);
            body.reset(stmt_seq(false));
        }
        if (conditional) {
            if (take) {
                chosen.reset(body.release());
                decided = true;
            }
        } else {
            MVC_point_push_back(parts.addr(), c.release());
            MVC_point_push_back(parts.addr(), body.release());
        }
        if (sym_ == MPA_T_ELIF) {
            read();
            continue;
        }
        if (sym_ == MPA_T_ELSE) {
            read();
            // The else branch counts only if no earlier condition held and the whole construct is
            // not being skipped.
            const bool take_else = conditional && !decided && !skipping;
            Skipping s(skip_depth_, conditional && !take_else);
            MNST_ref body2(stmt_seq(false));
            if (!conditional) otherwise.reset(body2.release());
            else if (take_else) chosen.reset(body2.release());
        }
        break;
    }
    expect_end(MPA_T_END_IF, MPA_T_END);
    // The conditional form leaves no _if in the tree: its value is the body of the chosen branch,
    // or nil if there is none.
    if (conditional) return chosen ? chosen.release() : MMMcopy(ZELV_CAT_NIL);
    MNST_ref rest(otherwise ? otherwise.release() : MMMcopy(ZELV_CAT_NIL));
    const size_t n = MVC_size(parts) / 2;
    const bool positions = in_body_ && debug();
    // Builds the chain from the last branch to the first. With two conditions, k = 1 gives _if(c1,
    // b1, else), and k = 0 then wraps that as _if(c0, b0, _if(c1, b1, else)). A missing else is
    // nil, so _if has three operands in each case.
    for (size_t k = n; k-- > 0;) {
        rest.reset(
            build(MPA_OP_IF, {MMMcopy(*MVC_point_at(parts.addr(), 2 * k)),
                              MMMcopy(*MVC_point_at(parts.addr(), 2 * k + 1)), rest.release()}));
        // In a debugged body, each nested _if gets a mark of its own in front. The outermost one,
        // k = 0, needs none here, since stmt_seq() marks the statement as a whole.
        if (k > 0 && positions)
            if (MMMTheader* info = ZELV_lang_services.debug_info(make_dbx_info()))
                rest.reset(build(MPA_OP_STMTSEQ, {info, rest.release()}));
    }
    return rest.release();
}

MMMTheader* MPAT_parser::case_stmt() {
    read();
    Want closing(this, {MPA_T_END_CASE, MPA_T_END});
    // A flat list: the value, then a pair of match and body for each "of", then the optional
    // default. Two branches and a default give 1 + 4 + 1 = 6 operands, so an even count tells that
    // a default is present.
    MNST_ref items;
    MVC_point_push_back(items.addr(), stmt_before({MPA_T_OF}));
    for (;;) {
        expect(MPA_T_OF);
        MVC_point_push_back(items.addr(), stmt_before({MPA_T_DO}));
        expect(MPA_T_DO);
        MVC_point_push_back(items.addr(), stmt_seq_before({MPA_T_OF, MPA_T_OTHERWISE}));
        if (sym_ != MPA_T_OF) break;
    }
    if (sym_ == MPA_T_OTHERWISE) {
        read();
        MVC_point_push_back(items.addr(), stmt_seq(false));
    }
    expect_end(MPA_T_END_CASE, MPA_T_END);
    return build_vec(MPA_OP_CASE, items);
}

MMMTheader* MPAT_parser::for_stmt() {
    read();
    Want closing(this, {MPA_T_END_FOR, MPA_T_END});
    if (sym_ != MPA_T_IDENT) {
        // With the variable missing, repair must not run over the "from" or "in" that follows, or
        // the rest of the loop head would be lost too.
        Want w(this, {MPA_T_FROM, MPA_T_IN});
        error(MPA_T_IDENT);
    }
    int32_t level;
    MNST_ref var(make_var(&level));
    read();
    // This form ends here with a tree of three operands. The counting form below has five.
    if (sym_ == MPA_T_IN) {
        read();
        MNST_ref x(stmt_before({MPA_T_DO}));
        expect(MPA_T_DO);
        MNST_ref body(stmt_seq(false));
        expect_end(MPA_T_END_FOR, MPA_T_END);
        return build(MPA_OP_FOR_IN, {var.release(), x.release(), body.release()});
    }
    {
        // "for i to ...": the missing "from" is reported, not the "to".
        Want w(this, {MPA_T_TO, MPA_T_DOWNTO});
        expect(MPA_T_FROM);
    }
    MNST_ref from(stmt_before({MPA_T_TO, MPA_T_DOWNTO}));
    // Taken before read() moves past the keyword, because it selects the operator at the very end.
    const bool down = sym_ == MPA_T_DOWNTO;
    if (sym_ != MPA_T_TO && sym_ != MPA_T_DOWNTO) error(MPA_T_TO);
    read();
    MNST_ref to(stmt_before({MPA_T_STEP, MPA_T_DO}));
    MNST_ref step;
    if (sym_ == MPA_T_STEP) {
        read();
        step.reset(stmt_before({MPA_T_DO}));
    } else {
        // An omitted step is stored as nil, which keeps the loop at five operands: "for i from 1
        // to 9 do" gives _for(i, 1, 9, nil, body).
        step.reset(MMMcopy(ZELV_CAT_NIL));
    }
    expect(MPA_T_DO);
    MNST_ref body(stmt_seq(false));
    expect_end(MPA_T_END_FOR, MPA_T_END);
    return build(down ? MPA_OP_FOR_DOWN : MPA_OP_FOR,
                 {var.release(), from.release(), to.release(), step.release(), body.release()});
}

MMMTheader* MPAT_parser::while_stmt() {
    read();
    Want closing(this, {MPA_T_END_WHILE, MPA_T_END});
    MNST_ref c(stmt_before({MPA_T_DO}));
    c.reset(rewrite_cond(c.release()));
    expect(MPA_T_DO);
    MNST_ref body(stmt_seq(false));
    // The mark goes in front of the body, whereas repeat_stmt() puts it at the end, next to the
    // condition that is tested there.
    if (in_body_ && debug())
        body.reset(ZELV_lang_services.prepend_info(body.release(),
                                                   ZELV_lang_services.debug_info(make_dbx_info())));
    expect_end(MPA_T_END_WHILE, MPA_T_END);
    return build(MPA_OP_WHILE, {c.release(), body.release()});
}

MMMTheader* MPAT_parser::repeat_stmt() {
    read();
    Want closing(this, {MPA_T_END_REPEAT, MPA_T_END});
    // No keyword separates "repeat" from its body, so the body ends at "until", which repair has
    // to respect.
    MNST_ref body(stmt_seq_before({MPA_T_UNTIL}));
    expect(MPA_T_UNTIL);
    MNST_ref c(rewrite_cond(stmt()));
    if (in_body_ && debug())
        body.reset(ZELV_lang_services.append_info(body.release(),
                                                  ZELV_lang_services.debug_info(make_dbx_info())));
    expect_end(MPA_T_END_REPEAT, MPA_T_END);
    return build(MPA_OP_REPEAT, {body.release(), c.release()});
}

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------
MMMTheader* MPAT_parser::arg_seq(int) {
    MNST_ref vec(MVC_new_point());
    Want w(this, {','});
    for (;;) {
        bool a;
        // At least one argument is read. A caller that allows an empty list must test for its
        // closing token first, as bracketed_args() does.
        MVC_point_push_back(vec.addr(), arrow_expr(&a));
        if (sym_ != ',') break;
        read();
    }
    return vec.release();
}

MMMTheader* MPAT_parser::stmt_before(std::initializer_list<int> stops) {
    Want w(this, stops);
    // The expectation lasts until stmt() has returned and is withdrawn before the caller looks at
    // the stop token. expr_before() and stmt_seq_before() work in the same way.
    return stmt();
}

MMMTheader* MPAT_parser::stmt_seq_before(std::initializer_list<int> stops) {
    Want w(this, stops);
    return stmt_seq(false);
}

MMMTheader* MPAT_parser::expr_before(int min, std::initializer_list<int> stops) {
    Want w(this, stops);
    bool dummy;
    return expr(min, &dummy);
}

MMMTheader* MPAT_parser::bracketed_args(int closing) {
    // Expects the opening bracket as the current token. The result is a vector in any case, empty
    // for "()", so callers need no test for null.
    read();
    MNST_ref args;
    if (sym_ != closing) {
        Want w(this, {closing});
        args.reset(arg_seq(closing));
    } else {
        args.reset(MVC_new_point());
    }
    expect(closing);
    return args.release();
}

MMMTheader* MPAT_parser::expr_seq(bool* assignable) {
    bool a = false;
    MNST_ref first;
    {
        Want w(this, {','});
        first.reset(arrow_expr(&a));
    }
    // A single expression passes on its own flag, so "x" stays assignable. With a comma the result
    // is an _exprseq, which is not.
    if (sym_ != ',') {
        *assignable = a;
        return first.release();
    }
    MNST_ref vec(MVC_new_point());
    MVC_point_push_back(vec.addr(), first.release());
    while (sym_ == ',') {
        read();
        Want w(this, {','});
        MVC_point_push_back(vec.addr(), arrow_expr(&a));
    }
    *assignable = false;
    return build_vec(MPA_OP_EXPRSEQ, vec);
}

MMMTheader* MPAT_parser::arrow_expr(bool* assignable) {
    MNST_ref e;
    {
        Want w(this, {MPA_T_ARROW});
        e.reset(expr(0, assignable));
    }
    if (sym_ != MPA_T_ARROW) return e.release();
    *assignable = false;
    // What has been read so far turns out to be the parameter part, so the finished tree is handed
    // over to arrow_def().
    return arrow_def(e.release());
}

MMMTheader* MPAT_parser::negate(MMMTheader* e) {
    MNST_ref x(e);
    // Numbers are negated while parsing, so "-5" becomes the number itself and not a call.
    // Anything else becomes _negate.
    if (!MCA_is_number(x)) return build(MPA_OP_NEGATE, {x.release()});
    // The infinities and the undefined value are recognised first and mapped to their fixed
    // constants, before the arithmetic below can see them.
    if (MCM_equal_intern(x, MCAC_rd_inf)) return MMMcopy(MCAC_rd_ninf);
    if (MCM_equal_intern(x, MCAC_rd_ninf)) return MMMcopy(MCAC_rd_inf);
    if (MCM_equal_intern(x, MCAC_rd_nan)) return MMMcopy(MCAC_rd_nan);
    // Word integers and rationals are negated without the library.
    int64_t v = 0;
    // Widened before the sign changes: the negative of -9223372036854775808 does not fit into 64
    // bits, but it does fit into 128.
    if (MCA_int64_of(x, &v)) return MCA_new_int128(-__int128(v));
    if (MMMTheader* r = MCA_negate_rational(x)) return r;
    // gneg puts its result on the PARI stack, so the mark is set first and lives until the value
    // has been turned into a cell.
    MCAT_stack_mark mark;
    return MCA_init_cat_pari(MCAP::gneg(MCA_cat_to_pari_rd(x)), 1);
}

MMMTheader* MPAT_parser::divide(MMMTheader* a_, MMMTheader* b_) {
    MNST_ref a(a_), b(b_);
    const auto exact = [](MMMTheader* x) {
        return MTR_is_cat(x, DOM_INT) || MTR_is_cat(x, DOM_RAT);
    };
    // A quotient of two exact numbers is calculated at once, so "6/4" leaves a number in the tree.
    // Floating point operands are not exact in this sense and are left for evaluation.
    if (exact(a) && exact(b)) {
        int32_t code = 0;
        MMMTheader* q =
            MEV_catch([&]() -> MMMTheader* { return MCA_calc_gen(a, b, nullptr, MCA_OP_DIV); },
                      [&](int32_t c) -> MMMTheader* {
                          code = c;
                          return nullptr;
                      });
        if (q) return q;
        // A failing division, such as one by zero, must not break off the parse. The code is
        // recorded, FAIL takes the place of the quotient, and the parse goes on.
        set_err(code);
        return MMMcopy(ZELV_CAT_FAILED);
    }
    // "1/x" has a form of its own, _invert(x). Only an integer 1 qualifies, so "1.0/x" becomes
    // _divide.
    if (MTR_is_cat(a, DOM_INT) && MCA_int_value(a) == 1) return build(MPA_OP_INVERT, {b.release()});
    return build(MPA_OP_DIVIDE, {a.release(), b.release()});
}

MMMTheader* MPAT_parser::call_or_alias(MMMTheader* f, MMMTheader* args) {
    MNST_ref left(f);
    if (MTR_is_cat(left, DOM_IDENT) && MPA_is_call_alias(left)) {
        // An empty argument list is passed as null, which MPA_call_alias counts as zero arguments.
        // If no alias fits that number, an ordinary call is built below.
        MNST_ref list(args && MVC_size(args) ? MPA_vector2list(args) : nullptr);
        if (MMMTheader* r = MPA_call_alias(left, list)) return r;
    }
    return build_vec(left, args);
}

MMMTheader* MPAT_parser::seqgen(MMMTheader* a_) {
    MNST_ref a(a_);
    read();  // past "$"
    if (sym_ == MPA_T_IDENT) {
        // "a $ i = 1..3" and "a $ n" both may start with an identifier, and only the token after
        // it tells them apart. It is looked at without being read, so the second form can still
        // parse the identifier as part of its expression.
        const int la = look_ahead();
        if (la == '=' || la == MPA_T_IN) {
            int32_t level;
            MNST_ref var(make_var(&level));
            // Two tokens are passed here: the identifier, then the "=" or "in" that look_ahead()
            // has already seen.
            read();
            read();
            bool dummy;
            if (la == MPA_T_IN) {
                MNST_ref x(expr(301, &dummy));
                return build(MPA_OP_SEQIN, {a.release(), var.release(), x.release()});
            }
            // 301 is one above the 300 used for a prefix "$", so weaker operators end the range.
            // "step" is expected here so that repair keeps it for the test below.
            MNST_ref range(expr_before(301, {MPA_T_STEP}));
            if (sym_ == MPA_T_STEP) {
                read();
                MNST_ref step(expr(301, &dummy));
                // The number of operands tells the two step forms apart: four with a loop
                // variable, three without.
                return build(MPA_OP_SEQSTEP,
                             {a.release(), var.release(), range.release(), step.release()});
            }
            return build(MPA_OP_SEQGEN, {a.release(), var.release(), range.release()});
        }
    }
    bool dummy;
    MNST_ref n(expr_before(301, {MPA_T_STEP}));
    if (sym_ == MPA_T_STEP) {
        read();
        MNST_ref step(expr(301, &dummy));
        return build(MPA_OP_SEQSTEP, {a.release(), n.release(), step.release()});
    }
    return build(MPA_OP_SEQGEN, {a.release(), n.release()});
}

MMMTheader* MPAT_parser::expr(int min, bool* assignable) {
    Rule rule(this);
    *assignable = false;
    MNST_ref left;
    // Runs again only after tokens were skipped. Otherwise it ends with the first operand, or
    // prefix operation, in left.
    for (;;) {
        const int sym = sym_;
        if (sym == MPA_T_NOT || sym == MPA_T_USER_PREFIX || sym == '$' || sym == '+' ||
            sym == '-') {
            const int32_t prio = sym == MPA_T_USER_PREFIX         ? cur_.value
                                 : sym == MPA_T_NOT || sym == '$' ? 300
                                                                  : 1000;
            // The operand must bind tighter than both the prefix operator and the surrounding
            // expression. "not" with min 0 reads its operand from 301 up; with min 500 it reads
            // from 501.
            const int m = prio > min ? prio : min;
            // The operator is taken from the current token, so this has to happen before read().
            MNST_ref op(sym == MPA_T_USER_PREFIX ? make_op() : nullptr);
            read();
            bool dummy;
            MNST_ref e(expr_before(m + 1, {MPA_T_STEP}));
            if (sym == MPA_T_NOT) {
                left.reset(build(MPA_OP_NOT, {e.release()}));
            } else if (sym == MPA_T_USER_PREFIX) {
                left.reset(build(op, {e.release()}));
            } else if (sym == '$') {
                if (sym_ == MPA_T_STEP) {
                    read();
                    MNST_ref s(expr(m + 1, &dummy));
                    left.reset(build(MPA_OP_SEQSTEP, {e.release(), s.release()}));
                } else {
                    left.reset(build(MPA_OP_SEQGEN, {e.release()}));
                }
            } else if (sym == '+') {
                // A prefix "+" leaves no trace in the tree.
                left.reset(e.release());
            } else {
                left.reset(negate(e.release()));
            }
            break;
        }
        if (starts_operand()) {
            left.reset(operand(assignable));
            break;
        }
        bool dropped;
        {
            Want w(this, {}, LL_SET_STMT_START);
            dropped = skip();
        }
        // After a skip the new token may be a prefix operator, hence the fresh start. If nothing
        // could be dropped, operand() is called anyway; its default case reports the missing
        // expression and returns FAIL.
        if (dropped) continue;
        left.reset(operand(assignable));
        break;
    }
    for (;;) {
        const int sym = sym_;
        // The priority comes with the token. An operator below min is left unread for the caller,
        // whose own loop then picks it up; this is how weaker operators end up further out in the
        // tree.
        const int32_t p = cur_.value;
        const MPATopinfo info = op_info(sym, cur_.cell);
        if (info.cls == MPATclass::None || p < min) break;
        bool dummy;
        switch (info.cls) {
        case MPATclass::Call:
        case MPATclass::Index: {
            const int closing = info.cls == MPATclass::Call ? ')' : ']';
            MNST_ref args(bracketed_args(closing));
            if (info.cls == MPATclass::Call) {
                left.reset(call_or_alias(left.release(), args));
            } else {
                MNST_ref all(MVC_new_point());
                MVC_point_push_back(all.addr(), left.release());
                for (size_t i = 0; i < MVC_size(args); ++i)
                    MVC_point_push_back(all.addr(), MMMcopy(*MVC_point_at(args.addr(), i)));
                left.reset(build_vec(MPA_OP_INDEX, all));
            }
            // Goes round the switch's end, where the flag is cleared. "f(x)" and "t[i]" are thus
            // assignable exactly when what stands before the bracket was.
            continue;  // keeps the assignable flag
        }
        case MPATclass::Postfix: {
            MNST_ref op(MMMcopy(info.op));
            read();
            left.reset(build(op, {left.release()}));
            break;
        }
        case MPATclass::Seq:
            left.reset(seqgen(left.release()));
            break;
        case MPATclass::Divide: {
            read();
            // Reading the right side from p + 1 makes operators of equal priority group to the
            // left: in "a/b/c" the inner call stops at the second "/", so the result is (a/b)/c.
            MNST_ref b(expr(p + 1, &dummy));
            left.reset(divide(left.release(), b.release()));
            break;
        }
        case MPATclass::Nary: {
            MNST_ref op(MMMcopy(info.op));
            MNST_ref items(MVC_new_point());
            MVC_point_push_back(items.addr(), left.release());
            do {
                read();
                MVC_point_push_back(items.addr(), expr(p + 1, &dummy));
            } while (sym_ == sym && (sym != MPA_T_USER_NARY || cur_.cell == info.op));
            left.reset(build_vec(op, items));
            break;
        }
        case MPATclass::Infix:
        case MPATclass::Swapped: {
            MNST_ref op(MMMcopy(info.op));
            read();
            MNST_ref b(expr(p + 1, &dummy));
            // The operands are parsed in the order written and exchanged only in the tree, so "a
            // >= b" becomes _leequal(b, a).
            if (info.cls == MPATclass::Swapped)
                left.reset(build(op, {b.release(), left.release()}));
            else left.reset(build(op, {left.release(), b.release()}));
            break;
        }
        case MPATclass::None:
            break;
        }
        *assignable = false;
    }
    return left.release();
}

MMMTheader* MPAT_parser::builder(size_t slot, MMMTheader* args, bool list) {
    MMMTheader* cb = MPAV_CALLBACKS ? *MMMgetPtrAdr(MPAV_CALLBACKS, slot) : nullptr;
    // A client's callback replaces the built-in constructor: it is called with the elements as
    // arguments and its value is used as the list or set. args stays with the caller on each path.
    if (cb && !MTR_is_cat(cb, DOM_NIL)) {
        MNST_ref call(build_vec(cb, args));
        return MEV_execute(call);
    }
    if (list) return MPA_vector2list(args);
    MMMTheader* set = MSE_new_set();
    for (size_t i = 0; i < MVC_size(args); ++i)
        set = MSE_insert(set, MMMcopy(*MVC_point_at(&args, i)));
    return set;
}

MMMTheader* MPAT_parser::operand(bool* assignable) {
    Rule rule(this);
    *assignable = false;
    switch (sym_) {
    case MPA_T_IDENT: {
        int32_t level;
        MNST_ref v(make_var(&level));
        read();
        *assignable = true;
        return slot_path(v.release(), assignable);
    }
    case '(': {
        read();
        MNST_ref s;
        if (sym_ == ')') {
            s.reset(MMMcopy(ZELV_CAT_NULL));
        } else {
            Want w(this, {')'});
            // Parentheses may hold whole statements separated by ";" or ":". With just one, its
            // tree is returned unwrapped, so "(x)" is the same as "x".
            s.reset(stmt_seq(true));
        }
        expect(')');
        *assignable = true;
        return slot_path(s.release(), assignable);
    }
    case MPA_T_INT:
    case MPA_T_FLOAT:
    case MPA_T_FLOAT_DOT: {
        MNST_ref n(make_number(false));
        read();
        return n.release();
    }
    case '.': {
        read();
        // A leading dot has two meanings: ".::x" is a slot of the current frame, while ".5" is a
        // number without digits before the point. make_number(true) stands for the second.
        if (sym_ == MPA_T_COLCOL) {
            read();
            MNST_ref name(slot_name());
            MNST_ref x(build(MPA_OP_SLOT, {build(MPA_OP_FRAME, {}), name.release()}));
            *assignable = true;
            return slot_path(x.release(), assignable);
        }
        if (sym_ != MPA_T_INT && sym_ != MPA_T_FLOAT_DOT) error(MPA_T_INT);
        MNST_ref n(make_number(true));
        read();
        // A number has no slots, so the "::" is reported and passed over to let the parse go on
        // behind it.
        if (sym_ == MPA_T_COLCOL) {
            err_mssg(2003, "::");
            read();
        }
        return n.release();
    }
    case MPA_T_DOTDOT: {
        read();
        if (sym_ != MPA_T_COLCOL) error(MPA_T_COLCOL);
        read();
        MNST_ref name(slot_name());
        MNST_ref x(build(MPA_OP_SLOT, {build(MPA_OP_PARENTFRAME, {}), name.release()}));
        *assignable = true;
        return slot_path(x.release(), assignable);
    }
    case MPA_T_COLCOL: {
        read();
        MNST_ref name(slot_name());
        MNST_ref x(build(MPA_OP_SLOT, {build(MPA_OP_ROOTFRAME, {}), name.release()}));
        *assignable = true;
        return slot_path(x.release(), assignable);
    }
    case MPA_T_STRING: {
        MNST_ref s(make_string());
        read();
        return s.release();
    }
    case MPA_T_NIL:
    case MPA_T_FAIL:
    case MPA_T_TRUE:
    case MPA_T_FALSE:
    case MPA_T_UNKNOWN:
    case MPA_T_I:
    case MPA_T_RD_INF:
    case MPA_T_RD_NINF:
    case MPA_T_RD_NAN: {
        MMMTheader* c = nullptr;
        switch (sym_) {
        case MPA_T_NIL:
            c = ZELV_CAT_NIL;
            break;
        case MPA_T_FAIL:
            c = ZELV_CAT_FAILED;
            break;
        case MPA_T_TRUE:
            c = ZELV_CAT_BOOL_TRUE;
            break;
        case MPA_T_FALSE:
            c = ZELV_CAT_BOOL_FALSE;
            break;
        case MPA_T_UNKNOWN:
            c = ZELV_CAT_BOOL_UNKNOWN;
            break;
        case MPA_T_I:
            c = MCAC_ci;
            break;
        case MPA_T_RD_INF:
            c = MCAC_rd_inf;
            break;
        case MPA_T_RD_NINF:
            c = MCAC_rd_ninf;
            break;
        default:
            c = MCAC_rd_nan;
            break;
        }
        // The constant is chosen before this read(), because the switch looks at the current
        // token. All these are shared cells, hence the copy.
        read();
        return MMMcopy(c);
    }
    case '[':
    case '{': {
        const bool list = sym_ == '[';
        const int closing = list ? ']' : '}';
        MNST_ref args(bracketed_args(closing));
        *assignable = list;
        return builder(list ? MPA_CB_LIST : MPA_CB_SET, args, list);
    }
    case '%': {
        read();
        // A bare "%" means the latest result, so it becomes last(1); "%3" becomes last(3).
        MNST_ref n;
        if (sym_ == MPA_T_INT) {
            n.reset(make_number(false));
            read();
        } else {
            n.reset(MCA_new_int(1));
        }
        return build(MPA_OP_LAST, {n.release()});
    }
    case MPA_T_NEXT:
    case MPA_T_BREAK:
    case MPA_T_QUIT: {
        // Treated as operands and not only as statements, so they can also stand inside a larger
        // expression. Each becomes a call without arguments.
        const MPAT_op op = sym_ == MPA_T_NEXT    ? MPA_OP_NEXT
                           : sym_ == MPA_T_BREAK ? MPA_OP_BREAK
                                                 : MPA_OP_QUIT;
        read();
        return build(op, {});
    }
    case MPA_T_IF:
        return if_stmt(false);
    case MPA_T_PERCENT_IF:
        return if_stmt(true);
    case MPA_T_CASE:
        return case_stmt();
    case MPA_T_FOR:
        return for_stmt();
    case MPA_T_WHILE:
        return while_stmt();
    case MPA_T_REPEAT:
        return repeat_stmt();
    case MPA_T_PROC:
        return proc_def();
    case MPA_T_DOMAIN:
        return domain_def(0);
    case MPA_T_CATEGORY:
        return domain_def(1);
    case MPA_T_AXIOM:
        return domain_def(2);
    case MPA_T_EXPR:
        // The token for a missing expression, known only from error repair. It gives FAIL without
        // a second message.
        read();
        return MMMcopy(ZELV_CAT_FAILED);
    default:
        message(MPA_T_EXPR);
        read();
        return MMMcopy(ZELV_CAT_FAILED);
    }
}
