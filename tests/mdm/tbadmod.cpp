// A test module that misbehaves on request: its initialisation reads the
// kernel's TBADMOD and fails in the way it names.
#include "kalix_module.h"

namespace {

MTcell hello(MTcell, int32_t, int32_t, MTcell) { return MFstring("hello from tbadmod"); }

MDM_fun_t functions[] = {
    {"hello", hello, 0},
};

long mode() {
    MTcell m = MFeval(MF("if domtype(TBADMOD) = DOM_INT then TBADMOD else 0 end_if"));
    const long r = MFlong(m);
    MFfree(m);
    return r;
}

}  // namespace

extern "C" void MDM_V320() {}

extern "C" int MDM_modul_init(long, uint32_t* signature, const char** info, uint32_t* attributes,
                              uint32_t* count, MDM_fun_t** table, MDMT_object object) {
    MDM_MODULE_INIT(object);
    switch (mode()) {
    case 1:  // the module's own error
        MFerror("tbadmod: cannot start");
    case 2:  // a kernel error raised through a kernel service
        MFfree(MFeval(MF("error(\"tbadmod: kernel error\")")));
        break;
    case 3:  // a refusal with a code of the table
        return 14;
    case 4:  // unloads itself while it starts
        MFfree(MFeval(MF("unloadmod(\"tbadmod\")")));
        break;
    default:
        break;
    }
    *signature = 1;
    *info = "Modul: tbadmod\nInfo : misbehaving test module";
    *attributes = 0;
    *count = sizeof functions / sizeof functions[0];
    *table = functions;
    return 0;
}
