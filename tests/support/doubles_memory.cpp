// Test doubles for the hooks of the memory manager and the collector: the
// allocation callback (front-end poll), the two memory handlers and the
// literal hook.
#include <stdexcept>
#include <vector>

namespace kxtest {

int gCallbackCalls = 0;
bool gCallbackThrows = false;
int gNoMemoryCalls = 0;
int gLimitCalls = 0;
std::vector<bool> gLiteralCalls;

// Stands in for the front-end poll; throws like an interrupt when asked to.
void countingCallback() {
    ++gCallbackCalls;
    if (gCallbackThrows) throw std::runtime_error("interrupt");
}

// Memory handlers that record the call and return.
void recordingNoMemory() { ++gNoMemoryCalls; }
void recordingLimit() { ++gLimitCalls; }

void recordingLiteralHook(bool flag) { gLiteralCalls.push_back(flag); }

}  // namespace kxtest
