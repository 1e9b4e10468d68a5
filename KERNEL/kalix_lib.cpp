// The kernel as a shared library for the embedding interface
// (kalixInit, kalixEvalString, ...), exported by name.
#include "main/mdm_embed.h"

// Keeps the interface in the library even when nothing else refers to it.
extern "C" void* const kalixEmbeddingEntries[] = {
    reinterpret_cast<void*>(&kalixInit),        reinterpret_cast<void*>(&kalixInitArgv),
    reinterpret_cast<void*>(&kalixExit),        reinterpret_cast<void*>(&kalixReset),
    reinterpret_cast<void*>(&kalixEvalString),  reinterpret_cast<void*>(&kalixFreeString),
    reinterpret_cast<void*>(&kalixEvalFile),    reinterpret_cast<void*>(&kalixGarbageCollection),
    reinterpret_cast<void*>(&kalixSetCallback),
};
