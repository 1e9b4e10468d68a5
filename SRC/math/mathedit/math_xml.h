// The formula XML reader: builds a node tree through the template table
// from the elements of one "math" element.
#ifndef KALIX_MATHEDIT_MATH_XML_H
#define KALIX_MATHEDIT_MATH_XML_H

#include "glyph/math_node.h"
#include "xml/xml_parser.h"

#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

namespace Tark {

class MathRootNode;
class TemplateTable;

// Thrown after the reader has reported an error.
class BadMathEditContent : public std::exception {
public:
    char const* what() const noexcept override;
};

// Writes ' name="value"' with the local 8-bit value escaped as UTF-8
// character data; text that is no character of the locale is left out.
void put_xml_attribute(std::ostream& os, char const* name, std::string const& value);

class MathEditContentHandler : public Xml::Handler {
public:
    explicit MathEditContentHandler(TemplateTable* table);
    ~MathEditContentHandler();
    MathEditContentHandler(MathEditContentHandler const&) = delete;
    MathEditContentHandler& operator=(MathEditContentHandler const&) = delete;

    static char const* nameSpace();

    bool elementName(char const* ns, char const* name, int& nsid, int& id) override;
    bool attributeName(char const* ns, char const* name, int& nsid, int& id) override;
    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override;
    void endElement(int nsid, int id) override;
    void characterData(char const* data, unsigned int len) override;
    void cleanup() override;

    // "Error in math: " on the standard error stream, for the message.
    std::ostream& error();
    // A new root over the formula read, or null.
    MathRootNode* node();
    void reset();

    // Set when "math" ends.
    bool finished = false;

    // Most node elements open at one time.
    static constexpr long max_depth = 1000;

private:
    [[noreturn]] void fail(std::string const& message);
    MathTemplate* required(char const* name, char const* shown);
    void add_node(MathNode* n, std::vector<Xml::Attribute> const& attributes);
    void flush_text(char const* element);

    TemplateTable* mTable;
    Mut::Ref<MathNode> mRoot;
    MathNode* mCurrent = nullptr;
    long mDepth = 0;
    // Nodes that no element could take as an operand, kept until reset.
    std::vector<Mut::Ref<MathNode>> mStray;
    std::vector<std::string> mSigns;
    std::string mText;
    // The text of the open "ident" or "str", given to its atom at the end:
    // copying the atom's text at every "chr" would take quadratic time.
    MathString mAtomText;
    std::string mStyle, mKxType;
    bool mReadOnlyGiven = false, mReadOnly = false;
    bool mInText = false;
    // After a reported error, events that the XML layer still delivers are
    // ignored until reset() or cleanup().
    bool mFailed = false;
};

}  // namespace Tark

#endif
