// The kernel's side of the XML message protocol: the reader that turns
// each element a front end sends into a queued message (a stop request
// acts at once), and MCLT_xmsg_switch, the switch that writes every
// element the kernel sends. The bytes travel over a connection of the
// socket server (mcl_udsx.h), which supplies the stream and the write.
#ifndef KALIX_KERNEL_MAIN_MCL_XMSG_H
#define KALIX_KERNEL_MAIN_MCL_XMSG_H

#include <memory>
#include <string>
#include <vector>

#include "mcode/mt_xmsgcodec.h"
#include "main/mcl_client.h"
#include "mcode/mt_mcode.h"
#include "mcode/mt_stream.h"
#include "xml/xml_parser.h"

class MCLT_xmsg_switch;

// The reading state of one connection.
class MCLT_xmsg_handler : public Xml::Handler {
public:
    // Init arguments kept per init; further ones are dropped.
    static constexpr std::size_t kMaxInitArgs = 31;

    MCLT_xmsg_handler() = default;
    virtual ~MCLT_xmsg_handler() = default;
    MCLT_xmsg_handler(MCLT_xmsg_handler const&) = delete;
    MCLT_xmsg_handler& operator=(MCLT_xmsg_handler const&) = delete;

    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override;
    void endElement(int nsid, int id) override;
    void characterData(char const* data, unsigned int len) override;
    bool elementName(char const* ns, char const* name, int& nsid, int& id) override;
    bool attributeName(char const* ns, char const* name, int& nsid, int& id) override;
    // Forgets the switch and everything of the message being read.
    void cleanup() override;

    void setSwitch(MCLT_xmsg_switch* sw) { switch_ = sw; }

private:
    // The live client of this connection with that id, or null.
    MCLT_client* client_of(std::vector<Xml::Attribute> const& attributes) const;
    void reset_payload();

    MCLT_xmsg_switch* switch_ = nullptr;
    MCLT_client* client_ = nullptr;
    std::unique_ptr<MTxmsgDecoder> decoder_;
    int kind_ = 0;  // payload kind: 0 text, 1 mcode
    MTheapStream payload_{512, 512};
    bool collecting_ = false;
    bool decoding_ = false;
    bool has_payload_ = false;  // the message had a payload element
    std::vector<std::string> args_;
    std::string payload_format_;
    MCLT_cid cid_ = 0;
    std::string cmd_format_;
    bool no_history_ = false;
    bool flag_ = false;  // canceled / error
    std::string scratch_;
};

class MCLT_xmsg_parser : public Xml::Parser {
public:
    MCLT_xmsg_parser();
    // Feeds the root start tag.
    bool init();
    void setSwitch(MCLT_xmsg_switch* sw) { handler_.setSwitch(sw); }
    // Feeds bytes; false (the reader reset) after an XML error or an
    // exception inside the handlers.
    bool saveParse(char const* data, unsigned int len);

private:
    MCLT_xmsg_handler handler_;
};

class MCLT_xmsg_switch : public MCLT_switch {
public:
    // --- MCLT_switch ---
    void do_cmd(MCLT_client* client, MCLT_cid cid, MTmemoryData& payload, long flags,
                const char* format) override;
    MMMTheader* do_input(MCLT_client* client, bool canceled, MTmemoryData& payload) override;
    void cmd_done(MCLT_client*) override {}
    void dbg_cmd_done(MCLT_client*) override {}
    void refresh_display_vars(MCLT_client* client) override;
    void refresh_breakpoints(MCLT_client* client) override;
    void refresh_call_stack(MCLT_client* client) override;
    bool ack_stop(MCLT_client* client) override;
    bool send_kernel_ready(MCLT_client* client) override;
    bool send_output(MCLT_client* client, MCLT_cid cid, const char* type,
                     MTmemoryData& payload) override;
    bool send_finished(MCLT_client* client, MCLT_cid cid) override;
    bool send_input_wanted(MCLT_client* client, MCLT_cid cid, bool text_wanted,
                           MTmemoryData* prompt) override;
    bool send_callback(MCLT_client* client, MCLT_cid cid, MTmemoryStream* stream) override;
    bool send_help(MCLT_client* client, const char* topic) override;
    bool send_system(MCLT_client* client, const char* command) override;
    bool send_frame_changed(MCLT_client* client, const char* frame) override;
    bool send_textwidth_changed(MCLT_client* client, long width) override;
    bool send_pretty_print_changed(MCLT_client* client, bool on) override;
    bool send_format_changed(MCLT_client* client, const char* type,
                             const MTformat& format) override;
    bool send_select_format(MCLT_client* client, const char* type, int count,
                            const MTformat* formats) override;
    bool send_status(MCLT_client* client) override;
    bool send_input_completion(MCLT_client* client, const char* list,
                               const char* completion) override;
    bool send_plot_result_file(MCLT_client* client, MCLT_cid cid, const char* file) override;
    bool send_dbg_cmd_wanted(MCLT_client* client, MCLT_cid cid) override;
    bool send_dbg_info(MCLT_client* client, char kind, const char* file, long line,
                       const char* name, long level, long depth) override;
    bool send_display_list(MCLT_client* client, int count, const char* const* names,
                           const char* const* values) override;
    bool send_breakpoint_list(MCLT_client* client, int count, const char* const* files,
                              const unsigned long* positions,
                              const char* const* conditions) override;
    bool send_call_stack(MCLT_client* client, long level, int count, const char* const* files,
                         const unsigned long* positions, const char* const* names) override;
    bool send_init_wanted(MCLT_client* client) override;
    bool send_reset(MCLT_client* client) override;
    bool send_quit() override;
    bool quit_without_clients() override { return quit_without_clients_; }

    // Makes a client of this switch; first tells whether it is client 1.
    virtual bool new_client(const char* name, const char* frame, unsigned char long_format,
                            unsigned char float_format, unsigned char coding, long features,
                            bool& first, long& id);

    // --- writing one message ---
    virtual MTstream* xstream() = 0;
    // "<name" and, with a client, its cl attribute.
    virtual void xbegin(const char* name, MCLT_client* client);
    // Flushes the stream; true when the whole message was built.
    virtual bool xend();

protected:
    void xput(const char* s, unsigned int n);
    void xput(const char* s);
    void xput(long n);
    void xput_cid(MCLT_cid cid);
    void xput(bool b);
    // Escaped character data of a locale-charset text.
    // attribute: tab and line breaks as character references (a reader
    // turns them into blanks in an attribute value).
    void xput_cdata(const char* s, bool attribute = false);
    // The fmt element of a format.
    void xput(const MTformat& format);
    // A payload element: text, or mcode as Base64 of gzip.
    void xput(MTmemoryData& data);
    // An attribute: a blank, name="escaped value".
    void xattr(const char* name, const char* value);
    void xattr(const char* name, long value);
    // An empty element with only cl.
    bool send_empty(const char* name, MCLT_client* client);

    bool quit_without_clients_ = true;
    int32_t status_ = MTstream::Ok;
};

// Reads one kernel object from an mcode payload, quietly; null when it
// does not parse. The caller owns the object.
MMMTheader* MCL_read_mcode(MTmemoryStream& stream);
// Writes the header and value as mcode; 0 on success.
int MCL_write_mcode(MTstream* stream, MMMTheader* value, const MTmcodeHeader& header);

#endif
