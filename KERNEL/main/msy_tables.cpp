// The descriptor tables of the built-ins and the code numbers that belong to
// no descriptor.
//
// A function whose module is not there yet is a pending entry: a function
// of its own per code number that raises 1035 "Not yet implemented". When
// the module lands, its entry here names the real function instead.
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_transcf.h"
#include "builtins/mcl_clientobj.h"
#include "main/msy_register.h"
#include "main/msy_errors.h"
#include "main/msy_print.h"
#include "builtins/msy_pref.h"
#include "builtins/msy_config.h"
#include "builtins/msy_arith.h"
#include "lang/mev_proc.h"
#include "lang/mev_profile.h"
#include "lang/mee_domain.h"
#include "io/mfo_bytes.h"
#include "io/mfo_file.h"
#include "io/mio_print_stmt.h"
#include "lang/msy_sort.h"
#include "builtins/mxp_expand.h"
#include "lang/mdf_diff.h"
#include "main/msy_sysinfo.h"
#include "lang/msr_string.h"
#include "builtins/msy_exprtools.h"
#include "builtins/msy_numtheory.h"
#include "builtins/msy_rdfloat.h"
#include "lang/msu_subs.h"
#include "lang/msu_operands.h"
#include "lang/msy_struct.h"
#include "builtins/msu_subsop.h"
#include "lang/mee_logic.h"
#include "lang/mee_arith.h"
#include "lang/mee_seqgen.h"
#include "lang/mee_ops.h"
#include "lang/mev_control.h"
#include "lang/mev_assign.h"
#include "arith/miv_interval.h"
#include "builtins/miv_eval.h"
#include "io/mio_print_num.h"
#include "io/mio_print_call.h"
#include "io/mio_print_op.h"
#include "lang/mid_envvars.h"
#include "lang/mev_index.h"
#include "io/mio_dispatch.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "main/mdb_debugger.h"
#include "main/mdm_modules.h"
#include "store/mar_array.h"
#include "store/mpe_procenv.h"
#include "store/mta_table.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "poly/mpo_coeff.h"
#include "poly/mpo_divide.h"
#include "poly/mpo_eval.h"
#include "poly/mpo_map.h"
#include "poly/mpo_poly.h"
#include "base/mbs_errcodes.h"

namespace {

// The name of the function registered under code ("" when unknown).
const char* msy_code_name(int32_t code) {
    for (const MTRT_code_number& c : MTRV_code_numbers)
        if (c.number == code) return c.name;
    return "";
}

// Raises 1035 with the name of the built-in whose evaluation exec is given
// (son 2), or else with the name of the function registered under code.
[[noreturn]] void msy_not_implemented(int32_t code, MMMTheader* exec) {
    if (MTR_is_cat(exec, DOM_EXEC) && MMMcounter(exec) > 2) {
        MMMTheader* name = *MMMgetPtrAdr(exec, 2);
        if (MTR_is_cat(name, DOM_STRING) && MMMcounter(name) > 0 && *MMMgetPtrAdr(name, 0))
            MEV_set_error(kErrNotImplemented, MSR_get_string(name));
    }
    MEV_set_error(kErrNotImplemented, msy_code_name(code));
}

// Pending functions, one instance per code number.
template <int32_t Code>
MMMTheader* msy_pending(MMMTheader*, int32_t, int32_t, MMMTheader* exec) {
    msy_not_implemented(Code, exec);
}
template <int32_t Code>
MMMTheader* msy_pending_out(MMMTheader**, MMMTheader*, long, MMMTheader*) {
    msy_not_implemented(Code, nullptr);
}
template <int32_t Code>
MCAT_gen msy_pending_routine(MCAT_gen, long) {
    msy_not_implemented(Code, nullptr);
}
template <int32_t Code>
MCAT_gen msy_pending_routine1(MCAT_gen) {
    msy_not_implemented(Code, nullptr);
}
template <int32_t Code>
MCAT_gen msy_pending_routine3(MCAT_gen, MCAT_gen, MCAT_gen, long) {
    msy_not_implemented(Code, nullptr);
}
template <int32_t Code>
MMMTheader* msy_pending_iv(MMMTheader*) {
    msy_not_implemented(Code, nullptr);
}
template <int32_t Code>
MMMTheader* msy_pending_write_hook(MMMTheader*) {
    msy_not_implemented(Code, nullptr);
}
template <int32_t Code>
MMMTheader* msy_pending_read_hook(bool) {
    msy_not_implemented(Code, nullptr);
}

// The printers that the output module installs at run time: each code
// calls the printer installed for it, and is pending while there is none.
template <int32_t Code>
MMMTheader* msy_cat_printer(MMMTheader* value, long context) {
    for (size_t i = 0; i < MIOV_printer_row_count; ++i) {
        if (MIOV_printer_rows[i].code != Code) continue;
        MIOT_cat_out fn = MIOV_printers.*MIOV_printer_rows[i].printer;
        if (fn) return fn(value, context);
        break;
    }
    msy_not_implemented(Code, nullptr);
}
MMMTheader* msy_out_stand_sys_func(MMMTheader** expression, MMMTheader* fenv, long context,
                                   MMMTheader* separator) {
    if (MIOV_printers.out_stand_sys_func)
        return MIOV_printers.out_stand_sys_func(expression, fenv, context, separator);
    msy_not_implemented(MTR_CODE_MIO_out_stand_sys_func, nullptr);
}

}  // namespace

// Function and code number of a pending entry, by the function's name.
#define MSY_PENDING(f) MTR_code_fn(msy_pending<MTR_CODE_##f>), MTR_CODE_##f
#define MSY_PENDING_OUT(f) MTR_code_fn(msy_pending_out<MTR_CODE_##f>), MTR_CODE_##f
#define MSY_PENDING_ROUTINE(f) MTR_code_fn(msy_pending_routine<MTR_CODE_##f>), MTR_CODE_##f
#define MSY_PENDING_ROUTINE1(f) MTR_code_fn(msy_pending_routine1<MTR_CODE_##f>), MTR_CODE_##f
#define MSY_PENDING_ROUTINE3(f) MTR_code_fn(msy_pending_routine3<MTR_CODE_##f>), MTR_CODE_##f
#define MSY_PENDING_IV(f) MTR_code_fn(msy_pending_iv<MTR_CODE_##f>), MTR_CODE_##f
#define MSY_PENDING_WRITE_HOOK(f) MTR_code_fn(msy_pending_write_hook<MTR_CODE_##f>), MTR_CODE_##f
#define MSY_PENDING_READ_HOOK(f) MTR_code_fn(msy_pending_read_hook<MTR_CODE_##f>), MTR_CODE_##f
#define MSY_CAT_PRINTER(f) MTR_code_fn(msy_cat_printer<MTR_CODE_##f>), MTR_CODE_##f

// The dispatchers of the arithmetic built-ins.
#define MSY_ARITH_FUNC MTR_code_fn(MSY_eval_arith_func), MTR_CODE_MSY_eval_arith_func
#define MSY_TRANS_FUNC MTR_code_fn(MSY_eval_trans_func), MTR_CODE_MSY_eval_trans_func
#define MSY_PARI3_FUNC MTR_code_fn(MSY_eval_pari3_func), MTR_CODE_MSY_eval_pari3_func
#define MSY_IV_FUNC MTR_code_fn(MIV_eval_iv), MTR_CODE_MIV_eval_iv

// ---------------------------------------------------------------------------
// Codes without a descriptor
// ---------------------------------------------------------------------------
const MTRT_code_decl MSYV_lone_codes[] = {
    // dispatchers
    {MSY_ARITH_FUNC},
    {MSY_TRANS_FUNC},
    {MSY_PARI3_FUNC},
    {MSY_IV_FUNC},
    // standard printers
    {MTR_code_fn(MIO_out_stand_op), MTR_CODE_MIO_out_stand_op},
    {MTR_code_fn(MIO_out_prefix_op), MTR_CODE_MIO_out_prefix_op},
    {MTR_code_fn(MIO_out_postfix_op), MTR_CODE_MIO_out_postfix_op},
    {MTR_code_fn(msy_out_stand_sys_func), MTR_CODE_MIO_out_stand_sys_func},
    // printers of value kinds
    {MSY_CAT_PRINTER(MIO_out_cat_debug)},
    {MSY_CAT_PRINTER(MIO_out_cat_ident)},
    {MSY_CAT_PRINTER(MIO_out_cat_string)},
    {MSY_CAT_PRINTER(MIO_out_cat_bool)},
    {MSY_CAT_PRINTER(MIO_out_cat_null)},
    {MSY_CAT_PRINTER(MIO_out_cat_nil)},
    {MSY_CAT_PRINTER(MIO_out_cat_failed)},
    {MSY_CAT_PRINTER(MIO_out_cat_set)},
    {MSY_CAT_PRINTER(MIO_out_cat_stat_list)},
    {MSY_CAT_PRINTER(MIO_out_cat_table)},
    {MSY_CAT_PRINTER(MIO_out_cat_exec)},
    {MSY_CAT_PRINTER(MIO_out_cat_func_env)},
    {MSY_CAT_PRINTER(MIO_print_number)},
    {MSY_CAT_PRINTER(MIO_print_complex_number)},
    {MSY_CAT_PRINTER(MIO_out_cat_array)},
    {MSY_CAT_PRINTER(MIO_print_interval)},
    // environment-variable hooks
    {MTR_code_fn(MID_change_digits), MTR_CODE_MID_change_digits},
    {MTR_code_fn(MID_change_pi), MTR_CODE_MID_change_pi},
    {MTR_code_fn(MID_read_pi), MTR_CODE_MID_read_pi},
    {MTR_code_fn(MID_change_euler), MTR_CODE_MID_change_euler},
    {MTR_code_fn(MID_read_euler), MTR_CODE_MID_read_euler},
    {MTR_code_fn(MID_change_history), MTR_CODE_MID_change_history},
    {MTR_code_fn(MID_change_level), MTR_CODE_MID_change_level},
    {MTR_code_fn(MID_change_maxlevel), MTR_CODE_MID_change_maxlevel},
    {MTR_code_fn(MID_read_level), MTR_CODE_MID_read_level},
    {MTR_code_fn(MID_change_textwidth), MTR_CODE_MID_change_textwidth},
    {MTR_code_fn(MID_change_read_path), MTR_CODE_MID_change_read_path},
    {MTR_code_fn(MID_change_write_path), MTR_CODE_MID_change_write_path},
    {MTR_code_fn(MID_change_lib_path), MTR_CODE_MID_change_lib_path},
    {MTR_code_fn(MID_change_pack_path), MTR_CODE_MID_change_pack_path},
    {MTR_code_fn(MID_change_pretty_print), MTR_CODE_MID_change_pretty_print},
    {MTR_code_fn(MID_change_maxdepth), MTR_CODE_MID_change_maxdepth},
    {MTR_code_fn(MID_read_history), MTR_CODE_MID_read_history},
    {MTR_code_fn(MID_read_textwidth), MTR_CODE_MID_read_textwidth},
    {MTR_code_fn(MID_read_pretty_print), MTR_CODE_MID_read_pretty_print},
    {MTR_code_fn(MID_read_digits), MTR_CODE_MID_read_digits},
    {MTR_code_fn(MID_read_maxlevel), MTR_CODE_MID_read_maxlevel},
    {MTR_code_fn(MID_read_maxdepth), MTR_CODE_MID_read_maxdepth},
    {MTR_code_fn(MID_read_lib_path), MTR_CODE_MID_read_lib_path},
    {MTR_code_fn(MID_read_read_path), MTR_CODE_MID_read_read_path},
    {MTR_code_fn(MID_read_write_path), MTR_CODE_MID_read_write_path},
    {MTR_code_fn(MID_change_catalan), MTR_CODE_MID_change_catalan},
    {MTR_code_fn(MID_read_catalan), MTR_CODE_MID_read_catalan},
    {MTR_code_fn(MID_change_order), MTR_CODE_MID_change_order},
    {MTR_code_fn(MID_read_order), MTR_CODE_MID_read_order},
    {MTR_code_fn(MID_read_pack_path), MTR_CODE_MID_read_pack_path},
    {MTR_code_fn(MID_change_maxeffort), MTR_CODE_MID_change_maxeffort},
    {MTR_code_fn(MID_read_maxeffort), MTR_CODE_MID_read_maxeffort},
    // procedure interpreter and module executable
    {MTR_code_fn(MEV_eval_interpreter), MTR_CODE_MEV_eval_interpreter},
    {MTR_code_fn(MDM_eval_exec), MTR_CODE_MDM_eval_exec},
};
static_assert(sizeof MSYV_lone_codes / sizeof MSYV_lone_codes[0] == MSY_LONE_CODE_COUNT, "");

// ---------------------------------------------------------------------------
// Statements: name, function, output function, priority, print symbol
// ---------------------------------------------------------------------------
const MSYT_stmt_sysfunc MSYV_stmt_sysfuncs[] = {
    {"_index", MTR_code_fn(MEV_eval_index), MTR_CODE_MEV_eval_index, MTR_code_fn(MIO_out_index), MTR_CODE_MIO_out_index, 0, ""},
    {"_not", MTR_code_fn(MEV_eval_not), MTR_CODE_MEV_eval_not, MTR_code_fn(MIO_out_not), MTR_CODE_MIO_out_not, 300, "not "},
    {"slot", MTR_code_fn(MEE_eval_slot), MTR_CODE_MEE_eval_slot, MTR_code_fn(MIO_out_slot), MTR_CODE_MIO_out_slot, 0, "::"},
    {"_seqgen", MTR_code_fn(MEE_eval_seqgen), MTR_CODE_MEE_eval_seqgen, MTR_code_fn(MIO_out_seqgen), MTR_CODE_MIO_out_seqgen, 300, " $ "},
    {"_negate", MTR_code_fn(MEE_eval_negate), MTR_CODE_MEE_eval_negate, MTR_code_fn(MIO_out_negate), MTR_CODE_MIO_out_negate, 1000, "_negate"},
    {"_invert", MTR_code_fn(MEE_eval_invert), MTR_CODE_MEE_eval_invert, MTR_code_fn(MIO_out_invert), MTR_CODE_MIO_out_invert, 1100, "_invert"},
    {"_divide", MTR_code_fn(MEE_eval_divex), MTR_CODE_MEE_eval_divex, MTR_code_fn(MIO_out_divex), MTR_CODE_MIO_out_divex, 1100, "_divex"},
    {"_subtract", MTR_code_fn(MEE_eval_subtract), MTR_CODE_MEE_eval_subtract, MTR_code_fn(MIO_out_subtract), MTR_CODE_MIO_out_subtract, 1100,
     "_invert"},
    {"_seqin", MTR_code_fn(MEE_eval_seqin), MTR_CODE_MEE_eval_seqin, MTR_code_fn(MIO_out_seqin), MTR_CODE_MIO_out_seqin, 300, " $ "},
    {"_seqstep", MTR_code_fn(MEE_eval_seqstep), MTR_CODE_MEE_eval_seqstep, MTR_code_fn(MIO_out_seqstep), MTR_CODE_MIO_out_seqstep, 300, " $ "},
    {"_assign", MTR_code_fn(MES_eval_assign), MTR_CODE_MES_eval_assign, MTR_code_fn(MIO_out_assign), MTR_CODE_MIO_out_assign, 3000, ""},
    {"_break", MTR_code_fn(MES_eval_break), MTR_CODE_MES_eval_break, MTR_code_fn(MIO_out_break), MTR_CODE_MIO_out_break, 3000, ""},
    {"_case", MTR_code_fn(MES_eval_case), MTR_CODE_MES_eval_case, MTR_code_fn(MIO_out_case), MTR_CODE_MIO_out_case, 3000, ""},
    {"_for", MTR_code_fn(MES_eval_for), MTR_CODE_MES_eval_for, MTR_code_fn(MIO_out_for), MTR_CODE_MIO_out_for, 3000, ""},
    {"_for_down", MTR_code_fn(MES_eval_for_down), MTR_CODE_MES_eval_for_down, MTR_code_fn(MIO_out_for_down), MTR_CODE_MIO_out_for_down, 3000, ""},
    {"_for_in", MTR_code_fn(MES_eval_for_in), MTR_CODE_MES_eval_for_in, MTR_code_fn(MIO_out_for_in), MTR_CODE_MIO_out_for_in, 3000, ""},
    {"_if", MTR_code_fn(MES_eval_if), MTR_CODE_MES_eval_if, MTR_code_fn(MIO_out_if), MTR_CODE_MIO_out_if, 3000, ""},
    {"_next", MTR_code_fn(MES_eval_next), MTR_CODE_MES_eval_next, MTR_code_fn(MIO_out_next), MTR_CODE_MIO_out_next, 3000, ""},
    {"_quit", MTR_code_fn(MES_eval_quit), MTR_CODE_MES_eval_quit, MTR_code_fn(MIO_out_quit), MTR_CODE_MIO_out_quit, 3000, ""},
    {"_repeat", MTR_code_fn(MES_eval_repeat), MTR_CODE_MES_eval_repeat, MTR_code_fn(MIO_out_repeat), MTR_CODE_MIO_out_repeat, 3000, ""},
    {"_while", MTR_code_fn(MES_eval_while), MTR_CODE_MES_eval_while, MTR_code_fn(MIO_out_while), MTR_CODE_MIO_out_while, 3000, ""},
    {"_delete", MTR_code_fn(MES_eval_delete), MTR_CODE_MES_eval_delete, MTR_code_fn(MIO_out_delete), MTR_CODE_MIO_out_delete, 3000, ""},
    {"_save", MTR_code_fn(MES_eval_save), MTR_CODE_MES_eval_save, MTR_code_fn(MIO_out_save), MTR_CODE_MIO_out_save, 3000, ""},
};
static_assert(sizeof MSYV_stmt_sysfuncs / sizeof MSYV_stmt_sysfuncs[0] == MSY_STMT_COUNT, "");

// ---------------------------------------------------------------------------
// Arithmetic: name, dispatcher, routine
// ---------------------------------------------------------------------------
const MSYT_arith_sysfunc MSYV_arith_sysfuncs[] = {
    {"DOM_INTERVAL::ln", MSY_IV_FUNC, MTR_code_fn(MIV_ln), MTR_CODE_MIV_ln},
    {"DOM_INTERVAL::exp", MSY_IV_FUNC, MTR_code_fn(MIV_iv_exp), MTR_CODE_MIV_exp},
    {"DOM_INTERVAL::sin", MSY_IV_FUNC, MTR_code_fn(MIV_iv_sin), MTR_CODE_MIV_sin},
    {"DOM_INTERVAL::sinh", MSY_IV_FUNC, MTR_code_fn(MIV_iv_sinh), MTR_CODE_MIV_sinh},
    {"DOM_INTERVAL::arctan", MSY_IV_FUNC, MTR_code_fn(MIV_iv_atan), MTR_CODE_MIV_atan},
    {"DOM_INTERVAL::arg", MSY_IV_FUNC, MTR_code_fn(MIV_arg), MTR_CODE_MIV_arg},
    {"DOM_INTERVAL::abs", MSY_IV_FUNC, MTR_code_fn(MIV_abs), MTR_CODE_MIV_abs},
    {"fact", MSY_ARITH_FUNC, MTR_code_fn(MSY_fact), MTR_CODE_MSY_fact},
    {"round", MSY_ARITH_FUNC, MTR_code_fn(MSY_round), MTR_CODE_MSY_round},
    {"trunc", MSY_ARITH_FUNC, MTR_code_fn(MSY_trunc), MTR_CODE_MSY_trunc},
    {"nextprime", MSY_ARITH_FUNC, MTR_code_fn(MCAP::bigprem), MTR_CODE_bigprem},
    {"abs", MSY_ARITH_FUNC, MTR_code_fn(MCAP::gabs), MTR_CODE_gabs},
    {"ceil", MSY_ARITH_FUNC, MTR_code_fn(MCAP::gceil), MTR_CODE_gceil},
    {"floor", MSY_ARITH_FUNC, MTR_code_fn(MCAP::gfloor), MTR_CODE_gfloor},
    {"frac", MSY_ARITH_FUNC, MTR_code_fn(MCAP::gfrac), MTR_CODE_gfrac},
    {"isprime", MSY_ARITH_FUNC, MTR_code_fn(MCAP::isprime), MTR_CODE_isprime},
    {"arccosh", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gach), MTR_CODE_gach},
    {"arccos", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gacos), MTR_CODE_gacos},
    {"arcsinh", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gash), MTR_CODE_gash},
    {"arcsin", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gasin), MTR_CODE_gasin},
    {"arctan", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gatan), MTR_CODE_gatan},
    {"arctanh", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gath), MTR_CODE_gath},
    {"cosh", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gch), MTR_CODE_gch},
    {"cos", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gcos), MTR_CODE_gcos},
    {"exp", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gexp), MTR_CODE_gexp},
    {"ln", MSY_TRANS_FUNC, MTR_code_fn(MCAP::glog), MTR_CODE_glog},
    {"sinh", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gsh), MTR_CODE_gsh},
    {"sin", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gsin), MTR_CODE_gsin},
    {"sqrt", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gsqrt), MTR_CODE_gsqrt},
    {"tan", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gtan), MTR_CODE_gtan},
    {"tanh", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gth), MTR_CODE_gth},
    {"zeta", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gzeta), MTR_CODE_gzeta},
    {"gamma", MSY_TRANS_FUNC, MTR_code_fn(MCAP::ggamma), MTR_CODE_ggamma},
    {"psi", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gpsi), MTR_CODE_gpsi},
    {"erfc", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gerfc), MTR_CODE_gerfc},
    {"eint", MSY_TRANS_FUNC, MTR_code_fn(MCAP::eint1), MTR_CODE_eint1},
    {"Si", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gsinint), MTR_CODE_gsinint},
    {"Ci", MSY_TRANS_FUNC, MTR_code_fn(MCAP::gcosint), MTR_CODE_gcosint},
    {"exp1", MSY_TRANS_FUNC, MTR_code_fn(MCAP::mpexp1), MTR_CODE_mpexp1},
    {"ibeta", MSY_PARI3_FUNC, MTR_code_fn(MCAP::ibeta), MTR_CODE_ibeta},
};
static_assert(sizeof MSYV_arith_sysfuncs / sizeof MSYV_arith_sysfuncs[0] == MSY_ARITH_COUNT, "");

// ---------------------------------------------------------------------------
// Operators: name, function, priority, print symbol
// ---------------------------------------------------------------------------
const MSYT_oper_sysfunc MSYV_oper_sysfuncs[] = {
    {"_mod", MTR_code_fn(MEE_eval_mod), MTR_CODE_MEE_eval_mod, 900, " mod "},
    {"modp", MTR_code_fn(MEE_eval_modp), MTR_CODE_MEE_eval_modp, 900, " mod "},
    {"mods", MTR_code_fn(MEE_eval_mods), MTR_CODE_MEE_eval_mods, 900, " mod "},
    {"_and", MTR_code_fn(MEE_eval_and), MTR_CODE_MEE_eval_and, 200, " and "},
    {"_concat", MTR_code_fn(MEE_eval_concat), MTR_CODE_MEE_eval_concat, 1700, "."},
    {"_fconcat", MTR_code_fn(MEE_eval_fconcat), MTR_CODE_MEE_eval_fconcat, 1500, "@"},
    {"_equal", MTR_code_fn(MEE_eval_equal), MTR_CODE_MEE_eval_equal, 400, " = "},
    {"_exprseq", MTR_code_fn(MEE_eval_exprseq), MTR_CODE_MEE_eval_exprseq, 20, ", "},
    {"_intersect", MTR_code_fn(MEE_eval_intersect), MTR_CODE_MEE_eval_intersect, 800, " intersect "},
    {"_leequal", MTR_code_fn(MEE_eval_leequal), MTR_CODE_MEE_eval_leequal, 400, " <= "},
    {"_less", MTR_code_fn(MEE_eval_less), MTR_CODE_MEE_eval_less, 400, " < "},
    {"_minus", MTR_code_fn(MEE_eval_minus), MTR_CODE_MEE_eval_minus, 700, " minus "},
    {"_div", MTR_code_fn(MEE_eval_div), MTR_CODE_MEE_eval_div, 900, " div "},
    {"_mult", MTR_code_fn(MEE_eval_mult), MTR_CODE_MEE_eval_mult, 1100, "*"},
    {"_or", MTR_code_fn(MEE_eval_or), MTR_CODE_MEE_eval_or, 100, " or "},
    {"_plus", MTR_code_fn(MEE_eval_plus), MTR_CODE_MEE_eval_plus, 1000, " + "},
    {"_power", MTR_code_fn(MEE_eval_power), MTR_CODE_MEE_eval_power, 1200, "^"},
    {"_range", MTR_code_fn(MEE_eval_range), MTR_CODE_MEE_eval_range, 500, ".."},
    {"_unequal", MTR_code_fn(MEE_eval_unequal), MTR_CODE_MEE_eval_unequal, 400, " <> "},
    {"_union", MTR_code_fn(MEE_eval_union), MTR_CODE_MEE_eval_union, 600, " union "},
    {"_lazy_and", MTR_code_fn(MEE_eval_lazy_and), MTR_CODE_MEE_eval_lazy_and, 200, " and "},
    {"_lazy_or", MTR_code_fn(MEE_eval_lazy_or), MTR_CODE_MEE_eval_lazy_or, 100, " or "},
    {"_stmtseq", MTR_code_fn(MES_eval_stmtseq), MTR_CODE_MES_eval_stmtseq, 10, "; "},
};
static_assert(sizeof MSYV_oper_sysfuncs / sizeof MSYV_oper_sysfuncs[0] == MSY_OPER_COUNT, "");

// ---------------------------------------------------------------------------
// Plain built-ins: name, function
// ---------------------------------------------------------------------------
const MSYT_sysfunc MSYV_sysfuncs[] = {
    {"_procdef", MTR_code_fn(MEV_eval_procdef), MTR_CODE_MEV_eval_procdef},
    {"gprof", MTR_code_fn(MEV_eval_gprof), MTR_CODE_MEV_eval_gprof},
    {"args", MTR_code_fn(MEV_eval_sys_func_args), MTR_CODE_MEV_eval_sys_func_args},
    {"_op_plusmult", MTR_code_fn(MEV_eval_op_plusmult), MTR_CODE_MEV_eval_op_plusmult},
    {"_op_power", MTR_code_fn(MEV_eval_op_power), MTR_CODE_MEV_eval_op_power},
    {"_op_fconcat", MTR_code_fn(MEV_eval_op_fconcat), MTR_CODE_MEV_eval_op_fconcat},
    {"indexval", MTR_code_fn(MEV_eval_index_val), MTR_CODE_MEV_eval_index_val},
    {"_domainfunccall", MTR_code_fn(MEV_eval_domainfunccall), MTR_CODE_MEV_eval_domainfunccall},
    {"_act_proc_env", MTR_code_fn(MEV_eval_act_proc_env), MTR_CODE_MEV_eval_act_proc_env},
    {"_eval_entry", MTR_code_fn(MEV_eval_eval_entry), MTR_CODE_MEV_eval_eval_entry},
    {"_frame", MTR_code_fn(MFR_eval_frame), MTR_CODE_MFR_eval_frame},
    {"_rootFrame", MTR_code_fn(MFR_eval_rootFrame), MTR_CODE_MFR_eval_rootFrame},
    {"_parentFrame", MTR_code_fn(MFR_eval_parentFrame), MTR_CODE_MFR_eval_parentFrame},
    {"properties", MTR_code_fn(MID_eval_properties), MTR_CODE_MID_eval_properties},
    {"fclose", MTR_code_fn(MFO_eval_fclose), MTR_CODE_MFO_eval_fclose},
    {"finput", MTR_code_fn(MFO_eval_finput), MTR_CODE_MFO_eval_finput},
    {"fopen", MTR_code_fn(MFO_eval_fopen), MTR_CODE_MFO_eval_fopen},
    {"fprint", MTR_code_fn(MFO_eval_fprint), MTR_CODE_MFO_eval_fprint},
    {"ftextinput", MTR_code_fn(MFO_eval_ftextinput), MTR_CODE_MFO_eval_ftextinput},
    {"protocol", MTR_code_fn(MFO_eval_protocol), MTR_CODE_MFO_eval_protocol},
    {"fread", MTR_code_fn(MFO_eval_fread), MTR_CODE_MFO_eval_fread},
    {"write", MTR_code_fn(MFO_eval_write), MTR_CODE_MFO_eval_write},
    {"fname", MTR_code_fn(MFO_eval_fname), MTR_CODE_MFO_eval_fname},
    {"readbytes", MTR_code_fn(MFO_eval_readbytes), MTR_CODE_MFO_eval_readbytes},
    {"writebytes", MTR_code_fn(MFO_eval_writebytes), MTR_CODE_MFO_eval_writebytes},
    {"flock", MTR_code_fn(MFO_eval_flock), MTR_CODE_MFO_eval_flock},
    {"unlock", MTR_code_fn(MFO_eval_unlock), MTR_CODE_MFO_eval_unlock},
    {"stdlib::to64", MTR_code_fn(MFO_eval_to64), MTR_CODE_MFO_eval_to64},
    {"stdlib::from64", MTR_code_fn(MFO_eval_from64), MTR_CODE_MFO_eval_from64},
    {"stdlib::writeContent", MTR_code_fn(MFO_eval_writeContent), MTR_CODE_MFO_eval_writeContent},
    {"hull", MTR_code_fn(MIV_eval_hull), MTR_CODE_MIV_eval_hull},
    {"interval", MTR_code_fn(MIV_eval_interval), MTR_CODE_MIV_eval_interval},
    {"DOM_INTERVAL::set2expr", MTR_code_fn(MIV_eval_set2expr), MTR_CODE_MIV_eval_set2expr},
    {"coeff", MTR_code_fn(MPO_eval_coeff), MTR_CODE_MPO_eval_coeff},
    {"icontent", MTR_code_fn(MPO_eval_icontent), MTR_CODE_MPO_eval_icontent},
    {"degree", MTR_code_fn(MPO_eval_degree), MTR_CODE_MPO_eval_degree},
    {"degreevec", MTR_code_fn(MPO_eval_degreevec), MTR_CODE_MPO_eval_degreevec},
    {"divide", MTR_code_fn(MPO_eval_divide), MTR_CODE_MPO_eval_divide},
    {"evalp", MTR_code_fn(MPO_eval_evalp), MTR_CODE_MPO_eval_evalp},
    {"expr", MTR_code_fn(MPO_eval_expr), MTR_CODE_MPO_eval_expr},
    {"genpoly", MTR_code_fn(MPO_eval_genpoly), MTR_CODE_MPO_eval_genpoly},
    {"iszero", MTR_code_fn(MPO_eval_iszero), MTR_CODE_MPO_eval_iszero},
    {"lcoeff", MTR_code_fn(MPO_eval_lcoeff), MTR_CODE_MPO_eval_lcoeff},
    {"lterm", MTR_code_fn(MPO_eval_lterm), MTR_CODE_MPO_eval_lterm},
    {"mapcoeffs", MTR_code_fn(MPO_eval_mapcoeffs), MTR_CODE_MPO_eval_mapcoeffs},
    {"multcoeffs", MTR_code_fn(MPO_eval_multcoeffs), MTR_CODE_MPO_eval_multcoeffs},
    {"norm", MTR_code_fn(MPO_eval_norm), MTR_CODE_MPO_eval_norm},
    {"nterms", MTR_code_fn(MPO_eval_nterms), MTR_CODE_MPO_eval_nterms},
    {"nthcoeff", MTR_code_fn(MPO_eval_nthcoeff), MTR_CODE_MPO_eval_nthcoeff},
    {"nthterm", MTR_code_fn(MPO_eval_nthterm), MTR_CODE_MPO_eval_nthterm},
    {"pdivide", MTR_code_fn(MPO_eval_pdivide), MTR_CODE_MPO_eval_pdivide},
    {"poly", MTR_code_fn(MPO_eval_poly), MTR_CODE_MPO_eval_poly},
    {"tcoeff", MTR_code_fn(MPO_eval_tcoeff), MTR_CODE_MPO_eval_tcoeff},
    {"lmonomial", MTR_code_fn(MPO_eval_lmonomial), MTR_CODE_MPO_eval_lmonomial},
    {"nthmonomial", MTR_code_fn(MPO_eval_nthmonomial), MTR_CODE_MPO_eval_nthmonomial},
    {"Dpoly", MTR_code_fn(MPO_eval_Dpoly), MTR_CODE_MPO_eval_Dpoly},
    {"ldegree", MTR_code_fn(MPO_eval_ldegree), MTR_CODE_MPO_eval_ldegree},
    {"poly2list", MTR_code_fn(MPO_eval_poly2list), MTR_CODE_MPO_eval_poly2list},
    {"rpoly", MSY_PENDING(MPO_eval_rpoly)},
    {"pindets", MTR_code_fn(MPO_eval_pindets), MTR_CODE_MPO_eval_pindets},
    {"monomials", MTR_code_fn(MPO_eval_monomials), MTR_CODE_MPO_eval_monomials},
    {"domtype", MTR_code_fn(MSU_eval_domtype), MTR_CODE_MSU_eval_domtype},
    {"extnops", MTR_code_fn(MSU_eval_extnops), MTR_CODE_MSU_eval_extnops},
    {"extop", MTR_code_fn(MSU_eval_extop), MTR_CODE_MSU_eval_extop},
    {"extsubsop", MTR_code_fn(MSU_eval_extsubsop), MTR_CODE_MSU_eval_extsubsop},
    {"nops", MTR_code_fn(MSU_eval_nops), MTR_CODE_MSU_eval_nops},
    {"op", MTR_code_fn(MSU_eval_op), MTR_CODE_MSU_eval_op},
    {"subs", MTR_code_fn(MSU_eval_subs), MTR_CODE_MSU_eval_subs},
    {"subsex", MTR_code_fn(MSU_eval_subsex), MTR_CODE_MSU_eval_subsex},
    {"subsop", MTR_code_fn(MSU_eval_subsop), MTR_CODE_MSU_eval_subsop},
    {"testtype", MTR_code_fn(MSU_eval_testtype), MTR_CODE_MSU_eval_testtype},
    {"type", MTR_code_fn(MSU_eval_type), MTR_CODE_MSU_eval_type},
    {"strmatch", MTR_code_fn(MSR_eval_strmatch), MTR_CODE_MSR_eval_strmatch},
    {"substring", MTR_code_fn(MSR_eval_substring), MTR_CODE_MSR_eval_substring},
    {"tbl2text", MTR_code_fn(MSR_eval_tbl2text), MTR_CODE_MSR_eval_tbl2text},
    {"text2list", MTR_code_fn(MSR_eval_text2list), MTR_CODE_MSR_eval_text2list},
    {"text2tbl", MTR_code_fn(MSR_eval_text2tbl), MTR_CODE_MSR_eval_text2tbl},
    {"stdlib::collapsews", MTR_code_fn(MSR_eval_collapsews), MTR_CODE_MSR_eval_collapsews},
    {"builtin", MTR_code_fn(MEE_eval_builtin), MTR_CODE_MEE_eval_built_in},
    {"funcenv", MTR_code_fn(MEE_eval_funcenv), MTR_CODE_MEE_eval_func_env},
    {"newDomain", MTR_code_fn(MEE_eval_new_domain), MTR_CODE_MEE_eval_new_domain},
    {"new", MTR_code_fn(MEE_eval_new_extelement), MTR_CODE_MEE_eval_new_extelement},
    {"context", MTR_code_fn(MEE_eval_context), MTR_CODE_MEE_eval_context},
    {"_float_mult", MTR_code_fn(MEE_eval_float_mult), MTR_CODE_MEE_eval_float_mult},
    {"_float_plus", MTR_code_fn(MEE_eval_float_plus), MTR_CODE_MEE_eval_float_plus},
    {"_float_power", MTR_code_fn(MEE_eval_float_power), MTR_CODE_MEE_eval_float_power},
    {"return", MTR_code_fn(MES_eval_return), MTR_CODE_MES_eval_return},
    {"sysassign", MTR_code_fn(MES_eval_sysassign), MTR_CODE_MES_eval_sysassign},
    {"sysdelete", MTR_code_fn(MES_eval_sysdelete), MTR_CODE_MES_eval_sysdelete},
    {"share", MTR_code_fn(MES_eval_share), MTR_CODE_MES_eval_share},
    {"map", MTR_code_fn(MSY_eval_map), MTR_CODE_MSY_eval_map},
    {"sort", MTR_code_fn(MSY_eval_sort), MTR_CODE_MSY_eval_sort},
    {"anames", MTR_code_fn(MSY_eval_anames), MTR_CODE_MSY_eval_anames},
    {"append", MTR_code_fn(MSY_eval_append), MTR_CODE_MSY_eval_append},
    {"lasterror", MTR_code_fn(MSY_eval_lasterror), MTR_CODE_MSY_eval_lasterror},
    {"bool", MTR_code_fn(MSY_eval_bool), MTR_CODE_MSY_eval_bool},
    {"bytes", MTR_code_fn(MSY_eval_bytes), MTR_CODE_MSY_eval_bytes},
    {"contains", MTR_code_fn(MSY_eval_contains), MTR_CODE_MSY_eval_contains},
    {"error", MTR_code_fn(MSY_eval_error), MTR_CODE_MSY_eval_error},
    {"eval", MTR_code_fn(MSY_eval_eval), MTR_CODE_MSY_eval_eval},
    {"float", MTR_code_fn(MSY_eval_float), MTR_CODE_MSY_eval_float},
    {"help", MTR_code_fn(MSY_eval_help), MTR_CODE_MSY_eval_help},
    {"history", MTR_code_fn(MSY_eval_history), MTR_CODE_MSY_eval_history},
    {"hold", MTR_code_fn(MSY_eval_hold), MTR_CODE_MSY_eval_hold},
    {"ifactor", MTR_code_fn(MSY_eval_ifactor), MTR_CODE_MSY_eval_ifactor},
    {"indets", MTR_code_fn(MSY_eval_indets), MTR_CODE_MSY_eval_indets},
    {"input", MTR_code_fn(MSY_eval_input), MTR_CODE_MSY_eval_input},
    {"ithprime", MTR_code_fn(MSY_eval_ithprime), MTR_CODE_MSY_eval_ithprime},
    {"last", MTR_code_fn(MSY_eval_last), MTR_CODE_MSY_eval_last},
    {"level", MTR_code_fn(MSY_eval_level), MTR_CODE_MSY_eval_level},
    {"warning", MTR_code_fn(MSY_eval_warning), MTR_CODE_MSY_eval_warning},
    {"null", MTR_code_fn(MSY_eval_null), MTR_CODE_MSY_eval_null},
    {"phi", MTR_code_fn(MSY_eval_phi), MTR_CODE_MSY_eval_phi},
    {"print", MTR_code_fn(MSY_eval_print), MTR_CODE_MSY_eval_print},
    {"strprint", MTR_code_fn(MSY_eval_strprint), MTR_CODE_MSY_eval_strprint},
    {"reset", MTR_code_fn(MSY_eval_reset), MTR_CODE_MSY_eval_reset},
    {"rtime", MTR_code_fn(MSY_eval_rtime), MTR_CODE_MSY_eval_rtime},
    {"sysname", MTR_code_fn(MSY_eval_sysname), MTR_CODE_MSY_eval_sysname},
    {"testargs", MTR_code_fn(MSY_eval_testargs), MTR_CODE_MSY_eval_testargs},
    {"text2expr", MTR_code_fn(MSY_eval_text2expr), MTR_CODE_MSY_eval_text2expr},
    {"textinput", MTR_code_fn(MSY_eval_textinput), MTR_CODE_MSY_eval_textinput},
    {"time", MTR_code_fn(MSY_eval_time), MTR_CODE_MSY_eval_time},
    {"traperror", MTR_code_fn(MSY_eval_traperror), MTR_CODE_MSY_eval_traperror},
    {"val", MTR_code_fn(MSY_eval_val), MTR_CODE_MSY_eval_val},
    {"igcd", MTR_code_fn(MSY_igcd), MTR_CODE_MSY_igcd},
    {"igcdex", MTR_code_fn(MSY_igcdex), MTR_CODE_MSY_igcdex},
    {"ilcm", MTR_code_fn(MSY_ilcm), MTR_CODE_MSY_ilcm},
    {"sign", MTR_code_fn(MSY_sign), MTR_CODE_MSY_sign},
    {"max", MTR_code_fn(MSY_eval_max), MTR_CODE_MSY_eval_max},
    {"min", MTR_code_fn(MSY_eval_min), MTR_CODE_MSY_eval_min},
    {"powermod", MTR_code_fn(MSY_eval_powermod), MTR_CODE_MSY_eval_powermod},
    {"expr2text", MTR_code_fn(MSY_eval_expr2text), MTR_CODE_MSY_eval_expr2text},
    {"_parser_callback", MTR_code_fn(MSY_eval_parser_callback), MTR_CODE_MSY_eval_parser_callback},
    {"id", MTR_code_fn(MSY_eval_id), MTR_CODE_MSY_eval_id},
    {"igamma", MTR_code_fn(MSY_eval_igamma), MTR_CODE_MSY_eval_igamma},
    {"isqrt", MTR_code_fn(MSY_eval_isqrt), MTR_CODE_MSY_eval_isqrt},
    {"system", MTR_code_fn(MSY_eval_system), MTR_CODE_MSY_eval_system},
    {"genident", MTR_code_fn(MSY_eval_genident), MTR_CODE_MSY_eval_genident},
    {"zip", MTR_code_fn(MSY_eval_zip), MTR_CODE_MSY_eval_zip},
    {"select", MTR_code_fn(MSY_eval_select), MTR_CODE_MSY_eval_select},
    {"getpid", MTR_code_fn(MSY_eval_getpid), MTR_CODE_MSY_eval_getpid},
    {"has", MTR_code_fn(MSY_eval_has), MTR_CODE_MSY_eval_has},
    {"_pref", MTR_code_fn(MSY_eval_pref), MTR_CODE_MSY_eval_pref},
    {"sysorder", MTR_code_fn(MSY_eval_sysorder), MTR_CODE_MSY_eval_sysorder},
    {"stdlib::hasfloat", MTR_code_fn(MSY_eval_hasfloat), MTR_CODE_MSY_eval_hasfloat},
    {"protected", MTR_code_fn(MSY_eval_protected), MTR_CODE_MSY_eval_protected},
    {"_parser_config", MTR_code_fn(MSY_eval_parser_config), MTR_CODE_MSY_eval_parser_config},
    {"split", MTR_code_fn(MSY_eval_split), MTR_CODE_MSY_eval_split},
    {"lllint", MTR_code_fn(MSY_eval_lllint), MTR_CODE_MSY_eval_lllint},
    {"userinfo", MTR_code_fn(MSY_eval_userinfo), MTR_CODE_MSY_eval_userinfo},
    {"_userinfo_level", MTR_code_fn(MSY_eval_userinfo_level), MTR_CODE_MSY_eval_userinfo_level},
    {"length", MTR_code_fn(MSY_eval_length), MTR_CODE_MSY_eval_length},
    {"clientObject", MTR_code_fn(MCL_eval_clientObject), MTR_CODE_MCL_eval_clientObject},
    {"clientCall", MTR_code_fn(MCL_eval_clientCall), MTR_CODE_MCL_eval_clientCall},
    {"outputFormat", MTR_code_fn(MSY_eval_output_format), MTR_CODE_MSY_eval_output_format},
    {"outputType", MTR_code_fn(MSY_eval_output_type), MTR_CODE_MSY_eval_output_type},
    {"clientMessage", MTR_code_fn(MCL_eval_clientMessage), MTR_CODE_MCL_eval_clientMessage},
    {"getlasterror", MTR_code_fn(MSY_eval_getlasterror), MTR_CODE_MSY_eval_getlasterror},
    {"external", MTR_code_fn(MDM_eval_external), MTR_CODE_MDM_eval_external},
    {"loadmod", MTR_code_fn(MDM_eval_loadmod), MTR_CODE_MDM_eval_loadmod},
    {"unloadmod", MTR_code_fn(MDM_eval_unloadmod), MTR_CODE_MDM_eval_unloadmod},
    {"rdround", MTR_code_fn(MSY_eval_rdround), MTR_CODE_MSY_eval_rdround},
    {"rdint2float", MTR_code_fn(MSY_eval_rdint2float), MTR_CODE_MSY_eval_rdint2float},
    {"rdabs", MTR_code_fn(MSY_eval_rdabs), MTR_CODE_MSY_eval_rdabs},
    {"rdnegate", MTR_code_fn(MSY_eval_rdneg), MTR_CODE_MSY_eval_rdneg},
    {"rdplus", MTR_code_fn(MSY_eval_rdadd), MTR_CODE_MSY_eval_rdadd},
    {"rdsubtract", MTR_code_fn(MSY_eval_rdsub), MTR_CODE_MSY_eval_rdsub},
    {"rdmult", MTR_code_fn(MSY_eval_rdmul), MTR_CODE_MSY_eval_rdmul},
    {"rddivide", MTR_code_fn(MSY_eval_rddiv), MTR_CODE_MSY_eval_rddiv},
    {"rdfloat2text", MTR_code_fn(MSY_eval_rdfloat2text), MTR_CODE_MSY_eval_rdfloat2text},
    {"rdtext2float", MTR_code_fn(MSY_eval_rdtext2float), MTR_CODE_MSY_eval_rdtext2float},
    {"rdisfinite", MTR_code_fn(MSY_eval_rdisfinite), MTR_CODE_MSY_eval_rdisfinite},
    {"rdgetsign", MTR_code_fn(MSY_eval_rdgetsign), MTR_CODE_MSY_eval_rdgetsign},
    {"int2text", MTR_code_fn(MSY_eval_int2text), MTR_CODE_MSY_eval_int2text},
    {"text2int", MTR_code_fn(MSY_eval_text2int), MTR_CODE_MSY_eval_text2int},
    {"frandom", MTR_code_fn(MCA_eval_frandom), MTR_CODE_MCA_eval_frandom},
    {"stdlib::isnonzero", MTR_code_fn(MCA_eval_isnonzero), MTR_CODE_MCA_eval_isnonzero},
    {"stdlib::isless", MTR_code_fn(MCA_eval_isless), MTR_CODE_MCA_eval_isless},
    {"lambertW", MTR_code_fn(MCA_eval_lambertW), MTR_CODE_MCA_eval_lambertW},
    {"array", MTR_code_fn(MAR_eval_array), MTR_CODE_MAR_eval_array},
    {"assignElements", MTR_code_fn(MAR_eval_assign_elems), MTR_CODE_MAR_eval_assign_elems},
    {"table", MTR_code_fn(MTA_eval_table_call), MTR_CODE_MTA_eval_table_call},
    {"expand", MTR_code_fn(MXP_eval_expand), MTR_CODE_MXP_eval_expand},
    {"debug", MTR_code_fn(MDB_eval_debug), MTR_CODE_MDB_eval_debug},
    {"gcov", MTR_code_fn(MDB_eval_gcov), MTR_CODE_MDB_eval_gcov},
    {"diff", MTR_code_fn(MDF_eval_diff), MTR_CODE_MDF_eval_diff},
    {"copyClosure", MTR_code_fn(MPE_eval_copyClosure), MTR_CODE_MPE_eval_copyClosure},
};
static_assert(sizeof MSYV_sysfuncs / sizeof MSYV_sysfuncs[0] == MSY_PLAIN_COUNT, "");
