// File names: joining, splitting and canonical folder lists.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/mbs_errcodes.h"
#include "base/zel_env.h"
#include "io/mfo_file.h"
#include "lang/mev_eval.h"
#include "store/mtr_constructors.h"

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------
void MFO_create_file_name(std::string& dst, const char* folder, const char* name) {
    const bool hasFolder = folder && *folder;
    const bool hasName = name && *name;
    if (!hasFolder) {
        dst = hasName ? name : "";
        return;
    }
    dst = folder;
    if (!hasName) return;
    // The slash is added only when neither side brings one: "a" with "b", "a/" with "b" and "a"
    // with "/b" each give "a/b". Calling back() needs a non-empty folder, which the first return
    // ensures.
    if (name[0] != '/' && dst.back() != '/') dst += '/';
    dst += name;
}

const char* MFO_get_file_name(const char* path) {
    if (!path) return path;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void MFO_get_dir_name(std::string& dst, const char* path) {
    if (!path) {
        dst.clear();
        return;
    }
    const char* slash = std::strrchr(path, '/');
    // A path without a slash comes back whole, not as an empty folder: "lib/x" gives "lib", but
    // "x" gives "x", and "/x" gives "".
    dst = slash ? std::string(path, slash) : std::string(path);
}

char* MFO_compress_dir_name(const char* list) {
    std::string canonical;
    try {
        canonical = ZEL_canonical_path_list(list ? list : "");
    } catch (const std::bad_alloc&) {
        MEV_set_error(kErrNoMemory, "");
    }
    // The caller receives a malloc block of its own; the extra byte is for the closing zero.
    char* text = static_cast<char*>(std::malloc(canonical.size() + 1));
    if (!text) MEV_set_error(kErrNoMemory, "");
    std::memcpy(text, canonical.c_str(), canonical.size() + 1);
    return text;
}

bool MFO_file_exist(const char* path) { return path && ::access(path, F_OK) == 0; }

// strlen stops at the first zero byte, so a string with such a byte inside differs from its stored
// length and gives null. Otherwise a file call would act on the shortened name.
const char* MFO_name_text(MMMTheader* s) {
    const char* text = MSR_get_string(s);
    const int32_t n = MTR_string_length(*MMMgetPtrAdr(s, 0));
    return std::strlen(text) == static_cast<size_t>(n) ? text : nullptr;
}
