// The kernel's mcode parser: the table of kinds, back references, the
// typed fields and the generic writer and son reader.
#include "io/mco_kernparser.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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
#include "io/mco_internal.h"
#include "lang/mdm_interface.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

using namespace mco;

// ------------------------------------------------------------ construction

MTkernParser::MTkernParser(MTscanner* scanner, MTcryptStream* crypt)
    : MTmcodeParser(scanner),
      refs_(MAM_create(0)),
      crypt_(crypt) {}

// Without a scanner the field helpers below refuse every request, so one must be set before
// anything is read or written.
MTkernParser::MTkernParser() : MTkernParser(nullptr, nullptr) {}

MTkernParser::~MTkernParser() {
    // The map of written cells holds plain pointers and would not release them itself, so the
    // reset has to run before the members are destroyed.
    resetReferences_();
    MMMfree(refs_);
}

void MTkernParser::scanner(MTscanner* s) { MTmcodeParser::scanner(s); }

// Releases the sons read before a failure. storeSons_ nulls each entry it moves out, so a cell
// handed on is not released a second time here.
MTkernParser::SonList::~SonList() {
    for (MMMTheader* c : cells) MMMfree(c);
}

// ------------------------------------------------------------ entry points

MTmcodeParser::Stat MTkernParser::write(MMMTheader* root, MTmcodeHeader const* header) {
    // Numbering starts afresh for each root, as it does in read(), so both sides count the same
    // objects from 1.
    resetReferences_();
    // The header goes first because its settings govern how the root is written. The root is
    // attempted even when the header failed, and the header's status then takes precedence.
    Stat const hs = unparse(header);
    MMMTheader* const r = root;
    Stat const rs = writeCatGeneric_(&r, "Root object");
    return hs != NoError ? hs : rs;
}

MTmcodeParser::Stat MTkernParser::read(MMMTheader** result) {
    resetReferences_();
    // A read that stopped halfway can leave markers counted, so the count must not carry over into
    // this one.
    nullMarkers_ = 0;
    MMMTheader* cell = nullptr;
    Stat st = parseValue_(&cell);
    // The root may be a null marker (no object); nothing inside it may.
    if (st == NoError && nullMarkers_ > (isNullMarker(cell) ? 1 : 0)) st = CreateError;
    // The cell may be complete and still be refused: a list with one marker left inside counts 1
    // where 0 is allowed. It is then released here, and *result stays untouched.
    if (st != NoError) {
        MMMfree(cell);
        return st;
    }
    *result = cell;
    return NoError;
}

// Keeps a copy of the settings, which coding() consults for the objects that follow.
MTmcodeParser::Stat MTkernParser::buildHeader(MTmcodeHeader const* h) {
    header_ = *h;
    return NoError;
}

// ------------------------------------------------------------------ kinds

namespace {

using Writer = MTmcodeParser::Stat (MTkernParser::*)(void const*, unsigned long);
using Builder = MTmcodeParser::Stat (MTkernParser::*)(void*, unsigned long);

// One row serves both directions, so a code that has a writer also has a builder.
struct Kind {
    uint16_t code;  // a category with the category bit, or a memory type
    Writer write;
    Builder build;
};

// Pastes the name onto write and build, so a row compiles only when both hooks exist under that
// spelling.
#define MCO_KIND(code, name) \
    { code, &MTkernParser::write##name, &MTkernParser::build##name }
// Every kind of cell the kernel writes and builds.
const Kind kKinds[] = {
    MCO_KIND(kCat | CAT_BIG_INT, CatApm),
    MCO_KIND(kCat | DOM_FLOAT, CatFloat),
    MCO_KIND(kCat | DOM_INT, CatInt),
    MCO_KIND(kCat | DOM_RAT, CatRat),
    MCO_KIND(kCat | DOM_COMPLEX, CatComplex),
    MCO_KIND(kCat | DOM_INTERVAL, CatInterval),
    MCO_KIND(kCat | DOM_STRING, CatString),
    MCO_KIND(kCat | DOM_BOOL, CatBool),
    MCO_KIND(kCat | DOM_NULL, CatNull),
    MCO_KIND(kCat | DOM_NIL, CatNil),
    MCO_KIND(kCat | CAT_EXT2, CatExt2),
    MCO_KIND(kCat | DOM_FRAME, CatFrame),
    MCO_KIND(kCat | DOM_IDENT, CatIdent),
    MCO_KIND(kCat | DOM_SET, CatSetFinite),
    MCO_KIND(kCat | DOM_LIST, CatStatList),
    MCO_KIND(kCat | DOM_ARRAY, CatArray),
    MCO_KIND(kCat | DOM_TABLE, CatTable),
    MCO_KIND(kCat | DOM_EXPR, CatExpr),
    MCO_KIND(kCat | DOM_FUNC_ENV, CatFuncEnv),
    MCO_KIND(kCat | DOM_VAR, CatVar),
    MCO_KIND(kCat | DOM_PROC_ENV, CatProcEnv),
    MCO_KIND(kCat | DOM_EXEC, CatExec),
    MCO_KIND(kCat | DOM_PROC, CatProc),
    MCO_KIND(kCat | DOM_POLY, CatPoly),
    MCO_KIND(kCat | DOM_DOMAIN, CatDom),
    MCO_KIND(kCat | CAT_DOM_ELEMENT, CatExt),
    MCO_KIND(kCat | DOM_FAIL, CatFailed),
    MCO_KIND(kCat | DOM_RPOLY, CatRPoly),
    MCO_KIND(kCat | MTmcodeParser::CAT_REF, CatRef),
    MCO_KIND(kCat | MTmcodeParser::CAT_MMMNULL, CatMmmnull),
    MCO_KIND(MMM_STRING, MmmString),
    MCO_KIND(MMM_PROC_ENV, MmmProcEnv),
    MCO_KIND(MMM_DIST_POLY, MmmDistPoly),
};
#undef MCO_KIND

// The row of a code word, or null.
Kind const* find_kind(uint16_t code) {
    // For a category, only the category bit and the bits of the category number take part in the
    // comparison; further bits in the code word do not hinder a match. A memory type is compared
    // whole.
    uint16_t const key = (code & kCat) != 0
                             ? static_cast<uint16_t>(kCat | (code & MTdataHeader::MC_nocat_bit_))
                             : code;
    // The first matching row wins, so a code entered twice would use the earlier row only.
    for (Kind const& k : kKinds)
        if (k.code == key) return &k;
    return nullptr;
}

}  // namespace

MTmcodeParser::Stat MTkernParser::buildObject(uint16_t code, void* p, unsigned long length) {
    Kind const* const k = find_kind(code);
    if (k == nullptr) return (code & kCat) != 0 ? UnknownCategory : UnknownObject;
    // The hooks are virtual, so calling through the member pointer still reaches an override in a
    // derived class.
    return (this->*k->build)(p, length);
}

MTmcodeParser::Stat MTkernParser::writeObject(uint16_t code, void const* p, unsigned long length) {
    Kind const* const k = find_kind(code);
    if (k == nullptr) return (code & kCat) != 0 ? UnknownCategory : UnknownObject;
    return (this->*k->write)(p, length);
}

// --------------------------------------------------------- back references

void MTkernParser::resetReferences_() {
    // Numbers start at 1 because numberOf_ uses 0 to say that a cell has none.
    counter_ = 1;
    MAM_free(&refs_);
    // Gives back the one reference numberWritten_ took for each key. This must come before
    // clear(), which drops the pointers without releasing them.
    for (auto const& w : written_) MMMfree(w.first);
    written_.clear();
}

// A cell written again takes a new number but no second reference. If it had number 3 and now gets
// 7, the entry says 7 and the cell is still held once, which matches the single release in
// resetReferences_.
void MTkernParser::numberWritten_(MMMTheader* cell) {
    int32_t const n = takeNumber_();
    auto const done = written_.emplace(cell, n);
    if (done.second) MMMcopy(cell);
    else done.first->second = n;
}

// The number is taken by the caller, because it must be used up even when there is no cell to
// enter. The key is a kernel integer made the same way as the one buildCatRef looks up.
void MTkernParser::numberRead_(MMMTheader* cell, int32_t n) {
    MNST_ref number(MTR_set_int(n));
    MAM_insert(&refs_, number.get(), cell);
}

int32_t MTkernParser::numberOf_(MMMTheader* cell) {
    if (cell == nullptr) return 0;
    auto const found = written_.find(cell);
    return found == written_.end() ? 0 : found->second;
}

bool MTkernParser::test_and_send_reference(void const* p) {
    int32_t const n = numberOf_(cellOf(p));
    // A reference that cannot be written leaves the object to the caller,
    // whose write then fails on the same stream.
    return n != 0 && writeReference_(n) == NoError;
}

// A null son uses up a number too, because the reader counts an object there. With A, null and B
// the numbers are 1, 2 and 3; without the step for null, B would be 2 here and 3 in the reader.
void MTkernParser::remember_write(void const* p) {
    MMMTheader* const cell = cellOf(p);
    if (cell != nullptr) numberWritten_(cell);
    else takeNumber_();
}

void MTkernParser::remember_read(void const* p) {
    // Taken before the null test, so the counter advances for every object whether or not it can
    // be entered.
    int32_t const n = takeNumber_();
    MMMTheader* const cell = *static_cast<MMMTheader* const*>(p);
    if (cell != nullptr) numberRead_(cell, n);
}

// The number is wrapped in a kernel integer because a write hook is given a cell. The table of
// kinds leads CAT_REF to writeCatRef, which takes the number out again, and hold keeps the integer
// alive until then.
MTmcodeParser::Stat MTkernParser::writeReference_(int32_t n) {
    MMMTheader* const number = MTR_set_int(n);
    MNST_ref hold(number);
    MTdataHeader const h(kCat | CAT_REF, 0, 0);
    return unparse(&number, &h);
}

MTmcodeParser::Stat MTkernParser::writeCatRef(void const* p, unsigned long) {
    return putU32(static_cast<uint32_t>(MTR_get_int(cellOf(p)))) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::buildCatRef(void* p, unsigned long) {
    uint32_t n = 0;
    if (!getU32(n)) return ReadTokenError;
    MMMTheader* cell = nullptr;
    // The counter is a signed 32-bit value, so no larger number can have been given out. Without
    // the test 0x80000000 would be looked up as a negative key; instead the cell stays null and
    // counts as unknown.
    if (n <= static_cast<uint32_t>(INT32_MAX)) {
        MNST_ref key(MTR_set_int(static_cast<int32_t>(n)));
        MAM_in(refs_, key.get(), &cell);
    }
    if (cell == nullptr) MEV_set_error(kErrUnknownReference, "read");
    *slotOf(p) = cell;
    return NoError;
}

// ---------------------------------------------------------- field helpers

bool MTkernParser::getS32(int32_t& v) {
    // The scanner is handed a long, which may be wider than the field, and the result is narrowed
    // to 32 bits. The caller's variable is set only on success.
    long x = 0;
    unsigned int got = 0;
    if (scanner_ == nullptr || scanner_->read(&x, 1, got) != MTscanner::Ok) return false;
    v = static_cast<int32_t>(x);
    return true;
}

bool MTkernParser::getU32(uint32_t& v) {
    unsigned long x = 0;
    unsigned int got = 0;
    if (scanner_ == nullptr || scanner_->read(&x, 1, got) != MTscanner::Ok) return false;
    v = static_cast<uint32_t>(x);
    return true;
}

bool MTkernParser::getS16(int16_t& v) {
    short x = 0;
    unsigned int got = 0;
    if (scanner_ == nullptr || scanner_->read(&x, 1, got) != MTscanner::Ok) return false;
    v = static_cast<int16_t>(x);
    return true;
}

bool MTkernParser::getByte(unsigned char& v) {
    unsigned int got = 0;
    return scanner_ != nullptr && scanner_->read(&v, 1, got) == MTscanner::Ok;
}

bool MTkernParser::putS32(int32_t v) {
    long const x = v;
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(&x, 1, put) == MTscanner::Ok;
}

bool MTkernParser::putU32(uint32_t v) {
    unsigned long const x = v;
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(&x, 1, put) == MTscanner::Ok;
}

bool MTkernParser::putS16(int16_t v) {
    short const x = v;
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(&x, 1, put) == MTscanner::Ok;
}

bool MTkernParser::putByte(unsigned char v) {
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(&v, 1, put) == MTscanner::Ok;
}

MTmcodeParser::Stat MTkernParser::putstring_(char const* text) {
    return putstring_(text, std::strlen(text));
}

// The size is tested before the count is written, so an overlong text leaves nothing on the
// stream. The limit of 268435456 also fits a signed 32-bit count, so the cast keeps the value.
MTmcodeParser::Stat MTkernParser::putstring_(char const* text, size_t n) {
    // A text longer than the reader takes would be written but never read.
    if (n > MCO_MAX_TEXT || !putS32(static_cast<int32_t>(n))) return WriteTokenError;
    // No null test of the scanner is needed from here on: putS32 has already refused when there is
    // none.
    unsigned int put = 0;
    // This overload gets no length and has to find the end itself, so the text needs a NUL right
    // after its n characters. An empty text takes this path as well.
    if (std::memchr(text, 0, n) == nullptr)
        return scanner_->write(text, put) == MTscanner::Ok ? NoError : WriteTokenError;
    // Zero bytes inside: the same counted field, written by its length.
    if (n > 1)
        return scanner_->write(reinterpret_cast<unsigned char const*>(text),
                               static_cast<unsigned int>(n), put) == MTscanner::Ok
                   ? NoError
                   : WriteTokenError;
    // One zero byte: the scanner takes a single byte as a word, so the
    // count goes out as a word, then the byte with its padding: a zero word.
    return putU32(1) && putU32(0) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::getstring_(char** text, size_t* length) {
    *text = nullptr;
    int32_t n = 0;
    // A negative count is refused before the cast to unsigned, which would turn it into a huge
    // one.
    if (!getS32(n) || n < 0 || static_cast<uint32_t>(n) > MCO_MAX_TEXT) return ReadTokenError;
    // Read before anything is allocated for it: a count is only a claim.
    std::string bytes;
    if (scanner_->read_string(bytes, static_cast<unsigned int>(n)) != MTscanner::Ok)
        return ReadTokenError;
    // Allocated with malloc because the caller releases it with free. The extra byte for the NUL
    // means that even an empty text asks for one byte, so a null result is a real failure.
    TextPtr buf(static_cast<char*>(std::malloc(bytes.size() + 1)));
    if (!buf) return ReadTokenError;
    std::memcpy(buf.get(), bytes.data(), bytes.size());
    buf.get()[bytes.size()] = '\0';
    const unsigned int got = static_cast<unsigned int>(bytes.size());
    // The count includes zero bytes inside the text. For the bytes a, 0, b it is 3 while strlen
    // gives 1, so a caller that needs them all must ask for the length.
    if (length != nullptr) *length = got;
    *text = buf.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::read_(long& v) { return read_(&v, 1); }

MTmcodeParser::Stat MTkernParser::read_(long* v, unsigned int n) {
    unsigned int got = 0;
    return scanner_ != nullptr && scanner_->read(v, n, got) == MTscanner::Ok ? NoError
                                                                             : ReadTokenError;
}

MTmcodeParser::Stat MTkernParser::read_(long* v, unsigned int rows, unsigned int columns) {
    // The values lie row after row: with 3 rows of 2 columns the calls start at offsets 0, 2 and
    // 4. The product is formed in size_t, so it does not wrap at 32 bits where size_t is wider. A
    // failure leaves the earlier rows filled.
    for (unsigned int r = 0; r < rows; ++r)
        if (read_(v + static_cast<size_t>(r) * columns, columns) != NoError) return ReadTokenError;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::read_(double* v, unsigned int n) {
    unsigned int got = 0;
    return scanner_ != nullptr && scanner_->read(v, n, got) == MTscanner::Ok ? NoError
                                                                             : ReadTokenError;
}

MTmcodeParser::Stat MTkernParser::read_(unsigned char* bytes, unsigned int n) {
    unsigned int got = 0;
    return scanner_ != nullptr && scanner_->read(bytes, n, got) == MTscanner::Ok ? NoError
                                                                                 : ReadTokenError;
}

MTmcodeParser::Stat MTkernParser::write_(long v) { return write_(&v, 1); }

MTmcodeParser::Stat MTkernParser::write_(long const* v, unsigned int n) {
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(v, n, put) == MTscanner::Ok ? NoError
                                                                              : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::write_(long const* v, unsigned int rows, unsigned int columns) {
    // One scanner call per row, as in the matching read_, so both sides divide the values alike.
    for (unsigned int r = 0; r < rows; ++r)
        if (write_(v + static_cast<size_t>(r) * columns, columns) != NoError)
            return WriteTokenError;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::write_(double const* v, unsigned int n) {
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(v, n, put) == MTscanner::Ok ? NoError
                                                                              : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::write_(unsigned char const* bytes, unsigned int n) {
    unsigned int put = 0;
    return scanner_ != nullptr && scanner_->write(bytes, n, put) == MTscanner::Ok ? NoError
                                                                                  : WriteTokenError;
}

// ------------------------------------------------------- objects and sons

MTmcodeParser::Stat MTkernParser::writeCatGeneric_(MMMTheader* const* cell, char const* name) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_write);
    MMMTheader* const c = *cell;
    uint16_t code = kCat | CAT_MMMNULL;
    uint32_t length = 0;
    if (c != nullptr) {
        // The size is tested before MTR_cat is asked. A category cell smaller than 4 fits neither
        // branch and ends in the error, like a memory type that has no code.
        uint16_t const type = c->getType();
        if (type == MMM_CAT && c->getSize() >= 4)
            code = static_cast<uint16_t>(
                kCat | (static_cast<uint16_t>(MTR_cat(c)) & MTdataHeader::MC_nocat_bit_));
        else if (type == MMM_STRING || type == MMM_PROC_ENV || type == MMM_DIST_POLY) code = type;
        else MEV_set_error(kErrUnknownObject, fn, static_cast<int>(type), name);
        // The son count travels in the object header, so the build hook knows it before the first
        // son arrives. A null cell keeps length 0.
        length = static_cast<uint32_t>(c->getCount());
    }
    MTdataHeader const h(code, 0, length);
    // The root is tested at depth 0, so levels 0 to 19999 pass and the next is refused. The test
    // precedes the increment, so a refused object leaves the depth unchanged.
    if (depth_ >= kMaxNesting) return WriteDataHeaderError;
    ++depth_;
    // Hooks write their sons through this method again, so depth_ is the number of objects open at
    // this moment. It is lowered whatever the status, or a failed write would use up levels for
    // later ones.
    Stat const st = unparse(cell, &h);
    --depth_;
    return st;
}

MTmcodeParser::Stat MTkernParser::writeSonsGeneric_(MMMTheader* const* cell, char const* name) {
    return writeSonsGeneric_(cell, 0, MMMcounter(*cell), name);
}

MTmcodeParser::Stat MTkernParser::writeSonsGeneric_(MMMTheader* const* cell, unsigned long first,
                                                    unsigned long last, char const* name) {
    MMMTheader* const c = *cell;
    size_t const n = MMMcounter(c);
    // The range is cut to the sons that exist: first 1 and last 5 on a cell with 3 sons writes
    // sons 1 and 2.
    for (size_t i = first; i < last && i < n; ++i) {
        Stat const st = writeCatGeneric_(MMMgetPtrAdr(c, i), name);
        if (st != NoError) return st;
    }
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildSonsGeneric_(MMMTheader** cell, unsigned long count) {
    return buildSonsGeneric_(cell, 0, count);
}

MTmcodeParser::Stat MTkernParser::buildSonsGeneric_(MMMTheader** cell, unsigned long first,
                                                    unsigned long last) {
    MMMTheader* const c = *cell;
    // Unlike the writer, this refuses a range beyond the cell's slots, and does so before reading
    // anything. The cell must therefore be created with enough slots beforehand.
    if (last > MMMcounter(c)) return CreateError;
    for (size_t i = first; i < last; ++i) {
        MMMTheader* s = nullptr;
        // Plain parse, not parseValue_: sons read here may also be bare bodies such as strings.
        Stat const st = parse(&s);
        if (st != NoError) return st;
        emptyNullMarker_(&s);
        MMMTheader** slot = MMMgetPtrAdr(c, i);
        // The slot may already hold a cell, whose reference would be lost if it were simply
        // overwritten.
        MMMfree(*slot);
        *slot = s;
    }
    // Computed once the whole range is in place, since the sons have changed; a failure above
    // returns without it.
    MSG_sig(c);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::readSons_(SonList& sons, uint64_t count) {
    // The count is only a claim, so at most 1024 entries are reserved; beyond that the vector
    // grows with the sons that really arrive.
    sons.cells.reserve(static_cast<size_t>(count < 1024 ? count : 1024));
    for (uint64_t i = 0; i < count; ++i) {
        MMMTheader* s = nullptr;
        Stat const st = parseValue_(&s);
        // The sons read so far stay in the list, whose destructor releases them.
        if (st != NoError) return st;
        sons.cells.push_back(s);
    }
    return NoError;
}

MTmcodeParser::Stat MTkernParser::parseValue_(MMMTheader** slot) {
    MMMTheader* cell = nullptr;
    Stat const st = parse(&cell);
    // A null cell with a good status is refused too, since isValue is false for it. The caller's
    // slot is then left untouched.
    if (st == NoError && !isValue(cell)) {
        MMMfree(cell);
        return CreateError;
    }
    *slot = cell;
    return st;
}

// With first 2 and three sons, slots 2, 3 and 4 are filled. The slots must be empty, as their old
// content is not released, and no signature is computed here, unlike in buildSonsGeneric_.
void MTkernParser::storeSons_(MMMTheader* cell, size_t first, SonList& sons,
                              bool emptyNullMarkers) {
    for (size_t i = 0; i < sons.cells.size(); ++i) {
        MMMTheader* s = sons.cells[i];
        // Ownership passes from the list to the cell at this point, so the list must forget the
        // pointer.
        sons.cells[i] = nullptr;
        // When this is not asked for, a marker stays in the cell as a son and remains counted, so
        // holdsNullMarkers_ still reports it.
        if (emptyNullMarkers) emptyNullMarker_(&s);
        *MMMgetPtrAdr(cell, first + i) = s;
    }
    sons.cells.clear();
}

void MTkernParser::emptyNullMarker_(MMMTheader** cell) {
    if (!isNullMarker(*cell)) return;
    MMMfree(*cell);
    *cell = nullptr;
    // Keeps the count equal to the markers still standing; read() refuses an object when some are
    // left inside it.
    --nullMarkers_;
}
