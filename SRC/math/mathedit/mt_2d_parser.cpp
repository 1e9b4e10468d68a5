/*
 * Converts formula trees to and from the kernel's mcode through the hooks of the base parser.
 * Reading hands parse() a Target whose kind says what may stand at that place; the buildCat hooks
 * check the kind, fill in the node or the text, and call parse() again for nested values. Writing
 * mirrors this: unparse() gets an Output and a header, and the writeCat hooks emit the payload or
 * unparse the nested parts. mTable is set only while one read or write runs. Each string token
 * overwrites mToken, so a hook uses it before parsing anything else.
 */
#include "mathedit/mt_2d_parser.h"

#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "mathedit/builtin_templates.h"
#include "mathedit/math_xml.h"
#include "tark/tark_host.h"

#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tark {

// What an object being read may be, and what it gave.
struct MT_2D_Parser::Target {
    // The two dom_ kinds expect a domain value and yield neither node nor text; the status alone
    // tells whether the right domain was there.
    enum Kind { math_content, content, string, dom_content, dom_math_content };
    explicit Target(Kind k) : kind(k) {}
    ~Target()
    {
        // A node that nobody took over goes with its target.
        Mut::Ref<MathNode> drop(node);
    }
    // Two copies would both release the same node.
    Target(Target const&) = delete;
    Target& operator=(Target const&) = delete;

    // Hands the node over unreferenced.
    MathNode* take()
    {
        MathNode* n = node;
        node = nullptr;
        return n;
    }

    Kind kind;
    // Owned by the target until take(), so an early return after a node was stored frees it
    // through the destructor.
    MathNode* node = nullptr;
    std::string text;
};

// What is being written.
struct MT_2D_Parser::Output {
    // The two content kinds use node, the other three use text. Both pointers are borrowed and
    // must last until unparse returns.
    enum Kind { math_content, content, domain, name, string };
    Kind kind;
    MathNode const* node;
    char const* text;
};

namespace {

// Whether the tree nests more nodes than the formula XML reader takes, so
// that a formula shown can always be saved and read back. Walked without
// recursion, the tree being as deep as the kernel made it.
bool too_deep(MathNode* top)
{
    // The top counts as depth 1, so a tree of exactly max_depth levels still passes.
    std::vector<std::pair<MathNode*, long>> todo{{top, 1}};
    while (!todo.empty()) {
        auto const [n, depth] = todo.back();
        todo.pop_back();
        if (depth > MathEditContentHandler::max_depth)
            return true;
        for (long i = 0; i < n->count(); ++i)
            if (MathNode* o = n->operand(i))
                todo.emplace_back(o, depth + 1);
    }
    return false;
}

// Header categories for the values whose category does not come from a node; write_node takes its
// own from cat_type().
constexpr uint16_t kString = 0x400A;
constexpr uint16_t kIdent = 0x4014;
constexpr uint16_t kDomain = 0x4023;
constexpr uint16_t kExt = 0x4024;

// Names that the kernel spells differently.
std::string kernel_name(std::string const& s)
{
    // An identifier E is written as "&E;", and "&pi;" as "PI". buildCatIdent turns "PI" back when
    // reading.
    if (s == "E" || s == "I" || s == "D" || s == "Re")
        return "&" + s + ";";
    if (s == "&pi;")
        return "PI";
    return s;
}

// key="value" entries separated by commas or spaces; malformed text ends
// the list and keeps what was found before it.
void split_attributes(char const* p, MathAttribList& out)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (;;) {
        // Separators may repeat or mix: a="1",, b="2" gives two entries.
        while (space(*p) || *p == ',')
            ++p;
        if (!*p)
            return;
        char const* key = p;
        // The key ends at a blank or at the equals sign, and blanks around that sign are skipped,
        // so rows = "2" reads like rows="2".
        while (*p && *p != '=' && !space(*p))
            ++p;
        std::string const k(key, std::size_t(p - key));
        while (space(*p))
            ++p;
        if (k.empty() || *p != '=')
            return;
        ++p;
        while (space(*p))
            ++p;
        if (*p != '"')
            return;
        // The value runs to the next quote with no escapes, so it may hold commas and blanks but
        // no quote.
        char const* value = ++p;
        while (*p && *p != '"')
            ++p;
        // An entry without its closing quote is dropped: rows="2" cols="3 keeps only rows.
        if (!*p)
            return;
        out.emplace_back(
            new MathAttribute(k.c_str(), std::string(value, std::size_t(p - value)).c_str()));
        ++p;
    }
}

}  // namespace

MT_2D_Parser::MT_2D_Parser() = default;
MT_2D_Parser::MT_2D_Parser(MTscanner* scanner) : MTmcodeParser(scanner) {}
MT_2D_Parser::MT_2D_Parser(MTmcodeParser* other) : MTmcodeParser(other) {}
MT_2D_Parser::~MT_2D_Parser() = default;

// ------------------------------------------------------------------ tokens

MTmcodeParser::Stat MT_2D_Parser::getstring()
{
    if (!scanner_)
        return ReadTokenError;
    unsigned int n = 0, stored = 0, got = 0;
    if (scanner_->read(&n, 1, got) != MTscanner::Ok ||
        scanner_->read(&stored, 1, got) != MTscanner::Ok)
        return ReadTokenError;
    // The XDR string starts with its own length word. If that differs from the token's length, the
    // stream is out of step and nothing after it can be read.
    if (stored != n)
        return ReadTokenError;
    // The bytes of an XDR string are its big-endian words. Reading them a
    // block at a time lets the token grow only with data that is really
    // there, so a length beyond the end of the data is refused before the
    // buffer takes that size.
    std::string token;
    // XDR pads a string to whole words: a length of 5 takes 2 words, 8 bytes.
    unsigned long words = (static_cast<unsigned long>(n) + 3) / 4;
    unsigned int block[256];
    while (words) {
        unsigned int const k = words < 256 ? unsigned(words) : 256u;
        if (scanner_->read(block, k, got) != MTscanner::Ok || got != k)
            return ReadTokenError;
        for (unsigned int i = 0; i < k; ++i) {
            unsigned int const w = block[i];
            // Shifting takes the bytes from the high end whatever the byte order of the host:
            // 0x61626300 gives a, b, c and a zero byte.
            char const b[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
            token.append(b, 4);
        }
        words -= k;
    }
    // Cuts off the padding, such as the last 3 of 8 bytes for a length of 5.
    token.resize(n);
    // mToken changes only once the whole string is read; after a failure it still holds the
    // previous token.
    mToken.swap(token);
    return NoError;
}

// Writes what getstring reads back: the length word, then the string through the scanner. The
// length comes from strlen, so the text ends at its first zero byte.
MTmcodeParser::Stat MT_2D_Parser::putstring(char const* s)
{
    if (!scanner_)
        return WriteTokenError;
    std::size_t const len = std::strlen(s);
    // The length word has 32 bits.
    if (len > 0xFFFFFFFFu)
        return WriteTokenError;
    unsigned int const n = unsigned(len);
    unsigned int put = 0;
    if (scanner_->write(&n, 1, put) != MTscanner::Ok || scanner_->write(s, put) != MTscanner::Ok)
        return WriteTokenError;
    return NoError;
}

// ----------------------------------------------------------------- reading

MathTemplate* MT_2D_Parser::cached(MathTemplate*& slot, char const* name)
{
    // Looks the template up on first use. A name the table lacks leaves the slot null, and the
    // next call looks again.
    if (!slot && mTable)
        slot = mTable->get_template(name);
    return slot;
}

int MT_2D_Parser::readTarget(TemplateTable* table, MathNode** node, Target& t)
{
    if (!table || !node)
        return CreateError;
    mTable = table;
    // The cached templates came from the table of the previous call; this call may bring another
    // one.
    mString = mIdent = mNumber = mDummy = nullptr;
    Stat const st = parse(&t);
    // Cleared before the status is checked, so that a failed read does not leave the table behind
    // either.
    mTable = nullptr;
    if (st != NoError)
        return st;
    // A parse can succeed and leave no node. In both cases *node stays untouched and t frees what
    // was read.
    if (!t.node || too_deep(t.node))
        return CreateError;
    *node = t.take();
    return NoError;
}

// The text is copied out of the local target only after the tree has passed all checks.
int MT_2D_Parser::read(TemplateTable* table, MathNode** node, std::string& text)
{
    Target t(Target::math_content);
    int const st = readTarget(table, node, t);
    if (st == NoError)
        text = t.text;
    return st;
}

// With a target of kind content, buildCatExt goes straight to content_element and no MathContent
// domain is expected.
int MT_2D_Parser::readContent(TemplateTable* table, MathNode** node)
{
    Target t(Target::content);
    return readTarget(table, node, t);
}

// Accepts a header without looking at its fields.
MTmcodeParser::Stat MT_2D_Parser::buildHeader(MTmcodeHeader const*)
{
    return NoError;
}

MTmcodeParser::Stat MT_2D_Parser::atom(Target* t, char const* name)
{
    Stat const st = getstring();
    if (st != NoError)
        return st;
    MathTemplate* templ = nullptr;
    // Any name other than the string template shares the mNumber slot, so callers may pass only
    // MathType::string or MathType::cn. A third name would put its template in the slot for
    // numbers.
    if (!std::strcmp(name, MathType::string))
        templ = cached(mString, name);
    else
        templ = cached(mNumber, name);
    MathNode* n = templ ? templ->create_cat_node(mToken.c_str()) : nullptr;
    if (!n)
        return CreateError;
    t->node = n;
    return NoError;
}

// p is the Target that was given to parse(). Its kind decides between a node and plain text; the
// domain and math_content kinds are refused.
MTmcodeParser::Stat MT_2D_Parser::atom_or_text(void* p, char const* name)
{
    auto* t = static_cast<Target*>(p);
    if (t->kind == Target::content)
        return atom(t, name);
    if (t->kind != Target::string)
        return CreateError;
    Stat const st = getstring();
    if (st == NoError)
        t->text = mToken.c_str();
    return st;
}

MTmcodeParser::Stat MT_2D_Parser::buildCatString(void* p, unsigned long)
{
    return atom_or_text(p, MathType::string);
}

// Where a string is expected, the digits are the text.
MTmcodeParser::Stat MT_2D_Parser::buildCatInt(void* p, unsigned long)
{
    return atom_or_text(p, MathType::cn);
}

// A big integer is read like an integer wherever it stands.
MTmcodeParser::Stat MT_2D_Parser::buildCatApm(void* p, unsigned long length)
{
    return buildCatInt(p, length);
}

// Unlike an integer, a float is refused where a string is expected.
MTmcodeParser::Stat MT_2D_Parser::buildCatFloat(void* p, unsigned long)
{
    auto* t = static_cast<Target*>(p);
    if (t->kind != Target::content)
        return CreateError;
    return atom(t, MathType::cn);
}

// Meeting such a value ends the whole read with CreateError, as the next two hooks do.
MTmcodeParser::Stat MT_2D_Parser::buildCatStatList(void*, unsigned long)
{
    return CreateError;
}
MTmcodeParser::Stat MT_2D_Parser::buildCatRat(void*, unsigned long)
{
    return CreateError;
}
MTmcodeParser::Stat MT_2D_Parser::buildCatComplex(void*, unsigned long)
{
    return CreateError;
}

// Serves two places: inside a domain the identifier must be the expected word and makes no node;
// as content it becomes a placeholder or an identifier node.
MTmcodeParser::Stat MT_2D_Parser::buildCatIdent(void* p, unsigned long)
{
    auto* t = static_cast<Target*>(p);
    if (t->kind == Target::dom_content || t->kind == Target::dom_math_content) {
        Stat const st = getstring();
        if (st != NoError)
            return st;
        char const* expected = t->kind == Target::dom_content ? "Content" : "MathContent";
        return mToken == expected ? NoError : CreateError;
    }
    if (t->kind != Target::content)
        return CreateError;
    Stat const st = getstring();
    if (st != NoError)
        return st;
    MathNode* n = nullptr;
    // If the table has no dummy template, n stays null and the read fails; the text is not tried
    // as an ordinary identifier.
    if (mToken == "&placeholder;") {
        if (MathTemplate* d = cached(mDummy, MathType::dummy))
            n = d->create_node();
    } else if (MathTemplate* ci = cached(mIdent, MathType::ci)) {
        n = ci->create_cat_node(mToken == "PI" ? "&pi;" : mToken.c_str());
    }
    if (!n)
        return CreateError;
    t->node = n;
    return NoError;
}

// Reads a version byte and two identifiers. Both are parsed with the same target, so buildCatIdent
// holds each of them against the same expected word.
MTmcodeParser::Stat MT_2D_Parser::buildCatDom(void* p, unsigned long)
{
    auto* t = static_cast<Target*>(p);
    if (t->kind != Target::dom_content && t->kind != Target::dom_math_content)
        return CreateError;
    unsigned char version = 0;
    unsigned int got = 0;
    if (!scanner_ || scanner_->read(&version, 1, got) != MTscanner::Ok)
        return ReadTokenError;
    // The version that writeCatDom writes.
    if (version != 2)
        return CreateError;
    for (int i = 0; i < 2; ++i)
        if (Stat const st = parse(p))
            return st;
    return NoError;
}

// Where content is wanted this is an element of the tree. At the top it is the MathContent
// wrapper: a domain, the body and, with length 3, a text.
MTmcodeParser::Stat MT_2D_Parser::buildCatExt(void* p, unsigned long length)
{
    auto* t = static_cast<Target*>(p);
    if (t->kind == Target::content)
        return content_element(t, length);
    if (t->kind != Target::math_content)
        return CreateError;
    if (length != 2 && length != 3)
        return CreateError;
    Target dom(Target::dom_math_content);
    if (Stat const st = parse(&dom))
        return st;
    Target body(Target::content);
    if (Stat const st = parse(&body))
        return st;
    if (!body.node)
        return CreateError;
    std::string text;
    if (length == 3) {
        Target s(Target::string);
        if (Stat const st = parse(&s))
            return st;
        text = s.text;
        // Only the first backspace becomes a line break; later ones stay as they are.
        std::size_t const bs = text.find('\b');
        if (bs != std::string::npos)
            text[bs] = '\n';
    }
    // The caller's target is filled only now, when all parts have been read. Until then body owns
    // the tree and frees it on an early return.
    t->node = body.take();
    t->text = text;
    return NoError;
}

// The parts come in a fixed order: domain, template name, attributes, a third string, then the
// operands. The length is therefore 4 plus the number of operands.
MTmcodeParser::Stat MT_2D_Parser::content_element(Target* t, unsigned long length)
{
    if (length < 4)
        return CreateError;
    Target dom(Target::dom_content);
    if (Stat const st = parse(&dom))
        return st;
    Target name(Target::string);
    if (Stat const st = parse(&name))
        return st;
    MathTemplate* templ = mTable ? mTable->get_template(name.text.c_str()) : nullptr;
    if (!templ)
        return CreateError;
    // With arity 2 a fixed template needs a length of exactly 6, a variadic one 6 or more. This is
    // checked before a node is made.
    unsigned long const need = static_cast<unsigned long>(templ->arity) + 4;
    if (templ->variadic ? length < need : length != need)
        return CreateError;
    Target attrs(Target::string);
    if (Stat const st = parse(&attrs))
        return st;
    MathAttribList list;
    split_attributes(attrs.text.c_str(), list);
    // The string has to be read to reach the operands, but its text is not used. writeCatExt
    // writes an empty one in its place.
    Target third(Target::string);
    if (Stat const st = parse(&third))
        return st;
    Target made(Target::content);
    // Held in a target, so that a failing operand frees the node together with the operands
    // already appended.
    made.node = templ->create_node();
    if (!made.node)
        return CreateError;
    for (unsigned long i = 4; i < length; ++i) {
        Target operand(Target::content);
        if (Stat const st = parse(&operand))
            return st;
        if (!operand.node)
            return CreateError;
        made.node->append(operand.take());
    }
    // Applied after the operands, and before the shape check, which compares the table's rows and
    // columns with the real operand count.
    made.node->attribute_list(&list);
    // A shape far beyond the operands would make the layout walk empty cells.
    if (auto* tab = dynamic_cast<MathTableNode*>(made.node))
        if (!MathTableNode::shape_fits(tab->rows(), tab->cols(), (unsigned long)tab->count()))
            return CreateError;
    // Negation and subtraction are both kept as a sum with signs. Negate flips the sign of operand
    // 0, minus that of operand 1, so a minus b is a sum whose second term is negative. The exact
    // type is compared, so a class derived from either template would not match.
    if (auto* sum = dynamic_cast<MathPlusNode*>(made.node)) {
        if (typeid(*templ) == typeid(NegateTemplate))
            sum->toggle_sign(0);
        else if (typeid(*templ) == typeid(MinusTemplate))
            sum->toggle_sign(1);
    }
    t->node = made.take();
    return NoError;
}

// ----------------------------------------------------------------- writing

int MT_2D_Parser::write(TemplateTable* table, MathNode* node, bool header)
{
    if (!table || !node)
        return CreateError;
    mTable = table;
    Stat st = NoError;
    // The header goes out before the value; if it fails, the value is not written.
    if (header) {
        MTmcodeHeader const h(150, 2, 2, 4);
        st = unparse(&h);
    }
    if (st == NoError) {
        Output const out{Output::math_content, node, nullptr};
        // Two parts, domain and body. The optional text is not written, and buildCatExt takes 2 as
        // well as 3.
        MTdataHeader const h(kExt, 0, 2);
        st = unparse(&out, &h);
    }
    mTable = nullptr;
    return st;
}

MTmcodeParser::Stat MT_2D_Parser::write_string(char const* s)
{
    Output const out{Output::string, nullptr, s};
    MTdataHeader const h(kString, 0, 0);
    return unparse(&out, &h);
}

MTmcodeParser::Stat MT_2D_Parser::write_node(MathNode const* node)
{
    Output const out{Output::content, node, nullptr};
    // The category is cut to its low 14 bits before the category bit is set, and the child count
    // comes from the node. The node must not be null.
    MTdataHeader const h(uint16_t(MTdataHeader::MC_cat_bit_ | (node->cat_type() & 0x3FFF)), 0,
                         uint32_t(node->cat_childs()));
    return unparse(&out, &h);
}

// The order of the parts must stay the one that buildCatExt and content_element read.
MTmcodeParser::Stat MT_2D_Parser::writeCatExt(void const* p, unsigned long)
{
    auto const* o = static_cast<Output const*>(p);
    // The count stands for the two names that writeCatDom writes.
    MTdataHeader const dh(kDomain, 0, 2);
    if (o->kind == Output::math_content) {
        Output const dom{Output::domain, nullptr, "MathContent"};
        if (Stat const st = unparse(&dom, &dh))
            return st;
        return write_node(o->node);
    }
    if (o->kind != Output::content || !o->node)
        return CreateError;
    MathNode const* n = o->node;
    Output const dom{Output::domain, nullptr, "Content"};
    if (Stat const st = unparse(&dom, &dh))
        return st;
    if (Stat const st = write_string(n->content_type_name()))
        return st;
    if (Stat const st = write_string(n->attribute_string().c_str()))
        return st;
    // Fills the place of the third string; without it content_element would take the first operand
    // for that string.
    if (Stat const st = write_string(""))
        return st;
    for (long i = 0; i < n->count(); ++i)
        if (Stat const st = write_node(n->operand(i)))
            return st;
    return NoError;
}

// Writes the version byte and then the same word twice, each as an identifier value of its own, as
// buildCatDom expects.
MTmcodeParser::Stat MT_2D_Parser::writeCatDom(void const* p, unsigned long)
{
    auto const* o = static_cast<Output const*>(p);
    if (o->kind != Output::domain || !scanner_)
        return CreateError;
    unsigned char const version = 2;
    unsigned int put = 0;
    if (scanner_->write(&version, 1, put) != MTscanner::Ok)
        return WriteTokenError;
    Output const name{Output::name, nullptr, o->text};
    MTdataHeader const h(kIdent, 0, 0);
    for (int i = 0; i < 2; ++i)
        if (Stat const st = unparse(&name, &h))
            return st;
    return NoError;
}

MTmcodeParser::Stat MT_2D_Parser::writeCatIdent(void const* p, unsigned long)
{
    auto const* o = static_cast<Output const*>(p);
    if (o->kind == Output::name)
        return putstring(kernel_name(o->text).c_str());
    if (o->kind != Output::content || !o->node)
        return CreateError;
    // A name generated by the table takes precedence over the node's text and is written as it
    // stands, without kernel_name.
    if (mTable)
        if (char const* generated = mTable->generated_ident_name(const_cast<MathNode*>(o->node)))
            return putstring(generated);
    return putstring(kernel_name(o->node->cat_text()).c_str());
}

// Takes text from write_string as well as nodes, while the float hook takes only nodes.
MTmcodeParser::Stat MT_2D_Parser::writeCatString(void const* p, unsigned long)
{
    auto const* o = static_cast<Output const*>(p);
    if (o->kind == Output::string)
        return putstring(o->text);
    if (o->kind != Output::content || !o->node)
        return CreateError;
    return putstring(o->node->cat_text().c_str());
}

MTmcodeParser::Stat MT_2D_Parser::writeCatInt(void const* p, unsigned long length)
{
    return writeCatString(p, length);
}

MTmcodeParser::Stat MT_2D_Parser::writeCatFloat(void const* p, unsigned long)
{
    auto const* o = static_cast<Output const*>(p);
    if (o->kind != Output::content || !o->node)
        return CreateError;
    std::string s = o->node->cat_text();
    char const dp = decimal_point();
    // The node's text uses the decimal point of decimal_point(), the stream a period. With a
    // comma, "3,14" is written as "3.14"; only the first occurrence is changed.
    if (dp != '.') {
        std::size_t const at = s.find(dp);
        if (at != std::string::npos)
            s[at] = '.';
    }
    return putstring(s.c_str());
}

MTmcodeParser::Stat MT_2D_Parser::writeCatRat(void const*, unsigned long)
{
    return NoError;
}
MTmcodeParser::Stat MT_2D_Parser::writeCatComplex(void const*, unsigned long)
{
    return NoError;
}

}  // namespace Tark
