// Test doubles and helpers for the number module: the object store and the
// arithmetic brought up together, a counting event poll, a captured error
// printer, and stand-ins for the evaluator's numeric evaluation and
// difference of non-numbers.
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

namespace kxnum {

int gPolls = 0;
int gPollError = 0;           // raised by the poll when not 0
std::string gMessages;        // every printed error, one per line
int gToFloatCalls = 0;
// Values of the stand-in expressions (DOM_STRING cells) at the current
// precision; names starting with "err" raise error 1005, other unknown names
// stay as they are (like symbols).
std::map<std::string, std::function<MCAT_gen()>> gExprs;
size_t gUsedAfterStore = 0;

namespace {

void countingPoll() {
    ++gPolls;
    if (gPollError) MEV_set_error(gPollError, "");
}

void capture(int32_t, const char* text) {
    gMessages += text;
    gMessages += "\n";
}

MMMTheader* exprToFloat(MMMTheader* x) {
    ++gToFloatCalls;
    if (!MTR_is_cat(x, DOM_STRING)) return MCA_plain_to_float(x);
    const std::string name = MSR_get_string(x);
    if (name.compare(0, 3, "err") == 0) MEV_set_error(1005, "float");
    auto it = gExprs.find(name);
    if (it == gExprs.end()) return MMMcopy(x);
    return MCA_init_cat_pari(it->second(), 1);
}

std::string nameOf(MMMTheader* x) {
    if (MTR_is_cat(x, DOM_STRING)) return MSR_get_string(x);
    if (MTR_is_cat(x, DOM_INT)) return std::to_string(MCA_int_value(x));
    if (MTR_is_cat(x, DOM_RAT)) {
        const uint32_t* img = MCA_cat_image(x);
        const uint32_t* n = img + img[1];
        const uint32_t* d = img + img[2];
        std::string s = (n[1] >> 24) == 0xff ? "-" : "";
        return s + std::to_string(n[2]) + "/" + std::to_string(d[2]);
    }
    return "?";
}

MMMTheader* exprMinus(MMMTheader* a, MMMTheader* b) {
    if (MCA_is_number(a) && MCA_is_number(b)) return MCA_plain_minus(a, b);
    return MTR_new_cat_string((nameOf(a) + "-" + nameOf(b)).c_str());
}

}  // namespace

void setUp(long stackBytes) {
    ZELV_env.arithStackSize = stackBytes;
    ZELV_env.primeLimit = 100000;
    MCA_set_digits(10);
    MCA_reset();
    kxtest::boot("MCA");
    gUsedAfterStore = kxtest::memoryAfter("MCM");
    gPolls = 0;
    gPollError = 0;
    gMessages.clear();
    gToFloatCalls = 0;
    gExprs.clear();
    MEVV_ERROR = 0;
    MEVV_print_error_hook = capture;
    MCAV_poll_hook = countingPoll;
    MCA_install_plain_services();
    ZELV_services.to_float = exprToFloat;
    ZELV_services.minus = exprMinus;
}

void tearDown() {
    kxtest::reset("MCM");
    MCAV_poll_hook = nullptr;
    MCA_set_digits(10);
    gExprs.clear();
}

MMMTheader* num(const char* text) { return MCA_init_cat_pari(MCAP::lisexpr(text, prec), 1); }

MMMTheader* rat(long p, long q) {
    return MCA_init_cat_pari(MCAP::gdiv(MCAP::stoi(p), MCAP::stoi(q)), 1);
}

// A complex number from two texts, built without normalisation.
MMMTheader* cplx(const char* re, const char* im) {
    return MCA_make_cat_pari(MCAP::mkcomplex(MCAP::lisexpr(re, prec), MCAP::lisexpr(im, prec)), 1);
}

bool sameNumber(MMMTheader* a, MMMTheader* b) { return MCM_equal_intern(a, b); }

double toDouble(MMMTheader* x) {
    MCAT_stack_mark mark;
    return MCAP::rtodbl(MCAP::gtofp(MCA_cat_to_pari(x), 4));
}

int16_t cat(MMMTheader* x) { return MTR_cat(x); }

// Words of the image of a number cell (length field of its code word).
long words(MMMTheader* x) { return long(MCA_cat_image(x)[0] & 0xffffu); }

}  // namespace kxnum
