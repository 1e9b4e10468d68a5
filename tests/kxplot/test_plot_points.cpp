/*
 * Checks how plot point data is read, written and edited, once through XML text and once through
 * option elements built by hand. The text cases parse a small file and compare what the document
 * writes back, with an empty string standing for a refused load. Errors from parser and document
 * collect in one shared report text, so the failure cases clear it before each run and compare it
 * in full.
 */
#include "plot_fixture.h"

#include "plot/plot_xpd.h"

using namespace PlotTest;

namespace {

class Points : public PlotFixture {
protected:
    // Reads text into a fresh test document; its written form, or "" when refused.
    std::string roundTrip(std::string const& text)
    {
        Mut::Ref<TDocument> d = new TDocument;
        d->domErrorHdl(collect);
        std::string out;
        {
            // The inner block ends parser and handler before the batch depth is read and the
            // document is torn down, so whatever their destructors still do to the document comes
            // first.
            XpdParserHandler handler(d, true, collect);
            XpdParser parser(&handler, false, nullptr);
            if (parser.parseSave(text.data(), unsigned(text.size()), true)) {
                std::ostringstream os;
                d->putXml(os);
                out = os.str();
            }
        }
        // Runs after failed loads too: an aborted parse must not leave a batch open either.
        EXPECT_EQ(d->batchDepth(), 0u);
        d->tearDown();
        return out;
    }
};

std::string const kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

TEST_F(Points, PointListsWriteAndReadBack)
{
    // These bodies are already in written form: single blanks, lower-case hex colours, and alpha
    // digits just where a colour is not opaque. A P3 lists position, normal, first colour, second
    // colour.
    for (std::string const body : {
             "<Poly2d><P2>1 2</P2><P2>3.5 -4</P2><P2>0.1 1e-07</P2></Poly2d>",
             "<Poly2d><P2>1 2 #ff0000</P2><P2>3 4 #00ff0080</P2></Poly2d>",
             "<Pts3d><P3>1 2 3</P3></Pts3d>",
             "<Pts3d><P3>1 2 3 #ff0000</P3><P3>4 5 6 #00ff00</P3></Pts3d>",
             "<Pts3d><P3>1 2 3 #ff0000 #0000ff</P3></Pts3d>",
             "<Pts3d><P3>1 2 3 0 0 1</P3></Pts3d>",
             "<Pts3d><P3>1 2 3 0 0 1 #ff0000</P3></Pts3d>",
             "<Pts3d><P3>1 2 3 0 0 1 #ff0000 #00000000</P3><P3>4 5 6 0 1 0 #ffffff #123456</P3></Pts3d>",
         }) {
        std::string const file = kHead + "<Canvas>" + body + "</Canvas>\n";
        EXPECT_EQ(roundTrip(file), file) << reports();
    }
    // Line breaks, tabs and outer blanks around the numbers are accepted but not kept, and the
    // writer adds the final line break.
    EXPECT_EQ(roundTrip(kHead + "<Canvas><Poly2d><P2>\n 1\t2 </P2></Poly2d></Canvas>"),
              kHead + "<Canvas><Poly2d><P2>1 2</P2></Poly2d></Canvas>\n");
}

TEST_F(Points, BrokenPointDataAbortsTheLoad)
{
    // The first point of a list settles whether colours follow. A later P2 that differs is
    // reported as an illegal element, a differing P3 as corrupted data. Five numbers fail because
    // a P3 takes three, or six with a normal.
    struct {
        char const* body;
        char const* report;
    } const cases[] = {
        {"<Poly2d><P2>1 2</P2><P2>3 4 #ff0000</P2></Poly2d>", "XPD error: illegal P2 [parent Poly2d]\n"},
        {"<Poly2d><P2>1 2 #ff0000</P2><P2>3 4</P2></Poly2d>", "XPD error: illegal P2 [parent Poly2d]\n"},
        {"<Poly2d><P2>1 x</P2></Poly2d>", "XPD error: P2 data corrupted: '1 x'\n"},
        {"<Poly2d><P2>1 2 #zz</P2></Poly2d>", "XPD error: P2 data corrupted: '1 2 #zz'\n"},
        {"<Pts3d><P3>1 2 3 4 5</P3></Pts3d>", "XPD error: P3 data corrupted: '1 2 3 4 5'\n"},
        {"<Pts3d><P3>1 2 3</P3><P3>1 2 3 #ff0000</P3></Pts3d>", "XPD error: P3 data corrupted: '1 2 3 #ff0000'\n"},
        {"<Pts3d><P3>1 2 3 #a #b #c</P3></Pts3d>", "XPD error: P3 data corrupted: '1 2 3 #a #b #c'\n"},
        {"<Pts3d><P3>1 2 #ff0000 3</P3></Pts3d>", "XPD error: P3 data corrupted: '1 2 #ff0000 3'\n"},
        {"<Pts3d><P3>1 2 3x</P3></Pts3d>", "XPD error: P3 data corrupted: '1 2 3x'\n"},
        {"<Pts3d><P3>1 2 3 #ff0000ff000</P3></Pts3d>", "XPD error: P3 data corrupted: '1 2 3 #ff0000ff000'\n"},
        {"<Pts3d><P2>1 2</P2></Pts3d>", "XPD error: illegal P2 [parent Pts3d]\n"},
        {"<P3>1 2 3</P3>", "XPD error: illegal P3 [parent Canvas]\n"},
    };
    for (auto const& c : cases) {
        reports().clear();
        EXPECT_EQ(roundTrip(kHead + "<Canvas>" + c.body + "</Canvas>"), "") << c.body;
        EXPECT_EQ(reports(), c.report) << c.body;
    }
}

TEST_F(Points, PointOptionElements)
{
    Mut::Ref<PlotElement> p = doc->make(tok_Point2d);
    EXPECT_EQ(cmd(p), "  [NIL,NIL]");
    Mut::Ref<PlotElement> empty = doc->make(tok_Points3d);
    EXPECT_EQ(cmd(empty), "  Points3d=NIL");
    EXPECT_EQ(domCode([&] { p->removeChild(p->firstChild()); }), 3);
    // The two slots from the start plus these four make six children; the seventh is refused with
    // code 3.
    for (int i = 0; i < 4; ++i)
        p->appendChild(doc->make(tok_IExpr));
    EXPECT_EQ(domCode([&] { p->appendChild(doc->make(tok_IExpr)); }), 3);
    EXPECT_EQ(domCode([&] { p->replaceChild(doc->make(tok_Header), p->firstChild()); }), 3);
    EXPECT_EQ(domCode([&] { empty->appendChild(doc->make(tok_Point2d)); }), 3);
    EXPECT_TRUE(reports().empty());

    Mut::Ref<PlotElement> pts = doc->make(tok_Points2d);
    for (char const* coords : {"1,2", "3,x"}) {
        PlotElement* pt = doc->make(tok_Point2d);
        pts->appendChild(pt);
        std::string const c(coords);
        pt->firstChild()->appendChild(doc->createTextNode(c.substr(0, 1).c_str()));
        pt->lastChild()->appendChild(doc->createTextNode(c.substr(2).c_str()));
    }
    EXPECT_EQ(cmd(pts), "  Points2d=[\n    [1,2],\n    [3,x]]");
    Mut::Ref<MDom::Node> clone = pts->cloneNode(true);
    EXPECT_EQ(clone->items(), 2u);
    EXPECT_EQ(clone->firstChild()->items(), 2u);
    EXPECT_EQ(cmd(static_cast<PlotElement*>(clone.get())), cmd(pts));
    EXPECT_EQ(xml(clone), xml(pts));
    // A shallow copy of [1,2] loses the texts but still gets its two slots.
    Mut::Ref<MDom::Node> shallow = pts->firstChild()->cloneNode(false);
    EXPECT_EQ(cmd(static_cast<PlotElement*>(shallow.get())), "  [NIL,NIL]");
}
