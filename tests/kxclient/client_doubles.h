// Test doubles of the kernel client: a handler that records every callback
// as a line of text, a client that writes into memory, and a reply reader
// with one client.
#ifndef KALIX_TESTS_KXCLIENT_CLIENT_DOUBLES_H
#define KALIX_TESTS_KXCLIENT_CLIENT_DOUBLES_H

#include <string>
#include <vector>

#include "client/mt_kernel.h"
#include "client/mt_msghandler.h"
#include "client/mt_xmsgparser.h"

// Records each callback as "name arg arg ..."; payloads as
// "format/encoding/bytes" (text payloads up to their zero byte).
class RecordingHandler : public MTclientMessageHandler {
public:
    // One list for all callbacks, so it also keeps their order; tests compare it whole or search
    // it by prefix and clear it between commands.
    std::vector<std::string> events;
    // Grows by one per on_output only, so an index here matches the n-th output event only while
    // both lists are cleared together.
    std::vector<std::string> payloads;  // the raw bytes of each output
    // Read by the init, input, callback, system, select-format and debug-command callbacks; the
    // other overrides record and never reach the base class.
    bool defaults = false;              // also run the default bodies

    // The pointer carries a command number, not an address to follow: a command sent with
    // reinterpret_cast<void*>(812L) is recorded as "812".
    static std::string cid(void* c) { return std::to_string(reinterpret_cast<intptr_t>(c)); }
    // Copies by length rather than up to a zero byte, so binary payloads survive whole and stay
    // valid after d is gone.
    static std::string bytes(MTmemoryData* d) {
        MTmemoryStream* m = d->mem_stream();
        return std::string(reinterpret_cast<char const*>(m->data()), m->length());
    }

    void on_init_wanted() override {
        events.push_back("init_wanted");
        // The event is pushed before the default body runs, so anything that body triggers is
        // recorded after its cause.
        if (defaults) MTclientMessageHandler::on_init_wanted();
    }
    void on_kernel_ready() override { events.push_back("ready"); }
    void on_output(void* c, char const* type, MTmemoryData* d) override {
        // A payload that is not text, or text without a string, leaves this empty: a tree result
        // then reads "output 4 _res _tre/1/", ending at the slash.
        std::string text = d->encoding() == MTformat::Text && d->c_str() ? d->c_str() : "";
        events.push_back("output " + cid(c) + " " + type + " " + d->name() + "/" +
                         std::to_string(d->encoding()) + "/" + text);
        payloads.push_back(bytes(d));
    }
    void on_finished(void* c) override { events.push_back("finished " + cid(c)); }
    void on_complete_cmd(void* c) override { events.push_back("complete " + cid(c)); }
    void on_input_wanted(void* c, bool text, MTmemoryData* p) override {
        // The flag is written as 0 or 1, and a prompt without a string leaves the event ending in
        // a blank; p itself must not be null.
        events.push_back("input_wanted " + cid(c) + " " + std::to_string(text) + " " +
                         (p->c_str() ? p->c_str() : ""));
        if (defaults) MTclientMessageHandler::on_input_wanted(c, text, p);
    }
    void on_callback(void* c, MTmemoryStream* s) override {
        // Only the length is recorded, as the payload may be binary.
        events.push_back("callback " + cid(c) + " " + std::to_string(s->length()));
        if (defaults) MTclientMessageHandler::on_callback(c, s);
    }
    // Wrapping the literal in std::string makes + join text instead of adding pointers; t must not
    // be null here.
    void on_help(char const* t) override { events.push_back(std::string("help ") + t); }
    void on_system(char const* t) override {
        events.push_back(std::string("system ") + t);
        if (defaults) MTclientMessageHandler::on_system(t);
    }
    void on_frame_changed(char const* t) override { events.push_back(std::string("frame ") + t); }
    void on_textwidth_changed(long w) override { events.push_back("textwidth " + std::to_string(w)); }
    void on_pretty_print_changed(bool on) override {
        events.push_back("prettyprint " + std::to_string(on));
    }
    void on_format_changed(char const* type, MTformat const* f) override {
        events.push_back(std::string("format ") + type + " " + f->name() + "/" +
                         std::to_string(f->encoding()));
    }
    void on_select_format(char const* type, unsigned int n, MTformat** f) override {
        std::string e = std::string("selformat ") + type;
        // Formats are appended as name/encoding in the order offered, for example "selformat _res
        // _txt/0"; with n of 0 the event ends after the type.
        for (unsigned int i = 0; i < n; ++i)
            e += " " + std::string(f[i]->name()) + "/" + std::to_string(f[i]->encoding());
        events.push_back(e);
        if (defaults) MTclientMessageHandler::on_select_format(type, n, f);
    }
    void on_status(unsigned int u, unsigned int r, unsigned int s) override {
        events.push_back("status " + std::to_string(u) + " " + std::to_string(r) + " " +
                         std::to_string(s));
    }
    void on_input_completion(char const* l, char const* p) override {
        events.push_back(std::string("completion ") + l + "|" + p);
    }
    void on_plot_result_file(void* c, char const* n) override {
        events.push_back("plotfile " + cid(c) + " " + n);
    }
    void on_dbg_cmd_wanted(void* c) override {
        events.push_back("dbgcmd " + cid(c));
        if (defaults) MTclientMessageHandler::on_dbg_cmd_wanted(c);
    }
    void on_dbg_info(unsigned char cmd, char const* f, long p, char const* e, long l,
                     long d) override {
        // The cast writes the command byte as a character, not as its number.
        events.push_back(std::string("dbginfo ") + char(cmd) + " " + f + " " + std::to_string(p) +
                         " " + e + " " + std::to_string(l) + " " + std::to_string(d));
    }
    void on_display_list(unsigned int n, char** names, char** values) override {
        std::string e = "display";
        for (unsigned int i = 0; i < n; ++i) e += std::string(" ") + names[i] + "=" + values[i];
        events.push_back(e);
    }
    void on_breakpoint_list(unsigned int n, char** f, long* p, char** c) override {
        std::string e = "breakpoints";
        // The three arrays run in parallel and must each hold n entries; an entry reads
        // file:position:condition-like text, such as " a:3:b" for "a", 3 and "b".
        for (unsigned int i = 0; i < n; ++i)
            e += std::string(" ") + f[i] + ":" + std::to_string(p[i]) + ":" + c[i];
        events.push_back(e);
    }
    void on_call_stack(unsigned int level, unsigned int n, char** f, long* p, char** pr) override {
        std::string e = "callstack " + std::to_string(level);
        for (unsigned int i = 0; i < n; ++i)
            e += std::string(" ") + f[i] + ":" + std::to_string(p[i]) + ":" + pr[i];
        events.push_back(e);
    }
    void on_reset() override { events.push_back("reset"); }
    void on_quit() override { events.push_back("quit"); }
};

// A client whose messages land in memory.
class MemoryKernel : public MTxmsgKernel {
public:
    // The default id of 1 is the one OneClientReader maps to its handler.
    explicit MemoryKernel(MTclientMessageHandler* h, long id = 1) : MTxmsgKernel(h), id_(id) {}
    long get_client_id() const override { return id_; }
    MTstream* xstream() override { return &out_; }
    void xbegin(char const* name, unsigned int len) override {
        // Clearing must come before the base call, or whatever that call writes to the stream
        // would be lost; afterwards text() holds the latest message alone.
        out_.clear();
        MTxmsgKernel::xbegin(name, len);
    }
    std::string text() {
        return std::string(reinterpret_cast<char const*>(out_.data()), out_.length());
    }

private:
    long id_;
    MTheapStream out_{512, 512};
};

// A reply reader whose only client has id 1.
class OneClientReader : public MTxmsgParserHandler {
public:
    explicit OneClientReader(MTclientMessageHandler* h) : handler_(h) {}
    // Any id but 1 gets null, meaning there is no handler for that client.
    MTclientMessageHandler* messageHandler(long cl) override { return cl == 1 ? handler_ : nullptr; }
    void onQuit() override { ++quits; }
    // A count rather than a flag, so a repeated quit shows up.
    int quits = 0;

private:
    // Not owned: it is never deleted here and must outlive the reader's use of it.
    MTclientMessageHandler* handler_;
};

#endif
