// Reads the template definition file: plain templates and their layout trees.
#include "glyph/math_template.h"

#include "layout/layout_atom.h"
#include "layout/layout_fraction.h"
#include "layout/layout_placeholder.h"
#include "layout/layout_row.h"
#include "layout/layout_script.h"
#include "layout/layout_table.h"
#include "layout/layout_underover.h"
#include "layout/math_layout.h"
#include "mcode/mt_stream.h"
#include "mut/mut_unicode.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <typeinfo>

namespace Tark {

namespace {

// Deepest element nesting a template file may have. Layout boxes are built,
// checked, laid out and freed recursively, and the shipped file nests seven
// deep.
constexpr int kMaxDepth = 256;

// Converts len bytes of UTF-8, which need no terminator, to the locale's encoding. The buffer has
// one byte more than the computed length for the terminator.
std::string to_locale(char const* s, long len)
{
    if (len <= 0)
        return std::string();
    long const n = Mut::utf8ToLocLength(s, len);
    std::string out(std::size_t(n) + 1, '\0');
    Mut::utf8ToLoc(s, len, &out[0], unsigned(n + 1));
    // Shortens the string to its first zero byte, which drops the terminator and any unused room.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Whether every box has the children its kind lays out. A box whose end
// tag failed keeps fewer, and the layout would ask for a child it lacks.
bool complete(MathLayout* l)
{
    // Kinds not listed below may be empty. The operator row is matched by its exact type, while
    // the casts also match derived classes.
    long need = 0;
    if (dynamic_cast<LayoutUnderOver*>(l) || dynamic_cast<LayoutSubSup*>(l))
        need = 3;
    else if (dynamic_cast<LayoutFraction*>(l) || dynamic_cast<LayoutRoot*>(l) ||
             dynamic_cast<LayoutIndexed*>(l) || dynamic_cast<LayoutStretchCol*>(l) ||
             typeid(*l) == typeid(LayoutOperatorRow))
        need = 2;
    else if (dynamic_cast<LayoutSqrt*>(l))
        need = 1;
    if (l->count() < need)
        return false;
    for (long i = 0; i < l->count(); ++i)
        if (!complete(l->child(i)))
            return false;
    return true;
}

// The trailing %c detects leftovers: "12 " converts one item and passes, "12x" converts two and
// fails. v may be changed even then, as "12x" sets it to 12, so callers must not use it after a
// failure.
bool read_long(char const* s, long& v)
{
    char tail;
    return s && std::sscanf(s, " %ld %c", &v, &tail) == 1;
}

// Exactly two conversions must succeed, as in "0, -1". As with read_long, a failure may leave a or
// b changed.
bool read_pair(char const* s, long& a, long& b)
{
    char tail;
    return s && std::sscanf(s, " %ld , %ld %c", &a, &b, &tail) == 2;
}

// v keeps its value when the text is missing or is none of the four words.
bool read_bool(char const* s, bool& v)
{
    if (!s)
        return false;
    if (!std::strcmp(s, "1") || !std::strcmp(s, "true"))
        return v = true, true;
    if (!std::strcmp(s, "0") || !std::strcmp(s, "false"))
        return v = false, true;
    return false;
}

// A template of a derived class does not count as plain, and replace_plain will not overwrite one.
bool is_plain(MathTemplate const* t)
{
    return typeid(*t) == typeid(MathTemplate);
}

}  // namespace

// Builds templates from the element events of one file with a stack of boxes. An element that
// needs its attributes pushes its box at the start tag and gets its children at the end tag; the
// others only mark the stack or wait, and wrap the boxes above at the end tag. At the end of a
// layout exactly one box must be left, the root. Errors are noted and reading goes on, so one pass
// can still take in the sound definitions.
class TemplateFileReader {
public:
    explicit TemplateFileReader(TemplateTable& t) : table(t) {}

    TemplateTable& table;
    XML_Parser parser = nullptr;
    int depth = 0;
    // The template between a content start tag and its end tag, null outside.
    Mut::Ref<MathTemplate> current;
    std::vector<Mut::Ref<MathLayout>> stack;
    // Stack heights at the start of each open mrow or optable, the elements that take any number
    // of children.
    std::vector<std::size_t> marks;
    // Character data of the open token element, collected only while token is set.
    std::string text;
    // Kept from the start tag of an mo to its end tag, where the operator's text is known.
    LayoutOp::Form form = LayoutOp::infix;
    // The operand range of the latest oprow or optable, which running placeholders take over.
    long first = 0, last = -1;
    bool token = false;
    // Once set it stays set, and init then returns false.
    bool error = false;

    using Attrs = std::map<std::string, std::string>;

    static char const* get(Attrs const& a, char const* name)
    {
        auto it = a.find(name);
        return it == a.end() ? nullptr : it->second.c_str();
    }

    void push(MathLayout* l) { stack.emplace_back(l); }

    // Takes the top n boxes off and appends them in document order to p.
    void move_top(std::size_t n, MathLayout* p)
    {
        // The stack still holds each box while p appends it, and lets go only afterwards. p itself
        // must not be among the top n.
        for (std::size_t i = stack.size() - n; i < stack.size(); ++i)
            p->append(stack[i].get());
        stack.resize(stack.size() - n);
    }

    // The top n boxes go to the box below them, which must be of kind T.
    template <class T>
    void fill_below(std::size_t n)
    {
        // For an mfrac the stack ends in fraction, numerator, denominator. With n = 2 the fraction
        // lies at size - 3, takes both, and is left on top.
        if (stack.size() < n + 1)
            return fail();
        T* p = dynamic_cast<T*>(stack[stack.size() - n - 1].get());
        // A wrong number of children usually puts another box in this place. The top n are dropped
        // so that they do not pile up.
        if (!p) {
            stack.resize(stack.size() - n);
            return fail();
        }
        move_top(n, p);
    }

    // For elements that pushed nothing at their start tag: the top n boxes are replaced by one new
    // T that holds them.
    template <class T>
    void wrap(std::size_t n)
    {
        if (stack.size() < n)
            return fail();
        Mut::Ref<MathLayout> p(new T);
        move_top(n, p.get());
        stack.push_back(p);
    }

    void fail() { error = true; }

    // A template still open when another definition begins, or when the file ends, is dropped and
    // counts as an error.
    void discard_current()
    {
        if (current) {
            fail();
            current = nullptr;
        }
    }

    // A missing attribute gives dflt without an error. A malformed one, or one below min, marks
    // the error and gives 0, or 1 for a linethickness, so that the box can still be built.
    long number(Attrs const& a, char const* name, long dflt, long min)
    {
        char const* v = get(a, name);
        if (!v)
            return dflt;
        long n;
        if (!read_long(v, n) || n < min) {
            fail();
            return min < 0 ? 0 : (std::strcmp(name, "linethickness") ? 0 : 1);
        }
        return n;
    }

    bool flag(Attrs const& a, char const* name, bool dflt)
    {
        char const* v = get(a, name);
        bool b = dflt;
        if (v && !read_bool(v, b)) {
            fail();
            return dflt;
        }
        return b;
    }

    void start(char const* el, Attrs const& a);
    void end(char const* el);
    void start_content(Attrs const& a);
    void change_content(Attrs const& a);
    void end_content();
    void finish();
};

// Only a missing id stops the definition. Other bad attributes mark the error and take a
// substitute value, so that the elements inside still find an open template.
void TemplateFileReader::start_content(Attrs const& a)
{
    discard_current();
    char const* id = get(a, "id");
    if (!id)
        return fail();
    char const* keywd = get(a, "keywd");
    bool const enter = flag(a, "enter", true);
    TemplateAccelerator accel{0, 0};
    if (char const* ac = get(a, "accel"))
        if (!accel.parse(ac))
            fail();
    char const* ar = get(a, "arity");
    if (!ar)
        fail();
    // A star makes the template variadic, and the number before it is the least operand count:
    // "2*" gives arity 2 and variadic, since strtol stops at the star.
    bool const variadic = ar && std::strchr(ar, '*');
    long arity = 0;
    if (ar) {
        char* end = nullptr;
        arity = std::strtol(ar, &end, 10);
        // No digits at all, as in a lone "*", is an error, so a variadic template without a
        // minimum is written "0*".
        if (end == ar || arity < 0) {
            fail();
            arity = 0;
        }
    }
    long dummies = arity;
    if (char const* d = get(a, "dummies")) {
        long n;
        // Only a variadic template may have more dummies than its arity: 3 is accepted with "2*"
        // and refused with "2".
        if (!read_long(d, n) || n < arity || (!variadic && n != arity))
            fail();
        else
            dummies = n;
    }
    // The defaults follow from the arity: "2*" is associative unless the file says otherwise, and
    // flatten-last is on for arity 1 or 2, variadic or not.
    bool const assoc = flag(a, "assoc", arity == 2 && variadic);
    bool const flatten_last = flag(a, "flatten-last", arity == 1 || arity == 2);
    long sf = 0, sl = 0;
    bool fs = false;
    if (char const* s = get(a, "flatten-seq")) {
        if (read_pair(s, sf, sl))
            fs = true;
        else
            fail();
    }
    long prio = MathTemplate::no_prio;
    // A missing or empty prio leaves no_prio; a malformed or negative one is an error and becomes
    // 0.
    if (char const* p = get(a, "prio"); p && *p) {
        if (!read_long(p, prio) || prio < 0) {
            fail();
            prio = 0;
        }
    }
    // Without a keywd the id serves as the keyword.
    current =
        new MathTemplate(&table, id, enter, keywd ? keywd : id, accel, unsigned(arity), variadic,
                         unsigned(dummies), assoc, flatten_last, fs, sf, sl, int(prio));
}

// Edits a template in place, so it must already be in the table when this element is read. Empty
// attributes count as missing, and a bad one leaves its field as it was while the others still
// apply.
void TemplateFileReader::change_content(Attrs const& a)
{
    discard_current();
    char const* id = get(a, "id");
    MathTemplate* t = id ? table.get_template(id) : nullptr;
    if (!t)
        return fail();
    if (char const* k = get(a, "keywd"); k && *k)
        t->keyword = k;
    if (char const* ac = get(a, "accel"); ac && *ac) {
        // Parsed into a local, so a malformed text does not disturb the template's present
        // accelerator.
        TemplateAccelerator acc;
        if (acc.parse(ac))
            t->accel = acc;
        else
            fail();
    }
    if (char const* e = get(a, "enter"); e && *e) {
        bool b;
        if (read_bool(e, b))
            t->enter = b;
        else
            fail();
    }
    if (char const* p = get(a, "prio"); p && *p) {
        long n;
        // The field is an int, so a larger value is refused before the cast.
        if (read_long(p, n) && n >= 0 && n <= INT_MAX)
            t->prio = int(n);
        else
            fail();
    }
}

void TemplateFileReader::end_content()
{
    if (!current)
        return fail();
    // The definition is closed before the table is asked, so a refused template does not count as
    // still open at the next one.
    Mut::Ref<MathTemplate> t = current;
    current = nullptr;
    if (!table.replace_plain(t.get()))
        fail();
}

void TemplateFileReader::start(char const* el, Attrs const& a)
{
    // Text before a child element does not belong to that child.
    text.clear();
    if (!std::strcmp(el, "mathsetup")) {
        if (current)
            fail();
    } else if (!std::strcmp(el, "content")) {
        start_content(a);
    } else if (!std::strcmp(el, "changecontent")) {
        change_content(a);
    } else if (!std::strcmp(el, "layout")) {
        if (!current)
            fail();
    } else if (!std::strcmp(el, "mrow")) {
        // No box yet: the end tag makes the row from whatever lies above this height.
        marks.push_back(stack.size());
    } else if (!std::strcmp(el, "oprow")) {
        long f = 0, l = 0;
        char const* idx = get(a, "idx");
        // Without idx the range is 0 to -1; a malformed one is an error and becomes 0 to 0.
        if (!idx)
            f = 0, l = -1;
        else if (!read_pair(idx, f, l)) {
            fail();
            f = l = 0;
        }
        // Set at the start tag, because the placeholders inside are built before the end tag
        // comes.
        first = f, last = l;
        push(new LayoutOperatorRow(first, last));
    } else if (!std::strcmp(el, "mo")) {
        char const* f = get(a, "form");
        // No form means infix. An unknown one returns before token is set, so the end tag adds no
        // operator either.
        if (!f || !std::strcmp(f, "infix"))
            form = LayoutOp::infix;
        else if (!std::strcmp(f, "prefix"))
            form = LayoutOp::prefix;
        else if (!std::strcmp(f, "postfix"))
            form = LayoutOp::postfix;
        else
            return fail();
        token = true;
    } else if (!std::strcmp(el, "oper")) {
        long const prio = number(a, "prio", 0, 0);
        LayoutPlaceholder::Slanting sl = LayoutPlaceholder::inherit;
        if (char const* s = get(a, "slant")) {
            // Besides the two words, slant takes a boolean: "1" gives slanted and "0" upright.
            bool b;
            if (!std::strcmp(s, "inherit"))
                sl = LayoutPlaceholder::inherit;
            else if (!std::strcmp(s, "noslantedidents"))
                sl = LayoutPlaceholder::noslantedidents;
            else if (read_bool(s, b))
                sl = b ? LayoutPlaceholder::slanted : LayoutPlaceholder::upright;
            else
                fail();
        }
        char const* idx = get(a, "idx");
        long i;
        // Without an index, or with a star, the placeholder runs over the range of the latest
        // oprow or optable; a number ties it to one operand. Anything else pushes nothing.
        if (!idx || !std::strcmp(idx, "*"))
            push(new LayoutRunningPlaceholder(&table, prio, first, last, sl));
        else if (read_long(idx, i))
            push(new LayoutFixedPlaceholder(&table, prio, i, sl));
        else
            fail();
    } else if (!std::strcmp(el, "mfrac")) {
        // Pushed empty, like the three kinds below; fill_below adds the children at the end tag.
        push(new LayoutFraction(number(a, "linethickness", 1, 0)));
    } else if (!std::strcmp(el, "munder")) {
        push(new LayoutUnder(flag(a, "accent", false)));
    } else if (!std::strcmp(el, "mover")) {
        push(new LayoutOver(flag(a, "accent", false)));
    } else if (!std::strcmp(el, "munderover")) {
        push(new LayoutUnderOver(flag(a, "accent", false)));
    } else if (!std::strcmp(el, "optable")) {
        long f = 0, l = -1;
        if (char const* idx = get(a, "idx"); idx && !read_pair(idx, f, l)) {
            fail();
            f = l = 0;
        }
        first = f, last = l;
        long const rows = number(a, "rows", 0, 0), cols = number(a, "cols", 0, 0);
        auto s = [&](char const* n) {
            char const* v = get(a, n);
            return v ? v : "";
        };
        // Marked before the push, so that the table itself lies at stack[mark] and its children
        // above it.
        marks.push_back(stack.size());
        push(new LayoutTable(first, last, (unsigned long)rows, (unsigned long)cols, s("rowlines"),
                             s("columnlines"), s("framelines"), s("columnalign"),
                             flag(a, "equalrows", false), flag(a, "equalcolumns", false)));
    } else if (!std::strcmp(el, "mi") || !std::strcmp(el, "mn") || !std::strcmp(el, "mtext") ||
               !std::strcmp(el, "ms")) {
        token = true;
    } else if (std::strcmp(el, "msub") && std::strcmp(el, "msup") && std::strcmp(el, "mroot") &&
               std::strcmp(el, "msqrt")) {
        // The four scripts and roots named above need nothing at their start tag, as wrap builds
        // them at the end tag. Any other name is unknown.
        fail();
    }
}

void TemplateFileReader::end(char const* el)
{
    // Both are saved before the reset below, which keeps this text from being counted again for
    // the enclosing element.
    std::string const t = token ? text : std::string();
    bool const had_token = token;
    text.clear();
    token = false;
    if (!std::strcmp(el, "mathsetup") || !std::strcmp(el, "changecontent")) {
        if (current)
            fail();
    } else if (!std::strcmp(el, "content")) {
        end_content();
    } else if (!std::strcmp(el, "layout")) {
        // One box must be left, the root, and it must be complete before the template gets it,
        // since the layout later asks for children without checking.
        if (current && stack.size() == 1 && complete(stack.back().get())) {
            current->layout(stack.back().get());
            stack.clear();
        } else {
            fail();
        }
    } else if (!std::strcmp(el, "mrow")) {
        if (marks.empty())
            return fail();
        std::size_t const m = marks.back();
        marks.pop_back();
        // A row without children is an error.
        if (stack.size() <= m)
            return fail();
        Mut::Ref<MathLayout> row(new LayoutRow);
        // With the mark at 2 and five boxes on the stack, the top three go into the row, which
        // then takes their place as the third.
        move_top(stack.size() - m, row.get());
        stack.push_back(row);
    } else if (!std::strcmp(el, "oprow")) {
        fill_below<LayoutOperatorRow>(2);
    } else if (!std::strcmp(el, "mo")) {
        // Built here and not at the start tag, because the operator is looked up by its text and
        // form together.
        if (had_token && !t.empty())
            push(table.get_layout_op(t.c_str(), form));
        else
            fail();
    } else if (!std::strcmp(el, "mfrac")) {
        fill_below<LayoutFraction>(2);
    } else if (!std::strcmp(el, "msub")) {
        wrap<LayoutSub>(2);
    } else if (!std::strcmp(el, "msup")) {
        wrap<LayoutSup>(2);
    } else if (!std::strcmp(el, "munder")) {
        fill_below<LayoutUnder>(2);
    } else if (!std::strcmp(el, "mover")) {
        fill_below<LayoutOver>(2);
    } else if (!std::strcmp(el, "munderover")) {
        fill_below<LayoutUnderOver>(3);
    } else if (!std::strcmp(el, "mroot")) {
        wrap<LayoutRoot>(2);
    } else if (!std::strcmp(el, "msqrt")) {
        wrap<LayoutSqrt>(1);
    } else if (!std::strcmp(el, "optable")) {
        if (marks.empty())
            return fail();
        std::size_t const m = marks.back();
        marks.pop_back();
        // The mark may lie beyond the stack if the boxes above were dropped after an error, so it
        // is checked before use. A table without children is refused too.
        LayoutTable* tab = m < stack.size() ? dynamic_cast<LayoutTable*>(stack[m].get()) : nullptr;
        if (!tab || stack.size() == m + 1)
            return fail();
        move_top(stack.size() - m - 1, tab);
    } else if (!std::strcmp(el, "mi") || !std::strcmp(el, "mn") || !std::strcmp(el, "mtext") ||
               !std::strcmp(el, "ms")) {
        if (!had_token || t.empty())
            return fail();
        MathString s;
        // Parsed only to check the text; s is not used afterwards, and the boxes get the text as
        // read.
        if (!MathString::parse_cdata(s, t.c_str(), unsigned(t.size())))
            return fail();
        char const* c = t.c_str();
        // The second letter tells the four names apart: mi, mn, mtext and ms.
        if (el[1] == 'i')
            push(new LayoutIdent(c));
        else if (el[1] == 'n')
            push(new LayoutNumber(c));
        else if (el[1] == 't')
            push(new LayoutText(c));
        else
            push(new LayoutString(c));
    } else if (std::strcmp(el, "oper")) {
        // An oper did all its work at the start tag; other names not handled above are errors.
        fail();
    }
}

// Runs after the last event. Whatever is still open, for instance because the parser stopped
// early, is dropped and counts as an error.
void TemplateFileReader::finish()
{
    text.clear();
    if (current)
        discard_current();
    if (!stack.empty()) {
        fail();
        stack.clear();
    }
    if (!marks.empty()) {
        fail();
        marks.clear();
    }
}

namespace {

void XMLCALL on_start(void* ud, XML_Char const* el, XML_Char const** atts)
{
    auto* r = static_cast<TemplateFileReader*>(ud);
    if (++r->depth > kMaxDepth) {
        std::fprintf(stderr, "template file: elements nested deeper than %d\n", kMaxDepth);
        r->fail();
        // XML_FALSE stops the parser for good, so XML_Parse reports an error and the loop in init
        // ends.
        XML_StopParser(r->parser, XML_FALSE);
        return;
    }
    TemplateFileReader::Attrs a;
    // Expat passes names and values in turn, ended by a null pointer. Only the values are
    // converted to the locale.
    for (; atts && atts[0]; atts += 2)
        a[atts[0]] = to_locale(atts[1], long(std::strlen(atts[1])));
    r->start(el, a);
}

void XMLCALL on_end(void* ud, XML_Char const* el)
{
    auto* r = static_cast<TemplateFileReader*>(ud);
    // Expat may still report the end of an empty element whose start stopped the parser. Its start
    // never reached the reader, so its end must not either.
    if (r->depth-- > kMaxDepth)
        return;
    r->end(el);
}

// Expat may deliver one run of text in several calls, so the pieces are appended. s has no
// terminator; len bounds it.
void XMLCALL on_text(void* ud, XML_Char const* s, int len)
{
    auto* r = static_cast<TemplateFileReader*>(ud);
    if (r->token)
        r->text += to_locale(s, len);
}

}  // namespace

// Puts t in the place of a plain template of the same name, or adds it if there is none. A name
// held by a template of a derived class is refused and the table stays as it was.
bool TemplateTable::replace_plain(MathTemplate* t)
{
    for (auto& slot : mTemplates) {
        if (slot->name == t->name) {
            if (!is_plain(slot.get()))
                return false;
            t->table = this;
            // Replaced in its slot, so the order of the table does not change.
            slot = t;
            return true;
        }
    }
    add(t);
    return true;
}

bool TemplateTable::init(MTstream& in)
{
    TemplateFileReader r(*this);
    XML_Parser p = XML_ParserCreate("UTF-8");
    if (!p)
        return false;
    // on_start needs the handle to stop the parser.
    r.parser = p;
    XML_SetUserData(p, &r);
    XML_SetElementHandler(p, on_start, on_end);
    XML_SetCharacterDataHandler(p, on_text);
    char buf[512];
    for (;;) {
        unsigned got = 0;
        if (in.read(buf, sizeof buf, got) != MTstream::Ok) {
            r.fail();
            break;
        }
        // Only the end of the stream ends the file: a short read may be
        // followed by more data.
        bool const last = got == 0 || in.eom();
        // The last call may carry no bytes; it tells expat that the document ends, so that
        // unclosed elements are reported.
        if (XML_Parse(p, buf, int(got), last) == XML_STATUS_ERROR) {
            r.fail();
            break;
        }
        if (last)
            break;
    }
    XML_ParserFree(p);
    // Must run before the error is read, since leftovers count as one.
    r.finish();
    // Templates stored before an error stay in the table even when this returns false.
    return !r.error;
}

}  // namespace Tark
