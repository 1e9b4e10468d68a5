// The framed byte channel of the editor and raw front ends: messages
// 0x06, type, payload, 0x07 on a stdio stream, payload bytes 0x06, 0x07
// and 0x08 escaped by 0x08.
#ifndef KALIX_KERNEL_OUT_MPR_CHANNEL_H
#define KALIX_KERNEL_OUT_MPR_CHANNEL_H

#include <sys/types.h>

#include <cstdio>

struct _MPRSchannel {
    FILE* file = nullptr;
    unsigned char pushback[2] = {0, 0};
    short pushed = 0;
    int available = 0;
    unsigned char lastType = 0;
    int typeGivenBack = 0;
    // Input read ahead from the descriptor: one system call per block, not
    // per byte.
    unsigned char inbuf[4096];
    int inPos = 0;
    int inLen = 0;
};

// Bytes read from the descriptor that the channel has not handed out yet.
inline int MPR_buffered(const _MPRSchannel* ch) { return ch ? ch->inLen - ch->inPos : 0; }

constexpr int MPR_START = 0x06;
constexpr int MPR_END = 0x07;
constexpr int MPR_ESCAPE = 0x08;
constexpr int MPR_EOM_VALUE = 1000;
constexpr int MPR_NOCHAR_VALUE = 1001;

inline bool MPR_EOM(int v) { return v == MPR_EOM_VALUE; }
inline bool MPR_nochar(int v) { return v == MPR_NOCHAR_VALUE; }
inline bool MPR_ischar(int v) { return v < MPR_EOM_VALUE; }
inline unsigned char MPR_convert(int v) { return static_cast<unsigned char>(v & 0xff); }

void MPR_openFP(_MPRSchannel* ch, FILE* file);
void MPR_putmessage(_MPRSchannel* ch, int type, const char* text);
// The type of the next message. At the end of the input the kernel ends
// as a quit would (status 255).
int MPR_getstart(_MPRSchannel* ch);
void MPR_ungetstart(_MPRSchannel* ch);
// The next payload byte, or 1000 at the end of the message. The end of the
// input inside a message ends the kernel as MPR_getstart does.
int MPR_get(_MPRSchannel* ch);
// 30 when the question failed, 31 when nothing waits, 32 when bytes wait.
int MPR_checkChannel(_MPRSchannel* ch);
// Whether the start and the type of a message wait, found without waiting:
// the bytes known to wait (MPR_checkChannel) that come before a start are
// discarded, as MPR_getstart would.
bool MPR_ready(_MPRSchannel* ch);
void MPR_flush(_MPRSchannel* ch);
void MPR_close(_MPRSchannel* ch);
void MPR_putstart(_MPRSchannel* ch, int type);
void MPR_putchar(_MPRSchannel* ch, int byte);
void MPR_putend(_MPRSchannel* ch);
void MPR_putstring(_MPRSchannel* ch, const char* text);
void MPR_pipemessage(_MPRSchannel* from, _MPRSchannel* to, int type);
void MPR_putsignal(_MPRSchannel* ch, int byte);

// The front end's process id as it was when the channel started; the
// reader ends the kernel when its parent is no longer that process.
extern pid_t MPRV_parent_pid;
// How the reader ends the kernel at the end of its input (default:
// exit(255)); tests replace it.
extern void (*MPRV_end_of_input)();
// Ends the kernel whose front end is gone: MPRV_end_of_input, then exit(255).
[[noreturn]] void MPR_front_end_gone();
// The kernel was handed to another parent than the front end it started with.
bool MPR_parent_gone();

#endif
