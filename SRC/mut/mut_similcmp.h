// Similarity of two byte strings, shared by the kernel's help look-up and
// the front end's command search.
#ifndef MUT_SIMILCMP_H
#define MUT_SIMILCMP_H

// Similarity in percent: 100 for equal strings, otherwise the characters of
// the longest common runs (found recursively left and right of each run)
// times 200 over the sum of both lengths. A run found inside a sub-range may
// run on past it, so different strings can score above 100.
int MUT_similcmp(const char* a, const char* b);

#endif
