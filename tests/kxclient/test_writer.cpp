// The front end's message writer: exact bytes of every message form.
#include <gtest/gtest.h>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>

#include <functional>
#include <random>

#include "mcode/mt_xmsgcodec.h"
#include "client_doubles.h"

namespace {

// These tests send each message form through a kernel double, or call a stream function directly,
// and compare the result with the exact bytes expected. After a send, text() holds that one
// message, so a single kernel serves many cases in a row. Expected payloads come from base64_gzip,
// which runs the writer's own encoder; the payload itself is therefore proved separately, by
// decoding it with Crypto++. The last test goes the other way: requests reach the handler, and its
// default answers are read from the linked kernel.
void* cid(long n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }

// The result is cut by the stream's length, not at a zero byte, so a zero in the output would show
// up in a comparison. The status check is an EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::string put_cdata(std::string const& utf8) {
    MTheapStream s(512, 512);
    EXPECT_EQ(MTxmsgPutCData(&s, utf8.data(), utf8.size()), MTstream::Ok);
    return std::string(reinterpret_cast<char const*>(s.data()), s.length());
}

std::string gzip(std::string const& in) {
    std::string out;
    // The source pumps all input inside its constructor and owns the attached filter, which owns
    // the sink, so out is complete once this statement ends. 6 is the deflate level and 15 the
    // base-2 logarithm of the window size. payload_with_gzip_size measures with these settings, so
    // they must give the same length as the writer's own gzip step.
    CryptoPP::StringSource(in, true, new CryptoPP::Gzip(new CryptoPP::StringSink(out), 6, 15));
    return out;
}

std::string base64_gzip(std::string const& in) {
    MTheapStream s(512, 512);
    EXPECT_EQ(MTxmsgPutBase64Gzip(&s, reinterpret_cast<unsigned char const*>(in.data()), in.size()),
              MTstream::Ok);
    return std::string(reinterpret_cast<char const*>(s.data()), s.length());
}

// Bytes of a fixed seed whose gzip form is exactly n bytes long.
std::string payload_with_gzip_size(std::size_t n) {
    // The generator lives outside the loop, so each length gets fresh bytes, yet the fixed seed
    // repeats the same search on every run. Random bytes hardly compress, so the gzip length grows
    // slowly with len. Of 54 gzip bytes, 18 are the header and trailer.
    std::mt19937 rng(7);
    for (std::size_t len = 0; len < 200; ++len) {
        std::string s;
        for (std::size_t i = 0; i < len; ++i) s += char(rng());
        if (gzip(s).size() == n) return s;
    }
    // The empty string returned after this failure lets the caller go on, and its own size check
    // then fails as well.
    ADD_FAILURE() << "no payload with a gzip form of " << n << " bytes";
    return {};
}

}  // namespace

TEST(ClientWriter, CommandAndNewClientBytes) {
    RecordingHandler h;
    MemoryKernel k(&h);
    char text[] = "1 + 1";
    MTbufferStream s(reinterpret_cast<unsigned char*>(text), sizeof text - 1);
    MTmemoryData d("_lan", MTformat::Text, &s);
    // The text payload is read as a zero-terminated string.
    char with_zero[] = "1 + 1";
    // Here sizeof counts the terminating zero, so the stream has 6 bytes, of which the message
    // shows 5.
    MTbufferStream z(reinterpret_cast<unsigned char*>(with_zero), sizeof with_zero);
    MTmemoryData dz("_lan", MTformat::Text, &z);
    ASSERT_TRUE(k.send_cmd(cid(812), &dz, 0, nullptr));
    EXPECT_EQ(k.text(), R"(<cmd cl="1" cid="812"><text format="_lan">1 + 1</text></cmd>)");

    // Flag 1 becomes the word no_history. The same payload object is sent again and again and
    // appears in full each time, so a send must leave its stream readable from the start.
    ASSERT_TRUE(k.send_cmd(cid(7), &dz, 1, "_txt"));
    EXPECT_EQ(k.text(), R"(<cmd cl="1" cid="7" flags="no_history" format="_txt"><text format="_lan">1 + 1</text></cmd>)");
    // Neither flag 2 nor an empty format adds an attribute; an empty format acts like the null one
    // above.
    ASSERT_TRUE(k.send_cmd(cid(-3), &dz, 2, ""));
    EXPECT_EQ(k.text(), R"(<cmd cl="1" cid="-3"><text format="_lan">1 + 1</text></cmd>)");

    // A command id keeps all 64 bits.
    ASSERT_TRUE(k.send_cmd(cid(0x123456789abcL), &dz, 0, nullptr));
    // The number needs 45 bits. Cut to 32 bits it would be 0x56789abc and print as 1450744508.
    EXPECT_NE(k.text().find("cid=\"20015998343868\""), std::string::npos) << k.text();

    // The notebook's registration.
    MemoryKernel fresh(&h, -1);
    long const features = MT_COMPLETE_COMMANDS | MT_CAN_PLOT | MT_CAN_INPUT | MT_CAN_TEXTINPUT |
                          MT_CAN_HELP | MT_CAN_HELP_DVI | MT_CAN_BROWSE_HELP |
                          MT_CAN_EXEC_SYSTEM | MT_CAN_TYPESETTING;
    // This message has no cl attribute. Each coding and feature word is followed by a blank, also
    // the last one, and the expected text keeps those blanks.
    ASSERT_TRUE(fresh.send_new_client("", "", 2, 2, 4, features));
    EXPECT_EQ(fresh.text(),
              R"(<newclient name ="" frame="" longfmt="text" floatfmt="text" coding="ident " )"
              R"(features="complete_commands can_plot can_input can_textinput can_help )"
              R"(can_help_dvi can_browse_help can_exec_system can_typesetting "/>)");
    ASSERT_TRUE(fresh.send_new_client("nb", "F", 1, 1, 0, 0));
    EXPECT_EQ(fresh.text(), R"(<newclient name ="nb" frame="F" longfmt="pari" floatfmt="ieee" coding="flat" features=""/>)");
    // Null strings are written as empty values, and the format numbers 9 and 0, which have no
    // word, give empty attributes too. Coding is a set of bits: 7 yields all three words, 4 alone
    // gives ident, and 0 is written as flat.
    ASSERT_TRUE(fresh.send_new_client(nullptr, nullptr, 9, 0, 7, MT_STAY_ALIVE));
    EXPECT_EQ(fresh.text(), R"(<newclient name ="" frame="" longfmt="" floatfmt="" coding="ref ident prop " features="stay_alive "/>)");
}

TEST(ClientWriter, EveryOtherMessage) {
    RecordingHandler h;
    MemoryKernel k(&h, 3);
    struct Case {
        // The call is stored and not made while the table is built. It runs in the loop below, so
        // that text() can be read straight after it, before the next case replaces the message.
        std::function<bool()> send;
        char const* bytes;
    };
    char a0[] = "-l", a1[] = "/lib dir";
    char* args[] = {a0, a1};
    MTheapStream empty(512, 512);
    Case const cases[] = {
        {[&] { return k.send_init(0, nullptr); }, R"(<init cl="3"/>)"},
        {[&] { return k.send_init(2, args); },
         R"(<init cl="3"><iarg value="-l"/><iarg value="/lib dir"/></init>)"},
        {[&] { return k.send_completion_wanted("fo"); }, R"(<complete cl="3" value="fo"/>)"},
        // Tab and line feed in a value would read back as blanks; in
        // content they stay plain.
        {[&] { return k.send_completion_wanted("a\tb\nc"); },
         R"(<complete cl="3" value="a&#9;b&#10;c"/>)"},
        {[&] { return k.send_textinput(false, "a\tb\nc"); },
         "<textinput cl=\"3\" canceled=\"0\">a\tb\nc</textinput>"},
        {[&] { return k.send_dbg_cmd('s', "f.kx", 12, "x<1"); },
         R"(<dbgcmd cl="3" cmd="s" fname="f.kx" fpos="12" expr="x&lt;1"/>)"},
        {[&] { return k.send_dbg_cmd('"', nullptr, 0, nullptr); },
         R"(<dbgcmd cl="3" cmd="&quot;" fname="" fpos="0" expr=""/>)"},
        {[&] { return k.send_system_result(3); }, R"(<sysresult cl="3" value="3"/>)"},
        {[&] { return k.send_input(true, nullptr); }, R"(<input cl="3" canceled="1"/>)"},
        {[&] { return k.send_textinput(false, "a&b"); },
         R"(<textinput cl="3" canceled="0">a&amp;b</textinput>)"},
        {[&] { return k.send_call_result(true, nullptr); }, R"(<callresult cl="3" error="1"/>)"},
        {[&] { return k.send_textwidth(80); }, R"(<textwidth cl="3" value="80"/>)"},
        {[&] { return k.send_pretty_print(false); }, R"(<prettyprint cl="3" value="0"/>)"},
        {[&] { return k.send_format("_res", "_con"); },
         R"(<format cl="3" type="_res" value="_con"/>)"},
        {[&] { return k.send_status_wanted(); }, R"(<sendstatus cl="3"/>)"},
        {[&] { return k.send_stop(); }, R"(<stop cl="3"/>)"},
        {[&] { return k.send_quit(); }, R"(<quit cl="3"/>)"},
    };
    for (Case const& c : cases) {
        // A refused send ends the test here, since text() would then not hold a whole message to
        // compare.
        ASSERT_TRUE(c.send()) << c.bytes;
        EXPECT_EQ(k.text(), c.bytes);
    }
    // A result over an empty stream still carries the gzip form of nothing.
    ASSERT_TRUE(k.send_call_result(false, &empty));
    // This case stands outside the table because its expected text is built at run time, while the
    // table holds pointers to literals.
    EXPECT_EQ(k.text(), R"(<callresult cl="3" error="0"><mcode format="_tre">)" +
                            base64_gzip("") + "</mcode></callresult>");
}

TEST(ClientWriter, TextEscapeNeverYieldsWhatXmlRejects) {
    struct Case {
        // Both sides are std::string, so the case with a zero byte can state its length of 5. Bad
        // UTF-8 costs one U+FFFD per byte, not one per sequence: the two bytes of the overlong
        // form give two, the three of the surrogate give three. Some literals are split because a
        // hex escape swallows following hex digits: "\x07bell" would take the b and e into the
        // number.
        std::string in, out;
    };
    Case const cases[] = {
        {"a<b", "a&lt;b"},
        {"\"&'<>", "&quot;&amp;&apos;&lt;&gt;"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr&#13;"},  // a plain CR would read as LF
        {"\x07" "bell", "\xEF\xBF\xBD" "bell"},          // control byte
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xC3", "\xEF\xBF\xBD"},                        // cut off
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFF
        {"\xFF" "ok", "\xEF\xBF\xBD" "ok"},
    };
    for (Case const& c : cases) EXPECT_EQ(put_cdata(c.in), c.out) << c.in;
}

TEST(ClientWriter, Base64LinesOfGzipPayloads) {
    // 54 gzip bytes: one line of 72 characters and a line feed.
    std::string const p54 = payload_with_gzip_size(54);
    std::string const b54 = base64_gzip(p54);
    // 54 bytes are 18 groups of three, which make 72 characters without padding; the line feed is
    // the 73rd.
    ASSERT_EQ(b54.size(), 73u);
    EXPECT_EQ(b54.find('\n'), 72u);
    // 55: a full line, then a line of 4 characters.
    std::string const b55 = base64_gzip(payload_with_gzip_size(55));
    // The one byte left over is padded to 4 characters, so the size is 72 + 1 + 4 + 1 = 78. The
    // check has to come before the indexing below.
    ASSERT_EQ(b55.size(), 78u);
    EXPECT_EQ(b55[72], '\n');
    // Five characters remain after the first line feed, and the last of them must be a line feed
    // too, so a short final line is also ended.
    EXPECT_EQ(b55.substr(73), b55.substr(73, 4) + "\n");

    // The Base64 text is the standard encoding of the gzip bytes.
    std::string decoded;
    // The decoder skips line feeds, and Gunzip checks the checksum and length in the trailer,
    // throwing if they do not match. This chain is independent of the writer, which makes it the
    // proof that the other payload comparisons lean on.
    CryptoPP::StringSource(b54, true, new CryptoPP::Base64Decoder(new CryptoPP::Gunzip(
                                          new CryptoPP::StringSink(decoded))));
    EXPECT_EQ(decoded, p54);
}

TEST(ClientWriter, McodePayloadElement) {
    RecordingHandler h;
    MemoryKernel k(&h);
    // The zero in the middle must not end the payload: unlike text, this format is sent by length,
    // all 5 bytes.
    unsigned char bytes[] = {1, 2, 3, 0, 255};
    MTbufferStream s(bytes, sizeof bytes);
    MTmemoryData d("_tre", MTformat::Mcode, &s);
    ASSERT_TRUE(k.send_cmd(cid(1), &d, 0, nullptr));
    EXPECT_EQ(k.text(), R"(<cmd cl="1" cid="1"><mcode format="_tre">)" +
                            base64_gzip(std::string(reinterpret_cast<char*>(bytes), 5)) +
                            "</mcode></cmd>");
}

TEST(ClientWriter, FailedStepFailsTheMessageAndTheNextStartsClean) {
    // A stream that refuses writes beyond a limit.
    class Limited : public MTxmsgKernel {
    public:
        using MTxmsgKernel::MTxmsgKernel;
        long get_client_id() const override { return 1; }
        MTstream* xstream() override { return &buf; }
        // Clearing comes before the base class writes the opening of the element. Without it, what
        // the failed message left in the buffer would stand in front of the next one.
        void xbegin(char const* name, unsigned int len) override {
            buf.clear();
            MTxmsgKernel::xbegin(name, len);
        }
        // 16 bytes hold the stop message, which is 14 long, but not even the opening of the
        // completion request.
        unsigned char mem[16];
        MTbufferStream buf{mem, sizeof mem};
    };
    RecordingHandler h;
    Limited k(&h);
    EXPECT_FALSE(k.send_completion_wanted("a long text that does not fit"));
    EXPECT_TRUE(k.send_stop());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(k.buf.data()), k.buf.length()), R"(<stop cl="1"/>)");
}

TEST(ClientHandler, DefaultAnswersAndTheKernelLink) {
    RecordingHandler h;
    h.defaults = true;
    {
        MemoryKernel k(&h);
        EXPECT_EQ(h.kernel(), &k);
        MTformat f1("_txt", MTformat::Text), f2("_con", MTformat::Mcode);
        // The default answer to a format request is the first one offered, so the order here
        // decides that _txt is expected.
        MTformat* formats[] = {&f1, &f2};
        struct Case {
            std::function<void()> call;
            char const* answer;
        };
        MTheapStream s(512, 512);
        MTmemoryData prompt("_txt", MTformat::Text, &s);
        Case const cases[] = {
            {[&] { h.on_init_wanted(); }, R"(<init cl="1"/>)"},
            {[&] { h.on_input_wanted(nullptr, true, &prompt); },
             R"(<textinput cl="1" canceled="1"></textinput>)"},
            {[&] { h.on_input_wanted(nullptr, false, &prompt); }, R"(<input cl="1" canceled="1"/>)"},
            {[&] { h.on_callback(nullptr, &s); }, R"(<callresult cl="1" error="1"/>)"},
            {[&] { h.on_system("ls"); }, R"(<sysresult cl="1" value="1"/>)"},
            {[&] { h.on_select_format("_res", 2, formats); },
             R"(<format cl="1" type="_res" value="_txt"/>)"},
            {[&] { h.on_dbg_cmd_wanted(nullptr); },
             R"(<dbgcmd cl="1" cmd="q" fname="" fpos="0" expr=""/>)"},
        };
        for (Case const& c : cases) {
            c.call();
            EXPECT_EQ(k.text(), c.answer);
        }
        // The stop message puts a known text in the kernel. If the call below sent anything, that
        // text would be replaced.
        k.send_stop();
        h.on_select_format("_res", 0, formats);  // nothing offered: no answer
        EXPECT_EQ(k.text(), R"(<stop cl="1"/>)");
    }
    // The client is gone: the handler forgets it and answers nothing.
    EXPECT_EQ(h.kernel(), nullptr);
    // Nothing can be compared here; the call passes by returning without touching the destroyed
    // kernel.
    h.on_init_wanted();
}
