// A front-end client of a kernel. MTkernel is the list of messages a client
// sends, MTxmsgKernel writes each of them as one XML element into a stream,
// and MTudsKernel delivers each finished element to the kernel's socket with
// one complete write. The static functions of MTudsKernel start or join a
// kernel and read its replies.
#ifndef KALIX_CLIENT_MT_KERNEL_H
#define KALIX_CLIENT_MT_KERNEL_H

#include <cstdint>

#include "client/mt_msghandler.h"
#include "mcode/mt_data.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xmsgcodec.h"

class MTudsKernelProcess;

class MTkernel {
public:
    // Attaches the client to the handler.
    explicit MTkernel(MTclientMessageHandler* handler);
    virtual ~MTkernel();
    MTkernel(MTkernel const&) = delete;
    MTkernel& operator=(MTkernel const&) = delete;

    // Each send operation is true when its message was written whole.
    virtual long get_client_id() const = 0;
    virtual bool send_new_client(char const* name, char const* frame, unsigned char longfmt,
                                 unsigned char floatfmt, unsigned char coding, long features) = 0;
    virtual bool send_init(unsigned int count, char** args) = 0;
    // flags bit 0: keep the results out of the history.
    virtual bool send_cmd(void* cid, MTmemoryData* data, long flags, char const* format) = 0;
    virtual bool send_completion_wanted(char const* text) = 0;
    virtual bool send_dbg_cmd(unsigned char cmd, char const* fname, long fpos,
                              char const* expr) = 0;
    virtual bool send_system_result(int status) = 0;
    virtual bool send_input(bool canceled, MTmemoryData* data) = 0;
    virtual bool send_textinput(bool canceled, char const* text) = 0;
    virtual bool send_call_result(bool error, MTmemoryStream* stream) = 0;
    virtual bool send_textwidth(long width) = 0;
    virtual bool send_pretty_print(bool on) = 0;
    virtual bool send_format(char const* type, char const* format) = 0;
    virtual bool send_status_wanted() = 0;
    virtual bool send_stop() = 0;
    virtual bool send_quit() = 0;

    // Detaches the handler.
    void quit_mssg_handler();
    MTclientMessageHandler* message_handler() const { return handler; }

protected:
    MTclientMessageHandler* handler;
};

class MTxmsgKernel : public MTkernel {
public:
    using MTkernel::MTkernel;

    bool send_new_client(char const* name, char const* frame, unsigned char longfmt,
                         unsigned char floatfmt, unsigned char coding, long features) override;
    bool send_init(unsigned int count, char** args) override;
    bool send_cmd(void* cid, MTmemoryData* data, long flags, char const* format) override;
    bool send_completion_wanted(char const* text) override;
    bool send_dbg_cmd(unsigned char cmd, char const* fname, long fpos, char const* expr) override;
    bool send_system_result(int status) override;
    bool send_input(bool canceled, MTmemoryData* data) override;
    bool send_textinput(bool canceled, char const* text) override;
    bool send_call_result(bool error, MTmemoryStream* stream) override;
    bool send_textwidth(long width) override;
    bool send_pretty_print(bool on) override;
    bool send_format(char const* type, char const* format) override;
    bool send_status_wanted() override;
    bool send_stop() override;
    bool send_quit() override;

    // The stream that collects the message.
    virtual MTstream* xstream() = 0;
    // "<name" and, for a bound client, its cl attribute.
    virtual void xbegin(char const* name, unsigned int len);
    // Flushes the stream; true when the whole message was built.
    virtual bool xend();

protected:
    void xput(char const* s, unsigned int n);
    void xput(char const* s);
    void xput(void* p);
    void xput(bool b);
    void xput(long n);
    // A payload element: text, or mcode as Base64 of gzip.
    void xput(MTmemoryData const* data);
    // Escaped character data of a locale-charset text; attribute: the text
    // is an attribute value.
    void xput_cdata(char const* s, bool attribute = true);
    // Builds newclient without ending it (the socket client delivers it).
    bool build_new_client(char const* name, char const* frame, unsigned char longfmt,
                          unsigned char floatfmt, unsigned char coding, long features);
    // An empty element with only cl.
    bool send_empty(char const* name);

    int32_t state = MTstream::Ok;
};

class MTudsKernel : public MTxmsgKernel {
public:
    // Starts the kernel program path as a child and connects to it; false
    // for a null argument or when the kernel cannot be started.
    static bool new_kernel(char const* path, MTclientMessageHandler* handler, MTudsKernel** out,
                           char const* name);
    // A further client of the running kernel named name, else (when start is
    // true) a new kernel.
    static bool get_kernel(char const* path, MTclientMessageHandler* handler, MTudsKernel** out,
                           char const* name, bool start);
    // Joins a kernel listening at the socket path.
    static bool connect_kernel(char const* path, MTclientMessageHandler* handler, MTudsKernel** out,
                               char const* name);
    // A null-terminated array of copies of every kernel's name; the caller
    // frees the strings and the array.
    static bool get_kernel_names(char*** out);
    // Reads and dispatches what every kernel socket has to offer.
    static void handle_input(bool block);
    // Reads and dispatches one block from the kernel socket fd; returns the
    // read's result (0 at end of file) or, after a read, whether the bytes
    // parsed.
    static int read_input(int fd);

    // Takes over one reference to the process.
    MTudsKernel(MTclientMessageHandler* handler, MTudsKernelProcess* process);
    // Sends quit when bound, then leaves the process.
    ~MTudsKernel() override;

    long get_client_id() const override { return client_id; }
    void set_client_id(long id) { client_id = id; }
    int get_client_fd() const;
    char const* get_listen_path() const;
    // A copy the caller frees; null without a process.
    char* get_name() const;
    bool set_name(char const* name);

    bool send_new_client(char const* name, char const* frame, unsigned char longfmt,
                         unsigned char floatfmt, unsigned char coding, long features) override;

    MTstream* xstream() override { return &buffer; }
    void xbegin(char const* name, unsigned int len) override;
    bool xend() override;

private:
    MTudsKernelProcess* process;
    long client_id = -1;
    MTheapStream buffer{512, 512};
};

#endif
