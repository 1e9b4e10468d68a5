// Directed-rounding float built-ins (rdplus, rdround, rdtext2float, ...).
#ifndef KALIX_KERNEL_BUILTINS_MSY_RDFLOAT_H
#define KALIX_KERNEL_BUILTINS_MSY_RDFLOAT_H

#include "store/mtr_code.h"

// Declares entry points for float arithmetic, conversion and inspection; those that round take the
// direction as their last argument.
MTRT_builtin MSY_eval_rdround, MSY_eval_rdint2float, MSY_eval_rdabs, MSY_eval_rdneg, MSY_eval_rdadd,
    MSY_eval_rdsub, MSY_eval_rdmul, MSY_eval_rddiv, MSY_eval_rdtext2float, MSY_eval_rdfloat2text,
    MSY_eval_rdisfinite, MSY_eval_rdgetsign;

#endif
