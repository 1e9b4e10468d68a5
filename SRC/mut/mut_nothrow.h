// The one place where any exception becomes a plain answer: code that calls
// a foreign library (the XML parser, the compressor, the locale converter)
// or that must not let an allocation failure out (a destructor, a refused
// connection) runs its work through tryRun.
#ifndef MUT_NOTHROW_H
#define MUT_NOTHROW_H

#include <utility>

namespace Mut {

// Runs work; true when it finished, false when it raised anything, which
// ends here.
template <class F>
bool tryRun(F&& work) noexcept
{
    try {
        std::forward<F>(work)();
        return true;
    } catch (...) {  // the catch point of foreign and allocation failures
        return false;
    }
}

}  // namespace Mut

#endif
