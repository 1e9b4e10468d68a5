// Reading the command line into the kernel environment, and the usage text.
#include "base/zel_env.h"

#include <langinfo.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/zel_hooks.h"
#include "main/zel_main.h"

// Turns the command line into fields of the environment, in two passes that share one grammar: a
// leading run of '-' groups whose letters take their arguments from the words that follow.
// clientOptions filters a list down to the groups it accepts and sets no field.
// setCommandLineOptions acts on each letter as it is read, so a later option can override an
// earlier one. Some of its settings are also passed on as kernel preferences, to coverage or to
// the watchdog. Malformed input mostly ends in printUsage, which exits the process, while bad
// stack and prime sizes only print a message.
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

// Longest help path kept, in bytes; -h cuts a longer one instead of rejecting it.
constexpr size_t kHelpPathMax = 4095;
constexpr long kPrimeLimitMax = 2147483390L;

// The option switches: the upper-case letter turns one on, the lower-case
// letter off, and the kernel preference follows.
struct option_switch {
    char letter;
    bool ZELT_env::*value;
    ZELT_pref pref;
};
// The member pointers let one loop serve all five letters. With "pS", 'p' sets optPrompt to false
// and 'S' sets optSecure to true, and each value is then sent to its preference.
constexpr option_switch kSwitches[] = {
    {'S', &ZELT_env::optSecure, ZELT_pref::SecureKernel},
    {'L', &ZELT_env::optSignedLib, ZELT_pref::SignedLibOnly},
    {'P', &ZELT_env::optPrompt, ZELT_pref::Prompt},
    {'E', &ZELT_env::optEcho, ZELT_pref::Echo},
    {'W', &ZELT_env::optWarn, ZELT_pref::WarnChanges},
};

// Returns 0 for a good number, 1 for text that is no whole decimal number, 2 for overflow. With 1
// the caller's value is untouched; with 2 it holds the limit strtol clamped to, so its sign tells
// the direction. "10k" gives 1 because of the trailing letter.
int parse_long(const char* text, long& value) {
    if (!text || !*text) return 1;
    char* end = nullptr;
    // strtol sets errno only on failure, so an old ERANGE would otherwise look like an overflow
    // here.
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
    if (codeset_is_utf8()) return;
    // Tries the user's own locale first; only if that is not UTF-8 is a name built from it.
    std::setlocale(LC_CTYPE, "");
    if (codeset_is_utf8()) return;
    const char* cur = std::setlocale(LC_CTYPE, nullptr);
    // Copied into a string because later setlocale calls may overwrite the returned text.
    std::string base = cur ? cur : "C";
    size_t dot = base.find('.');
    // Replaces the codeset but keeps the language: "de_DE.ISO-8859-1" becomes "de_DE.", then
    // "de_DE.utf8" and "de_DE.UTF-8" are tried. A plain "C" becomes "C.".
    base = dot == std::string::npos ? base + "." : base.substr(0, dot + 1);
    for (const char* suffix : {"utf8", "UTF-8"}) {
        if (std::setlocale(LC_CTYPE, (base + suffix).c_str()) && codeset_is_utf8()) return;
    }
    // No UTF-8 variant worked, so the environment's locale is selected again, since an attempt may
    // have changed it without giving UTF-8.
    std::setlocale(LC_CTYPE, "");
}

}  // namespace

// Returns argv[0] and the accepted groups with their arguments; scanning stops at the first word
// without '-', so file names are not kept. The result holds the original pointers, so argv's
// strings must outlive it. Refused groups are appended to the string, separated by blanks and
// without their arguments.
std::vector<char*> ZELT_env::clientOptions(int argc, char** argv, std::string& refused) {
    static const char kAllowed[] = "gvfnFlpmuhaLPSU";
    // Must match the argument letters in setCommandLineOptions. It also lists letters that are not
    // allowed, so that their arguments are skipped with them and not read as the next group or as
    // the end of the options.
    static const char kTakesArgument[] = "XlpmuhaLPtwbU";
    std::vector<char*> kept;
    if (argc > 0) kept.push_back(argv[0]);
    int i = 1;
    while (i < argc && argv[i] && argv[i][0] == '-') {
        char* const group = argv[i++];
        const int first = i;
        // One bad letter refuses the whole group: "-gt log" consumes both words and keeps neither,
        // so 'g' is lost too. A lone "-" is refused as well.
        bool ok = group[1] != 0;
        for (const char* p = group + 1; *p; ++p) {
            if (!std::strchr(kAllowed, *p)) ok = false;
            if (!std::strchr(kTakesArgument, *p)) continue;
            if (i >= argc || !argv[i]) {
                ok = false;
                break;
            }
            const char* arg = argv[i++];
            if (*p != 'P') continue;
            // -P takes a path-list word and its list, or letters.
            static const char* const words[] = {"srp=", "swp=", "sxp=", "srp+", "swp+", "sxp+",
                                                "SRP=", "SWP=", "SXP=", "SRP+", "SWP+", "SXP+"};
            bool word = false;
            for (const char* w : words) word = word || std::strcmp(arg, w) == 0;
            if (word) {
                // A path-list word needs a second argument, the list itself, so -P can use two
                // words.
                if (i >= argc || !argv[i]) {
                    ok = false;
                    break;
                }
                ++i;
            } else if (!*arg || arg[std::strspn(arg, "SsLlPpEeWw")] != 0) {
                // An empty argument or an unknown letter refuses the group here; in
                // setCommandLineOptions an unknown letter would end the process.
                ok = false;
            }
        }
        if (ok) {
            kept.push_back(group);
            // Copies exactly the words this group consumed, in order, so a grouped "-lp lib pack"
            // stays aligned with its letters.
            kept.insert(kept.end(), argv + first, argv + i);
        } else {
            if (!refused.empty()) refused += ' ';
            refused += group;
        }
    }
    return kept;
}

// Returns how many words remain after the options; they are the last ones in argv. For "kalix -g a
// b", argc is 4, i stops at 2 and the result is 2.
int ZELT_env::setCommandLineOptions(int argc, char** argv) {
    int i = 1;
    while (i < argc && argv[i] && argv[i][0] == '-') {
        const char* group = argv[i++];
        for (const char* p = group + 1; *p; ++p) {
            char opt = *p;
            const char* arg = nullptr;
            if (std::strchr("XlpmuhaLPtwbU", opt)) {
                // printUsage does not return, so argv[i] exists when it is read below.
                if (i >= argc || !argv[i]) printUsage();
                arg = argv[i++];
            }
            switch (opt) {
            case 'g':
                debugMode |= ZEL_DEBUG;
                break;
            case 'v':
                debugMode |= ZEL_DEBUG_VERBOSE;
                break;
            case 'f':
            case 'n':
                readUserInit = false;
                break;
            case 'F':
                readPackageInit = false;
                break;
            case 'r': {
                // Exits at once: options further left have already acted, those to the right are
                // never read.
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
                // Repeated -p options accumulate with commas, whereas a repeated -l replaces the
                // earlier path. Each package path also joins the secure read and exec lists, but
                // not the write list.
                if (!packPathList.empty()) packPathList += ',';
                packPathList += arg;
                appendSecureReadPath(arg);
                appendSecureExecPath(arg);
                break;
            case 'm':
                modulePath = arg;
                break;
            case 'u':
                userDir = arg;
                break;
            case 'h':
                helpPath.assign(arg, std::min(std::strlen(arg), kHelpPathMax));
                helpIndexName = helpPath;
                break;
            case 'a': {
                long v = 0;
                int r = parse_long(arg, v);
                // Only positive overflow is raised to the maximum. Negative overflow also returns
                // 2 but leaves v below 1, so it falls to the next branch, which keeps the current
                // size and leaves arithStackGiven alone.
                if (r == 2 && v > 0) {
                    arithStackSize = LONG_MAX;
                    arithStackGiven = true;
                    ZEL_printf_raw("Stack size out of range. Trying maximum size: %ld Bytes.",
                                   LONG_MAX);
                } else if (r != 0 || v < 1) {
                    ZEL_printf_raw("Stack size must be integer > 0. Using default size: %ld Bytes.",
                                   arithStackSize);
                } else {
                    arithStackSize = v;
                    arithStackGiven = true;
                }
                break;
            }
            case 'L': {
                long v = 0;
                // Unlike -a, an overflow is not clamped: anything outside the range leaves
                // primeLimit as it was. 2147483390 is still accepted, 2147483391 is not.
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
                if (word >= 0) {
                    if (i >= argc || !argv[i]) printUsage();
                    const char* list = argv[i++];
                    // The second character picks the list and the fourth the action: "SWP+" gives
                    // 'w' and '+', so the list is appended to secureWrite.
                    char which =
                        static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
                    std::string& target = which == 'r'   ? secureRead
                                          : which == 'w' ? secureWrite
                                                         : secureExec;
                    if (arg[3] == '=') setSecure(target, list);
                    else appendSecure(target, list);
                    break;
                }
                for (const char* l = arg; *l; ++l) {
                    const option_switch* sw = nullptr;
                    for (const option_switch& o : kSwitches)
                        if (std::toupper(static_cast<unsigned char>(*l)) == o.letter) sw = &o;
                    if (!sw) {
                        printUsage();
                        continue;
                    }
                    // Upper case matches the table letter and gives true; lower case gives false.
                    // The preference is set from the same field, so the two agree.
                    this->*sw->value = *l == sw->letter;
                    ZELV_services.set_pref(sw->pref, this->*sw->value);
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
                // Zero is accepted and means no watchdog; the upper bound keeps the cast to
                // unsigned from losing digits.
                if (parse_long(arg, v) != 0 || v < 0 || v > static_cast<long>(UINT_MAX))
                    printUsage();
                ZEL_start_watchdog(static_cast<unsigned>(v));
                break;
            }
            case 'b':
                bannerFlag = false;
                // Prompt and echo go off in both the fields and the preferences. A later "-P PE"
                // turns them on again, because options act in reading order.
                optPrompt = optEcho = false;
                ZELV_services.set_pref(ZELT_pref::Prompt, false);
                ZELV_services.set_pref(ZELT_pref::Echo, false);
                batchOutput = arg;
                break;
            case 'U':
                userOptions = arg;
                break;
            case 'S':
                bannerFlag = false;
                break;
            case 'V':
                std::printf("%d.%d.%d\n", ZEL_VERSION_MAJOR, ZEL_VERSION_MINOR, ZEL_VERSION_PATCH);
                std::exit(0);
            default:
                printUsage();
            }
        }
    }
    return argc - i;
}

// Ends the process with status 1; callers rely on this and use the argument they checked without a
// further test.
void ZELT_env::printUsage() {
    // Pushes out buffered stdout text before the usage text is sent through ZEL_puts_raw.
    std::fflush(stdout);
    ZEL_puts_raw(ZEL_usage_text);
    std::exit(1);
}
