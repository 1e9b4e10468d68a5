// The compact text of values the families of doubles share.
#include "doubles_text.h"

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mtr_constructors.h"

namespace kxtest {

namespace {

// Walks the sons from index from to the last and writes each through text, so nested values
// recurse. When from is not below the son count the result is empty, which makes a call without
// operands come out as "f()".
std::string sons(MMMTheader* x, size_t from, const TextStyle& style) {
    std::string s;
    for (size_t i = from; i < MMMcounter(x); ++i) {
        if (i > from) s += ", ";
        s += text(*MMMgetPtrAdr(x, i), style);
    }
    return s;
}

// Declared ahead because text and entries call each other.
std::string entries(MMMTheader* x, const TextStyle& style);

}  // namespace

std::string text(MMMTheader* x, const TextStyle& style) {
    if (!x) return style.null;
    // Cells of other types must stop here, before their category is read.
    if (x->getType() != MMM_CAT) return "<cell>";
    // Tested ahead of the switch, so a style with a number writer decides for numbers; without one
    // they reach the fallback below.
    if (style.number && MCA_is_number(x)) return style.number(x);
    switch (MTR_cat(x)) {
    case DOM_IDENT:
        return MNS_ident_text(x);
    case DOM_STRING:
        return "\"" + std::string(MSR_get_string(x)) + "\"";
    case DOM_NIL:
        return "NIL";
    case DOM_NULL:
        return "NULL";
    case DOM_FAIL:
        return "FAIL";
    case DOM_BOOL: {
        const int32_t k = MTR_get_int(*MMMgetPtrAdr(x, 0));
        return k == MTR_BOOL_TRUE ? "TRUE" : k == MTR_BOOL_FALSE ? "FALSE" : "UNKNOWN";
    }
    case DOM_EXPR:
        return text(*MMMgetPtrAdr(x, 0), style) + "(" + sons(x, 1, style) + ")";
    case DOM_LIST:
        return "[" + sons(x, 0, style) + "]";
    case DOM_SET:
        if (style.entries != TextStyle::kNone) return entries(x, style);
        // A collection the style did not ask for goes on to style.other.
        break;
    case DOM_TABLE:
        if (style.entries == TextStyle::kSetsAndTables) return entries(x, style);
        break;
    default:
        break;
    }
    std::string s = style.other ? style.other(x) : std::string();
    // An empty answer counts as none: with unknown "<cat ", category 20 gives "<cat 20>".
    return s.empty() ? style.unknown + std::to_string(MTR_cat(x)) + ">" : s;
}

std::string exact(MMMTheader* x) {
    // Everything but DOM_RAT is read as an integer, so callers must pass a number.
    if (MTR_cat(x) != DOM_RAT) return std::to_string(MCA_int_value(x));
    MCAT_stack_mark mark;
    MCAT_gen g = MCA_cat_to_pari(x);
    return std::to_string(MCAP::itos(MCAP::numer(g))) + "/" +
           std::to_string(MCAP::itos(MCAP::denom(g)));
}

std::string arguments(MMMTheader* call, std::string (*show)(MMMTheader*)) {
    std::string s;
    // Son 0 is the operator, hence the start at 1.
    for (size_t i = 1; i < MMMcounter(call); ++i)
        s += (i > 1 ? "," : "") + show(*MMMgetPtrAdr(call, i));
    return s;
}

namespace {

// The elements of a set {a, b} or the entries of a table table(k=v, ..).
std::string entries(MMMTheader* x, const TextStyle& style) {
    const bool set = MTR_cat(x) == DOM_SET;
    std::string s = set ? "{" : "table(";
    bool first = true;
    // Nothing is sorted here: the text follows the iterator's order. A set's elements are the
    // keys.
    for (MAMT_iterator it(*MMMgetPtrAdr(x, 0)); !it.at_end(); it.next()) {
        if (!first) s += ", ";
        first = false;
        s += text(it.key(), style);
        if (!set) s += "=" + text(it.value(), style);
    }
    return s + (set ? "}" : ")");
}

}  // namespace

}  // namespace kxtest
