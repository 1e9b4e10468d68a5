// The numeric built-ins of the arithmetic family: the transcendental
// functions, which compute on floats, and the rounding and integer
// functions.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangArithFamily, TranscendentalFunctionsComputeOnFloats) {
    kxlang::expectAll({
        // numbers become floats first, so even exact arguments give floats
        {"sin(0);", "0.0"},
        {"exp(0);", "1.0"},
        {"ln(1);", "0.0"},
        {"sin(1/2);", "0.4794255386"},
        {"sqrt(2);", "1.414213562"},
        {"float(sin(1));", "0.8414709848"},
        {"DIGITS := 30: exp(1);", "2.71828182845904523536028747135"},
        {"DIGITS := 10: exp(1);", "2.718281828"},
        // identifiers with a value and constants are converted as well
        {"x := 2: sin(x);", "0.9092974268"},
        {"delete x: sin(x);", "sin(x)"},
        // complex arguments and results; a zero imaginary part disappears
        {"exp(I);", "0.5403023059 + 0.8414709848*I"},
        {"sqrt(-4);", "2.0*I"},
        {"ln(-1);", "3.141592654*I"},
        {"sin(0.5 + 0*I);", "0.4794255386"},
        // every member reaches its routine
        {"[arccosh(2), arcsinh(1), arctanh(1/2)];", "[1.316957897, 0.881373587, 0.5493061443]"},
        {"[cosh(1), sinh(1), tanh(1)];", "[1.543080635, 1.175201194, 0.761594156]"},
        {"[arcsin(1/2), arccos(1/2), arctan(1)];", "[0.5235987756, 1.047197551, 0.7853981634]"},
        {"[cos(1), tan(1)];", "[0.5403023059, 1.557407725]"},
        // far out tanh is the sign of the real part and a tiny imaginary part,
        // or the sign alone once that part is below every float
        {"tanh(1e6 + I), tanh(-1e6 + 2*I);",
         "1.0 + 1.976648531e-868589*I, - 1.0 - 1.645152067e-868589*I"},
        {"tanh(3e6 + I), tanh(-7e8 - 5617.06*I), tanh(5e15 - 0.78*I), tanh(1e400000 + I);",
         "1.0, -1.0, 1.0, 1.0"},
        {"DIGITS := 100: tanh(120.0 + I);",
         "1.0 + 1.069203325819034812339921120286408280802615513922955267758607180761"
         "529564415406216701724591250432613e-104*I"},
        {"DIGITS := 10:", ""},
        // far from 0 on either side of the real axis (one side cancelled to
        // log(0)), and in the left half-plane
        {"[arcsin(1e19 + 1.0*I), arcsin(-1e19 - 1.0*I), arccos(1e19 - 1.0*I)];",
         "[1.570796327 + 44.44226395*I, - 1.570796327 - 44.44226395*I, 1.0e-19 + 44.44226395*I]"},
        {"[arccos(-1.0 - 1e19*I), arccos(-3.0 - I), arcsin(-6e8 + 5213.18*I)];",
         "[1.570796327 + 44.44226395*I, 2.803891544 + 1.824198702*I, "
         "- 1.570787638 + 20.90558739*I]"},
        {"[arcsinh(-1e19 + 1.0*I), arcsinh(-1.0 - 1e19*I), arcsinh(-3.0 + I)];",
         "[- 44.44226395 + 1.0e-19*I, - 44.44226395 - 1.570796327*I, "
         "- 1.864161544 + 0.3076036495*I]"},
        {"[arccosh(-1e19 + 1.0*I), arccosh(-1.0 - 1e19*I), arccosh(-3.0 - I)];",
         "[44.44226395 + 3.141592654*I, 44.44226395 - 1.570796327*I, "
         "1.824198702 - 2.803891544*I]"},
        {"DIGITS := 30: arcsin(-6e8 + 5213.18*I);",
         "- 1.57078763816156350453975684099 + 20.9055873937781119562783274549*I"},
        {"DIGITS := 10:", ""},
        {"[gamma(5), zeta(2), psi(1)];", "[24.0, 1.644934067, -0.5772156649]"},
        {"[erfc(1), eint(1), exp1(1)];", "[0.1572992071, 0.2193839344, 1.718281828]"},
        // E1 of small positive reals by its series: -EULER - ln x + x - ...
        {"[eint(1e-25), eint(1e-300), eint(0.5)];", "[56.98741166, 690.1983122, 0.5597735948]"},
        {"DIGITS := 50: eint(0.5);", "0.55977359477616081174679593931508523522684689031635"},
        {"DIGITS := 10: eint(-1e-25);", "56.98741166 - 3.141592654*I"},
    });
}

TEST(LangArithFamily, TranscendentalFunctionsOfSymbolsStay) {
    kxlang::expectAll({
        {"sin(x);", "sin(x)"},
        {"sin(hold(x));", "sin(x)"},
        // the argument is kept as the float conversion left it (sums
        // convert through the library's float entry of _plus)
        {"cos(x + 1);", "cos(x + 1.0)"},
        {"sin([1]);", "sin([1.0])"},
        {"(sin + cos)(x);", "cos(x) + sin(x)"},
        {"sin(FAIL);", "FAIL"},
        {"sin(1, 2);", "Error: Wrong number of arguments [sin]"},
        {"exp();", "Error: Wrong number of arguments [exp]"},
        // errors of the library come back as kernel errors
        {"ln(0);", "Error: singularity"},
    });
}

TEST(LangArithFamily, TranscendentalFunctionsAtInfinityAndNaN) {
    kxlang::expectAll({
        {"exp(-RD_INF);", "0.0"},
        {"exp(RD_INF);", "RD_INF"},
        {"arctan(RD_INF);", "1.570796327"},
        {"arctan(-RD_INF);", "-1.570796327"},
        {"ln(-RD_INF);", "RD_NAN"},
        {"sin(RD_INF);", "RD_NAN"},
        {"tanh(-RD_INF);", "-1.0"},
        {"erfc(-RD_INF);", "2.0"},
        {"eint(-RD_INF);", "RD_NINF"},
        {"arcsinh(-RD_INF);", "RD_NINF"},
        {"cosh(-RD_INF);", "RD_INF"},
        // NaN gives NaN everywhere, also where infinity has a finite value
        {"arctan(RD_NAN);", "RD_NAN"},
        // the table answers without the routine
        {"Si(RD_INF);", "1.570796327"},
        {"Ci(-RD_INF);", "0.0"},
    });
}

TEST(LangArithFamily, FloorCeilTruncFracCleanUpDecimalNoise) {
    kxlang::expectAll({
        {"floor(2.99999999999999);", "3"},
        {"frac(2.99999999999999);", "0.0"},
        {"ceil(2.00000000000001);", "2"},
        {"trunc(-2.99999999999999);", "-3"},
        // round is applied to the float as it is
        {"round(2.49999999999999);", "2"},
        // with more digits the noise is significant
        {"DIGITS := 20: floor(2.99999999999999);", "2"},
        {"DIGITS := 10: floor(1.0e-30);", "0"},
        {"floor(-1.0e-30);", "0"},
        // exact numbers
        {"round(5/2);", "3"},
        {"round(-5/2);", "-2"},
        {"trunc(-7/2);", "-3"},
        {"floor(-7/2);", "-4"},
        {"ceil(7/2);", "4"},
        {"frac(7/2);", "1/2"},
        {"frac(-2.5);", "0.5"},
        {"trunc(-2.5);", "-2"},
        {"floor(PI);", "3"},
        // complex numbers: real and imaginary parts separately
        {"floor(7/2 + 5/3*I);", "3 + I"},
        {"frac(1.5 + 2.25*I);", "0.5 + 0.25*I"},
        {"round(2.5 + 3.5*I);", "3 + 4*I"},
        {"floor(2.5 + 0.5*I);", "2"},
        // symbols stay
        {"floor(x);", "floor(x)"},
        {"round(x + 1);", "round(x + 1)"},
        {"floor(1, 2);", "Error: Wrong number of arguments [floor]"},
        {"floor(RD_INF);", "Error: Illegal argument [non-rd-function]"},
    });
}

TEST(LangArithFamily, LargeFloatValuesRaiseThePrecisionForTheirIntegerPart) {
    // A domain element whose float value needs 41 digits in its integer
    // part: floor converts it at that precision, and DIGITS is back at 10
    // afterwards, also when the conversion fails.
    kxlang::expectAll({
        {"d := newDomain(\"big\"): d::float := proc(e) begin float(10^40 + 7) end_proc:", ""},
        {"e := new(d, 1): floor(e);", "10000000000000000000000000000000000000007"},
        {"DIGITS;", "10"},
        // a negative value, or a complex one, needs as many digits
        {"d::float := proc(e) begin float(-10^40 - 7) end_proc: floor(e);",
         "-10000000000000000000000000000000000000007"},
        {"DIGITS;", "10"},
        {"round(PI*10^30), round(-PI*10^30), trunc(-PI*10^30);",
         "3141592653589793238462643383280, -3141592653589793238462643383280, "
         "-3141592653589793238462643383279"},
        {"floor(-PI*10^30), ceil(-PI*10^30), frac(-PI*10^30);",
         "-3141592653589793238462643383280, -3141592653589793238462643383279, 0.4971158028"},
        {"floor(-PI*10^30 + I*PI*10^20), round(1 - I*PI*10^30);",
         "- 3141592653589793238462643383280 + 314159265358979323846*I, "
         "1 - 3141592653589793238462643383280*I"},
        {"DIGITS;", "10"},
        {"d::float := proc(e) begin error(\"no value\") end_proc:", ""},
        {"floor(e);", "Error: no value [d::float]"},
        {"DIGITS;", "10"},
        // a slot of the element's own domain takes over
        {"d::floor := proc(e) begin \"own floor\" end_proc: floor(e);", "\"own floor\""},
    });
}

// The fraction of a large symbolic value has DIGITS right digits: the
// value is converted with room for its integer part and DIGITS more.
TEST(LangArithFamily, FracOfLargeSymbolicValuesHasDigitsRightDigits) {
    kxlang::expectAll({
        {"frac(PI*10^15), frac(-EULER*10^20);", "0.2384626434, 0.3487909918"},
        {"frac(3^(1/3)*10^40 + I*PI*10^25);", "0.6925349935 + 0.8327950288*I"},
        {"DIGITS := 20: frac(PI*10^30);", "0.50288419716939937511"},
        {"DIGITS := 10: DIGITS;", "10"},
        // a float keeps the fraction it holds
        {"frac(float(PI*10^15)), frac(2.99999999999999);", "0.2385253906, 0.0"},
        {"frac(ln(8)/ln(2));", "0.0"},
    });
}

TEST(LangArithFamily, FracOfSymbolicValuesAgreesWithAHigherPrecision) {
    kxlang::expectNoneBad(
        {
            {"bad := []:", ""},
            kxlang::kRandomDefinition,
            {"check := proc(v, d) local a, b; begin DIGITS := d; a := frac(v); DIGITS := 100; "
             "b := frac(v); if abs(a - b) > 10^(1 - d)*abs(b) then bad := bad.[[v, d, a, b]] "
             "end_if; DIGITS := 10 end_proc:",
             ""},
        },
        4711,
        {"for i from 1 to 60 do check((-1)^rnd(2)*[PI, EULER, 2^(1/2)][1 + rnd(3)]*10^rnd(41), "
         "[10, 20][1 + rnd(2)]) end_for:"});
}

TEST(LangArithFamily, AbsIsprimeNextprimeFact) {
    kxlang::expectAll({
        {"abs(-3);", "3"},
        {"abs(-3.5);", "3.5"},
        {"abs(-2/3);", "2/3"},
        {"abs(3 + 4*I);", "5"},
        {"abs(-RD_INF);", "RD_INF"},
        {"abs(x);", "abs(x)"},
        {"isprime(7);", "TRUE"},
        {"isprime(-7);", "FALSE"},
        {"isprime(1);", "FALSE"},
        {"isprime(2^61 - 1);", "TRUE"},
        // Proved by the library's worker threads, whose stacks must grow.
        {"isprime(nextprime(2^209)), isprime(3*nextprime(2^209));", "TRUE, FALSE"},
        {"isprime(x);", "isprime(x)"},
        {"isprime(7.0);", "Error: Integer expected [isprime]"},
        {"nextprime(100);", "101"},
        {"nextprime(10^20);", "100000000000000000039"},
        {"nextprime(1.5);", "Error: Integer expected [nextprime]"},
        {"fact(20);", "2432902008176640000"},
        {"fact(0);", "1"},
        {"fact(1), fact(2), fact(25);", "1, 2, 15511210043330985984000000"},
        // Long factorials against their definition and a known digit count.
        {"bool(fact(3000) = _mult(i $ i = 1..3000)), length(fact(100000));", "TRUE, 456574"},
        {"fact(100000) mod 1000000007;", "457992974"},
        {"fact(x);", "fact(x)"},
        {"fact(-1);", "Error: Non-negative integer expected [specfunc::fact]"},
        {"fact(2.0);", "Error: Non-negative integer expected [specfunc::fact]"},
        {"fact(1/2);", "Error: Non-negative integer expected [specfunc::fact]"},
        {"fact(2147483648);", "Error: Integer too large in context [specfunc::fact]"},
    });
}

TEST(LangArithFamily, ComplexFloatsKeepPartsBelowThePrecisionOfOne) {
    // The exact 0 beside a tiny float part becomes a float zero that must
    // not swallow what is added to it.
    kxlang::expectAll({
        {"abs(5.0e-20*I), abs(3.0e-20 + 4.0e-20*I);", "5.0e-20, 5.0e-20"},
        {"abs(1.0e-19 + 1.0e-19*I), abs(float(3/10^40 + 4/10^40*I));", "1.414213562e-19, 5.0e-40"},
        {"3.0e-21 + 4.0e-21*I, 1.0e-300*I + 2.0e-300;",
         "3.0e-21 + 4.0e-21*I, 2.0e-300 + 1.0e-300*I"},
        {"sign(1.0e-20*I), sign(1.0e-19 + 1.0e-19*I), sign(1.0e-20*I/1.0e-20);",
         "I, 0.7071067812 + 0.7071067812*I, I"},
        {"(1.0e-21 + 1.0e-21*I)^2, gamma(10^-20*I);", "2.0e-42*I, -1.0e20*I"},
        // a float zero part, written or left by a cancellation, is zero
        {"abs(0.0 + 1.0e-20*I), abs((1.0 + 1.0e-20*I) - 1.0), sign(0.0 + 1.0e-20*I);",
         "1.0e-20, 1.0e-20, I"},
        // parts of size 1 and more are as before
        {"5.0 + 1.0e30*I, 1.0e-30 + 1.0*I, abs(0.5*I);", "5.0 + 1.0e30*I, I, 0.5"},
    });
    // |z|^2 = a^2 + b^2 for z built from the floats of a and b, with parts
    // of any size at a random DIGITS.
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE:", ""}, kxlang::kRandomDefinition, {"bad := []:", ""}}, 20261218,
        {"for it from 1 to 200 do "
         "d := 5 + rnd(30); e := rnd(400); "
         "a := (rnd(2001) - 1000)/10^e; b := (1 + rnd(1000))*(-1)^rnd(2)/10^(e + rnd(4) - 2); "
         "if rnd(2) = 0 then t := a; a := b; b := t end_if; "
         "DIGITS := d; m := abs(float(a) + float(b)*I); "
         "DIGITS := d + 10; "
         "if abs(m^2/(a^2 + b^2) - 1) > 10^(2 - d) then bad := append(bad, [d, a, b, m]) end_if; "
         "DIGITS := 10 end_for:"});
}

TEST(LangArithFamily, LossOfPrecisionFollowsTheDigitsOfTheFloat) {
    // A float of DIGITS < 8 holds 32 bits, which the library's words hold
    // with 32 more: its check of the reduction modulo pi/2 is made at 32.
    kxlang::expectAll({
        {"DIGITS := 5:", ""},
        {"cos(10^14);", "Error: Loss of precision"},
        {"tanh(10^14*I);", "Error: Loss of precision"},
        {"cos(12345678901);", "Error: Loss of precision"},
        {"exp1(10^14*I);", "Error: Loss of precision"},
        {"eint(10^14*I);", "Error: Loss of precision"},
        {"Ci(10^14);", "Error: Loss of precision"},
        {"cos(10^9), sin(6*10^9), Si(10^14);", "0.83789, -0.3172, 1.5708"},
        {"DIGITS := 10:", ""},
        {"cos(10^14), Ci(10^19);", "-0.977828288, -9.27063166e-20"},
        {"eint(3*10^19*I);", "Error: Loss of precision"},
    });
    // At every DIGITS the bound is pi/2 2^bits (pi/4 2^bits for the
    // doubled argument of a complex tanh), bits those of the float.
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE:", ""}, {"bad := []:", ""}},
        {"for d from 1 to 60 do DIGITS := d; "
         "b := 32*(trunc((d + 2)*0.103810253 + 3) - 2); "
         "ok := [traperror(cos(2^b*7/5)), traperror(sin(-2^b*7/5)), "
         "traperror(exp(2^b*7/5*I)), traperror(tanh(2^b*7/10*I)), traperror(tan(2^b*7/5))]; "
         "lost := [traperror(cos(2^b*17/10)), traperror(sin(-2^b*17/10)), "
         "traperror(exp(2^b*17/10*I)), traperror(tanh(2^b*9/10*I)), traperror(tan(2^b*17/10))]; "
         "if ok <> [0 $ 5] or lost <> [11 $ 5] then bad := append(bad, [d, ok, lost]) end_if "
         "end_for: DIGITS := 10:"});
}

TEST(LangArithFamily, PsiNearThePolesFromBelow) {
    kxlang::expectAll({
        {"psi(-1.0e-39), psi(-1.0e-38), psi(-1e-30), psi(-1.0e-400);",
         "1.0e39, 1.0e38, 1.0e30, 1.0e400"},
        // -3 - 10.0^(-17) is the float -3 - 46*2^(-62)
        {"psi(-3 - 10.0^(-17)), psi(-1/2), psi(-10^6 - 0.3);",
         "1.002540439e17, 0.03648997398, 16.09801203"},
        {"DIGITS := 40: psi(-1/3);", "1.681765584213411527597659183354886878129"},
        {"DIGITS := 10:", ""},
        {"psi(-2.0);", "Error: singularity"},
        {"psi(-10^19 - 1/2);", "Error: singularity"},
    });
    // psi(x) = psi(x + n + 1) - sum of 1/(x + j), j = 0..n, for x near -n.
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE:", ""}, kxlang::kRandomDefinition, {"bad := []:", ""}}, 1218,
        {"for it from 1 to 100 do "
         "d := 5 + rnd(30); n := rnd(20); "
         "k := if n = 0 then 1 + rnd(60) else 1 + rnd(d - 2) end_if; "
         "DIGITS := d; x := float(-n + (-1)^rnd(2)*(1 + rnd(9))/10^k); p := psi(x); "
         "DIGITS := d + 30; r := psi(x + n + 1) - _plus(1/(x + j) $ j = 0..n); "
         "if abs(p/r - 1) > 10^(2 - d) then bad := append(bad, [d, x, p, r]) end_if; "
         "DIGITS := 10 end_for:"});
}

TEST(LangArithFamily, SineAndCosineIntegralsAndIncompleteBeta) {
    kxlang::expectAll({
        {"Si(0);", "0.0"},
        {"Si(1.0);", "0.9460830704"},
        {"Si(-1.0);", "-0.9460830704"},
        {"Ci(1.0);", "0.3374039229"},
        {"Ci(-1.0);", "0.3374039229 + 3.141592654*I"},
        {"Si(100.0);", "1.562225467"},
        {"Ci(100.0);", "-0.005148825143"},
        {"Si(1.0 + I);", "1.104222658 + 0.882453805*I"},
        {"Ci(1.0 + I);", "0.8821721806 + 0.2872491335*I"},
        {"Ci(-1.0 + I);", "0.8821721806 + 2.85434352*I"},
        {"Si(RD_INF);", "1.570796327"},
        {"DIGITS := 30: Si(1.0);", "0.946083070367183014941353313823"},
        {"Ci(1.0);", "0.337403922900968134662646203889"},
        {"DIGITS := 10: ibeta(2, 3, 0.5);", "0.6875"},
        {"ibeta(2, 2, 0.5);", "0.5"},
        {"ibeta(2, 3, 1);", "1.0"},
        {"ibeta(2, 3, 1.5);", "Error: Argument out of range [ibeta]"},
        {"ibeta(0, 1, 0.5);", "Error: singularity [ibeta]"},
        {"ibeta(x, 2, 3);", "ibeta(x, 2, 3)"},
        {"ibeta(1, 2);", "Error: Wrong number of arguments [ibeta]"},
        {"lambertW(1);", "0.5671432904"},
        // igamma(0, x) is eint(x), also near 0 where the continued fraction
        // would need more than its 99999 terms
        {"igamma(0, 1e-10), igamma(0, 1e-30), igamma(0.0, 1/2), igamma(0, 3.0);",
         "22.44863527, 68.50033712, 0.5597735948, 0.01304838109"},
        // at the branch point -1/e to within the precision, W is -1 on both
        // real branches, and just beside it -1 + p - p^2/3 + ...
        {"lambertW(-1/exp(1.0)), lambertW(-1, -1/exp(1.0));", "-1.0, -1.0"},
        {"x0 := -1/exp(1.0): lambertW(x0 + 1e-19), lambertW(-1, x0 + 1e-19);",
         "-0.9999999993, -1.000000001"},
        {"lambertW(x0 - 1e-19);", "- 1.0 + 0.000000000658544508*I"},
        {"DIGITS := 20: x0 := -1/exp(1.0): lambertW(x0 - 2/10^28);",
         "- 1.0 + 0.000000000000033068529211667443268*I"},
        {"DIGITS := 10:", ""},
        {"erfc(0);", "1.0"},
        {"erfc(1.0 + 2.0*I);", "1.536643566 + 5.049143703*I"},
        {"erfc(0.2 + 9.0*I);", "3.853246444e33 + 8.272522649e33*I"},
        // far left erfc is 2 to any precision: its e^(x^2) needs no real
        {"erfc(-1e10), erfc(-6e27), erfc(-1e5 + I);", "2.0, 2.0, 2.0"},
        {"erfc(-40.0 + 0.5*I);", "2.0 - 1.794333155e-697*I"},
        // on and beside the imaginary axis, where erf is large
        {"erfc(14.0*I), erfc(-14.0*I);", "1.0 - 5.347250519e83*I, 1.0 + 5.347250519e83*I"},
        {"erfc(1e-5 - 14.0*I), erfc(0.99 + 5.0*I);",
         "- 1.493390921e80 + 5.34725031e83*I, 817572069.5 + 2935043176.0*I"},
    });
}

}  // namespace
