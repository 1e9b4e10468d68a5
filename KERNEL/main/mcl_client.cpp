/*
 * Connects the kernel with its front ends: one list holds the switches, another the clients, and a
 * client forwards its work to the switch it belongs to. At most one client is active, and
 * activating another switches the old context (history, parser, output, frame) off before the new
 * one goes on. A client goes away in two steps: mark_dead cuts it from its switch, and remove_dead
 * later deletes the object. MCL_init creates the table of contexts and puts the clients' senders
 * in force, so it has to run before a client can get a context; MCL_exit takes both back.
 */
#include "main/mcl_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "out/mio_out.h"
#include "mut/mut_nothrow.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mpa_parser.h"
#include "main/zel_main.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mmm_gc.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

// New switches and clients are put in front of their lists, so a walk from the head goes from the
// newest to the oldest.
MCLT_switch* mcl_switches = nullptr;
MCLT_client* mcl_clients = nullptr;
// Null when nobody is active. The destructor of a client clears it, so it does not outlive the
// object it points to.
MCLT_client* mcl_active = nullptr;
// Only counts up, so the id of a client that has left is not given to a later one.
long mcl_next_id = 1;
// The context table: a record whose sons are the context records (null
// for an empty slot).
MMMTheader* mcl_contexts = nullptr;
// The senders of output, frame and text-width changes: the clients' ones,
// which MCL_init puts in force, or those of the other modules.
struct mcl_senders {
    decltype(ZELT_services::send_data) send_data;
    decltype(ZELT_services::send_format_changed) send_format_changed;
    decltype(ZELT_services::send_select_format) send_select_format;
    decltype(ZELT_services::send_pretty_print_changed) send_pretty_print_changed;
    decltype(ZELT_services::mcode_header) mcode_header;
    MFRT_frame_changed_hook frame_changed;
    MIDT_textwidth_hook textwidth_changed;

    // Puts these in force and holds the ones they replace.
    void exchange() {
        // Swapping makes the operation its own inverse: the record that brought the new senders in
        // holds the old ones afterwards, and a second exchange on it brings those back.
        std::swap(ZELV_services.send_data, send_data);
        std::swap(ZELV_services.send_format_changed, send_format_changed);
        std::swap(ZELV_services.send_select_format, send_select_format);
        std::swap(ZELV_services.send_pretty_print_changed, send_pretty_print_changed);
        std::swap(ZELV_services.mcode_header, mcode_header);
        std::swap(MFRV_send_frame_changed, frame_changed);
        std::swap(MIDV_send_textwidth_changed, textwidth_changed);
    }
};
// The other modules' senders in force before MCL_init (while installed).
mcl_senders mcl_saved = {};
// Protects mcl_saved: in a second MCL_init without MCL_exit between, the senders swapped out are
// the clients' own, and saving them would lose those of the other modules.
bool mcl_installed = false;

// Sons of a context record.
constexpr size_t kHistory = 0;
constexpr size_t kParser = 1;
constexpr size_t kOutput = 2;
constexpr size_t kFrame = 3;
// Also the size with which a record is allocated. A further son needs an index below this number
// and its own line where contexts are created, deleted and activated.
constexpr size_t kContextSons = 4;

// Null and empty text both give null, so callers need only one test. The copy comes from strdup
// and has to be released with free.
char* mcl_copy_nonempty(const char* text) { return text && *text ? strdup(text) : nullptr; }

// The context record in a slot of the table, or null.
MMMTheader* mcl_context(long index) {
    // The sign is tested before the cast: -1, the mark of a client without a context, would become
    // a huge size_t.
    if (!mcl_contexts || index < 0 || static_cast<size_t>(index) >= MMMcounter(mcl_contexts))
        return nullptr;
    return *MMMgetPtrAdr(mcl_contexts, static_cast<size_t>(index));
}

// --- senders installed into the output, frame and parser modules ----------
void mio_send_data(MCLT_client* client, const char* type, MTmemoryData& data) {
    if (client) client->send_output(type, data);
}
void mio_format_changed(MCLT_client* client, const char* type, const char* format) {
    if (!client) return;
    // The format name is looked up only once it is known that a client will receive the result.
    const MTformat f = MIO_get_output_format(format);
    client->send_format_changed(type, f);
}
void mio_select_format(MCLT_client* client, const char* type, int count, const MTformat* formats) {
    if (client) client->send_select_format(type, count, formats);
}
void mio_pretty_changed(MCLT_client* client, bool on) {
    if (client) client->send_pretty_print_changed(on);
}
void mid_textwidth_changed(MCLT_client* client, int32_t width) {
    if (client) client->send_textwidth_changed(width);
}
MTmcodeHeader mio_mcode_header(MCLT_client* client) {
    // Without a client the header goes back as its constructor leaves it.
    MTmcodeHeader header;
    if (client) {
        header.longformat(client->mcode_long_format());
        header.floatformat(client->mcode_float_format());
        header.coding(client->mcode_coding());
    }
    return header;
}
void mfr_frame_changed(MCLT_client* client, const char* path) {
    if (client) client->send_frame_changed(path);
}

// --- start-up hooks ----------------------------------------------------------
bool any_client() { return MCLT_client::first_client() != nullptr; }
bool client_has_feature(MCLT_client* client, long bits) {
    return client && client->has_feature(bits);
}
// The newest client that is alive: one that left during the start-up is
// no longer the kernel's.
void activate_first_client() {
    for (MCLT_client* c = MCLT_client::first_client(); c; c = c->next_client())
        if (c->alive()) {
            c->activate();
            return;
        }
}
bool ack_stop(MCLT_client* client) { return client && client->ack_stop(); }
void queue_quit(MCLT_client* client) {
    if (client) MCLT_mssg::push_back(new (std::nothrow) MCLT_quit_mssg(client));
}
void send_text(MCLT_client* client, const char* type, const char* format, const char* text) {
    if (!client) return;
    // A null format is sent as "_txt" and a null text as an empty string, so the client still gets
    // a message in both cases.
    MCLT_string_data data(format ? format : "_txt", text ? text : "");
    client->send_output(type, data);
}
void delete_switch(MCLT_switch* sw) { delete sw; }

}  // namespace

// ---------------------------------------------------------------------------
// Switches
// ---------------------------------------------------------------------------
MCLT_switch::MCLT_switch() : next_(mcl_switches) { mcl_switches = this; }

MCLT_switch::~MCLT_switch() {
    // Comes first because the clients hold plain pointers to this switch, which would otherwise
    // point to a deleted object.
    MCLT_client::remove_switch(this);
    // p is the address of the link that leads to the current element, so the head and a later
    // element are taken out in the same way.
    for (MCLT_switch** p = &mcl_switches; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
}

// The switch adds no features by default; then only the bits the client was created with count.
bool MCLT_switch::has_feature(MCLT_client*, long) { return false; }

int MCLT_switch::do_init(MCLT_client* client, int count, char** vector) {
    // A front end sets start-up state only: an option that would end the
    // kernel or change how it runs is dropped with a word to that client.
    std::string text;
    std::vector<char*> kept;
    // The string and vector work can run out of memory. When tryRun reports failure, no option has
    // been set yet and the answer is 0.
    if (!Mut::tryRun([&] {
            std::string refused;
            kept = ZELT_env::clientOptions(count, vector, refused);
            kept.push_back(nullptr);
            if (!refused.empty()) text = "Kernel options not accepted from a front end: " + refused;
        }))
        return 0;
    if (!text.empty()) {
        // The refusal goes to the client that sent the options; without a client it is printed
        // directly.
        if (client) ZELV_services.send_output(client, "_wrn", "_txt", text.c_str());
        else ZEL_printf_raw("%s", text.c_str());
    }
    // The list ends with a null entry, as argv does, which the count leaves out: with two options
    // kept, size() is 3 and 2 is passed.
    return ZELV_env.setCommandLineOptions(static_cast<int>(kept.size()) - 1, kept.data());
}

// From here on, the answers of a switch that does not override these calls: refreshes are ignored,
// a stop counts as acknowledged and there is no completion.
void MCLT_switch::on_stop_debug(MCLT_client*) {}
void MCLT_switch::refresh_display_vars(MCLT_client*) {}
void MCLT_switch::refresh_breakpoints(MCLT_client*) {}
void MCLT_switch::refresh_call_stack(MCLT_client*) {}
bool MCLT_switch::ack_stop(MCLT_client*) { return true; }
bool MCLT_switch::send_complete_cmd(MCLT_client*, MCLT_cid) { return false; }
char* MCLT_switch::completion() { return nullptr; }
char* MCLT_switch::all_possible_completions() { return nullptr; }
bool MCLT_switch::quit_without_clients() { return true; }

// A single switch that answers false decides the result; with no switches at all the answer is
// true.
bool MCLT_switch::all_switches_quit_without_clients() {
    for (MCLT_switch* s = mcl_switches; s; s = s->next_)
        if (!s->quit_without_clients()) return false;
    return true;
}

MCLT_switch* MCLT_switch::first_switch() { return mcl_switches; }

// ---------------------------------------------------------------------------
// Clients: registry
// ---------------------------------------------------------------------------
MCLT_client::MCLT_client(MCLT_switch* sw, const char* name, const char* frame,
                         unsigned char long_format, unsigned char float_format,
                         unsigned char coding, long features)
    : switch_(sw),
      next_(mcl_clients),
      id_(mcl_next_id++),
      frame_(mcl_copy_nonempty(frame)),
      name_(mcl_copy_nonempty(name)),
      long_format_(long_format),
      float_format_(float_format),
      coding_(coding),
      features_(features) {
    // next_ already holds the old head from the initialiser list, so only the back link of that
    // head and the list head are left to set. The new client has no context yet; frame_ is kept
    // until activate creates one.
    if (mcl_clients) mcl_clients->prev_ = this;
    mcl_clients = this;
    MCLT_mssg::push_back(new (std::nothrow) MCLT_send_kernel_ready(this));
}

MCLT_client::~MCLT_client() {
    if (mcl_active == this) mcl_active = nullptr;
    unlink_client();
    std::free(frame_);
    std::free(name_);
}

void MCLT_client::unlink_client() {
    if (prev_) prev_->next_ = next_;
    else if (mcl_clients == this) mcl_clients = next_;
    if (next_) next_->prev_ = prev_;
    // With both links null and the head pointing elsewhere, a second call changes nothing.
    next_ = prev_ = nullptr;
}

MCLT_client* MCLT_client::first_client() { return mcl_clients; }

MCLT_client* MCLT_client::get_client(long id) {
    for (MCLT_client* c = mcl_clients; c; c = c->next_)
        if (c->id_ == id) return c;
    return nullptr;
}

// When two clients share a name the newer one is found, since it stands nearer the head. A client
// created without a name, or with an empty one, is not found this way.
MCLT_client* MCLT_client::get_client(const char* name) {
    if (!name) return nullptr;
    for (MCLT_client* c = mcl_clients; c; c = c->next_)
        if (c->name_ && std::strcmp(c->name_, name) == 0) return c;
    return nullptr;
}

// Deletes the clients that are no longer alive. Marking and deleting are separate steps because a
// client may have to remain as the active one until its running command has ended.
void MCLT_client::remove_dead() {
    for (MCLT_client* c = mcl_clients; c;) {
        // Read before c is deleted, since the link goes with the object.
        MCLT_client* next = c->next_;
        if (!c->alive()) {
            // Returns at once for a client that has already lost its switch; one that still holds
            // it is detached here before the delete.
            c->mark_dead();
            // mark_dead leaves early when there is no switch, so a context acquired after that
            // point is released here.
            if (c->context_ >= 0) {
                MCL_delete_context(c->context_);
                c->context_ = -1;
            }
            delete c;
        }
        c = next;
    }
    MCLT_mssg::kill_dead();
}

// Detaches the clients of a switch that is being destroyed. They stay in the list, without a
// switch, until remove_dead deletes them.
void MCLT_client::remove_switch(MCLT_switch* sw) {
    // None of them may take over from another: the switch is going away.
    for (MCLT_client* c = mcl_clients; c; c = c->next_)
        if (c->switch_ == sw) c->doze();
    for (MCLT_client* c = mcl_clients; c; c = c->next_)
        if (c->switch_ == sw) c->mark_dead();
}

void MCLT_client::quit_all() {
    for (MCLT_client* c = mcl_clients; c; c = c->next_) c->send_quit();
}

MCLT_client* MCLT_client::act_client() { return mcl_active; }

// ---------------------------------------------------------------------------
// Clients: one client
// ---------------------------------------------------------------------------
void MCLT_client::mark_dead() {
    if (!switch_) return;
    switch_ = nullptr;
    if (mcl_active == this && MCLT_mssg::runs_command_of(this)) {
        // Its command is cut short at the next poll, as by a stop. Until it
        // has ended this client stays the active one and swallows what the
        // command still writes, which no other client is to see.
        MCL_activate_context(context_, false);
        // Stays set until the command has ended, when cmd_done clears it again.
        ZELV_env.setUserInterrupt(true);
    } else if (mcl_active == this) {
        // The search starts at the head, so the newest client alive takes over. Its activate
        // switches off the context of this client, which therefore must still exist.
        MCLT_client* next = nullptr;
        for (MCLT_client* c = mcl_clients; c && !next; c = c->next_)
            if (c != this && c->alive()) next = c;
        if (next) {
            next->activate();
        } else {
            // Nobody takes over: the settings in force before this client
            // came back.
            MCL_activate_context(context_, false);
            mcl_active = nullptr;
        }
    }
    MCLT_mssg::kill_client(this);
    // Done last, since the branches above still need the index. It is then set to -1 because the
    // slot may be given to another client.
    if (context_ >= 0) {
        MCL_delete_context(context_);
        context_ = -1;
    }
}

// A client without a switch has no features. The switch is asked only if the client's own bits do
// not match, and one common bit is enough: features_ 2 and bit 3 give true.
bool MCLT_client::has_feature(long bit) {
    if (!switch_) return false;
    if (features_ & bit) return true;
    return switch_->has_feature(this, bit);
}

// Makes this client the active one; if it already is and has a context, nothing happens. The
// context is created at the first activation, not in the constructor, and frame_ is released then
// because only its creation needs the name.
void MCLT_client::activate() {
    if (context_ < 0) {
        context_ = MCL_new_context(frame_);
        std::free(frame_);
        frame_ = nullptr;
        // do_init can make a client active before it has a context. Without the comparison with
        // this, such a client would have its new context switched off before it was ever on.
        if (mcl_active && mcl_active != this && mcl_active->context_ >= 0)
            MCL_activate_context(mcl_active->context_, false);
        mcl_active = this;
        MCL_activate_context(context_, true);
        // Belongs to the first activation only; later ones just switch the context.
        MIO_send_all_output_types(this);
    } else if (mcl_active != this) {
        if (mcl_active && mcl_active->context_ >= 0)
            MCL_activate_context(mcl_active->context_, false);
        mcl_active = this;
        MCL_activate_context(context_, true);
    }
}

void MCLT_client::do_init(int count, char** vector) {
    mcl_active = this;
    if (switch_) switch_->do_init(this, count, vector);
}

void MCLT_client::do_cmd(MTmemoryData& payload, long flags, const char* format) {
    if (switch_) switch_->do_cmd(this, cid_, payload, flags, format);
}

MMMTheader* MCLT_client::do_input(bool canceled, MTmemoryData& payload) {
    if (switch_) return switch_->do_input(this, canceled, payload);
    // A client without a switch still answers with a value, so the caller need not treat it as a
    // special case.
    return MMMcopy(ZELV_CAT_NULL);
}

void MCLT_client::cmd_done() {
    // An interrupt that came too late for the command that has ended is
    // not meant for the next one.
    ZELV_sig_interrupt = 0;
    ZELV_env.setUserInterrupt(false);
    // The switch is told after the flags are cleared, so an interrupt raised during this call or
    // later is kept.
    if (switch_) switch_->cmd_done(this);
}
void MCLT_client::dbg_cmd_done() {
    if (switch_) switch_->dbg_cmd_done(this);
}
void MCLT_client::on_stop_debug() {
    if (switch_) switch_->on_stop_debug(this);
}
void MCLT_client::refresh_display_vars() {
    if (alive()) switch_->refresh_display_vars(this);
}
void MCLT_client::refresh_breakpoints() {
    if (alive()) switch_->refresh_breakpoints(this);
}
void MCLT_client::refresh_call_stack() {
    if (alive()) switch_->refresh_call_stack(this);
}
// Here a client that is not alive answers false, unlike in the send operations, where it answers
// true.
bool MCLT_client::ack_stop() { return alive() && switch_->ack_stop(this); }

// ---------------------------------------------------------------------------
// Clients: send operations (a client that is not alive swallows them)
// ---------------------------------------------------------------------------
bool MCLT_client::send_kernel_ready() { return !alive() || switch_->send_kernel_ready(this); }

bool MCLT_client::send_output(const char* type, MTmemoryData& payload) {
    return !alive() || switch_->send_output(this, cid_, type, payload);
}

// cid_ is reset before the switch is called, and also when the client is not alive. With cid_ 7
// the switch receives 7, while anything the client sends from inside that call already carries 0.
bool MCLT_client::send_finished() {
    const MCLT_cid cid = cid_;
    cid_ = 0;
    return !alive() || switch_->send_finished(this, cid);
}

bool MCLT_client::send_complete_cmd() { return !alive() || switch_->send_complete_cmd(this, cid_); }

bool MCLT_client::send_input_wanted(bool text_wanted, MTmemoryData* prompt) {
    return !alive() || switch_->send_input_wanted(this, cid_, text_wanted, prompt);
}

bool MCLT_client::send_callback(MTmemoryStream* stream) {
    return !alive() || switch_->send_callback(this, cid_, stream);
}

bool MCLT_client::send_help(const char* topic) {
    return !alive() || switch_->send_help(this, topic);
}

bool MCLT_client::send_system(const char* command) {
    return !alive() || switch_->send_system(this, command);
}

bool MCLT_client::send_frame_changed(const char* frame) {
    return !alive() || switch_->send_frame_changed(this, frame);
}

bool MCLT_client::send_textwidth_changed(long width) {
    return !alive() || switch_->send_textwidth_changed(this, width);
}

bool MCLT_client::send_pretty_print_changed(bool on) {
    return !alive() || switch_->send_pretty_print_changed(this, on);
}

bool MCLT_client::send_format_changed(const char* type, const MTformat& format) {
    return !alive() || switch_->send_format_changed(this, type, format);
}

bool MCLT_client::send_select_format(const char* type, int count, const MTformat* formats) {
    return !alive() || switch_->send_select_format(this, type, count, formats);
}

bool MCLT_client::send_status() { return !alive() || switch_->send_status(this); }

bool MCLT_client::send_input_completion(const char* list, const char* completion) {
    return !alive() || switch_->send_input_completion(this, list, completion);
}

// Null can mean that the client is not alive or that its switch has no completion.
char* MCLT_client::completion() { return alive() ? switch_->completion() : nullptr; }

char* MCLT_client::all_possible_completions() {
    return alive() ? switch_->all_possible_completions() : nullptr;
}

bool MCLT_client::send_plot_result_file(const char* file) {
    return !alive() || switch_->send_plot_result_file(this, cid_, file);
}

bool MCLT_client::send_dbg_cmd_wanted() {
    return !alive() || switch_->send_dbg_cmd_wanted(this, cid_);
}

bool MCLT_client::send_dbg_info(char kind, const char* file, long line, const char* name,
                                long level, long depth) {
    return !alive() || switch_->send_dbg_info(this, kind, file, line, name, level, depth);
}

bool MCLT_client::send_display_list(int count, const char* const* names,
                                    const char* const* values) {
    return !alive() || switch_->send_display_list(this, count, names, values);
}

bool MCLT_client::send_breakpoint_list(int count, const char* const* files,
                                       const unsigned long* positions,
                                       const char* const* conditions) {
    return !alive() || switch_->send_breakpoint_list(this, count, files, positions, conditions);
}

bool MCLT_client::send_call_stack(long level, int count, const char* const* files,
                                  const unsigned long* positions, const char* const* names) {
    return !alive() || switch_->send_call_stack(this, level, count, files, positions, names);
}

bool MCLT_client::send_init_wanted() { return !alive() || switch_->send_init_wanted(this); }
bool MCLT_client::send_reset() { return !alive() || switch_->send_reset(this); }
// The switch is not told which client is meant, so quit_all calls it once for each of its clients
// that is alive.
bool MCLT_client::send_quit() { return !alive() || switch_->send_quit(); }

// ---------------------------------------------------------------------------
// Contexts
// ---------------------------------------------------------------------------
long MCL_new_context(const char* frame) {
    // There is no table before MCL_init or after MCL_exit. The -1 leaves the client without a
    // context, and its next activate tries again.
    if (!mcl_contexts) return -1;
    // The holder keeps the record while the modules create their parts; release() passes it to the
    // table at the end.
    MNST_ref record(MMMcalloc(MMM_CLIENT, 0, kContextSons));
    *MMMgetPtrAdr(record.get(), kHistory) = MHI_new_client_context();
    *MMMgetPtrAdr(record.get(), kParser) = MPA_new_client_context();
    *MMMgetPtrAdr(record.get(), kOutput) = MIO_new_client_context();
    *MMMgetPtrAdr(record.get(), kFrame) = MFR_new_client_context(frame);
    MSG_sig(record.get());
    const size_t n = MMMcounter(mcl_contexts);
    // The first empty slot is used again, and the table grows only when there is none. With slots
    // 0 and 2 taken out of three the record goes to 1; with all three taken the table grows to
    // four and it goes to 3.
    size_t slot = 0;
    while (slot < n && *MMMgetPtrAdr(mcl_contexts, slot)) ++slot;
    if (slot == n) MMMnewcounter(&mcl_contexts, n + 1);
    *MMMgetPtrAdr(mcl_contexts, slot) = record.release();
    return static_cast<long>(slot);
}

// An index out of range or an empty slot is ignored, so MCL_exit can simply run through the whole
// table.
void MCL_delete_context(long index) {
    MMMTheader* record = mcl_context(index);
    if (!record) return;
    MMMTheader** sons = MMMgetPtrAdr(record, 0);
    MHI_delete_client_context(sons[kHistory]);
    MPA_delete_client_context(sons[kParser]);
    MIO_delete_client_context(sons[kOutput]);
    MFR_delete_client_context(sons[kFrame]);
    // The modules have disposed of their parts above; the links are cleared so that MMMfree does
    // not release them a second time.
    for (size_t i = 0; i < kContextSons; ++i) sons[i] = nullptr;
    // Only the slot is emptied afterwards. The table keeps its length, so the indices held by
    // other clients stay valid.
    MMMfree(record);
    *MMMgetPtrAdr(mcl_contexts, static_cast<size_t>(index)) = nullptr;
}

// Switches the four parts of a context on or off together. It does not look at which other context
// is on: the caller has to switch that one off first, as activate does.
void MCL_activate_context(long index, bool on) {
    MMMTheader* record = mcl_context(index);
    if (!record) return;
    MMMTheader** sons = MMMgetPtrAdr(record, 0);
    MHI_activate_client_context(sons[kHistory], on ? 1 : 0);
    MPA_activate_client_context(sons[kParser], on);
    MIO_activate_client_context(sons[kOutput], on);
    MFR_activate_client_context(sons[kFrame], on ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
void MCL_init() {
    // Set to null before its address is registered, so that a pointer left from an earlier run is
    // not found there.
    mcl_contexts = nullptr;
    MMMinsert_global(&mcl_contexts);
    // Starts with no slots; MCL_new_context enlarges it when needed.
    mcl_contexts = MMMcalloc(MMM_RECORD, 0, 0);
    mcl_senders replaced = {mio_send_data,        mio_format_changed, mio_select_format,
                            mio_pretty_changed,   mio_mcode_header,   mfr_frame_changed,
                            mid_textwidth_changed};
    // From here on, replaced holds the senders that were in force before, which is why it is saved
    // only after the exchange.
    replaced.exchange();
    if (!mcl_installed) {
        mcl_saved = replaced;
        mcl_installed = true;
    }
}

void MCL_exit() {
    // The clients outlive the table. An index left in one of them would point into a table created
    // by a later MCL_init, perhaps at the context of another client.
    for (MCLT_client* c = mcl_clients; c; c = c->next_) c->context_ = -1;
    if (mcl_contexts) {
        const size_t n = MMMcounter(mcl_contexts);
        for (size_t i = 0; i < n; ++i) MCL_delete_context(static_cast<long>(i));
    }
    MMMfree(mcl_contexts);
    mcl_contexts = nullptr;
    while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
    if (mcl_installed) {
        // Puts the senders of the other modules back. Clearing the flag lets the next MCL_init
        // save them afresh.
        mcl_saved.exchange();
        mcl_installed = false;
    }
}

// Fills the entries through which the kernel reaches messages, clients and switches. They are
// different ones from those MCL_init exchanges, and MCL_exit does not reset them.
void MCL_install_services() {
    ZELT_services& S = ZELV_services;
    S.has_message = MCLT_mssg::has_message;
    S.handle_init = MCLT_mssg::handle_init;
    S.handle_command = MCLT_mssg::handle_command;
    S.handle_event = MCLT_mssg::handle_event;
    S.remove_dead_clients = MCLT_client::remove_dead;
    S.any_client = any_client;
    S.switches_quit_without_clients = MCLT_switch::all_switches_quit_without_clients;
    S.act_client = MCLT_client::act_client;
    S.client_has_feature = client_has_feature;
    S.activate_first_client = activate_first_client;
    S.kill_commands = MCLT_mssg::kill_commands;
    S.ack_stop = ack_stop;
    S.queue_quit = queue_quit;
    S.send_output = send_text;
    S.delete_switch = delete_switch;
}
