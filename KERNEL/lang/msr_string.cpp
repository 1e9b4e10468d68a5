/*
 * Implements string handling for the kernel: joining, indexed reading and writing, searching,
 * wildcard comparison, and the built-ins for regular expressions, substrings, whitespace and
 * cutting text into pieces. Each built-in runs through msr_builtin, which evaluates the call and
 * passes the treated arguments to a lambda; son 0 is not an argument, so arguments count from 1.
 * Positions are 1-based at the language level and become 0-based byte offsets inside. Indexed
 * access leaves its answer in one shared buffer, which the next such call overwrites. Cells under
 * construction sit in MNST_ref or msr_items, so that an early exit releases them.
 */
#include "lang/msr_string.h"

// Must be defined before pcre2.h is included, as it makes the generic pcre2_ names stand for the
// 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "store/mam_assoc.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Own-kind columns of the prologue.
constexpr int32_t kColStrmatch = 41;
// Shared by substring, collapsews and tbl2text.
constexpr int32_t kColString = 40;
constexpr int32_t kColText2list = 53;
constexpr int32_t kColText2tbl = 55;

// The answer of the last call.
std::string msrv_buffer;

// Leaves *v untouched on failure. A CAT_BIG_INT fails the category test, so callers that accept
// one must test for it themselves.
bool msr_is_int(MMMTheader* x, int64_t* v) {
    if (!MTR_is_cat(x, DOM_INT) || MMMcounter(x) < 1) return false;
    *v = ZELV_services.int_value(x);
    return true;
}

// A range a..b of two DOM_INT.
bool msr_is_int_range(MMMTheader* x, int64_t* a, int64_t* b) {
    // Three sons are needed: the operator _range and the two bounds. If only the second bound is
    // no DOM_INT, *a has already been written when false is returned.
    if (!MTR_is_cat(x, DOM_EXPR) || MMMcounter(x) != 3) return false;
    MMMTheader* op = MTR_son(x, 0);
    if (!MTR_is_cat(op, DOM_IDENT) || std::strcmp(MTR_get_string(MTR_son(op, 0)), "_range") != 0)
        return false;
    return msr_is_int(MTR_son(x, 1), a) && msr_is_int(MTR_son(x, 2), b);
}

// Position p as a zero-based offset in a text of n characters.
int64_t msr_offset(int64_t p, int64_t n) { return p >= 0 ? p - 1 : n + p; }

// *s replaced by a new string holding text.
void msr_replace(MMMTheader** s, const std::string& text) {
    // The new string is complete before the old one is released, so *s refers to a valid cell
    // throughout.
    MMMTheader* fresh = MTR_new_cat_string(MTR_new_mmm_string(text.data(), text.size()));
    MMMfree(*s);
    *s = fresh;
}

// The pointer stays valid only until the buffer changes again. Since text may contain NUL bytes,
// its true length comes from MSR_str_chr_length.
const char* msr_answer(const std::string& text) {
    msrv_buffer = text;
    return msrv_buffer.c_str();
}

// A negative length counts as 0, because the cast to size_t would otherwise turn it into a huge
// number.
size_t msr_length(const MMMTheader* body) {
    const int32_t n = MTR_string_length(body);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// A new counted string of the two parts, its length checked first.
MMMTheader* msr_joined(const char* a, size_t la, const char* b, size_t lb) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_concat);
    // la is tested first, so the subtraction in the second test cannot wrap around.
    if (la > static_cast<size_t>(INT32_MAX) || lb > static_cast<size_t>(INT32_MAX) - la)
        MEV_set_error(kErrTooLong, fn);
    const size_t n = la + lb;
    // The 5 extra bytes are the 4-byte length in front and the closing NUL. Joining "ab" and "c"
    // takes 8 bytes: length 3 in bytes 0 to 3, text in 4 to 6, NUL in 7.
    MMMTheader* c = MMMpalloc(MMM_STRING, n + 5, 0);
    if (!c) MEV_set_error(kErrNoMemory, "");
    char* mem = c->getMem();
    const int32_t len = static_cast<int32_t>(n);
    std::memcpy(mem, &len, 4);
    // Empty parts are skipped, so a null pointer with length 0 never reaches memcpy.
    if (la) std::memcpy(mem + 4, a, la);
    if (lb) std::memcpy(mem + 4 + la, b, lb);
    mem[4 + n] = 0;
    // Computed last, when length, text and closing NUL are all in place.
    MSG_sig(c);
    return c;
}

}  // namespace

MMMTheader* MSR_concat_mmmstring(MMMTheader* a, MMMTheader* b) {
    return msr_joined(MTR_get_string(a), msr_length(a), MTR_get_string(b), msr_length(b));
}

// A null t counts as empty, and t ends at its first NUL. The last parameter is ignored.
MMMTheader* MSR_concat_cstring(MMMTheader* a, const char* t, int32_t) {
    return msr_joined(MTR_get_string(a), msr_length(a), t, t ? std::strlen(t) : 0);
}

// Reads when t is null and writes otherwise. A null result means that the index is neither an
// integer nor an integer range, or lies outside what that access accepts; other failures raise
// errors. The returned text is the part read or the part written, not the whole string.
const char* MSR_str_chr(MMMTheader** s, MMMTheader* index, const char* t, size_t tn) try {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MES_eval_assign);
    // Emptied before anything can fail, so MSR_str_chr_length gives 0 after a null result.
    // Shrinking also lets go of the memory of a long earlier answer.
    msrv_buffer.clear();
    msrv_buffer.shrink_to_fit();
    MMMTheader* body = MTR_son(*s, 0);
    const char* text = MTR_get_string(body);
    const int64_t n = MTR_string_length(body);

    int64_t p = 0, a = 0, b = 0;
    if (msr_is_int(index, &p)) {
        // With n = 5, positions 1 and -5 both give offset 0, and 5 and -1 both give 4. Position 0
        // gives -1 and is refused below, as is -6.
        const int64_t k = msr_offset(p, n);
        if (k < 0) return nullptr;
        if (!t) {
            if (k >= n) return nullptr;
            return msr_answer(std::string(1, text[k]));
        }
        // A single position takes one character: t[0] is stored and the rest of t is ignored, so
        // an empty t has nothing to offer.
        if (tn == 0) MEV_set_error(kErrIllegalArg, fn);
        if (k < n) {
            // The outer cell is separated first and then the body in its slot, so other holders
            // keep their text. From here the body is reached through the slot, since the earlier
            // pointer text may belong to the shared cell.
            MMMchange(s);
            MMMTheader** slot = MMMgetPtrAdr(*s, 0);
            MMMchange(slot);
            MTR_get_string(*slot)[k] = t[0];
            // The inner signature is renewed before that of the cell containing it.
            MSG_sig(*slot);
            MSG_sig(*s);
        } else {
            // The new length would be k + 1, which must still fit the 32-bit length field.
            if (k >= INT32_MAX) MEV_set_error(kErrTooLong, fn);
            std::string grown(text, static_cast<size_t>(n));
            // Writing "x" to position 5 of "ab" has n = 2 and k = 4: two blanks are added, then
            // the x, which gives length 5.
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
        // Tested before the upper bound, so a reversed range such as 9..8 gives the empty text
        // even when the string has only three characters.
        if (kb < ka) return msr_answer(std::string());
        // As ka <= kb here, this one test keeps both ends inside the text. For "abcd" and 2..3, ka
        // = 1 and kb = 2 give the two characters "bc".
        if (kb >= n) MEV_set_error(kErrBadIndex, "DOM_STRING");
        return msr_answer(std::string(text + ka, static_cast<size_t>(kb - ka + 1)));
    }
    if (ka < 0) return nullptr;
    // An end in front of the text falls back to the start, so just the character at ka is
    // replaced. An end that is merely smaller than ka but not negative removes nothing, and t is
    // inserted at ka.
    if (kb < 0) kb = ka;
    // Refuse a text past the length limit before building it.
    const int64_t rest = kb < ka ? ka : kb + 1;
    // The sum is the new length: start, inserted text, kept tail. Writing "XYZ" to 2..3 of "abcde"
    // has ka = 1 and rest = 3, so 1 + 3 + 2 = 6 for "aXYZde". A start past the end is covered too,
    // since the padding counts in ka.
    if (ka + static_cast<int64_t>(tn) + (rest < n ? n - rest : 0) > INT32_MAX)
        MEV_set_error(kErrTooLong, fn);
    std::string changed(text, static_cast<size_t>(ka < n ? ka : n));
    if (ka > n) changed.append(static_cast<size_t>(ka - n), ' ');
    changed.append(t, tn);
    if (rest < n) changed.append(text + rest, static_cast<size_t>(n - rest));
    msr_replace(s, changed);
    return msr_answer(std::string(t, tn));
} catch (const std::bad_alloc&) {
    MEV_set_error(kErrNoMemory, "");
}

// A null t is passed on as null and so still means reading; an empty t is a write.
const char* MSR_str_chr(MMMTheader** s, MMMTheader* index, const char* t) {
    return MSR_str_chr(s, index, t, t ? std::strlen(t) : 0);
}

// Needed for answers with NUL bytes, where strlen on the returned pointer would stop early.
size_t MSR_str_chr_length() { return msrv_buffer.size(); }

// ---------------------------------------------------------------------------
// Small services
// ---------------------------------------------------------------------------
namespace {

MMMTheader* msr_new_string(const char* text, size_t n) {
    return MTR_new_cat_string(MTR_new_mmm_string(text, n));
}

bool msr_is_string(MMMTheader* x) {
    return MTR_is_cat(x, DOM_STRING) && MMMcounter(x) > 0 && MTR_son(x, 0);
}

// The bytes of a DOM_STRING.
std::pair<const char*, size_t> msr_text(MMMTheader* x) {
    // The pointer is borrowed from the string body and is valid only while x keeps that body.
    MMMTheader* body = MTR_son(x, 0);
    return {MTR_get_string(body), msr_length(body)};
}

// A string built-in: body's answer on the arguments after the prologue
// (evaluated, flattened, every argument offered to its domain), or the
// prologue's own answer when it settles the call. Running out of memory
// raises the kernel's error.
template <class Body>
MMMTheader* msr_builtin(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                        int32_t column, Body body) try {
    MMMTheader* treated = nullptr;
    // When the prologue settles the call, treated already holds the answer and goes straight to
    // the caller. Otherwise it holds the argument cell, which args owns until the body has
    // returned.
    if (MEV_header_func(call, 0, context, flags, exec, MEV_FLATTEN_NORMAL, MEV_CTX_ARG, &treated,
                        column, 0, 1, -1, 0) == MEV_HEADER_DONE)
        return treated;
    MNST_ref args(treated);
    return body(args.get());
} catch (const std::bad_alloc&) {
    MEV_set_error(kErrNoMemory, "");
}

// A call with two arguments has three sons. The guard keeps a cell without sons from wrapping
// around to a huge count.
size_t msr_nargs(MMMTheader* args) { return MMMcounter(args) > 0 ? MMMcounter(args) - 1 : 0; }

// The value is narrowed to 32 bits, so callers must pass numbers in that range; here they are text
// offsets, piece numbers and table keys.
MMMTheader* msr_int(int64_t v) { return ZELV_services.new_int(static_cast<int32_t>(v)); }

// A new list of the given cells (references taken over).
MMMTheader* msr_list(std::vector<MMMTheader*>& items) {
    MMMTheader* list = MTR_new_cat_stat_list(items.size());
    for (size_t i = 0; i < items.size(); ++i) *MMMgetPtrAdr(list, i) = items[i];
    // The list owns the cells now. Without clearing, the destructor of msr_items would release
    // them a second time.
    items.clear();
    MSG_sig(list);
    return list;
}

// Cells gathered for a list, released unless handed on.
struct msr_items {
    std::vector<MMMTheader*> v;
    // Frees what is still in v when a function is left before msr_list has taken the cells; after
    // the handover v is empty.
    ~msr_items() {
        for (MMMTheader* x : v) MMMfree(x);
    }
};

bool msr_is_ident(MMMTheader* x, const char* name) {
    return MTR_is_cat(x, DOM_IDENT) && MMMcounter(x) > 0 && MTR_son(x, 0) &&
           std::strcmp(MTR_get_string(MTR_son(x, 0)), name) == 0;
}

}  // namespace

// Works on two DOM_STRING cells, joins their bodies and wraps the new body. Neither argument is
// changed or released.
MMMTheader* MSR_concat_catstring(MMMTheader* x, MMMTheader* y) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_concat);
    if (!msr_is_string(x) || !msr_is_string(y)) MEV_set_error(kErrIllegalArg, fn);
    return MTR_new_cat_string(MSR_concat_mmmstring(MTR_son(x, 0), MTR_son(y, 0)));
}

MMMTheader* MSR_nchar2string(size_t n, const char* text) { return msr_new_string(text, n); }

// k counts from 0. Null is returned for a wrong cell, an index past the end or an element that is
// no string, and *length is then left as it was. The text is borrowed from the list.
const char* MSR_get_next_string_from_list(MMMTheader* list, size_t k, int32_t* length) {
    if (!MTR_is_cat(list, DOM_LIST) || k >= MMMcounter(list)) return nullptr;
    MMMTheader* x = MTR_son(list, k);
    if (!msr_is_string(x)) return nullptr;
    MMMTheader* body = MTR_son(x, 0);
    if (length) *length = static_cast<int32_t>(msr_length(body));
    return MTR_get_string(body);
}

// *pos receives the 0-based offset of the first occurrence and is unchanged on a miss. An empty
// needle is found at offset 0. NUL bytes are compared like others, as both lengths are explicit.
int MSR_search_string(const char* text, int32_t n, const char* needle, int32_t m, int32_t* pos) {
    if (m < 0 || n < 0 || m > n) return 0;
    const std::string_view hay(text, static_cast<size_t>(n));
    const size_t at = hay.find(std::string_view(needle, static_cast<size_t>(m)));
    if (at == std::string_view::npos) return 0;
    if (pos) *pos = static_cast<int32_t>(at);
    return 1;
}

// ---------------------------------------------------------------------------
// Wildcard comparison
// ---------------------------------------------------------------------------
namespace {

// 2 for backslash-star, 1 for backslash-question at i, else 0.
int msr_wildcard(const char* s, int32_t n, int32_t i) {
    // A lone backslash at the very end has no partner and counts as an ordinary character.
    if (i + 1 >= n || s[i] != '\\') return 0;
    if (s[i + 1] == '*') return 2;
    if (s[i + 1] == '?') return 1;
    return 0;
}

}  // namespace

// Tells whether the text can stand for nothing, that is, whether it consists of two-character
// wildcards only. The step of 2 passes over one wildcard at a time, and length 0 gives 1.
int MSR_empty_string(const char* s, int32_t n) {
    for (int32_t i = 0; i < n; i += 2)
        if (!msr_wildcard(s, n, i)) return 0;
    return 1;
}

// Both texts may contain wildcards, and the whole of a must match the whole of b. Negative lengths
// give 0, and the last two parameters are ignored.
int MSR_strcmp(const char* a, const char* b, int32_t la, int32_t lb, int32_t, int32_t) {
    if (la < 0 || lb < 0) return 0;
    // match(i, j): a from i matches b from j. Filled from the ends, with
    // the running "some k" of each row and column for the star wildcards.
    const size_t w = static_cast<size_t>(lb) + 2;
    // One row and one column more than the end positions la and lb need: they stay 0, so the
    // lookups at i + 1 and j + 1 for the running values need no bounds test.
    const size_t h = static_cast<size_t>(la) + 2;
    // The three tables take 3 * (la + 2) * (lb + 2) bytes together, about 31 KB for two texts of
    // 100 characters.
    std::vector<uint8_t> match(w * h, 0), rowAny(w * h, 0), colAny(w * h, 0);
    auto at = [w](int32_t i, int32_t j) {
        return static_cast<size_t>(i) * w + static_cast<size_t>(j);
    };
    // Running backwards fills the entries at larger i and j first, which the current one depends
    // on.
    for (int32_t i = la; i >= 0; --i) {
        for (int32_t j = lb; j >= 0; --j) {
            bool r;
            if (i == la) {
                // With a used up, the remainder of b matches only if it is made of wildcards; the
                // next branch is the mirror case.
                r = MSR_empty_string(b + j, lb - j) != 0;
            } else if (j == lb) {
                r = MSR_empty_string(a + i, la - i) != 0;
            } else if (const int wa = msr_wildcard(a, la, i)) {
                // a's wildcard takes 0, 1, ... characters of b
                r = wa == 2 ? rowAny[at(i + 2, j)] != 0
                            : (match[at(i + 2, j)] || match[at(i + 2, j + 1)]);
            } else if (const int wb = msr_wildcard(b, lb, j)) {
                // The star of b takes any number of characters of a, so some later row must match
                // b after the wildcard; colAny holds just that. The question mark takes none or
                // one, hence two entries.
                r = wb == 2 ? colAny[at(i, j + 2)] != 0
                            : (match[at(i, j + 2)] || match[at(i + 1, j + 2)]);
            } else {
                // For a = "a\*c" and b = "abbc", the a's agree and entry (1, 1) decides. There the
                // star asks rowAny(3, 1), which is set because the c's agree at (3, 3) and both
                // texts then end.
                r = a[i] == b[j] && match[at(i + 1, j + 1)];
            }
            match[at(i, j)] = r;
            // True when a from i matches b from j or from a later position. Column j + 1 is
            // already done, so one step extends the answer; colAny does the same down the rows.
            rowAny[at(i, j)] = r || rowAny[at(i, j + 1)];
            colAny[at(i, j)] = r || colAny[at(i + 1, j)];
        }
    }
    return match[at(0, 0)];
}

// ---------------------------------------------------------------------------
// strmatch
// ---------------------------------------------------------------------------
namespace {

// Set from the arguments after the pattern. matches decides the shape of a result before index
// does, and index then adds positions to each group.
struct msr_match_opts {
    bool index = false;
    bool all = false;
    bool matches = false;
};

// Lets unique_ptr release the compiled pattern with the library's own function, also when an error
// leaves the scope early.
struct msr_code_free {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct msr_data_free {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
using msr_code = std::unique_ptr<pcre2_code, msr_code_free>;
using msr_data = std::unique_ptr<pcre2_match_data, msr_data_free>;

// A compiled pattern: capture count, name table, and whether the pattern
// asked for UTF-8 itself ("(*UTF)").
struct msr_pattern {
    msr_code code;
    // Consulted when stepping past an empty match, which must then cover a whole character.
    bool utf = false;
    // The number of capture groups without group 0, the whole match, so valid group numbers run
    // from 0 to captures inclusive.
    uint32_t captures = 0;
    uint32_t names = 0;
    // Size in bytes of one row of the name table.
    uint32_t entry = 0;
    // Points into the compiled pattern and is valid only as long as code is.
    PCRE2_SPTR table = nullptr;
};

// Raises 2100 with the library's text for err (1300 when it ran out of
// memory).
[[noreturn]] void msr_pattern_error(int err) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSR_eval_strmatch);
    if (err == PCRE2_ERROR_NOMEMORY) MEV_set_error(kErrNoMemory, "");
    PCRE2_UCHAR why[256];
    // BADDATA means that the library does not know the number. A message too long for the buffer
    // is cut but still ends in NUL, so that result needs no case of its own.
    if (pcre2_get_error_message(err, why, sizeof why) == PCRE2_ERROR_BADDATA)
        MEV_set_error(kErrPattern, fn, "unknown error");
    MEV_set_error(kErrPattern, fn, reinterpret_cast<const char*>(why));
}

void msr_compile(msr_pattern* p, const char* text, size_t n) {
    int err = 0;
    PCRE2_SIZE at = 0;
    p->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), n, 0, &err, &at, nullptr));
    if (!p->code) msr_pattern_error(err);
    pcre2_code* c = p->code.get();
    // If one of these queries fails, names is set to 0, which keeps msr_match_item from reading
    // the table.
    if (pcre2_pattern_info(c, PCRE2_INFO_CAPTURECOUNT, &p->captures) != 0 ||
        pcre2_pattern_info(c, PCRE2_INFO_NAMECOUNT, &p->names) != 0 ||
        pcre2_pattern_info(c, PCRE2_INFO_NAMEENTRYSIZE, &p->entry) != 0 ||
        pcre2_pattern_info(c, PCRE2_INFO_NAMETABLE, &p->table) != 0)
        p->names = 0;
    uint32_t options = 0;
    // ALLOPTIONS also reports options set by items at the start of the pattern, which matters
    // because none are passed to pcre2_compile.
    p->utf =
        pcre2_pattern_info(c, PCRE2_INFO_ALLOPTIONS, &options) == 0 && (options & PCRE2_UTF) != 0;
}

// One element of a ReturnMatches list: the text of group g, or [start,
// end, text] with Index.
MMMTheader* msr_group_item(const char* subject, const PCRE2_SIZE* ov, uint32_t g, bool index) {
    const PCRE2_SIZE a = ov[2 * g];
    const PCRE2_SIZE e = ov[2 * g + 1];
    // A group that took no part in the match has PCRE2_UNSET in its pair. An end before the start
    // is treated the same way, as the length would wrap around.
    const bool set = a != PCRE2_UNSET && e != PCRE2_UNSET && e >= a;
    MNST_ref text(set ? msr_new_string(subject + a, static_cast<size_t>(e - a))
                      : msr_new_string("", 0));
    if (!index) return text.release();
    msr_items it;
    // Start is 1-based and end inclusive: offsets 2 and 5 become 3 and 5, an empty group at offset
    // 2 becomes 3 and 2. The pair 0 and -1 marks an unset group, which its empty text alone could
    // not show.
    it.v.push_back(msr_int(set ? static_cast<int64_t>(a) + 1 : 0));
    it.v.push_back(msr_int(set ? static_cast<int64_t>(e) : -1));
    it.v.push_back(text.release());
    return msr_list(it.v);
}

MMMTheader* msr_match_item(const char* subject, const msr_pattern& p, const PCRE2_SIZE* ov,
                           const msr_match_opts& o) {
    if (o.matches) {
        msr_items it;
        // Group 0 comes first, so the whole match leads the list and group g stands at index g.
        for (uint32_t g = 0; g <= p.captures; ++g)
            it.v.push_back(msr_group_item(subject, ov, g, o.index));
        if (p.names > 0) {
            // entries: group number (2 bytes, high first), then the name
            // (sorted by name); of groups sharing a name, an unset one does
            // not replace the text of an earlier one
            MNST_ref table(MTA_new_table());
            const char* last = nullptr;
            for (uint32_t i = 0; i < p.names; ++i) {
                const PCRE2_SPTR entry = p.table + static_cast<size_t>(i) * p.entry;
                // Bytes 1 and 4, for example, give group 1 * 256 + 4 = 260.
                const uint32_t g = (static_cast<uint32_t>(entry[0]) << 8) | entry[1];
                // Keeps the reads from the offset vector within its captures + 1 pairs.
                if (g > p.captures) continue;
                const char* name = reinterpret_cast<const char*>(entry + 2);
                // The rows are sorted by name, so comparing with the previous row is enough to
                // find a repeated name.
                const bool again = last && std::strcmp(last, name) == 0;
                last = name;
                if (again && ov[2 * g] == PCRE2_UNSET) continue;
                MNST_ref k(msr_new_string(name, std::strlen(name)));
                // Named groups give their plain text even when Index is set.
                MNST_ref v(msr_group_item(subject, ov, g, false));
                MTA_write_table(table.addr(), k, 0, v, 0);
            }
            it.v.push_back(table.release());
        }
        // A pattern without groups yields its one item bare, not as a list of one. v is cleared
        // first, or its destructor would free the cell being returned.
        if (it.v.size() == 1) {
            MMMTheader* one = it.v[0];
            it.v.clear();
            return one;
        }
        return msr_list(it.v);
    }
    if (o.index) {
        msr_items it;
        // A match of "ll" in "hello" has offsets 2 and 4 and gives [3, 4].
        it.v.push_back(msr_int(static_cast<int64_t>(ov[0]) + 1));
        it.v.push_back(msr_int(static_cast<int64_t>(ov[1])));
        return msr_list(it.v);
    }
    return MMMcopy(ZELV_CAT_BOOL_TRUE);
}

}  // namespace

MMMTheader* MSR_eval_strmatch(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return msr_builtin(call, context, flags, exec, kColStrmatch, [](MMMTheader* args) {
        constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSR_eval_strmatch);
        const size_t n = msr_nargs(args);
        if (n < 2) MEV_set_error(kErrArgCount, fn);
        msr_match_opts o;
        // Options may come in any order and may be repeated; an unknown one is an error.
        for (size_t i = 3; i <= n; ++i) {
            MMMTheader* x = MTR_son(args, i);
            if (msr_is_ident(x, "Index")) o.index = true;
            else if (msr_is_ident(x, "All")) o.all = true;
            else if (msr_is_ident(x, "ReturnMatches")) o.matches = true;
            else MEV_set_error(kErrIllegalArg, fn);
        }
        // With All alone, each match would yield just TRUE, so the matched texts are collected
        // instead.
        if (o.all && !o.index && !o.matches) o.matches = true;
        MMMTheader* s = MTR_son(args, 1);
        MMMTheader* p = MTR_son(args, 2);
        if (!msr_is_string(s) || !msr_is_string(p)) MEV_set_error(kErrIllegalArg, fn);

        // Texts up to their first NUL; no options, so offsets are byte offsets.
        const auto st = msr_text(s);
        const auto pt = msr_text(p);
        const char* subject = st.first;
        const size_t ls = strnlen(subject, st.second);
        msr_pattern pat;
        msr_compile(&pat, pt.first, strnlen(pt.first, pt.second));
        // Sized from the pattern, so there is a pair of offsets for group 0 and for every capture
        // group.
        msr_data md(pcre2_match_data_create_from_pattern(pat.code.get(), nullptr));
        if (!md) MEV_set_error(kErrNoMemory, "");
        // The vector belongs to md and is overwritten by each match, so results must be built
        // before the next call.
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());

        // False when there is no match from offset; a failing match (a limit
        // reached) is an error, not a miss.
        auto match = [&](size_t offset) {
            // The full subject is passed together with the offset, not a shifted pointer, so
            // anchors and lookbehind still see the text before offset.
            const int rc = pcre2_match(pat.code.get(), reinterpret_cast<PCRE2_SPTR>(subject), ls,
                                       offset, 0, md.get(), nullptr);
            if (rc == PCRE2_ERROR_NOMATCH) return false;
            if (rc < 0) msr_pattern_error(rc);
            return true;
        };

        if (!o.all) {
            // A miss gives FALSE whatever the options; with All it gives an empty set instead.
            if (!match(0)) return MMMcopy(ZELV_CAT_BOOL_FALSE);
            return msr_match_item(subject, pat, ov, o);
        }
        MNST_ref set(MSE_new_set());
        size_t offset = 0;
        // offset may equal ls, because an empty match is possible at the very end. The pattern
        // "x*" on "ab" matches empty at 0, 1 and 2, and offset 3 ends the loop.
        while (offset <= ls && match(offset)) {
            MSE_insert(set.get(), msr_match_item(subject, pat, ov, o));
            // an empty match moves on by one character (in UTF-8 mode a whole
            // one: an offset within a character is an error of the library)
            size_t next = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
            // Guarantees progress even if the reported match ends at or before offset; otherwise
            // the same match would be found forever.
            if (next <= offset) next = offset + 1;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. After an empty match before
            // the bytes C3 A9, next is 1 and moves on to 2.
            if (pat.utf)
                while (next < ls && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80)
                    ++next;
            offset = next;
        }
        return set.release();
    });
}

// ---------------------------------------------------------------------------
// substring
// ---------------------------------------------------------------------------
MMMTheader* MSR_eval_substring(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return msr_builtin(call, context, flags, exec, kColString, [](MMMTheader* args) {
        constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSR_eval_substring);
        const size_t n = msr_nargs(args);
        if (n != 2 && n != 3) MEV_set_error(kErrArgCount, fn);
        // Three call forms end up as a start and a length: position alone (count stays 1),
        // position and length, or a range.
        int64_t first = 0, count = 1;
        bool ok;
        if (n == 3) {
            ok = msr_is_int(MTR_son(args, 2), &first) && msr_is_int(MTR_son(args, 3), &count);
        } else if (MTR_is_cat(MTR_son(args, 2), DOM_INT) ||
                   MTR_is_cat(MTR_son(args, 2), CAT_BIG_INT)) {
            // A position beyond a machine word is an integer too, just out of range.
            ok = msr_is_int(MTR_son(args, 2), &first);
        } else if (MTR_is_cat(MTR_son(args, 2), DOM_EXPR) && MMMcounter(MTR_son(args, 2)) == 3 &&
                   msr_is_ident(MTR_son(MTR_son(args, 2), 0), "_range")) {
            int64_t last = 0;
            ok = msr_is_int_range(MTR_son(args, 2), &first, &last);
            // 3..5 gives 3 characters and 3..2 gives 0, the empty text; 3..1 gives -1 and is
            // refused as a bad index below.
            count = last - first + 1;
        } else {
            MEV_set_error(kErrIllegalArg, fn);
        }
        // ok is false where a number was expected but is no DOM_INT; this includes big integers
        // and range bounds of another kind.
        if (!ok || first < 1 || count < 0) MEV_set_error(kErrBadIndex, fn);
        MMMTheader* s = MTR_son(args, 1);
        if (!msr_is_string(s)) MEV_set_error(kErrIllegalArg, fn);
        const auto t = msr_text(s);
        // With 5 characters, first = 4 allows count = 2 (3 + 2 = 5) but not 3. A start just past
        // the end is accepted with count 0.
        if (first - 1 + count > static_cast<int64_t>(t.second)) MEV_set_error(kErrBadIndex, fn);
        return msr_new_string(t.first + first - 1, static_cast<size_t>(count));
    });
}

// ---------------------------------------------------------------------------
// stdlib::collapsews
// ---------------------------------------------------------------------------
MMMTheader* MSR_eval_collapsews(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* exec) {
    return msr_builtin(call, context, flags, exec, kColString, [](MMMTheader* args) {
        static const char* const kName = "stringlib::collapseWhitespace";
        if (msr_nargs(args) != 1) MEV_set_error(kErrArgCount, kName);
        MMMTheader* s = MTR_son(args, 1);
        if (!msr_is_string(s)) MEV_set_error(kErrIllegalArg, kName);
        const auto t = msr_text(s);
        std::string out;
        // The result is never longer than the input, so appending does not reallocate.
        out.reserve(t.second);
        bool inRun = false;
        for (size_t i = 0; i < t.second; ++i) {
            const unsigned char c = static_cast<unsigned char>(t.first[i]);
            // Besides the blank, the bytes 8 to 13 count: backspace, tab, line feed, vertical tab,
            // form feed and carriage return. A run at the start or end also shrinks to one blank
            // and is not removed.
            if (c == ' ' || (c >= 8 && c <= 13)) {
                if (!inRun) out.push_back(' ');
                inRun = true;
            } else {
                out.push_back(static_cast<char>(c));
                inRun = false;
            }
        }
        return msr_new_string(out.data(), out.size());
    });
}

// ---------------------------------------------------------------------------
// tbl2text
// ---------------------------------------------------------------------------
MMMTheader* MSR_eval_tbl2text(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return msr_builtin(call, context, flags, exec, kColString, [](MMMTheader* args) {
        constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSR_eval_tbl2text);
        if (msr_nargs(args) != 1) MEV_set_error(kErrArgCount, fn);
        MMMTheader* t = MTR_son(args, 1);
        if (!MTR_is_cat(t, DOM_TABLE) || MMMcounter(t) < 1) MEV_set_error(kErrIllegalArg, fn);
        MMMTheader* assoc = MTR_son(t, 0);
        // The first pass checks that each value is a string and adds up the lengths, so the limit
        // is tested before any text is copied.
        size_t total = 0;
        for (MAMT_iterator it(assoc); assoc && !it.at_end(); it.next()) {
            if (!msr_is_string(it.value())) MEV_set_error(kErrIllegalArg, fn);
            total += msr_text(it.value()).second;
        }
        if (total > static_cast<size_t>(INT32_MAX)) MEV_set_error(kErrTooLong, fn);
        std::string out;
        out.reserve(total);
        const int32_t count = MAM_count(assoc);
        // Looking up each of 1 to count proves that these are exactly the keys. A table with keys
        // 1, 2 and 5 has count 3, and the missing key 3 raises the error.
        for (int32_t k = 1; k <= count; ++k) {
            MNST_ref key(msr_int(k));
            MMMTheader* v = nullptr;
            if (!MAM_in(assoc, key, &v)) MEV_set_error(kErrIllegalArg, fn);
            MNST_ref value(v);
            const auto piece = msr_text(value);
            out.append(piece.first, piece.second);
        }
        return msr_new_string(out.data(), out.size());
    });
}

// ---------------------------------------------------------------------------
// text2list, text2tbl
// ---------------------------------------------------------------------------
namespace {

// A piece of the text: offset and length.
struct msr_piece {
    size_t at;
    size_t n;
};

// The pieces of s cut at the separators of L, as text2list gives them;
// a separator piece refers to the separator's place in s.
std::vector<msr_piece> msr_cut(MMMTheader* args, const char* name) {
    const size_t n = msr_nargs(args);
    if (n != 2 && n != 3) MEV_set_error(kErrArgCount, name);
    MMMTheader* s = MTR_son(args, 1);
    MMMTheader* list = MTR_son(args, 2);
    if (!msr_is_string(s) || !MTR_is_cat(list, DOM_LIST)) MEV_set_error(kErrIllegalArg, name);
    // The option is recognised by comparing cell addresses with ID_Cyclic, not by name.
    const bool cyclic = n == 3;
    if (cyclic && MTR_son(args, 3) != ID_Cyclic) MEV_set_error(kErrIllegalArg, name);
    const size_t seps = MMMcounter(list);
    for (size_t k = 0; k < seps; ++k)
        if (!msr_is_string(MTR_son(list, k))) MEV_set_error(kErrIllegalArg, name);

    const auto t = msr_text(s);
    const int32_t len = static_cast<int32_t>(t.second);
    std::vector<msr_piece> out;
    // Without separators the whole text is one piece, even when it is empty.
    if (seps == 0) {
        out.push_back({0, t.second});
        return out;
    }
    // The next place of separator k at or after pos, -1 when none.
    auto find = [&](size_t k, int32_t pos) -> int32_t {
        int32_t m = 0;
        const char* sep = MSR_get_next_string_from_list(list, k, &m);
        // An empty separator would be found at pos again and again without moving on. The test
        // runs when a separator is looked for, so one whose turn never comes is not refused.
        if (m == 0) MEV_set_error(kErrIllegalArg, name);
        int32_t at = 0;
        // The search starts at pos and reports an offset relative to it, so pos is added back.
        if (!MSR_search_string(t.first + pos, len - pos, sep, m, &at)) return -1;
        return pos + at;
    };
    auto sep_length = [&](size_t k) {
        int32_t m = 0;
        MSR_get_next_string_from_list(list, k, &m);
        return static_cast<size_t>(m);
    };

    int32_t pos = 0;
    if (cyclic) {
        // The separators are used strictly in turn, and the first one not found ends the cutting.
        // "a,b,c" with "," and ";" gives "a", "," and the remainder "b,c", though another comma
        // follows.
        for (size_t k = 0;; k = (k + 1) % seps) {
            const int32_t at = find(k, pos);
            if (at < 0) break;
            // The piece before a separator is stored even when empty, so ",a" starts with an empty
            // piece.
            out.push_back({static_cast<size_t>(pos), static_cast<size_t>(at - pos)});
            out.push_back({static_cast<size_t>(at), sep_length(k)});
            pos = at + static_cast<int32_t>(sep_length(k));
        }
    } else {
        // Places found earlier stay valid while they lie at or after pos.
        std::vector<int32_t> next(seps, -2);
        // In next, -2 means not searched yet, -1 means no further occurrence, and other values are
        // places. An exhausted separator is thus not searched again.
        for (;;) {
            int32_t best = -1;
            size_t bestK = 0;
            for (size_t k = 0; k < seps; ++k) {
                if (next[k] == -2 || (next[k] >= 0 && next[k] < pos)) next[k] = find(k, pos);
                // The strict comparison lets the separator listed first win a tie: with "a" and
                // "ab", the text "xab" is cut into "x", "a" and "b".
                if (next[k] >= 0 && (best < 0 || next[k] < best)) {
                    best = next[k];
                    bestK = k;
                }
            }
            if (best < 0) break;
            out.push_back({static_cast<size_t>(pos), static_cast<size_t>(best - pos)});
            out.push_back({static_cast<size_t>(best), sep_length(bestK)});
            pos = best + static_cast<int32_t>(sep_length(bestK));
        }
    }
    // Unlike the pieces between separators, an empty remainder is dropped: "a," gives "a" and ","
    // only, and an empty text with separators gives no pieces.
    if (pos < len) out.push_back({static_cast<size_t>(pos), static_cast<size_t>(len - pos)});
    return out;
}

}  // namespace

MMMTheader* MSR_eval_text2list(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return msr_builtin(call, context, flags, exec, kColText2list, [](MMMTheader* args) {
        constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSR_eval_text2list);
        const std::vector<msr_piece> pieces = msr_cut(args, fn);
        // Pieces are only offsets, so the text must stay alive until each is copied; args holds it
        // during the whole call.
        const char* text = MSR_get_string(MTR_son(args, 1));
        msr_items it;
        it.v.reserve(pieces.size());
        for (const msr_piece& p : pieces) it.v.push_back(msr_new_string(text + p.at, p.n));
        return msr_list(it.v);
    });
}

MMMTheader* MSR_eval_text2tbl(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return msr_builtin(call, context, flags, exec, kColText2tbl, [](MMMTheader* args) {
        constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSR_eval_text2tbl);
        std::vector<msr_piece> pieces = msr_cut(args, fn);
        // An empty text without separators arrives as one empty piece. It is dropped here, so the
        // table is empty, while text2list returns a list with one empty string.
        if (MMMcounter(MTR_son(args, 2)) == 0 && pieces.size() == 1 && pieces[0].n == 0)
            pieces.clear();
        const char* text = MSR_get_string(MTR_son(args, 1));
        MNST_ref table(MTA_new_table());
        for (size_t i = 0; i < pieces.size(); ++i) {
            // Keys run from 1 without gaps, the form tbl2text requires. The pieces follow each
            // other without gaps as well, so joining them in key order gives the text again.
            MNST_ref key(msr_int(static_cast<int64_t>(i) + 1));
            MNST_ref value(msr_new_string(text + pieces[i].at, pieces[i].n));
            MTA_write_table(table.addr(), key, 0, value, 0);
        }
        return table.release();
    });
}
