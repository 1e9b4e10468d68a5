// Builders of lists and sets over the real store.
#include "doubles_builders.h"

#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace kxtest {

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
