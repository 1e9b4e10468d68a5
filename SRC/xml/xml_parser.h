// Reading XML through expat: handlers map the names they know to integer ids
// and receive only known elements and attributes; unknown elements are skipped
// with everything inside them.
#ifndef KALIX_XML_PARSER_H
#define KALIX_XML_PARSER_H

#include "mut/mut_flexbuff.h"

#include <cstddef>
#include <exception>
#include <vector>

struct XML_ParserStruct;

namespace Xml {

struct Attribute {
    int nsid;
    int id;
    char const* value;  // UTF-8, valid only during startElement
};

class Handler {
public:
    // Number of elements being skipped.
    unsigned int depth = 0;

    virtual void startElement(int nsid, int id, std::vector<Attribute> const& attributes) = 0;
    virtual void endElement(int nsid, int id) = 0;
    // data is not zero-terminated; one text may come in several pieces.
    virtual void characterData(char const* data, unsigned int len) = 0;
    // Map a name (ns null without namespace) to ids; false skips the element
    // or drops the attribute.
    virtual bool elementName(char const* ns, char const* name, int& nsid, int& id) = 0;
    virtual bool attributeName(char const* ns, char const* name, int& nsid, int& id) = 0;
    // Called after a rejected chunk.
    virtual void cleanup() {}
    virtual void ignoreElement() { ++depth; }
    virtual bool ignoringElement() const { return depth != 0; }
    virtual void endIgnoreElement() { --depth; }
    virtual void onEndElement(int nsid, int id) { endElement(nsid, id); }

protected:
    Handler() = default;
    Handler(Handler const&) = default;
    Handler& operator=(Handler const&) = default;
    ~Handler() = default;
};

// A handler that collects the text of an element after wantData().
class SimpleDataHandler : public Handler {
public:
    SimpleDataHandler() = default;
    virtual ~SimpleDataHandler() = default;

    void characterData(char const* data, unsigned int len) override;
    void onEndElement(int nsid, int id) override;
    // Appends the bytes to the collected text.
    virtual void onCharacterData(char const* data, unsigned int len);

    // Collect character data from now until the next end tag.
    void wantData() { want = true; }
    // The collected text; zero-terminated inside endElement.
    char const* data() const { return collected.empty() ? "" : collected.data(); }
    // Appends the bytes without carriage returns.
    void appendTextData(char const* data, unsigned int len);
    // Inside endElement: drops trailing bytes 1 to 32.
    void trimTextData();

protected:
    std::vector<char> collected;
    bool want = false;
    bool ending = false;
};

class Parser {
public:
    // encoding null lets expat decide from the document.
    Parser(Handler* handler, bool namespaces, char const* encoding);
    virtual ~Parser();

    Parser(Parser const&) = delete;
    Parser& operator=(Parser const&) = delete;

    // Feeds one chunk; final marks the last chunk of a document. False (after
    // the handler's cleanup()) when the chunk is rejected; a rejected parser
    // rejects every later chunk. An exception thrown by a handler callback
    // leaves parse; the rest of that chunk is read by the next call.
    bool parse(char const* data, unsigned int len, bool final);

    // expat's error code of the last failure, -1 without expat parser.
    int errorCode() const;
    int line() const;
    int column() const;

    // Splits "namespace\1local" in a scratch copy; ns is null without
    // separator, and local then the name itself. The pointers stay valid
    // until the next split and while name does.
    void splitName(char const* name, char const*& ns, char const*& local);

protected:
    XML_ParserStruct* parser;
    Handler* handler;
    Mut::FlexBuff<char, 256> scratch;
    std::vector<Attribute> attributes;
    bool namespaces;

private:
    static void onStart(void* self, char const* name, char const** atts);
    static void onEnd(void* self, char const* name);
    static void onText(void* self, char const* data, int len);
    static void onOther(void* self, char const* data, int len);
    void startTag(char const* name, char const** atts);
    void endTag(char const* name);
    // The handler's ids of an element name; false when it does not know it.
    bool elementIds(char const* name, int& nsid, int& id);
    void text(char const* data, int len);
    bool feed(char const* data, std::size_t len, bool final);
    bool settle(int status, char const* rest, std::size_t restLen, bool final);
    void hold(std::exception_ptr e);
    bool rejected();

    // After a callback threw, expat is suspended with the rest of that chunk;
    // input that arrives meanwhile waits in the backlog.
    std::exception_ptr pending;
    bool suspended = false;
    std::vector<char> backlog;
    bool backlogFinal = false;
    bool finalFed = false;  // expat has had the last chunk

    // expat parses a token that is still open again from its start with
    // every chunk: a long attribute value fed in small chunks took
    // quadratic time. A long open token (`open`, the bytes since the last
    // callback) holds further input back until it has doubled or may
    // close the token. The declaration, comments and the like before the
    // root element end an open token too (onOther).
    void noteEvent();
    void noteFed(char const* data, std::size_t len);
    bool mayCloseToken(char const* data, std::size_t len);
    unsigned long long fedTotal = 0;  // bytes given to expat
    unsigned long long eventEnd = 0;  // where the last callback's text ends
    std::vector<char> open;
    std::vector<char> held;
    bool deferring = false;
    // The open token's scan: its kind, quote and last two bytes.
    char tokenKind = 0;
    char quote = 0;
    char last1 = 0;
    char last2 = 0;
};

}  // namespace Xml

#endif  // KALIX_XML_PARSER_H
