/*
 * Joins strings and reads or rewrites parts of them by position. Positions count from 1, or from
 * the end when negative; MSR_str_chr turns them into zero-based offsets and reads when t is null,
 * otherwise changes *s. Its answer lives in one shared buffer that the next call overwrites and
 * whose size MSR_str_chr_length reports. Joined strings are cells holding a four-byte length, the
 * bytes and a closing zero.
 */
#include "builtins/msr_string.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "lang/mev_error.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

constexpr int32_t kErrIllegalArg = 1005;
constexpr int32_t kErrIndex = 1017;
constexpr int32_t kErrTooLong = 1020;
constexpr int32_t kErrNoMemory = 1300;

// The answer of the last call.
std::string msrv_buffer;

MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

bool msr_is_int(MMMTheader* x, int64_t* v) {
    if (!MTR_is_cat(x, DOM_INT) || MMMcounter(x) < 1) return false;
    *v = MTRV_services.int_value(x);
    return true;
}

// A range a..b of two DOM_INT.
bool msr_is_int_range(MMMTheader* x, int64_t* a, int64_t* b) {
    if (!MTR_is_cat(x, DOM_EXPR) || MMMcounter(x) != 3) return false;
    MMMTheader* op = son(x, 0);
    if (!MTR_is_cat(op, DOM_IDENT) || std::strcmp(MTR_get_string(son(op, 0)), "_range") != 0)
        return false;
    return msr_is_int(son(x, 1), a) && msr_is_int(son(x, 2), b);
}

// Position p as a zero-based offset in a text of n characters.
int64_t msr_offset(int64_t p, int64_t n) { return p >= 0 ? p - 1 : n + p; }

// *s replaced by a new string holding text.
void msr_replace(MMMTheader** s, const std::string& text) {
    MMMTheader* fresh = MTR_new_cat_string(MTR_new_mmm_string(text.data(), text.size()));
    MMMfree(*s);
    *s = fresh;
}

const char* msr_answer(const std::string& text) {
    msrv_buffer = text;
    return msrv_buffer.c_str();
}

size_t msr_length(const MMMTheader* body) {
    const int32_t n = MTR_string_length(body);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// A new counted string of the two parts, its length checked first.
MMMTheader* msr_joined(const char* a, size_t la, const char* b, size_t lb) {
    // Tested by subtraction so that the sum cannot wrap: with la = INT32_MAX nothing remains, and
    // lb = 1 raises.
    if (la > static_cast<size_t>(INT32_MAX) || lb > static_cast<size_t>(INT32_MAX) - la)
        MEV_set_error(kErrTooLong, "_concat");
    const size_t n = la + lb;
    // Room for the length, the text and the zero: "ab" and "c" give n = 3 and 8 bytes.
    MMMTheader* c = MMMpalloc(MMM_STRING, n + 5, 0);
    if (!c) MEV_set_error(kErrNoMemory, "");
    char* mem = c->getMem();
    const int32_t len = static_cast<int32_t>(n);
    std::memcpy(mem, &len, 4);
    if (la) std::memcpy(mem + 4, a, la);
    if (lb) std::memcpy(mem + 4 + la, b, lb);
    mem[4 + n] = 0;
    MSG_sig(c);
    return c;
}

}  // namespace

MMMTheader* MSR_concat_mmmstring(MMMTheader* a, MMMTheader* b) {
    return msr_joined(MTR_get_string(a), msr_length(a), MTR_get_string(b), msr_length(b));
}

MMMTheader* MSR_concat_cstring(MMMTheader* a, const char* t, int32_t) {
    return msr_joined(MTR_get_string(a), msr_length(a), t, t ? std::strlen(t) : 0);
}

const char* MSR_str_chr(MMMTheader** s, MMMTheader* index, const char* t) {
    // This frees the last answer, so t must not point into it.
    msrv_buffer.clear();
    msrv_buffer.shrink_to_fit();
    MMMTheader* body = son(*s, 0);
    const char* text = MTR_get_string(body);
    const int64_t n = MTR_string_length(body);

    int64_t p = 0, a = 0, b = 0;
    if (msr_is_int(index, &p)) {
        // With n = 5, position 1 gives 0 and -1 gives 4; positions 0 and -6 both give -1 and are
        // refused.
        const int64_t k = msr_offset(p, n);
        if (k < 0) return nullptr;
        if (!t) {
            if (k >= n) return nullptr;
            return msr_answer(std::string(1, text[k]));
        }
        if (!*t) MEV_set_error(kErrIllegalArg, "_assign");
        if (k < n) {
            // Both cells are made changeable before the write, the outer one first because that
            // may replace *s; the signatures are renewed from the inside out.
            MMMchange(s);
            MMMTheader** slot = MMMgetPtrAdr(*s, 0);
            MMMchange(slot);
            MTR_get_string(*slot)[k] = t[0];
            MSG_sig(*slot);
            MSG_sig(*s);
        } else {
            // Writing past the end pads with blanks: n = 3 and position 6 give k = 5, so two
            // blanks and then the character.
            std::string grown(text, static_cast<size_t>(n));
            grown.append(static_cast<size_t>(k - n), ' ');
            grown.push_back(t[0]);
            msr_replace(s, grown);
        }
        return msr_answer(std::string(1, t[0]));
    }

    if (!msr_is_int_range(index, &a, &b)) return nullptr;
    int64_t ka = msr_offset(a, n);
    int64_t kb = msr_offset(b, n);
    if (!t) {
        if (ka < 0 || kb < 0) return nullptr;
        // Tested before the upper limit, so 9..8 on five characters is an empty text, not an
        // error.
        if (kb < ka) return msr_answer(std::string());
        if (kb >= n) MEV_set_error(kErrIndex, "DOM_STRING");
        return msr_answer(std::string(text + ka, static_cast<size_t>(kb - ka + 1)));
    }
    if (ka < 0) return nullptr;
    // An end that falls before the text counts as the start position, so at most one character is
    // replaced.
    if (kb < 0) kb = ka;
    std::string changed(text, static_cast<size_t>(ka < n ? ka : n));
    if (ka > n) changed.append(static_cast<size_t>(ka - n), ' ');
    changed.append(t);
    // A reversed range removes nothing and inserts at ka: 3..2 set to "XY" turns "hello" into
    // "heXYllo", while 2..3 set to "X" gives "hXlo".
    const int64_t rest = kb < ka ? ka : kb + 1;
    if (rest < n) changed.append(text + rest, static_cast<size_t>(n - rest));
    msr_replace(s, changed);
    return msr_answer(std::string(t));
}

// Needed for an answer with zero bytes in it, where strlen would stop early.
size_t MSR_str_chr_length() { return msrv_buffer.size(); }
