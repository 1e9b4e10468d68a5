#include "main/mcl_events.h"

#include <cstdlib>
#include <cstring>

#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/mcl_mssg.h"
#include "main/zel_main.h"
#include "base/mbs_errcodes.h"

namespace {

// Answer of the framed channel check for a stop request.
constexpr int kChannelStop = 32;

// A heap copy of a text, or null (for null, or when memory is short).
char* copy_text(const char* text) { return text ? strdup(text) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Polling
// ---------------------------------------------------------------------------
MCLT_client* MCL_act_client() { return ZELV_services.act_client(); }

namespace {

void os_events(bool wait) {
    ZELT_services& S = ZELV_services;
    ZEL_handle_signal_flags();
    if (ZELV_env.mode == 'X') {
        S.socket_handle_events(wait);
    } else if (S.channel_exists() && S.check_channel() == kChannelStop) {
        if (MCLT_client* client = S.act_client()) S.ack_stop(client);
    }
    ZEL_handle_signal_flags();
}

}  // namespace

void MCL_handle_os_events(bool, bool wait) {
    // Queued work keeps the pass from waiting, unless a command runs: none
    // of it can run before that command ends, and what the command waits
    // for (an answer) it takes out of the queue before it waits.
    if (wait && ZELV_env.mode == 'X' && ZELV_services.has_message() &&
        !MCLT_mssg::runs_command_of(nullptr))
        wait = false;
    os_events(wait);
}

void MCL_await_os_events() { os_events(true); }

bool MCL_handle_events(bool wait) {
    // Only the first pass waits: after an event (a quit above all) the
    // caller looks at the clients before it waits again.
    do {
        MCL_handle_os_events(false, wait);
        wait = false;
    } while (ZELV_services.handle_event());
    if (ZELV_env.isUserInterrupt()) ZEL_raise_error(kErrInterrupt, "");
    return false;
}

void MCL_peek_events() { MCL_handle_events(false); }

// ---------------------------------------------------------------------------
// MCLT_format
// ---------------------------------------------------------------------------
MCLT_format::MCLT_format(const char* name, Encoding e) : MTformat(copy_text(name), e) {}

MCLT_format::MCLT_format(const MTformat& other)
    : MTformat(copy_text(other.name()), other.encoding()) {}

MCLT_format::MCLT_format(const MCLT_format& other)
    : MTformat(copy_text(other.name()), other.encoding()) {}

MCLT_format& MCLT_format::operator=(const MCLT_format& other) {
    if (this != &other) {
        setName(other.name());
        setEncoding(other.encoding());
    }
    return *this;
}

MCLT_format::~MCLT_format() { std::free(const_cast<char*>(name())); }

void MCLT_format::setName(const char* name) {
    char* old = const_cast<char*>(this->name());
    MTformat::setName(copy_text(name));
    std::free(old);
}

// ---------------------------------------------------------------------------
// MCLT_string_data
// ---------------------------------------------------------------------------
MCLT_string_data::MCLT_string_data(const char* name, const char* text)
    : MTmemoryData(nullptr, Text, &stream_),
      name_copy_(copy_text(name)),
      text_(copy_text(text)),
      stream_(reinterpret_cast<unsigned char*>(text_),
              text_ ? static_cast<unsigned int>(std::strlen(text_) + 1) : 0u) {
    MTformat::setName(name_copy_);
}

MCLT_string_data::~MCLT_string_data() {
    std::free(name_copy_);
    std::free(text_);
}

void MCLT_string_data::setName(const char* name) {
    char* old = name_copy_;
    name_copy_ = copy_text(name);
    MTformat::setName(name_copy_);
    std::free(old);
}

// ---------------------------------------------------------------------------
// MCLT_mcode_data
// ---------------------------------------------------------------------------
MCLT_mcode_data::MCLT_mcode_data(const char* name, MTmemoryStream* source)
    : MTmemoryData(nullptr, Mcode, &stream_),
      name_copy_(copy_text(name)),
      stream_(512, 512) {
    MTformat::setName(name_copy_);
    if (source && source->length() > 0) {
        unsigned int put = 0;
        stream_.write(source->data(), source->length(), put);
    }
    stream_.rewind();
}

MCLT_mcode_data::~MCLT_mcode_data() { std::free(name_copy_); }

void MCLT_mcode_data::setName(const char* name) {
    char* old = name_copy_;
    name_copy_ = copy_text(name);
    MTformat::setName(name_copy_);
    std::free(old);
}

MMMTheader* MCLT_mcode_data::s_pointer() {
    stream_.rewind();
    MMMTheader* object = ZELV_services.read_mcode(stream_);
    stream_.rewind();
    return object;
}
