// Runs a fuzz target over files without libFuzzer: each argument is a file
// or a folder of files (read in name order), each file one input. A fault
// ends the program, so every input is named before it runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

bool run_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", path.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    size_t runs = 0;
    for (int k = 1; k < argc; ++k) {
        std::error_code ec;
        std::vector<fs::path> files;
        if (fs::is_directory(argv[k], ec)) {
            for (const auto& entry : fs::directory_iterator(argv[k], ec))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            if (files.empty()) {
                std::fprintf(stderr, "no inputs in %s\n", argv[k]);
                return 1;
            }
        } else {
            files.emplace_back(argv[k]);
        }
        for (const fs::path& f : files) {
            if (!run_file(f)) return 1;
            ++runs;
        }
    }
    std::fprintf(stderr, "%zu inputs ran\n", runs);
    return 0;
}
