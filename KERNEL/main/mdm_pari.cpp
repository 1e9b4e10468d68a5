// The one module entry that works on the arithmetic library's stack
// directly: n words with an integer header.
#include <pari/pari.h>

long* MDM_parii(long n) { return cgeti(n); }
