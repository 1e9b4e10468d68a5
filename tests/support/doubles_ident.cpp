// Test doubles for the evaluator's services that identifiers, procedure
// environments, tables and arrays use: the frame globals, the active
// environment, the shared identifiers, the identifier value access (MID_*),
// list replacement and the built-in prologue; plus the set-up of a small
// kernel (memory manager, signatures, equality, constructors, identifier
// table, root frame) and builders for the tests.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "doubles_ident.h"
#include "main/msy_register.h"
#include "base/mev_error.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "lang/mid_ident.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_builders.h"


namespace kxident {

// Messages printed through the error printer since the last set-up.
std::vector<std::string> gMessages;
// The value a reset gives every environment variable (its "default").
MMMTheader* gEnvDefault = nullptr;

namespace {

void capture(int32_t, const char* text) { gMessages.emplace_back(text); }

MMMTheader* newInt(int32_t v) {
    MMMTheader* c = MTR_new_cat_cell(DOM_INT, 1);
    *MMMgetPtrAdr(c, 0) = MTR_set_int(v);
    MSG_sig(c);
    return c;
}

int32_t intValue(MMMTheader* x) { return MTR_get_int(*MMMgetPtrAdr(x, 0)); }

MMMTheader* currentFrame() { return MFRV_CURRENT_FRAME; }

MMMTheader** valuesOf(MMMTheader* ident) {
    return MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES);
}

// The value record of ident for frame, created when missing (borrowed).
MMMTheader* recordFor(MMMTheader* ident, MMMTheader* frame) {
    MMMTheader* rec = nullptr;
    if (MAM_in(*valuesOf(ident), frame, &rec)) {
        MMMfree(rec);  // the table keeps it
        return rec;
    }
    rec = MMMcalloc(MMM_IDENT_VALUE, 4, 1);
    MAM_insert(valuesOf(ident), frame, rec);
    MMMfree(rec);
    return rec;
}

int16_t passArguments(MMMTheader* call, int32_t, int32_t, int32_t, MMMTheader*, int32_t, int32_t,
                      MMMTheader** result, int32_t, int32_t, int32_t, int32_t, int32_t) {
    *result = MMMcopy(call);
    return 0;
}

MMMTheader* globalIdent(MMMTheader** slot, const char* name) {
    *slot = MTR_new_cat_ident(name);
    MMMinsert_global(slot);
    return *slot;
}

}  // namespace

// Brings up the store with the identifier table and a root frame, and
// installs the doubles. Every cell global made here is a root.
void setUp() {
    kxtest::boot("MNS", {"MCA", "MFR"});
    MSGV_number_sig = nullptr;
    MCMV_number_equal = nullptr;
    MCMV_number_compare = nullptr;
    MCM_expose_hidden(false);
    ZELV_services.new_int = newInt;
    ZELV_services.int_value = intValue;
    // The store reaches the identifier module's reads and writes through
    // the service table, as in the program.
    MID_install_services();
    ZELV_services.current_frame = currentFrame;
    ZELV_services.insert_new_value = recordFor;
    ZELV_services.store_prologue = passArguments;

    MFRV_ROOT_FRAME = MTR_new_cat_frame(MMMcopy(ZELV_CAT_NIL), MTR_new_cat_string("::"));
    MMMinsert_global(&MFRV_ROOT_FRAME);
    MFRV_CURRENT_FRAME = MMMcopy(MFRV_ROOT_FRAME);
    MMMinsert_global(&MFRV_CURRENT_FRAME);
    MEVV_ACT_ENV = nullptr;

    globalIdent(&MPAV_id_procname, "procname");
    globalIdent(&MPAV_id_dom, "dom");
    globalIdent(&ID__equal, "_equal");
    globalIdent(&ID__range, "_range");
    globalIdent(&ID__index, "_index");
    globalIdent(&ID__exprseq, "_exprseq");
    gEnvDefault = ZELV_services.new_int(10);
    MMMinsert_global(&gEnvDefault);

    gMessages.clear();
    MEVV_print_error_hook = capture;
    MPE_want_unitialized_var_warnings(true);
}

void tearDown() {
    MEVV_print_error_hook = MEV_default_print_error;
    MEVV_ACT_ENV = nullptr;
    for (MMMTheader** g : {&MFRV_CURRENT_FRAME, &MFRV_ROOT_FRAME, &MPAV_id_procname, &MPAV_id_dom,
                           &ID__equal, &ID__range, &ID__index, &ID__exprseq, &gEnvDefault}) {
        MMMfree(*g);
        *g = nullptr;
    }
    kxtest::reset();
}

// The code of the kernel error that fn raises, 0 when none.
std::vector<unsigned char> hexBytes(const std::string& text) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Builders (each returns a new reference; sons are taken over)
// ---------------------------------------------------------------------------

MMMTheader* eq(MMMTheader* l, MMMTheader* r) { return expr(ID__equal, {l, r}); }
MMMTheader* range(int32_t a, int32_t b) { return expr(ID__range, {num(a), num(b)}); }

MMMTheader* procedure(MMMTheader* code, int16_t flags, const char* body) {
    MMMTheader* p = MTR_new_proc();
    *MMMgetPtrAdr(p, 0) = MMMcopy(code);
    for (size_t i = 1; i < MTR_PROC_SONS; ++i) *MMMgetPtrAdr(p, i) = MMMcopy(ZELV_CAT_NIL);
    MMMreplace(MMMgetPtrAdr(p, 5), MNST_ref(str(body)));
    MTR_set_cat_flags(p, flags);
    MSG_sig(p);
    return p;
}
MMMTheader* seq(std::initializer_list<MMMTheader*> operands) { return expr(ID__exprseq, operands); }

// The call name(args...) of a built-in.
MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args) {
    MMMTheader* op = ident(name);
    MMMTheader* c = expr(op, args);
    MMMfree(op);
    return c;
}

// A frame below parent, recorded in the parent's next free child slot
// unless the parent is the root frame (as the evaluator does).
MMMTheader* frame(MMMTheader* parent, const char* name) {
    MMMTheader* f = MTR_new_cat_frame(MMMcopy(parent), str(name));
    if (parent != MFRV_ROOT_FRAME) {
        MMMTheader* body = MNS_frame_body(parent);
        int32_t next = MNS_frame_next_free(body);
        MNS_frame_set_child(body, static_cast<size_t>(next), f);
        ++next;
        std::memcpy(body->getMem(), &next, 4);
    }
    return f;
}

// Assigns value to ident in frame through the value access double.
void assign(MMMTheader* id, MMMTheader* value, MMMTheader* fr) {
    MMMfree(MID_replace_ident_val(id, value, 0, fr, false));
}

// The value stored for exactly frame (new reference) or null.
MMMTheader* valueIn(MMMTheader* id, MMMTheader* fr) {
    MMMTheader* rec = nullptr;
    if (!MAM_in(*valuesOf(id), fr, &rec)) return nullptr;
    MMMTheader* v = MMMcopy(*MMMgetPtrAdr(rec, 0));
    MMMfree(rec);
    return v;
}

bool hasRecordFor(MMMTheader* id, MMMTheader* fr) { return MAM_in(*valuesOf(id), fr, nullptr); }

}  // namespace kxident
