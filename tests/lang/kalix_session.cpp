/*
 * Sends a list of statements to the kalix program as a single input and cuts the combined output
 * back into one result per statement. The cutting relies on each input line being echoed after a
 * ">> " prompt, so a statement must stay on one line. Table checks are built on this: property
 * loops become extra table rows, and these are compared with the results by index. Temporary
 * folders for tests are handled separately.
 */
#include "kalix_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "../support/kalix_pipe.h"

namespace kxlang {

namespace {

const char* const kSetUp = "PRETTYPRINT := FALSE: TEXTWIDTH := 1000:";

std::string session(const std::vector<std::string>& options, const std::string& input) {
    std::vector<std::string> args = {"-l", KALIX_LIB};
    args.insert(args.end(), options.begin(), options.end());
    return kxRunPipedArgs(KALIX_BIN, args, input);
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::vector<std::string> run(const std::vector<std::string>& statements) {
    return runWith({}, statements);
}

std::vector<std::string> runWith(const std::vector<std::string>& options,
                                 const std::vector<std::string>& statements) {
    std::string input = std::string(kSetUp) + "\n";
    for (const std::string& s : statements) input += s + "\n";
    const std::string out = session(options, input);
    std::vector<std::string> results;
    // Searched without a leading newline, since this echo may be the very first output.
    size_t at = out.find(std::string(">> ") + kSetUp + "\n");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no session output:\n" << out;
        // One entry per statement even on failure, because expectAll indexes the results by case.
        results.resize(statements.size(), "<no output>");
        return results;
    }
    at = out.find("\n>> ", at);
    for (const std::string& s : statements) {
        const std::string echo = "\n>> " + s + "\n";
        if (at == std::string::npos || out.compare(at, echo.size(), echo) != 0) {
            results.push_back("<lost: session ended>");
            // Once an echo is missing the position is lost, so all later statements are reported
            // as lost too.
            at = std::string::npos;
            continue;
        }
        const size_t from = at + echo.size();
        // Starts on the echo's own newline, which is also the one before the next prompt when
        // nothing was printed. Then next is from - 1, and the check below yields an empty result
        // instead of a wrapped length.
        size_t next = out.find("\n>> ", from - 1);
        const size_t end = next == std::string::npos ? out.size() : next;
        results.push_back(trim(out.substr(from, end > from ? end - from : 0)));
        at = next;
    }
    return results;
}

TempDir::TempDir() {
    char name[] = "/tmp/kalix-lang.XXXXXX";
    // A test cannot go on without its folder: the throw fails it.
    if (!mkdtemp(name)) throw std::runtime_error("no temporary folder for the test");
    path_ = name;
}

TempDir::~TempDir() {
    for (const std::string& f : files_) std::remove(f.c_str());
    // rmdir removes only an empty folder, so the files must go first.
    if (!path_.empty()) rmdir(path_.c_str());
}

std::string TempDir::file(const char* name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
}

void expectAll(const std::vector<Case>& cases) {
    std::vector<std::string> inputs;
    for (const Case& c : cases) inputs.push_back(c.input);
    const std::vector<std::string> got = run(inputs);
    for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(got[k], cases[k].expected) << "input: " << cases[k].input;
}

void expectNoneBad(std::vector<Case> cases, const std::vector<std::string>& loop) {
    for (const std::string& line : loop) cases.push_back({line, ""});
    // The set-up cases must have assigned bad := [] for this to match.
    cases.push_back({"bad;", "[]"});
    expectAll(cases);
}

void expectNoneBad(std::vector<Case> cases, unsigned seed, const std::vector<std::string>& loop) {
    cases.push_back({"s := " + std::to_string(seed) + ":", ""});
    expectNoneBad(std::move(cases), loop);
}

}  // namespace kxlang
