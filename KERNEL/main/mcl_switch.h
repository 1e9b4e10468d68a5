// The classic switch: the common base of the line-oriented front ends
// (terminal, editor and raw modes), which the kernel drives itself. Each
// time the kernel is ready or a command finished, the switch prompts and
// blocks until the front end delivers the next command, which it queues for
// the command loop; every answer of the front end is queued the same way.
//
// MCLT_classic_dbg_switch adds what the source-level debugger needs from
// such a front end: the "wdz>" prompt, debugger command lines translated
// into debugger-command messages, and the dialogue with an outside viewer
// through two files under /tmp, announced by SIGCONT.
#ifndef KALIX_KERNEL_MAIN_MCL_SWITCH_H
#define KALIX_KERNEL_MAIN_MCL_SWITCH_H

#include <csignal>
#include <cstddef>
#include <memory>
#include <string>

#include "base/mcl_bytestream.h"
#include "main/mcl_client.h"
#include "mcode/mt_stream.h"

// 1 while the kernel waits for the viewer's acknowledgement; the SIGCONT
// handler clears it.
extern volatile sig_atomic_t MDIV_waiting;

// A front end without the debugger's views: its stop information, display
// list, breakpoint list and call stack are dropped, each answered with
// shown.
template <class Switch, bool shown>
class MCLT_no_dbg_views : public Switch {
public:
    bool send_dbg_info(MCLT_client*, char, const char*, long, const char*, long, long) override {
        return shown;
    }
    bool send_display_list(MCLT_client*, int, const char* const*, const char* const*) override {
        return shown;
    }
    bool send_breakpoint_list(MCLT_client*, int, const char* const*, const unsigned long*,
                              const char* const*) override {
        return shown;
    }
    bool send_call_stack(MCLT_client*, long, int, const char* const*, const unsigned long*,
                         const char* const*) override {
        return shown;
    }
};

class MCLT_classic_switch : public MCLT_no_dbg_views<MCLT_switch, true> {
public:
    // --- MCLT_switch ---
    // The arguments as command-line options, then the banner.
    int do_init(MCLT_client* client, int count, char** vector) override;
    // Parses and runs the text, then cmd_done and send_finished.
    void do_cmd(MCLT_client* client, MCLT_cid cid, MTmemoryData& payload, long flags,
                const char* format) override;
    MMMTheader* do_input(MCLT_client* client, bool canceled, MTmemoryData& payload) override;
    void cmd_done(MCLT_client*) override {}
    void dbg_cmd_done(MCLT_client*) override {}
    // Prompt, then wait for the next command; false without waiting when
    // no prompt could be shown.
    bool send_kernel_ready(MCLT_client* client) override;
    bool send_finished(MCLT_client* client, MCLT_cid cid) override;
    bool send_input_wanted(MCLT_client* client, MCLT_cid cid, bool text_wanted,
                           MTmemoryData* prompt) override;
    // Callbacks always fail in these modes.
    bool send_callback(MCLT_client* client, MCLT_cid cid, MTmemoryStream* stream) override;
    // Chooses "_txt", else the first text format that is not "_nul", else
    // "_nul", and queues it; false when nothing could be chosen.
    bool send_select_format(MCLT_client* client, const char* type, int count,
                            const MTformat* formats) override;
    bool send_init_wanted(MCLT_client* client) override;
    bool send_input_completion(MCLT_client*, const char*, const char*) override { return true; }
    bool send_frame_changed(MCLT_client*, const char*) override { return true; }
    bool send_reset(MCLT_client*) override { return true; }
    bool send_quit() override { return true; }
    bool send_dbg_cmd_wanted(MCLT_client*, MCLT_cid) override { return false; }

    // --- classic front ends ---
    // Makes the one client (text integers, IEEE floats, identifiers by
    // name, no features) and asks it for its init; false when it could not
    // be made.
    virtual bool new_client();
    // Marks the first client dead.
    virtual void remove_client();
    virtual void show_banner() = 0;
    virtual void await_command(MCLT_client* client) = 0;
    virtual void await_input(MCLT_client* client, const char* prompt) = 0;
    virtual void await_textinput(MCLT_client* client, const char* prompt) = 0;
    virtual bool send_prompt() = 0;

    // Queues a message; false for a message that could not be made.
    static bool post_message(MCLT_mssg* message);
};

// Breakpoint lists and call stacks are refused (false): the terminal
// debugger shows neither.
class MCLT_classic_dbg_switch : public MCLT_no_dbg_views<MCLT_classic_switch, false> {
public:
    // Removes the dialogue files when the dialogue was set up.
    ~MCLT_classic_dbg_switch() override;

    // Reads a command line and queues it as a command.
    void await_command(MCLT_client* client) override;
    // Prompts "wdz>" and reads debugger command lines until one queued a
    // message; false when no prompt could be shown or input has ended.
    bool send_dbg_cmd_wanted(MCLT_client* client, MCLT_cid cid) override;
    // While the interactive debugger runs an interrupt becomes a step.
    bool ack_stop(MCLT_client* client) override;
    void on_stop_debug(MCLT_client*) override {}
    // The stop information file: one line "kind file line name".
    bool send_dbg_info(MCLT_client* client, char kind, const char* file, long line,
                       const char* name, long level, long depth) override;
    // The display information file: one line "name = value" per entry.
    bool send_display_list(MCLT_client* client, int count, const char* const* names,
                           const char* const* values) override;

    virtual void init_dbg();
    virtual bool await_dbg_cmd(MCLT_client* client);
    virtual bool send_dbg_prompt();
    // Reads the next command line into the line buffer, zero-terminated.
    virtual void read_command() = 0;
    virtual void deactivate_dbg_ui();
    virtual bool open_dbg_comm_file(const char* name);
    virtual void close_dbg_comm_file(bool notify);
    virtual void write_dbg_info(char kind, const char* file, long line, const char* name);
    virtual void write_dbg_display_var(const char* name, const char* value);

    // Translates one debugger command line into a queued message; false
    // (with a message on the debugger's error output) for a bad line.
    bool parse_dbg_cmd(MCLT_client* client, const char* text);
    // Scans the next symbol: '1' a name, '2' a number, '3' digits followed
    // by more, '4' nothing, '0' too long. Blanks, tabs and the separator
    // before it are skipped.
    char dbg_next_symbol(const char* text, size_t& position, char separator);

    // The text of the line buffer.
    const char* line_text();
    const std::string& stop_file_name() const { return stop_file_; }
    const std::string& display_file_name() const { return display_file_; }
    long symbol_number() const { return symbol_number_; }
    const std::string& symbol_text() const { return symbol_text_; }
    char last_letter() const { return last_letter_; }

protected:
    MTheapStream line_{512, 512};
    bool dialogue_ready_ = false;
    std::string stop_file_;
    std::string display_file_;
    char last_letter_ = 0;
    long symbol_number_ = 0;
    std::string symbol_text_;
    std::unique_ptr<MCLT_iostream> dialogue_;
    int pid_ = 0;
};

#endif
