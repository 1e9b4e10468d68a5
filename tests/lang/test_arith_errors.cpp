// The special-function and number-theory built-ins on awkward arguments:
// every call answers and the session goes on; float arguments give floats;
// Catalan's constant has a tight enclosure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// Catalan's constant, its first 1000 decimals truncated (from an
// independent computation at 1100 digits).
const char* const kCatalanDigits =
    "91596559417721901505460351493238411077414937428167213426649811962176301977625476"
    "94793565129261151062485744226191961995790358988033258590594315947374811584069953"
    "32028773319460519038727478164087865909024706484152163000228727640942388259957741"
    "50881639747025248201156070764488380787337048990086477511322599713434074854075532"
    "30768565335768095835260219382323950800720680355761048235733942319149829836189977"
    "06903640418086217941101917532743149978233976105512247795303248753718786658280823"
    "60570225594194818097535097113157126158042427236364398500173828759779765306837009"
    "29808738874956108936597719409687268444416680462162433986483891628044828150627302"
    "27420738843117221827219047225587053190868573542349853949830991911596738846450861"
    "51524996242370437451777372351775440708538464401321748392999947572446199754961975"
    "87064007474870701490937678873045869979860644874974643872062385137123927363049985"
    "03539223928787979063364403235478453585192777778727090608303199430133231671247615"
    "8709792455479119092126201854803963934243";

// "f(a1, ...)" for every combination of the argument lists.
void combine(std::vector<std::string>& out, const std::string& f,
             const std::vector<std::vector<std::string>>& args, const std::string& sofar = "",
             size_t k = 0) {
    if (k == args.size()) {
        out.push_back(f + "(" + sofar + ");");
        return;
    }
    for (const std::string& a : args[k])
        combine(out, f, args, sofar.empty() ? a : sofar + ", " + a, k + 1);
}

// Every function on every awkward argument answers: a value, the call, or
// an error, and the session goes on. None ends in the kernel's own internal
// failure.
TEST(LangArithErrors, EveryFunctionAnswersOnAwkwardArguments) {
    const std::vector<std::string> awkward = {
        "0",       "-1",       "2",          "-2",          "1/2",         "-0.5",
        "0.0",     "-4.0",     "I",          "0.5 + I",     "-1.5*I",      "10^100",
        "-10^100", "10^100.0", "1.0e100000", "-1.0e100000", "1.0e-100000", "1.0e20",
        "RD_INF",  "RD_NINF",  "RD_NAN",     "1 ... 2",     "-1 ... 1",    "x"};
    const char* const one[] = {"fact",   "round",  "trunc",   "nextprime", "abs",    "ceil",
                               "floor",  "frac",   "isprime", "arccosh",   "arccos", "arcsinh",
                               "arcsin", "arctan", "arctanh", "cosh",      "cos",    "exp",
                               "ln",     "sinh",   "sin",     "sqrt",      "tan",    "tanh",
                               "zeta",   "gamma",  "psi",     "erfc",      "eint",   "Si",
                               "Ci",     "exp1",   "ifactor", "ithprime",  "phi",    "isqrt",
                               "sign",   "igcd",   "ilcm",    "int2text",  "float"};
    std::vector<std::string> calls;
    for (const char* f : one) combine(calls, f, {awkward});
    // lambertW: far off the principal branch only the time limit ends the
    // library's iteration (below), so those arguments are left out here.
    combine(calls, "lambertW",
            {{"-1", "0", "1"},
             {"0", "0.0", "-1.0", "-0.3678794412", "1/2", "I", "10^100", "-10^100.0", "1.0e-300",
              "RD_NAN"}});
    combine(calls, "igamma",
            {{"0", "1", "-1", "0.5", "I", "10^100", "1.0e100000"},
             {"0", "0.0", "0.5", "-1", "I", "1.0e100000", "1.0e-100000", "RD_INF", "RD_NAN"}});
    combine(calls, "ibeta",
            {{"0", "1", "-1", "-2", "0.5", "I", "1.0e100000"},
             {"1", "-1", "0.5", "I", "0"},
             {"0", "1", "0.5", "-1", "2", "I", "0.5 + I", "1.0e-100000", "RD_NAN"}});
    combine(
        calls, "powermod",
        {{"0", "2", "1/5", "0.5", "I"}, {"0", "3", "-1", "10^30"}, {"0", "1", "5", "-5", "10^40"}});
    combine(calls, "igcdex", {{"0", "-5", "10^100", "0.5", "I"}, {"0", "7", "-10^100", "1/2"}});
    combine(calls, "int2text", {{"-255", "10^100", "0.5"}, {"0", "1", "2", "16", "37", "1.5"}});

    const std::vector<std::string> got = kxlang::run(calls);
    std::string bad;
    for (size_t k = 0; k < calls.size(); ++k) {
        const std::string& out = got[k];
        const bool internal = out.find("Internal failure") != std::string::npos;
        if (internal || out.rfind("<lost", 0) == 0) bad += calls[k] + " => " + out + "\n";
    }
    EXPECT_EQ(bad, "");
}

// A float argument gives a float also where the value is an integer.
TEST(LangArithErrors, FloatArgumentsGiveFloats) {
    kxlang::expectAll({
        {"zeta(-2.0), zeta(-4.0), zeta(-2), zeta(-100.0);", "0.0, 0.0, 0.0, 0.0"},
        {"domtype(zeta(-2.0)), domtype(zeta(-2));", "DOM_FLOAT, DOM_FLOAT"},
        {"zeta(0), zeta(-1), zeta(-3.0);", "-0.5, -0.08333333333, 0.008333333333"},
        {"zeta(-2.0 + 0.0*I);", "0.0"},
        {"gamma(1.0), gamma(5);", "1.0, 24.0"},
    });
}

// exp(x) - 1 far from 0 on both sides; the library's own routine ran out
// of memory there.
TEST(LangArithErrors, Exp1FarOut) {
    kxlang::expectAll({
        {"exp1(-1.0e100000), exp1(-50.0), exp1(-10^100);", "-1.0, -1.0, -1.0"},
        {"exp1(1.0), exp1(-1.0), exp1(2.0), exp1(-5.0);",
         "1.718281828, -0.6321205588, 6.389056099, -0.993262053"},
        {"exp1(0.5), exp1(1.0e-30), exp1(-0.5);", "0.6487212707, 1.0e-30, -0.3934693403"},
        {"DIGITS := 30: exp1(1.0), exp1(-69.0), exp1(-70.0);",
         "1.71828182845904523536028747135, -0.999999999999999999999999999999, -1.0"},
        {"DIGITS := 10:", ""},
        {"exp1(10^100.0);", "Error: Exponent of a real number is too large"},
        {"exp1(1000.0);", "1.970071114e434"},
        // complex, with the real part far from 0: no stack of gigabytes
        {"exp1(-10^15 + I), exp1(-10^19 + I), exp1(-1.0e400 + I);", "-1.0, -1.0, -1.0"},
        {"exp1(10^15 + I);", "Error: Exponent of a real number is too large"},
        {"exp1(1 + 2*I), exp(1 + 2*I) - 1;",
         "- 2.131204384 + 2.471726672*I, - 2.131204384 + 2.471726672*I"},
        {"exp1(-1 + I), exp(-1 + I) - 1;",
         "- 0.8012338897 + 0.3095598757*I, - 0.8012338897 + 0.3095598757*I"},
        {"exp1(10^-10*I);", "- 5.0e-21 + 0.0000000001*I"},
    });
}

// zeta far from the real axis answers at once: the library's sum there
// asked for a stack of gigabytes and doubled it at each try.
TEST(LangArithErrors, ZetaFarFromTheRealAxis) {
    kxlang::expectAll({
        {"zeta(10^18*I);", "Error: Loss of precision"},
        {"zeta(10^18*I);", "Error: Loss of precision"},
        {"zeta(2 + 10^19*I);", "Error: Loss of precision"},
        {"zeta(-2^40*I), zeta(2.0);", "Error: Loss of precision"},
        {"zeta(2.0), zeta(1/2 + 10*I);", "1.644934067, 1.54489522 - 0.1153364653*I"},
        // 2^-s below the precision: 1
        {"zeta(100 + 10^18*I), zeta(10^400 + 10^18*I);", "1.0, 1.0"},
        {"DIGITS := 30: zeta(1/2 + 10^16*I);", "Error: Loss of precision"},
    });
}

// Powers of intervals with an undefined part are undefined, as sums and
// products are.
TEST(LangArithErrors, IntervalPowersWithAnUndefinedPart) {
    kxlang::expectAll({
        {"(1 ... 2)^RD_NAN, RD_NAN^(1 ... 2), (1 ... 2)*RD_NAN;", "RD_NAN, RD_NAN, RD_NAN"},
        {"(1 ... 2)^RD_INF;", "1.0 ... RD_INF"},
    });
}

// An undefined float to any power is undefined, the square root included.
TEST(LangArithErrors, PowersOfAnUndefinedFloat) {
    kxlang::expectAll({
        {"RD_NAN^(1/2), RD_NAN^(1/3), RD_NAN^2, sqrt(RD_NAN);", "RD_NAN, RD_NAN, RD_NAN, RD_NAN"},
        {"norm(RD_NAN*x + 1, 2);", "RD_NAN"},
        {"RD_INF^(1/2);", "Error: Illegal argument [non-rd-function]"},
    });
}

// Off the principal branch the library's iteration for a tiny x runs on
// without bound (as for a huge one): it runs where the time limit (or an
// interrupt) ends it, and the kernel goes on.
TEST(LangArithErrors, LambertWFarOffThePrincipalBranchEndsAtTheTimeLimit) {
    kxlang::expectAll({
        {"_pref(Maxtime = 1): traperror(lambertW(-1, 1.0e-100000));", "1044"},
        {"_pref(Maxtime = 0): lambertW(-1, 1.0e-300), lambertW(1, 1.0e-2000);",
         "- 697.3227865 - 3.146104313*I, - 4613.606951 + 3.142273742*I"},
    });
}

TEST(LangArithErrors, CatalanIsEnclosedLikeTheOtherConstants) {
    kxlang::expectAll({
        {"hull(CATALAN);", "0.9159655941 ... 0.9159655942"},
        {"min(EULER, CATALAN), max(EULER, CATALAN, PI), min(CATALAN, 1);", "EULER, PI, CATALAN"},
        {"interval(CATALAN + 1);", "1.915965594 ... 1.915965595"},
        {"DIGITS := 40: hull(CATALAN);",
         "0.9159655941772190150546035149323841107741 ... "
         "0.9159655941772190150546035149323841107742"},
    });
    // At rising DIGITS (so that every enclosure is computed afresh) the
    // bounds, written exactly enough in decimals, hold the true value and
    // lie closer than 10^-DIGITS.
    kxlang::expectNoneBad(
        {kxlang::kRandomDefinition,
         {std::string("C := text2int(\"") + kCatalanDigits + "\")/10^1000:", ""},
         {"num := proc(s) begin text2int(substring(s, 3, length(s) - 2))/10^(length(s) - 2) "
          "end_proc:",
          ""},
         {"bad := []: d := 0:", ""}},
        20240,
        {"for it from 1 to 25 do d := d + 1 + rnd(35); DIGITS := d; h := hull(CATALAN); "
         "n := d + 40; lo := num(rdfloat2text(op(h, 1), n, 1)); "
         "hi := num(rdfloat2text(op(h, 2), n, -1)); "
         "if not (lo <= C and C + 10^(-1000) <= hi and hi - lo < 10^(-d)) then "
         "bad := append(bad, d) end_if end_for: DIGITS := 10:"});
}

}  // namespace
