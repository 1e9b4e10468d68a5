/*
 * Turns a compact table of built-in math operators into layout objects, one for each
 * space-separated text, and keeps them in the dictionary's list. A lookup scans that list for a
 * text in the wanted form, then in the other forms, and adds a plain entry when nothing fits.
 * Callers receive a clone, so the entries themselves serve as prototypes for later lookups. Since
 * unknown texts are added, get() can make the list grow.
 */
#include "layout/operator_dict.h"

#include "glyph/math_template.h"
#include "layout/layout_extop.h"

#include <cstring>
#include <string>

namespace Tark {

namespace {

// The order from op to brace is the index order of kMakers in make(), so a kind added among them
// needs its maker at the same place.
enum Kind { op, ext_char, display, integral, stack, big, fence, brace, radical, overbar };
// Distinct bits, so that one int can carry several; make() splits them into four bools.
enum Flag { none = 0, fence_f = 1, separator_f = 2, movable_f = 4, accent_f = 8 };

// Operators sharing form, class, flags and spacing; texts split at spaces.
struct Row {
    // Exactly one space between texts: a leading or doubled space would yield an empty operator
    // text. Long rows are split into literals that the compiler joins, so each piece but the last
    // ends in a space.
    char const* texts;
    LayoutOp::Form form;
    Kind kind;
    int flags;
    long lspace, rspace;
};

constexpr LayoutOp::Form I = LayoutOp::infix, P = LayoutOp::prefix, Q = LayoutOp::postfix;

// A text may stand in several rows with different forms: "-" has spacing 5 and 5 as infix, but 3
// and 4 as prefix.
Row const kOperators[] = {
    {"( [ &LeftCeiling; &LeftFloor;", P, fence, fence_f, 0, 0},
    {"(", I, fence, fence_f, 3, 0},
    {") ] &RightCeiling; &RightFloor;", Q, fence, fence_f, 0, 0},
    {"{", P, brace, fence_f, 0, 0},
    {"}", Q, brace, fence_f, 0, 0},
    {"&OpenCurlyDoubleQuote; &OpenCurlyQuote;", P, op, fence_f, 0, 0},
    {"&CloseCurlyDoubleQuote; &CloseCurlyQuote;", Q, op, fence_f, 0, 0},
    {"&LeftAngleBracket;", P, big, fence_f, 0, 0},
    {"&RightAngleBracket;", Q, big, fence_f, 0, 0},
    {"&InvisibleComma;", I, op, separator_f, 0, 0},
    {",", I, op, separator_f, 0, 7},
    {";", I, op, separator_f, 0, 6},
    {";", Q, op, separator_f, 0, 0},
    {"&Therefore; : &Element; &NotElement; &NotSubset; &Subset; &SubsetEqual; &Superset; "
     "&SupersetEqual; "
     "&DoubleLeftArrow; &DoubleLeftRightArrow; &DoubleRightArrow; &LeftArrow; &LeftRightArrow; "
     "&RightArrow; "
     "= &lt; &gt; &Congruent; &GreaterEqual; &le; &NotEqual; &Tilde; &TildeFullEqual; &TildeTilde; "
     "&UpTee;",
     I, op, none, 6, 6},
    {"&Colon; .", I, op, none, 0, 0},
    {"&amp; ! &Exists; &ForAll;", P, op, none, 0, 6},
    {"&amp;", Q, op, none, 6, 0},
    {".. ...", Q, op, none, 5, 0},
    {"|", I, stack, none, 6, 6},
    {"| &Verbar;", P, stack, fence_f, 0, 0},
    {"| &Verbar;", Q, stack, fence_f, 0, 0},
    {"&Verbar; &Union; - + &Intersection; &PlusMinus; &vee; mod div xor ... := &times;", I, op,
     none, 5, 5},
    {"&SmallCircle;", I, ext_char, none, 5, 5},
    {"&Vee; &CirclePlus; &CircleDot; &Sum; &Union; &UnionPlus; &SquareUnion; &Wedge; &CircleTimes; "
     "&coprod; "
     "&prod; &Intersection;",
     P, display, movable_f, 0, 4},
    {"lim max min", P, op, movable_f, 0, 4},
    {"&CirclePlus; &cup; &cap; &wedge; * &CenterDot; &CircleTimes;", I, op, none, 4, 4},
    {"&Integral; &ContourIntegral;", P, integral, movable_f, 0, 0},
    {"\\ /", I, big, none, 4, 4},
    {"- + &PlusMinus; &not;", P, op, none, 3, 4},
    {"&Del; &PartialD; &CapitalDifferentialD; &DifferentialD;", P, op, none, 0, 3},
    {"&DifferentialD;", I, op, none, 6, 4},
    {"&Sqrt;", P, radical, none, 0, 0},
    {"&DoubleDownArrow; &DoubleUpArrow; &DownArrow; &UpArrow; ^ @ ? _", I, op, none, 3, 3},
    {"'", Q, op, none, 4, 0},
    {"!", Q, op, none, 3, 0},
    {"&OverBar; &UnderBar;", Q, overbar, accent_f, 0, 0},
    {"&ast; &prime; &circ; &tilde; &dot; &die; &tdot; &rarr;", Q, op, accent_f, 0, 0},
    {"det", P, op, none, 4, 7},
};

// Gives the constructors of different operator classes one function signature, so that make() can
// keep them in a single table.
template <class T>
LayoutOp* make_as(char const* t, LayoutOp::Form f, bool a, bool b, bool c, bool d, long l, long r)
{
    return new T(t, f, a, b, c, d, l, r);
}

LayoutOp* make(Kind k, char const* t, LayoutOp::Form f, int fl, long l, long r)
{
    using Maker = LayoutOp* (*)(char const*, LayoutOp::Form, bool, bool, bool, bool, long, long);
    // By Kind, up to the two operators that make their own text and spacing.
    static Maker const kMakers[] = {
        make_as<LayoutOp>,         make_as<LayoutExtCharOp>, make_as<LayoutDisplayOp>,
        make_as<LayoutIntegralOp>, make_as<LayoutStackOp>,   make_as<LayoutBigOp>,
        make_as<LayoutFenceOp>,    make_as<LayoutBraceOp>,
    };
    // This test and the next must precede the indexing below: kMakers ends at brace, and these two
    // kinds would read past it.
    if (k == radical)
        return new LayoutRadicalOp;
    if (k == overbar) {
        auto o = new LayoutOverBarOp;
        // The row holds both &OverBar; and &UnderBar;, so the text has to be set to tell them
        // apart.
        o->text(t);
        return o;
    }
    return kMakers[k](t, f, fl & fence_f, fl & separator_f, fl & movable_f, fl & accent_f, l, r);
}

}  // namespace

OperatorDictionary::OperatorDictionary()
{
    for (auto const& row : kOperators) {
        std::string const all = row.texts;
        // For "lim max min" p takes the values 0, 4 and 8 while e is 3, 7 and 11; then p is 12,
        // beyond the size, and the loop ends.
        for (std::size_t p = 0; p < all.size();) {
            std::size_t e = all.find(' ', p);
            if (e == std::string::npos)
                e = all.size();
            std::string const t = all.substr(p, e - p);
            mOps.emplace_back(
                make(row.kind, t.c_str(), row.form, row.flags, row.lspace, row.rspace));
            p = e + 1;
        }
    }
}

LayoutOp* OperatorDictionary::find(MathString const& s, LayoutOp::Form form) const
{
    // Scans in table order, so the earlier of two matching entries wins. The pointer is borrowed;
    // mOps keeps the reference.
    for (auto const& o : mOps)
        if (o->is_op(s, form))
            return o.get();
    return nullptr;
}

LayoutOp* OperatorDictionary::get(char const* text, LayoutOp::Form form)
{
    MathString s;
    if (text)
        MathString::parse_cdata(s, text, unsigned(std::strlen(text)));
    LayoutOp* hit = find(s, form);
    // Runs only after the wanted form has failed: "det" asked for as infix is answered by its
    // prefix row.
    for (LayoutOp::Form f : {LayoutOp::infix, LayoutOp::prefix, LayoutOp::postfix})
        if (!hit && f != form)
            hit = find(s, f);
    if (!hit) {
        // The entry takes the form asked for, without flags or spacing, and goes behind the
        // built-in ones, so it can't hide them.
        hit = new LayoutOp(text, form, false, false, false, false, 0, 0);
        mOps.emplace_back(hit);
    }
    return static_cast<LayoutOp*>(hit->clone(false));
}

}  // namespace Tark
