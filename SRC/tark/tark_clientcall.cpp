/*
 * Turns a serialized client call into a value tree, routes it to the handler or to a registered
 * object, and serializes the answer. ClientCallHandler::invoke drives this: a VarArgParser reads
 * one list holding the target's id, the function name and then the arguments, ClientCall gives
 * access to them, and ClientObjectMgr finds the object for the id. Build hooks read the byte
 * layout that the write hooks produce, so a change to one side needs the same change on the other.
 * Lists and tables own their items, and a container under construction stays in a unique_ptr until
 * it is complete.
 */
#include "tark/tark_clientcall.h"

#include "mcode/mt_stream.h"
#include "mut/mut_unicode.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <memory>

namespace Tark {

char const* invalid_call_text()
{
    // Static, so the pointer handed out does not depend on an object that ends with this call.
    static Mut::Translation const t("Invalid call.", "clientCall error");
    return t;
}

char const* no_callback_text()
{
    static Mut::Translation const t("No matching callback function.", "clientCall error");
    return t;
}

// ------------------------------------------------------------------ values

VarArg::~VarArg() = default;

// Consumes one signature character if it is this value's letter or '.', which fits a value of any
// type. On a mismatch the cursor stays put, so callers can try another reading from the same
// place.
bool VarArg::eat_type(char const*& cursor) const
{
    char const c = *cursor;
    // The end of the signature matches nothing, which keeps the cursor from stepping over the
    // terminator.
    if (c == '\0' || (c != '.' && c != letter()))
        return false;
    ++cursor;
    return true;
}

bool VarArg::match_type(char const*& cursor) const
{
    // '*' and '+' repeat the element after them; the cursor stays on the
    // marker while arguments keep matching that element.
    char const marker = *cursor;
    if (marker == '*' || marker == '+') {
        char const* next = cursor + 1;
        if (match_type(next))
            return true;
        if (marker == '+')
            return false;
        char const* after = cursor + 1;
        if (!eat_type(after))
            return false;
        cursor = after;
        return true;
    }
    return eat_type(cursor);
}

ListArg::~ListArg()
{
    for (VarArg* v : mItems)
        delete v;
}

VarArg* ListArg::clone() const
{
    // Held in a unique_ptr so that the items copied so far are freed if a later clone throws.
    std::unique_ptr<ListArg> l(new ListArg);
    for (VarArg* v : mItems)
        l->push_back(v->clone());
    return l.release();
}

namespace {

// Matches "<open> element types <close>", one type per item in order.
bool match_items(std::vector<VarArg*> const& items, char open, char close, char const*& cursor)
{
    if (*cursor != open)
        return false;
    // Works on a copy of the cursor and stores it back only on success, so the callers' fallback
    // to VarArg::match_type starts from the original position. For example "[..]" fits a list of
    // exactly two items, and "[]" fits only an empty one.
    char const* c = cursor + 1;
    for (VarArg* v : items)
        if (!v->match_type(c))
            return false;
    if (*c != close)
        return false;
    cursor = c + 1;
    return true;
}

}  // namespace

bool ListArg::match_type(char const*& cursor) const
{
    return match_items(mItems, '[', ']', cursor) || VarArg::match_type(cursor);
}

TableArg::~TableArg()
{
    for (VarArg* v : mItems)
        delete v;
}

// Takes ownership of both pointers. Keys and values alternate in mItems, so a table of 2 pairs
// holds 4 items there.
void TableArg::push_back(VarArg* k, VarArg* v)
{
    // With room reserved for both, neither push_back has to allocate, so a key cannot end up
    // stored without its value.
    mItems.reserve(mItems.size() + 2);
    mItems.push_back(k);
    mItems.push_back(v);
}

VarArg* TableArg::clone() const
{
    std::unique_ptr<TableArg> t(new TableArg);
    for (unsigned i = 0; i < size(); ++i)
        t->push_back(key_at(i)->clone(), value_at(i)->clone());
    return t.release();
}

bool TableArg::match_type(char const*& cursor) const
{
    // Items are matched in stored order, key then value, so "<....>" fits a table of two pairs.
    return match_items(mItems, '<', '>', cursor) || VarArg::match_type(cursor);
}

// ---------------------------------------------------------------- manager

ClientObjectMgr::~ClientObjectMgr()
{
    for (auto& e : mObjects) {
        ClientObjectRef* r = e.second;
        if (r->object) {
            r->object->client_object_id(-1);
            for (long i = 0; i < r->count; ++i)
                r->object->unref();
        }
        delete r;
    }
}

// Keeps one entry per object, with a count of the references held for the outside. The first call
// assigns an id and later calls raise the count; each counted call also takes one reference on the
// object, which external_unref returns.
void ClientObjectMgr::external_ref(IClientObject* o)
{
    if (!o)
        return;
    long id = o->client_object_id();
    if (id == -1) {
        // Ids only count upwards, so the id of a released object is not handed to a later one.
        id = ++mLastId;
        o->client_object_id(id);
        mObjects[id] = new ClientObjectRef{1, o};
    } else {
        auto it = mObjects.find(id);
        if (it == mObjects.end())
            return;  // numbered by another manager
        ++it->second->count;
    }
    o->ref();
}

void ClientObjectMgr::external_unref(IClientObject* o)
{
    if (!o)
        return;
    auto it = mObjects.find(o->client_object_id());
    // An object without an entry here has no reference to give back, so its own count is left
    // alone.
    if (it == mObjects.end())
        return;
    // At the last external reference the object loses its id and entry, so a later external_ref
    // gives it a new number. This comes before unref, after which the object may no longer exist.
    if (--it->second->count <= 0) {
        o->client_object_id(-1);
        delete it->second;
        mObjects.erase(it);
    }
    o->unref();
}

IClientObject* ClientObjectMgr::get_client_object(long id)
{
    auto it = mObjects.find(id);
    return it == mObjects.end() ? nullptr : it->second->object;
}

// ------------------------------------------------------------------- call

long ClientCall::object_id() const
{
    long id;
    if (mArgs->size() > 0 && mArgs->at(0)->obj_val(id))
        return id;
    return -1;
}

IClientObject* ClientCall::object() const
{
    long const id = object_id();
    return id == -1 || !mMgr ? nullptr : mMgr->get_client_object(id);
}

// Never null: a missing or non-string second item gives an empty name.
char const* ClientCall::fname() const
{
    char const* s;
    if (mArgs->size() > 1 && mArgs->at(1)->string_val(s))
        return s;
    return "";
}

// The id and the name are not counted, so a list of 5 items has 3 arguments. The size test comes
// first because the unsigned subtraction would wrap for shorter lists.
unsigned ClientCall::nargs() const
{
    return mArgs->size() < 2 ? 0 : mArgs->size() - 2;
}

VarArg* ClientCall::at(unsigned i) const
{
    // Argument 0 is list item 2; an index past the end gives null.
    return i < nargs() ? mArgs->at(i + 2) : nullptr;
}

// True when the target id and the name agree and the arguments use up the signature from left to
// right. Negative ids are refused at once, since object_id() returns -1 for a call without a
// target and two such values would otherwise compare equal.
bool ClientCall::match_signature(long id, char const* name, char const* signature) const
{
    char const* s;
    if (id < 0 || object_id() != id || mArgs->size() < 2 || !mArgs->at(1)->string_val(s) ||
        std::strcmp(s, name) != 0)
        return false;
    char const* cursor = signature;
    for (unsigned i = 0; i < nargs(); ++i)
        if (!at(i)->match_type(cursor))
            return false;
    // Signature characters left over mean that too few arguments were passed.
    return *cursor == '\0';
}

// ----------------------------------------------------------------- parser

namespace {

// Parses or prints numbers with a '.' whatever the user's locale says.
class CNumericLocale {
public:
    CNumericLocale() : mLocale(newlocale(LC_NUMERIC_MASK, "C", nullptr))
    {
        mOld = mLocale ? uselocale(mLocale) : nullptr;
    }
    ~CNumericLocale()
    {
        if (mLocale) {
            // The former locale is selected again before the free, because a locale still in use
            // must not be freed.
            uselocale(mOld);
            freelocale(mLocale);
        }
    }
    // A copy would free the same locale a second time.
    CNumericLocale(CNumericLocale const&) = delete;
    CNumericLocale& operator=(CNumericLocale const&) = delete;

private:
    locale_t mLocale;
    locale_t mOld = nullptr;
};

// The value that a build hook fills.
VarArg*& slot(void* p)
{
    return *static_cast<VarArg**>(p);
}

VarArg const* value(void const* p)
{
    return static_cast<VarArg const*>(p);
}

}  // namespace

// The client id is written into each object reference and compared when one is read, so reader and
// writer must be given the same number.
VarArgParser::VarArgParser(long client_id) : MTmcodeParser(), mClientId(client_id) {}

VarArgParser::VarArgParser(long client_id, MTscanner* scanner)
    : MTmcodeParser(scanner),
      mClientId(client_id)
{}

VarArgParser::VarArgParser(long client_id, MTmcodeParser* other)
    : MTmcodeParser(other),
      mClientId(client_id)
{}

VarArgParser::~VarArgParser() = default;

MTmcodeParser::Stat VarArgParser::read(VarArg** out)
{
    *out = nullptr;
    // Cleared for each top-level read, so that a bad header from an earlier one does not fail this
    // one.
    mBadHeader = false;
    VarArg* v = nullptr;
    Stat const st = readValue(v);
    *out = v;
    return st;
}

// Parses one value, nested or top-level. The caller owns the result; on failure out is null and
// anything a hook had already stored is deleted.
MTmcodeParser::Stat VarArgParser::readValue(VarArg*& out)
{
    out = nullptr;
    VarArg* v = nullptr;
    Stat st = parse(&v);
    // buildHeader only records a mismatch and reports no error itself, so the flag is turned into
    // an error here.
    if (st == NoError && mBadHeader)
        st = ReadMcodeHeaderError;
    if (st != NoError) {
        delete v;
        return st;
    }
    // A parse that succeeds without a hook storing a value counts as a failure, so NoError
    // guarantees a non-null result.
    if (!v)
        return CreateError;
    out = v;
    return NoError;
}

MTmcodeParser::Stat VarArgParser::readOwned(std::unique_ptr<VarArg>& out)
{
    // Needs no initial value: readValue sets it to null before anything can fail.
    VarArg* v;
    Stat const st = readValue(v);
    out.reset(v);
    return st;
}

MTmcodeParser::Stat VarArgParser::getbyte(unsigned char& b)
{
    unsigned int got = 0;
    return scanner_->read(&b, 1, got) == MTscanner::Ok ? NoError : ReadDataHeaderError;
}

MTmcodeParser::Stat VarArgParser::putbyte(unsigned char b)
{
    unsigned int put = 0;
    return scanner_->write(&b, 1, put) == MTscanner::Ok ? NoError : WriteDataHeaderError;
}

// Reads a number sent as text. The format must end in %n, which stores how many characters were
// used and is not counted in sscanf's result.
template <class Arg, class T>
MTmcodeParser::Stat VarArgParser::buildNumber(void* p, char const* format)
{
    if (Stat st = getstring())
        return st;
    T v = 0;
    int end = -1;
    char const* t = token();
    int n;
    {
        CNumericLocale c;
        n = std::sscanf(t, format, &v, &end);
    }
    // The whole token must be used: "12x" gives n = 1 and end = 2, where 'x' is found instead of
    // the terminator, so it is rejected. When n is not 1, end may still be -1, and the first test
    // keeps it from being used as an index.
    if (n != 1 || t[end] != '\0')
        return ReadTokenError;
    slot(p) = new Arg(v);
    return NoError;
}

template <class T>
MTmcodeParser::Stat VarArgParser::putnumber(char const* format, T v)
{
    char text[64];
    {
        CNumericLocale c;
        std::snprintf(text, sizeof text, format, v);
    }
    return putstring(text);
}

MTmcodeParser::Stat VarArgParser::buildHeader(MTmcodeHeader const* h)
{
    // These are the formats that write() announces.
    if (h->longformat() != 2 || h->floatformat() != 2 || h->coding() != 4)
        mBadHeader = true;
    return NoError;
}

// Reads a counted string into mBuffer and terminates it. The count comes twice, once as a plain
// number and once inside the string's own encoding, as putstring writes it.
MTmcodeParser::Stat VarArgParser::getstring()
{
    unsigned int got = 0;
    unsigned long n = 0;
    if (scanner_->read(&n, 1, got) != MTscanner::Ok)
        return ReadTokenError;
    MTxdrScanner* xdr = dynamic_cast<MTxdrScanner*>(scanner_);
    MTstream* in = xdr ? xdr->stream() : nullptr;
    if (!in) {
        if (mBuffer.size() < n + 1)
            mBuffer.resize(n + 1);
        if (scanner_->read_string(mBuffer.data(), unsigned(n + 1), got) != MTscanner::Ok ||
            got != n)
            return ReadTokenError;
        return NoError;
    }
    // The XDR string itself: its count must repeat n; its bytes are taken
    // from the stream piece by piece.
    unsigned long m = 0;
    if (scanner_->read(&m, 1, got) != MTscanner::Ok || m != n)
        return ReadTokenError;
    std::size_t have = 0;
    while (have < n) {
        // Memory grows with the bytes that really arrive, at most 65536 ahead, so a false count
        // fails at the end of the stream rather than in one huge allocation. With an empty buffer,
        // n = 200000 and full reads, the sizes are 65537, 131074 and 200001: doubling, but never
        // past n + 1 unless the piece needs it.
        std::size_t const piece = std::min<std::size_t>(n - have, 65536);
        if (mBuffer.size() < have + piece + 1)
            mBuffer.resize(
                std::max(have + piece + 1, std::min<std::size_t>(n + 1, mBuffer.size() * 2)));
        unsigned int g = 0;
        // A read may deliver less than asked, so the loop continues from what came; zero bytes
        // means that the string is cut short.
        if (in->read(mBuffer.data() + have, unsigned(piece), g) != MTstream::Ok || g == 0)
            return ReadTokenError;
        have += g;
    }
    // For n = 0 the loop never runs, and the terminator still needs one byte.
    if (mBuffer.empty())
        mBuffer.resize(1);
    mBuffer[n] = '\0';
    // XDR pads strings to a multiple of four: n = 5 skips 3 bytes, n = 8 skips none. Leaving them
    // unread would shift everything that follows.
    unsigned const pad = (4 - n % 4) % 4;
    char skip[4];
    unsigned int g = 0;
    if (pad != 0 && (in->read(skip, pad, g) != MTstream::Ok || g != pad))
        return ReadTokenError;
    return NoError;
}

MTmcodeParser::Stat VarArgParser::putstring(char const* s)
{
    unsigned int put = 0;
    unsigned long const n = std::strlen(s);
    // The separate count goes first because getstring reads it before the string that carries its
    // own.
    if (scanner_->write(&n, 1, put) != MTscanner::Ok || scanner_->write(s, put) != MTscanner::Ok)
        return WriteTokenError;
    return NoError;
}

MTmcodeParser::Stat VarArgParser::buildCatString(void* p, unsigned long)
{
    if (Stat st = getstring())
        return st;
    slot(p) = new StringArg(token());
    return NoError;
}

MTmcodeParser::Stat VarArgParser::buildCatIdent(void* p, unsigned long)
{
    if (Stat st = getstring())
        return st;
    slot(p) = new IdentArg(token());
    return NoError;
}

MTmcodeParser::Stat VarArgParser::buildCatInt(void* p, unsigned long)
{
    return buildNumber<LongArg, long>(p, "%ld%n");
}

MTmcodeParser::Stat VarArgParser::buildCatFloat(void* p, unsigned long)
{
    return buildNumber<DoubleArg, double>(p, "%lf%n");
}

MTmcodeParser::Stat VarArgParser::buildCatBool(void* p, unsigned long)
{
    unsigned char b = 0;
    if (Stat st = getbyte(b))
        return st;
    // The byte is 5 for true and 3 for false, as in writeCatBool; others are refused rather than
    // taken as true.
    if (b != 5 && b != 3)
        return CreateError;
    slot(p) = new BoolArg(b == 5);
    return NoError;
}

MTmcodeParser::Stat VarArgParser::buildCatNull(void* p, unsigned long)
{
    // Null and nil consist of their header alone, so there is nothing further to read.
    slot(p) = new NullArg;
    return NoError;
}

MTmcodeParser::Stat VarArgParser::buildCatNil(void* p, unsigned long)
{
    slot(p) = new NilArg;
    return NoError;
}

MTmcodeParser::Stat VarArgParser::buildCatStatList(void* p, unsigned long length)
{
    // Elements are added as they arrive: a false length costs nothing.
    std::unique_ptr<ListArg> l(new ListArg);
    for (unsigned long i = 0; i < length; ++i) {
        std::unique_ptr<VarArg> v;
        // Returning early frees the elements read so far along with the list.
        if (Stat st = readOwned(v))
            return st;
        l->push_back(v.release());
    }
    slot(p) = l.release();
    return NoError;
}

// The number of pairs is read from the data itself, where writeCatTable puts it; the length
// argument is not used.
MTmcodeParser::Stat VarArgParser::buildCatTable(void* p, unsigned long)
{
    unsigned long pairs = 0;
    unsigned int got = 0;
    if (scanner_->read(&pairs, 1, got) != MTscanner::Ok)
        return ReadDataHeaderError;
    std::unique_ptr<TableArg> t(new TableArg);
    for (unsigned long i = 0; i < pairs; ++i) {
        std::unique_ptr<VarArg> key, v;
        if (Stat st = readOwned(key))
            return st;
        if (Stat st = readOwned(v))
            return st;
        t->push_back(key.release(), v.release());
    }
    slot(p) = t.release();
    return NoError;
}

MTmcodeParser::Stat VarArgParser::buildCatDom(void* p, unsigned long)
{
    unsigned char b = 0;
    if (Stat st = getbyte(b))
        return st;
    if (b != 2)
        return CreateError;
    // The key is stored twice. The second copy is dropped, but it must be read to leave the stream
    // at the next value.
    std::unique_ptr<VarArg> key, again;
    if (Stat st = readOwned(key))
        return st;
    if (Stat st = readOwned(again))
        return st;
    slot(p) = new DomainArg(key.release());
    return NoError;
}

// The length includes the domain that comes first, so one less is passed on as the number of
// elements still to be read.
MTmcodeParser::Stat VarArgParser::buildCatExt(void* p, unsigned long length)
{
    if (length < 1)
        return CreateError;
    std::unique_ptr<VarArg> domain;
    if (Stat st = readOwned(domain))
        return st;
    VarArg* key = nullptr;
    char const* name = nullptr;
    // The domain has to be named by an identifier; other keys give no name to pass on.
    if (!domain->domain_val(key) || !key || !key->ident_val(name))
        return CreateError;
    VarArg* out = nullptr;
    Stat const st = onBuildCatExt(name, length - 1, out);
    // The hook may have set out before failing, so it is deleted here and the slot stays
    // untouched.
    if (st != NoError) {
        delete out;
        return st;
    }
    slot(p) = out;
    return NoError;
}

// Builds an object reference from two numbers, the client id and the object id. A reference that
// carries another client's id is refused, since object ids have a meaning only within one client.
MTmcodeParser::Stat VarArgParser::onBuildCatExt(char const*, unsigned long count, VarArg*& out)
{
    out = nullptr;
    if (count != 2)
        return CreateError;
    std::unique_ptr<VarArg> client, number;
    if (Stat st = readOwned(client))
        return st;
    long id;
    if (!client->long_val(id) || id != mClientId)
        return CreateError;
    if (Stat st = readOwned(number))
        return st;
    long n;
    if (!number->long_val(n))
        return CreateError;
    out = new ClientObjectArg(n);
    return NoError;
}

// Writes the stream header once and then the value; nested values go through writeVarArg, which
// adds no stream header.
MTmcodeParser::Stat VarArgParser::write(VarArg const* v)
{
    // The 2, 2 and 4 are the values that buildHeader insists on.
    MTmcodeHeader const h(150, 2, 2, 4);
    if (Stat st = unparse(&h))
        return st;
    return writeVarArg(v);
}

// Writes the type and child count, then has unparse call the write hook for that type. Containers
// come back here for each child, and a null child fails the whole write.
MTmcodeParser::Stat VarArgParser::writeVarArg(VarArg const* v)
{
    if (!v)
        return CreateError;
    MTdataHeader const h(uint16_t(v->cat_type() | MTdataHeader::MC_cat_bit_), 0,
                         uint32_t(v->cat_childs()));
    return unparse(v, &h);
}

MTmcodeParser::Stat VarArgParser::writeCatString(void const* p, unsigned long)
{
    char const* s = "";
    // If the value supplies no string, the empty default is written.
    value(p)->string_val(s);
    return putstring(s);
}

MTmcodeParser::Stat VarArgParser::writeCatIdent(void const* p, unsigned long)
{
    char const* s = "";
    value(p)->ident_val(s);
    return putstring(s);
}

MTmcodeParser::Stat VarArgParser::writeCatInt(void const* p, unsigned long)
{
    long v = 0;
    value(p)->long_val(v);
    // Sent as decimal text, which buildCatInt parses again.
    return putnumber("%ld", v);
}

MTmcodeParser::Stat VarArgParser::writeCatFloat(void const* p, unsigned long)
{
    double v = 0;
    value(p)->double_val(v);
    return putnumber("%lg", v);
}

MTmcodeParser::Stat VarArgParser::writeCatBool(void const* p, unsigned long)
{
    bool v = false;
    value(p)->bool_val(v);
    return putbyte(v ? 5 : 3);
}

MTmcodeParser::Stat VarArgParser::writeCatNull(void const*, unsigned long)
{
    return NoError;
}

MTmcodeParser::Stat VarArgParser::writeCatNil(void const*, unsigned long)
{
    return NoError;
}

MTmcodeParser::Stat VarArgParser::writeCatStatList(void const* p, unsigned long)
{
    ListArg const* l = nullptr;
    if (!value(p)->list_val(l))
        return CreateError;
    // No count is written here: buildCatStatList takes the number of elements from the value's
    // header.
    for (unsigned i = 0; i < l->size(); ++i)
        if (Stat st = writeVarArg(l->at(i)))
            return st;
    return NoError;
}

MTmcodeParser::Stat VarArgParser::writeCatTable(void const* p, unsigned long)
{
    TableArg const* t = nullptr;
    if (!value(p)->table_val(t))
        return CreateError;
    // This counts pairs, not stored items: 2 pairs write a 2 followed by four values.
    unsigned long const n = t->size();
    unsigned int put = 0;
    if (scanner_->write(&n, 1, put) != MTscanner::Ok)
        return WriteDataHeaderError;
    for (unsigned i = 0; i < t->size(); ++i) {
        if (Stat st = writeVarArg(t->key_at(i)))
            return st;
        if (Stat st = writeVarArg(t->value_at(i)))
            return st;
    }
    return NoError;
}

MTmcodeParser::Stat VarArgParser::writeCatDom(void const* p, unsigned long)
{
    VarArg* key = nullptr;
    if (!value(p)->domain_val(key) || !key)
        return CreateError;
    if (Stat st = putbyte(2))
        return st;
    if (Stat st = writeVarArg(key))
        return st;
    // The repeated key is what buildCatDom expects to read and drop.
    return writeVarArg(key);
}

MTmcodeParser::Stat VarArgParser::writeCatExt(void const* p, unsigned long)
{
    // Every element of a library domain is written as an object reference;
    // a value that is none cannot be written by this parser.
    long id;
    if (!value(p)->obj_val(id))
        return CreateError;
    // Three elements go out: the domain, the client id and the object id. With client 7 and object
    // 12 the numbers are 7 and 12, and buildCatExt, given length 3, passes a count of 2 to
    // onBuildCatExt.
    DomainArg const domain(new IdentArg("ClientObject"));
    LongArg const client(mClientId), number(id);
    if (Stat st = writeVarArg(&domain))
        return st;
    if (Stat st = writeVarArg(&client))
        return st;
    return writeVarArg(&number);
}

// ---------------------------------------------------------------- handler

ClientCallHandler::~ClientCallHandler() = default;

StringArg* ClientCallHandler::error_arg(char const* text)
{
    return new StringArg(text);
}

// The default for calls addressed to the handler itself: it reports an error whatever the function
// name is.
VarArg* ClientCallHandler::invoke(ClientCall*, bool& error)
{
    error = true;
    return error_arg(no_callback_text());
}

std::unique_ptr<VarArgParser> ClientCallHandler::parser(MTscanner* scanner)
{
    return std::make_unique<VarArgParser>(client_id(), scanner);
}

// Runs one call from input stream to output stream. Input that is absent, unreadable or not a
// list, and a target id that is not known, all end in the invalid call message, which is written
// as an ordinary result with error set.
void ClientCallHandler::invoke(ClientObjectMgr* mgr, MTmemoryStream* in, bool& error,
                               MTmemoryStream** out)
{
    error = false;
    std::unique_ptr<ClientCall> call;
    VarArg* v = nullptr;
    if (in) {
        MTxdrScanner scanner(in, 2);
        parser(&scanner)->read(&v);  // null on failure
    }
    if (v) {
        ListArg const* l = nullptr;
        // The call takes over the list; a value of another type has no owner and is deleted here.
        if (v->list_val(l))
            call.reset(new ClientCall(mgr, static_cast<ListArg*>(v)));
        else
            delete v;
    }
    std::unique_ptr<VarArg> result;
    // Id 0 addresses the handler itself, so it is tested before the object manager is asked.
    if (call && call->object_id() == 0)
        result.reset(invoke(call.get(), error));
    else if (IClientObject* o = call ? call->object() : nullptr)
        result.reset(o->invoke_client_call(call.get(), error));
    else {
        error = true;
        result.reset(error_arg(invalid_call_text()));
    }
    // The arguments are freed here, before the result is written, so a result must not point into
    // them.
    call.reset();
    // A callee may return null for "no value"; writeVarArg would reject that, so a null value is
    // sent instead.
    if (!result)
        result.reset(new NullArg);
    bool written = false;
    if (out && *out) {
        MTxdrScanner scanner(*out, 2);
        written = parser(&scanner)->write(result.get()) == MTmcodeParser::NoError;
    }
    // Without a complete reply the caller gets error and a null stream pointer, so a partly
    // written stream is not taken for a result. The call itself may already have run by then.
    if (!written) {
        error = true;
        if (out)
            *out = nullptr;
    }
}

}  // namespace Tark
