// Builders over the real store and the installed services.
#include "doubles_builders.h"

#include "base/zel_hooks.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "store/mcm_compare.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

namespace kxtest {

// Both directions go through the hooks installed at the time of the call, so a cell must be read
// back under the services that made it.
MMMTheader* num(int32_t v) { return ZELV_services.new_int(v); }
int32_t numValue(MMMTheader* x) { return ZELV_services.int_value(x); }
MMMTheader* ident(const char* name) { return MTR_new_cat_ident(name); }
MMMTheader* str(const char* text) { return MTR_new_cat_string(text); }

MMMTheader* expr(MMMTheader* op, std::initializer_list<MMMTheader*> operands) {
    // An initializer_list gives only const access, so the vector supplies the plain array the
    // builder is passed.
    std::vector<MMMTheader*> v(operands);
    return MTR_build_cat_expr_array(op, v.size(), v.data());
}

MMMTheader* list(const std::vector<MMMTheader*>& elements) {
    MMMTheader* l = MTR_new_cat_stat_list(elements.size());
    // The pointers are stored without a copy, so the references pass to the list; the signature
    // follows once every slot is filled.
    for (size_t i = 0; i < elements.size(); ++i) *MMMgetPtrAdr(l, i) = elements[i];
    MSG_sig(l);
    return l;
}
MMMTheader* list(std::initializer_list<MMMTheader*> elements) {
    // Naming the vector type selects the other overload; passing the initializer_list on would
    // recurse without end.
    return list(std::vector<MMMTheader*>(elements));
}

MMMTheader* set(const std::vector<MMMTheader*>& elements) {
    MMMTheader* s = MSE_new_set();
    // Each insertion may hand back a different header, so s must follow the result.
    for (MMMTheader* e : elements) s = MSE_insert(s, e);
    return s;
}
MMMTheader* set(std::initializer_list<MMMTheader*> elements) {
    return set(std::vector<MMMTheader*>(elements));
}

void bootWithoutNumbers() {
    boot("MCM");
    // Cleared after boot, so that nothing boot puts in these hooks survives.
    MSGV_number_sig = nullptr;
    MCMV_number_equal = nullptr;
    MCMV_number_compare = nullptr;
    MCM_expose_hidden(false);
}

MMMTheader* builtinExec(const char* name, MMMTheader* codeCell) {
    MMMTheader* exec = MTR_new_cat_exec(4);
    *MMMgetPtrAdr(exec, 0) = codeCell;
    *MMMgetPtrAdr(exec, 1) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(exec, 2) = MTR_new_cat_string(name);
    *MMMgetPtrAdr(exec, 3) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(exec);
    return exec;
}
MMMTheader* builtinExec(const char* name, MEVT_builtin_fn fn, long code) {
    // The new code cell passes straight to the overload above, which stores it as the first son.
    return builtinExec(name, MTR_new_code(MTR_code_fn(fn), code));
}

MMMTheader* funcEnv(MMMTheader* eval, MMMTheader* out, MMMTheader* third) {
    MMMTheader* f = MTR_new_cat_func_env();
    MMMTheader* sons[] = {eval, out, third};
    // For example, funcEnv(e) yields the sons e, NIL, NIL, with a separate MMMcopy for each NIL.
    for (size_t i = 0; i < 3; ++i) *MMMgetPtrAdr(f, i) = sons[i] ? sons[i] : MMMcopy(ZELV_CAT_NIL);
    MSG_sig(f);
    return f;
}

void bindRoot(const char* name, MMMTheader* value) {
    MMMTheader* id = MTR_new_cat_ident(name);
    // The call's result is released at once, and the identifier, needed only to name the binding,
    // after it.
    MMMfree(MID_replace_ident_val(id, value, MID_SYSTEM_WRITE, MFRV_ROOT_FRAME, false));
    MMMfree(id);
}

}  // namespace kxtest
