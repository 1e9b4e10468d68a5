#include "mut/mut_similcmp.h"

#include <cstring>
#include <vector>

namespace {

// The count of matching characters of the pieces a[i..j) and b[k..l) and
// of all the pieces split off them: the longest common run, then the
// pieces right and left of it. Worked off a list instead of recursing.
long matching_characters(const char* a, long j0, const char* b, long l0)
{
    struct Piece {
        long i, j, k, l;
    };
    std::vector<Piece> todo{{0, j0, 0, l0}};
    long total = 0;
    while (!todo.empty()) {
        const Piece p = todo.back();
        todo.pop_back();
        if (p.i >= p.j || p.k >= p.l)
            continue;
        if (p.j - p.i == 1 && p.l - p.k == 1)
            continue;
        long best = 0, bestA = 0, bestB = 0;
        for (long s = p.i; s < p.j - best; ++s) {
            for (long r = p.k; r < p.l - best; ++r) {
                if (a[s] != b[r])
                    continue;
                long n = 0;
                while (a[s + n] != '\0' && a[s + n] == b[r + n])
                    ++n;
                if (n > best) {
                    best = n;
                    bestA = s;
                    bestB = r;
                }
            }
        }
        if (best == 0)
            continue;
        total += best;
        todo.push_back({bestA + best, p.j, bestB + best, p.l});
        todo.push_back({p.i, bestA, p.k, bestB});
    }
    return total;
}

}  // namespace

int MUT_similcmp(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    if (std::strcmp(a, b) == 0)
        return 100;
    const long la = static_cast<long>(std::strlen(a));
    const long lb = static_cast<long>(std::strlen(b));
    const long m = matching_characters(a, la, b, lb);
    return static_cast<int>(200 * m / (la + lb));
}
