// Seeded random documents read through Xml::Parser: in random chunks, and
// with callbacks that throw at random points, the events must be those of one
// plain reading of the whole document.
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "xml_test_log.h"

namespace {

// The index is the element's id. DocMaker also writes u, which is missing here on purpose to get
// unknown, skipped subtrees.
char const* const kElements[] = {"doc", "a", "b", "skip", nullptr};

// Logs like a plain handler but can throw from any start, end or text callback, chosen by its
// running number.
class Log : public Xml::SimpleDataHandler {
public:
    std::vector<std::string> log;
    std::set<int> throwAt; // callback numbers that throw after being logged
    // Counts callbacks, not log lines: several text callbacks may merge into one line, and
    // chunking changes how many there are.
    int calls = 0;
    int cleanups = 0;

    void startElement(int, int id, std::vector<Xml::Attribute> const& attributes) override
    {
        std::string line = std::string("<") + kElements[id];
        for (auto const& a : attributes)
            line += std::string(" ") + (a.id == 0 ? "x" : "y") + "=" + a.value;
        add(line + ">");
        if (id != 0)
            wantData();
        if (id == 3)
            ignoreElement();
        // Comes last, so that collecting and ignoring are already set up as they would be without
        // the throw. The callback is not repeated afterwards.
        maybeThrow();
    }

    void endElement(int, int id) override
    {
        add(std::string("</") + kElements[id] + (want ? " [" + std::string(data()) + "]" : "")
            + ">");
        maybeThrow();
    }

    void characterData(char const* data, unsigned int len) override
    {
        logText(log, data, len);
        // The text is passed on before a throw is possible; otherwise it would be missing from the
        // brackets of the end tag.
        SimpleDataHandler::characterData(data, len);
        maybeThrow();
    }

    bool elementName(char const*, char const* name, int& nsid, int& id) override
    {
        nsid = 0;
        for (int i = 0; kElements[i]; ++i) {
            if (std::strcmp(name, kElements[i]) == 0) {
                id = i;
                return true;
            }
        }
        return false;
    }

    bool attributeName(char const*, char const* name, int& nsid, int& id) override
    {
        nsid = 0;
        // An unknown attribute gets -1, which makes the function return false and the parser drop
        // it.
        id = std::strcmp(name, "x") == 0 ? 0 : std::strcmp(name, "y") == 0 ? 1 : -1;
        return id >= 0;
    }

    void cleanup() override { ++cleanups; }

private:
    void add(std::string const& line) { log.push_back(line); }
    void maybeThrow()
    {
        // The number advances even when this throws, so each entry of throwAt can throw only once
        // and a resumed reading always gets further.
        if (throwAt.count(calls++))
            throw std::runtime_error("callback");
    }
};

// Builds well-formed random documents. All choices come from the caller's generator, so a seed
// reproduces its document, and adding or reordering a draw changes the documents of all seeds.
struct DocMaker {
    std::mt19937& rnd;
    bool entities;

    // Gives 0 to n - 1; n must be positive.
    int pick(int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); }

    // Joins up to three pieces, among them references, CDATA, a comment, an instruction and CR LF,
    // which are the places where chunking can split or merge text.
    std::string text()
    {
        static char const* const pieces[] = {"t",     "uv",      " ",    "\n",     "&amp;",
                                             "&lt;",  "&#x41;",  "&#955;", "\xC3\xA9",
                                             "<![CDATA[c<d]]>", "<!--c-->", "<?pi x?>",
                                             "\r\n", "&quot;"};
        std::string s;
        for (int n = pick(4); n > 0; --n)
            s += pieces[pick(sizeof pieces / sizeof pieces[0])];
        // Only documents that declare e and f may refer to them, as an undeclared entity would
        // make the document malformed.
        if (entities && pick(4) == 0)
            s += pick(2) ? "&e;" : "&f;";
        return s;
    }

    std::string element(int depth)
    {
        static char const* const names[] = {"a", "b", "skip", "u"};
        std::string const name = names[pick(4)];
        std::string s = "<" + name;
        static char const* const attrs[] = {" x='1'", " y=\"&lt;2&gt;\"", " z='3'",
                                            " x='&#x263A;'"};
        for (int n = pick(3); n > 0; --n) {
            std::string const a = attrs[pick(4)];
            // The first three characters, such as " x=", stand for the attribute's name. With "
            // x='1'" already present, a drawn " x='&#x263A;'" is left out, because a repeated
            // attribute is malformed.
            if (s.find(a.substr(0, 3)) == std::string::npos)
                s += a;
        }
        // Bounds the recursion: the children of doc have depth 0, and an element at depth 5 is
        // always empty.
        if (depth > 4 || pick(3) == 0)
            return s + "/>";
        s += ">";
        for (int n = pick(4); n > 0; --n)
            s += pick(2) ? text() : element(depth + 1);
        return s + "</" + name + ">";
    }

    std::string document()
    {
        std::string s = "<?xml version='1.0' encoding='UTF-8'?>\n";
        // Using e brings in a whole element, so start and end tags arrive from inside an entity; f
        // brings only text.
        if (entities)
            s += "<!DOCTYPE doc [<!ENTITY e \"<a x='9'>in&#x41;</a>\"><!ENTITY f \"w&amp;\">]>";
        s += "<doc x='0'>";
        for (int n = pick(6); n > 0; --n)
            s += pick(2) ? text() : element(0);
        return s + "</doc>";
    }
};

std::vector<std::string> readPlain(std::string const& doc)
{
    Log h;
    Xml::Parser p(&h, false, nullptr);
    EXPECT_TRUE(p.parse(doc.data(), static_cast<unsigned>(doc.size()), true)) << doc;
    return h.log;
}

// Feeds doc in random chunks; a throwing callback leaves parse and the next
// chunk goes in as if nothing happened. The trailing empty final chunks finish
// what the last throws left.
bool readInterrupted(std::string const& doc, std::mt19937& rnd, Log& h, int& throws)
{
    Xml::Parser p(&h, false, nullptr);
    bool ok = true;
    bool done = false;
    std::size_t at = 0;
    while (at < doc.size()) {
        std::size_t const n = 1 + rnd() % 17;
        std::size_t const len = std::min(n, doc.size() - at);
        bool const final = at + len == doc.size();
        try {
            ok = p.parse(doc.data() + at, static_cast<unsigned>(len), final);
            // Reached only if parse returned normally. A throw from the final chunk leaves done
            // false, and the loop below finishes the reading.
            done = final;
        } catch (std::runtime_error const&) {
            ++throws;
        }
        // Advances after a throw too: the parser has already taken the chunk, and feeding it again
        // would repeat its events.
        at += len;
        if (!ok)
            return false;
    }
    // The bound keeps a parser that never finishes from hanging the test. Each chosen callback
    // throws once, so a few rounds are enough.
    for (int i = 0; !done && i < 1000; ++i) {
        try {
            return p.parse("", 0, true);
        } catch (std::runtime_error const&) {
            ++throws;
        }
    }
    return done;
}

TEST(XmlRandom, ChunkedAndInterruptedReadingGivesThePlainEvents)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 rnd(seed);
        // Every third seed gives a document with entities.
        DocMaker maker{rnd, seed % 3 == 0};
        std::string const doc = maker.document();
        std::vector<std::string> const plain = readPlain(doc);
        // Text callbacks may outnumber the log lines, so the numbers are drawn from a wider range:
        // 10 lines give 0 to 23. A number that is never reached just throws nothing.
        int const events = static_cast<int>(plain.size()) * 2 + 4;

        Log h;
        for (int n = static_cast<int>(rnd() % 5); n > 0; --n)
            h.throwAt.insert(static_cast<int>(rnd() % static_cast<unsigned>(events)));
        int throws = 0;
        EXPECT_TRUE(readInterrupted(doc, rnd, h, throws)) << "seed " << seed << ": " << doc;
        EXPECT_EQ(h.log, plain) << "seed " << seed << ": " << doc;
        EXPECT_EQ(h.cleanups, 0) << "seed " << seed;
        // Stops at the first failing seed, whose number and document are in the message.
        if (HasFailure())
            return;
    }
}

// Hostile documents: nested entity expansion is refused, an external entity
// is never read, deep nesting and a huge attribute are read whole.
TEST(XmlHostile, EntitiesNestingAndHugeAttributes)
{
    {
        std::string doc = "<!DOCTYPE doc [<!ENTITY l0 \"lol\">";
        // Each level refers ten times to the one below, so l9 would expand to 10^9 copies of
        // "lol", 3 * 10^9 characters. The parse must fail with less than 16 MiB logged.
        for (int i = 1; i <= 9; ++i) {
            doc += "<!ENTITY l" + std::to_string(i) + " \"";
            for (int k = 0; k < 10; ++k)
                doc += "&l" + std::to_string(i - 1) + ";";
            doc += "\">";
        }
        doc += "]><doc>&l9;</doc>";
        Log h;
        Xml::Parser p(&h, false, nullptr);
        EXPECT_FALSE(p.parse(doc.data(), static_cast<unsigned>(doc.size()), true));
        std::size_t text = 0;
        for (auto const& line : h.log)
            text += line.size();
        EXPECT_LT(text, std::size_t(1) << 24);
    }
    {
        std::string const doc =
            "<!DOCTYPE doc [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><doc><a>[&x;]</a></doc>";
        Log h;
        Xml::Parser p(&h, false, nullptr);
        p.parse(doc.data(), static_cast<unsigned>(doc.size()), true);
        // The reference gives no text, so the two halves merge into "[]". In the end tag the outer
        // brackets are the log's own and the inner ones the text.
        EXPECT_EQ(h.log, (std::vector<std::string>{"<doc>", "<a>", "t:[]", "</a [[]]>", "</doc>"}));
    }
    {
        // The tags alternate between a and the unknown u. The first u hides everything below it,
        // so only the outermost a is logged, while the skipping must count its way back to depth
        // 0.
        int const depth = 100000;
        std::string doc = "<doc>";
        for (int i = 0; i < depth; ++i)
            doc += i % 2 ? "<u>" : "<a>";
        for (int i = depth - 1; i >= 0; --i)
            doc += i % 2 ? "</u>" : "</a>";
        doc += "</doc>";
        Log h;
        Xml::Parser p(&h, false, nullptr);
        EXPECT_TRUE(p.parse(doc.data(), static_cast<unsigned>(doc.size()), true));
        EXPECT_EQ(h.depth, 0u);
        EXPECT_EQ(h.log, (std::vector<std::string>{"<doc>", "<a>", "</a []>", "</doc>"}));
    }
    {
        // 4194304 characters in one attribute value, which must arrive uncut in the start tag's
        // line.
        std::string const value(4 << 20, 'v');
        std::string const doc = "<doc><a x='" + value + "'/></doc>";
        Log h;
        Xml::Parser p(&h, false, nullptr);
        EXPECT_TRUE(p.parse(doc.data(), static_cast<unsigned>(doc.size()), true));
        ASSERT_EQ(h.log.size(), 4u);
        EXPECT_EQ(h.log[1], "<a x=" + value + ">");
    }
}

} // namespace
