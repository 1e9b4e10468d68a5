// The pseudo-terminal mode the terminal tests start kalix in.
#ifndef KALIX_TESTS_SUPPORT_PTY_MODE_H
#define KALIX_TESTS_SUPPORT_PTY_MODE_H

#include <termios.h>

#include <cstring>

namespace kxterm {

// The mode kalix leaves the terminal in between two lines: no line editing
// by the terminal and no echo, so that keys sent early are neither echoed
// twice nor held back; Ctrl-C, Ctrl-\ and Backspace as usual.
inline termios betweenLinesMode() {
    termios mode;
    std::memset(&mode, 0, sizeof mode);
    mode.c_iflag = ICRNL;
    mode.c_oflag = OPOST | ONLCR;
    mode.c_cflag = CS8 | CREAD;
    mode.c_lflag = ISIG;
    mode.c_cc[VINTR] = 3;
    mode.c_cc[VQUIT] = 28;
    mode.c_cc[VERASE] = 127;
    mode.c_cc[VMIN] = 1;
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    return mode;
}

}  // namespace kxterm

#endif
