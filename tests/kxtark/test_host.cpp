#include "tark/qt/tark_qt_host.h"
#include "tark/tark_clipboard.h"
#include "tark/tark_host.h"
#include "tark/tark_walker.h"

#include "mcode/mt_stream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Tark;

TEST(TarkClipboard, TextSourceSerialisesWithTerminator)
{
    TextSource s("abc");
    EXPECT_STREQ(s.format(0), "text/plain");
    EXPECT_EQ(s.format(1), nullptr);
    MTheapStream out(512, 512);
    EXPECT_TRUE(s.serialize(0, out));
    ASSERT_EQ(out.length(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 4), std::string("abc\0", 4));
    EXPECT_FALSE(s.serialize(1, out));

    TextSource n(nullptr);
    MTheapStream out2(512, 512);
    EXPECT_TRUE(n.serialize(0, out2));
    ASSERT_EQ(out2.length(), 1u);
    EXPECT_EQ(out2.data()[0], 0);

    unsigned char small[2];
    MTbufferStream full(small, 0);
    full.set_buffer(small, 0);
    EXPECT_FALSE(s.serialize(0, full)); // short write is a failure
}

TEST(TarkClipboard, QtBindingIsAlwaysEmpty)
{
    EXPECT_EQ(Clipboard::object(), Qt_Clipboard::instance());
    EXPECT_FALSE(Clipboard::has_text());
    EXPECT_EQ(Clipboard::text(), nullptr);
    Clipboard::text("abc");
    EXPECT_FALSE(Clipboard::has_text());
    EXPECT_EQ(Clipboard::text(), nullptr);
}

namespace {

class Node : public PolyGlyph<Glyph> {
public:
    Node() : PolyGlyph<Glyph>(2) {}
};

} // namespace

TEST(TarkWalker, VisitsChildrenBeforeParents)
{
    Mut::Ref<Node> root(new Node);
    Glyph* a = new Glyph;
    Glyph* b = new Glyph;
    root->append(a);
    root->append(b);
    GlyphIterator it(root);
    EXPECT_EQ(it.glyph(), a);
    EXPECT_TRUE(it.next());
    EXPECT_EQ(it.glyph(), b);
    EXPECT_TRUE(it.next());
    EXPECT_EQ(it.glyph(), root.get());
    EXPECT_FALSE(it.next());
    EXPECT_TRUE(it.at_end());
    EXPECT_EQ(it.glyph(), nullptr);
    EXPECT_FALSE(it.next());

    // Deeper: ((c d) e) visits c d inner e root.
    Mut::Ref<Node> r2(new Node);
    Node* inner = new Node;
    Glyph *c = new Glyph, *d = new Glyph, *e = new Glyph;
    inner->append(c);
    inner->append(d);
    r2->append(inner);
    r2->append(e);
    std::vector<Glyph*> seen;
    for (it.root(r2); !it.at_end(); it.next())
        seen.push_back(it.glyph());
    EXPECT_EQ(seen, (std::vector<Glyph*>{c, d, inner, e, r2.get()}));

    GlyphIterator none(nullptr);
    EXPECT_TRUE(none.at_end());
}

TEST(TarkWalker, GlyphSelectionAsksOwner)
{
    class Owner : public GlyphScene {
    public:
        Mut::Ref<Node> root{new Node};
        Glyph* glyph() override { return root.get(); }
    } owner;
    Glyph* child = new Glyph;
    owner.root->append(new Glyph);
    owner.root->append(child);
    class Sel : public GlyphSelection {
    public:
        using GlyphSelection::GlyphSelection;
        bool do_command(Command*) override { return false; }
        bool command_state(Command*) override { return false; }
        bool key_down(Input::Key, int) override { return false; }
        bool key_up(Input::Key, int) override { return false; }
        bool enter_char(char) override { return false; }
        SelectionMemo* memo() override { return nullptr; }
        bool deselect(Glyph*) override { return false; }
        bool contains(Glyph*) override { return false; }
        bool select(Glyph*) override { return false; }
    } sel(&owner, 1);
    EXPECT_EQ(sel.glyph(), child);
    EXPECT_EQ(sel.scene(), &owner);
    EXPECT_EQ(sel.owner(), &owner);
    EXPECT_EQ(sel.glyph_index(), 1);
    EXPECT_FALSE(sel.attached());
    sel.attach();
    EXPECT_TRUE(sel.attached());

    TextGlyphContext ctx(GlyphContext(), Font("Serif", 200));
    EXPECT_EQ(ctx.font.spec()->size(), 200);
}

TEST(TarkHost, DecimalPointFollowsFlagAndStays)
{
    char const* was = setlocale(LC_NUMERIC, nullptr);
    std::string const saved = was ? was : "C";
    EXPECT_EQ(decimal_point(), '.');
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(decimal_point(), '.'); // flag off
    use_locale_decimal_point(true);
    EXPECT_EQ(decimal_point(), ',');
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), saved.c_str()); // restored
    setenv("LC_ALL", "C", 1);
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(decimal_point(), ','); // kept
    use_locale_decimal_point(false);
    EXPECT_EQ(decimal_point(), '.');
    use_locale_decimal_point(true);
    EXPECT_EQ(decimal_point(), ',');
    use_locale_decimal_point(false);
    unsetenv("LC_ALL");
}

TEST(TarkHost, StdStreamOverMTstream)
{
    unsigned char buf[8] = {'4', '2', ' ', 'x'};
    MTbufferStream in(buf, 4);
    MTstreamStdStream s(&in);
    int n = 0;
    s >> n;
    EXPECT_EQ(n, 42);
    EXPECT_EQ(s.get(), ' ');
    EXPECT_EQ(s.get(), 'x');
    EXPECT_EQ(s.get(), EOF);
    EXPECT_TRUE(s.eof());

    MTbufferStream empty(buf, 0);
    MTstreamStdStream e(&empty);
    EXPECT_EQ(e.get(), EOF); // exhausted at once

    MTheapStream out(512, 512);
    MTstreamStdStream w(&out);
    w << "pi=" << 3;
    w.flush();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), out.length()), "pi=3");

    unsigned char none[1];
    MTbufferStream full(none, 0);
    MTstreamStdStream f(&full);
    f.put('a');
    EXPECT_TRUE(f.fail());
}
