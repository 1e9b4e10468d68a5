// Kernel values to Scilab objects. Each object is built in memory first as
// its int run and double run (with the runs of its elements, for lists),
// so that a value without a Scilab form, or with a number out of range, is
// refused before anything is written; then the packing vector and the runs
// go to the channel.
#include <cstring>
#include <memory>
#include <vector>

#include "msi_link.h"

namespace {

// These three are values that MFdom returns, and build dispatches on them beside the MDM_DOM_
// constants.
constexpr int kArray = 24;
constexpr int kElement = 36;
constexpr int kPoly = 34;

// One Scilab object. For a list, ints holds just the header and offsets, and each element keeps
// its own runs in items, so the tree mirrors the nesting of the value.
struct Runs {
    std::vector<int32_t> ints;
    std::vector<double> dbls;
    std::vector<Runs> items;  // elements of a list or tlist
    bool list = false;

    // Fills ints up to an even count, so that it takes a whole number of eight-byte units. A
    // builder whose header can come out odd must call it before units(), packing() or write() is
    // used.
    void pad() {
        if (ints.size() % 2) ints.push_back(0);
    }
    // Size in units of eight bytes, elements included.
    long units() const {
        // The division drops an odd last integer, hence the padding first. A real number has 4
        // integers and 1 double, so 4/2 + 1 = 3 units.
        long u = static_cast<long>(ints.size() / 2 + dbls.size());
        for (const Runs& r : items) u += r.units();
        return u;
    }
    // Appends the two run lengths of this object, then those of its elements, depth first. A list
    // of two real numbers has 5 header integers padded to 6 and gives 6, 0, 4, 1, 4, 1. The order
    // must stay the same as in write().
    void packing(std::vector<int32_t>& v) const {
        v.push_back(static_cast<int32_t>(ints.size()));
        v.push_back(static_cast<int32_t>(dbls.size()));
        for (const Runs& r : items) r.packing(v);
    }
    // Stops at the first send that fails, when earlier runs may already be on the channel; the
    // caller must then treat the link as out of step.
    bool write() const {
        if (!MSIsend_long(ints.data(), static_cast<int>(ints.size()))) return false;
        if (!MSIsend_double(dbls.data(), static_cast<int>(dbls.size()))) return false;
        for (const Runs& r : items)
            if (!r.write()) return false;
        return true;
    }
};

// Null and non-integers become -1, so the callers' tests for negative sizes or out-of-range
// indices also cover a failed kernel call or a missing operand.
long to_long(MTcell x) { return x && MFisInt(x) ? MFlong(x) : -1; }

// Extension operand k of a library element, or null when the element has
// fewer operands (the operand access itself does not check).
MTcell ext_op(MTcell x, long k) { return k >= 0 && k < MFnops(x) ? MFop(x, k) : nullptr; }

// The entries of a kernel array row by row, and its sizes; false for
// arrays of more than two dimensions.
bool array_entries(MTcell a, long* m, long* n, MSIref& entries) {
    // One kernel call fetches three things as a list: the number of dimensions, the index range of
    // each dimension and the flat list of entries.
    MSIref info(MSIcall("(a) -> [op(a, [0, 1]), [op(a, [0, k]) $ k = 2..op(a, [0, 1]) + 1], [op(a)]]", 1,
                        MFcopy(a)));
    if (!info.get() || !MFisList(info) || MFnops(info) != 3) return false;
    const long d = to_long(MFop(info, 0));
    MTcell ranges = MFop(info, 1);
    // Index ranges need not start at 1, so the size comes from both bounds: 0..3 gives 3 - 0 + 1 =
    // 4.
    auto size = [&](long k) {
        MSIref r(MSIcall("(r) -> op(r, 2) - op(r, 1) + 1", 1, MFcopy(MFop(ranges, k))));
        return to_long(r);
    };
    if (d == 1) {
        *m = 1;
        *n = size(0);
    } else if (d == 2) {
        *m = size(0);
        *n = size(1);
    } else {
        return false;
    }
    entries.reset(MFcopy(MFop(info, 2)));
    // The count must match, because the builders index entries with i * n + j and do no range
    // check of their own.
    return *m >= 0 && *n >= 0 && MFnops(entries) == *m * *n;
}

bool is_number(MTcell x) { return MFisNumber(x); }

// Appends one code per byte of text, without a terminator; string lengths are carried by offsets
// instead.
void codes_of(const char* text, std::vector<int32_t>& out) {
    std::unique_ptr<int32_t[]> c(MSITconvert::c2ScilabString(text));
    out.insert(out.end(), c.get(), c.get() + std::strlen(text));
}

const char* chars_of(MTcell s) { return MFcstring(s, MDM_STR_BORROWED); }

// Fills a Runs tree from a kernel value. It reports trouble in two ways: a value without a Scilab
// form ends the build at once with wrong_type, while a number that cannot be converted only sets
// cant_convert and the build goes on. The caller has to check both.
class MSIbuilder {
public:
    explicit MSIbuilder(MSITconvert& c) : conv_(c) {}
    // Set by number() and not cleared again, so a builder serves for one value only.
    bool cant_convert = false;

    // The complex argument, not the kind of x, decides how many doubles are added: two (a pair) or
    // one. All entries of one object must therefore be passed the same flag.
    void number(MTcell x, bool complex, std::vector<double>& out) {
        bool ok = true;
        if (complex) {
            double pair[2];
            conv_.convertComplexNumber(x, pair, &ok);
            out.push_back(pair[0]);
            out.push_back(pair[1]);
        } else {
            const double d = conv_.convertNumber(x, &ok);
            // A failed conversion still adds a double, so the run keeps the length its header
            // promises until the flag is checked.
            out.push_back(ok ? d : 0.0);
        }
        if (!ok) cant_convert = true;
    }

    // Entries given row by row, sent column by column.
    void matrix(Runs& r, long m, long n, MTcell entries, bool complex) {
        // The header is the type code, the rows, the columns and the complex flag.
        r.ints = {1, static_cast<int32_t>(m), static_cast<int32_t>(n), complex ? 1 : 0};
        // With m = 2 and n = 3 the entries are taken at 0, 3, 1, 4, 2, 5, which turns row order
        // into column order.
        for (long j = 0; j < n; ++j)
            for (long i = 0; i < m; ++i) number(MFop(entries, i * n + j), complex, r.dbls);
    }

    // One complex entry makes the whole matrix complex; its real entries then go out as pairs too.
    static bool has_complex(MTcell entries) {
        for (long k = 0; k < MFnops(entries); ++k)
            if (MFdom(MFop(entries, k)) == MDM_DOM_COMPLEX) return true;
        return false;
    }

    // Name codes of the polynomial's variable: four, blank-filled.
    int ident(MTcell poly, std::vector<int32_t>& out) {
        // A kernel polynomial names its variables in its second operand; for other expressions the
        // first indeterminate is taken. A constant expression has none, so the identifier test
        // below refuses it.
        MSIref v(MSIcall("(p) -> if domtype(p) = DOM_POLY then op(op(p, 2), 1) else op(indets(p), 1) end_if", 1,
                         MFcopy(poly)));
        if (!v.get() || !MFisIdent(v)) return MSITconvert::wrong_type;
        char name[5] = {0};
        // Copies at most four bytes into a zeroed buffer of five, so the name stays terminated.
        // "alpha" becomes "alph", and "x" is followed by three blanks.
        std::strncpy(name, MFcident(v, MDM_STR_BORROWED), 4);
        codes_of(name, out);
        for (size_t k = std::strlen(name); k < 4; ++k) out.push_back(MSITconvert::scilab_blank_);
        return 0;
    }

    // Coefficients from degree 0 upward.
    int coefficients(MTcell poly, bool complex, std::vector<double>& out, long* count) {
        MSIref cs(MSIcall("numlink::ZELcoeff2list", 1, MFcopy(poly)));
        if (!cs.get() || !MFisList(cs)) return MSITconvert::wrong_type;
        *count = MFnops(cs);
        for (long k = 0; k < *count; ++k) number(MFop(cs, k), complex, out);
        return 0;
    }

    int polynomial(Runs& r, MTcell poly, bool complex) {
        // The header is followed by four name codes and the offsets 1 and count + 1: with
        // coefficients 1, 0, 1 these are 1 and 4. That makes ten integers whatever the degree, so
        // no padding is needed.
        r.ints = {2, 1, 1, complex ? 1 : 0};
        if (int e = ident(poly, r.ints)) return e;
        long count = 0;
        if (int e = coefficients(poly, complex, r.dbls, &count)) return e;
        r.ints.push_back(1);
        r.ints.push_back(static_cast<int32_t>(count + 1));
        return 0;
    }

    // A matrix of polynomials in the variable of its first entry: the
    // offsets of each entry's coefficients, then the coefficients, both
    // column by column.
    // Entries of a kernel array must be kernel polynomials; those of a
    // library element are what its domain holds, complex as it says.
    int polynomials(Runs& r, long m, long n, MTcell entries, int complexFlag = -1) {
        // A complexFlag of -1 means that the entries are checked and the flag is worked out here;
        // 0 or 1 is taken as given and the loop below is skipped.
        bool complex = complexFlag == 1;
        for (long k = 0; complexFlag < 0 && k < m * n; ++k) {
            MTcell p = MFop(entries, k);
            if (MFdom(p) != kPoly) return MSITconvert::wrong_type;
            if (!real_poly(p)) complex = true;
        }
        r.ints = {2, static_cast<int32_t>(m), static_cast<int32_t>(n), complex ? 1 : 0};
        // Reads entry 0, so the matrix must not be empty; array() and element() both refuse empty
        // ones before calling.
        if (int e = ident(MFop(entries, 0), r.ints)) return e;
        r.ints.push_back(1);
        long at = 1;
        for (long j = 0; j < n; ++j)
            for (long i = 0; i < m; ++i) {
                long count = 0;
                if (int e = coefficients(MFop(entries, i * n + j), complex, r.dbls, &count)) return e;
                // Each offset is where the next entry starts, giving m * n + 1 in all: counts of
                // 3, 1 and 2 give 1, 4, 5, 7.
                r.ints.push_back(static_cast<int32_t>(at += count));
            }
        r.pad();
        return 0;
    }

    // A sparse matrix from its n column polynomials: per row the count, the
    // column numbers (increasing), then the values in the same order.
    int sparse(Runs& r, MTcell x, bool complex) {
        const long m = to_long(ext_op(x, 1)), n = to_long(ext_op(x, 2));
        MTcell columns = ext_op(x, 3);
        if (m < 0 || n < 0 || !columns || !MFisList(columns) || MFnops(columns) != n) return MSITconvert::wrong_type;
        // The input is ordered by column but the output by row, so the terms are first sorted into
        // one bucket per row.
        std::vector<std::vector<long>> cols(static_cast<size_t>(m));
        std::vector<std::vector<MTcell>> values(static_cast<size_t>(m));
        // Keeps the term lists alive until the end, since values holds bare cells that belong to
        // them.
        std::vector<MSIref> terms(static_cast<size_t>(n));
        long nel = 0;
        for (long c = 0; c < n; ++c) {
            MTcell column = MFop(columns, c);
            MSIref zero(MSIcall("iszero", 1, MFcopy(column)));
            if (zero.get() && MFbool3(zero) == MDM_TRUE) continue;
            terms[static_cast<size_t>(c)].reset(MSIcall("poly2list", 1, MFcopy(column)));
            MTcell t = terms[static_cast<size_t>(c)];
            if (!t || !MFisList(t)) return MSITconvert::wrong_type;
            for (long k = 0; k < MFnops(t); ++k) {
                MTcell term = MFop(t, k);
                if (!MFisList(term) || MFnops(term) != 2) return MSITconvert::wrong_type;
                // A term is a pair of coefficient and exponent, and the exponent is the row
                // number: 7*x^2 in column 1 is the value 7 in row 2.
                const long row = to_long(MFop(term, 1));
                if (row < 1 || row > m) return MSITconvert::wrong_type;
                // Columns are visited from left to right, so the numbers in each row increase
                // without a sort.
                cols[static_cast<size_t>(row - 1)].push_back(c + 1);
                values[static_cast<size_t>(row - 1)].push_back(MFop(term, 0));
                ++nel;
            }
        }
        // For a 2 by 3 matrix with 5 at (1,2), 7 at (2,1) and 8 at (2,3), the integers are 5, 2,
        // 3, 0, 3, then the row counts 1, 2, then the columns 2, 1, 3; the doubles are 5, 7, 8.
        r.ints = {5, static_cast<int32_t>(m), static_cast<int32_t>(n), complex ? 1 : 0, static_cast<int32_t>(nel)};
        for (const auto& row : cols) r.ints.push_back(static_cast<int32_t>(row.size()));
        for (const auto& row : cols)
            for (long c : row) r.ints.push_back(static_cast<int32_t>(c));
        r.pad();
        for (const auto& row : values)
            for (MTcell v : row) number(v, complex, r.dbls);
        return 0;
    }

    // A sparse boolean matrix from its m rows, sets of the columns that
    // hold TRUE.
    int sparse_booleans(Runs& r, MTcell x) {
        const long m = to_long(ext_op(x, 1)), n = to_long(ext_op(x, 2));
        MTcell rows = ext_op(x, 3);
        if (m < 0 || n < 0 || !rows || !MFisList(rows) || MFnops(rows) != m) return MSITconvert::wrong_type;
        std::vector<int32_t> counts, cols;
        for (long i = 0; i < m; ++i) {
            // The set is turned into a list so that its members can be reached by index.
            MSIref members(MSIcall("(s) -> [op(s)]", 1, MFcopy(MFop(rows, i))));
            if (!members.get() || !MFisList(members)) return MSITconvert::wrong_type;
            counts.push_back(static_cast<int32_t>(MFnops(members)));
            for (long k = 0; k < MFnops(members); ++k) {
                const long c = to_long(MFop(members, k));
                if (c < 1 || c > n) return MSITconvert::wrong_type;
                cols.push_back(static_cast<int32_t>(c));
            }
        }
        // There are no doubles: the positions alone say where TRUE stands.
        r.ints = {6, static_cast<int32_t>(m), static_cast<int32_t>(n), 0, static_cast<int32_t>(cols.size())};
        r.ints.insert(r.ints.end(), counts.begin(), counts.end());
        r.ints.insert(r.ints.end(), cols.begin(), cols.end());
        r.pad();
        return 0;
    }

    // True when no coefficient has a domain type other than integer, float or rational. A failed
    // call counts as not real, so the polynomial is then sent with pairs.
    static bool real_poly(MTcell p) {
        MSIref c(MSIcall("(p) -> bool(map({coeff(p)}, domtype) minus {DOM_INT, DOM_FLOAT, DOM_RAT} = {})", 1,
                         MFcopy(p)));
        return c.get() && MFbool3(c) == MDM_TRUE;
    }

    // Builds a list (type 15) or tlist (type 16). The outermost has depth 0, so depths 0 to 63
    // pass and a 65th level is refused.
    int list(Runs& r, MTcell items, int type, int depth) {
        // Scilab's side takes lists nested 64 deep, no deeper.
        if (depth >= 64) return MSITconvert::wrong_type;
        const long k = MFnops(items);
        r.list = true;
        r.items.resize(static_cast<size_t>(k));
        // Elements are built before the header, because the offsets need their finished sizes.
        for (long i = 0; i < k; ++i)
            if (int e = build(r.items[static_cast<size_t>(i)], MFop(items, i), depth + 1)) return e;
        r.ints = {type, static_cast<int32_t>(k), 1};
        long at = 1;
        // Offsets count units of eight bytes from 1. For the list [3, "ab"] the number takes 3
        // units and the string 8 integers, so 4 units: the offsets are 1, 4, 8.
        for (const Runs& item : r.items) r.ints.push_back(static_cast<int32_t>(at += item.units()));
        r.pad();
        return 0;
    }

    int strings(Runs& r, long m, long n, MTcell entries) {
        r.ints = {10, static_cast<int32_t>(m), static_cast<int32_t>(n), 0, 1};
        // Codes are gathered apart because all offsets must come before them. The strings "ab", ""
        // and "c" give the offsets 1, 3, 3, 4, so an empty string repeats the offset before it.
        std::vector<int32_t> codes;
        for (long j = 0; j < n; ++j)
            for (long i = 0; i < m; ++i) {
                MTcell s = MFop(entries, i * n + j);
                if (!MFisString(s)) return MSITconvert::wrong_type;
                codes_of(chars_of(s), codes);
                r.ints.push_back(static_cast<int32_t>(codes.size() + 1));
            }
        r.ints.insert(r.ints.end(), codes.begin(), codes.end());
        r.pad();
        return 0;
    }

    int booleans(Runs& r, long m, long n, MTcell entries) {
        // This header has no complex flag: the values follow straight after the sizes.
        r.ints = {4, static_cast<int32_t>(m), static_cast<int32_t>(n)};
        for (long j = 0; j < n; ++j)
            for (long i = 0; i < m; ++i) {
                MTcell b = MFop(entries, i * n + j);
                if (!MFisBool(b)) return MSITconvert::wrong_type;
                r.ints.push_back(MFbool3(b) == MDM_TRUE ? 1 : 0);
            }
        r.pad();
        return 0;
    }

    // The first entry picks the form, and every other entry must fit it. Strings, booleans and
    // polynomials are checked in their own builders; numbers are checked here because matrix()
    // does not do so.
    int array(Runs& r, MTcell a) {
        long m = 0, n = 0;
        MSIref entries;
        if (!array_entries(a, &m, &n, entries) || m * n == 0) return MSITconvert::wrong_type;
        MTcell first = MFop(entries, 0);
        if (MFisString(first)) return strings(r, m, n, entries);
        if (MFisBool(first)) return booleans(r, m, n, entries);
        if (MFdom(first) == kPoly) return polynomials(r, m, n, entries);
        for (long k = 0; k < m * n; ++k)
            if (!is_number(MFop(entries, k))) return MSITconvert::wrong_type;
        matrix(r, m, n, entries, has_complex(entries));
        return 0;
    }

    // Builds a library element by the type number from ZELgetdomtype. Sizes and contents are read
    // from its extension operands, and in the numeric pairs of types the second number is the
    // complex form.
    int element(Runs& r, MTcell x, long type, int depth) {
        switch (type) {
        case 1:
        case 2: {
            const long m = to_long(ext_op(x, 1)), n = to_long(ext_op(x, 2));
            if (!ext_op(x, 3)) return MSITconvert::wrong_type;
            MSIref entries(MSIcall("(a) -> [op(a)]", 1, MFcopy(ext_op(x, 3))));
            if (m < 0 || n < 0 || !entries.get() || MFnops(entries) != m * n) return MSITconvert::wrong_type;
            matrix(r, m, n, entries, type == 2);
            return 0;
        }
        case 3:
        case 4: return polynomial(r, x, type == 4);
        case 5:
        case 6: {
            // Entries through the library's index function, row by row.
            const long m = to_long(ext_op(x, 1)), n = to_long(ext_op(x, 2));
            if (m < 1 || n < 1) return MSITconvert::wrong_type;
            // Frees the entries if the block is left while they are held only in this vector.
            struct Held {
                std::vector<MTcell> v;
                ~Held() {
                    for (MTcell c : v) MFfree(c);
                }
            } held;
            for (long i = 0; i < m; ++i)
                for (long j = 0; j < n; ++j)
                    held.v.push_back(MSIcall("_index", 3, MFcopy(x), MFlong(i + 1), MFlong(j + 1)));
            // The list is made only when every entry is there.
            MSIref entries(MFnewList(m * n));
            for (size_t k = 0; k < held.v.size(); ++k) {
                // MFsetList takes the address of the list cell and may change it, so the cell
                // leaves its MSIref for the call and the result is put back.
                MTcell l = entries.release();
                MFsetList(&l, static_cast<long>(k), held.v[k]);
                entries.reset(l);
            }
            // The list owns the cells now; without this, Held would free them a second time.
            held.v.clear();
            MFsig(entries);
            // The flag is passed as 0 or 1, never -1, so these entries are not required to be
            // kernel polynomials.
            return polynomials(r, m, n, entries, type == 6 ? 1 : 0);
        }
        case 8: return sparse_booleans(r, x);
        case 9:
        case 10: return sparse(r, x, type == 10);
        case 7: {
            MTcell fields = ext_op(x, 1);
            if (!fields || !MFisList(fields)) return MSITconvert::wrong_type;
            // The depth is passed on unchanged, since list() itself adds one for the fields.
            if (int e = list(r, fields, 16, depth)) return e;
            // Scilab cannot hold a tlist whose first field is not a string
            // matrix.
            if (r.items.empty() || r.items[0].ints.empty() || r.items[0].ints[0] != 10)
                return MSITconvert::wrong_type;
            return 0;
        }
        default: return MSITconvert::wrong_type;
        }
    }

    // Chooses the builder by kernel domain and calls itself through list() for nested values.
    // Anything without a case is refused, which refuses the whole value around it.
    int build(Runs& r, MTcell x, int depth, long* domType = nullptr) {
        switch (MFdom(x)) {
        case MDM_DOM_APM:
        case MDM_DOM_FLOAT:
        case MDM_DOM_INT:
        case MDM_DOM_RAT:
            r.ints = {1, 1, 1, 0};
            number(x, false, r.dbls);
            return 0;
        case MDM_DOM_COMPLEX:
            r.ints = {1, 1, 1, 1};
            number(x, true, r.dbls);
            return 0;
        case MDM_DOM_STRING: {
            const char* s = chars_of(x);
            r.ints = {10, 1, 1, 0, 1, static_cast<int32_t>(std::strlen(s) + 1)};
            codes_of(s, r.ints);
            r.pad();
            return 0;
        }
        case MDM_DOM_BOOL: r.ints = {4, 1, 1, MFbool3(x) == MDM_TRUE ? 1 : 0}; return 0;
        case MDM_DOM_LIST: return list(r, x, 15, depth);
        case kArray: return array(r, x);
        case kPoly: return polynomial(r, x, !real_poly(x));
        case kElement: {
            // sendElem passes the type it has already asked for; nested elements come without one
            // and are asked here. An unusable answer becomes 0 or -1, which element() refuses.
            long type = domType ? *domType : -1;
            if (type < 0) {
                MSIref t(MSIcall("numlink::ZELgetdomtype", 1, MFcopy(x)));
                type = t.get() && MFisList(t) && MFnops(t) > 0 ? to_long(MFop(t, 0)) : 0;
            }
            return element(r, x, type, depth);
        }
        default: return MSITconvert::wrong_type;
        }
    }

private:
    MSITconvert& conv_;
};

}  // namespace

// Builds the whole value, then sends two objects in turn: a one-number mode and the value. Nothing
// is written until both kinds of refusal have been ruled out.
int MSITconvert::sendElem(MTcell object, bool flag) {
    long domType = -1;
    if (MFdom(object) == kElement) {
        MSIref t(MSIcall("numlink::ZELgetdomtype", 1, MFcopy(object)));
        domType = t.get() && MFisList(t) && MFnops(t) > 0 ? to_long(MFop(t, 0)) : 0;
    }
    MSIbuilder b(*this);
    Runs value;
    if (int e = b.build(value, object, 0, &domType)) return e;
    // A number out of range refuses the whole value: nothing of it goes
    // out, so Scilab has nothing to answer and the channel stays in step.
    if (b.cant_convert) return cant_convert;
    Runs mode;
    mode.ints = {1, 1, 1, 0};
    // The mode is 1 only when the outermost value is a numeric sparse matrix and flag is false.
    // Sparse matrices inside lists do not count, and the value itself is sent in sparse form
    // either way.
    mode.dbls = {(domType == 9 || domType == 10) && !flag ? 1.0 : 0.0};
    for (const Runs* r : {&mode, &value}) {
        // Each object goes out as the length of its packing vector, the vector, then the runs. For
        // the mode that is 2, then 4 and 1, then four integers and one double.
        std::vector<int32_t> packing;
        r->packing(packing);
        const int32_t count = static_cast<int32_t>(packing.size());
        if (!MSIsend_long(&count, 1) || !MSIsend_long(packing.data(), count) || !r->write())
            return cant_send;
    }
    return ok;
}
