// The heap of the kernel program on large pages (see kalix_heap.cpp).
#ifndef KALIX_KERNEL_KALIX_HEAP_H
#define KALIX_KERNEL_KALIX_HEAP_H

// Continues the heap on large pages; called first thing in main.
void kalix_prepare_heap();

#endif
