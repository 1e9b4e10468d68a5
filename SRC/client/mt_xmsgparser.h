// The front end's reader of the kernel's replies: an XML handler that knows
// every reply element, collects payloads, format lists and debugger lists
// across the parser's events and calls the addressed client's handler. The
// connection object derives from it and decides which client a cl means.
#ifndef KALIX_CLIENT_MT_XMSGPARSER_H
#define KALIX_CLIENT_MT_XMSGPARSER_H

#include <memory>
#include <string>
#include <vector>

#include "client/mt_msghandler.h"
#include "mcode/mt_xmsgcodec.h"
#include "mcode/mt_data.h"
#include "mcode/mt_stream.h"
#include "xml/xml_parser.h"

class MTxmsgParserHandler : public Xml::Handler {
public:
    MTxmsgParserHandler();
    virtual ~MTxmsgParserHandler();
    MTxmsgParserHandler(MTxmsgParserHandler const&) = delete;
    MTxmsgParserHandler& operator=(MTxmsgParserHandler const&) = delete;

    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override;
    void endElement(int nsid, int id) override;
    void characterData(char const* data, unsigned int len) override;
    bool elementName(char const* ns, char const* name, int& nsid, int& id) override;
    bool attributeName(char const* ns, char const* name, int& nsid, int& id) override;
    // Drops the message being read.
    void cleanup() override;

    // The handler of client cl, or null.
    virtual MTclientMessageHandler* messageHandler(long cl) = 0;
    // The kernel's quit.
    virtual void onQuit() = 0;

    void clearFmtList() { format_count = 0; }
    void clearDebugLists();
    // The kept copy equal to name (made on first sight).
    char const* formatName(char const* name);

private:
    void takeHandler(std::vector<Xml::Attribute> const& attributes);

    MTclientMessageHandler* handler = nullptr;
    std::unique_ptr<MTxmsgDecoder> decoder;
    MTformat::Encoding encoding = MTformat::Text;
    MTheapStream payload{512, 512};
    bool in_text = false;
    bool in_mcode = false;
    long cid = 0;
    std::string type;
    std::string payload_format;
    bool text_wanted = false;
    std::vector<std::unique_ptr<MTformat>> format_pool;
    std::vector<MTformat*> formats;
    std::vector<std::unique_ptr<char[]>> format_names;
    unsigned int format_count = 0;
    std::vector<char*> names;
    std::vector<long> positions;
    std::vector<char*> values;
    long level = 0;
    // Conversion scratch.
    std::string scratch;
    std::string scratch2;
};

class MTxmsgParser : public Xml::Parser {
public:
    explicit MTxmsgParser(MTxmsgParserHandler* h);
    // Feeds the root start tag.
    virtual bool init();
    // parse(), with any exception turned into cleanup() and false.
    bool saveParse(char const* data, unsigned int len);
};

#endif
