// Scilab objects to kernel values: the header, then the runs in Scilab's
// own layout; matrices, polynomials and tlists are built by the language
// library, called by name.
#include <memory>
#include <new>
#include <vector>

#include "msi_link.h"

namespace {

// The most elements one message may announce; larger counts are refused
// before anything is allocated.
constexpr long kMaxCount = 1L << 24;

MTcell new_list(long n) { return MFnewList(n); }

// A kernel list of the values, whose references it takes over.
MTcell make_list(std::vector<MTcell>& values) {
    MTcell l = new_list(static_cast<long>(values.size()));
    // The list takes over the references, so the vector is emptied below; a Values holder around
    // it would otherwise free them a second time.
    for (size_t k = 0; k < values.size(); ++k) MFsetList(&l, static_cast<long>(k), values[k]);
    values.clear();
    MFsig(l);
    return l;
}

// Frees the collected values on every early return. Code that hands an entry on must null it or
// clear the vector. Copying a Values would duplicate the references without counting them, so pass
// it by reference.
struct Values {
    std::vector<MTcell> v;
    ~Values() {
        for (MTcell c : v)
            if (c) MFfree(c);
    }
};

// The list stays with the caller, and the callers hold it in an MSIref. They pass b as 0 for the
// flat list of a single row.
MTcell list2array(MTcell list, long a, long b) {
    return MDM_entry<MTcell (*)(MTcell, long, long, long, long)>(MDMI_MFlist2array2)(list, a, b, 0, 0);
}

// Values that arrive column by column: a flat list for one row, else the
// list of m row lists.
MTcell rows_of(std::vector<MTcell>& byColumn, long m, long n) {
    if (m == 1) return make_list(byColumn);
    std::vector<MTcell> rows;
    for (long i = 0; i < m; ++i) {
        std::vector<MTcell> row;
        // Row i of column j sits at j*m + i. For a 2 by 3 matrix, row 0 takes entries 0, 2, 4 and
        // row 1 takes 1, 3, 5.
        for (long j = 0; j < n; ++j) row.push_back(byColumn[static_cast<size_t>(j * m + i)]);
        rows.push_back(make_list(row));
    }
    // The row lists own the entries now, so the caller's holder must find none left.
    byColumn.clear();
    return make_list(rows);
}

// Compares by division, so the product is not formed before it is known to be in range: with n =
// 3, m may be at most 5592405. When n is 0, m has no upper limit here.
bool count_ok(long m, long n) { return m >= 0 && n >= 0 && (n == 0 || m <= kMaxCount / (n ? n : 1)); }

// Whether the object still holds bytes more: a header that announces more
// than its runs carry is refused before anything is allocated for it.
bool fits(long bytes) { return bytes >= 0 && bytes <= MSIrecv_left(); }

}  // namespace

// Reads one whole object: the packing vector is skipped, then recv2 builds the value from the
// header and its runs. The result is written only on success and then belongs to the caller.
int MSITconvert::recv(MTcell* result, long returnType) {
    if (!MSIrecv()) return wrong_type;
    if (int e = recvPackingVector()) return e;
    MTcell value = nullptr;
    const int e = recv2(&value, returnType);
    // Reads past the end give zeros rather than an error, so recv2 can succeed on made-up zeros.
    // The test must come before the value is handed out.
    if (MSIrecv_overrun()) {
        // The header promised more than the object holds.
        if (!e && value) MFfree(value);
        return wrong_type;
    }
    if (e) return e;
    *result = value;
    return ok;
}

// Takes the count and that many words off the object and drops them, which leaves the reader at
// the header. The count is checked first because a negative one would become a huge vector size.
int MSITconvert::recvPackingVector() {
    int32_t count = 0;
    MSIrecv_long(&count, 1);
    if (count < 0 || count > kMaxCount) return wrong_type;
    std::vector<int32_t> v(static_cast<size_t>(count));
    MSIrecv_long(v.data(), count);
    return ok;
}

// The number of words after the type depends on the type, and reading one too many or too few
// would shift everything behind it. Fields that a type does not carry stay 0.
int MSITconvert::recvHeader(header* h) {
    h->m = h->n = h->it = 0;
    MSIrecv_long(&h->type, 1);
    int32_t w[4] = {0, 0, 0, 0};
    switch (h->type) {
    case 1:
    case 2:
    case 5:
    case 10:
        MSIrecv_long(w, 3);
        h->m = w[0], h->n = w[1], h->it = w[2];
        break;
    case 4:
        MSIrecv_long(w, 2);
        h->m = w[0], h->n = w[1];
        break;
    case 6:
        // Four words follow here; the third is read to keep the position but not used, and the
        // fourth is the number of entries.
        MSIrecv_long(w, 4);
        h->m = w[0], h->n = w[1], h->it = w[3];
        break;
    case 15:
    case 16:
        MSIrecv_long(w, 1);
        h->it = w[0];
        break;
    default: return wrong_type;
    }
    // These limits also keep the later vector sizes and the casts of element counts to int in
    // range.
    if (!count_ok(h->m, h->n) || h->it < 0 || h->it > kMaxCount) return wrong_type;
    return ok;
}

int MSITconvert::recv2(MTcell* result, long returnType) {
    header h;
    if (int e = recvHeader(&h)) return e;
    const long mn = static_cast<long>(h.m) * h.n;
    // The least number of bytes the runs must still hold, without pad words or runs whose length
    // is only known later. A real 2 by 3 matrix needs 48 bytes, a complex one 96.
    long need = 0;
    switch (h.type) {
    case 1: need = mn * (h.it ? 16 : 8); break;
    case 2: need = 16 + 4 * (mn + 1); break;
    case 4: need = 4 * mn; break;
    case 10: need = 4 * (mn + 1); break;
    case 5: need = 4 + 4L * h.m; break;
    case 6: need = 4L * h.m + 4L * h.it; break;
    default: need = 4L * (h.it + 1); break;
    }
    if (!fits(need)) return wrong_type;
    switch (h.type) {
    case 1:
        // An empty real matrix becomes the kernel's nil value, which has no array or matrix form,
        // so any return type but 0 is refused.
        if (!h.it && mn == 0) {
            if (returnType != 0) return bad_return;
            *result = MFcopy(MFnil());
            return ok;
        }
        return recvMatrix(result, h.m, h.n, h.it != 0, returnType);
    case 2:
        if (mn == 1) return recvPolynomial(result, h.it == 0, returnType);
        return recvPolynomialMatrix(result, h.m, h.n, h.it == 0, returnType);
    case 4: return recvBooleans(result, h.m, h.n, returnType);
    case 10: return recvStrings(result, h.m, h.n, returnType);
    case 5: return recvSparse(result, h.m, h.n, h.it != 0, returnType);
    case 6: return recvSparseBoolean(result, h.m, h.n, h.it, returnType);
    case 15:
    case 16: return recvList(result, h.it, h.type == 16, returnType);
    default: return wrong_type;
    }
}

int MSITconvert::recvNumber(MTcell* result, bool complex) {
    double d[2] = {0.0, 0.0};
    MSIrecv_double(d, complex ? 2 : 1);
    *result = complex ? MSIcomplex(d[0], d[1]) : MSIfloat(d[0]);
    return ok;
}

// Return type 0 gives a bare number for a single element and otherwise a Dom::Matrix; 1 gives an
// array, 2 a dense matrix and 3 a Dom::Matrix. On a bad type the holder frees the numbers already
// read.
int MSITconvert::recvMatrix(MTcell* result, long m, long n, bool complex, long returnType) {
    Values vals;
    for (long k = 0; k < m * n; ++k) {
        MTcell x = nullptr;
        recvNumber(&x, complex);
        vals.v.push_back(x);
    }
    if (returnType < 0 || returnType > 3) return bad_return;
    if (m * n == 1) {
        if (returnType == 0) {
            *result = vals.v[0];
            vals.v.clear();
            return ok;
        }
        // MSIcall takes over its arguments and make_list its elements, while this holder still
        // frees its own reference, so both are given copies.
        MSIref one(make_list(vals.v));
        if (returnType == 1) {
            std::vector<MTcell> outer{MFcopy(one)};
            MSIref rows(make_list(outer));
            *result = list2array(rows, 1, 1);
        } else {
            *result = MSIcall(returnType == 2 ? "Dom::DenseMatrix()" : "Dom::Matrix()", 1, MFcopy(one));
        }
        return ok;
    }
    if (m == 1) {
        MSIref row(make_list(vals.v));
        if (returnType == 1) {
            std::vector<MTcell> outer{MFcopy(row)};
            MSIref rows(make_list(outer));
            *result = list2array(rows, 1, n);
        } else
            *result = MSIcall(returnType == 2 ? "Dom::DenseMatrix()" : "Dom::Matrix()", 3, MFlong(1L),
                              MFlong(n), MFcopy(row));
        return ok;
    }
    MSIref rows(rows_of(vals.v, m, n));
    MSIref a(list2array(rows, m, n));
    if (returnType == 1)
        *result = a.release();
    else
        *result = MSIcall(returnType == 2 ? "(Dom::DenseMatrix())::create" : "Dom::Matrix()", 1, a.release());
    return ok;
}

int MSITconvert::recvPolynomialIdent(MTcell* result) {
    int32_t codes[4];
    MSIrecv_long(codes, 4);
    std::unique_ptr<char[]> text(ScilabString2c(codes, 4));
    if (!text) return no_memory;
    // Names are filled up with blanks to four codes: a name x with three blanks is cut back to x.
    // Blanks before the last other character stay.
    for (int k = 3; k >= 0 && text[k] == ' '; --k) text[k] = 0;
    *result = MFident(text.get());
    return ok;
}

int MSITconvert::recvPolynomialData(MTcell* result, long count, bool real) {
    std::vector<MTcell> terms;
    Values hold;
    for (long q = 0; q < count; ++q) {
        double d[2] = {0.0, 0.0};
        MSIrecv_double(d, real ? 1 : 2);
        // Zero coefficients are left out, but the exponent still counts on: 1, 0, 3 becomes the
        // terms [1, 0] and [3, 2]. A zero polynomial gives an empty list.
        if (d[0] == 0.0 && d[1] == 0.0) continue;
        MTcell c = real ? MSIfloat(d[0]) : MSIcomplex(d[0], d[1]);
        std::vector<MTcell> term{c, MFlong(q)};
        hold.v.push_back(make_list(term));
    }
    *result = make_list(hold.v);
    return ok;
}

int MSITconvert::recvPolynomial(MTcell* result, bool real, long returnType) {
    MTcell var = nullptr;
    if (int e = recvPolynomialIdent(&var)) return e;
    MSIref v(var);
    int32_t o[2];
    MSIrecv_long(o, 2);
    // The length is the difference of the two offsets: 1 and 4 mean three coefficients, for the
    // exponents 0 to 2.
    const long count = static_cast<long>(o[1]) - o[0];
    if (count < 0 || count > kMaxCount || !fits(count * (real ? 8 : 16))) return wrong_type;
    MTcell terms = nullptr;
    recvPolynomialData(&terms, count, real);
    MSIref t(terms);
    if (returnType != 0) return bad_return;
    *result = MSIcall(real ? "numlink::ZELcreateRealPoly" : "numlink::ZELcreateComplexPoly", 2, t.release(),
                      v.release());
    return ok;
}

int MSITconvert::recvPolynomialMatrix(MTcell* result, long m, long n, bool real, long returnType) {
    MTcell var = nullptr;
    if (int e = recvPolynomialIdent(&var)) return e;
    MSIref v(var);
    const long mn = m * n;
    // odd_ rounds up to an even number, so a pad word is read along with the offsets: a 2 by 2
    // matrix has 5 offsets and 6 words are taken.
    std::vector<int32_t> o(static_cast<size_t>(odd_(mn + 1)));
    MSIrecv_long(o.data(), static_cast<int>(o.size()));
    Values polys;
    for (long e = 0; e < mn; ++e) {
        const long count = static_cast<long>(o[static_cast<size_t>(e + 1)]) - o[static_cast<size_t>(e)];
        // Tested for each polynomial in turn, since the bytes left shrink as the earlier
        // coefficients are taken.
        if (count < 0 || count > kMaxCount || !fits(count * (real ? 8 : 16))) return wrong_type;
        MTcell terms = nullptr;
        recvPolynomialData(&terms, count, real);
        polys.v.push_back(MSIcall(real ? "numlink::ZELcreateRealPoly" : "numlink::ZELcreateComplexPoly", 2, terms,
                                  MFcopy(v)));
    }
    MSIref rows(rows_of(polys.v, m, n));
    if (returnType != 0) return bad_return;
    *result = MSIcall(real ? "numlink::ZELcreateRePoMatrix" : "numlink::ZELcreateCoPoMatrix", 4, MFlong(m),
                      MFlong(n), rows.release(), v.release());
    return ok;
}

int MSITconvert::recvBooleans(MTcell* result, long m, long n, long returnType) {
    const long mn = m * n;
    // isodd_ is true for even numbers. The three header words and the mn values are filled up to
    // an even count: mn = 4 makes 7 words, so a pad is read; mn = 3 makes 6 and needs none.
    std::vector<int32_t> raw(static_cast<size_t>(mn + (isodd_(mn + 3) ? 0 : 1)));
    MSIrecv_long(raw.data(), static_cast<int>(raw.size()));
    if (returnType != 0) return bad_return;
    Values vals;
    // Only the low byte of each word decides between true and false. The kernel's constants are
    // shared, so each entry takes a reference of its own.
    for (long k = 0; k < mn; ++k)
        vals.v.push_back(MFcopy((raw[static_cast<size_t>(k)] & 0xff) ? MFtrue() : MFfalse()));
    if (mn == 1) {
        *result = vals.v[0];
        vals.v.clear();
        return ok;
    }
    MSIref rows(rows_of(vals.v, m, n));
    *result = m == 1 ? list2array(rows, n, 0) : list2array(rows, m, n);
    return ok;
}

int MSITconvert::recvString2(MTcell* result, long count) {
    // At least one element keeps the data pointer usable for an empty string, for which no code is
    // read.
    std::vector<int32_t> codes(static_cast<size_t>(count ? count : 1));
    MSIrecv_long(codes.data(), static_cast<int>(count));
    std::unique_ptr<char[]> text(ScilabString2c(codes.data(), count));
    if (!text) return no_memory;
    *result = MFstring(text.get());
    return ok;
}

int MSITconvert::recvStrings(MTcell* result, long m, long n, long returnType) {
    const long mn = m * n;
    std::vector<int32_t> o(static_cast<size_t>(mn + 1));
    MSIrecv_long(o.data(), static_cast<int>(mn + 1));
    Values vals;
    long total = 0;
    for (long e = 0; e < mn; ++e) {
        const long count = static_cast<long>(o[static_cast<size_t>(e + 1)]) - o[static_cast<size_t>(e)];
        if (count < 0 || count > kMaxCount || !fits(4 * count)) return wrong_type;
        total += count;
        MTcell s = nullptr;
        if (int r = recvString2(&s, count)) return r;
        vals.v.push_back(s);
    }
    // Offsets and codes together are padded to an even number of words. One string of three codes
    // gives 2 + 3 = 5, so a pad follows; left unread, it would be taken for the header of the next
    // list item.
    if (!isodd_(mn + 1 + total)) {
        int32_t pad = 0;
        MSIrecv_long(&pad, 1);
    }
    if (returnType != 0) return bad_return;
    if (mn == 1) {
        *result = vals.v[0];
        vals.v.clear();
        return ok;
    }
    MSIref rows(rows_of(vals.v, m, n));
    *result = m == 1 ? list2array(rows, n, 0) : list2array(rows, m, n);
    return ok;
}

int MSITconvert::recvList(MTcell* result, long k, bool tlist, long returnType) {
    // The offsets are read only to get past them, pad word included. The items follow one another,
    // each with its own header, so every reader must consume its object exactly.
    std::vector<int32_t> o(static_cast<size_t>(odd_(k + 1)));
    MSIrecv_long(o.data(), static_cast<int>(o.size()));
    // Lists inside lists recurse through recv2, and this bounds the stack: 64 levels are read, and
    // a list inside the 64th is refused.
    if (depth_ >= 64) return wrong_type;
    Values items;
    for (long i = 0; i < k; ++i) {
        MTcell x = nullptr;
        ++depth_;
        const int e = recv2(&x, 0);
        --depth_;
        // The holder frees the items read so far when a later one fails.
        if (e) return e;
        items.v.push_back(x);
    }
    if (returnType != 0) return bad_return;
    MTcell l = make_list(items.v);
    *result = tlist ? MSIcall("numlink::Tlist", 1, l) : l;
    return ok;
}

namespace {

// Reads the row counts and the column numbers of a sparse matrix (and the
// pad word); false when they do not fit the matrix.
bool sparse_index(long m, long n, long nel, std::vector<int32_t>& rows, std::vector<int32_t>& cols) {
    rows.assign(static_cast<size_t>(m), 0);
    cols.assign(static_cast<size_t>(nel), 0);
    MSIrecv_long(rows.data(), static_cast<int>(m));
    MSIrecv_long(cols.data(), static_cast<int>(nel));
    // The 5 counts the header words, the entry count among them. With m = 2 and nel = 4 there are
    // 11 words, so a pad is read; with m = 3 there are 12 and none follows.
    if (!MSITconvert::isodd_(m + nel + 5)) {
        int32_t pad = 0;
        MSIrecv_long(&pad, 1);
    }
    long total = 0;
    for (int32_t r : rows) {
        if (r < 0) return false;
        total += r;
    }
    // Callers use the column minus one as an index and step through the entries by the row counts,
    // so both this range and the matching total are needed to stay inside their vectors.
    for (int32_t c : cols)
        if (c < 1 || c > n) return false;
    return total == nel;
}

}  // namespace

int MSITconvert::recvSparseBoolean(MTcell* result, long m, long n, long nel, long returnType) {
    std::vector<int32_t> rows, cols;
    if (!sparse_index(m, n, nel, rows, cols)) return wrong_type;
    if (returnType != 0) return bad_return;
    Values sets;
    size_t at = 0;
    for (long i = 0; i < m; ++i) {
        MTcell set = MFnewSet();
        // The index runs on from row to row: counts 2, 0, 1 with columns 1, 3, 2 give the sets {1,
        // 3}, {} and {2}. Inserting returns the set to go on with.
        for (int32_t k = 0; k < rows[static_cast<size_t>(i)]; ++k) set = MFinsSet(set, MFlong(static_cast<long>(cols[at++])));
        sets.v.push_back(set);
    }
    *result = MSIcall("Dom::SparseMatrixF2", 3, MFlong(m), MFlong(n), make_list(sets.v));
    return ok;
}

int MSITconvert::recvSparse(MTcell* result, long m, long n, bool complex, long returnType) {
    int32_t nel = 0;
    MSIrecv_long(&nel, 1);
    // The entry count comes after the header, so recv2 could not include the entries in its size
    // test; that is made up for here.
    if (nel < 0 || nel > kMaxCount || !fits(4 * (m + nel) + nel * (complex ? 16 : 8))) return wrong_type;
    std::vector<int32_t> rows, cols;
    if (!sparse_index(m, n, nel, rows, cols)) return wrong_type;
    Values vals;
    for (long k = 0; k < nel; ++k) {
        MTcell x = nullptr;
        recvNumber(&x, complex);
        vals.v.push_back(x);
    }
    if (returnType == 0 || returnType == 3) {
        // Columns as polynomials in #_X_: the term c*#_X_^r is row r.
        std::vector<Values> terms(static_cast<size_t>(n));
        size_t at = 0;
        for (long i = 0; i < m; ++i)
            for (int32_t k = 0; k < rows[static_cast<size_t>(i)]; ++k, ++at) {
                std::vector<MTcell> term{vals.v[at], MFlong(i + 1)};
                // The term owns the number now, and the holder skips null entries.
                vals.v[at] = nullptr;
                terms[static_cast<size_t>(cols[at] - 1)].v.push_back(make_list(term));
            }
        std::vector<MTcell> var{MFident("#_X_")};
        MSIref vars(make_list(var));
        Values columns;
        for (Values& t : terms) {
            // An empty real column gets an explicit zero term [0, 0]; an empty complex column is
            // passed on as an empty list.
            if (t.v.empty() && !complex) {
                std::vector<MTcell> zero{MFlong(0L), MFlong(0L)};
                t.v.push_back(make_list(zero));
            }
            // Decreasing row order, as the columns are kept.
            std::vector<MTcell> ordered(t.v.rbegin(), t.v.rend());
            t.v.clear();
            MSIref l(make_list(ordered));
            columns.v.push_back(MDM_entry<MTcell (*)(MTcell, MTcell, MTcell)>(MDMI_MFlist2poly2)(
                l, vars, MDM_const(MDMI_MFnull)));
        }
        *result = MSIcall("numlink::ZELcreateSparseMatrix", 3, MFlong(m), MFlong(n), make_list(columns.v));
        return ok;
    }
    std::vector<MTcell> cells(static_cast<size_t>(m * n), nullptr);
    size_t at = 0;
    for (long i = 0; i < m; ++i)
        for (int32_t k = 0; k < rows[static_cast<size_t>(i)]; ++k, ++at) {
            // The cells are laid out by column, as rows_of expects: in a matrix of 2 rows, column
            // 3 of the second row is cell (3 - 1)*2 + 1 = 5. If a position comes twice, the later
            // value replaces the earlier one.
            MTcell& cell = cells[static_cast<size_t>((cols[at] - 1) * m + i)];
            if (cell) MFfree(cell);
            cell = vals.v[at];
            vals.v[at] = nullptr;
        }
    for (MTcell& cell : cells)
        if (!cell) {
            cell = complex ? MSIcomplex(0.0, 0.0) : MFdouble(0.0);
        }
    MSIref rowsList(rows_of(cells, m, n));
    // rows_of gives a flat list for one row, but the conversion below uses both dimensions, so the
    // row is wrapped in an outer list.
    if (m == 1) {
        std::vector<MTcell> outer{rowsList.release()};
        rowsList.reset(make_list(outer));
    }
    MSIref a(list2array(rowsList, m, n));
    *result = returnType == 1 ? a.release() : MSIcall("(Dom::DenseMatrix())::create", 1, a.release());
    return ok;
}
