#include "base/mev_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/mev_errtab.h"
#include "base/mev_stack.h"
#include "base/zel_hooks.h"
#include "base/zel_env.h"
#include "base/mbs_errcodes.h"

int32_t MEVV_ERROR = 0;
int32_t MEVV_internal_error_cnt = 10;
uint16_t MEVV_interrupt_guard = 0;

MEVT_print_hook MEVV_print_error_hook = MEV_default_print_error;
MEVT_context_hook MEVV_error_procname_hook = nullptr;
MEVT_context_hook MEVV_error_filename_hook = nullptr;
void (*MEVV_error_exit_hook)() = nullptr;

namespace {

// The last error the default printer printed, for 1400.
int32_t default_last_code = 0;
std::string default_last_text;

// The message of code: its format filled with detail and args, and the
// context lines (the procedure and file being read, asked for first).
std::string message(int32_t code, const char* detail, va_list args) {
    std::string proc, file;
    const bool hasProc = MEVV_error_procname_hook && MEVV_error_procname_hook(proc);
    const bool hasFile = MEVV_error_filename_hook && MEVV_error_filename_hook(file);
    return MEV_error_text(code, detail, hasProc ? proc.c_str() : nullptr,
                          hasFile ? file.c_str() : nullptr, args);
}

// Blocks user interrupts for its lifetime.
struct BlockInterrupts {
    bool before;
    BlockInterrupts() : before(ZELV_env.setBlockUserInterrupts(true)) {}
    ~BlockInterrupts() { ZELV_env.setBlockUserInterrupts(before); }
    BlockInterrupts(const BlockInterrupts&) = delete;
    BlockInterrupts& operator=(const BlockInterrupts&) = delete;
};

void print(int32_t code, const std::string& text) {
    if (MEVV_print_error_hook) MEVV_print_error_hook(code, text.c_str());
}

}  // namespace

void MEV_default_print_error(int32_t code, const char* text) {
    if (code == kErrLast) {
        if (default_last_code == 0) return;
        MEVV_ERROR = default_last_code;
        std::printf("%s\n", default_last_text.c_str());
    } else {
        if (code >= 0) {
            default_last_code = code;
            default_last_text = text;
        }
        std::printf("%s\n", text);
    }
    std::fflush(stdout);
}

void MEV_set_error(int32_t code, const char* detail, ...) {
    if (!detail) detail = "";

    if (code == MEV_LIB_NO_MEMORY) {
        MEVV_ERROR = code;
        MFputsRaw(MEV_library_error_text(code));
        std::exit(1);
    }

    if (code == kErrInternal && --MEVV_internal_error_cnt <= 0) {
        MEVV_ERROR = kErrInternalFatal;
        va_list args;
        va_start(args, detail);
        const std::string text = message(kErrInternalFatal, detail, args);
        va_end(args);
        print(kErrInternalFatal, text);
        if (MEVV_error_exit_hook) MEVV_error_exit_hook();
        std::exit(1);
    }

    MEVV_ERROR = code;
    if (code == kErrLast) {
        print(code, std::string());
    } else if (code != kErrNoMemory) {
        va_list args;
        va_start(args, detail);
        const std::string text = message(code, detail, args);
        va_end(args);
        if (code == kErrInterrupt) {
            // No further interrupt while the message prints; the interrupted
            // periodic check will not release its guard.
            const BlockInterrupts block;
            MEVV_interrupt_guard = 0;
            print(code, text);
        } else {
            print(code, text);
        }
    }
    throw MEVT_error{MEVV_ERROR};
}

void MEV_warning(int32_t code, const char* detail, ...) {
    if (!detail) detail = "";
    va_list args;
    va_start(args, detail);
    const std::string text = message(code, detail, args);
    va_end(args);
    print(code, text);
}

void MEV_reraise() {
    if (std::current_exception()) throw;
    throw MEVT_error{MEVV_ERROR};
}

void MEV_disable_interrupt() { ++MEVV_interrupt_guard; }
void MEV_enable_interrupt() { --MEVV_interrupt_guard; }

namespace {
// Stack kept free below the deepest evaluation: room for the error printer
// and the unwinding.
constexpr uintptr_t kStackReserve = 256 * 1024;

// The main thread's stack without the memory map, which the C library reads
// and parses for it at some 50 microseconds. The system puts the
// program's file name last, a word below the stack's top; the stack reaches
// down from the top by its size limit, page aligned, as the C library
// reports it. Only when the limit leaves the other mappings out of reach
// (they start at least 128 MiB below the stack) and the top is where it
// must be.
bool main_thread_stack(MEVT_thread_stack& stack) {
    if (getpid() != gettid()) return false;
    const char* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const long page = sysconf(_SC_PAGESIZE);
    struct rlimit limit;
    if (!name || page <= 0 || getrlimit(RLIMIT_STACK, &limit) != 0 ||
        limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= (rlim_t(128) << 20))
        return false;
    const uintptr_t mask = ~(uintptr_t(page) - 1);
    const uintptr_t top = reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1 + sizeof(void*);
    const uintptr_t size = uintptr_t(limit.rlim_cur) & mask;
    char here = 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(&here);
    if ((top & ~mask) != 0 || size == 0 || size > top || at >= top || at < top - size) return false;
    stack.low = reinterpret_cast<const char*>(top - size);
    stack.size = size;
    return true;
}
}  // namespace

const MEVT_thread_stack& MEV_thread_stack() {
    thread_local MEVT_thread_stack stack = {nullptr, 0};
    thread_local bool known = false;
    if (!known) {
        known = true;
        if (main_thread_stack(stack)) return stack;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
                stack.low = static_cast<const char*>(addr);
                stack.size = size;
            }
            pthread_attr_destroy(&attr);
        }
    }
    return stack;
}

__thread uintptr_t MEVV_stack_floor_value = 0;
__thread bool MEVV_stack_floor_known = false;

uintptr_t MEV_find_stack_floor() {
    MEVV_stack_floor_value = MEV_stack_floor(kStackReserve, 4);
    MEVV_stack_floor_known = true;
    return MEVV_stack_floor_value;
}

void MEV_stack_exhausted() { MEV_set_error(kErrRecursive, "See ?MAXLEVEL"); }
