// What the debugger's files share: protected printing on an output type
// (an error while printing is swallowed) and the coverage log's record of
// a position reached.
#ifndef KALIX_KERNEL_MAIN_MDB_INTERNAL_H
#define KALIX_KERNEL_MAIN_MDB_INTERNAL_H

#include <cstdint>
#include <string>

#include "store/mmm_memory.h"

void mdb_print_text(MMMTheader* type, const std::string& text, bool newline);
// Writes the key and line of position word to the coverage log, if open.
void mdb_coverage_hit(uint32_t word);

#endif
