// The special-function and number-theory built-ins on awkward arguments:
// errors say what went wrong and name the call, never ask for a bug
// report; float arguments give floats; Catalan's constant has a tight
// enclosure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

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
// an error that names something in brackets (the call, mostly). None asks
// the user to report a bug.
TEST(LangArithErrors, NoFunctionAsksForABugReportAndErrorsNameTheCall) {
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
        const bool report = out.find("Please report") != std::string::npos;
        const bool unnamed = out.rfind("Error: ", 0) == 0 && out.find('[') == std::string::npos;
        if (report || unnamed || out.rfind("<lost", 0) == 0) bad += calls[k] + " => " + out + "\n";
    }
    EXPECT_EQ(bad, "");
}

TEST(LangArithErrors, LibraryErrorsSayWhatHappenedAndNameTheCall) {
    kxlang::expectAll({
        // a complex argument where ibeta needs a real one
        {"ibeta(1, 2, I);", "Error: Real number expected [ibeta]"},
        {"ibeta(2, 3, 0.5 + I);", "Error: Real number expected [ibeta]"},
        {"ibeta(1 + I, 2, 0.5), ibeta(1, 2*I, 0.5);", "Error: Real number expected [ibeta]"},
        {"traperror(ibeta(1, 2, I));", "1006"},
        {"ibeta(-1, 2, 1/2);", "Error: singularity [ibeta]"},
        {"ibeta(2, 3, 1/2);", "0.6875"},
        // the library's own errors keep their texts and numbers
        {"isqrt(-1);", "Error: singularity [isqrt]"},
        {"traperror(isqrt(-1));", "426"},
        {"isqrt(10^40 + 1);", "100000000000000000000"},
        {"ln(0);", "Error: singularity [ln]"},
        {"gamma(-2.0), psi(0), zeta(1);", "Error: singularity [gamma]"},
        {"sin(10^20);", "Error: Loss of precision [sin]"},
        {"exp(10^10);", "Error: Exponent of a real number is too large [exp]"},
        {"floor(1.0e100000);", "Error: Loss of precision [floor]"},
        {"powermod(3, 2, 0);", "Error: Division by zero in div or mod [powermod]"},
        {"powermod(1/5, 1, 5);", "Error: Modular inverse does not exist [powermod]"},
        {"igamma(0, 0.0);", "Error: singularity [igamma]"},
        {"lambertW(-1, 0.0);", "Error: singularity [lambertW]"},
        {"Ci(0);", "Error: singularity [Ci]"},
        // an error while the arguments are computed names no function
        {"f := proc(x) begin 1/x end_proc: sin(f(0));",
         "Error: Division by zero;\nduring evaluation of 'f'"},
        {"d := newDomain(\"d\"): d::float := proc(e) begin 1/0 end_proc: sin(new(d, 1));",
         "Error: Division by zero"},
        // operators are no calls by name
        {"1/0;", "Error: Division by zero"},
        {"7 mod 0;", "Error: Division by zero in div or mod"},
    });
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
        {"exp1(10^100.0);", "Error: Exponent of a real number is too large [exp1]"},
        {"exp1(1000.0);", "1.970071114e434"},
    });
}

}  // namespace
