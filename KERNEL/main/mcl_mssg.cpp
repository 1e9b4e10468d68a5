/*
 * Keeps the messages from front ends in one global, doubly linked queue and turns them into calls
 * on their clients. push_back appends a message, and the handle_ functions pick the first live one
 * of the wanted kind, run its handler and delete it. Commands, events, the init and the various
 * answers share the queue, so a running command can take out an event or its own answer while
 * later commands wait. The dead flag marks a message whose handler has started, which keeps nested
 * polling from running it twice.
 */
#include "main/mcl_mssg.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "arith/mca_number.h"
#include "out/mio_out.h"
#include "main/mcl_client.h"
#include "main/mdb_debugger.h"
#include "base/zel_hooks.h"
#include "mcode/mt_stream.h"
#include "store/mtr_constructors.h"

namespace {

// Both ends are null when the queue is empty; otherwise the first message has no prev_ and the
// last no next_.
MCLT_mssg* mcl_first = nullptr;
MCLT_mssg* mcl_last = nullptr;
// Set once an init handler has returned normally, and not cleared in the functions here; from then
// on awaits_init answers false.
bool mcl_init_taken = false;

// A heap copy (free()), none for null.
char* mcl_copy(const char* text) { return text ? strdup(text) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// The base and the queue
// ---------------------------------------------------------------------------
MCLT_mssg::MCLT_mssg(MCLT_client* client) : client_(client) {}

MCLT_mssg::~MCLT_mssg() = default;

void MCLT_mssg::handle() {}
// A message kind that does not override this still gives its caller a defined result, null.
void MCLT_mssg::handle(MMMTheader** result) {
    if (result) *result = nullptr;
}
void MCLT_mssg::handle(bool& flag, MMMTheader** result) {
    flag = false;
    if (result) *result = nullptr;
}
void MCLT_mssg::handle(bool&) {}

// The queue owns the message from here on and unlink deletes it, so it must come from new and must
// not be queued already.
void MCLT_mssg::push_back(MCLT_mssg* m) {
    if (!m) return;
    m->next_ = nullptr;
    m->prev_ = mcl_last;
    if (mcl_last) mcl_last->next_ = m;
    else mcl_first = m;
    mcl_last = m;
}

MCLT_mssg* MCLT_mssg::first() { return mcl_first; }

// Returns the successor, read before the message is deleted, so a loop can go on from it. Call it
// only on a queued message: one without neighbours is taken for the sole entry, and both ends are
// set to null.
MCLT_mssg* MCLT_mssg::unlink() {
    MCLT_mssg* after = next_;
    if (prev_) prev_->next_ = next_;
    else mcl_first = next_;
    if (next_) next_->prev_ = prev_;
    else mcl_last = prev_;
    delete this;
    return after;
}

// The dead flag is set while a message is handled; an error unwinding out
// of the handler leaves it set, which marks the message as a leftover.
namespace {

// The message stays linked while act runs, and its neighbours are read only afterwards in unlink,
// so the handler may queue or remove other messages.
template <class Act>
bool mcl_run(MCLT_mssg* m, Act act) {
    m->set_dead(true);
    act(m);
    m->set_dead(false);
    m->unlink();
    return true;
}

// Dead messages are passed over, so a poll from inside a handler cannot start that handler again.
// When nothing matches, act is not called and the caller's outputs keep their values.
template <class Test, class Act>
bool mcl_take_first(Test test, Act act) {
    for (MCLT_mssg* m = mcl_first; m; m = m->next())
        if (!m->dead() && test(m)) return mcl_run(m, act);
    return false;
}

}  // namespace

// Only one init is carried out. With init A, a command and init B queued, A is handled, B is
// deleted unread and the command stays. If the handler of A raises an error, neither the flag nor
// the clean-up is reached.
bool MCLT_mssg::handle_init() {
    if (!mcl_take_first([](MCLT_mssg* m) { return m->is_init(); },
                        [](MCLT_mssg* m) { m->handle(); }))
        return false;
    mcl_init_taken = true;
    for (MCLT_mssg* m = mcl_first; m;) m = m->is_init() && !m->dead() ? m->unlink() : m->next();
    return true;
}

// True while no init has been handled and none from a living client is queued; an init whose
// client has died does not count.
bool MCLT_mssg::awaits_init() {
    if (mcl_init_taken) return false;
    for (MCLT_mssg* m = mcl_first; m; m = m->next())
        if (m->is_init() && !m->dead() && m->client() && m->client()->alive()) return false;
    return true;
}

bool MCLT_mssg::handle_event() {
    return mcl_take_first([](MCLT_mssg* m) { return m->is_event(); },
                          [](MCLT_mssg* m) { m->handle(); });
}

// True means that a command was consumed, not that it ran: one from a dead client is deleted and
// also gives true. Events and answers met on the way are stepped over and stay queued for their
// own takers.
bool MCLT_mssg::handle_command() {
    MCLT_mssg* m = mcl_first;
    while (m) {
        // An init nobody asked for would stay queued for ever, and the
        // loop would never wait for input again.
        if (m->dead() || m->is_init()) {
            m->set_dead(false);
            m = m->unlink();
            continue;
        }
        if (!m->is_command()) {
            m = m->next();
            continue;
        }
        MCLT_client* client = m->client();
        if (!client || !client->alive()) {
            m->unlink();
            return true;
        }
        // The client's context is activated first, so that the command runs with the history,
        // parser and output of its own client.
        return mcl_run(m, [client](MCLT_mssg* c) {
            client->activate();
            c->handle();
        });
    }
    return false;
}

// The client is part of the test, so an answer from another front end stays queued. On success the
// caller owns the object put into result.
bool MCLT_mssg::handle_system_result(MCLT_client* client, MMMTheader** result) {
    return mcl_take_first([client](MCLT_mssg* m) { return m->is_system_result(client); },
                          [result](MCLT_mssg* m) { m->handle(result); });
}

bool MCLT_mssg::handle_input(MCLT_client* client, MMMTheader** result) {
    return mcl_take_first([client](MCLT_mssg* m) { return m->is_input(client); },
                          [result](MCLT_mssg* m) { m->handle(result); });
}

bool MCLT_mssg::handle_textinput(MCLT_client* client, MMMTheader** result) {
    return mcl_take_first([client](MCLT_mssg* m) { return m->is_textinput(client); },
                          [result](MCLT_mssg* m) { m->handle(result); });
}

bool MCLT_mssg::handle_call_result(MCLT_client* client, bool& error, MMMTheader** result) {
    return mcl_take_first([client](MCLT_mssg* m) { return m->is_call_result(client); },
                          [&error, result](MCLT_mssg* m) { m->handle(error, result); });
}

bool MCLT_mssg::handle_debug(MCLT_client* client, bool& result) {
    return mcl_take_first([client](MCLT_mssg* m) { return m->is_debug(client); },
                          [&result](MCLT_mssg* m) { m->handle(result); });
}

// This also deletes a message whose handler is still running, so it must be called only from
// outside the handlers.
void MCLT_mssg::kill_dead() {
    for (MCLT_mssg* m = mcl_first; m;) {
        if (m->dead() || !m->client() || !m->client()->alive()) m = m->unlink();
        else m = m->next();
    }
}

// The running command is marked dead and therefore spared, which lets a handler call this; the
// client's events and answers are kept.
void MCLT_mssg::kill_commands(MCLT_client* client) {
    for (MCLT_mssg* m = mcl_first; m;) {
        if (m->client() == client && m->is_command() && !m->dead()) m = m->unlink();
        else m = m->next();
    }
}

void MCLT_mssg::kill_client(MCLT_client* client) {
    for (MCLT_mssg* m = mcl_first; m;) {
        if (m->client() == client && !m->dead()) m = m->unlink();
        else m = m->next();
    }
}

// An answer whose handler has already started is left alone, since mcl_run still has to unlink it.
void MCLT_mssg::kill_answers(MCLT_client* client) {
    for (MCLT_mssg* m = mcl_first; m;) {
        if (!m->dead() && (m->is_input(client) || m->is_textinput(client) ||
                           m->is_system_result(client) || m->is_call_result(client)))
            m = m->unlink();
        else m = m->next();
    }
}

// A dead command is one that is running or was left behind by an error; a leftover counts until
// handle_command or kill_dead removes it. A null client asks about commands of any client.
bool MCLT_mssg::runs_command_of(const MCLT_client* client) {
    for (MCLT_mssg* m = mcl_first; m; m = m->next())
        if (m->dead() && m->is_command() && (!client || m->client() == client)) return true;
    return false;
}

bool MCLT_mssg::has_message() {
    for (MCLT_mssg* m = mcl_first; m; m = m->next())
        if (!m->dead()) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------
MCLT_command_mssg::MCLT_command_mssg(MCLT_client* client, MCLT_cid cid, long flags,
                                     const char* format)
    : MCLT_mssg(client),
      cid_(cid),
      flags_(flags),
      format_(format && *format ? mcl_copy(format) : nullptr) {}

MCLT_command_mssg::~MCLT_command_mssg() { std::free(format_); }

MCLT_kalix_lang_cmd_mssg::MCLT_kalix_lang_cmd_mssg(MCLT_client* client, MCLT_cid cid,
                                                   const char* text, long flags, const char* format)
    : MCLT_command_mssg(client, cid, flags, format),
      payload_(text) {}

void MCLT_kalix_lang_cmd_mssg::handle() {
    // send_finished takes no command id, so the client must be given it before anything is sent.
    client_->on_cmd(cid_);
    const char* f = format();
    if (f && !MIO_is_valid_result_format(f)) {
        MIO_printf(MIOV_ot_error, "Unknown result output format.");
        client_->cmd_done();
        client_->send_finished();
        return;
    }
    client_->do_cmd(payload_, flags(), f);
}

// A missing type becomes "_res" and a missing format "_txt", so a null member can only mean that
// the copy failed; handle then changes nothing.
MCLT_format_mssg::MCLT_format_mssg(MCLT_client* client, const char* type, const char* format)
    : MCLT_mssg(client),
      type_(mcl_copy(type ? type : "_res")),
      format_(mcl_copy(format ? format : "_txt")) {}

MCLT_format_mssg::~MCLT_format_mssg() {
    std::free(type_);
    std::free(format_);
}

void MCLT_format_mssg::handle() {
    if (type_ && format_) MIO_change_output_format(type_, format_);
}

// The client may have died between queuing and handling.
void MCLT_send_kernel_ready::handle() {
    if (client_->alive()) client_->send_kernel_ready();
}

// ---------------------------------------------------------------------------
// Events and init
// ---------------------------------------------------------------------------
MCLT_quit_mssg::MCLT_quit_mssg(MCLT_client* client) : MCLT_mssg(client) {
    // Dozing starts when the quit is queued, not when it is handled: alive() turns false at once,
    // and commands of this client still waiting are dropped instead of run.
    if (client) client->doze();
}

void MCLT_quit_mssg::handle() { client_->mark_dead(); }

MCLT_init_mssg::MCLT_init_mssg(MCLT_client* client, int count, const char* const* args)
    : MCLT_mssg(client) {
    if (count < 0) count = 0;
    // Two arguments take three entries: null, then copies of args[0] and args[1]. calloc leaves
    // entry 0 null, and the destructor frees from entry 1.
    vector_ = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    if (!vector_) return;
    count_ = count;
    for (int i = 0; i < count; ++i) vector_[i + 1] = args ? mcl_copy(args[i]) : nullptr;
}

MCLT_init_mssg::~MCLT_init_mssg() {
    if (vector_)
        for (int i = 1; i <= count_; ++i) std::free(vector_[i]);
    std::free(vector_);
}

// The vector is laid out like a program's: entry 0 stands for the program,
// so it has count + 1 entries.
void MCLT_init_mssg::handle() { client_->do_init(count_ + 1, vector_); }

// ---------------------------------------------------------------------------
// Replies
// ---------------------------------------------------------------------------
void MCLT_system_result_mssg::handle(MMMTheader** result) {
    *result = MCA_new_int(static_cast<int32_t>(status_));
}

void MCLT_kalix_lang_input_mssg::handle(MMMTheader** result) {
    *result = client_->do_input(canceled_, payload_);
}

MCLT_textinput_mssg::MCLT_textinput_mssg(MCLT_client* client, bool canceled, const char* text)
    : MCLT_mssg(client),
      canceled_(canceled),
      text_(mcl_copy(text)) {}

MCLT_textinput_mssg::~MCLT_textinput_mssg() { std::free(text_); }

// A null text gives an empty string object, not a null result.
void MCLT_textinput_mssg::handle(MMMTheader** result) {
    *result = MTR_new_cat_string(text_ ? text_ : "");
}

// The bytes are copied, so the message does not depend on the caller's stream. If the allocation
// fails, stream_ is null and handle treats the answer as empty.
MCLT_call_result_mssg::MCLT_call_result_mssg(MCLT_client* client, bool error,
                                             MTmemoryStream* stream)
    : MCLT_mssg(client),
      error_(error),
      stream_(new (std::nothrow) MTheapStream(stream ? stream->length() : 1, 512)) {
    if (stream_ && stream && stream->length() > 0) {
        unsigned int put = 0;
        stream_->write(stream->data(), stream->length(), put);
    }
    if (stream_) stream_->rewind();
}

MCLT_call_result_mssg::~MCLT_call_result_mssg() { delete stream_; }

// An empty answer gives a null result and keeps the client's own error flag. Bytes that cannot be
// read also give null but force error to true, even if the client reported success.
void MCLT_call_result_mssg::handle(bool& error, MMMTheader** result) {
    error = error_;
    *result = nullptr;
    if (!stream_ || stream_->length() == 0) return;
    stream_->rewind();
    *result = ZELV_services.read_mcode(*stream_);
    stream_->rewind();
    if (!*result) error = true;
}

MCLT_dbg_cmd_mssg::MCLT_dbg_cmd_mssg(MCLT_client* client, unsigned char letter, const char* file,
                                     unsigned long position, const char* expr)
    : MCLT_mssg(client),
      letter_(letter),
      file_(mcl_copy(file)),
      position_(position),
      expr_(mcl_copy(expr)) {}

MCLT_dbg_cmd_mssg::~MCLT_dbg_cmd_mssg() {
    std::free(file_);
    std::free(expr_);
}

// The file and expression are null when the sender gave none, and are passed on that way.
void MCLT_dbg_cmd_mssg::handle(bool& result) {
    result = MDB_do_cmd(client_, letter_, file_, position_, expr_);
}
