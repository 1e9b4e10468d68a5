// Seeded random walks through three nested frames (the root, A below it
// and B below A) that assign, delete and read an ordinary identifier and
// DIGITS, directly, through frame slots and inside procedures, against a
// model in which every frame keeps its own value or inherits its parent's.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

constexpr int kNone = -1;     // no record in the frame: its parent's value shows
constexpr int kDeleted = -2;  // a record without a value: nothing shows

struct Model {
    int cur = 0;                      // 0 root, 1 A, 2 B
    int x[3] = {kNone, kNone, kNone};
    int digits[3] = {10, kNone, kNone};

    static int visible(const int* v, int frame) {
        for (int f = frame; f >= 0; --f)
            if (v[f] != kNone) return v[f] == kDeleted ? kNone : v[f];
        return kNone;
    }
    static int visible_frame(const int* v, int frame) {
        for (int f = frame; f >= 0; --f)
            if (v[f] != kNone) return f;
        return 0;
    }
    std::string x_text(int frame) const {
        const int v = visible(x, frame);
        return v == kNone ? "x" : std::to_string(v);
    }
    int digits_now() const { return visible(digits, cur); }
};

const char* const kEnter[] = {"_frame(_rootFrame()):", "_frame(_rootFrame()): _frame(A):",
                              "_frame(_rootFrame()): _frame(A): _frame(B):"};
const char* const kSlot[] = {"", "A::", "A::B::"};

TEST(LangFrameProps, ValuesFollowTheFrames) {
    std::vector<kxlang::Case> cases = {
        {"delete x: _frame(A): _frame(B): _frame(_rootFrame()):", ""},
        {"rd := proc() begin x end_proc: sv := proc(v) save x; begin x := v; x end_proc:", ""},
        {"ef := proc(k) begin _frame(_rootFrame()); _frame(A); DIGITS := k; error(\"e\") "
         "end_proc: lv := proc(k) begin LEVEL := k; LEVEL end_proc:",
         ""},
    };
    // One walk, continued under each seed.
    Model m;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 60; ++step) {
            const int v = pick(90) + 10;
            std::string in, out;
            switch (pick(12)) {
            case 0:
                m.cur = pick(3);
                in = kEnter[m.cur];
                break;
            case 1:
                m.x[m.cur] = v;
                in = "x := " + std::to_string(v) + ":";
                break;
            case 2:
                m.x[m.cur] = kDeleted;
                in = "delete x:";
                break;
            case 3: {
                // A slot reads and writes one frame's own value.
                const int f = pick(3);
                if (f == 0) {
                    in = "rd();";
                    out = m.x_text(m.cur);
                } else if (pick(2)) {
                    m.x[f] = v;
                    in = std::string(kSlot[f]) + "x := " + std::to_string(v) + ":";
                } else {
                    in = std::string("[") + kSlot[f] + "x];";
                    out = std::string("[") +
                          (m.x[f] < 0 ? kSlot[f] + std::string("x") : std::to_string(m.x[f])) +
                          "]";
                }
                break;
            }
            case 4: {
                // save puts back the value visible before, into the frame
                // that is current at the end (no value: a deletion).
                in = "sv(" + std::to_string(v) + "), x;";
                const int before = Model::visible(m.x, m.cur);
                m.x[m.cur] = before == kNone ? kDeleted : before;
                out = std::to_string(v) + ", " + m.x_text(m.cur);
                break;
            }
            case 5:
                m.digits[m.cur] = 10 + pick(8);
                in = "DIGITS := " + std::to_string(m.digits[m.cur]) + ":";
                break;
            case 6:
                m.digits[m.cur] = 10;
                in = "delete DIGITS:";
                break;
            case 7: {
                // A failed computation: the settings in force before it
                // come back, also in the frame whose value is in force.
                const int before = m.digits_now();
                const int k = 10 + pick(8);
                if (pick(2)) {
                    m.digits[m.cur] = k;
                    in = "traperror((DIGITS := " + std::to_string(k) + "; error(\"e\"))), DIGITS;";
                } else {
                    m.digits[1] = k;
                    in = "traperror(ef(" + std::to_string(k) + ")), DIGITS;";
                }
                const int f = Model::visible_frame(m.digits, m.cur);
                if (m.digits[f] != before) m.digits[f] = before;
                out = "1028, " + std::to_string(before);
                break;
            }
            case 8:
                in = "lv(" + std::to_string(v) + "), LEVEL;";
                out = std::to_string(v) + ", 100";
                break;
            default:
                in = "x, DIGITS;";
                out = m.x_text(m.cur) + ", " + std::to_string(m.digits_now());
                break;
            }
            cases.push_back({in, out});
        }
    }
    kxlang::expectAll(cases);
}

}  // namespace
