// Reading and writing the front end's own XML vocabularies: a handler base
// that maps names to the ids of the name table, a parser that consumes a
// whole device, parsers of attribute values, and the writing helpers that put
// markup and values straight onto a device.
#ifndef KALIX_SHEETIO_XMLIO_H
#define KALIX_SHEETIO_XMLIO_H

#include "ioexception.h"
#include "xml/xml_parser.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <vector>

class QIODevice;

// Base of every reader: element and attribute names are looked up in the
// name table; unknown ones are warned about and skipped.
class ZelXmlHandler : public Xml::Handler {
public:
    ZelXmlHandler() = default;
    virtual ~ZelXmlHandler() = default;

    bool elementName(char const* ns, char const* name, int& nsid, int& id) override;
    bool attributeName(char const* ns, char const* name, int& nsid, int& id) override;
};

class XmlParser : public Xml::Parser {
public:
    XmlParser(Xml::Handler* handler, bool namespaces = false, char const* encoding = nullptr)
        : Xml::Parser(handler, namespaces, encoding)
    {}

    // Feeds the whole device in blocks of 2048 bytes. Throws IOException 2
    // when the device fails and 5 when the text is not well formed; an
    // exception of the handler passes through.
    void parseAll(QIODevice& device);
    // parseAll; false when any exception left it.
    bool saveParseAll(QIODevice& device);
};

// Attribute values. A bad value warns once and gives 0, 0.0, false or an
// invalid colour; ok (when given) tells whether the value was good.
int intAttrValue(char const* text, bool* ok = nullptr);
double doubleAttrValue(char const* text, bool* ok = nullptr);
bool boolAttrValue(char const* text, bool* ok = nullptr);
// "#RRGGBB", or "#RGB" where each digit d gives d * 16.
QColor colorAttrValue(char const* text, bool* ok = nullptr);

// The first attribute with the name id, decoded from UTF-8; a null string
// when there is none.
QString attrValue(std::vector<Xml::Attribute> const& attributes, int id);
// The first attribute with the name id, parsed; the default when it is
// absent or bad.
QString attrValue(std::vector<Xml::Attribute> const& attributes, int id, QString const& def);
int attrValue(std::vector<Xml::Attribute> const& attributes, int id, int def);
double attrValue(std::vector<Xml::Attribute> const& attributes, int id, double def);
bool attrValue(std::vector<Xml::Attribute> const& attributes, int id, bool def);
// Keeps a text literal default from choosing the bool form.
inline QString attrValue(std::vector<Xml::Attribute> const& attributes, int id, char const* def)
{
    return attrValue(attributes, id, QString::fromUtf8(def));
}

// Writing helpers. Each throws IOException 3 as soon as the device takes
// fewer bytes than it was given. Numbers are written with a decimal point
// whatever the locale.

// The bytes of text; a negative length means up to the zero byte.
void putXmlRaw(QIODevice& device, char const* text, int length = -1);
// The text less the characters that would make the file unreadable (control
// characters, NUL, unpaired surrogates, U+FFFE and U+FFFF).
QString xmlText(QString const& text);
// The text as UTF-8 with the five XML escapes, up to its first zero byte.
void putXmlCData(QIODevice& device, QString const& text);
// The bytes with the five XML escapes; a negative length means up to the
// zero byte, otherwise all length bytes are written.
void putXmlCData(QIODevice& device, char const* text, int length = -1);
// An attribute value: the bytes as putXmlCData writes them, with tab, line
// feed and carriage return as character references (a reader turns them
// into blanks where they stand as they are).
void putXmlAttrData(QIODevice& device, char const* text, int length = -1);
void putXmlAttrData(QIODevice& device, QString const& text);
void putXmlInt(QIODevice& device, int value);
// "%lg": six significant digits, the shorter of fixed and exponent notation.
void putXmlDouble(QIODevice& device, double value);
// "1" or "0".
void putXmlBool(QIODevice& device, bool value);
// "#rrggbb"; alpha is not written.
void putXmlColor(QIODevice& device, QColor const& colour);

#endif
