/*
 * Translates between a front end's XML and the kernel's message objects. For input, the parser
 * turns tag and attribute names into ids; the handler keeps the client, flags and payload of the
 * current element, queues elements that have a body at their end tag and those made of attributes
 * alone at their start tag, and carries out a stop at once. For output, a send function puts its
 * writes between xbegin and xend, and status_ holds the first error, so that the rest of that
 * message is skipped. The last two functions read and write mcode objects on a stream.
 */
#include "main/mcl_xmsg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mpa_parser.h"
#include "main/mcl_commands.h"
#include "main/mcl_events.h"
#include "main/mdb_debugger.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "mcode/mt_xdr.h"
#include "mut/mut_nothrow.h"
#include "io/mco_kernparser.h"
#include "store/mmm_memory.h"
#include "store/mtr_constructors.h"

namespace {

// The values are the positions of the names in kElements, because lookup returns an index that is
// used as the id. A new element goes to the same place in both lists.
enum Element {
    kRoot,
    kCallresult,
    kCmd,
    kComplete,
    kDbgcmd,
    kFormat,
    kIarg,
    kInit,
    kInput,
    kMcode,
    kNewclient,
    kPrettyprint,
    kQuit,
    kSendstatus,
    kStop,
    kSysresult,
    kText,
    kTextinput,
    kTextwidth
};
// Sorted by byte value, as the binary search needs it; the capital K puts the root before the
// lower-case names.
const char* const kElements[] = {"KalixXMsgKernelMessage",
                                 "callresult",
                                 "cmd",
                                 "complete",
                                 "dbgcmd",
                                 "format",
                                 "iarg",
                                 "init",
                                 "input",
                                 "mcode",
                                 "newclient",
                                 "prettyprint",
                                 "quit",
                                 "sendstatus",
                                 "stop",
                                 "sysresult",
                                 "text",
                                 "textinput",
                                 "textwidth"};

// As with the elements, each value is the index of its name in kAttrs, so the two lists change
// together.
enum Attr {
    aCanceled,
    aCid,
    aCl,
    aCmd,
    aCoding,
    aError,
    aExpr,
    aFeatures,
    aFlags,
    aFloatfmt,
    aFname,
    aFormat,
    aFpos,
    aFrame,
    aLongfmt,
    aName,
    aType,
    aValue
};
// Must stay in strcmp order, or the binary search misses names that are there.
const char* const kAttrs[] = {"canceled", "cid",      "cl",      "cmd",      "coding", "error",
                              "expr",     "features", "flags",   "floatfmt", "fname",  "format",
                              "fpos",     "frame",    "longfmt", "name",     "type",   "value"};

// Binary search; the index found is the id. For "cmd" among the 19 elements it probes 9 (mcode), 4
// (dbgcmd), 1 (callresult) and then 2, which matches.
int lookup(const char* const* names, int count, const char* name) {
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(name, names[mid]);
        if (c == 0) return mid;
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

// Linear search by id; if an id occurs twice the first one wins. The result points to the
// attribute's own text and is null when the attribute is absent, which callers use to tell absent
// from empty.
const char* attr(const std::vector<Xml::Attribute>& attributes, int id) {
    for (const Xml::Attribute& a : attributes)
        if (a.id == id) return a.value;
    return nullptr;
}

// The default applies only to an absent attribute: one that is present but holds no number gives
// 0, as strtol does.
long number(const std::vector<Xml::Attribute>& attributes, int id, long missing = 0) {
    const char* v = attr(attributes, id);
    return v ? std::strtol(v, nullptr, 10) : missing;
}

// The locale-charset text of a UTF-8 attribute (empty when missing).
const std::string& text_attr(const std::vector<Xml::Attribute>& a, int id, std::string& out) {
    // The result is the caller's buffer itself, so a second call with the same buffer overwrites
    // the first text. That is why elements with two texts use two strings.
    const char* v = attr(a, id);
    MTxmsgUtf8ToLoc(v, v ? std::strlen(v) : 0, out);
    return out;
}

// Builds a message of type M and hands it to the message queue. When memory is short, nothrow new
// yields a null pointer, which is passed on to push_back instead of an exception.
template <class M, class... Args>
void queue(Args&&... args) {
    MCLT_mssg::push_back(new (std::nothrow) M(std::forward<Args>(args)...));
}

// Turns a null text into the empty one, so that the parsers called below get a valid C string.
const char* payload_text(MTmemoryData& data) {
    const char* t = data.c_str();
    return t ? t : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------
bool MCLT_xmsg_handler::elementName(const char*, const char* name, int& nsid, int& id) {
    // The namespace is ignored and reported as 0. Since id 0 is also the root's id, only the
    // return value tells an unknown element from the root.
    nsid = 0;
    id = lookup(kElements, static_cast<int>(sizeof kElements / sizeof *kElements), name);
    if (id >= 0) return true;
    id = 0;
    return false;
}

bool MCLT_xmsg_handler::attributeName(const char*, const char* name, int& nsid, int& id) {
    nsid = 0;
    id = lookup(kAttrs, static_cast<int>(sizeof kAttrs / sizeof *kAttrs), name);
    if (id >= 0) return true;
    id = 0;
    return false;
}

// Back to a handler without a connection: with switch_ null, client_of finds no client and
// newclient is ignored, so nothing parsed afterwards reaches the queue.
void MCLT_xmsg_handler::cleanup() {
    switch_ = nullptr;
    client_ = nullptr;
    // The decoder writes into payload_, so it goes before the payload is emptied.
    decoder_.reset();
    kind_ = 0;
    reset_payload();
    collecting_ = decoding_ = false;
    args_.clear();
    payload_format_.clear();
    cmd_format_.clear();
}

void MCLT_xmsg_handler::reset_payload() {
    payload_.rewind();
    payload_.clear();
}

// Finds the living client named by the cl attribute. Null stands for a missing, unknown, dead or
// foreign id, and the element is then parsed but has no effect.
MCLT_client* MCLT_xmsg_handler::client_of(const std::vector<Xml::Attribute>& a) const {
    const char* cl = attr(a, aCl);
    if (!cl || !switch_) return nullptr;
    MCLT_client* c = MCLT_client::get_client(std::strtol(cl, nullptr, 10));
    // An id is valid only on the connection that registered it.
    return c && c->alive() && c->get_switch() == switch_ ? c : nullptr;
}

void MCLT_xmsg_handler::startElement(int, int id, const std::vector<Xml::Attribute>& a) {
    // Characters count only directly inside text, mcode or textinput; any tag ends the collecting,
    // so white space between the children of a command is dropped.
    collecting_ = decoding_ = false;
    // The children iarg, text and mcode keep the client of the element around them. If they were
    // looked up too, a text without cl inside a cmd would set client_ to null and the command
    // would be lost.
    if (id != kNewclient && id != kIarg && id != kText && id != kMcode && id != kRoot)
        client_ = client_of(a);
    switch (id) {
    case kNewclient: {
        if (!switch_) break;
        std::string name, frame;
        text_attr(a, aName, name);
        text_attr(a, aFrame, frame);
        const char* lf = attr(a, aLongfmt);
        const char* ff = attr(a, aFloatfmt);
        const char* coding = attr(a, aCoding);
        const char* features = attr(a, aFeatures);
        unsigned char c = 0;
        if (coding) {
            // The words are searched anywhere in the attribute and can be combined: "ref ident"
            // sets both of these bits.
            if (std::strstr(coding, "ref")) c |= MCL_CODING_REF;
            if (std::strstr(coding, "ident")) c |= MCL_CODING_IDENT;
            if (std::strstr(coding, "prop")) c |= MCL_CODING_PROP;
        }
        // The position of a word in MTkernelFeatureWords is its bit number, so the order of that
        // table is part of the protocol. The loop covers bits 0 to 18.
        long f = 0;
        if (features)
            for (unsigned int bit = 0; bit < 19; ++bit)
                if (std::strstr(features, MTkernelFeatureWords[bit])) f |= 1L << bit;
        bool first = false;
        long new_id = 0;
        // A format code is 0 when the attribute is absent, 1 when it names the known format (pari
        // or ieee) and 2 for anything else. The call is virtual, so a derived switch can act on
        // first and new_id; here they are not used.
        switch_->new_client(name.c_str(), frame.c_str(), lf ? (std::strstr(lf, "pari") ? 1 : 2) : 0,
                            ff ? (std::strstr(ff, "ieee") ? 1 : 2) : 0, c, f, first, new_id);
        break;
    }
    case kInit:
        // Arguments are gathered from the iarg children and sent at the end tag, so leftovers of
        // an earlier init must go first.
        args_.clear();
        break;
    case kIarg:
        // Arguments beyond kMaxInitArgs, or without a value, are skipped silently. push_back
        // copies the text, as scratch_ is reused for the next one.
        if (client_ && args_.size() < kMaxInitArgs && attr(a, aValue))
            args_.push_back(text_attr(a, aValue, scratch_));
        break;
    case kCmd:
    case kInput:
    case kTextinput:
    case kCallresult:
        // kind_ is 0 for text or no payload and 1 for mcode. Together with has_payload_ it tells
        // the end tag what the children brought, so both are reset before the children come.
        kind_ = 0;
        has_payload_ = false;
        reset_payload();
        // One flag serves two meanings: a failed call for callresult, a canceled answer for the
        // inputs.
        flag_ = number(a, id == kCallresult ? aError : aCanceled) != 0;
        if (id == kCmd) {
            // A missing cid counts as 0.
            cid_ = static_cast<MCLT_cid>(
                std::strtoll(attr(a, aCid) ? attr(a, aCid) : "0", nullptr, 10));
            const char* flags = attr(a, aFlags);
            no_history_ = flags && std::strstr(flags, "no_history");
            const char* format = attr(a, aFormat);
            cmd_format_ = format ? format : "";
        }
        // A textinput carries its characters directly, without a text child, so the collecting
        // starts here.
        if (id == kTextinput) collecting_ = client_ != nullptr;
        break;
    case kText:
    case kMcode:
        if (!client_) break;
        has_payload_ = true;
        // Each payload child starts afresh: with two children in one command, the last one counts.
        reset_payload();
        payload_format_ = attr(a, aFormat) ? attr(a, aFormat) : "";
        if (id == kText) {
            kind_ = 0;
            collecting_ = true;
        } else {
            kind_ = 1;
            // The old decoder is destroyed before another one is built on the same buffer.
            decoder_.reset();
            decoder_.reset(new (std::nothrow) MTxmsgDecoder(&payload_));
            // Without a decoder the payload would stay empty; dropping the client makes the end
            // tag ignore the element instead of queueing it with no content.
            if (!decoder_) client_ = nullptr;
            else decoding_ = true;
        }
        break;
    case kSysresult:
        // A missing value counts as status 1, not as 0.
        if (client_)
            queue<MCLT_system_result_mssg>(client_, static_cast<int>(number(a, aValue, 1)));
        break;
    case kComplete:
        if (client_ && attr(a, aValue))
            queue<MCLT_completion_wanted_mssg>(client_, text_attr(a, aValue, scratch_).c_str());
        break;
    case kDbgcmd: {
        const char* cmd = attr(a, aCmd);
        // Only the first byte of cmd is the command, so an empty one is ignored.
        if (!client_ || !cmd || !*cmd) break;
        std::string fname, expr;
        text_attr(a, aFname, fname);
        text_attr(a, aExpr, expr);
        // A missing fname or expr is passed as null and an empty one as "", so the message can
        // tell them apart. A missing fpos becomes 0.
        queue<MCLT_dbg_cmd_mssg>(
            client_, static_cast<unsigned char>(cmd[0]), attr(a, aFname) ? fname.c_str() : nullptr,
            static_cast<unsigned long>(number(a, aFpos)), attr(a, aExpr) ? expr.c_str() : nullptr);
        break;
    }
    case kFormat: {
        const char* type = attr(a, aType);
        const char* value = attr(a, aValue);
        // Type and value are handed on as they arrived, without the conversion to the locale
        // charset that other texts get.
        if (client_ && type && value) queue<MCLT_format_mssg>(client_, type, value);
        break;
    }
    case kPrettyprint:
        if (client_) queue<MCLT_pretty_print_mssg>(client_, number(a, aValue, 1) != 0);
        break;
    case kTextwidth: {
        const long width = number(a, aValue);
        // A missing or unreadable width reads as 0 and is dropped here with the other widths below
        // 1.
        if (client_ && width >= 1) queue<MCLT_textwidth_mssg>(client_, width);
        break;
    }
    case kSendstatus:
        if (client_) queue<MCLT_status_wanted_mssg>(client_);
        break;
    case kStop:
        if (!client_) break;
        // Done during parsing and not queued, since a queued stop would have to wait behind the
        // command it is to end. The interrupt is raised only when the sender is the active client
        // and ack_stop agrees, so a stop from one client does not interrupt the command of
        // another.
        MCLT_mssg::kill_commands(client_);
        if (client_ == MCL_act_client() && client_->ack_stop()) ZELV_env.setUserInterrupt(true);
        break;
    case kQuit:
        if (client_) queue<MCLT_quit_mssg>(client_);
        break;
    default:
        break;
    }
}

// The XML parser may deliver one text in several pieces, so each call appends to the payload. Text
// is converted to the locale charset, while mcode goes to the decoder as it is.
void MCLT_xmsg_handler::characterData(const char* data, unsigned int len) {
    if (!client_ || len == 0) return;
    if (collecting_) {
        MTxmsgUtf8ToLoc(data, len, scratch_);
        unsigned int put = 0;
        // A short write counts as lack of memory like a failed one. The exception leaves the
        // parser and ends in saveParse as a failed parse.
        if (payload_.write(scratch_.data(), static_cast<unsigned int>(scratch_.size()), put) !=
                MTstream::Ok ||
            put < scratch_.size())
            throw std::bad_alloc();
    } else if (decoding_ && decoder_) {
        decoder_->put(data, len);
    }
}

void MCLT_xmsg_handler::endElement(int, int id) {
    collecting_ = decoding_ = false;
    unsigned int put = 0;
    switch (id) {
    case kText:
        if (!client_) break;
        // Writes one zero byte, so that the payload can be read as a C string at the end tag of
        // the command or input.
        payload_.write("", 1, put);
        payload_.rewind();
        break;
    case kMcode:
        if (decoder_) {
            // Taken out of the member first: the decoder is destroyed at the end of this block
            // even if end() throws, and decoder_ is already null by then.
            std::unique_ptr<MTxmsgDecoder> d(std::move(decoder_));
            d->end();
        }
        // Back to the start, so that whoever reads the payload begins at its first byte.
        payload_.rewind();
        break;
    case kCmd:
        if (client_) {
            const long flags = no_history_ ? 1 : 0;
            if (kind_ == 1) {
                // The payload is emptied right after this switch branch, so the message must take
                // what it needs in its constructor. The same holds for the other messages built
                // from payload_.
                queue<MCLT_mcode_cmd_mssg>(client_, cid_, &payload_, flags, cmd_format_.c_str());
            } else {
                // A command without payload runs the empty text.
                const char* text =
                    payload_.length() ? reinterpret_cast<const char*>(payload_.data()) : "";
                queue<MCLT_kalix_lang_cmd_mssg>(client_, cid_, text, flags, cmd_format_.c_str());
            }
        }
        reset_payload();
        cmd_format_.clear();
        break;
    case kInput:
        // An answer in a form no input takes counts as canceled, so that
        // the waiting input does not wait for ever.
        if (client_ && kind_ == 0) {
            const char* text =
                payload_.length() ? reinterpret_cast<const char*>(payload_.data()) : "";
            queue<MCLT_kalix_lang_input_mssg>(client_, flag_, text);
        } else if (client_) {
            queue<MCLT_kalix_lang_input_mssg>(client_, true, "");
        }
        reset_payload();
        break;
    case kTextinput:
        if (client_) {
            // No text end tag has closed this payload, so the zero byte is added here; an empty
            // textinput thus gives "".
            payload_.write("", 1, put);
            queue<MCLT_textinput_mssg>(client_, flag_,
                                       reinterpret_cast<const char*>(payload_.data()));
        }
        reset_payload();
        break;
    case kCallresult:
        if (client_ && kind_ == 1) {
            payload_.rewind();
            queue<MCLT_call_result_mssg>(client_, flag_, &payload_);
        } else if (client_) {
            // No result, or one in a form no callback takes: a failed call,
            // so that the waiting clientCall does not wait for ever.
            queue<MCLT_call_result_mssg>(client_, flag_ || has_payload_, nullptr);
        }
        reset_payload();
        break;
    case kInit:
        if (client_) {
            std::vector<const char*> argv;
            // The pointers refer to the strings in args_, which may therefore be cleared only
            // after the message has been built. An init without arguments is still queued, with a
            // count of 0.
            for (const std::string& s : args_) argv.push_back(s.c_str());
            queue<MCLT_init_mssg>(client_, static_cast<int>(argv.size()), argv.data());
        }
        args_.clear();
        break;
    default:
        break;
    }
}

MCLT_xmsg_parser::MCLT_xmsg_parser() : Xml::Parser(&handler_, false, "UTF-8") {}

// Opens the root element, which is never closed here: XML allows a single root, so the messages of
// a connection arrive as its children in one document that does not end. The length leaves out the
// closing zero byte.
bool MCLT_xmsg_parser::init() {
    static const char kRootTag[] = "<KalixXMsgKernelMessage>";
    return saveParse(kRootTag, sizeof kRootTag - 1);
}

bool MCLT_xmsg_parser::saveParse(const char* data, unsigned int len) {
    // The XML parser's exceptions end here as a failed parse.
    bool parsed = false;
    // tryRun is true when nothing was thrown, and then the parser's own verdict is returned. After
    // an exception the handler may be in the middle of an element, so its state is dropped.
    if (Mut::tryRun([&] { parsed = parse(data, len, false); })) return parsed;
    handler_.cleanup();
    return false;
}

// ---------------------------------------------------------------------------
// The switch: actions
// ---------------------------------------------------------------------------
void MCLT_xmsg_switch::do_cmd(MCLT_client* client, MCLT_cid, MTmemoryData& payload, long flags,
                              const char* format) {
    // The finished message is sent last, after the command has run, so that output sent during the
    // run precedes it.
    MPA_parse(payload_text(payload), flags, format);
    client->cmd_done();
    client->send_finished();
}

MMMTheader* MCLT_xmsg_switch::do_input(MCLT_client*, bool canceled, MTmemoryData& payload) {
    // A canceled input yields a copy of the null object, and the payload is not parsed at all.
    if (canceled) return MMMcopy(ZELV_CAT_NULL);
    return MPA_parse_input(payload_text(payload));
}

void MCLT_xmsg_switch::refresh_display_vars(MCLT_client* client) { MDB_display_variables(client); }
void MCLT_xmsg_switch::refresh_breakpoints(MCLT_client* client) { MDB_breakpoints(client); }
void MCLT_xmsg_switch::refresh_call_stack(MCLT_client* client) { MDB_call_stack(client); }

bool MCLT_xmsg_switch::ack_stop(MCLT_client*) {
    MDB_step_mode();
    return true;
}

bool MCLT_xmsg_switch::new_client(const char* name, const char* frame, unsigned char long_format,
                                  unsigned char float_format, unsigned char coding, long features,
                                  bool& first, long& id) {
    // The pointer is not kept here; later elements find the client by its id through get_client.
    MCLT_client* c = new (std::nothrow)
        MCLT_client(this, name, frame, long_format, float_format, coding, features);
    // On failure first and id keep the values the caller gave them.
    if (!c) return false;
    first = c->is_first_client();
    id = c->id();
    // One client that asks for this is enough; no later client sets the flag back here.
    if (features & MCL_STAY_ALIVE) quit_without_clients_ = false;
    return true;
}

// ---------------------------------------------------------------------------
// The switch: writing
// ---------------------------------------------------------------------------
void MCLT_xmsg_switch::xbegin(const char* name, MCLT_client* client) {
    status_ = MTstream::Ok;
    xput("<");
    xput(name);
    if (client) xattr("cl", client->id());
}

// After an error there is no flush, and the false result is the only report of it, since the
// writing functions return nothing.
bool MCLT_xmsg_switch::xend() {
    if (status_ == MTstream::Ok) status_ = xstream()->flush();
    return status_ == MTstream::Ok;
}

void MCLT_xmsg_switch::xput(const char* s, unsigned int n) {
    if (status_ != MTstream::Ok || n == 0) return;
    unsigned int put = 0;
    status_ = xstream()->write(s, n, put);
    // A stream that takes only part of the bytes without an error would leave broken XML, so this
    // too ends the message.
    if (status_ == MTstream::Ok && put < n) status_ = MTstream::Error;
}

void MCLT_xmsg_switch::xput(const char* s) { xput(s, static_cast<unsigned int>(std::strlen(s))); }

void MCLT_xmsg_switch::xput(long n) {
    // Room enough: a 64-bit number has at most 19 digits and a sign.
    char text[32];
    const int len = std::snprintf(text, sizeof text, "%ld", n);
    xput(text, static_cast<unsigned int>(len));
}

void MCLT_xmsg_switch::xput_cid(MCLT_cid cid) { xput(static_cast<long>(cid)); }

void MCLT_xmsg_switch::xput(bool b) { xput(b ? "1" : "0", 1); }

void MCLT_xmsg_switch::xput_cdata(const char* s, bool attribute) {
    // Null and empty texts write nothing, so xattr with a null value gives an attribute with an
    // empty value.
    if (status_ != MTstream::Ok || !s || !*s) return;
    std::string utf8;
    // The messages are UTF-8 while the kernel's strings are in the locale charset; text that
    // cannot be converted fails the whole message.
    if (!MTxmsgLocToUtf8(s, utf8)) {
        status_ = MTstream::Error;
        return;
    }
    status_ = MTxmsgPutCData(xstream(), utf8.data(), utf8.size(), attribute);
}

void MCLT_xmsg_switch::xattr(const char* name, const char* value) {
    xput(" ");
    xput(name);
    xput("=\"");
    xput_cdata(value, true);
    xput("\"");
}

void MCLT_xmsg_switch::xattr(const char* name, long value) {
    xput(" ");
    xput(name);
    xput("=\"");
    xput(value);
    xput("\"");
}

void MCLT_xmsg_switch::xput(const MTformat& format) {
    xput("<fmt");
    xattr("name", format.name());
    const MTformat::Encoding e = format.encoding();
    xattr("enc", e == MTformat::Text ? "text" : e == MTformat::Mcode ? "mcode" : "bin");
    xput("/>");
}

// Any payload that is not text, binary ones included, goes out compressed and in base64 inside an
// mcode element, with its format name to tell them apart.
void MCLT_xmsg_switch::xput(MTmemoryData& data) {
    if (status_ != MTstream::Ok) return;
    if (data.encoding() != MTformat::Text) {
        xput("<mcode");
        xattr("format", data.name());
        xput(">");
        // The next line assigns status_, so without this test an error from the tag would be
        // overwritten by a later success.
        if (status_ != MTstream::Ok) return;
        MTmemoryStream* m = data.mem_stream();
        status_ = MTxmsgPutBase64Gzip(xstream(), m ? m->data() : nullptr, m ? m->length() : 0);
        xput("</mcode>");
    } else {
        xput("<text");
        xattr("format", data.name());
        xput(">");
        xput_cdata(data.c_str());
        xput("</text>");
    }
}

bool MCLT_xmsg_switch::send_empty(const char* name, MCLT_client* client) {
    xbegin(name, client);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_kernel_ready(MCLT_client* client) {
    return send_empty("ready", client);
}
bool MCLT_xmsg_switch::send_init_wanted(MCLT_client* client) {
    return send_empty("sendinit", client);
}
bool MCLT_xmsg_switch::send_reset(MCLT_client* client) { return send_empty("reset", client); }
bool MCLT_xmsg_switch::send_quit() { return send_empty("quit", nullptr); }

bool MCLT_xmsg_switch::send_output(MCLT_client* client, MCLT_cid cid, const char* type,
                                   MTmemoryData& payload) {
    xbegin("output", client);
    xattr("cid", static_cast<long>(cid));
    xattr("type", type);
    xput(">");
    xput(payload);
    xput("</output>");
    return xend();
}

bool MCLT_xmsg_switch::send_finished(MCLT_client* client, MCLT_cid cid) {
    xbegin("finished", client);
    xattr("cid", static_cast<long>(cid));
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_input_wanted(MCLT_client* client, MCLT_cid cid, bool text_wanted,
                                         MTmemoryData* prompt) {
    xbegin("sendinput", client);
    xattr("cid", static_cast<long>(cid));
    // The long constants select the number form of xattr, which writes 1 or 0.
    xattr("text", text_wanted ? 1L : 0L);
    xput(">");
    // The front end gets a text element in every case: a missing prompt becomes an empty text, and
    // a prompt that is not text an empty text under its own format name.
    MCLT_string_data empty("_txt", "");
    MTmemoryData& p = prompt ? *prompt : empty;
    if (p.encoding() == MTformat::Text) {
        xput(p);
    } else {
        MCLT_string_data as_text(p.name(), "");
        xput(as_text);
    }
    xput("</sendinput>");
    return xend();
}

bool MCLT_xmsg_switch::send_callback(MCLT_client* client, MCLT_cid cid, MTmemoryStream* stream) {
    xbegin("callback", client);
    xattr("cid", static_cast<long>(cid));
    xput(">");
    MTmemoryData data("_tre", MTformat::Mcode, stream);
    // Without a stream the callback element is sent empty.
    if (stream) xput(data);
    xput("</callback>");
    return xend();
}

bool MCLT_xmsg_switch::send_help(MCLT_client* client, const char* topic) {
    xbegin("help", client);
    xattr("value", topic);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_system(MCLT_client* client, const char* command) {
    xbegin("system", client);
    xattr("value", command);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_frame_changed(MCLT_client* client, const char* frame) {
    xbegin("frame", client);
    xattr("value", frame);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_textwidth_changed(MCLT_client* client, long width) {
    xbegin("textwidth", client);
    xattr("value", width);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_pretty_print_changed(MCLT_client* client, bool on) {
    xbegin("prettyprint", client);
    xattr("value", on ? 1L : 0L);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_format_changed(MCLT_client* client, const char* type,
                                           const MTformat& format) {
    xbegin("format", client);
    xattr("type", type);
    xput(">");
    xput(format);
    xput("</format>");
    return xend();
}

bool MCLT_xmsg_switch::send_select_format(MCLT_client* client, const char* type, int count,
                                          const MTformat* formats) {
    xbegin("selformat", client);
    xattr("type", type);
    xput(">");
    for (int i = 0; i < count; ++i) {
        xput(formats[i]);
        xput(" ");
    }
    xput("</selformat>");
    return xend();
}

bool MCLT_xmsg_switch::send_status(MCLT_client* client) {
    // The arithmetic stack is added to both figures, so their difference stays the same: 100 used
    // and 150 reserved with a stack of 20 are sent as 120 and 170.
    const long stack = ZELV_services.arith_stack_in_use();
    xbegin("status", client);
    xattr("used", static_cast<long>(MMMused_memory()) + stack);
    xattr("res", static_cast<long>(MMMreserved_memory()) + stack);
    xattr("sec", MUT_clock());
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_input_completion(MCLT_client* client, const char* list,
                                             const char* completion) {
    xbegin("completion", client);
    // A list of just the byte 7, a control character XML 1.0 does not allow, is sent as a single
    // backslash. A null list passes the test and becomes an empty value.
    xattr("list", list && list[0] == 7 && list[1] == 0 ? "\\" : list);
    xattr("pref", completion);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_plot_result_file(MCLT_client* client, MCLT_cid cid, const char* file) {
    xbegin("plotfile", client);
    xattr("cid", static_cast<long>(cid));
    xattr("name", file);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_dbg_cmd_wanted(MCLT_client* client, MCLT_cid cid) {
    xbegin("senddbgcmd", client);
    xattr("cid", static_cast<long>(cid));
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_dbg_info(MCLT_client* client, char kind, const char* file, long line,
                                     const char* name, long level, long depth) {
    xbegin("dbginfo", client);
    // Written by hand because xattr needs a string that ends in a zero byte, and kind is a single
    // char.
    xput(" cmd=\"");
    // One byte; one that is not plain text is written in a form XML accepts.
    if (status_ == MTstream::Ok) status_ = MTxmsgPutCData(xstream(), &kind, 1);
    xput("\"");
    xattr("fname", file);
    xattr("fpos", line);
    xattr("expr", name);
    xattr("level", level);
    xattr("depth", depth);
    xput("/>");
    return xend();
}

bool MCLT_xmsg_switch::send_display_list(MCLT_client* client, int count, const char* const* names,
                                         const char* const* values) {
    // A count of 0 still sends the element, without children. The breakpoints and the call stack
    // work the same way.
    xbegin("display", client);
    xput(">");
    for (int i = 0; i < count; ++i) {
        xput("<dispvar");
        xattr("name", names[i]);
        xattr("value", values[i]);
        xput("/>");
    }
    xput("</display>");
    return xend();
}

bool MCLT_xmsg_switch::send_breakpoint_list(MCLT_client* client, int count,
                                            const char* const* files,
                                            const unsigned long* positions,
                                            const char* const* conditions) {
    xbegin("breakpoints", client);
    xput(">");
    for (int i = 0; i < count; ++i) {
        xput("<breakpt");
        xattr("fname", files[i]);
        xattr("fpos", static_cast<long>(positions[i]));
        xattr("cond", conditions[i]);
        xput("/>");
    }
    xput("</breakpoints>");
    return xend();
}

bool MCLT_xmsg_switch::send_call_stack(MCLT_client* client, long level, int count,
                                       const char* const* files, const unsigned long* positions,
                                       const char* const* names) {
    xbegin("callstack", client);
    xattr("level", level);
    xput(">");
    for (int i = 0; i < count; ++i) {
        xput("<csframe");
        xattr("fname", files[i]);
        xattr("fpos", static_cast<long>(positions[i]));
        xattr("proc", names[i]);
        xput("/>");
    }
    xput("</callstack>");
    return xend();
}

// ---------------------------------------------------------------------------
// mcode payloads
// ---------------------------------------------------------------------------
MMMTheader* MCL_read_mcode(MTmemoryStream& stream) {
    // Reads from the start wherever the stream stood, and the rewind at the end lets the same
    // payload be read again.
    stream.rewind();
    // A payload that does not parse is no error of the user's: nothing is
    // printed.
    MEVT_print_hook const saved = MEVV_print_error_hook;
    // Silences the printing of errors for this read only. MEV_catch turns a kernel error into a
    // normal return, so the line that restores the hook is reached on both paths.
    MEVV_print_error_hook = [](int32_t, const char*) {};
    MMMTheader* object = MEV_catch(
        [&stream]() -> MMMTheader* {
            MTxdrScanner scanner(&stream, 1);
            MTkernParser parser(&scanner);
            MMMTheader* result = nullptr;
            return parser.read(&result) == 0 ? result : nullptr;
        },
        [](int32_t) -> MMMTheader* {
            // Clears the error number, so that the failed read is not taken for an error of what
            // runs next; the caller just sees null.
            MEVV_ERROR = 0;
            return nullptr;
        });
    MEVV_print_error_hook = saved;
    stream.rewind();
    return object;
}

// Returns 0 for success and 1 for failure. The scanner is flushed only after a complete write, and
// a failed flush counts as a failure too.
int MCL_write_mcode(MTstream* stream, MMMTheader* value, const MTmcodeHeader& header) {
    MTxdrScanner scanner(stream, 2);
    MTkernParser writer(&scanner);
    const bool ok = writer.write(value, &header) == 0;
    return ok && scanner.flush() == 0 ? 0 : 1;
}
