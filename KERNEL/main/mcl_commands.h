// The messages that only the XML front ends send: commands as mcode
// expression trees, the text width, pretty printing, completion requests
// and status requests.
#ifndef KALIX_KERNEL_MAIN_MCL_COMMANDS_H
#define KALIX_KERNEL_MAIN_MCL_COMMANDS_H

#include "main/mcl_events.h"
#include "main/mcl_mssg.h"

// A command that arrives as an mcode expression tree ("_tre").
class MCLT_mcode_cmd_mssg : public MCLT_command_mssg {
public:
    MCLT_mcode_cmd_mssg(MCLT_client* client, MCLT_cid cid, MTmemoryStream* mcode, long flags,
                        const char* format);
    void handle() override;

private:
    MCLT_mcode_data payload_;
};

// A new TEXTWIDTH; the client is told the width in force.
class MCLT_textwidth_mssg : public MCLT_mssg {
public:
    MCLT_textwidth_mssg(MCLT_client* client, long width) : MCLT_mssg(client), width_(width) {}
    bool is_command() const override { return true; }
    void handle() override;

private:
    long width_;
};

// A new PRETTYPRINT; the client is told it.
class MCLT_pretty_print_mssg : public MCLT_mssg {
public:
    MCLT_pretty_print_mssg(MCLT_client* client, bool on) : MCLT_mssg(client), on_(on) {}
    bool is_command() const override { return true; }
    void handle() override;

private:
    bool on_;
};

// Completions of a prefix (a copy; may be none).
class MCLT_completion_wanted_mssg : public MCLT_mssg {
public:
    MCLT_completion_wanted_mssg(MCLT_client* client, const char* prefix);
    ~MCLT_completion_wanted_mssg() override;
    bool is_command() const override { return true; }
    void handle() override;

private:
    char* prefix_;
};

// A status report, also in the middle of a computation.
class MCLT_status_wanted_mssg : public MCLT_mssg {
public:
    using MCLT_mssg::MCLT_mssg;
    bool is_event() const override { return true; }
    void handle() override;
};

#endif
