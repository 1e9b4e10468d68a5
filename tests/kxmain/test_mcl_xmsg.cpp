// The kernel's side of the XML protocol: what each front-end element
// queues, and the bytes the writer produces, read back by the front end's
// reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "client/mt_xmsgparser.h"
#include "out/mio_out.h"
#include "main/mcl_commands.h"
#include "main/mcl_xmsg.h"
#include "test_kernel.h"

namespace {

// A connection whose messages collect in memory.
class MemorySwitch : public MCLT_xmsg_switch {
public:
    // Everything the switch sends goes through this stream, so `out` holds exactly the bytes the
    // connection would carry.
    MTstream* xstream() override { return &out; }
    // The copy goes by length and not up to a terminator, so zero bytes in the stream are kept.
    // The cast is there because data() cannot be called on a const stream; nothing is modified.
    std::string text() const {
        return std::string(reinterpret_cast<const char*>(const_cast<MTheapStream&>(out).data()),
                           out.length());
    }
    MTheapStream out{512, 512};
};

// One connection with its reader; the clients and messages of the test go
// at its end.
class Connection {
public:
    // The parser keeps pointing at `sw`, which is declared before it and is therefore destroyed
    // after it. Keep that order of the two members.
    Connection() {
        parser.setSwitch(&sw);
        parser.init();
    }
    ~Connection() {
        parser.setSwitch(nullptr);
    }
    // Calls share one reader, so each feed continues where the last one ended, and a false result
    // means the input was not accepted.
    bool feed(const std::string& s) { return parser.saveParse(s.data(), unsigned(s.size())); }
    // Registers a client and returns it.
    MCLT_client* client(const std::string& attributes = "") {
        // A helper that returns a value cannot use ASSERT_TRUE, hence EXPECT_TRUE. The attributes
        // are glued directly behind frame="", so a non-empty string has to begin with a blank.
        EXPECT_TRUE(feed("<newclient name =\"\" frame=\"\"" + attributes + "/>"));
        return MCLT_client::first_client();
    }
    MemorySwitch sw;
    MCLT_xmsg_parser parser;
};

class KernelXmsg : public ::testing::Test {
protected:
    // The message list and the client list are global and would leak into the next test. The loop
    // ends because each unlink takes the head off the queue. The test's local connections are
    // already gone when this runs.
    void TearDown() override {
        while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
        // Clients are first marked and then swept in one go, so the walk never follows
        // next_client() of a client that has been removed.
        for (MCLT_client* c = MCLT_client::first_client(); c; c = c->next_client()) c->mark_dead();
        MCLT_client::remove_dead();
    }
    // The queued messages of type M.
    template <class M>
    std::vector<M*> queued() {
        // The pointers are borrowed from the queue and come in queue order; they are good as long
        // as the messages stay queued.
        std::vector<M*> found;
        for (MCLT_mssg* m = MCLT_mssg::first(); m; m = m->next())
            if (M* x = dynamic_cast<M*>(m)) found.push_back(x);
        return found;
    }
    // The leading blank lets the result follow an element name directly, as in "<stop" + cl(c) +
    // "/>".
    static std::string cl(MCLT_client* c) { return " cl=\"" + std::to_string(c->id()) + "\""; }
};

TEST_F(KernelXmsg, NewClientWordsAndFormats) {
    Connection con;
    // `set` lists feature bits that must all be present, `unset` a bit that must be absent; zero
    // skips the check.
    struct Case {
        std::string attributes;
        unsigned char longfmt, floatfmt, coding;
        long set, unset;
    };
    // The coding words add up in either order: "ident" gives 4, and "ident ref" and "ref ident"
    // both give 5. An unknown or empty format word ends up as 2, like "text", while a missing
    // attribute leaves 0.
    const Case cases[] = {
        {R"( longfmt="text" floatfmt="text" coding="ident " features="can_input can_callback ")",
         2, 2, 4, 0x400 | 0x20000, 0x1},
        {R"( longfmt="pari" floatfmt="ieee" coding="ident ref" features="can_plot_gif")", 1, 1, 5,
         0x100 | 0x20, 0x40},
        {R"( longfmt="x" floatfmt="" coding="ref ident" features="can_help_dvi stay_alive")", 2, 2,
         5, 0x2000 | 0x1000 | 0x1, 0},
        {R"( coding="flat")", 0, 0, 0, 0, 0x1},
    };
    // All four clients register on one connection and stay registered, so first_client() must
    // return the newest each time. The third one sends stay_alive, and the fourth, which does not,
    // must not undo it.
    for (const Case& c : cases) {
        MCLT_client* client = con.client(c.attributes);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->mcode_long_format(), c.longfmt) << c.attributes;
        EXPECT_EQ(client->mcode_float_format(), c.floatfmt) << c.attributes;
        EXPECT_EQ(client->mcode_coding(), c.coding) << c.attributes;
        EXPECT_TRUE(!c.set || client->has_feature(c.set)) << c.attributes;
        // The combined mask alone would not show which bit is missing, so each bit is tested by
        // itself. The loop runs to 0x40000, one step above 0x20000, the highest bit in the table.
        for (long bit = 1; bit <= 0x40000; bit <<= 1)
            if (c.set & bit) {
                EXPECT_TRUE(client->has_feature(bit)) << c.attributes << " " << bit;
            }
        if (c.unset) {
            EXPECT_FALSE(client->has_feature(c.unset)) << c.attributes;
        }
    }
    // stay_alive keeps the kernel running without clients, for good.
    EXPECT_FALSE(con.sw.quit_without_clients());
}

TEST_F(KernelXmsg, CommandsAndSettings) {
    Connection con;
    MCLT_client* c = con.client();
    // Everything arrives in one feed. The first cid is larger than 2^53, so it would lose digits
    // if it passed through a double, and it does not fit 32 bits either.
    ASSERT_TRUE(con.feed("<cmd" + cl(c) +
                         R"( cid="81985529216486895" flags="no_history" format="_txt"><text format="_lan">1+1 &lt; 3</text></cmd>)"
                         "<cmd" + cl(c) + R"( cid="-5"></cmd>)"
                         "<textwidth" + cl(c) + R"( value="0"/><textwidth)" + cl(c) +
                         R"( value="60"/><prettyprint)" + cl(c) + "/><sendstatus" + cl(c) +
                         R"(/><format)" + cl(c) + R"( type="_res" value="_con"/><format)" + cl(c) +
                         R"( type="_res"/><complete)" + cl(c) + R"( value="si"/><complete)" + cl(c) + "/>"));
    auto cmds = queued<MCLT_kalix_lang_cmd_mssg>();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0]->cid(), 81985529216486895LL);
    EXPECT_EQ(cmds[0]->flags(), 1);
    EXPECT_STREQ(cmds[0]->format(), "_txt");
    EXPECT_STREQ(cmds[0]->text(), "1+1 < 3");
    // Without payload: the empty command, no flags, no format.
    EXPECT_EQ(cmds[1]->cid(), -5);
    EXPECT_STREQ(cmds[1]->text(), "");
    EXPECT_EQ(cmds[1]->flags(), 0);
    EXPECT_EQ(cmds[1]->format(), nullptr);
    // Two textwidth elements were sent, but the one with value 0 queues nothing. In the same way
    // the format and complete elements without a value are accepted by the reader and leave no
    // message.
    EXPECT_EQ(queued<MCLT_textwidth_mssg>().size(), 1u);
    EXPECT_EQ(queued<MCLT_pretty_print_mssg>().size(), 1u);
    EXPECT_EQ(queued<MCLT_status_wanted_mssg>().size(), 1u);
    EXPECT_EQ(queued<MCLT_format_mssg>().size(), 1u);
    EXPECT_EQ(queued<MCLT_completion_wanted_mssg>().size(), 1u);

    // The settings tell the client the values in force; the width passes
    // the check of TEXTWIDTH, which needs the identifiers.
    const long width = MEVV_TEXTWIDTH;
    kxtest::bootIdentifiers({"MID/env"});
    queued<MCLT_textwidth_mssg>()[0]->handle();
    queued<MCLT_pretty_print_mssg>()[0]->handle();
    // The prettyprint request carried no value, yet the answer names 1, the value in force. The
    // comparison covers the whole stream, so it also shows that queueing the earlier messages
    // wrote nothing.
    EXPECT_EQ(con.sw.text(), "<textwidth" + cl(c) + R"( value="60"/><prettyprint)" + cl(c) +
                                 R"( value="1"/>)");
    kxtest::reset();
    MEVV_TEXTWIDTH = width;
}

TEST_F(KernelXmsg, InitKeepsThirtyOneArguments) {
    Connection con;
    MCLT_client* c = con.client();
    std::string init = "<init" + cl(c) + ">";
    // With the empty iarg added below, 41 arguments are sent. The surplus must not make the reader
    // fail: the feed succeeds and one message with 31 arguments is queued.
    for (int i = 0; i < 40; ++i) init += "<iarg value=\"a" + std::to_string(i) + "\"/>";
    init += "<iarg/></init>";
    ASSERT_TRUE(con.feed(init));
    auto inits = queued<MCLT_init_mssg>();
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0]->count(), 31);
}

TEST_F(KernelXmsg, AnswersNeverLeaveAWaitingBuiltInWaiting) {
    Connection con;
    MCLT_client* c = con.client();
    const std::string id = cl(c);
    // A properly packed payload makes the mcode input decode without error, so its canceled state
    // comes from the kind of answer and not from a broken stream.
    MTheapStream zipped(512, 512);
    const unsigned char some[] = {1, 2, 3};
    MTxmsgPutBase64Gzip(&zipped, some, sizeof some);
    const std::string base64(reinterpret_cast<const char*>(zipped.data()), zipped.length());
    ASSERT_TRUE(con.feed("<input" + id + R"( canceled="0"><text format="_lan">x+1</text></input>)" +
                         "<input" + id + R"( canceled="0"><mcode format="_tre">)" + base64 + "</mcode></input>" +
                         "<input" + id + R"( canceled="1"/>)" +
                         "<textinput" + id + R"( canceled="0">a&amp;b</textinput>)" +
                         "<callresult" + id + R"( error="1"/>)" +
                         "<callresult" + id + R"( error="0"><mcode format="_tre"></mcode></callresult>)" +
                         "<callresult" + id + R"( error="0"><text format="_tre">no</text></callresult>)" +
                         "<sysresult" + id + "/><dbgcmd" + id + R"( cmd="n" fname="f" fpos="3"/><dbgcmd)" + id +
                         R"( cmd=""/>)"));
    // Each of the three answers must produce a message, even an unusable one, because a built-in
    // waiting for its answer would otherwise wait on.
    auto inputs = queued<MCLT_kalix_lang_input_mssg>();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_FALSE(inputs[0]->canceled());
    EXPECT_STREQ(inputs[0]->text(), "x+1");
    EXPECT_TRUE(inputs[1]->canceled());  // an mcode answer counts as canceled
    EXPECT_TRUE(inputs[2]->canceled());
    auto texts = queued<MCLT_textinput_mssg>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0]->text(), "a&b");
    auto results = queued<MCLT_call_result_mssg>();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0]->error());
    EXPECT_FALSE(results[1]->error());  // empty: a null result
    EXPECT_TRUE(results[2]->error());   // a text answer is no result
    EXPECT_EQ(queued<MCLT_system_result_mssg>().size(), 1u);
    auto dbg = queued<MCLT_dbg_cmd_mssg>();
    // Two dbgcmd elements were sent; the one with an empty cmd queues nothing.
    ASSERT_EQ(dbg.size(), 1u);
    EXPECT_EQ(dbg[0]->letter(), 'n');
    EXPECT_STREQ(dbg[0]->file(), "f");
    EXPECT_EQ(dbg[0]->position(), 3u);
    // An attribute that was not sent arrives as a null pointer, not as an empty string.
    EXPECT_EQ(dbg[0]->expr(), nullptr);
}

TEST_F(KernelXmsg, ClientsBelongToTheirConnection) {
    Connection first, second;
    MCLT_client* c = first.client();
    // The client is registered on the first connection, so its id means nothing on the second.
    // Such messages are skipped without being an error: the feed still returns true.
    ASSERT_TRUE(second.feed("<cmd" + cl(c) + R"( cid="1"><text format="_lan">1</text></cmd><quit)" +
                            cl(c) + "/>"));
    EXPECT_TRUE(queued<MCLT_kalix_lang_cmd_mssg>().empty());
    EXPECT_TRUE(c->alive());
    // On its own connection: a stop drops its queued commands, quit makes
    // it doze at once.
    ASSERT_TRUE(first.feed("<cmd" + cl(c) + R"( cid="1"><text format="_lan">1</text></cmd>)"));
    EXPECT_EQ(queued<MCLT_kalix_lang_cmd_mssg>().size(), 1u);
    // No message is handled in this test, so the effects of stop and quit checked here happen
    // while the element is being read.
    ASSERT_TRUE(first.feed("<stop" + cl(c) + "/>"));
    EXPECT_TRUE(queued<MCLT_kalix_lang_cmd_mssg>().empty());
    ASSERT_TRUE(first.feed("<quit" + cl(c) + "/>"));
    EXPECT_FALSE(c->alive());
    // The client is no longer alive but still exists, since remove_dead() has not run, and the
    // quit message is queued as well.
    EXPECT_EQ(queued<MCLT_quit_mssg>().size(), 1u);
}

TEST_F(KernelXmsg, BrokenInputEndsTheReader) {
    Connection con;
    EXPECT_FALSE(con.feed("<cmd cl=\"1\"><<"));
    MCLT_client* before = MCLT_client::first_client();
    // This element is well formed. It is refused because the reader does not recover after an
    // error, and no client may be registered from it.
    EXPECT_FALSE(con.feed(R"(<newclient name ="" frame=""/>)"));
    EXPECT_EQ(MCLT_client::first_client(), before);
    // A corrupt gzip stream inside a known client's message.
    Connection other;
    // The first reader has already failed, so this case needs a connection of its own.
    MCLT_client* c = other.client();
    EXPECT_FALSE(other.feed("<cmd" + cl(c) + R"( cid="1"><mcode format="_tre">AAAAAAAAAAAAAAAA</mcode></cmd>)"));
    EXPECT_TRUE(queued<MCLT_mcode_cmd_mssg>().empty());
}

// What the kernel writes, read by the front end's reader.
class Reader : public MTxmsgParserHandler {
public:
    // Each callback becomes one string, so a single vector comparison checks the order of the
    // messages together with their arguments.
    struct Handler : MTclientMessageHandler {
        std::vector<std::string> events;
        std::string payload;
        void on_output(void*, const char* type, MTmemoryData* d) override {
            MTmemoryStream* m = d->mem_stream();
            payload.assign(reinterpret_cast<const char*>(m->data()), m->length());
            events.push_back(std::string("output ") + type + " " + d->name());
        }
        void on_input_completion(const char* list, const char* pref) override {
            events.push_back(std::string("completion ") + list + "|" + pref);
        }
        void on_select_format(const char* type, unsigned int n, MTformat** f) override {
            std::string e = std::string("selformat ") + type;
            for (unsigned i = 0; i < n; ++i) e += std::string(" ") + f[i]->name();
            events.push_back(e);
        }
        void on_dbg_info(unsigned char cmd, const char* f, long p, const char* e, long l,
                         long d) override {
            events.push_back(std::string("dbginfo ") + char(cmd) + f + std::to_string(p) + e +
                             std::to_string(l) + std::to_string(d));
        }
    } handler;
    long id = 0;
    // Messages are recorded for one client, so `id` has to be set before anything is read back.
    MTclientMessageHandler* messageHandler(long cl) override { return cl == id ? &handler : nullptr; }
    void onQuit() override { handler.events.push_back("quit"); }
};

TEST_F(KernelXmsg, WrittenMessagesReadBackUnchanged) {
    Connection con;
    MCLT_client* c = con.client();
    Reader reader;
    reader.id = c->id();
    MTxmsgParser parser(&reader);
    parser.init();
    // The stream is emptied after copying, so each call parses just what was written since the
    // last one. The parser is kept, and all batches form one continuous input for it.
    auto read_back = [&] {
        const std::string bytes = con.sw.text();
        con.sw.out.clear();
        return parser.saveParse(bytes.data(), unsigned(bytes.size()));
    };

    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(8122);
    for (int round = 0; round < 60; ++round) {
        const bool mcode = round % 2;
        std::string bytes;
        const size_t n = rng() % 700;
        // Odd rounds send arbitrary bytes as mcode; even rounds send text from blank to tilde,
        // codes 32 to 126. Every fourth round, starting with 0, also gets the characters that need
        // escaping.
        for (size_t i = 0; i < n; ++i)
            bytes += mcode ? char(rng()) : char(' ' + rng() % 95);
        if (!mcode && round % 4 == 0) bytes += "\"&'<>\t\n";
        MTbufferStream s(reinterpret_cast<unsigned char*>(&bytes[0]), unsigned(bytes.size()));
        MTmemoryData data(mcode ? "_con" : "_txt", mcode ? MTformat::Mcode : MTformat::Text, &s);
        std::string text = bytes;
        // This is built from a C string and used in text rounds, which contain no zero byte. Mcode
        // rounds send `data`, which carries its own length.
        MCLT_string_data as_text("_txt", text.c_str());
        ASSERT_TRUE(con.sw.send_output(c, 1, "_res", mcode ? data : as_text));
        ASSERT_TRUE(read_back()) << "round " << round;
        // Text comes back with its terminating zero counted in the length, whereas mcode comes
        // back with exactly the bytes sent.
        EXPECT_EQ(reader.handler.payload, mcode ? bytes : bytes + '\0') << "round " << round;
    }
    // Control bytes cannot break the reader.
    MCLT_string_data control("_txt", "a\x01\x07z");
    ASSERT_TRUE(con.sw.send_output(c, 1, "_res", control));
    ASSERT_TRUE(read_back());
    // Each control byte turns into U+FFFD, which is the three bytes EF BF BD in UTF-8.
    EXPECT_EQ(reader.handler.payload, std::string("a\xEF\xBF\xBD\xEF\xBF\xBDz") + '\0');

    reader.handler.events.clear();
    const MTformat formats[] = {MTformat("_txt", MTformat::Text), MTformat("_con", MTformat::Mcode)};
    ASSERT_TRUE(con.sw.send_select_format(c, "_res", 2, formats));
    // In an attribute a control byte is replaced by a backslash, not by U+FFFD as in a payload;
    // the expected event shows it.
    ASSERT_TRUE(con.sw.send_input_completion(c, "\x07", "x"));
    // A double quote as the command letter would end the attribute early if it were not escaped.
    ASSERT_TRUE(con.sw.send_dbg_info(c, '"', "f", 3, "e", 1, 2));
    // Tabs and line breaks in attribute values came back as blanks.
    ASSERT_TRUE(con.sw.send_input_completion(c, "a\tb\nc\r", "x\ty"));
    ASSERT_TRUE(con.sw.send_quit());
    const std::string written = con.sw.text();
    // The layout of the fmt elements is checked on the raw bytes, because the events below would
    // look the same with different spacing.
    EXPECT_NE(written.find(R"(<fmt name="_txt" enc="text"/> <fmt name="_con" enc="mcode"/> </selformat>)"),
              std::string::npos) << written;
    ASSERT_TRUE(read_back());
    EXPECT_EQ(reader.handler.events,
              (std::vector<std::string>{"selformat _res _txt _con", "completion \\|x",
                                        "dbginfo \"f3e12", "completion a\tb\nc\r|x\ty",
                                        "quit"}));
}

}  // namespace

// A small payload that inflates past the decoder's limit is refused while
// it inflates, not after: the message would otherwise take gigabytes.
TEST(XmsgDecoder, InflatingPastTheLimitStopsThere) {
    std::vector<unsigned char> const zeros(std::size_t(4) << 20, 0);
    MTheapStream zipped(4096, 4096);
    ASSERT_EQ(MTxmsgPutBase64Gzip(&zipped, zeros.data(), zeros.size()), MTstream::Ok);
    // The test means something only if the input is small compared with the 4 MiB it inflates to.
    ASSERT_LT(zipped.length(), 64u * 1024);
    const char* text = reinterpret_cast<const char*>(zipped.data());
    // The first limit, 1 MiB, is below the inflated size and must throw. The second equals it,
    // 4194304 bytes, and must pass, so the limit itself is still allowed.
    for (std::size_t limit : {std::size_t(1) << 20, std::size_t(4) << 20}) {
        MTheapStream out(4096, 4096);
        MTxmsgDecoder d(&out, limit);
        bool threw = false;
        try {
            // Feeding in pieces of 1000 characters lets the decoder stop between them; the last
            // piece is shorter.
            for (std::size_t i = 0; i < zipped.length(); i += 1000)
                d.put(text + i, std::min<std::size_t>(1000, zipped.length() - i));
            d.end();
        } catch (std::exception const&) {
            threw = true;
        }
        EXPECT_EQ(threw, limit < zeros.size()) << limit;
        // This holds after a throw too: nothing beyond the limit may have reached the output.
        EXPECT_LE(out.length(), limit);
    }
    EXPECT_GE(MTxmsgDecoder::kMaxDecoded, std::size_t(64) << 20);
}
