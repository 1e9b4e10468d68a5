/*
 * Keeps formula text as bytes cut into runs of one font class, and converts it from and to
 * character data and XML. Each run is one 32-bit word, the class above bit 27 and the end offset
 * below it, so a run starts where the one before it ends. append is the path by which bytes are
 * added; it merges equal neighbours and skips empty pieces, and the editing methods rely on that.
 * Parsing turns names into class and byte through a shared index built on first use, and writing
 * goes back through that index's output table.
 */
#include "glyph/math_string.h"

#include "mut/mut_unicode.h"
#include "tark/tark_host.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace Tark {

namespace {

using F = MathString::Font;

// One glyph code with the names drawn by it; the first name is the output.
struct CharGroup {
    F font;
    unsigned char code;
    char const* names;
};

constexpr F L = MathString::latin, N = MathString::normal, S = MathString::symbol,
            E = MathString::ext;

// Names in a group are separated by blanks, and each becomes an entity of its own with the same
// glyph. Order counts: an entity's number is its position in the finished list, so inserting a
// group shifts the numbers of all later ones.
CharGroup const kCharGroups[] = {
    {L, 0x82, "lsquor"},
    {L, 0x84, "ldquor"},
    {L, 0x86, "dagger"},
    {L, 0x87, "Dagger"},
    {L, 0x89, "permil"},
    {L, 0x91, "lsquo OpenCurlyQuote"},
    {L, 0x92, "rsquor CloseCurlyQuote"},
    {L, 0x93, "ldquo OpenCurlyDoubleQuote"},
    {L, 0x94, "rdquor CloseCurlyDoubleQuote"},
    {L, 0x96, "hyphen"},
    {L, 0x97, "horbar"},
    {L, 0xA1, "iexcl"},
    {L, 0xA2, "cent"},
    {L, 0xA3, "pound"},
    {L, 0xA5, "yen"},
    {L, 0xA6, "brvbar"},
    {L, 0xA8, "die Dot DoubleDot uml"},
    {L, 0xAB, "laquo"},
    {L, 0xB2, "sup2"},
    {L, 0xB3, "sup3"},
    {L, 0xB6, "para"},
    {L, 0xB9, "sup1"},
    {L, 0xBB, "raquo"},
    {L, 0xBC, "frac14"},
    {L, 0xBD, "frac12 half"},
    {L, 0xBE, "frac34"},
    {L, 0xBF, "iquest"},
    {L, 0xC4, "Auml"},
    {L, 0xD6, "Ouml"},
    {L, 0xDC, "Uuml"},
    {L, 0xDF, "szlig"},
    {L, 0xE4, "auml"},
    {L, 0xF6, "ouml"},
    {L, 0xFC, "uuml"},

    {N, 0x20, "blank MediumSpace NonBreakingSpace Space ThickSpace"},
    {N, 0x22, "rdquo"},
    {N, 0x24, "dollar"},
    {N, 0x27, "apos quot rsquo"},
    {N, 0x2C, "comma"},
    {N, 0x2E, "dot period"},
    {N, 0x3F, "quest"},
    {N, 0x40, "commat"},
    {N, 0x44, "CapitalDifferentialD D DD"},
    {N, 0x45, "E"},
    {N, 0x49, "I"},
    {N, 0x5E, "circ Hat"},
    {N, 0x60, "backprime bprime"},
    {N, 0x64, "dd DifferentialD"},
    {N, 0x65, "ee ExponentialE"},
    {N, 0x69, "ii ImaginaryI"},

    {S, 0x21, "excl"},
    {S, 0x22, "forall ForAll"},
    {S, 0x23, "num sharp"},
    {S, 0x24, "exist Exists"},
    {S, 0x25, "percnt"},
    {S, 0x26, "amp"},
    {S, 0x2A, "ast lowast"},
    {S, 0x2B, "plus"},
    {S, 0x2D, "minus"},
    {S, 0x3A, "colon"},
    {S, 0x3B, "semi"},
    {S, 0x3C, "lt"},
    {S, 0x3D, "Equal equals"},
    {S, 0x3E, "gt"},
    {S, 0x40, "cong TildeFullEqual"},
    {S, 0x44, "Delta"},
    {S, 0x46, "Phi"},
    {S, 0x47, "Gamma"},
    {S, 0x4A, "thetav vartheta"},
    {S, 0x4C, "Lambda"},
    {S, 0x50, "Pi"},
    {S, 0x51, "Theta"},
    {S, 0x53, "Sigma"},
    {S, 0x56, "sigmav varsigma"},
    {S, 0x57, "Omega ohm"},
    {S, 0x58, "Xi"},
    {S, 0x59, "Psi"},
    {S, 0x5C, "there4 Therefore therefore"},
    {S, 0x5E, "perp bot bottom UpTee"},
    {S, 0x5F, "lowbar UnderBar"},
    {S, 0x61, "alpha"},
    {S, 0x62, "beta"},
    {S, 0x63, "chi"},
    {S, 0x64, "delta"},
    {S, 0x65, "epsiv varepsilon"},
    {S, 0x66, "phi straightphi"},
    {S, 0x67, "gamma"},
    {S, 0x68, "eta"},
    {S, 0x69, "iota"},
    {S, 0x6A, "phiv varphi"},
    {S, 0x6B, "kappa"},
    {S, 0x6C, "lambda"},
    {S, 0x6D, "mu micro"},
    {S, 0x6E, "nu"},
    {S, 0x6F, "omicron"},
    {S, 0x70, "pi"},
    {S, 0x71, "theta"},
    {S, 0x72, "rho"},
    {S, 0x73, "sigma"},
    {S, 0x74, "tau"},
    {S, 0x75, "upsi upsilon"},
    {S, 0x76, "piv varpi"},
    {S, 0x77, "omega"},
    {S, 0x78, "xi"},
    {S, 0x79, "psi"},
    {S, 0x7A, "zeta"},
    {S, 0x7C, "vert"},
    {S, 0x7E, "sim tilde Tilde"},
    {S, 0xA1, "Upsi Upsilon"},
    {S, 0xA2, "prime"},
    {S, 0xA3, "le leq"},
    {S, 0xA5, "infin"},
    {S, 0xA8, "diam diamond diamondsuit"},
    {S, 0xA9, "hearts heartsuit"},
    {S, 0xAA, "spades spadesuit"},
    {S, 0xAB, "harr LeftRightArrow leftrightarrow"},
    {S, 0xAC, "larr LeftArrow leftarrow"},
    {S, 0xAD, "uarr UpArrow"},
    {S, 0xAE, "rarr RightArrow rightarrow"},
    {S, 0xAF, "darr DownArrow"},
    {S, 0xB0, "deg"},
    {S, 0xB1, "plusmn PlusMinus pm"},
    {S, 0xB3, "ge geq GreaterEqual"},
    {S, 0xB4, "times"},
    {S, 0xB5, "vprop varpropto"},
    {S, 0xB6, "part PartialD"},
    {S, 0xB7, "bull bullet"},
    {S, 0xB9, "ne NotEqual"},
    {S, 0xBA, "equiv Congruent"},
    {S, 0xBB, "ap approx TildeTilde"},
    {S, 0xBC, "hellip tdot"},
    {S, 0xBF, "ldsh"},
    {S, 0xC0, "aleph"},
    {S, 0xC1, "image Im"},
    {S, 0xC2, "real"},
    {S, 0xC3, "weierp wp"},
    {S, 0xC4, "otimes"},
    {S, 0xC5, "oplus"},
    {S, 0xC6, "emptyv varnothing"},
    {S, 0xC7, "cap"},
    {S, 0xC8, "cup"},
    {S, 0xC9, "sup Superset supset"},
    {S, 0xCA, "supe SupersetEqual supseteq"},
    {S, 0xCB, "nsub NotSubset nsubset vnsub"},
    {S, 0xCC, "sub Subset subset"},
    {S, 0xCD, "sube subseteq SubsetEqual"},
    {S, 0xCE, "isin Element epsi in isinv"},
    {S, 0xCF, "notin NotElement"},
    {S, 0xD0, "ang angle"},
    {S, 0xD1, "nabla Del"},
    {S, 0xD2, "reg"},
    {S, 0xD4, "trade"},
    {S, 0xD7, "sdot cdot CenterDot centerdot middot"},
    {S, 0xD8, "not"},
    {S, 0xD9, "and wedge"},
    {S, 0xDA, "vee"},
    {S, 0xDB, "hArr DoubleLeftRightArrow iff Leftrightarrow"},
    {S, 0xDC, "lArr DoubleLeftArrow Leftarrow"},
    {S, 0xDD, "uArr DoubleUpArrow Uparrow"},
    {S, 0xDE, "rArr DoubleRightArrow Implies Rightarrow"},
    {S, 0xDF, "dArr DoubleDownArrow Downarrow"},
    {S, 0xE0, "loz lozenge"},
    {S, 0xE3, "copy"},

    {E, 0x28, "lpar"},
    {E, 0x29, "rpar"},
    {E, 0x2F, "divide div"},
    {E, 0x46, "bigsqcup SquareUnion xsqcup"},
    {E, 0x48, "oint conint ContourIntegral"},
    {E, 0x4A, "bigodot CircleDot xodot"},
    {E, 0x4C, "bigoplus CirclePlus xoplus"},
    {E, 0x4E, "bigotimes CircleTimes xotime"},
    {E, 0x50, "sum Sum"},
    {E, 0x51, "prod"},
    {E, 0x52, "int Integral"},
    {E, 0x53, "bigcup Union xcup"},
    {E, 0x54, "bigcap Intersection xcap"},
    {E, 0x55, "biguplus UnionPlus xuplus"},
    {E, 0x56, "bigwedge And Wedge xwedge"},
    {E, 0x57, "bigvee Vee xvee"},
    {E, 0x5B, "lbrack lsqb"},
    {E, 0x5C, "setminus Backslash bsol setmn"},
    {E, 0x5D, "rbrack rsqb"},
    {E, 0x60, "coprod amalg Coproduct"},
    {E, 0x7B, "lbrace lcub"},
    {E, 0x7C, "verbar"},
    {E, 0x7D, "rbrace rcub"},
    {E, 0xAC, "Verbar Vert"},
    {E, 0xC5, "OverBar"},
    {E, 0xCB, "lfloor LeftFloor"},
    {E, 0xCC, "rfloor RightFloor"},
    {E, 0xCD, "lceil LeftCeiling"},
    {E, 0xCE, "rceil RightCeiling"},
    {E, 0xD1, "langle lang LeftAngleBracket"},
    {E, 0xD2, "rangle rang RightAngleBracket"},
    {E, 0xD5, "radic Sqrt"},
    {E, 0xD6, "cir compfn SmallCircle"},
};

struct StringEntry {
    char const* name;
    F font;
    char const* text;
};

// These names stand for whole texts rather than one glyph code. Just one-byte glyphs enter the
// output table, so such a text is not turned back into its name: "true" is written as the word.
StringEntry const kEntityStrings[] = {
    {"ApplyFunction", N, ""},  {"InvisibleComma", N, ""}, {"InvisibleTimes", N, ""},
    {"Colon", S, "::"},        {"false", N, "false"},     {"true", N, "true"},
    {"NotANumber", N, "NaN"},  {"Re", N, "Re"},           {"Tab", N, "    "},
    {"UNKNOWN", N, "unknown"}, {"NIL", N, "Nil"},         {"FAIL", N, "Fail"},
    {"NULL", N, "Null"},
};

// One named character: its name and its glyph.
struct Entity {
    std::string name;
    F font;
    std::string glyph;
};

// Built once: every name by number, the index by name and the output maps.
struct EntityIndex {
    std::vector<Entity> entities;
    // The keys are views into the names held by entities, and the output table points into them
    // too, so that vector must not grow or move once these are filled.
    std::unordered_map<std::string_view, unsigned> byName;
    // Output of each byte per class: a name, a literal (kLiteral) or nothing.
    char const* output[5][256] = {};
};

// A marker recognised by its address, not by its contents; compare it with ==, never with strcmp.
char const* const kLiteral = "";

EntityIndex const& index()
{
    static EntityIndex idx;
    static std::once_flag once;
    // call_once makes concurrent first callers wait until the index is complete; after that it is
    // only read, so no further locking is needed.
    std::call_once(once, [] {
        for (auto const& g : kCharGroups) {
            char const* p = g.names;
            while (*p) {
                char const* e = std::strchr(p, ' ');
                std::size_t const n = e ? std::size_t(e - p) : std::strlen(p);
                idx.entities.push_back({std::string(p, n), g.font, std::string(1, char(g.code))});
                p += n;
                while (*p == ' ')
                    ++p;
            }
        }
        // Adds Aopf to Zopf, each drawn by the plain capital letter in the openface class.
        for (unsigned c = 'A'; c <= 'Z'; ++c)
            idx.entities.push_back(
                {std::string(1, char(c)) + "opf", MathString::openface, std::string(1, char(c))});
        for (auto const& s : kEntityStrings)
            idx.entities.push_back({s.name, s.font, s.text});
        // Runs only after all entities are in place. Adding one later could reallocate the vector
        // and leave the views and name pointers taken here dangling.
        for (unsigned i = 0; i < idx.entities.size(); ++i) {
            Entity const& e = idx.entities[i];
            // emplace keeps an existing entry, so if a name occurred twice the lower number would
            // win.
            idx.byName.emplace(e.name, i);
            if (e.glyph.size() == 1) {
                char const*& out = idx.output[e.font][static_cast<unsigned char>(e.glyph[0])];
                // The first name met for a glyph stays its output: symbol 0xA3 is read from both
                // "le" and "leq" but written as "le".
                if (!out)
                    out = e.name.c_str();
            }
        }
        auto& lat = idx.output[MathString::latin];
        lat['&'] = "amp";
        lat['<'] = "lt";
        lat['>'] = "gt";
        // These assignments override what the tables gave, so they must follow the loop. Symbol
        // '+' was entered as "plus" and is now written as the plain character, while '&', '<' and
        // '>' are not in the list and keep their names.
        auto& sym = idx.output[MathString::symbol];
        for (char c : std::string("!#%*+-:;=_~"))
            sym[static_cast<unsigned char>(c)] = kLiteral;
        sym[0xD9] = "xwedge";
        sym[0xDA] = "xvee";
        sym[0x7C] = nullptr;
        // Some symbol bytes are written under the name of an ext glyph, so a round trip changes
        // the class: symbol 0xD6 goes out as "radic", which is read back as ext 0xD5.
        sym[0xB8] = "divide";
        sym[0xD6] = "radic";
        sym[0xE1] = "lang";
        sym[0xE5] = "sum";
        sym[0xE9] = "lceil";
        sym[0xEB] = "lfloor";
        sym[0xF1] = "rang";
        sym[0xF2] = "int";
        sym[0xF9] = "rceil";
        sym[0xFB] = "rfloor";
    });
    return idx;
}

bool lookup(char const* name, std::size_t length, unsigned& number)
{
    // 21 is the length of the longest name in the tables, "CloseCurlyDoubleQuote". A longer name
    // added there would not be found until this limit is raised.
    if (!name || length == 0 || length > 21)
        return false;
    auto const& m = index().byName;
    auto const it = m.find(std::string_view(name, length));
    if (it == m.end())
        return false;
    number = it->second;
    return true;
}

// Output of a byte of a class other than normal.
char const* output_of(F f, unsigned char c)
{
    // The output table has five rows, while the class field of a run could hold larger values;
    // those use the ext row instead of indexing past the end.
    unsigned const cls = unsigned(f) > 4 ? unsigned(MathString::ext) : unsigned(f);
    return index().output[cls][c];
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Class of a plain byte of character data; false for control bytes.
bool char_class(unsigned char c, F& f)
{
    // Turning control bytes away first also keeps 0 from strchr, which would match the terminator
    // of the list and report ext. Of the rest, '(' is ext, '+' is symbol and 'x' is normal.
    if (c < 0x20)
        return false;
    if (c >= 0x7F)
        f = MathString::normal;
    else if (std::strchr("()/[\\]{|}", c))
        f = MathString::ext;
    else if (std::strchr("!#%&*+-:;<=>_~", c))
        f = MathString::symbol;
    else
        f = MathString::normal;
    return true;
}

// Length of the locale character at p of at most n bytes; -1 when invalid.
int mb_len(char const* p, std::size_t n)
{
    // A fresh state for each call makes the result depend on these bytes alone. A character cut
    // short by n counts as invalid, just like a malformed one.
    std::mbstate_t st{};
    std::size_t const r = std::mbrlen(p, n, &st);
    if (r == std::size_t(-1) || r == std::size_t(-2))
        return -1;
    // mbrlen gives 0 for a zero byte; returning 1 lets callers that step by the length move on.
    return r == 0 ? 1 : int(r);
}

}  // namespace

bool mathml_entity(char const* name, unsigned& number)
{
    return name && lookup(name, std::strlen(name), number);
}

char const* mathml_entity(unsigned number)
{
    auto const& e = index().entities;
    // Numbers run from 0 to mathml_entity_count() - 1, and a number outside that range gives null.
    // The name belongs to the index and stays valid, so the caller must not free it.
    return number < e.size() ? e[number].name.c_str() : nullptr;
}

unsigned mathml_entity_count()
{
    return unsigned(index().entities.size());
}

MathString::MathString(Font f, char const* bytes, unsigned length)
{
    append(f, bytes, length);
}

void MathString::component(unsigned i, Font& f, char const*& text, unsigned& length) const
{
    unsigned const s = run_start(i);
    f = run_font(mRuns[i]);
    text = mBytes.data() + s;
    length = run_end(mRuns[i]) - s;
}

unsigned MathString::component_idx(unsigned pos) const
{
    // A position on a boundary belongs to the run that starts there: with runs ending at 3 and 5,
    // position 2 gives run 0 and 3 gives run 1. From 5 on the answer is the last run. The string
    // must not be empty, since the fallback would then wrap around.
    for (unsigned i = 0; i < mRuns.size(); ++i)
        if (pos < run_end(mRuns[i]))
            return i;
    return unsigned(mRuns.size()) - 1;
}

void MathString::first_char(char const*& c, Font& f) const
{
    // Needs a non-empty string, as there is no first run to read otherwise. The pointer is into
    // the string's own buffer and ends its life with the next change.
    c = mBytes.data();
    f = run_font(mRuns.front());
}

unsigned MathString::char_len(unsigned pos, Font f) const
{
    // Only the normal class holds locale text with characters of several bytes; in the others each
    // byte is one glyph.
    if (f != normal)
        return 1;
    int const n = mb_len(mBytes.data() + pos, mBytes.size() - pos);
    // Bytes that form no valid character count as one, so loops that step by this length cannot
    // stall.
    return n > 0 ? unsigned(n) : 1;
}

void MathString::last_char(char const*& c, Font& f) const
{
    // Needs a non-empty string, like first_char.
    unsigned const i = unsigned(mRuns.size()) - 1;
    f = run_font(mRuns[i]);
    unsigned const end = length();
    unsigned p = run_start(i);
    if (f != normal)
        p = end - 1;
    else
        for (unsigned q = p; q < end; q += char_len(q, f))
            p = q;
    c = mBytes.data() + p;
}

unsigned MathString::inc_pos(unsigned pos, bool forward) const
{
    if (empty())
        return npos;
    // The step past the last character yields length(), a valid cursor position; only a step from
    // there yields npos.
    if (forward)
        return pos < length() ? pos + char_len(pos, run_font(mRuns[component_idx(pos)])) : npos;
    if (pos == 0)
        return npos;
    // The character to step over ends just before pos, so its run is the one holding pos - 1. At a
    // run boundary pos itself already belongs to the following run.
    unsigned const i = component_idx(pos - 1);
    Font const f = run_font(mRuns[i]);
    if (f != normal)
        return pos - 1;
    unsigned p = run_start(i);
    for (unsigned q = p; q < pos; q += char_len(q, f))
        p = q;
    return p;
}

MathString MathString::char_at(unsigned pos) const
{
    if (pos >= length())
        return MathString();
    Font const f = run_font(mRuns[component_idx(pos)]);
    return MathString(f, mBytes.data() + pos, std::min(char_len(pos, f), length() - pos));
}

void MathString::append(Font f, char const* bytes, unsigned len)
{
    if (len == 0)
        return;
    // Written as a subtraction because length() + len could wrap around. The check comes before
    // any change, so the string is intact when it throws.
    if (len > max_length - length())
        throw std::length_error("formula text too long");
    mBytes.append(bytes, len);
    uint32_t const end = uint32_t(mBytes.size());
    // Extending the last run instead of adding one keeps neighbouring runs different in class.
    // Normal "ab" then normal "c" is one run ending at 3; a symbol "+" after it opens a second
    // ending at 4.
    if (!mRuns.empty() && run_font(mRuns.back()) == f)
        mRuns.back() = (uint32_t(f) << 27) | end;
    else
        mRuns.push_back((uint32_t(f) << 27) | end);
}

void MathString::append(MathString const& o)
{
    for (unsigned i = 0; i < o.count(); ++i) {
        auto const [f, t, n] = o.run(i);
        append(f, t, n);
    }
}

MathString MathString::split_off(unsigned pos)
{
    MathString tail;
    if (empty() || pos >= length())
        return tail;
    // Swapping hands over the whole content without copying and leaves this string empty.
    if (pos == 0) {
        std::swap(tail, *this);
        return tail;
    }
    unsigned const k = component_idx(pos);
    for (unsigned i = k; i < count(); ++i) {
        // Only the first of these runs can begin before pos, and max trims it. With runs ending at
        // 3 and 5 and a split at 4, run 1 gives the tail one byte, from 4 to 5. The copy has to
        // precede the resize of mBytes below.
        unsigned const s = std::max(run_start(i), pos);
        tail.append(run_font(mRuns[i]), mBytes.data() + s, run_end(mRuns[i]) - s);
    }
    mBytes.resize(pos);
    // When the split falls on a run boundary, run k has nothing left here and goes away entirely;
    // keeping it would leave an empty run. Otherwise it stays with its class bits and the new end
    // pos.
    if (run_start(k) == pos)
        mRuns.resize(k);
    else {
        mRuns.resize(k + 1);
        mRuns[k] = (mRuns[k] & ~uint32_t(max_length)) | pos;
    }
    return tail;
}

void MathString::insert(MathString const& o, unsigned pos)
{
    if (pos < length()) {
        // pos is a byte offset and is not checked against character boundaries. Joining through
        // append merges the seams: normal "x" put at 1 into normal "ab" gives a single run "axb".
        // A pos at or past the end simply appends.
        MathString tail = split_off(pos);
        append(o);
        append(tail);
    } else
        append(o);
}

bool MathString::remove_last_char()
{
    if (empty())
        return false;
    char const* c;
    Font f;
    last_char(c, f);
    // The pointer is turned into an offset at once, since resizing the buffer may invalidate it.
    unsigned const p = unsigned(c - mBytes.data());
    mBytes.resize(p);
    // If the character was the whole run, the run goes with it; otherwise only the end offset in
    // the low bits is lowered.
    if (run_start(count() - 1) == p)
        mRuns.pop_back();
    else
        mRuns.back() = (mRuns.back() & ~uint32_t(max_length)) | p;
    // An emptied string gives its buffers back; a mere resize to 0 would keep their capacity.
    if (mBytes.empty()) {
        mRuns.clear();
        mRuns.shrink_to_fit();
        std::string().swap(mBytes);
    }
    return true;
}

bool MathString::remove_char_at(unsigned pos)
{
    // A pos on the last character, and also one at or past the end, removes the last character.
    unsigned const next = pos < length() ? inc_pos(pos, true) : npos;
    if (next == npos || next >= length())
        return remove_last_char();
    // Cutting behind the character makes it the last one, so remove_last_char can do the work.
    // Putting the tail back through append rejoins equal neighbours: taking '+' out of "a+b"
    // leaves one normal run "ab".
    MathString tail = split_off(next);
    remove_last_char();
    append(tail);
    return true;
}

bool MathString::parse_char_name(MathString& out, char const* name, unsigned len)
{
    out = MathString();
    unsigned number;
    // out has already been cleared, so an unknown name leaves it empty rather than with its former
    // text.
    if (!name || len == 0 || len >= 128 || !lookup(name, len, number))
        return false;
    Entity const& e = index().entities[number];
    out.append(e.font, e.glyph.data(), unsigned(e.glyph.size()));
    return true;
}

bool MathString::parse_cdata(MathString& out, char const* text, unsigned len)
{
    out = MathString();
    if (!text || len == 0)
        return true;
    if (len > max_length)
        return false;
    // A run of blanks becomes one blank, written only when text that shows
    // follows it: a blank before dropped bytes or at the end would be lost on
    // the next reading.
    bool blank = false;
    // All output goes through here so that a pending blank is settled in one place. A piece of no
    // bytes returns before touching the flag, so the blank waits for the next piece; one ahead of
    // all text is dropped. Thus "  a \n b " becomes "a b".
    auto put = [&](Font f, char const* bytes, unsigned n) {
        if (n == 0)
            return;
        if (blank && !out.empty())
            out.append(normal, " ", 1);
        blank = false;
        out.append(f, bytes, n);
    };
    unsigned i = 0;
    bool ok = true;
    while (i < len) {
        unsigned char const c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            return false;  // a zero byte ends the text as invalid
        // Bytes from 0x80 up are read as whole locale characters, never looked at singly. An
        // invalid one stops the parse, and out keeps what was read before it.
        if (c >= 0x80) {
            int const n = mb_len(text + i, len - i);
            if (n < 0)
                return false;
            put(normal, text + i, unsigned(n));
            i += unsigned(n);
            continue;
        }
        if (is_space(char(c))) {
            blank = true;
            ++i;
            continue;
        }
        if (c == '&') {
            unsigned j = i + 1;
            // The bound of 127 characters stops a stray '&' from scanning a long text to its end.
            while (j < len && j - i - 1 <= 127 && text[j] != ';')
                ++j;
            unsigned number;
            // For the reference to "lt", i is at '&' and j at ';', the name is the two bytes
            // between them, and reading resumes after the ';'. Blanks that come from an entity
            // enter through put as they are and are not collapsed.
            if (j < len && text[j] == ';' && j - i - 1 <= 127 &&
                lookup(text + i + 1, j - i - 1, number)) {
                Entity const& e = index().entities[number];
                put(e.font, e.glyph.data(), unsigned(e.glyph.size()));
                i = j + 1;
            } else {
                // Without a known name and a ';' the '&' stands for itself, and just that one byte
                // is consumed, so the characters after it are read as ordinary text.
                put(symbol, "&", 1);
                ++i;
            }
            continue;
        }
        Font f;
        // A control byte is left out and makes the final result false, but the parse goes on and
        // the remaining text still reaches out.
        if (char_class(c, f))
            put(f, text + i, 1);
        else
            ok = false;
        ++i;
    }
    return ok;
}

std::string MathString::unparse() const
{
    std::string s;
    for (unsigned i = 0; i < count(); ++i) {
        auto const [f, t, n] = run(i);
        // Normal runs are copied as they stand. Other classes go byte by byte through the output
        // table: symbol '+' stays a plus sign, symbol 0x61 becomes a reference to alpha, and a
        // byte with no entry is skipped.
        if (f == normal) {
            s.append(t, n);
            continue;
        }
        for (unsigned k = 0; k < n; ++k) {
            char const* o = output_of(f, static_cast<unsigned char>(t[k]));
            if (o == kLiteral)
                s += t[k];
            else if (o)
                s.append("&").append(o).append(";");
        }
    }
    return s;
}

void MathString::put_xml(std::ostream& os, bool fix_decimal_point) const
{
    char const dp = fix_decimal_point ? decimal_point() : '.';
    for (unsigned i = 0; i < count(); ++i) {
        auto const [f, t, n] = run(i);
        if (f == normal) {
            std::string valid;
            // Starts out true when the locale already uses '.', which turns the replacement off.
            // Otherwise the first decimal point of each normal run is replaced: with a comma
            // locale "1,5,2" becomes "1.5,2".
            bool fixed = dp == '.';
            for (unsigned k = 0; k < n;) {
                // Zero bytes are sorted out here because mb_len would accept them, and one inside
                // valid would cut the text short at c_str().
                int const m = t[k] ? mb_len(t + k, n - k) : -1;
                if (m < 0) {
                    ++k;  // not a character of the locale: left out
                    continue;
                }
                // Testing for length 1 keeps the first byte of a longer character from being taken
                // for the decimal point.
                if (!fixed && m == 1 && t[k] == dp) {
                    valid += '.';
                    fixed = true;
                } else
                    valid.append(t + k, unsigned(m));
                k += unsigned(m);
            }
            // A failure while writing one run is swallowed so that the runs after it are still
            // written.
            try {
                Mut::putLocCData(os, valid.c_str());
            } catch (std::exception const&) {}
            continue;
        }
        for (unsigned k = 0; k < n; ++k) {
            char const* o = output_of(f, static_cast<unsigned char>(t[k]));
            if (o == kLiteral) {
                char const lit[2] = {t[k], 0};
                Mut::putCData(os, lit);
            } else if (o)
                os << "<chr nm=\"" << o << "\" />";
        }
    }
}

char const* MathString::trailing_accent_template() const
{
    // An accent needs something in front of it to sit on, so a lone byte never counts as one.
    if (length() < 2)
        return nullptr;
    Font const f = run_font(mRuns.back());
    unsigned char const c = static_cast<unsigned char>(mBytes.back());
    // The class must be told apart before the byte, because the same code means different glyphs:
    // 0xA8 is "die" in latin, an accent, but "diam" in symbol, which is not. The string itself is
    // left unchanged, accent included.
    switch (f) {
    case symbol:
        switch (c) {
        case 0x2A:
            return "ast_accent";
        case 0x5F:
            return "underbar_accent";
        case 0x7E:
            return "tilde_accent";
        case 0xA2:
            return "prime_accent";
        case 0xAE:
            return "rarr_accent";
        case 0xBC:
            return "tdot_accent";
        }
        break;
    case normal:
        if (c == '.')
            return "dot_accent";
        if (c == '^')
            return "circ_accent";
        break;
    case ext:
        if (c == 0xC5)
            return "overbar_accent";
        break;
    case latin:
        if (c == 0xA8)
            return "die_accent";
        break;
    default:
        break;
    }
    return nullptr;
}

}  // namespace Tark
