// The descriptors of the built-ins and the code numbers that belong to no
// descriptor, generated from store/mtr_builtins.def.
//
// A function whose module is not there yet is a pending entry: a function
// of its own per code number that raises 1035 "Not yet implemented". When
// the module lands, its line in the .def says FN instead of PENDING.
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_transcf.h"
#include "builtins/mcl_clientobj.h"
#include "main/msy_register.h"
#include "main/msy_errors.h"
#include "main/mpl_plot.h"
#include "main/msy_print.h"
#include "builtins/msy_pref.h"
#include "builtins/msy_config.h"
#include "builtins/msy_arith.h"
#include "lang/mev_proc.h"
#include "lang/mev_profile.h"
#include "io/mfo_profile.h"
#include "lang/mee_domain.h"
#include "io/mfo_bytes.h"
#include "io/mfo_file.h"
#include "io/mio_print_stmt.h"
#include "lang/mee_sort.h"
#include "builtins/mxp_expand.h"
#include "lang/mdf_diff.h"
#include "main/msy_sysinfo.h"
#include "lang/msr_string.h"
#include "builtins/msy_exprtools.h"
#include "builtins/msy_numtheory.h"
#include "builtins/msy_rdfloat.h"
#include "lang/msu_subs.h"
#include "lang/msu_operands.h"
#include "lang/msu_struct.h"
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
#include "out/mio_dispatch.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "main/mdb_debugger.h"
#include "main/mdm_modules.h"
#include "store/mar_array.h"
#include "store/mpe_procenv.h"
#include "store/mta_table.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "store/mtr_constructors.h"
#include "poly/mpo_coeff.h"
#include "poly/mpo_divide.h"
#include "poly/mpo_eval.h"
#include "poly/mpo_map.h"
#include "poly/mpo_poly.h"
#include "poly/mpo_rpoly.h"
#include "base/mbs_errcodes.h"

namespace {

// Raises 1035 with the name of the built-in whose evaluation exec is given
// (son 2), or else with the name of the built-in code belongs to.
[[noreturn]] void msy_not_implemented(int32_t code, MMMTheader* exec) {
    const char* name = MEV_builtin_name(exec);
    MEV_set_error(kErrNotImplemented, *name ? name : MTR_builtin_name(code));
}

// Pending functions, one instance per code number.
template <int32_t Code>
MMMTheader* msy_pending(MMMTheader*, int32_t, int32_t, MMMTheader* exec) {
    msy_not_implemented(Code, exec);
}
template <int32_t Code>
MCAT_gen msy_pending_routine(MCAT_gen, long) {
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

// Interval members whose routine has a name of its own.
template <int32_t code>
MMMTheader* msy_iv_member(MMMTheader* iv);
template <>
MMMTheader* msy_iv_member<MTR_CODE_MIV_exp>(MMMTheader* iv) {
    return MIV_iv_exp(iv);
}
template <>
MMMTheader* msy_iv_member<MTR_CODE_MIV_sin>(MMMTheader* iv) {
    return MIV_iv_sin(iv);
}
template <>
MMMTheader* msy_iv_member<MTR_CODE_MIV_sinh>(MMMTheader* iv) {
    return MIV_iv_sinh(iv);
}
template <>
MMMTheader* msy_iv_member<MTR_CODE_MIV_atan>(MMMTheader* iv) {
    return MIV_iv_atan(iv);
}

}  // namespace

using namespace MCAP;  // the library routines of the arithmetic built-ins

// The function registered for a code, by the "how" of its line.
#define MSY_FN_FN(f) MTR_code_fn(f)
#define MSY_FN_PENDING(f) MTR_code_fn(msy_pending<MTR_CODE_##f>)
#define MSY_FN_PENDING_IV(f) MTR_code_fn(msy_pending_iv<MTR_CODE_##f>)
#define MSY_FN_IV_MEMBER(f) MTR_code_fn(msy_iv_member<MTR_CODE_##f>)
#define MSY_FN_PENDING_ROUTINE(f) MTR_code_fn(msy_pending_routine<MTR_CODE_##f>)
#define MSY_FN_PENDING_ROUTINE3(f) MTR_code_fn(msy_pending_routine3<MTR_CODE_##f>)
#define MSY_FN_PRINTER(f) MTR_code_fn(msy_cat_printer<MTR_CODE_##f>)
#define MSY_FN_CALL_PRINTER(f) MTR_code_fn(msy_out_stand_sys_func)
#define MSY_FN(f, how) MSY_FN_##how(f)

const MTRT_code_decl MSYV_lone_codes[] = {
#define KX_CODE(fn, number, how) {MSY_FN(fn, how), MTR_CODE_##fn},
#include "store/mtr_builtins.def"
};
static_assert(sizeof MSYV_lone_codes / sizeof MSYV_lone_codes[0] == MSY_LONE_CODE_COUNT, "");

// Statements, arithmetic, operators, plain built-ins: the walk order.
const MSYT_builtin MSYV_builtins[] = {
#define KX_STMT(name, fn, number, how, out, out_number, priority, symbol) \
    {name, MSY_FN(fn, how), number, nullptr, 0, MTR_code_fn(out), out_number, priority, symbol},
#include "store/mtr_builtins.def"
#define KX_ARITH(name, dispatcher, fn, number, how)                     \
    {name,   nullptr, MTR_CODE_##dispatcher,           MSY_FN(fn, how), \
     number, nullptr, MTR_CODE_MIO_out_stand_sys_func, 0,               \
     ""},
#include "store/mtr_builtins.def"
#define KX_OPER(name, fn, number, priority, symbol)            \
    {name,    MTR_code_fn(fn),           number,   nullptr, 0, \
     nullptr, MTR_CODE_MIO_out_stand_op, priority, symbol},
#include "store/mtr_builtins.def"
#define KX_PLAIN(name, fn, number, how) \
    {name, MSY_FN(fn, how), number, nullptr, 0, nullptr, MTR_CODE_MIO_out_stand_sys_func, 0, ""},
#include "store/mtr_builtins.def"
};
static_assert(sizeof MSYV_builtins / sizeof MSYV_builtins[0] == MSY_BUILTIN_COUNT, "");
