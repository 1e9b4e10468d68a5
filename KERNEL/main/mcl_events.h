// Event polling during computations, and the named payloads in which
// commands and results travel between the protocol layer and the evaluator.
#ifndef KALIX_KERNEL_MAIN_MCL_EVENTS_H
#define KALIX_KERNEL_MAIN_MCL_EVENTS_H

#include "mcode/mt_data.h"
#include "mcode/mt_stream.h"

class MCLT_client;
struct MMMTheader;

// The client whose context is active, or null.
MCLT_client* MCL_act_client();
// One pass of front-end input; the first argument has no effect. With
// wait it waits for input, in socket mode only while no queued message
// could run (none can while a command runs).
void MCL_handle_os_events(bool first, bool wait);
// The same that waits also while messages are queued: the wait for the
// init, before which none of them can run.
void MCL_await_os_events();
// Reads input and runs event messages until none is left, then raises
// error 1102 when a user interrupt is pending. Returns false.
bool MCL_handle_events(bool wait);
// The same without waiting: the poll of the memory manager, the arithmetic
// loops and the evaluator.
void MCL_peek_events();

// A format name (a private copy) and an encoding.
class MCLT_format : public MTformat {
public:
    MCLT_format(const char* name, Encoding e);
    explicit MCLT_format(const MTformat& other);
    MCLT_format(const MCLT_format& other);
    MCLT_format& operator=(const MCLT_format& other);
    ~MCLT_format() override;

    // Keeps a private copy of the name.
    void setName(const char* name) override;
};

// A named text payload: private copies of name and text, read through a
// memory stream over the text and its terminating zero byte.
class MCLT_string_data : public MTmemoryData {
public:
    MCLT_string_data(const char* name, const char* text);
    MCLT_string_data(const MCLT_string_data&) = delete;
    MCLT_string_data& operator=(const MCLT_string_data&) = delete;
    ~MCLT_string_data() override;

    void setName(const char* name) override;
    const char* c_str() const override { return text_; }

private:
    char* name_copy_;
    char* text_;
    MTbufferStream stream_;
};

// Input in the kernel's own language, format "_lan".
class MCLT_kalix_lang_data : public MCLT_string_data {
public:
    explicit MCLT_kalix_lang_data(const char* text) : MCLT_string_data("_lan", text) {}
};

// A named mcode payload holding its own copy of the bytes.
class MCLT_mcode_data : public MTmemoryData {
public:
    MCLT_mcode_data(const char* name, MTmemoryStream* source);
    MCLT_mcode_data(const MCLT_mcode_data&) = delete;
    MCLT_mcode_data& operator=(const MCLT_mcode_data&) = delete;
    ~MCLT_mcode_data() override;

    void setName(const char* name) override;
    const char* c_str() const override { return nullptr; }
    // Reads one kernel object from the payload (null when it does not
    // parse); the payload is rewound either way. The caller owns the object.
    virtual MMMTheader* s_pointer();

private:
    char* name_copy_;
    MTheapStream stream_;
};

#endif
