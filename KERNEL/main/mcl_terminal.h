// The terminal front end: the kernel talks to a user at a terminal, or
// reads commands from a pipe, on its standard input and output. Command
// lines come through the line editor; a statement may go on over several
// lines under the continuation prompt "&> "; an interrupt during a
// computation opens a small menu; help pages are shown through the pager;
// the debugger is served by the text command line and the dialogue files
// of the classic switch.
#ifndef KALIX_KERNEL_MAIN_MCL_TERMINAL_H
#define KALIX_KERNEL_MAIN_MCL_TERMINAL_H

#include "main/mcl_switch.h"

class MCLT_tty_switch : public MCLT_classic_dbg_switch {
public:
    // The viewer of the debugger dialogue is the parent process when the
    // front end's debugger is on (debug-mode flag 8), else none.
    MCLT_tty_switch();
    ~MCLT_tty_switch() override;

    bool has_feature(MCLT_client* client, long bit) override;
    // Text goes to standard output as it is; other payloads are not shown
    // (false).
    bool send_output(MCLT_client* client, MCLT_cid cid, const char* type,
                     MTmemoryData& payload) override;
    // No prompt once the kernel's status is quit.
    bool send_finished(MCLT_client* client, MCLT_cid cid) override;
    bool send_complete_cmd(MCLT_client* client, MCLT_cid cid) override;
    // Runs the line buffer; an incomplete last statement keeps the text
    // (the statements already run blanked out) and asks for the next line.
    void do_cmd(MCLT_client* client, MCLT_cid cid, MTmemoryData& payload, long flags,
                const char* format) override;
    // The interrupt menu: (a)bort, (c)ontinue, (q)uit.
    bool ack_stop(MCLT_client* client) override;
    // Shows the help page of a topic through the pager (raises 1021 for a
    // topic or page that cannot be shown).
    bool send_help(MCLT_client* client, const char* topic) override;
    bool send_system(MCLT_client* client, const char* command) override;
    bool send_textwidth_changed(MCLT_client*, long) override { return true; }
    bool send_pretty_print_changed(MCLT_client*, bool) override { return true; }
    bool send_format_changed(MCLT_client*, const char*, const MTformat&) override { return true; }
    bool send_status(MCLT_client*) override { return true; }
    bool send_plot_result_file(MCLT_client*, MCLT_cid, const char*) override { return true; }
    // Keeps copies of the completion and the candidate list.
    bool send_input_completion(MCLT_client* client, const char* list,
                               const char* completion) override;
    // Hands the kept text over to the caller (free()) and forgets it.
    char* completion() override;
    char* all_possible_completions() override;

    void show_banner() override;
    bool send_prompt() override;
    void read_command() override;
    // A debugger command line; false (nothing queued) at the end of the
    // input or for a line discarded by an interrupt.
    bool await_dbg_cmd(MCLT_client* client) override;
    void await_input(MCLT_client* client, const char* prompt) override;
    void await_textinput(MCLT_client* client, const char* prompt) override;

    // The continuation prompt "&> ".
    virtual bool send_long_prompt();
    // Reads an input answer into stream (zero-terminated): an expression
    // ends with Return, a text with Ctrl-D. False when the user
    // interrupted.
    virtual bool read_input(MTheapStream& stream, bool expression_wanted);

    bool continuation_pending() const { return continuation_; }

private:
    void report_unfinished(const char* text);
    // Writes the prompt when prompts are on; cont_mode 1 while a command
    // goes on over lines.
    bool show_prompt(const char* prompt, int cont_mode);

    bool continuation_ = false;
    char* kept_completion_ = nullptr;
    char* kept_list_ = nullptr;
};

// Help topics are letters, digits and "_:.+-", without "..".
bool MCL_help_topic_ok(const char* topic);

// Installs into the start-up hooks (ZELV_services) the terminal switch as
// the front end of every mode letter other than 'X', 'E' and 'M'
// (new_switch), and the new_client of the classic switches
// (switch_new_client).
void MCL_install_terminal_services();

#endif
