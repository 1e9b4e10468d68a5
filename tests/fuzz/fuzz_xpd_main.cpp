// Runs the plot XML fuzz target over seed files or folders of them, for
// builds without libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

// Hands the whole content of each seed to the linked target in one process, so a check that aborts
// there ends the run before the count is printed.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);

namespace {

int runFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int failures = 0;
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        // A path that stat rejects goes to runFile, which reports it and counts a failure.
        if (stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode)) {
            if (DIR* d = opendir(argv[i])) {
                while (dirent* e = readdir(d)) {
                    // Skips "." and ".." along with hidden files.
                    if (e->d_name[0] == '.')
                        continue;
                    failures += runFile(std::string(argv[i]) + "/" + e->d_name);
                    ++runs;
                }
                closedir(d);
            }
        } else {
            failures += runFile(argv[i]);
            ++runs;
        }
    }
    std::printf("%d seeds run\n", runs);
    // No arguments, or only empty folders, leave runs at 0 and also exit with 1.
    return failures || runs == 0 ? 1 : 0;
}
