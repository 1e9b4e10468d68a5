// The one module entry that works on the arithmetic library's stack
// directly: n words with an integer header.
#include "arith/mca_pari.h"

// The library's header comes after the kernel's (its macros rename names
// the kernel's header declares).
#include <pari/pari.h>

long* MDM_parii(long n) {
    MCA_start_library();
    return cgeti(n);
}
