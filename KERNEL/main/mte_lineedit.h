// The terminal line editor and the raw terminal mode.
//
// The kernel reads terminal input itself: raw mode through termios, keys
// one by one (VT100 cursor and editing keys decoded), a single-line editor
// that scrolls a long line horizontally behind "$" markers, a history of
// earlier lines with prefix search, and name completion through the active
// client. Standard input that is not a terminal is read line by line.
//
// Standard input is read without stdio buffering (one small buffer of this
// unit), so that lines, keys and the interrupt menu can share it. The end
// of standard input ends the session: the kernel's status becomes quit
// (keys then read as Return).
//
// While a line is edited SIGINT is caught by MLE_catchint, which only sets
// a flag; the editor sees it at once (SIGINT is blocked except while the
// editor waits for a key) and hands the line back as interrupted.
#ifndef KALIX_KERNEL_MAIN_MTE_LINEEDIT_H
#define KALIX_KERNEL_MAIN_MTE_LINEEDIT_H

#include <termios.h>

#include <csignal>

class MCLT_iostream;

constexpr int MLE_HISTORY_SIZE = 16384;
// The editor uses at most this many bytes of a line buffer.
constexpr int MLE_LINE_SIZE = 512;
// MSCV_ERROR after the user interrupted the editor.
constexpr short MLE_ERR_INTERRUPT = 1108;

// Results of OsFgets_main.
constexpr int MLE_DONE = 0;         // the line is finished
constexpr int MLE_FULL = 1;         // the buffer is full: continue with a new piece
constexpr int MLE_INTERRUPTED = 2;  // the user interrupted (MSCV_ERROR is 1108)

// Results of osReadByte besides a byte.
constexpr int MLE_EOF = -1;     // end of standard input
constexpr int MLE_SIGNAL = -3;  // a signal interrupted the wait

// Earlier lines, newest first, each ending in a newline; the used part
// ends at the first zero byte.
extern char osHistory[MLE_HISTORY_SIZE];
// Index of a line in osHistory (0: the newest), kept between lines.
extern int osHistoryPos;
// Columns the editor may use after the prompt, plus one.
extern int osWidth;
// The terminal settings before raw mode, and the raw settings.
extern struct termios osOld;
extern struct termios osNew;

// Set while the terminal waits for a key or a line.
extern unsigned char MLEV_INTERACTIV;
// Standard input is not a terminal.
extern unsigned char MLEV_READING_FROM_PIPE;
// The continuation prompt "&> " is showing.
extern unsigned char MSCV_cont_mode;
// 1108 after the user interrupted the editor; the caller resets it.
extern short MSCV_ERROR;
// Set by MLE_catchint.
extern volatile sig_atomic_t MLEV_sigint;

// One command line into buffer (at most size - 1 characters): edited at a
// terminal, a plain line from a pipe (echoed when the Echo preference is
// on). The buffer when the text is not empty, else null. At the end of
// standard input the status becomes quit.
char* OsFgets(char* buffer, int size, MCLT_iostream* stream);
// Edits one line at the terminal. Mode 1: Return ends the line, which then
// ends in a newline. Mode 0: Return inserts a newline; Ctrl-D at the end of
// the text ends it. Returns MLE_DONE, MLE_FULL or MLE_INTERRUPTED.
int OsFgets_main(char* buffer, int size, MCLT_iostream* stream, int mode);

// Raw terminal mode of standard input; when it is no terminal
// MLEV_READING_FROM_PIPE is set and the width is 512.
void osStartraw();
void osStopraw();
bool osIsRaw();
// One key: VT100 sequences decoded, the erase character as 8, Return once
// the status is quit; a negative value when the editor was interrupted.
int osGetch();
// Writes one character to standard output while the Echo preference is on.
void osPutch(int c);
// One byte of standard input, MLE_EOF or MLE_SIGNAL.
int osReadByte();
// Drops the keys typed so far: those read ahead and those the terminal
// still holds.
void osDiscardInput();
// Puts standard input on the controlling terminal ("/dev/tty"), dropping
// what was buffered; false when there is none (standard input then reads
// as ended).
bool osReopenTerminal();

// The editor's SIGINT handler: sets MLEV_sigint.
void MLE_catchint(int sig);
// Notes whether standard input is a terminal.
void MLI_init();
void MLI_mark_literals(bool flag);

// Installs line_input_init, term_is_raw, term_stop_raw and term_start_raw
// into the start-up hooks (ZELV_services).
void MLE_install_services();

#endif
