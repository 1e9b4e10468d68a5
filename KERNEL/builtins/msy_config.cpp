// _parser_config, outputFormat and outputType.
#include "builtins/msy_config.h"

#include <cstring>
#include <new>
#include <vector>

#include "arith/mca_number.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mpa_parser.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Longest symbol and priority range of a user operator.
constexpr size_t kMaxSymbolChars = 32;
// Both bounds are inclusive: is_operator_entry accepts priorities 1 and 1999 and rejects 0 and
// 2000.
constexpr int32_t kMinPriority = 1;
constexpr int32_t kMaxPriority = 1999;

// Son 0 of a call is its operator, so a call with three sons has two arguments, numbered 1 and 2
// for MTR_son. The count must be at least 1, as the unsigned subtraction would wrap on 0.
size_t nargs(MMMTheader* call) { return MMMcounter(call) - 1; }
MMMTheader* null_value() { return MMMcopy(ZELV_CAT_NULL); }

// Releases the arguments and raises the error.
[[noreturn]] void fail(MNST_ref& args, int32_t code, const char* name) {
    // Sons read from args are borrowed, so they must not be used after this reset. The name comes
    // from a compile-time constant and outlives it.
    args.reset();
    MEV_set_error(code, name);
}

// ---------------------------------------------------------------------------
// _parser_config
// ---------------------------------------------------------------------------
bool is_operator_kind(MMMTheader* k) {
    return MCM_equal_intern(k, MPAV_id_Prefix) || MCM_equal_intern(k, MPAV_id_Postfix) ||
           MCM_equal_intern(k, MPAV_id_Binary) || MCM_equal_intern(k, MPAV_id_Nary);
}

// [symbol, operator, kind, priority].
bool is_operator_entry(MMMTheader* e) {
    // The length is tested before the sons are read, which makes the indexes 0 to 3 below valid.
    if (MTR_category(e) != DOM_LIST || MMMcounter(e) != 4) return false;
    MMMTheader* symbol = MTR_son(e, 0);
    MMMTheader* priority = MTR_son(e, 3);
    // The scan stops after 33 bytes, so a very long string costs no more than a short one. A
    // length of 32 passes, and 33 or more fails.
    if (MTR_category(symbol) != DOM_STRING ||
        strnlen(MSR_get_string(symbol), kMaxSymbolChars + 1) > kMaxSymbolChars)
        return false;
    if (!is_operator_kind(MTR_son(e, 2)) || MTR_category(priority) != DOM_INT) return false;
    const int32_t p = MCA_int_value(priority);
    return p >= kMinPriority && p <= kMaxPriority;
}

// Three tables and the list of operator entries.
bool is_parser_config(MMMTheader* c) {
    if (MTR_category(c) != DOM_LIST || MMMcounter(c) != 4) return false;
    for (size_t i = 0; i < 3; ++i)
        if (MTR_category(MTR_son(c, i)) != DOM_TABLE) return false;
    MMMTheader* ops = MTR_son(c, 3);
    if (MTR_category(ops) != DOM_LIST) return false;
    // An empty operator list passes, since the loop body never runs. Counting from the length down
    // to 1 and reading i - 1 keeps the unsigned index from dropping below 0.
    for (size_t i = MMMcounter(ops); i > 0; --i)
        if (!is_operator_entry(MTR_son(ops, i - 1))) return false;
    return true;
}

// An unset configuration reads as NIL, and the caller gets a new reference in both cases.
MMMTheader* config_value(MMMTheader* c) { return MMMcopy(c ? c : ZELV_CAT_NIL); }

bool is_global(MMMTheader* x) { return MCM_equal_intern(x, MSYV_GLOBAL_IDENT); }

// ---------------------------------------------------------------------------
// outputFormat, outputType
// ---------------------------------------------------------------------------
// The entry of a table under key (new reference), or FAIL.
MMMTheader* entry_or_fail(MMMTheader* table, MMMTheader* key) {
    // Something that is not a table gives FAIL just like a missing key, so callers need a single
    // test for both.
    MMMTheader* v = nullptr;
    if (MTR_category(table) == DOM_TABLE && MTA_read_table(table, key, 0, &v)) return v;
    return MMMcopy(ZELV_CAT_FAILED);
}

bool is_format_list(MMMTheader* l) {
    // An empty list is refused, so outputType cannot leave a type without formats.
    if (MTR_category(l) != DOM_LIST || MMMcounter(l) == 0) return false;
    for (size_t i = 0; i < MMMcounter(l); ++i)
        if (MTR_category(MTR_son(l, i)) != DOM_STRING) return false;
    return true;
}

// True when the output type's list of formats holds the format.
bool offers_format(MMMTheader* type, MMMTheader* format) {
    // An unknown type yields FAIL here, which is not a list, so the answer is then false.
    MNST_ref formats(entry_or_fail(MIOV_output_types, type));
    if (MTR_category(formats.get()) != DOM_LIST) return false;
    for (size_t i = 0; i < MMMcounter(formats.get()); ++i)
        if (MCM_equal_intern(MTR_son(formats.get(), i), format)) return true;
    return false;
}

// Asks the active client to choose one of the formats of an output type;
// nothing is sent when the descriptions cannot be built.
void offer_formats(MMMTheader* name, MMMTheader* formats) {
    MCLT_client* client = MIO_act_client();
    if (!client) return;
    std::vector<MTformat> list;
    try {
        // Reserving the full count up front means the push_back calls below never have to grow the
        // vector.
        list.reserve(MMMcounter(formats));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t i = 0; i < MMMcounter(formats); ++i)
        list.push_back(MIO_get_output_format(MTR_son(formats, i)));
    // The client gets a pointer into the local vector, which is gone once this function returns.
    ZELV_services.send_select_format(client, MSR_get_string(name), static_cast<int>(list.size()),
                                     list.data());
}

// Handles four forms: no argument reads the current configuration, the global identifier alone
// reads the global one, a configuration alone installs it, and the identifier followed by a
// configuration installs that one globally.
MMMTheader* parser_config(MNST_ref& args, const char* fn) {
    const size_t n = nargs(args);
    if (n == 0) return config_value(MPAV_parser_config);
    if (n == 1 && is_global(MTR_son(args, 1))) return config_value(MPAV_global_parser_config);
    if (n > 2 || (n == 2 && !is_global(MTR_son(args, 1)))) fail(args, kErrArgCount, fn);

    // With one argument the configuration is son 1, with two it is son 2, so son n fits both
    // forms.
    MMMTheader* c = MTR_son(args, n);
    if (!is_parser_config(c)) fail(args, kErrParserConfig, fn);
    // While MPAV_parser_config_is_global is set, both variables receive c whichever form was used.
    // Otherwise the two-argument form changes just the global one and the one-argument form just
    // the current one.
    if (n == 2 || MPAV_parser_config_is_global) MMMreplace(&MPAV_global_parser_config, c);
    if (n == 1 || MPAV_parser_config_is_global) MMMreplace(&MPAV_parser_config, c);
    return null_value();
}

MMMTheader* output_format(MNST_ref& args, const char* fn) {
    const size_t n = nargs(args);
    if (n == 0) return MMMcopy(MIOV_act_formats ? MIOV_act_formats : ZELV_CAT_NIL);
    if (n > 2) fail(args, kErrArgCount, fn);
    for (size_t i = 1; i <= n; ++i)
        if (MTR_category(MTR_son(args, i)) != DOM_STRING) fail(args, kErrIllegalArg, fn);

    MMMTheader* type = MTR_son(args, 1);
    // Read before the change, because the call answers with the former format. It is FAIL if the
    // type had no active format.
    MNST_ref previous(entry_or_fail(MIOV_act_formats, type));
    // Setting the format that is already active skips both the check and the change.
    if (n == 2 && !MCM_equal_intern(previous.get(), MTR_son(args, 2))) {
        // Only a format the output type offers: with any other nothing of
        // that type would print any more.
        if (!offers_format(type, MTR_son(args, 2))) fail(args, kErrIllegalArg, fn);
        MIO_change_output_format(type, MTR_son(args, 2));
    }
    return previous.release();
}

MMMTheader* output_type(MNST_ref& args, const char* fn) {
    const size_t n = nargs(args);
    if (n == 0) return MMMcopy(MIOV_output_types ? MIOV_output_types : ZELV_CAT_NIL);
    if (n > 2) fail(args, kErrArgCount, fn);
    // The test of n guards the read of son 2, which a one-argument call does not have.
    if (MTR_category(MTR_son(args, 1)) != DOM_STRING ||
        (n == 2 && !is_format_list(MTR_son(args, 2))))
        fail(args, kErrIllegalArg, fn);

    MMMTheader* name = MTR_son(args, 1);
    MMMTheader* previous = entry_or_fail(MIOV_output_types, name);
    // Writing an equal list again is skipped, so the client is not asked to choose a second time.
    if (n == 2 && MTR_category(MIOV_output_types) == DOM_TABLE &&
        !MCM_equal_intern(previous, MTR_son(args, 2))) {
        // The guard owns the former list during the next two calls, so it is released if one of
        // them throws.
        MNST_ref hold(previous);
        // The new list is in the table before the client is asked, so the offer describes formats
        // already in force.
        MTA_write_table(&MIOV_output_types, name, 0, MTR_son(args, 2), 0);
        offer_formats(name, MTR_son(args, 2));
        previous = hold.release();
    }
    return previous;
}

// Every built-in here: the prologue (other domains' elements among the
// arguments may take the call over), then its body under its name.
template <int32_t code, MMMTheader* (*body)(MNST_ref&, const char*)>
MMMTheader* entry(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR));
    // When the prologue has produced the answer, for instance through a domain's overload, the
    // body does not run.
    if (args.answered()) return args.release();
    return body(args, MTR_builtin_name_v<code>);
}

}  // namespace

// One name selects the body, the exported function and the code constant, so all three must be
// spelt alike: parser_config gives MSY_eval_parser_config with MTR_CODE_MSY_eval_parser_config.
#define MSY_CONFIG_ENTRY(name)                                                    \
    MMMTheader* MSY_eval_##name(MMMTheader* call, int32_t context, int32_t flags, \
                                MMMTheader* exec) {                               \
        return entry<MTR_CODE_MSY_eval_##name, name>(call, context, flags, exec); \
    }
MSY_CONFIG_ENTRY(parser_config)
MSY_CONFIG_ENTRY(output_format)
MSY_CONFIG_ENTRY(output_type)
#undef MSY_CONFIG_ENTRY
