/*
 * Recognises the reserved words of the language and gives each its token code and priority. The
 * word list is a constant, and a static assertion checks while compiling that the hash sends no
 * two words to the same slot. The list is then spread over a slot table, so a lookup costs one
 * hash and one comparison. Messages go the other way, from a token code back to its spelling, by a
 * scan of the same table.
 */
#include "lang/mpa_keywords.h"

#include <cstring>

#include "lang/mpa_llparser.h"

namespace {

struct MSCTword {
    const char* word;
    int16_t token;
    int16_t priority;
};

// A new word needs a higher MSC_KEYWORD_COUNT and a hash value no other word has; otherwise the
// build stops, and the weights below must be adjusted.
constexpr MSCTword mscWords[MSC_KEYWORD_COUNT] = {
    {"next", MPA_T_NEXT, 0},
    {"break", MPA_T_BREAK, 0},
    {"quit", MPA_T_QUIT, 0},
    {"if", MPA_T_IF, 0},
    {"then", MPA_T_THEN, 0},
    {"elif", MPA_T_ELIF, 0},
    {"else", MPA_T_ELSE, 0},
    {"end_if", MPA_T_END_IF, 0},
    {"case", MPA_T_CASE, 0},
    {"of", MPA_T_OF, 0},
    {"do", MPA_T_DO, 0},
    {"end_case", MPA_T_END_CASE, 0},
    {"otherwise", MPA_T_OTHERWISE, 0},
    {"for", MPA_T_FOR, 0},
    {"from", MPA_T_FROM, 0},
    {"to", MPA_T_TO, 0},
    {"step", MPA_T_STEP, 0},
    {"downto", MPA_T_DOWNTO, 0},
    {"in", MPA_T_IN, 400},
    {"end_for", MPA_T_END_FOR, 0},
    {"while", MPA_T_WHILE, 0},
    {"end_while", MPA_T_END_WHILE, 0},
    {"repeat", MPA_T_REPEAT, 0},
    {"until", MPA_T_UNTIL, 0},
    {"end_repeat", MPA_T_END_REPEAT, 0},
    {"or", MPA_T_OR, 100},
    {"and", MPA_T_AND, 200},
    {"xor", MPA_T_XOR, 150},
    {"not", MPA_T_NOT, 300},
    {"div", MPA_T_DIV, 900},
    {"mod", MPA_T_MOD, 900},
    {"union", MPA_T_UNION, 600},
    {"minus", MPA_T_MINUS, 700},
    {"intersect", MPA_T_INTERSECT, 800},
    {"subset", MPA_T_SUBSET, 400},
    {"NIL", MPA_T_NIL, 0},
    {"FAIL", MPA_T_FAIL, 0},
    {"TRUE", MPA_T_TRUE, 0},
    {"FALSE", MPA_T_FALSE, 0},
    {"UNKNOWN", MPA_T_UNKNOWN, 0},
    {"I", MPA_T_I, 0},
    {"name", MPA_T_NAME, 0},
    {"local", MPA_T_LOCAL, 0},
    {"option", MPA_T_OPTION, 0},
    {"save", MPA_T_SAVE, 0},
    {"proc", MPA_T_PROC, 0},
    {"begin", MPA_T_BEGIN, 0},
    {"end_proc", MPA_T_END_PROC, 0},
    {"end", MPA_T_END, 0},
    {"domain", MPA_T_DOMAIN, 0},
    {"end_domain", MPA_T_END_DOMAIN, 0},
    {"category", MPA_T_CATEGORY, 0},
    {"end_category", MPA_T_END_CATEGORY, 0},
    {"axiom", MPA_T_AXIOM, 0},
    {"end_axiom", MPA_T_END_AXIOM, 0},
    {"inherits", MPA_T_INHERITS, 0},
    {"RD_INF", MPA_T_RD_INF, 0},
    {"RD_NINF", MPA_T_RD_NINF, 0},
    {"RD_NAN", MPA_T_RD_NAN, 0},
    {"delete", MPA_T_DELETE, 0},
    {"frame", MPA_T_FRAME, 0},
    {"assuming", MPA_T_ASSUMING, 100},
};

// Weights of the characters; 121 for every character not listed.
struct MSCTweights {
    unsigned char v[256];
    constexpr MSCTweights() : v() {
        // The last slot is 120, so one unlisted character at a weighed position already pushes the
        // sum out of range and the text is rejected.
        for (int i = 0; i < 256; ++i) v[i] = 121;
        const char* const chars = "ADEFILNRTUabcdefghiklmnopqrstuvwxy";
        const unsigned char w[] = {60, 5,  0,  20, 0,  0, 0,  0,  0,  5, 35, 10, 20, 15, 0,  20, 10,
                                   5,  55, 20, 40, 25, 0, 35, 55, 15, 0, 30, 10, 0,  0,  20, 0,  5};
        for (int i = 0; chars[i]; ++i) v[static_cast<unsigned char>(chars[i])] = w[i];
    }
};
constexpr MSCTweights mscWeights;

// Sums the length and the weights of the first, second and last characters. "if" gives 2 + 55 + 20
// + 20 = 97, its f counting as second and as last; "I" gives 1 + 0 + 0 = 1.
constexpr int hash(const char* text, size_t length) {
    // The longest keyword, end_category, has 12 characters.
    if (length < 1 || length > 12) return -1;
    const auto c = [text](size_t i) { return static_cast<unsigned char>(text[i]); };
    int h = static_cast<int>(length);
    if (length > 1) h += mscWeights.v[c(1)];
    h += mscWeights.v[c(0)] + mscWeights.v[c(length - 1)];
    return h > 120 ? -1 : h;
}

constexpr size_t length_of(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Every keyword falls into a slot of its own.
constexpr bool distinct_slots() {
    bool used[MSC_KEYWORD_SLOTS] = {};
    for (const MSCTword& w : mscWords) {
        const int h = hash(w.word, length_of(w.word));
        if (h < 0 || used[h]) return false;
        used[h] = true;
    }
    return true;
}
static_assert(distinct_slots(), "every keyword has a slot of its own");

struct MSCTtable {
    MSCT_keyword slot[MSC_KEYWORD_SLOTS];
    MSCTtable() : slot() {
        for (const MSCTword& w : mscWords)
            slot[hash(w.word, length_of(w.word))] = MSCT_keyword{w.word, w.token, w.priority};
    }
};
const MSCTtable mscTable;

}  // namespace

const MSCT_keyword* const MSCV_keywords = mscTable.slot;

int MSC_keyword_hash(const char* text, size_t length) { return hash(text, length); }

// The hash looks at three characters at most, so a filled slot proves nothing until the whole word
// has been compared.
const MSCT_keyword* MSC_lookup_keywd(const char* text, size_t length) {
    const int h = hash(text, length);
    if (h < 0) return nullptr;
    const MSCT_keyword& k = mscTable.slot[h];
    if (!k.word || k.word[0] != text[0]) return nullptr;
    // The text has no terminator, so its length bounds the comparison; the zero test then rejects
    // a keyword that merely begins with the text.
    if (std::strncmp(k.word + 1, text + 1, length - 1) != 0 || k.word[length] != 0) return nullptr;
    return &k;
}

// Runs through all the slots, as the table is ordered by hash and not by token.
const char* MSC_get_keywd_name(int token) {
    for (const MSCT_keyword& k : mscTable.slot)
        if (k.word && k.token == token) return k.word;
    return nullptr;
}
