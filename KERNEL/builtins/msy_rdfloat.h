// Directed-rounding float built-ins (rdplus, rdround, rdtext2float, ...).
#ifndef KALIX_KERNEL_BUILTINS_MSY_RDFLOAT_H
#define KALIX_KERNEL_BUILTINS_MSY_RDFLOAT_H

#include <cstdint>

struct MMMTheader;

#define MSY_RD_BUILTIN(name) \
    MMMTheader* name(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec)
MSY_RD_BUILTIN(MSY_eval_rdround);
MSY_RD_BUILTIN(MSY_eval_rdint2float);
MSY_RD_BUILTIN(MSY_eval_rdabs);
MSY_RD_BUILTIN(MSY_eval_rdneg);
MSY_RD_BUILTIN(MSY_eval_rdadd);
MSY_RD_BUILTIN(MSY_eval_rdsub);
MSY_RD_BUILTIN(MSY_eval_rdmul);
MSY_RD_BUILTIN(MSY_eval_rddiv);
MSY_RD_BUILTIN(MSY_eval_rdtext2float);
MSY_RD_BUILTIN(MSY_eval_rdfloat2text);
MSY_RD_BUILTIN(MSY_eval_rdisfinite);
MSY_RD_BUILTIN(MSY_eval_rdgetsign);
#undef MSY_RD_BUILTIN

#endif
