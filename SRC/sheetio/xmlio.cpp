/*
 * Reads and writes the XML of files: it feeds a device to the parser in blocks, maps names to ids,
 * and converts values to and from attribute text. Integers and doubles pass through a fixed C
 * locale in both directions. A bad value is reported by a warning and the ok flag, which the
 * attrValue overloads with a number or bool default turn into that default, whereas parseAll and
 * the writers throw IOException. Writing is layered: attribute text goes through the general
 * escaping, and all output reaches the device through put.
 */
#include "xmlio.h"

#include "zel_token.h"

#include <QIODevice>
#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Numbers in files always use the C conventions, whatever LC_NUMERIC says.
locale_t cLocale()
{
    static locale_t const c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// printf under the C locale into buf; the length written.
template <typename T>
int formatC(char* buf, std::size_t size, char const* format, T value)
{
    // uselocale affects the calling thread only, and the old locale must be restored before
    // returning. Without the switch, a locale with a decimal comma would write 0,5 for 0.5.
    locale_t const old = uselocale(cLocale());
    // snprintf returns the length it wanted, not what it stored, and the callers use it as the
    // byte count, so their buffers must hold the longest possible result.
    int const n = std::snprintf(buf, size, format, value);
    uselocale(old);
    return n;
}

bool isSpace(char c)
{
    // A fixed set, unlike isspace, whose answer depends on the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char const* skipSpace(char const* s)
{
    while (isSpace(*s))
        ++s;
    return s;
}

// The next word of at most max characters (like " %Ns").
std::size_t word(char const* s, std::size_t max)
{
    std::size_t n = 0;
    while (n < max && s[n] && !isSpace(s[n]))
        ++n;
    return n;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void put(QIODevice& device, char const* data, qint64 len)
{
    // Empty runs are skipped, so the escaping loops may pass them freely. A short write counts as
    // a failure.
    if (len > 0 && device.write(data, len) != len)
        throw IOException(IOException::WriteFailed);
}

}  // namespace

// Reading

namespace {

// The name's id; an unknown name is warned about as "unknown <what> '<name>'".
bool lookUp(char const* what, char const* name, int& nsid, int& id)
{
    // The namespace id is 0 for every name, so names are told apart by their text alone. A token
    // id of 0 means unknown.
    nsid = 0;
    id = Zel::getTokenId(name);
    if (id == 0)
        qWarning("unknown %s '%s'", what, name ? name : "");
    return id != 0;
}

}  // namespace

bool ZelXmlHandler::elementName(char const*, char const* name, int& nsid, int& id)
{
    return lookUp("element", name, nsid, id);
}

bool ZelXmlHandler::attributeName(char const*, char const* name, int& nsid, int& id)
{
    return lookUp("attribute", name, nsid, id);
}

void XmlParser::parseAll(QIODevice& device)
{
    constexpr qint64 kBlock = 2048;
    char buf[kBlock];
    for (;;) {
        qint64 const n = device.read(buf, kBlock);
        if (n < 0)
            throw IOException(IOException::ReadFailed);
        // A short block is taken as the end, so the device must fill whole blocks until then.
        // Input of exactly 4096 bytes takes a third read of 0 bytes, which tells the parser that
        // it is complete.
        bool const final = n < kBlock;
        if (!parse(buf, static_cast<unsigned int>(n), final))
            throw IOException(IOException::XmlSyntax);
        if (final)
            return;
    }
}

// Any exception, not only IOException, becomes false, and its cause is lost to the caller.
bool XmlParser::saveParseAll(QIODevice& device)
{
    try {
        parseAll(device);
        return true;
    } catch (...) {
        return false;
    }
}

int intAttrValue(char const* text, bool* ok)
{
    char const* const s = text ? text : "";
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old ERANGE would make a
    // good value look bad.
    errno = 0;
    // Text after the number is ignored: "12px" gives 12, while "px" leaves end at s and is bad.
    long const v = strtol_l(s, &end, 10, cLocale());
    // A value outside int is bad rather than silently wrapped.
    bool const good = end != s && errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
    if (ok)
        *ok = good;
    if (!good) {
        qWarning("XML: illegal integer attribute '%s'", s);
        return 0;
    }
    return static_cast<int>(v);
}

double doubleAttrValue(char const* text, bool* ok)
{
    char const* const s = text ? text : "";
    char* end = nullptr;
    // Stops at the first character that doesn't fit, so "1.5mm" gives 1.5 and, with the C locale's
    // decimal point, "1,5" gives 1.
    double const v = strtod_l(s, &end, cLocale());
    bool const good = end != s;
    if (ok)
        *ok = good;
    if (!good) {
        qWarning("XML: illegal double attribute '%s'", s);
        return 0.0;
    }
    return v;
}

bool boolAttrValue(char const* text, bool* ok)
{
    char const* const s = text ? text : "";
    char const* const w = skipSpace(s);
    // Only the first word is compared, and case matters: " true x" is true and "TRUE" is bad. A
    // word cut at 8 characters can't match, since the longest literal has 5.
    std::size_t const n = word(w, 8);
    auto is = [&](char const* lit) {
        return std::strlen(lit) == n && std::strncmp(w, lit, n) == 0;
    };
    bool const isTrue = is("1") || is("true");
    bool const good = isTrue || is("0") || is("false");
    if (ok)
        *ok = good;
    if (!good)
        qWarning("XML: illegal boolean attribute '%s'", s);
    return good && isTrue;
}

QColor colorAttrValue(char const* text, bool* ok)
{
    char const* const s = text ? text : "";
    QColor colour;
    char const* w = skipSpace(s);
    if (*w == '#') {
        w = skipSpace(w + 1);
        std::size_t const n = word(w, 8);
        // Leading hexadecimal digits, as a %x conversion takes them.
        unsigned int v = 0;
        std::size_t digits = 0;
        for (; digits < n && hexDigit(w[digits]) >= 0; ++digits)
            v = v * 16 + static_cast<unsigned int>(hexDigit(w[digits]));
        // "#ff8000" gives 255, 128, 0. In the short form each digit is multiplied by 16, so "#f80"
        // gives 240, 128, 0 and "#fff" is 240 in each part. Any other length leaves the colour
        // invalid.
        if (digits > 0 && n == 6)
            colour.setRgb((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
        else if (digits > 0 && n == 3)
            colour.setRgb(((v >> 8) & 0xf) * 16, ((v >> 4) & 0xf) * 16, (v & 0xf) * 16);
    }
    if (ok)
        *ok = colour.isValid();
    if (!colour.isValid())
        qWarning("XML: illegal color attribute '%s'", s);
    return colour;
}

namespace {

// The first match wins when an id occurs twice. The pointer leads into the caller's vector and is
// good only while that is unchanged.
Xml::Attribute const* findAttribute(std::vector<Xml::Attribute> const& attributes, int id)
{
    for (auto const& a : attributes)
        if (a.id == id)
            return &a;
    return nullptr;
}

}  // namespace

QString attrValue(std::vector<Xml::Attribute> const& attributes, int id)
{
    Xml::Attribute const* a = findAttribute(attributes, id);
    return a ? QString::fromUtf8(a->value) : QString();
}

QString attrValue(std::vector<Xml::Attribute> const& attributes, int id, QString const& def)
{
    Xml::Attribute const* a = findAttribute(attributes, id);
    return a ? QString::fromUtf8(a->value) : def;
}

int attrValue(std::vector<Xml::Attribute> const& attributes, int id, int def)
{
    Xml::Attribute const* a = findAttribute(attributes, id);
    // Stays false when the attribute is missing, so a missing and an unreadable value both end in
    // def; only the unreadable one is warned about.
    bool ok = false;
    int const v = a ? intAttrValue(a->value, &ok) : 0;
    return ok ? v : def;
}

double attrValue(std::vector<Xml::Attribute> const& attributes, int id, double def)
{
    Xml::Attribute const* a = findAttribute(attributes, id);
    bool ok = false;
    double const v = a ? doubleAttrValue(a->value, &ok) : 0.0;
    return ok ? v : def;
}

bool attrValue(std::vector<Xml::Attribute> const& attributes, int id, bool def)
{
    Xml::Attribute const* a = findAttribute(attributes, id);
    bool ok = false;
    bool const v = a ? boolAttrValue(a->value, &ok) : false;
    return ok ? v : def;
}

// Writing

void putXmlRaw(QIODevice& device, char const* text, int length)
{
    if (!text)
        return;
    // Nothing is escaped here, so the caller must pass text that is already valid markup.
    put(device, text, length < 0 ? static_cast<qint64>(std::strlen(text)) : length);
}

void putXmlCData(QIODevice& device, char const* text, int length)
{
    if (!text)
        return;
    std::size_t const n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    std::size_t run = 0;  // start of the bytes not yet written
    // For "a<b" the loop writes "a" and "&lt;" at i = 1 and sets run to 2; the last put writes
    // "b". Scanning bytes is sound for UTF-8, whose multi-byte sequences hold no ASCII values.
    for (std::size_t i = 0; i < n; ++i) {
        char const* escape = nullptr;
        switch (text[i]) {
        case '"':
            escape = "&quot;";
            break;
        case '&':
            escape = "&amp;";
            break;
        case '\'':
            escape = "&apos;";
            break;
        case '<':
            escape = "&lt;";
            break;
        case '>':
            escape = "&gt;";
            break;
        default:
            continue;
        }
        put(device, text + run, static_cast<qint64>(i - run));
        put(device, escape, static_cast<qint64>(std::strlen(escape)));
        run = i + 1;
    }
    put(device, text + run, static_cast<qint64>(n - run));
}

namespace {

// Whether XML 1.0 can hold the character at all.
bool isXmlChar(QChar c)
{
    ushort const u = c.unicode();
    if (u < 0x20)
        return u == '\t' || u == '\n' || u == '\r';
    return u != 0xfffe && u != 0xffff;
}

}  // namespace

QString xmlText(QString const& text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        QChar const c = text.at(i);
        // A valid pair is kept whole, and the extra step of i skips its second half. A lone
        // surrogate falls through both branches and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
        } else if (!c.isSurrogate() && isXmlChar(c)) {
            result += c;
        }
    }
    return result;
}

void putXmlCData(QIODevice& device, QString const& text)
{
    QByteArray const utf8 = text.toUtf8();
    // The length is found by strlen, so a U+0000 in the text ends the output there; xmlText
    // removes that character.
    putXmlCData(device, utf8.constData(), -1);
}

void putXmlAttrData(QIODevice& device, char const* text, int length)
{
    if (!text)
        return;
    std::size_t const n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // An XML parser turns a raw tab or line break in an attribute into a space; a character
        // reference survives reading.
        char const* ref = text[i] == '\t'   ? "&#9;"
                          : text[i] == '\n' ? "&#10;"
                          : text[i] == '\r' ? "&#13;"
                                            : nullptr;
        if (!ref)
            continue;
        putXmlCData(device, text + run, static_cast<int>(i - run));
        // Goes straight to put, since putXmlCData would turn the reference's own "&" into "&amp;".
        put(device, ref, static_cast<qint64>(std::strlen(ref)));
        run = i + 1;
    }
    putXmlCData(device, text + run, static_cast<int>(n - run));
}

void putXmlAttrData(QIODevice& device, QString const& text)
{
    QByteArray const utf8 = text.toUtf8();
    putXmlAttrData(device, utf8.constData(), -1);
}

void putXmlInt(QIODevice& device, int value)
{
    // The longest value, -2147483648, takes 11 characters and the terminator.
    char buf[16];
    put(device, buf, formatC(buf, sizeof buf, "%d", value));
}

void putXmlDouble(QIODevice& device, double value)
{
    char buf[32];
    // Six significant digits are kept: 0.1234567 is written as 0.123457 and 1234567 as
    // 1.23457e+06, so a value may read back slightly changed.
    put(device, buf, formatC(buf, sizeof buf, "%lg", value));
}

void putXmlBool(QIODevice& device, bool value)
{
    put(device, value ? "1" : "0", 1);
}

void putXmlColor(QIODevice& device, QColor const& colour)
{
    char buf[8];
    // Seven characters and the terminator fill buf exactly; the masks hold each part to two
    // digits. Alpha isn't written.
    std::snprintf(buf, sizeof buf, "#%2.2x%2.2x%2.2x", colour.red() & 0xff, colour.green() & 0xff,
                  colour.blue() & 0xff);
    put(device, buf, 7);
}
