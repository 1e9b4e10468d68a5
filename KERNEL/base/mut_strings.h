// String helpers of the kernel utilities.
#ifndef KALIX_KERNEL_BASE_MUT_STRINGS_H
#define KALIX_KERNEL_BASE_MUT_STRINGS_H

// True when text is not empty, begins with a letter or '_' and goes on with
// letters, digits or '_' (bytes above 127 never belong to an identifier).
bool MUT_is_ident(const char* text);

#endif
