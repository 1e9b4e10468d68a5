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

struct Case {
    std::string input;
    std::string expected;
};

// Runs the inputs of the table in one session and expects each output.
void expectAll(const std::vector<Case>& cases);

}  // namespace kxlang
