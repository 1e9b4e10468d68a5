// The module kalix-locale.so: the toolkit's locale codec for the kernel
// program, which loads it on its first conversion to or from the locale's
// character set rather than at every start.
#include "mut/mut_locale.h"

extern "C" __attribute__((visibility("default"))) Mut::LocaleCodec const* kalix_locale_codec() {
    return Mut::toolkitLocaleCodec();
}
