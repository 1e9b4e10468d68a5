/*
 * Sets up the io layer of a udx_sci_rep over a file descriptor or a TCP socket, and starts peer
 * programs as background processes. A set-up call that takes a mode checks it, picks the xdr or
 * the plain variant and ends in one of four workers, which call init_udx_io and then install_ieee.
 * A master that starts its own slave must be listening first, because its port goes on the slave's
 * command line. Programs run from an argument vector through two forks and execvp. Socket failures
 * travel through the udx error number, not the return value.
 */
#include "udx_stream.h"

#include <netdb.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHostMax = 256;
constexpr size_t kCommandMax = 512;

// Runs before the channel is touched, so a caller that returns 0 leaves chan unchanged. Mode 0
// differs from the other refused values just in its message; both set error 1.
bool mode_ok(int mode) {
    if (mode == 1 || mode == 2) return true;
    udx_seterror(1);
    if (mode == 0)
        std::fputs("\nUDX ERROR : try to use NEGOC mode without using the patent !\n", stderr);
    else
        std::fputs("\nWrong option or mode not yet implemented\n", stderr);
    return false;
}

void install_ieee(udx_sci_rep* chan, bool xdr) {
    if (xdr)
        init_udx_ieee(&chan->io, &chan->ieee, read_init_infos_ieee_xdr, send_init_infos_ieee_xdr);
    else
        init_udx_ieee(&chan->io, &chan->ieee, read_init_infos_ieee_none, send_init_infos_ieee_none);
}

// One xdr flag drives these two and install_ieee, so the integers and doubles of a channel cannot
// end up in different modes.
udx_init_fn int_read(bool xdr) { return xdr ? read_init_infos_int_xdrnative : read_init_infos_int_none; }
udx_init_fn int_send(bool xdr) { return xdr ? send_init_infos_int_xdrnative : send_init_infos_int_none; }

int file_worker(udx_sci_rep* chan, int fd, bool xdr) {
    init_udx_io(&chan->io, fd, 1, int_read(xdr), int_send(xdr), udx_raw_read_file, udx_raw_write_file, 4);
    install_ieee(chan, xdr);
    return 1;
}

bool is_local(const char* host) { return !host || !*host || std::strcmp(host, "localhost") == 0; }

int master_run_worker(udx_sci_rep* chan, const char* host, const char* folder, const char* program,
                      const char* args, long seconds, long micros, bool xdr) {
    int port = 0;
    // A slave on this host reaches us on loopback; one elsewhere needs every address.
    const int fd = udx_open_tcp_server(is_local(host) ? "" : "0.0.0.0", 0, &port, seconds, micros);
    // The third argument is 0 because udx_accept_tcp still has to run on this io; file_worker and
    // slave_worker pass 1.
    init_udx_io(&chan->io, fd, 0, int_read(xdr), int_send(xdr), udx_raw_read_sock, udx_raw_write_sock, 4);
    if (fd >= 0) {
        // The slave starts once the socket is open, so its call back finds a listener. If it
        // cannot be started the accept is skipped, as there is no slave to wait for, and error 1
        // is set.
        if (run_server(folder, program, host, args, port))
            udx_accept_tcp(&chan->io, seconds, micros);
        else
            udx_seterror(1);
    }
    install_ieee(chan, xdr);
    return 1;
}

int master_worker(udx_sci_rep* chan, const char* host, int port, long seconds, long micros, bool xdr) {
    // The cast keeps the low 16 bits: 70000 becomes 4464, and 65536 becomes 0 and so takes the
    // accept path below.
    const unsigned short p = static_cast<unsigned short>(port);
    const int fd = udx_open_tcp_server(host, p, nullptr, seconds, micros);
    init_udx_io(&chan->io, fd, p != 0, int_read(xdr), int_send(xdr), udx_raw_read_sock, udx_raw_write_sock, 4);
    if (p == 0 && fd >= 0) udx_accept_tcp(&chan->io, seconds, micros);
    install_ieee(chan, xdr);
    return 1;
}

int slave_worker(udx_sci_rep* chan, const char* host, int port, bool xdr) {
    const int fd = udx_open_tcp_client(host, static_cast<unsigned short>(port));
    init_udx_io(&chan->io, fd, 1, int_read(xdr), int_send(xdr), udx_raw_read_sock, udx_raw_write_sock, 4);
    install_ieee(chan, xdr);
    return 1;
}

// The canonical name of host, or empty.
std::string canonical(const char* host) {
    addrinfo hints;
    // getaddrinfo requires the hint fields that are not used to be zero.
    std::memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return {};
    // Copied before freeaddrinfo, which releases the text ai_canonname points to.
    std::string name = res->ai_canonname ? res->ai_canonname : host;
    freeaddrinfo(res);
    // A name of 256 characters or more comes back empty, which callers treat like an unresolved
    // one.
    return name.size() < kHostMax ? name : std::string();
}

std::string local_name() {
    char name[kHostMax];
    if (gethostname(name, sizeof name) != 0) return {};
    // gethostname may leave a name it had to cut without a terminator.
    name[kHostMax - 1] = '\0';
    return canonical(name);
}

// Runs of blanks give no empty words, and quotes have no meaning: -f  "a b" becomes the three
// words -f, "a and b". A null text adds nothing.
void split_into(std::vector<std::string>& out, const char* text) {
    std::string word;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty()) out.push_back(word);
}

// Counts a terminator for each word, so the words ab and c give 5.
size_t total_length(const std::vector<std::string>& argv) {
    size_t n = 0;
    for (const auto& a : argv) n += a.size() + 1;
    return n;
}

// Joins without a separator, so a folder has to bring its own slash: /opt/ and prog give
// /opt/prog. Null counts as empty.
std::string cat(const char* a, const char* b) { return std::string(a ? a : "") + (b ? b : ""); }

}  // namespace

int udx_init_file_none(udx_sci_rep* chan, int fd) { return file_worker(chan, fd, false); }
int udx_init_file_xdrnative(udx_sci_rep* chan, int fd) { return file_worker(chan, fd, true); }
// Listens in spite of "client" in the name: the TCP client variants take the master's side.
int udx_init_tcp_client_none_0(udx_sci_rep* chan, const char* host, const char* folder, const char* program,
                               const char* args, long seconds, long micros) {
    return master_run_worker(chan, host, folder, program, args, seconds, micros, false);
}
int udx_init_tcp_client_xdrnative_0(udx_sci_rep* chan, const char* host, const char* folder,
                                    const char* program, const char* args, long seconds, long micros) {
    return master_run_worker(chan, host, folder, program, args, seconds, micros, true);
}
int udx_init_tcp_client_none_1(udx_sci_rep* chan, const char* host, int port, long seconds, long micros) {
    return master_worker(chan, host, port, seconds, micros, false);
}
int udx_init_tcp_client_xdrnative_1(udx_sci_rep* chan, const char* host, int port, long seconds,
                                    long micros) {
    return master_worker(chan, host, port, seconds, micros, true);
}
// Connects out in spite of "server" in the name: the TCP server variants take the slave's side.
int udx_init_tcp_server_none(udx_sci_rep* chan, const char* host, int port) {
    return slave_worker(chan, host, port, false);
}
int udx_init_tcp_server_xdrnative(udx_sci_rep* chan, const char* host, int port) {
    return slave_worker(chan, host, port, true);
}

int udx_init_file(udx_sci_rep* chan, int mode, int fd) {
    if (!mode_ok(mode)) return 0;
    return mode == 1 ? udx_init_file_xdrnative(chan, fd) : udx_init_file_none(chan, fd);
}

int udx_init_tcp_master_run(udx_sci_rep* chan, int mode, const char* host, const char* folder,
                            const char* program, const char* args, long seconds, long micros) {
    if (!mode_ok(mode)) return 0;
    return mode == 1 ? udx_init_tcp_client_xdrnative_0(chan, host, folder, program, args, seconds, micros)
                     : udx_init_tcp_client_none_0(chan, host, folder, program, args, seconds, micros);
}

int udx_init_tcp_master(udx_sci_rep* chan, int mode, const char* host, int port, long seconds, long micros) {
    if (!mode_ok(mode)) return 0;
    return mode == 1 ? udx_init_tcp_client_xdrnative_1(chan, host, port, seconds, micros)
                     : udx_init_tcp_client_none_1(chan, host, port, seconds, micros);
}

int udx_init_tcp_slave(udx_sci_rep* chan, int mode, const char* host, int port) {
    if (!mode_ok(mode)) return 0;
    return mode == 1 ? udx_init_tcp_server_xdrnative(chan, host, port) : udx_init_tcp_server_none(chan, host, port);
}

std::vector<std::string> udx_slave_command(const char* folder, const char* program, const char* host,
                                           const char* args, int port) {
    const char* start = std::getenv("RSREMOTECMD");
    const std::string here = local_name();
    if (here.empty()) return {};
    // canonical limits the name it finds, not the one it is given, so that one is measured here.
    if (host && std::strlen(host) >= kHostMax) return {};
    const std::string target = is_local(host) ? here : canonical(host);
    if (target.empty()) return {};
    std::vector<std::string> argv;
    if (target != here) {
        split_into(argv, start && *start ? start : "rsh");
        argv.push_back(target);
    } else if (start && *start && std::strcmp(start, "exec") != 0) {
        // With RSREMOTECMD unset, or set to "exec", a local target skips this and the program
        // itself stays the first word.
        split_into(argv, start);
    }
    argv.push_back(cat(folder, program));
    split_into(argv, args);
    // A local master listens on loopback only, so its slave comes back there.
    argv.push_back(target == here ? std::string("localhost") : here);
    argv.push_back(std::to_string(port));
    if (total_length(argv) >= kCommandMax) return {};
    return argv;
}

// The result tells whether the second fork worked, not whether the program ran: a failed execvp
// ends the grandchild with 127, which is not collected here.
int udx_spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return 0;
    std::vector<char*> args;
    // These pointers borrow the strings of argv, which outlives the exec. execvp needs the null
    // pointer added after them.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The middle process exits at once so the program is nobody's zombie.
    const pid_t mid = fork();
    if (mid < 0) return 0;
    if (mid == 0) {
        const pid_t p = fork();
        if (p == 0) {
            execvp(args[0], args.data());
            _exit(127);
        }
        // _exit keeps the stdio buffers copied from the parent from being flushed a second time.
        // The status carries the inner fork's outcome back to the parent.
        _exit(p < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(mid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

int run_server(const char* folder, const char* program, const char* host, const char* args, int port) {
    return udx_spawn_detached(udx_slave_command(folder, program, host, args, port));
}

// The words go out in the order a+b, c, e, d, so e comes before d. The joined a+b stays one word
// even with blanks in it, while the others are split.
int run_server_local(const char* a, const char* b, const char* c, const char* d, const char* e) {
    std::vector<std::string> argv;
    argv.push_back(cat(a, b));
    split_into(argv, c);
    split_into(argv, e);
    split_into(argv, d);
    if (total_length(argv) >= kCommandMax) return 0;
    return udx_spawn_detached(argv);
}

int run_server_pipe(const char* program, int first, int second) {
    std::vector<std::string> argv;
    split_into(argv, program);
    argv.push_back(std::to_string(first));
    argv.push_back(std::to_string(second));
    std::string shown;
    for (const auto& a : argv) shown += (shown.empty() ? "" : " ") + a;
    // The " &" is for display; the program is started from argv, with no shell to read it.
    std::fprintf(stderr, "\n Master run %s \n", (shown + " &").c_str());
    return udx_spawn_detached(argv);
}

// Covers this process alone, not its children. Either pointer may be null. A time of 2 s and
// 500000 us gives 2.5.
void get_timings(double* user, double* system) {
    rusage u;
    std::memset(&u, 0, sizeof u);
    getrusage(RUSAGE_SELF, &u);
    if (user) *user = static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6;
    if (system) *system = static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
}
