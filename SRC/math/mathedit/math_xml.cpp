/*
 * Builds a formula tree from parser events, and reads formulas from the clipboard. Names are first
 * mapped to ids; startElement then creates a node through the template table, add_node hangs it
 * under the open node mCurrent, and endElement completes it and steps back to its parent. Text is
 * gathered in mText and mAtomText while an "ident", "num" or "str" is open and given to the atom
 * when it closes. An error goes through fail, which throws. After a successful parse, node() wraps
 * the tree in a root with the attributes of "math"; reset() prepares the handler for another
 * formula.
 */
#include "mathedit/math_xml.h"

#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "mcode/mt_stream.h"
#include "mut/mut_unicode.h"
#include "tark/tark_clipboard.h"
#include "tark/tark_host.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace Tark {

namespace {

char const* const kNamespace = "http://www.kalix.org/xml/MathEditContent";

// These ids index kNames, so both must keep the same order. They start at 1 because 0 means
// unknown, and tmp_ must stay last as it bounds the search in name_id.
enum Name {
    chr_ = 1,
    coll_,
    cols_,
    expr_,
    frl_,
    iacc_,
    ident_,
    ipop_,
    isub_,
    isup_,
    isubsup_,
    irow_,
    math_,
    kxType_,
    nm_,
    num_,
    plh_,
    plus_,
    readonly_,
    rowl_,
    rows_,
    sgn_,
    str_,
    style_,
    tab_,
    tmp_
};

char const* const kNames[] = {nullptr,  "chr",  "coll", "cols",  "expr",    "frl",      "iacc",
                              "ident",  "ipop", "isub", "isup",  "isubsup", "irow",     "math",
                              "kxType", "nm",   "num",  "plh",   "plus",    "readonly", "rowl",
                              "rows",   "sgn",  "str",  "style", "tab",     "tmp"};

int name_id(char const* name)
{
    for (int i = 1; i <= tmp_; ++i)
        if (std::strcmp(kNames[i], name) == 0)
            return i;
    return 0;
}

// Null means the attribute is absent, which callers tell apart from one that is present but empty.
char const* attribute(std::vector<Xml::Attribute> const& attributes, int id)
{
    for (auto const& a : attributes)
        if (a.id == id)
            return a.value;
    return nullptr;
}

// "1" or "true", "0" or "false"; false for any other text.
bool boolean(char const* text, bool& value)
{
    // When false is returned, value is left untouched, so the caller's default survives absent or
    // unreadable text.
    if (!text)
        return false;
    if (!std::strcmp(text, "1") || !std::strcmp(text, "true"))
        return value = true, true;
    if (!std::strcmp(text, "0") || !std::strcmp(text, "false"))
        return value = false, true;
    return false;
}

// A decimal count with blanks around it; 0 when absent or unreadable.
long count(char const* text)
{
    if (!text)
        return 0;
    char* end;
    long const v = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    // Trailing text other than blanks voids the whole number: " 12 " gives 12 and "12x" gives 0. A
    // sign is accepted, so callers must reject negative results themselves.
    return *end ? 0 : v;
}

std::string to_local(char const* utf8, std::size_t length)
{
    long const n = Mut::utf8ToLocLength(utf8, long(length));
    if (n <= 0)
        return std::string();
    // Allocates one byte more than the measured length, then cuts the string to the count the
    // conversion reports; a negative count leaves it empty.
    std::string out(std::size_t(n) + 1, '\0');
    long const m = Mut::utf8ToLoc(utf8, long(length), &out[0], unsigned(out.size()));
    out.resize(std::size_t(m < 0 ? 0 : m));
    return out;
}

std::string out_of_range(long rows, long cols)
{
    return "tab@rows " + std::to_string(rows) + " and tab@cols " + std::to_string(cols) +
           " out of range";
}

}  // namespace

char const* BadMathEditContent::what() const noexcept
{
    return "bad formula XML";
}

MathEditContentHandler::MathEditContentHandler(TemplateTable* table) : mTable(table) {}

MathEditContentHandler::~MathEditContentHandler() = default;

char const* MathEditContentHandler::nameSpace()
{
    return kNamespace;
}

std::ostream& MathEditContentHandler::error()
{
    return std::cerr << "Error in math: ";
}

// Never returns, so callers use the pointer they have just checked without an else branch. The
// flag is set before the throw, so later events are already ignored.
void MathEditContentHandler::fail(std::string const& message)
{
    error() << message << std::endl;
    mFailed = true;
    throw BadMathEditContent();
}

bool MathEditContentHandler::elementName(char const* ns, char const* name, int& nsid, int& id)
{
    nsid = 0;
    // A name without a namespace is accepted with nsid 0, one in the formula namespace with nsid
    // 1.
    if (ns && *ns) {
        if (std::strcmp(ns, kNamespace) != 0) {
            error() << "unknown namespace '" << ns << "'" << std::endl;
            return false;
        }
        nsid = 1;
    }
    id = name_id(name);
    if (id == 0) {
        error() << "unknown element or attribute '" << name << "'" << std::endl;
        return false;
    }
    return true;
}

// Elements and attributes share one name table, so an attribute name such as "tmp" passes as an
// element here and is refused only by the default case of startElement.
bool MathEditContentHandler::attributeName(char const* ns, char const* name, int& nsid, int& id)
{
    return elementName(ns, name, nsid, id);
}

MathTemplate* MathEditContentHandler::required(char const* name, char const* shown)
{
    // A missing table is reported just like a missing template, so the result is never null.
    MathTemplate* t = mTable ? mTable->get_template(name) : nullptr;
    if (!t)
        fail(std::string("template '") + shown + "' missing");
    return t;
}

void MathEditContentHandler::flush_text(char const* element)
{
    // Returns before the atom check, so an element without pending text raises no error here.
    if (mText.empty())
        return;
    if (!dynamic_cast<MathAtomNode*>(mCurrent))
        fail(element);
    std::string const local = to_local(mText.data(), mText.size());
    // Moves the pending UTF-8 text into the atom's text in local encoding. Clearing mText
    // afterwards keeps the same run from being appended again by the next flush.
    mAtomText.append(MathString::normal, local.data(), unsigned(local.size()));
    mText.clear();
}

void MathEditContentHandler::add_node(MathNode* n, std::vector<Xml::Attribute> const& attributes)
{
    // Holds the new node from the start, so it is released if the depth check throws.
    Mut::Ref<MathNode> keep(n);
    // Trees are measured, drawn and freed recursively: a damaged document
    // must not nest them deep enough to exhaust the stack.
    if (mDepth >= max_depth)
        fail("nesting deeper than " + std::to_string(max_depth) + " levels");
    ++mDepth;
    bool ip = false;
    if (boolean(attribute(attributes, ipop_), ip) && ip)
        n->ip_operand(true);
    if (mCurrent) {
        mCurrent->append(n);
        // mCurrent is a plain pointer. A node its parent did not accept would be freed when keep
        // goes out of scope, so mStray holds it while it is the open node.
        if (n->parent() != mCurrent)
            mStray.push_back(n);  // an atom takes no operands
    } else
        mRoot = n;
    mCurrent = n;
}

void MathEditContentHandler::startElement(int, int id,
                                          std::vector<Xml::Attribute> const& attributes)
{
    // Each element event clears the flag, so it stays set only if the end of "math" was the last
    // one.
    finished = false;
    if (mFailed)
        return;
    switch (id) {
    case math_: {
        // Remembers whether a readable value was given, so node() leaves the root's own setting
        // alone when it was not. "math" creates no node, hence the return without add_node.
        mReadOnlyGiven = boolean(attribute(attributes, readonly_), mReadOnly);
        char const* s = attribute(attributes, style_);
        mStyle = s && *s ? to_local(s, std::strlen(s)) : std::string();
        char const* k = attribute(attributes, kxType_);
        mKxType = k && *k ? to_local(k, std::strlen(k)) : std::string();
        return;
    }
    case ident_:
    case num_:
    case str_: {
        char const* element = id == ident_ ? "ident" : id == num_ ? "num" : "str";
        // There is one text buffer and one flag, so text elements cannot nest.
        if (mInText)
            fail(std::string("illegal <") + element + ">");
        char const* templ = id == ident_ ? "ci" : id == num_ ? "cn" : "string";
        MathNode* n = required(templ, templ)->create_node();
        mInText = true;
        mText.clear();
        mAtomText = MathString();
        add_node(n, attributes);
        return;
    }
    case chr_: {
        if (!mInText || !dynamic_cast<MathAtomNode*>(mCurrent))
            fail("illegal <chr>");
        char const* nm = attribute(attributes, nm_);
        if (!nm)
            fail("chr@nm missing");
        MathString c;
        if (!MathString::parse_char_name(c, nm, unsigned(std::strlen(nm))))
            fail(std::string("chr@nm '") + nm + "' unknown");
        // Number text is read as character data when <num> closes: the
        // character goes into it by its name.
        if (dynamic_cast<MathNumberNode*>(mCurrent)) {
            mText.append("&").append(nm).append(";");
            return;
        }
        // Text before the character must be moved first to keep the order: "a", a chr and "b"
        // inside an ident end up in that sequence, the "b" being flushed when the ident closes.
        flush_text("illegal <chr>");
        mAtomText.append(c);
        return;
    }
    case expr_: {
        char const* tmp = attribute(attributes, tmp_);
        if (!tmp)
            fail("expr@tmp missing");
        MathTemplate* t = mTable ? mTable->get_template(tmp) : nullptr;
        if (!t)
            fail(std::string("expr@tmp '") + tmp + "' unknown");
        add_node(t->create_node(), attributes);
        return;
    }
    case tab_: {
        char const* tmp = attribute(attributes, tmp_);
        if (!tmp)
            fail("tab@tmp missing");
        MathTemplate* t = mTable ? mTable->get_template(tmp) : nullptr;
        if (!t)
            fail(std::string("tab@tmp '") + tmp + "' unknown");
        long const rows = count(attribute(attributes, rows_)),
                   cols = count(attribute(attributes, cols_));
        // Negative values must be refused before the casts below, which would turn -1 into a huge
        // unsigned count.
        if (rows < 0 || cols < 0)
            fail(out_of_range(rows, cols));
        MathTableNode* n = new MathTableNode(t, (unsigned long)rows, (unsigned long)cols);
        // Keeps the table alive while its attributes are set and, if add_node throws, releases it.
        Mut::Ref<MathNode> keep(n);
        n->attribute("rowlines", attribute(attributes, rowl_));
        n->attribute("columnlines", attribute(attributes, coll_));
        n->attribute("framelines", attribute(attributes, frl_));
        add_node(n, attributes);
        return;
    }
    case iacc_: {
        char const* nm = attribute(attributes, nm_);
        if (!nm)
            fail("iacc@nm missing");
        // Accent templates are looked up with a suffix, and two spellings are changed to lower
        // case first: "OverBar" becomes "overbar_accent".
        std::string name = nm;
        if (name == "OverBar")
            name = "overbar";
        else if (name == "UnderBar")
            name = "underbar";
        MathTemplate* t = mTable ? mTable->get_template((name + "_accent").c_str()) : nullptr;
        if (!t)
            fail("iacc@nm '" + name + "' unknown");
        add_node(t->create_node(), attributes);
        return;
    }
    case isub_:
        add_node(required("subscript", "subscript")->create_node(), attributes);
        return;
    case isup_:
        add_node(required("superscript", "superscript")->create_node(), attributes);
        return;
    case isubsup_:
        add_node(required("subsupscript", "subsupscript")->create_node(), attributes);
        return;
    case irow_:
        add_node(required("joinsymb", "joinsymb")->create_node(), attributes);
        return;
    case plh_: {
        MathTemplate* t = mTable ? mTable->get_dummy_template() : nullptr;
        if (!t)
            fail("template 'placeholder' missing");
        add_node(t->create_node(), attributes);
        return;
    }
    case plus_: {
        MathNode* n = required("plus", "plus")->create_node();
        char const* sgn = attribute(attributes, sgn_);
        // A stack, because sums nest: the signs of an outer plus wait here while inner ones are
        // read. An absent sgn pushes an empty string, so each plus that ends has an entry to pop.
        mSigns.push_back(sgn ? sgn : "");
        add_node(n, attributes);
        return;
    }
    default:
        fail("illegal element");
    }
}

void MathEditContentHandler::endElement(int, int id)
{
    finished = false;
    if (mFailed)
        return;
    switch (id) {
    // A chr opened no node, so it must return before the depth and mCurrent are stepped back
    // below.
    case chr_:
        return;
    case math_:
        finished = true;
        return;
    case ident_:
    case str_:
        if (!mInText)
            fail("illegal <str> or <ident>");
        mInText = false;
        flush_text("illegal <str> or <ident>");
        // An atom that received no text keeps the state create_node gave it.
        if (auto* atom = dynamic_cast<MathAtomNode*>(mCurrent); atom && !mAtomText.empty())
            atom->text(mAtomText, -1);
        mAtomText = MathString();
        break;
    case num_: {
        MathNumberNode* n = dynamic_cast<MathNumberNode*>(mCurrent);
        if (!mInText || !n)
            fail("illegal <num>");
        mInText = false;
        std::string text = to_local(mText.data(), mText.size());
        char const dp = decimal_point();
        // The XML writes numbers with a point, so the first one is replaced by the local decimal
        // character: with a comma, "3.14" becomes "3,14".
        if (dp != '.') {
            std::size_t const i = text.find('.');
            if (i != std::string::npos)
                text[i] = dp;
        }
        n->text(text.c_str());
        mText.clear();
        break;
    }
    case tab_:
        // A damaged document must not make the layout walk a huge table;
        // the operands read show what the shape may be.
        if (auto* t = dynamic_cast<MathTableNode*>(mCurrent))
            if (!MathTableNode::shape_fits(t->rows(), t->cols(), (unsigned long)t->count()))
                fail(out_of_range(long(t->rows()), long(t->cols())));
        break;
    case plus_: {
        if (mSigns.empty())
            fail("plus@sgn missing or empty");
        MathPlusNode* p = dynamic_cast<MathPlusNode*>(mCurrent);
        if (!p)
            fail("illegal <plus>");
        // Set only now, when the operands have been appended. The top entry belongs to this plus,
        // since inner ones have popped theirs.
        p->attribute("Signs", mSigns.back().c_str());
        mSigns.pop_back();
        break;
    }
    default:
        break;
    }
    // An end with no open node is refused before its parent is asked for.
    if (!mCurrent)
        fail("illegal element");
    --mDepth;
    // Becomes null once the closed node has no MathNode above it, that is, after the outermost
    // node.
    mCurrent = dynamic_cast<MathNode*>(mCurrent->parent());
}

void MathEditContentHandler::characterData(char const* data, unsigned int len)
{
    // Text outside the text elements, such as indentation, is dropped. Data may arrive in several
    // pieces and is therefore appended.
    if (mInText && !mFailed)
        mText.append(data, len);
}

MathRootNode* MathEditContentHandler::node()
{
    if (!mRoot)
        return nullptr;
    // Every call makes a new root over the same tree, and the handler keeps its own reference
    // until reset() or cleanup(). The caller should take the root into a reference, as
    // get_from_clipboard does.
    MathRootNode* r = new MathRootNode(mRoot.get());
    if (mReadOnlyGiven)
        r->read_only(mReadOnly);
    if (!mStyle.empty())
        r->style(mStyle.c_str());
    if (!mKxType.empty())
        r->kxType(mKxType.c_str());
    return r;
}

void MathEditContentHandler::reset()
{
    mRoot = nullptr;
    // mCurrent holds no reference, so it has to be cleared together with mRoot and mStray, which
    // may own the node it points to.
    mCurrent = nullptr;
    mDepth = 0;
    mStray.clear();
    mStyle.clear();
    mKxType.clear();
    mReadOnlyGiven = mReadOnly = false;
    mSigns.clear();
    mText.clear();
    mAtomText = MathString();
    mInText = false;
    mFailed = false;
    finished = false;
}

// Drops the tree before the base class cleans up; node() returns null from then on, so the formula
// must be fetched earlier.
void MathEditContentHandler::cleanup()
{
    mRoot = nullptr;
    mCurrent = nullptr;
    mDepth = 0;
    mStray.clear();
    mAtomText = MathString();
    mInText = false;
    mFailed = false;
    Xml::Handler::cleanup();
}

// ------------------------------------------------------------- clipboard

bool MathNode::is_on_clipboard()
{
    Clipboard* c = Clipboard::object();
    char const* formats[] = {MathEditContentMimeType, TextSource::MimeType};
    // Plain text counts too, so true does not promise a formula: get_from_clipboard can still
    // return null.
    return c && c->provides(formats, 2) != 0;
}

// Returns a node carrying one reference for the caller, or null. Formula XML is preferred; if it
// is offered but cannot be read, the result is null and the plain text is not tried. Exceptions
// also end in null.
MathNode* MathNode::get_from_clipboard(TemplateTable* table)
{
    Clipboard* c = Clipboard::object();
    if (!c || !table)
        return nullptr;
    try {
        char const* math[] = {MathEditContentMimeType};
        if (int const h = c->provides(math, 1)) {
            MTheapStream stream(512, 512);
            if (!c->get_data(h, stream))
                return nullptr;
            MathEditContentHandler handler(table);
            Xml::Parser parser(&handler, true, nullptr);
            if (!parser.parse(reinterpret_cast<char const*>(stream.data()), stream.length(), true))
                return nullptr;
            Mut::Ref<MathRootNode> root(handler.node());
            MathNode* n = root ? root->node() : nullptr;
            // root and handler give up their references on return, so the caller's own is added
            // while they still hold the node.
            if (n)
                n->ref();
            return n;
        }
        char const* text[] = {TextSource::MimeType};
        if (int const h = c->provides(text, 1)) {
            MTheapStream stream(512, 512);
            if (!c->get_data(h, stream))
                return nullptr;
            stream.rewind();
            std::string const s(reinterpret_cast<char const*>(stream.data()), stream.length());
            // The text is tried as a number first and as an identifier only when that yields
            // nothing.
            Mut::Ref<MathNode> n = table->number_from_string(s.c_str());
            if (!n)
                n = table->ident_from_string(s.c_str());
            if (n)
                n->ref();
            return n.get();
        }
    } catch (std::exception const&) {}
    return nullptr;
}

}  // namespace Tark
