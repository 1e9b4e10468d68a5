/*
 * Loads plot documents from XPD text and checks what arrives, what is reported and what is written
 * back. Text goes through load, or in a few tests through a handler and parser made by hand, into
 * a new PlotDocument; written turns it into text again, which must load to the same document.
 * Tables of broken texts check that a refusal leaves one empty canvas, and seeded random documents
 * check the kinds of elements together. Messages from document and reader collect in one shared
 * text, which is cleared before a load whose messages are compared.
 */
#include "plot_objects.h"


#include "plot/plot_arc2d.h"
#include "plot/plot_arrow2d.h"
#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_ellipsoid.h"
#include "plot/plot_field2d.h"
#include "plot/plot_field3d.h"
#include "plot/plot_lines3d.h"
#include "plot/plot_mesh3d.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_poly3d.h"
#include "plot/plot_pts3d.h"
#include "plot/plot_sphere.h"
#include "plot/plot_surf3d.h"
#include "plot/plot_text3d.h"
#include "plot/plot_view3d.h"
#include "plot/plot_xpd.h"
#include "plot/plot_propmeta.h"
#include "plot/plot_text2d.h"
#include "plot/plot_vertical_asymptote.h"
#include "plot/plot_xpd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <random>

using namespace PlotTest;

namespace {

// A document and whether its text was accepted. The document is there in both cases, since a
// refused load still has to be looked at, and the caller tears it down.
struct Loaded {
    Mut::Ref<PlotDocument> doc;
    bool ok;
};

// Reads text in chunks of 1024 bytes as the notebook archive does (or of
// the size given).
Loaded load(std::string const& text, bool dropIds = true, std::size_t chunk = 1024)
{
    Loaded r{new PlotDocument, true};
    // Document errors, which start with PlotDom error, and the handler's own, which start with XPD
    // error, go to the same collector, so reports shows both in the order they arose.
    r.doc->domErrorHdl(collect);
    XpdParserHandler handler(r.doc, dropIds, collect);
    XpdParser parser(&handler, true, nullptr);
    std::size_t pos = 0;
    do {
        std::size_t const n = std::min<std::size_t>(chunk, text.size() - pos);
        // The last piece is known by being shorter than a chunk. A text of exactly 2048 bytes is
        // therefore fed as 1024, 1024 and then 0 bytes marked final, and an empty text as one
        // empty final piece.
        bool const final = n < chunk;
        if (!parser.parseSave(text.data() + pos, unsigned(n), final)) {
            r.ok = false;
            break;
        }
        pos += n;
        if (final)
            break;
    } while (true);
    // A load runs as one batch of changes, and the batch must be closed after a failure too.
    EXPECT_EQ(r.doc->batchDepth(), 0u);
    return r;
}

// A double's bits: what reads back bit for bit, NaN and -0 too.
uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string written(PlotDocument* doc)
{
    std::ostringstream os;
    doc->putXml(os);
    return os.str();
}

std::string emptyCanvas()
{
    // What putXml gives for a canvas with no attributes and no children, the state a refused load
    // must leave.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas></Canvas>\n";
}

// A broken file: the load fails, leaves one empty canvas and reports what
// starts with report ("": anything).
void expectRefused(std::string const& text, char const* report)
{
    // Messages of an earlier load would stand in front and break the comparison of the start
    // below.
    reports().clear();
    Loaded l = load(text);
    EXPECT_FALSE(l.ok) << text;
    EXPECT_EQ(written(l.doc), emptyCanvas()) << text;
    if (*report) {
        // Only the start is compared, so further messages after the first are allowed.
        EXPECT_EQ(reports().substr(0, std::strlen(report)), report) << text;
    }
    l.doc->tearDown();
}

// Same elements, attribute values (doubles bit for bit) and texts.
void expectEqualTrees(MDom::Node* a, MDom::Node* b, std::string const& where)
{
    // A failed ASSERT leaves this call only; the callers go on with the next sibling, so one run
    // can report several differences. Points and raster values are fields of their elements and
    // not nodes or attributes, so this comparison does not see them; the tests compare the written
    // text for those.
    ASSERT_EQ(a->nodeName(), b->nodeName()) << where;
    if (MDom::Text* ta = a->asText()) {
        MDom::Text* tb = b->asText();
        ASSERT_TRUE(tb) << where;
        // A text node may hold a null pointer for no text, and that counts as equal to an empty
        // one.
        EXPECT_STREQ(ta->data() ? ta->data() : "", tb->data() ? tb->data() : "") << where;
        return;
    }
    if (auto* la = dynamic_cast<AttributeListElement*>(a)) {
        auto* lb = dynamic_cast<AttributeListElement*>(b);
        ASSERT_TRUE(lb) << where;
        // Joins the names in their stored order, so a different order fails as well as a different
        // set, and the loop below can use one index for both lists.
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
    // The loop below moves cb along without a test for its end, so the counts have to be equal
    // first.
    ASSERT_EQ(a->items(), b->items()) << where;
    MDom::Node* cb = b->firstChild();
    for (MDom::Node* ca = a->firstChild(); ca; ca = ca->nextSibling(), cb = cb->nextSibling())
        expectEqualTrees(ca, cb, where + "/" + ca->nodeName().text());
}

std::vector<std::string> fixtures()
{
    std::string const dir = fixturesDir() + "/xpd";
    std::vector<std::string> files;
    // A directory that cannot be opened gives an empty list, which the caller's demand for three
    // files turns into a failure. The names come in the directory's own order and match with .xpd
    // anywhere in them.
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
        // The reports outlive a test, so what an earlier one collected has to go before the first
        // load.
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
        // The fixture itself need not be in written form, so its text is not compared. Its first
        // writing is the reference: loading that and writing again has to give the same text and
        // the same tree.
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
    std::string const text = fixtureFile("xpd/canvas_all_types.xpd");
    Loaded l = load(text);
    ASSERT_TRUE(l.ok) << reports();
    Canvas* c = dynamic_cast<Canvas*>(l.doc->documentElement());
    ASSERT_TRUE(c);
    // Exact comparison is meant for these doubles, since the reader has to give the very double
    // the compiler makes of the same digits.
    EXPECT_EQ(c->getWidth(), 123.456789);
    EXPECT_EQ(c->getBorderWidth(), 0.3333333333333333);
    EXPECT_EQ(c->getLayout(), tok_Horizontal);
    EXPECT_EQ(c->getHeaderFont().size, 14u);
    MDom::Node* header = c->findChild(tok_Header);
    ASSERT_TRUE(header && header->firstChild());
    // The blanks in front are part of the text, and the quotes and the ampersand arrive decoded.
    EXPECT_STREQ(header->firstChild()->asText()->data(), "  Demo \"quoted\" & \xc3\x84rger");
    l.doc->tearDown();
}

TEST_F(Xpd, UnknownWordsAreSkippedWithAMessage)
{
    // An unknown element goes with its whole content, so the Header inside Frobnicate does not
    // reach the canvas. Absolute is a word of the vocabulary but names no element, which gives a
    // message of its own. The blanks after Demo are trimmed, those before it stay.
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
    // The cases cover several ways a load can fail: an attribute or value the element refuses,
    // data or elements in the wrong place, a wrong root, XML that is not well formed, and metadata
    // or options without the names they need. An empty report stands for any message, for errors
    // whose wording is left open.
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
        {"<Canvas><ObjType Type=\"T\"><PropCat></PropCat></ObjType></Canvas>", ""},
        {"<Canvas><ObjType Type=\"T\"><PropCat Name=\"\"></PropCat></ObjType></Canvas>", ""},
        {"<Canvas><ObjType Type=\"T\"><PropCat Name=\"A\"><PropInfo Opt=\"x\"/></PropCat></ObjType></Canvas>", ""},
        {"<Canvas><ObjType Type=\"T\"><PropCat Name=\"A\"><Prop Opt=\"x\"/></PropCat></ObjType></Canvas>", ""},
        {"<Canvas><ObjType Type=\"T\"><PropInfo Dom=\"x\"/></ObjType></Canvas>", ""},
        {"<Canvas><Scene2d><CoordinateSystem2d><Obj2d Type=\"Hatch\"><Prop Val=\"1\"/></Obj2d>"
         "</CoordinateSystem2d></Scene2d></Canvas>",
         ""},
        {"<Canvas><Scene2d><CoordinateSystem2d><Obj2d Type=\"Hatch\"><Prop Opt=\"\" Val=\"1\"/></Obj2d>"
         "</CoordinateSystem2d></Scene2d></Canvas>",
         ""},
    };
    for (auto const& c : cases) {
        expectRefused(c.text, c.report);
    }
}

// The Canvas, its scene and coordinate system, then groups: 256 levels load,
// one more is refused, and a very deep file is refused quickly.
TEST_F(Xpd, NestingDeeperThanTheCapIsRefused)
{
    // Builds the text by plain repetition, so the opening and closing tags match and depth is the
    // only thing that can be wrong with it.
    auto nested = [](int groups, char const* kind) {
        std::string s = std::string("<Canvas><Scene") + kind + "><CoordinateSystem" + kind + ">";
        for (int i = 0; i < groups; ++i)
            s += std::string("<Group") + kind + ">";
        for (int i = 0; i < groups; ++i)
            s += std::string("</Group") + kind + ">";
        return s + "</CoordinateSystem" + kind + "></Scene" + kind + "></Canvas>";
    };
    for (char const* kind : {"2d", "3d"}) {
        // Canvas, scene and coordinate system make three levels, so 253 groups reach 256 and 254
        // go one past it.
        Loaded l = load(nested(253, kind));
        EXPECT_TRUE(l.ok) << kind;
        l.doc->tearDown();
        expectRefused(nested(254, kind), "XPD error: elements nest more than 256 deep\n");
        // This text has about 1.9 million bytes, yet the element that breaks the cap opens near
        // byte 2300, in the third chunk, and load feeds nothing after a refused piece.
        expectRefused(nested(100000, kind), "XPD error: elements nest more than 256 deep\n");
    }
}

// Point and array data past the bound (128 MiB, which a notebook member
// of a few hundred KiB can inflate to; here 1 MiB) are refused as soon as
// they pass it, with the document left empty; data up to it load. Each
// kind of data counts what it keeps.
TEST_F(Xpd, PlotDataPastTheBoundAreRefused)
{
    EXPECT_EQ(XpdParserHandler::kMaxDataBytes, std::size_t(128) << 20);
    std::size_t const limit = std::size_t(1) << 20;
    struct Case {
        char const* open;
        std::string item;
        char const* close;
        // A double counts 8 bytes and a colour 4: a plane point with a colour has 16 + 4, a space
        // point with a normal and two colours 48 + 8. Tags and blanks of the text do not count.
        std::size_t bytes;  // kept per item
    } const cases[] = {
        {"<Obj2d Type=\"Density\"><Img2d><DensityArray2d XMesh=\"1\" YMesh=\"1\">", "0 ",
         "</DensityArray2d></Img2d></Obj2d>", 8},
        {"<Obj2d Type=\"Raster\"><Img2d><ColorArray2d XMesh=\"1\" YMesh=\"1\">", "#ff0000 ",
         "</ColorArray2d></Img2d></Obj2d>", 4},
        {"<Obj2d Type=\"Curve2d\"><Img2d><Poly2d>", "<P2>1 2</P2>", "</Poly2d></Img2d></Obj2d>", 16},
        {"<Obj2d Type=\"Curve2d\"><Img2d><Poly2d>", "<P2>1 2 #ff0000</P2>", "</Poly2d></Img2d></Obj2d>", 20},
        {"<Obj3d Type=\"Surface\"><Img3d><Mesh3d>", "<P3>1 2 3 0 0 1 #ff0000 #00ff00</P3>",
         "</Mesh3d></Img3d></Obj3d>", 56},
    };
    for (Case const& c : cases) {
        // The third character tells the kinds apart: it is the digit in a P3 or P2 tag, an f in
        // the colour, and for the density item of two characters the terminating null, which
        // std::string allows to be read.
        bool const three = c.item[2] == '3';
        std::string const cs = three ? "<Scene3d><CoordinateSystem3d>" : "<Scene2d><CoordinateSystem2d>";
        std::string const end = three ? "</CoordinateSystem3d></Scene3d>" : "</CoordinateSystem2d></Scene2d>";
        // The largest count that fits and one more. At 20 bytes an item, 52428 items keep 1048560
        // bytes and load, and 52429 keep 1048580, past the 1048576 allowed; at 8 bytes, 131072
        // items meet the limit exactly.
        for (std::size_t items : {limit / c.bytes, limit / c.bytes + 1}) {
            Mut::Ref<PlotDocument> doc(new PlotDocument);
            reports().clear();
            XpdParserHandler handler(doc, true, collect);
            // The limit has to be lowered before any text is parsed, and load builds its own
            // handler, so this test makes its parser itself.
            handler.setDataLimit(limit);
            XpdParser parser(&handler, true, nullptr);
            std::string text = "<Canvas>" + cs + c.open;
            // The two arrays claim a grid of one cell, so their values beyond the first are
            // surplus; they are kept and counted all the same.
            for (std::size_t k = 0; k < items; ++k)
                text += c.item;
            text += c.close + end + "</Canvas>";
            bool const ok = parser.parseSave(text.data(), unsigned(text.size()), true);
            bool const within = items * c.bytes <= limit;
            EXPECT_EQ(ok, within) << c.item << " " << items << " " << reports();
            if (!within) {
                EXPECT_EQ(reports(), "XPD error: more than 1 MiB of point and array data\n");
                EXPECT_EQ(written(doc), emptyCanvas());
            }
            doc->tearDown();
        }
    }
}

TEST_F(Xpd, SecondOptionElementOfAKindReplacesTheFirst)
{
    // Reading replaces the first Header, while the random documents below expect appendChild to
    // refuse a second one by an exception.
    Loaded l = load("<Canvas><Header>a</Header><Header>b</Header></Canvas>");
    ASSERT_TRUE(l.ok) << reports();
    EXPECT_EQ(written(l.doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Header>b</Header></Canvas>\n");
    l.doc->tearDown();
}

TEST_F(Xpd, IdsAreKeptOnlyWhenAskedAndNeverWritten)
{
    Loaded dropped = load("<Canvas id=\"c7\"></Canvas>", true);
    // The second argument of load decides: with true the id does not become an attribute, with
    // false it is kept in the document. Written text omits it either way, so ids do not survive a
    // round trip.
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
    // Logs each kind of notice as a word, so the order and number of calls can be compared as one
    // string.
    struct Obs : MDom::IDocObserver {
        void unObserve(Token) override {}
        void beforeBatchChanges() override { log += "before "; }
        void afterBatchChanges() override { log += "after "; }
        void onEvent(MDom::DomEvent&) override { log += "event "; }
        std::string log;
    } obs;
    doc->addObserver(&obs);
    {
        // The block ends the parser and handler before the log is read, so a notice sent as late
        // as their destruction would still show up in it.
        XpdParserHandler handler(doc, true, collect);
        XpdParser parser(&handler, true, nullptr);
        std::string const text = "<Canvas Width=\"20\"><Header>h</Header></Canvas>";
        EXPECT_TRUE(parser.parseSave(text.data(), unsigned(text.size()), true));
    }
    // No event shows between the two notices: an observer learns of a load as one change, not of
    // each node added.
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
    // The string literal is split after \x01 because a hex escape takes as many hex digits as
    // follow, and the e would become part of it.
    c->setAttribute(tok_Name, Mut::FixedStringVariant(Mut::FixedStringBase<char>("a\tb\nc\rd\x01" "e\x1f\x7f")));
    FontStyle f;
    f.family = Mut::FixedStringBase<char>("Fam\x0c\tily");
    c->setAttribute(tok_HeaderFont, FontStyleVariant(f));
    MDom::Element* h = doc->createElement(tok_Header);
    h->appendChild(doc->createTextNode("x\ty\x0b\nz\x1b!"));
    c->appendChild(h);

    // The forbidden bytes are dropped on the way and not refused: the name returns without \x01
    // and \x1f but with \x7f, which XML 1.0 permits.
    Loaded l = load(written(doc));
    ASSERT_TRUE(l.ok) << written(doc) << reports();
    Canvas* r = dynamic_cast<Canvas*>(l.doc->documentElement());
    ASSERT_TRUE(r);
    EXPECT_STREQ(valueOf<Mut::FixedStringVariant>(r->getAttribute(tok_Name)).text(), "a\tb\nc\rde\x7f");
    EXPECT_STREQ(r->getHeaderFont().family.text(), "Fam\tily");
    MDom::Node* header = r->findChild(tok_Header);
    ASSERT_TRUE(header && header->firstChild());
    EXPECT_STREQ(header->firstChild()->asText()->data(), "x\ty\nz!");
    // Both documents write the same text, so nothing more is lost on a second trip.
    EXPECT_EQ(written(l.doc), written(doc));
    doc->tearDown();
    l.doc->tearDown();
}

namespace {

// Attribute texts of every value type, at and past their bounds.
std::string randomText(std::mt19937& rng)
{
    // Draws from 0 to n - 1 from the shared generator, so a seed fixes the entire sequence of
    // texts.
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
        // rng gives 32 bits, so the division by 2^32 yields a fraction from -0.5 to just under
        // 0.5; the exponent from -1000 to 999 then spreads the values over nearly the entire range
        // of a double.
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
        // Ids start at 1 and id_Count_ is the last one, hence the shift of the drawn number.
        return getToken(int(1 + pick(id_Count_))).text();
    default:
        return fixed[pick(sizeof fixed / sizeof fixed[0])];
    }
}

// Gives e a value for some of the attributes its class describes.
void randomAttributes(PlotElement* e, std::mt19937& rng)
{
    // Walks the vocabulary and not a list of attributes, so a newly described attribute is covered
    // without a change here. It also draws from rng only for attributes the class has, so such an
    // addition shifts the later draws of a seed.
    for (int id = 1; id <= id_Count_; ++id) {
        Mut::Token const t = getToken(id);
        // The id is skipped because it is not written, and the trees would differ after the load.
        // About one attribute in three is left out, which lets inherited and default values occur
        // as well.
        if (id == id_id || !e->hasProperty(t) || rng() % 3 == 0)
            continue;
        // A refused text leaves the attribute as it was, so another draw can follow; after eight
        // refusals the attribute stays unset.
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
    // The reader trims blanks at the end of a text, as it does with Demo above, so a text that
    // ended in them could not come back the same. The cast to unsigned char makes bytes from 128
    // on count as larger than 32, so they stay.
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.pop_back();
    return s;
}

// A Type the file can carry: an identifier of the vocabulary.
void randomType(PlotElement* e, std::mt19937& rng)
{
    // Not all words are accepted as a type, so it draws until one is. Default ends the search
    // after 100 refusals, which keeps the element from being left without a Type.
    for (int tries = 0; tries < 100; ++tries) {
        try {
            e->setAttributeString(tok_Type, getToken(int(1 + rng() % id_Count_)).text());
            return;
        } catch (MDom::DomException const&) {
        }
    }
    e->setAttributeString(tok_Type, "Default");
}

double randomDouble(std::mt19937& rng)
{
    // The mix aims at different trouble: a random fraction with an exponent from -100 to 99,
    // tenths that have no exact double, such as 3 * 0.1, small whole numbers that are written
    // short, and -0 and 1e-300 for sign and exponent.
    switch (rng() % 4) {
    case 0:
        return std::ldexp(double(rng()) / 4294967296.0 - 0.5, int(rng() % 200) - 100);
    case 1:
        return 0.1 * double(int(rng() % 41) - 20);
    case 2:
        return double(int(rng() % 11) - 5);
    default:
        return rng() % 2 ? -0.0 : 1e-300;
    }
}

// Option words the random metadata and options share, so that some options
// find their declared type.
char const* randomOptionWord(std::mt19937& rng)
{
    // Metadata and options draw from the same five words, so they meet often. The count of
    // typedOptions in the round trip test depends on that.
    static char const* const words[] = {"Function1", "Function2", "Closed", "Foo", "Bar"};
    return words[rng() % 5];
}

// Categories (only, below an object type) and entries, nested up to depth
// levels.
void randomMetadata(PlotDocument* doc, MDom::Element* parent, int depth, std::mt19937& rng)
{
    static char const* const types[] = {"Bool", "Color", "ColorList", "Font", "String", "Float"};
    // Directly below an object type each child is a category; further down an entry is the usual
    // case, and a category comes up one time in three while depth lasts. Called with depth 2, this
    // gives categories at most two levels deep, with entries alone inside the second.
    bool const underType = parent->nodeName() == tok_ObjType;
    for (int k = int(rng() % 4); k; --k) {
        bool const isCat = underType || (depth > 0 && rng() % 3 == 0);
        Mut::Ref<MDom::Element> made = doc->createElement(isCat ? tok_PropCat : tok_PropInfo);
        PlotElement* e = dynamic_cast<PlotElement*>(made.get());
        // Random values first, needed ones after: Name, Dom, Opt and Type set below replace
        // whatever was drawn here.
        randomAttributes(e, rng);
        if (isCat) {
            std::string const name = randomContent(rng);
            // A category with an empty Name is refused on reading, so an empty draw becomes Cat.
            e->setAttributeString(tok_Name, name.empty() ? "Cat" : name.c_str());
            randomMetadata(doc, made, depth - 1, rng);
        } else {
            // Dom is always given, three times in four as Prop. Opt and Type are set here three
            // times in four and otherwise keep what was drawn before, if anything, so incomplete
            // entries have to survive the trip too.
            e->setAttributeString(tok_Dom, rng() % 4 ? "Prop" : getToken(int(1 + rng() % id_Count_)).text());
            if (rng() % 4)
                e->setAttributeString(tok_Opt, randomOptionWord(rng));
            if (rng() % 4)
                e->setAttributeString(tok_Type, types[rng() % 6]);
        }
        parent->appendChild(made);
    }
}

// Options of an object, their values in the forms the declared types read.
void randomOptions(PlotDocument* doc, MDom::Element* object, std::mt19937& rng)
{
    // Some values fit a declared type and some do not, such as maybe for a Bool or #zz in a colour
    // list; the written and the loaded document must still print the same command.
    static char const* const values[] = {"true", " 0", "maybe", "#ff000080", "x #00ff00 #0000ff #zz", "",
                                         "'Times' 12 Bold", "a\"b\\c", "1.5"};
    for (int k = int(rng() % 3); k; --k) {
        Mut::Ref<MDom::Element> p = doc->createElement(tok_Prop);
        p->setAttribute(tok_Opt, Mut::TokenVariant(Mut::Token(randomOptionWord(rng), false)));
        std::string const v = rng() % 2 ? values[rng() % 9] : randomContent(rng);
        dynamic_cast<PlotElement*>(p.get())->setAttributeString(tok_Val, v.c_str());
        object->appendChild(p);
    }
}


// Points of a 3D list: with or without normals, one or two colour lists.
void randomPoints3d(P3List* list, std::mt19937& rng)
{
    // Decided once for the whole list: the first point settles whether normals and colours are
    // there, and the reader refuses a later point of another form. The second colour list comes
    // only together with the first, as a lone colour in the text is read as the first.
    bool const withNormals = rng() % 2;
    unsigned const colourLists = rng() % 3;
    for (int n = int(rng() % 5); n; --n) {
        list->points.push_back(P3{randomDouble(rng), randomDouble(rng), randomDouble(rng)});
        if (withNormals)
            list->normals.push_back(P3{randomDouble(rng), randomDouble(rng), randomDouble(rng)});
        if (colourLists > 0)
            list->pointColors.push_back(RGBA(uint32_t(rng())));
        if (colourLists > 1)
            list->pointColors2.push_back(RGBA(uint32_t(rng())));
    }
}

// A primitive of an image of the dimension with random attributes and
// content: points, vectors, a text, or raster entries enough for its grid.
Mut::Ref<MDom::Element> randomPrimitive(PlotDocument* doc, bool three, std::mt19937& rng)
{
    static int const tags2d[] = {id_Pt2d,   id_Pts2d, id_Poly2d,            id_Field2d,      id_Text2d,        id_Line2d,
                                 id_Arrow2d, id_Arc2d, id_VerticalAsymptote, id_ColorArray2d, id_DensityArray2d};
    static int const tags3d[] = {id_Poly3d, id_Mesh3d,    id_Surf3d,  id_Pts3d,  id_Lines3d,   id_Field3d,
                                 id_Text3d, id_Ellipsoid, id_Sphere,  id_Line3d, id_Plane,     id_Arrow3d,
                                 id_Box,    id_Circle3d,  id_Cone};
    // The factors 15 and 11 are the lengths of the two tables and have to change with them.
    int const tag = three ? tags3d[rng() % 15] : tags2d[rng() % 11];
    Mut::Ref<MDom::Element> prim = doc->createElement(getToken(tag));
    PlotElement* e = dynamic_cast<PlotElement*>(prim.get());
    randomAttributes(e, rng);
    if (P2List* list = dynamic_cast<P2List*>(e)) {
        bool const coloured = rng() % 2;
        for (int n = int(rng() % 4); n; --n) {
            list->points.push_back(P2{randomDouble(rng), randomDouble(rng)});
            if (coloured)
                list->pointColors.push_back(RGBA(uint32_t(rng())));
        }
    } else if (e->nodeName() == tok_Text2d || e->nodeName() == tok_Text3d) {
        e->appendChild(doc->createTextNode(randomContent(rng).c_str()));
    } else if (e->nodeName() == tok_ColorArray2d || e->nodeName() == tok_DensityArray2d) {
        // Set after the random attributes, which could leave the grid out or make it huge; the
        // reader refuses an array without its size or with fewer values than cells. About half of
        // the arrays get one value more than they have cells, and it has to be kept.
        long const xMesh = 1 + long(rng() % 3), yMesh = 1 + long(rng() % 3);
        e->setAttribute(tok_XMesh, Mut::LongVariant(xMesh));
        e->setAttribute(tok_YMesh, Mut::LongVariant(yMesh));
        for (long n = xMesh * yMesh + long(rng() % 2); n; --n) {
            if (ColorArray2d* c = dynamic_cast<ColorArray2d*>(e))
                c->colors.push_back(RGBA(uint32_t(rng())));
            else
                dynamic_cast<DensityArray2d*>(e)->values.push_back(randomDouble(rng));
        }
    }
    if (P3List* list = dynamic_cast<P3List*>(e))
        randomPoints3d(list, rng);
    if (Surf3d* surf = dynamic_cast<Surf3d*>(e))
        if (surf->type.isNull()) // the file cannot carry a surface without a type
            surf->setAttributeString(tok_Type, rng() % 2 ? "QuadStrip" : "TriangleFan");
    if (Lines3d* lines = dynamic_cast<Lines3d*>(e)) // nor a line set without its Type
        if (lines->type.isNull())
            lines->setAttributeString(tok_Type, rng() % 2 ? "LineLoop" : "LineStrip");
    return prim;
}

// An object of the type with one frame holding a new element of the tag.
Mut::Ref<MDom::Element> framedObject(PlotDocument* doc, bool three, char const* type, Token tag, std::mt19937& rng)
{
    Mut::Ref<MDom::Element> o = doc->createElement(three ? tok_Obj3d : tok_Obj2d);
    PlotElement* e = dynamic_cast<PlotElement*>(o.get());
    randomAttributes(e, rng);
    e->setAttributeString(tok_Type, type);
    Mut::Ref<MDom::Element> img = doc->createElement(three ? tok_Img3d : tok_Img2d);
    // A null tag asks for a random primitive; cameras, lights and clipping boxes are asked for by
    // their tag.
    if (!tag.isNull()) {
        Mut::Ref<MDom::Element> inner = doc->createElement(tag);
        randomAttributes(dynamic_cast<PlotElement*>(inner.get()), rng);
        img->appendChild(inner);
    } else {
        img->appendChild(randomPrimitive(doc, three, rng));
    }
    o->appendChild(img);
    return o;
}

// An object style with random attributes and type.
Mut::Ref<MDom::Element> randomObjStyle(PlotDocument* doc, std::mt19937& rng)
{
    Mut::Ref<MDom::Element> style = doc->createElement(tok_ObjStyle);
    randomAttributes(dynamic_cast<PlotElement*>(style.get()), rng);
    randomType(dynamic_cast<PlotElement*>(style.get()), rng);
    return style;
}

// ParameterBegin "a" and ParameterEnd "b" with random values, each left out
// one time in four.
void randomParameterBounds(PlotDocument* doc, MDom::Element* e, std::mt19937& rng)
{
    for (int bound = 0; bound < 2; ++bound) {
        if (rng() % 4 == 0)
            continue;
        Mut::Ref<MDom::Element> b = doc->createElement(bound ? tok_ParameterEnd : tok_ParameterBegin);
        b->setAttribute(tok_Val, Mut::DoubleVariant(randomDouble(rng)));
        b->appendChild(doc->createTextNode(bound ? "b" : "a"));
        e->appendChild(b);
    }
}

// Groups and transformations nested up to depth levels under parent, with
// styles, matrices and objects; and, in a coordinate system, explicit ticks
// and the objects of cameras, lights and clipping boxes.
void randomStructure(PlotDocument* doc, MDom::Element* parent, bool three, int depth, std::mt19937& rng)
{
    // True only at the top of the recursion, where parent is the coordinate system; groups and
    // transformations below it get no ticks, cameras or lights.
    bool const system = parent->nodeName() == tok_CoordinateSystem2d || parent->nodeName() == tok_CoordinateSystem3d;
    if (system) {
        Token const axes[] = {tok_XTicksAt, tok_YTicksAt, tok_ZTicksAt};
        for (int k = 0; k < (three ? 3 : 2); ++k) {
            if (rng() % 2)
                continue;
            Mut::Ref<MDom::Element> ticks = doc->createElement(axes[k]);
            for (int n = int(rng() % 4); n; --n) {
                Mut::Ref<MDom::Element> pos = doc->createElement(tok_TickPos);
                // Read back, an empty position holds an empty text.
                std::string const at = rng() % 3 ? randomContent(rng) : std::string();
                // A new TickPos already has a child that takes the position's text, so the text
                // goes into that child and a Title is appended beside it.
                pos->firstChild()->appendChild(doc->createTextNode(at.c_str()));
                if (rng() % 2) {
                    Mut::Ref<MDom::Element> title = doc->createElement(tok_Title);
                    title->appendChild(doc->createTextNode(randomContent(rng).c_str()));
                    pos->appendChild(title);
                }
                ticks->appendChild(pos);
            }
            parent->appendChild(ticks);
        }
        if (three) {
            // Each of these sits in the frame of an object whose Type is the element's own name,
            // so a Camera is in an object of type Camera.
            Token const kinds[] = {tok_Camera,   tok_AmbientLight, tok_PointLight,
                                   tok_DistantLight, tok_SpotLight, tok_ClippingBox};
            for (Token t : kinds)
                if (rng() % 2)
                    parent->appendChild(framedObject(doc, true, t.text(), t, rng));
        }
    }
    // Depth 0 makes no more children and ends the recursion. Started with 2 from the scene, groups
    // and transformations nest at most two levels below the coordinate system.
    for (int k = depth > 0 ? int(rng() % 3) : 0; k; --k) {
        bool const group = rng() % 2;
        Token const tag = group ? (three ? tok_Group3d : tok_Group2d) : (three ? tok_Transform3d : tok_Transform2d);
        Mut::Ref<MDom::Element> made = doc->createElement(tag);
        PlotElement* e = dynamic_cast<PlotElement*>(made.get());
        randomAttributes(e, rng);
        if (!group) {
            static char const* const types[] = {"Rotate", "Scale", "Translate", "Transform"};
            e->setAttributeString(tok_Type, (std::string(types[rng() % 4]) + (three ? "3d" : "2d")).c_str());
            randomParameterBounds(doc, e, rng);
            for (int n = int(rng() % 3); n; --n) {
                Mut::Ref<MDom::Element> tr = doc->createElement(three ? tok_Tr3d : tok_Tr2d);
                randomAttributes(dynamic_cast<PlotElement*>(tr.get()), rng);
                e->appendChild(tr);
            }
        } else if (rng() % 2) {
            e->appendChild(randomObjStyle(doc, rng));
        }
        // The empty token makes framedObject fill the frame with a random primitive.
        if (rng() % 2)
            e->appendChild(framedObject(doc, three, three ? "Function3d" : "Curve2d", Token(), rng));
        randomStructure(doc, made, three, depth - 1, rng);
        parent->appendChild(made);
    }
}

// A scene with attributes, option children, object styles and a coordinate
// system holding object styles and objects with parameter bounds, frames
// and primitives.
void randomScene(PlotDocument* doc, Canvas* c, std::mt19937& rng)
{
    // One dimension is drawn per scene, and the tags of its options, coordinate system, objects
    // and frames follow from it.
    bool const three = rng() % 2;
    Mut::Ref<MDom::Element> scene = doc->createElement(three ? tok_Scene3d : tok_Scene2d);
    randomAttributes(dynamic_cast<PlotElement*>(scene.get()), rng);
    Token const options[] = {tok_Header, tok_Footer, three ? tok_View3d : tok_View2d,
                             three ? tok_CoordinateSystem3dStyle : tok_CoordinateSystem2dStyle};
    for (Token t : options) {
        if (rng() % 2)
            continue;
        Mut::Ref<MDom::Element> o = doc->createElement(t);
        if (t == tok_Header || t == tok_Footer)
            o->appendChild(doc->createTextNode(randomContent(rng).c_str()));
        else
            randomAttributes(dynamic_cast<PlotElement*>(o.get()), rng);
        scene->appendChild(o);
    }
    if (rng() % 3 == 0)
        scene->appendChild(randomObjStyle(doc, rng));
    Mut::Ref<MDom::Element> cs = doc->createElement(three ? tok_CoordinateSystem3d : tok_CoordinateSystem2d);
    // The coordinate system joins its scene while still empty and is filled afterwards; the scene
    // itself goes to the canvas as a complete tree at the end.
    scene->appendChild(cs);
    for (int k = int(rng() % 4); k; --k) {
        bool const isStyle = rng() % 3 == 0;
        Mut::Ref<MDom::Element> made = doc->createElement(isStyle ? tok_ObjStyle : three ? tok_Obj3d : tok_Obj2d);
        PlotElement* e = dynamic_cast<PlotElement*>(made.get());
        randomAttributes(e, rng);
        // The reader refuses an object without a Type, so one that drew none has to get it here;
        // one that did gets another half of the time.
        if (!e->hasAttribute(tok_Type) || rng() % 2)
            randomType(e, rng);
        if (!isStyle) {
            if (rng() % 2) // a standard type, or one a random ObjType describes
                e->setAttributeString(tok_Type, "Hatch");
            randomOptions(doc, made, rng);
            randomParameterBounds(doc, e, rng);
        }
        for (int f = isStyle ? 0 : int(rng() % 4); f; --f) {
            Mut::Ref<MDom::Element> img = doc->createElement(three ? tok_Img3d : tok_Img2d);
            randomAttributes(dynamic_cast<PlotElement*>(img.get()), rng);
            for (int p = int(rng() % 9); p; --p)
                img->appendChild(randomPrimitive(doc, three, rng));
            e->appendChild(img);
        }
        cs->appendChild(made);
    }
    randomStructure(doc, cs, three, 2, rng);
    // A canvas that already has a scene of the other dimension refuses this one. The scene is then
    // dropped whole, and the document goes on without it.
    try {
        c->appendChild(scene);
    } catch (MDom::DomException const&) { // scenes of both dimensions
    }
}

// The plot command of the document, a second view of its content beside the XML; it shows the
// options by their declared types.
std::string command(PlotDocument* doc)
{
    std::ostringstream os;
    doc->putCmd(os, false);
    return os.str();
}

} // namespace

TEST_F(Xpd, RandomDocumentsRoundTrip)
{
    std::map<std::string, int> seen; // how often each element was written
    std::map<std::string, int> seenStructure; // groups, transformations, ticks, cameras, lights
    int typedOptions = 0;            // plots with an option written as a typed string
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // A generator per document lets a failing seed be run by itself, without the documents
        // before it.
        std::mt19937 rng(seed);
        Mut::Ref<PlotDocument> doc = new PlotDocument;
        Canvas* c = dynamic_cast<Canvas*>(doc->createElement(tok_Canvas));
        doc->appendChild(c);
        randomAttributes(c, rng);
        for (Token t : {tok_CurrentTime, tok_InitialTime}) // NaN: no time, written nowhere
            if (c->hasAttribute(t) && std::isnan(valueOf<Mut::DoubleVariant>(c->getAttribute(t))))
                c->removeAttribute(t);
        for (int k = int(rng() % 9); k; --k) {
            static int const tags[] = {id_Header,   id_Footer,       id_CoordinateSystem2dStyle,
                                       id_ObjType,  id_ObjStyle,     id_CoordinateSystem3dStyle,
                                       id_Scene2d,  id_Scene2dStyle, id_Scene3dStyle,
                                       id_TimeRange, id_Scene2d,     id_Scene2d};
            // Scene2d is in the table three times, so a quarter of the draws make a scene;
            // randomScene then picks the dimension itself, which is why no Scene3d is listed.
            int const tag = tags[rng() % 12];
            if (tag == id_Scene2d) {
                randomScene(doc, c, rng);
                continue;
            }
            Mut::Ref<MDom::Element> e = doc->createElement(getToken(tag));
            PlotElement* pe = dynamic_cast<PlotElement*>(e.get());
            if (tag == id_Header || tag == id_Footer) {
                std::string const t = randomContent(rng);
                pe->appendChild(doc->createTextNode(t.c_str()));
            } else {
                randomAttributes(pe, rng);
                if (tag == id_ObjType) { // the file cannot carry an object type without a name
                    pe->setAttributeString(tok_Type,
                                           rng() % 2 ? "Hatch" : getToken(int(1 + rng() % id_Count_)).text());
                    randomMetadata(doc, e, 2, rng);
                }
                if (tag == id_ObjStyle)
                    randomType(pe, rng);
            }
            // A second Header, for example, is refused by appendChild and simply left out.
            try {
                c->appendChild(e);
            } catch (MDom::DomException const&) { // a second option child of a kind
            }
        }
        std::string const where = "seed " + std::to_string(seed);
        std::string const once = written(doc);
        // A tag counts by its start, so Scene2d also counts Scene2dStyle, and Prop has a blank
        // behind it to keep PropCat and PropInfo out of its count.
        for (char const* tag : {"<ObjStyle", "<TimeRange", "<Obj2d", "<Obj3d", "<Img2d", "<Img3d", "<Pt2d", "<P2>",
                                "<PropCat", "<PropInfo", "<Prop ",
                                "<Scene2d", "<Scene3d", "<Scene2dStyle", "<Scene3dStyle", "<View2d", "<View3d",
                                "<Poly2d", "<Poly3d", "<Mesh3d", "<Surf3d", "<P3>", "<Field2d", "<Text2d", "<Line2d",
                                "<Arrow2d", "<Arc2d", "<VerticalAsymptote", "<ColorArray2d", "<DensityArray2d",
                                "<Pts3d", "<Lines3d", "<Field3d", "<Text3d", "<Ellipsoid", "<Sphere", "<Line3d",
                                "<Plane", "<Arrow3d", "<Box", "<Circle3d", "<Cone"})
            for (std::size_t at = once.find(tag); at != std::string::npos; at = once.find(tag, at + 1))
                ++seen[tag];
        for (char const* tag : {"<Group2d", "<Group3d", "<Transform2d", "<Transform3d", "<Tr2d", "<Tr3d", "<XTicksAt",
                                "<YTicksAt", "<ZTicksAt", "<TickPos", "<Camera", "<AmbientLight", "<PointLight",
                                "<DistantLight", "<SpotLight", "<ClippingBox"})
            for (std::size_t at = once.find(tag); at != std::string::npos; at = once.find(tag, at + 1))
                ++seenStructure[tag];
        reports().clear();
        Loaded back = load(once);
        ASSERT_TRUE(back.ok) << where << "\n" << once << "\n" << reports();
        // Three comparisons complement one another: the text shows points and raster data, the
        // tree shows attributes and texts as typed values, and the command shows how the options
        // are typed.
        EXPECT_EQ(written(back.doc), once) << where;
        expectEqualTrees(doc->documentElement(), back.doc->documentElement(), where);
        std::string const cmd = command(doc);
        EXPECT_EQ(command(back.doc), cmd) << where;
        // Adds at most 1 for each document, however many options match; the quote after the equals
        // sign marks a value printed as a string.
        typedOptions += cmd.find("Function1=\"") != std::string::npos || cmd.find("Function2=\"") != std::string::npos;
        doc->tearDown();
        back.doc->tearDown();
    }
    for (auto const& s : seen)
        EXPECT_GE(s.second, 20) << s.first;
    // A tag that did not occur has no entry in the map, so the loop above passes over it and this
    // size alone shows it. The number has to follow the list of tags counted above.
    EXPECT_EQ(seen.size(), 42u);
    EXPECT_GE(typedOptions, 10);
    for (auto const& s : seenStructure)
        EXPECT_GE(s.second, 20) << s.first;
    EXPECT_EQ(seenStructure.size(), 16u);
}

namespace {

std::string fixtureText(char const* name)
{
    return fixtureFile(std::string("xpd/") + name);
}

// A canvas holding one Obj2d of the type with the content.
std::string inObj2d(std::string const& type, std::string const& content)
{
    // Supplies the nesting around an object, so a test states only the object's type and content.
    return "<Canvas><Scene2d><CoordinateSystem2d><Obj2d Type=\"" + type + "\">" + content +
           "</Obj2d></CoordinateSystem2d></Scene2d></Canvas>";
}

// A canvas holding one surface object whose one frame holds the primitives.
std::string inSurfaceFrame(std::string const& primitives)
{
    return "<Canvas><Scene3d><CoordinateSystem3d><Obj3d Type=\"Surface\"><Img3d>" + primitives +
           "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>";
}

} // namespace

TEST_F(Xpd, ReadsObjectsFramesAndPoints)
{
    Loaded l = load(fixtureText("objects_animated_2d.xpd"));
    ASSERT_TRUE(l.ok) << reports();
    MDom::Element* root = l.doc->documentElement();
    ObjectBase* o = descendant<ObjectBase>(root, tok_Obj2d);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->getXMesh(), 30);                        // the system's Curve2d style
    EXPECT_EQ(o->getUMesh(), 121);                       // the canvas's Curve2d style
    EXPECT_EQ(o->getLineWidth(), 0.2);                   // the canvas's Default style
    EXPECT_EQ(o->getLineColor().value, 0x800000FFu);     // its own
    RGBA legend;
    ASSERT_TRUE(o->getLegendColor(legend));
    EXPECT_EQ(legend.value, 0xFF336699u);
    EXPECT_STREQ(o->getName().text(), "spiral & <co>");
    EXPECT_FALSE(o->hasAttribute(tok_id)); // dropped on reading

    ImgBase* first = descendant<ImgBase>(o, tok_Img2d);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titlePositionY, -2);
    Pts2d* pts = descendant<Pts2d>(first, tok_Pts2d);
    ASSERT_TRUE(pts && pts->points.size() == 2 && pts->pointColors.size() == 2);
    EXPECT_EQ(pts->pointColors[1].value, 0x8000FF00u);
    EXPECT_EQ(pts->pointStyle, tok_FilledCircles);
    EXPECT_TRUE(pts->pointsVisible);
    Pt2d* pt = descendant<Pt2d>(first, tok_Pt2d);
    ASSERT_TRUE(pt);
    EXPECT_EQ(pt->position.y, 0.25);
    EXPECT_EQ(pt->pointStyle, tok_Crosses);
    EXPECT_EQ(pt->pointSize, 1.5);
    EXPECT_EQ(pt->pointColor.value, 0xFF191970u);

    // Frames at 0, 1.65 and 5.5 of the range 0..5.5.
    EXPECT_EQ(l.doc->getNextAnimationTime(0.5, false), 0.30000000000000004 * 5.5);
    // From time 2 the search finds 5.5 forwards and, with true, 1.65 backwards. The odd factor
    // 0.30000000000000004 is needed because the times are compared exactly.
    EXPECT_EQ(l.doc->getNextAnimationTime(2, false), 5.5);
    EXPECT_EQ(l.doc->getNextAnimationTime(2, true), 0.30000000000000004 * 5.5);
    // The initial time need not be a frame's: 0.5 lies between the frames at 0 and 1.65.
    EXPECT_EQ(l.doc->getInitialAnimationTime(), 0.5);
    l.doc->tearDown();
}

TEST_F(Xpd, BrokenObjectsAndPointsAbortTheLoad)
{
    auto within3d = inSurfaceFrame;
    auto within = [](std::string const& img) { return inObj2d("Curve2d", img); };
    // The first point of a list decides whether its points have colours, and a change in either
    // direction is refused. In other cases an attribute is unknown to its class, a value is
    // outside its range or unreadable, or an element stands in a parent of another kind or
    // dimension. A type such as f(),x is refused as well; types are printed as names in the
    // command.
    struct {
        std::string text;
        char const* report;
    } const cases[] = {
        {within("<Img2d><Pts2d><P2>1 2</P2><P2>3 4 #ff0000</P2></Pts2d></Img2d>"),
         "XPD error: illegal P2 [parent Pts2d]\n"},
        {within("<Img2d><Pts2d><P2>1 2 #ff0000</P2><P2>3 4</P2></Pts2d></Img2d>"),
         "XPD error: illegal P2 [parent Pts2d]\n"},
        {within("<Img2d><Pts2d><P2>1 2 #ff00</P2></Pts2d></Img2d>"), "XPD error: P2 data corrupted: '1 2 #ff00'\n"},
        {within("<Img2d><Pt2d><P2>1 2</P2></Pt2d></Img2d>"), "XPD error: illegal P2 [parent Pt2d]\n"},
        {within("<Img2d><Pt2d PointSize=\"0\"/></Img2d>"), "PlotDom error: illegal value [attribute 'PointSize']\n"},
        {within("<Img2d><Pt2d PointsVisible=\"yes\"/></Img2d>"),
         "PlotDom error: illegal value string [attribute 'PointsVisible']\n"},
        {within("<Img2d TitlePositionZ=\"1\"/>"), "PlotDom error: unknown property 'TitlePositionZ' [node 'Img2d']\n"},
        {within("<Img2d><Img2d/></Img2d>"), "PlotDom error: not a valid content child 'Img2d' [parent 'Img2d']\n"},
        {within("<Img3d/>"), "PlotDom error: not a valid content child 'Img3d' [parent 'Obj2d']\n"},
        {"<Canvas><Scene2d><CoordinateSystem2d><Obj2d Type=\"f(),x\"/></CoordinateSystem2d></Scene2d></Canvas>",
         "PlotDom error: illegal value [attribute 'Type']\n"},
        {"<Canvas><Scene2d><CoordinateSystem2d><Obj2d/></CoordinateSystem2d></Scene2d></Canvas>", ""},
        {"<Canvas><ObjStyle Type=\"\"/></Canvas>", "PlotDom error: illegal value string [attribute 'Type']\n"},
        {"<Canvas><ObjStyle Type=\"Default\" Visible=\"1\"/></Canvas>",
         "PlotDom error: unknown property 'Visible' [node 'ObjStyle']\n"},
        {"<Canvas><ObjStyle Type=\"Default\" XMesh=\"0\"/></Canvas>", "PlotDom error: illegal value [attribute 'XMesh']\n"},
        {"<Canvas><TimeRange><Header>x</Header></TimeRange></Canvas>", ""},
        {"<Canvas><TimeRange TimeEnd=\"later\"/></Canvas>", "PlotDom error: illegal value string [attribute 'TimeEnd']\n"},
        {"<Canvas><Img2d/></Canvas>", "PlotDom error: not a valid content child 'Img2d' [parent 'Canvas']\n"},
        {within3d("<Surf3d></Surf3d>"), ""},
        {within3d("<Surf3d Type=\"Lines\"/>"), "PlotDom error: illegal value [attribute 'Type']\n"},
        {within3d("<Mesh3d UMesh=\"0\" VMesh=\"2\"/>"), "PlotDom error: illegal value [attribute 'UMesh']\n"},
        {within3d("<Mesh3d UMesh=\"2\" VMesh=\"2\"><P3>1 2 3</P3><P3>1 2 3 0 0 1</P3></Mesh3d>"),
         "XPD error: P3 data corrupted: '1 2 3 0 0 1'\n"},
        {within3d("<Poly3d Shading=\"Dichromatic\"/>"), "PlotDom error: illegal value [attribute 'Shading']\n"},
        {"<Canvas><Scene3d><View3d><Header>x</Header></View3d></Scene3d></Canvas>", ""},
        {"<Canvas><Scene2d><View3d/></Scene2d></Canvas>", "PlotDom error: illegal option child [parent 'Scene2d']\n"},
        {"<Canvas><Scene2d Lighting=\"None\"/></Canvas>",
         "PlotDom error: unknown property 'Lighting' [node 'Scene2d']\n"},
        {"<Canvas><Scene2dStyle Width=\"0\"/></Canvas>", "PlotDom error: illegal value [attribute 'Width']\n"},
    };
    for (auto const& c : cases) {
        expectRefused(c.text, c.report);
    }
}

TEST_F(Xpd, ObjectTypesFromTheFileTypeTheOptions)
{
    Loaded l = load(fixtureText("objtypes_options.xpd"));
    ASSERT_TRUE(l.ok) << reports();
    EXPECT_TRUE(reports().empty()) << reports();
    // Options are printed by their declared types: a Bool as TRUE, colours as lists of fractions
    // in which an alpha of 128/255 appears as 0.501961, a font as a list, a text as a string with
    // its quotes and backslashes escaped. Edge comes out as NIL, and Other as plain text.
    EXPECT_EQ(command(l.doc), "plot(\n"
                              "  plot::Canvas(\n"
                              "    plot::Scene2d(\n"
                              "      plot::CoordinateSystem2d(\n"
                              "        plot::Sketch(\n"
                              "          Closed=TRUE,\n"
                              "          Fill=[[1,0,0],[0,1,0,0.501961]],\n"
                              "          Label=\"Gr\xc3\xbc\xc3\x9f" "e \\\"<1>\\\"\",\n"
                              "          Mode=Fine,\n"
                              "          Font=[\"DejaVu Sans\",10,Bold,[0,0,1],Center],\n"
                              "          Edge=NIL,\n"
                              "          Other=[1, 2]),\n"
                              "        plot::Hatch(\n"
                              "          Function1=\"f\",\n"
                              "          Function2=\"g\\\\x\",\n"
                              "          Smooth=TRUE))))):");
    // The file's metadata reads back as written.
    PropInfo* closed = descendant<PropInfo>(l.doc->documentElement(), tok_PropInfo);
    ASSERT_TRUE(closed);
    EXPECT_STREQ(closed->getName().text(), "Closed?");
    EXPECT_TRUE(closed->getRecalc());
    EXPECT_EQ(closed->getType(), tok_Bool);
    // The entry keeps its place in the tree: its parent is a category, whose name also shows that
    // the ampersand is decoded.
    PropCat* nested = dynamic_cast<PropCat*>(closed->parentNode());
    ASSERT_TRUE(nested);
    EXPECT_STREQ(nested->getName().text(), "Shape & Fill");
    l.doc->tearDown();
}

TEST_F(Xpd, ReadsScenesViewsAndSurfaces)
{
    Loaded flat = load(fixtureText("scenes_polygons_2d.xpd"));
    ASSERT_TRUE(flat.ok) << reports();
    Canvas* c = dynamic_cast<Canvas*>(flat.doc->documentElement());
    Scene2d* left = descendant<Scene2d>(c, tok_Scene2d);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->getWidth(), 0.4); // the canvas's scene style
    EXPECT_EQ(left->getHeight(), 0.8);
    EXPECT_FALSE(left->getLegendVisible());
    EXPECT_EQ(left->getLegendPlacement(), tok_Top);
    auto* system = descendant<CoordinateSystem2d>(left, tok_CoordinateSystem2d);
    ASSERT_TRUE(system);
    EXPECT_FALSE(system->getXGridVisible()); // the scene's style before the canvas's
    Poly2d* filled = descendant<Poly2d>(left, tok_Poly2d);
    ASSERT_TRUE(filled && filled->points.size() == 4);
    EXPECT_TRUE(filled->filled && filled->closed && filled->linesVisible);
    EXPECT_EQ(filled->fillPattern, tok_CrossedLines);
    EXPECT_EQ(filled->lineWidth, 0.35);
    EXPECT_EQ(filled->lineColor.value, 0xFF0000FFu);
    EXPECT_EQ(filled->fillStyle, tok_Winding);
    std::ostringstream os;
    flat.doc->putCmd(os, false);
    EXPECT_NE(os.str().find("      Bottom=0.1,\n      Height=0.8,\n      Left=0.05,\n"), std::string::npos) << os.str();
    EXPECT_EQ(os.str().find("View2d"), std::string::npos);

    Loaded deep = load(fixtureText("scenes_surfaces_3d.xpd"));
    ASSERT_TRUE(deep.ok) << reports();
    Scene3d* scene = descendant<Scene3d>(deep.doc->documentElement(), tok_Scene3d);
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->getOrthogonalProjection());
    EXPECT_FALSE(scene->getKeepUpVector());
    EXPECT_EQ(scene->getLighting(), tok_None);
    EXPECT_EQ(scene->getBackgroundStyle(), tok_TopBottom);
    View3d* view = descendant<View3d>(scene, tok_View3d);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->positionY, -20.5);
    EXPECT_TRUE(std::isnan(view->translationX));
    EXPECT_EQ(view->attributeFlags, 0xFFFFu);
    Mesh3d* mesh = descendant<Mesh3d>(scene, tok_Mesh3d);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->uMesh, 3);
    EXPECT_EQ(mesh->points.size(), 6u);
    // The lists run in parallel, so index 2 is the third of the six points and index 5 the last.
    EXPECT_EQ(mesh->normals[2].y, 0.6);
    EXPECT_EQ(mesh->pointColors2[5].value, 0x80FFFF00u);
    EXPECT_EQ(mesh->fillColor2.value, 0xFF6495EDu); // the canvas's Surface style
    EXPECT_TRUE(mesh->hasLineColors == false && mesh->shading == tok_Smooth);
    Surf3d* surf = descendant<Surf3d>(scene, tok_Surf3d);
    ASSERT_TRUE(surf);
    EXPECT_EQ(surf->type, tok_TriangleStrip);
    EXPECT_TRUE(surf->meshVisible && surf->hasLineColors);
    // A list left out of the file stays empty and is not filled up with defaults: there are five
    // first colours but no normals and no second colours.
    EXPECT_TRUE(surf->normals.empty() && surf->pointColors2.empty() && surf->pointColors.size() == 5);
    Poly3d* poly = descendant<Poly3d>(scene, tok_Poly3d);
    ASSERT_TRUE(poly && poly->normals.size() == 3);
    EXPECT_FALSE(poly->filled);
    EXPECT_EQ(poly->lineColorDirectionZ, -1);
    flat.doc->tearDown();
    deep.doc->tearDown();
}

TEST_F(Xpd, RasterArraysReadTheirWordsAndCountThem)
{
    auto within = [](std::string const& prim) { return inObj2d("Density", "<Img2d>" + prim + "</Img2d>"); };
    std::string const colours = "<ColorArray2d XMesh=\"2\" YMesh=\"2\">";
    std::string const four = "#ff0000 #00ff00 #0000ff #ffffff ";
    std::string const density = "<DensityArray2d XMesh=\"1\" YMesh=\"1\">";
    // A pair of words takes 19 bytes, so the 300 words fill 2850 bytes and cross at least two
    // borders of the 1024 byte chunks; a word cut there has to be joined again. The second string
    // has the same words in written form, one blank after each.
    std::string many, manyWritten; // words split over the reader's chunks
    for (int i = 0; i < 300; ++i) {
        many += i % 2 ? "#0a0b0c\n" : "\t#ffffff80 ";
        manyWritten += i % 2 ? "#0a0b0c " : "#ffffff80 ";
    }
    // The cases rest on a few rules: any blanks part the words, the # may be missing, each word is
    // written back with one blank behind it, and values beyond the grid are kept while missing
    // ones refuse the load. The large grids overflow on purpose: 2^32 times 2^32 wraps to 0 in 64
    // bits, and 3037000500 squared is just above 2^63.
    struct {
        std::string prim;
        char const* report;   // empty: reads
        std::string written;  // the array as read and written back (empty: as given)
    } const cases[] = {
        {colours + four + "</ColorArray2d>", "", ""},
        {colours + "#ff0000 #00ff00 #0000ff #ffffff</ColorArray2d>", "", colours + four + "</ColorArray2d>"},
        {colours + "\r\n\t#ff0000\n#00ff00  #0000ff\t\t#ffffff\n</ColorArray2d>", "",
         colours + four + "</ColorArray2d>"},
        {colours + "ff0000 00ff00 #0000ff ffffff</ColorArray2d>", "", colours + four + "</ColorArray2d>"},
        {colours + four + "#ff000080 </ColorArray2d>", "", ""},
        {"<ColorArray2d XMesh=\"300\" YMesh=\"1\">" + many + "</ColorArray2d>", "",
         "<ColorArray2d XMesh=\"300\" YMesh=\"1\">" + manyWritten + "</ColorArray2d>"},
        {colours + "#ff0000 #00ff00 #0000ff</ColorArray2d>", "XPD error: ColorArray2d data corrupted: 'colors missing'\n",
         ""},
        {colours + "#ff0000 #00ff00 #0000ff #ff00</ColorArray2d>", "XPD error: ColorArray2d data corrupted: '#ff00'\n",
         ""},
        {colours + "#gg0000 #00ff00 #0000ff #ffffff</ColorArray2d>",
         "XPD error: ColorArray2d data corrupted: '#gg0000'\n", ""},
        {density + "1e3</DensityArray2d>", "", density + "1000 </DensityArray2d>"},
        {density + " 2.5x </DensityArray2d>", "", density + "2.5 </DensityArray2d>"},
        {density + "abc</DensityArray2d>", "XPD error: DensityArray2d data corrupted: 'abc'\n", ""},
        {"<DensityArray2d XMesh=\"2\" YMesh=\"2\">1 2 3</DensityArray2d>",
         "XPD error: DensityArray2d data corrupted: 'values missing'\n", ""},
        // Products past 64 bits never pass as a small number of cells.
        {"<DensityArray2d XMesh=\"4294967296\" YMesh=\"4294967296\">1</DensityArray2d>",
         "XPD error: DensityArray2d data corrupted: 'values missing'\n", ""},
        {"<ColorArray2d XMesh=\"3037000500\" YMesh=\"3037000500\">#ffffff</ColorArray2d>",
         "XPD error: ColorArray2d data corrupted: 'colors missing'\n", ""},
        {"<ColorArray2d XMesh=\"9223372036854775807\" YMesh=\"2\"></ColorArray2d>",
         "XPD error: ColorArray2d data corrupted: 'colors missing'\n", ""},
        // An array without its grid size could not be read back once written.
        {"<ColorArray2d YMesh=\"1\">#ffffff</ColorArray2d>", "-", ""},
        {"<DensityArray2d XMesh=\"1\">1</DensityArray2d>", "-", ""},
        {colours + "<P2>1 2</P2></ColorArray2d>", "XPD error: illegal P2 [parent ColorArray2d]\n", ""},
        {"<Text2d><Pt2d/></Text2d>", "PlotDom error: not a text node child [parent 'Text2d']\n", ""},
        {"<Field2d XMesh=\"0\"/>", "PlotDom error: illegal value [attribute 'XMesh']\n", ""},
    };
    for (auto const& c : cases) {
        reports().clear();
        Loaded l = load(within(c.prim));
        // There are three kinds of case: with an empty report the text must load, with a dash it
        // fails with a message that is not checked, and any other report must be the entire
        // message.
        if (*c.report) {
            EXPECT_FALSE(l.ok) << c.prim;
            EXPECT_EQ(written(l.doc), emptyCanvas()) << c.prim;
            if (*c.report != '-') {
                EXPECT_EQ(reports(), c.report) << c.prim;
            }
        } else {
            ASSERT_TRUE(l.ok) << c.prim << reports();
            EXPECT_TRUE(reports().empty()) << reports();
            std::string const out = written(l.doc);
            std::string const want = c.written.empty() ? c.prim : c.written;
            // Searching with the frame's tags around it makes sure that the array is the frame's
            // only content and is written completely.
            EXPECT_NE(out.find("<Img2d>" + want + "</Img2d>"), std::string::npos) << out;
        }
        l.doc->tearDown();
    }

    // The cells and the unstyled density colours.
    Loaded l = load(within(colours + four + "</ColorArray2d>" + density + "-1</DensityArray2d>"));
    ASSERT_TRUE(l.ok) << reports();
    ColorArray2d* ca = descendant<ColorArray2d>(l.doc->documentElement(), tok_ColorArray2d);
    ASSERT_TRUE(ca && ca->colors.size() == 4u);
    EXPECT_EQ(ca->colors[0].value, 0xFFFF0000u); // at (XMin, YMin)
    EXPECT_EQ(ca->colors[1].value, 0xFF00FF00u);
    EXPECT_EQ(ca->colors[2].value, 0xFF0000FFu);
    EXPECT_EQ(ca->colors[3].value, 0xFFFFFFFFu);
    DensityArray2d* da = descendant<DensityArray2d>(l.doc->documentElement(), tok_DensityArray2d);
    ASSERT_TRUE(da && da->values.size() == 1u);
    EXPECT_EQ(da->values[0], -1);
    EXPECT_EQ(da->fillColor.value, 0xFFFFFFFFu);
    EXPECT_EQ(da->fillColor2.value, 0xFF000000u);
    EXPECT_EQ(da->fillColorType, tok_Flat);
    l.doc->tearDown();
}

TEST_F(Xpd, ReadsThe2dPrimitivesWithTheirStyles)
{
    Loaded l = load(fixtureText("primitives_2d.xpd"));
    ASSERT_TRUE(l.ok) << reports();
    MDom::Element* root = l.doc->documentElement();
    ImgBase* img = descendant<ImgBase>(root, tok_Img2d);
    ASSERT_TRUE(img);
    // The primitives are picked by their position below, so this test and the order of elements in
    // the fixture belong together. A child of another class would be a null entry, which the casts
    // below turn into a failed ASSERT.
    std::vector<PlotElement*> prims;
    for (MDom::Node* n = img->firstChild(); n; n = n->nextSibling())
        prims.push_back(dynamic_cast<PlotElement*>(n));
    ASSERT_EQ(prims.size(), 15u);

    Field2d* field = dynamic_cast<Field2d*>(prims[0]);
    ASSERT_TRUE(field && field->points.size() == 5u && field->pointColors.size() == 5u);
    EXPECT_EQ(field->lineColorType, tok_Rainbow); // the object's
    EXPECT_EQ(field->tipStyle, tok_Open);         // the Default style's
    EXPECT_EQ(field->tipLength, 0);
    EXPECT_EQ(field->anchor.y, -1);
    EXPECT_EQ(field->delta.y, 0.25);

    Text2d* text = dynamic_cast<Text2d*>(prims[2]);
    ASSERT_TRUE(text && text->firstChild() && !text->firstChild()->nextSibling());
    // The string literal is split before the e, which the hex escape \x9f would otherwise take in.
    // The leading blanks, the quotes and the closing ]]> all have to arrive.
    EXPECT_STREQ(text->firstChild()->asText()->data(),
                 "  Gr\xc3\xbc\xc3\x9f" "e & \"x < 1\" \xe2\x80\x94 \xe2\x88\x91 'a' ]]>");
    EXPECT_EQ(text->textRotation, -1.5708);
    EXPECT_EQ(text->horizontalAlignment, tok_Right);
    EXPECT_STREQ(text->textFont.family.text(), "DejaVu Sans");
    Text2d* empty = dynamic_cast<Text2d*>(prims[3]);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->textFont, FontStyle::standard());
    EXPECT_EQ(empty->verticalAlignment, tok_BaseLine);

    Arrow2d* plainArrow = dynamic_cast<Arrow2d*>(prims[8]);
    ASSERT_TRUE(plainArrow);
    // Ten degrees in radians, to ten digits.
    EXPECT_EQ(plainArrow->tipAngle, 0.1745329252);
    EXPECT_EQ(plainArrow->tipStyle, tok_Open);

    Arc2d* arc = dynamic_cast<Arc2d*>(prims[9]);
    ASSERT_TRUE(arc);
    // An axis of 0 is kept as a value that was set; the written text below shows it again.
    EXPECT_EQ(arc->semiAxisX, 0);
    EXPECT_EQ(arc->startAngle, 3);
    EXPECT_FALSE(arc->filled);
    Arc2d* circle = dynamic_cast<Arc2d*>(prims[10]);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->fillColor.value, 0xFFFFCC00u);
    EXPECT_TRUE(circle->closed);
    EXPECT_TRUE(circle->filled);

    auto* shown = dynamic_cast<VerticalAsymptote*>(prims[11]);
    auto* hidden = dynamic_cast<VerticalAsymptote*>(prims[12]);
    ASSERT_TRUE(shown && hidden);
    EXPECT_TRUE(shown->visible);
    EXPECT_FALSE(hidden->visible);
    EXPECT_EQ(hidden->style, tok_Dashed);

    ColorArray2d* colours = dynamic_cast<ColorArray2d*>(prims[13]);
    ASSERT_TRUE(colours && colours->colors.size() == 5u);
    EXPECT_EQ(colours->colors[4].value, 0x80FF0000u);
    EXPECT_EQ(colours->xMax, -2);
    DensityArray2d* densities = dynamic_cast<DensityArray2d*>(prims[14]);
    ASSERT_TRUE(densities && densities->values.size() == 4u);
    EXPECT_EQ(densities->values[0], 1000);
    EXPECT_EQ(densities->fillColor.value, 0xFFFFCC00u);
    EXPECT_EQ(densities->fillColorType, tok_Dichromatic);

    std::string const out = written(l.doc);
    // The written form is checked in pieces: numbers come out short, as 1e-05, each array word has
    // a blank behind it, an empty text keeps both its tags, and tab and line feed stand as they
    // are inside a text.
    for (char const* piece : {"SemiAxisX=\"0\"", ">1000 -0.5 1234567 1e-05 </DensityArray2d>",
                              ">#ff0000 #00ff00 #0000ff #ffffff #ff000080 </ColorArray2d>",
                              "<Text2d Position=\"0 0\"></Text2d>", "zwei\nZeilen\tmit Tab</Text2d>",
                              "&amp; &quot;x &lt; 1&quot;"})
        EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n" << out;
    l.doc->tearDown();
}

TEST_F(Xpd, Reads3dPrimitives)
{
    std::string const text = fixtureText("primitives_3d.xpd");
    Loaded l = load(text);
    ASSERT_TRUE(l.ok) << reports();
    MDom::Element* root = l.doc->documentElement();
    std::string const once = written(l.doc);
    // Elements already in written form come back byte for byte.
    for (char const* tag : {"<Pts3d", "<Lines3d", "<Field3d", "<Ellipsoid"}) {
        // Cuts the line from the tag to its end out of the fixture, so the first element of each
        // of these kinds has to stand on one line there and be in written form.
        std::size_t const at = text.find(tag);
        std::string const line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(once.find(line), std::string::npos) << line;
    }

    Pts3d* pts = descendant<Pts3d>(root, tok_Pts3d);
    ASSERT_TRUE(pts && pts->points.size() == 2);
    EXPECT_EQ(pts->normals[1].x, 1);
    EXPECT_EQ(pts->pointColors[1].value, 0x80123456u);
    EXPECT_EQ(pts->pointColors2[0].value, 0xFF0000FFu);
    EXPECT_EQ(pts->points[1].x, 0.30000000000000004);
    // The next primitive of the frame has one colour for each point and no normals, so the lists
    // that are absent must be empty.
    Pts3d* plain = dynamic_cast<Pts3d*>(pts->nextSibling());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pointColor.value, 0xFF191970u); // the canvas's Surface style
    EXPECT_TRUE(plain->normals.empty() && plain->pointColors2.empty() && plain->pointColors.size() == 2);

    Lines3d* strip = descendant<Lines3d>(root, tok_Lines3d);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->type, tok_LineStrip);
    EXPECT_EQ(strip->normals.size(), 3u);
    EXPECT_FALSE(strip->pointsVisible);
    Lines3d* loop = dynamic_cast<Lines3d*>(strip->nextSibling());
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->type, tok_LineLoop);
    EXPECT_TRUE(loop->pointsVisible);                 // the object's
    EXPECT_EQ(loop->lineColorType, tok_Dichromatic); // the object's

    Field3d* field = descendant<Field3d>(root, tok_Field3d);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->xMesh * field->yMesh * field->zMesh, 4);
    EXPECT_EQ(field->delta.z, 2);
    EXPECT_TRUE(std::isnan(field->lineColorDirectionX));
    Field3d* single = dynamic_cast<Field3d*>(field->nextSibling());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->points.size(), 3u); // more vectors than grid points, kept
    EXPECT_EQ(single->arrowLength, tok_Fixed);

    Text3d* label = descendant<Text3d>(root, tok_Text3d);
    ASSERT_TRUE(label && label->firstChild() && label->firstChild()->asText());
    EXPECT_STREQ(label->firstChild()->asText()->data(), "Gr\xc3\xb6\xc3\x9f" "e <x> & \"y\" \xe2\x82\xac ]]>");
    EXPECT_EQ(label->faceDir.z, 0);
    EXPECT_EQ(label->baseDir.z, 5);
    EXPECT_TRUE(label->billboarding);
    EXPECT_EQ(label->textFont.size, 12u);
    Text3d* empty = dynamic_cast<Text3d*>(label->nextSibling());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->billboarding); // the object's
    EXPECT_STREQ(empty->textFont.family.text(), "DejaVu Serif");

    Ellipsoid* ell = descendant<Ellipsoid>(root, tok_Ellipsoid);
    ASSERT_TRUE(ell);
    EXPECT_EQ(ell->semiAxisZ, 1e-05);
    EXPECT_EQ(ell->shading, tok_Flat);
    Sphere* sphere = descendant<Sphere>(root, tok_Sphere);
    ASSERT_TRUE(sphere);
    EXPECT_EQ(sphere->shading, tok_Smooth); // the object's
    EXPECT_EQ(sphere->fillColor.value, 0xFF000000u);
    // The second sphere is in the next frame, so the search starts at the sibling of the first
    // one's image.
    Sphere* clamped = descendant<Sphere>(sphere->parentNode()->nextSibling(), tok_Sphere);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->radius, 0.0);
    EXPECT_EQ(clamped->center.z, 1e300);
    EXPECT_TRUE(reports().empty()) << reports();
    l.doc->tearDown();
}

TEST_F(Xpd, Broken3dPrimitivesAbortTheLoadWithTheirCodes)
{
    auto within = inSurfaceFrame;
    struct {
        std::string text;
        char const* report;
        // 15 is for point data and names that do not belong, 3 for a value or child that is not
        // allowed, 12 for a value text that cannot be read.
        int code;
    } const cases[] = {
        {within("<Pts3d><P3>1 2 3 #ff0000</P3><P3>1 2 3 #ff0000 #00ff00</P3></Pts3d>"),
         "XPD error: P3 data corrupted: '1 2 3 #ff0000 #00ff00'\n", 15},
        {within("<Pts3d><P3>1 2 3 0 0 1</P3><P3>1 2 3</P3></Pts3d>"), "XPD error: P3 data corrupted: '1 2 3'\n", 15},
        {within("<Lines3d><P3>1 2 3</P3></Lines3d>"), "", 3},
        {within("<Lines3d Type=\"Triangles\"></Lines3d>"), "PlotDom error: illegal value [attribute 'Type']\n", 3},
        {within("<Lines3d Type=\"Lines\" LineStyle=\"Lines\"></Lines3d>"),
         "PlotDom error: illegal value [attribute 'LineStyle']\n", 3},
        {within("<Field3d ZMesh=\"0\"></Field3d>"), "PlotDom error: illegal value [attribute 'ZMesh']\n", 3},
        {within("<Field3d PointStyle=\"Flat\"></Field3d>"), "PlotDom error: illegal value [attribute 'PointStyle']\n",
         3},
        {within("<Field3d><P2>1 2</P2></Field3d>"), "XPD error: illegal P2 [parent Field3d]\n", 15},
        {within("<Text3d><Sphere/></Text3d>"), "PlotDom error: not a text node child [parent 'Text3d']\n", 3},
        {within("<Text3d><P3>1 2 3</P3></Text3d>"), "XPD error: illegal P3 [parent Text3d]\n", 15},
        {within("<Sphere Center=\"1 2\"/>"), "PlotDom error: illegal value string [attribute 'Center']\n", 12},
        {within("<Sphere Shading=\"Dashed\"/>"), "PlotDom error: illegal value [attribute 'Shading']\n", 3},
        {within("<Ellipsoid Radius=\"1\"/>"), "PlotDom error: unknown property 'Radius' [node 'Ellipsoid']\n", 15},
        {within("<Sphere><Sphere/></Sphere>"), "", 3},
    };
    for (auto const& c : cases) {
        reports().clear();
        Mut::Ref<PlotDocument> doc = new PlotDocument;
        doc->domErrorHdl(collect);
        int code = 0;
        {
            XpdParserHandler handler(doc, true, collect);
            XpdParser parser(&handler, true, nullptr);
            // parse lets the exception out, so its code can be seen, where parseSave in load only
            // answers false. The same text then goes through load to check the state left behind.
            code = domCode([&] { parser.parse(c.text.data(), unsigned(c.text.size()), true); });
        }
        EXPECT_EQ(code, c.code) << c.text;
        // The entire text is compared here, so an empty report means that no message came, not
        // that any will do: a Lines3d without a Type and a Sphere in a Sphere are refused with a
        // code alone.
        EXPECT_EQ(reports(), c.report) << c.text;
        Loaded l = load(c.text);
        EXPECT_FALSE(l.ok) << c.text;
        EXPECT_EQ(written(l.doc), emptyCanvas()) << c.text;
        doc->tearDown();
        l.doc->tearDown();
    }
}

// Seeded random meshes, written as the plot writer writes them, read back
// with the same doubles bit for bit; a mesh whose size claims more points
// than the data limit allows still reads the points it has.
TEST_F(Xpd, MeshPointsReadBackBitForBit)
{
    auto number = [](double v) {
        std::ostringstream os;
        putXmlDouble(os, v);
        return os.str();
    };
    auto scene = inSurfaceFrame;
    std::mt19937_64 rng(20261217);
    for (int round = 0; round < 20; ++round) {
        int const nu = 1 + int(rng() % 9), nv = 1 + int(rng() % 9);
        // Odd rounds have normals, so a point has six numbers instead of three.
        bool const normals = round % 2;
        std::vector<double> values;
        std::string text = "<Mesh3d UMesh=\"" + std::to_string(nu) + "\" VMesh=\"" + std::to_string(nv) + "\">";
        for (int k = 0; k < nu * nv; ++k) {
            text += "<P3>";
            for (int c = 0; c < (normals ? 6 : 3); ++c) {
                uint64_t const raw = rng();
                double v;
                std::memcpy(&v, &raw, sizeof v);
                // Infinities and NaN are replaced, as are all numbers of every fourth round. The
                // shift leaves 20 bits with sign, and the division gives multiples of 1/64 between
                // -8192 and 8192, which have short exact decimals.
                if (!std::isfinite(v) || round % 4 == 1)
                    v = double(int64_t(raw) >> 44) / 64;
                values.push_back(v);
                text += (c ? " " : "") + number(v);
            }
            text += "</P3>";
        }
        text += "</Mesh3d>";
        Loaded l = load(scene(text));
        ASSERT_TRUE(l.ok) << reports() << text;
        Mesh3d* mesh = descendant<Mesh3d>(l.doc->documentElement(), tok_Mesh3d);
        ASSERT_TRUE(mesh && mesh->points.size() == std::size_t(nu * nv)) << text;
        ASSERT_EQ(mesh->normals.size(), normals ? mesh->points.size() : 0u) << text;
        // Runs through the numbers in file order, three for the point and then three for its
        // normal, the order in which they were noted.
        std::size_t at = 0;
        for (std::size_t k = 0; k < mesh->points.size(); ++k) {
            P3 const& p = mesh->points[k];
            for (double v : {p.x, p.y, p.z})
                ASSERT_EQ(bitsOf(v), bitsOf(values[at++])) << "round " << round << " point " << k << "\n" << text;
            if (normals) {
                P3 const& n = mesh->normals[k];
                for (double v : {n.x, n.y, n.z})
                    ASSERT_EQ(bitsOf(v), bitsOf(values[at++])) << "round " << round << " normal " << k << "\n" << text;
            }
        }
        l.doc->tearDown();
    }
    // The size claims 10^16 points. It must not lead to that memory being reserved, which the
    // capacity below 100 shows, and the two points there are still read. The second one tests less
    // usual number forms: a plus sign, the hexadecimal 0x1p3 for 8, and -inf.
    Loaded l = load(scene("<Mesh3d UMesh=\"100000000\" VMesh=\"100000000\"><P3>1 2 3</P3><P3>+4 0x1p3 -inf</P3></Mesh3d>"));
    ASSERT_TRUE(l.ok) << reports();
    Mesh3d* mesh = descendant<Mesh3d>(l.doc->documentElement(), tok_Mesh3d);
    ASSERT_TRUE(mesh && mesh->points.size() == 2);
    EXPECT_LT(mesh->points.capacity(), 100u);
    EXPECT_EQ(mesh->points[1].y, 8);
    EXPECT_EQ(mesh->points[1].z, -HUGE_VAL);
    l.doc->tearDown();
    // A point in space takes 3 or 6 numbers and up to two colours behind them. Anything else is
    // refused, such as 3x or a fourth number, unlike the plane points below, where what follows
    // the second number is ignored.
    for (char const* bad : {"1 2 x", "1 2 3x", "1 2 3 4", "1,5 2 3", "1 2 3 #ff0000 4"})
        expectRefused(scene("<Mesh3d UMesh=\"2\" VMesh=\"1\"><P3>" + std::string(bad) + "</P3></Mesh3d>"),
                      ("XPD error: P3 data corrupted: '" + std::string(bad) + "'\n").c_str());
}

// 2D points of random doubles, parted by any blanks, read back bit for bit;
// the number forms that are read the long way read as before.
TEST_F(Xpd, PlanePointsReadBackBitForBit)
{
    char const* const blanks[] = {" ", "\t", "\n", "\r\n ", "  "};
    std::mt19937_64 rng(20261219);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint64_t> want;
        std::string text = "<Poly2d>";
        for (int k = 0; k < 1 + int(rng() % 200); ++k) {
            text += "<P2>";
            text += blanks[rng() % 5] + std::string(rng() % 2 ? "" : " ");
            for (int c = 0; c < 2; ++c) {
                uint64_t const raw = rng();
                double v;
                std::memcpy(&v, &raw, sizeof v);
                // Every third round uses multiples of 1/1024 up to 8192 in size, so short numbers
                // occur beside the long ones that random bits give.
                if (!std::isfinite(v) || round % 3 == 1)
                    v = double(int64_t(raw) >> 40) / 1024;
                std::ostringstream os;
                putXmlDouble(os, v);
                text += os.str() + (c ? "" : blanks[rng() % 5]);
                want.push_back(bitsOf(v));
            }
            text += "</P2>";
        }
        text += "</Poly2d>";
        // A chunk of 1 to 300 bytes cuts tags, numbers and blanks at places the fixed 1024 would
        // not reach.
        Loaded l = load(inObj2d("Curve2d", "<Img2d>" + text + "</Img2d>"), true, 1 + rng() % 300);
        ASSERT_TRUE(l.ok) << reports() << text;
        Poly2d* poly = descendant<Poly2d>(l.doc->documentElement(), tok_Poly2d);
        ASSERT_TRUE(poly) << text;
        // Bits and not doubles are collected, so -0 read as 0 would fail.
        std::vector<uint64_t> got;
        for (P2 const& p : poly->points)
            got.insert(got.end(), {bitsOf(p.x), bitsOf(p.y)});
        EXPECT_EQ(got, want) << "round " << round << ": " << text;
        l.doc->tearDown();
    }
    // A plane point takes its two numbers and ignores what follows: 2x reads as 2, and a third
    // number is dropped. The numbers have the forms of strtod, so 0x10 is 16 and .5 is 0.5.
    struct {
        char const* text;
        double x, y;
    } const forms[] = {{"+4 0x1p3", 4, 8}, {"-inf 1e3", -HUGE_VAL, 1000}, {"1 2x", 1, 2},
                       {"1 2 3", 1, 2},    {"1e-3\t-0", 0.001, 0},       {"0x10 .5", 16, 0.5}};
    for (auto const& f : forms) {
        Loaded l = load(inObj2d("Curve2d", "<Img2d><Poly2d><P2>" + std::string(f.text) + "</P2></Poly2d></Img2d>"));
        ASSERT_TRUE(l.ok) << reports() << f.text;
        Poly2d* poly = descendant<Poly2d>(l.doc->documentElement(), tok_Poly2d);
        ASSERT_TRUE(poly && poly->points.size() == 1) << f.text;
        EXPECT_EQ(poly->points[0].x, f.x) << f.text;
        EXPECT_EQ(poly->points[0].y, f.y) << f.text;
        l.doc->tearDown();
    }
    // Both numbers must be there, so one alone, an empty point or a word in front is refused, and
    // a comma is no decimal point.
    for (char const* bad : {"1", "x 2", "1,5 2", ""})
        expectRefused(inObj2d("Curve2d", "<Img2d><Poly2d><P2>" + std::string(bad) + "</P2></Poly2d></Img2d>"),
                      ("XPD error: P2 data corrupted: '" + std::string(bad) + "'\n").c_str());
}

// Colours and densities of random arrays, parted by any blanks and cut by
// the reader's chunks anywhere, read back bit for bit.
TEST_F(Xpd, RasterArraysReadBackBitForBit)
{
    char const* const blanks[] = {" ", "\t", "\n", "\r\n", "  \t"};
    std::mt19937_64 rng(20261218);
    for (int round = 0; round < 40; ++round) {
        int const nx = 1 + int(rng() % 40), ny = 1 + int(rng() % 40);
        bool const colours = round % 2;
        std::string const tag = colours ? "ColorArray2d" : "DensityArray2d";
        std::string text = "<" + tag + " XMesh=\"" + std::to_string(nx) + "\" YMesh=\"" + std::to_string(ny) + "\">";
        std::vector<uint64_t> want;
        for (int k = 0; k < nx * ny; ++k) {
            std::ostringstream word;
            uint64_t const raw = rng();
            if (colours) {
                // Bit 32 of the draw, which the colour itself does not use, makes about half of
                // the colours opaque. Those are written with six digits and the others, but for a
                // chance alpha of FF, with eight, so both lengths occur.
                RGBA const c(uint32_t(raw) | (raw & 0x100000000u ? 0xFF000000u : 0u));
                word << c;
                want.push_back(c.value);
            } else {
                double v;
                std::memcpy(&v, &raw, sizeof v);
                // Every second density round uses short multiples of 1/64, the others random bits.
                if (!std::isfinite(v) || round % 4 == 2)
                    v = double(int64_t(raw) >> 44) / 64;
                putXmlDouble(word, v);
                want.push_back(bitsOf(v));
            }
            text += word.str() + blanks[rng() % 5];
        }
        text += "</" + tag + ">";
        // Chunks this small cut most arrays many times, often inside a word, so a word has to be
        // put together from several pieces; with a chunk of 1 each byte arrives alone.
        std::size_t const chunk = 1 + rng() % 64;
        Loaded l = load(inObj2d("Raster", "<Img2d>" + text + "</Img2d>"), true, chunk);
        ASSERT_TRUE(l.ok) << reports() << "chunks of " << chunk << ": " << text;
        // Both kinds end up as 64 bit numbers, so one comparison at the end serves both.
        std::vector<uint64_t> got;
        if (colours) {
            ColorArray2d* a = descendant<ColorArray2d>(l.doc->documentElement(), tok_ColorArray2d);
            ASSERT_TRUE(a) << text;
            for (RGBA c : a->colors)
                got.push_back(c.value);
        } else {
            DensityArray2d* a = descendant<DensityArray2d>(l.doc->documentElement(), tok_DensityArray2d);
            ASSERT_TRUE(a) << text;
            for (double v : a->values)
                got.push_back(bitsOf(v));
        }
        EXPECT_EQ(got, want) << "round " << round << ", chunks of " << chunk << ": " << text;
        l.doc->tearDown();
    }
}

// Points go to the list of the element they are in, whatever blanks part
// their words, and a point after the end of a list belongs to no list.
TEST_F(Xpd, PointsGoToTheListOfTheirParent)
{
    // Three lists follow one another in one frame, the outer two of the same class, so points kept
    // for the wrong list would show in a count. The first point has blanks around all its words,
    // among them line feeds and carriage returns.
    Loaded l = load(inSurfaceFrame("<Pts3d><P3>\r\n 1\t2\r3 \n</P3><P3>4 5 6</P3></Pts3d>"
                                   "<Poly3d><P3>7 8 9 #ff0000</P3></Poly3d><Pts3d><P3>-0 1e-3 0x1p1</P3></Pts3d>"));
    ASSERT_TRUE(l.ok) << reports();
    Pts3d* first = descendant<Pts3d>(l.doc->documentElement(), tok_Pts3d);
    Poly3d* poly = descendant<Poly3d>(l.doc->documentElement(), tok_Poly3d);
    // The index 1 asks for the second Pts3d.
    Pts3d* last = descendant<Pts3d>(l.doc->documentElement(), tok_Pts3d, 1);
    ASSERT_TRUE(first && poly && last);
    ASSERT_EQ(first->points.size(), 2u);
    EXPECT_EQ(first->points[0].y, 2);
    EXPECT_EQ(first->points[0].z, 3);
    EXPECT_EQ(first->points[1].x, 4);
    ASSERT_EQ(poly->points.size(), 1u);
    EXPECT_EQ(poly->points[0].z, 9);
    EXPECT_EQ(poly->pointColors.at(0).value, 0xFFFF0000u);
    ASSERT_EQ(last->points.size(), 1u);
    // -0 == 0 holds, so the sign bit has to show that the minus was kept.
    EXPECT_TRUE(std::signbit(last->points[0].x));
    EXPECT_EQ(last->points[0].y, 1e-3);
    EXPECT_EQ(last->points[0].z, 2);
    l.doc->tearDown();
    // Once a list has ended, a point counts as a child of the image and is refused with the image
    // as its parent. In the last two cases the words are wrong: a colour joined to a number
    // without a blank, and seven numbers where six are the most.
    struct {
        std::string text;
        char const* report;
    } const cases[] = {
        {inSurfaceFrame("<Pts3d><P3>1 2 3</P3></Pts3d><P3>4 5 6</P3>"), "XPD error: illegal P3 [parent Img3d]\n"},
        {inObj2d("Curve2d", "<Img2d><Poly2d><P2>1 2</P2></Poly2d><P2>3 4</P2></Img2d>"),
         "XPD error: illegal P2 [parent Img2d]\n"},
        {inSurfaceFrame("<Pts3d><P3>1 2 3#ff0000</P3></Pts3d>"), "XPD error: P3 data corrupted: '1 2 3#ff0000'\n"},
        {inSurfaceFrame("<Pts3d><P3>1 2 3 4 5 6 7</P3></Pts3d>"), "XPD error: P3 data corrupted: '1 2 3 4 5 6 7'\n"},
    };
    for (auto const& c : cases)
        expectRefused(c.text, c.report);
}
