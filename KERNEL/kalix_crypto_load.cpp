// The kernel program's compression, ciphers and signatures: Crypto++ in
// the module kalix-crypto.so beside the program, loaded on first use, so
// that its relocations and constructors are not paid at every start.
#include "mut/mut_crypto.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace Mut {

CryptoCodec const& cryptoCodec() {
    static CryptoCodec const* codec = nullptr;
    static std::string failure;
    if (codec) return *codec;
    if (failure.empty()) {
        char path[4096];
        ssize_t const n = readlink("/proc/self/exe", path, sizeof path - 1);
        std::string module = "kalix-crypto.so";
        if (n > 0) {
            std::string dir(path, static_cast<std::size_t>(n));
            module = dir.erase(dir.rfind('/') + 1) + module;
        }
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        using Entry = CryptoCodec const* (*)();
        auto entry = handle ? reinterpret_cast<Entry>(dlsym(handle, "kalix_crypto_codec")) : nullptr;
        codec = entry ? entry() : nullptr;
        if (codec) return *codec;
        char const* why = dlerror();
        failure = why ? std::string(why) : "cannot load " + module;
        std::fprintf(stderr,
                     "kalix: %s; compressed, enciphered and signed data cannot be read or written\n",
                     failure.c_str());
    }
    throw CryptoUnavailable(failure);
}

} // namespace Mut
