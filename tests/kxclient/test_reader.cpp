// The front end's reply reader: every reply element, fed in any split.
#include <gtest/gtest.h>

#include <random>

#include "mcode/mt_xmsgcodec.h"
#include "client_doubles.h"

namespace {

// Feeds the replies through a fresh reader in the given chunk sizes
// (cycled); returns the events. ok is false when a chunk was rejected.
std::vector<std::string> feed(std::string const& replies, std::vector<std::size_t> sizes = {},
                              bool* ok = nullptr, RecordingHandler* out = nullptr) {
    // Callers that pass out can read the payloads after the call. The events are then added to
    // whatever out already holds, so each caller hands in a fresh handler.
    RecordingHandler local;
    RecordingHandler& h = out ? *out : local;
    OneClientReader reader(&h);
    MTxmsgParser parser(&reader);
    EXPECT_TRUE(parser.init());
    bool all = true;
    std::size_t at = 0, i = 0;
    while (at < replies.size()) {
        // Sizes must be nonzero: a zero would leave at unchanged and, if all were zero, the loop
        // would never end. With sizes {2, 5} and 9 bytes the chunks are 2, 5 and 2, the last one
        // cut by the min below.
        std::size_t n = sizes.empty() ? replies.size() : sizes[i++ % sizes.size()];
        n = std::min(n, replies.size() - at);
        // The call stands left of the && so that later chunks are still parsed after one is
        // rejected. The other way round, the first failure would skip the rest of the input.
        all = parser.saveParse(replies.data() + at, static_cast<unsigned int>(n)) && all;
        at += n;
    }
    if (ok) *ok = all;
    // Added once all chunks are in, so "onQuit" is the last event wherever the quit element stood
    // among the replies.
    if (reader.quits) h.events.push_back("onQuit");
    return h.events;
}

// Encodes with the library's own writer, so the payload tests check that writer and the reader
// against each other. The length comes from the stream, as no zero byte is relied on to end the
// text.
std::string base64_gzip(std::string const& in) {
    MTheapStream s(512, 512);
    MTxmsgPutBase64Gzip(&s, reinterpret_cast<unsigned char const*>(in.data()), in.size());
    return std::string(reinterpret_cast<char const*>(s.data()), s.length());
}

using Events = std::vector<std::string>;

}  // namespace

TEST(ClientReader, ResultAndFinishedInEverySplit) {
    std::string const reply =
        R"(<output cl="1" cid="812" type="_res"><text format="_txt">2</text></output><finished cl="1" cid="812"/>)";
    // An output event reads cid, type, then format/encoding/content. Text has encoding 0 and mcode
    // has 1.
    Events const want = {"output 812 _res _txt/0/2", "finished 812"};
    EXPECT_EQ(feed(reply), want);
    // The second size is the whole length and feed cuts it to what is left, so each pass makes
    // exactly two chunks, split at every inner position.
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        EXPECT_EQ(feed(reply, {cut, reply.size()}), want) << "split at " << cut;
    }
    EXPECT_EQ(feed(reply, {1}), want);
    std::mt19937 rng(21);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::size_t> sizes;
        // Adding 1 keeps the sizes in 1 to 17, since feed cannot advance on 0. The fixed seed
        // makes a failing round repeatable.
        for (int i = 0; i < 8; ++i) sizes.push_back(1 + rng() % 17);
        EXPECT_EQ(feed(reply, sizes), want) << "round " << round;
    }
}

TEST(ClientReader, McodePayloadsRoundTripInAnySplit) {
    std::mt19937 rng(1121);
    for (int round = 0; round < 40; ++round) {
        // Round 0 pins the empty payload; the others have 0 to 2999 bytes.
        std::size_t const len = round == 0 ? 0 : rng() % 3000;
        std::string bytes;
        // Odd rounds use arbitrary bytes, zero bytes included; even rounds use only a, b and c,
        // which compress well.
        for (std::size_t i = 0; i < len; ++i) bytes += char(round % 2 ? rng() : 'a' + rng() % 3);
        std::string const reply = R"(<output cl="1" cid="9" type="_res"><mcode format="_con">)" +
                                  base64_gzip(bytes) + "</mcode></output>";
        // A chunk size that is not a multiple of four cuts inside base64 groups, so the decoder
        // has to carry a partial group over to the next chunk.
        std::size_t const chunk = 1 + rng() % 200;
        RecordingHandler h;
        Events const ev = feed(reply, {chunk}, nullptr, &h);
        ASSERT_EQ(ev.size(), 1u) << "round " << round;
        // The event leaves the content of an mcode payload blank, so the bytes are compared
        // through payloads below. They must match exactly, with no zero byte added as there is for
        // text.
        EXPECT_EQ(ev[0], "output 9 _res _con/1/");
        EXPECT_EQ(h.payloads[0], bytes) << "round " << round << " length " << len << " chunk "
                                        << chunk;
    }
}

TEST(ClientReader, TextPayloadsAreReusedAndZeroTerminated) {
    std::string const long_text(500, 'x');
    RecordingHandler h;
    // One reader takes a long text, a short one and an empty one. Stale x's would show in the
    // second or third payload if the length or the ending zero byte were not set anew.
    feed(R"(<output cl="1" cid="1" type="_res"><text format="_txt">)" + long_text +
             R"(</text></output><output cl="1" cid="2" type="_res"><text format="_txt">0123456789</text></output>)"
             R"(<output cl="1" cid="3" type="_err"><text format="_txt"></text></output>)",
         {}, nullptr, &h);
    ASSERT_EQ(h.payloads.size(), 3u);
    // The recorded size counts the zero byte: 501 bytes here, 11 for the digits and 1 for the
    // empty text.
    EXPECT_EQ(h.payloads[0], long_text + '\0');
    EXPECT_EQ(h.payloads[1], std::string("0123456789") + '\0');
    EXPECT_EQ(h.payloads[2], std::string(1, '\0'));
    EXPECT_EQ(h.events[2], "output 3 _err _txt/0/");
    // Escaped characters arrive unchanged.
    EXPECT_EQ(feed(R"(<output cl="1" cid="1" type="_res"><text format="_txt">&quot;&amp;&apos;&lt;&gt;</text></output>)"),
              Events{"output 1 _res _txt/0/\"&'<>"});
}

TEST(ClientReader, EveryReplyElement) {
    struct Case {
        std::string reply;
        Events events;
    };
    // Missing numeric attributes read as 0, as in the second textwidth. The callback event gives
    // the decoded length, 3 for "abc". An enc of "mcode text" or none at all gives 0, "xmcode"
    // gives 1 and "bin" gives 2. An empty format element yields no event, while an empty selformat
    // still reports its type.
    Case const cases[] = {
        {R"(<sendinit cl="1"/><ready cl="1"/><reset cl="1"/>)", {"init_wanted", "ready", "reset"}},
        {R"(<complete cl="1" cid="4"/><senddbgcmd cl="1" cid="5"/>)", {"complete 4", "dbgcmd 5"}},
        {R"(<sendinput cl="1" cid="6" text="1"><text format="_txt">name?</text></sendinput>)",
         {"input_wanted 6 1 name?"}},
        {R"(<sendinput cl="1" cid="6"><text format="_txt">x</text></sendinput>)",
         {"input_wanted 6 0 x"}},
        {R"(<callback cl="1" cid="8"><mcode format="_tre">)" + base64_gzip("abc") +
             "</mcode></callback>",
         {"callback 8 3"}},
        {R"(<help cl="1" value="sin"/><system cl="1" value="ls -l"/><frame cl="1" value="F"/>)",
         {"help sin", "system ls -l", "frame F"}},
        {R"(<textwidth cl="1" value="75"/><textwidth cl="1"/><prettyprint cl="1" value="1"/><prettyprint cl="1"/>)",
         {"textwidth 75", "textwidth 0", "prettyprint 1", "prettyprint 0"}},
        {R"(<status cl="1" used="10" res="20" sec="30"/>)", {"status 10 20 30"}},
        {R"(<completion cl="1" list="sin sinh" pref="si"/>)", {"completion sin sinh|si"}},
        {R"(<plotfile cl="1" cid="3" name="/tmp/p.xvz"/>)", {"plotfile 3 /tmp/p.xvz"}},
        {R"(<dbginfo cl="1" cmd="S" fname="f" fpos="7" expr="x" level="2" depth="3"/>)",
         {"dbginfo S f 7 x 2 3"}},
        {R"(<format cl="1" type="_res"><fmt name="_con" enc="mcode"/></format>)",
         {"format _res _con/1"}},
        {R"(<format cl="1" type="_res"></format>)", {}},
        {R"(<selformat cl="1" type="_res"><fmt name="_txt" enc="text"/> <fmt name="_con" enc="mcode"/> </selformat>)",
         {"selformat _res _txt/0 _con/1"}},
        {R"(<selformat cl="1" type="_res"><fmt name="a" enc="xmcode"/><fmt name="b" enc="mcode text"/><fmt name="c" enc="bin"/><fmt name="d"/></selformat>)",
         {"selformat _res a/1 b/0 c/2 d/0"}},
        {R"(<selformat cl="1" type="_x"></selformat>)", {"selformat _x"}},
        {R"(<display cl="1"><dispvar name="a" value="1"/><dispvar name="b" value="2"/></display>)",
         {"display a=1 b=2"}},
        {R"(<breakpoints cl="1"><breakpt fname="f" fpos="3" cond="x>1"/></breakpoints>)",
         {"breakpoints f:3:x>1"}},
        {R"(<breakpoints cl="1"><dispvar name="a" value="1"/></breakpoints>)", {}},
        {R"(<callstack cl="1" level="2"><csframe fname="f" fpos="1" proc="p"/><csframe fname="g" fpos="2" proc="q"/></callstack>)",
         {"callstack 2 f:1:p g:2:q"}},
        // Unknown clients, elements and attributes.
        {R"(<output cl="2" cid="1" type="_res"><text format="_txt">no</text></output><finished cid="1"/>)",
         {}},
        {R"(<unknown cl="1"><ready cl="1"/></unknown><ready cl="1" extra="x"/>)", {"ready"}},
        {R"(<quit/>)", {"onQuit"}},
    };
    for (Case const& c : cases) {
        bool ok = false;
        EXPECT_EQ(feed(c.reply, {}, &ok), c.events) << c.reply;
        // Unknown clients, elements and attributes must be skipped without failing the parse,
        // which the event list alone would not show.
        EXPECT_TRUE(ok) << c.reply;
        // Three-byte chunks cut through tag names, attribute values and entities, so state has to
        // survive between calls for every element.
        EXPECT_EQ(feed(c.reply, {3}), c.events) << c.reply;
    }
}

TEST(ClientReader, MalformedAndCorruptRepliesFailWithoutCallbacks) {
    // Starts as true, so the check below passes only if feed reports a rejected chunk. Here the
    // output element is closed while its text child is still open.
    bool ok = true;
    EXPECT_EQ(feed(R"(<output cl="1" cid="1" type="_res"><text format="_txt">2</output>)", {}, &ok),
              Events{});
    EXPECT_FALSE(ok);
    // A corrupt gzip stream: the reader drops the message.
    ok = true;
    // The markup is well formed this time, so the failure has to come from decoding the payload.
    EXPECT_EQ(feed(R"(<output cl="1" cid="1" type="_res"><mcode format="_con">AAAAAAAAAAAA</mcode></output>)",
                   {}, &ok),
              Events{});
    EXPECT_FALSE(ok);
}

TEST(ClientReader, PayloadWithoutTextChildIsEmptyNotTheLastOne) {
    // The buffer keeps an earlier text, or decoded bytes without a zero
    // byte (1536 of them fill its heap block): neither may show through.
    std::string const before[] = {
        R"(<output cl="1" cid="1" type="_res"><text format="_txt">first</text></output>)",
        R"(<output cl="1" cid="1" type="_res"><mcode format="_tre">)" +
            base64_gzip(std::string(1536, 'A')) + "</mcode></output>"};
    for (std::string const& b : before) {
        RecordingHandler h;
        bool ok = false;
        // Both replies go through one feed call, and so through the same reader and buffer. A new
        // call would start with a fresh reader and could not show leftovers.
        feed(b + R"(<output cl="1" cid="2" type="_res"/><sendinput cl="1" cid="3" text="1"/>)", {},
             &ok, &h);
        EXPECT_TRUE(ok);
        ASSERT_EQ(h.events.size(), 3u) << b;
        // Without a child element the format name is empty and the encoding is 0, but the output
        // is still reported.
        EXPECT_EQ(h.events[1], "output 2 _res /0/");
        EXPECT_EQ(h.events[2], "input_wanted 3 1 ");
        EXPECT_EQ(h.payloads[1], std::string(1, '\0'));
    }
}

TEST(ClientReader, EscapedTextReadsBackUnchanged) {
    // Seeded: every text of tab, line feed, carriage return, the escaped
    // characters and plain ones, written by the escape, reads back as it was.
    static char const alphabet[] = "\t\n\r \"&'<>aZ;#1";
    std::mt19937 rng(20261215);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        std::size_t const n = rng() % 40;
        // The - 1 leaves out the literal's ending zero byte. The characters ; # and 1 can land
        // after & and look like part of a character reference, which the escape must keep literal.
        for (std::size_t i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        MTheapStream s(512, 512);
        // XML reads a raw carriage return as a line feed, so the text survives only if the escape
        // writes that character in another form.
        ASSERT_EQ(MTxmsgPutCData(&s, text.data(), text.size()), MTstream::Ok);
        std::string const escaped(reinterpret_cast<char const*>(s.data()), s.length());
        RecordingHandler h;
        feed(R"(<output cl="1" cid="1" type="_res"><text format="_txt">)" + escaped +
                 "</text></output>",
             {}, nullptr, &h);
        ASSERT_EQ(h.payloads.size(), 1u) << escaped;
        ASSERT_EQ(h.payloads[0], text + std::string(1, '\0')) << "escaped: " << escaped;
    }
}

TEST(ClientReader, RepliesAfterACorruptPayloadInTheSameReadAreNotHeldBack) {
    // The kernel may send nothing more: what follows the failed message in
    // the bytes already read must be read now.
    RecordingHandler h;
    // Built by hand instead of through feed, because the result of each saveParse call matters and
    // the same parser must go on after a failure.
    OneClientReader reader(&h);
    MTxmsgParser parser(&reader);
    ASSERT_TRUE(parser.init());
    std::string const replies =
        R"(<output cl="1" cid="1" type="_res"><mcode format="_con">AAAAAAAAAAAA</mcode></output>)"
        R"(<output cl="1" cid="2" type="_res"><mcode format="_con">AAAAAAAAAAAA</mcode></output>)"
        R"(<finished cl="1" cid="2"/>)";
    // Two corrupt messages in a row make the parser recover twice within one call. The result is
    // false although "finished 2" is delivered: it tells that something failed, not that the rest
    // was lost.
    EXPECT_FALSE(parser.saveParse(replies.data(), unsigned(replies.size())));
    EXPECT_EQ(h.events, Events{"finished 2"});
    std::string const next = R"(<finished cl="1" cid="3"/>)";
    EXPECT_TRUE(parser.saveParse(next.data(), unsigned(next.size())));
    // Events accumulate in the handler, so the full list also shows that nothing was delivered
    // twice.
    EXPECT_EQ(h.events, (Events{"finished 2", "finished 3"}));
}
