#include "io/mco_kernparser.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/mev_error.h"
#include "base/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcs_cryptstream.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "lang/mdm_interface.h"

namespace {

constexpr uint16_t kCat = MTdataHeader::MC_cat_bit_;

// Largest array dimension count a dimensions cell can hold.
constexpr int64_t kMaxArrayDims = (INT32_MAX - 4) / 8;

bool default_debugging() { return (ZELV_env.getDebugMode() & ZEL_DEBUG) != 0; }
bool no_debug_infos(MMMTheader*) { return false; }
MMMTheader* keep_debug_info(MMMTheader* x) { return MMMcopy(x); }

// The cell a write hook is given, and the slot a build hook fills.
inline MMMTheader* cellOf(void const* p) { return *static_cast<MMMTheader* const*>(p); }
inline MMMTheader** slotOf(void* p) { return static_cast<MMMTheader**>(p); }


inline bool isNullMarker(MMMTheader* x) { return MTR_is_cat(x, MCO_CAT_NULL_MARKER); }

// The characters of a string body; "" for anything else.
char const* bodyText(MMMTheader* body)
{
    if (body == nullptr || body->getType() != MMM_STRING || body->getSize() < 5)
        return "";
    return MTR_get_string(body);
}

// Releases an entry list on every way out.
struct EntryList {
    explicit EntryList(MMMTheader* table) : head(MAM_content(table)) {}
    ~EntryList() { MAM_free_ext_list(head); }
    EntryList(EntryList const&) = delete;
    EntryList& operator=(EntryList const&) = delete;
    MMMTheader* head;
};

// Switches the cipher stream on for a hidden body and back afterwards.
struct CryptSection {
    explicit CryptSection(MTcryptStream* s) : stream(s), previous(s->doCrypt(true)) {}
    ~CryptSection() { stream->doCrypt(previous); }
    CryptSection(CryptSection const&) = delete;
    CryptSection& operator=(CryptSection const&) = delete;
    MTcryptStream* stream;
    bool previous;
};

struct FreeText {
    void operator()(char* p) const { std::free(p); }
};
using TextPtr = std::unique_ptr<char, FreeText>;

// The persistent number of a built-in code cell.
int32_t codeNumber(MMMTheader* code)
{
    MNST_ref number(MTR_find_number_for_code(code));
    return ZELV_services.int_value(number.get());
}

} // namespace

const MCOT_services MCOV_default_services = {
    default_debugging,                // debugging
    no_debug_infos,                   // has_debug_infos
    keep_debug_info,                  // remove_debug_info
    MCO_default_domain_quick,         // domain_quick
    MCO_default_domain_quick_update,  // domain_quick_update
    MCO_default_interval_of,          // interval_of
};
MCOT_services MCOV_services = MCOV_default_services;

// ------------------------------------------------------------ construction

MTkernParser::MTkernParser(MTscanner* scanner, MTcryptStream* crypt)
    : MTmcodeParser(scanner), refs_(MAM_create(0)), crypt_(crypt)
{
}

MTkernParser::MTkernParser() : MTkernParser(nullptr, nullptr)
{
}

MTkernParser::~MTkernParser()
{
    resetReferences_();
    MMMfree(refs_);
}

void MTkernParser::scanner(MTscanner* s)
{
    MTmcodeParser::scanner(s);
}

MTkernParser::SonList::~SonList()
{
    for (MMMTheader* c : cells)
        MMMfree(c);
}

// ------------------------------------------------------------ entry points

MTmcodeParser::Stat MTkernParser::write(MMMTheader* root, MTmcodeHeader const* header)
{
    resetReferences_();
    Stat const hs = unparse(header);
    MMMTheader* const r = root;
    Stat const rs = writeCatGeneric_(&r, "Root object");
    return hs != NoError ? hs : rs;
}

MTmcodeParser::Stat MTkernParser::read(MMMTheader** result)
{
    resetReferences_();
    MMMTheader* cell = nullptr;
    Stat const st = parse(&cell);
    if (st != NoError) {
        MMMfree(cell);
        return st;
    }
    *result = cell;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildHeader(MTmcodeHeader const* h)
{
    header_ = *h;
    return NoError;
}

// --------------------------------------------------------- back references

void MTkernParser::resetReferences_()
{
    counter_ = 1;
    MAM_free(&refs_);
    for (auto const& w : written_)
        MMMfree(w.first);
    written_.clear();
}

void MTkernParser::numberWritten_(MMMTheader* cell)
{
    int32_t const n = takeNumber_();
    auto const done = written_.emplace(cell, n);
    if (done.second)
        MMMcopy(cell);
    else
        done.first->second = n;
}

void MTkernParser::numberRead_(MMMTheader* cell, int32_t n)
{
    MNST_ref number(MTR_set_int(n));
    MAM_insert(&refs_, number.get(), cell);
}

int32_t MTkernParser::numberOf_(MMMTheader* cell)
{
    if (cell == nullptr)
        return 0;
    auto const found = written_.find(cell);
    return found == written_.end() ? 0 : found->second;
}

bool MTkernParser::test_and_send_reference(void const* p)
{
    int32_t const n = numberOf_(cellOf(p));
    // A reference that cannot be written leaves the object to the caller,
    // whose write then fails on the same stream.
    return n != 0 && writeReference_(n) == NoError;
}

void MTkernParser::remember_write(void const* p)
{
    MMMTheader* const cell = cellOf(p);
    if (cell != nullptr)
        numberWritten_(cell);
    else
        takeNumber_();
}

void MTkernParser::remember_read(void const* p)
{
    int32_t const n = takeNumber_();
    MMMTheader* const cell = *static_cast<MMMTheader* const*>(p);
    if (cell != nullptr)
        numberRead_(cell, n);
}

MTmcodeParser::Stat MTkernParser::writeReference_(int32_t n)
{
    MMMTheader* const number = MTR_set_int(n);
    MNST_ref hold(number);
    MTdataHeader const h(kCat | CAT_REF, 0, 0);
    return unparse(&number, &h);
}

MTmcodeParser::Stat MTkernParser::writeCatRef(void const* p, unsigned long)
{
    return putU32(static_cast<uint32_t>(MTR_get_int(cellOf(p)))) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::buildCatRef(void* p, unsigned long)
{
    uint32_t n = 0;
    if (!getU32(n))
        return ReadTokenError;
    MMMTheader* cell = nullptr;
    if (n <= static_cast<uint32_t>(INT32_MAX)) {
        MNST_ref key(MTR_set_int(static_cast<int32_t>(n)));
        MAM_in(refs_, key.get(), &cell);
    }
    if (cell == nullptr)
        MEV_set_error(kErrUnknownReference, "read");
    *slotOf(p) = cell;
    return NoError;
}

// ---------------------------------------------------------- field helpers

bool MTkernParser::getS32(int32_t& v)
{
    long x = 0;
    unsigned int got = 0;
    if (scanner_ == nullptr || scanner_->read(&x, 1, got) != MTscanner::Ok)
        return false;
    v = static_cast<int32_t>(x);
    return true;
}

bool MTkernParser::getU32(uint32_t& v)
{
    unsigned long x = 0;
    unsigned int got = 0;
    if (scanner_ == nullptr || scanner_->read(&x, 1, got) != MTscanner::Ok)
        return false;
    v = static_cast<uint32_t>(x);
    return true;
}

bool MTkernParser::getS16(int16_t& v)
{
    short x = 0;
    unsigned int got = 0;
    if (scanner_ == nullptr || scanner_->read(&x, 1, got) != MTscanner::Ok)
        return false;
    v = static_cast<int16_t>(x);
    return true;
}

bool MTkernParser::getByte(unsigned char& v)
{
    unsigned int got = 0;
    return scanner_ != nullptr && scanner_->read(&v, 1, got) == MTscanner::Ok;
}

bool MTkernParser::putS32(int32_t v)
{
    long const x = v;
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(&x, 1, put) == MTscanner::Ok;
}

bool MTkernParser::putU32(uint32_t v)
{
    unsigned long const x = v;
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(&x, 1, put) == MTscanner::Ok;
}

bool MTkernParser::putS16(int16_t v)
{
    short const x = v;
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(&x, 1, put) == MTscanner::Ok;
}

bool MTkernParser::putByte(unsigned char v)
{
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(&v, 1, put) == MTscanner::Ok;
}

MTmcodeParser::Stat MTkernParser::putstring_(char const* text)
{
    size_t const n = std::strlen(text);
    if (n > static_cast<size_t>(INT32_MAX) || !putS32(static_cast<int32_t>(n)))
        return WriteTokenError;
    unsigned int put = 0;
    return scanner_->write(text, put) == MTscanner::Ok ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::getstring_(char** text)
{
    *text = nullptr;
    int32_t n = 0;
    if (!getS32(n) || n < 0 || static_cast<uint32_t>(n) > MCO_MAX_TEXT)
        return ReadTokenError;
    TextPtr buf(static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1)));
    unsigned int got = 0;
    if (!buf || scanner_->read_string(buf.get(), static_cast<unsigned int>(n) + 1, got) != MTscanner::Ok)
        return ReadTokenError;
    *text = buf.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::read_(long& v)
{
    return read_(&v, 1);
}

MTmcodeParser::Stat MTkernParser::read_(long* v, unsigned int n)
{
    unsigned int got = 0;
    return scanner_ != nullptr && scanner_->read(v, n, got) == MTscanner::Ok ? NoError : ReadTokenError;
}

MTmcodeParser::Stat MTkernParser::read_(long* v, unsigned int rows, unsigned int columns)
{
    for (unsigned int r = 0; r < rows; ++r)
        if (read_(v + static_cast<size_t>(r) * columns, columns) != NoError)
            return ReadTokenError;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::read_(double* v, unsigned int n)
{
    unsigned int got = 0;
    return scanner_ != nullptr && scanner_->read(v, n, got) == MTscanner::Ok ? NoError : ReadTokenError;
}

MTmcodeParser::Stat MTkernParser::read_(unsigned char* bytes, unsigned int n)
{
    unsigned int got = 0;
    return scanner_ != nullptr && scanner_->read(bytes, n, got) == MTscanner::Ok ? NoError : ReadTokenError;
}

MTmcodeParser::Stat MTkernParser::write_(long v)
{
    return write_(&v, 1);
}

MTmcodeParser::Stat MTkernParser::write_(long const* v, unsigned int n)
{
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(v, n, put) == MTscanner::Ok ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::write_(long const* v, unsigned int rows, unsigned int columns)
{
    for (unsigned int r = 0; r < rows; ++r)
        if (write_(v + static_cast<size_t>(r) * columns, columns) != NoError)
            return WriteTokenError;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::write_(double const* v, unsigned int n)
{
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(v, n, put) == MTscanner::Ok ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::write_(unsigned char const* bytes, unsigned int n)
{
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(bytes, n, put) == MTscanner::Ok ? NoError : WriteTokenError;
}

// ------------------------------------------------------- objects and sons

MTmcodeParser::Stat MTkernParser::writeCatGeneric_(MMMTheader* const* cell, char const* name)
{
    MMMTheader* const c = *cell;
    uint16_t code = kCat | CAT_MMMNULL;
    uint32_t length = 0;
    if (c != nullptr) {
        uint16_t const type = c->getType();
        if (type == MMM_CAT && c->getSize() >= 4)
            code = static_cast<uint16_t>(kCat | (static_cast<uint16_t>(MTR_cat(c)) & MTdataHeader::MC_nocat_bit_));
        else if (type == MMM_STRING || type == MMM_PROC_ENV || type == MMM_DIST_POLY)
            code = type;
        else
            MEV_set_error(kErrUnknownObject, "write", static_cast<int>(type), name);
        length = static_cast<uint32_t>(c->getCount());
    }
    MTdataHeader const h(code, 0, length);
    return unparse(cell, &h);
}

MTmcodeParser::Stat MTkernParser::writeSonsGeneric_(MMMTheader* const* cell, char const* name)
{
    return writeSonsGeneric_(cell, 0, MMMcounter(*cell), name);
}

MTmcodeParser::Stat MTkernParser::writeSonsGeneric_(MMMTheader* const* cell, unsigned long first,
                                                    unsigned long last, char const* name)
{
    MMMTheader* const c = *cell;
    size_t const n = MMMcounter(c);
    for (size_t i = first; i < last && i < n; ++i) {
        Stat const st = writeCatGeneric_(MMMgetPtrAdr(c, i), name);
        if (st != NoError)
            return st;
    }
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildSonsGeneric_(MMMTheader** cell, unsigned long count)
{
    return buildSonsGeneric_(cell, 0, count);
}

MTmcodeParser::Stat MTkernParser::buildSonsGeneric_(MMMTheader** cell, unsigned long first, unsigned long last)
{
    MMMTheader* const c = *cell;
    if (last > MMMcounter(c))
        return CreateError;
    for (size_t i = first; i < last; ++i) {
        MMMTheader* s = nullptr;
        Stat const st = parse(&s);
        if (st != NoError)
            return st;
        if (isNullMarker(s)) {
            MMMfree(s);
            s = nullptr;
        }
        MMMTheader** slot = MMMgetPtrAdr(c, i);
        MMMfree(*slot);
        *slot = s;
    }
    MSG_sig(c);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::readSons_(SonList& sons, uint64_t count)
{
    sons.cells.reserve(static_cast<size_t>(count < 1024 ? count : 1024));
    for (uint64_t i = 0; i < count; ++i) {
        MMMTheader* s = nullptr;
        Stat const st = parse(&s);
        if (st != NoError)
            return st;
        sons.cells.push_back(s);
    }
    return NoError;
}

void MTkernParser::storeSons_(MMMTheader* cell, size_t first, SonList& sons, bool emptyNullMarkers)
{
    for (size_t i = 0; i < sons.cells.size(); ++i) {
        MMMTheader* s = sons.cells[i];
        sons.cells[i] = nullptr;
        if (emptyNullMarkers && isNullMarker(s)) {
            MMMfree(s);
            s = nullptr;
        }
        *MMMgetPtrAdr(cell, first + i) = s;
    }
    sons.cells.clear();
}

template <class Fn>
MTmcodeParser::Stat MTkernParser::withDebugStripped_(MMMTheader* cell, Fn write)
{
    if (MCOV_services.debugging() && MCOV_services.has_debug_infos(cell)) {
        MNST_ref copy(MCOV_services.remove_debug_info(cell));
        return write(copy.get());
    }
    return write(cell);
}

// ------------------------------------------------------------ plain kinds

MTmcodeParser::Stat MTkernParser::writeCatString(void const* p, unsigned long)
{
    return putstring_(bodyText(MTR_son_or_null(cellOf(p), 0)));
}

MTmcodeParser::Stat MTkernParser::buildCatString(void* p, unsigned long)
{
    char* raw = nullptr;
    Stat const st = getstring_(&raw);
    if (st != NoError)
        return st;
    TextPtr text(raw);
    *slotOf(p) = MTR_new_cat_string(text.get());
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeMmmString(void const* p, unsigned long)
{
    return putstring_(bodyText(cellOf(p)));
}

MTmcodeParser::Stat MTkernParser::buildMmmString(void* p, unsigned long)
{
    char* raw = nullptr;
    Stat const st = getstring_(&raw);
    if (st != NoError)
        return st;
    TextPtr text(raw);
    *slotOf(p) = MTR_new_mmm_string(text.get());
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatBool(void const* p, unsigned long)
{
    MMMTheader* const kind = MTR_son_or_null(cellOf(p), 0);
    int32_t const code = kind != nullptr && kind->getType() == MMM_INT ? MTR_get_int(kind) : 0;
    return putByte(static_cast<unsigned char>(code)) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::buildCatBool(void* p, unsigned long)
{
    unsigned char code = 0;
    if (!getByte(code))
        return ReadTokenError;
    MMMTheader* value = ZELV_CAT_FAILED;
    if (code == MTR_BOOL_FALSE)
        value = ZELV_CAT_BOOL_FALSE;
    else if (code == MTR_BOOL_UNKNOWN)
        value = ZELV_CAT_BOOL_UNKNOWN;
    else if (code == MTR_BOOL_TRUE)
        value = ZELV_CAT_BOOL_TRUE;
    *slotOf(p) = MMMcopy(value);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatNull(void const*, unsigned long) { return NoError; }
MTmcodeParser::Stat MTkernParser::writeCatNil(void const*, unsigned long) { return NoError; }
MTmcodeParser::Stat MTkernParser::writeCatFailed(void const*, unsigned long) { return NoError; }
MTmcodeParser::Stat MTkernParser::writeCatMmmnull(void const*, unsigned long) { return NoError; }

MTmcodeParser::Stat MTkernParser::buildCatNull(void* p, unsigned long)
{
    *slotOf(p) = MMMcopy(ZELV_CAT_NULL);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatNil(void* p, unsigned long)
{
    *slotOf(p) = MMMcopy(ZELV_CAT_NIL);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatFailed(void* p, unsigned long)
{
    *slotOf(p) = MMMcopy(ZELV_CAT_FAILED);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatMmmnull(void* p, unsigned long)
{
    MMMTheader* const marker = MTR_new_cat_cell(MCO_CAT_NULL_MARKER, 0);
    MSG_sig(marker);
    *slotOf(p) = marker;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatVar(void const* p, unsigned long)
{
    MMMTheader* const body = MTR_son_or_null(cellOf(p), 0);
    int32_t words[2] = {0, 0};
    if (body != nullptr && body->getType() == MMM_VAR && body->getSize() >= 8)
        std::memcpy(words, body->getMem(), 8);
    return putS32(words[0]) && putS32(words[1]) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::buildCatVar(void* p, unsigned long)
{
    int32_t depth = 0, index = 0;
    if (!getS32(depth) || !getS32(index))
        return ReadTokenError;
    *slotOf(p) = MTR_new_cat_var(depth, index);
    return NoError;
}

// ----------------------------------------------------------- identifiers

namespace {

// The value record of an identifier for frame (borrowed), or null.
MMMTheader* valueRecord(MMMTheader* ident, MMMTheader* frame)
{
    if (frame == nullptr || !MNS_is_ident(ident))
        return nullptr;
    MMMTheader* record = nullptr;
    if (!MAM_in(MTR_son_or_null(MNS_ident_record(ident), MNS_REC_VALUES), frame, &record))
        return nullptr;
    MMMfree(record);  // the values table keeps it
    return record != nullptr && record->getType() == MMM_IDENT_VALUE && record->getSize() >= 4 ? record
                                                                                               : nullptr;
}

} // namespace

MTmcodeParser::Stat MTkernParser::writeCatIdent(void const* p, unsigned long)
{
    MMMTheader* const ident = cellOf(p);
    Stat const st = putstring_(bodyText(MTR_son_or_null(ident, 0)));
    if (st != NoError || coding(4))
        return st;
    MMMTheader* const record = valueRecord(ident, MFRV_CURRENT_FRAME);
    uint32_t const flags = record != nullptr ? MNS_value_flags(record) : 0;
    return putS32(static_cast<int32_t>(flags)) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::buildCatIdent(void* p, unsigned long)
{
    char* raw = nullptr;
    Stat const st = getstring_(&raw);
    if (st != NoError)
        return st;
    TextPtr text(raw);
    MNST_ref ident(MTR_new_cat_ident(text.get()));
    if (!coding(4)) {
        int32_t word = 0;
        if (!getS32(word))
            return ReadTokenError;
        if (MMMTheader* record = valueRecord(ident.get(), MFRV_CURRENT_FRAME)) {
            // The word comes from outside: it may set the protection level,
            // never turn a value into a property record or back.
            uint32_t const keep = MNS_value_flags(record) & MNS_VALUE_PROPERTY;
            uint32_t const flags = (static_cast<uint32_t>(word) & ~MNS_VALUE_PROPERTY) | keep;
            std::memcpy(record->getMem(), &flags, 4);
        }
    }
    *slotOf(p) = ident.release();
    return NoError;
}

// ----------------------------------------------------- lists, expressions

MTmcodeParser::Stat MTkernParser::writeCatStatList(void const* p, unsigned long)
{
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_STAT_LIST");
}

MTmcodeParser::Stat MTkernParser::buildCatStatList(void* p, unsigned long length)
{
    SonList sons;
    Stat const st = readSons_(sons, length);
    if (st != NoError)
        return st;
    MMMTheader* const list = MTR_new_cat_stat_list(sons.cells.size());
    storeSons_(list, 0, sons, false);
    MSG_sig(list);
    *slotOf(p) = list;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatExpr(void const* p, unsigned long)
{
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_EXPR");
}

MTmcodeParser::Stat MTkernParser::buildCatExpr(void* p, unsigned long length)
{
    // An expression has at least its operator slot.
    if (length == 0)
        return CreateError;
    SonList sons;
    Stat const st = readSons_(sons, length);
    if (st != NoError)
        return st;
    MMMTheader* const expr = MTR_new_cat_expr(sons.cells.size());
    storeSons_(expr, 0, sons, true);
    MSG_sig(expr);
    *slotOf(p) = expr;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatFuncEnv(void const* p, unsigned long)
{
    return withDebugStripped_(cellOf(p), [this](MMMTheader* c) { return writeSonsGeneric_(&c, "CAT_FUNC_ENV"); });
}

MTmcodeParser::Stat MTkernParser::buildCatFuncEnv(void* p, unsigned long length)
{
    if (length != MTR_FUNC_ENV_SONS)
        return CreateError;
    SonList sons;
    Stat const st = readSons_(sons, length);
    if (st != NoError)
        return st;
    MMMTheader* const env = MTR_new_cat_func_env();
    storeSons_(env, 0, sons, true);
    MSG_sig(env);
    *slotOf(p) = env;
    return NoError;
}

// ------------------------------------------------------ sets and tables

MTmcodeParser::Stat MTkernParser::writeCatSetFinite(void const* p, unsigned long)
{
    MMMTheader* const table = MTR_son_or_null(cellOf(p), 0);
    if (!putS32(MAM_count(table)))
        return WriteTokenError;
    EntryList entries(table);
    for (MMMTheader* e = entries.head; e != nullptr; e = MTR_son_or_null(e, 2)) {
        Stat const st = writeCatGeneric_(MMMgetPtrAdr(e, 0), "CAT_SET_FINITE");
        if (st != NoError)
            return st;
    }
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatSetFinite(void* p, unsigned long)
{
    int32_t n = 0;
    if (!getS32(n))
        return ReadTokenError;
    if (n < 0)
        return CreateError;
    MNST_ref set(MFnewSet());
    for (int32_t i = 0; i < n; ++i) {
        MMMTheader* element = nullptr;
        Stat const st = parse(&element);
        if (st != NoError)
            return st;
        set.reset(MSE_insert(set.release(), element));
    }
    *slotOf(p) = set.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatTable(void const* p, unsigned long)
{
    MMMTheader* const table = MTR_son_or_null(cellOf(p), 0);
    if (!putS32(MAM_count(table)))
        return WriteTokenError;
    EntryList entries(table);
    for (MMMTheader* e = entries.head; e != nullptr; e = MTR_son_or_null(e, 2)) {
        Stat st = writeCatGeneric_(MMMgetPtrAdr(e, 0), "CAT_TABLE");
        if (st == NoError)
            st = writeCatGeneric_(MMMgetPtrAdr(e, 1), "CAT_TABLE");
        if (st != NoError)
            return st;
    }
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatTable(void* p, unsigned long)
{
    int32_t n = 0;
    if (!getS32(n))
        return ReadTokenError;
    if (n < 0)
        return CreateError;
    MNST_ref table(MTA_new_table());
    for (int32_t i = 0; i < n; ++i) {
        MNST_ref key, value;
        Stat st = parse(key.addr());
        if (st == NoError)
            st = parse(value.addr());
        if (st != NoError)
            return st;
        MTA_write_table(table.addr(), key.get(), 0, value.get(), 0);
    }
    *slotOf(p) = table.release();
    return NoError;
}

// ----------------------------------------------------------------- arrays

MTmcodeParser::Stat MTkernParser::writeCatArray(void const* p, unsigned long)
{
    MMMTheader* const array = cellOf(p);
    MMMTheader* const dims = MTR_son_or_null(array, MAR_DIMS);
    int32_t d = 0;
    if (dims != nullptr && dims->getType() == MMM_ARRAY_DIM && dims->getSize() >= 4) {
        std::memcpy(&d, dims->getMem(), 4);
        int64_t const held = static_cast<int64_t>((dims->getSize() - 4) / 8);
        if (d < 0 || d > held)
            d = 0;
    }
    if (!putS32(d))
        return WriteTokenError;
    for (int64_t i = 0; i < 2 * static_cast<int64_t>(d); ++i) {
        int32_t w;
        std::memcpy(&w, dims->getMem() + 4 + 4 * i, 4);
        if (!putS32(w))
            return WriteTokenError;
    }
    if (MMMcounter(array) <= MAR_ELEMENTS)
        return putS32(0) ? NoError : WriteTokenError;
    MMMTheader* const* elements = MMMgetPtrAdr(array, MAR_ELEMENTS);
    if (!putS32(static_cast<int32_t>(MMMcounter(*elements))))
        return WriteTokenError;
    return writeSonsGeneric_(elements, "CAT_ARRAY");
}

MTmcodeParser::Stat MTkernParser::buildCatArray(void* p, unsigned long)
{
    int32_t d = 0;
    if (!getS32(d))
        return ReadTokenError;
    if (d < 0 || d > kMaxArrayDims)
        return CreateError;
    // Lower bounds, then sizes; kept only as far as they arrive.
    std::vector<int32_t> words;
    words.reserve(static_cast<size_t>(d < 64 ? 2 * d : 128));
    for (int64_t i = 0; i < 2 * static_cast<int64_t>(d); ++i) {
        int32_t w = 0;
        if (!getS32(w))
            return ReadTokenError;
        words.push_back(w);
    }
    int32_t n = 0;
    if (!getS32(n))
        return ReadTokenError;
    // The element count must be the product of the sizes, or indexing
    // would reach past the element list.
    if (n < 0)
        return CreateError;
    bool empty = false;
    for (int32_t k = 0; k < d; ++k) {
        int32_t const size = words[static_cast<size_t>(d + k)];
        if (size < 0)
            return CreateError;
        empty = empty || size == 0;
    }
    int64_t product = empty ? 0 : 1;
    for (int32_t k = 0; k < d && !empty; ++k) {
        product *= words[static_cast<size_t>(d + k)];
        if (product > n)
            return CreateError;
    }
    if (product != n)
        return CreateError;
    SonList sons;
    Stat const st = readSons_(sons, static_cast<uint64_t>(n));
    if (st != NoError)
        return st;
    int32_t* dims = nullptr;
    MNST_ref array(MAR_new_array(d, &dims));
    if (d > 0)
        std::memcpy(dims + 1, words.data(), words.size() * 4);
    MMMTheader* const list = MTR_new_cat_stat_list(sons.cells.size());
    storeSons_(list, 0, sons, false);
    MSG_sig(list);
    *MMMgetPtrAdr(array.get(), MAR_ELEMENTS) = list;
    MSG_sig(*MMMgetPtrAdr(array.get(), MAR_DIMS));
    MSG_sig(array.get());
    *slotOf(p) = array.release();
    return NoError;
}

// ---------------------------------------------- executables and procedures

MTmcodeParser::Stat MTkernParser::writeExecPayload_(MMMTheader* cell)
{
    size_t const n = MMMcounter(cell);
    MMMTheader* const first = MTR_son_or_null(cell, 0);
    if (first == nullptr || first->getType() != MMM_CODE)
        MEV_set_error(kErrUnknownObject, "write", first != nullptr ? static_cast<int>(first->getType()) : 0,
                      "CAT_EXEC");
    MMMTheader* const second = MTR_son_or_null(cell, 1);
    int32_t const k = second != nullptr && second->getType() == MMM_CODE ? 2 : 1;
    if (!putS32(k) || !putS32(codeNumber(first)) || (k == 2 && !putS32(codeNumber(second))))
        return WriteTokenError;
    return writeSonsGeneric_(&cell, static_cast<unsigned long>(k), n, "CAT_EXEC");
}

MTmcodeParser::Stat MTkernParser::buildExecPayload_(MMMTheader** result, unsigned long length, bool proc,
                                                    int16_t flags)
{
    int32_t k = 0;
    if (!getS32(k))
        return ReadTokenError;
    if (k < 1 || k > 2 || static_cast<unsigned long>(k) > length)
        return CreateError;
    SonList codes;
    for (int32_t i = 0; i < k; ++i) {
        int32_t number = 0;
        if (!getS32(number))
            return ReadTokenError;
        // An unknown number never becomes an empty code slot.
        MMMTheader* const code = MTR_find_code_for_number(static_cast<long>(number));
        if (code == nullptr)
            return CreateError;
        codes.cells.push_back(code);
    }
    SonList sons;
    Stat const st = readSons_(sons, length - static_cast<unsigned long>(k));
    if (st != NoError)
        return st;
    MMMTheader* const cell = proc ? MTR_new_proc() : MTR_new_cat_exec(length);
    if (proc)
        MTR_set_cat_flags(cell, flags);
    storeSons_(cell, 0, codes, false);
    storeSons_(cell, static_cast<size_t>(k), sons, false);
    MSG_sig(cell);
    *result = cell;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatExec(void const* p, unsigned long)
{
    return withDebugStripped_(cellOf(p), [this](MMMTheader* c) { return writeExecPayload_(c); });
}

MTmcodeParser::Stat MTkernParser::buildCatExec(void* p, unsigned long length)
{
    return buildExecPayload_(slotOf(p), length, false, 0);
}

MTmcodeParser::Stat MTkernParser::writeCatProc(void const* p, unsigned long)
{
    MMMTheader* const proc = cellOf(p);
    int16_t const flags = MTR_cat_flags(proc);
    if (!putS16(flags))
        return WriteTokenError;
    if ((flags & MCO_PROC_HIDDEN) == 0)
        return withDebugStripped_(proc, [this](MMMTheader* c) { return writeExecPayload_(c); });
    if (crypt_ == nullptr)
        MEV_set_error(kErrIllegalOperand, "write");
    CryptSection hidden(crypt_);
    return withDebugStripped_(proc, [this](MMMTheader* c) { return writeExecPayload_(c); });
}

MTmcodeParser::Stat MTkernParser::buildCatProc(void* p, unsigned long length)
{
    if (length != MTR_PROC_SONS)
        return CreateError;
    int16_t flags = 0;
    if (!getS16(flags))
        return ReadTokenError;
    if ((flags & MCO_PROC_HIDDEN) == 0)
        return buildExecPayload_(slotOf(p), length, true, flags);
    if (crypt_ == nullptr)
        MEV_set_error(kErrIllegalOperand, "read");
    CryptSection hidden(crypt_);
    return buildExecPayload_(slotOf(p), length, true, flags);
}

// -------------------------------------------- environments and frames

MTmcodeParser::Stat MTkernParser::writeMmmProcEnv(void const* p, unsigned long)
{
    MMMTheader* const env = cellOf(p);
    if (int32_t const n = numberOf_(env))
        return putByte(1) ? writeReference_(n) : WriteTokenError;
    if (!putByte(0))
        return WriteTokenError;
    numberWritten_(env);
    int32_t words[5] = {0, 0, 0, 0, 0};
    if (env->getSize() >= MPE_DATA_BYTES)
        std::memcpy(words, env->getMem(), MPE_DATA_BYTES);
    for (int i = 0; i < 4; ++i)
        if (!putS32(words[i]))
            return WriteTokenError;
    if (!putU32(static_cast<uint32_t>(words[4])))
        return WriteTokenError;
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "MMM_PROC_ENV");
}

MTmcodeParser::Stat MTkernParser::buildMmmProcEnv(void* p, unsigned long length)
{
    unsigned char again = 0;
    if (!getByte(again))
        return ReadTokenError;
    if (again != 0) {
        MNST_ref known;
        Stat const st = parse(known.addr());
        if (st != NoError)
            return st;
        if (known.get() == nullptr || known->getType() != MMM_PROC_ENV)
            return CreateError;
        *slotOf(p) = known.release();
        return NoError;
    }
    int32_t words[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (!getS32(words[i]))
            return ReadTokenError;
    uint32_t last = 0;
    if (!getU32(last))
        return ReadTokenError;
    words[4] = static_cast<int32_t>(last);
    // The body must exist before its sons, which may refer back to it.
    if (length > MCO_MAX_PREALLOC_SONS)
        return CreateError;
    MNST_ref env(MMMcalloc(MMM_PROC_ENV, MPE_DATA_BYTES, length));
    if (env.get() == nullptr)
        MEV_set_error(kErrNoMemory, "");
    std::memcpy(env->getMem(), words, MPE_DATA_BYTES);
    numberRead_(env.get(), takeNumber_());
    Stat const st = buildSonsGeneric_(env.addr(), length);
    if (st != NoError)
        return st;
    if (!MPE_is_env(env.get()))
        return CreateError;
    *slotOf(p) = env.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatProcEnv(void const* p, unsigned long)
{
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_PROC_ENV");
}

MTmcodeParser::Stat MTkernParser::buildCatProcEnv(void* p, unsigned long)
{
    MNST_ref env;
    Stat const st = parse(env.addr());
    if (st != NoError)
        return st;
    if (!MPE_is_env(env.get()))
        return CreateError;
    *slotOf(p) = MTR_new_cat_proc_env(env.release());
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatFrame(void const* p, unsigned long)
{
    MMMTheader* const frame = cellOf(p);
    if (int32_t const n = numberOf_(frame))
        return putByte(1) ? writeReference_(n) : WriteTokenError;
    if (!putByte(0))
        return WriteTokenError;
    int32_t const token = counter_;
    numberWritten_(frame);
    if (!putU32(static_cast<uint32_t>(token)))
        return WriteTokenError;
    MMMTheader* const body = MNS_is_frame(frame) ? MNS_frame_body(frame) : nullptr;
    if (body == nullptr) {
        MMMTheader* const none = nullptr;
        return writeCatGeneric_(&none, "CAT_FRAME");
    }
    return writeCatGeneric_(MMMgetPtrAdr(body, 1), "CAT_FRAME");
}

MTmcodeParser::Stat MTkernParser::buildCatFrame(void* p, unsigned long)
{
    unsigned char again = 0;
    if (!getByte(again))
        return ReadTokenError;
    if (again != 0) {
        MNST_ref known;
        Stat const st = parse(known.addr());
        if (st != NoError)
            return st;
        if (!MNS_is_frame(known.get()))
            return CreateError;
        *slotOf(p) = known.release();
        return NoError;
    }
    uint32_t token = 0;
    if (!getU32(token))
        return ReadTokenError;
    int32_t const n = takeNumber_();
    MNST_ref name;
    Stat const st = parse(name.addr());
    if (st != NoError)
        return st;
    if (isNullMarker(name.get()))
        name.reset();
    else if (!MTR_is_cat(name.get(), DOM_STRING))
        return CreateError;
    MMMTheader* const frame = MTR_new_cat_frame(MMMcopy(MFRV_CURRENT_FRAME), name.release());
    numberRead_(frame, n);
    *slotOf(p) = frame;
    return NoError;
}

// Numbers, intervals, polynomials, domains and domain elements: mco_numbers.cpp.
