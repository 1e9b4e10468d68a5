// The help index's readers: names of the shared vocabulary, where unknown
// elements are walked through (their children still count) and unknown
// attributes dropped, without warnings.
#ifndef KALIX_HELP_HELPXML_H
#define KALIX_HELP_HELPXML_H

#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"

class HelpXmlHandler : public ZelXmlHandler {
public:
    bool elementName(char const*, char const* name, int& nsid, int& id) override
    {
        nsid = 0;
        id = Zel::getTokenId(name);
        return true;
    }
    bool attributeName(char const*, char const* name, int& nsid, int& id) override
    {
        nsid = 0;
        id = Zel::getTokenId(name);
        return id != 0;
    }
};

#endif
