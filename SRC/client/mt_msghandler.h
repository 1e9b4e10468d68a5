// The front end's callbacks for the replies of a kernel. Every client of a
// kernel (MTkernel) is made for one handler; the reply reader turns each
// reply addressed to that client into one call. Requests the kernel waits
// for get a harmless answer by default, everything else is ignored.
#ifndef KALIX_CLIENT_MT_MSGHANDLER_H
#define KALIX_CLIENT_MT_MSGHANDLER_H

#include "mcode/mt_data.h"

class MTkernel;

class MTclientMessageHandler {
public:
    MTclientMessageHandler() = default;
    virtual ~MTclientMessageHandler() = default;
    MTclientMessageHandler(MTclientMessageHandler const&) = delete;
    MTclientMessageHandler& operator=(MTclientMessageHandler const&) = delete;

    // Strings, arrays, formats and the payload stream belong to the reader
    // and are reused once the callback returns.
    virtual void on_init_wanted();
    virtual void on_kernel_ready() {}
    virtual void on_output(void* cid, char const* type, MTmemoryData* data);
    virtual void on_finished(void* cid);
    virtual void on_complete_cmd(void* cid);
    virtual void on_input_wanted(void* cid, bool text, MTmemoryData* prompt);
    virtual void on_callback(void* cid, MTmemoryStream* stream);
    virtual void on_help(char const* topic);
    virtual void on_system(char const* command);
    virtual void on_frame_changed(char const* frame);
    virtual void on_textwidth_changed(long width);
    virtual void on_pretty_print_changed(bool on);
    virtual void on_format_changed(char const* type, MTformat const* format);
    virtual void on_select_format(char const* type, unsigned int count, MTformat** formats);
    virtual void on_status(unsigned int used, unsigned int res, unsigned int sec);
    virtual void on_input_completion(char const* list, char const* pref);
    virtual void on_plot_result_file(void* cid, char const* name);
    virtual void on_dbg_cmd_wanted(void* cid);
    virtual void on_dbg_info(unsigned char cmd, char const* fname, long fpos, char const* expr,
                             long level, long depth);
    virtual void on_display_list(unsigned int count, char** names, char** values);
    virtual void on_breakpoint_list(unsigned int count, char** fnames, long* fposes, char** conds);
    virtual void on_call_stack(unsigned int level, unsigned int count, char** fnames, long* fposes,
                               char** procs);
    virtual void on_reset() {}
    // The kernel's quit: called for every client of the closing
    // connection. Record the end here; destroy the client only after
    // returning.
    virtual void on_quit() {}
    // The client's constructor attaches itself, its destructor detaches.
    virtual void set_kernel(MTkernel* kernel) { mKernel = kernel; }

    MTkernel* kernel() const { return mKernel; }

private:
    MTkernel* mKernel = nullptr;
};

#endif
