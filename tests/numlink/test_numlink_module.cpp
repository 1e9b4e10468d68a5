// The numlink module in the real kernel: loading, its interface, and the
// errors of its functions carrying the qualified name.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string lib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

// Runs kalix in terminal mode with the module path and the input lines.
std::string run(const std::string& moduleDir, const std::string& input) {
    int to = -1, from = -1;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        const std::string l = lib();
        execl(KALIX_BIN, KALIX_BIN, "-S", "-l", l.c_str(), "-m", moduleDir.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to = in[1];
    from = out[0];
    if (write(to, input.data(), input.size()) < 0) {
    }
    close(to);
    std::string text;
    char buf[4096];
    for (;;) {
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(from);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(NumlinkModule, LoadsAndReportsErrorsWithItsName) {
    const std::string out = run(NUMLINK_DIR,
                                "loadmod(\"numlink\"):\n"
                                "numlink::interface;\n"
                                "numlink::doc(1, 2);\n"
                                "numlink::doc(42);\n"
                                "numlink::initmod(); numlink::initmod();\n"
                                "print(\"end\");\n");
    EXPECT_TRUE(has(out, "{doc, stop}")) << out;
    EXPECT_TRUE(has(out, "Error: Wrong number of arguments [numlink::doc]")) << out;
    EXPECT_TRUE(has(out, "Error: Invalid argument [numlink::doc]")) << out;
    EXPECT_FALSE(has(out, "Warning: Module 'numlink'")) << out;
    EXPECT_TRUE(has(out, "\"end\"")) << out;
}

}  // namespace
