// The embedding interface: another program runs the kernel on its own
// thread through these plain functions, exported by name.
#ifndef KALIX_KERNEL_MAIN_MDM_EMBED_H
#define KALIX_KERNEL_MAIN_MDM_EMBED_H

#include <cstdio>

#include "store/mmm_memory.h"

extern "C" {
// Starts the kernel silently in terminal mode with that library path.
bool kalixInit(const char* libPath);
bool kalixInitArgv(int argc, char** argv);
// Ends the kernel's modules without ending the process.
void kalixExit();
bool kalixReset();
void kalixGarbageCollection();
void kalixSetCallback(void (*callback)());
// The printed value of the text (free with kalixFreeString), or null with
// the error number in *error.
char* kalixEvalString(const char* text, long* error);
void kalixFreeString(char* text);
// Prints the value of the text into file (linear unless pretty).
void kalixEvalFile(const char* text, long* error, FILE* file, int pretty);
}

// Evaluates traperror(_assign(tmp, value)) (value consumed); *error gets
// the error number; the value (new), or NULL after an error.
MMMTheader* MFtrap(MMMTheader* value, long* error);

#endif
