/*
 * Supplies the default reactions of a front end to kernel requests and notices. Where the kernel
 * waits for an answer, a refusing or neutral one goes back through the attached client; plain
 * notices are dropped. After the client has detached, mKernel is null and nothing is sent.
 */
#include "client/mt_msghandler.h"

#include "client/mt_kernel.h"

// Answers with an init element that carries no arguments.
void MTclientMessageHandler::on_init_wanted()
{
    if (mKernel)
        mKernel->send_init(0, nullptr);
}

void MTclientMessageHandler::on_output(void*, char const*, MTmemoryData*) {}
void MTclientMessageHandler::on_finished(void*) {}
void MTclientMessageHandler::on_complete_cmd(void*) {}

void MTclientMessageHandler::on_input_wanted(void*, bool text, MTmemoryData*)
{
    if (!mKernel)
        return;
    // The reply element must match the kind of request, so text selects between textinput and
    // input; both report canceled.
    if (text)
        mKernel->send_textinput(true, nullptr);
    else
        mKernel->send_input(true, nullptr);
}

void MTclientMessageHandler::on_callback(void*, MTmemoryStream*)
{
    // Reports an error without a result stream, which gives a self-closing callresult.
    if (mKernel)
        mKernel->send_call_result(true, nullptr);
}

void MTclientMessageHandler::on_help(char const*) {}

void MTclientMessageHandler::on_system(char const*)
{
    // The command is not run; status 1 is returned in its place.
    if (mKernel)
        mKernel->send_system_result(1);
}

void MTclientMessageHandler::on_frame_changed(char const*) {}
void MTclientMessageHandler::on_textwidth_changed(long) {}
void MTclientMessageHandler::on_pretty_print_changed(bool) {}
void MTclientMessageHandler::on_format_changed(char const*, MTformat const*) {}

void MTclientMessageHandler::on_select_format(char const* type, unsigned int count,
                                              MTformat** formats)
{
    // Takes the first format offered; with count 0 there is no formats[0] to read, so no answer
    // goes out.
    if (mKernel && count != 0)
        mKernel->send_format(type, formats[0]->name());
}

void MTclientMessageHandler::on_status(unsigned int, unsigned int, unsigned int) {}
void MTclientMessageHandler::on_input_completion(char const*, char const*) {}
void MTclientMessageHandler::on_plot_result_file(void*, char const*) {}

void MTclientMessageHandler::on_dbg_cmd_wanted(void*)
{
    // The null strings become empty attributes, and fpos is 0.
    if (mKernel)
        mKernel->send_dbg_cmd('q', nullptr, 0, nullptr);
}

void MTclientMessageHandler::on_dbg_info(unsigned char, char const*, long, char const*, long, long)
{}
void MTclientMessageHandler::on_display_list(unsigned int, char**, char**) {}
void MTclientMessageHandler::on_breakpoint_list(unsigned int, char**, long*, char**) {}
void MTclientMessageHandler::on_call_stack(unsigned int, unsigned int, char**, long*, char**) {}
