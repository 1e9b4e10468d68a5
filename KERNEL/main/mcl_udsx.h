// The Unix-domain socket server of the kernel's -X mode: the listening
// socket, accepting connections after checking the peer, the select loop
// that accepts, reads and parses, and one MCLT_udsx_switch per connection.
// Connection objects are never removed: a closed one is reused by the next
// connection, with a fresh reader.
#ifndef KALIX_KERNEL_MAIN_MCL_UDSX_H
#define KALIX_KERNEL_MAIN_MCL_UDSX_H

#include <memory>

#include "main/mcl_xmsg.h"

class MCLT_udsx_switch : public MCLT_xmsg_switch {
public:
    // Peers whose socket file is older than this are refused.
    static constexpr long kMaxPeerAgeSeconds = 30;

    // Listens at path (binding under umask 077) and tells the parent
    // process with SIGUSR1.
    static bool server_listen(const char* path);
    // The accepted descriptor, or a negative code: -1 accept, -2 address,
    // -3 peer file or peer credentials, -4 not a socket, -5 owner, mode or
    // age. A refused connection is closed.
    static int server_accept();
    // One pass of the select loop: 0, or 2 when the kernel must end.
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

    // Client 1 is asked for its init at once.
    bool new_client(const char* name, const char* frame, unsigned char long_format,
                    unsigned char float_format, unsigned char coding, long features, bool& first,
                    long& id) override;
    MTstream* xstream() override { return &out_; }
    void xbegin(const char* name, MCLT_client* client) override;
    // Writes the whole message to the socket; a failed write loses the
    // connection.
    bool xend() override;

private:
    std::unique_ptr<MCLT_xmsg_parser> reader_;
    MTheapStream out_{512, 512};
    int fd_ = -1;
    bool broken_ = false;
};

// Installs the socket server into the start-up hooks and the mcode reader
// of payloads.
void MCL_install_xmsg_services();

#endif
