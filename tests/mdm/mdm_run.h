// The module tests' common ground: a private folder of module files, the
// real kalix run with it as module path, and checks of what it printed.
#ifndef KALIX_TESTS_MDM_MDM_RUN_H
#define KALIX_TESTS_MDM_MDM_RUN_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

#include "kalix_pipe.h"

namespace kxmdm {

inline std::string lib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

// A private folder (mode 0755) removed at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/kxmdmXXXXXX";
        path = mkdtemp(t);
        chmod(path.c_str(), 0755);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // A copy of the file from under name; its path.
    std::string copy(const char* from, const std::string& name, mode_t mode = 0755) const {
        std::ifstream in(from, std::ios::binary);
        const std::string file = path + "/" + name;
        std::ofstream out(file, std::ios::binary);
        out << in.rdbuf();
        out.close();
        chmod(file.c_str(), mode);
        return file;
    }
};

// Runs kalix in terminal mode with the module path and the input lines.
inline std::string run(const std::string& moduleDir, const std::string& input) {
    return kxRunPipedArgs(KALIX_BIN, {"-S", "-l", lib(), "-m", moduleDir}, input);
}

inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each part stands in out; what is missing is shown with the whole output.
inline void expectAll(const std::string& out, std::initializer_list<std::string> parts) {
    for (const std::string& p : parts) EXPECT_TRUE(has(out, p)) << "missing: " << p << "\n" << out;
}

}  // namespace kxmdm

#endif
