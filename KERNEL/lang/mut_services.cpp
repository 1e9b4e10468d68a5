/*
 * Supplies a table of services that works without any other module: the defaults do nothing, clear
 * the preference values or tell the start time, and the changeable table begins as a copy of the
 * constant one.
 */
#include "lang/mut_services.h"

#include <ctime>

#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "store/mmm_memory.h"

namespace {

// ---------------------------------------------------------------------------
// Defaults of the services
// ---------------------------------------------------------------------------
void no_pref_defaults(const MUTT_pref_defaults&) {}

void no_pref_values(MUTT_pref_values& v) {
    for (MMMTheader** p :
         {&v.output, &v.alias, &v.postOutput, &v.complete, &v.postInput, &v.filterInput,
          &v.callBack, &v.callOnExit, &v.noProcRemTab, &v.userOptions}) {
        MMMfree(*p);
        *p = nullptr;
    }
}

void nothing() {}

// A positive startWallTime is divided by 1000, so 5000 gives 5; zero or less falls back to the
// current time in seconds.
long start_time() {
    return ZELV_env.startWallTime > 0 ? ZELV_env.startWallTime / 1000
                                      : static_cast<long>(std::time(nullptr));
}

}  // namespace

const MUTT_services MUTV_default_services = {
    no_pref_defaults, no_pref_values, nothing, start_time, nothing, nothing, nothing,
};
MUTT_services MUTV_services = MUTV_default_services;
