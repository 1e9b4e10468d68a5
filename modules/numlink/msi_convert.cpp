// The link object, the result texts, Scilab character codes, numbers to
// doubles and the channel calls every transfer goes through.
#include <cmath>
#include <cstring>
#include <new>

#include "msi_link.h"

MSITzel MSIVlink;

const char* const MSITzel::Messages_[10] = {"No error", "Data have wrong type", "Fatal error",
                                            "Error while converting the data numerically",
                                            "", "", "", "", "", ""};

const char* const MSITconvert::Messages_[6] = {"No error",
                                               "Running out of memory",
                                               "Cannot send the data",
                                               "Getting a wrong data type",
                                               "Cannot convert the data numerically",
                                               "The specified return type for the result is invalid"};

// Code i is entry i of the lower table, code -i entry i of the upper one.
const char MSITconvert::small_characters_[csize_] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
    'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v',
    'w', 'x', 'y', 'z', '_', '#', '!', '$', ' ', '(', ')', ';', ':', '+', '-', '*',
    '/', '\\', '=', '.', ',', '\'', '[', ']', '%', '|', '&', '<', '>', '~', '^'};
const char MSITconvert::big_characters_[csize_] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F',
    'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
    'W', 'X', 'Y', 'Z', 0,   0,   '?', 0,   '\t', 0,  0,   0,   0,   0,   0,   0,
    0,   '$', 0,   0,   0,   '"', '{', '}', 0,   0,   0,   '`', 0,   '@', 0};

int32_t* MSITconvert::c2ScilabString(const char* text) {
    const size_t len = std::strlen(text);
    int32_t* codes = new (std::nothrow) int32_t[len ? len : 1];
    if (!codes) return nullptr;
    for (size_t k = len; k-- > 0;) {
        const char c = text[k];
        int32_t code = scilab_blank_;
        for (int i = 0; i < csize_; ++i) {
            if (small_characters_[i] == c) {
                code = i;
                break;
            }
            if (big_characters_[i] == c) {
                code = -i;
                break;
            }
        }
        codes[k] = code;
    }
    return codes;
}

char* MSITconvert::ScilabString2c(const int32_t* codes, long count) {
    char* text = new (std::nothrow) char[count + 1];
    if (!text) return nullptr;
    for (long k = 0; k < count; ++k) {
        const int32_t c = codes[k];
        if (c > csize_ - 1 || c < -(csize_ - 1))
            text[k] = '!';
        else
            text[k] = c < 0 ? big_characters_[-c] : small_characters_[c];
    }
    text[count] = 0;
    return text;
}

namespace {

MTcell sub(MTcell a, MTcell b) { return MDM_entry<MTcell (*)(MTcell, MTcell)>(MDMI_MFsub)(a, b); }
bool is_neg(MTcell a) { return MDM_entry<bool (*)(MTcell)>(MDMI_MFisNeg)(a); }

bool is_real_number(MTcell x) {
    const int d = MFdom(x);
    return d == MDM_DOM_APM || d == MDM_DOM_FLOAT || d == MDM_DOM_INT || d == MDM_DOM_RAT;
}

}  // namespace

double MSITconvert::convertNumber(MTcell number, bool* ok) {
    // Only numbers convert; anything else counts as out of range.
    if (!number || !is_real_number(number)) {
        *ok = false;
        return 0.0;
    }
    // The undefined float has no place in the range (and no difference).
    if (MSIVnan && MFequal(number, MSIVnan)) {
        *ok = false;
        return 0.0;
    }
    MSIref diff(is_neg(number) ? sub(MFcopy(number), MFcopy(MSIVminvalue))
                               : sub(MFcopy(MSIVmaxvalue), MFcopy(number)));
    if (is_neg(diff)) {
        *ok = false;
        return 0.0;
    }
    *ok = true;
    return MFcdouble(number);
}

void MSITconvert::convertComplexNumber(MTcell number, double* pair, bool* ok) {
    pair[1] = 0.0;
    if (MFdom(number) != MDM_DOM_COMPLEX) {
        pair[0] = convertNumber(number, ok);
        return;
    }
    MSIref re(MFcomplexRe(number));
    pair[0] = convertNumber(re, ok);
    if (*ok) {
        MSIref im(MFcomplexIm(number));
        pair[1] = convertNumber(im, ok);
        if (!*ok) pair[1] = 0.0;
    }
}

MTcell MSIfloat(double d) {
    if (std::isnan(d)) return MFcopy(MSIVnan);
    if (std::isinf(d)) return MFcopy(d > 0 ? MSIVinf : MSIVninf);
    return MFdouble(d);
}

MTcell MSIcomplex(double re, double im) {
    if (!std::isfinite(re) || !std::isfinite(im)) {
        if (im == 0.0) return MSIfloat(re);
        return MFcopy(MSIVnan);
    }
    return MFadd(MFdouble(re), MFmult(MFdouble(im), MFcopy(MDM_const(MDMI_MFi))));
}

// --- channel calls ---------------------------------------------------------------
int MSIsend_long(const int32_t* values, int count, int) {
    if (count <= 0) return 1;
    send_n_int(&MSI_udx_channel, values, 4, 4 * count);
    return udx_geterror() ? 0 : 1;
}

int MSIsend_double(const double* values, int count, int) {
    if (count <= 0) return 1;
    send_n_ieee(&MSI_udx_channel, &MSI_udx_ieee, values, 8, 8 * count);
    return udx_geterror() ? 0 : 1;
}

int MSIsend() {
    udx_flush(&MSI_udx_channel);
    return 1;
}

int MSIrecv() { return 1; }

namespace {

// Reads count elements of size bytes; a time-out polls the kernel's events
// (a user interrupt leaves from there) and reads on. A channel that keeps
// failing for another reason ends in the error of a lost connection.
template <class Read>
int recv_elements(char* dst, int size, int count, Read read) {
    int done = 0;  // bytes
    const int total = size * count;
    int failures = 0;
    while (done < total) {
        const int want = total - done;
        const int r = read(dst + done, want);
        const int err = udx_geterror();
        if (!err) return 0;
        udx_reseterror();
        if (r < 0) done += want + r;
        MSIhandleSignals();
        if (err == 7) {
            failures = 0;
            MDM_entry<void (*)()>(MDMI_MFpeekEvents)();
            continue;
        }
        if (err == 2 || ++failures > 3) MSIerror("Cannot connect with Scilab");
    }
    return 0;
}

}  // namespace

int MSIrecv_long(int32_t* values, int count, int) {
    if (count <= 0) return 0;
    return recv_elements(reinterpret_cast<char*>(values), 4, count, [](char* p, int bytes) {
        return read_n_int(&MSI_udx_channel, p, 4, bytes);
    });
}

int MSIrecv_double(double* values, int count, int) {
    if (count <= 0) return 0;
    return recv_elements(reinterpret_cast<char*>(values), 8, count, [](char* p, int bytes) {
        return read_n_ieee(&MSI_udx_channel, &MSI_udx_ieee, p, 8, bytes);
    });
}

// --- the link object ---------------------------------------------------------------
int MSITzel::toscilab(MTcell object, bool flag) {
    MSITconvert c;
    c.init();
    const int r = c.sendElem(object, flag);
    if (r != 0) return r;
    return c.send();
}

int MSITzel::fromscilab(MTcell* result, long returnType) {
    MSITconvert c;
    return c.recv(result, returnType);
}
