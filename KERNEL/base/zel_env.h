// The kernel's environment record: command-line options, folders, the
// front-end mode, the run status, user-interrupt flags, debugger mode and
// the secure path lists, with the secure file-access test.
#ifndef KALIX_KERNEL_BASE_ZEL_ENV_H
#define KALIX_KERNEL_BASE_ZEL_ENV_H

#include <sys/types.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

class MCLT_switch;
class MCLT_iostream;
struct MMMTheader;

// Status words.
constexpr int16_t ZEL_STATUS_CONTINUE = 0;
constexpr int16_t ZEL_STATUS_RETURN = 1;
constexpr int16_t ZEL_STATUS_QUIT = 2;
constexpr int16_t ZEL_STATUS_NEXT = 3;
constexpr int16_t ZEL_STATUS_BREAK = 4;

// Debug-mode flags.
constexpr long ZEL_DEBUG = 0x1;
constexpr long ZEL_DEBUG_VERBOSE = 0x4;
constexpr long ZEL_DEBUG_FRONTEND = 0x8;
constexpr long ZEL_DEBUG_INTERACTIVE = 0x10;

// Version printed by -V.
constexpr int ZEL_VERSION_MAJOR = 3;
constexpr int ZEL_VERSION_MINOR = 2;
constexpr int ZEL_VERSION_PATCH = 0;

struct ZELT_status {
    int16_t status = ZEL_STATUS_CONTINUE;
    uint16_t level = 0;  // levels of next and break
};

class ZELT_env {
public:
    ZELT_env();
    ~ZELT_env();
    ZELT_env(const ZELT_env&) = delete;
    ZELT_env& operator=(const ZELT_env&) = delete;

    void setDefaults(int argc, char** argv);
    // Reads the options; returns the number of file arguments after them.
    int setCommandLineOptions(int argc, char** argv);
    // The options of a front end's init that the kernel takes: groups of
    // letters that only set start-up state, each with the arguments it
    // needs. Other groups (ones that print and exit, change the mode or the
    // socket, start a batch run or a log) are dropped and named in refused.
    static std::vector<char*> clientOptions(int argc, char** argv, std::string& refused);
    // The usage text on standard error, then exit status 1.
    [[noreturn]] void printUsage();

    // Secure path lists: replaced by, or extended with, the canonical form.
    void setSecureReadPath(const char* text);
    void setSecureWritePath(const char* text);
    void setSecureExecPath(const char* text);
    void appendSecureReadPath(const char* text);
    void appendSecureWritePath(const char* text);
    void appendSecureExecPath(const char* text);
    const std::string& secureReadPath() const { return secureRead; }
    const std::string& secureWritePath() const { return secureWrite; }
    const std::string& secureExecPath() const { return secureExec; }

    // Library path list; its last ','-separated entry is the main path.
    void setLibPath(std::string list);
    void setLibMainPath();
    const std::string& libPath() const { return libPathList; }
    const std::string& libMainPath() const { return libMain; }
    const std::string& packPath() const { return packPathList; }

    void setUnixDomainSocketSwitch(const char* path);
    const std::string& socketPath() const { return socket; }

    const char* get_READ_FILENAME() const { return readFileName; }
    // Also assigns FILEPATH: the folder part of name ("" without '/'),
    // NIL for null. The name is kept, not copied.
    void set_READ_FILENAME(const char* name);

    bool setUserInterrupt(bool flag);
    bool setBlockUserInterrupts(bool flag);
    bool isUserInterrupt();
    bool isInitializing() const { return initializing || memoryStarting; }

    void setDebugMode(long flags) { debugMode = flags; }
    void setDebugOff() { debugMode = 0; }
    void setDebugNotInteractive() { debugMode &= ~ZEL_DEBUG_INTERACTIVE; }
    long getDebugMode() const { return debugMode; }

    ZELT_status getStatus() const { return status; }
    void setStatus(ZELT_status s) { status = s; }
    bool getStatusContinue() const { return status.status == ZEL_STATUS_CONTINUE; }
    void setStatusContinue() { status.status = ZEL_STATUS_CONTINUE; }
    bool getStatusQuit() const { return status.status == ZEL_STATUS_QUIT; }
    void setStatusQuit() { status.status = ZEL_STATUS_QUIT; }

    // The SecureKernel preference.
    bool secureKernel() const;

    // --- fields ---
    MCLT_switch* frontEndSwitch = nullptr;
    long arithStackSize = 1000000;
    bool arithStackGiven = false;  // -a: the stack may grow up to arithStackSize
    long primeLimit = 1000000;
    MCLT_iostream* outStream = nullptr;
    MCLT_iostream* errStream = nullptr;
    long startCpuTime = 0;   // milliseconds
    long startWallTime = 0;  // milliseconds
    bool bannerFlag = true;
    bool initializing = false;
    bool memoryStarting = false;
    bool modulesReady = false;
    std::new_handler savedNewHandler = nullptr;
    bool readUserInit = true;
    bool readPackageInit = true;
    pid_t frontEndPid = 0;
    const char* programPath = nullptr;
    std::string installDir;
    std::string programDir;
    std::string modulePath;
    std::string defaultExecPath;
    std::string userDir;
    std::string helpPath;
    std::string helpIndexName;
    std::string tmpDir;
    std::string batchOutput;  // "-": batch mode without output
    std::string coverageLog;
    bool hasCoverageLog = false;
    std::string userOptions;
    char mode = 'T';  // 'T' terminal, 'X' socket, 'E' editor, 'M' raw
    long debugMode = 0;
    bool debugLeave = false;
    char watchdogMode = 'T';  // 'E' while traperror runs with a time limit
    bool userInterrupt = false;
    bool blockUserInterrupts = true;
    bool optSecure = false;  // option switches S, E, P, W, L
    bool optEcho = true;
    bool optPrompt = true;
    bool optWarn = false;
    bool optSignedLib = false;
    ZELT_status status;
    MMMTheader* libPathValue = nullptr;   // cached LIBPATH, READPATH,
    MMMTheader* readPathValue = nullptr;  // WRITEPATH and PACKAGEPATH values
    MMMTheader* writePathValue = nullptr;
    MMMTheader* packPathValue = nullptr;

private:
    void setSecure(std::string& list, const char* text);
    void appendSecure(std::string& list, const char* text);

    std::string secureRead;
    std::string secureWrite;
    std::string secureExec;
    const char* readFileName = nullptr;
    std::string packPathList;
    std::string libPathList;
    std::string socket;
    std::string libMain = "lib";
};

extern ZELT_env ZELV_env;

// Whether the kernel may open path in mode ("r", "rb", "rt", "w", "wb",
// "wt", "a", "ab", "at" or "x").
bool MUT_isSecureFileAccess(const char* path, const char* mode);

// Canonical absolute form of each ':'-separated entry of list, joined by
// ':'. An entry that does not exist is resolved as far as it exists and the
// rest appended; an empty entry stays empty.
std::string ZEL_canonical_path_list(const char* list);

// The usage text, without the framing new lines.
extern const char* const ZEL_usage_text;

// ---------------------------------------------------------------------------
// Clocks
// ---------------------------------------------------------------------------
// User CPU time of the kernel in milliseconds: the process and the
// children that computed for it.
long MUT_clock();
// Adds the user CPU time of kernel work done in a child process (ms).
void MUT_clock_add_child(long msec);
// Wall-clock time in milliseconds (0 when it cannot be read).
long MUT_clock_msec();

#endif
