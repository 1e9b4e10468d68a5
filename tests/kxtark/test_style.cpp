/*
 * Checks the value types behind text appearance: font specs, colours and text styles. A Font holds
 * a counted FontSpec, whose setters return either the same object or a changed copy, and the
 * caller hands the result back to the font. TextStyle reaches its font and colour through numbered
 * attributes, and copies of a style share the font spec until one of them changes it.
 */
#include "tark/tark_style.h"

#include <gtest/gtest.h>

using namespace Tark;

TEST(TarkFontSpec, DefaultsAndHash)
{
    FontSpec d;
    EXPECT_STREQ(d.name(), "Helvetica");
    EXPECT_EQ(d.size(), 240);
    EXPECT_FALSE(d.bold());
    EXPECT_FALSE(d.italic());
    // XOR of the characters, shifted by 2, then the flag bits 1 and 2.
    uint32_t x = 0;
    for (char const* p = "Helvetica"; *p; ++p)
        x ^= uint32_t(int32_t(static_cast<signed char>(*p)));
    // For "Helvetica" the XOR is 77, so the hash is 308. The shift leaves the two low bits free
    // for the flags, which makes the bold italic hash below 311.
    EXPECT_EQ(d.hash(), (x << 2) & 0x3fffffffu);
    FontSpec bi("Helvetica", 240, true, true);
    EXPECT_EQ(bi.hash(), ((x << 2) ^ 3u) & 0x3fffffffu);
    // A high-bit character is taken as a negative byte.
    FontSpec hi("\xe9", 240, false, false);
    // Byte 0xE9 widens to 0xFFFFFFE9 before the shift; the mask then leaves 0x3FFFFFA4.
    EXPECT_EQ(hi.hash(), (0xffffffe9u << 2) & 0x3fffffffu);
}

TEST(TarkFontSpec, CopyOnWriteSetters)
{
    Font a(new FontSpec("Serif", 240, false, false));
    FontSpec* s = a.spec();
    // The setter's result must be given back to the font, since it may be a different object. Here
    // it is the same one, and setting it again must not release it.
    a.spec(s->size(300)); // sole holder: changed in place
    EXPECT_EQ(a.spec(), s);
    EXPECT_EQ(s->size(), 300);

    Font b(a);
    b.spec(b.spec()->size(400)); // shared: b gets a copy
    EXPECT_NE(b.spec(), a.spec());
    EXPECT_EQ(a.spec()->size(), 300);
    EXPECT_EQ(b.spec()->size(), 400);
    // b has let go of the shared spec, so a is its sole holder again.
    EXPECT_EQ(a.spec()->refCount(), 1);

    Font c(a);
    EXPECT_EQ(c.spec()->name("Serif"), a.spec()); // same value, even shared
    // The copy belongs to no font until c takes it two lines below.
    FontSpec* bold = c.spec()->bold(true);
    EXPECT_NE(bold, a.spec());
    c.spec(bold);
    EXPECT_TRUE(c.spec()->bold());
    EXPECT_FALSE(a.spec()->bold());
}

TEST(TarkFontSpec, EqualAndLess)
{
    FontSpec a("Serif", 240, false, false), b("Serif", 240, false, false), bold("Serif", 240, true, false);
    EXPECT_TRUE(a.equal(&b));
    EXPECT_FALSE(a.equal(&bold));
    EXPECT_TRUE(a.less(&bold));
    EXPECT_FALSE(bold.less(&a));
    FontSpec small("Zed", 100, true, true);
    // Size is compared first: 100 sorts before 240 although "Zed" follows "Serif" and both flags
    // are set.
    EXPECT_TRUE(small.less(&a));
    FontSpec it("Serif", 240, false, true);
    EXPECT_TRUE(a.less(&it));
    FontSpec sans("Sans", 240, false, false);
    EXPECT_TRUE(sans.less(&a));
}

TEST(TarkColor, Order)
{
    // Components are compared from first to last, and a later one counts only when the earlier
    // ones are equal.
    EXPECT_TRUE(Color(1, 255, 255) < Color(2, 0, 0));
    EXPECT_TRUE(Color(1, 1, 200) < Color(1, 2, 0));
    EXPECT_FALSE(Color::white < Color::white);
    EXPECT_NE(Color::white, Color::black);
}

TEST(TarkTextStyle, Vocabulary)
{
    TextStyle s;
    char const* names[] = {"font", "font-family", "font-italic", "font-bold", "font-size", "text-color"};
    // Attribute numbers start at 1, the array at 0. An unknown name gives -1 and an unknown number
    // an empty string.
    for (long i = 0; i < 6; ++i) {
        EXPECT_EQ(s.id(names[i]), i + 1);
        EXPECT_STREQ(s.attribute_name(i + 1), names[i]);
    }
    EXPECT_EQ(s.id("font-weight"), -1);
    EXPECT_STREQ(s.attribute_name(7), "");
    char const* fam = nullptr;
    EXPECT_TRUE(s.string(2, fam));
    EXPECT_STREQ(fam, "Serif");
    long size = 0;
    EXPECT_TRUE(s.size(5, size));
    EXPECT_EQ(size, 240);
    Color c = Color::white;
    EXPECT_TRUE(s.color(6, c));
    EXPECT_EQ(c, Color::black);
}

TEST(TarkTextStyle, UnknownAttributesLeaveOutputs)
{
    TextStyle s;
    long n = 77;
    // Attribute 1 is the font and has no number value, so n must keep 77.
    EXPECT_FALSE(s.number(1, n));
    EXPECT_EQ(n, 77);
    EXPECT_FALSE(s.set_boolean(7, true));
    bool b = true;
    EXPECT_TRUE(s.boolean(4, b));
    EXPECT_FALSE(b);
    Rect r(1, 2, 3, 4);
    EXPECT_FALSE(s.rect(1, r));
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
    // Defaults fill in for unknown attributes only.
    EXPECT_FALSE(s.number(1, n, 5));
    // The default is stored although the call returns false, so the result still tells whether the
    // attribute was known.
    EXPECT_EQ(n, 5);
    long sz = 0;
    EXPECT_TRUE(s.size(5, sz, 99));
    EXPECT_EQ(sz, 240);
    Font def(new FontSpec("Mono", 100, false, false));
    Font f;
    EXPECT_FALSE(s.font(9, f, def));
    EXPECT_EQ(f.spec(), def.spec());
}

TEST(TarkTextStyle, FontAttributesApplyOneField)
{
    TextStyle s; // Serif 240
    Font f(new FontSpec("Helvetica", 200, true, false));
    // Only the size is taken over, 200 becoming 240; family and weight stay as the caller had
    // them.
    EXPECT_TRUE(s.font(5, f));
    EXPECT_STREQ(f.spec()->name(), "Helvetica");
    EXPECT_EQ(f.spec()->size(), 240);
    EXPECT_TRUE(f.spec()->bold());
    // Attribute 1 replaces the whole font and shares the style's spec instead of copying it.
    EXPECT_TRUE(s.font(1, f));
    EXPECT_EQ(f.spec(), s.font().spec());

    TextStyle t;
    Font g(new FontSpec("Mono", 300, true, true));
    // Setting works the same way: attribute 4 takes only the weight from g, not its italic flag,
    // size or family.
    EXPECT_TRUE(t.set_font(4, g));
    EXPECT_TRUE(t.font().spec()->bold());
    EXPECT_FALSE(t.font().spec()->italic());
    EXPECT_EQ(t.font().spec()->size(), 240);
    EXPECT_TRUE(t.set_string(2, "Sans"));
    EXPECT_STREQ(t.font().spec()->name(), "Sans");
    EXPECT_TRUE(t.set_size(5, 360));
    EXPECT_TRUE(t.set_color(6, Color(1, 2, 3)));
    EXPECT_FALSE(t.set_size(4, 1));
}

TEST(TarkTextStyle, CopiesShareUntilChanged)
{
    TextStyle a;
    a.set_color(6, Color(9, 9, 9));
    TextStyle b(a);
    EXPECT_EQ(b.font().spec(), a.font().spec());
    EXPECT_EQ(b.text_color(), Color(9, 9, 9));
    b.set_size(5, 480);
    EXPECT_EQ(a.font().spec()->size(), 240);
    EXPECT_EQ(b.font().spec()->size(), 480);
    // b is now the sole holder of its spec, so self-assignment must not release it before taking
    // it again.
    b = b;
    EXPECT_EQ(b.font().spec()->size(), 480);
    TextStyle c;
    c = a;
    EXPECT_EQ(c.font().spec(), a.font().spec());
}
