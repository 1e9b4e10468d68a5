// The Scilab process and the channel's socket folder. Signal handlers only
// set flags; the module acts on them at its next step.
#include "msi_process.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "msi_link.h"

pid_t MSI_SCILAB_PID = 0;
bool MSIVisComputing = false;
bool MSIVwaskilled = false;
char MSI_portname[2048] = "";
int MSI_port = -1;

namespace {
// A channel that holds no descriptor (0 would be the kernel's input).
udx_io_rep closed_channel() {
    udx_io_rep c = {};
    c.fd = -1;
    return c;
}
}  // namespace

udx_io_rep MSI_udx_channel = closed_channel();
udx_ieee_rep MSI_udx_ieee = {};

namespace {

volatile sig_atomic_t child_died = 0;
volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t scilab_pid = 0;
struct sigaction old_int;
bool int_installed = false;

// Environment texts stay alive as long as the process (putenv).
char sci_env[2048 + 8];
char package_env[2048 + 16];

void catch_child(int, siginfo_t* info, void*) {
    if (info && scilab_pid != 0 && info->si_pid == scilab_pid) child_died = 1;
}

void catch_int(int) { interrupted = 1; }

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

bool put_env(char* buffer, size_t size, const char* name, const std::string& value) {
    if (std::strlen(name) + value.size() + 2 > size) return false;
    std::snprintf(buffer, size, "%s=%s", name, value.c_str());
    return putenv(buffer) == 0;
}

}  // namespace

std::string private_folder() {
    const std::string path(MSI_portname);
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
}

namespace {

// The SCI folder of the Scilab that scilab-cli on the PATH belongs to:
// <prefix>/share/scilab beside the program's real <prefix>/bin folder
// (/usr/share/scilab for Debian's /usr/bin/scilab-cli); "" when none.
std::string installed_scilab() {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    const std::string list(path);
    for (size_t from = 0; from <= list.size();) {
        size_t end = list.find(':', from);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(from, end - from);
        from = end + 1;
        if (dir.empty() || dir[0] != '/') continue;
        const std::string cli = dir + "/scilab-cli";
        if (access(cli.c_str(), X_OK) != 0) continue;
        char* real = realpath(cli.c_str(), nullptr);
        if (!real) continue;
        std::string bin(real);
        std::free(real);
        bin.erase(bin.find_last_of('/'));
        const size_t slash = bin.find_last_of('/');
        const std::string sci = (slash == std::string::npos ? std::string() : bin.substr(0, slash)) + "/share/scilab";
        struct stat st;
        if (stat(sci.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return sci;
    }
    return "";
}

}  // namespace

int MSI_findscilab(const std::string& packageDir, std::string& program) {
    program = packageDir + "share/start_scilab";
    if (const char* z = std::getenv("ZEL_SCI")) return put_env(sci_env, sizeof sci_env, "SCI", z) ? 0 : 10;
    MSIref arch(MSIcall("sysname", 1, MFident("Arch")));
    std::string folder =
        packageDir + (arch.get() && MFisString(arch) ? MFcstring(arch, MDM_STR_BORROWED) : "") + "/Scilab";
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) folder = installed_scilab();
    if (folder.empty()) return 1;
    return put_env(sci_env, sizeof sci_env, "SCI", folder) ? 0 : 11;
}

bool MSI_set_package_env(const std::string& packageDir) {
    return put_env(package_env, sizeof package_env, "Kalix_SCI", packageDir);
}

std::string MSI_get_new_name() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/msXXXXXX";
    if (dir.size() + 8 >= sizeof MSI_portname || !mkdtemp(&dir[0])) return "";
    return dir + "/udx";
}

int MSI_start_scilab(const std::string& program, const char* const* argv) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setpgid(0, 0);
        // Scilab reads nothing from the kernel's input and writes nothing
        // into its output, which may be a front end's channel.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            if (null > 1) close(null);
        }
        // Scilab's own temporary folder goes into the private folder too.
        const std::string folder = private_folder();
        if (!folder.empty()) setenv("TMPDIR", folder.c_str(), 1);
        signal(SIGINT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        execv(program.c_str(), const_cast<char* const*>(argv));
        _exit(1);
    }
    setpgid(pid, pid);
    MSI_SCILAB_PID = pid;
    scilab_pid = pid;
    return 0;
}

int MSI_delete_udx() {
    MSIresetIncoming();
    free_udx(&MSI_udx_channel);
    udx_close(&MSI_udx_channel);
    int r = 0;
    if (MSI_portname[0]) {
        r = unlink(MSI_portname);
        MSI_removeDir(private_folder().c_str());
        MSI_portname[0] = 0;
    }
    MSI_port = -1;
    return r;
}

int MSI_removeDir(const char* path) {
    // Only absolute paths of a folder tree; links are removed, not followed.
    if (!path || path[0] != '/' || std::strcmp(path, "/") == 0) return -1;
    return nftw(path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void MSI_end_scilab(int seconds) {
    const pid_t pid = MSI_SCILAB_PID;
    if (pid <= 0) return;
    auto reaped = [&](int waitSeconds) {
        const time_t end = time(nullptr) + waitSeconds;
        do {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) return true;
            usleep(20000);
        } while (time(nullptr) < end);
        return false;
    };
    if (!reaped(seconds)) {
        kill(-pid, SIGTERM);
        if (!reaped(3)) {
            kill(-pid, SIGKILL);
            reaped(10);
        }
    }
    // What remains of the group goes too.
    kill(-pid, SIGKILL);
    MSI_SCILAB_PID = 0;
    scilab_pid = 0;
}

void MSI_install_child_handler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = catch_child;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_NOCLDSTOP | SA_RESTART;
    sigaction(SIGCHLD, &sa, nullptr);
    // A write to a Scilab that has gone must not end the kernel.
    struct sigaction pipe;
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

void MSI_reset_child_handler() { signal(SIGCHLD, SIG_DFL); }

void MSI_install_int_handler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = catch_int;
    sigemptyset(&sa.sa_mask);
    struct sigaction previous;
    sigaction(SIGINT, &sa, &previous);
    if (!int_installed) old_int = previous;
    int_installed = true;
}

void MSI_restore_int_handler() {
    if (!int_installed) return;
    sigaction(SIGINT, &old_int, nullptr);
    int_installed = false;
    // An interrupt not acted on belongs to the computation that ends here.
    interrupted = 0;
}

bool MSI_take_child_death() {
    if (!child_died) return false;
    child_died = 0;
    return true;
}

bool MSI_take_interrupt() {
    if (!interrupted) return false;
    interrupted = 0;
    return true;
}
