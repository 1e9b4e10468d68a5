// A test front end's sends that are accepted and dropped: a double derives
// from QuietSends<its switch> and overrides only the sends it looks at.
#pragma once
#include "main/mcl_client.h"
#include "main/mcl_switch.h"

template <class Switch>
class QuietSends : public Switch {
public:
    bool send_output(MCLT_client*, MCLT_cid, const char*, MTmemoryData&) override { return true; }
    bool send_help(MCLT_client*, const char*) override { return true; }
    bool send_system(MCLT_client*, const char*) override { return true; }
    bool send_textwidth_changed(MCLT_client*, long) override { return true; }
    bool send_pretty_print_changed(MCLT_client*, bool) override { return true; }
    bool send_format_changed(MCLT_client*, const char*, const MTformat&) override { return true; }
    bool send_status(MCLT_client*) override { return true; }
    bool send_plot_result_file(MCLT_client*, MCLT_cid, const char*) override { return true; }
};
