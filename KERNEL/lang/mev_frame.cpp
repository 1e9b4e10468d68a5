#include "lang/mev_frame.h"

#include "lang/mev_eval.h"

bool MEV_prologue(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                  MMMTheader** args, const MEVT_frame& frame) {
    return MEV_header_func(call, frame.options, context,
                           frame.as_is ? flags | MEV_FLAG_AS_IS : flags, exec, MEV_FLATTEN_NORMAL,
                           MEV_CTX_ARG, args, frame.column, frame.overload, frame.from, frame.to,
                           0) == MEV_HEADER_DONE;
}
