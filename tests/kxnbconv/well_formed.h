// Whether converted XML is well formed, whatever its element names.
#ifndef KALIX_TESTS_KXNBCONV_WELL_FORMED_H
#define KALIX_TESTS_KXNBCONV_WELL_FORMED_H

#include "xml/xml_parser.h"

#include <QByteArray>

#include <vector>

// Accepts every element and attribute: only well-formedness counts.
class AnyHandler : public Xml::Handler {
public:
    void startElement(int, int, std::vector<Xml::Attribute> const&) override {}
    void endElement(int, int) override {}
    void characterData(char const*, unsigned int) override {}
    bool elementName(char const*, char const*, int& nsid, int& id) override
    {
        nsid = id = 0;
        return true;
    }
    bool attributeName(char const*, char const*, int& nsid, int& id) override
    {
        nsid = id = 0;
        return true;
    }
};

inline bool wellFormed(QByteArray const& xml)
{
    AnyHandler handler;
    Xml::Parser parser(&handler, false, nullptr);
    return parser.parse(xml.constData(), static_cast<unsigned>(xml.size()), true);
}

#endif
