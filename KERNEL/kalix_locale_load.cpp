// The locale codec of the kernel program: loaded from kalix-locale.so
// beside the program on first use, so that the toolkit is not loaded at
// every start.
#include "mut/mut_locale.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace Mut {

LocaleCodec const* localeCodec() {
    static bool tried = false;
    static LocaleCodec const* codec = nullptr;
    if (tried) return codec;
    tried = true;
    char path[4096];
    ssize_t const n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return nullptr;
    std::string dir(path, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    void* module = dlopen((dir + "kalix-locale.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    using Entry = LocaleCodec const* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "kalix_locale_codec"));
    codec = entry ? entry() : nullptr;
    return codec;
}

}  // namespace Mut
