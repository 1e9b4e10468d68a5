// Helpers of the style tests: attribute lists, element writing and reading.
#ifndef KALIX_TESTS_STYLES_TEST_H
#define KALIX_TESTS_STYLES_TEST_H

#include "../kxsheetio/sheetio_test.h"
#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"
#include "styles/style.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Attributes as the reader gets them; the texts live with the object.
class Attrs {
public:
    Attrs(std::initializer_list<std::pair<char const*, char const*>> list)
    {
        // The texts are stored in full before the second loop takes pointers to them. With one
        // joint loop, a growing mTexts would move its strings and leave earlier pointers dangling.
        for (auto const& p : list)
            mTexts.emplace_back(p.first, p.second);
        for (auto const& t : mTexts)
            mList.push_back({0, Zel::getTokenId(t.first.c_str()), t.second.c_str()});
    }
    // Hands out a reference to the object's own list, so a temporary Attrs serves for the length
    // of one call expression.
    operator std::vector<Xml::Attribute> const&() const { return mList; }

private:
    std::vector<std::pair<std::string, std::string>> mTexts;
    std::vector<Xml::Attribute> mList;
};

// QBuffer writes straight into the byte array, so the result is complete once the callback
// returns.
inline QByteArray written(std::function<void(QIODevice&)> const& write)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    write(buf);
    return out;
}

inline QByteArray xmlOf(Style const& s, QString const& id = QStringLiteral("X"), char const* item = nullptr)
{
    return written([&](QIODevice& d) { s.putXml(d, id, item); });
}

// Reads one element back: its attributes go to the callback.
class ElementReader : public ZelXmlHandler {
public:
    explicit ElementReader(std::function<void(std::vector<Xml::Attribute> const&)> f) : mF(std::move(f)) {}
    // Runs for each start tag, so an element with children calls the callback more than once.
    void startElement(int, int, std::vector<Xml::Attribute> const& a) override { mF(a); }
    void endElement(int, int) override {}
    void characterData(char const*, unsigned int) override {}

private:
    std::function<void(std::vector<Xml::Attribute> const&)> mF;
};

// The array is taken by value because QBuffer needs one it may modify. Parsing ends before the
// return, so the callback may capture locals by reference.
inline void readElement(QByteArray xml, std::function<void(std::vector<Xml::Attribute> const&)> f)
{
    ElementReader handler(std::move(f));
    XmlParser parser(&handler);
    QBuffer buf(&xml);
    buf.open(QIODevice::ReadOnly);
    parser.parseAll(buf);
}

using Warnings = WarningCatcher;

#endif
