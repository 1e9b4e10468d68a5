/*
 * Checks which callbacks Xml::Parser makes for documents given as string literals, including some
 * with 300 KiB tokens. A Recorder handler turns callbacks into text lines, and each test compares
 * that log, or parts of it, with an expected list or with plainEvents, the log of one undisturbed
 * whole reading. Input goes in whole, byte by byte or in fixed chunks, and the last call must
 * carry the final flag. Switches on the Recorder make it collect text, trim it or throw, which
 * exercises the text buffer and the resuming of a parse that an exception left.
 */
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "xml_test_log.h"

namespace {

// Knows the elements doc, a, b, skip, boom and the attributes x, y; records
// every callback as a line. Adjacent character data pieces are merged so that
// logs of differently chunked input compare equal.
class Recorder : public Xml::SimpleDataHandler {
public:
    // Line forms: "<nsid:name attr=value>" for a start tag, "t:text" for character data, and
    // "</name>" for an end tag, with " [text]" added when text was being collected.
    std::vector<std::string> log;
    std::vector<std::string> elementNames; // as passed to elementName
    // The inherited depth as each startElement sees it. The tests expect 0 even for elements
    // inside doc, so it is not the nesting level of the document.
    std::vector<unsigned> depthAtStart;
    bool collect = false;  // wantData() at every start tag but doc's
    bool trim = false;     // trimTextData() at every end tag
    int cleanups = 0;
    std::string throwAtStart;
    std::string throwAtEnd;

    // The index in this table is the element's id, and the null ends the search in elementName.
    // Keep the order: id 0 (doc) is exempt from collecting, and one test relies on a being 1.
    static char const* const* elements()
    {
        static char const* const names[] = {"doc", "a", "b", "skip", "boom", nullptr};
        return names;
    }

    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override
    {
        depthAtStart.push_back(depth);
        std::string line = "<" + std::to_string(nsid) + ":" + elements()[id];
        for (auto const& a : attributes)
            line += " " + std::string(a.id == 0 ? "x" : "y") + "=" + a.value;
        line += ">";
        // Logged before anything below can throw, so an event whose callback throws still appears
        // in the log exactly once.
        log.push_back(line);
        if (collect && id != 0)
            wantData();
        // After this call neither the content of skip nor its end tag is expected in the log.
        if (std::strcmp(elements()[id], "skip") == 0)
            ignoreElement();
        if (throwAtStart == elements()[id])
            throw std::runtime_error("start");
    }

    void endElement(int, int id) override
    {
        // Trims before data() is read below, so the brackets show the trimmed text.
        if (trim && want)
            trimTextData();
        log.push_back(std::string("</") + elements()[id] + (want ? " [" + std::string(data()) + "]" : "") + ">");
        if (throwAtEnd == elements()[id])
            throw std::runtime_error("end");
    }

    void characterData(char const* data, unsigned int len) override
    {
        logText(log, data, len);
        // The base class does the collecting; without this call the end tags would show no
        // collected text.
        SimpleDataHandler::characterData(data, len);
    }

    // Notes every name asked for, known or not, with "-" for a null namespace. Any namespace gives
    // nsid 1, none gives 0. Returning false makes the parser skip the whole subtree.
    bool elementName(char const* ns, char const* name, int& nsid, int& id) override
    {
        elementNames.push_back(std::string(ns ? ns : "-") + "|" + name);
        nsid = ns ? 1 : 0;
        for (int i = 0; elements()[i]; ++i) {
            if (std::strcmp(name, elements()[i]) == 0) {
                id = i;
                return true;
            }
        }
        return false;
    }

    // Ignores the namespace, so p:x and x both get id 0. Returning false drops just that
    // attribute.
    bool attributeName(char const*, char const* name, int& nsid, int& id) override
    {
        nsid = 0;
        if (std::strcmp(name, "x") == 0)
            id = 0;
        else if (std::strcmp(name, "y") == 0)
            id = 1;
        else
            return false;
        return true;
    }

    // The tests expect one call for each parse that is refused and none when a callback's
    // exception leaves parse.
    void cleanup() override { ++cleanups; }
};

std::vector<std::string> endTags(Recorder const& h)
{
    std::vector<std::string> ends;
    for (auto const& line : h.log)
        if (line.compare(0, 2, "</") == 0)
            ends.push_back(line);
    return ends;
}

bool parseWhole(Xml::Parser& p, std::string const& doc)
{
    return p.parse(doc.data(), static_cast<unsigned>(doc.size()), true);
}

// Passes each byte as a non-final chunk and then ends the document with an empty final call. Stops
// at the first refusal.
bool parseBytewise(Xml::Parser& p, std::string const& doc)
{
    for (std::size_t i = 0; i < doc.size(); ++i)
        if (!p.parse(doc.data() + i, 1, false))
            return false;
    return p.parse(nullptr, 0, true);
}

// The events of doc read whole by a plain Recorder: what every other way of
// reading it must give.
std::vector<std::string> plainEvents(std::string const& doc)
{
    Recorder whole;
    Xml::Parser p(&whole, false, nullptr);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(parseWhole(p, doc)) << doc.substr(0, 80);
    return whole.log;
}

// The known a inside u3 must stay silent because its ancestor u1 is unknown, and t4 shows that
// skipping goes on after the inner unknown elements close. Reading resumes at the a behind u1.
TEST(XmlParser, UnknownSubtreeIsSkippedWhole)
{
    Recorder h;
    Xml::Parser p(&h, false, nullptr);
    ASSERT_TRUE(parseWhole(p,
        "<doc><u1 x='1'>t1<u2><u3>t3<a/></u3><u4/></u2>t4</u1><a x='2'/>"
        "<u5/><b/></doc>"));
    EXPECT_EQ(h.log, (std::vector<std::string>{"<0:doc>", "<0:a x=2>", "</a>", "<0:b>", "</b>", "</doc>"}));
    EXPECT_EQ(h.depthAtStart, (std::vector<unsigned>{0, 0, 0}));
    EXPECT_EQ(h.depth, 0u);
}

// The inner skip must not end the skipping early: "after" is the first event behind the outer end
// tag.
TEST(XmlParser, KnownElementCanSkipItsContent)
{
    Recorder h;
    Xml::Parser p(&h, false, nullptr);
    ASSERT_TRUE(parseWhole(p, "<doc><skip y='1'><a/>text<skip/></skip>after<a/></doc>"));
    EXPECT_EQ(h.log, (std::vector<std::string>{"<0:doc>", "<0:skip y=1>", "t:after", "<0:a>", "</a>", "</doc>"}));
    EXPECT_EQ(h.depth, 0u);
}

// The y comes first in the log although its id is the higher one, so attributes follow the
// document's order, not their ids. The reference &lt; arrives already decoded.
TEST(XmlParser, UnknownAttributesAreDroppedAndOrderKept)
{
    Recorder h;
    Xml::Parser p(&h, false, nullptr);
    ASSERT_TRUE(parseWhole(p, "<doc y='&lt;1' z='2' x='3' w='4'/>"));
    EXPECT_EQ(h.log, (std::vector<std::string>{"<0:doc y=<1 x=3>", "</doc>"}));
}

TEST(XmlParser, NamespacesAreSplit)
{
    Recorder h;
    Xml::Parser p(&h, true, "UTF-8");
    ASSERT_TRUE(parseWhole(p, "<p:doc xmlns:p='u' p:x='1' y='2'><a/></p:doc>"));
    EXPECT_EQ(h.log, (std::vector<std::string>{"<1:doc x=1 y=2>", "<0:a>", "</a>", "</doc>"}));
    // Each element's name is looked up twice, at its start tag and at its end tag.
    EXPECT_EQ(h.elementNames, (std::vector<std::string>{"u|doc", "-|a", "-|a", "u|doc"}));
}

// The prefix stays part of the name, so the root p:doc is unknown and even the known a within it
// gives no event.
TEST(XmlParser, WithoutNamespacesNamesStayWhole)
{
    Recorder h;
    Xml::Parser p(&h, false, nullptr);
    ASSERT_TRUE(parseWhole(p, "<p:doc xmlns:p='u'><a/></p:doc>"));
    EXPECT_EQ(h.elementNames.front(), "-|p:doc");
    EXPECT_EQ(h.log, std::vector<std::string>{}); // p:doc unknown: all skipped
    EXPECT_EQ(h.depth, 0u);
}

TEST(XmlParser, SplitNameKeepsPointersIntoItsCopy)
{
    Recorder h;
    Xml::Parser p(&h, true, nullptr);
    char const* ns = nullptr;
    char const* local = nullptr;
    // Namespace and local name are joined by the byte 0x01. The 300 characters check that a long
    // namespace is not cut.
    std::string const longName = std::string(300, 'n') + "\x01" + "local";
    p.splitName(longName.c_str(), ns, local);
    EXPECT_EQ(std::string(ns), std::string(300, 'n'));
    EXPECT_STREQ(local, "local");
    // A name without the separator gives a null namespace; ns must be overwritten, not left from
    // the call before.
    p.splitName("plain", ns, local);
    EXPECT_EQ(ns, nullptr);
    EXPECT_STREQ(local, "plain");
}

// Collecting is one state for the whole handler, not one per element. It begins at a and gathers
// "x", then the end tag of b reports it and switches it off, so "y" is not collected and the end
// tag of a shows no brackets.
TEST(XmlParser, WantDataCollectsUntilTheNextEndTag)
{
    struct OnlyA : Recorder {
        void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attrs) override
        {
            Recorder::startElement(nsid, id, attrs);
            if (id == 1)
                wantData();
        }
    } onlyA;
    Xml::Parser q(&onlyA, false, nullptr);
    ASSERT_TRUE(parseWhole(q, "<doc><a>x<b/>y</a></doc>"));
    EXPECT_EQ(onlyA.log, (std::vector<std::string>{"<0:doc>", "<0:a>", "t:x", "<0:b>", "</b [x]>", "t:y", "</a>", "</doc>"}));
}

TEST(XmlParser, TrimTextDataDropsTrailingBlanksOnly)
{
    Recorder h;
    h.collect = true;
    h.trim = true;
    Xml::Parser p(&h, false, nullptr);
    // The carriage return is written as &#13; because a literal one would be normalized to a line
    // feed before reaching the handler. Leading blanks stay, and text of blanks alone becomes
    // empty.
    ASSERT_TRUE(parseWhole(p,
        "<doc><a>  abc \t&#13;\n</a><b>\xC3\xA9 \t</b><a> \n </a></doc>"));
    EXPECT_EQ(endTags(h), (std::vector<std::string>{
                              "</a [  abc]>",
                              "</b [\xC3\xA9]>", // bytes above 0x7F are no blanks
                              "</a []>", "</doc>"}));
}

// The root is a, not doc, because the Recorder never collects at id 0. The text 1 CR 2 CR LF 3
// must be collected as 12 LF 3; the log's text line still holds the raw data, so only the last
// line is compared.
TEST(XmlParser, AppendTextDataDropsCarriageReturns)
{
    struct NoCr : Recorder {
        void onCharacterData(char const* data, unsigned int len) override { appendTextData(data, len); }
    } h;
    h.collect = true;
    Xml::Parser p(&h, false, nullptr);
    ASSERT_TRUE(parseWhole(p, "<a>1&#13;2&#13;&#10;3</a>"));
    EXPECT_EQ(h.log.back(), "</a [12\n3]>");
}

// The same document fed in one chunk and one byte at a time.
TEST(XmlParser, ByteChunksGiveTheSameCallbacks)
{
    // Fed bytewise, this splits multi-byte characters, CR LF pairs, references and the CDATA
    // markers between calls. The known a inside the unknown u must stay hidden either way.
    std::string const doc =
        "<?xml version='1.0' encoding='UTF-8'?>\r\n"
        "<!-- comment --><doc x='\xE2\x82\xAC'>\r\n"
        "  <a>f\xC3\xBCr &amp; &#x20AC; \xF0\x9F\x98\x80<![CDATA[<raw>]]>\r\nend</a>"
        "<u><a>hidden</a></u><b y='1'>  text\t\r\n</b>\r\n</doc>";
    Recorder whole;
    whole.collect = true;
    Xml::Parser p1(&whole, false, nullptr);
    ASSERT_TRUE(parseWhole(p1, doc));

    Recorder bytes;
    bytes.collect = true;
    Xml::Parser p2(&bytes, false, nullptr);
    ASSERT_TRUE(parseBytewise(p2, doc));

    EXPECT_EQ(bytes.log, whole.log);
    EXPECT_EQ(bytes.depth, 0u);
    // The reference &#x20AC; must give the same three bytes as a literal euro sign, CDATA joins
    // the surrounding text, and CR LF becomes a single line feed.
    EXPECT_NE(std::find(whole.log.begin(), whole.log.end(),
                        "</a [f\xC3\xBCr & \xE2\x82\xAC \xF0\x9F\x98\x80<raw>\nend]>"),
              whole.log.end());
    EXPECT_NE(std::find(whole.log.begin(), whole.log.end(), "</b [  text\t\n]>"), whole.log.end());
}

TEST(XmlParser, MalformedInputIsRejectedForGood)
{
    Recorder h;
    Xml::Parser p(&h, false, nullptr);
    std::string const bad = "<doc>\n<a></b></doc>";
    EXPECT_FALSE(parseWhole(p, bad));
    EXPECT_EQ(h.cleanups, 1);
    EXPECT_NE(p.errorCode(), 0);
    EXPECT_EQ(p.line(), 2);
    // A well-formed document is refused as well: after an error the parser can't be reused, and
    // each refused call runs cleanup again.
    EXPECT_FALSE(parseWhole(p, "<doc/>"));
    EXPECT_EQ(h.cleanups, 2);
}

TEST(XmlParser, TruncatedFinalChunkIsRejected)
{
    Recorder h;
    Xml::Parser p(&h, false, nullptr);
    // Exactly the 8 bytes of the two start tags. Open elements are no error until the final flag
    // says that nothing follows.
    EXPECT_TRUE(p.parse("<doc><a>", 8, false));
    EXPECT_FALSE(p.parse("", 0, true));
    EXPECT_EQ(h.cleanups, 1);
}

TEST(XmlParser, InvalidUtf8IsRejected)
{
    Recorder h;
    Xml::Parser p(&h, false, "UTF-8");
    // 0xC3 opens a two-byte sequence, but the next byte is "<", which can't continue it.
    EXPECT_FALSE(parseWhole(p, "<doc>\xC3</doc>"));
    EXPECT_EQ(h.cleanups, 1);
}

TEST(XmlParser, NoHandlerMeansNoCallbacks)
{
    // A null handler is allowed; the return value still tells whether the document was accepted.
    Xml::Parser p(nullptr, false, nullptr);
    EXPECT_TRUE(parseWhole(p, "<doc><a/></doc>"));
    EXPECT_FALSE(parseWhole(p, "<more/>")); // after the final chunk
}

// A callback's exception leaves parse; the next call goes on right after the
// throwing callback, without repeating or losing any event.
TEST(XmlParser, ExceptionFromCallbackLeavesParseAndReadingGoesOn)
{
    std::string const doc = "<doc><a x='1'/><boom>z</boom><b>t</b><a/></doc>";
    Recorder h;
    h.throwAtStart = "boom";
    Xml::Parser p(&h, false, nullptr);
    // The first 30 characters end with the "<" of the b tag. The throw at boom leaves "z</boom><"
    // unread in the parser, and the next call must read that before the rest.
    std::string const first = doc.substr(0, 30);
    std::string const rest = doc.substr(30);
    EXPECT_THROW(p.parse(first.data(), static_cast<unsigned>(first.size()), false), std::runtime_error);
    EXPECT_EQ(h.log.back(), "<0:boom>");
    EXPECT_TRUE(p.parse(rest.data(), static_cast<unsigned>(rest.size()), true));
    EXPECT_EQ(h.log, plainEvents(doc));
    EXPECT_EQ(h.cleanups, 0);
}

// The whole document goes in as the final chunk, so the later calls bring no new bytes and only
// resume. The first call stops at the first boom, the second at the next one, and the third
// reaches the end.
TEST(XmlParser, ExceptionsOneChunkAfterAnother)
{
    std::string const doc = "<doc><boom/><a/><boom/><b/></doc>";
    Recorder h;
    h.throwAtStart = "boom";
    Xml::Parser p(&h, false, nullptr);
    EXPECT_THROW(parseWhole(p, doc), std::runtime_error);
    EXPECT_THROW(p.parse("", 0, true), std::runtime_error);
    EXPECT_TRUE(p.parse("", 0, true));
    EXPECT_EQ(h.log, plainEvents(doc));
}

// A throwing endElement must not leave its collected text for the next element.
TEST(XmlParser, ExceptionInEndElementResetsCollectedText)
{
    // If the text of a survived the throw, the end tag of b would show "xy" instead of "y".
    Recorder h;
    h.collect = true;
    h.throwAtEnd = "a";
    Xml::Parser p(&h, false, nullptr);
    std::string const doc = "<doc><a>x</a><b>y</b></doc>";
    EXPECT_THROW(parseWhole(p, doc), std::runtime_error);
    EXPECT_TRUE(p.parse("", 0, true));
    EXPECT_EQ(endTags(h), (std::vector<std::string>{"</a [x]>", "</b [y]>", "</doc>"}));
}

} // namespace

// Long open tokens (attribute values, comments, processing instructions,
// CDATA) hold input back while they grow; on a stream every element still
// arrives as soon as its last byte is fed, and any chunking gives the
// callbacks of the whole document.
TEST(XmlParser, LongTokensArriveWithTheirLastByte)
{
    std::string const big(300 * 1024, 'v');
    struct Case {
        char const* name;
        std::string element; // ends with the tag whose start or end is logged last
        // Only the letter behind "</" is compared, so this tells apart a and b.
        std::string lastLine;
    } const cases[] = {
        {"attribute", "<a x='" + big + ">\"'/>", "</a>"},
        {"quoted other", "<a x=\"" + big + "'>'\" y='1'/>", "</a>"},
        {"comment", "<!--" + big + "->--><a/>", "</a>"},
        {"instruction", "<?pi " + big + "?><a/>", "</a>"},
        {"cdata", "<b><![CDATA[" + big + "]>]]></b>", "</b>"},
    };
    for (Case const& c : cases) {
        // The sizes don't divide the tokens evenly: the 307211 bytes of the first case make three
        // chunks of 77777 and one of 73880.
        for (std::size_t chunk : {std::size_t(1000), std::size_t(2048), std::size_t(77777)}) {
            Recorder h;
            Xml::Parser p(&h, false, nullptr);
            std::string const head = "<doc>";
            ASSERT_TRUE(p.parse(head.data(), unsigned(head.size()), false));
            for (std::size_t i = 0; i < c.element.size(); i += chunk) {
                std::size_t const n = std::min(chunk, c.element.size() - i);
                ASSERT_TRUE(p.parse(c.element.data() + i, unsigned(n), false)) << c.name;
            }
            ASSERT_FALSE(h.log.empty()) << c.name << " " << chunk;
            // Checked before the closing tag of doc is fed: the end tag must already be logged,
            // not held back until more input comes.
            EXPECT_EQ(h.log.back().substr(0, 2), "</") << c.name << " " << chunk;
            EXPECT_NE(h.log.back().find(c.lastLine.substr(2, 1)), std::string::npos) << c.name << " " << chunk;
            std::string const tail = "</doc>";
            ASSERT_TRUE(p.parse(tail.data(), unsigned(tail.size()), true)) << c.name;
            EXPECT_EQ(h.log, plainEvents(head + c.element + tail)) << c.name << " " << chunk;
        }
    }
}

TEST(XmlParser, LongRootAttributeAfterTheProlog)
{
    // The prolog's tokens end the open token as callbacks do; entity
    // references in text still arrive expanded.
    std::string const big(300 * 1024, 'v');
    std::string const prologs[] = {
        "<?xml version=\"1.0\"?>",
        "<?xml version=\"1.0\"?>\n<!-- c --><?pi x?>\n",
        "<!DOCTYPE doc [<!ENTITY e \"ee\">]>",
    };
    for (std::string const& prolog : prologs) {
        std::string const doc = prolog + "<doc x='" + big + "'>&amp;&lt;" +
                                (prolog.find("ENTITY") != std::string::npos ? "&e;" : "") + "</doc>";
        Recorder whole;
        Xml::Parser pw(&whole, false, nullptr);
        ASSERT_TRUE(parseWhole(pw, doc)) << prolog;
        // Start tag, one merged text line and end tag. ASSERT, because the lines are indexed
        // below.
        ASSERT_EQ(whole.log.size(), 3u) << prolog;
        EXPECT_EQ(whole.log[0], "<0:doc x=" + big + ">");
        // Compares four characters only, since the prolog with the entity makes the text continue
        // with "ee".
        EXPECT_EQ(whole.log[1].substr(0, 4), "t:&<") << prolog;
        for (std::size_t chunk : {std::size_t(2048), std::size_t(77777)}) {
            Recorder h;
            Xml::Parser p(&h, false, nullptr);
            for (std::size_t i = 0; i < doc.size(); i += chunk) {
                std::size_t const n = std::min(chunk, doc.size() - i);
                ASSERT_TRUE(p.parse(doc.data() + i, unsigned(n), i + n == doc.size())) << prolog;
            }
            EXPECT_EQ(h.log, whole.log) << prolog << " " << chunk;
        }
    }
}
