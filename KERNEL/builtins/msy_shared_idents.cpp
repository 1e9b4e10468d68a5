// The shared identifiers that the object store itself reads (created by
// MSY_init with the others, builtins/msy_register.h).
#include "builtins/msy_register.h"

MMMTheader* ID__exprseq = nullptr;
MMMTheader* ID__equal = nullptr;
MMMTheader* ID__power = nullptr;
MMMTheader* ID__mult = nullptr;
MMMTheader* ID__range = nullptr;
MMMTheader* ID_slot = nullptr;
MMMTheader* ID__index = nullptr;
MMMTheader* ID_ln = nullptr;
