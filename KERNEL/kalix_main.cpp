// The kernel program.
#include "base/zel_hooks.h"
#include "main/zel_main.h"

int main(int argc, char** argv) {
    ZEL_install_services();
    if (ZEL_maininit(argc, argv)) ZEL_mainexecute(true);
    ZEL_mainexit(0, true);
    return 0;
}
