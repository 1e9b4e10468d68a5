// The real kalix in raw mode (-R) for the tests: the shipped library, a
// framed message, and a kernel started on two pipes.
#ifndef KALIX_TESTS_MDM_RAW_KERNEL_H
#define KALIX_TESTS_MDM_RAW_KERNEL_H

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kalix_pipe.h"

inline std::string rawLib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

// A message of the given type as the front end frames it.
inline std::string rawMsg(int type, const std::string& text) {
    return std::string("\x06") + static_cast<char>(type) + text + "\x07";
}

// Starts kalix -R -S with the shipped library; *to becomes its standard
// input and *from its output. The child's pid, or -1.
inline pid_t spawnRawKalix(int* to, int* from) {
    return kxStartPipedArgs(KALIX_BIN, {"-R", "-S", "-l", rawLib()}, to, from);
}

// The messages of a raw kernel's output: type and unescaped payload of each.
inline std::vector<std::pair<int, std::string>> rawMessages(const std::string& out) {
    std::vector<std::pair<int, std::string>> r;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 6 || i + 1 >= out.size()) continue;
        const int type = static_cast<unsigned char>(out[i + 1]);
        std::string p;
        size_t j = i + 2;
        for (; j < out.size() && out[j] != 7; ++j) {
            if (out[j] == 8) ++j;
            if (j < out.size()) p.push_back(out[j]);
        }
        r.emplace_back(type, p);
        i = j;
    }
    return r;
}

#endif
