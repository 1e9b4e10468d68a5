// A reading channel over an unbuffered pipe: a test writes bytes into the
// pipe and reads the framed messages back through the channel.
#ifndef KALIX_TESTS_MDM_PIPED_CHANNEL_H
#define KALIX_TESTS_MDM_PIPED_CHANNEL_H

#include <unistd.h>

#include <cstdio>
#include <string>

#include "out/mpr_channel.h"

struct PipedChannel {
    int fds[2] = {-1, -1};
    FILE* in = nullptr;
    _MPRSchannel ch;

    PipedChannel() {
        if (pipe(fds) != 0) return;
        in = fdopen(fds[0], "r");
        setvbuf(in, nullptr, _IONBF, 0);
        MPR_openFP(&ch, in);
    }
    ~PipedChannel() {
        if (in) std::fclose(in);
        if (fds[1] >= 0) close(fds[1]);
    }
    PipedChannel(const PipedChannel&) = delete;
    PipedChannel& operator=(const PipedChannel&) = delete;

    // False when the pipe could not be made.
    bool ok() const { return in != nullptr; }
    // Writes the bytes into the pipe; false when not all of them went.
    bool put(const std::string& bytes) {
        return write(fds[1], bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // The text of the current message, up to its end.
    std::string text() {
        std::string t;
        for (int v = MPR_get(&ch); !MPR_EOM(v); v = MPR_get(&ch)) t.push_back(char(MPR_convert(v)));
        return t;
    }
};

#endif
