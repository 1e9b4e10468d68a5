#include "out/mpr_channel.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

pid_t MPRV_parent_pid = 0;

namespace {
[[noreturn]] void default_end() { std::exit(255); }
}  // namespace

void (*MPRV_end_of_input)() = default_end;

void MPR_front_end_gone() {
    MPRV_end_of_input();
    std::exit(255);
}

bool MPR_parent_gone() {
    const pid_t parent = getppid();
    // A front end may itself be process 1 (in a container).
    return MPRV_parent_pid > 0 ? parent != MPRV_parent_pid : parent == 1;
}

namespace {

// One byte from the channel, or -1 at the end of the input. A signal that
// interrupts the wait (an interrupt at the prompt) is no end of the input,
// nor is a descriptor that the front end left non-blocking.
int take(_MPRSchannel* ch) {
    if (ch->pushed > 0) return ch->pushback[--ch->pushed];
    while (ch->inPos == ch->inLen) {
        // A stream without descriptor (in memory) never waits: read it
        // through stdio. A pipe is read for what it holds, which a stdio
        // read of a block would wait to fill.
        const int fd = fileno(ch->file);
        errno = 0;
        const ssize_t n = fd >= 0 ? ::read(fd, ch->inbuf, sizeof ch->inbuf)
                                  : static_cast<ssize_t>(std::fread(ch->inbuf, 1, sizeof ch->inbuf, ch->file));
        if (n > 0) {
            ch->inPos = 0;
            ch->inLen = static_cast<int>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            --ch->available;
            return -1;
        }
    }
    --ch->available;
    return ch->inbuf[ch->inPos++];
}

void push(_MPRSchannel* ch, int c) {
    if (ch->pushed < 2) ch->pushback[ch->pushed++] = static_cast<unsigned char>(c);
}

void check_parent(_MPRSchannel* ch) {
    if (ch->available >= 0) return;
    if (MPR_parent_gone()) MPR_front_end_gone();
}

void put_escaped(_MPRSchannel* ch, int c) {
    if (c == MPR_START || c == MPR_END || c == MPR_ESCAPE) std::fputc(MPR_ESCAPE, ch->file);
    std::fputc(c, ch->file);
}

}  // namespace

void MPR_openFP(_MPRSchannel* ch, FILE* file) {
    ch->file = file;
    ch->pushed = 0;
    ch->available = 0;
    ch->typeGivenBack = 0;
    ch->inPos = ch->inLen = 0;
}

void MPR_putstart(_MPRSchannel* ch, int type) {
    std::fputc(MPR_START, ch->file);
    std::fputc(type & 0xff, ch->file);
}

void MPR_putchar(_MPRSchannel* ch, int byte) { put_escaped(ch, byte & 0xff); }

void MPR_putend(_MPRSchannel* ch) {
    std::fputc(MPR_END, ch->file);
    // Nobody reads any more: the front end is gone.
    if (std::fflush(ch->file) != 0 && (errno == EPIPE || errno == ECONNRESET)) MPR_front_end_gone();
}

void MPR_putstring(_MPRSchannel* ch, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
        put_escaped(ch, *p);
}

void MPR_putmessage(_MPRSchannel* ch, int type, const char* text) {
    MPR_putstart(ch, type);
    MPR_putstring(ch, text);
    MPR_putend(ch);
}

void MPR_putsignal(_MPRSchannel* ch, int byte) {
    MPR_putstart(ch, 22);
    put_escaped(ch, byte & 0xff);
    MPR_putend(ch);
}

void MPR_pipemessage(_MPRSchannel* from, _MPRSchannel* to, int type) {
    MPR_putstart(to, type);
    for (int v = MPR_get(from); !MPR_EOM(v); v = MPR_get(from)) put_escaped(to, MPR_convert(v));
    MPR_putend(to);
}

int MPR_getstart(_MPRSchannel* ch) {
    if (ch->typeGivenBack) {
        ch->typeGivenBack = 0;
        return ch->lastType;
    }
    for (;;) {
        check_parent(ch);
        const int c = take(ch);
        if (c < 0) MPR_front_end_gone();
        if (c == MPR_ESCAPE) {
            if (take(ch) < 0) MPR_front_end_gone();
            continue;
        }
        if (c != MPR_START) continue;
        const int type = take(ch);
        if (type < 0) MPR_front_end_gone();
        ch->lastType = static_cast<unsigned char>(type);
        return type;
    }
}

void MPR_ungetstart(_MPRSchannel* ch) { ch->typeGivenBack = 1; }

int MPR_get(_MPRSchannel* ch) {
    const int c = take(ch);
    // A message cut by the end of the input is no message: its text must
    // not run as a command or answer.
    if (c < 0) MPR_front_end_gone();
    if (c == MPR_END) return MPR_EOM_VALUE;
    if (c == MPR_START) {
        push(ch, c);
        return MPR_EOM_VALUE;
    }
    if (c == MPR_ESCAPE) {
        const int d = take(ch);
        if (d < 0) MPR_front_end_gone();
        return d;
    }
    return c;
}

int MPR_checkChannel(_MPRSchannel* ch) {
    int n = 0;
    if (!ch->file || ioctl(fileno(ch->file), FIONREAD, &n) != 0) return 30;
    n += MPR_buffered(ch);
    if (n <= 0) return 31;
    ch->available = n;
    return 32;
}

bool MPR_ready(_MPRSchannel* ch) {
    if (ch->typeGivenBack) return true;
    // Taking a byte that is neither pushed back nor known to wait would block.
    const auto waits = [ch] { return ch->pushed > 0 || ch->available > 0; };
    while (waits()) {
        const int c = take(ch);
        if (c < 0) return false;
        if (c == MPR_ESCAPE) {
            if (!waits()) {
                push(ch, c);
                return false;
            }
            take(ch);
            continue;
        }
        if (c != MPR_START) continue;
        if (!waits()) {
            push(ch, c);
            return false;
        }
        const int type = take(ch);
        if (type < 0) return false;
        push(ch, type);
        push(ch, c);
        return true;
    }
    return false;
}

void MPR_flush(_MPRSchannel* ch) {
    if (ch->file) std::fflush(ch->file);
}

void MPR_close(_MPRSchannel* ch) { MPR_flush(ch); }
