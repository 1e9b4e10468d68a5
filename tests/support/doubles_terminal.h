// The terminal tests' child processes: a child on a fresh pseudo-terminal
// driven by keys, a child on plain pipes, a screen model of what it wrote,
// and the kernel pieces of a terminal session (doubles_terminal.cpp).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kxterm {

// One step of a pty session: keys to type, then text to wait for on the
// screen (empty: a short pause).
struct PtyStep {
    std::string keys;
    std::string waitFor;
};

// What a child did: everything it wrote to the terminal (or standard
// output), what it reported, and its exit status (128 + signal when killed,
// -1 when it had to be stopped).
struct ChildRun {
    std::string screen;
    std::string report;
    int status = -1;
    bool timedOut = false;
};

// In the child: tells the parent it is ready for keys; reports a line.
void childReady();
void childReport(const std::string& text);
ChildRun runOnPty(const std::function<void()>& child, const std::vector<PtyStep>& steps,
                  bool closeAfterSteps);
ChildRun runOnPipes(const std::function<void()>& child, const std::string& input);
// The rows of a screen that received output.
std::vector<std::string> screenRows(const std::string& output);
// In the child: the kernel pieces, then a terminal session's client.
void childKernel();
void childSession();

}  // namespace kxterm
