// Number cells built by the kernel's own arithmetic around images it wrote.
#ifndef KALIX_KERNEL_ARITH_MCA_BODY_H
#define KALIX_KERNEL_ARITH_MCA_BODY_H

#include "store/mmm_memory.h"

// The cell around a number body (memory type MMM_NUMBER, taken over) whose
// image the caller wrote valid.
MMMTheader* MCA_wrap_image_body(MMMTheader* body);

#endif
