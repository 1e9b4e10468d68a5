/*
 * Turns the kernel's XML replies into calls on the client each one names. Names become ids through
 * two tables; startElement then picks the client's handler and sets up the message, characterData
 * fills the payload, and endElement hands over what was collected, while replies without a body
 * are delivered at their start tag. Child elements go on with the handler their parent took, and
 * with a null handler they are skipped. init() has to run before the first reply is fed, and
 * saveParse() stops exceptions, those of client callbacks included.
 */
#include "client/mt_xmsgparser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mut/mut_nothrow.h"

namespace {

// The values are indexes into kElements, so both lists must keep the same order; an element added
// to one alone would shift each later id onto another name.
enum Element {
    kRoot,
    kBreakpoints,
    kBreakpt,
    kCallback,
    kCallstack,
    kComplete,
    kCompletion,
    kCsframe,
    kDbginfo,
    kDisplay,
    kDispvar,
    kFinished,
    kFmt,
    kFormat,
    kFrame,
    kHelp,
    kMcode,
    kOutput,
    kPlotfile,
    kPrettyprint,
    kQuit,
    kReady,
    kReset,
    kSelformat,
    kSenddbgcmd,
    kSendinit,
    kSendinput,
    kStatus,
    kSystem,
    kText,
    kTextwidth
};

// Must stay sorted as strcmp compares bytes, since elementName halves this range. The root comes
// first because a capital K sorts before the lower-case letters.
char const* const kElements[] = {"KalixXMsgClientMessage",
                                 "breakpoints",
                                 "breakpt",
                                 "callback",
                                 "callstack",
                                 "complete",
                                 "completion",
                                 "csframe",
                                 "dbginfo",
                                 "display",
                                 "dispvar",
                                 "finished",
                                 "fmt",
                                 "format",
                                 "frame",
                                 "help",
                                 "mcode",
                                 "output",
                                 "plotfile",
                                 "prettyprint",
                                 "quit",
                                 "ready",
                                 "reset",
                                 "selformat",
                                 "senddbgcmd",
                                 "sendinit",
                                 "sendinput",
                                 "status",
                                 "system",
                                 "text",
                                 "textwidth"};

enum Attr {
    aCid = 0,
    aCl,
    aCmd,
    aCond,
    aDepth,
    aEnc,
    aExpr,
    aFname,
    aFormat,
    aFpos = 10,
    aLevel,
    aList,
    aName,
    aPref,
    aProc,
    aRes,
    aSec,
    aText,
    aType,
    aUsed,
    aValue
};

struct AttrName {
    char const* name;
    int id;
};
AttrName const kAttrs[] = {
    {"cid", aCid},     {"cl", aCl},     {"cmd", aCmd},     {"cond", aCond},     {"depth", aDepth},
    {"enc", aEnc},     {"expr", aExpr}, {"fname", aFname}, {"format", aFormat}, {"fpos", aFpos},
    {"level", aLevel}, {"list", aList}, {"name", aName},   {"pref", aPref},     {"proc", aProc},
    {"res", aRes},     {"sec", aSec},   {"text", aText},   {"type", aType},     {"used", aUsed},
    {"value", aValue}};

char const* attr(std::vector<Xml::Attribute> const& attributes, int id)
{
    for (Xml::Attribute const& a : attributes)
        if (a.id == id)
            return a.value;
    return nullptr;
}

// A missing attribute and a value without leading digits both give 0, and strtol stops at the
// first character that does not fit: 12x gives 12. Where 0 must differ from missing, as for cl,
// the caller asks attr() itself.
long number(std::vector<Xml::Attribute> const& attributes, int id)
{
    char const* v = attr(attributes, id);
    return v ? std::strtol(v, nullptr, 10) : 0;
}

// An address-sized command id.
void* cid_pointer(long cid)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(cid));
}

char* copy(std::string const& s)
{
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

}  // namespace

MTxmsgParserHandler::MTxmsgParserHandler() = default;

MTxmsgParserHandler::~MTxmsgParserHandler()
{
    clearDebugLists();
}

// Binary search over the 31 names. For quit it probes 15 help, 23 selformat, 19 prettyprint, 21
// ready and then 20. An unknown name returns false with id 0, the number of the root, which
// startElement and endElement both ignore.
bool MTxmsgParserHandler::elementName(char const*, char const* name, int& nsid, int& id)
{
    nsid = 0;
    int lo = 0, hi = static_cast<int>(sizeof kElements / sizeof kElements[0]) - 1;
    while (lo <= hi) {
        int const mid = (lo + hi) / 2;
        int const c = std::strcmp(name, kElements[mid]);
        if (c == 0) {
            id = mid;
            return true;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    id = 0;
    return false;
}

bool MTxmsgParserHandler::attributeName(char const*, char const* name, int& nsid, int& id)
{
    nsid = 0;
    for (AttrName const& a : kAttrs)
        if (std::strcmp(name, a.name) == 0) {
            id = a.id;
            return true;
        }
    id = 0;
    return false;
}

// After this the handler is null, so the remaining children and end tags of a broken message reach
// no client until some element takes a handler again.
void MTxmsgParserHandler::cleanup()
{
    payload.rewind();
    payload.clear();
    in_text = in_mcode = false;
    cid = 0;
    type.clear();
    payload_format.clear();
    format_count = 0;
    clearDebugLists();
    handler = nullptr;
}

void MTxmsgParserHandler::clearDebugLists()
{
    for (char* s : names)
        std::free(s);
    for (char* s : values)
        std::free(s);
    names.clear();
    positions.clear();
    values.clear();
}

// Grows by one entry per distinct name and is not trimmed, so a returned pointer stays valid as
// long as this object: when the vector grows, only the owning pointers move, not the characters.
char const* MTxmsgParserHandler::formatName(char const* name)
{
    for (auto const& kept : format_names)
        if (std::strcmp(kept.get(), name) == 0)
            return kept.get();
    std::size_t const n = std::strlen(name) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), name, n);
    format_names.push_back(std::move(copy));
    return format_names.back().get();
}

// The handler is reset first so that an element without cl cannot inherit the client of the
// message before. A missing cl is kept apart from cl 0, which is looked up like another number.
void MTxmsgParserHandler::takeHandler(std::vector<Xml::Attribute> const& attributes)
{
    handler = nullptr;
    if (char const* cl = attr(attributes, aCl))
        handler = messageHandler(std::strtol(cl, nullptr, 10));
}

void MTxmsgParserHandler::startElement(int, int id, std::vector<Xml::Attribute> const& a)
{
    in_text = in_mcode = false;
    // The result points into out and lasts until the next conversion into the same string, so list
    // entries are copied at once and calls with two texts use both scratch strings.
    auto conv = [&](int attrId, std::string& out) {
        char const* v = attr(a, attrId);
        MTxmsgUtf8ToLoc(v, v ? std::strlen(v) : 0, out);
        return out.c_str();
    };
    switch (id) {
    case kBreakpoints:
    case kDisplay:
        clearDebugLists();
        takeHandler(a);
        break;
    case kCallstack:
        clearDebugLists();
        level = number(a, aLevel);
        takeHandler(a);
        break;
    case kBreakpt:
    case kCsframe:
        if (handler) {
            names.push_back(copy(conv(aFname, scratch)));
            positions.push_back(number(a, aFpos));
            values.push_back(copy(conv(id == kBreakpt ? aCond : aProc, scratch)));
        }
        break;
    case kDispvar:
        if (handler) {
            names.push_back(copy(conv(aName, scratch)));
            values.push_back(copy(conv(aValue, scratch)));
        }
        break;
    case kCallback:
        cid = number(a, aCid);
        encoding = MTformat::Mcode;
        takeHandler(a);
        break;
    case kOutput:
        cid = number(a, aCid);
        // Text is the default until a text or mcode child sets its own encoding, so an output
        // without either is handed over as an empty text.
        encoding = MTformat::Text;
        takeHandler(a);
        if (handler)
            conv(aType, type);
        break;
    case kSendinput:
        cid = number(a, aCid);
        encoding = MTformat::Text;
        text_wanted = number(a, aText) != 0;
        takeHandler(a);
        break;
    case kFormat:
    case kSelformat:
        format_count = 0;
        takeHandler(a);
        if (handler)
            conv(aType, type);
        break;
    case kFmt:
        if (handler) {
            char const* name = formatName(conv(aName, scratch));
            char const* enc = attr(a, aEnc);
            MTformat::Encoding e = MTformat::Text;
            // A missing enc or one containing text means Text, even if mcode occurs in it too;
            // otherwise mcode gives Mcode and anything else Binary.
            if (enc && !std::strstr(enc, "text"))
                e = std::strstr(enc, "mcode") ? MTformat::Mcode : MTformat::Binary;
            // Format objects are reused between messages, and format_pool and formats grow in
            // step. After a list of 3, a list of 2 rewrites entries 0 and 1 and leaves entry 2 in
            // place, so only format_count tells how many are valid. A client that keeps such a
            // pointer would find it renamed by a later message.
            if (format_count < format_pool.size()) {
                format_pool[format_count]->setName(name);
                format_pool[format_count]->setEncoding(e);
            } else {
                format_pool.emplace_back(new MTformat(name, e));
                formats.push_back(format_pool.back().get());
            }
            ++format_count;
        }
        break;
    case kText:
    case kMcode:
        if (handler) {
            payload.rewind();
            payload.clear();
            conv(aFormat, payload_format);
            if (id == kText) {
                encoding = MTformat::Text;
                in_text = true;
            } else {
                encoding = MTformat::Mcode;
                // The old decoder is destroyed before the new one is built; a single reset would
                // build the new one first and have two on the same payload.
                decoder.reset();
                decoder.reset(new MTxmsgDecoder(&payload));
                in_mcode = true;
            }
        }
        break;
    case kFinished:
    case kComplete:
    case kSenddbgcmd:
        cid = number(a, aCid);
        takeHandler(a);
        if (!handler)
            break;
        if (id == kFinished)
            handler->on_finished(cid_pointer(cid));
        else if (id == kComplete)
            handler->on_complete_cmd(cid_pointer(cid));
        else
            handler->on_dbg_cmd_wanted(cid_pointer(cid));
        break;
    case kPlotfile:
        cid = number(a, aCid);
        takeHandler(a);
        if (handler)
            handler->on_plot_result_file(cid_pointer(cid), conv(aName, scratch));
        break;
    case kHelp:
    case kSystem:
    case kFrame:
        takeHandler(a);
        if (!handler)
            break;
        conv(aValue, scratch);
        if (id == kHelp)
            handler->on_help(scratch.c_str());
        else if (id == kSystem)
            handler->on_system(scratch.c_str());
        else
            handler->on_frame_changed(scratch.c_str());
        break;
    case kTextwidth:
        takeHandler(a);
        if (handler)
            handler->on_textwidth_changed(number(a, aValue));
        break;
    case kPrettyprint:
        takeHandler(a);
        if (handler)
            handler->on_pretty_print_changed(number(a, aValue) != 0);
        break;
    case kStatus:
        takeHandler(a);
        if (handler)
            handler->on_status(static_cast<unsigned int>(number(a, aUsed)),
                               static_cast<unsigned int>(number(a, aRes)),
                               static_cast<unsigned int>(number(a, aSec)));
        break;
    case kCompletion:
        takeHandler(a);
        // Two scratch strings are needed because both pointers must be valid during the call, and
        // C++ leaves open which argument is converted first.
        if (handler)
            handler->on_input_completion(conv(aList, scratch), conv(aPref, scratch2));
        break;
    case kDbginfo: {
        takeHandler(a);
        if (!handler)
            break;
        char const* cmd = attr(a, aCmd);
        conv(aFname, scratch);
        conv(aExpr, scratch2);
        // Only the first character of cmd is passed, or 0 when it is missing. The cast to unsigned
        // char keeps codes above 127 from turning negative where char is signed.
        handler->on_dbg_info(cmd ? static_cast<unsigned char>(cmd[0]) : 0, scratch.c_str(),
                             number(a, aFpos), scratch2.c_str(), number(a, aLevel),
                             number(a, aDepth));
        break;
    }
    case kReady:
    case kSendinit:
    case kReset:
        takeHandler(a);
        if (!handler)
            break;
        if (id == kReady)
            handler->on_kernel_ready();
        else if (id == kSendinit)
            handler->on_init_wanted();
        else
            handler->on_reset();
        break;
    case kQuit:
        onQuit();
        break;
    default:
        break;
    }
}

void MTxmsgParserHandler::characterData(char const* data, unsigned int len)
{
    if (!handler || len == 0)
        return;
    if (in_text) {
        MTxmsgUtf8ToLoc(data, len, scratch);
        unsigned int put = 0;
        payload.write(scratch.data(), static_cast<unsigned int>(scratch.size()), put);
    } else if (in_mcode && decoder) {
        decoder->put(data, len);
    }
}

void MTxmsgParserHandler::endElement(int, int id)
{
    in_text = in_mcode = false;
    switch (id) {
    case kText: {
        unsigned int put = 0;
        // Writes the zero byte of the empty literal so that the text can be read as a C string:
        // two bytes of text leave three in the payload.
        payload.write("", 1, put);
        payload.rewind();
        break;
    }
    case kMcode:
        if (decoder) {
            // Moving the decoder into a local empties the member and destroys the decoder even
            // when end() throws. The call comes before the rewind so that anything it still writes
            // goes behind the decoded bytes.
            std::unique_ptr<MTxmsgDecoder> d(std::move(decoder));
            d->end();
        }
        payload.rewind();
        break;
    case kOutput:
    case kSendinput: {
        if (handler) {
            // Without a text child the buffer still holds an earlier payload,
            // which c_str() would show again (or read past, when it has no
            // zero byte): hand over an empty text instead.
            if (encoding == MTformat::Text && payload.length() == 0) {
                unsigned int put = 0;
                payload.write("", 1, put);
                payload.rewind();
            }
            // data refers to the payload, which is rewound and cleared right after the call, so a
            // client has to take what it needs inside the callback.
            MTmemoryData data(payload_format.c_str(), encoding, &payload);
            if (id == kOutput)
                handler->on_output(cid_pointer(cid), type.c_str(), &data);
            else
                handler->on_input_wanted(cid_pointer(cid), text_wanted, &data);
        }
        payload_format.clear();
        if (id == kOutput)
            type.clear();
        payload.rewind();
        payload.clear();
        break;
    }
    case kCallback:
        if (handler)
            handler->on_callback(cid_pointer(cid), &payload);
        payload_format.clear();
        payload.rewind();
        payload.clear();
        break;
    case kFormat:
        // Only the first format is reported, and an empty list is skipped because formats[0] need
        // not exist then; a selformat list goes out even with count 0.
        if (handler && format_count > 0)
            handler->on_format_changed(type.c_str(), formats[0]);
        format_count = 0;
        break;
    case kSelformat:
        if (handler)
            handler->on_select_format(type.c_str(), format_count, formats.data());
        format_count = 0;
        break;
    case kBreakpoints:
    case kCallstack:
        // The sizes differ when a child of another kind got in: one dispvar inside breakpoints
        // adds a name and a value but no position. Such a list is dropped, as the client would
        // read past the shorter array.
        if (handler && names.size() == positions.size() && names.size() == values.size()) {
            unsigned int const n = static_cast<unsigned int>(names.size());
            if (id == kBreakpoints)
                handler->on_breakpoint_list(n, names.data(), positions.data(), values.data());
            else
                handler->on_call_stack(static_cast<unsigned int>(level), n, names.data(),
                                       positions.data(), values.data());
        }
        clearDebugLists();
        break;
    case kDisplay:
        if (handler && names.size() == values.size())
            handler->on_display_list(static_cast<unsigned int>(names.size()), names.data(),
                                     values.data());
        clearDebugLists();
        break;
    default:
        break;
    }
}

MTxmsgParser::MTxmsgParser(MTxmsgParserHandler* h) : Xml::Parser(h, false, "UTF-8") {}

bool MTxmsgParser::init()
{
    // The root is opened once and not closed here, so the replies that follow count as children of
    // one long document. The size less 1 leaves out the literal's zero byte.
    static char const kRootTag[] = "<KalixXMsgClientMessage>";
    return saveParse(kRootTag, sizeof kRootTag - 1);
}

bool MTxmsgParser::saveParse(char const* data, unsigned int len)
{
    // The XML parser's exceptions end here as a failed parse.
    bool parsed = false;
    if (Mut::tryRun([&] { parsed = parse(data, len, false); }))
        return parsed;
    if (handler)
        handler->cleanup();
    // The parser holds the rest of the chunk until the next call, and the
    // kernel may send nothing more: read it now. Each failure moves on, so
    // at most one more round per byte.
    for (unsigned int round = 0; round <= len; ++round) {
        // Rounds 0 to len make at most len + 1 tries, so 4 for a chunk of 3 bytes. The empty chunk
        // adds no input and only continues with what the parser still holds.
        if (Mut::tryRun([&] { parse(nullptr, 0, false); }))
            break;
        if (handler)
            handler->cleanup();
    }
    return false;
}
