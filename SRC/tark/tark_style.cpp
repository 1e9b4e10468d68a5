/*
 * Keeps font descriptions that several styles can share and answers attribute questions by numeric
 * id. Copying a TextStyle shares its FontSpec; a later change goes through the FontSpec setters,
 * which alter the object in place when it has fewer than two holders and otherwise return a
 * changed copy. Callers must therefore store the pointer a setter returns, as TextStyle does
 * through Font::spec(). The base Style refuses each id, so TextStyle handles its own and hands the
 * rest down.
 */
#include "tark/tark_style.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Tark {

// The constexpr constructor means both constants are ready before any dynamic initialiser runs, so
// static objects elsewhere may use them.
Color const Color::white(255, 255, 255);
Color const Color::black(0, 0, 0);

bool operator<(Color a, Color b)
{
    // Red decides first, then green, then blue: (10, 200, 0) sorts before (11, 0, 0).
    if (a.red != b.red)
        return a.red < b.red;
    if (a.green != b.green)
        return a.green < b.green;
    return a.blue < b.blue;
}

// ---------------------------------------------------------------- FontSpec

static char* copy_name(char const* n)
{
    // Null becomes an empty name, so mName is never null and the loops and comparisons below need
    // no test. The memory comes from malloc, hence free() in the destructor.
    char* c = strdup(n ? n : "");
    if (!c)
        throw std::bad_alloc();
    return c;
}

FontSpec::FontSpec() : mName(copy_name("Helvetica")), mSize(240), mHash(0)
{
    rehash();
}

FontSpec::FontSpec(char const* name, long size, bool bold, bool italic)
    : mName(copy_name(name)),
      mSize(sat32(size)),
      mHash((bold ? BoldBit : 0) | (italic ? ItalicBit : 0))
{
    // The initialisers set only the two flag bits; rehash() reads them and fills in the other 30.
    rehash();
}

// The base is built afresh, so the copy doesn't inherit the reference count of its source.
FontSpec::FontSpec(FontSpec const& o)
    : Mut::RefCounted<Mut::IResource>(),
      mName(copy_name(o.mName)),
      mSize(o.mSize),
      mHash(o.mHash)
{}

FontSpec::~FontSpec()
{
    free(mName);
}

void FontSpec::rehash()
{
    uint32_t h = 0;
    // The signed char cast gives the same hash whether plain char is signed or not. XOR ignores
    // order, so "ab" and "ba" collide and equal() must still compare names.
    for (char const* p = mName; *p; ++p)
        h ^= uint32_t(int32_t(static_cast<signed char>(*p)));
    // Frees the two low bits for the flags. For "ab", 0x61 ^ 0x62 is 0x03, shifted 0x0c, and bold
    // makes it 0x0d.
    h <<= 2;
    if (bold())
        h ^= 1;
    if (italic())
        h ^= 2;
    // The top two bits are the flags themselves and must survive. Size isn't hashed, so fonts that
    // differ only in size share a hash.
    mHash = (mHash & (BoldBit | ItalicBit)) | (h & HashMask);
}

void FontSpec::set_name(char const* n)
{
    // Copy before freeing: n may point into the current name, and a failed allocation then leaves
    // the old one intact. Callers must rehash() afterwards.
    char* c = copy_name(n);
    free(mName);
    mName = c;
}

FontSpec* FontSpec::name(char const* n)
{
    if (!n)
        n = "";
    if (strcmp(n, mName) == 0)
        return this;
    // With at most one holder nobody else can see the change, so the object itself is altered.
    if (refCount() < 2) {
        set_name(n);
        rehash();
        return this;
    }
    FontSpec* c = new FontSpec(*this);
    c->set_name(n);
    c->rehash();
    return c;
}

FontSpec* FontSpec::size(long s)
{
    // Converted before comparing, so the test uses the value that would be stored.
    int32_t const v = sat32(s);
    if (v == mSize)
        return this;
    FontSpec* f = refCount() < 2 ? this : new FontSpec(*this);
    f->mSize = v;
    f->rehash();
    return f;
}

FontSpec* FontSpec::bold(bool b)
{
    if (b == bold())
        return this;
    FontSpec* f = refCount() < 2 ? this : new FontSpec(*this);
    // The early return ensures that the flag differs, so flipping the bit sets the wanted value.
    f->mHash ^= BoldBit;
    f->rehash();
    return f;
}

FontSpec* FontSpec::italic(bool i)
{
    if (i == italic())
        return this;
    FontSpec* f = refCount() < 2 ? this : new FontSpec(*this);
    f->mHash ^= ItalicBit;
    f->rehash();
    return f;
}

bool FontSpec::equal(FontSpec const* o) const
{
    // Comparing mHash also covers bold and italic, whose bits it holds; the string comparison runs
    // only when the cheap tests pass.
    return o && mHash == o->mHash && mSize == o->mSize && strcmp(mName, o->mName) == 0;
}

bool FontSpec::less(FontSpec const* o) const
{
    // Sorts by size, then regular before bold, upright before italic, then name in byte order. The
    // argument must not be null.
    if (mSize != o->mSize)
        return mSize < o->mSize;
    if (bold() != o->bold())
        return !bold();
    if (italic() != o->italic())
        return !italic();
    return strcmp(mName, o->mName) < 0;
}

// ---------------------------------------------------------------- Font

Font::Font(char const* name, long size, bool bold, bool italic)
    : mSpec(new FontSpec(name, size, bold, italic))
{}

Font::~Font() {}

FontSpec* Font::ensure_spec()
{
    if (!mSpec)
        mSpec = new FontSpec();
    return mSpec.get();
}

// ---------------------------------------------------------------- Style

Style::~Style() {}
long Style::id(char const*) const
{
    return -1;
}
char const* Style::attribute_name(long) const
{
    return "";
}
bool Style::font(long, Font&) const
{
    return false;
}
bool Style::color(long, Color&) const
{
    return false;
}
bool Style::size(long, long&) const
{
    return false;
}
bool Style::coord(long, long&) const
{
    return false;
}
bool Style::rect(long, Rect&) const
{
    return false;
}
bool Style::boolean(long, bool&) const
{
    return false;
}
bool Style::number(long, long&) const
{
    return false;
}
bool Style::string(long, char const*&) const
{
    return false;
}
bool Style::set_font(long, Font const&)
{
    return false;
}
bool Style::set_color(long, Color)
{
    return false;
}
bool Style::set_size(long, long)
{
    return false;
}
bool Style::set_coord(long, long)
{
    return false;
}
bool Style::set_rect(long, Rect const&)
{
    return false;
}
bool Style::set_number(long, long)
{
    return false;
}
bool Style::set_boolean(long, bool)
{
    return false;
}
bool Style::set_string(long, char const*)
{
    return false;
}

template <class T, class D>
static bool with_default(bool found, T& out, D const& def)
{
    if (!found)
        out = def;
    return found;
}

bool Style::font(long id, Font& f, Font const& def) const
{
    if (font(id, f))
        return true;
    // Shares the default's description rather than copying it; an empty default leaves f empty.
    f.spec(def.spec());
    return false;
}
bool Style::color(long id, Color& c, Color def) const
{
    return with_default(color(id, c), c, def);
}
bool Style::size(long id, long& s, long def) const
{
    return with_default(size(id, s), s, def);
}
bool Style::coord(long id, long& c, long def) const
{
    return with_default(coord(id, c), c, def);
}
bool Style::rect(long id, Rect& r, Rect const& def) const
{
    return with_default(rect(id, r), r, def);
}
bool Style::boolean(long id, bool& b, bool def) const
{
    return with_default(boolean(id, b), b, def);
}
bool Style::number(long id, long& n, long def) const
{
    return with_default(number(id, n), n, def);
}
bool Style::string(long id, char const*& s, char const* def) const
{
    return with_default(string(id, s), s, def);
}

// ---------------------------------------------------------------- TextStyle

static char const* const kTextAttributes[] = {"font",      "font-family", "font-italic",
                                              "font-bold", "font-size",   "text-color"};

TextStyle::TextStyle() : mFont(new FontSpec("Serif", 240, false, false)), mColor(Color::black) {}

// Both styles now hold one description, so the first font change in either makes a copy.
TextStyle::TextStyle(TextStyle const& o) : Style(o), mFont(o.mFont.spec()), mColor(o.mColor) {}

TextStyle& TextStyle::operator=(TextStyle const& o)
{
    copy(o);
    return *this;
}

TextStyle::~TextStyle() {}

void TextStyle::copy(TextStyle const& o)
{
    if (&o == this)
        return;
    mFont.spec(o.mFont.spec());
    mColor = o.mColor;
}

long TextStyle::id(char const* name) const
{
    // Table order is the Attribute value less one: "font-size" sits at index 4 and gives 5,
    // font_size_. A new attribute needs the enum, the table and the limit of 6 here and in
    // attribute_name().
    if (name)
        for (long i = 0; i < 6; ++i)
            if (strcmp(name, kTextAttributes[i]) == 0)
                return i + 1;
    return Style::id(name);
}

char const* TextStyle::attribute_name(long id) const
{
    return id >= 1 && id <= 6 ? kTextAttributes[id - 1] : Style::attribute_name(id);
}

bool TextStyle::font(long id, Font& f) const
{
    FontSpec const* mine = mFont.spec();
    switch (id) {
    case font_:
        f.spec(mFont.spec());
        return true;
    // The partial ids change one trait of f and keep its others, starting from the default
    // description if f is empty.
    case font_family_:
        f.spec(f.ensure_spec()->name(mine->name()));
        return true;
    case font_italic_:
        f.spec(f.ensure_spec()->italic(mine->italic()));
        return true;
    case font_bold_:
        f.spec(f.ensure_spec()->bold(mine->bold()));
        return true;
    case font_size_:
        f.spec(f.ensure_spec()->size(mine->size()));
        return true;
    default:
        return Style::font(id, f);
    }
}

bool TextStyle::color(long id, Color& c) const
{
    if (id != text_color_)
        return Style::color(id, c);
    c = mColor;
    return true;
}

bool TextStyle::size(long id, long& s) const
{
    if (id != font_size_)
        return Style::size(id, s);
    s = mFont.spec()->size();
    return true;
}

bool TextStyle::boolean(long id, bool& b) const
{
    if (id == font_italic_)
        b = mFont.spec()->italic();
    else if (id == font_bold_)
        b = mFont.spec()->bold();
    else
        return Style::boolean(id, b);
    return true;
}

bool TextStyle::string(long id, char const*& s) const
{
    if (id != font_family_)
        return Style::string(id, s);
    // The pointer belongs to the FontSpec; copy the text if it must outlast a change of family.
    s = mFont.spec()->name();
    return true;
}

bool TextStyle::set_font(long id, Font const& f)
{
    FontSpec* theirs = f.spec();
    // Relies on the five font ids being consecutive.
    if (id < font_ || id > font_size_)
        return Style::set_font(id, f);
    if (id == font_) {
        if (theirs)
            mFont.spec(theirs);
        return true;
    }
    // An empty font offers nothing to take over, but the id is known, so the answer is still true.
    if (!theirs)
        return true;
    FontSpec* mine = mFont.spec();
    switch (id) {
    case font_family_:
        mFont.spec(mine->name(theirs->name()));
        break;
    case font_italic_:
        mFont.spec(mine->italic(theirs->italic()));
        break;
    case font_bold_:
        mFont.spec(mine->bold(theirs->bold()));
        break;
    default:
        mFont.spec(mine->size(theirs->size()));
        break;
    }
    return true;
}

bool TextStyle::set_color(long id, Color c)
{
    if (id != text_color_)
        return Style::set_color(id, c);
    mColor = c;
    return true;
}

bool TextStyle::set_size(long id, long s)
{
    if (id != font_size_)
        return Style::set_size(id, s);
    mFont.spec(mFont.spec()->size(s));
    return true;
}

bool TextStyle::set_boolean(long id, bool b)
{
    if (id == font_italic_)
        mFont.spec(mFont.spec()->italic(b));
    else if (id == font_bold_)
        mFont.spec(mFont.spec()->bold(b));
    else
        return Style::set_boolean(id, b);
    return true;
}

bool TextStyle::set_string(long id, char const* s)
{
    if (id != font_family_)
        return Style::set_string(id, s);
    mFont.spec(mFont.spec()->name(s));
    return true;
}

}  // namespace Tark
