/*
 * Turns names into ids and ids into tokens, both from the one array kNames, whose index is the id.
 * At compile time makeSlots hashes the names into a table of slots holding ids, and the build
 * stops if two names share a slot. getTokenId hashes its argument the same way, takes the single
 * candidate of that slot and compares it in full. getToken goes the other way, through an array of
 * tokens filled on its first call.
 */
#include "zel_token.h"

#include <array>
#include <cstring>

namespace Zel {
namespace {

// Names in id order; entry 0 is the empty name of id 0.
constexpr char const* kNames[kTokenCount + 1] = {
    "",
    "a",
    "accel",
    "alignment",
    "arg",
    "Auto",
    "Baseline",
    "bgColor",
    "bigicon",
    "bigiconon",
    "body",
    "bold",
    "bookmark",
    "border",
    "bottomMargin",
    "br",
    "button",
    "calc",
    "Center",
    "Circle",
    "cmd",
    "cmdbar",
    "color",
    "cols",
    "colspan",
    "combo",
    "comment",
    "content",
    "cStep",
    "Decimal",
    "default",
    "direction",
    "Disc",
    "displayStyle",
    "family",
    "firstMargin",
    "fixedPitch",
    "FloatLeft",
    "FloatRight",
    "frame",
    "frameStyle",
    "height",
    "help",
    "icon",
    "iconon",
    "icontext",
    "id",
    "img",
    "indent",
    "InFlow",
    "italic",
    "Justify",
    "keyword",
    "label",
    "lang",
    "Left",
    "leftMargin",
    "li",
    "list",
    "listStyle",
    "LowerAlpha",
    "LTR",
    "main",
    "margin",
    "math",
    "mathStyle",
    "menu",
    "menubar",
    "menubutton",
    "menuitem",
    "mimetype",
    "modes",
    "kxIn",
    "kxLang",
    "kxOp",
    "kxOut",
    "kxType",
    "name",
    "newline",
    "options",
    "overline",
    "p",
    "padding",
    "pageSize",
    "pageStyle",
    "palette",
    "paraStyle",
    "plot",
    "popup",
    "position",
    "recentfiles",
    "ref",
    "Right",
    "rightMargin",
    "rows",
    "RTL",
    "s",
    "script",
    "scriptMinSize",
    "scriptSizeMultiplier",
    "section",
    "sep",
    "settings",
    "sheet",
    "size",
    "slantedIdents",
    "slider",
    "spacing",
    "Square",
    "startUp",
    "statustip",
    "strikeout",
    "style",
    "styles",
    "Sub",
    "Super",
    "table",
    "tableStyle",
    "td",
    "text",
    "textStyle",
    "title",
    "toolbar",
    "tooltip",
    "top",
    "topMargin",
    "tr",
    "type",
    "ui",
    "underline",
    "UpperAlpha",
    "valign",
    "version",
    "width",
    "windowlist",
    "wrap",
};

// Perfect hash over the names: length plus the weights of the first, second,
// third and last characters (gperf -k'1,2,3,$'). Bytes outside 'A' to 'z'
// and letters no name uses weigh kMaxHash + 1, so any name holding one misses.
constexpr int kMaxHash = 192;
// Exactly the length of scriptSizeMultiplier; a longer name would clear perfect until this is
// raised.
constexpr int kMaxLength = 20;
constexpr unsigned char kAlphaWeights['z' - 'A' + 1] = {
    91, 76,  43,  67,  193, 12,  193, 193, 41,  15,  193, 28,  193, 193, 11, 193, 193, 11, 19, 88,
    77, 193, 193, 193, 193, 193, 193, 193, 193, 193, 193, 193, 12,  55,  9,  40,  31,  62, 63, 22,
    17, 193, 22,  20,  43,  48,  8,   8,   8,   11,  10,  8,   34,  16,  60, 17,  63,  21,
};

// Spreads the 58 weights over all 256 byte values, so that hash can index with any byte and needs
// no range check.
constexpr std::array<unsigned char, 256> makeWeights()
{
    std::array<unsigned char, 256> w{};
    for (int c = 0; c < 256; ++c)
        w[c] = (c >= 'A' && c <= 'z') ? kAlphaWeights[c - 'A'] : kMaxHash + 1;
    return w;
}
constexpr std::array<unsigned char, 256> kWeights = makeWeights();

constexpr unsigned int length(char const* s)
{
    unsigned int n = 0;
    while (s[n])
        ++n;
    return n;
}

// n must be at least 1, since s[n - 1] is read. The cases fall through, so short names use fewer
// characters and may count one twice: "p" gives 1 + 8 + 8 = 17 and "td" gives 2 + 40 + 8 + 40 =
// 90.
constexpr unsigned int hash(char const* s, unsigned int n)
{
    unsigned int h = n;
    switch (n) {
    default:
        h += kWeights[static_cast<unsigned char>(s[2])];
        [[fallthrough]];
    case 2:
        h += kWeights[static_cast<unsigned char>(s[1])];
        [[fallthrough]];
    case 1:
        h += kWeights[static_cast<unsigned char>(s[0])];
    }
    return h + kWeights[static_cast<unsigned char>(s[n - 1])];
}

// Slot to id; 0 marks an empty slot. Built at compile time, which also
// proves the hash collision-free.
struct Slots {
    std::array<unsigned char, kMaxHash + 1> id{};
    bool perfect = true;
};

constexpr Slots makeSlots()
{
    Slots s;
    for (int i = 1; i <= kTokenCount; ++i) {
        unsigned int const n = length(kNames[i]);
        unsigned int const h = hash(kNames[i], n);
        // A slot already taken means two names with one hash; the static_assert below then fails.
        // Ids are kept in an unsigned char, so the table cannot grow past 255 names.
        if (n == 0 || n > kMaxLength || h > kMaxHash || s.id[h] != 0)
            s.perfect = false;
        else
            s.id[h] = static_cast<unsigned char>(i);
    }
    return s;
}
constexpr Slots kSlots = makeSlots();
static_assert(kSlots.perfect, "the name hash must be perfect");

}  // namespace

int getTokenId(char const* name)
{
    if (!name || !name[0])
        return 0;
    // Counting stops at 21, one past the longest name, so an overlong argument is rejected without
    // being scanned to its end.
    unsigned int n = 1;
    while (name[n] && n <= kMaxLength)
        ++n;
    if (n > kMaxLength)
        return 0;
    unsigned int const h = hash(name, n);
    if (h > kMaxHash)
        return 0;
    int const id = kSlots.id[h];
    char const* const candidate = kNames[id];
    // A name outside the table can still hit a used slot: "o" hashes to 17 just as "p" does, and
    // only the comparison rejects it. An empty slot leads to the empty name, whose first character
    // differs from that of a non-empty argument.
    return (candidate[0] == name[0] && std::strcmp(candidate + 1, name + 1) == 0) ? id : 0;
}

Mut::Token getToken(int id)
{
    // A function-local static is built once, even when several threads make the first call
    // together. Entry 0 stays a default token.
    static std::array<Mut::Token, kTokenCount + 1> const tokens = [] {
        std::array<Mut::Token, kTokenCount + 1> t;
        for (int i = 1; i <= kTokenCount; ++i)
            t[i] = Mut::Token(kNames[i], false);
        return t;
    }();
    if (id < 1 || id > kTokenCount)
        return Mut::Token();
    return tokens[id];
}

}  // namespace Zel
