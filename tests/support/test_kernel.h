// The kernel of the unit tests. boot() brings it up the way the program
// does, through the module table of start-up (ZELV_modules in the order
// ZEL_init_order), but only up to a chosen module; the error printer and
// the text output are captured; reset() takes it all down again and puts
// every service table back to its defaults, ready for the next boot.
#ifndef KALIX_TESTS_SUPPORT_TEST_KERNEL_H
#define KALIX_TESTS_SUPPORT_TEST_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kxtest {

// Brings up the memory manager and then every module of the start-up order
// up to and including `last` (a module prefix: "MTR", "MCA", "MEV", ...;
// "MMM" for the memory manager alone; "MEV/proc" for the parts of MEV up to
// and including that one), leaving out the modules or parts named in
// `without` ("MHI", "MID/env": a test installs doubles of their services
// instead). A part is the part name of a row in the module table.
// Errors printed from here on are captured.
void boot(const char* last, std::initializer_list<const char*> without = {});

// The arithmetic of the unit tests (a 4 MB stack, the primes below 1000,
// 10 digits, the random float seed of start-up, no event polls) through
// boot("MCA"), then the names, an empty frame chain of their own and the
// identifiers ("MNS", "MFR", "MID/ident"), then the parts in `more`.
void bootIdentifiers(std::initializer_list<const char*> more = {});

// Brings up one more module (the rows of its prefix in the module table
// not up yet) or one part of it ("MID/env"), for a test that skips the
// modules between or sets services of this one before its init runs.
// reset() takes it down with the rest.
void add(const char* module);

// True when the module with this prefix (any of its parts), or the part
// "MOD/part", was brought up.
bool booted(const char* module);

// Takes down the modules boot() brought up (in reverse), all of them or
// those after `downTo` (a module or "MOD/part"), puts back the defaults of every service table and
// hook, and clears the captures.
void reset(const char* downTo = nullptr);

// For tests of a module's own start-up and shut-down: stop() runs the
// shut-downs of a module ("MSY") or of one part of it ("MEV/arith"), start()
// its inits again, through the module table (the shut-downs the table
// leaves to the end of the program as well); restart() does both. The
// module stays listed as brought up: reset() takes it down as usual.
void stop(const char* module);
void start(const char* module);
void restart(const char* module);

// Bytes the memory manager had in use right after the module came up
// ("MMM": after the memory manager itself); 0 for a module not booted.
size_t memoryAfter(const char* module);

// What the error printer printed since boot(): the codes and the texts.
extern std::vector<int32_t> gErrorCodes;
extern std::vector<std::string> gErrorTexts;

// Makes a stream of the test kernel the text output (MIOV_OUTPUT) and
// empties it; output() is what has been written to it since.
void captureOutput();
std::string output();

// Saves every service table and hook of the kernel and puts them back when
// it goes: a test that installs its own entries (a capturing output, a
// double) holds one for as long as they must stay.
class SavedServices {
public:
    SavedServices();
    ~SavedServices();
    SavedServices(const SavedServices&) = delete;
    SavedServices& operator=(const SavedServices&) = delete;

private:
    struct Tables;
    std::unique_ptr<Tables> saved_;
};

// Records one printed error (the capturing printer boot() installs; a
// test's own printer may hand on to it).
void captureError(int32_t code, const char* text);

}  // namespace kxtest

#endif
