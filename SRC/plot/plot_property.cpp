/*
 * Holds the untyped part of the attribute machinery: neutral answers for descriptors, the sorted
 * table of a class, and the parsers and writers that the typed kinds plug in. A table builds
 * itself on first use through init(), after which get() finds one descriptor by binary search and
 * the other methods run over all descriptors for one element. The descriptors are shared by all
 * elements of a class, so the element is passed to every call and holds the values itself.
 */
#include "plot/plot_property.h"

#include "plot/plot_propertyimpl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace PlotDom {

// ---------------------------------------------------------------------------
// Property defaults

Property::Property(int id) : mToken(getToken(id)) {}
Property::~Property() {}

bool Property::inherited() const
{
    return false;
}
bool Property::mandatory() const
{
    return false;
}
// False tells the caller that nothing was refreshed; mandatory and list-stored kinds keep this
// answer.
bool Property::update(PlotElement*, std::vector<PlotElement*>&)
{
    return false;
}
void Property::normalizeAttribute(PlotElement*, MDom::Element*) {}
void Property::putXml(std::ostream&, PlotElement*) {}
void Property::putCmd(CmdOStream&, PlotElement*) {}
// The neutral answer for kinds that hold no value in a member; the member-stored kinds override
// it.
bool Property::hasAttribute(PlotElement*)
{
    return false;
}
bool Property::getAttribute(PlotElement*, Mut::Variant&)
{
    return false;
}
Mut::Variant Property::getProperty(PlotElement*)
{
    return Mut::Variant();
}
bool Property::isPropertyEnabled(PlotElement*)
{
    return true;
}
void Property::setProperty(PlotElement*, Mut::Variant const&) {}
void Property::setAttributeRaw(PlotElement*, Mut::Variant const&) {}
void Property::removeAttributeRaw(PlotElement*) {}
bool Property::afterAttributeChange(PlotElement*, MDom::Element*)
{
    return false;
}
void Property::copyValue(PlotElement*, PlotElement*) {}

// ---------------------------------------------------------------------------
// PropertyListMgr

namespace {

// One lock serves all tables. It is recursive so that an insertAll which looks something up in
// another table can build that one on the same thread without a deadlock.
std::recursive_mutex& critical()
{
    static std::recursive_mutex m;
    return m;
}

// Both tokens need a text, since strcmp does not accept null.
bool textLess(Mut::Token a, Mut::Token b)
{
    return std::strcmp(a.text(), b.text()) < 0;
}

}  // namespace

PropertyListMgr::~PropertyListMgr() {}

void PropertyListMgr::init()
{
    // The acquire load pairs with the release store at the end: a thread that reads 2 also sees
    // the finished mProps and may go on without the lock.
    if (mState.load(std::memory_order_acquire) == 2)
        return;
    std::lock_guard<std::recursive_mutex> lock(critical());
    // Another thread may have finished the table while this one waited for the lock.
    if (mState.load(std::memory_order_relaxed) == 2)
        return;
    mState.store(1, std::memory_order_relaxed);
    // Drops entries left behind if an earlier insertAll ended in an exception, which leaves the
    // state at 1 and makes the next call build again.
    mProps.clear();
    insertAll();
    mState.store(2, std::memory_order_release);
}

Property* PropertyListMgr::get(Mut::Token t)
{
    init();
    if (t.isNull())
        return nullptr;
    // Finds the first entry whose text is not less than that of t; the token comparison below then
    // tells a hit from a mere neighbour.
    auto it = std::lower_bound(
        mProps.begin(), mProps.end(), t,
        [](PropertyHolder const& h, Mut::Token k) { return textLess(h.token, k); });
    return it != mProps.end() && it->token == t ? it->property : nullptr;
}

void PropertyListMgr::put(Mut::Token t, Property* p)
{
    // Keeps mProps sorted by text, as get() requires. An equal word goes after the existing one,
    // so the descriptor put first is the one get() finds. There is no init() here because
    // insertAll, which calls put(), runs inside it.
    auto it = std::upper_bound(
        mProps.begin(), mProps.end(), t,
        [](Mut::Token k, PropertyHolder const& h) { return textLess(k, h.token); });
    mProps.insert(it, PropertyHolder{t, p});
}

std::vector<PropertyHolder> const& PropertyListMgr::entries()
{
    init();
    return mProps;
}

void PropertyListMgr::updateProperties(PlotElement* e)
{
    init();
    // An inherited value comes from the first element of the inheritance
    // chain that sets it, which inheritingFrom finds through the style
    // index: the whole chain, which may hold every sibling style, is never
    // walked once per property.
    std::vector<PlotElement*> from;
    for (PropertyHolder const& h : mProps) {
        // The vector is reused, so the source of the previous property must go first. It then
        // holds one element at most, and stays empty for kinds that do not inherit.
        from.clear();
        if (h.property->inherited())
            if (PlotElement* s = dynamic_cast<PlotElement*>(e->inheritingFrom(h.token)))
                from.push_back(s);
        h.property->update(e, from);
    }
}

void PropertyListMgr::normalizeAttributes(PlotElement* e)
{
    init();
    // Removing an attribute changes the element and not this table, so the loop stays valid.
    for (PropertyHolder const& h : mProps)
        if (MDom::Element* from = e->inheritingFrom(h.token))
            h.property->normalizeAttribute(e, from);
}

void PropertyListMgr::putXml(std::ostream& os, PlotElement* e)
{
    init();
    // Inherited and default values are left out, so reading the output back does not turn them
    // into the element's own.
    for (PropertyHolder const& h : mProps)
        if (e->hasAttribute(h.token))
            h.property->putXml(os, e);
}

void PropertyListMgr::putCmd(CmdOStream& cmd, PlotElement* e)
{
    init();
    for (PropertyHolder const& h : mProps)
        if (e->hasAttribute(h.token))
            h.property->putCmd(cmd, e);
}

void PropertyListMgr::copyValues(PlotElement* from, PlotElement* to)
{
    init();
    for (PropertyHolder const& h : mProps)
        h.property->copyValue(from, to);
}

// ---------------------------------------------------------------------------
// Parsers

bool LongParser::operator()(long& out, char const* text) const
{
    // Leading blanks are skipped and text after the number is ignored: " 12 px" gives 12.
    return text && std::sscanf(text, " %ld ", &out) == 1;
}

bool BoolParser::operator()(bool& out, char const* text) const
{
    // Ten characters and the terminating zero fit exactly. A longer word is cut at ten and matches
    // none of the four accepted spellings.
    char word[11] = {0};
    if (!text || std::sscanf(text, " %10s ", word) != 1)
        return false;
    if (!std::strcmp(word, "1") || !std::strcmp(word, "true")) {
        out = true;
        return true;
    }
    if (!std::strcmp(word, "0") || !std::strcmp(word, "false")) {
        out = false;
        return true;
    }
    return false;
}

bool DoubleParser::operator()(double& out, char const* text) const
{
    return text && std::sscanf(text, " %lf ", &out) == 1;
}

bool P2Parser::operator()(P2& out, char const* text) const
{
    // Both numbers must be present. With "3" alone, x is already written when false comes back, so
    // callers must not use out after a failure.
    return text && std::sscanf(text, " %lf %lf ", &out.x, &out.y) == 2;
}

bool P3Parser::operator()(P3& out, char const* text) const
{
    return text && std::sscanf(text, " %lf %lf %lf ", &out.x, &out.y, &out.z) == 3;
}

bool TokenParser::operator()(Mut::Token& out, char const* text) const
{
    if (!text)
        return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    char const* p = text;
    while (blank(*p))
        ++p;
    char const* end = p;
    while (*end && !blank(*end))
        ++end;
    if (end == p)
        return false;
    // Any word becomes a token, known or not; the enumerated kinds refuse foreign ones later in
    // testValue. "  Solid x" gives Solid, and text of blanks alone fails.
    std::string const word(p, end);
    out = Mut::Token(word.c_str(), true);
    return true;
}

bool Utf8StringParser::operator()(Mut::FixedStringBase<char>& out, char const* text) const
{
    // Null text counts as the empty string, so this parser does not fail.
    out = text ? text : "";
    return true;
}

bool MStringParser::operator()(Mut::FixedStringBase<char>& out, char const* text) const
{
    out = utf8ToFixedMString(text);
    return true;
}

// ---------------------------------------------------------------------------
// Writers and value rules

void GenericPutXml<P2>::operator()(std::ostream& os, P2 const& p) const
{
    putXmlDouble(os, p.x);
    os << ' ';
    putXmlDouble(os, p.y);
}

void GenericPutXml<P3>::operator()(std::ostream& os, P3 const& p) const
{
    putXmlDouble(os, p.x);
    os << ' ';
    putXmlDouble(os, p.y);
    os << ' ';
    putXmlDouble(os, p.z);
}

void RGBAPutCmd::operator()(CmdOStream& cmd, RGBA c) const
{
    // Channels 0 to 255 become fractions from 0 to 1: 255, 0, 51 give 1, 0 and 0.2. Alpha follows
    // as a fourth entry unless it is 255.
    cmd << '[' << c.red() / 255.0 << ',' << c.green() / 255.0 << ',' << c.blue() / 255.0;
    if (c.alpha() != 255)
        cmd << ',' << c.alpha() / 255.0;
    cmd << ']';
}

void FontStylePutCmd::operator()(CmdOStream& cmd, FontStyle const& f) const
{
    cmd << "[\"";
    putCmdString(cmd.stream(), f.family.text());
    cmd << "\"," << f.size;
    if (f.bold)
        cmd << ",Bold";
    if (f.italic)
        cmd << ",Italic";
    cmd << ',';
    RGBAPutCmd()(cmd, f.colour);
    // The last comma is already written, so an alignment without text leaves an empty last entry.
    cmd << ',' << (f.alignment.text() ? f.alignment.text() : "") << ']';
}

bool ValueRule<FontStyle>::valid(FontStyle const& f)
{
    return !f.family.text() || !std::strchr(f.family.text(), '\'');
}

void illegalValueString(PlotElement* e, Mut::Token name)
{
    // Reports first, then throws, so control does not return to the setter and the attribute stays
    // as it was.
    e->domError("illegal value string [attribute '%s']\n", name.text());
    throw MDom::DomException(12);
}

void illegalValue(PlotElement* e, Mut::Token name)
{
    // Unlike illegalValueString this returns; maySetAttribute passes the refusal on as false.
    e->domError("illegal value [attribute '%s']\n", name.text());
}

PlotElement* asPlotElement(MDom::Element* e)
{
    return dynamic_cast<PlotElement*>(e);
}

}  // namespace PlotDom
