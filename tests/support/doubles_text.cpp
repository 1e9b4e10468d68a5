// The compact text of values the families of doubles share.
#include "doubles_text.h"

#include "arith/mca_number.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mtr_constructors.h"

namespace kxtest {

namespace {

std::string sons(MMMTheader* x, size_t from, const TextStyle& style) {
    std::string s;
    for (size_t i = from; i < MMMcounter(x); ++i) {
        if (i > from) s += ", ";
        s += text(*MMMgetPtrAdr(x, i), style);
    }
    return s;
}

}  // namespace

std::string text(MMMTheader* x, const TextStyle& style) {
    if (!x) return style.null;
    if (x->getType() != MMM_CAT) return "<cell>";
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
    default:
        break;
    }
    std::string s = style.other ? style.other(x) : std::string();
    return s.empty() ? style.unknown + std::to_string(MTR_cat(x)) + ">" : s;
}

std::string entries(MMMTheader* x, std::string (*show)(MMMTheader*)) {
    const bool set = MTR_cat(x) == DOM_SET;
    std::string s = set ? "{" : "table(";
    bool first = true;
    for (MAMT_iterator it(*MMMgetPtrAdr(x, 0)); !it.at_end(); it.next()) {
        if (!first) s += ", ";
        first = false;
        s += show(it.key());
        if (!set) s += "=" + show(it.value());
    }
    return s + (set ? "}" : ")");
}

}  // namespace kxtest
