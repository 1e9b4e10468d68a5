#include "plot_fixture.h"

#include "plot/plot_xpd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>

using namespace PlotTest;

namespace {

struct Loaded {
    Mut::Ref<PlotDocument> doc;
    bool ok;
};

// Reads text in chunks of 1024 bytes as the notebook archive does.
Loaded load(std::string const& text, bool dropIds = true)
{
    Loaded r{new PlotDocument, true};
    r.doc->domErrorHdl(collect);
    XpdParserHandler handler(r.doc, dropIds, collect);
    XpdParser parser(&handler, true, nullptr);
    std::size_t pos = 0;
    do {
        std::size_t const n = std::min<std::size_t>(1024, text.size() - pos);
        bool const final = n < 1024;
        if (!parser.parseSave(text.data() + pos, unsigned(n), final)) {
            r.ok = false;
            break;
        }
        pos += n;
        if (final)
            break;
    } while (true);
    EXPECT_EQ(r.doc->batchDepth(), 0u);
    return r;
}

std::string written(PlotDocument* doc)
{
    std::ostringstream os;
    doc->putXml(os);
    return os.str();
}

std::string emptyCanvas()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas></Canvas>\n";
}

// Same elements, attribute values (doubles bit for bit) and texts.
void expectEqualTrees(MDom::Node* a, MDom::Node* b, std::string const& where)
{
    ASSERT_EQ(a->nodeName(), b->nodeName()) << where;
    if (MDom::Text* ta = a->asText()) {
        MDom::Text* tb = b->asText();
        ASSERT_TRUE(tb) << where;
        EXPECT_STREQ(ta->data() ? ta->data() : "", tb->data() ? tb->data() : "") << where;
        return;
    }
    if (auto* la = dynamic_cast<AttributeListElement*>(a)) {
        auto* lb = dynamic_cast<AttributeListElement*>(b);
        ASSERT_TRUE(lb) << where;
        auto names = [](AttributeListElement* e) {
            std::string s;
            for (auto const& a : e->attributes())
                s += std::string(a.name.text()) + " ";
            return s;
        };
        ASSERT_EQ(names(la), names(lb)) << where;
        for (std::size_t i = 0; i < la->attributes().size(); ++i) {
            EXPECT_EQ(la->attributes()[i].name, lb->attributes()[i].name) << where;
            EXPECT_TRUE(la->attributes()[i].value == lb->attributes()[i].value)
                << where << " " << la->attributes()[i].name.text();
        }
    }
    ASSERT_EQ(a->items(), b->items()) << where;
    MDom::Node* cb = b->firstChild();
    for (MDom::Node* ca = a->firstChild(); ca; ca = ca->nextSibling(), cb = cb->nextSibling())
        expectEqualTrees(ca, cb, where + "/" + ca->nodeName().text());
}

std::vector<std::string> fixtures()
{
    char const* root = std::getenv("KALIX_FIXTURES");
    std::string const dir = std::string(root ? root : "tests/fixtures") + "/xpd";
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strstr(e->d_name, ".xpd"))
                files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

class Xpd : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        reports().clear();
    }
};

} // namespace

TEST_F(Xpd, FixturesRoundTrip)
{
    std::vector<std::string> const files = fixtures();
    ASSERT_GE(files.size(), 3u);
    for (std::string const& f : files) {
        std::ifstream in(f);
        std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Loaded first = load(text);
        ASSERT_TRUE(first.ok) << f << ": " << reports();
        EXPECT_TRUE(reports().empty()) << f << ": " << reports();
        std::string const once = written(first.doc);
        Loaded second = load(once);
        ASSERT_TRUE(second.ok) << f;
        EXPECT_EQ(written(second.doc), once) << f;
        expectEqualTrees(first.doc->documentElement(), second.doc->documentElement(), f);
        EXPECT_FALSE(second.doc->canUndo());
        first.doc->tearDown();
        second.doc->tearDown();
    }
}

TEST_F(Xpd, ReadsTheFixtureValues)
{
    std::ifstream in(std::string(std::getenv("KALIX_FIXTURES") ? std::getenv("KALIX_FIXTURES") : "tests/fixtures") +
                     "/xpd/canvas_all_types.xpd");
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Loaded l = load(text);
    ASSERT_TRUE(l.ok) << reports();
    Canvas* c = dynamic_cast<Canvas*>(l.doc->documentElement());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getWidth(), 123.456789);
    EXPECT_EQ(c->getBorderWidth(), 0.3333333333333333);
    EXPECT_EQ(c->getLayout(), tok_Horizontal);
    EXPECT_EQ(c->getHeaderFont().size, 14u);
    MDom::Node* header = c->findChild(tok_Header);
    ASSERT_TRUE(header && header->firstChild());
    EXPECT_STREQ(header->firstChild()->asText()->data(), "  Demo \"quoted\" & \xc3\x84rger");
    l.doc->tearDown();
}

TEST_F(Xpd, UnknownWordsAreSkippedWithAMessage)
{
    Loaded l = load("<Canvas Width=\"50\" Bogus=\"1\"><Frobnicate><Header>x</Header></Frobnicate>"
                    "<Absolute/><Header>  Demo  </Header></Canvas>");
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(reports(), "XPD error: unknown attribute 'Bogus'\nXPD error: unknown element 'Frobnicate'\n"
                         "XPD error: not an element 'Absolute'\n");
    EXPECT_EQ(written(l.doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"50\"><Header>  Demo</Header></Canvas>\n");
    l.doc->tearDown();
}

TEST_F(Xpd, BrokenFilesLeaveOneEmptyCanvas)
{
    struct {
        char const* text;
        char const* report;
    } const cases[] = {
        {"<Canvas XMesh=\"3\"></Canvas>", "PlotDom error: unknown property 'XMesh' [node 'Canvas']\n"},
        {"<Canvas Width=\"0\"></Canvas>", "PlotDom error: illegal value [attribute 'Width']\n"},
        {"<Canvas><Header>a</Header><Header>b</Header><Header x='1'></Canvas>", ""},
        {"<Canvas><P2>1 2</P2></Canvas>", "XPD error: illegal P2 [parent Canvas]\n"},
        {"<Header>x</Header>", "XPD error: illegal root element 'Header'\n"},
        {"<Canvas><Canvas/></Canvas>", "XPD error: illegal Canvas [parent Canvas]\n"},
        {"<Canvas><Expr>x</Expr></Canvas>", ""},
        {"<Canvas><Header>", ""},
    };
    for (auto const& c : cases) {
        reports().clear();
        Loaded l = load(c.text);
        EXPECT_FALSE(l.ok) << c.text;
        EXPECT_EQ(written(l.doc), emptyCanvas()) << c.text;
        if (*c.report) {
            EXPECT_EQ(reports().substr(0, std::strlen(c.report)), c.report) << c.text;
        }
        l.doc->tearDown();
    }
}

TEST_F(Xpd, SecondOptionElementOfAKindReplacesTheFirst)
{
    Loaded l = load("<Canvas><Header>a</Header><Header>b</Header></Canvas>");
    ASSERT_TRUE(l.ok) << reports();
    EXPECT_EQ(written(l.doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Header>b</Header></Canvas>\n");
    l.doc->tearDown();
}

TEST_F(Xpd, IdsAreKeptOnlyWhenAskedAndNeverWritten)
{
    Loaded dropped = load("<Canvas id=\"c7\"></Canvas>", true);
    EXPECT_FALSE(dropped.doc->documentElement()->hasAttribute(tok_id));
    Loaded kept = load("<Canvas id=\"c7\"></Canvas>", false);
    EXPECT_TRUE(kept.doc->documentElement()->hasAttribute(tok_id));
    EXPECT_EQ(written(kept.doc), emptyCanvas());
    dropped.doc->tearDown();
    kept.doc->tearDown();
}

TEST_F(Xpd, ObserversSeeOnlyTheBatch)
{
    Mut::Ref<PlotDocument> doc = new PlotDocument;
    struct Obs : MDom::IDocObserver {
        void unObserve(Token) override {}
        void beforeBatchChanges() override { log += "before "; }
        void afterBatchChanges() override { log += "after "; }
        void onEvent(MDom::DomEvent&) override { log += "event "; }
        std::string log;
    } obs;
    doc->addObserver(&obs);
    {
        XpdParserHandler handler(doc, true, collect);
        XpdParser parser(&handler, true, nullptr);
        std::string const text = "<Canvas Width=\"20\"><Header>h</Header></Canvas>";
        EXPECT_TRUE(parser.parseSave(text.data(), unsigned(text.size()), true));
    }
    EXPECT_EQ(obs.log, "before after ");
    EXPECT_FALSE(doc->canUndo());
    doc->tearDown();
}

// Control characters in names and texts: XML carries none but tab, line
// feed and carriage return, and blanks in attributes only as references.
TEST_F(Xpd, ControlCharactersKeepTheFileReadable)
{
    Mut::Ref<PlotDocument> doc = new PlotDocument;
    doc->domErrorHdl(collect);
    Canvas* c = dynamic_cast<Canvas*>(doc->createElement(tok_Canvas));
    doc->appendChild(c);
    c->setAttribute(tok_Name, Mut::FixedStringVariant(Mut::FixedStringBase<char>("a\tb\nc\rd\x01" "e\x1f\x7f")));
    FontStyle f;
    f.family = Mut::FixedStringBase<char>("Fam\x0c\tily");
    c->setAttribute(tok_HeaderFont, FontStyleVariant(f));
    MDom::Element* h = doc->createElement(tok_Header);
    h->appendChild(doc->createTextNode("x\ty\x0b\nz\x1b!"));
    c->appendChild(h);

    Loaded l = load(written(doc));
    ASSERT_TRUE(l.ok) << written(doc) << reports();
    Canvas* r = dynamic_cast<Canvas*>(l.doc->documentElement());
    ASSERT_TRUE(r);
    EXPECT_STREQ(valueOf<Mut::FixedStringVariant>(r->getAttribute(tok_Name)).text(), "a\tb\nc\rde\x7f");
    EXPECT_STREQ(r->getHeaderFont().family.text(), "Fam\tily");
    MDom::Node* header = r->findChild(tok_Header);
    ASSERT_TRUE(header && header->firstChild());
    EXPECT_STREQ(header->firstChild()->asText()->data(), "x\ty\nz!");
    EXPECT_EQ(written(l.doc), written(doc));
    doc->tearDown();
    l.doc->tearDown();
}

namespace {

// Attribute texts of every value type, at and past their bounds.
std::string randomText(std::mt19937& rng)
{
    auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
    static char const* const fixed[] = {
        "0", "1", "-1", "true", "false", "nan", "-nan", "inf", "-inf", "1e308", "-0", "4.9e-324", "2.5e-310",
        "12abc", "9223372036854775807", "-9223372036854775808", "99999999999999999999", "#ff0000", "#0000ff80",
        "#FFFFFF", "'Times New Roman' 12 Bold #ff0000 Center", "sans-serif 9", "'' 1 Italic Right",
        "'x' 4294967295", "'\xc3\x84rger &amp; co' 7 #12345678", "Constrained", "Horizontal", "In", "Pt", "MM",
        "Loop", "Dotted", "Boxed", "Shifted", "LogLog", "High", "Vertical", "", " ", "1 2", "1 2 3"};
    std::string s;
    switch (pick(4)) {
    case 0: {
        char buf[40];
        double const v = std::ldexp(double(rng()) / 4294967296.0 - 0.5, int(pick(2000)) - 1000);
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    }
    case 1: { // a text of awkward characters
        static char const* const parts[] = {"a", " ", "\t", "\n", "\r", "&", "<", ">", "\"", "'", "]]>",
                                            "\xc3\xa4", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\\", "x y"};
        for (std::size_t k = pick(8); k; --k)
            s += parts[pick(sizeof parts / sizeof parts[0])];
        return s;
    }
    case 2:
        return getToken(int(1 + pick(id_Count_))).text();
    default:
        return fixed[pick(sizeof fixed / sizeof fixed[0])];
    }
}

// Gives e a value for some of the attributes its class describes.
void randomAttributes(PlotElement* e, std::mt19937& rng)
{
    for (int id = 1; id <= id_Count_; ++id) {
        Mut::Token const t = getToken(id);
        if (id == id_id || !e->hasProperty(t) || rng() % 3 == 0)
            continue;
        for (int tries = 0; tries < 8; ++tries) {
            try {
                e->setAttributeString(t, randomText(rng).c_str());
                break;
            } catch (MDom::DomException const&) {
            }
        }
    }
}

// A text that survives the trip: no control bytes but tab and line feed, and
// nothing the reader trims at the end.
std::string randomContent(std::mt19937& rng)
{
    static char const* const parts[] = {"a", " ", "\t", "\n", "&", "<", ">", "\"", "'", "]]>", "\xc3\xa4", "\\",
                                        "x^2", "\xe2\x82\xac"};
    std::string s;
    for (std::size_t k = rng() % 10; k; --k)
        s += parts[rng() % (sizeof parts / sizeof parts[0])];
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.pop_back();
    return s;
}

std::string command(PlotDocument* doc)
{
    std::ostringstream os;
    doc->putCmd(os, false);
    return os.str();
}

} // namespace

TEST_F(Xpd, RandomDocumentsRoundTrip)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        Mut::Ref<PlotDocument> doc = new PlotDocument;
        Canvas* c = dynamic_cast<Canvas*>(doc->createElement(tok_Canvas));
        doc->appendChild(c);
        randomAttributes(c, rng);
        for (Token t : {tok_CurrentTime, tok_InitialTime}) // NaN: no time, written nowhere
            if (c->hasAttribute(t) && std::isnan(valueOf<Mut::DoubleVariant>(c->getAttribute(t))))
                c->removeAttribute(t);
        for (int k = int(rng() % 6); k; --k) {
            static int const tags[] = {id_Header, id_Footer, id_CoordinateSystem2dStyle, id_CoordinateSystem3dStyle,
                                       id_ObjType};
            int const tag = tags[rng() % 5];
            Mut::Ref<MDom::Element> e = doc->createElement(getToken(tag));
            PlotElement* pe = dynamic_cast<PlotElement*>(e.get());
            if (tag == id_Header || tag == id_Footer) {
                std::string const t = randomContent(rng);
                pe->appendChild(doc->createTextNode(t.c_str()));
            } else {
                randomAttributes(pe, rng);
                if (tag == id_ObjType) // the file cannot carry an object type without a name
                    pe->setAttributeString(tok_Type, getToken(int(1 + rng() % id_Count_)).text());
            }
            try {
                c->appendChild(e);
            } catch (MDom::DomException const&) { // a second option child of a kind
            }
        }
        std::string const where = "seed " + std::to_string(seed);
        std::string const once = written(doc);
        reports().clear();
        Loaded back = load(once);
        ASSERT_TRUE(back.ok) << where << "\n" << once << "\n" << reports();
        EXPECT_EQ(written(back.doc), once) << where;
        expectEqualTrees(doc->documentElement(), back.doc->documentElement(), where);
        EXPECT_EQ(command(back.doc), command(doc)) << where;
        doc->tearDown();
        back.doc->tearDown();
    }
}
