/*
 * Opens TCP, Unix-domain and file channels and moves elements through a read and a write buffer
 * per channel, permuting bytes on the way. Opening only records the encoding's init hooks; the
 * integer functions run them before their first transfer. Reads refill the buffer through a raw
 * function stored in it, while sends collect data that reaches the descriptor when the buffer
 * fills up or udx_flush is called. The error code, the time-outs and the last peer addresses are
 * shared by all channels of the process. The first error stays until udx_reseterror, and the
 * buffered transfers do nothing while it is set.
 */
#include "udx_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

// Holds an index into udx_errlist, with 0 for no error. Many functions here return 0 both for a
// failure and for no progress, so this value is what tells the two apart.
int udx_error = 0;

const char* const udx_errlist[28] = {
    "No error", "System error", "Connection time out", "Data too big", "Network error",
    "Not our correspondant", "buffer overflow", "Read Timeout", "Write Timeout", "WRITE", "READ",
    "SELECT", "UNKNOWN ERROR", "WinSock Error", "Size (Read)", "Size (Write)", "Select Socket",
    "Accept Connection", "Bind Socket", "Sockname", "Listen Socket", "Unknown host", "Connect",
    "Error trunc (long)", "Socket ", "No shared memory", "Cannot map memory", "No lock available",
};

namespace {

// In seconds, with a negative value meaning to wait without limit.
int read_timeout = -1;
int write_timeout = -1;
timeval accept_timeout = {10, 0};
sockaddr_in tcp_peer;
sockaddr_un unix_peer;

// --- waiting --------------------------------------------------------------
// Waits with poll, not select: a descriptor at or above FD_SETSIZE (a
// process with many files open) would be written outside an fd_set.
int poll_fd(int fd, short events, int ms) {
    pollfd p = {fd, events, 0};
    // poll skips a negative descriptor and would just wait out the time, for ever with ms at -1.
    // Such a descriptor therefore never reaches poll and is reported as EBADF.
    const int r = fd < 0 ? 1 : poll(&p, 1, ms);
    // For a closed descriptor poll returns a positive count with POLLNVAL set, which would
    // otherwise pass for ready.
    if (fd < 0 || (r > 0 && (p.revents & POLLNVAL))) {
        errno = EBADF;
        return -1;
    }
    return r > 0 ? 1 : r;
}

// 1 ready, 0 timed out, -1 failed.
int wait_fd(int fd, bool for_write, int seconds) {
    // Milliseconds must fit an int: 2147483 seconds still can be multiplied by 1000, and anything
    // above that is cut to INT_MAX.
    const int ms = seconds < 0 ? -1 : (seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000);
    for (;;) {
        const int r = poll_fd(fd, for_write ? POLLOUT : POLLIN, ms);
        // A signal restarts the wait with the full time, so a wait that is interrupted can last
        // longer than seconds.
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

// --- raw functions --------------------------------------------------------
int real_read_sock(char* base, int offset, int count, int fd) {
    const int w = wait_fd(fd, false, read_timeout);
    if (w < 0) {
        udx_seterror(11);
        return -1;
    }
    if (w == 0) {
        udx_seterror(7);
        return 0;
    }
    const ssize_t n = recv(fd, base + offset, static_cast<size_t>(count), 0);
    if (n < 0) {
        // The socket is non-blocking, so it may have nothing to give even after poll reported it
        // ready. Returning 0 without an error lets the buffered reader try again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        udx_seterror(10);
        return 0;
    }
    // The peer has closed: nothing more will come.
    if (n == 0) udx_seterror(10);
    return static_cast<int>(n);
}

int real_write_sock(char* base, int offset, int count, int fd) {
    const int w = wait_fd(fd, true, write_timeout);
    if (w < 0) {
        udx_seterror(11);
        return 0;
    }
    if (w == 0) {
        udx_seterror(8);
        return 0;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into a plain error 9; without it the SIGPIPE
    // signal would by default end the process.
    const ssize_t n = send(fd, base + offset, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        udx_seterror(9);
        return 0;
    }
    return static_cast<int>(n);
}

int real_read_file(char* base, int offset, int count, int fd) {
    const ssize_t n = read(fd, base + offset, static_cast<size_t>(count));
    // End of file counts as a failure too, because callers ask only for data they still need.
    if (n <= 0) {
        udx_seterror(10);
        return 0;
    }
    return static_cast<int>(n);
}

int real_write_file(char* base, int offset, int count, int fd) {
    if (wait_fd(fd, true, -1) < 0) {
        udx_seterror(11);
        return 0;
    }
    const ssize_t n = write(fd, base + offset, static_cast<size_t>(count));
    if (n < 0) {
        udx_seterror(9);
        return 0;
    }
    return static_cast<int>(n);
}

void set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void udx_set_sock_opt(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    set_nonblocking(fd);
}

int accept_any(int fd, sockaddr* addr, socklen_t len, timeval timeout, bool tcp) {
    // Rounds the microseconds up, so a time-out of 500 microseconds becomes 1 ms instead of a 0
    // that would not wait at all. Negative totals become 0 and large ones are cut to INT_MAX.
    const long ms = static_cast<long>(timeout.tv_sec) * 1000 + (static_cast<long>(timeout.tv_usec) + 999) / 1000;
    const int r = poll_fd(fd, POLLIN, static_cast<int>(std::min<long>(std::max(ms, 0L), INT_MAX)));
    if (r == 0) {
        udx_seterror(2);
        return -1;
    }
    if (r < 0) {
        udx_seterror(16);
        return -1;
    }
    const int c = accept(fd, addr, &len);
    if (c < 0) {
        udx_seterror(17);
        return -1;
    }
    // TCP_NODELAY belongs to TCP, so a Unix-domain socket is only made non-blocking.
    if (tcp)
        udx_set_sock_opt(c);
    else
        set_nonblocking(c);
    return c;
}

// With a port given, this waits for the peer itself, for at most accept_timeout, and returns the
// connected socket. With port 0 it returns the listening socket at once and stores the port the
// kernel picked in chosen, leaving the accept to a later call.
int open_sock_server(const char* host, unsigned short port, int& chosen) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        udx_seterror(24);
        return -1;
    }
    int one = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // The loopback address unless the caller names an address to bind.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Takes a numeric IPv4 address only; a name such as localhost ends in error 21.
    if (host && *host && inet_pton(AF_INET, host, &a.sin_addr) != 1) {
        close(fd);
        udx_seterror(21);
        return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        udx_seterror(18);
        return -1;
    }
    if (port == 0) {
        socklen_t len = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            close(fd);
            udx_seterror(19);
            return -1;
        }
        chosen = ntohs(a.sin_port);
    }
    if (listen(fd, 1) != 0) {
        close(fd);
        udx_seterror(20);
        return -1;
    }
    if (port == 0) return fd;
    const int c = accept_any(fd, reinterpret_cast<sockaddr*>(&tcp_peer), sizeof tcp_peer, accept_timeout, true);
    // One peer is all a channel serves, so the listening socket goes whether or not the accept
    // succeeded.
    close(fd);
    return c;
}

int open_sock_client(const char* host, unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        udx_seterror(24);
        return -1;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host && *host ? host : "localhost", nullptr, &hints, &res) != 0 || !res) {
        close(fd);
        udx_seterror(21);
        return -1;
    }
    sockaddr_in a = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
    freeaddrinfo(res);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        udx_seterror(22);
        return -1;
    }
    // The socket turns non-blocking only after connect, which would otherwise return at once with
    // EINPROGRESS and be taken for a failure.
    udx_set_sock_opt(fd);
    return fd;
}

bool unix_address(const char* path, sockaddr_un& a, socklen_t& len) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // The comparison leaves room for the terminating zero, so the copy below can't run past
    // sun_path.
    if (!path || std::strlen(path) >= sizeof a.sun_path) return false;
    std::strcpy(a.sun_path, path);
    // The length leaves out the terminating zero: a path of 6 characters gives the offset of
    // sun_path plus 6.
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(path));
    return true;
}

// A stream socket bound or connected (op) to path; -1 with error 24 when no
// socket is made, with error failed when path or op fails.
int socket_at(const char* path, int (*op)(int, const sockaddr*, socklen_t), int failed) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        udx_seterror(24);
        return -1;
    }
    sockaddr_un a;
    socklen_t len = 0;
    if (!unix_address(path, a, len) || op(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
        close(fd);
        udx_seterror(failed);
        return -1;
    }
    return fd;
}

int open_dsock_server(const char* path) {
    // bind creates the socket file itself, so a path that already exists fails with error 18.
    const int fd = socket_at(path, ::bind, 18);
    if (fd >= 0 && listen(fd, 1) != 0) {
        close(fd);
        udx_seterror(20);
        return -1;
    }
    return fd;
}

int open_dsock_client(const char* path) {
    const int fd = socket_at(path, ::connect, 22);
    // Comes after connect for the same reason as in open_sock_client.
    if (fd >= 0) set_nonblocking(fd);
    return fd;
}

bool same_user(int fd) {
    ucred cred;
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the user the peer had when it connected. If the query fails the answer is
    // false, so a peer that can't be identified is refused.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

// --- the no-progress timer ---------------------------------------------------
struct Progress {
    // Zero means that no idle period has begun yet.
    time_t since = 0;
    // False once nothing has moved for longer than the time-out.
    bool step(int moved, int timeout, int error) {
        if (moved > 0) {
            since = time(nullptr);
            return true;
        }
        if (timeout < 0) return true;
        if (since == 0) since = time(nullptr);
        // Whole seconds are compared and the limit itself still passes: with a time-out of 30 and
        // idleness starting at second 100, second 130 goes on and second 131 fails.
        if (time(nullptr) - since > timeout) {
            udx_seterror(error);
            return false;
        }
        return true;
    }
};

int refill(udx_io_rep* chan, int wanted) {
    if (udx_error) return -1;
    udx_buffer& b = chan->rbuf;
    // Moves the unread bytes to the front so that the raw read gets all the remaining space. Bytes
    // 10 to 14 of the buffer, for example, become bytes 0 to 4.
    if (b.position >= b.end) {
        b.end = b.position = 0;
    } else if (b.position > 0) {
        std::memmove(b.base, b.base + b.position, static_cast<size_t>(b.end - b.position));
        b.end -= b.position;
        b.position = 0;
    }
    // Asks for as much as fits, not just what is wanted, so later small reads can be served
    // without another system call.
    const int n = b.read_fn(b.base, b.end, b.capacity - b.end, chan->fd);
    if (n > 0) b.end += n;
    if (n < 0) return -1;
    // The callers use the result only as a sign of progress. The bytes themselves are found
    // between position and end.
    return n < wanted ? n : wanted;
}

void copy_in(char* dst, const char* src, int size, int bytes, const unsigned char* p) {
    if (!p) {
        std::memcpy(dst, src, static_cast<size_t>(bytes));
        return;
    }
    for (int e = 0; e + size <= bytes; e += size)
        for (int i = 0; i < size; ++i) dst[e + i] = src[e + p[i]];
}

int open_channel(udx_io_rep* chan, short type, const char* path, const char* host, unsigned short port,
                 udx_init_fn read_init, udx_init_fn send_init) {
    // The value is shared, and udx_open_tcp_server may have left another one behind.
    accept_timeout = {10, 0};
    switch (type) {
    case UNICAST_TCP_SERVER: {
        int chosen = 0;
        const int fd = open_sock_server(host, port, chosen);
        init_udx_io(chan, fd, port != 0, read_init, send_init, real_read_sock, real_write_sock, 4);
        // With port 0 the caller gets the port number to pass on to the peer, while the descriptor
        // is found only in chan->fd.
        return port == 0 && fd >= 0 ? chosen : fd;
    }
    case UNICAST_TCP_CLIENT: {
        const int fd = open_sock_client(host, port);
        init_udx_io(chan, fd, 0, read_init, send_init, real_read_sock, real_write_sock, 4);
        return fd;
    }
    case UNICAST_UNIXDOMAIN_SERVER: {
        const int fd = open_dsock_server(path);
        init_udx_io(chan, fd, 0, read_init, send_init, real_read_sock, real_write_sock, 4);
        return fd;
    }
    case UNICAST_UNIXDOMAIN_CLIENT: {
        const int fd = open_dsock_client(path);
        init_udx_io(chan, fd, 0, read_init, send_init, real_read_sock, real_write_sock, 4);
        return fd;
    }
    case FILE_WRITE:
    case FILE_READ: {
        const int fd = path ? open(path, type == FILE_WRITE ? (O_WRONLY | O_CREAT) : O_RDONLY, 0600) : -1;
        if (fd < 0) {
            udx_seterror(1);
            return -1;
        }
        init_udx_io(chan, fd, 1, read_init, send_init, real_read_file, real_write_file, 4);
        std::fputs("\n Ouverture Fichier !", stderr);
        return fd;
    }
    default: return 0;
    }
}

}  // namespace

// --- error state ----------------------------------------------------------------
int udx_seterror(int n) {
    // Keeps the first error, since later ones are often just its consequences. A return of 0 means
    // that an earlier error is still in place.
    if (udx_error) return 0;
    udx_error = n;
    return n;
}
int udx_geterror() { return udx_error; }
int udx_reseterror() {
    udx_error = 0;
    return 0;
}
int udx_noerror() { return udx_error == 0; }
const char* udx_geterrormsg(int n) { return n >= 0 && n < 28 ? udx_errlist[n] : udx_errlist[12]; }
void udx_perror() {}

int set_read_timeout(int s) { return read_timeout = s; }
int set_write_timeout(int s) { return write_timeout = s; }
int get_read_timeout() { return read_timeout; }
int get_write_timeout() { return write_timeout; }

// --- channels --------------------------------------------------------------------
int new_udx_io(udx_io_rep* chan, short type, const char* path, const char* host, unsigned short port, int) {
    return open_channel(chan, type, path, host, port, read_init_infos_int_xdrnative,
                        send_init_infos_int_xdrnative);
}
int new_udx_io_none(udx_io_rep* chan, short type, const char* path, const char* host, unsigned short port,
                    int) {
    return open_channel(chan, type, path, host, port, read_init_infos_int_none, send_init_infos_int_none);
}
int (*new_udx_io_xdr)(udx_io_rep*, short, const char*, const char*, unsigned short, int) = new_udx_io;

int set_exchange_mode_io(udx_io_rep* chan, int, int type) {
    // Only servers have a peer to wait for, so any other type is handed straight back. For the two
    // server types 1 means connected and 0 means failed.
    if (type != UNICAST_TCP_SERVER && type != UNICAST_UNIXDOMAIN_SERVER) return type;
    if (chan->connected) return 1;
    const bool tcp = type == UNICAST_TCP_SERVER;
    const int c = tcp ? accept_any(chan->fd, reinterpret_cast<sockaddr*>(&tcp_peer), sizeof tcp_peer,
                                   accept_timeout, true)
                      : accept_any(chan->fd, reinterpret_cast<sockaddr*>(&unix_peer), sizeof unix_peer,
                                   accept_timeout, false);
    // A Unix-domain peer must run under our own user.
    if (c > 0 && !tcp && !same_user(c)) {
        // The listening socket stays in chan->fd, so the channel can still accept another peer
        // once the error has been reset.
        close(c);
        udx_seterror(5);
        chan->connected = 0;
        return 0;
    }
    if (c > 0) {
        // The listening socket is no longer needed once the peer is in.
        if (chan->fd >= 0 && chan->fd != c) close(chan->fd);
        chan->fd = c;
        chan->connected = 1;
        return 1;
    }
    // accept_any has normally recorded something more exact by now, such as 2 for a time-out, and
    // udx_seterror keeps that.
    udx_seterror(1);
    chan->connected = 0;
    return 0;
}

// Allocates both buffers without releasing earlier ones, so chan must be new or already closed.
// The encoding's tables stay empty until an init hook runs.
void init_udx_io(udx_io_rep* chan, int fd, int connected, udx_init_fn read_init, udx_init_fn send_init,
                 udx_raw_io read_fn, udx_raw_io write_fn, int max_size) {
    for (int i = 0; i < UDX_NPERMUT; ++i) chan->read_permut[i] = chan->send_permut[i] = nullptr;
    for (udx_buffer* b : {&chan->rbuf, &chan->wbuf}) {
        b->base = static_cast<char*>(std::malloc(UDX_DEFAULT_BUF_SIZE + 1));
        b->capacity = UDX_DEFAULT_BUF_SIZE;
        b->end = b->position = 0;
        b->read_fn = read_fn;
        b->write_fn = write_fn;
    }
    chan->fd = fd;
    chan->connected = connected;
    chan->read_init = read_init;
    chan->send_init = send_init;
    chan->max_send_size = chan->max_read_size = max_size;
    // Cleared flags postpone the init hooks to the first integer transfer, or to the first double
    // that needs them.
    chan->read_init_done = chan->send_init_done = 0;
}

void udx_send_init(udx_io_rep* chan) {
    if (chan->send_init_done) return;
    // Set before the hook runs, so a hook that itself calls back into this function doesn't start
    // over.
    chan->send_init_done = 1;
    if (chan->send_init) chan->send_init(chan);
}

void udx_read_init(udx_io_rep* chan) {
    if (chan->read_init_done) return;
    chan->read_init_done = 1;
    if (chan->read_init) chan->read_init(chan);
}

int free_udx(udx_io_rep*) { return 1; }

// Buffered output is dropped, not written, so udx_flush has to come first. The descriptor of -1
// and the null buffers make a second call harmless.
void udx_close(udx_io_rep* chan) {
    if (chan->fd >= 0) close(chan->fd);
    chan->fd = -1;
    std::free(chan->rbuf.base);
    std::free(chan->wbuf.base);
    chan->rbuf.base = chan->wbuf.base = nullptr;
}

// --- buffered transfers -----------------------------------------------------------
int udx_read_n(udx_io_rep* chan, void* dst, int size, int total, const unsigned char* p) {
    if (udx_error) return 0;
    char* out = static_cast<char*>(dst);
    int delivered = 0;
    Progress timer;
    udx_buffer& b = chan->rbuf;
    while (!udx_error && delivered < total) {
        int chunk = total - delivered;
        if (chunk > b.end - b.position) chunk = b.end - b.position;
        if (chunk < size) {
            const int r = refill(chan, total - delivered);
            if (r < 0) break;
            if (!timer.step(r, read_timeout, 7)) break;
            continue;
        }
        if (p) chunk -= chunk % size;
        copy_in(out + delivered, b.base + b.position, size, chunk, p);
        b.position += chunk;
        delivered += chunk;
    }
    // A shortfall comes back as a negative count: 8 of 16 bytes gives -8. An error already set on
    // entry gives 0 instead.
    return delivered == total ? total : delivered - total;
}

int udx_read_1(udx_io_rep* chan, void* dst, int size, const unsigned char* p) {
    if (udx_error) return 0;
    Progress timer;
    udx_buffer& b = chan->rbuf;
    // Waits until the whole element is in the buffer, so size must not exceed its capacity. On
    // failure nothing is consumed, and the bytes that did arrive stay buffered.
    while (b.end - b.position < size) {
        const int r = refill(chan, size);
        // The raw functions may report a failure as 0 with the error set, so the sign of r isn't
        // enough.
        if (r < 0 || udx_error || !timer.step(r, read_timeout, 7)) return 0;
    }
    copy_in(static_cast<char*>(dst), b.base + b.position, size, size, p);
    b.position += size;
    return size;
}

int udx_send_n(udx_io_rep* chan, const void* src, int size, int total, const unsigned char* p) {
    const char* in = static_cast<const char*>(src);
    int stored = 0;
    udx_buffer& b = chan->wbuf;
    while (!udx_error && stored < total) {
        int chunk = total - stored;
        if (chunk > b.capacity - b.end) chunk = b.capacity - b.end;
        // A permuted element can't be split between two flushes. With 6 bytes free and size 4, one
        // element is stored, and the 2 bytes left over cause a flush before the next.
        if (chunk == 0 || (p && chunk < size)) {
            udx_flush(chan);
            continue;
        }
        if (p) chunk -= chunk % size;
        copy_in(b.base + b.end, in + stored, size, chunk, p);
        b.end += chunk;
        stored += chunk;
    }
    // The count covers bytes placed in the buffer; the last of them may not have left the process
    // yet.
    return udx_error ? 0 : stored;
}

int udx_send_1(udx_io_rep* chan, const void* src, int size, const unsigned char* p) {
    udx_buffer& b = chan->wbuf;
    // Makes room by emptying the whole buffer, so an element has to fit within its capacity.
    if (b.capacity - b.end < size) udx_flush(chan);
    if (udx_error) return 0;
    copy_in(b.base + b.end, static_cast<const char*>(src), size, size, p);
    b.end += size;
    return size;
}

int udx_flush(udx_io_rep* chan) {
    if (udx_error) return 0;
    udx_buffer& b = chan->wbuf;
    int written = 0;
    Progress timer;
    // A raw write may take only part of the data, so the loop goes on from written until
    // everything is out. The timer ends it when nothing moves for longer than write_timeout.
    while (!udx_error && written < b.end) {
        const int n = b.write_fn(b.base, written, b.end - written, chan->fd);
        if (n > 0) written += n;
        if (!timer.step(n, write_timeout, 8)) break;
    }
    if (udx_error) return 0;
    b.end = 0;
    // An empty buffer gives 0 just as a failure does, so callers that care must look at the error
    // state.
    return written;
}

// The integer and double encoders reach the transfers through these pointers, so replacing one
// redirects all the traffic of that kind in the process.
int (*read_n_p)(udx_io_rep*, void*, int, int, const unsigned char*) = udx_read_n;
int (*read_1_p)(udx_io_rep*, void*, int, const unsigned char*) = udx_read_1;
int (*send_n_p)(udx_io_rep*, const void*, int, int, const unsigned char*) = udx_send_n;
int (*send_1_p)(udx_io_rep*, const void*, int, const unsigned char*) = udx_send_1;

// --- set-up pieces for the stream functions ---------------------------------------
int udx_open_tcp_server(const char* host, unsigned short port, int* chosen, long seconds, long micros) {
    // Must be set before opening, because with a nonzero port the accept already happens inside
    // open_sock_server. The chosen port is reported as 0 in that case.
    accept_timeout = {seconds, static_cast<suseconds_t>(micros)};
    int c = 0;
    const int fd = open_sock_server(host, port, c);
    if (chosen) *chosen = c;
    return fd;
}

int udx_open_tcp_client(const char* host, unsigned short port) { return open_sock_client(host, port); }

int udx_accept_tcp(udx_io_rep* chan, long seconds, long micros) {
    if (chan->fd < 0) return -1;
    const timeval t = {seconds, static_cast<suseconds_t>(micros)};
    const int c = accept_any(chan->fd, reinterpret_cast<sockaddr*>(&tcp_peer), sizeof tcp_peer, t, true);
    // The listener is closed even when nobody came. chan->fd is then -1 and a further call returns
    // -1 at once, unlike set_exchange_mode_io, which keeps the listener after a failure.
    close(chan->fd);
    chan->fd = c;
    chan->connected = c >= 0;
    return c;
}

// The raw functions are local to this source, and these pointers let other code put them into a
// channel through init_udx_io.
udx_raw_io udx_raw_read_sock = real_read_sock;
udx_raw_io udx_raw_write_sock = real_write_sock;
udx_raw_io udx_raw_read_file = real_read_file;
udx_raw_io udx_raw_write_file = real_write_file;
