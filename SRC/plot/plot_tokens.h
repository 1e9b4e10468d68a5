// The plot vocabulary: 528 words, each with an id (its place in byte order,
// 1 to 528) and a token. tok_<word> are the tokens once static
// initialisation has run; code that may run earlier uses getToken(id).
#ifndef PLOT_TOKENS_H
#define PLOT_TOKENS_H

#include "mut/mut_token.h"

namespace PlotDom {

enum TokenId {
    id_None_ = 0,
#define PLOT_WORD(i, w) id_##w = i,
#include "plot/plot_words.def"
#undef PLOT_WORD
    id_Count_ = 528
};

// The token of word id; the null token for any id outside 1 to 528.
Mut::Token getToken(int id);
// The id of the word spelled exactly name (never null), else 0. No
// allocation, no lock.
int getTokenId(char const* name);

#define PLOT_WORD(i, w) extern Mut::Token const tok_##w;
#include "plot/plot_words.def"
#undef PLOT_WORD

}  // namespace PlotDom

#endif
