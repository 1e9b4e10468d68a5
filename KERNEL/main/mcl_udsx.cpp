#include "main/mcl_udsx.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "out/mio_out.h"
#include "mut/mut_nothrow.h"
#include "base/mbs_restore.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/mcl_events.h"
#include "main/zel_main.h"

namespace {

int udsx_listen_fd = -1;
std::string udsx_listen_path;
int udsx_max_fd = -1;
fd_set udsx_select_set;
std::vector<MCLT_udsx_switch*> udsx_switches;
// The client last asked for the kernel's init while it waits for one.
long udsx_init_client = 0;
double udsx_write_seconds = MCLT_udsx_switch::kWriteTimeLimitSeconds;
std::size_t udsx_backlog_bytes = MCLT_udsx_switch::kBacklogLimitBytes;
double udsx_connect_seconds = MCLT_udsx_switch::kConnectTimeLimitSeconds;
// True while handle_events runs, and while a full spool pauses a command.
bool udsx_polling = false;
bool udsx_pausing = false;
// The process told that the kernel listens, when it began to, and whether
// a front end has connected since.
pid_t udsx_starter = 0;
double udsx_listen_time = 0;
bool udsx_reached = false;

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A positive number from the environment variable name, or 0.
double limit_from_environment(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return *end == 0 && std::isfinite(v) && v > 0 ? v : 0;
}

// A size for a message: "64 MiB", "512 KiB" or "1000 bytes".
std::string size_text(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

void diag(const char* what, long code) {
    std::fprintf(stderr, "kernel com error: %s [%ld]\n", what, code);
    std::fflush(stderr);
}

void watch(int fd) {
    FD_SET(fd, &udsx_select_set);
    if (fd > udsx_max_fd) udsx_max_fd = fd;
}

// A connection refused after accept: reported and closed.
int refuse(int fd, const char* what, long code, int result) {
    diag(what, code);
    close(fd);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// The server
// ---------------------------------------------------------------------------
bool MCLT_udsx_switch::server_listen(const char* path) {
    sockaddr_un addr{};
    const std::size_t n = path ? std::strlen(path) : 0;
    if (n == 0 || n >= sizeof addr.sun_path) {
        diag("socket path length", static_cast<long>(n));
        return false;
    }
    // Only a socket left behind is removed: the path comes from the
    // command line, and a file of the user's there must stay.
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISSOCK(st.st_mode)) {
        diag("socket path taken", 0);
        return false;
    }
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        diag("socket", s);
        return false;
    }
    unlink(path);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, n);
    const mode_t old_mask = umask(077);
    const int b = bind(s, reinterpret_cast<sockaddr*>(&addr),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n));
    umask(old_mask);
    if (b < 0) {
        diag("bind", b);
        close(s);
        return false;
    }
    const int l = listen(s, 5);
    if (l < 0) {
        diag("listen", l);
        close(s);
        return false;
    }
    udsx_listen_fd = udsx_max_fd = s;
    Mut::tryRun([path] { udsx_listen_path = path; });
    const double seconds = limit_from_environment("KALIX_CLIENT_WRITE_SECONDS");
    const double bytes = limit_from_environment("KALIX_CLIENT_BACKLOG_BYTES");
    const double connect = limit_from_environment("KALIX_CLIENT_CONNECT_SECONDS");
    set_limits(seconds > 0 ? seconds : kWriteTimeLimitSeconds,
               bytes >= 1 && bytes < 1e15 ? std::size_t(bytes) : kBacklogLimitBytes,
               connect > 0 ? connect : kConnectTimeLimitSeconds);
    FD_ZERO(&udsx_select_set);
    FD_SET(s, &udsx_select_set);
    udsx_starter = getppid();
    udsx_listen_time = now_seconds();
    kill(udsx_starter, SIGUSR1);
    return true;
}

int MCLT_udsx_switch::server_accept() {
    sockaddr_un addr{};
    socklen_t len = sizeof addr;
    // Non-blocking: a client that stops reading cannot hold the kernel in
    // send; what the socket does not take waits in the backlog.
    const int fd = accept4(udsx_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        diag("accept", fd);
        return -1;
    }
    const long path_len =
        static_cast<long>(len) - static_cast<long>(offsetof(sockaddr_un, sun_path));
    if (path_len < 0 || path_len > static_cast<long>(sizeof addr.sun_path) - 1)
        return refuse(fd, "unix_addr.sun_path length", 0, -2);
    char path[sizeof addr.sun_path + 1];
    std::memcpy(path, addr.sun_path, static_cast<std::size_t>(path_len));
    path[path_len] = 0;

    // The peer runs under our own user, and the file it bound is its own.
    ucred cred{};
    socklen_t cred_len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_len) < 0)
        return refuse(fd, "SO_PEERCRED", -1, -3);
    if (cred.uid != geteuid())
        return refuse(fd, "SO_PEERCRED uid", static_cast<long>(cred.uid), -3);
    struct stat st {};
    const int r = path[0] ? lstat(path, &st) : -1;
    if (r < 0) return refuse(fd, "stat", r, -3);
    if (!S_ISSOCK(st.st_mode)) return refuse(fd, "S_ISSOCK", 0, -4);
    if (st.st_uid != geteuid()) return refuse(fd, "stat.st_uid", static_cast<long>(st.st_uid), -5);
    if ((st.st_mode & 07777) != 0700) return refuse(fd, "stat.st_mode", 0, -5);
    const time_t oldest = time(nullptr) - kMaxPeerAgeSeconds;
    if (st.st_atime < oldest || st.st_ctime < oldest || st.st_mtime < oldest)
        return refuse(fd, "stat.st_[acm]time", 0, -5);
    unlink(path);
    return fd;
}

namespace {

// While the kernel waits for its init, one living client is asked for it:
// when the one asked has gone, the newest client of a connection is.
void ask_for_init() {
    if (!MCLT_mssg::awaits_init()) return;
    MCLT_client* asked = MCLT_client::get_client(udsx_init_client);
    if (asked && asked->alive()) return;
    for (MCLT_client* c = MCLT_client::first_client(); c; c = c->next_client())
        if (c->alive() && dynamic_cast<MCLT_udsx_switch*>(c->get_switch())) {
            udsx_init_client = c->id();
            c->send_init_wanted();
            return;
        }
}

// No front end has connected, the connect time limit has passed and the
// starter has gone (a process started by init has none to lose).
bool orphaned() {
    if (udsx_reached || now_seconds() < udsx_listen_time + udsx_connect_seconds) return false;
    const pid_t parent = getppid();
    return parent != udsx_starter || parent == 1;
}

// The output waiting in all backlogs.
std::size_t spooled_total() {
    std::size_t sum = 0;
    for (MCLT_udsx_switch* sw : udsx_switches)
        if (sw->is_open()) sum += sw->unsent();
    return sum;
}

// Closes a connection whose peer left or that was dropped; true when the
// kernel must end (no connection left, and none was to be waited for).
bool close_connection(MCLT_udsx_switch* sw) {
    const bool quit = sw->quit_without_clients();
    sw->doze();
    if (!MCLT_udsx_switch::switch_exists() && quit) {
        ZELV_env.setStatusQuit();
        return true;
    }
    ask_for_init();
    return false;
}

}  // namespace

void MCLT_udsx_switch::set_limits(double seconds, std::size_t bytes, double connect_seconds) {
    udsx_write_seconds = seconds;
    udsx_backlog_bytes = bytes;
    udsx_connect_seconds = connect_seconds;
}

int MCLT_udsx_switch::handle_events(bool block) {
    // Reading a connection or closing it can allocate, and an allocation
    // polls: that poll must not find the connection half read or half
    // closed, and close it a second time.
    if (udsx_listen_fd < 0 || udsx_polling) return 0;
    const MBST_restore<bool> polling(udsx_polling, true);
    for (bool wait = block;; wait = false) {
        if (orphaned()) {
            ZELV_env.setStatusQuit();
            return 2;
        }
        // The backlogs go first: a front end that fell behind is dropped
        // here, also while a command computes.
        fd_set writable;
        FD_ZERO(&writable);
        double next = -1;
        for (unsigned i = 0; i < udsx_switches.size(); ++i) {
            MCLT_udsx_switch* sw = udsx_switches[i];
            if (!sw->is_open()) continue;
            if (sw->has_backlog()) sw->flush();
            if (sw->broken_ && !sw->has_backlog()) {
                if (close_connection(sw)) return 2;
                continue;
            }
            // A front end given up: its clients go now, its last output
            // still goes out.
            if (sw->broken_) MCLT_client::remove_switch(sw);
            if (sw->has_backlog()) {
                FD_SET(sw->fd_, &writable);
                const double left = sw->seconds_left();
                if (next < 0 || left < next) next = left;
            }
        }
        // Until a front end connects, the wait ends in time to look at the
        // starter.
        if (!udsx_reached) {
            const double left = udsx_listen_time + udsx_connect_seconds - now_seconds();
            const double look = left > 0 ? left : 1.0;
            if (next < 0 || look < next) next = look;
        }
        fd_set readable = udsx_select_set;
        // A wait ends at the latest when the oldest waiting message is due.
        timeval limit{0, 0};
        if (wait && next >= 0) {
            const long usec = std::lround(std::ceil(next * 1e6)) + 1000;
            limit.tv_sec = usec / 1000000;
            limit.tv_usec = usec % 1000000;
        }
        const int r = select(udsx_max_fd + 1, &readable, &writable, nullptr,
                             wait && next < 0 ? nullptr : &limit);
        if (r == 0) return 0;
        if (r < 0) {
            if (errno != EINTR) diag("select", r);
            return 0;
        }
        if (FD_ISSET(udsx_listen_fd, &readable)) {
            const int fd = server_accept();
            if (fd < 0) {
                diag("server_accept", fd);
            } else if (fd >= FD_SETSIZE) {
                refuse(fd, "descriptor", fd, -1);
            } else if (add_switch(fd)) {
                watch(fd);
                udsx_reached = true;
            } else {
                close(fd);
            }
            continue;
        }
        for (unsigned i = 0; i < udsx_switches.size(); ++i) {
            MCLT_udsx_switch* sw = udsx_switches[i];
            if (!sw->is_open()) continue;
            if (FD_ISSET(sw->fd_, &writable)) sw->flush();
            if (!sw->broken_ && (!FD_ISSET(sw->fd_, &readable) || sw->process_input())) continue;
            if (sw->broken_ && sw->has_backlog()) continue;
            if (close_connection(sw)) return 2;
        }
    }
}

bool MCLT_udsx_switch::add_switch(int fd) {
    for (MCLT_udsx_switch* sw : udsx_switches)
        if (!sw->is_open()) {
            sw->awake(fd);
            return true;
        }
    MCLT_udsx_switch* sw = new (std::nothrow) MCLT_udsx_switch(fd);
    // Out of memory refuses the connection; the caller keeps its descriptor.
    if (sw && !Mut::tryRun([sw] { udsx_switches.push_back(sw); })) {
        sw->fd_ = -1;
        delete sw;
        sw = nullptr;
    }
    if (!sw) diag("out of memory", 0);
    return sw != nullptr;
}

unsigned MCLT_udsx_switch::num_switches() { return static_cast<unsigned>(udsx_switches.size()); }

MCLT_udsx_switch* MCLT_udsx_switch::switch_at(unsigned i) {
    return i < udsx_switches.size() ? udsx_switches[i] : nullptr;
}

bool MCLT_udsx_switch::switch_exists() {
    for (MCLT_udsx_switch* sw : udsx_switches)
        if (sw->is_open()) return true;
    return false;
}

// ---------------------------------------------------------------------------
// One connection
// ---------------------------------------------------------------------------
MCLT_udsx_switch::MCLT_udsx_switch(int fd) { awake(fd); }

MCLT_udsx_switch::~MCLT_udsx_switch() { doze(); }

void MCLT_udsx_switch::awake(int fd) {
    fd_ = fd;
    broken_ = false;
    forget_backlog();
    queued_bytes_ = sent_bytes_ = window_end_ = 0;
    // Every connection starts a new document: what a broken earlier
    // connection left in the parser cannot spoil it.
    reader_.reset(new MCLT_xmsg_parser);
    reader_->setSwitch(this);
    reader_->init();
}

void MCLT_udsx_switch::doze() {
    if (fd_ < 0) return;
    MCLT_client::remove_switch(this);
    FD_CLR(fd_, &udsx_select_set);
    close(fd_);
    fd_ = -1;
    forget_backlog();
}

bool MCLT_udsx_switch::process_input() {
    char buf[1024];
    ssize_t n;
    do {
        n = read(fd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        diag("read", static_cast<long>(n));
        return false;
    }
    if (n == 0) return false;
    if (!reader_->saveParse(buf, static_cast<unsigned int>(n))) {
        diag("xml parser", 0);
        return false;
    }
    return true;
}

bool MCLT_udsx_switch::new_client(const char* name, const char* frame, unsigned char long_format,
                                  unsigned char float_format, unsigned char coding, long features,
                                  bool& first, long& id) {
    if (!MCLT_xmsg_switch::new_client(name, frame, long_format, float_format, coding, features,
                                      first, id))
        return false;
    ask_for_init();
    return true;
}

void MCLT_udsx_switch::xbegin(const char* name, MCLT_client* client) {
    if (fd_ < 0 || broken_) {
        status_ = MTstream::Error;
        return;
    }
    if (client) {
        msg_client_ = client->id();
        msg_cid_ = static_cast<long>(client->current_cmd());
    }
    out_.clear();
    status_ = out_.status();
    if (status_ == MTstream::Ok) MCLT_xmsg_switch::xbegin(name, client);
}

bool MCLT_udsx_switch::xend() {
    bool ok = fd_ >= 0 && !broken_ && MCLT_xmsg_switch::xend();
    if (ok) ok = queue(reinterpret_cast<const char*>(out_.data()), out_.length());
    out_.clear();
    return ok;
}

bool MCLT_udsx_switch::queue(const char* data, std::size_t n) {
    if (!make_room(n)) return false;
    // Straight to the socket when nothing waits before it.
    std::size_t sent = 0;
    if (!has_backlog()) {
        const long w = send_now(data, n);
        if (w < 0) return false;
        sent = std::size_t(w);
    }
    queued_bytes_ += n;
    sent_bytes_ += sent;
    if (sent == n) return true;
    if (!Mut::tryRun([&] {
            backlog_.append(data + sent, n - sent);
            mark_window();
        })) {
        diag("out of memory", 0);
        drop(ENOMEM);
        return false;
    }
    return flush();
}

bool MCLT_udsx_switch::make_room(std::size_t n) {
    const std::size_t spool = udsx_backlog_bytes * kSpoolFactor;
    const std::size_t bound = udsx_backlog_bytes * kSpoolTotalFactor;
    for (;;) {
        // A message goes into the backlog whole when one waits. With none,
        // a message up to the backlog limit is tried on the socket first and
        // what the socket leaves is kept; a larger one must fit. A message
        // larger than a spool goes when its backlog is empty, one larger
        // than all spools when they are empty.
        const bool tried = !has_backlog() && n <= udsx_backlog_bytes;
        const bool own_full = has_backlog() && unsent() + n > spool;
        bool all_full = false;
        if (!tried) {
            const std::size_t total = spooled_total();
            all_full = total > 0 && total + n > bound;
        }
        if (!own_full && !all_full) return true;
        // A stopped command goes on to its end, and a reply sent while
        // another front end's command pauses does not pause.
        if ((ZELV_env.userInterrupt && !ZELV_env.blockUserInterrupts) || udsx_pausing) return true;
        if (another_front_end_waits()) {
            give_up(all_full);
            return false;
        }
        const MBST_restore<bool> pausing(udsx_pausing, true);
        wait_for_room();
        if (!is_open() || broken_ || !flush()) return false;
    }
}

bool MCLT_udsx_switch::another_front_end_waits() const {
    for (MCLT_mssg* m = MCLT_mssg::first(); m; m = m->next()) {
        MCLT_client* c = m->client();
        if (!m->dead() && m->is_command() && c && c->alive() && c->get_switch() != this)
            return true;
    }
    return false;
}

void MCLT_udsx_switch::wait_for_room() {
    if (!udsx_polling) {
        // The select loop waits for room here or input anywhere and serves
        // every connection meanwhile; the events that came are answered.
        MCL_await_os_events();
        while (MCLT_mssg::handle_event()) {
        }
        return;
    }
    // Inside the select loop itself (a reply it sends): this socket alone.
    pollfd out{fd_, POLLOUT, 0};
    ::poll(&out, 1, int(std::min(20.0, std::ceil(seconds_left() * 1000))) + 1);
    for (MCLT_udsx_switch* other : udsx_switches)
        if (other != this && other->is_open() && other->has_backlog()) other->flush();
}

void MCLT_udsx_switch::give_up(bool all_spools) {
    diag(all_spools ? "spools full" : "spool full", static_cast<long>(unsent()));
    // The message stands after every whole message waiting, where the
    // front end reads it before the end of the connection.
    if (!Mut::tryRun([&] {
            const std::string why =
                all_spools ? "the output waiting for all front ends passed the kernel's limit of " +
                                 size_text(udsx_backlog_bytes * kSpoolTotalFactor) + "."
                           : "the output waiting for this front end passed " +
                                 size_text(udsx_backlog_bytes * kSpoolFactor) +
                                 " while another front end waited.";
            const std::string text =
                "<output cl=\"" + std::to_string(msg_client_) + "\" cid=\"" +
                std::to_string(msg_cid_) +
                "\" type=\"_err\"><text format=\"_txt\">Connection closed: " + why +
                "</text></output>";
            backlog_.append(text);
            queued_bytes_ += text.size();
            mark_window();
        })) {
        drop(ENOMEM);
        return;
    }
    FD_CLR(fd_, &udsx_select_set);
    shutdown(fd_, SHUT_RD);
    broken_ = true;
}

void MCLT_udsx_switch::mark_window() {
    const std::uint64_t end =
        std::min<std::uint64_t>(queued_bytes_, sent_bytes_ + udsx_backlog_bytes);
    if (end <= window_end_) return;
    window_end_ = end;
    marks_.push_back({end, now_seconds()});
}

long MCLT_udsx_switch::send_now(const char* data, std::size_t n) {
    std::size_t sent = 0;
    while (sent < n) {
        const ssize_t w = send(fd_, data + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            sent += std::size_t(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            drop(errno);
            return -1;
        }
    }
    return long(sent);
}

bool MCLT_udsx_switch::flush() {
    if (fd_ < 0) return false;
    const long w = send_now(backlog_.data() + backlog_head_, backlog_.size() - backlog_head_);
    if (w < 0) return false;
    backlog_head_ += std::size_t(w);
    sent_bytes_ += std::uint64_t(w);
    while (!marks_.empty() && marks_.front().offset <= sent_bytes_) marks_.pop_front();
    if (!has_backlog()) {
        backlog_.clear();
        backlog_head_ = 0;
    } else if (backlog_head_ >= (std::size_t(1) << 20) && 2 * backlog_head_ >= backlog_.size()) {
        backlog_.erase(0, backlog_head_);
        backlog_head_ = 0;
    }
    // The first unsent byte has been among the first backlog-limit bytes
    // since the oldest mark left.
    if (!marks_.empty() && now_seconds() >= marks_.front().time + udsx_write_seconds) {
        drop(ETIMEDOUT);
        return false;
    }
    if (!Mut::tryRun([this] { mark_window(); })) {
        diag("out of memory", 0);
        drop(ENOMEM);
        return false;
    }
    return true;
}

void MCLT_udsx_switch::drop(long error) {
    diag("write", error);
    shutdown(fd_, SHUT_RDWR);
    broken_ = true;
    forget_backlog();
}

void MCLT_udsx_switch::drain() {
    while (is_open() && has_backlog() && flush()) {
        pollfd out{fd_, POLLOUT, 0};
        ::poll(&out, 1, int(std::min(100.0, std::ceil(seconds_left() * 1000))) + 1);
    }
}

void MCLT_udsx_switch::forget_backlog() {
    std::string().swap(backlog_);
    backlog_head_ = 0;
    marks_.clear();
    window_end_ = sent_bytes_ = queued_bytes_;
}

double MCLT_udsx_switch::seconds_left() const {
    if (marks_.empty()) return 0;
    return std::max(0.0, marks_.front().time + udsx_write_seconds - now_seconds());
}

// ---------------------------------------------------------------------------
// Installation
// ---------------------------------------------------------------------------
namespace {

// What the front ends were sent last (the output of the last command, a
// quit) still reaches them when the kernel ends, within the write limit.
void drain_at_exit() {
    for (MCLT_udsx_switch* sw : udsx_switches) sw->drain();
}

}  // namespace

void MCL_install_xmsg_services() {
    static bool drains = false;
    if (!drains) drains = std::atexit(drain_at_exit) == 0;
    ZELV_services.server_listen = MCLT_udsx_switch::server_listen;
    ZELV_services.socket_handle_events = [](bool wait) {
        // The last front end is gone: the kernel ends now, also in the
        // middle of a command, whose output would have nowhere to go, and
        // while it waits for its init; the start-up that follows an init
        // ends by itself.
        if (MCLT_udsx_switch::handle_events(wait) != 2) return;
        if (ZELV_env.isInitializing() && ZELV_env.modulesReady) return;
        // Nobody is left to remove the socket file.
        if (!udsx_listen_path.empty()) unlink(udsx_listen_path.c_str());
        ZEL_mainexit(0, true);
    };
    ZELV_services.read_mcode = MCL_read_mcode;
    ZELV_services.write_mcode = MCL_write_mcode;
}
