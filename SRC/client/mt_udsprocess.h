// One kernel process and the Unix-domain socket connection to it: starting
// the kernel as a child, the socket handshake, reading the replies and
// routing each to the client its cl names. Every client of a kernel shares
// this object through a reference count; a registry of all of them lets
// handle_input serve every kernel with one select.
//
// Socket files live in private directories (mode 0700) made by mkdtemp:
// "/tmp/zelkrXXXXXX" for the kernel's, "/tmp/zelclXXXXXX" for the front
// end's own socket, which the kernel checks before it accepts.
#ifndef KALIX_CLIENT_MT_UDSPROCESS_H
#define KALIX_CLIENT_MT_UDSPROCESS_H

#include <sys/select.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "client/mt_xmsgparser.h"

class MTudsKernel;

class MTudsKernelProcess : public MTxmsgParserHandler {
public:
    // How long a start waits for the kernel's signal that it listens.
    static constexpr int kStartTimeoutMs = 30000;
    // How long a kernel told to quit may take to leave before it is killed.
    static constexpr int kQuitGraceMs = 1000;

    // Starts the kernel program path with "-X socket" and connects; null on
    // any failure (the child is then ended and reaped). One reference for
    // the caller.
    static MTudsKernelProcess* new_proc(char const* path, char const* name);
    // Connects to a kernel listening at the socket path.
    static MTudsKernelProcess* connect_proc(char const* path, char const* name);
    // The first object named name, with one more reference; null when none.
    static MTudsKernelProcess* get_proc(char const* name);
    // Binds an own socket in a fresh private directory (returned in own_dir
    // when given, else removed on failure only) and connects to path. The
    // socket, or -1 socket, -2 name, -3 bind, -4 mode, -5 connect.
    static int client_connect(char const* path, std::string* own_dir = nullptr);
    static bool get_kernel_names(char*** out);
    static void handle_input(bool block);
    static int read_input(int fd);
    static void hang_up(int fd);

    MTudsKernelProcess(char const* name, int fd, char const* listen_path);
    ~MTudsKernelProcess() override;

    void addRef() { ++refcount; }
    void release();

    // One read of up to 1024 bytes: the read's result at end of file or on
    // an error (both count as the kernel's quit), else whether the bytes
    // parsed.
    int process_input();
    MTclientMessageHandler* messageHandler(long cl) override;
    void onQuit() override;

    bool add_kernel(MTudsKernel* k);
    bool remove_kernel(MTudsKernel* k);
    // k has registered and waits for its id.
    bool is_pending(MTudsKernel const* k) const;
    bool set_kernel_name(char const* name);
    // A copy the caller frees.
    char* get_kernel_name() const;

    int get_fd() const { return fd; }
    char const* get_listen_path() const
    {
        return listen_path.empty() ? nullptr : listen_path.c_str();
    }
    // Writes one whole message; a failed write loses the connection, which
    // the next read reports as the kernel's quit.
    bool write_message(void const* data, std::size_t n);

private:
    // Closes the socket and forgets it.
    void close_socket();
    // The front end's own socket file and its directory, once the kernel
    // accepted (or the connection ends).
    void remove_own_socket();

    int fd;
    MTxmsgParser parser;
    int refcount = 1;
    std::string name;
    std::string listen_path;
    std::string listen_dir;  // the kernel socket's private directory
    std::string own_dir;     // the front end socket's private directory
    pid_t child = -1;        // the kernel, when started here and not yet collected
    std::map<long, MTudsKernel*> clients;
    std::vector<MTudsKernel*> pending;
    // The highest id bound so far. The kernel numbers new clients upwards,
    // so a lower unknown id is a client that has left, never a new one.
    long top_id = -1;

    static std::vector<MTudsKernelProcess*> gProcs;
    static fd_set gSelectSet;
    static int gMaxFd;
};

#endif
