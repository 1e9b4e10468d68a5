// A real kernel behind the client in the end-to-end tests: a handler that
// answers the kernel's init request with the library folder, and waiting
// for the kernel's replies.
#ifndef KALIX_TESTS_KXCLIENT_KERNEL_SESSION_H
#define KALIX_TESTS_KXCLIENT_KERNEL_SESSION_H

#include <poll.h>

#include <chrono>
#include <functional>
#include <string>

#include "client/mt_udsprocess.h"
#include "client_doubles.h"

// Answers the kernel's init request with the library folder.
class LibraryHandler : public RecordingHandler {
public:
    void on_init_wanted() override {
        RecordingHandler::on_init_wanted();
        char l[] = "-l";
        std::string lib = KALIX_LIB;
        char* args[] = {l, &lib[0]};
        kernel()->send_init(2, args);
    }
};

// True when some recorded event starts with prefix.
inline bool has_event(RecordingHandler const& h, std::string const& prefix) {
    for (std::string const& e : h.events)
        if (e.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// Reads the kernel's replies until done() holds (true) or 20 s have passed
// or the connection is gone (done() then).
inline bool pump_until(MTudsKernel* k, std::function<bool()> const& done) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        int const fd = k->get_client_fd();
        if (fd < 0 || std::chrono::steady_clock::now() > end) return done();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) MTudsKernel::read_input(fd);
    }
    return true;
}

#endif
