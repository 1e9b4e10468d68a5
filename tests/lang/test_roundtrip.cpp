// Seeded random round trips through the printed form: held expression trees
// of every operator and evaluated values print as text that reads back as
// the same value, with brackets wherever the grammar needs them.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// For a value e, with s its text and t the expression read from s: "OK"
// when t evaluates to the value of e and the text of t, read again, gives
// an expression whose text reads back as that expression; "SKIP" when
// evaluating fails; else what went wrong. (The text of a held tree may read
// back in another form of the same value: a held sum prints sorted and with
// its negative terms subtracted, a number last in a product prints first.)
const std::vector<std::string> kCheck = {
    "reread := t -> text2expr(expr2text(t)):",
    "at := d -> abs(float(subs(d, [x = 37/100, y = 59/100, `a b` = 71/100]))):",
    "same := proc(u, v) local r; begin "
    "if traperror((r := bool(at(u - v) < 10^(-6)))) <> 0 then FALSE else r end_if end_proc:",
    "bad := proc(s, t2) begin \"REREAD \".s.\" -> \".expr2text(t2).\" -> \".expr2text(reread(t2)) "
    "end_proc:",
    "rt := proc(e) local s, t, t2, u, v; begin s := expr2text(e); t := text2expr(s); "
    "t2 := reread(t); if not bool(reread(t2) = t2) then return(bad(s, t2)) end_if; "
    "if traperror((u := eval(t); v := eval(e))) <> 0 then return(\"SKIP\") end_if; "
    "if bool([u] = [v]) then \"OK\" elif same(u, v) then \"OK\" "
    "else \"VALUE \".s.\" -> \".expr2text(u) end_if end_proc:",
    "rv := proc(e) local v; begin "
    "if traperror((v := eval(e))) <> 0 then \"SKIP\" else rt(v) end_if end_proc:",
};

// Random trees written in call form, so that the tree is the one meant
// whatever the grammar makes of operator text.
class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : gen_(seed) {}

    std::string leaf() {
        static const std::vector<std::string> leaves = {
            "x", "y", "z", "`a b`", "`if`", "`x'`", "`I`", "1", "2", "7",
            "123456789012345678901234567890", "-3", "1/2", "-2/3", "2.5", "0.125", "I",
            "\"s\\n\\\"q\\\\\"", "TRUE", "FAIL"};
        return leaves[pick(leaves.size())];
    }

    std::string tree(int depth) {
        if (depth == 0 || pick(5) == 0) return leaf();
        struct Op {
            const char* name;
            int min, max;
        };
        static const std::vector<Op> ops = {
            {"_plus", 2, 3},     {"_mult", 2, 3},      {"_power", 2, 2},    {"_negate", 1, 1},
            {"_subtract", 2, 2}, {"_divide", 2, 2},    {"_invert", 1, 1},   {"_equal", 2, 2},
            {"_unequal", 2, 2},  {"_less", 2, 2},      {"_leequal", 2, 2},  {"_and", 2, 2},
            {"_or", 2, 2},       {"_not", 1, 1},       {"_range", 2, 2},    {"_union", 2, 2},
            {"_minus", 2, 2},    {"_intersect", 2, 2}, {"_mod", 2, 2},      {"_div", 2, 2},
            {"_fconcat", 2, 2},  {"_concat", 2, 3},    {"fact", 1, 1},      {"D", 1, 1},
            {"_index", 2, 3},    {"f", 0, 2},          {"_in", 2, 2},       {"_implies", 2, 2},
            {"_equiv", 2, 2},    {"_xor", 2, 2},       {"_seqgen", 1, 2},   {"list", 0, 3},
            {"set", 1, 2},       {"_power", 2, 2},     {"_mult", 2, 2},     {"_plus", 2, 2},
            {"slot", 1, 1},      {"call", 0, 2},
        };
        const Op& op = ops[pick(ops.size())];
        const int n = op.min + int(pick(size_t(op.max - op.min + 1)));
        std::vector<std::string> args;
        for (int i = 0; i < n; ++i) args.push_back(tree(depth - 1));
        const std::string name = op.name;
        if (name == "_seqgen" && n == 2 && pick(2)) {
            // a $ i = r
            return "_seqgen(" + args[0] + ", i, _range(" + args[1] + ", " + tree(0) + "))";
        }
        if (name == "slot") {
            static const std::vector<std::string> names = {"a", "b c", "if", ".."};
            return "slot(" + args[0] + ", \"" + names[pick(names.size())] + "\")";
        }
        if (name == "call") {
            // the operator itself any tree
            std::string text = "(" + tree(depth - 1) + ")(";
            for (int i = 0; i < n; ++i) text += (i ? ", " : "") + args[size_t(i)];
            return text + ")";
        }
        std::string text = name == "list" ? "[" : name == "set" ? "{" : name + "(";
        for (int i = 0; i < n; ++i) text += (i ? ", " : "") + args[size_t(i)];
        return text + (name == "list" ? "]" : name == "set" ? "}" : ")");
    }

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(gen_); }

private:
    std::mt19937 gen_;
};

// Checks every tree held (check "rt") or evaluated (check "rv").
void checkAll(const std::vector<std::string>& trees, const char* check, size_t min_checked) {
    std::vector<std::string> statements = kCheck;
    for (const std::string& t : trees) statements.push_back(std::string(check) + "(hold(" + t + "));");
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    size_t checked = 0;
    for (size_t i = 0; i < trees.size(); ++i) {
        const std::string& got = out[i + kCheck.size()];
        if (got == "\"SKIP\"") continue;
        ++checked;
        EXPECT_EQ(got, "\"OK\"") << "tree: " << trees[i];
    }
    EXPECT_GE(checked, min_checked) << "of " << trees.size();
}

TEST(LangRoundTrip, RandomHeldTrees) {
    TreeMaker maker(20261215);
    std::vector<std::string> trees;
    for (int i = 0; i < 1500; ++i) trees.push_back(maker.tree(4));
    checkAll(trees, "rt", 400);
}

// Evaluated arithmetic: sums, products, powers and calls in their normal
// forms, with negative, rational, complex and huge coefficients. Reading a
// value's text back may give another normal form of the same value (a
// number times a sum is distributed then), so values are compared through
// their difference.
TEST(LangRoundTrip, RandomEvaluatedArithmetic) {
    std::mt19937 gen(1215);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(gen); };
    static const std::vector<std::string> leaves = {
        "x", "y", "`a b`", "-1", "2", "-3", "1/2", "-2/3", "I", "2*I", "1 - I", "10^30",
        "2^(1/2)", "sin(x)", "exp(y)"};
    static const std::vector<std::string> ops = {"+", "-", "*", "/", "^"};
    std::function<std::string(int)> tree = [&](int depth) -> std::string {
        if (depth == 0 || pick(4) == 0) return leaves[pick(leaves.size())];
        const std::string op = ops[pick(ops.size())];
        if (op == "^") {
            static const std::vector<std::string> exps = {"2", "-1", "-2", "1/2", "-1/3", "y", "-y"};
            return "(" + tree(depth - 1) + ")^(" + exps[pick(exps.size())] + ")";
        }
        if (pick(6) == 0) return "-(" + tree(depth - 1) + ")";
        return "(" + tree(depth - 1) + ")" + op + "(" + tree(depth - 1) + ")";
    };
    std::vector<std::string> trees;
    for (int i = 0; i < 800; ++i) trees.push_back(tree(5));
    checkAll(trees, "rv", 600);
}

}  // namespace
