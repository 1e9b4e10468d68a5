// Element encodings: integers in native or XDR order, doubles in the
// IEEE modes none, ieee, xdr, rev and negoc.
#include <cstdlib>
#include <cstring>

#include "udx_io.h"

namespace {

// The process-wide tables of one integer encoding.
struct udx_local_infos {
    // Indexed by element size in bytes, so entry 4 holds the byte order of a 4-byte integer. A
    // null entry means the bytes are copied as they stand.
    unsigned char* read[UDX_NPERMUT];
    unsigned char* send[UDX_NPERMUT];
    unsigned char* scratch;
};

udx_local_infos none_infos;
udx_local_infos xdr_infos;
bool none_ready = false;
bool xdr_ready = false;

// The addresses of these arrays are copied into the tables of each channel that uses the XDR
// order. They have static storage, so no channel may free them, and changing one would change the
// order for all those channels at once.
unsigned char xdr16[2] = {1, 0};
unsigned char xdr32[4] = {3, 2, 1, 0};
unsigned char scratch_table[255];

void initialise_tableau(unsigned char** t) {
    for (int i = 0; i < UDX_NPERMUT; ++i) t[i] = nullptr;
}

void initialise_tableau_ieee(unsigned char** t) {
    for (int i = 0; i < 12; ++i) t[i] = nullptr;
}

unsigned char* init_my_permut() {
    std::memset(scratch_table, 0, sizeof scratch_table);
    return scratch_table;
}

void none_init_udx() {
    if (none_ready) return;
    initialise_tableau(none_infos.read);
    initialise_tableau(none_infos.send);
    none_infos.scratch = init_my_permut();
    none_ready = true;
}

// Only sizes 2 and 4 get a table. The entries for sizes 1 and 3 stay null, so such elements pass
// through in native order.
void xdrnative_init_udx() {
    if (xdr_ready) return;
    initialise_tableau(xdr_infos.read);
    initialise_tableau(xdr_infos.send);
    // The reversals are their own inverses.
    xdr_infos.send[2] = xdr_infos.read[2] = xdr16;
    xdr_infos.send[4] = xdr_infos.read[4] = xdr32;
    xdr_infos.scratch = init_my_permut();
    xdr_ready = true;
}

// Copies the pointers, not the permutations they lead to. Both directions are filled whichever one
// asked first, and elements above 4 bytes are refused from then on by the integer functions.
void take_tables(udx_io_rep* chan, const udx_local_infos& infos) {
    std::memcpy(chan->read_permut, infos.read, sizeof chan->read_permut);
    std::memcpy(chan->send_permut, infos.send, sizeof chan->send_permut);
    chan->max_read_size = chan->max_send_size = 4;
}

// Transfers of n elements of size in reverse element order.
template <class Fn>
int reversed(int size, int total, Fn one) {
    int done = 0;
    // With size 4 and total 12 the offsets are 8, 4 and 0, so the last element goes first while
    // the bytes inside each element keep their usual treatment. A total of 0 starts below zero and
    // moves nothing.
    for (int at = total - size; at >= 0; at -= size) {
        const int r = one(at);
        // A failure returns the result of the failing element and drops the count of those already
        // moved, so the caller can't tell how far the transfer got.
        if (r <= 0) return r;
        done += r;
    }
    return done;
}

// The tables the IEEE modes build: a base permutation from the 4-byte
// integer table (identity when none).
void build_ieee_read(udx_io_rep* chan, udx_ieee_rep* ieee) {
    initialise_tableau_ieee(ieee->read_permut);
    static unsigned char identity[4] = {0, 1, 2, 3};
    // Eight-byte tables are composed from the 4-byte integer order, so the channel's integer
    // tables must be in place before this runs. That is why the init functions call udx_read_init
    // or udx_send_init first.
    const unsigned char* base = chan->read_permut[4] ? chan->read_permut[4] : identity;
    if (ieee->local_code != ieee->peer_code) {
        // Differing codes mean the two halves of a double are swapped as well. With base 3 2 1 0
        // the 8-byte table becomes 7 6 5 4 3 2 1 0, a full reversal; with the identity it becomes
        // 4 5 6 7 0 1 2 3, which exchanges the words only.
        unsigned char* t4 = static_cast<unsigned char*>(std::malloc(4));
        unsigned char* t8 = static_cast<unsigned char*>(std::malloc(8));
        for (int i = 0; i < 4; ++i) {
            t4[i] = base[i];
            t8[i] = static_cast<unsigned char>(base[i] + 4);
            t8[i + 4] = base[i];
        }
        ieee->read_permut[4] = t4;
        ieee->read_permut[8] = t8;
    } else if (chan->read_permut[4]) {
        // Equal codes keep the halves in place and reorder only inside each: base 3 2 1 0 gives 3
        // 2 1 0 7 6 5 4. With equal codes and no integer table neither branch runs, and the null
        // tables leave doubles unchanged.
        unsigned char* t4 = static_cast<unsigned char*>(std::malloc(4));
        unsigned char* t8 = static_cast<unsigned char*>(std::malloc(8));
        for (int i = 0; i < 4; ++i) {
            t4[i] = base[i];
            t8[i] = base[i];
            t8[i + 4] = static_cast<unsigned char>(base[i] + 4);
        }
        ieee->read_permut[4] = t4;
        ieee->read_permut[8] = t8;
    }
}

// Sending must undo what reading does, so each send table is the inverse of the read table. Null
// read tables give null send tables.
void inverse_send(udx_ieee_rep* ieee) {
    initialise_tableau_ieee(ieee->send_permut);
    ieee->send_permut[4] = inv_permut(ieee->read_permut[4], 4);
    ieee->send_permut[8] = inv_permut(ieee->read_permut[8], 8);
}

// The same tables computed for sending: what the reader would build.
void build_ieee_send(udx_io_rep* chan, udx_ieee_rep* ieee) {
    unsigned char* saved[UDX_NPERMUT];
    std::memcpy(saved, chan->read_permut, sizeof saved);
    // The send tables of the integer encodings are the read tables' inverses.
    chan->read_permut[4] = inv_permut(chan->send_permut[4], 4);
    build_ieee_read(chan, ieee);
    std::free(chan->read_permut[4]);
    std::memcpy(chan->read_permut, saved, sizeof saved);
    inverse_send(ieee);
}

}  // namespace

// --- permutations ---------------------------------------------------------------
unsigned char* inv_permut(const unsigned char* table, int length) {
    // Null stands for the identity, which is its own inverse.
    if (!table) return nullptr;
    unsigned char* inv = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
    // The table must hold each value from 0 to length - 1 once, or some entries of the result stay
    // unset. For example 1 2 3 0 gives 3 0 1 2. The caller owns the result.
    for (int i = 0; i < length; ++i) inv[table[i]] = static_cast<unsigned char>(i);
    return inv;
}

// Applying the result equals applying source first and table second, since entry i of the result
// picks byte source[table[i]]. The caller owns the returned memory.
unsigned char* comp_permut(const unsigned char* table, const unsigned char* source, int length) {
    unsigned char* r = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
    for (int i = 0; i < length; ++i) r[i] = source[table[i]];
    return r;
}

// dst and src must not overlap: with the table 1 0 an in-place call would overwrite byte 0 before
// it is needed for byte 1.
void permut(unsigned char* dst, const unsigned char* src, const unsigned char* table, int length) {
    for (int i = 0; i < length; ++i) dst[i] = src[table[i]];
}

void permut_tab(unsigned char* dst, const unsigned char* src, const unsigned char* table, int size, int total) {
    if (!table) {
        std::memcpy(dst, src, static_cast<size_t>(total));
        return;
    }
    // Only whole elements are converted. With size 4 and total 10 the loop writes 8 bytes and
    // leaves the last 2 of dst untouched, whereas the null-table copy above moves all 10.
    for (int e = 0; e + size <= total; e += size) permut(dst + e, src + e, table, size);
}

// --- integers ---------------------------------------------------------------------
void send_init_infos_int_none(udx_io_rep* chan) {
    none_init_udx();
    take_tables(chan, none_infos);
}
void read_init_infos_int_none(udx_io_rep* chan) { send_init_infos_int_none(chan); }
void send_init_infos_int_xdrnative(udx_io_rep* chan) {
    xdrnative_init_udx();
    take_tables(chan, xdr_infos);
}
void read_init_infos_int_xdrnative(udx_io_rep* chan) { send_init_infos_int_xdrnative(chan); }

int send_1_int(udx_io_rep* chan, const void* src, int size) {
    // The init hook sets max_send_size and the tables, so it has to run before either is looked
    // at.
    udx_send_init(chan);
    if (size > chan->max_send_size) {
        udx_seterror(15);
        return 0;
    }
    return send_1_p(chan, src, size, chan->send_permut[size]);
}

int send_n_int(udx_io_rep* chan, const void* src, int size, int total) {
    udx_send_init(chan);
    if (size > chan->max_send_size) {
        udx_seterror(15);
        return 0;
    }
    if (total > size) return send_n_p(chan, src, size, total, chan->send_permut[size]);
    if (total == size) return send_1_p(chan, src, size, chan->send_permut[size]);
    // A total smaller than one element, zero included, sends nothing and records no error.
    return 0;
}

int read_1_int(udx_io_rep* chan, void* dst, int size) {
    udx_read_init(chan);
    if (size > chan->max_read_size) {
        udx_seterror(14);
        return 0;
    }
    return read_1_p(chan, dst, size, chan->read_permut[size]);
}

int read_n_int(udx_io_rep* chan, void* dst, int size, int total) {
    udx_read_init(chan);
    if (size > chan->max_read_size) {
        udx_seterror(14);
        return 0;
    }
    if (total > size) return read_n_p(chan, dst, size, total, chan->read_permut[size]);
    if (total == size) return read_1_p(chan, dst, size, chan->read_permut[size]);
    return 0;
}

int send_i_n_int(udx_io_rep* chan, const void* buf, int size, int total) {
    const char* b = static_cast<const char*>(buf);
    return reversed(size, total, [&](int at) { return send_1_int(chan, b + at, size); });
}

int read_i_n_int(udx_io_rep* chan, void* buf, int size, int total) {
    char* b = static_cast<char*>(buf);
    return reversed(size, total, [&](int at) { return read_1_int(chan, b + at, size); });
}

// --- doubles -------------------------------------------------------------------------
int detect_ieee_xdrnative() { return 0; }
int detect_long_xdrnative() { return 0; }
int detect_ieee_none() { return 1; }
int detect_long_none() { return 1; }
// init_udx_ieee asks for the local byte-order code through this pointer, so a change takes effect
// only for modes set afterwards.
int (*detect_ieee)() = detect_ieee_xdrnative;
int (*detect_long)() = detect_long_xdrnative;

int new_udx_ieee(udx_io_rep*, udx_ieee_rep*) { return 1; }

int init_udx_ieee(udx_io_rep*, udx_ieee_rep* ieee, udx_ieee_init_fn read_init, udx_ieee_init_fn send_init) {
    initialise_tableau_ieee(ieee->read_permut);
    initialise_tableau_ieee(ieee->send_permut);
    ieee->local_code = detect_ieee();
    ieee->peer_code = ieee->local_code;
    // Clearing the flags makes the new init functions run at the next transfer in each direction,
    // which is when the tables are really built. Until then the peer is taken to have the local
    // byte order.
    ieee->read_init_done = ieee->send_init_done = 0;
    ieee->read_init = read_init;
    ieee->send_init = send_init;
    return 1;
}

int set_exchange_mode_ieee(udx_io_rep* chan, udx_ieee_rep* ieee, int, int) {
    return init_udx_ieee(chan, ieee, read_init_infos_ieee_xdr, send_init_infos_ieee_xdr);
}
int set_exchange_mode_ieee_none(udx_io_rep* chan, udx_ieee_rep* ieee, int, int) {
    return init_udx_ieee(chan, ieee, read_init_infos_ieee_none, send_init_infos_ieee_none);
}
int (*set_exchange_mode_ieee_xdr)(udx_io_rep*, udx_ieee_rep*, int, int) = set_exchange_mode_ieee;

int send_n_ieee(udx_io_rep* chan, udx_ieee_rep* ieee, const void* src, int size, int total) {
    if (!ieee->send_init_done) {
        // The flag goes up before the call, so the set-up is tried once per direction even if it
        // fails.
        ieee->send_init_done = 1;
        if (ieee->send_init) ieee->send_init(chan, ieee);
    }
    // The tables have 12 entries, so any other size is sent without a permutation instead of
    // indexing past the end.
    const unsigned char* p = size >= 0 && size < 12 ? ieee->send_permut[size] : nullptr;
    if (total > size) return send_n_p(chan, src, size, total, p);
    return send_1_p(chan, src, size, p);
}

int read_n_ieee(udx_io_rep* chan, udx_ieee_rep* ieee, void* dst, int size, int total) {
    if (!ieee->read_init_done) {
        ieee->read_init_done = 1;
        if (ieee->read_init) ieee->read_init(chan, ieee);
    }
    const unsigned char* p = size >= 0 && size < 12 ? ieee->read_permut[size] : nullptr;
    if (total > size) return read_n_p(chan, dst, size, total, p);
    return read_1_p(chan, dst, size, p);
}

// Doubles travel in native order here even if the channel's integers are in XDR order, because
// null tables bypass the integer permutation too.
void read_init_infos_ieee_none(udx_io_rep* chan, udx_ieee_rep* ieee) {
    udx_read_init(chan);
    ieee->peer_code = ieee->local_code;
    initialise_tableau_ieee(ieee->read_permut);
    initialise_tableau_ieee(ieee->send_permut);
}
void send_init_infos_ieee_none(udx_io_rep* chan, udx_ieee_rep* ieee) {
    udx_send_init(chan);
    ieee->peer_code = ieee->local_code;
    initialise_tableau_ieee(ieee->read_permut);
    initialise_tableau_ieee(ieee->send_permut);
}
// A peer whose byte-order code the encoding fixes: 1 for IEEE and XDR, 0
// for the reversed order.
void read_init_fixed_peer(udx_io_rep* chan, udx_ieee_rep* ieee, int code) {
    udx_read_init(chan);
    ieee->peer_code = code;
    build_ieee_read(chan, ieee);
    inverse_send(ieee);
}
void send_init_fixed_peer(udx_io_rep* chan, udx_ieee_rep* ieee, int code) {
    // build_ieee_send inverts the channel's send table, which is null until this call has
    // installed the integer encoding.
    udx_send_init(chan);
    ieee->peer_code = code;
    build_ieee_send(chan, ieee);
}
void read_init_infos_ieee_ieee(udx_io_rep* chan, udx_ieee_rep* ieee) { read_init_fixed_peer(chan, ieee, 1); }
void send_init_infos_ieee_ieee(udx_io_rep* chan, udx_ieee_rep* ieee) { send_init_fixed_peer(chan, ieee, 1); }
void read_init_infos_ieee_xdr(udx_io_rep* chan, udx_ieee_rep* ieee) { read_init_fixed_peer(chan, ieee, 1); }
void send_init_infos_ieee_xdr(udx_io_rep* chan, udx_ieee_rep* ieee) { send_init_fixed_peer(chan, ieee, 1); }
void read_init_infos_ieee_rev(udx_io_rep* chan, udx_ieee_rep* ieee) { read_init_fixed_peer(chan, ieee, 0); }
void send_init_infos_ieee_rev(udx_io_rep* chan, udx_ieee_rep* ieee) { send_init_fixed_peer(chan, ieee, 0); }
void read_init_infos_ieee_negoc(udx_io_rep* chan, udx_ieee_rep* ieee) {
    udx_read_init(chan);
    int code = 0;
    // The peer announces its byte-order code as one integer ahead of its first double, so this
    // read must come before any double is taken from the stream.
    read_1_int(chan, &code, 4);
    ieee->peer_code = code;
    build_ieee_read(chan, ieee);
}
void send_init_infos_ieee_negoc(udx_io_rep* chan, udx_ieee_rep* ieee) {
    udx_send_init(chan);
    send_1_int(chan, &ieee->local_code, 4);
    udx_flush(chan);
    // The sender leaves its doubles in native order, and the reader adapts by means of the code
    // sent just before. Only the send tables are cleared, since the read tables may already be set
    // for this peer.
    initialise_tableau_ieee(ieee->send_permut);
}
