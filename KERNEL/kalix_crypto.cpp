// The module kalix-crypto.so: Crypto++ for the kernel program, which loads
// it on its first compression, cipher or signature rather than at every
// start.
#include "mut/mut_crypto.h"

extern "C" __attribute__((visibility("default"))) Mut::CryptoCodec const* kalix_crypto_codec() {
    return &Mut::cryptoppCodec();
}
