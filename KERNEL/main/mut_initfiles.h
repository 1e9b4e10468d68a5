// Init files and completion: where the system, user and package init files
// are looked for and how they are read; the kernel's side of name
// completion; and the string helpers of completion and the help search
// (similarity, lower-casing; the identifier test is MUT_is_ident of
// main/mut_strings.h).
#ifndef KALIX_KERNEL_MAIN_MUT_INITFILES_H
#define KALIX_KERNEL_MAIN_MUT_INITFILES_H

#include <string>

#include "mut/mut_similcmp.h"
#include "store/mmm_memory.h"

class MCLT_client;

// Reads the system init file "sysinit.kx" of the library main path
// (system true; a file that cannot be opened is error 1021 "fopen") or the
// user init file ("userinit.kx" in the user folder, or the user folder
// itself when it names a file; a missing one is no error). The debug mode
// and WarnChanges are off during the read. flag has no effect. Returns
// whether the file was read.
bool MUT_read_init_file(bool system, bool flag);
// Reads "init.kx" of every package folder of PACKAGEPATH; missing files
// are skipped.
void MUT_read_package_init_files();

// The completion of prefix by the Complete preference, sent to the client
// as (list text, continuation).
void MUT_complete(MCLT_client* client, const char* prefix);
// The same without the sending.
void MUT_completion(const char* prefix, std::string& list, std::string& continuation);
// The list text and continuation of one answer of the Complete function.
void MUT_completion_of(MMMTheader* answer, const char* prefix, std::string& list,
                       std::string& continuation);

// Copies text into out, each character lowered, the terminator included.
void MUT_tolower(const char* text, char* out);

#endif
