/*
 * Keeps socket connections to kernels, each shared by the clients that hold a reference to it. A
 * connection comes from starting a child kernel or from joining a listening socket, and is then
 * listed in gProcs and in the select set. Incoming bytes go from process_input to the parser, and
 * messageHandler finds the client for a reply's id or binds the id to the longest waiting client.
 * End of file or a read error closes the socket and tells the clients through onQuit. The last
 * release deletes the object, which removes its socket files and collects its child.
 */
#include "client/mt_udsprocess.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/mt_kernel.h"
#include "mcode/mt_xmsgcodec.h"
#include "mut/mut_nothrow.h"

// The constructor adds an object and the destructor removes it, so the list holds no references of
// its own.
std::vector<MTudsKernelProcess*> MTudsKernelProcess::gProcs;
// Zeroed when the first socket is registered, which is recognized by gMaxFd still being negative.
fd_set MTudsKernelProcess::gSelectSet;
// Grows but is not lowered when a socket closes; a bound that is too high only makes select look
// at more cleared bits.
int MTudsKernelProcess::gMaxFd = -1;

namespace {

// One byte is kept back for the terminating zero.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
constexpr char const* kSocketName = "/socket";

// The process that sent the last SIGUSR1 while a start waits.
volatile sig_atomic_t gReadyPid = 0;

void kernel_ready(int, siginfo_t* info, void*)
{
    // A signal handler may do very little, so it only stores the sender for the loop in new_proc
    // to compare.
    gReadyPid = info ? info->si_pid : -1;
}

void stop_child(pid_t pid)
{
    int status = 0;
    kill(pid, SIGKILL);
    // After SIGKILL the wait is short; it is repeated when a signal interrupts it, since otherwise
    // the child would stay a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

// A kernel that was told to quit leaves by itself within a short time;
// one still busy after it is killed. Either way it is collected here, so
// no ended kernel lingers.
void end_child(pid_t pid)
{
    for (int waited = 0;; waited += 5) {
        int status = 0;
        pid_t const r = waitpid(pid, &status, WNOHANG);
        // An error other than an interruption means there is no such child left to wait for.
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        if (waited >= MTudsKernelProcess::kQuitGraceMs)
            break;
        // With no descriptors, poll is just a sleep of 5 milliseconds.
        poll(nullptr, 0, 5);
    }
    stop_child(pid);
}

// A fresh directory "/tmp/<prefix>XXXXXX" with mode 0700.
bool make_private_dir(char const* prefix, std::string& dir)
{
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(&tmpl[0]))
        return false;
    dir = tmpl;
    return true;
}

void remove_socket_dir(std::string const& dir)
{
    // An empty name stands for a directory that was not made or is already gone. Without this test
    // the unlink below would aim at "/socket" in the root directory.
    if (dir.empty())
        return;
    // The socket file goes first because rmdir removes only empty directories.
    unlink((dir + kSocketName).c_str());
    rmdir(dir.c_str());
}

bool unix_address(char const* path, sockaddr_un& addr, socklen_t& len)
{
    std::size_t const n = std::strlen(path);
    if (n > kMaxSocketPath)
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, n);
    // The length leaves out the terminator, which the memset has already put in place. On Linux
    // sun_path starts at offset 2, so the 6 characters of "/tmp/a" give 8.
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n);
    return true;
}

// Registers a connected socket as a new connection object; null (with the
// socket hung up) on failure.
MTudsKernelProcess* register_proc(char const* name, int fd, char const* listen_path)
{
    // An fd_set has no room for such a descriptor, and FD_SET would write outside it.
    if (fd >= FD_SETSIZE) {
        MTudsKernelProcess::hang_up(fd);
        return nullptr;
    }
    // A connection that cannot be registered is hung up, not raised.
    MTudsKernelProcess* p = nullptr;
    if (Mut::tryRun([&] { p = new MTudsKernelProcess(name, fd, listen_path); }))
        return p;
    MTudsKernelProcess::hang_up(fd);
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Starting and connecting
// ---------------------------------------------------------------------------
int MTudsKernelProcess::client_connect(char const* path, std::string* own_dir)
{
    // Returns the connected descriptor or a negative code for the step that failed: -1 socket, -2
    // directory, -3 bind, -4 chmod, -5 connect or an unusable peer path.
    sockaddr_un peer{};
    socklen_t peer_len = 0;
    if (!path || !unix_address(path, peer, peer_len)) {
        errno = ENAMETOOLONG;
        perror("MTudsKernelProcess");
        return -5;
    }
    int const s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        perror("MTudsKernelProcess");
        return -1;
    }
    std::string dir;
    if (!make_private_dir("zelcl", dir)) {
        perror("MTudsKernelProcess");
        close(s);
        return -2;
    }
    std::string const own = dir + kSocketName;
    sockaddr_un addr{};
    socklen_t addr_len = 0;
    int code = 0;
    // The chain stops at the first failure, so errno still belongs to that step when perror reads
    // it; close and the removal come afterwards.
    if (!unix_address(own.c_str(), addr, addr_len) ||
        bind(s, reinterpret_cast<sockaddr*>(&addr), addr_len) < 0)
        code = -3;
    else if (chmod(own.c_str(), 0700) < 0)
        code = -4;
    else if (connect(s, reinterpret_cast<sockaddr*>(&peer), peer_len) < 0)
        code = -5;
    if (code < 0) {
        perror("MTudsKernelProcess");
        close(s);
        remove_socket_dir(dir);
        return code;
    }
    // From here on the caller has to remove the directory.
    if (own_dir)
        *own_dir = dir;
    return s;
}

MTudsKernelProcess* MTudsKernelProcess::new_proc(char const* path, char const* name)
{
    if (!path)
        return nullptr;
    std::string dir;
    if (!make_private_dir("zelkr", dir))
        return nullptr;
    std::string const sock = dir + kSocketName;
    // Checked before the fork, so a path too long for a socket address costs no child process.
    if (sock.size() > kMaxSocketPath) {
        rmdir(dir.c_str());
        return nullptr;
    }
    char const* slash = std::strrchr(path, '/');
    char const* base = slash ? slash + 1 : path;

    struct sigaction ready {
    }, old_action{};
    ready.sa_sigaction = kernel_ready;
    ready.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ready.sa_mask);
    // Cleared so that a sender left over from an earlier start cannot match.
    gReadyPid = 0;
    // The handler must be in place before the fork: a quick child could signal at once, and
    // SIGUSR1 would by default end this process.
    if (sigaction(SIGUSR1, &ready, &old_action) < 0) {
        rmdir(dir.c_str());
        return nullptr;
    }
    pid_t const pid = fork();
    if (pid == 0) {
        execl(path, base, "-X", sock.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves out the exit handlers and stdio buffers copied
        // from the parent.
        _exit(1);
    }
    bool started = false;
    if (pid > 0) {
        // Wait for the kernel's signal, its death or the time limit.
        for (int waited = 0;; waited += 10) {
            // Comparing the sender keeps a SIGUSR1 from some other process from counting as the
            // kernel's readiness.
            if (gReadyPid == pid) {
                started = true;
                break;
            }
            int status = 0;
            // This also collects a child that died early, so that path needs no stop_child.
            pid_t const r = waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD))
                break;
            if (waited >= kStartTimeoutMs) {
                stop_child(pid);
                break;
            }
            // An arriving signal cuts this sleep short, so readiness is noticed without waiting
            // out the 10 milliseconds.
            poll(nullptr, 0, 10);
        }
    }
    // The previous action is restored on success, failure and timeout alike.
    sigaction(SIGUSR1, &old_action, nullptr);
    if (!started) {
        remove_socket_dir(dir);
        return nullptr;
    }

    std::string own;
    int const fd = client_connect(sock.c_str(), &own);
    MTudsKernelProcess* p = fd < 0 ? nullptr : register_proc(name, fd, sock.c_str());
    // The descriptor is already closed here, by client_connect or register_proc. If connecting
    // failed, own is empty and its removal does nothing.
    if (!p) {
        stop_child(pid);
        remove_socket_dir(dir);
        remove_socket_dir(own);
        return nullptr;
    }
    // Set only after success; from now on the destructor, not this function, removes the
    // directories and ends the child.
    p->listen_dir = dir;
    p->own_dir = own;
    p->child = pid;
    return p;
}

MTudsKernelProcess* MTudsKernelProcess::connect_proc(char const* path, char const* name)
{
    if (!path || std::strlen(path) > kMaxSocketPath)
        return nullptr;
    std::string own;
    int const fd = client_connect(path, &own);
    if (fd < 0)
        return nullptr;
    MTudsKernelProcess* p = register_proc(name, fd, path);
    if (!p) {
        // register_proc has hung up the socket, but the directory that client_connect made is left
        // to this caller.
        remove_socket_dir(own);
        return nullptr;
    }
    p->own_dir = own;
    return p;
}

MTudsKernelProcess* MTudsKernelProcess::get_proc(char const* name)
{
    if (!name)
        return nullptr;
    // If several kernels share a name, the one registered first wins. The added reference belongs
    // to the caller.
    for (MTudsKernelProcess* p : gProcs)
        if (p->name == name) {
            p->addRef();
            return p;
        }
    return nullptr;
}

bool MTudsKernelProcess::get_kernel_names(char*** out)
{
    if (!out)
        return false;
    // calloc fills the extra entry with zero, which becomes the terminating null.
    auto** names = static_cast<char**>(std::calloc(gProcs.size() + 1, sizeof(char*)));
    if (!names)
        return false;
    for (std::size_t i = 0; i < gProcs.size(); ++i) {
        names[i] = strdup(gProcs[i]->name.c_str());
        if (!names[i]) {
            // Entries before i hold copies that nobody else will free, so a failed copy undoes
            // them all.
            for (std::size_t j = 0; j < i; ++j)
                std::free(names[j]);
            std::free(names);
            return false;
        }
    }
    *out = names;
    return true;
}

void MTudsKernelProcess::hang_up(int fd)
{
    if (fd < 0)
        return;
    // Made non-blocking first, so that the send below cannot stall on a full socket; MSG_NOSIGNAL
    // keeps a vanished peer from raising SIGPIPE.
    int const flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    send(fd, "", 0, MSG_NOSIGNAL);
    close(fd);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------
void MTudsKernelProcess::handle_input(bool block)
{
    bool any = false;
    for (MTudsKernelProcess* p : gProcs)
        any = any || p->fd >= 0;
    // With no open socket a blocking select would have nothing that could wake it.
    if (!any)
        return;
    // select overwrites the set it is given, so it works on a copy.
    fd_set readable = gSelectSet;
    timeval zero{0, 0};
    int const r = select(gMaxFd + 1, &readable, nullptr, nullptr, block ? nullptr : &zero);
    if (r <= 0)
        return;
    // Callbacks may add or release connections and so change gProcs. The loop therefore runs over
    // a separate list whose references keep each object alive; one closed meanwhile is skipped by
    // process_input.
    std::vector<MTudsKernelProcess*> ready;
    for (MTudsKernelProcess* p : gProcs)
        if (p->fd >= 0 && FD_ISSET(p->fd, &readable)) {
            p->addRef();
            ready.push_back(p);
        }
    for (MTudsKernelProcess* p : ready) {
        p->process_input();
        p->release();
    }
}

int MTudsKernelProcess::read_input(int fd)
{
    if (fd < 0)
        return 0;
    for (MTudsKernelProcess* p : gProcs)
        if (p->fd == fd) {
            // The reference covers the callbacks, after which the object may be gone; the loop
            // returns without touching the list again.
            p->addRef();
            int const r = p->process_input();
            p->release();
            return r;
        }
    return 0;
}

int MTudsKernelProcess::process_input()
{
    if (fd < 0)
        return 0;
    char buf[1024];
    ssize_t n;
    do {
        n = read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    // No data yet is not an end: the connection stays open and -1 is returned.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return -1;
    // Callbacks may release the last client: the object stays until the
    // read is done.
    addRef();
    int result;
    // End of file and real read errors are handled alike; the result tells them apart as 0 and -1.
    if (n <= 0) {
        onQuit();
        result = static_cast<int>(n);
    } else {
        // Data from the kernel shows that the connection works, and a connected socket no longer
        // needs its path. Later calls find own_dir empty and do nothing.
        remove_own_socket();
        result = parser.saveParse(buf, static_cast<unsigned int>(n)) ? 1 : 0;
    }
    // This may delete the object, so only the local result is used afterwards.
    release();
    return result;
}

MTclientMessageHandler* MTudsKernelProcess::messageHandler(long cl)
{
    if (cl < 0)
        return nullptr;
    auto it = clients.find(cl);
    if (it != clients.end())
        return it->second->message_handler();
    // Late replies to a client that has left are dropped: binding them
    // would hand the next client another client's output and id.
    if (pending.empty() || cl <= top_id)
        return nullptr;
    // Ids are expected to rise. With top_id 2 and clients A and B waiting, a reply for 3 binds A
    // and one for 4 binds B, while an unknown id of 2 or less is dropped.
    top_id = cl;
    MTudsKernel* k = pending.front();
    pending.erase(pending.begin());
    if (!k) {
        // Its client left before the id came: the kernel's client goes too.
        std::string const quit = "<quit cl=\"" + std::to_string(cl) + "\"/>";
        write_message(quit.data(), quit.size());
        return nullptr;
    }
    // Both sides are recorded before the handler is returned, so an answer sent from its callback
    // already carries cl.
    clients[cl] = k;
    k->set_client_id(cl);
    return k->message_handler();
}

void MTudsKernelProcess::onQuit()
{
    addRef();
    // Closed before the callbacks, so a message sent from on_quit fails in write_message at once.
    close_socket();
    // A kernel that ended is collected now, not when its clients let go.
    if (child > 0) {
        int status = 0;
        // Once collected, the number may be given to another process, so it is forgotten and the
        // destructor does not wait for it or kill it.
        if (waitpid(child, &status, WNOHANG) == child)
            child = -1;
    }
    // The callbacks run over a copy of the pointers, because they may change clients or pending.
    // Waiting clients are told too; empty places in the queue are skipped.
    std::vector<MTudsKernel*> all;
    for (auto const& entry : clients)
        all.push_back(entry.second);
    for (MTudsKernel* k : pending)
        if (k)
            all.push_back(k);
    for (MTudsKernel* k : all)
        if (MTclientMessageHandler* h = k->message_handler())
            h->on_quit();
    release();
}

// ---------------------------------------------------------------------------
// The object
// ---------------------------------------------------------------------------
MTudsKernelProcess::MTudsKernelProcess(char const* n, int f, char const* path)
    : fd(f),
      parser(this),
      name(n ? n : std::to_string(f)),
      listen_path(path ? path : "")
{
    // Without a given name the descriptor number serves as one, for example "7".
    parser.init();
    gProcs.push_back(this);
    if (fd >= 0) {
        if (gMaxFd < 0)
            FD_ZERO(&gSelectSet);
        FD_SET(fd, &gSelectSet);
        if (gMaxFd < fd)
            gMaxFd = fd;
    }
}

MTudsKernelProcess::~MTudsKernelProcess()
{
    // The hang-up comes first, so the kernel can notice it and leave while end_child is still
    // waiting below.
    close_socket();
    if (!listen_path.empty())
        unlink(listen_path.c_str());
    if (!listen_dir.empty())
        rmdir(listen_dir.c_str());
    remove_own_socket();
    gProcs.erase(std::remove(gProcs.begin(), gProcs.end(), this), gProcs.end());
    // This can block for about kQuitGraceMs if the kernel is slow to leave.
    if (child > 0)
        end_child(child);
}

void MTudsKernelProcess::release()
{
    // The caller must not use the object after giving up its own reference.
    if (--refcount == 0)
        delete this;
}

void MTudsKernelProcess::close_socket()
{
    if (fd < 0)
        return;
    // The bit is cleared while fd is still known; a stale one would make select fail on a closed
    // descriptor. Setting fd to -1 then turns repeated calls into no-ops.
    FD_CLR(fd, &gSelectSet);
    hang_up(fd);
    fd = -1;
}

void MTudsKernelProcess::remove_own_socket()
{
    if (own_dir.empty())
        return;
    remove_socket_dir(own_dir);
    own_dir.clear();
}

bool MTudsKernelProcess::write_message(void const* data, std::size_t n)
{
    if (fd < 0)
        return false;
    if (MTxmsgWriteAll(fd, data, n))
        return true;
    // Part of an element may already be out, so the stream cannot be continued. Shutting it down
    // makes the next read report end of file, and the clients learn of it through onQuit rather
    // than inside this send.
    shutdown(fd, SHUT_RDWR);
    return false;
}

bool MTudsKernelProcess::add_kernel(MTudsKernel* k)
{
    if (!k)
        return false;
    // Out of memory is a refused kernel, not an exception.
    return Mut::tryRun([&] { pending.push_back(k); });
}

bool MTudsKernelProcess::remove_kernel(MTudsKernel* k)
{
    if (!k)
        return false;
    // With A and B waiting, A's leaving gives null and B. The next new id then meets the null and
    // is quit, and the one after it goes to B.
    if (k->get_client_id() < 0) {
        // The kernel numbers the registration all the same: the place stays
        // so that its id is not taken for the next client's.
        std::replace(pending.begin(), pending.end(), k, static_cast<MTudsKernel*>(nullptr));
        return true;
    }
    // The entry is found by id, so the client must still have its id when it leaves.
    auto it = clients.find(k->get_client_id());
    if (it == clients.end())
        return false;
    clients.erase(it);
    return true;
}

bool MTudsKernelProcess::is_pending(MTudsKernel const* k) const
{
    // Do not ask with null: it would match the place of a client that has left.
    return std::find(pending.begin(), pending.end(), k) != pending.end();
}

bool MTudsKernelProcess::set_kernel_name(char const* n)
{
    if (!n)
        return false;
    // Duplicates are not checked; get_proc returns the first match.
    name = n;
    return true;
}

char* MTudsKernelProcess::get_kernel_name() const
{
    // The caller frees the copy, which is null when memory runs out.
    return strdup(name.c_str());
}
