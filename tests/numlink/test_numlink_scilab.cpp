// The Scilab link end to end: the real kalix with the numlink module
// starts the real Scilab, sends values over and reads them back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "numlink_kalix.h"

namespace {

using namespace numlink_test;

class ScilabLink : public ::testing::Test {
protected:
    void SetUp() override {
        if (!scilab_installed()) GTEST_SKIP() << "Scilab is not installed";
        char dir[] = "/tmp/kxnumlinkXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        tmp = dir;
    }
    void TearDown() override {
        if (!tmp.empty()) {
            const std::string rm = "rm -rf '" + tmp + "'";
            if (std::system(rm.c_str()) != 0) ADD_FAILURE() << "cannot remove " << tmp;
        }
    }
    std::string tmpEnv() const { return "TMPDIR=" + tmp; }
    // The kernel's temporary folder: socket folders and Scilab's files.
    std::string tmp;
};

TEST_F(ScilabLink, ValuesTravelToScilabAndBack) {
    Kalix k({"ZEL_SCI=/usr/share/scilab", tmpEnv()});
    EXPECT_TRUE(has(k.run("loadmod(\"numlink\"):"), "mark")) << "load";
    std::string out = k.run("numlink::ZELstart();", 120);
    ASSERT_TRUE(has(out, "TRUE")) << out;
    out = k.run("numlink::isup();");
    EXPECT_TRUE(has(out, "TRUE")) << out;
    ASSERT_EQ(children_of(k.pid()).size(), 1u);
    const pid_t scilab = children_of(k.pid())[0];

    out = k.run("numlink::toscilab(7); r := numlink::fromscilab(): print(r, domtype(r));");
    EXPECT_TRUE(has(out, "7.0, DOM_FLOAT")) << out;

    // A 2x2 matrix, a text, a polynomial and a list come back as they went.
    const char* const cases[] = {
        "array(1..2, 1..2, [[1.5, -2.0], [3.25, 4.0]])", "\"Ab c\"", "poly(1.0 + 2.0*s^2, [s])",
        "[1.0, \"x\", TRUE, [2.0, 3.0*I]]",
        "array(1..2, 1..2, [[1.0 + I, 2.0], [3.0, -4.0*I]])",
        "array(1..2, 1..2, [[TRUE, FALSE], [FALSE, TRUE]])",
        "array(1..3, [\"a\", \"Bc\", \"\"])",
        "numlink::Tlist([\"mytype\", 1.0, \"x\"])",
        "poly((1.0 + 2.0*I)*s + 3.0, [s])",
        "array(1..2, [poly(1.0*s + 1.0, [s]), poly(2.0*s^3, [s])])",
        "[[1.0, [2.0]], \"q\", []]"};
    for (const char* value : cases) {
        const std::string v = value;
        const bool array = v.rfind("array(1..2, 1..2, [[1", 0) == 0;
        out = k.run("v := " + v + ": numlink::toscilab(v); r := numlink::fromscilab(" + (array ? "1" : "") +
                    "): print(bool(r = v), r);");
        EXPECT_TRUE(has(out, "TRUE")) << value << "\n" << out;
    }

    // Scilab ending on its own while nothing runs takes the link down;
    // a new start brings it back.
    kill(-scilab, SIGKILL);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    out = k.run("numlink::isup();");
    EXPECT_TRUE(has(out, "FALSE")) << out;
    EXPECT_TRUE(children_of(k.pid()).empty());
    ASSERT_TRUE(has(k.run("numlink::ZELstart(); numlink::ZELstart();", 120), "TRUE"));
    ASSERT_EQ(children_of(k.pid()).size(), 1u);
    const pid_t second = children_of(k.pid())[0];
    out = k.run("numlink::toscilab(5); numlink::fromscilab();");
    EXPECT_TRUE(has(out, "5.0")) << out;

    out = k.run("numlink::stop();", 60);
    EXPECT_TRUE(has(out, "TRUE")) << out;
    out = k.run("numlink::isup();");
    EXPECT_TRUE(has(out, "FALSE")) << out;
    EXPECT_TRUE(children_of(k.pid()).empty());
    EXPECT_TRUE(group_members(second).empty());
    EXPECT_TRUE(entries(tmp).empty()) << entries(tmp)[0];
}

// A link marked down by ZELdown still has its Scilab: stop answers TRUE
// only once that Scilab has ended, and the kernel later ends quietly.
TEST_F(ScilabLink, StopAfterZelDownEndsScilab) {
    Kalix k({"ZEL_SCI=/usr/share/scilab", tmpEnv()});
    ASSERT_TRUE(k.startLink());
    ASSERT_EQ(children_of(k.pid()).size(), 1u);
    const pid_t scilab = children_of(k.pid())[0];
    std::string out = k.run("numlink::ZELdown(): numlink::stop(), numlink::isup();", 60);
    EXPECT_TRUE(has(out, "TRUE, FALSE")) << out;
    EXPECT_TRUE(children_of(k.pid()).empty());
    EXPECT_TRUE(group_members(scilab).empty());
    EXPECT_TRUE(entries(tmp).empty()) << entries(tmp)[0];
    // the link starts again
    ASSERT_TRUE(k.startLink());
    out = k.run("numlink::toscilab(3); numlink::fromscilab();");
    EXPECT_TRUE(has(out, "3.0")) << out;
    out = k.run("numlink::ZELdown():");
    ASSERT_TRUE(k.finish());
    out += k.until("no such text", 3);
    EXPECT_FALSE(has(out, "udx_recv")) << out;
}

// A refused value sends nothing: every round trip after it, however many
// refusals come between, brings back its own value.
TEST_F(ScilabLink, RefusedValuesLeaveTheChannelInStep) {
    Kalix k({"ZEL_SCI=/usr/share/scilab", tmpEnv()});
    k.run("loadmod(\"numlink\"):");
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 120), "TRUE"));
    const char* const refused[] = {"2^1100", "[1.0, 2^1100]", "-1.0e308*10 + I", "RD_NAN",
                                   "array(1..2, [1.0, RD_INF])", "poly(x + 2^1100, [x])"};
    int n = 0;
    for (const char* value : refused) {
        std::string out = k.run(std::string("numlink::toscilab(") + value + ");");
        EXPECT_TRUE(has(out, "\"CantConvert\"")) << value << "\n" << out;
        // A kind without a Scilab form is refused too, as an error.
        out = k.run("numlink::toscilab({1});");
        EXPECT_TRUE(has(out, "Error: Getting a wrong data type [numlink::toscilab]")) << out;
        for (int round = 0; round < 3; ++round) {
            const std::string v = std::to_string(++n) + ".5";
            out = k.run("numlink::toscilab(" + v + "): print(Unquoted, \"got\".expr2text(numlink::fromscilab()));");
            EXPECT_TRUE(has(out, "got" + v)) << "after " << value << ", round " << round << "\n" << out;
        }
    }
    EXPECT_TRUE(has(k.run("numlink::stop();", 60), "TRUE"));
}

// Without ZEL_SCI and without a Scilab folder in the package, the start
// takes the installed Scilab that scilab-cli on the PATH belongs to.
TEST_F(ScilabLink, WithoutZelSciTheInstalledScilabIsFound) {
    Kalix k({"ZEL_SCI", tmpEnv()});
    k.run("loadmod(\"numlink\"):");
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 120), "TRUE"));
    EXPECT_TRUE(has(k.run("numlink::toscilab(7); r := numlink::fromscilab(): print(r);"), "7.0"));
    EXPECT_TRUE(has(k.run("numlink::stop();"), "TRUE"));
}

TEST_F(ScilabLink, QuietStartWithoutScilabIsSilentFail) {
    // No ZEL_SCI, no Scilab folder in the package, no scilab-cli on the
    // PATH: FAIL, nothing printed.
    Kalix k({"ZEL_SCI", "PATH=/nonexistent", tmpEnv()});
    k.run("loadmod(\"numlink\"):");
    const std::string out = k.run("r := numlink::ZELstart(Quiet): print(r);");
    EXPECT_TRUE(has(out, "FAIL")) << out;
    EXPECT_FALSE(has(out, "Scilab installation")) << out;
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_TRUE(has(k.run("numlink::ZELstart();"), "Cannot find the Scilab installation directory"));
    EXPECT_TRUE(has(k.run("numlink::ZELstart(\"Quiet\");"), "Error: Invalid argument [numlink::ZELstart]"));
    EXPECT_TRUE(has(k.run("numlink::ZELstart(Loud);"),
                    "Error: The parameter must be the option 'Quiet' [numlink::ZELstart]"));
    EXPECT_TRUE(has(k.run("numlink::stop();"), "TRUE"));
    EXPECT_TRUE(has(k.run("numlink::fromscilab();"), "Error: Cannot connect with Scilab [numlink::fromscilab]"));
    EXPECT_TRUE(entries(tmp).empty());
}

TEST_F(ScilabLink, QuietStartWithScilabFolderWithoutScilabIsSilentFail) {
    Kalix k({"ZEL_SCI=/nonexistent/share/scilab", tmpEnv()});
    k.run("loadmod(\"numlink\"):");
    const std::string out = k.run("r := numlink::ZELstart(Quiet): print(r);", 60);
    EXPECT_TRUE(has(out, "FAIL")) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("not found"), std::string::npos) << out;
    EXPECT_TRUE(children_of(k.pid()).empty());
    EXPECT_TRUE(entries(tmp).empty());
}

TEST_F(ScilabLink, InterruptWhileWaitingGivesUserInterrupt) {
    Kalix k({"ZEL_SCI=/usr/share/scilab", tmpEnv()});
    k.run("loadmod(\"numlink\"):");
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 120), "TRUE"));
    // Nothing was sent, so Scilab never answers: the read waits.
    k.send("numlink::fromscilab();");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(k.pid(), SIGINT);
    // The kernel's interrupt error (1102); a piped terminal then stops
    // reading, and the fixture ends kalix and Scilab.
    const std::string out = k.until("Computation aborted", 30);
    EXPECT_TRUE(has(out, "Error: Computation aborted")) << out;
}

// Before: a read that waited with nothing sent and was stopped counted
// as a read begun; the next read dropped the next answer as its rest, and
// every round trip after it hung. Stopped at a terminal (Ctrl-C, abort)
// or through the link's own interrupt, the read leaves no object behind.
TEST_F(ScilabLink, AStoppedWaitDropsNoLaterAnswer) {
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "at a terminal" : "the link's interrupt");
        const std::vector<std::string> env = {"ZEL_SCI=/usr/share/scilab", tmpEnv()};
        Kalix k = terminal ? Kalix(env, Kalix::AtTerminal()) : Kalix(env);
        std::string o = k.run("loadmod(\"numlink\"):");
        o += k.run("numlink::ZELstart();", 120);
        ASSERT_TRUE(has(o, "TRUE")) << o;
        if (!terminal) k.run("numlink::ZELstartComputing():");
        k.send("numlink::fromscilab();");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::string out;
        if (terminal) {
            out = k.abortAtTerminal();
        } else {
            kill(k.pid(), SIGINT);
            out = k.until("Computation aborted", 30);
            k.run("numlink::ZELendComputing():");
        }
        EXPECT_TRUE(has(out, "Error: Computation aborted")) << out;
        for (const char* v : {"1.5", "2.5", "3.5"}) {
            out = k.run(std::string("numlink::toscilab(") + v +
                            "): print(Unquoted, \"got\".expr2text(numlink::fromscilab()));",
                        20);
            EXPECT_TRUE(has(out, std::string("got") + v)) << out;
        }
    }
}

// Before: a Stop at the terminal while the kernel converted a value for a
// stopped Scilab could land in a language call the conversion makes; the
// call went on without its function and "Internal failure! Please report
// ..." came beside "Computation aborted". The abort is now all that is
// printed, and the link stays in step: a conversion stopped has written
// nothing, a write stopped goes on with the next transfer.
TEST_F(ScilabLink, AStopDuringALargeRoundTripPrintsTheAbortAlone) {
    Kalix k({"ZEL_SCI=/usr/share/scilab", tmpEnv()}, Kalix::AtTerminal());
    k.run("loadmod(\"numlink\"):");
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 120), "TRUE"));
    ASSERT_EQ(children_of(k.pid()).size(), 1u);
    const pid_t scilab = children_of(k.pid())[0];
    k.run("w := array(1..1, 1..500000, [[float(j) + I $ j = 1..500000]]): "
          "v := array(1..1, 1..2000000, [[float(j) $ j = 1..2000000]]):",
          120);
    kill(-scilab, SIGSTOP);
    // The parts of complex numbers are taken through the language, one by
    // one: most of the time goes into reading those calls' texts.
    std::string out;
    const int stops = 5;
    for (int n = 0; n < stops; ++n) {
        // The line goes to the kernel idle at its prompt, Ctrl-C once its
        // conversion has run for a while.
        ASSERT_TRUE(stays_in(k.pid(), 'S', 10)) << out;
        k.send("numlink::toscilab(w);");
        ASSERT_TRUE(stays_in(k.pid(), 'R', 10)) << out;
        out += k.abortAtTerminal();
    }
    k.send("numlink::toscilab(v): r := numlink::fromscilab(1): r[1, 2000000];");
    const bool waited = waits_to_write(k.pid());
    out += k.abortAtTerminal();
    kill(-scilab, SIGCONT);
    out += k.run("print(\"after\");", 30);
    ASSERT_TRUE(waited) << "the kernel never waited to write";
    size_t aborts = 0;
    for (size_t at = out.find("Error: Computation aborted"); at != std::string::npos;
         at = out.find("Error: Computation aborted", at + 1))
        ++aborts;
    EXPECT_EQ(aborts, stops + 1u) << out;
    EXPECT_FALSE(has(out, "Internal failure")) << out;
    // The rest of the float matrix goes first; Scilab's answer to it is the
    // next object it sends.
    EXPECT_TRUE(has(k.run("r := numlink::fromscilab(1): r[1, 2000000];", 60), "2000000.0"));
    EXPECT_TRUE(has(k.run("numlink::toscilab(5): numlink::fromscilab();"), "5.0"));
    EXPECT_TRUE(has(k.run("numlink::stop();", 60), "TRUE"));
}

// Random kernel values sent to Scilab and read back are unchanged: numbers
// that doubles hold exactly, texts of characters with a Scilab code,
// booleans, arrays, polynomials, lists and tlists, nested.
class RandomValue {
public:
    explicit RandomValue(unsigned seed) : rng_(seed) {}
    std::string value(int depth = 0) {
        switch (pick(depth < 3 ? 9 : 6)) {
        case 0: return number();
        case 1: return complex();
        case 2: return text();
        case 3: return pick(2) ? "TRUE" : "FALSE";
        case 4: return table(2 + pick(3), 1 + pick(3), [this] { return text(); });
        case 5: return table(2 + pick(3), 1 + pick(3), [this] { return std::string(pick(2) ? "TRUE" : "FALSE"); });
        case 6: return polynomial(variable());
        case 7: {
            std::string l = "[";
            for (int k = pick(4); k > 0; --k) l += value(depth + 1) + (k > 1 ? ", " : "");
            return l + "]";
        }
        case 8: {
            std::string t = "numlink::Tlist([" + text();
            for (int k = pick(3); k > 0; --k) t += ", " + value(depth + 1);
            return t + "])";
        }
        default: return polynomial(variable());
        }
    }
    // A numeric matrix (read back with return type 1).
    std::string matrix() {
        const bool cx = pick(3) == 0;
        return table(1 + pick(4), 1 + pick(4), [this, cx] { return cx ? complex() : number(); });
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    std::string number() {
        switch (pick(4)) {
        case 0: return std::to_string(pick(2001) - 1000) + ".0";
        case 1: return "(" + std::to_string(pick(1 << 21) - (1 << 20)) + ".0*2.0^(-" + std::to_string(pick(21)) + "))";
        case 2: return "(" + std::to_string(pick(2) ? 3 : -5) + ".0*2.0^(" + std::to_string(pick(2001) - 1000) + "))";
        default: return "0.0";
        }
    }
    std::string nonzero() {
        std::string n;
        while ((n = number()) == "0.0") {}
        return n;
    }
    std::string complex() { return "(" + number() + " + " + nonzero() + "*I)"; }
    std::string text() {
        static const std::string chars =
            "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_#!$ ();:+-*/=.,'[]%|&<>~^?{}`@";
        std::string t = "\"";
        for (int k = pick(2) ? pick(9) : pick(300); k > 0; --k)
            t += chars[static_cast<size_t>(pick(static_cast<int>(chars.size())))];
        return t + "\"";
    }
    std::string variable() {
        static const char* const names[] = {"x", "s", "zz", "abcd", "Xy_1", "q9"};
        return names[pick(6)];
    }
    std::string polynomial(const std::string& v) {
        std::string p = "poly(";
        const int degree = pick(6);
        for (int k = 0; k <= degree; ++k)
            p += (k ? " + " : "") + (pick(4) ? nonzero() : complex()) + "*" + v + "^" + std::to_string(k);
        return p + ", [" + v + "])";
    }
    template <class Entry>
    std::string table(int m, int n, Entry entry) {
        std::string a = "array(1.." + std::to_string(m) + ", 1.." + std::to_string(n) + ", [";
        for (int i = 0; i < m; ++i) {
            a += i ? ", [" : "[";
            for (int j = 0; j < n; ++j) a += (j ? ", " : "") + entry();
            a += "]";
        }
        return a + "])";
    }
    std::mt19937 rng_;
};

TEST_F(ScilabLink, RandomValuesComeBackUnchanged) {
    Kalix k({"ZEL_SCI=/usr/share/scilab", tmpEnv()});
    k.run("loadmod(\"numlink\"):");
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 120), "TRUE"));
    for (unsigned seed = 1; seed <= 3; ++seed) {
        RandomValue g(seed);
        for (int n = 0; n < 30; ++n) {
            const bool matrix = n % 5 == 4;
            const std::string v = matrix ? g.matrix() : g.value();
            const std::string out = k.run("v := " + v + ": numlink::toscilab(v): r := numlink::fromscilab(" +
                                          (matrix ? "1" : "") + "): print(Unquoted, \"same\".expr2text(bool(r = v)));");
            ASSERT_TRUE(has(out, "sameTRUE")) << "seed " << seed << " value " << n << ": " << v << "\n" << out;
        }
    }
    EXPECT_TRUE(has(k.run("numlink::stop();", 60), "TRUE"));
}

// Texts are UTF-8 on both sides: every byte of a character outside ASCII
// used to come back as a blank ("héllo" as "h  llo").
TEST_F(ScilabLink, TextsOutsideAsciiComeBackUnchanged) {
    Kalix k({"ZEL_SCI=/usr/share/scilab", tmpEnv()});
    k.run("loadmod(\"numlink\"):");
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 120), "TRUE"));
    const char* const reported[] = {"\"héllo\"", "[\"é\"]", "\"a€b\"", "array(1..2, [\"ß\", \"日本\"])"};
    for (const char* v : reported) {
        const std::string out = k.run(std::string("v := ") + v + ": numlink::toscilab(v): r := numlink::fromscilab(): " +
                                      "print(Unquoted, \"same\".expr2text(bool(r = v)));");
        EXPECT_TRUE(has(out, "sameTRUE")) << v << "\n" << out;
    }
    EXPECT_TRUE(has(k.run("numlink::toscilab(\"héllo\"): numlink::fromscilab();"), "\"héllo\"")) << "shown";

    // ASCII with a Scilab code, Latin, CJK and 4-byte characters, mixed.
    static const char* const chars[] = {"a", "Z", "7", " ", "$", "?", "@", "{", "é", "ß", "Ü", "ñ", "ÿ", "€",
                                        "日", "本", "語", "한", "😀", "𝄞", "𐍈"};
    const unsigned seed = 20261218;
    std::mt19937 rng(seed);
    const auto text = [&rng] {
        std::string t = "\"";
        for (int n = static_cast<int>(rng() % 12); n > 0; --n) t += chars[rng() % (sizeof chars / sizeof *chars)];
        return t + "\"";
    };
    for (int n = 0; n < 40; ++n) {
        const std::string v = n % 4 == 3 ? "array(1..2, 1..2, [[" + text() + ", " + text() + "], [" + text() + ", " +
                                               text() + "]])"
                                         : text();
        const std::string out = k.run("v := " + v + ": numlink::toscilab(v): r := numlink::fromscilab(): " +
                                      "print(Unquoted, \"same\".expr2text(bool(r = v)));");
        EXPECT_TRUE(has(out, "sameTRUE")) << "seed " << seed << " text " << n << ": " << v << "\n" << out;
    }
    EXPECT_TRUE(has(k.run("numlink::stop();", 60), "TRUE"));
}

// The kernel float of a finite double, exactly: m*2^e with an integer m.
std::string exact_float(double d) {
    if (d == 0) return "0.0";
    int e = 0;
    const double m = std::ldexp(std::frexp(d, &e), 53);
    char text[64];
    std::snprintf(text, sizeof text, "float(%.0f*2^(%d))", m, e - 53);
    return text;
}

// Before: nothing from 2^1023 up went (1.0e308, 2^1023 were refused). Every
// finite double, of any sign and binade, subnormals and the largest one
// included, now goes to Scilab and comes back identical.
TEST_F(ScilabLink, EveryFiniteDoubleComesBackIdentical) {
    Kalix k({"ZEL_SCI=/usr/share/scilab", tmpEnv()});
    k.run("loadmod(\"numlink\"):");
    ASSERT_TRUE(has(k.run("numlink::ZELstart();", 120), "TRUE"));
    k.run("trip := proc(L) local i, r; begin for i from 1 to nops(L) do "
          "if numlink::toscilab(L[i]) <> TRUE then print(Unquoted, \"bad\".expr2text(i).\":refused\") "
          "else r := numlink::fromscilab(); if bool(r <> L[i]) then print(Unquoted, \"bad\".expr2text(i)) "
          "end_if end_if end_for end_proc:");
    std::vector<double> values = {DBL_MAX, -DBL_MAX, 0x1p1023, -0x1p1023, 0x1.fffffffffffffp1022, 0x1p1022,
                                  1.0e308, 1.79e308, DBL_MIN, 0x1p-1074, -0x1p-1074, 0x1.8p-1023, 0x0.fffffffffffffp-1022,
                                  1.0, -0.5};
    const unsigned seed = 20240611;
    std::mt19937_64 rng(seed);
    while (values.size() < 1000) {
        // Sign, exponent field (0 to 2046: subnormals to the top binade) and
        // mantissa drawn alike.
        const uint64_t bits = (rng() & 0x800fffffffffffffull) | (rng() % 2047) << 52;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
    }
    for (size_t from = 0; from < values.size(); from += 100) {
        std::string list = "[";
        for (size_t i = from; i < std::min(values.size(), from + 100); ++i)
            list += (i > from ? ", " : "") + exact_float(values[i]);
        const std::string out = k.run("trip(" + list + "]):", 120);
        for (size_t at = out.find("bad"); at != std::string::npos; at = out.find("bad", at + 3)) {
            char* end = nullptr;
            const size_t i = from + std::strtoul(out.c_str() + at + 3, &end, 10) - 1;
            if (i >= values.size()) continue;
            ADD_FAILURE() << "seed " << seed << ": " << values[i] << " (" << std::hexfloat << values[i]
                          << std::defaultfloat << ", sent as " << exact_float(values[i]) << ") "
                          << (std::strncmp(end, ":refused", 8) == 0 ? "refused" : "changed");
        }
        ASSERT_TRUE(has(out, "mark")) << out;
    }
    EXPECT_TRUE(has(k.run("numlink::stop();", 60), "TRUE"));
}

using namespace numlink_test;

// Lists nested as deep as the gateway takes them travel; one level more is
// refused by the kernel before anything is sent, not by Scilab after.
TEST(ScilabLinkDepth, ListsNestedSixtyFourDeepTravelAndDeeperAreRefused) {
    if (!scilab_installed()) GTEST_SKIP() << "Scilab is not installed";
    char dir[] = "/tmp/kxnumlinkXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    {
        Kalix k({"ZEL_SCI=/usr/share/scilab", std::string("TMPDIR=") + dir});
        k.run("loadmod(\"numlink\"):");
        ASSERT_TRUE(has(k.run("numlink::ZELstart();", 120), "TRUE"));
        k.run("nest := proc(d) local v; begin v := 1.0; for k from 1 to d do v := [v] end_for; v end_proc:");
        std::string o = k.run("v := nest(64): numlink::toscilab(v); "
                              "print(Unquoted, \"same\".expr2text(bool(numlink::fromscilab() = v)));");
        EXPECT_TRUE(has(o, "sameTRUE")) << o;
        o = k.run("numlink::toscilab(nest(65));");
        EXPECT_TRUE(has(o, "Error: Getting a wrong data type [numlink::toscilab]")) << o;
        EXPECT_TRUE(has(k.run("numlink::ZELstart(); numlink::toscilab(5); numlink::fromscilab();", 120), "5.0"));
        k.run("numlink::stop();", 60);
    }
    EXPECT_EQ(std::system((std::string("rm -rf '") + dir + "'").c_str()), 0);
}

}  // namespace
