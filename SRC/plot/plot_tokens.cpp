/*
 * Turns word ids into tokens and spelled names into ids, both over the one word list in
 * plot_words.def.
 */
#include "plot/plot_tokens.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace PlotDom {

namespace {

#include "plot/plot_tokenid.inc"

// Filled by position: the null entry at 0 makes the id the index, as long as the list stands in id
// order.
char const* const kWords[] = {
    nullptr,
#define PLOT_WORD(i, w) #w,
#include "plot/plot_words.def"
#undef PLOT_WORD
};

static_assert(sizeof kWords / sizeof kWords[0] == 529, "the vocabulary has 528 words");

}  // namespace

Mut::Token getToken(int id)
{
    // One unsigned test covers both bounds: id 0 wraps to 4294967295 and fails, while 528 becomes
    // 527 and passes.
    if (unsigned(id) - 1u >= 528u)
        return Mut::Token();
    // Built on first request, so it works before static initialisation.
    static Mut::Token tokens[529];
    static std::atomic<bool> built[529];
    if (!built[id].load(std::memory_order_acquire)) {
        tokens[id] = Mut::Token(kWords[id], false);
        built[id].store(true, std::memory_order_release);
    }
    return tokens[id];
}

int getTokenId(char const* name)
{
    std::size_t const len = std::strlen(name);
    if (len < MIN_WORD_LENGTH || len > MAX_WORD_LENGTH)
        return 0;
    PlotWordSlot const* slot = Perfect_Hash::in_word_set(name, len);
    return slot ? slot->id : 0;
}

#define PLOT_WORD(i, w) Mut::Token const tok_##w = getToken(i);
#include "plot/plot_words.def"
#undef PLOT_WORD

}  // namespace PlotDom
