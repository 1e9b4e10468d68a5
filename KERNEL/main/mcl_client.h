// Front-end clients, the switch interface through which a client is
// reached, and the table of client contexts.
//
// Everything the kernel says to a front end goes through the send
// operations of an MCLT_client, which forwards each one to its switch; a
// client that is no longer alive swallows what is sent to it and reports
// success. Each switch subclass is one front-end protocol.
#ifndef KALIX_KERNEL_MAIN_MCL_CLIENT_H
#define KALIX_KERNEL_MAIN_MCL_CLIENT_H

#include "main/mcl_mssg.h"
#include "mcode/mt_data.h"
#include "mcode/mt_stream.h"

struct MMMTheader;

// Feature bits of a client.
constexpr long MCL_STAY_ALIVE = 0x1;
constexpr long MCL_COMPLETE_COMMANDS = 0x2;
constexpr long MCL_CAN_DEBUG = 0x4;
constexpr long MCL_CAN_LAZY_DEBUG = 0x8;
constexpr long MCL_DEBUGGER_UI = 0x10;
constexpr long MCL_CAN_PLOT = 0x20;
constexpr long MCL_CAN_PLOT_BIN = 0x40;
constexpr long MCL_CAN_PLOT_RASTER = 0x80;
constexpr long MCL_CAN_PLOT_GIF = 0x100;
constexpr long MCL_CAN_PLOT_POSTSCRIPT = 0x200;
constexpr long MCL_CAN_INPUT = 0x400;
constexpr long MCL_CAN_TEXTINPUT = 0x800;
constexpr long MCL_CAN_HELP = 0x1000;
constexpr long MCL_CAN_HELP_DVI = 0x2000;
constexpr long MCL_CAN_BROWSE_HELP = 0x4000;
constexpr long MCL_CAN_EXEC_SYSTEM = 0x8000;
constexpr long MCL_CAN_QUIT = 0x10000;
constexpr long MCL_CAN_CALLBACK = 0x20000;
constexpr long MCL_CAN_TYPESETTING = 0x40000;

// mcode formats of a client.
constexpr unsigned char MCL_LONG_PARI = 1;
constexpr unsigned char MCL_LONG_TEXT = 2;
constexpr unsigned char MCL_FLOAT_IEEE = 1;
constexpr unsigned char MCL_FLOAT_TEXT = 2;
constexpr unsigned char MCL_CODING_REF = 1;
constexpr unsigned char MCL_CODING_PROP = 2;
constexpr unsigned char MCL_CODING_IDENT = 4;

// ---------------------------------------------------------------------------
// The switch interface: one subclass per front-end protocol
// ---------------------------------------------------------------------------
class MCLT_switch {
public:
    MCLT_switch();
    // Marks every client of the switch dead.
    virtual ~MCLT_switch();
    MCLT_switch(const MCLT_switch&) = delete;
    MCLT_switch& operator=(const MCLT_switch&) = delete;

    virtual bool has_feature(MCLT_client* client, long bit);
    // Default: the arguments as command-line options.
    virtual int do_init(MCLT_client* client, int count, char** vector);
    virtual void do_cmd(MCLT_client* client, MCLT_cid cid, MTmemoryData& payload, long flags,
                        const char* format) = 0;
    // A new object reference.
    virtual MMMTheader* do_input(MCLT_client* client, bool canceled, MTmemoryData& payload) = 0;
    virtual void on_stop_debug(MCLT_client* client);
    virtual void cmd_done(MCLT_client* client) = 0;
    virtual void dbg_cmd_done(MCLT_client* client) = 0;
    virtual void refresh_display_vars(MCLT_client* client);
    virtual void refresh_breakpoints(MCLT_client* client);
    virtual void refresh_call_stack(MCLT_client* client);
    virtual bool ack_stop(MCLT_client* client);
    virtual bool send_kernel_ready(MCLT_client* client) = 0;
    virtual bool send_output(MCLT_client* client, MCLT_cid cid, const char* type,
                             MTmemoryData& payload) = 0;
    virtual bool send_finished(MCLT_client* client, MCLT_cid cid) = 0;
    virtual bool send_complete_cmd(MCLT_client* client, MCLT_cid cid);
    // prompt may be null.
    virtual bool send_input_wanted(MCLT_client* client, MCLT_cid cid, bool text_wanted,
                                   MTmemoryData* prompt) = 0;
    virtual bool send_callback(MCLT_client* client, MCLT_cid cid, MTmemoryStream* stream) = 0;
    virtual bool send_help(MCLT_client* client, const char* topic) = 0;
    virtual bool send_system(MCLT_client* client, const char* command) = 0;
    virtual bool send_frame_changed(MCLT_client* client, const char* frame) = 0;
    virtual bool send_textwidth_changed(MCLT_client* client, long width) = 0;
    virtual bool send_pretty_print_changed(MCLT_client* client, bool on) = 0;
    virtual bool send_format_changed(MCLT_client* client, const char* type,
                                     const MTformat& format) = 0;
    virtual bool send_select_format(MCLT_client* client, const char* type, int count,
                                    const MTformat* formats) = 0;
    virtual bool send_status(MCLT_client* client) = 0;
    virtual bool send_input_completion(MCLT_client* client, const char* list,
                                       const char* completion) = 0;
    // A heap text (free()) handed over to the caller, or null.
    virtual char* completion();
    virtual char* all_possible_completions();
    virtual bool send_plot_result_file(MCLT_client* client, MCLT_cid cid, const char* file) = 0;
    virtual bool send_dbg_cmd_wanted(MCLT_client* client, MCLT_cid cid) = 0;
    virtual bool send_dbg_info(MCLT_client* client, char kind, const char* file, long line,
                               const char* name, long level, long depth) = 0;
    virtual bool send_display_list(MCLT_client* client, int count, const char* const* names,
                                   const char* const* values) = 0;
    virtual bool send_breakpoint_list(MCLT_client* client, int count, const char* const* files,
                                      const unsigned long* positions,
                                      const char* const* conditions) = 0;
    virtual bool send_call_stack(MCLT_client* client, long level, int count,
                                 const char* const* files, const unsigned long* positions,
                                 const char* const* names) = 0;
    virtual bool send_init_wanted(MCLT_client* client) = 0;
    virtual bool send_reset(MCLT_client* client) = 0;
    virtual bool send_quit() = 0;
    virtual bool quit_without_clients();

    // True when every switch (and there is none) quits without clients.
    static bool all_switches_quit_without_clients();
    static MCLT_switch* first_switch();
    MCLT_switch* next_switch() const { return next_; }

private:
    MCLT_switch* next_ = nullptr;
};

// ---------------------------------------------------------------------------
// A client
// ---------------------------------------------------------------------------
class MCLT_client {
public:
    // Linked at the front of the client list with the next id; queues the
    // "kernel ready" message.
    MCLT_client(MCLT_switch* sw, const char* name, const char* frame, unsigned char long_format,
                unsigned char float_format, unsigned char coding, long features);
    ~MCLT_client();
    MCLT_client(const MCLT_client&) = delete;
    MCLT_client& operator=(const MCLT_client&) = delete;

    // --- registry ---
    static MCLT_client* first_client();
    MCLT_client* next_client() const { return next_; }
    static MCLT_client* get_client(long id);
    // The newest client of that name.
    static MCLT_client* get_client(const char* name);
    // Unlinks and deletes every client that is not alive, then drops the
    // dead messages.
    static void remove_dead();
    // Marks dead every client of the switch.
    static void remove_switch(MCLT_switch* sw);
    static void quit_all();
    // The client whose context is active, or null.
    static MCLT_client* act_client();

    // --- one client ---
    long id() const { return id_; }
    bool is_first_client() const { return id_ == 1; }
    bool alive() const { return switch_ != nullptr && !dozing_; }
    void doze() { dozing_ = true; }
    void mark_dead();
    bool has_feature(long bit);
    unsigned char mcode_long_format() const { return long_format_; }
    unsigned char mcode_float_format() const { return float_format_; }
    unsigned char mcode_coding() const { return coding_; }
    const char* name() const { return name_; }
    long context_index() const { return context_; }
    MCLT_switch* get_switch() const { return switch_; }
    MCLT_cid current_cmd() const { return cid_; }
    void activate();

    // count and vector as a program's arguments (vector[0] stands for the
    // program).
    void do_init(int count, char** vector);
    void on_cmd(MCLT_cid cid) { cid_ = cid; }
    void do_cmd(MTmemoryData& payload, long flags, const char* format);
    MMMTheader* do_input(bool canceled, MTmemoryData& payload);
    void cmd_done();
    void dbg_cmd_done();
    void on_stop_debug();
    void refresh_display_vars();
    void refresh_breakpoints();
    void refresh_call_stack();
    bool ack_stop();

    // --- send operations ---
    bool send_kernel_ready();
    bool send_output(const char* type, MTmemoryData& payload);
    bool send_finished();
    bool send_complete_cmd();
    bool send_input_wanted(bool text_wanted, MTmemoryData* prompt);
    bool send_callback(MTmemoryStream* stream);
    bool send_help(const char* topic);
    bool send_system(const char* command);
    bool send_frame_changed(const char* frame);
    bool send_textwidth_changed(long width);
    bool send_pretty_print_changed(bool on);
    bool send_format_changed(const char* type, const MTformat& format);
    bool send_select_format(const char* type, int count, const MTformat* formats);
    bool send_status();
    bool send_input_completion(const char* list, const char* completion);
    char* completion();
    char* all_possible_completions();
    bool send_plot_result_file(const char* file);
    bool send_dbg_cmd_wanted();
    bool send_dbg_info(char kind, const char* file, long line, const char* name, long level,
                       long depth);
    bool send_display_list(int count, const char* const* names, const char* const* values);
    bool send_breakpoint_list(int count, const char* const* files, const unsigned long* positions,
                              const char* const* conditions);
    bool send_call_stack(long level, int count, const char* const* files,
                         const unsigned long* positions, const char* const* names);
    bool send_init_wanted();
    bool send_reset();
    bool send_quit();

private:
    friend void MCL_exit();
    void unlink_client();

    MCLT_switch* switch_;
    MCLT_client* next_ = nullptr;
    MCLT_client* prev_ = nullptr;
    long id_;
    long context_ = -1;
    MCLT_cid cid_ = 0;
    char* frame_;
    char* name_;
    unsigned char long_format_;
    unsigned char float_format_;
    unsigned char coding_;
    long features_;
    bool dozing_ = false;
};

// ---------------------------------------------------------------------------
// Client contexts: per client the history, parser, output and frame
// contexts, in a kernel cell of memory type 104 held in a growable table.
// ---------------------------------------------------------------------------
long MCL_new_context(const char* frame);
void MCL_delete_context(long index);
void MCL_activate_context(long index, bool on);

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
// Makes the (empty) context table, a collector root, and installs the
// client senders into the output and frame modules.
void MCL_init();
// Deletes every context, the table and the queued messages; gives the
// other modules back the senders they had before MCL_init.
void MCL_exit();

// Installs the queue and client operations into the start-up hooks
// (ZELV_services): has_message, handle_init, handle_command, handle_event,
// remove_dead_clients, any_client, switches_quit_without_clients,
// act_client, client_has_feature, activate_first_client, kill_commands,
// ack_stop, queue_quit, send_output, delete_switch.
void MCL_install_services();

#endif
