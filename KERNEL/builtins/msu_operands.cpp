// Operands of objects.
#include "builtins/msu_operands.h"

#include "lang/mev_error.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

MMMTheader* MSU_build_range(int32_t low, int32_t size) {
    const int64_t high = static_cast<int64_t>(low) + size - 1;
    if (high < INT32_MIN || high > INT32_MAX) MEV_set_error(1012, "_range");
    MNST_ref a(MTRV_services.new_int(low));
    MNST_ref b(MTRV_services.new_int(static_cast<int32_t>(high)));
    return MTR_new_cat_expr(ID__range, 2, a.get(), b.get());
}
