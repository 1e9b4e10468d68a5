// The Scilab link: the link object, the converter between kernel values and
// Scilab objects on the udx channel, and the module state they share.
#ifndef NUMLINK_MSI_LINK_H
#define NUMLINK_MSI_LINK_H

#include <cstdint>

#include "kalix_module.h"
#include "udx_io.h"

// The channel to Scilab and its IEEE-double state.
extern udx_io_rep MSI_udx_channel;
extern udx_ieee_rep MSI_udx_ieee;
// The kernel's non-finite floats: infinity, minus infinity, undefined.
extern MTcell MSIVinf;
extern MTcell MSIVninf;
extern MTcell MSIVnan;

// A kernel float of a double read from Scilab; infinities and NaN become
// the kernel's RD_INF, RD_NINF and RD_NAN.
MTcell MSIfloat(double d);
// re + im*I by the kernel's arithmetic; a pair the kernel cannot hold as a
// complex number (an infinite or undefined part) gives the non-finite float of
// its real part when the imaginary part is zero, else the undefined float.
MTcell MSIcomplex(double re, double im);

// A module error (kernel error 1028): the text, a blank and the qualified
// name of the module function that is running.
[[noreturn]] void MSIerror(const char* text);
// The language function named by the text applied to n arguments (their
// references taken over); a new reference.
MTcell MSIcall(const char* name, long n, ...);
// Checks for a Scilab interrupt or child death noted by the signal
// handlers and acts on it (may raise a kernel error).
void MSIhandleSignals();

// A kernel value owned by the holder: freed on every way out.
class MSIref {
public:
    MSIref() = default;
    explicit MSIref(MTcell c) : c_(c) {}
    ~MSIref() {
        if (c_) MFfree(c_);
    }
    MSIref(const MSIref&) = delete;
    MSIref& operator=(const MSIref&) = delete;
    MTcell get() const { return c_; }
    operator MTcell() const { return c_; }
    MTcell release() {
        MTcell c = c_;
        c_ = nullptr;
        return c;
    }
    void reset(MTcell c) {
        if (c_) MFfree(c_);
        c_ = c;
    }

private:
    MTcell c_ = nullptr;
};

// Channel calls: every int is 32 bits in the channel's int encoding, every
// double 8 bytes in its IEEE encoding. The sends collect; MSIsend writes
// what was collected (0 when the channel failed or Scilab has gone).
int MSIsend_long(const int32_t* values, int count, int = 0);
int MSIsend_double(const double* values, int count, int = 0);
int MSIsend();
// Reads work on the object that MSIrecv has read whole from the channel
// (1, or 0 when its head is impossible); past its end they give zeros.
int MSIrecv_long(int32_t* values, int count, int = 0);
int MSIrecv_double(double* values, int count, int = 0);
int MSIrecv();
// Bytes of the object not yet taken, and whether a read went past its end.
long MSIrecv_left();
bool MSIrecv_overrun();
// Forgets any object being read or written (a new or closed channel).
void MSIresetIncoming();

class MSITconvert {
public:
    enum Err { ok = 0, no_memory = 1, cant_send = 2, wrong_type = 3, cant_convert = 4, bad_return = 5 };
    static const char* const Messages_[6];
    static const char* error_text(int code) { return code >= 0 && code < 6 ? Messages_[code] : ""; }

    static constexpr int csize_ = 63;
    static constexpr int scilab_blank_ = 40;
    static constexpr int scilab_eol_ = 99;
    // A byte from 128 up (part of a UTF-8 character) travels as its value
    // plus this offset, past the end-of-line code.
    static constexpr int scilab_byte_ = 100;
    static const char small_characters_[csize_];
    static const char big_characters_[csize_];

    static bool isodd_(long n) { return n % 2 == 0; }
    static long odd_(long n) { return n % 2 == 0 ? n : n + 1; }
    // Codes of the characters of a text (new[], strlen(text) of them).
    static int32_t* c2ScilabString(const char* text);
    // The text of count codes (new[], zero-terminated).
    static char* ScilabString2c(const int32_t* codes, long count);

    double convertNumber(MTcell number, bool* ok);
    void convertComplexNumber(MTcell number, double* pair, bool* ok);

    int init() { return 0; }
    int sendElem(MTcell object, bool flag);
    int send() { return MSIsend() ? ok : cant_send; }
    int recv(MTcell* result, long returnType);

private:
    // Sending is done by the builder of msi_send.cpp, which builds each
    // object's runs before anything is written.
    // --- receiving (msi_recv.cpp) ---
    struct header {
        int32_t type, m, n, it;
    };
    int recvPackingVector();
    int recvHeader(header* h);
    int recv2(MTcell* result, long returnType);
    int recvNumber(MTcell* result, bool complex);
    int recvMatrix(MTcell* result, long m, long n, bool complex, long returnType);
    int recvPolynomialIdent(MTcell* result);
    int recvPolynomialData(MTcell* result, long count, bool real);
    int recvPolynomial(MTcell* result, bool real, long returnType);
    int recvPolynomialMatrix(MTcell* result, long m, long n, bool real, long returnType);
    int recvBooleans(MTcell* result, long m, long n, long returnType);
    int recvString2(MTcell* result, long count);
    int recvStrings(MTcell* result, long m, long n, long returnType);
    int recvSparseBoolean(MTcell* result, long m, long n, long nel, long returnType);
    int recvSparse(MTcell* result, long m, long n, bool complex, long returnType);
    int recvList(MTcell* result, long k, bool tlist, long returnType);
    // Nesting of the lists being read; deeper ones are refused.
    int depth_ = 0;
};

class MSITzel {
public:
    static const char* const Messages_[10];
    static const char* error_text(int code) { return code >= 0 && code < 10 ? Messages_[code] : ""; }
    int toscilab(MTcell object, bool flag);
    int fromscilab(MTcell* result, long returnType);
    bool clientisup() const { return up_; }
    void setUp(bool up) { up_ = up; }

private:
    bool up_ = false;
};

extern MSITzel MSIVlink;

#endif
