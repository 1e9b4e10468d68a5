// Signed library files: with the signed-library-only setting a library
// file is read in plain mode only when a signature file beside it lists
// its SHA-1 digest, that file is signed by a key, and that key comes with
// a certificate signed by the master key built into the kernel.
#ifndef KALIX_KERNEL_MAIN_MUT_SIGNED_H
#define KALIX_KERNEL_MAIN_MUT_SIGNED_H

bool MUT_fileIsSigned(const char* path);
bool MUT_importKeyCert(const char* path);
bool MUT_importSignatureFile(const char* path);
void MUT_forget_signed_files();

#endif
