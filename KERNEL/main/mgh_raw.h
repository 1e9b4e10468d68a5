// The editor (-E) and raw (-R) front ends: the kernel is the child of a
// front-end program and talks to it over its standard input and output
// with the framed messages of out/mpr_channel.h.
#ifndef KALIX_KERNEL_MAIN_MGH_RAW_H
#define KALIX_KERNEL_MAIN_MGH_RAW_H

#include "out/mpr_channel.h"
#include "main/mcl_switch.h"

extern _MPRSchannel* Send_to_xkalix;
extern _MPRSchannel* Recv_from_xkalix;
extern _MPRSchannel* Send_to_lumo;

typedef void (*MGHT_handler)(int type, const char* payload);
extern MGHT_handler MGH_JumpTab[72];

void MGH_init();
void MGH_exit();
// Writes one message; an empty text of type 2 is not sent.
void MGH_write(const char* text, _MPRSchannel* channel, int type);
void MGH_send_prompt();
// Whether a request of the front end waits (its start and type have
// arrived, or it was read ahead during a computation); false without a
// raw or editor front end.
bool MGH_request_waits();

class MCLT_mgh_switch : public MCLT_classic_dbg_switch {
public:
    explicit MCLT_mgh_switch(bool editor);
    ~MCLT_mgh_switch() override;

    bool new_client() override;
    bool has_feature(MCLT_client* client, long bit) override;
    bool send_output(MCLT_client* client, MCLT_cid cid, const char* type,
                     MTmemoryData& payload) override;
    bool send_help(MCLT_client* client, const char* topic) override;
    // Shows the command to the front end; the kernel runs nothing itself
    // and answers the system built-in at once (status -1: not run here).
    bool send_system(MCLT_client* client, const char* command) override;
    bool send_plot_result_file(MCLT_client* client, MCLT_cid cid, const char* file) override;
    bool send_textwidth_changed(MCLT_client* client, long width) override;
    bool send_pretty_print_changed(MCLT_client* client, bool on) override;
    bool send_status(MCLT_client* client) override;
    bool send_format_changed(MCLT_client*, const char*, const MTformat&) override { return true; }
    bool send_input_completion(MCLT_client* client, const char* list,
                               const char* completion) override;
    bool send_dbg_info(MCLT_client* client, char kind, const char* file, long line,
                       const char* name, long level, long depth) override;
    bool send_display_list(MCLT_client* client, int count, const char* const* names,
                           const char* const* values) override;
    bool send_breakpoint_list(MCLT_client* client, int count, const char* const* files,
                              const unsigned long* lines, const char* const* conditions) override;
    bool send_call_stack(MCLT_client* client, long level, int count, const char* const* files,
                         const unsigned long* lines, const char* const* names) override;
    void refresh_display_vars(MCLT_client* client) override;
    void refresh_breakpoints(MCLT_client* client) override;
    void refresh_call_stack(MCLT_client* client) override;
    bool ack_stop(MCLT_client* client) override;
    void on_stop_debug(MCLT_client*) override {}

    void show_banner() override;
    bool send_prompt() override;
    bool send_dbg_prompt() override;
    void read_command() override;
    void await_command(MCLT_client* client) override;
    void await_input(MCLT_client* client, const char* prompt) override;
    void await_textinput(MCLT_client* client, const char* prompt) override;
    bool await_dbg_cmd(MCLT_client* client) override;
    void init_dbg() override {}
    void deactivate_dbg_ui() override {}

    int last_type() const { return type_; }

private:
    bool editor_;
    int type_ = 0;
};

// The switch of mode 'E' (editor) or 'M' (raw); null for other modes.
MCLT_switch* MGH_new_switch(char mode);

#endif
