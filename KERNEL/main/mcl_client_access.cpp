// The client built-ins' access to the front-end clients.
#include "builtins/mcl_clientobj.h"
#include "main/mcl_client.h"
#include "main/mcl_events.h"
#include "main/mcl_mssg.h"
#include "main/mcl_udsx.h"
#include "main/mcl_xmsg.h"

namespace {

// The value -1 cannot be taken for a client, since the first client has id 1 and later ones get
// the next id.
long active() {
    MCLT_client* c = MCLT_client::act_client();
    return c ? c->id() : -1;
}

// Ids come newest first, because a new client is linked at the front of the list.
std::vector<long> alive_ids() {
    std::vector<long> ids;
    for (MCLT_client* c = MCLT_client::first_client(); c; c = c->next_client())
        if (c->alive()) ids.push_back(c->id());
    return ids;
}

long named(const char* name) {
    MCLT_client* c = MCLT_client::get_client(name);
    return c ? c->id() : -1;
}

// A dead client stays listed until remove_dead deletes it, so this can be true while alive() is
// false for the same id.
bool exists(long id) { return MCLT_client::get_client(id) != nullptr; }

bool alive(long id) {
    MCLT_client* c = MCLT_client::get_client(id);
    return c && c->alive();
}

bool has_feature(long id, long bit) {
    MCLT_client* c = MCLT_client::get_client(id);
    return c && c->has_feature(bit);
}

MTmcodeHeader mcode_header(long id) {
    MTmcodeHeader h;
    if (MCLT_client* c = MCLT_client::get_client(id)) {
        h.longformat(c->mcode_long_format());
        h.floatformat(c->mcode_float_format());
        h.coding(c->mcode_coding());
    }
    return h;
}

// Clearing must come before sending: done afterwards, it could delete the answer to this very
// call. It also drops queued input, text input and system results of the client.
bool send_callback(long id, MTmemoryStream* stream) {
    MCLT_client* c = MCLT_client::get_client(id);
    // A result still queued answers a call that an interrupt abandoned.
    if (c) MCLT_mssg::kill_answers(c);
    return c && c->send_callback(stream);
}

// False means that no live result is queued or the id is unknown; error and result are then left
// untouched.
bool take_call_result(long id, bool& error, MMMTheader** result) {
    MCLT_client* c = MCLT_client::get_client(id);
    return c && MCLT_mssg::handle_call_result(c, error, result);
}

void wait_for_events() { MCL_handle_events(true); }

bool send_plot_result_file(long id, const char* file) {
    MCLT_client* c = MCLT_client::get_client(id);
    return c && c->send_plot_result_file(file);
}

}  // namespace

void MCL_install_client_access() {
    // The entries are matched by position, so their order must follow the members of
    // MCLV_client_access.
    MCLV_client_access = {active,        alive_ids,        named,           exists,
                          alive,         has_feature,      mcode_header,    MCL_write_mcode,
                          send_callback, take_call_result, wait_for_events, send_plot_result_file};
}
