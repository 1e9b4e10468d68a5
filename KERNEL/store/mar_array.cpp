// Arrays: the DOM_ARRAY object, index arithmetic with bounds checks, the
// built-ins array and assignElements, and association-list nodes.
#include "store/mar_array.h"

#include <vector>

#include "base/mev_error.h"
#include "store/mam_assoc.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "store/mut_seq.h"
#include "base/mbs_errcodes.h"
#include "base/mbs_idents.h"
#include "store/mtr_names.h"

// Builds, reads and changes arrays whose cell has a dimensions cell, a flat element list and a
// name holder as sons. Operations first validate the dimensions cell, then turn integer indices
// into one flat position with the last index running fastest. Writing goes through a private array
// and a private element list, and signatures are renewed from the sons upwards. The built-in array
// fills the dimensions, creates a list of NIL elements and then applies a nested list or
// equations. The built-in assignElements changes a copy of a list, array or table and leaves its
// argument alone.
const MTAT_builtin MARV_builtins[] = {
    {MTR_builtin_name(MTR_CODE_MAR_eval_array),
     {MTR_code_fn(MAR_eval_array), MTR_CODE_MAR_eval_array}},
    {MTR_builtin_name(MTR_CODE_MAR_eval_assign_elems),
     {MTR_code_fn(MAR_eval_assign_elems), MTR_CODE_MAR_eval_assign_elems}},
};
const size_t MARV_builtin_count = sizeof MARV_builtins / sizeof MARV_builtins[0];

namespace {
// Legal-operand kinds of a DOM_ARRAY result and of a general call.
constexpr int32_t kColumnArray = 30 + DOM_ARRAY;
constexpr int32_t kColumnCall = 22;
// The most elements an array may have: the son count of the largest list.
constexpr int64_t kMaxElements = static_cast<int64_t>(MMM_MAX_SONS);
// Dimension counts whose description fits a cell.
constexpr int64_t kMaxDims = (INT32_MAX - 4) / 8;

constexpr const char* kArray = MTR_builtin_name(MTR_CODE_MAR_eval_array);
constexpr const char* kAssign = MTR_builtin_name(MTR_CODE_MAR_eval_assign_elems);

// Raises the error and does not return, so callers need no return statement after it.
[[noreturn]] void mar_illegal() { MEV_set_error(kErrIllegalArg, kArray); }

MMMTheader* mar_son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// The words of a checked dimensions cell: d, then the d lower bounds, then
// the d sizes.
struct mar_dims {
    // Both pointers lead into the dimensions cell and own nothing, so they are valid only while
    // that cell lives.
    int32_t d = 0;
    const int32_t* lows = nullptr;
    const int32_t* sizes = nullptr;
};

// The dimensions of an array: 1103 unless x is a DOM_ARRAY with three sons,
// 1005 (detail "array") for a dimensions cell that does not describe d
// positive sizes.
mar_dims mar_dims_of(MMMTheader* x) {
    if (!MTR_is_cat(x, DOM_ARRAY) || MMMcounter(x) < 3) MEV_set_error(kErrInternal, kArray);
    MMMTheader* dims = mar_son(x, MAR_DIMS);
    if (!dims || dims->getType() != MMM_ARRAY_DIM || dims->getSize() < 4) mar_illegal();
    const int32_t* w = reinterpret_cast<const int32_t*>(dims->getMem());
    mar_dims r;
    r.d = w[0];
    // d is bounded before it is used in the size formula and the pointers below. For the ranges
    // 1..3 and 0..1 the words are 2, 1, 0, 3, 2: 20 bytes, with lows at word 1 and sizes at word
    // 3.
    if (r.d < 0 || r.d > kMaxDims || dims->getSize() < 4 + 8 * static_cast<size_t>(r.d))
        mar_illegal();
    r.lows = w + 1;
    r.sizes = w + 1 + r.d;
    for (int32_t k = 0; k < r.d; ++k)
        if (r.sizes[k] < 1) mar_illegal();
    return r;
}

// The number of elements for sizes, or -1 when it is beyond kMaxElements.
int64_t mar_count(int32_t d, const int32_t* sizes) {
    // No dimensions give the empty product 1. Testing after each factor keeps n within the limit
    // before the next multiplication.
    int64_t n = 1;
    for (int32_t k = 0; k < d; ++k) {
        if (sizes[k] < 1) return -1;
        n *= sizes[k];
        if (n > kMaxElements) return -1;
    }
    return n;
}

// True and the value of x when it is a DOM_INT.
bool mar_int(MMMTheader* x, int32_t* v) {
    if (!MTR_is_cat(x, DOM_INT)) return false;
    *v = ZELV_services.int_value(x);
    return true;
}

// Works in 64 bits because low + size can leave the 32-bit range: low = 2147483647 with size 1 is
// a legal dimension, but the sum is 2147483648.
bool mar_in_range(int32_t i, int32_t low, int32_t size) {
    return i >= low && static_cast<int64_t>(i) <= static_cast<int64_t>(low) + size - 1;
}

// Index values for d dimensions: a small buffer, or the heap for many.
class mar_indices {
public:
    explicit mar_indices(int32_t d) {
        if (d > kSmall) big_.resize(static_cast<size_t>(d));
        // data_ may point into the object itself, so the buffer is handed on by reference or
        // through data(), not by value.
        data_ = d > kSmall ? big_.data() : small_;
    }
    int32_t* data() { return data_; }
    int32_t& operator[](size_t k) { return data_[k]; }

private:
    static constexpr int32_t kSmall = 8;
    int32_t small_[kSmall] = {};
    std::vector<int32_t> big_;
    int32_t* data_;
};

// Reads n indices from sons first.. of x; false when one is not a DOM_INT
// or out of range (*symbolic tells which).
bool mar_read_indices(MMMTheader* x, size_t first, const mar_dims& dm, mar_indices& idx,
                      bool* symbolic) {
    *symbolic = false;
    // All types are checked before any range, so a symbolic index wins over an earlier one out of
    // range: with bounds 1..3 twice, the indices 99, i report symbolic.
    for (int32_t k = 0; k < dm.d; ++k)
        if (!mar_int(mar_son(x, first + static_cast<size_t>(k)), &idx[static_cast<size_t>(k)])) {
            *symbolic = true;
            return false;
        }
    for (int32_t k = 0; k < dm.d; ++k)
        if (!mar_in_range(idx[static_cast<size_t>(k)], dm.lows[k], dm.sizes[k])) return false;
    return true;
}

// Flat position of checked indices.
size_t mar_position(int32_t d, const int32_t* lows, const int32_t* sizes, const int32_t* indices) {
    // Each step scales by the size of the next dimension. With lows 1, 0 and sizes 3, 2 the
    // indices 2, 1 give 1, then 1 * 2 + 1 = 3. The indices must have been checked, since a
    // negative offset would not show here.
    int64_t pos = 0;
    for (int32_t k = 0; k < d; ++k)
        pos = pos * sizes[k] + (static_cast<int64_t>(indices[k]) - lows[k]);
    return static_cast<size_t>(pos);
}

// The element list of an array, checked to hold position pos.
MMMTheader** mar_element_slot(MMMTheader* array, size_t pos) {
    MMMTheader* list = mar_son(array, MAR_ELEMENTS);
    // The list is checked separately because its length is not tied to the dimensions cell by
    // anything in the cell itself.
    if (!MTR_is_cat(list, DOM_LIST) || pos >= MMMcounter(list)) mar_illegal();
    // This is the address of the son that holds the list, not of the element at pos.
    return MMMgetPtrAdr(array, MAR_ELEMENTS);
}

MMMTheader* mar_private(MMMTheader** cell) {
    MMMTheader* c = MMMchange(cell);
    if (!c) MEV_set_error(kErrNoMemory, "");
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------
MMMTheader* MAR_new_array(int32_t d, int32_t** dims) {
    if (d < 0 || d > kMaxDims) mar_illegal();
    // The cell is zeroed, so bounds and sizes read 0 until the caller fills them through *dims.
    // That pointer leads into the cell the array owns from here on.
    MNST_ref cell(MMMcalloc(MMM_ARRAY_DIM, 8 * static_cast<size_t>(d) + 4, 0));
    if (!cell) MEV_set_error(kErrNoMemory, "");
    std::memcpy(cell->getMem(), &d, 4);
    MNST_ref holder(MTA_new_holder());
    MMMTheader* array = MTR_new_cat_cell(DOM_ARRAY, 3);
    *dims = reinterpret_cast<int32_t*>(cell->getMem());
    *MMMgetPtrAdr(array, MAR_DIMS) = cell.release();
    *MMMgetPtrAdr(array, MAR_HOLDER) = holder.release();
    // The element son is not set yet and no signature is computed; MAR_build_empty_array does both
    // once the sizes are filled in.
    return array;
}

MMMTheader* MAR_new_nil_list(size_t n) {
    MMMTheader* list = MTR_new_cat_stat_list(n);
    // Every slot needs its own reference to the shared NIL cell.
    for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(list, i) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(list);
    return list;
}

void MAR_build_empty_array(MMMTheader* array) {
    const mar_dims dm = mar_dims_of(array);
    const int64_t n = mar_count(dm.d, dm.sizes);
    if (n < 0) mar_illegal();
    // The new list is made before the old one is released, so an error while making it leaves the
    // array as it was.
    MMMTheader* list = MAR_new_nil_list(static_cast<size_t>(n));
    MMMTheader** slot = MMMgetPtrAdr(array, MAR_ELEMENTS);
    MMMfree(*slot);
    *slot = list;
    // The signature of the dimensions cell comes first, since the one of the array is built on its
    // sons.
    MSG_sig(mar_son(array, MAR_DIMS));
    MSG_sig(array);
}

void MAR_set_name(MMMTheader* array, MMMTheader* name) {
    if (!MTR_is_cat(array, DOM_ARRAY) || MMMcounter(array) < 3) MEV_set_error(kErrInternal, kArray);
    MTA_holder_set_name(array, MAR_HOLDER, name);
}

bool MAR_get_name(MMMTheader* array, MMMTheader** name) {
    if (!MTR_is_cat(array, DOM_ARRAY) || MMMcounter(array) < 3) MEV_set_error(kErrInternal, kArray);
    return MTA_holder_get_name(array, MAR_HOLDER, name);
}

// Takes over the references to key, value and next. They pass into the node, or are released here
// when no node can be made, so the caller must not release them in either case.
MMMTheader* MAS_insert_at_front(MMMTheader* key, MMMTheader* value, MMMTheader* next) {
    MMMTheader* node = MMMmalloc(MMM_ALIST, 0, 3);
    if (!node) {
        MMMfree(key);
        MMMfree(value);
        MMMfree(next);
        MEV_set_error(kErrNoMemory, "");
    }
    *MMMgetPtrAdr(node, 0) = key;
    *MMMgetPtrAdr(node, 1) = value;
    *MMMgetPtrAdr(node, 2) = next;
    MSG_sig(node);
    return node;
}

// ---------------------------------------------------------------------------
// Reading and writing elements
// ---------------------------------------------------------------------------
MMMTheader* MAR_read_help(MMMTheader* array, int32_t d, const int32_t* lows, const int32_t* sizes,
                          const int32_t* indices) {
    // The indices are not range checked here; only the flat position is tested against the list.
    // An index too large in one dimension could therefore reach an element of another row, so
    // callers check first.
    const size_t pos = mar_position(d, lows, sizes, indices);
    return MMMcopy(mar_son(*mar_element_slot(array, pos), pos));
}

MMMTheader* MAR_insert_help(MMMTheader** array, int32_t d, const int32_t* lows,
                            const int32_t* sizes, const int32_t* indices, MMMTheader* value,
                            bool isPrivate) {
    // The position comes first because lows and sizes may lie in the dimensions cell of the array
    // that is about to be made private.
    const size_t pos = mar_position(d, lows, sizes, indices);
    // Called for its checks alone, so that a bad list raises the error before anything is copied.
    mar_element_slot(*array, pos);
    if (!isPrivate) MTA_private_named(array, MAR_HOLDER, true);
    // The list is a cell of its own and may still be shared even when the array is private.
    MMMTheader* list = mar_private(MMMgetPtrAdr(*array, MAR_ELEMENTS));
    MMMTheader** slot = MMMgetPtrAdr(list, pos);
    MMMTheader* old = *slot;
    *slot = MMMcopy(value);
    // The list signature is adjusted for the one changed slot, using the old element's signature;
    // the array's is then renewed from its sons.
    MSG_change_sig(list, pos, old ? old->getSig() : 0u);
    MSG_sig(*array);
    // The slot's former reference passes to the caller, who has to release it.
    return old;
}

MMMTheader* MAR_read_array(MMMTheader* array, MMMTheader* indexExpr) {
    const mar_dims dm = mar_dims_of(array);
    // Sons 0 and 1 come before the indices, so an access with two indices has four sons.
    if (MMMcounter(indexExpr) != static_cast<size_t>(dm.d) + 2) mar_illegal();
    mar_indices idx(dm.d);
    bool symbolic;
    if (!mar_read_indices(indexExpr, 2, dm, idx, &symbolic)) {
        // An index that is not an integer leaves the access unevaluated: the expression itself is
        // returned. Integers out of range are an error.
        if (symbolic) return MMMcopy(indexExpr);
        mar_illegal();
    }
    return MAR_read_help(array, dm.d, dm.lows, dm.sizes, idx.data());
}

MMMTheader* MAR_eval_index(MMMTheader* array, MMMTheader* indexExpr) {
    const mar_dims dm = mar_dims_of(array);
    // A wrong number of indices gets its own error code here; the same test in MAR_read_array
    // would report an illegal argument.
    if (MMMcounter(indexExpr) != static_cast<size_t>(dm.d) + 2)
        MEV_set_error(kErrIndexCount, kArray);
    return MAR_read_array(array, indexExpr);
}

MMMTheader* MAR_replace_array(MMMTheader** array, MMMTheader* indexExpr, MMMTheader* value,
                              bool isPrivate, size_t start, int32_t* err) {
    const mar_dims dm = mar_dims_of(*array);
    const size_t n = MMMcounter(indexExpr);
    mar_indices idx(dm.d);
    bool symbolic;
    // n < start is tested first because the unsigned difference would wrap. Unlike reading,
    // writing treats a symbolic index as an error.
    if (n < start || n - start != static_cast<size_t>(dm.d) ||
        !mar_read_indices(indexExpr, start, dm, idx, &symbolic)) {
        *err = kErrIllegalArg;
        // The array is untouched, and the caller receives a reference to release just as after a
        // successful write.
        return MMMcopy(value);
    }
    *err = 0;
    return MAR_insert_help(array, dm.d, dm.lows, dm.sizes, idx.data(), value, isPrivate);
}

void MAR_insert_eqn(MMMTheader** array, MMMTheader* equation) {
    if (!MTA_is_equation(equation)) mar_illegal();
    const mar_dims dm = mar_dims_of(*array);
    MMMTheader* left = mar_son(equation, 1);
    mar_indices idx(dm.d);
    bool symbolic;
    // One dimension takes a bare integer on the left side. More dimensions take an expression with
    // the indices after son 0, so two dimensions need three sons.
    if (dm.d == 1) {
        if (!mar_int(left, &idx[0]) || !mar_in_range(idx[0], dm.lows[0], dm.sizes[0]))
            mar_illegal();
    } else if (!MTR_is_cat(left, DOM_EXPR) || MMMcounter(left) != static_cast<size_t>(dm.d) + 1 ||
               !mar_read_indices(left, 1, dm, idx, &symbolic)) {
        mar_illegal();
    }
    // The replaced element comes back with its reference and is not needed, so it is released at
    // once.
    MMMfree(
        MAR_insert_help(array, dm.d, dm.lows, dm.sizes, idx.data(), mar_son(equation, 2), false));
}

void MAR_check_initial_list(MMMTheader** array, const int32_t* dims, MMMTheader* list) {
    const int32_t d = dims[0];
    // dims starts with d and the d lower bounds, so the sizes begin at word 1 + d.
    const int32_t* sizes = dims + 1 + d;
    if (d < 1) mar_illegal();
    auto fits = [&](MMMTheader* x, int32_t depth) {
        return MTR_is_cat(x, DOM_LIST) && MMMcounter(x) == static_cast<size_t>(sizes[depth]);
    };
    // The outermost list is checked before the array is touched; inner lists are checked as the
    // walk reaches them, when earlier elements are already stored.
    if (!fits(list, 0)) mar_illegal();

    mar_private(array);
    MMMTheader* elements = mar_private(MMMgetPtrAdr(*array, MAR_ELEMENTS));
    const size_t total = MMMcounter(elements);
    size_t pos = 0;

    // Depth-first over the nested lists, without recursion.
    struct Level {
        MMMTheader* list;
        size_t next;
    };
    // The stack height gives the depth. For sizes 2, 3 the walk opens two inner lists of three and
    // writes positions 0 to 5, the same order mar_position computes.
    std::vector<Level> stack{{list, 0}};
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == MMMcounter(top.list)) {
            stack.pop_back();
            continue;
        }
        MMMTheader* e = mar_son(top.list, top.next++);
        const int32_t depth = static_cast<int32_t>(stack.size()) - 1;
        // At depth d - 1 the entries are elements, even if they are lists themselves; above that
        // they must be lists of the next size.
        if (depth == d - 1) {
            if (pos >= total) mar_illegal();
            MMMTheader** slot = MMMgetPtrAdr(elements, pos++);
            MMMTheader* old = *slot;
            *slot = MMMcopy(e);
            MMMfree(old);
        } else {
            if (!fits(e, depth + 1)) mar_illegal();
            // Adding to the vector may move its storage, so top must not be used after this line.
            stack.push_back({e, 0});
        }
    }
    // One pass at the end replaces an update per element. The signature of the array is left to
    // the caller.
    MSG_sig(elements);
}

// ---------------------------------------------------------------------------
// Dimensions
// ---------------------------------------------------------------------------
MMMTheader* MAR_get_status_info(MMMTheader* array) {
    const mar_dims dm = mar_dims_of(array);
    // The result is laid out as MAR_change_array_dim expects its specification: the number of
    // dimensions, then one range for each.
    MNST_ref seq(MTR_new_cat_expr_empty(ID__exprseq, static_cast<size_t>(dm.d) + 1));
    *MMMgetPtrAdr(seq, 1) = ZELV_services.new_int(dm.d);
    for (int32_t k = 0; k < dm.d; ++k)
        *MMMgetPtrAdr(seq, 2 + static_cast<size_t>(k)) = MTR_new_range(dm.lows[k], dm.sizes[k]);
    MSG_sig(seq);
    return seq.release();
}

bool MAR_change_array_dim(MMMTheader** array, MMMTheader* spec) {
    // Called for its checks only; a malformed array raises an error, while an unsuitable
    // specification returns false.
    mar_dims_of(*array);
    MMMTheader* list = mar_son(*array, MAR_ELEMENTS);
    if (!MTR_is_cat(list, DOM_LIST)) return false;
    const int64_t count = static_cast<int64_t>(MMMcounter(list));

    int32_t d;
    // d must match the sons actually present, operator and d itself included. This also bounds d
    // before the vector is sized by it.
    if (!MTR_is_expr(spec, ID__exprseq) || MMMcounter(spec) < 3 || !mar_int(mar_son(spec, 1), &d) ||
        d < 1 || MMMcounter(spec) != static_cast<size_t>(d) + 2)
        return false;
    std::vector<int32_t> words(1 + 2 * static_cast<size_t>(d));
    words[0] = d;
    int64_t product = 1;
    for (int32_t k = 0; k < d; ++k) {
        MMMTheader* r = mar_son(spec, 2 + static_cast<size_t>(k));
        int32_t lo, hi;
        if (!MTR_is_expr(r, ID__range) || MMMcounter(r) != 3 || !mar_int(mar_son(r, 1), &lo) ||
            !mar_int(mar_son(r, 2), &hi) || hi < lo)
            return false;
        const int64_t size = static_cast<int64_t>(hi) - lo + 1;
        if (size > INT32_MAX) return false;
        product *= size;
        // Leaving early keeps the product no larger than count before each multiplication, so it
        // cannot grow out of range.
        if (product > count) return false;
        words[1 + static_cast<size_t>(k)] = lo;
        words[1 + static_cast<size_t>(d + k)] = static_cast<int32_t>(size);
    }
    // The elements stay where they are, so the new shape must hold exactly as many: 6 elements fit
    // 2 by 3, 3 by 2 or 6, but not 4.
    if (product != count) return false;

    // The new cell is complete before the array is made private, so a refused specification leaves
    // the array unchanged.
    MMMTheader* dims = MMMmalloc(MMM_ARRAY_DIM, 4 * words.size(), 0);
    if (!dims) MEV_set_error(kErrNoMemory, "");
    std::memcpy(dims->getMem(), words.data(), 4 * words.size());
    MSG_sig(dims);
    MTA_private_named(array, MAR_HOLDER, false);
    MMMTheader** slot = MMMgetPtrAdr(*array, MAR_DIMS);
    MMMfree(*slot);
    *slot = dims;
    MSG_sig(*array);
    return true;
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MAR_eval_array(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MNST_ref args;
    // When the prologue returns true, args already holds the result of the call.
    if (MTA_prologue(call, context, flags, function, kColumnArray, args)) return args.release();
    const size_t n = MMMcounter(args);

    // Dimensions are the leading ranges; the first argument of another kind ends them and starts
    // the initial values.
    size_t ranges = 0;
    while (1 + ranges < n && MTR_is_expr(mar_son(args, 1 + ranges), ID__range)) ++ranges;
    if (ranges == 0) MEV_set_error(kErrNoDimension, kArray);
    if (static_cast<int64_t>(ranges) > kMaxDims) mar_illegal();

    const int32_t d = static_cast<int32_t>(ranges);
    int32_t* dims = nullptr;
    MNST_ref array(MAR_new_array(d, &dims));
    int64_t count = 1;
    for (int32_t k = 0; k < d; ++k) {
        MMMTheader* r = mar_son(args, 1 + static_cast<size_t>(k));
        int32_t lo, hi;
        if (MMMcounter(r) != 3 || !mar_int(mar_son(r, 1), &lo) || !mar_int(mar_son(r, 2), &hi))
            MEV_set_error(kErrRangeBounds, kArray);
        // Computed in 64 bits, as -2147483648..2147483647 has 4294967296 values, which is then
        // refused for exceeding a 32-bit size.
        const int64_t size = static_cast<int64_t>(hi) - lo + 1;
        if (size < 1 || size > INT32_MAX) mar_illegal();
        count *= size;
        // Testing inside the loop stops a huge array before its element list is allocated.
        if (count > kMaxElements) mar_illegal();
        dims[1 + k] = lo;
        dims[1 + d + k] = static_cast<int32_t>(size);
    }
    // Needs the bounds and sizes just written, since it takes the element count from them.
    MAR_build_empty_array(array);

    const size_t rest = 1 + ranges;
    if (rest < n) {
        // Initial values are either a single nested list covering all elements or any number of
        // equations, where elements not named stay NIL.
        if (MTR_is_cat(mar_son(args, rest), DOM_LIST)) {
            if (rest + 1 != n) MEV_set_error(kErrArgCount, kArray);
            MAR_check_initial_list(
                array.addr(), reinterpret_cast<const int32_t*>(mar_son(array, MAR_DIMS)->getMem()),
                mar_son(args, rest));
        } else {
            for (size_t i = rest; i < n; ++i) MAR_insert_eqn(array.addr(), mar_son(args, i));
        }
    }
    MSG_sig(mar_son(array, MAR_DIMS));
    // MAR_check_initial_list renews only the signature of the element list, so the array's has to
    // be computed again here.
    MSG_sig(array);
    return array.release();
}

MMMTheader* MAR_eval_assign_elems(MMMTheader* call, int32_t context, int32_t flags,
                                  MMMTheader* function) {
    MNST_ref args;
    if (MTA_prologue(call, context, flags, function, kColumnCall, args)) return args.release();
    const size_t n = MMMcounter(args);
    if (n < 2) MEV_set_error(kErrArgCount, kAssign);
    MMMTheader* target = mar_son(args, 1);
    const bool isList = MTR_is_cat(target, DOM_LIST), isArray = MTR_is_cat(target, DOM_ARRAY);
    if (!isList && !isArray && !MTR_is_cat(target, DOM_TABLE))
        MEV_set_error(kErrIllegalArg, kAssign);
    // This only adds a reference. The array and table cases are made private next, while a list is
    // changed through the address passed to MUT_replace_list.
    MNST_ref result(MMMcopy(target));
    // The argument keeps its name; the changed copy has none.
    if (isArray) MTA_private_named(result.addr(), MAR_HOLDER, false);
    else if (!isList) MTA_private_table(result.addr(), false);

    // The array has just been made private, so MAR_insert_help can skip that step on each write.
    bool arrayPrivate = isArray;
    for (size_t i = 2; i < n; ++i) {
        MMMTheader* arg = mar_son(args, i);
        MMMTheader *index, *value;
        // A pair has index and value as sons 0 and 1. A form with three sons, such as an equation,
        // has them as sons 1 and 2, after the operator.
        switch (MMMcounter(arg)) {
        case 2:
            index = mar_son(arg, 0);
            value = mar_son(arg, 1);
            break;
        case 3:
            index = mar_son(arg, 1);
            value = mar_son(arg, 2);
            break;
        default:
            MEV_set_error(kErrIllegalArg, kAssign);
        }
        // The index is a list even for one dimension, as in [2]. A list has no operator son, so
        // the indices are read from son 0 on.
        if (!MTR_is_cat(index, DOM_LIST)) MEV_set_error(kErrBadIndex, kAssign);

        int32_t err = 0;
        if (isList) {
            MMMfree(MUT_replace_list(result.addr(), index, value, 0, &err, MUT_DELETE_NIL));
        } else if (isArray) {
            // The return value is released whether or not the write succeeded, since
            // MAR_replace_array hands back a reference in both cases; err is looked at afterwards.
            MMMfree(MAR_replace_array(result.addr(), index, value, arrayPrivate, 0, &err));
            if (!err) arrayPrivate = true;
        } else {
            MTA_write_table(result.addr(), index, 3, value, 0);
        }
        if (err) MEV_set_error(err, kAssign);
    }
    return result.release();
}
