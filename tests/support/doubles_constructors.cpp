// Test doubles for the services the constructors and the code table reach:
// the evaluator's shared identifiers, number cells, the identifier table,
// the current frame and the evaluation of an identifier.
#include <cstring>
#include <string>

#include "store/mam_assoc.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mev_error.h"
#include "doubles_constructors.h"
#include "test_kernel.h"


namespace kxctor {

// Identifier table of the doubles: name body -> identifier.
MMMTheader* gIdents = nullptr;
// What current_frame answers.
MMMTheader* gFrame = nullptr;
// Identifiers passed to eval_once, in order.
std::string gEvaluated;

namespace {

// A stand-in DOM_INT: a category cell holding a machine integer.
MMMTheader* newInt(int32_t v) {
    MMMTheader* c = MTR_new_cat_cell(DOM_INT, 1);
    *MMMgetPtrAdr(c, 0) = MTR_set_int(v);
    MSG_sig(c);
    return c;
}

int32_t intValue(MMMTheader* x) { return MTR_get_int(*MMMgetPtrAdr(x, 0)); }

// The identifier of a name: name body and a record whose first son is an
// empty values table.
MMMTheader* newIdent(MMMTheader* name) {
    MMMTheader* found = nullptr;
    if (MAM_in(gIdents, name, &found)) return found;
    MMMTheader* record = MMMcalloc(MMM_IDENT, 0, 3);
    *MMMgetPtrAdr(record, 0) = MAM_create(0);
    MSG_sig(record);
    MMMTheader* ident = MTR_new_cat_cell(DOM_IDENT, 2);
    *MMMgetPtrAdr(ident, 0) = MMMcopy(name);
    *MMMgetPtrAdr(ident, 1) = record;
    MSG_sig(ident);
    MAM_insert(&gIdents, name, ident);
    return ident;
}

MMMTheader* currentFrame() { return gFrame; }

MMMTheader* insertNewValue(MMMTheader* ident, MMMTheader* frame) {
    MMMTheader* record = *MMMgetPtrAdr(ident, 1);
    MMMTheader* value = MMMcalloc(MMM_IDENT_VALUE, 4, 1);
    MAM_insert(MMMgetPtrAdr(record, 0), frame, value);
    MMMfree(value);  // the table holds it
    return value;
}

MMMTheader* evalOnce(MMMTheader* x) {
    gEvaluated += MTR_get_string(*MMMgetPtrAdr(x, 0));
    gEvaluated += ";";
    return MTR_new_cat_null();
}

}  // namespace

// Installs the doubles above and makes the identifier table.
void installServices() {
    ZELV_services.new_int = newInt;
    ZELV_services.int_value = intValue;
    ZELV_services.new_ident = newIdent;
    ZELV_services.current_frame = currentFrame;
    ZELV_services.insert_new_value = insertNewValue;
    ZELV_services.eval_once = evalOnce;
    gIdents = MAM_create(0);
    // Roots, so that a collection inside a test keeps them.
    MMMinsert_root(&gIdents);
    MMMinsert_root(&gFrame);
    gEvaluated.clear();
}

void removeServices() {
    ZELV_services = ZELV_default_services;
    MMMfree(gIdents);
    gIdents = nullptr;
    MMMfree(gFrame);
    gFrame = nullptr;
}

void StoreTest::SetUp() {
    kxtest::boot("MTR");
    installServices();
    savedInternal_ = MEVV_internal_error_cnt;
}

void StoreTest::TearDown() {
    MEVV_internal_error_cnt = savedInternal_;
    MEVV_ERROR = 0;
    removeServices();
    MTR_exit();
}

}  // namespace kxctor
