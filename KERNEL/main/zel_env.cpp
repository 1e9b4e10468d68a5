/*
 * Holds the kernel's process-wide settings and decides which files a secure kernel may open.
 * setDefaults must run first, because setCommandLineOptions overrides its values in place and
 * leaves the file arguments to the caller. Switches that are also preferences are written to both
 * ZELV_env and the service table, and the secure check asks the table. The secure path lists built
 * from defaults and options are colon-separated text, which MUT_isSecureFileAccess searches anew
 * at each call. Interrupt requests are kept here as a flag that can be hidden for a while without
 * being lost.
 */
#include "main/zel_env.h"

#include <langinfo.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "io/mcl_bytestream.h"
#include "main/zel_hooks.h"
#include "main/zel_main.h"

ZELT_env ZELV_env;

// The option parser does not read this text, so a new option has to be added both here and in
// setCommandLineOptions.
const char* const ZEL_usage_text =
    "Usage:\n"
    "kalix [-g] [-f] [-F] [-r] [-R] [-v] [-l libpath] [-p packpath]\n"
    "      [-m modpath] [-u userpath] [-h helppath] [-a stacksize]\n"
    "      [-L primelimit] [-P [pPeEsSwW]] [-P (srp|swp|sxp)(=|+) path]\n"
    "      [-t logfile] [-w sec] [-b -] [-b output] [-U opts] [-S]\n"
    "      [-V] [file...]\n"
    "\n"
    "-g   debug mode\n"
    "-v   verbose debug mode\n"
    "-f   the user initfile will not be read\n"
    "-F   the package init files will not be read\n"
    "-r   prints root path of Kalix and exits\n"
    "-R   raw mode (for front end communication)\n"
    "\n"
    "-l   set library path\n"
    "-p   set package path (may be repeated)\n"
    "-u   set path of user init file and preferences\n"
    "-m   set modules path \n"
    "-h   set help path (plain text help pages)\n"
    "\n"
    "-a   set size of arithmetic stack\n"
    "-L   set limit of prime number table\n"
    "-P   p = suppress printing a prompt (default=P)\n"
    "     e = suppress echoing of input (default=e)\n"
    "     S = secure kernel mode (default=s)\n"
    "     w = suppress warnings (default=W)\n"
    "-P   srp= = set secure read  path list\n"
    "     swp= = set secure write path list\n"
    "     sxp= = set secure exec  path list\n"
    "     srp+ = add to secure read  path list\n"
    "     swp+ = add to secure write path list\n"
    "     sxp+ = add to secure exec  path list\n"
    "-U   set a user option string\n"
    "-S   startup silently\n"
    "-V   prints the Kalix version and exits\n"
    "\n"
    "-w   install a watchdog\n"
    "\n"
    "-t   test coverage mode; statistical information goes in 'logfile'\n"
    "-b   execute in batch mode, option '-' suppresses any output";

namespace {

// Longest help path in bytes that -h takes over; the rest of a longer argument is cut off.
constexpr size_t kHelpPathMax = 4095;
constexpr long kPrimeLimitMax = 2147483390L;

// Counts user time alone, without the time spent in the system: 12 s and 345678 us give 12345. A
// failed call gives 0.
long cpu_msec() {
    struct rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return static_cast<long>(ru.ru_utime.tv_sec) * 1000 + ru.ru_utime.tv_usec / 1000;
}

long wall_msec() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        ZEL_puts_raw("Warning: Cannot not get time information.\n");
        return 0;
    }
    return static_cast<long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// The path without its last '/'-separated component ("" when it has none).
std::string strip_component(const std::string& path) {
    // "/opt/bin/kalix" gives "/opt/bin", while "/kalix" and "kalix" both give the empty string.
    size_t pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string file_name_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Joins with exactly one '/' between the parts.
std::string join_path(const std::string& a, const std::string& b) {
    // An empty first part adds no '/', which would turn a relative second part into an absolute
    // path.
    if (a.empty()) return b;
    if (a.back() == '/' || (!b.empty() && b.front() == '/')) return a + b;
    return a + "/" + b;
}

// Canonical absolute form of one path. What does not exist is resolved as
// far as it exists and the rest appended as written.
std::string resolve(const std::string& p) {
    // realpath fails when any component is missing, so the code below resolves the parent by
    // recursion and puts the name back. With only /tmp existing and no link, "/tmp/new/a" goes up
    // to "/tmp" and returns as "/tmp/new/a". The buffer comes from malloc and is freed here.
    if (char* r = realpath(p.c_str(), nullptr)) {
        std::string out(r);
        std::free(r);
        return out;
    }
    std::string q = p;
    while (q.size() > 1 && q.back() == '/') q.pop_back();
    size_t pos = q.rfind('/');
    // End of the recursion: a name without '/' or the root itself has no parent left to resolve.
    if (pos == std::string::npos || q == "/") return q;
    std::string parent = pos == 0 ? std::string("/") : q.substr(0, pos);
    std::string name = q.substr(pos + 1);
    std::string base = resolve(parent);
    // A "." is dropped, but a ".." behind a missing directory stays as written, since there is
    // nothing on disk to resolve it against.
    if (name.empty() || name == ".") return base;
    return base == "/" ? "/" + name : base + "/" + name;
}

// An empty entry stays empty and so keeps its place in a list. A relative one is taken from the
// working directory, or returned as written when that cannot be read.
std::string canonical_entry(const std::string& entry) {
    if (entry.empty()) return entry;
    if (entry[0] == '/') return resolve(entry);
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) return entry;
    return resolve(join_path(cwd.get(), entry));
}

// Decimal conversion of a whole argument: 0 done, 1 not a number,
// 2 out of the range of long (value clamped).
int parse_long(const char* text, long& value) {
    // strtol sets errno on overflow but does not clear it, hence the reset before the call. "12x"
    // and "" give 1; a number too large gives 2 with LONG_MAX, one too small 2 with LONG_MIN, so
    // the caller can tell them apart by sign.
    if (!text || !*text) return 1;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return 1;
    value = v;
    return errno == ERANGE ? 2 : 0;
}

bool codeset_is_utf8() {
    const char* cs = nl_langinfo(CODESET);
    return cs && std::strstr(cs, "UTF-8");
}

// Makes the character-type locale UTF-8 for the socket protocol.
void make_ctype_utf8() {
    // Tries the current locale, then the environment's, then the same language with a UTF-8
    // codeset: "de_DE.ISO-8859-1" becomes "de_DE.utf8", then "de_DE.UTF-8".
    if (codeset_is_utf8()) return;
    std::setlocale(LC_CTYPE, "");
    if (codeset_is_utf8()) return;
    const char* cur = std::setlocale(LC_CTYPE, nullptr);
    // Copied, because the string setlocale returns may be overwritten by the calls that follow.
    std::string base = cur ? cur : "C";
    size_t dot = base.find('.');
    base = dot == std::string::npos ? base + "." : base.substr(0, dot + 1);
    for (const char* suffix : {"utf8", "UTF-8"}) {
        if (std::setlocale(LC_CTYPE, (base + suffix).c_str()) && codeset_is_utf8()) return;
    }
    // A trial may have changed the locale without giving UTF-8, so the environment's choice is
    // restored.
    std::setlocale(LC_CTYPE, "");
}

// Inside a secure folder: the path is the entry or continues with '/'.
bool inside_folder(const std::string& path, const std::string& entry) {
    // Entry "/tmp" takes in "/tmp" and "/tmp/a" but not "/tmpfile", which merely begins alike. An
    // empty entry matches nothing, so an empty field in a list does not open the whole file
    // system.
    if (entry.empty() || path.compare(0, entry.size(), entry) != 0) return false;
    return path.size() == entry.size() || entry.back() == '/' || path[entry.size()] == '/';
}

// Whether a leading part of an existing absolute path is a symbolic link
// or cannot be examined.
bool path_is_linked(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return false;   // a new file: not linked
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Tests each prefix that ends before a '/' and, with i equal to the size, the whole path: for
    // "/a/b" these are "/a" and "/a/b". lstat looks at the link itself, where stat would follow
    // it.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        if (p[i - 1] == '/') continue;   // empty component
        std::string part = p.substr(0, i);
        if (lstat(part.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

// Each wrapper is made at first use and lives until the process ends, so running setDefaults again
// hands out the same two streams.
MCLT_iostream* std_stream(FILE* f) {
    static std::unique_ptr<MCLT_iostream> out, err;
    std::unique_ptr<MCLT_iostream>& slot = f == stdout ? out : err;
    if (!slot) slot = std::make_unique<MCLT_iostream>(f);
    return slot.get();
}

}  // namespace

// Number and order of the entries are kept, empty ones too: in directory /w the list "a::b"
// becomes "/w/a::/w/b" when no links are involved. A null list gives an empty string.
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

// Asks the preference and not optSecure, so code that changes optSecure has to set the preference
// as well.
bool ZELT_env::secureKernel() const { return ZELV_services.secure_kernel(); }

void ZELT_env::setDefaults(int argc, char** argv) {
    // A caller may pass no argument vector at all; the fixed name then stands in for the program
    // path.
    const char* argv0 = argc > 0 && argv && argv[0] ? argv[0] : "kalix";
    optSecure = false;
    optEcho = true;
    optPrompt = true;
    optWarn = false;
    optSignedLib = false;
    userInterrupt = false;
    // Interrupts stay hidden until ZEL_read_startup_files opens them around each file it reads.
    blockUserInterrupts = true;
    initializing = memoryStarting = modulesReady = false;
    savedNewHandler = nullptr;
    outStream = std_stream(stdout);
    errStream = std_stream(stderr);
    startCpuTime = cpu_msec();
    startWallTime = wall_msec();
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
    primeLimit = 1000000;
    status = ZELT_status();
    // The program's name alone turns secure mode on: any path whose last component is "skalix"
    // does it.
    if (file_name_of(argv0) == "skalix") {
        optSecure = true;
        ZELV_services.set_pref(ZELT_pref::SecureKernel, true);
    }
    // For "/opt/kalix/linux/bin/kalix" the program directory is "/opt/kalix/linux/bin" and the
    // installation directory, two levels up, "/opt/kalix".
    programDir = strip_component(argv0);
    installDir = strip_component(strip_component(programDir));
    modulePath = "modules";
    defaultExecPath = programDir + "/../" + modulePath;
    const char* home = std::getenv("HOME");
    userDir = home && *home ? join_path(home, ".kalixpro32") : std::string(".kalixpro32");
    helpPath = strip_component(programDir) + "doc\\ascii";
    helpIndexName.clear();
    tmpDir = "/tmp";
    // The lists go through the same compress_dir_name as the paths later checked against them,
    // since inside_folder compares plain text.
    secureRead = ZELV_services.compress_dir_name("/tmp") + ":" +
                 ZELV_services.compress_dir_name(installDir.c_str());
    secureWrite = ZELV_services.compress_dir_name("/tmp");
    secureExec = ZELV_services.compress_dir_name(defaultExecPath.c_str());
    // The slots are nulled without a free, so this must not run while they hold cells;
    // release_path_values is the place that frees them.
    libPathValue = readPathValue = writePathValue = packPathValue = nullptr;
    readFileName = nullptr;
    packPathList.clear();
    libPathList.clear();
    socket.clear();
    libMain = "lib";
}

// Options end at the first argument that does not start with '-'. The result is the number of
// arguments left, so the caller finds the files at argv + (argc - result).
int ZELT_env::setCommandLineOptions(int argc, char** argv) {
    int i = 1;
    while (i < argc && argv[i] && argv[i][0] == '-') {
        const char* group = argv[i++];
        for (const char* p = group + 1; *p; ++p) {
            char opt = *p;
            const char* arg = nullptr;
            // Letters in one group take their values from the following arguments in turn: "-lp a
            // b" gives a to -l and b to -p. A value cannot be attached to its letter. printUsage
            // ends the process, so arg is set when the switch is reached.
            if (std::strchr("XlpmuhaLPtwbU", opt)) {
                if (i >= argc || !argv[i]) printUsage();
                arg = argv[i++];
            }
            switch (opt) {
            case 'g': debugMode |= ZEL_DEBUG; break;
            case 'v': debugMode |= ZEL_DEBUG_VERBOSE; break;
            case 'f':
            case 'n': readUserInit = false; break;
            case 'F': readPackageInit = false; break;
            case 'r': {
                const char* root = std::getenv("Kalix_ROOT_PATH");
                std::printf("%s\n", root ? root : "");
                std::exit(0);
            }
            case 'R':
                mode = 'M';
                debugMode |= ZEL_DEBUG_FRONTEND;
                break;
            case 'E':
                mode = 'E';
                debugMode |= ZEL_DEBUG_FRONTEND;
                break;
            case 'X':
                make_ctype_utf8();
                setUnixDomainSocketSwitch(arg);
                break;
            case 'l':
                libPathList = arg;
                libMain = arg;
                break;
            case 'p':
                // Repeated -p options collect in one comma-separated list. Each path also joins
                // the secure read and exec lists, so that packages named here can be loaded in a
                // secure kernel.
                if (!packPathList.empty()) packPathList += ',';
                packPathList += arg;
                appendSecureReadPath(arg);
                appendSecureExecPath(arg);
                break;
            case 'm': modulePath = arg; break;
            case 'u': userDir = arg; break;
            case 'h':
                helpPath.assign(arg, std::min(std::strlen(arg), kHelpPathMax));
                // A filled index name tells ZEL_maininit to append the index file name to this
                // path; left empty, it becomes the bare file name.
                helpIndexName = helpPath;
                break;
            case 'a': {
                long v = 0;
                int r = parse_long(arg, v);
                // A value clamped from above means "as much as possible" and becomes LONG_MAX. One
                // clamped from below, zero, negatives and non-numbers keep the default.
                if (r == 2 && v > 0) {
                    arithStackSize = LONG_MAX;
                    ZEL_printf_raw("Stack size out of range. Trying maximum size: %ld Bytes.",
                                   LONG_MAX);
                } else if (r != 0 || v < 1) {
                    ZEL_printf_raw("Stack size must be integer > 0. Using default size: %ld Bytes.",
                                   arithStackSize);
                } else {
                    arithStackSize = v;
                }
                break;
            }
            case 'L': {
                long v = 0;
                // Unlike the stack size, a value beyond the range is not clamped; the default
                // stays.
                if (parse_long(arg, v) != 0 || v < 1 || v > kPrimeLimitMax) {
                    ZEL_printf_raw("Prime number limit must be integer of range 1..%ld.",
                                   kPrimeLimitMax);
                    ZEL_printf_raw("Using default size:  %ld", primeLimit);
                } else {
                    primeLimit = v;
                }
                break;
            }
            case 'P': {
                static const char* const words[] = {"srp=", "swp=", "sxp=", "srp+", "swp+", "sxp+",
                                                    "SRP=", "SWP=", "SXP=", "SRP+", "SWP+", "SXP+"};
                int word = -1;
                for (int w = 0; w < 12; ++w)
                    if (std::strcmp(arg, words[w]) == 0) word = w;
                // A whole word such as "swp+" takes the next argument as a path list: its second
                // letter picks the list (r, w, else exec) and its fourth character replaces or
                // appends. "-P swp+ /data" thus adds /data to the write list.
                if (word >= 0) {
                    if (i >= argc || !argv[i]) printUsage();
                    const char* list = argv[i++];
                    char which = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
                    std::string& target =
                        which == 'r' ? secureRead : which == 'w' ? secureWrite : secureExec;
                    if (arg[3] == '=') setSecure(target, list);
                    else appendSecure(target, list);
                    break;
                }
                // Otherwise each letter is a switch, capital for on and small for off: "SeW" means
                // secure on, echo off, warnings on. The preferences were filled before the options
                // are read, so each change is passed on to them.
                for (const char* l = arg; *l; ++l) {
                    switch (*l) {
                    case 'S': case 's':
                        optSecure = *l == 'S';
                        ZELV_services.set_pref(ZELT_pref::SecureKernel, optSecure);
                        break;
                    case 'L': case 'l':
                        optSignedLib = *l == 'L';
                        ZELV_services.set_pref(ZELT_pref::SignedLibOnly, optSignedLib);
                        break;
                    case 'P': case 'p':
                        optPrompt = *l == 'P';
                        ZELV_services.set_pref(ZELT_pref::Prompt, optPrompt);
                        break;
                    case 'E': case 'e':
                        optEcho = *l == 'E';
                        ZELV_services.set_pref(ZELT_pref::Echo, optEcho);
                        break;
                    case 'W': case 'w':
                        optWarn = *l == 'W';
                        ZELV_services.set_pref(ZELT_pref::WarnChanges, optWarn);
                        break;
                    default: printUsage();
                    }
                }
                break;
            }
            case 't':
                ZELV_services.set_pref(ZELT_pref::IgnoreNoDebug, true);
                coverageLog = arg;
                hasCoverageLog = true;
                ZELV_services.gcov_init(arg);
                debugMode |= ZEL_DEBUG;
                break;
            case 'w': {
                long v = 0;
                // The upper bound is there because alarm takes an unsigned value. Zero is accepted
                // and starts nothing; any other value runs from here, so start-up counts towards
                // it.
                if (parse_long(arg, v) != 0 || v < 0 || v > static_cast<long>(UINT_MAX))
                    printUsage();
                ZEL_start_watchdog(static_cast<unsigned>(v));
                break;
            }
            case 'b':
                bannerFlag = false;
                optPrompt = optEcho = false;
                ZELV_services.set_pref(ZELT_pref::Prompt, false);
                ZELV_services.set_pref(ZELT_pref::Echo, false);
                // A non-empty value is what marks batch mode for the rest of start-up; "-" stands
                // for no output at all.
                batchOutput = arg;
                break;
            case 'U': userOptions = arg; break;
            case 'S': bannerFlag = false; break;
            case 'V':
                std::printf("%d.%d.%d\n", ZEL_VERSION_MAJOR, ZEL_VERSION_MINOR, ZEL_VERSION_PATCH);
                std::exit(0);
            default: printUsage();
            }
        }
    }
    return argc - i;
}

// Never returns, and the option parser depends on that. Flushing stdout first keeps text already
// printed ahead of the usage text.
void ZELT_env::printUsage() {
    std::fflush(stdout);
    ZEL_puts_raw(ZEL_usage_text);
    std::exit(1);
}

void ZELT_env::setSecure(std::string& list, const char* text) {
    list = ZELV_services.compress_dir_name(text ? text : "");
}

void ZELT_env::appendSecure(std::string& list, const char* text) {
    std::string canon = ZELV_services.compress_dir_name(text ? text : "");
    // The first entry goes in without a ':', so that no empty field arises at the front.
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
    // The last entry is the main library path: "a,b,c" gives "c", and a list without a comma is
    // taken whole.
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
        // The directory keeps its final '/': "lib/a.kx" gives "lib/", a bare "a.kx" gives "". A
        // null name clears the path as well.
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

// Returns the old setting so that a caller can nest its own block and restore what it found, as
// MUT_get_procname does.
bool ZELT_env::setBlockUserInterrupts(bool flag) {
    bool old = blockUserInterrupts;
    blockUserInterrupts = flag;
    return old;
}

bool ZELT_env::isUserInterrupt() {
    // In interactive debugging an interrupt becomes a debugger step and is used up. A pending
    // debugLeave ends that mode first, after which the interrupt counts as usual.
    if (debugMode & ZEL_DEBUG_INTERACTIVE) {
        if (debugLeave) {
            debugLeave = false;
            debugMode &= ~ZEL_DEBUG_INTERACTIVE;
        } else if (userInterrupt) {
            ZELV_services.debugger_step();
            userInterrupt = false;
            return false;
        }
    }
    // A blocked interrupt is only hidden: the flag stays set and is reported once the block is
    // lifted.
    return blockUserInterrupts ? false : userInterrupt;
}

// ---------------------------------------------------------------------------
// Secure file access
// ---------------------------------------------------------------------------
bool MUT_isSecureFileAccess(const char* path, const char* mode) {
    if (!ZELV_env.secureKernel()) return true;
    // Relative paths are refused outright, since the lists are matched against text that starts at
    // the root.
    if (!path || !mode || path[0] != '/') return false;
    std::string canon = ZELV_services.compress_dir_name(path);
    // Looks for two dots anywhere, so a harmless name such as "a..b" is refused too.
    if (canon.find("..") != std::string::npos) return false;

    const std::string* list = nullptr;
    static const char* const readModes[] = {"r", "rb", "rt"};
    static const char* const writeModes[] = {"w", "wb", "wt", "a", "ab", "at"};
    for (const char* m : readModes)
        if (std::strcmp(mode, m) == 0) list = &ZELV_env.secureReadPath();
    for (const char* m : writeModes)
        if (std::strcmp(mode, m) == 0) list = &ZELV_env.secureWritePath();
    if (std::strcmp(mode, "x") == 0) list = &ZELV_env.secureExecPath();
    // A mode outside the tables, such as "r+", selects no list and is refused.
    if (!list) return false;

    bool inside = false;
    size_t start = 0;
    // For "/tmp:/opt" the fields start at 0 and 5; start then becomes 10, past the size of 9, and
    // the loop ends.
    while (!inside && start <= list->size()) {
        size_t colon = list->find(':', start);
        if (colon == std::string::npos) colon = list->size();
        inside = inside_folder(canon, list->substr(start, colon - start));
        start = colon + 1;
    }
    if (!inside) return false;

    bool linked = path_is_linked(path);
    // Writing allows no link in any part of an existing path. Reading and executing accept links,
    // except where the resolved path lies under the temporary directory.
    if (mode[0] == 'w' || mode[0] == 'a') return !linked;
    if (linked && canon.compare(0, ZELV_env.tmpDir.size(), ZELV_env.tmpDir) == 0) return false;
    return true;
}
