/*
 * Moves Scilab values over a channel as messages made of a count, a vector of run lengths and then
 * the runs, integers and doubles in turn. The sender walks the caller's memory with two cursors
 * and the readers repeat that walk, so their cursor arithmetic must change together. A reader
 * first obtains a checked head, then stores the runs, or reads and drops those without room so
 * that the next message can follow. Failures travel through the shared udx_error, which the loops
 * poll. A separate pair of functions converts characters to numeric codes and back.
 */
#include "udx_sci.h"

#include <vector>

namespace {

// Doubles needed to hold i 4-byte integers, rounded up: 3 gives 2, 4 gives 2 and 0 gives 0.
int half_up(int i) { return (i + 1) / 2; }

// The count is of vector entries, not pairs, hence the test for even; the limit of 1048576 entries
// means 524288 pairs. Zero is accepted and stands for an empty object.
bool valid_count(int n) { return n >= 0 && n % 2 == 0 && n <= UDX_SCI_MAX_COUNT; }

bool valid_pairs(const std::vector<int>& p) {
    for (int v : p)
        if (v < 0 || v > UDX_SCI_MAX_RUN) return false;
    return true;
}

// Reads and drops n elements of one kind.
void discard(udx_sci_rep* chan, int n, bool doubles) {
    char scratch[512];
    const int size = doubles ? 8 : 4;
    const int per = static_cast<int>(sizeof scratch) / size;
    // A round takes up to 128 integers or 64 doubles, so 300 integers go as 128, 128 and 44.
    // Polling udx_error ends the loop when the channel fails.
    while (n > 0 && !udx_error) {
        const int k = n < per ? n : per;
        if (doubles)
            read_n_ieee(&chan->io, &chan->ieee, scratch, 8, 8 * k);
        else
            read_n_int(&chan->io, scratch, 4, 4 * k);
        n -= k;
    }
}

// Reads the runs of the pairs into base (capacity in doubles); the double
// cursor, or minus it when a run did not fit.
long read_runs(udx_sci_rep* chan, const std::vector<int>& p, char* base, long capacity) {
    // ic counts 4-byte steps and dc 8-byte steps from the same base. For the pair (3, 2) the
    // integers fill bytes 0 to 11, dc becomes 2, the doubles fill bytes 16 to 31 and the result is
    // 4.
    long ic = 0, dc = 0;
    bool fits = true;
    for (size_t k = 0; k + 1 < p.size(); k += 2) {
        const int i = p[k], d = p[k + 1];
        if (i > 0) {
            if (fits && dc + half_up(i) <= capacity)
                read_n_int(&chan->io, base + 4 * ic, 4, 4 * i);
            else {
                // Stays false from here on, so later runs are dropped even if they are small. The
                // cursors still advance, which lets the result report the full size: 4 doubles
                // offered to a capacity of 3 give -4.
                fits = false;
                discard(chan, i, false);
            }
        }
        ic += i;
        dc += half_up(i);
        if (d > 0) {
            if (fits && dc + d <= capacity)
                read_n_ieee(&chan->io, &chan->ieee, base + 8 * dc, 8, 8 * d);
            else {
                fits = false;
                discard(chan, d, true);
            }
        }
        dc += d;
        ic += 2L * d;
    }
    return fits ? dc : -dc;
}

bool read_head(udx_sci_rep* chan, int& n, std::vector<int>& p) {
    n = 0;
    read_1_int(&chan->io, &n, 4);
    if (udx_error) return false;
    // Checked before the vector is allocated, so a received count can't claim more than 4 MiB
    // here. A refusal leaves the rest of the message unread.
    if (!valid_count(n)) {
        udx_seterror(3);
        return false;
    }
    p.assign(static_cast<size_t>(n), 0);
    if (n > 0) read_n_int(&chan->io, p.data(), 4, 4 * n);
    if (udx_error) return false;
    if (!valid_pairs(p)) {
        udx_seterror(3);
        return false;
    }
    return true;
}

}  // namespace

int udx_new_sci(udx_sci_rep* chan, short type, const char* path, const char* host, unsigned short port,
                int ignored) {
    // The double record is set up whatever r is; the caller learns the outcome of the opening from
    // r alone.
    const int r = new_udx_io(&chan->io, type, path, host, port, ignored);
    new_udx_ieee(&chan->io, &chan->ieee);
    return r;
}

int udx_new_sci_none(udx_sci_rep* chan, short type, const char* path, const char* host,
                     unsigned short port, int ignored) {
    const int r = new_udx_io_none(&chan->io, type, path, host, port, ignored);
    new_udx_ieee(&chan->io, &chan->ieee);
    return r;
}

// Starts out at udx_new_sci; udx_new_sci_none has the same signature and can be assigned instead.
int (*udx_new_sci_none_xdr)(udx_sci_rep*, short, const char*, const char*, unsigned short, int) = udx_new_sci;

int set_exchange_mode_sci(udx_sci_rep* chan, int mode, int type) {
    set_exchange_mode_io(&chan->io, mode, type);
    set_exchange_mode_ieee(&chan->io, &chan->ieee, mode, type);
    return 1;
}

int set_exchange_mode_sci_none(udx_sci_rep* chan, int mode, int type) {
    set_exchange_mode_io(&chan->io, mode, type);
    set_exchange_mode_ieee_none(&chan->io, &chan->ieee, mode, type);
    return 1;
}

int (*set_exchange_mode_sci_xdr)(udx_sci_rep*, int, int) = set_exchange_mode_sci;

int udx_flush_sci(udx_sci_rep* chan) { return udx_flush(&chan->io); }

int udx_free_sci(udx_sci_rep* chan) {
    // Flushed while the channel still exists; this result is returned and that of free_udx is
    // dropped.
    const int r = udx_flush(&chan->io);
    free_udx(&chan->io);
    return r;
}

int udx_sci_send_obj(udx_sci_rep* chan, int count, const int* packing, const void* data) {
    const char* base = static_cast<const char*>(data);
    // The count and vector go first because the reader needs them to check and place the runs. The
    // caller must supply an even count and nonnegative runs within the limits, or the receiver
    // refuses the message with error 3.
    send_1_int(&chan->io, &count, 4);
    if (count > 0) send_n_int(&chan->io, packing, 4, 4 * count);
    long ic = 0, dc = 0;
    for (int k = 0; k + 1 < count; k += 2) {
        const int i = packing[k], d = packing[k + 1];
        if (i > 0) send_n_int(&chan->io, base + 4 * ic, 4, 4 * i);
        ic += i;
        dc += half_up(i);
        if (d > 0) send_n_ieee(&chan->io, &chan->ieee, base + 8 * dc, 8, 8 * d);
        dc += d;
        ic += 2L * d;
    }
    return 0;
}

int udx_sci_read_obj(udx_sci_rep* chan, void* buffer, int capacity) {
    int n = 0;
    std::vector<int> p;
    if (!read_head(chan, n, p)) return -1;
    return static_cast<int>(read_runs(chan, p, static_cast<char*>(buffer), capacity));
}

int udx_sci_read_obj_vec(udx_sci_rep* chan, std::vector<double>& image) {
    int n = 0;
    std::vector<int> p;
    if (!read_head(chan, n, p)) return -1;
    long size = 0;
    for (size_t k = 0; k + 1 < p.size(); k += 2) size += half_up(p[k]) + p[k + 1];
    // Limits the sum, since runs that pass one by one can still add up to too much: two runs of 1
    // << 28 doubles make 1 << 29.
    if (size > UDX_SCI_MAX_RUN) {
        // With capacity 0 no nonempty run fits, so the null base is never written. This must
        // precede udx_seterror, because discard stops once udx_error is set.
        read_runs(chan, p, nullptr, 0);
        udx_seterror(3);
        return -1;
    }
    // The image grows as the runs arrive, so that a head announcing much
    // more than comes costs no more memory than what came.
    image.clear();
    long ic = 0, dc = 0;
    auto read_into = [&](long offset, long bytes, bool doubles) {
        // 1 MiB is a multiple of both 4 and 8, so no element is split between two pieces.
        const long piece_max = 1L << 20;
        for (long done = 0; done < bytes && !udx_error;) {
            const long piece = bytes - done < piece_max ? bytes - done : piece_max;
            // Rounds the end of the piece up to whole doubles: 12 bytes at offset 0 need 2.
            const size_t need = static_cast<size_t>((offset + done + piece + 7) / 8);
            if (image.size() < need) image.resize(need, 0.0);
            // Computed anew for each piece, since the resize may have moved the storage.
            char* at = reinterpret_cast<char*>(image.data()) + offset + done;
            if (doubles)
                read_n_ieee(&chan->io, &chan->ieee, at, 8, static_cast<int>(piece));
            else
                read_n_int(&chan->io, at, 4, static_cast<int>(piece));
            done += piece;
        }
    };
    for (size_t k = 0; k + 1 < p.size() && !udx_error; k += 2) {
        const int i = p[k], d = p[k + 1];
        if (i > 0) read_into(4 * ic, 4L * i, false);
        ic += i;
        dc += half_up(i);
        if (d > 0) read_into(8 * dc, 8L * d, true);
        dc += d;
        ic += 2L * d;
    }
    if (udx_error) return -1;
    image.resize(static_cast<size_t>(size), 0.0);
    return static_cast<int>(dc);
}

namespace {
const char lower_table[64] = "0123456789abcdefghijklmnopqrstuvwxyz_#!$ ();:+-*/\\=.,'[]%|&<>~^";
const char upper_table[63] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F',
                              'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
                              'W', 'X', 'Y', 'Z', 0,   0,   '?', 0,   '\t', 0, 0, 0, 0, 0, 0, 0,
                              0,   '$', 0,   0,   0,   '"', '{', '}', 0,   0,   0,   '`', 0,   '@', 0};
}  // namespace

int udx_char_to_code(char c) {
    // Must come before the search: the zeros in upper_table mark entries without a character, and
    // a null would match the first of them and give -36.
    if (c == 0) return 40;
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 128) return udx_byte_code + byte;
    for (int i = 0; i < 63; ++i) {
        // The lower table wins where both hold a character, so '7' gives 7 and never -7; 'a' gives
        // 10 and 'A' gives -10.
        if (lower_table[i] == c) return i;
        if (upper_table[i] == c) return -i;
    }
    return 40;
}

char udx_code_to_char(int code) {
    // Tested before the range check below, which would turn these codes into '!'. Byte 195 is
    // coded as 295 and comes back as 195.
    if (code >= udx_byte_code + 128 && code < udx_byte_code + 256) return static_cast<char>(code - udx_byte_code);
    if (code > 62 || code < -62) return '!';
    return code < 0 ? upper_table[-code] : lower_table[code];
}

int udx_sci_read_head_ob(udx_sci_rep* chan, void* buffer, int capacity) {
    int n = 0;
    std::vector<int> p;
    if (!read_head(chan, n, p)) return -1;
    // The head: the count and the vector as integers, then the runs from
    // the next whole double.
    const long head = half_up(n + 1);
    // For n = 2 the head is 3 integers, which take 2 doubles, so the runs start at byte 16.
    if (head > capacity) {
        read_runs(chan, p, nullptr, 0);
        return -1;
    }
    int* ints = static_cast<int*>(buffer);
    ints[0] = n;
    for (int k = 0; k < n; ++k) ints[k + 1] = p[static_cast<size_t>(k)];
    const long r = read_runs(chan, p, static_cast<char*>(buffer) + 8 * head, capacity - head);
    // Counts the runs only, without the head, and gives plain -1 when they don't fit, where
    // udx_sci_read_obj gives the negated size.
    return r < 0 ? -1 : static_cast<int>(r);
}
