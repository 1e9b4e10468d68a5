// The calling thread's stack as the system reports it. Asking can cost a
// read and a parse of the process's memory map, so it is asked once per
// thread and the stack checks of the parser, the evaluator and the readers
// share the answer.
#ifndef KALIX_KERNEL_BASE_MEV_STACK_H
#define KALIX_KERNEL_BASE_MEV_STACK_H

#include <cstddef>

struct MEVT_thread_stack {
    const char* low;  // lowest address; null when the system does not tell
    size_t size;      // bytes
};

const MEVT_thread_stack& MEV_thread_stack();

#endif
