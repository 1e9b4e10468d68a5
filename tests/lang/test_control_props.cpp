// Seeded random programs of nested loops (for, for in, while, repeat),
// case with fall-through, next, break and return, at top level and inside
// procedures with local variables, against a small model of the statement
// control status. Each program appends labels to a list; a program whose
// list differs is reported with its text.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// A new enumerator needs a case in both text(const Stmt&) and Model::run(const Stmt&), and
// Gen::stmt must draw it, or the session and the model stop describing the same program.
enum class Kind { Append, Next, Break, Return, For, ForIn, While, Repeat, Case };
enum class Status { None, Next, Break, Return };

// One node of a generated program. For a Case, arms[i] belongs to keys[i], and when otherwise is
// set arms holds one extra entry at the end.
struct Stmt {
    Kind kind = Kind::Append;
    int label = 0;    // Append: the label; Next/Break/Return: the value tested
    int depth = 0;    // loops: their variable's depth; Case, Next...: variable tested
    int count = 0;    // loops: iterations
    std::vector<int> keys;                           // Case
    std::vector<std::vector<std::unique_ptr<Stmt>>> arms;  // Case (+ otherwise), loops: arms[0]
    bool otherwise = false;
};
using Seq = std::vector<std::unique_ptr<Stmt>>;

// Equal seeds give equal programs, so a failing program can be rebuilt from its seed. The loops
// argument counts the enclosing loops and limits both the nesting and the variables a statement
// may test.
class Gen {
public:
    Gen(unsigned seed, bool inProc) : rng_(seed), inProc_(inProc) {}

    Seq seq(int loops, int size) {
        Seq s;
        const int n = 1 + pick(size);
        for (int i = 0; i < n; ++i) s.push_back(stmt(loops));
        return s;
    }

private:
    // n must be positive. The modulo is taken directly on the engine's output, which the C++
    // standard fixes for a given seed, unlike the results of its distributions.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    std::unique_ptr<Stmt> stmt(int loops) {
        auto s = std::make_unique<Stmt>();
        const int r = pick(10);
        // Loops nest at most three deep, so depths run from 1 to 3 and fit Model::vars. With three
        // loops around it, a draw below 3 falls through to Append.
        if (loops < 3 && r < 3) {
            static const Kind kinds[] = {Kind::For, Kind::ForIn, Kind::While, Kind::Repeat};
            s->kind = kinds[pick(4)];
            s->depth = loops + 1;
            // Zero is a wanted count: for, for in and while then skip their body, while repeat
            // still runs it once.
            s->count = pick(4);
            s->arms.push_back(seq(loops + 1, 3));
        } else if (loops > 0 && r == 3) {
            s->kind = Kind::Case;
            // Just the variables of enclosing loops are tested, so the tested variable has always
            // been assigned. The same holds for the jumps below.
            s->depth = 1 + pick(loops);
            const int arms = 1 + pick(3);
            for (int i = 0; i < arms; ++i) {
                // Keys may repeat, and 0 matches nothing, because an enclosing loop's variable is
                // at least 1 while its body runs.
                s->keys.push_back(pick(4));
                s->arms.push_back(seq(loops, 2));
            }
            s->otherwise = pick(2) == 0;
            if (s->otherwise) s->arms.push_back(seq(loops, 2));
        } else if (loops > 0 && r >= 4 && r <= 6) {
            // Outside a procedure there is no return, so its slot becomes a second chance for
            // next.
            const Kind jumps[] = {Kind::Next, Kind::Break, inProc_ ? Kind::Return : Kind::Next};
            s->kind = jumps[pick(3)];
            s->depth = 1 + pick(loops);
            s->label = 1 + pick(3);
        } else {
            s->kind = Kind::Append;
            // Labels are unique within a program, so a differing list shows which Append was
            // skipped or run too often.
            s->label = ++labels_;
        }
        return s;
    }

    std::mt19937 rng_;
    bool inProc_;
    int labels_ = 0;
};

std::string var(int depth) { return "v" + std::to_string(depth); }

// Declared early because the two overloads call each other: a sequence prints its statements, and
// a loop or case prints its arms.
std::string text(const Seq& s);

std::string text(const Stmt& s) {
    const std::string v = var(s.depth);
    switch (s.kind) {
    case Kind::Append:
        return "L := L.[" + std::to_string(s.label) + "]";
    case Kind::Next:
    case Kind::Break:
    case Kind::Return: {
        const char* what = s.kind == Kind::Next ? "next" : s.kind == Kind::Break ? "break"
                                                                                  : "return(L)";
        return "if " + v + " = " + std::to_string(s.label) + " then " + what + " end_if";
    }
    case Kind::For:
        return "for " + v + " from 1 to " + std::to_string(s.count) + " do " + text(s.arms[0]) +
               " end_for";
    case Kind::ForIn: {
        std::string list = "[";
        for (int i = 1; i <= s.count; ++i) list += (i > 1 ? ", " : "") + std::to_string(i);
        return "for " + v + " in " + list + "] do " + text(s.arms[0]) + " end_for";
    }
    case Kind::While:
        // The increment comes before the body, so a next inside the body cannot skip it and loop
        // forever.
        return v + " := 0: while " + v + " < " + std::to_string(s.count) + " do " + v + " := " +
               v + " + 1; " + text(s.arms[0]) + " end_while";
    case Kind::Repeat:
        return v + " := 0: repeat " + v + " := " + v + " + 1; " + text(s.arms[0]) + " until " +
               v + " >= " + std::to_string(s.count) + " end_repeat";
    case Kind::Case: {
        std::string t = "case " + v;
        for (size_t i = 0; i < s.keys.size(); ++i)
            t += " of " + std::to_string(s.keys[i]) + " do " + text(s.arms[i]);
        if (s.otherwise) t += " otherwise " + text(s.arms.back());
        return t + " end_case";
    }
    }
    return "";
}

std::string text(const Seq& s) {
    std::string t;
    for (size_t i = 0; i < s.size(); ++i) t += (i ? "; " : "") + text(*s[i]);
    return t;
}

// The model: what the statements append, with the control status.
struct Model {
    std::vector<int> out;
    int vars[4] = {0, 0, 0, 0};
    Status status = Status::None;

    void run(const Seq& s) {
        for (const auto& x : s) {
            run(*x);
            if (status != Status::None) return;
        }
    }

    // One pass of a loop body; false when the loop ends here.
    bool body(const Stmt& s) {
        // Next is used up here and the loop goes on. Break is used up too but ends the loop.
        // Return stays set, so the result is false here and in every loop further out.
        run(s.arms[0]);
        if (status == Status::Next) status = Status::None;
        if (status == Status::Break) {
            status = Status::None;
            return false;
        }
        return status == Status::None;
    }

    void run(const Stmt& s) {
        int& v = vars[s.depth];
        switch (s.kind) {
        case Kind::Append:
            out.push_back(s.label);
            return;
        case Kind::Next:
        case Kind::Break:
        case Kind::Return:
            if (v == s.label)
                status = s.kind == Kind::Next    ? Status::Next
                         : s.kind == Kind::Break ? Status::Break
                                                 : Status::Return;
            return;
        case Kind::For:
        case Kind::ForIn:
        case Kind::While:
            // Restarting the variable on entry matters for inner loops, which are entered once per
            // pass of the outer one.
            v = s.kind == Kind::While ? 0 : 1;
            if (s.kind == Kind::While) {
                while (v < s.count) {
                    ++v;
                    if (!body(s)) return;
                }
                return;
            }
            for (; v <= s.count; ++v)
                if (!body(s)) return;
            // The for loop leaves its variable one past the end; for in
            // keeps the last element.
            if (s.kind == Kind::ForIn && s.count > 0) v = s.count;
            return;
        case Kind::Repeat:
            v = 0;
            for (;;) {
                ++v;
                if (!body(s)) return;
                // The test follows the body, even after a next. With count 0 the body runs once,
                // since v is already 1.
                if (v >= s.count) return;
            }
        case Kind::Case: {
            bool matched = false;
            for (size_t i = 0; i < s.keys.size() && status == Status::None; ++i) {
                // Once a key has matched, later keys are not compared and their arms run as well.
                // With keys 2, 1, 3 and v = 1, the second and third arms run.
                if (!matched) matched = s.keys[i] == v;
                if (matched) run(s.arms[i]);
            }
            // Falling off the last matched arm also reaches otherwise; a pending break, next or
            // return skips it.
            if (s.otherwise && status == Status::None) run(s.arms.back());
            // A break ends just the case, so the loop around it continues. Next and return stay
            // set for the enclosing statements.
            if (status == Status::Break) status = Status::None;
            return;
        }
        }
    }
};

// The spacing must equal the session's own printing of a list, since the two texts are compared.
// An empty list gives [].
std::string list_text(const std::vector<int>& xs) {
    std::string t = "[";
    for (size_t i = 0; i < xs.size(); ++i) t += (i ? ", " : "") + std::to_string(xs[i]);
    return t + "]";
}

TEST(LangControlProps, NestedLoopsAgainstAModel) {
    std::vector<kxlang::Case> cases;
    // Odd seeds run at top level and even seeds in a procedure, 60 programs each.
    for (unsigned seed = 1; seed <= 120; ++seed) {
        const bool inProc = seed % 2 == 0;
        Gen gen(seed, inProc);
        Seq program = gen.seq(0, 3);
        Model model;
        model.run(program);
        std::string line;
        if (inProc) {
            // The closing L returns the list when no return(L) fired, so both ways out yield what
            // the model collected.
            line = "P := proc() local L, v1, v2, v3; begin L := []; " + text(program) +
                   "; L end_proc: P();";
        } else {
            // At top level each statement ends with a colon: nothing prints.
            line = "delete L, v1, v2, v3: L := []: ";
            for (const auto& x : program) line += text(*x) + ": ";
            line += "L;";
        }
        cases.push_back({line, list_text(model.out)});
    }
    kxlang::expectAll(cases);
}

}  // namespace
