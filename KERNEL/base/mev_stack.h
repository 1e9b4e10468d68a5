// The calling thread's stack as the system reports it. Asking can cost a
// read and a parse of the process's memory map, so it is asked once per
// thread and the stack checks of the parser, the evaluator and the readers
// share the answer.
#ifndef KALIX_KERNEL_BASE_MEV_STACK_H
#define KALIX_KERNEL_BASE_MEV_STACK_H

#include <cstddef>
#include <cstdint>

struct MEVT_thread_stack {
    const char* low;  // lowest address; null when the system does not tell
    size_t size;      // bytes
};

const MEVT_thread_stack& MEV_thread_stack();

// The lowest address of the calling thread's stack at which another level
// of a recursion may still start: the stack's low end plus reserve bytes,
// or plus the part 1/share of a stack too small for that; 0 when the
// stack cannot be told.
inline uintptr_t MEV_stack_floor(uintptr_t reserve, uintptr_t share) {
    const MEVT_thread_stack& stack = MEV_thread_stack();
    if (!stack.low) return 0;
    const uintptr_t part = stack.size / share;
    return reinterpret_cast<uintptr_t>(stack.low) + (part < reserve ? part : reserve);
}

// True when the calling frame lies below floor + room; never when the floor
// is 0 (the stack cannot be told). Always in line, so that the frame tested
// is the caller's.
[[gnu::always_inline]] inline bool MEV_frame_below(uintptr_t floor, uintptr_t room = 0) {
    return floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor + room;
}

#endif
