/*
 * Prints constants, lists, sets, tables, arrays, domains and their elements, polynomials,
 * built-ins and environments in two modes. In pretty mode the printers build boxes with a height,
 * width and baseline and return them to the caller. In linear mode they write characters to the
 * current output, and the code here then returns null. Parts are printed through MIO_out_category,
 * and MIO_print_cont_init enters the printers in MIOV_printers. Boxes being assembled belong to
 * box_list or placed_list until a node takes them, so an early return releases them. Global flags
 * such as MIOV_PRETTY_PRINT, COLUMNS and MIOV_STRING_UNQUOTED are changed for a scope and then
 * restored.
 */
#include "io/mio_print_cont.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/mbs_restore.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/zel_lang_services.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

// The quick-reference slot index (11 "Name", 13 "key") of a domain, new
// reference: the cached entry of the domain body, FAIL when it is empty.
MMMTheader* cached_quick_slot(MMMTheader* domain, int index) {
    // The body is the domain's first child. The index is checked against the body's own child
    // count before the read, so a short body, like an empty slot, ends in FAIL.
    if (MTR_is_cat(domain, DOM_DOMAIN) && MMMcounter(domain) > 0) {
        MMMTheader* body = *MMMgetPtrAdr(domain, 0);
        if (body && body->getType() == MMM_DOMAIN && index >= 0 &&
            static_cast<size_t>(index) < MMMcounter(body)) {
            MMMTheader* v = *MMMgetPtrAdr(body, static_cast<size_t>(index));
            if (v) return MMMcopy(v);
        }
    }
    return MMMcopy(ZELV_CAT_FAILED);
}

// --- small helpers ----------------------------------------------------------
bool is_fail(MMMTheader* x) { return !x || MTR_is_cat(x, DOM_FAIL); }

// A one-row text of priority 1000000.
MMMTheader* cont_text(const std::string& s) {
    return MIO_out_make_text(1, static_cast<long>(s.size()), 0, MIO_PRIO_ATOM, s.c_str());
}

// The text as a one-row box (pretty) or printed (linear).
MMMTheader* cont_word(const char* s) {
    // The mode decides what the caller gets: a box it must place or release, or null once the
    // characters are out.
    if (MIO_pretty_mode()) return cont_text(s);
    MIO_print_string(s);
    return nullptr;
}

// Prints a copy of x at a context (x borrowed).
MMMTheader* cont_out(MMMTheader* x, long context) {
    // MIO_out_category takes the address of a reference, so it gets a local one and the caller's
    // own pointer cannot be replaced.
    MNST_ref copy(MMMcopy(x));
    return MIO_out_category(copy.addr(), context, nullptr);
}

// As cont_out, NULL printed as "null()".
MMMTheader* cont_out_value(MMMTheader* x, long context) {
    // NULL must be caught here because MIO_out_cat_null gives no text at MIO_CONTEXT_TOP. Without
    // this test an array entry holding NULL would print as "(1) = " with nothing after it.
    if (MTR_is_cat(x, DOM_NULL)) return cont_word("null()");
    return cont_out(x, context);
}

// A string or other value printed with strings unquoted.
MMMTheader* cont_out_unquoted(MMMTheader* x, long context) {
    // The flag also holds for values nested in x, and the earlier setting comes back on return.
    const MBST_restore<bool> unquoted(MIOV_STRING_UNQUOTED, true);
    return cont_out(x, context);
}

// Boxes under construction, released unless handed on.
struct box_list {
    std::vector<MMMTheader*> boxes;
    ~box_list() {
        for (MMMTheader* b : boxes) MMMfree(b);
    }
    box_list() = default;
    // A copy would hold the same pointers, and both destructors would release them.
    box_list(const box_list&) = delete;
    box_list& operator=(const box_list&) = delete;
    void push(MMMTheader* b) { boxes.push_back(b); }
};

// A node of placed children; each child is taken over.
struct placed {
    MMMTheader* box;
    // Offsets of the box's top left corner inside the node, counted from 0.
    long row;
    long column;
};
// Owns the boxes until node() passes them on. The positions stay readable until then, which the
// printers use to put a comma behind the last item.
struct placed_list {
    std::vector<placed> items;
    ~placed_list() {
        for (placed& p : items) MMMfree(p.box);
    }
    placed_list() = default;
    placed_list(const placed_list&) = delete;
    placed_list& operator=(const placed_list&) = delete;
    void add(MMMTheader* box, long row, long column) { items.push_back({box, row, column}); }
    // The node of the children (handed over), with the given words.
    MMMTheader* node(long height, long width, long baseline, long priority) {
        // Each slot is set to null as its box goes to the node, and the list is then emptied, so
        // the destructor cannot release a box the node now holds.
        MMMTheader* n = MIO_out_make_node(height, width, baseline, priority, items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            MIO_put_pointer(n, items[i].box, i);
            MIO_put_pos(n, i, items[i].row, items[i].column);
            items[i].box = nullptr;
        }
        items.clear();
        return n;
    }
};

// Boxes joined left to right on their baselines, gap columns before each
// (consumed); the node gets the priority word.
MMMTheader* cont_join(box_list& parts, const std::vector<long>& gaps, long priority) {
    // base is the largest number of rows above a baseline, depth the largest number from the
    // baseline down. A box of height 1, baseline 0 beside one of height 3, baseline 1 gives base 1
    // and depth 2: the node is 3 rows high and the first box is placed at row 1.
    long base = 0, depth = 0, width = 0;
    for (size_t i = 0; i < parts.boxes.size(); ++i) {
        long h, w, b, p;
        MIO_get_param(parts.boxes[i], &h, &w, &b, &p);
        base = std::max(base, b);
        depth = std::max(depth, h - b);
        width += w + (i < gaps.size() ? gaps[i] : 0);
    }
    MMMTheader* n = MIO_out_make_node(base + depth, width, base, priority, parts.boxes.size());
    long column = 0;
    for (size_t i = 0; i < parts.boxes.size(); ++i) {
        MMMTheader* b = parts.boxes[i];
        parts.boxes[i] = nullptr;
        // A missing gap counts as 0. Widths 3, 1, 2 with gaps 0, 1, 1 give columns 0, 4 and 6 and
        // a total width of 8, the same sum as in the first loop.
        column += i < gaps.size() ? gaps[i] : 0;
        const long w = MIO_box_width(b);
        MIO_put_pos(n, i, base - MIO_box_baseline(b), column);
        MIO_put_pointer(n, b, i);
        column += w;
    }
    parts.boxes.clear();
    return n;
}

MMMTheader* cont_join(box_list& parts, long priority) {
    return cont_join(parts, std::vector<long>(), priority);
}

// A category flags word, sign-extended, as a priority word.
long flags_priority(MMMTheader* x) { return static_cast<long>(MTR_cat_flags(x)); }

// The operator name of an expression, or "".
const char* op_name(MMMTheader* x) {
    // Returning "" instead of null lets callers pass the result straight to strcmp. An empty
    // expression and an operator that is no identifier give "" too.
    if (!MTR_is_cat(x, DOM_EXPR) || MMMcounter(x) == 0) return "";
    MMMTheader* op = *MMMgetPtrAdr(x, 0);
    return MNS_is_ident(op) ? MNS_ident_text(op) : "";
}

// Linear output into a string-mode capture (the pretty form of an entry
// that is too wide); print runs with PRETTYPRINT off.
template <class F>
MMMTheader* linear_capture(F print) {
    // PRETTYPRINT is switched off before print runs, so nested printers write characters into the
    // capture instead of returning boxes that would be lost.
    const MBST_restore<bool> linear(MIOV_PRETTY_PRINT, false);
    MIOT_string_capture capture;
    print();
    return capture.take();
}

// The linear capture of a container entry too wide for its line (the
// entries stand at column 2): the indentation and the comma that follows
// the entry are part of the text, and its rows are as wide as the line, so
// the node goes to column 0 and its rows continue one another exactly:
// every row but the last ends with the backslash, the next row goes on at
// column 0, as the lines of a long number do.
template <class F>
MMMTheader* wide_entry_capture(bool comma, F print) {
    struct columns_scope {
        // The old value is saved when the object is built, so this must stand before the
        // assignment to COLUMNS. The destructor restores it after the capture has been taken.
        long saved = COLUMNS;
        ~columns_scope() { COLUMNS = saved; }
    } columns;
    // The lower bound of 4 keeps the line wider than the two blanks of indentation even when the
    // text width is set very small.
    COLUMNS = std::max(MEVV_TEXTWIDTH, 4L);
    return linear_capture([&] {
        MIO_print_string("  ");
        print();
        if (comma) MIO_print_char(',');
    });
}

// ---------------------------------------------------------------------------
// Arrays
// ---------------------------------------------------------------------------
// The shape of a well-formed array.
struct array_shape {
    int32_t d = 0;
    // One value per dimension. end is inclusive, so a dimension with lower 1 and size 3 has end 3.
    std::vector<int32_t> lower, end, size;
    MMMTheader* entries = nullptr;  // borrowed DOM_LIST
    size_t count = 0;               // entries that exist
};

// a * b, held at a bound far beyond any element list.
uint64_t sat_mul(uint64_t a, uint64_t b) {
    constexpr uint64_t limit = uint64_t(1) << 40;
    // Zero is handled first, which also keeps the next line from dividing by zero. The bound is
    // tested by division, before a product could overflow: 2^30 times 2^20 gives 2^40, the limit.
    // A later factor 0 still brings a held total back to 0.
    if (a == 0 || b == 0) return 0;
    return a > limit / b ? limit : a * b;
}

// Fills s from the array's dimension block and element list. On false s may be partly filled and
// must not be used.
bool read_shape(MMMTheader* a, array_shape& s) {
    if (!MTR_is_cat(a, DOM_ARRAY) || MMMcounter(a) < 2) return false;
    MMMTheader* dims = *MMMgetPtrAdr(a, MAR_DIMS);
    MMMTheader* list = *MMMgetPtrAdr(a, MAR_ELEMENTS);
    if (!dims || dims->getType() != MMM_ARRAY_DIM || dims->getSize() < 4) return false;
    if (!MTR_is_cat(list, DOM_LIST)) return false;
    int32_t d;
    std::memcpy(&d, dims->getMem(), 4);
    // The block holds d, then d lower bounds, then d sizes, four bytes each. For d = 2 that is 20
    // bytes: lower bounds at 4 and 8, sizes at 12 and 16. The size test must come before the loop
    // that reads them.
    if (d < 0 || dims->getSize() < 4 + 8 * static_cast<size_t>(d)) return false;
    s.d = d;
    s.lower.resize(static_cast<size_t>(d));
    s.size.resize(static_cast<size_t>(d));
    s.end.resize(static_cast<size_t>(d));
    uint64_t total = 1;
    for (int32_t k = 0; k < d; ++k) {
        std::memcpy(&s.lower[k], dims->getMem() + 4 + 4 * k, 4);
        std::memcpy(&s.size[k], dims->getMem() + 4 + 4 * (d + k), 4);
        if (s.size[k] < 0) return false;
        // Computed in 64 bits, because lower plus size can leave the 32-bit range, and then
        // clamped. Size 0 is allowed and puts the end one below the lower bound.
        const int64_t e = static_cast<int64_t>(s.lower[k]) + s.size[k] - 1;
        s.end[k] =
            static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, e)));
        total = sat_mul(total, static_cast<uint64_t>(s.size[k]));
    }
    s.entries = list;
    s.count = static_cast<size_t>(std::min<uint64_t>(total, MMMcounter(list)));
    return true;
}

// The indices of flat position f, into index.
void indices_of(size_t f, int32_t d, const int32_t* lower, const int32_t* end, int32_t* index) {
    // The last index runs fastest. With bounds 1..2 and 1..3, position 4 gives 4 % 3 = 1, so the
    // second index is 2. The remaining 4 / 3 = 1 makes the first index 2 as well. An empty
    // dimension yields its lower bound instead of dividing by zero.
    for (int32_t k = d - 1; k >= 0; --k) {
        const uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(end[k]) - lower[k] + 1);
        index[k] = static_cast<int32_t>(lower[k] + static_cast<int64_t>(n ? f % n : 0));
        f = n ? f / n : 0;
    }
}

// The number of positions that can be read: the product of the dimensions, cut to the length of
// the element list. A 3 by 4 shape with 10 stored elements gives 10. An empty dimension gives 0,
// while d = 0 gives a product of 1.
size_t entry_count(MMMTheader* a, int32_t d, const int32_t* lower, const int32_t* end) {
    uint64_t total = 1;
    for (int32_t k = 0; k < d; ++k) {
        const int64_t n = static_cast<int64_t>(end[k]) - lower[k] + 1;
        if (n <= 0) return 0;
        total = sat_mul(total, static_cast<uint64_t>(n));
    }
    MMMTheader* list = *MMMgetPtrAdr(a, MAR_ELEMENTS);
    return static_cast<size_t>(std::min<uint64_t>(total, MMMcounter(list)));
}

// Borrowed and without a bounds check: f must be below entry_count.
MMMTheader* entry_at(MMMTheader* a, size_t f) {
    return *MMMgetPtrAdr(*MMMgetPtrAdr(a, MAR_ELEMENTS), f);
}

// A missing pointer and NIL both count as unset. The entry-by-entry printers skip such positions,
// the matrix printer shows a placeholder.
bool is_unset(MMMTheader* x) { return !x || MTR_is_cat(x, DOM_NIL); }

// "(" i1 ", " i2 ... ") = "
std::string index_text(int32_t d, const int32_t* index) {
    std::string s = "(";
    for (int32_t k = 0; k < d; ++k) {
        if (k) s += ", ";
        s += std::to_string(index[k]);
    }
    return s + ") = ";
}

}  // namespace

// Fills the slots of the shared printer table for the categories handled here. Until it has run,
// the table does not point to these functions.
void MIO_print_cont_init() {
    MIOV_printers.out_cat_bool = MIO_out_cat_bool;
    MIOV_printers.out_cat_null = MIO_out_cat_null;
    MIOV_printers.out_cat_nil = MIO_out_cat_nil;
    MIOV_printers.out_cat_failed = MIO_out_cat_failed;
    MIOV_printers.out_cat_set = MIO_out_cat_set;
    MIOV_printers.out_cat_stat_list = MIO_out_cat_stat_list;
    MIOV_printers.out_cat_array = MIO_out_cat_array;
    MIOV_printers.out_cat_table = MIO_out_cat_table;
    MIOV_printers.out_cat_func_env = MIO_out_cat_func_env;
    MIOV_printers.out_cat_proc_env = MIO_out_cat_proc_env;
    MIOV_printers.out_cat_exec = MIO_out_cat_exec;
    MIOV_printers.out_cat_poly = MIO_out_cat_poly;
    MIOV_printers.out_cat_dom = MIO_out_cat_dom;
    MIOV_printers.out_cat_ext = MIO_out_cat_ext;
}

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_cat_bool(MMMTheader* x, long) {
    // UNKNOWN is the starting value, so a malformed value without a first child prints as UNKNOWN
    // too.
    int32_t kind = MTR_BOOL_UNKNOWN;
    if (MTR_is_cat(x, DOM_BOOL) && MMMcounter(x) > 0 && *MMMgetPtrAdr(x, 0))
        kind = MTR_get_int(*MMMgetPtrAdr(x, 0));
    return cont_word(kind == MTR_BOOL_TRUE ? "TRUE" : kind == MTR_BOOL_FALSE ? "FALSE" : "UNKNOWN");
}

MMMTheader* MIO_out_cat_nil(MMMTheader*, long) { return cont_word("NIL"); }

MMMTheader* MIO_out_cat_failed(MMMTheader*, long) { return cont_word("FAIL"); }

MMMTheader* MIO_out_cat_null(MMMTheader*, long context) {
    // At top level NULL yields no text: an empty box in pretty mode, nothing written in linear
    // mode. In another context, such as 20 for a list element, the word is needed to show that
    // something stands there.
    if (context == MIO_CONTEXT_TOP) return MIO_pretty_mode() ? MIO_empty_box() : nullptr;
    return cont_word("null()");
}

// ---------------------------------------------------------------------------
// Lists and sets
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_list_intern(MMMTheader* container) {
    // A set's elements in its own order, as a list.
    MNST_ref elements;
    MMMTheader* l = container;
    if (MTR_is_cat(container, DOM_SET)) {
        std::vector<MMMTheader*> keys;
        // A set without a table leaves keys empty and is printed like an empty list.
        MMMTheader* table = MMMcounter(container) ? *MMMgetPtrAdr(container, 0) : nullptr;
        if (table && table->getType() == MMM_ASS_TABLE)
            for (MAMT_iterator it(table); !it.at_end(); it.next()) keys.push_back(it.key());
        elements.reset(MTR_new_cat_stat_list(keys.size()));
        // The new list needs references of its own, since it is released at the end of this call
        // while the set keeps its keys.
        for (size_t i = 0; i < keys.size(); ++i) *MMMgetPtrAdr(elements, i) = MMMcopy(keys[i]);
        MSG_sig(elements);
        l = elements;
    }
    const size_t n = l ? MMMcounter(l) : 0;
    if (!MIO_pretty_mode()) {
        // From the second element on the separator is passed along with the element, so none comes
        // before the first or after the last.
        for (size_t i = 0; i < n; ++i)
            MMMfree(MIO_out_category(MMMgetPtrAdr(l, i), 20, i ? MIOV_S_EXPRSEQ : nullptr));
        return nullptr;
    }
    if (n == 0) return MIO_empty_box();
    box_list row;
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* b = MIO_out_category(MMMgetPtrAdr(l, i), 20, nullptr);
        // The separator becomes part of the box before it, and the last box goes in unchanged.
        row.push(i + 1 < n ? MIO_append_operator(b, ", ") : b);
    }
    return cont_join(row, 0);
}

MMMTheader* MIO_out_cat_stat_list(MMMTheader* l, long) {
    if (!MIO_pretty_mode()) {
        MIO_print_char('[');
        MIO_out_list_intern(l);
        MIO_print_char(']');
        return nullptr;
    }
    return MIO_out_brackets(MIO_out_list_intern(l), '[');
}

MMMTheader* MIO_out_cat_set(MMMTheader* s, long) {
    // The order of the library's sort slot of DOM_SET, when it gives one.
    MNST_ref ordered;
    // The sort slot is not asked in debug mode, so the set then shows its stored order. A result
    // that is not a list is dropped, with the same effect.
    if (!MIOV_DEBUG_MODE) {
        MNST_ref domain(ZELV_lang_services.domain_of(s));
        MNST_ref slot(domain ? ZELV_lang_services.domain_slot(domain, MIOV_DOMAIN_ASS_SORT) : nullptr);
        if (!is_fail(slot)) {
            MNST_ref r(MIO_call_eval(slot, s));
            if (MTR_is_cat(r, DOM_LIST)) ordered.reset(r.release());
        }
    }
    // MIO_out_list_intern takes either form. ordered keeps the sorted list alive until the
    // printing is done.
    MMMTheader* entries = ordered ? ordered.get() : s;
    if (!MIO_pretty_mode()) {
        MIO_print_char('{');
        MIO_out_list_intern(entries);
        MIO_print_char('}');
        return nullptr;
    }
    return MIO_out_brackets(MIO_out_list_intern(entries), '{');
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------
namespace {

// One pretty entry: key " = " value, or, when too wide, its linear capture
// for column 0 with its comma (wide is set then).
MMMTheader* table_entry(MMMTheader* key, MMMTheader* value, bool comma, bool& wide) {
    // A sequence as key is put in parentheses, as in "(1, 2) = 3". Otherwise its commas would read
    // like those between table entries.
    const bool sequence = std::strcmp(op_name(key), "_exprseq") == 0;
    box_list parts;
    MMMTheader* k = cont_out_value(key, MIO_CONTEXT_TOP);
    parts.push(sequence ? MIO_bracket(k) : k);
    parts.push(cont_out_value(value, 400));
    const long wk = MIO_box_width(parts.boxes[0]);
    const long wv = MIO_box_width(parts.boxes[1]);
    // Besides key and value, 9 columns are kept for " = ", the indentation, the comma and some
    // room. At text width 80, key 40 and value 31 still fit, since 80 < 80 is false; a value of 32
    // makes the entry wide.
    wide = MEVV_TEXTWIDTH < wk + wv + 9;
    if (wide) {
        // The boxes built above have served for measuring. They are released with parts, and key
        // and value are printed a second time as characters.
        return wide_entry_capture(comma, [&] {
            if (sequence) MIO_print_char('(');
            MMMfree(cont_out_value(key, MIO_CONTEXT_TOP));
            if (sequence) MIO_print_char(')');
            MIO_print_string(" = ");
            MMMfree(cont_out_value(value, 400));
        });
    }
    // key, "=" one column after it, the value one column after that.
    MMMTheader* v = parts.boxes[1];
    // The value leaves its slot for the sign and goes back in behind it, giving the order key,
    // sign, value with each box held once.
    parts.boxes[1] = cont_text("=");
    parts.push(v);
    return cont_join(parts, {0, 1, 1}, MIO_PRIO_ATOM);
}

}  // namespace

MMMTheader* MIO_out_cat_table(MMMTheader* t, long) {
    MMMTheader* assoc = MMMcounter(t) ? *MMMgetPtrAdr(t, 0) : nullptr;
    if (!assoc || assoc->getType() != MMM_ASS_TABLE) return MIO_out_fallback(DOM_TABLE);

    if (!MIO_pretty_mode()) {
        MIO_print_string("table(");
        bool first = true;
        for (MAMT_iterator it(assoc); !it.at_end(); it.next()) {
            if (!first) MIO_print_char(',');
            first = false;
            MMMfree(cont_out_value(it.key(), 400));
            MIO_print_char('=');
            MMMfree(cont_out_value(it.value(), 400));
        }
        MIO_print_char(')');
        return nullptr;
    }

    // Returned before MIO_init_BLOCK, so an empty table leaves the block state as it was. The
    // width 7 is the length of the text.
    if (MAM_count(assoc) == 0) return MIO_out_make_text(1, 7, 0, flags_priority(t), "table()");

    // Remembers whether an enclosing printer already opened the block, so that a nested table does
    // not close it.
    const bool was_block = MIOV_PRINT_BLOCK;
    MIO_init_BLOCK();
    placed_list items;
    items.add(cont_text("table("), 0, 0);
    long row = 1, widest = 0;
    const long count = MAM_count(assoc);
    long index = 0;
    bool previous_wide = false;
    for (MAMT_iterator it(assoc); !it.at_end(); it.next(), ++index) {
        // previous_wide still describes the entry before this one; table_entry overwrites it
        // below, so the comma must be placed first. A wide entry already has its comma in its
        // text.
        if (index > 0 && !previous_wide) {
            // The comma right after the previous entry, on its baseline.
            const placed p = items.items.back();
            items.add(cont_text(","), p.row + MIO_box_baseline(p.box), p.column + MIO_box_width(p.box));
        }
        MMMTheader* entry = table_entry(it.key(), it.value(), index + 1 < count, previous_wide);
        items.add(entry, row, previous_wide ? 0 : 2);
        // widest is measured from column 2. A wide entry starts at column 0 and includes two
        // blanks of its own, which are taken off again.
        widest = std::max(widest, MIO_box_width(entry) - (previous_wide ? 2 : 0));
        // At least one row is used, so an entry of height 0 cannot share its row with the next
        // one.
        row += std::max(1L, MIO_box_height(entry));
    }
    items.add(cont_text(")"), row, 0);
    // Two columns of indentation and one for the comma: entries up to 10 wide give 13. The minimum
    // 6 is the width of "table(".
    const long width = std::max(6L, widest + 1 + 2);
    // row is now the row of the closing parenthesis, so the height is one more. Three one-row
    // entries give row 4, height 5 and baseline 2.
    MMMTheader* node = items.node(row + 1, width, row / 2, flags_priority(t) | MIO_UNBREAKABLE);
    // The block is closed if this call opened it and the table is narrower than the line.
    // Otherwise it stays open after the return.
    if (!was_block && width < MEVV_TEXTWIDTH) MIO_exit_BLOCK();
    return node;
}

// ---------------------------------------------------------------------------
// Arrays
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_cat_array(MMMTheader* a, long) {
    array_shape s;
    if (!read_shape(a, s)) return MIO_out_fallback(DOM_ARRAY);
    return MIO_out_undivided_array(a, s.d, s.lower.data(), s.end.data());
}

// Writes the bounds and leaves the parenthesis open, as in "array(1..2, 1..3"; the callers add the
// entries and close it.
void MIO_out_array_head(int32_t d, const int32_t* lower, const int32_t* end) {
    MIO_print_string("array(");
    for (int32_t k = 0; k < d; ++k) {
        if (k) MIO_print_string(", ");
        MIO_print_format_number("%ld", lower[k]);
        MIO_print_string("..");
        MIO_print_format_number("%ld", end[k]);
    }
}

MMMTheader* MIO_out_undivided_array(MMMTheader* a, int32_t d, const int32_t* lower,
                                    const int32_t* end) {
    // Working space for the index of one entry. It has at least one element, so data() can be used
    // for d = 0 as well.
    std::vector<int32_t> index(static_cast<size_t>(std::max(d, 1)));
    if (!MIO_pretty_mode())
        return MIO_out_undivided_array_without_pretty(a, d, lower, end, index.data());
    // The matrix form is tried first for one or two dimensions. Null means that it declined, and
    // the entries are then listed one by one.
    if (d == 1 || d == 2) {
        MMMTheader* m = MIO_out_undivided_matrix(a, d, lower, end, index.data());
        if (m) return m;
    }
    return MIO_out_undivided_array_pretty(a, d, lower, end, index.data());
}

MMMTheader* MIO_out_undivided_array_without_pretty(MMMTheader* a, int32_t d, const int32_t* lower,
                                                   const int32_t* end, int32_t* index) {
    // Each set entry brings its own leading ", ", so nothing special is needed for the first.
    // Bounds 1..2 with values 5 and 7 print as "array(1..2, (1) = 5, (2) = 7)".
    MIO_out_array_head(d, lower, end);
    const size_t n = entry_count(a, d, lower, end);
    for (size_t f = 0; f < n; ++f) {
        MMMTheader* x = entry_at(a, f);
        if (is_unset(x)) continue;
        indices_of(f, d, lower, end, index);
        MIO_print_string(", (");
        for (int32_t k = 0; k < d; ++k) {
            if (k) MIO_print_char(',');
            MIO_print_format_number("%ld", index[k]);
        }
        MIO_print_string(") = ");
        MMMfree(cont_out_value(x, MIO_CONTEXT_TOP));
    }
    MIO_print_char(')');
    return nullptr;
}

MMMTheader* MIO_out_undivided_array_pretty(MMMTheader* a, int32_t d, const int32_t* lower,
                                           const int32_t* end, int32_t* index) {
    const bool was_block = MIOV_PRINT_BLOCK;
    MIO_init_BLOCK();
    placed_list items;
    {
        // MIO_out_array_head writes characters, so they are captured to get a box. The inner scope
        // ends the capture before the entries are built.
        MIOT_string_capture capture;
        MIO_out_array_head(d, lower, end);
        items.add(capture.take(), 0, 0);
    }
    long row = std::max(1L, MIO_box_height(items.items[0].box));
    bool any = false;
    const size_t n = entry_count(a, d, lower, end);
    size_t last_set = n;
    // A wide entry contains its own comma, so it must be known beforehand whether another set
    // entry follows. If none is set, last_set stays at n. The decrement inside the test lets the
    // unsigned counter reach 0 without wrapping.
    for (size_t f = n; f-- > 0;)
        if (!is_unset(entry_at(a, f))) {
            last_set = f;
            break;
        }
    bool previous_wide = false;
    for (size_t f = 0; f < n; ++f) {
        MMMTheader* x = entry_at(a, f);
        if (is_unset(x)) continue;
        // The last item here is the head or the previous entry, so the first set entry puts a
        // comma behind the bounds.
        if (!previous_wide) {
            const placed p = items.items.back();
            items.add(cont_text(","), p.row + MIO_box_baseline(p.box), p.column + MIO_box_width(p.box));
        }
        indices_of(f, d, lower, end, index);
        const std::string head = index_text(d, index);
        box_list parts;
        parts.push(cont_text(head));
        parts.push(cont_out_value(x, MIO_CONTEXT_TOP));
        MMMTheader* line = nullptr;
        // The 4 columns cover the indentation of two, the comma and one spare. At text width 80,
        // the 6 characters of "(1) = " leave room for a value of 70; 71 makes the entry wide.
        previous_wide =
            static_cast<long>(head.size()) + MIO_box_width(parts.boxes[1]) > MEVV_TEXTWIDTH - 4;
        if (previous_wide) {
            line = wide_entry_capture(f != last_set, [&] {
                MIO_print_string(head.c_str());
                MMMfree(cont_out_value(x, MIO_CONTEXT_TOP));
            });
        } else {
            line = cont_join(parts, MIO_PRIO_ATOM);
        }
        items.add(line, row, previous_wide ? 0 : 2);
        row += std::max(1L, MIO_box_height(line));
        any = true;
    }
    long close_row = row, close_column = 0;
    // Without a set entry the parenthesis follows the head on row 0, as in "array(1..3)", and row
    // becomes the head's height. Otherwise it gets the row after the last entry, and the increment
    // turns that row number into a height.
    if (!any) {
        close_row = 0;
        close_column = MIO_box_width(items.items[0].box);
        row = std::max(1L, MIO_box_height(items.items[0].box));
    } else {
        ++row;
    }
    items.add(cont_text(")"), close_row, close_column);
    long width = 0;
    // Taken from the real right edges, so commas and the full-width rows of wide entries are
    // counted.
    for (const placed& p : items.items) width = std::max(width, p.column + MIO_box_width(p.box));
    MMMTheader* node = items.node(row, width, close_row / 2, MIO_UNBREAKABLE);
    if (!was_block && width < MEVV_TEXTWIDTH) MIO_exit_BLOCK();
    return node;
}

MMMTheader* MIO_out_undivided_matrix(MMMTheader* a, int32_t d, const int32_t* lower,
                                     const int32_t* end, int32_t* index) {
    // Null tells the caller to use another form; cells built up to that point are released by
    // their list.
    if (d != 1 && d != 2) return nullptr;
    const int64_t n0 = static_cast<int64_t>(end[0]) - lower[0] + 1;
    const int64_t n1 = d == 2 ? static_cast<int64_t>(end[1]) - lower[1] + 1 : 0;
    // A one-dimensional array is laid out as a single row, its only dimension giving the columns.
    const int64_t rows = d == 1 ? 1 : n0;
    const int64_t cols = d == 1 ? n0 : n1;
    if (rows <= 0 || cols <= 0) return nullptr;
    const size_t count = entry_count(a, d, lower, end);
    // An element list shorter than the grid is declined, so r * C + c below meets an existing
    // cell.
    if (count != static_cast<size_t>(rows * cols)) return nullptr;
    // strnlen stops at the size of the field, so a separator that fills it without a terminating
    // zero is not read past its end.
    const std::string sep(MEVV_pref.matrixSeparator,
                          strnlen(MEVV_pref.matrixSeparator, sizeof MEVV_pref.matrixSeparator));
    const long s = static_cast<long>(sep.size());
    // The separators alone may already be too wide.
    if (s > 0 && (cols - 1) > (MEVV_TEXTWIDTH - 9) / s) return nullptr;

    box_list cells;
    for (size_t f = 0; f < count; ++f) {
        MMMTheader* x = entry_at(a, f);
        // An unset cell still takes its place in the grid and shows its index, as in "?[1, 2]" or,
        // with one dimension, "?[3]".
        if (is_unset(x)) {
            indices_of(f, d, lower, end, index);
            MIO_make_STRING_BUFFER(nullptr);
            MIO_print_format_number("?[%ld", index[0]);
            if (d == 2) MIO_print_format_number(", %ld", index[1]);
            MIO_print_char(']');
            cells.push(MIO_flush_STRING_BUFFER());
        } else {
            cells.push(cont_out_value(x, MIO_CONTEXT_TOP));
        }
    }

    const size_t R = static_cast<size_t>(rows), C = static_cast<size_t>(cols);
    // Cells of a row share a baseline, so rows above it and rows from it down are maximised
    // separately. Taking the largest height alone could be too small for cells with different
    // baselines.
    std::vector<long> row_base(R, 0), row_depth(R, 0), col_width(C, 0);
    for (size_t r = 0; r < R; ++r)
        for (size_t c = 0; c < C; ++c) {
            MMMTheader* b = cells.boxes[r * C + c];
            row_base[r] = std::max(row_base[r], MIO_box_baseline(b));
            row_depth[r] = std::max(row_depth[r], MIO_box_height(b) - MIO_box_baseline(b));
            col_width[c] = std::max(col_width[c], MIO_box_width(b));
        }
    // Starts with one blank row between matrix rows and one separator between columns. Two by two
    // one-row cells with column widths 1 and 3 and a separator of 2 give height 3 and width 6.
    long height = static_cast<long>(R) - 1, width = static_cast<long>(C - 1) * s;
    for (size_t r = 0; r < R; ++r) height += row_base[r] + row_depth[r];
    for (size_t c = 0; c < C; ++c) width += col_width[c];
    // The last point at which the form can be declined; after it the cells move out of their list
    // into the node.
    if (width > MEVV_TEXTWIDTH - 9) return nullptr;

    placed_list items;
    long top = 0;
    for (size_t r = 0; r < R; ++r) {
        long left = 0;
        for (size_t c = 0; c < C; ++c) {
            MMMTheader* b = cells.boxes[r * C + c];
            cells.boxes[r * C + c] = nullptr;
            const long w = MIO_box_width(b);
            // Centres the cell, an odd blank going to the left: width 1 in a column of 4 starts at
            // (3 + 1) / 2 = 2, leaving one blank on the right.
            const long column = left + (col_width[c] - w + 1) / 2;
            const long bb = MIO_box_baseline(b);
            items.add(b, top + row_base[r] - bb, column);
            // The separator stands directly behind the cell, not at the column's edge, and on the
            // row's baseline. The last column gets none.
            if (c + 1 < C && s > 0) items.add(cont_text(sep), top + row_base[r], column + w);
            left += col_width[c] + s;
        }
        // The extra 1 is the blank row already counted in height; the two must agree.
        top += row_base[r] + row_depth[r] + 1;
    }
    return MIO_out_brackets(items.node(height, width, height / 2, 0), '+');
}

// ---------------------------------------------------------------------------
// Domains and their elements
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_cat_dom(MMMTheader* d, long context) {
    MNST_ref name(cached_quick_slot(d, MIO_QUICK_NAME));
    // The name slot is preferred. If it is FAIL or holds the domain itself, the key slot is tried
    // instead.
    if (is_fail(name) || MCM_equal_intern(name, d)) {
        name.reset(cached_quick_slot(d, MIO_QUICK_KEY));
        if (!name) name.reset(MMMcopy(ZELV_CAT_FAILED));
        // A domain named by itself would print for ever.
        if (MCM_equal_intern(name, d)) return MIO_out_fallback(DOM_DOMAIN);
    }
    return cont_out_unquoted(name, context);
}

MMMTheader* MIO_out_all_args(MMMTheader* x, bool skip_nil) {
    const size_t n = MMMcounter(x);
    std::vector<MMMTheader*> sons;
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* s = *MMMgetPtrAdr(x, i);
        // NIL sons are dropped before separators are assigned, so 1, NIL, 2 prints as "1, 2"
        // without a doubled comma. The pointers collected are borrowed from x.
        if (skip_nil && MTR_is_cat(s, DOM_NIL)) continue;
        sons.push_back(s);
    }
    if (!MIO_pretty_mode()) {
        for (size_t i = 0; i < sons.size(); ++i) {
            MNST_ref copy(MMMcopy(sons[i]));
            MMMfree(MIO_out_category(copy.addr(), MIO_CONTEXT_TOP, i ? MIOV_S_EXPRSEQ : nullptr));
        }
        return nullptr;
    }
    if (sons.empty()) return MIO_empty_box();
    box_list row;
    for (size_t i = 0; i < sons.size(); ++i) {
        MMMTheader* b = cont_out(sons[i], 0);
        row.push(i + 1 < sons.size() ? MIO_append_operator(b, ", ") : b);
    }
    return cont_join(row, 0);
}

namespace {

// word(sons...): the sons of x in parentheses after a word.
MMMTheader* word_with_sons(const char* word, MMMTheader* x, long priority) {
    // NIL sons are kept here, so the positions of the operands remain visible. The priority
    // matters for the joined box; linear output has no use for it.
    if (!MIO_pretty_mode()) {
        MIO_print_string(word);
        MIO_print_char('(');
        MIO_out_all_args(x, false);
        MIO_print_char(')');
        return nullptr;
    }
    box_list parts;
    parts.push(cont_text(word));
    parts.push(MIO_bracket(MIO_out_all_args(x, false)));
    return cont_join(parts, priority);
}

// The value of a domain's slot (new reference), or null when it is FAIL.
MMMTheader* domain_method(MMMTheader* domain, MMMTheader* name) {
    if (!MTR_is_cat(domain, DOM_DOMAIN) || !name) return nullptr;
    MMMTheader* m = ZELV_lang_services.domain_slot(domain, name);
    // Turns FAIL into null and releases it, so callers can go on to another slot with a plain
    // pointer test.
    if (is_fail(m)) {
        MMMfree(m);
        return nullptr;
    }
    return m;
}

// Suspends the debugger for its lifetime.
struct debugger_suspension {
    // The call with 1 is paired with the call with 0 in the destructor, which also runs on an
    // early return.
    debugger_suspension() { MIO_change_global(1); }
    ~debugger_suspension() { MIO_change_global(0); }
    debugger_suspension(const debugger_suspension&) = delete;
    debugger_suspension& operator=(const debugger_suspension&) = delete;
};

}  // namespace

MMMTheader* MIO_out_cat_ext(MMMTheader* x, long context) {
    MMMTheader* domain = MMMcounter(x) ? *MMMgetPtrAdr(x, 0) : nullptr;
    MNST_ref method;
    // In EXPR2TEXT mode that slot goes first and the output slot is the fallback. With neither,
    // the element prints as "new(...)" with its children, the domain first.
    if (MIOV_EXPR2TEXT_MODE) method.reset(domain_method(domain, MIOV_DOMAIN_ASS_EXPR2TEXT));
    if (!method) method.reset(domain_method(domain, MIOV_DOMAIN_ASS_OUTPUT));
    if (!method) return word_with_sons("new", x, MIO_PRIO_ATOM);

    // Lives to the end of the function, so it covers both the method call and the printing of its
    // result.
    const debugger_suspension suspended;
    MNST_ref r(MIO_call_eval(method, x));
    // Printing a result equal to x would lead back to the same method without end, so a fixed
    // identifier takes its place. A null result is treated alike.
    if (!r || MCM_equal_intern(r, x)) r.reset(MTR_new_cat_ident("????"));
    if (MIO_pretty_mode() && MTR_is_cat(r, DOM_STRING)) return MIO_catstring2miostring(r.release());
    // Both flags are set after the method has run, so they affect the printing of its result and
    // not the evaluation.
    const MBST_restore<bool> ext(MIOV_DOM_EXT_MODE, true);
    const MBST_restore<bool> unquoted(MIOV_STRING_UNQUOTED, true);
    if (MTR_is_cat(r, DOM_EXPR))
        return MIO_out_expr(r.addr(), MIO_pretty_mode() ? 0 : context, nullptr);
    return MIO_out_category(r.addr(), 0, nullptr);
}

// ---------------------------------------------------------------------------
// Polynomials, built-ins, function and procedure environments
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_cat_poly(MMMTheader* p, long context) {
    // The polynomial is converted to an expression and printed as such. If the conversion gives
    // null, the fallback for its category is used.
    MNST_ref e(ZELV_lang_services.poly_to_expr(p));
    if (!e) return MIO_out_fallback(MTR_cat(p));
    const MBST_restore<bool> ext(MIOV_DOM_EXT_MODE, true);
    return MIO_out_category(e.addr(), context, nullptr);
}

MMMTheader* MIO_out_cat_exec(MMMTheader* b, long context) {
    MMMTheader* name = nullptr;
    // A string in child 3 is taken as the printed name, then one in child 2. The child count is
    // tested before each access.
    if (MMMcounter(b) > 3 && MTR_is_cat(*MMMgetPtrAdr(b, 3), DOM_STRING))
        name = *MMMgetPtrAdr(b, 3);
    else if (MMMcounter(b) > 2 && MTR_is_cat(*MMMgetPtrAdr(b, 2), DOM_STRING))
        name = *MMMgetPtrAdr(b, 2);
    if (name) return cont_out_unquoted(name, context);
    return word_with_sons("builtin", b, flags_priority(b));
}

MMMTheader* MIO_out_cat_func_env(MMMTheader* f, long context) {
    MMMTheader* entry = nullptr;
    if (MIOV_EXPR2TEXT_MODE) entry = MEV_func_env_in(f, MIOV_DOMAIN_ASS_EXPR2TEXT);
    if (!entry) entry = MEV_func_env_in(f, MIOV_DOMAIN_ASS_OUTPUT);
    MMMTheader* box = nullptr;
    if (entry) {
        // Holds a reference of its own while the method runs, so the entry stays alive even if the
        // function environment changes.
        MNST_ref held(MMMcopy(entry));
        MNST_ref r(MIO_call_eval(held, f));
        // The result counts as the environment itself also when it is an expression with f as its
        // first operand, such as a call returned unevaluated. Printing that would come back here,
        // so the first child is printed instead.
        const bool itself = !r || MCM_equal_intern(r, f) ||
                            (MTR_is_cat(r, DOM_EXPR) && MMMcounter(r) > 1 &&
                             MCM_equal_intern(*MMMgetPtrAdr(r, 1), f));
        if (!itself) return cont_out_unquoted(r, context);
    }
    MMMTheader* exec = MMMcounter(f) ? *MMMgetPtrAdr(f, 0) : nullptr;
    box = cont_out(exec, MIO_CONTEXT_TOP);
    // Linear output may have returned null, so the priority is set only on an existing box.
    if (box) MIO_put_priority(box, flags_priority(f));
    return box;
}

MMMTheader* MIO_out_cat_proc_env(MMMTheader* e, long) {
    MMMTheader* body = MMMcounter(e) ? *MMMgetPtrAdr(e, 0) : nullptr;
    // The number is the address of the body, or of the environment when it has none. Two
    // environments sharing a body therefore print alike.
    const long address = static_cast<long>(reinterpret_cast<uintptr_t>(body ? body : e));
    if (!MIO_pretty_mode()) {
        MIO_print_format_number("DOM_PROC_ENV(%ld)", address);
        return nullptr;
    }
    // The number buffer collects the formatted text, and flushing it gives the box that is then
    // marked as unbreakable.
    MIO_make_NUM_BUFFER(nullptr);
    MIO_print_format_number("DOM_PROC_ENV(%ld)", address);
    MMMTheader* box = MIO_flush_NUM_BUFFER();
    MIO_put_priority(box, MIO_PRIO_ATOM | MIO_UNBREAKABLE);
    return box;
}
