// Parser and output configuration: _parser_config installs the parser's
// aliases and user operators, outputFormat reads and changes the active
// format of an output type, outputType the formats an output type offers.
#ifndef KALIX_KERNEL_BUILTINS_MSY_CONFIG_H
#define KALIX_KERNEL_BUILTINS_MSY_CONFIG_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

MTRT_builtin MSY_eval_parser_config, MSY_eval_output_format, MSY_eval_output_type;

#endif
