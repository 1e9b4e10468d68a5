// Seeded random 16-bit texts through the UTF-8 conversions: any sequence of
// units, lone surrogates included, comes back unchanged; the lengths agree
// with the conversions, and a buffer one unit short is refused.
#include "mut/mut_unicode.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using U16 = std::vector<unsigned short>;

// Favours the ranges where encoding changes: one byte, two bytes, both surrogate halves and the
// top of the 16-bit range. No case yields 0, because the text is later passed zero-terminated and
// a zero would cut it short.
unsigned short randomUnit(std::mt19937& rnd)
{
    switch (rnd() % 6) {
    case 0: return static_cast<unsigned short>(1 + rnd() % 0x7F);
    case 1: return static_cast<unsigned short>(0x80 + rnd() % 0x780);
    case 2: return static_cast<unsigned short>(0xD800 + rnd() % 0x400); // high surrogate
    case 3: return static_cast<unsigned short>(0xDC00 + rnd() % 0x400); // low surrogate
    case 4: return static_cast<unsigned short>(0xFFF0 + rnd() % 0x10);
    default: return static_cast<unsigned short>(1 + rnd() % 0xFFFF);
    }
}

// Prints the units in hex, as lone surrogates have no printable form.
std::string show(U16 const& s)
{
    std::ostringstream out;
    out << std::hex;
    for (unsigned short u : s)
        out << u << ' ';
    return out.str();
}

// The model of the XML writer: the five special bytes as entities.
std::string escaped(std::string const& utf8)
{
    // Working byte by byte is enough: the five characters are ASCII, and the bytes of longer UTF-8
    // sequences are all 0x80 or above.
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

TEST(UnicodeRandom, Utf16ThroughUtf8ComesBackUnchanged)
{
    // Each round seeds its own generator, so the seed shown in the trace is enough to repeat a
    // failing text.
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rnd(seed);
        // Between 0 and 11 units, so the empty text is covered too.
        U16 text(rnd() % 12);
        for (auto& u : text)
            u = randomUnit(rnd);
        // The position may be the very end, or between the halves of a pair, which turns both into
        // lone surrogates.
        if (rnd() % 4 == 0)
            text.insert(text.begin() + static_cast<long>(rnd() % (text.size() + 1)),
                        static_cast<unsigned short>('<' + (rnd() % 3) * ('&' - '<')));
        long const n = static_cast<long>(text.size());
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + show(text));

        long const bytes = Mut::utf16ToUtf8Length(text.data(), n);
        // The extra byte is a guard. It is left out of the size passed on the next line and must
        // still hold 0x7F afterwards.
        std::string utf8(static_cast<std::size_t>(bytes) + 1, '\x7F');
        ASSERT_EQ(Mut::utf16ToUtf8(text.data(), n, &utf8[0], static_cast<unsigned>(bytes)), bytes);
        EXPECT_EQ(utf8.back(), '\x7F'); // no terminator for a counted input
        utf8.pop_back();
        // With no bytes there is no smaller size to try; 0 - 1 would turn into a huge unsigned
        // value.
        if (bytes > 0) {
            EXPECT_THROW(Mut::utf16ToUtf8(text.data(), n, &utf8[0], static_cast<unsigned>(bytes - 1)),
                         Mut::BadBufferLength);
        }

        // Must equal n even with lone surrogates: a high unit directly followed by a low one was
        // already joined into four bytes, and others come back from their own three bytes.
        long const units = Mut::utf8ToUtf16Length(utf8.data(), bytes);
        EXPECT_EQ(units, n);
        // The spare unit gives data() real storage when the text is empty, so the call is not
        // taken for a length query with a null destination.
        U16 back(static_cast<std::size_t>(units) + 1, 0xEEEE);
        ASSERT_EQ(Mut::utf8ToUtf16(utf8.data(), bytes, back.data(), static_cast<unsigned>(units)),
                  units);
        back.pop_back();
        EXPECT_EQ(back, text);

        // The zero-terminated forms need one more unit, for the terminator.
        U16 terminated = text;
        terminated.push_back(0);
        std::string z(static_cast<std::size_t>(bytes) + 1, '\x7F');
        EXPECT_EQ(Mut::utf16ToUtf8(terminated.data(), -1, &z[0], static_cast<unsigned>(bytes + 1)),
                  bytes);
        // The last byte was filled with 0x7F, so equality here proves that the terminator was
        // written.
        EXPECT_EQ(z, utf8 + '\0');
        EXPECT_THROW(Mut::utf16ToUtf8(terminated.data(), -1, &z[0], static_cast<unsigned>(bytes)),
                     Mut::BadBufferLength);

        std::ostringstream xml;
        Mut::putCData(xml, terminated.data());
        // Uses the UTF-8 checked above as the reference, so a mismatch points at the escaping or
        // at the writer's own conversion.
        EXPECT_EQ(xml.str(), escaped(utf8));
        // Non-fatal checks do not stop the loop; leaving here limits the output to the first
        // failing seed.
        if (HasFailure())
            return;
    }
}

// The 16-bit string functions against std::u16string on short texts over a
// small alphabet (so that prefixes and repeats are common).
TEST(UnicodeRandom, SixteenBitStringFunctionsAgreeWithAModel)
{
    // Only the sign of u16string::compare is specified, so both sides are reduced to it.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rnd(seed);
        // Up to five units out of 'a', 'b', 0xFFFE and 0xFFFF. The high values expose a signed
        // comparison, and the absence of zeros keeps the length of the string and of its
        // terminated form the same.
        auto make = [&] {
            std::u16string t(rnd() % 6, u'a');
            for (auto& c : t)
                c = rnd() % 3 == 0 ? char16_t(0xFFFF - rnd() % 2) : char16_t(u'a' + rnd() % 2);
            return t;
        };
        std::u16string const a = make(), b = make();
        // Borrows the string's own storage, terminator included; it stays valid because a and b
        // are const.
        auto const* pa = reinterpret_cast<unsigned short const*>(a.c_str());
        auto const* pb = reinterpret_cast<unsigned short const*>(b.c_str());
        SCOPED_TRACE("seed " + std::to_string(seed));

        EXPECT_EQ(Mut::ustrlen(pa), a.size());
        int const cmp = Mut::ustrcmp(pa, pb);
        EXPECT_EQ(sign(cmp), sign(a.compare(b)));
        // Finds the first difference to pin down the exact value. For 0xFFFF against 'a' that is
        // 65535 - 97 = 65438; if one text runs out first, it is -1 or 1.
        std::size_t common = 0;
        while (common < a.size() && common < b.size() && a[common] == b[common])
            ++common;
        if (common < a.size() && common < b.size()) {
            EXPECT_EQ(cmp, int(a[common]) - int(b[common]));
        } else if (a.size() != b.size()) {
            EXPECT_EQ(cmp, a.size() < b.size() ? -1 : 1);
        }
        // Ranges from 0 to 6, one more than the longest text, where substr simply stops at the
        // end.
        std::size_t const n = rnd() % 7;
        EXPECT_EQ(sign(Mut::ustrncmp(pa, pb, n)), sign(a.substr(0, n).compare(b.substr(0, n))));

        unsigned short const c = static_cast<unsigned short>(rnd() % 2 ? u'a' : 0xFFFF);
        auto const* first = Mut::ustrchr(pa, c);
        auto const* last = Mut::ustrrchr(pa, c);
        std::size_t const f = a.find(char16_t(c)), l = a.rfind(char16_t(c));
        EXPECT_EQ(first, f == std::u16string::npos ? nullptr : pa + f);
        EXPECT_EQ(last, l == std::u16string::npos ? nullptr : pa + l);

        // ustrstr finds b only as a tail of a.
        auto const* tail = Mut::ustrstr(pa, pb);
        // For "abab" and "ab" the result is index 2, not 0. Empty texts are excluded because
        // ustrstr returns null for them, although an empty string is formally a tail.
        bool const isTail = !a.empty() && !b.empty() && a.size() >= b.size()
                            && a.compare(a.size() - b.size(), b.size(), b) == 0;
        EXPECT_EQ(tail, isTail ? pa + (a.size() - b.size()) : nullptr);

        // Sized exactly for both texts and one terminator. The copy has to come first, as the
        // concatenation looks for the terminator it leaves.
        std::vector<unsigned short> joined(a.size() + b.size() + 1, 0xEEEE);
        Mut::ustrcpy(joined.data(), pa);
        Mut::ustrcat(joined.data(), pb);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(joined.data())), a + b);
        if (HasFailure())
            return;
    }
}

} // namespace
