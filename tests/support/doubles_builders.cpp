// Builders over the real store and the installed services.
#include "doubles_builders.h"

#include "base/zel_hooks.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace kxtest {

MMMTheader* num(int32_t v) { return ZELV_services.new_int(v); }
int32_t numValue(MMMTheader* x) { return ZELV_services.int_value(x); }
MMMTheader* ident(const char* name) { return MTR_new_cat_ident(name); }
MMMTheader* str(const char* text) { return MTR_new_cat_string(text); }

MMMTheader* expr(MMMTheader* op, std::initializer_list<MMMTheader*> operands) {
    std::vector<MMMTheader*> v(operands);
    return MTR_build_cat_expr_array(op, v.size(), v.data());
}

MMMTheader* list(const std::vector<MMMTheader*>& elements) {
    MMMTheader* l = MTR_new_cat_stat_list(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) *MMMgetPtrAdr(l, i) = elements[i];
    MSG_sig(l);
    return l;
}
MMMTheader* list(std::initializer_list<MMMTheader*> elements) {
    return list(std::vector<MMMTheader*>(elements));
}

MMMTheader* set(const std::vector<MMMTheader*>& elements) {
    MMMTheader* s = MSE_new_set();
    for (MMMTheader* e : elements) s = MSE_insert(s, e);
    return s;
}
MMMTheader* set(std::initializer_list<MMMTheader*> elements) {
    return set(std::vector<MMMTheader*>(elements));
}

}  // namespace kxtest
