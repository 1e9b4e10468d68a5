// The identifiers procname and dom, which the procedure environments read
// too. Kept apart so that a program can link the environments without the
// parser.
#include "store/mmm_memory.h"

MMMTheader* MPAV_id_procname = nullptr;
MMMTheader* MPAV_id_dom = nullptr;
