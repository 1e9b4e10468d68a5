// The link object, the result texts, Scilab character codes, numbers to
// doubles and the channel calls every transfer goes through.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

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
        const unsigned char byte = static_cast<unsigned char>(c);
        int32_t code = byte >= 128 ? scilab_byte_ + byte : scilab_blank_;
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
        if (c >= scilab_byte_ + 128 && c < scilab_byte_ + 256)
            text[k] = static_cast<char>(c - scilab_byte_);
        else if (c > csize_ - 1 || c < -(csize_ - 1))
            text[k] = '!';
        else
            text[k] = c < 0 ? big_characters_[-c] : small_characters_[c];
    }
    text[count] = 0;
    return text;
}

namespace {

bool is_real_number(MTcell x) {
    const int d = MFdom(x);
    return d == MDM_DOM_APM || d == MDM_DOM_FLOAT || d == MDM_DOM_INT || d == MDM_DOM_RAT;
}

}  // namespace

double MSITconvert::convertNumber(MTcell number, bool* ok) {
    *ok = false;
    // Only numbers convert; anything else counts as out of range.
    if (!number || !is_real_number(number)) return 0.0;
    // Nor do the kernel's infinities and undefined float.
    for (MTcell special : {MSIVinf, MSIVninf, MSIVnan})
        if (special && MFequal(number, special)) return 0.0;
    // Every number in the range of doubles goes as the nearest double: one
    // beyond the largest converts to an infinity and is refused, one below
    // the smallest goes as 0.0.
    const double d = MFcdouble(number);
    if (!std::isfinite(d)) return 0.0;
    *ok = true;
    return d;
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
namespace {

void poll_events() { MDM_entry<void (*)()>(MDMI_MFpeekEvents)(); }

// Bytes handed to the socket at a time.
constexpr size_t kWritePiece = 1 << 20;

// The bytes of a transfer to Scilab, encoded by the channel, and how many
// of them the socket has taken. A write that waits keeps its progress here
// (a user interrupt leaves from the event poll); the next transfer in
// either direction finishes it first.
struct Outgoing {
    std::vector<char> bytes;
    size_t sent = 0;
};
Outgoing out;

// Bytes Scilab sent while the kernel was writing, in the order they came;
// reads take them before anything more from the channel. The channel's
// encodings are native, so bytes are taken as they are.
struct Early {
    std::vector<char> bytes;
    size_t taken = 0;
};
Early early;

// The channel's raw write: what its write buffer flushes is collected for
// write_out, which alone talks to the socket.
int collect(char* base, int offset, int count, int) {
    out.bytes.insert(out.bytes.end(), base + offset, base + offset + count);
    return count;
}

// Takes in what Scilab has sent, without waiting: first what the channel's
// read buffer holds, then one piece from the socket. False once Scilab's
// end is closed.
bool take_early() {
    udx_buffer& b = MSI_udx_channel.rbuf;
    if (b.base && b.end > b.position) {
        early.bytes.insert(early.bytes.end(), b.base + b.position, b.base + b.end);
        b.position = b.end = 0;
    }
    char piece[65536];
    const ssize_t n = recv(MSI_udx_channel.fd, piece, sizeof piece, MSG_DONTWAIT);
    if (n > 0) early.bytes.insert(early.bytes.end(), piece, piece + n);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

// Writes what is collected. Scilab may be writing an answer and wait for
// the kernel to read it before it reads again: while the socket takes
// nothing, what Scilab sends is taken in, and every 3 s without progress
// the kernel polls its events. False when the channel failed or Scilab has
// gone.
bool write_out() {
    if (!udx_flush(&MSI_udx_channel) && udx_geterror()) return false;
    bool open = true;
    while (out.sent < out.bytes.size()) {
        pollfd p = {MSI_udx_channel.fd, static_cast<short>(POLLOUT | (open ? POLLIN : 0)), 0};
        const int r = poll(&p, 1, 3000);
        if (r < 0 && errno != EINTR) return false;
        // An interrupt that came as the socket got ready is taken too: left
        // for later, it would abort the next transfer instead of this one.
        MSIhandleSignals();
        if (r <= 0) {
            if (!MSIVlink.clientisup()) return false;
            if (r == 0) poll_events();
            continue;
        }
        if (p.revents & POLLNVAL) return false;
        if (open && (p.revents & POLLIN)) open = take_early();
        if (p.revents & (POLLOUT | POLLERR | POLLHUP)) {
            const size_t want = std::min(out.bytes.size() - out.sent, kWritePiece);
            const ssize_t n = send(MSI_udx_channel.fd, out.bytes.data() + out.sent, want, MSG_NOSIGNAL);
            if (n > 0)
                out.sent += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
        }
    }
    out = Outgoing();
    return true;
}

}  // namespace

int MSIsend_long(const int32_t* values, int count, int) {
    if (count <= 0) return 1;
    MSI_udx_channel.wbuf.write_fn = collect;
    send_n_int(&MSI_udx_channel, values, 4, 4 * count);
    return udx_geterror() ? 0 : 1;
}

int MSIsend_double(const double* values, int count, int) {
    if (count <= 0) return 1;
    MSI_udx_channel.wbuf.write_fn = collect;
    send_n_ieee(&MSI_udx_channel, &MSI_udx_ieee, values, 8, 8 * count);
    return udx_geterror() ? 0 : 1;
}

int MSIsend() {
    MSI_udx_channel.wbuf.write_fn = collect;
    return write_out() ? 1 : 0;
}

namespace {

// Largest packing vector and body a Scilab object may announce.
constexpr int32_t kMaxPacking = 1 << 20;
constexpr long kMaxBody = 1L << 30;
// Bytes read into the image at a time.
constexpr size_t kPiece = 1 << 20;

// The Scilab object being read. The whole of it (its packing vector and
// every run it announces) is read before any kernel value is made from it,
// so that neither an error while building nor a header that does not fit
// its runs can leave the channel out of step. A read left by a kernel error
// jump (a user interrupt while waiting) keeps its progress here; the next
// read finishes that object and drops it first. A read left before the
// first byte of its object came has begun no object: the channel is at an
// object's start, and the next object is the next read's.
struct Incoming {
    enum Stage { idle, count, packing, runs, complete } stage = idle;
    int32_t n = 0;                 // length of the packing vector
    std::vector<int32_t> pairs;    // the packing vector
    std::vector<char> image;       // n, the packing vector, then the runs
    size_t run = 0;                // the run being read: 2·pair, + 1 for doubles
    size_t at = 0;                 // where that run starts in the image
    size_t filled = 0;             // bytes of the image read so far
    size_t done = 0;               // bytes of the piece being read that arrived
    size_t cursor = 0;             // the converter's reading position
    bool overrun = false;          // the converter read past the image
    // Whether part of an object was read and the rest is still to come.
    bool begun() const {
        return (stage == count && done > 0) || stage == packing || stage == runs;
    }
};
Incoming in;

// Reads bytes into dst as elements of size (ints, or doubles when dbl),
// going on from in.done. A time-out polls the kernel's events (a user
// interrupt leaves from there, with the progress kept); a channel that
// keeps failing for another reason ends in the error of a lost connection.
void read_piece(char* dst, int size, long bytes, bool dbl) {
    int failures = 0;
    while (static_cast<long>(in.done) < bytes) {
        // Scilab ended while we waited (its death was handled below): the
        // channel is closed and nothing more will come.
        if (!MSIVlink.clientisup()) {
            in = Incoming();
            MSIerror("Cannot connect with Scilab");
        }
        if (early.taken < early.bytes.size()) {
            const size_t n = std::min(early.bytes.size() - early.taken, static_cast<size_t>(bytes) - in.done);
            std::memcpy(dst + in.done, early.bytes.data() + early.taken, n);
            early.taken += n;
            in.done += n;
            if (early.taken == early.bytes.size()) early = Early();
            continue;
        }
        const int want = static_cast<int>(bytes - static_cast<long>(in.done));
        // A cut element (only with a byte order that copies bytes as they
        // are) is completed byte by byte.
        const int unit = want % size ? 1 : size;
        const int r = dbl ? read_n_ieee(&MSI_udx_channel, &MSI_udx_ieee, dst + in.done, unit, want)
                          : read_n_int(&MSI_udx_channel, dst + in.done, unit, want);
        const int err = udx_geterror();
        if (!err) {
            in.done = static_cast<size_t>(bytes);
            break;
        }
        udx_reseterror();
        if (r < 0) in.done += static_cast<size_t>(want + r);
        MSIhandleSignals();
        if (err == 7) {
            failures = 0;
            poll_events();
            continue;
        }
        if (err == 2 || ++failures > 3) MSIerror("Cannot connect with Scilab");
    }
    in.done = 0;
}

// Reads what is missing of the object; false when its head is impossible
// (then nothing more of it can be found on the channel).
bool read_rest() {
    if (in.stage == Incoming::idle) {
        in = Incoming();
        in.stage = Incoming::count;
    }
    if (in.stage == Incoming::count) {
        read_piece(reinterpret_cast<char*>(&in.n), 4, 4, false);
        if (in.n < 0 || in.n > kMaxPacking || in.n % 2) {
            in.stage = Incoming::idle;
            return false;
        }
        in.pairs.assign(static_cast<size_t>(in.n), 0);
        in.stage = Incoming::packing;
    }
    if (in.stage == Incoming::packing) {
        if (in.n) read_piece(reinterpret_cast<char*>(in.pairs.data()), 4, 4L * in.n, false);
        long body = 0;
        for (size_t k = 0; k < in.pairs.size(); ++k) {
            const int32_t v = in.pairs[k];
            if (v < 0 || (body += static_cast<long>(v) * (k % 2 ? 8 : 4)) > kMaxBody) {
                in.stage = Incoming::idle;
                return false;
            }
        }
        const size_t head = 4 + 4 * in.pairs.size();
        // The image grows as the runs arrive: a head announcing much more
        // than comes costs no more memory than what came.
        in.image.assign(head, 0);
        std::memcpy(in.image.data(), &in.n, 4);
        if (in.n) std::memcpy(in.image.data() + 4, in.pairs.data(), 4 * in.pairs.size());
        in.run = 0;
        in.at = in.filled = head;
        in.stage = Incoming::runs;
    }
    while (in.stage == Incoming::runs && in.run < in.pairs.size()) {
        const bool dbl = in.run % 2;
        const size_t bytes = static_cast<size_t>(in.pairs[in.run]) * (dbl ? 8 : 4);
        while (in.filled < in.at + bytes) {
            const size_t piece = std::min(kPiece, in.at + bytes - in.filled);
            if (in.image.size() < in.filled + piece) in.image.resize(in.filled + piece);
            read_piece(in.image.data() + in.filled, dbl ? 8 : 4, static_cast<long>(piece), dbl);
            in.filled += piece;
        }
        in.at += bytes;
        ++in.run;
    }
    in.stage = Incoming::complete;
    in.cursor = 0;
    in.overrun = false;
    return true;
}

// Hands the next bytes of the object to the converter; past its end the
// converter gets zeros and the object counts as malformed.
void take(void* dst, size_t bytes) {
    const size_t left = in.image.size() - std::min(in.cursor, in.image.size());
    const size_t n = std::min(bytes, left);
    if (n) std::memcpy(dst, in.image.data() + in.cursor, n);
    if (n < bytes) {
        std::memset(static_cast<char*>(dst) + n, 0, bytes - n);
        in.overrun = true;
    }
    in.cursor += n;
}

}  // namespace

int MSIrecv() {
    // An object left half read by an interrupt is finished and dropped.
    if (in.begun()) read_rest();
    in.stage = Incoming::idle;
    return read_rest() ? 1 : 0;
}

void MSIresetIncoming() {
    in = Incoming();
    early = Early();
    out = Outgoing();
}

long MSIrecv_left() {
    return static_cast<long>(in.image.size()) - static_cast<long>(std::min(in.cursor, in.image.size()));
}

bool MSIrecv_overrun() { return in.overrun; }

int MSIrecv_long(int32_t* values, int count, int) {
    if (count > 0) take(values, 4 * static_cast<size_t>(count));
    return 0;
}

int MSIrecv_double(double* values, int count, int) {
    if (count > 0) take(values, 8 * static_cast<size_t>(count));
    return 0;
}

// --- the link object ---------------------------------------------------------------
int MSITzel::toscilab(MTcell object, bool flag) {
    // What an interrupt left half written goes first.
    if (!out.bytes.empty() && !write_out()) return MSITconvert::cant_send;
    MSITconvert c;
    c.init();
    const int r = c.sendElem(object, flag);
    if (r != 0) return r;
    return c.send();
}

int MSITzel::fromscilab(MTcell* result, long returnType) {
    // Scilab answers only once it has the whole object.
    if (!out.bytes.empty() && !write_out()) return MSITconvert::cant_send;
    MSITconvert c;
    return c.recv(result, returnType);
}
