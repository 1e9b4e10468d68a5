// Front-end messages and the one global queue they wait in.
//
// Every request of a front end becomes one message: readers only build and
// append them, the command loop runs one command per pass, the event polls
// run events, and built-ins that wait for an answer take their own
// client's reply out of the queue. Messages are made with a non-throwing
// allocation; one that cannot be made is simply not queued.
#ifndef KALIX_KERNEL_MAIN_MCL_MSSG_H
#define KALIX_KERNEL_MAIN_MCL_MSSG_H

#include <cstdint>

#include "main/mcl_events.h"

class MCLT_client;
class MTheapStream;
class MTmemoryStream;
struct MMMTheader;

// A command id: an opaque, address-sized word chosen by the front end.
using MCLT_cid = int64_t;

class MCLT_mssg {
public:
    explicit MCLT_mssg(MCLT_client* client);
    virtual ~MCLT_mssg();
    MCLT_mssg(const MCLT_mssg&) = delete;
    MCLT_mssg& operator=(const MCLT_mssg&) = delete;

    // Actions: commands, events and init messages; replies that yield an
    // object; callback results; debugger commands.
    virtual void handle();
    virtual void handle(MMMTheader** result);
    virtual void handle(bool& flag, MMMTheader** result);
    virtual void handle(bool& flag);

    // Kind tests.
    virtual bool is_init() const { return false; }
    virtual bool is_event() const { return false; }
    virtual bool is_command() const { return false; }
    virtual bool is_system_result(const MCLT_client*) const { return false; }
    virtual bool is_input(const MCLT_client*) const { return false; }
    virtual bool is_textinput(const MCLT_client*) const { return false; }
    virtual bool is_call_result(const MCLT_client*) const { return false; }
    virtual bool is_debug(const MCLT_client*) const { return false; }

    MCLT_client* client() const { return client_; }
    bool dead() const { return dead_; }
    // Set while the message is handled: an error unwinding out of its
    // handler leaves it set and so marks the message as a leftover.
    void set_dead(bool on) { dead_ = on; }
    MCLT_mssg* next() const { return next_; }

    // --- the queue ---
    static void push_back(MCLT_mssg* m);
    static MCLT_mssg* first();
    // Runs and removes the first init / event message; false when none.
    // The first init taken is the kernel's: any other init still queued
    // then is dropped.
    static bool handle_init();
    // The kernel waits for its init: none was taken, and none of a client
    // that is alive waits in the queue.
    static bool awaits_init();
    static bool handle_event();
    // Runs at most one command of an alive client (a command of a client
    // that is not alive is dropped unrun); false when none was queued. An
    // init met on the way came after the kernel's own and is dropped.
    static bool handle_command();
    // Take the first reply of that kind of client; false when none.
    static bool handle_system_result(MCLT_client* client, MMMTheader** result);
    static bool handle_input(MCLT_client* client, MMMTheader** result);
    static bool handle_textinput(MCLT_client* client, MMMTheader** result);
    static bool handle_call_result(MCLT_client* client, bool& error, MMMTheader** result);
    static bool handle_debug(MCLT_client* client, bool& result);
    // Removes every message left dead by an error or of a client that is
    // not alive.
    static void kill_dead();
    // Removes the client's queued commands (not the one running).
    static void kill_commands(MCLT_client* client);
    // Removes every queued message of the client (not the one running).
    static void kill_client(MCLT_client* client);
    // Removes the client's queued answers (input, text input, system and
    // call results): called before the kernel asks the client something,
    // when any answer still queued belongs to an earlier question.
    static void kill_answers(MCLT_client* client);
    // A message that is not being handled is queued.
    static bool has_message();
    // A command of the client (of any client for null) is being run.
    static bool runs_command_of(const MCLT_client* client);

    // Takes the message out of the queue, deletes it and returns the one
    // that followed it.
    MCLT_mssg* unlink();

protected:
    MCLT_client* client_;
    bool dead_ = false;
    MCLT_mssg* next_ = nullptr;
    MCLT_mssg* prev_ = nullptr;
};

// A command: its id, flags (bit 0: no history entry) and result format (a
// private copy, none for a null or empty name).
class MCLT_command_mssg : public MCLT_mssg {
public:
    MCLT_command_mssg(MCLT_client* client, MCLT_cid cid, long flags, const char* format);
    ~MCLT_command_mssg() override;
    bool is_command() const override { return true; }
    virtual long flags() const { return flags_; }
    virtual const char* format() const { return format_; }
    MCLT_cid cid() const { return cid_; }

protected:
    MCLT_cid cid_;
    long flags_;
    char* format_;
};

// A command text in the kernel's language ("_lan").
class MCLT_kalix_lang_cmd_mssg : public MCLT_command_mssg {
public:
    MCLT_kalix_lang_cmd_mssg(MCLT_client* client, MCLT_cid cid, const char* text, long flags,
                             const char* format);
    void handle() override;
    const char* text() const { return payload_.c_str(); }

private:
    MCLT_kalix_lang_data payload_;
};

// A new active format of an output type (defaults "_res" and "_txt").
class MCLT_format_mssg : public MCLT_mssg {
public:
    MCLT_format_mssg(MCLT_client* client, const char* type, const char* format);
    ~MCLT_format_mssg() override;
    bool is_command() const override { return true; }
    void handle() override;
    const char* type() const { return type_; }
    const char* format() const { return format_; }

private:
    char* type_;
    char* format_;
};

// Tells the client's switch that the kernel is ready, once the commands
// queued before it are done.
class MCLT_send_kernel_ready : public MCLT_mssg {
public:
    using MCLT_mssg::MCLT_mssg;
    bool is_command() const override { return true; }
    void handle() override;
};

// A quit request: the client dozes at once and is marked dead when the
// event runs.
class MCLT_quit_mssg : public MCLT_mssg {
public:
    explicit MCLT_quit_mssg(MCLT_client* client);
    bool is_event() const override { return true; }
    void handle() override;
};

// The init arguments: a vector of count + 1 entries, entry 0 null.
class MCLT_init_mssg : public MCLT_mssg {
public:
    MCLT_init_mssg(MCLT_client* client, int count, const char* const* args);
    ~MCLT_init_mssg() override;
    bool is_init() const override { return true; }
    void handle() override;
    int count() const { return count_; }

private:
    int count_ = 0;
    char** vector_ = nullptr;
};

// The exit status of a shell command.
class MCLT_system_result_mssg : public MCLT_mssg {
public:
    MCLT_system_result_mssg(MCLT_client* client, int status) : MCLT_mssg(client), status_(status) {}
    bool is_system_result(const MCLT_client* c) const override { return c == client_; }
    void handle(MMMTheader** result) override;

private:
    int status_;
};

// An answer to an input request.
class MCLT_input_mssg : public MCLT_mssg {
public:
    MCLT_input_mssg(MCLT_client* client, bool canceled) : MCLT_mssg(client), canceled_(canceled) {}
    bool is_input(const MCLT_client* c) const override { return c == client_; }
    bool canceled() const { return canceled_; }

protected:
    bool canceled_;
};

class MCLT_kalix_lang_input_mssg : public MCLT_input_mssg {
public:
    MCLT_kalix_lang_input_mssg(MCLT_client* client, bool canceled, const char* text)
        : MCLT_input_mssg(client, canceled),
          payload_(text) {}
    void handle(MMMTheader** result) override;
    const char* text() const { return payload_.c_str(); }

private:
    MCLT_kalix_lang_data payload_;
};

// An answer to a text input request (the text copied; may be none).
class MCLT_textinput_mssg : public MCLT_mssg {
public:
    MCLT_textinput_mssg(MCLT_client* client, bool canceled, const char* text);
    ~MCLT_textinput_mssg() override;
    bool is_textinput(const MCLT_client* c) const override { return c == client_; }
    void handle(MMMTheader** result) override;
    bool canceled() const { return canceled_; }
    const char* text() const { return text_; }

private:
    bool canceled_;
    char* text_;
};

// The result of a callback: an error flag and a copy of the mcode bytes.
class MCLT_call_result_mssg : public MCLT_mssg {
public:
    MCLT_call_result_mssg(MCLT_client* client, bool error, MTmemoryStream* stream);
    ~MCLT_call_result_mssg() override;
    bool is_call_result(const MCLT_client* c) const override { return c == client_; }
    void handle(bool& error, MMMTheader** result) override;
    bool error() const { return error_; }

private:
    bool error_;
    MTheapStream* stream_;
};

// A debugger command: letter, file name, file position and expression
// (texts copied; may be none).
class MCLT_dbg_cmd_mssg : public MCLT_mssg {
public:
    MCLT_dbg_cmd_mssg(MCLT_client* client, unsigned char letter, const char* file,
                      unsigned long position, const char* expr);
    ~MCLT_dbg_cmd_mssg() override;
    bool is_debug(const MCLT_client* c) const override { return c == client_; }
    void handle(bool& result) override;
    unsigned char letter() const { return letter_; }
    const char* file() const { return file_; }
    unsigned long position() const { return position_; }
    const char* expr() const { return expr_; }

private:
    unsigned char letter_;
    char* file_;
    unsigned long position_;
    char* expr_;
};

#endif
