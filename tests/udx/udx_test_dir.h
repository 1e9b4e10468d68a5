// A new folder in /tmp for one test, removed with everything in it.
#ifndef KALIX_TESTS_UDX_TEST_DIR_H
#define KALIX_TESTS_UDX_TEST_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

struct TempDir {
    std::string path;
    explicit TempDir(const char* prefix = "kxudx") {
        std::string t = std::string("/tmp/") + prefix + "XXXXXX";
        if (mkdtemp(t.data())) path = t;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

#endif
