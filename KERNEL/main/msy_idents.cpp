// Identifier lists (anames) and the identifier dump of write.
#include "main/msy_sysinfo.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "io/mfo_file.h"
#include "io/msv_save.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "store/mse_set.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "main/msy_sysinfo_internal.h"

using namespace msy_info;

namespace {

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------
bool of_kind(MMMTheader* ident, MMMTheader* value, int32_t kind) {
    // The value may be null, since callers pass on whatever MID_read_ident_val gives. It alone
    // settles the first four kinds; the property kind also asks the identifier itself. An unknown
    // kind matches nothing.
    switch (kind) {
    case MSY_IDENTS_FUNC_ENV:
        return MTR_is_cat(value, DOM_FUNC_ENV);
    case MSY_IDENTS_PROC:
        return MTR_is_cat(value, DOM_PROC);
    case MSY_IDENTS_OTHER:
        // Takes what the two kinds above leave over. A DOM_NULL value counts as no value, here and
        // in the next kind.
        return value && !MTR_is_cat(value, DOM_FUNC_ENV) && !MTR_is_cat(value, DOM_PROC) &&
               !MTR_is_cat(value, DOM_NULL);
    case MSY_IDENTS_ALL:
        return value && !MTR_is_cat(value, DOM_NULL);
    case MSY_IDENTS_PROPERTY: {
        // An identifier with a value, even a DOM_NULL one, is out: this kind lists bare
        // identifiers that carry a property.
        if (value) return false;
        MNST_ref property(MID_read_ident_property(ident));
        return property.get() != nullptr;
    }
    default:
        return false;
    }
}

// The output settings of the text dump: the stream, pretty printing off;
// both put back at the end.
class DumpScope {
public:
    explicit DumpScope(MCLT_bytestream* target) : output_(MIOV_OUTPUT), pretty_(MIOV_PRETTY_PRINT) {
        // A null target leaves the current stream in place; pretty printing goes off either way.
        if (target) MIOV_OUTPUT = target;
        MIOV_PRETTY_PRINT = false;
    }
    ~DumpScope() {
        MIOV_OUTPUT = output_;
        MIOV_PRETTY_PRINT = pretty_;
    }
    DumpScope(const DumpScope&) = delete;
    DumpScope& operator=(const DumpScope&) = delete;

private:
    MCLT_bytestream* output_;
    bool pretty_;
};

// The identifiers of the name table (new references), so that evaluating
// while walking cannot change the table under the walk.
std::vector<MMMTheader*> all_idents() {
    std::vector<MMMTheader*> idents;
    for (MNST_ident_iterator it; !it.at_end(); it.next())
        if (MTR_is_cat(it.ident(), DOM_IDENT)) idents.push_back(MMMcopy(it.ident()));
    // Each entry carries its own reference, which the receiver has to free; IdentList does so in
    // its destructor.
    return idents;
}

struct IdentList {
    std::vector<MMMTheader*> v = all_idents();
    ~IdentList() {
        for (MMMTheader* x : v) MMMfree(x);
    }
};

// The identifiers of the system that the text dump leaves out: the sets
// stdlib::SYSPROTECTED, stdlib::ENVIRONMENT_VARIABLES and
// stdlib::SYSTEM_CONSTANTS, each read at level 1. A set the library does
// not define (no domain stdlib, or no such slot) leaves nothing out.
MMMTheader* system_names() {
    MNST_ref names(MSE_new_set());
    MNST_ref stdlib(MID_read_string_val("stdlib"));
    if (!MTR_is_cat(stdlib.get(), DOM_DOMAIN)) return names.release();
    for (const char* slot : {"SYSPROTECTED", "ENVIRONMENT_VARIABLES", "SYSTEM_CONSTANTS"}) {
        // For the first slot this gives level(stdlib::SYSPROTECTED, 1), which is then parsed and
        // evaluated like program text.
        const std::string text = std::string("level(stdlib::") + slot + ", 1)";
        MNST_ref source(MTR_new_cat_string(text.c_str()));
        MNST_ref parsed(MPA_parse_string(source.get(), 1));
        if (!parsed.get()) continue;
        MNST_ref value(MEV_eval(parsed.get(), MEV_CTX_ARG, 0));
        // A result that is no set is passed over. The old set stays held by names until the union
        // has been built from it.
        if (MTR_is_cat(value.get(), DOM_SET)) names.reset(MSE_union(names.get(), value.get()));
    }
    return names.release();
}

bool in_set(MMMTheader* set, MMMTheader* x) {
    if (!MTR_is_cat(set, DOM_SET)) return false;
    MMMTheader* found = nullptr;
    // Son 0 of a set is the table of its elements. MAM_in also hands back a reference to the
    // element it finds, which has to be freed although just the yes or no is wanted.
    const bool in = MAM_in(MTR_son(set, 0), x, &found);
    MMMfree(found);
    return in;
}

}  // namespace

MMMTheader* MSY_eval_anames(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return MSY_stack_info(call, context, flags, exec);
}

MMMTheader* MSY_stack_info(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec, MEVT_frame().held());
    if (args.answered()) return args.release();
    if (nargs(args.get()) != 1) fail(args, kErrArgCount, "stdlib::anames");
    MMMTheader* x = MTR_son(args.get(), 1);
    if (MTR_is_cat(x, DOM_INT) && int_value(x) >= 0 && int_value(x) <= 4) {
        const int32_t kind = int_value(x);
        // kind was read out first because x is borrowed from args and must not be used after this
        // reset.
        args.reset();
        MEV_legal_check(context, kColSet);
        struct Pretty {
            bool was = MIOV_PRETTY_PRINT;
            ~Pretty() { MIOV_PRETTY_PRINT = was; }
        } pretty;
        MIOV_PRETTY_PRINT = false;
        return MSY_dump_idents(kind, nullptr);
    }
    if (MTR_is_cat(x, DOM_IDENT)) {
        MEV_legal_check(context, kColBool);
        MMMTheader* found = nullptr;
        bool has = false;
        // The lookup goes by name in the global namespace. An identifier that is not there, or is
        // there without a value, gives FALSE.
        if (MAM_in(MNSV_global_namespace, MNS_ident_name(x), &found) && found) {
            MNST_ref ident(found);
            MNST_ref value(MID_read_ident_val(ident.get()));
            has = value.get() != nullptr;
        } else {
            MMMfree(found);
        }
        return bool_value(has);
    }
    // Reached by whatever is neither an identifier nor an integer from 0 to 4, so anames(5) ends
    // here.
    fail(args, kErrIllegalArg, "stdlib::anames");
}

MMMTheader* MSY_dump_idents(int32_t kind, MCLT_bytestream* stream) {
    // The range test relies on the set kinds being numbered without a foreign kind between the
    // first and the last.
    if (kind >= MSY_IDENTS_FUNC_ENV && kind <= MSY_IDENTS_PROPERTY) {
        IdentList idents;
        MNST_ref set(MSE_new_set());
        for (MMMTheader* ident : idents.v) {
            MNST_ref value(MID_read_ident_val(ident));
            // The set's reference goes into MSE_insert and comes back as the new set. The
            // identifier is copied because IdentList frees its own reference at the end.
            if (of_kind(ident, value.get(), kind))
                set.reset(MSE_insert(set.release(), MMMcopy(ident)));
        }
        return set.release();
    }
    if (kind == MSY_DUMP_TEXT) {
        // Evaluates library sets, so it runs before the identifiers are collected and before the
        // output is redirected to the stream.
        MNST_ref system(system_names());
        IdentList idents;
        DumpScope scope(stream);
        for (MMMTheader* ident : idents.v) {
            MNST_ref value(MID_read_ident_val(ident));
            if (!value.get() || MTR_is_cat(value.get(), DOM_NULL) || in_set(system.get(), ident))
                continue;
            // With hold around the value, a line such as x := hold(a + b): assigns the stored
            // value when read back, without evaluating it again.
            MNST_ref held(MTR_new_cat_expr(ID_hold, 1, value.get()));
            MIOT_collect line;
            line.add(ident);
            line.add(" := ");
            line.add(held.get());
            line.add(":");
            line.print(MIOV_ot_other, true);
        }
        return nullptr;
    }
    if (kind == MSY_DUMP_SAVE) {
        IdentList idents;
        MNST_ref sysassign(MTR_new_cat_ident("sysassign"));
        // Unlike the text dump, this one does not leave out the system's identifiers. Each
        // statement has the form sysassign(x, hold(value)), with x made anew from the name alone.
        for (MMMTheader* ident : idents.v) {
            MNST_ref value(MID_read_ident_val(ident));
            if (!value.get() || MTR_is_cat(value.get(), DOM_NULL)) continue;
            MNST_ref fresh(MTR_new_cat_ident_MMMstring(MNS_ident_name(ident)));
            MNST_ref held(MTR_new_cat_expr(ID_hold, 1, value.get()));
            MNST_ref statement(MTR_new_cat_expr(sysassign.get(), 2, fresh.get(), held.get()));
            MSV_write(stream, statement.get(), false);
        }
        return nullptr;
    }
    return nullptr;
}

void MSY_dump_idents_to(int32_t kind, MCLT_bytestream* stream) {
    // For callers that want just the writing: a set returned for one of the set kinds is dropped
    // here.
    MMMfree(MSY_dump_idents(kind, stream));
}
