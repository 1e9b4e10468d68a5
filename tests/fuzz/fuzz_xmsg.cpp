// libFuzzer target: arbitrary bytes as the XML message stream of both
// directions - the kernel's reader of front-end messages and the front
// end's reader of kernel replies.
//
// The first byte picks the reader (bit 0: the front end's) and the size of
// the chunks the rest is fed in (bits 1 to 7, plus one). Rejected input is
// an expected outcome; anything the sanitizers see is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/mt_xmsgparser.h"
#include "main/mcl_xmsg.h"

namespace {

// A connection whose messages go nowhere.
class NullSwitch : public MCLT_xmsg_switch {
public:
    MTstream* xstream() override { return &out; }
    void xbegin(const char* name, MCLT_client* client) override {
        out.clear();
        MCLT_xmsg_switch::xbegin(name, client);
    }
    MTheapStream out{512, 512};
};

// A front end with one client, id 1, that accepts every callback.
class AnyClient : public MTxmsgParserHandler {
public:
    MTclientMessageHandler* messageHandler(long cl) override { return cl == 1 ? &handler : nullptr; }
    void onQuit() override {}
    MTclientMessageHandler handler;
};

void feed_kernel(const uint8_t* data, size_t size, size_t chunk) {
    NullSwitch* sw = new NullSwitch;
    {
        MCLT_xmsg_parser parser;
        parser.setSwitch(sw);
        parser.init();
        for (size_t at = 0; at < size; at += chunk) {
            const size_t n = size - at < chunk ? size - at : chunk;
            if (!parser.saveParse(reinterpret_cast<const char*>(data + at), unsigned(n))) break;
        }
    }
    // Queued messages and clients go with the connection.
    delete sw;
    MCLT_client::remove_dead();
    while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
}

void feed_front_end(const uint8_t* data, size_t size, size_t chunk) {
    AnyClient reader;
    MTxmsgParser parser(&reader);
    parser.init();
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        parser.saveParse(reinterpret_cast<const char*>(data + at), unsigned(n));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const size_t chunk = (data[0] >> 1) + 1u;
    if (data[0] & 1)
        feed_front_end(data + 1, size - 1, chunk);
    else
        feed_kernel(data + 1, size - 1, chunk);
    return 0;
}
