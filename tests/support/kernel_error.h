// The code of the kernel error a piece of test code raises.
#ifndef KALIX_TESTS_SUPPORT_KERNEL_ERROR_H
#define KALIX_TESTS_SUPPORT_KERNEL_ERROR_H

#include <cstdint>

#include "base/mev_error.h"

namespace kxtest {

// The code of the MEVT_error that fn throws, 0 when it throws none.
template <class F>
int32_t errorOf(F&& fn) {
    try {
        fn();
    } catch (const MEVT_error& e) {
        return e.code;
    }
    return 0;
}

}  // namespace kxtest

#endif
