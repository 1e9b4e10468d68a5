// Parser and output configuration: _parser_config installs the parser's
// aliases and user operators, outputFormat reads and changes the active
// format of an output type, outputType the formats an output type offers.
#ifndef KALIX_KERNEL_BUILTINS_MSY_CONFIG_H
#define KALIX_KERNEL_BUILTINS_MSY_CONFIG_H

#include <cstdint>

#include "store/mmm_memory.h"

MMMTheader* MSY_eval_parser_config(MMMTheader* call, int32_t context, int32_t flags,
                                   MMMTheader* exec);
MMMTheader* MSY_eval_output_format(MMMTheader* call, int32_t context, int32_t flags,
                                   MMMTheader* exec);
MMMTheader* MSY_eval_output_type(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* exec);

#endif
