// The kernel program.
#include "base/zel_hooks.h"
#include "kalix_heap.h"
#include "main/zel_main.h"

int main(int argc, char** argv) {
    kalix_prepare_heap();
    ZEL_install_services();
    // ZEL_mainexecute runs only after a successful ZEL_maininit, while ZEL_mainexit follows either
    // way.
    if (ZEL_maininit(argc, argv)) ZEL_mainexecute(true);
    ZEL_mainexit(0, true);
    return 0;
}
