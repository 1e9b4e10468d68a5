// The arithmetic library seam: start and end of the library, its stack and
// the kernel's mark, the translation of library errors into kernel errors
// (with stack doubling), the event poll, calls that may run long (in a
// child process), and the conversion between 32-bit word images and
// library objects.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "arith/mca_body.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_seam_internal.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"

// The library's header comes last (see mca_pari_lib.h).
#include "arith/mca_pari_lib.h"
#include "base/mbs_errcodes.h"

static_assert(sizeof(long) == 8 && sizeof(unsigned long) == 8, "64-bit library words");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "images are converted for little-endian hosts");

MCAT_sp MCAV_avglob = 0;
int32_t ZELV_peek_event_counter = MCA_POLL_STEPS;
void (*MCAV_poll_hook)() = nullptr;
bool (*MCAV_abort_wanted)() = nullptr;

namespace {

// Configured by MCA_init; started on first use (most sessions' start-up
// needs no library at all, and its start was a sixth of the kernel's).
bool mca_configured = false;
bool mca_running = false;
unsigned long mca_generation = 0;
size_t mca_start_bytes = 0, mca_most_bytes = 0;

// Largest size the stack may grow to by itself (bytes, as asked for).
size_t mca_stack_max = 0;

// The prime table starts small (the library's least table, primes below
// 2^16) and grows to the configured limit when a caller relies on it.
constexpr ulong MCA_START_PRIMES = 65537;
ulong mca_prime_limit = 0;
bool mca_primes_full = false;

// Exponent of the marker reals that stand for the special floats; no image
// exponent comes near it.
constexpr long MCA_SPECIAL_EXPO = 1L << 50;

// Set by the CPU-time timer; the next counted step polls. The handler
// does nothing else.
volatile sig_atomic_t mca_poll_due = 0;
long mca_timer_usec = 0;
struct sigaction mca_old_vtalrm;
bool mca_timer_installed = false;

void mca_on_timer(int) { mca_poll_due = 1; }

// Whether calls that may run long run in a child process.
bool mca_detach_calls = false;

// Children that have answered (or were killed) but may still be ending:
// reaped without waiting at the next poll or long call. A child's end
// takes milliseconds (its copy of the address space is torn down) and the
// kernel has no need to wait for it.
constexpr int MCA_PENDING_MAX = 16;
struct PendingChild {
    pid_t pid;
    bool counted;  // its CPU time came with its answer
};
PendingChild mca_pending[MCA_PENDING_MAX];
int mca_pending_count = 0;

long mca_user_ms(const struct rusage& usage) {
    return long(usage.ru_utime.tv_sec) * 1000 + long(usage.ru_utime.tv_usec) / 1000;
}

// Reaps what has ended of the pending children (all of them, waiting, when
// wait); the CPU time of one that did not answer counts as the kernel's. A
// child reaped by someone else is forgotten.
void mca_reap_pending(bool wait) {
    int kept = 0;
    for (int i = 0; i < mca_pending_count; ++i) {
        int status = 0;
        struct rusage usage {};
        pid_t r;
        do {
            r = wait4(mca_pending[i].pid, &status, wait ? 0 : WNOHANG, &usage);
        } while (r < 0 && errno == EINTR);
        if (r == 0) mca_pending[kept++] = mca_pending[i];
        else if (r > 0 && !mca_pending[i].counted) MUT_clock_add_child(mca_user_ms(usage));
    }
    mca_pending_count = kept;
}

// Leaves the child to end by itself; reaped later.
void mca_leave_child(pid_t pid, bool counted) {
    if (mca_pending_count == MCA_PENDING_MAX) mca_reap_pending(false);
    // Still full: the oldest is waited for (not reached in practice: a
    // child that has answered or was killed ends within milliseconds).
    if (mca_pending_count == MCA_PENDING_MAX) {
        const PendingChild oldest = mca_pending[0];
        std::memmove(mca_pending, mca_pending + 1, sizeof(PendingChild) * (MCA_PENDING_MAX - 1));
        --mca_pending_count;
        int status = 0;
        struct rusage usage {};
        while (wait4(oldest.pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        if (!oldest.counted) MUT_clock_add_child(mca_user_ms(usage));
    }
    mca_pending[mca_pending_count++] = PendingChild{pid, counted};
}

void mca_silent_putch(char) {}
void mca_silent_puts(const char*) {}
void mca_silent_flush() {}
PariOUT mca_silent_out = {mca_silent_putch, mca_silent_puts, mca_silent_flush};
PariOUT* mca_old_out = nullptr;
PariOUT* mca_old_err = nullptr;

void mca_poll_default() { ZELV_services.peek_events(); }

// An error of the library while it starts (memory for its tables): no
// catch frame of the library exists yet, and the library has no way on of
// its own. The start fails as a whole, as a stack that cannot be had does.
void mca_start_failed(long) {
    pariOut = mca_old_out;
    pariErr = mca_old_err;
    MEV_set_error(MCA_ERR_FATAL_MEMORY, "");
}

constexpr size_t MCA_PAGE = 4096;

// The top pages of the stack, written at once (the first writes there).
void mca_populate_top(size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t top = uintptr_t(pari_mainstack->top) & ~uintptr_t(MCA_PAGE - 1);
    bytes = (bytes + MCA_PAGE - 1) & ~(MCA_PAGE - 1);
    if (top - uintptr_t(pari_mainstack->bot) < bytes) return;
    // Not known to older systems: the pages then come one fault at a time.
    (void)madvise(reinterpret_cast<void*>(top - bytes), bytes, MADV_POPULATE_WRITE);
#else
    (void)bytes;
#endif
}

// Whether a block of n bytes could be had for the stack right now.
bool mca_probe_memory(size_t n) {
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, n);
    return true;
}

// Bytes the process may still map below its limits on address space and
// on data (SIZE_MAX when neither is set).
size_t mca_address_room() {
    size_t room = SIZE_MAX;
    unsigned long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text, &lib,
                        &data) != 6)
            size = data = 0;
        std::fclose(f);
    }
    const size_t page = size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    const struct {
        int resource;
        size_t used;
    } limits[] = {{RLIMIT_AS, size_t(size) * page}, {RLIMIT_DATA, size_t(data) * page}};
    for (const auto& l : limits) {
        struct rlimit r {};
        if (getrlimit(l.resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) continue;
        room = std::min(room, size_t(r.rlim_cur) > l.used ? size_t(r.rlim_cur) - l.used : 0);
    }
    return room;
}

size_t mca_physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return size_t(1) << 32;
    return size_t(pages) * size_t(page);
}

// A stack that starts at start bytes and grows by itself up to most bytes
// (address space reserved, memory taken as it is used). Replaces the stack.
bool mca_set_stack(size_t start, size_t most) {
    volatile bool ok = true;
    pari_CATCH(CATCH_ALL) { ok = false; }
    pari_TRY { paristack_setsize(start, most > start ? most : 0); }
    pari_ENDCATCH;
    ++mca_generation;
    MCAV_avglob = avma;
    // The library takes less than asked when the reservation fails.
    if (ok)
        mca_stack_max = std::min(
            most, size_t(pari_mainstack->vsize ? pari_mainstack->vsize : pari_mainstack->rsize));
    // The library's worker threads (a long primality proof runs in them)
    // start with the stack's start size: let theirs grow to the same most.
    if (ok && GP_DATA) GP_DATA->threadsizemax = most;
    return ok;
}

// The stack's maximum doubled (its contents are lost). False when no memory.
bool mca_double_stack() {
    const size_t now = mca_stack_max;
    const size_t want = 2 * now;
    if (want < now || want > mca_physical_memory() || !mca_probe_memory(want)) return false;
    return mca_set_stack(std::min(pari_mainstack->rsize, want), want);
}

bool mca_name_has(GEN name, const char* part) {
    return name && typ(name) == t_STR && std::strstr(GSTR(name), part) != nullptr;
}

// The legacy number of a library error.
int32_t mca_map_error(GEN e) {
    switch (err_get_num(e)) {
    case e_STACK:
        return MCA_ERR_STACK;
    case e_MEM:
        return MCA_ERR_NO_MEMORY;
    case e_OVERFLOW: {
        GEN f = err_get_compo(e, 1);
        if (mca_name_has(f, "double")) return MCA_ERR_TO_DOUBLE;
        if (mca_name_has(f, "expo")) return MCA_ERR_EXPONENT;
        return MCA_ERR_OVERFLOW;
    }
    case e_INV: {
        GEN f = err_get_compo(e, 1);
        GEN x = err_get_compo(e, 2);
        if (x && typ(x) == t_INTMOD) return MCA_ERR_INVERSE;
        if (mca_name_has(f, "rem") || mca_name_has(f, "mod") || mca_name_has(f, "divent") ||
            mca_name_has(f, "dvmd"))
            return MCA_ERR_DIVZERO_MOD;
        return MCA_ERR_DIVZERO;
    }
    case e_PREC:
        return MCA_ERR_PRECISION;
    case e_TYPE2:
        return mca_name_has(err_get_compo(e, 1), "comparison") ? MCA_ERR_COMPLEX_CMP
                                                               : MCA_ERR_LIBRARY;
    case e_DOMAIN:
        return MCA_ERR_SINGULARITY;
    case e_MAXPRIME:
        return MCA_ERR_PRIMES;
    default:
        return MCA_ERR_LIBRARY;
    }
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------
inline uint32_t code_word(int type, size_t len) {
    return (uint32_t(type) << 24) | (1u << 16) | uint32_t(len);
}

// Library integer from a magnitude of n words, most significant first.
GEN mca_int_from_words(const uint32_t* mag, size_t n, int sign) {
    while (n > 0 && mag[0] == 0) {
        ++mag;
        --n;
    }
    if (n == 0 || sign == 0) {
        GEN z = cgeti(2);
        z[1] = evalsigne(0) | evallgefint(2);
        return z;
    }
    const size_t limbs = (n + 1) / 2;
    GEN z = cgeti(long(limbs) + 2);
    z[1] = evalsigne(sign) | evallgefint(long(limbs) + 2);
    // Limbs are least significant first: the image's words reversed.
    uint32_t* dst = reinterpret_cast<uint32_t*>(z + 2);
    MCA_reverse_words(dst, mag, n);
    if (n & 1) dst[n] = 0;
    return z;
}

GEN mca_special_real(int sign) {
    GEN z = cgetr(3);
    z[1] = evalsigne(sign) | evalexpo(MCA_SPECIAL_EXPO);
    z[2] = long(HIGHBIT);
    return z;
}

GEN mca_real_from_image(const uint32_t* img) {
    const size_t len = img[0] & 0xffffu;
    const uint8_t sb = uint8_t(img[1] >> 24);
    long e = long(img[1] & 0xffffffu) - MCA_IMAGE_EXPO_BIAS;
    if (sb == MCA_SIGN_INF) return mca_special_real(1);
    if (sb == MCA_SIGN_NINF) return mca_special_real(-1);
    if (sb == MCA_SIGN_NAN) return mca_special_real(0);
    size_t m = len > 2 ? len - 2 : 0;
    const uint32_t* mant = img + 2;
    if (sb == 0 || m == 0) return real_0_bit(e);
    // Skip leading zero words of an unnormalised image.
    size_t lead = 0;
    while (lead < m && mant[lead] == 0) ++lead;
    if (lead == m) return real_0_bit(e);
    const size_t limbs = (m + 1) / 2;
    GEN z = cgetr(long(limbs) + 2);
    for (size_t i = 0; i < limbs; ++i) {
        const size_t a = lead + 2 * i, b = a + 1;
        const uint64_t hi = a < m ? mant[a] : 0;
        const uint64_t lo = b < m ? mant[b] : 0;
        z[2 + i] = long((hi << 32) | lo);
    }
    e -= long(32 * lead);
    const int sh = __builtin_clzl(ulong(z[2]));
    if (sh) {
        for (size_t i = 0; i < limbs; ++i) {
            ulong w = ulong(z[2 + i]) << sh;
            if (i + 1 < limbs) w |= ulong(z[3 + i]) >> (64 - sh);
            z[2 + i] = long(w);
        }
        e -= sh;
    }
    z[1] = evalsigne(int8_t(sb) < 0 ? -1 : 1) | evalexpo(e);
    return z;
}

// Library object of the image object at o; offsets count from base.
GEN mca_gen_from_image(const uint32_t* base, const uint32_t* o) {
    switch (o[0] >> 24) {
    case MCA_T_INT: {
        const size_t lgef = o[1] & 0xffffu;
        return mca_int_from_words(o + 2, lgef > 2 ? lgef - 2 : 0, int8_t(o[1] >> 24));
    }
    case MCA_T_REAL:
        return mca_real_from_image(o);
    case MCA_T_FRAC:
    case MCA_T_COMPLEX: {
        GEN z = cgetg(3, (o[0] >> 24) == MCA_T_FRAC ? t_FRAC : t_COMPLEX);
        gel(z, 1) = mca_gen_from_image(base, base + o[1]);
        gel(z, 2) = mca_gen_from_image(base, base + o[2]);
        return z;
    }
    default:
        // Not reached: images are checked before they are converted.
        return gen_0;
    }
}

// Mantissa words (32-bit) that a library real keeps in its image: all of
// them, except that a real the library widened from an odd working
// precision is rounded back to it.
size_t mca_real_mantissa_words(GEN x) {
    const size_t m = 2 * size_t(lg(x) - 2);
    if (prec >= 3 && long(m) == long(prec) - 1) return m - 1;
    return m;
}

size_t mca_image_words(GEN x) {
    switch (typ(x)) {
    case t_INT: {
        const long n = lgefint(x) - 2;
        if (n <= 0) return 2;
        const ulong top = ulong(x[lgefint(x) - 1]);
        const size_t w = size_t(2 * n) - ((top >> 32) == 0 ? 1 : 0) + 2;
        if (w > size_t(MCA_MAX_WORDS)) MCA_raise_library_error(MCA_ERR_OVERFLOW);
        return w;
    }
    case t_REAL: {
        if (MCA_gen_is_special(x)) return size_t(prec >= 3 ? prec : 3);
        if (signe(x) == 0) return 3;
        const size_t w = mca_real_mantissa_words(x) + 2;
        if (w > size_t(MCA_MAX_WORDS)) MCA_raise_library_error(MCA_ERR_OVERFLOW);
        return w;
    }
    case t_FRAC:
    case t_COMPLEX:
        return 3 + mca_image_words(gel(x, 1)) + mca_image_words(gel(x, 2));
    default:
        MEV_set_error(kErrIllegalArg, "number");
    }
}

uint32_t mca_sign_byte(int s) { return s > 0 ? 1u : (s < 0 ? 0xffu : 0u); }

uint32_t mca_clamped_expo_word(long e) {
    if (e < MCA_IMAGE_EXPO_MIN) e = MCA_IMAGE_EXPO_MIN;
    if (e > MCA_IMAGE_EXPO_MAX) e = MCA_IMAGE_EXPO_MAX;
    return uint32_t(e + MCA_IMAGE_EXPO_BIAS);
}

// Writes the image of x at base + at; returns the words written.
size_t mca_write_image(GEN x, uint32_t* base, size_t at) {
    uint32_t* out = base + at;
    switch (typ(x)) {
    case t_INT: {
        const size_t w = mca_image_words(x);
        const size_t n = w - 2;
        out[0] = code_word(MCA_T_INT, w);
        out[1] = (mca_sign_byte(signe(x)) << 24) | uint32_t(w);
        MCA_reverse_words(out + 2, reinterpret_cast<const uint32_t*>(x + 2), n);
        return w;
    }
    case t_REAL: {
        const size_t w = mca_image_words(x);
        if (MCA_gen_is_special(x)) {
            const int s = signe(x);
            const uint32_t sb = s > 0 ? MCA_SIGN_INF : (s < 0 ? MCA_SIGN_NINF : MCA_SIGN_NAN);
            out[0] = code_word(MCA_T_REAL, w);
            out[1] = (sb << 24) | uint32_t(MCA_IMAGE_EXPO_BIAS);
            out[2] = 0x80000000u;
            for (size_t i = 3; i < w; ++i) out[i] = 0;
            return w;
        }
        if (signe(x) == 0) {
            out[0] = code_word(MCA_T_REAL, 3);
            out[1] = mca_clamped_expo_word(expo(x));
            out[2] = 0;
            return 3;
        }
        const size_t m = w - 2;
        const size_t all = 2 * size_t(lg(x) - 2);
        uint32_t* mant = out + 2;
        for (size_t i = 0; i < m; ++i) {
            const ulong limb = ulong(x[2 + i / 2]);
            mant[i] = uint32_t((i & 1) ? limb : limb >> 32);
        }
        long e = expo(x);
        if (m < all) {
            const ulong limb = ulong(x[2 + m / 2]);
            const uint32_t dropped = uint32_t((m & 1) ? limb : limb >> 32);
            if (dropped & 0x80000000u) {
                size_t i = m;
                while (i > 0 && ++mant[i - 1] == 0) --i;
                if (i == 0) {
                    mant[0] = 0x80000000u;
                    ++e;
                }
            }
        }
        if (e < MCA_IMAGE_EXPO_MIN || e > MCA_IMAGE_EXPO_MAX)
            MCA_raise_library_error(MCA_ERR_EXPONENT);
        out[0] = code_word(MCA_T_REAL, w);
        out[1] = (mca_sign_byte(signe(x)) << 24) | uint32_t(e + MCA_IMAGE_EXPO_BIAS);
        return w;
    }
    case t_FRAC:
    case t_COMPLEX: {
        out[0] = code_word(typ(x) == t_FRAC ? MCA_T_FRAC : MCA_T_COMPLEX, 3);
        const size_t a = mca_write_image(gel(x, 1), base, at + 3);
        const size_t b = mca_write_image(gel(x, 2), base, at + 3 + a);
        out[1] = uint32_t(at + 3);
        out[2] = uint32_t(at + 3 + a);
        return 3 + a + b;
    }
    default:
        MEV_set_error(kErrIllegalArg, "number");
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Calling the library
// ---------------------------------------------------------------------------
MCAT_gen MCA_lib_call_quiet(MCAT_gen (*fn)(void* ctx), void* ctx) {
    MCA_start_library();
    volatile int32_t code = 0;
    GEN volatile result = nullptr;
    pari_CATCH(CATCH_ALL) { code = mca_map_error(pari_err_last()); }
    pari_TRY { result = fn(ctx); }
    pari_ENDCATCH;
    if (code) MCA_raise_library_error(code);
    return result;
}

MCAT_gen MCA_lib_call(MCAT_gen (*fn)(void* ctx), void* ctx) {
    MCA_count_step();
    return MCA_lib_call_quiet(fn, ctx);
}

// ---------------------------------------------------------------------------
// Calls that may run long
//
// The library polls nothing while it computes, and leaving its frames from
// a signal handler is what a handler must never do. So a call that may run
// long runs in a child process, a copy of the kernel: the kernel waits for
// its answer and polls its events meanwhile, and an error raised there (an
// interrupt, a time limit) ends the child. The kernel's own library state
// is left as it was, whatever happens to the child.
// ---------------------------------------------------------------------------
namespace {

// What the child writes first: the library error (0: none), its CPU time
// (it counts as the kernel's), then the bytes of the relocatable copy of
// its result.
struct DetachedAnswer {
    int32_t code;
    uint32_t cpu_ms;
    uint64_t bytes;
};

// The kernel's wait between two polls, in milliseconds.
constexpr int MCA_DETACHED_POLL_MS = 20;

bool mca_write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

[[noreturn]] void mca_run_child(MCAT_gen (*fn)(void* ctx), void* ctx, int out, pid_t parent) {
    // Ends with the kernel; Ctrl-C is the kernel's to handle, Ctrl-Z stops
    // the child with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    mca_detach_calls = false;
    signal(SIGINT, SIG_IGN);
    signal(SIGTSTP, SIG_DFL);
    // Only the pipe stays open: a connection the kernel closes ends at once.
    if (out > 3) close_range(3, unsigned(out) - 1, 0);
    close_range(unsigned(out) + 1, ~0u, 0);
    try {
        DetachedAnswer answer{0, 0, 0};
        GENbin* volatile copy = nullptr;
        volatile int32_t code = 0;
        pari_CATCH(CATCH_ALL) { code = mca_map_error(pari_err_last()); }
        pari_TRY { copy = copy_bin(fn(ctx)); }
        pari_ENDCATCH;
        answer.code = code;
        struct rusage usage {};
        if (getrusage(RUSAGE_SELF, &usage) == 0) answer.cpu_ms = uint32_t(mca_user_ms(usage));
        if (!code) answer.bytes = sizeof(GENbin) + copy->len * sizeof(long);
        const bool ok = mca_write_all(out, &answer, sizeof answer) &&
                        (code != 0 || mca_write_all(out, copy, answer.bytes));
        _exit(ok ? 0 : 1);
    } catch (...) {  // nothing may leave the child but its answer
        _exit(2);
    }
}

// The running child: killed unless it has answered, also when the
// kernel's poll raises an error, and left to end by itself.
class DetachedChild {
public:
    DetachedChild(pid_t pid, int in) : pid_(pid), in_(in) {}
    ~DetachedChild() {
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            if (!answered_) kill(pid_, SIGKILL);
            mca_leave_child(pid_, answered_);
        }
    }
    DetachedChild(const DetachedChild&) = delete;
    DetachedChild& operator=(const DetachedChild&) = delete;

    // Reads n bytes into to, polling the kernel's events while it waits.
    // False when the child ended before.
    bool read(void* to, size_t n) {
        char* p = static_cast<char*>(to);
        while (n > 0) {
            pollfd ready{in_, POLLIN, 0};
            const int r = ::poll(&ready, 1, MCA_DETACHED_POLL_MS);
            if (r > 0) {
                const ssize_t got = ::read(in_, p, n);
                if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return false;
                if (got > 0) {
                    p += got;
                    n -= size_t(got);
                }
            } else if (r < 0 && errno != EINTR) {
                return false;
            }
            if (r <= 0) poll_kernel();
        }
        return true;
    }

    // The whole answer has come (with the child's CPU time): the child
    // only ends now.
    void answered(uint32_t cpu_ms) {
        answered_ = true;
        MUT_clock_add_child(long(cpu_ms));
    }

    // Waits for the end of a child that ended without an answer. The wait
    // status, or -1.
    int reap() {
        int status = 0;
        struct rusage usage {};
        pid_t r;
        do {
            r = wait4(pid_, &status, 0, &usage);
        } while (r < 0 && errno == EINTR);
        pid_ = -1;
        if (r < 0) return -1;
        MUT_clock_add_child(mca_user_ms(usage));
        return status;
    }

private:
    static void poll_kernel() {
        ZELV_peek_event_counter = MCA_POLL_STEPS;
        mca_poll_due = 0;
        if (MCAV_poll_hook) MCAV_poll_hook();
        if (MCAV_abort_wanted && MCAV_abort_wanted()) ZELV_services.interrupt();
    }

    pid_t pid_;
    int in_;
    bool answered_ = false;
};

// The error of a child that ended without an answer: killed from outside
// (the system's last resort when memory runs out), or failed in the
// library. It names the kernel function; the kernel goes on.
[[noreturn]] void mca_child_failed(int status, const char* name) {
    if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        MCA_raise_library_error(MCA_ERR_NO_MEMORY);
    MEV_set_error(kErrText, name ? name : "", "Computation failed in the arithmetic library");
}

}  // namespace

void MCA_set_detached_calls(bool on) { mca_detach_calls = on; }

bool MCA_long_integer(MCAT_gen x, long bits) {
    return typ(x) == t_INT && signe(x) != 0 && expi(x) + 1 >= bits;
}

bool MCA_long_special(MCAT_gen x, long p) {
    return p > MCA_LONG_SPECIAL_WORDS || (!gequal0(x) && gexpo(x) >= MCA_LONG_SPECIAL_EXPO);
}

MCAT_gen MCA_lib_call_long(MCAT_gen (*fn)(void* ctx), void* ctx, const char* name) {
    MCA_count_step();
    MCA_start_library();
    if (mca_pending_count) mca_reap_pending(false);
    int ends[2];
    if (!mca_detach_calls || pipe2(ends, O_CLOEXEC) != 0) return MCA_lib_call_quiet(fn, ctx);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return MCA_lib_call_quiet(fn, ctx);
    }
    if (pid == 0) {
        close(ends[0]);
        mca_run_child(fn, ctx, ends[1], parent);
    }
    close(ends[1]);
    DetachedChild child(pid, ends[0]);
    DetachedAnswer answer{};
    if (!child.read(&answer, sizeof answer)) mca_child_failed(child.reap(), name);
    if (answer.code) {
        child.answered(answer.cpu_ms);
        MCA_raise_library_error(answer.code);
    }
    if (answer.bytes < sizeof(GENbin) || answer.bytes > (uint64_t(1) << 30))
        mca_child_failed(-1, name);
    std::unique_ptr<GENbin, void (*)(void*)> copy(
        static_cast<GENbin*>(std::malloc(size_t(answer.bytes))), std::free);
    if (!copy) MCA_raise_library_error(MCA_ERR_NO_MEMORY);
    const bool whole = child.read(copy.get(), size_t(answer.bytes));
    // The copy's own length must be what was sent.
    if (!whole || sizeof(GENbin) + copy->len * sizeof(long) != answer.bytes)
        mca_child_failed(child.reap(), name);
    child.answered(answer.cpu_ms);
    // bin_copy releases the copy once it has made the object.
    GENbin* raw = copy.get();
    GEN result = MCA_guard_quiet([raw] { return bin_copy(raw); });
    copy.release();
    return result;
}

int MCA_detached_pending(bool wait) {
    if (mca_pending_count) mca_reap_pending(wait);
    return mca_pending_count;
}

void MCA_raise_library_error(int32_t code) {
    if (code == MCA_ERR_STACK) {
        // The stack grows by itself up to its maximum; only a computation
        // that needs more comes here. Nothing on the stack survives the
        // replacement by one with twice the maximum.
        if (!mca_double_stack()) {
            avma = MCAV_avglob;
            MEV_set_error(MCA_ERR_NO_MEMORY, "");
        }
        MEV_set_error(MCA_ERR_STACK, "", long(mca_stack_max / 1024));
    }
    MEV_set_error(code, "");
}

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------
void MCA_seam_start(long stackBytes, unsigned long primeLimit, long maxBytes) {
    // The library sieves its start table on the stack and fails hard when
    // it does not fit: a smaller size (-a 1000) is raised to what it needs.
    constexpr long least = 16 * long(MCA_PAGE);
    if (stackBytes > 0) stackBytes = std::max(stackBytes, least);
    if (maxBytes > 0) maxBytes = std::max(maxBytes, least);
    // A stack that cannot be had fails the start, not the first use.
    if (stackBytes <= 0 || !mca_probe_memory(size_t(stackBytes)))
        MEV_set_error(MCA_ERR_FATAL_MEMORY, "");
    size_t most = maxBytes > 0 ? size_t(maxBytes) : mca_physical_memory() / 4;
    most = std::min(std::max(most, size_t(stackBytes)), mca_physical_memory());
    mca_start_bytes = std::min(size_t(stackBytes), most);
    mca_most_bytes = most;
    mca_prime_limit = primeLimit;
    mca_configured = true;
    ZELV_peek_event_counter = MCA_POLL_STEPS;
    mca_poll_due = 0;
    if (!MCAV_poll_hook) MCAV_poll_hook = mca_poll_default;
}

void MCA_start_library() {
    if (mca_running || !mca_configured) return;
    // Under a limit on the process's memory the stack's reservation is
    // sized to fit: half of what may still be mapped, the rest being the
    // kernel's own. The library would otherwise try a reservation that
    // fails and halve it, with a warning each time.
    const size_t least = 16 * MCA_PAGE;
    const size_t room = mca_address_room();
    const size_t most = std::min(mca_most_bytes, std::max(room / 2, least));
    const size_t start = std::min(mca_start_bytes, most);
    const unsigned long primeLimit = mca_prime_limit;
    // Beside its stack the library makes its tables as it starts (about
    // 1.2 MB): without room for both it would fail half-way.
    constexpr size_t tables = size_t(2) << 20;
    if (room != SIZE_MAX && room < start + tables) MEV_set_error(MCA_ERR_FATAL_MEMORY, "");
    // Whatever the library would print (a reservation that still fails)
    // is not for the user.
    mca_old_out = pariOut;
    mca_old_err = pariErr;
    pariOut = &mca_silent_out;
    pariErr = &mca_silent_out;
    void (*const old_recover)(long) = cb_pari_err_recover;
    cb_pari_err_recover = mca_start_failed;
    // The library's own prime set-up would sieve its full table, most of
    // the start; the small table is all it needs, it sieves further primes
    // itself.
    pari_init_opts(start, 0, INIT_DFTm | INIT_noPRIMEm);
    // The library's start puts its own output back.
    pariOut = &mca_silent_out;
    pariErr = &mca_silent_out;
    // Under a limit the library works without its worker threads (of long
    // primality proofs): each would reserve a stack of the library's, one
    // of the system's and an allocation arena, and one that cannot be made
    // leaves the proof waiting for ever.
    if (room != SIZE_MAX) pari_mt_nbthreads = 1;
    mca_stack_max = start;
    if (most > start) mca_set_stack(start, most);
    // Sieved on the stack that stays: the first one's pages would be
    // touched only to be given back. The sieve writes the stack's top
    // pages, which every computation uses: mapped in one call rather than
    // by a page fault each.
    mca_populate_top(MCA_START_PRIMES / 2 + 2 * MCA_PAGE);
    // With the small table goes the library's sieve of primes above 2^31
    // (about 1 ms): its modular algorithms (class numbers in primality
    // proofs, determinants, resultants) start from there, and without it
    // they divide by zero.
    pari_init_primes(MCA_START_PRIMES);
    mca_prime_limit = primeLimit;
    mca_primes_full = primeLimit <= MCA_START_PRIMES;
    cb_pari_err_recover = old_recover;
    mca_running = true;
    ++mca_generation;
    MCAV_avglob = avma;
}

void MCA_seam_stop() {
    if (!mca_configured) return;
    mca_reap_pending(true);
    MCA_set_poll_timer(0);
    mca_configured = false;
    if (!mca_running) return;
    pariOut = mca_old_out;
    pariErr = mca_old_err;
    pari_close();
    mca_running = false;
    ++mca_generation;
    MCAV_avglob = 0;
}

bool MCA_is_running() { return mca_configured; }

void MCA_need_prime_table() {
    MCA_start_library();
    if (!mca_running || mca_primes_full) return;
    initprimetable(mca_prime_limit);
    mca_primes_full = true;
}

void MCA_set_lock(MCAT_sp mark) { MCAV_avglob = mark; }
MCAT_sp MCA_avma() {
    MCA_start_library();
    return avma;
}
void MCA_set_avma(MCAT_sp sp) {
    if (mca_running && sp >= pari_mainstack->bot && sp <= pari_mainstack->top) avma = sp;
}
void MCA_reset_avma() {
    if (mca_running) MCA_set_avma(MCAV_avglob);
}
long MCA_stack_size() {
    MCA_start_library();
    return mca_running ? long(mca_stack_max) : 0;
}
long MCA_stack_committed() {
    MCA_start_library();
    return mca_running ? long(pari_mainstack->top - pari_mainstack->bot) : 0;
}
void MCA_shrink_stack() {
    // After a command: children of its long calls that have ended.
    if (mca_pending_count) mca_reap_pending(false);
    if (!mca_running || pari_mainstack->size <= pari_mainstack->rsize) return;
    const MCAT_sp bot = pari_mainstack->top - pari_mainstack->rsize;
    if (avma < bot || MCAV_avglob < bot) return;
    volatile bool ok = true;
    pari_CATCH(CATCH_ALL) { ok = false; }
    pari_TRY { parivstack_reset(); }
    pari_ENDCATCH;
    (void)ok;
}
long MCA_stack_in_use() { return mca_running ? long(MCAV_avglob - avma) : 0; }
unsigned long MCA_stack_generation() { return mca_generation; }
bool MCA_gc_needed(MCAT_sp av) {
    return mca_running && avma < (av >> 1) + (pari_mainstack->bot >> 1);
}

MCAT_stack_mark::MCAT_stack_mark()
    : avma_(avma),
      avglob_(MCAV_avglob),
      generation_(mca_generation) {
    MCAV_avglob = avma;
}

MCAT_stack_mark::~MCAT_stack_mark() {
    if (generation_ != mca_generation) return;
    avma = avma_;
    MCAV_avglob = avglob_;
}

// ---------------------------------------------------------------------------
// Event poll
// ---------------------------------------------------------------------------
void MCA_count_step() {
    if (--ZELV_peek_event_counter > 0 && !mca_poll_due) return;
    ZELV_peek_event_counter = MCA_POLL_STEPS;
    mca_poll_due = 0;
    if (mca_pending_count) mca_reap_pending(false);
    if (MCAV_poll_hook) MCAV_poll_hook();
}

void MCA_set_poll_timer(long microseconds) {
    if (microseconds < 0) microseconds = 0;
    struct itimerval tv;
    std::memset(&tv, 0, sizeof tv);
    if (microseconds == 0) {
        if (!mca_timer_installed) return;
        // Disarm only: the flag-setting handler stays, so a tick that is
        // already pending cannot end the process with the default action.
        setitimer(ITIMER_VIRTUAL, &tv, nullptr);
        mca_timer_usec = 0;
        return;
    }
    if (!mca_timer_installed) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = mca_on_timer;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        if (sigaction(SIGVTALRM, &sa, &mca_old_vtalrm) != 0) return;
        mca_timer_installed = true;
    }
    mca_timer_usec = microseconds;
    tv.it_interval.tv_sec = microseconds / 1000000;
    tv.it_interval.tv_usec = microseconds % 1000000;
    tv.it_value = tv.it_interval;
    setitimer(ITIMER_VIRTUAL, &tv, nullptr);
}

// ---------------------------------------------------------------------------
// Images and library objects
// ---------------------------------------------------------------------------
MCAT_gen MCA_image_to_gen(const uint32_t* image) {
    return MCA_guard_quiet([image]() -> MCAT_gen { return mca_gen_from_image(image, image); });
}

size_t MCA_gen_image_words(MCAT_gen x) { return mca_image_words(x); }

void MCA_gen_to_image(MCAT_gen x, uint32_t* out) { mca_write_image(x, out, 0); }

int MCA_gen_type(MCAT_gen x) { return int(typ(x)); }
int MCA_gen_sign(MCAT_gen x) { return int(signe(x)); }
long MCA_gen_length(MCAT_gen x) { return lg(x); }
MCAT_gen MCA_gen_component(MCAT_gen x, long i) { return gel(x, i); }
long MCA_gen_exponent(MCAT_gen x) { return expo(x); }
long MCA_gen_real_words(MCAT_gen x) {
    if (typ(x) != t_REAL) return 0;
    if (MCA_gen_is_special(x)) return prec;
    if (signe(x) == 0) return long(lg(x) > 2 ? 2 * (lg(x) - 2) + 2 : 3);
    return long(mca_real_mantissa_words(x)) + 2;
}
void MCA_gen_set_sign(MCAT_gen x, int s) {
    if ((typ(x) == t_INT || typ(x) == t_REAL) && signe(x) != 0) setsigne(x, s < 0 ? -1 : 1);
}
bool MCA_gen_small_int(MCAT_gen x, long* v) {
    if (typ(x) != t_INT || lgefint(x) > 3) return false;
    if (signe(x) == 0) {
        *v = 0;
        return true;
    }
    const ulong m = ulong(x[2]);
    if (m > ulong(LONG_MAX)) return false;
    *v = signe(x) < 0 ? -long(m) : long(m);
    return true;
}
bool MCA_gen_is_special(MCAT_gen x) { return typ(x) == t_REAL && expo(x) == MCA_SPECIAL_EXPO; }

long MCA_lib_prec(long p) {
    if (p > MCA_MAX_WORDS) MCA_raise_library_error(MCA_ERR_OVERFLOW);
    if (p < 3) p = 3;
    return nbits2prec(32 * (p - 2));
}
