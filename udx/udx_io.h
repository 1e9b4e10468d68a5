// The udx data-exchange library: typed data between two processes over a
// TCP connection, a Unix-domain stream socket or a file. Transport layer
// (channels, buffers, time-outs, the process-wide error state) and the
// element encodings (byte permutations applied while copying).
#ifndef KALIX_UDX_IO_H
#define KALIX_UDX_IO_H

#include <cstddef>

// The constant is an int, in line with the int capacity, end and position fields of udx_buffer, so
// comparisons with them mix no signed and unsigned types.
constexpr int UDX_DEFAULT_BUF_SIZE = 2048;
// Sizes both permutation arrays of udx_io_rep, so valid indexes run from 0 to 254; an index of 255
// would already land in the next member.
constexpr int UDX_NPERMUT = 255;

// The values are written out and leave 3 to 6 unused. Channel openers take them as a short, so a
// new value must fit that type.
enum udx_channel_type {
    UNICAST_TCP_SERVER = 1,
    UNICAST_TCP_CLIENT = 2,
    PIPE_STDOUT = 7,
    PIPE_STDIN = 8,
    FILE_WRITE = 9,
    FILE_READ = 10,
    UNICAST_UNIXDOMAIN_SERVER = 11,
    UNICAST_UNIXDOMAIN_CLIENT = 12,
};

// The function gets a bare descriptor, not a channel, and base is not const, so this one type
// serves reading as well as writing.
typedef int (*udx_raw_io)(char* base, int offset, int count, int fd);

// A plain record with a raw pointer: copying the struct copies base, and both copies then refer to
// the same storage.
struct udx_buffer {
    char* base;
    int capacity;
    int end;
    int position;
    udx_raw_io write_fn;
    udx_raw_io read_fn;
};

// Declared ahead because the two types need each other: udx_init_fn takes a channel pointer, and
// the channel stores two udx_init_fn members.
struct udx_io_rep;
typedef void (*udx_init_fn)(udx_io_rep* chan);

// Pass it by pointer. A copy would share the descriptor, buffers and tables with the first, and
// with 8-byte pointers the two table arrays alone take 2 * 255 * 8 = 4080 bytes.
struct udx_io_rep {
    int fd;
    unsigned char* read_permut[UDX_NPERMUT];
    unsigned char* send_permut[UDX_NPERMUT];
    udx_buffer rbuf;
    udx_buffer wbuf;
    int connected;
    // Reading and sending each have their own flag and set-up function, so one direction can be
    // prepared while the other is not.
    int read_init_done;
    int send_init_done;
    udx_init_fn read_init;
    udx_init_fn send_init;
    int max_send_size;
    int max_read_size;
};

// --- error state ------------------------------------------------------------
extern int udx_error;
// Valid indexes are 0 to 27. Both the pointers and the characters are const, so the messages can't
// be replaced at run time.
extern const char* const udx_errlist[28];
// The Scilab readers call this with 3 and then return -1. They test udx_error after transfers
// instead of the transfers' results, and that one variable serves all channels.
int udx_seterror(int n);
int udx_geterror();
int udx_reseterror();
int udx_noerror();
const char* udx_geterrormsg(int n);
void udx_perror();

// --- time-outs --------------------------------------------------------------
int set_read_timeout(int seconds);
// No channel is passed, so the value is not tied to one connection. The unit is whole seconds,
// while udx_open_tcp_server also takes microseconds.
int set_write_timeout(int seconds);
int get_read_timeout();
int get_write_timeout();

// --- channels ---------------------------------------------------------------
// Opens a channel; big-endian integers ("xdrnative") or native ("none").
// TCP servers bind to the loopback address unless host names another one.
int new_udx_io(udx_io_rep* chan, short type, const char* path, const char* host, unsigned short port,
               int ignored);
int new_udx_io_none(udx_io_rep* chan, short type, const char* path, const char* host,
                    unsigned short port, int ignored);
// A variable, not a function: it has the signature of new_udx_io and new_udx_io_none, so either
// can be put in it at run time.
extern int (*new_udx_io_xdr)(udx_io_rep*, short, const char*, const char*, unsigned short, int);
// Covers the integer side only; set_exchange_mode_sci passes the same mode and type to
// set_exchange_mode_ieee for the doubles.
int set_exchange_mode_io(udx_io_rep* chan, int mode, int type);
// Both init functions share one type, and so do both raw functions, so a swapped pair still
// compiles. The order here is read before write, whereas udx_buffer declares write_fn first.
void init_udx_io(udx_io_rep* chan, int fd, int connected, udx_init_fn read_init, udx_init_fn send_init,
                 udx_raw_io read_fn, udx_raw_io write_fn, int max_size);
void udx_send_init(udx_io_rep* chan);
void udx_read_init(udx_io_rep* chan);
// Send what is still buffered first: udx_free_sci calls udx_flush before this and hands the flush
// result to its caller.
int free_udx(udx_io_rep* chan);
// Closes the descriptor and frees the buffers (the callers may do without).
void udx_close(udx_io_rep* chan);

// Pieces of the mode-based set-up: a TCP server (loopback unless host is a
// numeric address; port 0 picks one and returns the listening descriptor,
// otherwise the accepted one), a TCP client, and the accept step that
// replaces a listening descriptor by the peer's.
int udx_open_tcp_server(const char* host, unsigned short port, int* chosen, long seconds, long micros);
int udx_open_tcp_client(const char* host, unsigned short port);
int udx_accept_tcp(udx_io_rep* chan, long seconds, long micros);
// These four are variables of one type, so the socket and file versions are interchangeable as
// arguments of init_udx_io.
extern udx_raw_io udx_raw_read_sock;
extern udx_raw_io udx_raw_write_sock;
extern udx_raw_io udx_raw_read_file;
extern udx_raw_io udx_raw_write_file;

// --- buffered transfers -----------------------------------------------------
int udx_read_n(udx_io_rep* chan, void* dst, int size, int total, const unsigned char* permut);
int udx_read_1(udx_io_rep* chan, void* dst, int size, const unsigned char* permut);
// The source is const, so any reordering of bytes shows up only in the copy and the caller's data
// keeps its order.
int udx_send_n(udx_io_rep* chan, const void* src, int size, int total, const unsigned char* permut);
int udx_send_1(udx_io_rep* chan, const void* src, int size, const unsigned char* permut);
// Sending a message with udx_sci_send_obj does not flush, so call this before waiting for the
// peer's answer.
int udx_flush(udx_io_rep* chan);
extern int (*read_n_p)(udx_io_rep*, void*, int, int, const unsigned char*);
extern int (*read_1_p)(udx_io_rep*, void*, int, const unsigned char*);
extern int (*send_n_p)(udx_io_rep*, const void*, int, int, const unsigned char*);
extern int (*send_1_p)(udx_io_rep*, const void*, int, const unsigned char*);

// --- integer encodings ------------------------------------------------------
void send_init_infos_int_none(udx_io_rep* chan);
void read_init_infos_int_none(udx_io_rep* chan);
// Like its neighbours it matches udx_init_fn, so it can be given to init_udx_io as a set-up
// function.
void send_init_infos_int_xdrnative(udx_io_rep* chan);
void read_init_infos_int_xdrnative(udx_io_rep* chan);
int send_1_int(udx_io_rep* chan, const void* src, int size);
// Here size is the bytes in one element and total the bytes in the whole run, not a count: three
// 4-byte integers are passed as 4 and 12.
int send_n_int(udx_io_rep* chan, const void* src, int size, int total);
int read_1_int(udx_io_rep* chan, void* dst, int size);
int read_n_int(udx_io_rep* chan, void* dst, int size, int total);
int send_i_n_int(udx_io_rep* chan, const void* buf, int size, int total);
int read_i_n_int(udx_io_rep* chan, void* buf, int size, int total);

// --- doubles ----------------------------------------------------------------
struct udx_ieee_rep;
typedef void (*udx_ieee_init_fn)(udx_io_rep* chan, udx_ieee_rep* ieee);
// Holds no link to its channel, so each transfer of doubles takes both records, and the caller
// must keep them paired; udx_sci_rep does so by holding one of each.
struct udx_ieee_rep {
    unsigned char* read_permut[12];
    unsigned char* send_permut[12];
    int local_code;
    int peer_code;
    int read_init_done;
    int send_init_done;
    udx_ieee_init_fn send_init;
    udx_ieee_init_fn read_init;
};
extern int (*detect_ieee)();
extern int (*detect_long)();
int detect_ieee_xdrnative();
int detect_long_xdrnative();
int detect_ieee_none();
int detect_long_none();
int new_udx_ieee(udx_io_rep* chan, udx_ieee_rep* ieee);
// Takes read_init before send_init, the reverse of their order in udx_ieee_rep; the types are
// equal, so the compiler won't notice a mix-up.
int init_udx_ieee(udx_io_rep* chan, udx_ieee_rep* ieee, udx_ieee_init_fn read_init,
                  udx_ieee_init_fn send_init);
int set_exchange_mode_ieee(udx_io_rep* chan, udx_ieee_rep* ieee, int mode, int type);
int set_exchange_mode_ieee_none(udx_io_rep* chan, udx_ieee_rep* ieee, int mode, int type);
extern int (*set_exchange_mode_ieee_xdr)(udx_io_rep*, udx_ieee_rep*, int, int);
// As with integers, total counts bytes: five doubles are passed as size 8 and total 40.
int send_n_ieee(udx_io_rep* chan, udx_ieee_rep* ieee, const void* src, int size, int total);
int read_n_ieee(udx_io_rep* chan, udx_ieee_rep* ieee, void* dst, int size, int total);
void read_init_infos_ieee_none(udx_io_rep*, udx_ieee_rep*);
void send_init_infos_ieee_none(udx_io_rep*, udx_ieee_rep*);
void read_init_infos_ieee_ieee(udx_io_rep*, udx_ieee_rep*);
void send_init_infos_ieee_ieee(udx_io_rep*, udx_ieee_rep*);
void read_init_infos_ieee_xdr(udx_io_rep*, udx_ieee_rep*);
void send_init_infos_ieee_xdr(udx_io_rep*, udx_ieee_rep*);
void read_init_infos_ieee_rev(udx_io_rep*, udx_ieee_rep*);
void send_init_infos_ieee_rev(udx_io_rep*, udx_ieee_rep*);
void read_init_infos_ieee_negoc(udx_io_rep*, udx_ieee_rep*);
void send_init_infos_ieee_negoc(udx_io_rep*, udx_ieee_rep*);

// --- permutations -----------------------------------------------------------
unsigned char* inv_permut(const unsigned char* table, int length);
unsigned char* comp_permut(const unsigned char* table, const unsigned char* source, int length);
void permut(unsigned char* dst, const unsigned char* src, const unsigned char* table, int length);
void permut_tab(unsigned char* dst, const unsigned char* src, const unsigned char* table, int size,
                int total);

#endif
