// The parser's procedures and arrows: definition trees made into
// procedures at once, local variable references and the closed mark.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/zel_hooks.h"
#include "lang/mev_pref.h"
#include "lang/mpa_parser.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

#include "doubles_stmt.h"
#include "doubles_fixture.h"
#include "doubles_proc.h"

namespace {

using kxstmt::gMessages;
using kxstmt::gVisits;

// Collects the statements of a text without evaluating them.
class Collect : public MPAT_string_parser {
public:
    // The third argument is null here and "positions" in PositionParser below; the other arguments
    // are the same in both.
    Collect() : MPAT_string_parser(false, false, nullptr, 10) {}
};

// The tests count messages and read gMessages[0], so each one depends on starting with an empty
// list.
class ParserProcTest : public kxtest::DoublesTest<kxproc::setUp, kxproc::tearDown> {
protected:

    // The operand a text parses into (the single collected statement).
    static MMMTheader* parsed(const char* text) {
        // The parser dies when this helper returns while its result lives on. Each caller puts the
        // returned header into an MNST_ref straight away.
        Collect p;
        p.set_input(text);
        p.parse();
        MMMTheader* r = p.result();
        return r;
    }
    // Writes a local variable reference as text. The first number counts the procedure levels to
    // go outwards, 0 being the procedure itself; the second is the slot at that level. Any other
    // category is shown as an ordinary expression, so a failed comparison prints what the parser
    // really made.
    static std::string var(MMMTheader* v) {
        if (!MTR_is_cat(v, DOM_VAR)) return kxstmt::show(v);
        // Both numbers lie side by side in the first 8 bytes of the memory of son 0; memcpy reads
        // them without assuming its alignment.
        int32_t w[2];
        std::memcpy(w, (*MMMgetPtrAdr(v, 0))->getMem(), 8);
        return "var(" + std::to_string(w[0]) + "," + std::to_string(w[1]) + ")";
    }
    // Hands out the pointer without copying it, so it may be used only while the tree holding x is
    // alive.
    static MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }
};

TEST_F(ParserProcTest, LocalsAndParametersBecomeReferences) {
    MNST_ref p(parsed("proc(x) local y; begin y := x end_proc;"));
    ASSERT_TRUE(MTR_is_cat(p.get(), DOM_PROC)) << kxstmt::show(p.get());
    // The tests read the parts of a procedure by fixed son numbers, so a change to this layout
    // should fail here first.
    EXPECT_EQ(MMMcounter(p.get()), 13u);
    EXPECT_TRUE(MTR_cat_flags(p.get()) & 0x4000);
    MMMTheader* body = son(p.get(), 3);
    ASSERT_TRUE(MTR_is_cat(body, DOM_EXPR));
    // Locals are numbered before parameters: in y := x the left side y gets slot 2 and the
    // parameter x gets slot 3. Slots 0 and 1 are taken by procname and dom, as the next test
    // shows.
    EXPECT_EQ(var(son(body, 1)), "var(0,2)");
    EXPECT_EQ(var(son(body, 2)), "var(0,3)");
    EXPECT_EQ(kxstmt::show(son(p.get(), 1)), "x");
    EXPECT_EQ(kxstmt::show(son(p.get(), 2)), "y");
    // The text after << is evaluated only when the check fails, so gMessages[0] is not read from
    // an empty list.
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

TEST_F(ParserProcTest, ProcnameDomAndHeaderItems) {
    MNST_ref p(parsed("proc(a = 1, b : DOM_INT) : DOM_INT option remember, hold; "
                      "name foo; save z; begin procname, dom end_proc;"));
    ASSERT_TRUE(MTR_is_cat(p.get(), DOM_PROC)) << kxstmt::show(p.get());
    // Comparing with the whole mask demands both bits; a plain nonzero test would pass with just
    // one of them.
    EXPECT_EQ(MTR_cat_flags(p.get()) & 0x60, 0x60);
    MMMTheader* body = son(p.get(), 3);
    EXPECT_EQ(var(son(body, 1)), "var(0,0)");
    EXPECT_EQ(var(son(body, 2)), "var(0,1)");
    EXPECT_EQ(kxstmt::show(son(p.get(), 5)), "foo");
    // Types and defaults stay aligned with the parameters, with NIL filling the gaps: a has no
    // type, so NIL comes first here, and b has no default, so NIL comes last in son 9.
    EXPECT_EQ(kxstmt::show(son(p.get(), 6)), "_exprseq(NIL, DOM_INT)");
    EXPECT_EQ(kxstmt::show(son(p.get(), 7)), "DOM_INT");
    EXPECT_EQ(kxstmt::show(son(p.get(), 9)), "_exprseq(1, NIL)");
    EXPECT_EQ(kxstmt::show(son(p.get(), 10)), "z");
}

TEST_F(ParserProcTest, ArrowInsideProcedureReachesOut) {
    MNST_ref p(parsed("proc(x) begin () -> x end_proc;"));
    ASSERT_TRUE(MTR_is_cat(p.get(), DOM_PROC));
    EXPECT_TRUE(MTR_cat_flags(p.get()) & 0x4000);
    MMMTheader* arrow = son(p.get(), 3);
    ASSERT_TRUE(MTR_is_cat(arrow, DOM_PROC)) << kxstmt::show(arrow);
    EXPECT_FALSE(MTR_cat_flags(arrow) & 0x4000);
    EXPECT_TRUE(MTR_cat_flags(arrow) & 0x80);
    // The arrow has no x of its own, so the name is found one level out. The outer procedure has
    // no locals, which puts its parameter x in slot 2.
    EXPECT_EQ(var(son(arrow, 3)), "var(1,2)");
}

TEST_F(ParserProcTest, OuterReferenceWarning) {
    const int16_t before = MEVV_pref.warnLexProcEnv;
    MEVV_pref.warnLexProcEnv = 1;
    MNST_ref p(parsed("proc(x) begin () -> x end_proc;"));
    MNST_ref q(parsed("proc(x) begin () -> 1 end_proc;"));
    // The warning is raised while parsing, so the preference can go back now, before an ASSERT
    // could leave the test early. Only p refers outwards; q returns a constant and must add no
    // message.
    MEVV_pref.warnLexProcEnv = before;
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_NE(gMessages[0].find("Procedure '->' is referring outer lexical closure"),
              std::string::npos)
        << gMessages[0];
}

TEST_F(ParserProcTest, ArrowParameters) {
    MNST_ref a(parsed("(x, y) -> x;"));
    ASSERT_TRUE(MTR_is_cat(a.get(), DOM_PROC));
    // Several parameters are held in an _exprseq, whereas a single one stands there bare, as in
    // the first test.
    EXPECT_EQ(kxstmt::show(son(a.get(), 1)), "_exprseq(x, y)");
    EXPECT_EQ(var(son(a.get(), 3)), "var(0,2)");
    EXPECT_TRUE(gMessages.empty());
    MNST_ref bad(parsed("1 -> x;"));
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages.back().find("'identifier' expected"), std::string::npos) << gMessages.back();
}

TEST_F(ParserProcTest, FormerEnvironmentVariableAsLocal) {
    // This parse must stay silent, so it relies on warnChanges being off when the test starts.
    MNST_ref quiet(parsed("proc(DIGITS) begin end_proc;"));
    EXPECT_TRUE(gMessages.empty());
    const uint8_t warn = MEVV_pref.warnChanges;
    MEVV_pref.warnChanges = 1;
    MNST_ref p(parsed("proc(DIGITS) local LEVEL, y; begin end_proc;"));
    MEVV_pref.warnChanges = warn;
    ASSERT_TRUE(MTR_is_cat(p.get(), DOM_PROC));
    // Three names are declared but only two messages are due, because y never was an environment
    // variable.
    ASSERT_EQ(gMessages.size(), 2u);
    EXPECT_NE(gMessages[0].find("Former environment variable 'DIGITS' used as local"),
              std::string::npos)
        << gMessages[0];
    EXPECT_NE(gMessages[1].find("'LEVEL'"), std::string::npos) << gMessages[1];
}

// The parser hands each global name of a procedure to the value of
// _check_global, evaluated for real: here the recording built-in visit,
// whose calls land in gVisits.
TEST_F(ParserProcTest, GlobalNamesInProceduresGoToCheckGlobal) {
    const bool warn = MEVV_pref.warnChanges != 0;
    // An unassigned _check_global is not called.
    MEVV_pref.warnChanges = 1;
    {
        MNST_ref p(parsed("proc(x) name f; begin y end_proc;"));
        EXPECT_TRUE(gVisits.empty());
        EXPECT_TRUE(MTR_is_cat(p.get(), DOM_PROC));
    }
    kxstmt::run("_check_global := visit:");
    ASSERT_TRUE(gMessages.empty()) << gMessages[0];
    struct Case {
        const char* text;
        bool warn;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Globals of a named procedure, each with the procedure's name;
        // parameters, locals and the procedure's name are no globals.
        {"proc(x) name f; local a; begin a := g(x, y) end_proc;", true, {"g,f", "y,f"}},
        // An arrow inside takes the name of the level below.
        {"proc() name f; begin () -> z end_proc;", true, {"z,f"}},
        // Outside every procedure, or with the preference off: no calls.
        {"g(y);", true, {}},
        {"proc(x) begin y end_proc;", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gVisits.clear();
        // Set before parsing, because the calls are made while the text is read and not when the
        // procedure runs.
        MEVV_pref.warnChanges = c.warn;
        MNST_ref p(parsed(c.text));
        EXPECT_EQ(gVisits, c.calls);
    }
    MEVV_pref.warnChanges = warn;
}

// A parser that records positions, at a chosen line.
class PositionParser : public MPAT_string_parser {
public:
    PositionParser() : MPAT_string_parser(false, false, "positions", 10) {}
    bool debug() override { return true; }
    // Sets the line directly, so that large line numbers need no input of that length.
    void at_line(int32_t line) { line_ = line; }
};
// Kept at namespace scope so that the lambda below can read it without a capture.
int32_t gPositionKey = 0;

TEST_F(ParserProcTest, PositionWordsNeverSpillIntoOtherBits) {
    kxtest::SavedServices saved;
    ZELV_services.debug_key = [](const char*) { return gPositionKey; };
    struct Case {
        int32_t line, key;
        uint32_t word;
    };
    // Lines above 65535 keep their words; a line or key beyond what the
    // word holds gives no position.
    const Case cases[] = {
        {70000, 3, 70000u * 32768u + 7u},
        {131071, 16383, 0xffffffffu},
        {131072, 3, 0},
        {5, 16384, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A mark is given once per position and the parser remembers it, so each case needs a
        // fresh one.
        PositionParser p;
        p.at_line(c.line);
        gPositionKey = c.key;
        // Asking for the info first must not use up the mark, which still has to return the same
        // word.
        EXPECT_EQ(p.make_dbx_info(), c.word);
        EXPECT_EQ(p.make_dbx_mark(), c.word);
        // One mark per new position.
        EXPECT_EQ(p.make_dbx_mark(), 0u);
    }
}

TEST_F(ParserProcTest, DomainCategoryAxiom) {
    MNST_ref d(parsed("domain D(p) local x; inherits Base; category C1, C2; axiom A1; "
                      "a; b := 1; begin x := p end_domain;"));
    EXPECT_EQ(kxstmt::show(d.get()),
              "_constructor(proc(D), TRUE, [C1, C2], [A1], [\"a\", _equal(\"b\", 1)], [Base])");
    ASSERT_TRUE(MTR_is_cat(d.get(), DOM_EXPR));
    MMMTheader* init = son(d.get(), 1);
    ASSERT_TRUE(MTR_is_cat(init, DOM_PROC));
    EXPECT_EQ(MTR_cat_flags(init) & 0x110, 0x110);
    // The procedure made from the begin part numbers its slots like any other: local x is 2,
    // parameter p is 3.
    EXPECT_EQ(var(son(son(init, 3), 1)), "var(0,2)");
    EXPECT_EQ(var(son(son(init, 3), 2)), "var(0,3)");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];

    MNST_ref c(parsed("category C category C0; e; end_category;"));
    // The empty axiom list keeps its place because the entries follow it; the axiom below has
    // nothing to follow and stops after FALSE.
    EXPECT_EQ(kxstmt::show(c.get()), "_constructor(proc(C), FALSE, [C0], [], [\"e\"])");
    MNST_ref x(parsed("axiom X end_axiom;"));
    EXPECT_EQ(kxstmt::show(x.get()), "_constructor(proc(X), FALSE)");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];

    MNST_ref bad(parsed("category C inherits B; end_category;"));
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages[0].find("Unexpected 'inherits'"), std::string::npos) << gMessages[0];
    // Without this, gMessages[0] below would still be the message about inherits.
    gMessages.clear();
    MNST_ref bad2(parsed("axiom X e; end_axiom;"));
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages[0].find("Unexpected 'identifier'"), std::string::npos) << gMessages[0];
}

TEST_F(ParserProcTest, UnknownOption) {
    MNST_ref p(parsed("proc() option foo; begin end_proc;"));
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages[0].find("Unknown procedure option 'foo'"), std::string::npos)
        << gMessages[0];
}

}  // namespace
