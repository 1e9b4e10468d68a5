// Seeded random chains of identifiers whose values refer to one another
// (a to d, each only to those after it), reassigned in the root frame and
// in a child frame and read at top level and inside procedures: every read
// must give the full substitution of the values visible from the current
// frame, however often the chain was read and changed before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

constexpr int kVars = 4;
const char* const kNames[kVars] = {"a", "b", "c", "d"};

// A value: k, x + k, x + y or x * y for identifiers x, y after its own.
struct Value {
    int form = 0;
    int k = 0;
    int x = 0;
    int y = 0;
};

struct Model {
    bool own[2][kVars] = {};
    Value v[2][kVars];

    const Value& visible(int frame, int i) const { return own[frame][i] ? v[frame][i] : v[0][i]; }
    long long eval(int frame, int i) const {
        const Value& w = visible(frame, i);
        switch (w.form) {
        case 0:
            return w.k;
        case 1:
            return eval(frame, w.x) + w.k;
        case 2:
            return eval(frame, w.x) + eval(frame, w.y);
        default:
            return eval(frame, w.x) * eval(frame, w.y);
        }
    }
};

std::string text(const Value& w) {
    const std::string k = std::to_string(w.k);
    switch (w.form) {
    case 0:
        return k;
    case 1:
        return std::string(kNames[w.x]) + " + " + k;
    case 2:
        return std::string(kNames[w.x]) + " + " + kNames[w.y];
    default:
        return std::string(kNames[w.x]) + "*" + kNames[w.y];
    }
}

TEST(LangSubstProps, ChainsFollowEveryChange) {
    std::vector<kxlang::Case> cases = {
        {"_frame(A): _frame(_rootFrame()): a := 1: b := 2: c := 3: d := 4:", ""},
        {"rd := proc() begin [level(a, 100), level(b, 100), level(c, 100), level(d, 100)] "
         "end_proc:",
         ""},
    };
    Model m;
    for (int i = 0; i < kVars; ++i) m.v[0][i].k = i + 1;
    int cur = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 60; ++step) {
            const int r = pick(10);
            if (r == 0) {
                cur = 1 - cur;
                cases.push_back({cur ? "_frame(A):" : "_frame(_rootFrame()):", ""});
            } else if (r <= 4) {
                const int i = pick(kVars);
                Value w;
                w.k = pick(7) - 3;
                w.form = i == kVars - 1 ? 0 : pick(4);
                if (w.form) {
                    w.x = i + 1 + pick(kVars - 1 - i);
                    w.y = i + 1 + pick(kVars - 1 - i);
                }
                // From the root, a child's value is written through its slot.
                const bool slot = cur == 0 && pick(3) == 0;
                const int frame = slot ? 1 : cur;
                m.v[frame][i] = w;
                m.own[frame][i] = true;
                cases.push_back({std::string(slot ? "A::" : "") + kNames[i] + " := hold(" +
                                     text(w) + "):",
                                 ""});
            } else if (r == 5) {
                // An increment stores the evaluated value; a loop leaves its
                // variable one past the end.
                const int i = pick(kVars);
                Value w;
                const long long now = m.eval(cur, i);
                if (pick(2) && now > -1000000 && now < 1000000) {
                    w.k = static_cast<int>(now + 1);
                    cases.push_back({std::string(kNames[i]) + " := " + kNames[i] + " + 1:", ""});
                } else {
                    w.k = 4;
                    cases.push_back(
                        {std::string("for ") + kNames[i] + " from 1 to 3 do end_for:", ""});
                }
                m.v[cur][i] = w;
                m.own[cur][i] = true;
            } else if (r <= 7) {
                const int i = pick(kVars);
                cases.push_back({std::string(kNames[i]) + ";",
                                 std::to_string(m.eval(cur, i))});
            } else {
                // All four, at top level or fully substituted in a procedure.
                std::string out = "[";
                for (int i = 0; i < kVars; ++i)
                    out += (i ? ", " : "") + std::to_string(m.eval(cur, i));
                cases.push_back({r == 8 ? "rd();" : "[a, b, c, d];", out + "]"});
            }
        }
    }
    kxlang::expectAll(cases);
}

}  // namespace
