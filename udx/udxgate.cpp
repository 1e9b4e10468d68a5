// The Scilab gateway: seven functions that open udx channels inside Scilab
// and move Scilab values over them as Scilab-object messages. Values are
// encoded into, and decoded from, the stack image of the message (ints for
// headers, offsets and character codes, doubles for numbers).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "udx_sci.h"

extern "C" {
#include "Scierror.h"
#include "c_gateway_prototype.h"
#include "addfunction.h"
#include "api_scilab.h"
}

namespace {

// Limits the udx_new calls of one load of the gateway, because udx_table_free just grows: after
// channel 99 has been handed out, sciudxnew_ returns -1. udx_exit does not give an entry back.
constexpr int udx_table_nb = 100;

// One Scilab channel together with the numbers udx_channel_info reports about it. A channel number
// is an index into udx_table.
struct udx_entry {
    udx_sci_rep channel;
    short type;
    // Zero until udx_init is called, which is also the number mode_number gives to UDX_XDR_MODE.
    short mode;
    int free;
    // What udx_new_sci_none returned; -1 marks an open that failed, even though a channel number
    // was handed out for it.
    int result;
    // The port as the script gave it, before it is cut to 16 bits; stays 0 when the open failed.
    int port;
};

// A fixed array, so the pointers entry hands out stay good while further channels are added.
// Static storage starts all fields at zero.
udx_entry udx_table[udx_table_nb];
// Both the count of entries handed out and the next channel number.
int udx_table_free = 0;

// Matching is exact, including case. An unknown name is not refused here: 1000 goes on to
// udx_new_sci_none as the type.
short type_number(const char* name) {
    static const struct {
        const char* name;
        short n;
    } types[] = {{"UNICAST_TCP_SERVER", 1},  {"UNICAST_TCP_CLIENT", 2}, {"UNICAST_UNIXDOMAIN_SERVER", 11},
                 {"UNICAST_UNIXDOMAIN_CLIENT", 12}, {"PIPE_STDOUT", 7}, {"PIPE_STDIN", 8},
                 {"FILE_READ", 10}, {"FILE_WRITE", 9}};
    for (const auto& t : types)
        if (std::strcmp(name, t.name) == 0) return t.n;
    return 1000;
}

// These numbers are not the modes of udx_stream.h: here 1 is the negotiated mode and 0 is xdr,
// while there 1 is xdr and 0 is refused.
short mode_number(const char* name) {
    if (std::strcmp(name, "UDX_NEGOC_MODE") == 0) return 1;
    if (std::strcmp(name, "UDX_XDR_MODE") == 0) return 0;
    return 1000;
}

// The result is the place in the list plus one, and intsudx_channel_info__ switches on it:
// UDX_PORT_NB gives 5, its case for the port. Reordering the list means renumbering those cases,
// and a longer list needs a higher loop bound.
int option_number(const char* name) {
    static const char* const options[] = {"UDX_TRANSMITION_TYPE", "UDX_TRANSMITION_MODE", "UDX_IS_FREE",
                                          "UDX_RESULT_NEW", "UDX_PORT_NB"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(name, options[i]) == 0) return i + 1;
    return 1000;
}

// The udx error state is process-wide and sticky: each transfer starts
// from a clean state, so that an earlier failure (another channel's open
// that found nobody listening) does not fail every later call.
void fresh_error_state() { udx_reseterror(); }

// The entry of a channel number handed out by udx_new, or null.
udx_entry* entry(int ch) { return ch >= 0 && ch < udx_table_free ? &udx_table[ch] : nullptr; }

// --- encoding a Scilab value into a message image -------------------------------
struct Image {
    // Two entries for each pair: its count of ints, then its count of doubles. A real 2x2 matrix
    // gives 4 and 4, and a list adds a pair for its node and further pairs for its items.
    std::vector<int> packing;
    std::vector<double> mem;     // the whole image, in doubles

    // Appends one pair: the ints padded to an even count, then the doubles.
    void pair(std::vector<int> i, const std::vector<double>& d) {
        // Doubles must start on a double boundary. A 1x2 boolean has 5 ints, so a sixth is added
        // and the pair fills 3 doubles.
        if (i.size() % 2) i.push_back(0);
        packing.push_back(static_cast<int>(i.size()));
        packing.push_back(static_cast<int>(d.size()));
        const size_t at = mem.size();
        mem.resize(at + i.size() / 2);
        // Copies the raw bytes, two ints to a double; assigning the values would convert them to
        // floating point instead.
        std::memcpy(mem.data() + at, i.data(), i.size() * sizeof(int));
        mem.insert(mem.end(), d.begin(), d.end());
    }
};

// Declared ahead because encode_list calls it for its items. On false, an empty why means a Scilab
// call failed, and a text names a type that cannot be sent. The image may then be half built and
// must be dropped.
bool encode(void* ctx, int* addr, Image& img, std::string& why);

// Lays out four header ints, m*n+1 offsets, then the character codes of all strings end to end. A
// 1x2 matrix of "ab" and "c" gives 10,1,2,0, offsets 1,3,4 and three codes: 10 ints, or 5 doubles,
// with no doubles after them.
bool encode_strings(void* ctx, int* addr, Image& img) {
    int m = 0, n = 0;
    char** s = nullptr;
    if (getAllocatedMatrixOfString(ctx, addr, &m, &n, &s)) return false;
    std::vector<int> head = {10, m, n, 0}, codes;
    // Offsets count from 1, and the extra last one lies just past the final code, so the length of
    // string k is the difference of two neighbours. An empty string repeats its offset.
    int off = 1;
    head.push_back(off);
    for (int k = 0; k < m * n; ++k) {
        const size_t len = std::strlen(s[k]);
        for (size_t c = 0; c < len; ++c) codes.push_back(udx_char_to_code(s[k][c]));
        off += static_cast<int>(len);
        head.push_back(off);
    }
    freeAllocatedMatrixOfString(m, n, s);
    head.insert(head.end(), codes.begin(), codes.end());
    img.pair(head, {});
    return true;
}

// Writes a node of type, item count and k+1 offsets, then the items in order. The offsets count
// doubles from the end of the node, starting at 1. An item that cannot be encoded fails the whole
// list.
bool encode_list(void* ctx, int* addr, int type, Image& img, std::string& why) {
    int k = 0;
    if (getListItemNumber(ctx, addr, &k).iErr) return false;
    // The node's pair comes first; its offsets need the elements' sizes.
    const size_t node_at = img.mem.size();
    // Reserves zeros for the k+3 ints, which pair pads to an even count. For two items that is 5
    // ints plus one, so the first item starts 3 doubles after node_at.
    img.pair(std::vector<int>(static_cast<size_t>(k + 3), 0), {});
    std::vector<int> head = {type, k, 1};
    size_t before = img.mem.size();
    for (int i = 1; i <= k; ++i) {
        int* item = nullptr;
        if (getListItemAddress(ctx, addr, i, &item).iErr || !encode(ctx, item, img, why)) return false;
        // The growth of the image is the item's size, nested lists included. Two real scalars take
        // 3 doubles each (4 header ints and the value), so the offsets are 1, 4 and 7.
        head.push_back(head.back() + static_cast<int>(img.mem.size() - before));
        before = img.mem.size();
    }
    // Located by index, not by a pointer kept from before the loop, since encoding the items may
    // have moved the vector's storage.
    std::memcpy(img.mem.data() + node_at, head.data(), head.size() * sizeof(int));
    return true;
}

// Appends one value to img, choosing the layout by Scilab type. The type numbers written here are
// the ones decode switches on, so the two functions have to change together.
bool encode(void* ctx, int* addr, Image& img, std::string& why) {
    int type = 0;
    if (getVarType(ctx, addr, &type).iErr) return false;
    switch (type) {
    case sci_matrix: {
        int m = 0, n = 0;
        double *re = nullptr, *im = nullptr;
        const bool cx = isVarComplex(ctx, addr);
        if ((cx ? getComplexMatrixOfDouble(ctx, addr, &m, &n, &re, &im) : getMatrixOfDouble(ctx, addr, &m, &n, &re))
                .iErr)
            return false;
        std::vector<double> d;
        // Scilab keeps real and imaginary parts in two arrays, while the message interleaves them:
        // 1+2i and 3+4i go out as 1, 2, 3, 4.
        for (int k = 0; k < m * n; ++k) {
            d.push_back(re[k]);
            if (cx) d.push_back(im[k]);
        }
        img.pair({1, m, n, cx ? 1 : 0}, d);
        return true;
    }
    case sci_boolean: {
        int m = 0, n = 0, *b = nullptr;
        if (getMatrixOfBoolean(ctx, addr, &m, &n, &b).iErr) return false;
        std::vector<int> i = {4, m, n};
        // Brings true values to 1, so the image holds nothing but 0 and 1.
        for (int k = 0; k < m * n; ++k) i.push_back(b[k] ? 1 : 0);
        img.pair(i, {});
        return true;
    }
    case sci_strings: return encode_strings(ctx, addr, img);
    case sci_sparse:
    case sci_boolean_sparse: {
        // A boolean sparse matrix has no values, just positions. Its re stays null, and the loop
        // that copies values is skipped for it.
        const bool boolean = type == sci_boolean_sparse;
        const bool cx = !boolean && isVarComplex(ctx, addr);
        int m = 0, n = 0, nel = 0, *rows = nullptr, *cols = nullptr;
        double *re = nullptr, *im = nullptr;
        const SciErr err = boolean ? getBooleanSparseMatrix(ctx, addr, &m, &n, &nel, &rows, &cols)
                           : cx    ? getComplexSparseMatrix(ctx, addr, &m, &n, &nel, &rows, &cols, &re, &im)
                                   : getSparseMatrix(ctx, addr, &m, &n, &nel, &rows, &cols, &re);
        if (err.iErr) return false;
        // Five header ints, then the number of entries in each row, then their columns. A real 2x2
        // identity gives 5,2,2,0,2, counts 1,1 and columns 1,2: nine ints padded to ten, followed
        // by two doubles.
        std::vector<int> i = {boolean ? 6 : 5, m, n, cx ? 1 : 0, nel};
        i.insert(i.end(), rows, rows + m);
        i.insert(i.end(), cols, cols + nel);
        std::vector<double> d;
        for (int k = 0; !boolean && k < nel; ++k) {
            d.push_back(re[k]);
            if (cx) d.push_back(im[k]);
        }
        img.pair(i, d);
        return true;
    }
    case sci_poly: {
        const bool cx = isVarComplex(ctx, addr);
        char name[16] = {0};
        int len = 0;
        // The first call, with a null name, fetches the length. A name over 15 characters would
        // not fit the buffer with its terminator, so it is refused before the second call writes.
        if (getPolyVariableName(ctx, addr, nullptr, &len).iErr || len > 15 ||
            getPolyVariableName(ctx, addr, name, &len).iErr)
            return false;
        int m = 0, n = 0, *nb = nullptr;
        double **re = nullptr, **im = nullptr;
        if (cx ? getAllocatedMatrixOfComplexPoly(ctx, addr, &m, &n, &nb, &re, &im)
               : getAllocatedMatrixOfPoly(ctx, addr, &m, &n, &nb, &re))
            return false;
        std::vector<int> i = {2, m, n, cx ? 1 : 0};
        // The name takes exactly four ints: a longer one is cut to four characters, a shorter one
        // is filled up with code 40.
        for (int c = 0; c < 4; ++c) i.push_back(c < len ? udx_char_to_code(name[c]) : 40);
        i.push_back(1);
        std::vector<double> d;
        for (int k = 0; k < m * n; ++k) {
            // nb counts coefficients, one more than the degree. For 1+2s followed by a constant,
            // nb is 2 and 1, and the offsets are 1, 3 and 4.
            i.push_back(i.back() + nb[k]);
            for (int c = 0; c < nb[k]; ++c) {
                d.push_back(re[k][c]);
                if (cx) d.push_back(im[k][c]);
            }
        }
        // The coefficients have been copied into d, so Scilab's arrays can go. The real and
        // complex forms must each be released by their own call.
        if (cx)
            freeAllocatedMatrixOfComplexPoly(m, n, nb, re, im);
        else
            freeAllocatedMatrixOfPoly(m, n, nb, re);
        img.pair(i, d);
        return true;
    }
    case sci_list: return encode_list(ctx, addr, 15, img, why);
    case sci_tlist: return encode_list(ctx, addr, 16, img, why);
    default: break;
    }
    // Reached by types with no case above, such as integer matrices and mlists. A list that holds
    // one is refused as a whole.
    why = "Unknow type or not yet implemented";
    return false;
}

// --- decoding a message image into a Scilab value -------------------------------
struct Reader {
    // A reference, so the image must outlive the reader; the readers made for list items share it
    // and copy nothing.
    const std::vector<double>& mem;
    // The end of the value being read, in doubles: an item of a list ends
    // where the next one starts.
    size_t limit;
    // Views the same storage as ints: double position p starts at int position 2*p.
    const int* ints() const { return reinterpret_cast<const int*>(mem.data()); }
    size_t size() const { return limit; }
    size_t nints() const { return limit * 2; }
    // The int at int position k, or false when the image is too short.
    bool at(size_t k, int& v) const {
        // Tests against limit, not the full image, so a header cut short inside a list item is not
        // completed from the item after it.
        if (k >= nints()) return false;
        v = ints()[k];
        return true;
    }
};

// Creates the value at double position p, at the top level (parent null) or
// as item of a list; false with why set when the image is malformed.
bool decode(void* ctx, int var, int* parent, int item, const Reader& r, size_t p, std::string& why,
            int depth = 0) {
    // Headers are addressed in ints and values in doubles, so both positions are kept.
    const size_t ip = 2 * p;
    // Nesting comes from the message, and each level costs a recursive call. The top value has
    // depth 0, so depth 64 is still read and 65 is refused.
    if (depth > 64) {
        why = "lists nested too deeply";
        return false;
    }
    int type = 0, m = 0, n = 0, flag = 0;
    // All types share this start. For a list, m is the item count and n the first offset, which a
    // well-formed list has at 1. The bound of 2^28 elements is tested before anything is
    // allocated: a 65536x65536 header is refused here.
    if (!r.at(ip, type) || !r.at(ip + 1, m) || !r.at(ip + 2, n) || m < 0 || n < 0 ||
        static_cast<long>(m) * n > (1L << 28)) {
        why = "malformed value";
        return false;
    }
    const size_t mn = static_cast<size_t>(m) * static_cast<size_t>(n);
    SciErr err;
    err.iErr = 0;
    switch (type) {
    case 1: {
        // If this read fails flag stays 0, but then the image also ends before d0, so the test
        // below rejects it.
        r.at(ip + 3, flag);
        const size_t d0 = p + 2, need = mn * (flag ? 2 : 1);
        // Leaving the switch with break leads to the shared "malformed value" ending. A complex
        // 1x1 matrix at p=0 has d0 at 2 and needs 2 more, so the image must hold at least 4
        // doubles.
        if (d0 + need > r.size()) break;
        std::vector<double> re(mn), im(mn);
        for (size_t k = 0; k < mn; ++k) {
            re[k] = r.mem[d0 + (flag ? 2 * k : k)];
            if (flag) im[k] = r.mem[d0 + 2 * k + 1];
        }
        if (flag)
            err = parent ? createComplexMatrixOfDoubleInList(ctx, var, parent, item, m, n, re.data(), im.data())
                         : createComplexMatrixOfDouble(ctx, var, m, n, re.data(), im.data());
        else
            err = parent ? createMatrixOfDoubleInList(ctx, var, parent, item, m, n, re.data())
                         : createMatrixOfDouble(ctx, var, m, n, re.data());
        return err.iErr == 0;
    }
    case 4: {
        // The three header ints are followed directly by one int per element; the range must be
        // checked before the vector copies it.
        if (ip + 3 + mn > r.nints()) break;
        std::vector<int> b(r.ints() + ip + 3, r.ints() + ip + 3 + mn);
        err = parent ? createMatrixOfBooleanInList(ctx, var, parent, item, m, n, b.data())
                     : createMatrixOfBoolean(ctx, var, m, n, b.data());
        return err.iErr == 0;
    }
    case 10: {
        // The mn+1 offsets follow four header ints. For two strings at the start of the image,
        // offs is 4 and codes is 7.
        const size_t offs = ip + 4, codes = offs + mn + 1;
        if (codes > r.nints()) break;
        std::vector<std::string> texts(mn);
        for (size_t k = 0; k < mn; ++k) {
            const int a = r.ints()[offs + k], b = r.ints()[offs + k + 1];
            // Offsets come from the message, so each pair is checked before it indexes the codes.
            // Equal offsets are accepted and give an empty string.
            if (a < 1 || b < a || codes + static_cast<size_t>(b - 1) > r.nints()) {
                why = "malformed string";
                return false;
            }
            for (int c = a; c < b; ++c) texts[k] += udx_code_to_char(r.ints()[codes + static_cast<size_t>(c - 1)]);
        }
        // The pointers are taken once all texts are complete, since appending to a string may move
        // its characters.
        std::vector<const char*> ptrs;
        for (const auto& t : texts) ptrs.push_back(t.c_str());
        err = parent ? createMatrixOfStringInList(ctx, var, parent, item, m, n, ptrs.data())
                     : createMatrixOfString(ctx, var, m, n, ptrs.data());
        return err.iErr == 0;
    }
    case 2: {
        // As in the matrix case, a failed read leaves flag at 0, and the test on the offsets then
        // rejects the short header.
        r.at(ip + 3, flag);
        const size_t width = flag ? 2 : 1;
        const size_t offs = ip + 8;
        if (offs + mn + 1 > r.nints()) break;
        char name[5] = {0};
        for (int c = 0; c < 4; ++c) name[c] = udx_code_to_char(r.ints()[ip + 4 + static_cast<size_t>(c)]);
        // Strips the trailing blanks of the four-character field. The fifth char stays 0 and ends
        // a name that fills it.
        for (int c = 3; c >= 0 && name[c] == ' '; --c) name[c] = 0;
        // Rounds up past the padding int. One polynomial ends its ints at position 10, so the
        // doubles start at 5; two end at 11 and the doubles start at 6.
        const size_t d0 = (offs + mn + 1 + 1) / 2;
        std::vector<int> nb(mn);
        std::vector<std::vector<double>> re(mn), im(mn);
        std::vector<const double*> pre(mn), pim(mn);
        for (size_t k = 0; k < mn; ++k) {
            const int a = r.ints()[offs + k], b = r.ints()[offs + k + 1];
            // Unlike strings, equal offsets are refused: a polynomial needs at least one
            // coefficient. With complex values an offset stands for a re, im pair, hence the
            // factor width.
            if (a < 1 || b <= a || d0 + width * static_cast<size_t>(b - 1) > r.size()) {
                why = "malformed polynomial";
                return false;
            }
            nb[k] = b - a;
            for (int c = a - 1; c < b - 1; ++c) {
                re[k].push_back(r.mem[d0 + width * static_cast<size_t>(c)]);
                if (flag) im[k].push_back(r.mem[d0 + width * static_cast<size_t>(c) + 1]);
            }
            // re[k] and im[k] have their final size by now, so these pointers hold until the
            // create call.
            pre[k] = re[k].data();
            pim[k] = im[k].data();
        }
        if (flag)
            err = parent ? createComplexMatrixOfPolyInList(ctx, var, parent, item, name, m, n, nb.data(), pre.data(),
                                                           pim.data())
                         : createComplexMatrixOfPoly(ctx, var, name, m, n, nb.data(), pre.data(), pim.data());
        else
            err = parent ? createMatrixOfPolyInList(ctx, var, parent, item, name, m, n, nb.data(), pre.data())
                         : createMatrixOfPoly(ctx, var, name, m, n, nb.data(), pre.data());
        return err.iErr == 0;
    }
    case 5:
    case 6: {
        r.at(ip + 3, flag);
        int nel = 0;
        if (!r.at(ip + 4, nel) || nel < 0 || nel > (1 << 28)) break;
        const size_t rows = ip + 5, cols = rows + static_cast<size_t>(m), end = cols + static_cast<size_t>(nel);
        // Rounds up to the first double after the ints. With m=2 and nel=2 the ints end at
        // position 9, so the values start at double 5.
        const size_t d0 = (end + 1) / 2, width = flag ? 2 : 1;
        // Type 6 carries no doubles, so just its ints have to fit.
        if (end > r.nints() || (type == 5 && d0 + width * static_cast<size_t>(nel) > r.size())) break;
        // The row counts must be non-negative and add up to nel, and the columns must lie in 1..n.
        // Scilab receives these arrays as they are, so an inconsistent matrix is stopped here.
        long total = 0;
        bool fits = true;
        for (int k = 0; k < m; ++k) {
            const int count = r.ints()[rows + static_cast<size_t>(k)];
            if (count < 0) fits = false;
            total += count;
        }
        for (int k = 0; k < nel; ++k) {
            const int c = r.ints()[cols + static_cast<size_t>(k)];
            if (c < 1 || c > n) fits = false;
        }
        if (!fits || total != nel) {
            why = "malformed sparse matrix";
            return false;
        }
        // Points straight into the image, which stays in place until the create call returns.
        const int* pr = r.ints() + rows;
        const int* pc = r.ints() + cols;
        if (type == 6) {
            err = parent ? createBooleanSparseMatrixInList(ctx, var, parent, item, m, n, nel, pr, pc)
                         : createBooleanSparseMatrix(ctx, var, m, n, nel, pr, pc);
            return err.iErr == 0;
        }
        std::vector<double> re(static_cast<size_t>(nel)), im(static_cast<size_t>(nel));
        for (size_t k = 0; k < static_cast<size_t>(nel); ++k) {
            re[k] = r.mem[d0 + width * k];
            if (flag) im[k] = r.mem[d0 + width * k + 1];
        }
        if (flag)
            err = parent ? createComplexSparseMatrixInList(ctx, var, parent, item, m, n, nel, pr, pc, re.data(),
                                                           im.data())
                         : createComplexSparseMatrix(ctx, var, m, n, nel, pr, pc, re.data(), im.data());
        else
            err = parent ? createSparseMatrixInList(ctx, var, parent, item, m, n, nel, pr, pc, re.data())
                         : createSparseMatrix(ctx, var, m, n, nel, pr, pc, re.data());
        return err.iErr == 0;
    }
    case 15:
    case 16: {
        const int k = m;
        // The node is k+3 ints rounded up to whole doubles: with k=2, 5 ints take 3 doubles and
        // the items start at p+3. The offsets begin at the third int, which was read as n above.
        const size_t offs = ip + 2, body = p + static_cast<size_t>(k + 3 + 1) / 2;
        if (offs + static_cast<size_t>(k) + 1 > r.nints()) break;
        // Scilab cannot hold a tlist whose first field is not a string matrix.
        if (type == 16) {
            // Looks ahead at the type int of the first item, which must be 10, a string matrix.
            // This happens before the tlist is created, and an empty tlist fails as well.
            int first = 0;
            if (k < 1 || !r.at(2 * (body + static_cast<size_t>(r.ints()[offs] - 1)), first) || first != 10) {
                why = "tlist whose first field is not a string matrix";
                return false;
            }
        }
        int* node = nullptr;
        err = type == 15 ? (parent ? createListInList(ctx, var, parent, item, k, &node) : createList(ctx, var, k, &node))
                         : (parent ? createTListInList(ctx, var, parent, item, k, &node) : createTList(ctx, var, k, &node));
        if (err.iErr) return false;
        // Items follow one another: each lies between its offset and the
        // next, inside the list, so no part of the message is read twice.
        if (r.ints()[offs] != 1) {
            why = "malformed list";
            return false;
        }
        for (int e = 0; e < k; ++e) {
            const int off = r.ints()[offs + static_cast<size_t>(e)];
            const int next = r.ints()[offs + static_cast<size_t>(e) + 1];
            // Offsets must rise strictly, as no value takes zero doubles, and the end may not pass
            // this list's own limit.
            if (next <= off || body + static_cast<size_t>(next - 1) > r.size()) {
                why = "malformed list";
                return false;
            }
            // The limit is the absolute position where the next item starts. With body 3 and
            // offsets 1, 4, 7, the first item covers doubles 3 to 5 and the second 6 to 8.
            const Reader item{r.mem, body + static_cast<size_t>(next - 1)};
            // Scilab numbers list items from 1. The item is created directly inside node, so it
            // needs no variable of its own.
            if (!decode(ctx, var, node, e + 1, item, body + static_cast<size_t>(off - 1), why, depth + 1)) return false;
        }
        return true;
    }
    default:
        why = "Unknow type or not yet implemented";
        return false;
    }
    why = "malformed value";
    return false;
}

// --- argument helpers --------------------------------------------------------------
// Whether the double, cut to a whole number, is an int (a conversion of any
// other value is undefined).
bool fits_int(double d) { return std::isfinite(d) && d > -2147483649.0 && d < 2147483648.0; }

// Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. On false the Scilab error has
// already been raised, so callers just return.
bool arg_int(void* ctx, const char* fname, int pos, int& out) {
    int* addr = nullptr;
    double d = 0;
    if (getVarAddressFromPosition(ctx, pos, &addr).iErr || getScalarDouble(ctx, addr, &d) || !fits_int(d)) {
        Scierror(999, "%s: Wrong type for input argument #%d: A real scalar expected.\n", fname, pos);
        return false;
    }
    out = static_cast<int>(std::trunc(d));
    return true;
}

bool arg_string(void* ctx, const char* fname, int pos, std::string& out) {
    int* addr = nullptr;
    char* s = nullptr;
    if (getVarAddressFromPosition(ctx, pos, &addr).iErr || getAllocatedSingleString(ctx, addr, &s)) {
        Scierror(999, "%s: Wrong type for input argument #%d: A single string expected.\n", fname, pos);
        return false;
    }
    // Copied, so that Scilab's buffer can be released here and callers own nothing.
    out = s;
    freeAllocatedSingleString(s);
    return true;
}

// The output takes the first position after the inputs: with 3 arguments it is variable 4.
// Gateways use this as their last step, because it also hands the arguments back to Scilab.
int return_int(void* ctx, const char* fname, int value) {
    if (createScalarDouble(ctx, nbInputArgument(ctx) + 1, value)) {
        Scierror(999, "%s: Memory allocation error.\n", fname);
        return 0;
    }
    AssignOutputVariable(ctx, 1) = nbInputArgument(ctx) + 1;
    ReturnArguments(ctx);
    return 0;
}

// Null means the error has already been raised. The test covers the number alone: a channel whose
// open failed is still returned.
udx_entry* arg_channel(void* ctx, const char* fname, int pos) {
    int ch = 0;
    if (!arg_int(ctx, fname, pos, ch)) return nullptr;
    udx_entry* e = entry(ch);
    if (!e) Scierror(999, "%s: Invalid channel %d.\n", fname, ch);
    return e;
}

}  // namespace

// --- the Scilab functions --------------------------------------------------------------
extern "C" {

int sciudxnew_(const char* type, const char* path, const char* host, int port) {
    if (udx_table_free >= udx_table_nb) return -1;
    // The entry is taken before the open and kept if that fails. The caller still gets a channel
    // number, and a script learns of the failure through UDX_RESULT_NEW.
    const int ch = udx_table_free++;
    udx_entry& e = udx_table[ch];
    e.type = type_number(type);
    fresh_error_state();
    // The channel gets the low 16 bits of the port, while the table keeps the full number.
    e.result = udx_new_sci_none(&e.channel, e.type, path, host, static_cast<unsigned short>(port & 0xffff), 0);
    if (e.result != -1) {
        e.free = 0;
        e.port = port;
    }
    return ch;
}

int intsudx_new__(char* fname, void* pvApiCtx) {
    CheckInputArgument(pvApiCtx, 5, 5);
    CheckOutputArgument(pvApiCtx, 0, 1);
    std::string type, path, host;
    int port = 0, x = 0;
    if (!arg_string(pvApiCtx, fname, 1, type) || !arg_string(pvApiCtx, fname, 2, path) ||
        !arg_string(pvApiCtx, fname, 3, host) || !arg_int(pvApiCtx, fname, 4, port) || !arg_int(pvApiCtx, fname, 5, x))
        return 0;
    return return_int(pvApiCtx, fname, sciudxnew_(type.c_str(), path.c_str(), host.c_str(), port));
}

int intsudx_init__(char* fname, void* pvApiCtx) {
    CheckInputArgument(pvApiCtx, 2, 2);
    CheckOutputArgument(pvApiCtx, 0, 1);
    udx_entry* e = arg_channel(pvApiCtx, fname, 1);
    std::string mode;
    if (!e || !arg_string(pvApiCtx, fname, 2, mode)) return 0;
    // Stored first, so udx_channel_info reports the requested mode, including 1000 for an unknown
    // name. The type used below was stored by udx_new, which therefore has to come first.
    e->mode = mode_number(mode.c_str());
    fresh_error_state();
    set_exchange_mode_sci_none(&e->channel, e->mode, e->type);
    return return_int(pvApiCtx, fname, 0);
}

int intsudx_flush__(char* fname, void* pvApiCtx) {
    CheckInputArgument(pvApiCtx, 1, 1);
    CheckOutputArgument(pvApiCtx, 0, 1);
    udx_entry* e = arg_channel(pvApiCtx, fname, 1);
    if (!e) return 0;
    fresh_error_state();
    return return_int(pvApiCtx, fname, udx_flush_sci(&e->channel));
}

int intsudx_exit__(char* fname, void* pvApiCtx) {
    CheckInputArgument(pvApiCtx, 1, 1);
    CheckOutputArgument(pvApiCtx, 0, 1);
    udx_entry* e = arg_channel(pvApiCtx, fname, 1);
    if (!e) return 0;
    fresh_error_state();
    // Output still buffered has to leave before the channel is released. The flush result is
    // dropped; the script receives that of udx_free_sci.
    udx_flush_sci(&e->channel);
    return return_int(pvApiCtx, fname, udx_free_sci(&e->channel));
}

int intsudx_channel_info__(char* fname, void* pvApiCtx) {
    CheckInputArgument(pvApiCtx, 2, 2);
    CheckOutputArgument(pvApiCtx, 0, 1);
    int ch = 0;
    std::string option;
    if (!arg_int(pvApiCtx, fname, 1, ch) || !arg_string(pvApiCtx, fname, 2, option)) return 0;
    // Looks the entry up directly instead of through arg_channel, so an unknown channel prints a
    // message and gives -1 rather than a Scilab error.
    const udx_entry* e = entry(ch);
    int value = -1;
    if (!e) {
        std::fputs("udx_channel_info: Invalid channel\n", stderr);
    } else {
        switch (option_number(option.c_str())) {
        case 1: value = e->type; break;
        case 2: value = e->mode; break;
        case 3: value = e->free; break;
        // May itself be -1 for a failed open, the same value a bad channel or option gives; in
        // those cases a message goes to stderr.
        case 4: value = e->result; break;
        case 5: value = e->port; break;
        default: std::fputs("udx_channel_info: Unknown option\n", stderr);
        }
    }
    return return_int(pvApiCtx, fname, value);
}

int intsudx_send__(char* fname, void* pvApiCtx) {
    CheckInputArgument(pvApiCtx, 3, 3);
    CheckOutputArgument(pvApiCtx, 0, 1);
    int* addr = nullptr;
    int m = 0, n = 0, tag = 0;
    double* chans = nullptr;
    // Short-circuit order matters: the address must be known before the complex test, and chans is
    // set before it is read. An empty vector is refused too, so chans[0] exists below.
    if (getVarAddressFromPosition(pvApiCtx, 1, &addr).iErr || isVarComplex(pvApiCtx, addr) ||
        getMatrixOfDouble(pvApiCtx, addr, &m, &n, &chans).iErr || m * n < 1) {
        Scierror(999, "%s: Wrong type for input argument #1: A real row vector expected.\n", fname);
        return 0;
    }
    if (!arg_int(pvApiCtx, fname, 3, tag)) return 0;
    // A list of several channels is not a Scilab error: the script gets -1 and nothing is sent.
    if (m * n > 1) {
        std::fputs("MULTICAST NOT YET IMPLEMENTED\n", stderr);
        return return_int(pvApiCtx, fname, -1);
    }
    // Converting a double outside the int range is undefined, so fits_int goes first. As in
    // arg_int, 3.7 selects channel 3.
    udx_entry* e = fits_int(chans[0]) ? entry(static_cast<int>(std::trunc(chans[0]))) : nullptr;
    if (!e) {
        Scierror(999, "%s: Invalid channel.\n", fname);
        return 0;
    }
    Image img;
    std::string why;
    int* value = nullptr;
    // The whole value is encoded before the channel is used, so a type that cannot be sent puts
    // nothing on the wire.
    if (getVarAddressFromPosition(pvApiCtx, 2, &value).iErr || !encode(pvApiCtx, value, img, why)) {
        Scierror(740, "%s %s\n", fname, why.empty() ? "Internal Error" : why.c_str());
        return 0;
    }
    fresh_error_state();
    // The first count is the number of packing ints, two for each pair, not the number of pairs.
    // The flush that follows supplies the result the script sees.
    udx_sci_send_obj(&e->channel, static_cast<int>(img.packing.size()), img.packing.data(), img.mem.data());
    return return_int(pvApiCtx, fname, udx_flush_sci(&e->channel));
}

int intsudx_recv__(char* fname, void* pvApiCtx) {
    CheckInputArgument(pvApiCtx, 2, 2);
    CheckOutputArgument(pvApiCtx, 0, 2);
    udx_entry* e = arg_channel(pvApiCtx, fname, 1);
    int x = 0;
    if (!e || !arg_int(pvApiCtx, fname, 2, x)) return 0;
    std::vector<double> image;
    fresh_error_state();
    const int size = udx_sci_read_obj_vec(&e->channel, image);
    // Either sign of failure stops here, before the image is looked at: a negative size, or an
    // error number set since fresh_error_state.
    if (size < 0 || udx_geterror()) {
        Scierror(720, "%s: %s\n", fname, udx_geterrormsg(udx_geterror()));
        return 0;
    }
    std::string why;
    const int out = nbInputArgument(pvApiCtx) + 1;
    // The value is built in the position after the two inputs, variable 3. The top value may use
    // the whole image, so the limit is its full size.
    if (!decode(pvApiCtx, out, nullptr, 0, Reader{image, image.size()}, 0, why)) {
        Scierror(720, "%s: %s\n", fname, why.empty() ? "Internal Error" : why.c_str());
        return 0;
    }
    AssignOutputVariable(pvApiCtx, 1) = out;
    // The size is created when the script asks for a second output, and goes in variable 4.
    if (nbOutputArgument(pvApiCtx) > 1) {
        if (createScalarDouble(pvApiCtx, out + 1, size)) return 0;
        AssignOutputVariable(pvApiCtx, 2) = out + 1;
    }
    ReturnArguments(pvApiCtx);
    return 0;
}

// addinter's entry: registers the named function of this gateway.
int udxgate(wchar_t* name) {
    // Scilab names and their functions; a new function of this gateway needs an entry here to be
    // registered.
    static const struct {
        const wchar_t* name;
        OLDGW_FUNC fn;
    } functions[] = {{L"udx_exit", intsudx_exit__},   {L"udx_flush", intsudx_flush__},
                     {L"udx_recv", intsudx_recv__},   {L"udx_send", intsudx_send__},
                     {L"udx_new", intsudx_new__},     {L"udx_init", intsudx_init__},
                     {L"udx_channel_info", intsudx_channel_info__}};
    // Compares the whole name. An unknown one registers nothing, and 1 is returned all the same.
    for (const auto& f : functions)
        if (std::wcscmp(name, f.name) == 0) addCStackFunction(f.name, f.fn, L"udxgate");
    return 1;
}

}  // extern "C"
