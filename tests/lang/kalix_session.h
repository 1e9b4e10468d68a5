// Statements typed into one session of the real kalix program (input on a
// pipe, results printed linearly) and what each of them printed.
#pragma once

#include <string>
#include <vector>

namespace kxlang {

// Runs the one-line statements in one session and returns, for each, what
// it printed with surrounding blanks trimmed ("" for a statement ended by
// a colon; "Error: ..." lines for an error).
std::vector<std::string> run(const std::vector<std::string>& statements);
// The same with further options of kalix (after "-l" and the library).
std::vector<std::string> runWith(const std::vector<std::string>& options,
                                 const std::vector<std::string>& statements);

// A directory of its own for the files a test writes; removed with the
// files named through file() at the end. Throws (failing the test) when no
// folder can be made.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const char* name);

private:
    std::string path_;
    std::vector<std::string> files_;
};

struct Case {
    std::string input;
    std::string expected;
};

// Defines rnd(k), a random integer from 0 to k - 1 drawn from the seed in s
// (a 64-bit linear congruential step): the same seed gives the same
// sequence in every test.
inline const Case kRandomDefinition{
    "rnd := proc(k) begin s := (s*6364136223846793005 + 1442695040888963407) mod 2^64; "
    "(s div 2^16) mod k end_proc:",
    ""};

// Runs the inputs of the table in one session and expects each output.
void expectAll(const std::vector<Case>& cases);
// Runs the set-up cases and then the lines of a property loop, which add
// each input that breaks the property to the list bad; expects bad to stay
// empty, so that a failure prints those inputs.
void expectNoneBad(std::vector<Case> cases, const std::vector<std::string>& loop);
// expectNoneBad after the set-up cases with the seed of rnd set to seed.
void expectNoneBad(std::vector<Case> cases, unsigned seed, const std::vector<std::string>& loop);

}  // namespace kxlang
