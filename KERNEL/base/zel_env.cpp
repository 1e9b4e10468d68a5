/*
 * Keeps the kernel's global environment record and the path, interrupt and clock functions that go
 * with it. setDefaults fills the record from argv[0] and the environment; the setters then replace
 * or extend single parts. The secure lists are ':'-separated strings, which MUT_isSecureFileAccess
 * splits and compares with the canonical form of a requested path. Preferences and path
 * canonicalisation are reached through ZELV_services, which must be ready before setDefaults runs.
 */
#include "base/zel_env.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/mcl_bytestream.h"
#include "base/zel_hooks.h"

ZELT_env ZELV_env;

namespace {

// The path without its last '/'-separated component ("" when it has none).
std::string strip_component(const std::string& path) {
    // The slash goes with the component: "/usr/bin" gives "/usr" and "/usr" gives "". A trailing
    // slash counts as an empty last component, so "/usr/" gives "/usr".
    size_t pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string file_name_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Joins with exactly one '/' between the parts.
std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '/' || (!b.empty() && b.front() == '/')) return a + b;
    return a + "/" + b;
}

// Canonical absolute form of one path. What does not exist is resolved as
// far as it exists and the rest appended as written.
std::string resolve(const std::string& p) {
    // With a null buffer realpath allocates the result, hence the free. It fails when a component
    // is missing; the code below then resolves the parent and puts the last name back. If only
    // "/tmp" exists, "/tmp/new/a" recurses to "/tmp" and regains "new" and "a" on the way out.
    if (char* r = realpath(p.c_str(), nullptr)) {
        std::string out(r);
        std::free(r);
        return out;
    }
    std::string q = p;
    while (q.size() > 1 && q.back() == '/') q.pop_back();
    size_t pos = q.rfind('/');
    // Ends the recursion when nothing is left to strip: the root itself, or a name without a
    // slash.
    if (pos == std::string::npos || q == "/") return q;
    std::string parent = pos == 0 ? std::string("/") : q.substr(0, pos);
    std::string name = q.substr(pos + 1);
    std::string base = resolve(parent);
    if (name.empty() || name == ".") return base;
    return base == "/" ? "/" + name : base + "/" + name;
}

std::string canonical_entry(const std::string& entry) {
    // Without this test an empty entry would be joined to the working folder and come to mean that
    // folder.
    if (entry.empty()) return entry;
    if (entry[0] == '/') return resolve(entry);
    // Called this way, getcwd allocates the buffer itself, so the pointer owns it. When the folder
    // cannot be found, the entry stays relative.
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) return entry;
    return resolve(join_path(cwd.get(), entry));
}

// Decimal conversion of a whole argument: 0 done, 1 not a number,
// 2 out of the range of long (value clamped).
// Inside a secure folder: the path is the entry or continues with '/'.
bool inside_folder(const std::string& path, const std::string& entry) {
    // An empty entry is refused first, as it would be a prefix of every path.
    if (entry.empty() || path.compare(0, entry.size(), entry) != 0) return false;
    // The match must end at a component boundary: for the entry "/tmp", "/tmp/a" is inside but
    // "/tmpfile" is not.
    return path.size() == entry.size() || entry.back() == '/' || path[entry.size()] == '/';
}

// Whether a leading part of an existing absolute path is a symbolic link
// or cannot be examined.
bool path_is_linked(const char* path) {
    struct stat st;
    // lstat looks at the link itself, so a link with a missing target still counts as existing and
    // goes on to the loop.
    if (lstat(path, &st) != 0) return false;  // a new file: not linked
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Tests each prefix that ends before a '/' or at the end: "/a/b" is examined as "/a" and then
    // as "/a/b".
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        if (p[i - 1] == '/') continue;  // empty component
        std::string part = p.substr(0, i);
        if (lstat(part.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

// The wrappers are made on first use and stay owned here, so a repeated setDefaults gets the same
// pointers. Anything but stdout lands in the err slot.
MCLT_iostream* std_stream(FILE* f) {
    static std::unique_ptr<MCLT_iostream> out, err;
    std::unique_ptr<MCLT_iostream>& slot = f == stdout ? out : err;
    if (!slot) slot = std::make_unique<MCLT_iostream>(f);
    return slot.get();
}

}  // namespace

// The number of entries is kept: "/a::/b" still has an empty middle entry. A null list gives "".
std::string ZEL_canonical_path_list(const char* list) {
    std::string out;
    if (!list) return out;
    const char* p = list;
    for (;;) {
        const char* colon = std::strchr(p, ':');
        std::string entry = colon ? std::string(p, colon) : std::string(p);
        out += canonical_entry(entry);
        if (!colon) break;
        out += ':';
        p = colon + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------
// ZELT_env
// ---------------------------------------------------------------------------
ZELT_env::ZELT_env() = default;
ZELT_env::~ZELT_env() = default;

bool ZELT_env::secureKernel() const { return ZELV_services.secure_kernel(); }

// Overwrites earlier settings, so it must come before options and setters. The folders build on
// each other: for "/opt/kalix/linux/bin/kalix", programDir is "/opt/kalix/linux/bin" and
// installDir is "/opt/kalix", and the secure lists are made from these.
void ZELT_env::setDefaults(int argc, char** argv) {
    const char* argv0 = argc > 0 && argv && argv[0] ? argv[0] : "kalix";
    optSecure = false;
    optEcho = true;
    optPrompt = true;
    optWarn = false;
    optSignedLib = false;
    userInterrupt = false;
    blockUserInterrupts = true;
    initializing = memoryStarting = modulesReady = false;
    savedNewHandler = nullptr;
    outStream = std_stream(stdout);
    errStream = std_stream(stderr);
    startCpuTime = MUT_clock();
    startWallTime = MUT_clock_msec();
    mode = 'T';
    watchdogMode = 'T';
    coverageLog.clear();
    hasCoverageLog = false;
    batchOutput.clear();
    userOptions.clear();
    debugMode = 0;
    bannerFlag = true;
    programPath = argv0;
    readUserInit = readPackageInit = true;
    frontEndSwitch = nullptr;
    frontEndPid = 0;
    debugLeave = false;
    arithStackSize = 1000000;
    arithStackGiven = false;
    primeLimit = 1000000;
    status = ZELT_status();
    // Both are set because secureKernel() asks ZELV_services and does not look at optSecure.
    if (file_name_of(argv0) == "skalix") {
        optSecure = true;
        ZELV_services.set_pref(ZELT_pref::SecureKernel, true);
    }
    programDir = strip_component(argv0);
    installDir = strip_component(strip_component(programDir));
    modulePath = "modules";
    defaultExecPath = programDir + "/../" + modulePath;
    const char* home = std::getenv("HOME");
    userDir = home && *home ? join_path(home, ".kalixpro32") : std::string(".kalixpro32");
    helpPath = strip_component(programDir) + "doc\\ascii";
    helpIndexName.clear();
    tmpDir = "/tmp";
    secureRead = ZELV_services.compress_dir_name("/tmp") + ":" +
                 ZELV_services.compress_dir_name(installDir.c_str());
    secureWrite = ZELV_services.compress_dir_name("/tmp");
    secureExec = ZELV_services.compress_dir_name(defaultExecPath.c_str());
    libPathValue = readPathValue = writePathValue = packPathValue = nullptr;
    readFileName = nullptr;
    packPathList.clear();
    libPathList.clear();
    socket.clear();
    libMain = "lib";
}

void ZELT_env::setSecure(std::string& list, const char* text) {
    list = ZELV_services.compress_dir_name(text ? text : "");
}

void ZELT_env::appendSecure(std::string& list, const char* text) {
    std::string canon = ZELV_services.compress_dir_name(text ? text : "");
    // Keeps an empty list from starting with ':', which would read as an empty first entry.
    if (list.empty()) list = std::move(canon);
    else list += ':' + canon;
}

void ZELT_env::setSecureReadPath(const char* text) { setSecure(secureRead, text); }
void ZELT_env::setSecureWritePath(const char* text) { setSecure(secureWrite, text); }
void ZELT_env::setSecureExecPath(const char* text) { setSecure(secureExec, text); }
void ZELT_env::appendSecureReadPath(const char* text) { appendSecure(secureRead, text); }
void ZELT_env::appendSecureWritePath(const char* text) { appendSecure(secureWrite, text); }
void ZELT_env::appendSecureExecPath(const char* text) { appendSecure(secureExec, text); }

void ZELT_env::setLibPath(std::string list) {
    libPathList = std::move(list);
    setLibMainPath();
}

void ZELT_env::setLibMainPath() {
    // "a,b" gives "b"; a list without a comma is the main path as a whole, so an empty list also
    // empties libMain.
    size_t comma = libPathList.rfind(',');
    libMain = comma == std::string::npos ? libPathList : libPathList.substr(comma + 1);
}

void ZELT_env::setUnixDomainSocketSwitch(const char* path) {
    mode = 'X';
    socket = path ? path : "";
}

void ZELT_env::set_READ_FILENAME(const char* name) {
    if (name) {
        const char* slash = std::strrchr(name, '/');
        // slash + 1 keeps the slash: "/a/b" gives "/a/", ready for a file name to be appended.
        std::string dir = slash ? std::string(name, slash + 1) : std::string();
        ZELV_services.set_filepath(dir.c_str());
    } else {
        ZELV_services.set_filepath(nullptr);
    }
    readFileName = name;
}

bool ZELT_env::setUserInterrupt(bool flag) {
    bool old = userInterrupt;
    userInterrupt = flag;
    return old;
}

bool ZELT_env::setBlockUserInterrupts(bool flag) {
    bool old = blockUserInterrupts;
    blockUserInterrupts = flag;
    return old;
}

// A query with side effects. In interactive debugging a pending interrupt is spent on a debugger
// step and reported as false, so the computation goes on. debugLeave is handled first: it ends
// interactive mode and leaves the interrupt to the normal rule at the end.
bool ZELT_env::isUserInterrupt() {
    if (debugMode & ZEL_DEBUG_INTERACTIVE) {
        if (debugLeave) {
            debugLeave = false;
            debugMode &= ~ZEL_DEBUG_INTERACTIVE;
        } else if (userInterrupt) {
            ZELV_services.debugger_step();
            // Cleared after the step, so an interrupt set during the step is dropped too.
            userInterrupt = false;
            return false;
        }
    }
    // Blocking hides a pending interrupt without clearing it; it shows again once blocking is
    // lifted.
    return blockUserInterrupts ? false : userInterrupt;
}

// ---------------------------------------------------------------------------
// Secure file access
// ---------------------------------------------------------------------------
bool MUT_isSecureFileAccess(const char* path, const char* mode) {
    if (!ZELV_env.secureKernel()) return true;
    if (!path || !mode || path[0] != '/') return false;
    std::string canon = ZELV_services.compress_dir_name(path);
    // The folder test compares text only, so ".." could lead out of a matching folder. Two dots
    // anywhere are refused, even in "/tmp/a..b".
    if (canon.find("..") != std::string::npos) return false;

    const std::string* list = nullptr;
    static const char* const readModes[] = {"r", "rb", "rt"};
    static const char* const writeModes[] = {"w", "wb", "wt", "a", "ab", "at"};
    for (const char* m : readModes)
        if (std::strcmp(mode, m) == 0) list = &ZELV_env.secureReadPath();
    for (const char* m : writeModes)
        if (std::strcmp(mode, m) == 0) list = &ZELV_env.secureWritePath();
    if (std::strcmp(mode, "x") == 0) list = &ZELV_env.secureExecPath();
    // A mode outside the lists above, such as "r+", is refused.
    if (!list) return false;

    bool inside = false;
    size_t start = 0;
    // The <= lets an empty last entry be examined too. For "/tmp:/opt" (9 characters) start runs
    // 0, 5, 10 and then the loop ends.
    while (!inside && start <= list->size()) {
        size_t colon = list->find(':', start);
        if (colon == std::string::npos) colon = list->size();
        inside = inside_folder(canon, list->substr(start, colon - start));
        start = colon + 1;
    }
    if (!inside) return false;

    // Takes the path as the caller wrote it, since a resolved path would no longer show its links.
    bool linked = path_is_linked(path);
    // Writing and appending refuse any link on the way; reading and executing refuse one only when
    // the canonical path begins with tmpDir.
    if (mode[0] == 'w' || mode[0] == 'a') return !linked;
    if (linked && canon.compare(0, ZELV_env.tmpDir.size(), ZELV_env.tmpDir) == 0) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Clocks
// ---------------------------------------------------------------------------
namespace {
// Kept separately because RUSAGE_SELF does not count child processes.
long clock_children_msec = 0;
}  // namespace

long MUT_clock() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return clock_children_msec;
    // For example, 3 s and 250000 microseconds give 3250 ms, plus the children's share.
    return static_cast<long>(usage.ru_utime.tv_sec) * 1000 +
           static_cast<long>(usage.ru_utime.tv_usec) / 1000 + clock_children_msec;
}

void MUT_clock_add_child(long msec) {
    // Ignoring negative values keeps MUT_clock from running backwards.
    if (msec > 0) clock_children_msec += msec;
}

long MUT_clock_msec() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        MFputsRaw("Warning: Cannot not get time information.\n");
        return 0;
    }
    // The system clock can be reset while the kernel runs, so a difference of two readings may
    // even be negative.
    return static_cast<long>(tv.tv_sec) * 1000 + static_cast<long>(tv.tv_usec) / 1000;
}
