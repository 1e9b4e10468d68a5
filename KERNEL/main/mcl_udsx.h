// The Unix-domain socket server of the kernel's -X mode: the listening
// socket, accepting connections after checking the peer, the select loop
// that accepts, reads and parses, and one MCLT_udsx_switch per connection.
// Connection objects are never removed: a closed one is reused by the next
// connection, with a fresh reader.
//
// Writing never waits for one front end while others wait: what a
// connection's socket does not take at once is kept in its backlog and sent
// as the socket takes it, from every poll, while the kernel goes on with
// the next command, of this front end or another. A front end that stops
// reading is dropped (its connection closed): the backlog's first bytes,
// up to the backlog limit, must reach it within the write time limit, so
// it takes at least that many bytes in that time while output waits for
// it. A full spool (a backlog of 16 times the backlog limit) pauses the
// command that writes to it until the front end has taken some of it, as
// long as no other front end waits for the kernel; once one does, the
// front end of the full spool is given up. The spools together hold at most
// 64 times the backlog limit: a front end whose output would pass that is
// given up. A front end given up is sent what waits for it and a message
// that says why, and then its connection closes; its clients are dead at
// once, so that the command writing to it ends.
//
// A kernel that no front end has reached ends, as when its last front end
// leaves, once its starter (the parent process told by SIGUSR1) has gone
// and the connect time limit has passed since it began to listen.
#ifndef KALIX_KERNEL_MAIN_MCL_UDSX_H
#define KALIX_KERNEL_MAIN_MCL_UDSX_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "main/mcl_xmsg.h"

class MCLT_udsx_switch : public MCLT_xmsg_switch {
public:
    // Peers whose socket file is older than this are refused.
    static constexpr long kMaxPeerAgeSeconds = 30;
    // Defaults of the limits on a front end that does not keep up: the
    // time within which each byte must have reached it once it is among
    // the first backlog-limit bytes of its backlog.
    static constexpr double kWriteTimeLimitSeconds = 30;
    static constexpr std::size_t kBacklogLimitBytes = 4u << 20;
    // The spool: the backlog above which the command writing to the front
    // end pauses, as a multiple of the backlog limit; and the bound of all
    // spools together.
    static constexpr std::size_t kSpoolFactor = 16;
    static constexpr std::size_t kSpoolTotalFactor = 64;
    // Default of the time within which a front end must connect once the
    // kernel's starter has gone.
    static constexpr double kConnectTimeLimitSeconds = 30;
    // The limits, taken at start from the environment variables
    // KALIX_CLIENT_WRITE_SECONDS, KALIX_CLIENT_BACKLOG_BYTES and
    // KALIX_CLIENT_CONNECT_SECONDS when they hold positive numbers.
    static void set_limits(double seconds, std::size_t bytes, double connect_seconds);

    // Listens at path (binding under umask 077) and tells the parent
    // process with SIGUSR1.
    static bool server_listen(const char* path);
    // The accepted descriptor, or a negative code: -1 accept, -2 address,
    // -3 peer file or peer credentials, -4 not a socket, -5 owner, mode or
    // age. A refused connection is closed.
    static int server_accept();
    // One pass of the select loop: 0, or 2 when the kernel must end. A
    // call made while one runs (from an allocation's poll while a
    // connection is read or closed) does nothing.
    static int handle_events(bool block);
    static bool add_switch(int fd);
    static unsigned num_switches();
    static MCLT_udsx_switch* switch_at(unsigned i);
    // True when any connection is open.
    static bool switch_exists();

    explicit MCLT_udsx_switch(int fd);
    ~MCLT_udsx_switch() override;

    // Reopens a closed object on a new connection, with a fresh reader.
    void awake(int fd);
    // Marks every client of the connection dead and closes it.
    void doze();
    // One read; false when the connection is to be closed (the peer
    // closed it, a read failed or the bytes were no protocol).
    bool process_input();
    bool is_open() const { return fd_ >= 0; }
    // Bytes waiting in the backlog.
    std::size_t unsent() const { return backlog_.size() - backlog_head_; }

    // While the kernel waits for its init, the new client is asked for it
    // unless a client already asked is still there.
    bool new_client(const char* name, const char* frame, unsigned char long_format,
                    unsigned char float_format, unsigned char coding, long features, bool& first,
                    long& id) override;
    MTstream* xstream() override { return &out_; }
    void xbegin(const char* name, MCLT_client* client) override;
    // Sends the message, or keeps what the socket does not take in the
    // backlog; false when the connection is lost or dropped.
    bool xend() override;

    // Sends what the socket takes of the backlog now (also the last of a
    // front end given up); drops the connection when its first unsent byte
    // is overdue. False when the connection is lost.
    bool flush();
    bool has_backlog() const { return backlog_head_ < backlog_.size(); }
    // Sends the whole backlog, waiting for the socket as long as the front
    // end keeps taking it.
    void drain();

private:
    // The front of the backlog's first backlog-limit bytes reached offset
    // (counted in bytes queued on this connection) at time.
    struct Mark {
        std::uint64_t offset;
        double time;
    };
    bool queue(const char* data, std::size_t n);
    // Records how far the first backlog-limit bytes reach now.
    void mark_window();
    // Sends what the socket takes of n bytes now: the bytes sent, or -1
    // when the connection is lost (it is dropped).
    long send_now(const char* data, std::size_t n);
    // Gives the connection up: the peer reads what it has and then its
    // end; the next pass of the select loop closes it.
    void drop(long error);
    // Gives the front end up with a message: its backlog and then an error
    // output saying why (its spool or all spools passed their bound) still
    // go out; nothing more is read or queued.
    void give_up(bool all_spools);
    // Waits until a message of n bytes finds room in this front end's spool
    // and in all spools together, pausing the command that writes it, while
    // no other front end waits; when one does, gives this front end up
    // (false).
    bool make_room(std::size_t n);
    // Waits until this front end takes output or input comes from any, and
    // answers the events that came.
    void wait_for_room();
    // A command of a living client of another connection is queued.
    bool another_front_end_waits() const;
    // Releases the backlog unsent.
    void forget_backlog();
    // Seconds to the deadline of the first unsent byte (0 when none).
    double seconds_left() const;

    std::unique_ptr<MCLT_xmsg_parser> reader_;
    MTheapStream out_{512, 512};
    int fd_ = -1;
    bool broken_ = false;
    std::string backlog_;
    std::size_t backlog_head_ = 0;
    std::deque<Mark> marks_;
    std::uint64_t window_end_ = 0;
    std::uint64_t queued_bytes_ = 0;
    std::uint64_t sent_bytes_ = 0;
    // The client and command of the message being written, which a
    // message on giving up is addressed to.
    long msg_client_ = 0;
    long msg_cid_ = 0;
};

// Installs the socket server into the start-up hooks and the mcode reader
// of payloads.
void MCL_install_xmsg_services();
// Gives the client built-ins their access to the clients.
void MCL_install_client_access();

#endif
