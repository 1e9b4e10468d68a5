// Scilab values on a udx channel: a packing vector of (integers, doubles)
// run lengths followed by the runs, taken from and stored into a memory
// image with an integer cursor and a double cursor.
#ifndef KALIX_UDX_SCI_H
#define KALIX_UDX_SCI_H

#include <vector>

#include "udx_io.h"

struct udx_sci_rep {
    udx_io_rep io;
    udx_ieee_rep ieee;
};

// The most pairs a received message may announce, and the most elements of
// one run; a larger, odd or negative count or a negative run is refused
// with error 3 ("Data too big") before anything is stored.
constexpr int UDX_SCI_MAX_COUNT = 1 << 20;
constexpr int UDX_SCI_MAX_RUN = 1 << 28;

int udx_new_sci(udx_sci_rep* chan, short type, const char* path, const char* host, unsigned short port,
                int ignored);
int udx_new_sci_none(udx_sci_rep* chan, short type, const char* path, const char* host,
                     unsigned short port, int ignored);
extern int (*udx_new_sci_none_xdr)(udx_sci_rep*, short, const char*, const char*, unsigned short, int);
int set_exchange_mode_sci(udx_sci_rep* chan, int mode, int type);
int set_exchange_mode_sci_none(udx_sci_rep* chan, int mode, int type);
extern int (*set_exchange_mode_sci_xdr)(udx_sci_rep*, int, int);
int udx_flush_sci(udx_sci_rep* chan);
int udx_free_sci(udx_sci_rep* chan);
// Writes one message (not flushed); 0.
int udx_sci_send_obj(udx_sci_rep* chan, int count, const int* packing, const void* data);
// Reads one message into buffer (capacity in doubles): the object's size in
// doubles, minus that size when it did not fit (the message is consumed),
// or -1 with error 3 for a refused count or run.
int udx_sci_read_obj(udx_sci_rep* chan, void* buffer, int capacity);
// Reads one message into image, sized to fit: its size in doubles, or -1
// with error 3 for a refused count or run.
int udx_sci_read_obj_vec(udx_sci_rep* chan, std::vector<double>& image);
int udx_sci_read_head_ob(udx_sci_rep* chan, void* buffer, int capacity);

// Scilab character codes: i for entry i of the lower table, -i for entry i
// of the upper one; a byte b from 128 up (UTF-8) gives udx_byte_code + b
// and reads back as b; other characters in neither table give the blank
// 40, and other codes beyond 62 read as '!'.
constexpr int udx_byte_code = 100;
int udx_char_to_code(char c);
char udx_code_to_char(int code);

#endif
