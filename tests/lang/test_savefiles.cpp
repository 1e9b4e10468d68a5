// Save files written and read by the language: domains and their elements
// read from the older binary form, and a seeded write/read round trip over
// the kinds of values the format holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// Nodes of the older binary form.
std::string count(size_t n) { return std::string(1, static_cast<char>(n)); }
std::string s16(int v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

std::string category(int cat, const std::vector<std::string>& sons) {
    std::string s = "\x11" + count(sons.size()) + s16(cat) + s16(0);
    for (const std::string& son : sons) s += son;
    return s;
}
std::string legacyString(const std::string& text) {
    return category(10, {"\x12" + count(text.size()) + text});
}
std::string legacyInt(int v) {
    return std::string("\x0e\x04\x00", 3) + std::string{static_cast<char>(v), 0, 0, 0};
}
// A domain node: key, category and flags, and a body of 17 sons.
std::string legacyDomain(const std::string& key, const std::vector<std::string>& body) {
    std::string s = "\x01" + legacyString(key) + s16(35) + s16(0);
    s += std::string("\x1b\x00", 2) + count(body.size());
    for (const std::string& son : body) s += son;
    return s;
}
// A save file of the older form holding one object.
void writeLegacyFile(const std::string& path, const std::string& object) {
    std::ofstream out(path, std::ios::binary);
    out << std::string("\x03\x01\x01\x01\x00\x00\x00\x00\x02", 9) << object;
}

// A save file of the current form: its header, then one object behind its
// marker as an mcode stream with a header of its own (long format 1: numbers
// as raw words, 2: as text).
struct SaveFile {
    std::string b = std::string("\x03\x01\x01\x01\x02\0\0\0\x02", 9);
    explicit SaveFile(unsigned char longFormat) {
        w(0x8096).w(4);
        b += std::string{static_cast<char>(longFormat), 1, 5, 0};
    }
    SaveFile& w(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b += static_cast<char>(v >> s);
        return *this;
    }
    SaveFile& obj(uint32_t code, uint32_t sons) { return w(0x4000 | code).w(0).w(sons); }
    SaveFile& text(const std::string& t) {
        w(static_cast<uint32_t>(t.size())).w(static_cast<uint32_t>(t.size()));
        b += t;
        while (b.size() % 4 != 1) b += '\0';
        return *this;
    }
    void writeTo(const std::string& path) const { std::ofstream(path, std::ios::binary) << b; }
};
constexpr uint32_t kInt = 3, kFail = 37, kList = 23, kNull = 202;

// Before: a list holding the null object (which stands only for an empty
// son) was read as it stood, and evaluating it printed "Internal failure!
// Please report ..."; so did stdlib::from64 of such a stream. A number given
// as text was parsed as a program: a crafted one made and ran a procedure.
// Both are damaged files now, refused before anything of theirs runs.
TEST(LangSaveFiles, NullObjectsInValuesAndNumberTextsThatAreNoNumbersAreRefused) {
    kxlang::TempDir dir;
    std::vector<kxlang::Case> cases;
    auto refused = [&](const SaveFile& f) {
        const std::string file = dir.file(("bad" + std::to_string(cases.size()) + ".bin").c_str());
        f.writeTo(file);
        cases.push_back({"traperror(fread(\"" + file + "\"));", "1021"});
    };
    refused(SaveFile(1).obj(kList, 2).obj(kFail, 0).obj(kNull, 0));
    refused(SaveFile(1).obj(kList, 1).obj(kList, 1).obj(kNull, 0));
    for (const char* text : {"(() -> print(\"ran\"))()", "x", "1 +", "2^3", "1/0", "", "I*I", "1.",
                             "- -1", "2*I + 1", "RD_INFINITY"})
        refused(SaveFile(2).obj(kInt, 1).text(text));
    // The list [FAIL, null] alone as stdlib::from64 text (gzip, Base64).
    const std::string b64 = "H4sIAPDnJGsC/2NiYGBgYmBomAakWRgZWYGUgzgDBDAC2aegbAYWAPLRmdEqAAAA";
    cases.push_back({"traperror(stdlib::from64(\"" + b64 + "\"));", "1021"});
    kxlang::expectAll(cases);
}

// Numbers as text, as the front end writes them, read as the numbers.
TEST(LangSaveFiles, NumberTextsReadAsTheirNumbers) {
    kxlang::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> numbers = {
        {"-42", "-42"},
        {"12345678901234567890123", "12345678901234567890123"},
        {"2/6", "1/3"},
        {"- 1/2 - 3/4*I", "- 1/2 - 3/4*I"},
        {"-I", "-I"},
        {"1 + 2.5*I", "1.0 + 2.5*I"},
        {"1.5e+3", "1500.0"},
        {"25E-1", "2.5"},
        {"RD_NINF", "RD_NINF"},
    };
    std::vector<kxlang::Case> cases = {{"PRETTYPRINT := FALSE:", ""}};
    for (const auto& n : numbers) {
        const std::string file = dir.file(("n" + std::to_string(cases.size()) + ".bin").c_str());
        SaveFile(2).obj(kInt, 1).text(n.first).writeTo(file);
        cases.push_back({"fread(\"" + file + "\");", n.second});
    }
    kxlang::expectAll(cases);
}

// The kernel's text of seeded random numbers (integers, fractions, floats,
// complex numbers of them), given as the text form of a number, reads back
// as a number of the same kind and the same text. A failing number is
// printed.
TEST(LangSaveFiles, NumberTextsOfTheKernelReadBack) {
    std::mt19937 rng(3141);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto digits = [&](int n) {
        std::string d(1, static_cast<char>('1' + pick(9)));
        for (int k = 1; k < n; ++k) d += static_cast<char>('0' + pick(10));
        return d;
    };
    auto real = [&]() -> std::string {
        const std::string sign = pick(2) ? "-" : "";
        switch (pick(3)) {
        case 0:
            return sign + digits(1 + pick(30));
        case 1:
            return sign + digits(1 + pick(15)) + "/" + digits(1 + pick(15));
        default:
            return sign + digits(1 + pick(5)) + "." + digits(1 + pick(5)) + "e" +
                   std::to_string(pick(60) - 30);
        }
    };
    std::vector<std::string> values;
    for (int k = 0; k < 150; ++k)
        values.push_back(pick(2) ? real() : "(" + real() + ") + (" + real() + ")*I");
    std::vector<std::string> print = {"PRETTYPRINT := FALSE: TEXTWIDTH := 1000:"};
    for (const std::string& v : values) print.push_back("print(Unquoted, expr2text(" + v + ")):");
    const std::vector<std::string> texts = kxlang::run(print);
    ASSERT_EQ(texts.size(), print.size());

    kxlang::TempDir dir;
    std::vector<std::string> read = {"PRETTYPRINT := FALSE: TEXTWIDTH := 1000:"};
    for (size_t k = 0; k < values.size(); ++k) {
        const std::string file = dir.file(("t" + std::to_string(k) + ".bin").c_str());
        SaveFile(2).obj(kInt, 1).text(texts[k + 1]).writeTo(file);
        read.push_back("x := fread(\"" + file + "\"): bool(domtype(x) = domtype(" + values[k] +
                       ") and expr2text(x) = expr2text(" + values[k] + "));");
    }
    const std::vector<std::string> got = kxlang::run(read);
    ASSERT_EQ(got.size(), read.size());
    for (size_t k = 0; k < values.size(); ++k)
        EXPECT_EQ(got[k + 1], "TRUE") << values[k] << " printed as " << texts[k + 1];
}

// Before: the body read for an existing domain replaced its own even when
// its slot table was no table, and every later slot read or write of the
// domain, or a write of one of its elements, was an internal failure.
TEST(LangSaveFiles, ALegacyDomainBodyWithoutASlotTableIsRefused) {
    kxlang::TempDir dir;
    const std::string file = dir.file("legacy.bin");
    const std::string out = dir.file("out.bin");
    std::vector<std::string> body(17, std::string(1, '\0'));
    body[0] = legacyInt(5);
    writeLegacyFile(file, legacyDomain("Leg", body));
    kxlang::expectAll({
        {"D := newDomain(\"Leg\"): D::a := 1: e := new(D, 2):", ""},
        {"traperror(fread(\"" + file + "\"));", "1021"},
        {"D::a, (D::b := 3; D::b);", "1, 3"},
        {"write(\"" + out + "\", e): delete e: fread(\"" + out + "\"): extop(e), bool(domtype(e) = D);", "2, TRUE"},
    });
}

// Before: lists, expressions, domain elements and the slot copies of a
// domain body took cells that are no values, such as a machine integer,
// and evaluating the object read was an internal failure.
TEST(LangSaveFiles, LegacyObjectsHoldOnlyValues) {
    kxlang::TempDir dir;
    std::vector<std::string> body(17, std::string(1, '\0'));
    body[0] = category(25, {std::string("\x13\x08\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 15),
                            std::string(1, '\0')});
    std::vector<std::string> bodyRaw = body;
    bodyRaw[4] = legacyInt(5);
    const std::vector<std::pair<const char*, std::string>> objects = {
        {"list.bin", category(23, {legacyString("a"), legacyInt(5)})},
        {"expr.bin", category(26, {legacyInt(5), legacyString("a")})},
        {"element.bin", category(36, {legacyDomain("LegW", body), legacyInt(5)})},
        {"domain.bin", legacyDomain("LegV", bodyRaw)},
    };
    std::vector<kxlang::Case> cases = {{"D := newDomain(\"LegV\"): e := new(D, 1):", ""}};
    for (const auto& object : objects) {
        const std::string file = dir.file(object.first);
        writeLegacyFile(file, object.second);
        cases.push_back({"traperror(fread(\"" + file + "\"));", "1021"});
    }
    cases.push_back({"e, -e;", "new(LegV, 1), -new(LegV, 1)"});
    kxlang::expectAll(cases);
}

// Before: a domain node replaced the body of the domain in use at once, so
// an object refused later on as damaged had still changed that domain.
TEST(LangSaveFiles, ARefusedLegacyObjectLeavesTheDomainsItNamesAlone) {
    kxlang::TempDir dir;
    const std::string file = dir.file("damaged.bin");
    std::vector<std::string> body(17, std::string(1, '\0'));
    body[0] = category(25, {std::string("\x13\x08\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 15),
                            std::string(1, '\0')});
    // The list ends early, after the domain.
    writeLegacyFile(file, std::string("\x11\x02", 2) + s16(23) + s16(0) + legacyDomain("LegX", body));
    kxlang::expectAll({
        {"D := newDomain(\"LegX\"): D::a := 1:", ""},
        {"traperror(fread(\"" + file + "\"));", "1021"},
        {"D::a, D::key;", "1, \"LegX\""},
    });
}

// Before: a domain made while an element was read stayed in the domain
// table when its slots did not arrive, and the whole file read afterwards
// found it and kept its empty slots in place of the ones in the file.
TEST(LangSaveFiles, ADomainWhoseSlotsDoNotArriveIsNotKept) {
    kxlang::TempDir dir;
    const std::string file = dir.file("whole.bin");
    const std::string cut = dir.file("cut.bin");
    kxlang::run({"Z := newDomain(\"Zd\"): Z::a := 1: Z::b := \"a slot value long enough to cut\": "
                 "e := new(Z, 7): write(\"" + file + "\", e):"});
    {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 320u);
        // The cut falls inside the slot table.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 90);
    }
    kxlang::expectAll({
        {"traperror(fread(\"" + cut + "\"));", "1021"},
        {"fread(\"" + file + "\"): e, slot(domtype(e), \"a\"), slot(domtype(e), \"b\");",
         "new(Zd, 7), 1, \"a slot value long enough to cut\""},
    });
}

// Before: a domain rebuilt by a procedure could not be written, since the
// procedure, a method of the domain, leads back to it; and read into a
// kernel without the domain the procedure was not called.
TEST(LangSaveFiles, ADomainRebuiltByAProcedureComesBack) {
    kxlang::TempDir dir;
    const std::string file = dir.file("made.bin");
    const std::string elem = dir.file("elem.bin");
    kxlang::expectAll({
        {"F := newDomain(\"Fd\"): F::create_dom := proc() begin G := newDomain(\"Fd\"): "
         "G::w := 5: G end_proc: F::w := 5: x := new(F, 3):",
         ""},
        {"write(\"" + file + "\", F): write(\"" + elem + "\", x): H := F: delete F, x:", ""},
        {"fread(\"" + file + "\"): fread(\"" + elem + "\"): bool(F = H), x;", "TRUE, new(Fd, 3)"},
        {"bool(stdlib::from64(stdlib::to64(H)) = H);", "TRUE"},
    });
    // In a kernel without the domain the procedure builds it.
    kxlang::expectAll({
        {"fread(\"" + file + "\"): F, F::w;", "Fd, 5"},
        {"fread(\"" + elem + "\"): x, slot(domtype(x), \"w\");", "new(Fd, 3), 5"},
    });
}

// Values of every kind the format holds, nested in lists, sets, tables,
// arrays, calls and procedures, with subtrees that occur more than once and
// numbers at the ends of their range.
class ValueMaker {
public:
    explicit ValueMaker(uint32_t seed) : rng_(seed) {}

    std::string value(int depth) {
        if (depth > 3 || pick(5) < 2) return atom();
        std::vector<std::string> sons;
        for (int n = pick(5); n > 0; --n) sons.push_back(value(depth + 1));
        switch (pick(8)) {
        case 0:
            return "[" + join(sons) + "]";
        case 1:
            return "{" + join(sons) + "}";
        case 2: {
            std::vector<std::string> entries;
            for (size_t i = 0; i < sons.size(); ++i)
                entries.push_back(std::to_string(i) + " = (" + sons[i] + ")");
            return "table(" + join(entries) + ")";
        }
        case 3:
            if (sons.empty()) return "array(1..1, [0])";
            return "array(1.." + std::to_string(sons.size()) + ", [" + join(sons) + "])";
        case 4:
            return "g(" + join(sons) + ")";
        case 5:
            return procedure(depth);
        case 6:
            // the same subtree twice, through an identifier assigned before
            return "(S" + std::to_string(depth) + " := " + (sons.empty() ? atom() : sons[0]) +
                   "; [S" + std::to_string(depth) + ", g(S" + std::to_string(depth) + ")])";
        default: {
            // A sum of arithmetical terms.
            static const char* const terms[] = {"x", "y", "f(x, y)", "sin(x)^2", "2/3", "7",
                                                "z^3", "-x", "float(1/7)", "(1 + 2*I)"};
            std::string sum = "0";
            for (size_t i = 0; i < sons.size(); ++i) sum += " + " + std::string(terms[pick(10)]);
            return "(" + sum + ")";
        }
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    static std::string join(const std::vector<std::string>& parts) {
        std::string s;
        for (size_t i = 0; i < parts.size(); ++i) s += (i ? ", " : "") + parts[i];
        return s;
    }

    // Procedures with options, a default, locals and a nested procedure.
    std::string procedure(int depth) {
        static const char* const options[] = {"hold", "escape", "remember", "noExpose"};
        std::vector<std::string> chosen;
        for (const char* o : options)
            if (pick(3) == 0) chosen.push_back(o);
        std::string p = "proc(a" + std::string(pick(2) ? ", b = " + atom() : "") + ") ";
        if (!chosen.empty()) p += "option " + join(chosen) + "; ";
        p += "local l, m; begin l := " + value(depth + 1) + "; m := [a, l]; ";
        p += pick(2) ? "proc(c) begin [c, a] end_proc" : "m";
        return p + " end_proc";
    }

    std::string atom() {
        const std::string n = std::to_string(between(-1000, 1000));
        const std::string d = std::to_string(between(2, 99));
        switch (pick(16)) {
        case 0:
            return n;
        case 1:  // big integers
            return "(" + n + ")^" + std::to_string(between(10, 120));
        case 2:
            return n + "/" + d;
        case 3:
            return "float(" + n + "/" + d + ")";
        case 4: {
            static const char* const parts[] = {"1", "2/3", "-5", "1.5"};
            return "(" + n + " + " + parts[pick(4)] + "*I)";
        }
        case 5: {
            static const char* const chars[] = {"a", " ", "\\n", "\\\"", "\\\\", "\xc3\xa9"};
            std::string s = "\"";
            for (int k = pick(8); k > 0; --k) s += chars[pick(6)];
            return s + "\"";
        }
        case 6: {
            static const char* const names[] = {"x", "y", "`a b`", "z"};
            return names[pick(4)];
        }
        case 7: {
            static const char* const names[] = {"TRUE", "FALSE", "UNKNOWN", "NIL", "FAIL"};
            return names[pick(5)];
        }
        case 8: {
            int a = between(-9, 9), b = between(-9, 9);
            if (a > b) std::swap(a, b);
            return std::to_string(a) + "..." + std::to_string(b);
        }
        case 9: {
            const std::string c = std::to_string(between(1, 9));
            static const char* const shapes[] = {"poly(x^2 + C*x*y, [x, y])",
                                                 "poly(C*x^3 + 1, [x], IntMod(7))",
                                                 "rpoly(x^2 + C, [x])"};
            std::string s = shapes[pick(3)];
            s.replace(s.find('C'), 1, c);
            return s;
        }
        case 10: {
            // Elements of a domain written as its sons, of one written
            // through create_dom_elem, and of one made again by create_dom.
            static const char* const domains[] = {"RT", "RE", "RC"};
            return std::string("new(") + domains[pick(3)] + ", " + n + ")";
        }
        case 11: {
            static const char* const exprs[] = {"hold(x + 1)", "f(x, y)", "x[1]", "(x = y)",
                                                "(a <= b)", "hold(_plus)", "(x -> x^2)"};
            return exprs[pick(7)];
        }
        case 12: {
            static const char* const floats[] = {"1.0e300", "-0.0", "2.5e-10", "RD_INF"};
            return floats[pick(4)];
        }
        case 13: {
            static const char* const domains[] = {"RT", "RE", "RC"};
            return domains[pick(3)];
        }
        case 14: {
            // numbers at the ends of their range, undefined values
            static const char* const edges[] = {
                "2^(32*3000) + 1", "2.0^8388000", "-2.0^(-8388000)", "RD_NAN", "hull(RD_NAN)",
                "(2/3 + 10^30*I)", "\"\"", "new(RE, [1, 2])", "(u -> u^2)", "sin"};
            return edges[pick(10)];
        }
        default:
            return "{}";
        }
    }

    std::mt19937 rng_;
};

// Every value written to a file with a list that holds it twice, and
// carried through to64 and from64, comes back equal; procedures made by a
// call keep what they return. A failing value is printed.
TEST(LangSaveFiles, RandomValuesComeBackEqual) {
    kxlang::TempDir dir;
    const std::string file = dir.file("values.bin");
    for (uint32_t seed : {1u, 2u, 3u}) {
        ValueMaker maker(seed);
        std::vector<std::string> values;
        std::vector<std::string> inputs = {
            "F := \"" + file + "\": RT := newDomain(\"RT\"): RE := newDomain(\"RE\"): "
            "RE::create_dom_elem := e -> hold(new)(RE, extop(e, 1)): "
            "RC := newDomain(\"RC\"): RC::create_dom := hold(newDomain)(\"RC\"): "
            "same := proc(p, q) begin if bool(p = q) then TRUE "
            "elif domtype(p) = DOM_PROC and domtype(q) = DOM_PROC then bool(p(1) = q(1)) "
            "else FALSE end_if end_proc:"};
        for (int k = 0; k < 60; ++k) {
            values.push_back(maker.value(0));
            inputs.push_back("X := " + values.back() +
                             ": V := [X, X]: write(F, X, V): Y := X: W := V: delete X, V: "
                             "fread(F): same(X, Y) and same(V[1], W[1]) and same(V[2], W[2]), "
                             "same(stdlib::from64(stdlib::to64(Y)), Y);");
        }
        const std::vector<std::string> got = kxlang::run(inputs);
        ASSERT_EQ(got.size(), inputs.size());
        EXPECT_EQ(got[0], "");
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(got[k + 1], "TRUE, TRUE") << "seed " << seed << ", value " << values[k];
    }
}

}  // namespace
