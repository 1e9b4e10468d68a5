/*
 * Wraps expat so that handlers may throw and input may come in chunks. parse passes bytes through
 * feed to expat, whose callbacks reach onStart, onEnd, onText and onOther; these note the
 * position, and the first three go on to the handler. A thrown exception waits in pending while
 * expat is suspended; settle rethrows it, and the next parse resumes there before reading newer
 * input. After each piece noteFed decides whether a long unfinished token makes parse hold back
 * what follows.
 */
#include "xml/xml_parser.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace Xml {

namespace {

// Largest piece handed to expat at once (it counts in int).
std::size_t const kMaxPiece = std::size_t(1) << 30;

// An open token this long holds input back.
std::size_t const kDeferAfter = 64 * 1024;

// XML 1.0 does not allow U+0001 in a document, so it cannot occur inside a name and make the split
// ambiguous.
char const kSeparator = '\x01';

}  // namespace

// ---------------------------------------------------------------------------
// SimpleDataHandler

void SimpleDataHandler::characterData(char const* data, unsigned int len)
{
    if (want)
        onCharacterData(data, len);
}

void SimpleDataHandler::onCharacterData(char const* data, unsigned int len)
{
    collected.insert(collected.end(), data, data + len);
}

void SimpleDataHandler::appendTextData(char const* data, unsigned int len)
{
    for (unsigned int i = 0; i < len; ++i)
        if (data[i] != '\r')
            collected.push_back(data[i]);
}

// Takes the terminator off, cuts, and puts it back: "ab", newline, space, zero becomes "ab", zero.
// A zero byte within the text stops the cut; empty text becomes the terminator alone.
void SimpleDataHandler::trimTextData()
{
    if (!collected.empty() && collected.back() == '\0')
        collected.pop_back();
    while (!collected.empty()) {
        unsigned char const c = static_cast<unsigned char>(collected.back());
        if (c < 1 || c > 32)
            break;
        collected.pop_back();
    }
    collected.push_back('\0');
}

// Ends the collecting at whichever end tag comes first, a child's included. The terminator goes in
// before endElement so that data() can be read as a C string there.
void SimpleDataHandler::onEndElement(int nsid, int id)
{
    if (want)
        collected.push_back('\0');
    // The collected text belongs to this end tag only, also when endElement
    // throws.
    struct Reset {
        SimpleDataHandler& h;
        ~Reset()
        {
            h.ending = false;
            // Read after endElement has run, so a wantData() made inside endElement is undone as
            // well.
            if (h.want) {
                h.want = false;
                h.collected.clear();
            }
        }
    } reset{*this};
    ending = true;
    endElement(nsid, id);
}

// ---------------------------------------------------------------------------
// Parser

Parser::Parser(Handler* h, bool ns, char const* encoding)
    : parser(ns ? XML_ParserCreateNS(encoding, kSeparator) : XML_ParserCreate(encoding)),
      handler(h),
      namespaces(ns)
{
    if (parser) {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Parser::onStart, &Parser::onEnd);
        XML_SetCharacterDataHandler(parser, &Parser::onText);
        // Entity references stay expanded; only the token's end is noted.
        XML_SetDefaultHandlerExpand(parser, &Parser::onOther);
    }
}

Parser::~Parser()
{
    if (parser)
        XML_ParserFree(parser);
}

bool Parser::rejected()
{
    backlog.clear();
    backlogFinal = false;
    if (handler)
        handler->cleanup();
    return false;
}

// Expat can deliver another callback after the stop, such as the end of an empty element, so a
// second exception is possible.
void Parser::hold(std::exception_ptr e)
{
    // Keep the first exception; expat stops after the current callback and
    // keeps the rest of the chunk for the next parse call.
    if (pending)
        return;
    pending = e;
    XML_StopParser(parser, XML_TRUE);
}

// rest is what feed had not handed over yet; the unread part of the current piece stays inside
// expat. The exception goes before the error status, and pending is emptied before the throw so
// that the next parse starts without it.
bool Parser::settle(int status, char const* rest, std::size_t restLen, bool final)
{
    if (status == XML_STATUS_SUSPENDED) {
        suspended = true;
        if (restLen) {
            backlog.insert(backlog.begin(), rest, rest + restLen);
            backlogFinal = backlogFinal || final;
        }
    }
    if (pending) {
        std::exception_ptr e = pending;
        pending = nullptr;
        std::rethrow_exception(e);
    }
    if (status == XML_STATUS_ERROR)
        return rejected();
    return true;
}

// Cuts input to lengths that fit expat's int: 2.5 GiB go as 1, 1 and 0.5 GiB, with final passed on
// the third. An empty chunk still makes one call, so a bare final reaches expat.
bool Parser::feed(char const* data, std::size_t len, bool final)
{
    for (;;) {
        std::size_t const piece = len < kMaxPiece ? len : kMaxPiece;
        bool const last = piece == len;
        // Set before XML_Parse so that it holds even when a callback of the last piece throws.
        if (last && final)
            finalFed = true;
        int const status = XML_Parse(parser, data, static_cast<int>(piece), last && final);
        // Counted before the status is looked at, because expat has taken a suspended piece too.
        noteFed(data, piece);
        data += piece;
        len -= piece;
        if (status != XML_STATUS_OK || pending)
            return settle(status, data, len, final);
        if (last)
            return true;
    }
}

bool Parser::parse(char const* data, unsigned int len, bool final)
{
    if (!parser)
        return rejected();
    if (!data)
        data = "";
    if (!suspended) {
        // True can mean that the bytes were merely stored, and an error in them shows later. With
        // 64 KiB open, up to 64 KiB are gathered before feeding; the token is then 128 KiB and the
        // next wait doubles, so the total rereading stays linear.
        if (deferring) {
            held.insert(held.end(), data, data + len);
            if (!final && held.size() < open.size() && !mayCloseToken(data, len))
                return true;
            deferring = false;
            std::vector<char> chunk;
            chunk.swap(held);
            return feed(chunk.empty() ? "" : chunk.data(), chunk.size(), final);
        }
        return feed(data, len, final);
    }

    // A callback threw during an earlier call: finish that chunk first, then
    // everything that came after it.
    backlog.insert(backlog.end(), data, data + len);
    backlogFinal = backlogFinal || final;
    // Cleared first, as settle sets it again if the resumed chunk is suspended once more. This
    // call's data is already in the backlog then and must not be passed again.
    suspended = false;
    int const status = XML_ResumeParser(parser);
    if (status != XML_STATUS_OK || pending) {
        if (!settle(status, nullptr, 0, false))
            return false;
        if (suspended)
            return true;
    }
    // Another call after the final piece would make expat report an error for a finished document.
    if (backlog.empty() && finalFed)
        return true;  // the document ended within the resumed chunk
    std::vector<char> chunk;
    chunk.swap(backlog);
    bool const chunkFinal = backlogFinal;
    backlogFinal = false;
    return feed(chunk.empty() ? "" : chunk.data(), chunk.size(), chunkFinal);
}

// Index 100 and count 20 give 120. Keeping the larger value means that eventEnd does not move
// back.
void Parser::noteEvent()
{
    unsigned long long const end =
        static_cast<unsigned long long>(XML_GetCurrentByteIndex(parser)) +
        static_cast<unsigned long long>(XML_GetCurrentByteCount(parser));
    if (end > eventEnd)
        eventEnd = end;
}

// Runs after XML_Parse, so eventEnd covers the piece's callbacks. With start 1000, len 500 and
// eventEnd 1200, open becomes the last 300 bytes; with eventEnd 900 no token ended here and the
// whole piece is added to open.
void Parser::noteFed(char const* data, std::size_t len)
{
    deferring = false;
    unsigned long long const start = fedTotal;
    fedTotal += len;
    if (eventEnd >= start) {
        std::size_t const skip =
            static_cast<std::size_t>(std::min<unsigned long long>(eventEnd - start, len));
        open.assign(data + skip, data + len);
    } else {
        open.insert(open.end(), data, data + len);
    }
    if (open.size() < kDeferAfter || finalFed)
        return;
    // Classify the open token and scan it once; input that may close it is
    // fed at once.
    char const* t = open.data();
    std::size_t const n = open.size();
    if (std::strncmp(t, "<!--", 4) == 0)
        tokenKind = '-';
    else if (std::strncmp(t, "<?", 2) == 0)
        tokenKind = '?';
    else if (std::strncmp(t, "<![CDATA[", 9) == 0)
        tokenKind = ']';
    else if (t[0] == '<' && t[1] != '!')
        tokenKind = '<';
    else if (t[0] == '&')
        tokenKind = ';';
    else
        return;  // text, a declaration or a doctype: fed as it comes
    quote = last1 = last2 = 0;
    // Scanning starts past the opening characters: the two dashes that open a comment must not be
    // taken for the two that close it when '>' follows directly.
    std::size_t const from = tokenKind == '<' ? 1 : tokenKind == ']' ? 9 : tokenKind == '-' ? 4 : 2;
    deferring = !mayCloseToken(t + from, n - from);
}

// Keeps quote, last1 and last2 between calls, so a closing sequence split over two chunks is
// found. A '>' inside a quoted attribute value does not count. True merely means that expat should
// see the input now.
bool Parser::mayCloseToken(char const* data, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i) {
        char const c = data[i];
        switch (tokenKind) {
        case '<':
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return true;
            }
            break;
        case ';':
            if (c == ';')
                return true;
            break;
        case '-':
        case '?':
        case ']':
            if (c == '>' && last1 == tokenKind && (tokenKind == '?' || last2 == tokenKind))
                return true;
            break;
        default:
            return true;
        }
        last2 = last1;
        last1 = c;
    }
    return false;
}

// The -1 stays distinct from expat's 0, which means no error.
int Parser::errorCode() const
{
    return parser ? static_cast<int>(XML_GetErrorCode(parser)) : -1;
}

int Parser::line() const
{
    return parser ? static_cast<int>(XML_GetCurrentLineNumber(parser)) : 0;
}

int Parser::column() const
{
    return parser ? static_cast<int>(XML_GetCurrentColumnNumber(parser)) : 0;
}

// The copy includes the terminator, which ends local, while the separator is overwritten to end
// ns: "urn:x\1p" gives "urn:x" and "p".
void Parser::splitName(char const* name, char const*& ns, char const*& local)
{
    std::size_t const n = std::strlen(name);
    // A name without a namespace is used as it stands.
    if (!std::memchr(name, kSeparator, n)) {
        ns = nullptr;
        local = name;
        return;
    }
    scratch.reserve(static_cast<unsigned int>(n + 2));
    char* copy = scratch.data;
    std::memcpy(copy, name, n + 1);
    char* sep = static_cast<char*>(std::memchr(copy, kSeparator, n));
    if (sep) {
        *sep = '\0';
        ns = copy;
        local = sep + 1;
    } else {
        ns = nullptr;
        local = copy;
    }
}

// Expat is C code, so no exception may pass through its frames; hold parks it instead. The
// position is noted first and so counts even when the handler throws.
void Parser::onStart(void* self, char const* name, char const** atts)
{
    auto* p = static_cast<Parser*>(self);
    p->noteEvent();
    try {
        p->startTag(name, atts);
    } catch (...) {
        p->hold(std::current_exception());
    }
}

void Parser::onEnd(void* self, char const* name)
{
    auto* p = static_cast<Parser*>(self);
    p->noteEvent();
    try {
        p->endTag(name);
    } catch (...) {
        p->hold(std::current_exception());
    }
}

void Parser::onText(void* self, char const* data, int len)
{
    auto* p = static_cast<Parser*>(self);
    p->noteEvent();
    try {
        p->text(data, len);
    } catch (...) {
        p->hold(std::current_exception());
    }
}

void Parser::onOther(void* self, char const*, int)
{
    static_cast<Parser*>(self)->noteEvent();
}

bool Parser::elementIds(char const* name, int& nsid, int& id)
{
    char const* ns = nullptr;
    char const* local = name;
    if (namespaces)
        splitName(name, ns, local);
    return handler->elementName(ns, local, nsid, id);
}

// Each split may overwrite scratch, so the element's ids are fetched before attribute names are
// split. With the default counting, an unknown element sets depth to 1, a child makes it 2, and
// their end tags bring it back to 0.
void Parser::startTag(char const* name, char const** atts)
{
    if (!handler)
        return;
    if (handler->ignoringElement()) {
        handler->ignoreElement();
        return;
    }
    int nsid = 0;
    int id = 0;
    if (!elementIds(name, nsid, id)) {
        handler->ignoreElement();
        return;
    }
    attributes.clear();
    for (char const** a = atts; a && a[0]; a += 2) {
        char const* ans = nullptr;
        char const* alocal = a[0];
        if (namespaces)
            splitName(a[0], ans, alocal);
        Attribute attr{0, 0, a[1]};
        if (handler->attributeName(ans, alocal, attr.nsid, attr.id))
            attributes.push_back(attr);
    }
    handler->startElement(nsid, id, attributes);
}

// The name is looked up again, not remembered from the start tag, so elementName has to answer the
// same both times for the ids to pair up.
void Parser::endTag(char const* name)
{
    if (!handler)
        return;
    if (handler->ignoringElement()) {
        handler->endIgnoreElement();
        return;
    }
    int nsid = 0;
    int id = 0;
    if (elementIds(name, nsid, id))
        handler->onEndElement(nsid, id);
}

void Parser::text(char const* data, int len)
{
    if (handler && !handler->ignoringElement() && len > 0)
        handler->characterData(data, static_cast<unsigned int>(len));
}

}  // namespace Xml
