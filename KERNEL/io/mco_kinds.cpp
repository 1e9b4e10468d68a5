// The kernel's mcode mapping of plain kinds, identifiers, lists,
// expressions, sets, tables and arrays.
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
#include "io/mco_internal.h"
#include "lang/mdm_interface.h"

using namespace mco;

namespace {

// Largest array dimension count a dimensions cell can hold.
constexpr int64_t kMaxArrayDims = (INT32_MAX - 4) / 8;

}  // namespace

// ------------------------------------------------------------ plain kinds

// Strings travel with every byte of their body, zero bytes included.
MTmcodeParser::Stat MTkernParser::writeCatString(void const* p, unsigned long) {
    MMMTheader* const body = MTR_son_or_null(cellOf(p), 0);
    return putstring_(bodyText(body), bodyLength(body));
}

MTmcodeParser::Stat MTkernParser::buildCatString(void* p, unsigned long n) {
    // The string body is built first through a local slot, so a failed read returns with the
    // caller's slot untouched.
    MMMTheader* body = nullptr;
    Stat const st = buildMmmString(&body, n);
    if (st != NoError) return st;
    *slotOf(p) = MTR_new_cat_string(body);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeMmmString(void const* p, unsigned long) {
    return putstring_(bodyText(cellOf(p)), bodyLength(cellOf(p)));
}

MTmcodeParser::Stat MTkernParser::buildMmmString(void* p, unsigned long) {
    char* raw = nullptr;
    size_t n = 0;
    Stat const st = getstring_(&raw, &n);
    if (st != NoError) return st;
    // From here the holder owns the buffer that getstring_ handed out. The length n goes along
    // with it because a zero byte inside the text must not end it.
    TextPtr text(raw);
    *slotOf(p) = MTR_new_mmm_string(text.get(), n);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatBool(void const* p, unsigned long) {
    MMMTheader* const kind = MTR_son_or_null(cellOf(p), 0);
    // A missing body, or one that is no MMM_INT, goes out as code 0 instead of stopping the write,
    // so the reader still finds its one byte.
    int32_t const code = kind != nullptr && kind->getType() == MMM_INT ? MTR_get_int(kind) : 0;
    return putByte(static_cast<unsigned char>(code)) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::buildCatBool(void* p, unsigned long) {
    unsigned char code = 0;
    if (!getByte(code)) return ReadTokenError;
    // FAILED is the default: a byte that matches none of the three codes below builds that value
    // and still counts as a good read.
    MMMTheader* value = ZELV_CAT_FAILED;
    if (code == MTR_BOOL_FALSE) value = ZELV_CAT_BOOL_FALSE;
    else if (code == MTR_BOOL_UNKNOWN) value = ZELV_CAT_BOOL_UNKNOWN;
    else if (code == MTR_BOOL_TRUE) value = ZELV_CAT_BOOL_TRUE;
    *slotOf(p) = MMMcopy(value);
    return NoError;
}

// These four kinds have no payload. Their builders read nothing either, so a byte added on one
// side would shift everything that follows on the other.
MTmcodeParser::Stat MTkernParser::writeCatNull(void const*, unsigned long) { return NoError; }
MTmcodeParser::Stat MTkernParser::writeCatNil(void const*, unsigned long) { return NoError; }
MTmcodeParser::Stat MTkernParser::writeCatFailed(void const*, unsigned long) { return NoError; }
MTmcodeParser::Stat MTkernParser::writeCatMmmnull(void const*, unsigned long) { return NoError; }

MTmcodeParser::Stat MTkernParser::buildCatNull(void* p, unsigned long) {
    *slotOf(p) = MMMcopy(ZELV_CAT_NULL);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatNil(void* p, unsigned long) {
    *slotOf(p) = MMMcopy(ZELV_CAT_NIL);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatFailed(void* p, unsigned long) {
    *slotOf(p) = MMMcopy(ZELV_CAT_FAILED);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatMmmnull(void* p, unsigned long) {
    // A null son is represented by a real cell while reading. Builders that must store a true
    // null, such as buildCatExt2, pass the cell to emptyNullMarker_ first.
    MMMTheader* const marker = MTR_new_cat_cell(MCO_CAT_NULL_MARKER, 0);
    MSG_sig(marker);
    *slotOf(p) = marker;
    // Markers are counted as they are made. buildCatDom and buildCatExt ask holdsNullMarkers_()
    // before they evaluate anything that was read.
    ++nullMarkers_;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatVar(void const* p, unsigned long) {
    MMMTheader* const body = MTR_son_or_null(cellOf(p), 0);
    // Two zeros are sent when the body is no MMM_VAR of at least 8 bytes, so buildCatVar can count
    // on two words in every case.
    int32_t words[2] = {0, 0};
    if (body != nullptr && body->getType() == MMM_VAR && body->getSize() >= 8)
        std::memcpy(words, body->getMem(), 8);
    return putS32(words[0]) && putS32(words[1]) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::buildCatVar(void* p, unsigned long) {
    int32_t depth = 0, index = 0;
    if (!getS32(depth) || !getS32(index)) return ReadTokenError;
    *slotOf(p) = MTR_new_cat_var(depth, index);
    return NoError;
}

// ----------------------------------------------------------- identifiers

namespace {

// The value record of an identifier for frame (borrowed), or null.
MMMTheader* valueRecord(MMMTheader* ident, MMMTheader* frame) {
    if (frame == nullptr || !MNS_is_ident(ident)) return nullptr;
    MMMTheader* record = nullptr;
    // MAM_in hands out a counted reference in record. It is given back two steps down and the
    // pointer is then used as a borrowed one.
    if (!MAM_in(MTR_son_or_null(MNS_ident_record(ident), MNS_REC_VALUES), frame, &record))
        return nullptr;
    MMMfree(record);  // the values table keeps it
    // The size test guarantees the 4 bytes of flags that buildCatIdent overwrites in the record.
    return record != nullptr && record->getType() == MMM_IDENT_VALUE && record->getSize() >= 4
               ? record
               : nullptr;
}

}  // namespace

MTmcodeParser::Stat MTkernParser::writeCatIdent(void const* p, unsigned long) {
    MMMTheader* const ident = cellOf(p);
    Stat const st = putstring_(bodyText(MTR_son_or_null(ident, 0)));
    // Under coding(4) the name stands alone. buildCatIdent makes the same test, and the two must
    // agree or the reader takes the next object's first word for flags.
    if (st != NoError || coding(4)) return st;
    MMMTheader* const record = valueRecord(ident, MFRV_CURRENT_FRAME);
    // An identifier without a value record sends flags 0: the word has to be there whether or not
    // a record is.
    uint32_t const flags = record != nullptr ? MNS_value_flags(record) : 0;
    return putS32(static_cast<int32_t>(flags)) ? NoError : WriteTokenError;
}

MTmcodeParser::Stat MTkernParser::buildCatIdent(void* p, unsigned long) {
    char* raw = nullptr;
    Stat const st = getstring_(&raw);
    if (st != NoError) return st;
    TextPtr text(raw);
    MNST_ref ident(MTR_new_cat_ident(text.get()));
    if (!coding(4)) {
        // The word is read before the record is looked up, so the stream stays in step even when
        // the identifier has no value in this frame.
        int32_t word = 0;
        if (!getS32(word)) return ReadTokenError;
        if (MMMTheader* record = valueRecord(ident.get(), MFRV_CURRENT_FRAME)) {
            // The word comes from outside: it may set the protection level,
            // never turn a value into a property record or back.
            uint32_t const keep = MNS_value_flags(record) & MNS_VALUE_PROPERTY;
            // The property bit is cleared from the word and taken from the record. A word of 0 on
            // a record with that bit set therefore leaves exactly that bit.
            uint32_t const flags = (static_cast<uint32_t>(word) & ~MNS_VALUE_PROPERTY) | keep;
            std::memcpy(record->getMem(), &flags, 4);
        }
    }
    *slotOf(p) = ident.release();
    return NoError;
}

// ----------------------------------------------------- lists, expressions

MTmcodeParser::Stat MTkernParser::writeCatStatList(void const* p, unsigned long) {
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_STAT_LIST");
}

MTmcodeParser::Stat MTkernParser::buildCatStatList(void* p, unsigned long length) {
    SonList sons;
    Stat const st = readSons_(sons, length);
    if (st != NoError) return st;
    // The list cell is made only after all sons have arrived, so a stream that breaks off leaves
    // no half-filled list behind.
    MMMTheader* const list = MTR_new_cat_stat_list(sons.cells.size());
    storeSons_(list, 0, sons, false);
    MSG_sig(list);
    *slotOf(p) = list;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatExpr(void const* p, unsigned long) {
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_EXPR");
}

MTmcodeParser::Stat MTkernParser::buildCatExpr(void* p, unsigned long length) {
    // An expression has at least its operator slot.
    if (length == 0) return CreateError;
    SonList sons;
    Stat const st = readSons_(sons, length);
    if (st != NoError) return st;
    MMMTheader* const expr = MTR_new_cat_expr(sons.cells.size());
    storeSons_(expr, 0, sons, true);
    // The signature is taken last, once every son is in its place.
    MSG_sig(expr);
    *slotOf(p) = expr;
    return NoError;
}

// ------------------------------------------------------ sets and tables

MTmcodeParser::Stat MTkernParser::writeCatSetFinite(void const* p, unsigned long) {
    MMMTheader* const table = MTR_son_or_null(cellOf(p), 0);
    if (!putS32(MAM_count(table))) return WriteTokenError;
    EntryList entries(table);
    // Entries are chained through son 2, and son 0 is the element. For a table, son 1 holds the
    // value.
    for (MMMTheader* e = entries.head; e != nullptr; e = MTR_son_or_null(e, 2)) {
        Stat const st = writeCatGeneric_(MMMgetPtrAdr(e, 0), "CAT_SET_FINITE");
        if (st != NoError) return st;
    }
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatSetFinite(void* p, unsigned long) {
    int32_t n = 0;
    if (!getS32(n)) return ReadTokenError;
    if (n < 0) return CreateError;
    // The elements arrive last first (the table's listing order): they are
    // inserted from the end so that the set keeps its order.
    SonList elements;
    // The count n reserves nothing. The list grows as elements arrive, so a huge count with few
    // elements behind it costs little memory.
    for (int32_t i = 0; i < n; ++i) {
        MMMTheader* element = nullptr;
        Stat const st = parseValue_(&element);
        if (st != NoError) return st;
        elements.cells.push_back(element);
    }
    MNST_ref set(MFnewSet());
    // If the stream holds c, b, a, the loop inserts a, then b, then c.
    while (!elements.cells.empty()) {
        MMMTheader* const e = elements.cells.back();
        // The cell leaves the list before MSE_insert gets it, so the list does not release an
        // element that has been handed on.
        elements.cells.pop_back();
        // MSE_insert may return another cell than it was given, hence the holder lets go of the
        // set and takes the result back.
        set.reset(MSE_insert(set.release(), e));
    }
    *slotOf(p) = set.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatTable(void const* p, unsigned long) {
    MMMTheader* const table = MTR_son_or_null(cellOf(p), 0);
    if (!putS32(MAM_count(table))) return WriteTokenError;
    EntryList entries(table);
    for (MMMTheader* e = entries.head; e != nullptr; e = MTR_son_or_null(e, 2)) {
        Stat st = writeCatGeneric_(MMMgetPtrAdr(e, 0), "CAT_TABLE");
        if (st == NoError) st = writeCatGeneric_(MMMgetPtrAdr(e, 1), "CAT_TABLE");
        if (st != NoError) return st;
    }
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatTable(void* p, unsigned long) {
    int32_t n = 0;
    if (!getS32(n)) return ReadTokenError;
    if (n < 0) return CreateError;
    // Entries arrive last first, as for sets.
    SonList entries;  // key, value, key, value, ...
    for (int32_t i = 0; i < n; ++i) {
        // Key and value wait in their own holders until both are read. A failed value thus frees
        // its key, and the list below always holds whole pairs.
        MNST_ref key, value;
        Stat st = parseValue_(key.addr());
        if (st == NoError) st = parseValue_(value.addr());
        if (st != NoError) return st;
        entries.cells.push_back(key.release());
        entries.cells.push_back(value.release());
    }
    MNST_ref table(MTA_new_table());
    // With cells k2, v2, k1, v1 the index starts at 4 and writes k1, v1, then at 2 writes k2, v2,
    // and stops at 0. Testing i >= 2 keeps the unsigned index from wrapping.
    for (size_t i = entries.cells.size(); i >= 2; i -= 2)
        MTA_write_table(table.addr(), entries.cells[i - 2], 0, entries.cells[i - 1], 0);
    *slotOf(p) = table.release();
    return NoError;
}

// ----------------------------------------------------------------- arrays

MTmcodeParser::Stat MTkernParser::writeCatArray(void const* p, unsigned long) {
    MMMTheader* const array = cellOf(p);
    MMMTheader* const dims = MTR_son_or_null(array, MAR_DIMS);
    int32_t d = 0;
    if (dims != nullptr && dims->getType() == MMM_ARRAY_DIM && dims->getSize() >= 4) {
        std::memcpy(&d, dims->getMem(), 4);
        // The cell holds a 4-byte count, then one lower bound and one size per dimension, 8 bytes
        // together. A cell of 20 bytes has room for (20 - 4) / 8 = 2 dimensions, and a count
        // beyond that is written as 0 so the loop below stays inside the cell.
        int64_t const held = static_cast<int64_t>((dims->getSize() - 4) / 8);
        if (d < 0 || d > held) d = 0;
    }
    if (!putS32(d)) return WriteTokenError;
    for (int64_t i = 0; i < 2 * static_cast<int64_t>(d); ++i) {
        int32_t w;
        std::memcpy(&w, dims->getMem() + 4 + 4 * i, 4);
        if (!putS32(w)) return WriteTokenError;
    }
    // An array cell without an elements slot sends a count of 0 and no sons.
    if (MMMcounter(array) <= MAR_ELEMENTS) return putS32(0) ? NoError : WriteTokenError;
    MMMTheader* const* elements = MMMgetPtrAdr(array, MAR_ELEMENTS);
    if (!putS32(static_cast<int32_t>(MMMcounter(*elements)))) return WriteTokenError;
    return writeSonsGeneric_(elements, "CAT_ARRAY");
}

MTmcodeParser::Stat MTkernParser::buildCatArray(void* p, unsigned long) {
    int32_t d = 0;
    if (!getS32(d)) return ReadTokenError;
    // The limit keeps 4 + 8 * d, the byte size of the dimensions cell, within a 32-bit integer.
    if (d < 0 || d > kMaxArrayDims) return CreateError;
    // Lower bounds, then sizes; kept only as far as they arrive.
    std::vector<int32_t> words;
    // Three dimensions reserve 6 words. From 64 dimensions on the reserve stays at 128 and the
    // vector grows with the data.
    words.reserve(static_cast<size_t>(d < 64 ? 2 * d : 128));
    for (int64_t i = 0; i < 2 * static_cast<int64_t>(d); ++i) {
        int32_t w = 0;
        if (!getS32(w)) return ReadTokenError;
        words.push_back(w);
    }
    int32_t n = 0;
    if (!getS32(n)) return ReadTokenError;
    // The element count must be the product of the sizes, or indexing
    // would reach past the element list.
    if (n < 0) return CreateError;
    // Zero sizes are noted separately because the product test below would refuse them: with sizes
    // 3, 0 and n = 0 the running product 3 already exceeds n.
    bool empty = false;
    for (int32_t k = 0; k < d; ++k) {
        int32_t const size = words[static_cast<size_t>(d + k)];
        if (size < 0) return CreateError;
        // The upper bound must be an integer of one word, as every range
        // of an array is.
        if (static_cast<int64_t>(words[static_cast<size_t>(k)]) + size - 1 > INT32_MAX)
            return CreateError;
        empty = empty || size == 0;
    }
    // Without dimensions the product stays 1, so exactly one element is expected. Sizes 2 and 3
    // give 2, then 6, and n must be 6.
    int64_t product = empty ? 0 : 1;
    for (int32_t k = 0; k < d && !empty; ++k) {
        product *= words[static_cast<size_t>(d + k)];
        // Stopping as soon as the product passes n keeps it below 2^31 before each multiplication,
        // so 64 bits cannot overflow.
        if (product > n) return CreateError;
    }
    if (product != n) return CreateError;
    SonList sons;
    Stat const st = readSons_(sons, static_cast<uint64_t>(n));
    if (st != NoError) return st;
    int32_t* dims = nullptr;
    MNST_ref array(MAR_new_array(d, &dims));
    // Word 0 of the cell is the dimension count, so the bounds and sizes go in behind it, where
    // writeCatArray reads them at byte offset 4.
    if (d > 0) std::memcpy(dims + 1, words.data(), words.size() * 4);
    MMMTheader* const list = MTR_new_cat_stat_list(sons.cells.size());
    storeSons_(list, 0, sons, false);
    MSG_sig(list);
    *MMMgetPtrAdr(array.get(), MAR_ELEMENTS) = list;
    // Inner cells are signed before the array that holds them.
    MSG_sig(*MMMgetPtrAdr(array.get(), MAR_DIMS));
    MSG_sig(array.get());
    *slotOf(p) = array.release();
    return NoError;
}
