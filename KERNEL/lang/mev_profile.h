// The evaluation profiler: gprof and the three profiler kinds that the
// procedure interpreter reports its calls to (a table of call counts and
// times, a text trace and a binary trace in the save format).
#ifndef KALIX_KERNEL_LANG_MEV_PROFILE_H
#define KALIX_KERNEL_LANG_MEV_PROFILE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/mmm_memory.h"

// Event numbers of the trace profilers.
constexpr long MEV_PROF_ARGS = 1;
constexpr long MEV_PROF_LEAVE = 2;
constexpr long MEV_PROF_REMEMBERED = 3;
constexpr long MEV_PROF_ERROR = 4;

// A profiler. name is the display name of a procedure, arguments its
// evaluated argument sequence; every cell is borrowed.
class MEVT_profiler {
public:
    MEVT_profiler() = default;
    virtual ~MEVT_profiler() = default;
    MEVT_profiler(const MEVT_profiler&) = delete;
    MEVT_profiler& operator=(const MEVT_profiler&) = delete;

    // No event source calls it.
    virtual void enterProc(MMMTheader* name, MMMTheader* arguments);
    // The events every profiler takes, then what gprof returns for the
    // value of its expression (new reference): declared here as pure
    // virtual, in each profiler as `override`.
#define MEV_PROFILER_EVENTS(lead, end)                                    \
    lead void argsEvaluated(MMMTheader* name, MMMTheader* arguments) end; \
    lead void valueRemembered(MMMTheader* name, MMMTheader* value) end;   \
    lead void gotError(MMMTheader* name) end;                             \
    lead void leaveProc(MMMTheader* name, MMMTheader* result) end;        \
    lead MMMTheader* result(MMMTheader* value) end;
    MEV_PROFILER_EVENTS(virtual, = 0)
};

// Call counts and times in memory; result(v) is [procedures, calls, v].
class MEVT_profiler_table : public MEVT_profiler {
public:
    MEVT_profiler_table();
    MEV_PROFILER_EVENTS(, override)

private:
    enum class Exit { Normal, Remembered, Error };
    struct Frame {
        int64_t start;
        int64_t children;
        std::string name;
    };
    // Entries of a table kept in the order they were made.
    template <class T>
    struct Ordered {
        std::map<std::string, size_t> index;
        std::vector<std::pair<std::string, T>> entries;
        T& at(const std::string& key, const T& initial);
    };
    struct ProcStats {
        int64_t self = 0, children = 0, normal = 0, remembered = 0, errors = 0;
    };
    struct CallStats {
        int64_t calls = 0, self = 0, children = 0;
    };
    struct Active {
        int64_t count = 0, innerSelf = 0;
    };

    void push(const std::string& name);
    void exit(const std::string& name, Exit kind);

    int32_t depth = 0;
    std::vector<Frame> frames;
    Ordered<ProcStats> procedures;
    Ordered<Ordered<CallStats>> calls;
    std::map<std::string, Active> active;
};

// The active profiler, null when none runs.
extern MEVT_profiler* MEVV_profile;

// The hooks of the procedure interpreter: whether a profiler runs and its
// events, passed on to MEVV_profile.
bool MEV_profile_active();
void MEV_profile_args_evaluated(MMMTheader* name, MMMTheader* arguments);
void MEV_profile_value_remembered(MMMTheader* name, MMMTheader* value);
void MEV_profile_got_error(MMMTheader* name);
void MEV_profile_leave(MMMTheader* name, MMMTheader* result);
// Switches the profiler off (returning it) and back on, for the routines
// that run language code for output.
void* MEV_profile_off();
void MEV_profile_restore(void* profiler);

// What the profilers share: the text of a procedure name (a string as it
// is, anything else as its printed text), an integer cell (times beyond
// the 32-bit range saturate), the evaluated arguments of a call as one
// value (NULL, the argument, or their sequence; new reference).
std::string MEV_profile_name_text(MMMTheader* name);
MMMTheader* MEV_profile_int_cell(int64_t v);
MMMTheader* MEV_profile_arguments(MMMTheader* call);

// The profiler is off while a scope of this kind lives.
struct MEVT_profile_off {
    MEVT_profiler* saved = MEVV_profile;
    MEVT_profile_off() { MEVV_profile = nullptr; }
    ~MEVT_profile_off() { MEVV_profile = saved; }
    MEVT_profile_off(const MEVT_profile_off&) = delete;
    MEVT_profile_off& operator=(const MEVT_profile_off&) = delete;
};

#endif
