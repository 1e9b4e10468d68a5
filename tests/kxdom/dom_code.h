// The code of the DOM error a callable throws, for the DOM and plot tests.
#pragma once
#include "dom/mdom_node.h"

// The code of the DOM error f throws, 0 when it throws none.
template <class F>
int domCode(F f)
{
    try {
        f();
    } catch (MDom::DomException const& e) {
        return e.code;
    }
    return 0;
}
