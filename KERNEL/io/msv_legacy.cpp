#include "io/msv_legacy.h"

#include <cstring>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "base/mcl_bytestream.h"
#include "base/mev_error.h"
#include "base/mev_stack.h"
#include "base/mbs_idents.h"
#include "store/mtr_constructors.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

// Data bytes of legacy cells are the little-endian memory image of their
// 16- and 32-bit fields, as the cells of this kernel keep them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "legacy data bytes are little-endian");

MSVTget_mem MSVV_get_Mem_table[MMM_TYPE_COUNT];

namespace {

// Largest number body: a complex number of two fractions of the longest
// integers.
constexpr int64_t kMaxPolyBytes = int64_t(1) << 26;
constexpr int64_t kMaxNumberBytes = 4 * (3 + 2 * (3 + 2 * static_cast<int64_t>(MCA_MAX_WORDS)));
// Largest dimension count of an array, and data bytes of a domain body.
constexpr int64_t kMaxArrayDims = 65535;
constexpr int64_t kMaxDomainBytes = 64;
// Son slots that must exist before the sons are read (an older string node
// is numbered first, so its sons may refer back to it).
constexpr int64_t kMaxPreallocSons = MCO_MAX_PREALLOC_SONS;
// Stack that must stay free below another level of nodes.
constexpr uintptr_t kStackReserve = 256 * 1024;

// Bodies read for domains that exist already. They replace the domains'
// own only once the whole object has been read.
struct NewBodies {
    struct Item {
        MMMTheader* domain;
        MMMTheader* body;
        int16_t flags;
    };
    NewBodies() = default;
    ~NewBodies() {
        for (Item const& item : items) {
            MMMfree(item.domain);
            MMMfree(item.body);
        }
    }
    NewBodies(NewBodies const&) = delete;
    NewBodies& operator=(NewBodies const&) = delete;
    void apply() {
        for (Item& item : items) {
            MTR_set_cat_flags(item.domain, item.flags);
            MMMreplace(MMMgetPtrAdr(item.domain, 0), item.body);
        }
    }
    std::vector<Item> items;
};

// The object being read: its stream, counter and reference table.
struct Context {
    MCLT_bytestream* stream;
    int32_t* counter;
    MMMTheader** refs;
    NewBodies* bodies;
};
Context* gCurrent = nullptr;

[[noreturn]] void damaged() { MEV_set_error(kErrRead, "?", "<unknown>"); }

[[noreturn]] void noMemory() { MEV_set_error(kErrNoMemory, ""); }

// A tree nested deeper than the stack can take is refused as damaged.
void checkStack() {
    thread_local uintptr_t const floor = MEV_stack_floor(kStackReserve, 2);
    if (MEV_frame_below(floor)) damaged();
}

// One byte of a node; the end of the stream inside a node is damage.
unsigned char nextByte(MCLT_bytestream* stream) {
    int const c = stream != nullptr ? stream->io_fgetc() : -1;
    if (c < 0) damaged();
    return static_cast<unsigned char>(c);
}

inline int32_t word(MMMTheader* x, size_t i) {
    int32_t w;
    std::memcpy(&w, x->getMem() + 4 * i, 4);
    return w;
}

// Sons read before their cell exists (references held here).
struct SonList {
    SonList() = default;
    ~SonList() {
        for (MMMTheader* c : cells) MMMfree(c);
    }
    SonList(SonList const&) = delete;
    SonList& operator=(SonList const&) = delete;
    std::vector<MMMTheader*> cells;
};

MMMTheader* readNode(Context& ctx);

// ------------------------------------------------------------- numbering

MMMTheader* numberKey(int32_t n) {
    MMMTheader* const key = MMMcalloc(MMM_SAVE_REF, 4, 0);
    if (key == nullptr) noMemory();
    std::memcpy(key->getMem(), &n, 4);
    key->setSig(static_cast<uint32_t>(n));
    return key;
}

void number(Context& ctx, MMMTheader* cell) {
    MNST_ref key(numberKey((*ctx.counter)++));
    MAM_insert(ctx.refs, key.get(), cell);
}

MMMTheader* lookup(Context& ctx, long n) {
    MMMTheader* cell = nullptr;
    if (n >= 0 && n <= INT32_MAX) {
        MNST_ref key(numberKey(static_cast<int32_t>(n)));
        MAM_in(*ctx.refs, key.get(), &cell);
    }
    if (cell == nullptr) damaged();
    return cell;
}

// ------------------------------------------------------- shape of cells

// A string body whose length word and terminator fit its data.
bool soundString(MMMTheader* x) {
    if (x == nullptr || x->getType() != MMM_STRING || x->getSize() < 5) return false;
    int64_t const n = word(x, 0);
    return n >= 0 && n + 5 <= static_cast<int64_t>(x->getSize()) && x->getMem()[4 + n] == '\0';
}

// A number category cell whose body holds a number of its kind. Number
// bodies are checked when they are read, so their images are sound.
bool soundNumber(MMMTheader* x) {
    MMMTheader* const body = MTR_son_or_null(x, 0);
    if (MMMcounter(x) != 1 || body == nullptr || body->getType() != MMM_NUMBER) return false;
    uint32_t const* image = reinterpret_cast<uint32_t const*>(body->getMem());
    int const type = static_cast<int>(image[0] >> 24);
    switch (MTR_cat(x)) {
    case DOM_INT:
        return type == MCA_T_INT && isint(image);
    case CAT_BIG_INT:
        return type == MCA_T_INT && !isint(image);
    default:
        return type == MTR_cat(x);
    }
}

bool isRealNumber(MMMTheader* x) { return MCA_is_number(x) && MTR_cat(x) != DOM_COMPLEX; }

bool soundBox(MMMTheader* x) {
    if (x == nullptr || x->getType() != MMM_IV_BOX || MMMcounter(x) != 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (!isRealNumber(MTR_son_or_null(x, i))) return false;
    return true;
}

bool holderOrNull(MMMTheader* x) { return x == nullptr || x->getType() == MMM_HIDDEN_NAME; }

// Values are category cells: any other cell where the evaluator meets a
// value is an internal failure.
bool valueOrNull(MMMTheader* x) { return x == nullptr || x->getType() == MMM_CAT; }

bool sonsAreValues(MMMTheader* x, size_t from) {
    for (size_t i = from; i < MMMcounter(x); ++i)
        if (!valueOrNull(MTR_son_or_null(x, i))) return false;
    return true;
}

// The pairs of an association table: keys, and values when asked, are
// values.
bool pairsAreValues(MMMTheader* table, bool values) {
    if (table == nullptr) return true;
    for (MAMT_iterator it(table); !it.at_end(); it.next())
        if (it.key() == nullptr || !valueOrNull(it.key()) || (values && !valueOrNull(it.value())))
            return false;
    return true;
}

// Dimensions and element list of an array that agree with each other.
bool soundArray(MMMTheader* x) {
    MMMTheader* const list = MTR_son_or_null(x, MAR_ELEMENTS);
    MMMTheader* const dims = MTR_son_or_null(x, MAR_DIMS);
    if (MMMcounter(x) != 3 || !MTR_is_cat(list, DOM_LIST) || dims == nullptr ||
        dims->getType() != MMM_ARRAY_DIM || !holderOrNull(MTR_son_or_null(x, MAR_HOLDER)))
        return false;
    int32_t const d = word(dims, 0);
    int64_t product = 1;
    for (int32_t k = 0; k < d; ++k) {
        int64_t const size = word(dims, static_cast<size_t>(1 + d + k));
        if (size < 0) return false;
        product = size == 0 || product == 0 ? 0 : product * size;
        if (product > static_cast<int64_t>(MMM_MAX_SONS)) return false;
    }
    return product == static_cast<int64_t>(MMMcounter(list));
}

bool startsWithCode(MMMTheader* x) {
    MMMTheader* const code = MTR_son_or_null(x, 0);
    return code != nullptr && code->getType() == MMM_CODE;
}

// Checks a category cell read from the stream. Variables are interned: the
// one variable of the same depth and index replaces *cell.
void checkCategory(MNST_ref& cell) {
    MMMTheader* const x = cell.get();
    size_t const n = MMMcounter(x);
    bool sound = false;
    switch (MTR_cat(x)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_COMPLEX:
        sound = soundNumber(x);
        break;
    case DOM_INTERVAL:
        sound = n >= 1;
        for (size_t i = 0; i < n && sound; ++i) sound = soundBox(MTR_son_or_null(x, i));
        break;
    case DOM_STRING:
        sound = n == 1 && soundString(MTR_son_or_null(x, 0));
        break;
    case DOM_BOOL: {
        MMMTheader* const kind = MTR_son_or_null(x, 0);
        int32_t const k = kind != nullptr && kind->getType() == MMM_INT ? MTR_get_int(kind) : 0;
        sound = n == 1 && k >= MTR_BOOL_FALSE && k <= MTR_BOOL_TRUE;
        break;
    }
    case DOM_NULL:
    case DOM_NIL:
    case DOM_FAIL:
        sound = n == 0;
        break;
    case CAT_EXT2:
        sound = n == 1 && sonsAreValues(x, 0);
        break;
    case DOM_SET: {
        MMMTheader* const table = MTR_son_or_null(x, 0);
        sound = n == 1 && (table == nullptr || table->getType() == MMM_ASS_TABLE) &&
                pairsAreValues(table, false);
        break;
    }
    case DOM_LIST:
        sound = sonsAreValues(x, 0);
        break;
    case DOM_ARRAY:
        sound = soundArray(x);
        break;
    case DOM_TABLE: {
        MMMTheader* const table = MTR_son_or_null(x, 0);
        sound = n == 2 && table != nullptr && table->getType() == MMM_ASS_TABLE &&
                holderOrNull(MTR_son_or_null(x, 1)) && pairsAreValues(table, true);
        break;
    }
    case DOM_EXPR:
        sound = n >= 1 && sonsAreValues(x, 0);
        break;
    case DOM_FUNC_ENV:
        sound = n == MTR_FUNC_ENV_SONS;
        break;
    case DOM_VAR: {
        MMMTheader* const body = MTR_son_or_null(x, 0);
        if (n != 1 || body == nullptr || body->getType() != MMM_VAR) break;
        cell.reset(MTR_new_cat_var(word(body, 0), word(body, 1)));
        return;
    }
    case DOM_PROC_ENV:
        sound = n == 1 && MPE_is_env(MTR_son_or_null(x, 0));
        break;
    case DOM_EXEC:
        sound = n >= 1 && startsWithCode(x);
        break;
    case DOM_DEBUG: {
        MMMTheader* const position = MTR_son_or_null(x, 0);
        sound = n == 1 && position != nullptr && position->getType() == MMM_INT;
        break;
    }
    case DOM_PROC:
        sound = n == MTR_PROC_SONS && startsWithCode(x);
        break;
    case CAT_DOM_ELEMENT:
        sound = n >= 1 && MTR_is_cat(MTR_son_or_null(x, 0), DOM_DOMAIN) && sonsAreValues(x, 1);
        break;
    case DOM_POLY:
    case DOM_RPOLY:
        sound = MCO_poly_cell_sound(x);
        break;
    default:
        // Frames, identifiers and domains have nodes of their own; other
        // categories are not saved values.
        break;
    }
    if (!sound) damaged();
}

// Whether a generic node of memory type may have these counts.
bool countsFit(int32_t type, int64_t bytes, int64_t sons) {
    switch (type) {
    case MMM_INT:
        return bytes == 4 && sons == 0;
    case MMM_CAT:
        return bytes == 4;
    case MMM_IV_BOX:
        return bytes == 0 && sons == 4;
    case MMM_DOMAIN:
        return bytes <= kMaxDomainBytes && sons >= static_cast<int64_t>(MCO_DOMAIN_BODY_SONS);
    case MMM_ARRAY_DIM:
        return bytes >= 4 && (bytes - 4) % 8 == 0 && bytes <= 4 + 8 * kMaxArrayDims && sons == 0;
    case MMM_VAR:
        return bytes == 8 && sons == 0;
    case MMM_PROC_ENV:
        return bytes == static_cast<int64_t>(MPE_DATA_BYTES);
    case MMM_VECTOR:
        return bytes == 0;
    case MMM_NUMBER:
        return bytes >= 8 && bytes % 4 == 0 && bytes <= kMaxNumberBytes && sons == 0;
    case MMM_HIDDEN_NAME:
        return bytes == 0 && sons == 1;
    case MMM_DIST_POLY:
        // k exponent vectors of the same width, k coefficients and the
        // trailing son.
        return sons >= 2 && bytes > 0 && bytes % 4 == 0 && bytes <= kMaxPolyBytes &&
               (bytes / 4) % (sons - 1) == 0;
    default:
        return false;
    }
}

// Checks a cell of another memory type once its data and sons are in.
void checkMemory(MNST_ref& cell) {
    MMMTheader* const x = cell.get();
    bool sound = true;
    switch (x->getType()) {
    case MMM_CAT:
        checkCategory(cell);
        return;
    case MMM_ARRAY_DIM: {
        int64_t const d = word(x, 0);
        sound = d >= 0 && 4 + 8 * d == static_cast<int64_t>(x->getSize());
        break;
    }
    case MMM_PROC_ENV:
        sound = MPE_is_env(x);
        break;
    case MMM_NUMBER:
        // Words 1 and 2 of a rational or complex body hold word offsets,
        // which is also how this kernel keeps them.
        sound = MCA_image_valid(reinterpret_cast<uint32_t const*>(x->getMem()), x->getSize() / 4);
        break;
    case MMM_DOMAIN:
        // Every slot read or write of the domain goes through its slot
        // table, and the body may replace that of a domain in use; the
        // other sons are copies of slot values.
        sound = MTR_is_cat(MTR_son_or_null(x, MCO_DOMAIN_SLOTS), DOM_TABLE) &&
                sonsAreValues(x, MCO_DOMAIN_SLOTS + 1);
        break;
    default:
        break;
    }
    if (!sound) damaged();
}

// The shared constant equal to x, or null.
MMMTheader* sharedEqual(MMMTheader* x) {
    for (MMMTheader* c : {ZELV_CAT_BOOL_TRUE, ZELV_CAT_BOOL_FALSE, ZELV_CAT_BOOL_UNKNOWN,
                          ZELV_CAT_NULL, ZELV_CAT_NIL, ZELV_CAT_FAILED})
        if (c != nullptr && MCM_equal_intern(x, c)) return c;
    return nullptr;
}

// ------------------------------------------------------------- node kinds

// n bytes of the stream; the buffer grows only as they arrive.
std::string readBytes(MCLT_bytestream* stream, int64_t n) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(n < 4096 ? n : 4096));
    for (int64_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(nextByte(stream)));
    return bytes;
}

void readSons(Context& ctx, SonList& sons, int64_t n) {
    sons.cells.reserve(static_cast<size_t>(n < 1024 ? n : 1024));
    for (int64_t i = 0; i < n; ++i) sons.cells.push_back(readNode(ctx));
}

void storeSons(MMMTheader* cell, SonList& sons) {
    for (size_t i = 0; i < sons.cells.size(); ++i) {
        *MMMgetPtrAdr(cell, i) = sons.cells[i];
        sons.cells[i] = nullptr;
    }
}

// The four data bytes of a category cell: category and flags.
void readCategoryData(MCLT_bytestream* stream, int16_t& category, int16_t& flags) {
    unsigned char b[4];
    for (unsigned char& c : b) c = nextByte(stream);
    std::memcpy(&category, b, 2);
    std::memcpy(&flags, b + 2, 2);
}

MMMTheader* readDomain(Context& ctx) {
    MNST_ref key(readNode(ctx));
    MNST_ref domain;
    MMMTheader* known = nullptr;
    bool existing = false;
    if (key.get() != nullptr && MEVV_DOMAIN_ASS_MEM != nullptr &&
        MAM_in(MEVV_DOMAIN_ASS_MEM, key.get(), &known)) {
        domain.reset(known);
        existing = MTR_is_cat(known, DOM_DOMAIN) && MMMcounter(known) >= 1;
    }
    if (!existing)
        domain.reset(MTR_new_cat_cell(DOM_DOMAIN, 1));  // not entered in the domain table
    key.reset();
    number(ctx, domain.get());
    int16_t category = 0, flags = 0;
    readCategoryData(ctx.stream, category, flags);
    if (category != DOM_DOMAIN) damaged();
    // The body replaces the one of an existing domain only once the whole
    // object has been read.
    MNST_ref body(readNode(ctx));
    if (body.get() == nullptr || body->getType() != MMM_DOMAIN) damaged();
    if (existing) {
        ctx.bodies->items.push_back({MMMcopy(domain.get()), MMMcopy(body.get()), flags});
        return domain.release();
    }
    MTR_set_cat_flags(domain.get(), flags);
    MMMreplace(MMMgetPtrAdr(domain.get(), 0), body.get());
    if (!existing) MSG_sig(domain.get());
    return domain.release();
}

MMMTheader* readIdent(Context& ctx) {
    MNST_ref name(readNode(ctx));
    if (!soundString(name.get())) damaged();
    MNST_ref ident(MNS_new_ident(name.get(), 1));
    name.reset();
    int16_t category = 0, flags = 0;
    readCategoryData(ctx.stream, category, flags);
    if (category != DOM_IDENT) damaged();
    MTR_set_cat_flags(ident.get(), flags);
    number(ctx, ident.get());
    return ident.release();
}

MMMTheader* readString(Context& ctx, MSVTheaderinfo const& h) {
    std::string const bytes = readBytes(ctx.stream, h.bytes);
    MMMTheader* const body = MTR_new_mmm_string(bytes.data(), bytes.size());
    number(ctx, body);
    return body;
}

MMMTheader* readOldString(Context& ctx, MSVTheaderinfo const& h) {
    std::string const bytes = readBytes(ctx.stream, h.bytes);
    if (h.sons > kMaxPreallocSons) damaged();
    MNST_ref body(MMMpalloc(MMM_STRING, bytes.size() + 5, static_cast<size_t>(h.sons)));
    if (body.get() == nullptr) noMemory();
    int32_t const n = static_cast<int32_t>(bytes.size());
    std::memcpy(body->getMem(), &n, 4);
    std::memcpy(body->getMem() + 4, bytes.data(), bytes.size());
    body->getMem()[4 + bytes.size()] = '\0';
    number(ctx, body.get());
    MSG_sig(body.get());
    MSV_get_Point(body.get(), ctx.stream);
    return body.release();
}

MMMTheader* readCode(Context& ctx) {
    MNST_ref id(readNode(ctx));
    MMMTheader* const code = MTR_find_code_for_number(id.get());
    id.reset();
    number(ctx, code);
    return code;
}

// An association table: its pairs go into a new table, so that the table
// is sound whatever the stream held.
MMMTheader* readTable(Context& ctx, MSVTheaderinfo const& h) {
    if (h.bytes != 8) damaged();
    for (int i = 0; i < 4; ++i) nextByte(ctx.stream);  // a number the reader skips
    std::string const data = readBytes(ctx.stream, h.bytes);
    int32_t mode = 0;
    std::memcpy(&mode, data.data(), 4);
    SonList sons;
    readSons(ctx, sons, h.sons);
    // The pair arrays: the table itself, or its buckets.
    std::vector<MMMTheader*> arrays;
    if (mode == MAM_LINEAR) {
        arrays.push_back(nullptr);
    } else if (mode == MAM_HASHED) {
        for (MMMTheader* bucket : sons.cells) {
            if (bucket != nullptr && bucket->getType() != MMM_VECTOR) damaged();
            if (bucket != nullptr) arrays.push_back(bucket);
        }
    } else {
        damaged();
    }
    MNST_ref table(MAM_create(sons.cells.size() / 2));
    for (MMMTheader* array : arrays) {
        size_t const slots = array != nullptr ? MMMcounter(array) : sons.cells.size();
        for (size_t i = 0; i + 1 < slots; i += 2) {
            MMMTheader* const key = array != nullptr ? MTR_son_or_null(array, i) : sons.cells[i];
            MMMTheader* const value =
                array != nullptr ? MTR_son_or_null(array, i + 1) : sons.cells[i + 1];
            if (key == nullptr) break;  // the first empty key ends a pair array
            if (value == nullptr) damaged();
            MAM_insert(table.addr(), key, value);
        }
    }
    MSG_sig(table.get());
    number(ctx, table.get());
    return table.release();
}

// A node of any other memory type (category cells and number bodies among
// them): data, then sons, then the checks of its type.
MMMTheader* readMemory(Context& ctx, MSVTheaderinfo& h) {
    if (h.type < 0 || h.type >= static_cast<int32_t>(MMM_TYPE_COUNT) ||
        !countsFit(h.type, h.bytes, h.sons))
        damaged();
    uint16_t const type = static_cast<uint16_t>(h.type);
    MNST_ref cell(MMMpalloc(type, static_cast<size_t>(h.bytes), 0));
    if (cell.get() == nullptr) noMemory();
    MSVTget_mem const reader =
        MSVV_get_Mem_table[type] != nullptr ? MSVV_get_Mem_table[type] : MSV_get_Mem_generic;
    reader(cell.get(), ctx.stream, &h);
    SonList sons;
    readSons(ctx, sons, h.sons);
    if (!sons.cells.empty()) {
        if (MMMnewcounter(cell.addr(), sons.cells.size()) == nullptr) noMemory();
        storeSons(cell.get(), sons);
    }
    checkMemory(cell);
    MSG_sig(cell.get());
    if (type == MMM_CAT) {
        if (MMMTheader* const shared = sharedEqual(cell.get())) cell.reset(MMMcopy(shared));
    }
    number(ctx, cell.get());
    return cell.release();
}

MMMTheader* readNode(Context& ctx) {
    checkStack();
    MSVTheaderinfo h{0, 0, 0};
    switch (MSV_get_header(ctx.stream, &h)) {
    case MSV_NODE_NULL:
        return nullptr;
    case MSV_NODE_REFERENCE:
        return lookup(ctx, h.type);
    case MSV_NODE_DOMAIN:
        return readDomain(ctx);
    case MSV_NODE_IDENT:
        return readIdent(ctx);
    default:
        break;
    }
    switch (h.type) {
    case MSV_T_STRING:
        return readString(ctx, h);
    case MSV_T_OLD_STRING:
        return readOldString(ctx, h);
    case MSV_T_TABLE:
        return readTable(ctx, h);
    case MSV_T_CODE:
        return readCode(ctx);
    default:
        return readMemory(ctx, h);
    }
}

// Installs the object being read for MSV_get_S_Pointer.
class CurrentObject {
public:
    explicit CurrentObject(Context& ctx) : saved_(gCurrent) { gCurrent = &ctx; }
    ~CurrentObject() { gCurrent = saved_; }
    CurrentObject(CurrentObject const&) = delete;
    CurrentObject& operator=(CurrentObject const&) = delete;

private:
    Context* saved_;
};

void resetReferences(int32_t& counter, MMMTheader** refs) {
    counter = 0;
    MAM_free(refs);
}

}  // namespace

// ------------------------------------------------------------------ reader

bool MSV_read_legacy(MCLT_bytestream* stream, int32_t& counter, MMMTheader** refs,
                     MMMTheader** object) {
    *object = nullptr;
    int c = stream != nullptr ? stream->io_fgetc() : -1;
    while (c == MSV_RESET_MARKER) {
        resetReferences(counter, refs);
        c = stream->io_fgetc();
    }
    if (c < 0) return false;
    NewBodies bodies;
    Context ctx{stream, &counter, refs, &bodies};
    CurrentObject current(ctx);
    try {
        MNST_ref x(readNode(ctx));
        // An object marker with no object, or with a bare body (a string,
        // a term) that is only part of a value; built-in codes stand alone.
        if (x.get() == nullptr || (x->getType() != MMM_CAT && x->getType() != MMM_CODE))
            damaged();
        bodies.apply();
        *object = x.release();
    } catch (MEVT_error const&) {
        resetReferences(counter, refs);
        throw;
    }
    return true;
}

void MSV_get_S_Pointer(MMMTheader** result, MCLT_bytestream* stream) {
    if (gCurrent == nullptr || gCurrent->stream != stream)
        MEV_set_error(kErrIllegalOperand, "MSV_get_S_Pointer");
    *result = readNode(*gCurrent);
}

int MSV_get_header(MCLT_bytestream* stream, MSVTheaderinfo* h) {
    h->bytes = 0;
    h->sons = 0;
    long v = 0;
    if (MSV_get_type(&v, stream)) {
        h->type = static_cast<int32_t>(v);
        return MSV_NODE_REFERENCE;
    }
    h->type = static_cast<int32_t>(v);
    if (v == 0) return MSV_NODE_NULL;
    if (v == MSV_T_DOMAIN || v == MSV_T_IDENT) {
        h->bytes = 4;
        h->sons = 1;
        return static_cast<int>(v);
    }
    long bytes = 0, sons = 0;
    switch (v) {
    case MSV_T_CATEGORY:
        bytes = 4;
        MSV_get_long1(&sons, stream);
        break;
    case MSV_T_STRING:
        MSV_get_long1(&bytes, stream);
        break;
    case MSV_T_CODE:
        break;
    default:
        MSV_get_long1(&bytes, stream);
        MSV_get_long1(&sons, stream);
        break;
    }
    h->bytes = static_cast<int32_t>(bytes);
    h->sons = static_cast<int32_t>(sons);
    return MSV_NODE_MEMORY;
}

bool MSV_get_type(long* value, MCLT_bytestream* stream) {
    long const first = nextByte(stream);
    if (first < 0x80) {
        *value = first;
        return false;
    }
    MSV_get_reference(value, first, stream);
    return true;
}

void MSV_get_reference(long* number, long first, MCLT_bytestream* stream) {
    if ((first & 0xC0) == 0xC0) {
        *number = ((first & 0x3F) << 8) + nextByte(stream);
        return;
    }
    long n = first & 0x7F;
    for (int i = 0; i < 3; ++i) n = (n << 8) + nextByte(stream);
    *number = n;
}

void MSV_get_long1(long* value, MCLT_bytestream* stream) {
    long n = nextByte(stream);
    if (n >= 0x80) {
        n &= 0x7F;
        for (int i = 0; i < 3; ++i) n = (n << 8) + nextByte(stream);
    }
    *value = n;
}

void MSV_get_Mem_generic(MMMTheader* cell, MCLT_bytestream* stream, MSVTheaderinfo* h) {
    int64_t const n = h->bytes;
    size_t const size = cell->getSize();
    if (cell->getType() == MMM_STRING || cell->getType() == 29) {
        if (n < 0 || n + 5 > static_cast<int64_t>(size)) damaged();
        int32_t const count = static_cast<int32_t>(n);
        std::memcpy(cell->getMem(), &count, 4);
        for (int64_t i = 0; i < n; ++i) cell->getMem()[4 + i] = static_cast<char>(nextByte(stream));
        cell->getMem()[4 + n] = '\0';
        return;
    }
    if (n < 0 || n > static_cast<int64_t>(size)) damaged();
    for (int64_t i = 0; i < n; ++i) cell->getMem()[i] = static_cast<char>(nextByte(stream));
}

void MSV_get_Point(MMMTheader* cell, MCLT_bytestream* stream) {
    size_t const n = MMMcounter(cell);
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* x = nullptr;
        MSV_get_S_Pointer(&x, stream);
        MMMTheader** slot = MMMgetPtrAdr(cell, i);
        MMMfree(*slot);
        *slot = x;
    }
}

bool MSV_get_char(unsigned char* c, MCLT_bytestream* stream) {
    int const v = stream != nullptr ? stream->io_fgetc() : -1;
    if (v < 0) return false;
    *c = static_cast<unsigned char>(v);
    return true;
}

bool MSV_get_long(long* value, MCLT_bytestream* stream) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = 0;
        if (!MSV_get_char(&c, stream)) return false;
        n = (n << 8) | c;
    }
    *value = static_cast<long>(n);
    return true;
}
