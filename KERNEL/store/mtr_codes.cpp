// The list of all persistent code numbers, sorted while compiling.
#include "store/mtr_codes.h"

namespace {

using code_list = std::array<MTRT_code_number, MTR_CODE_COUNT>;

// Each macro expands one .def entry into initialisers; KX_STMT yields two, matching the +2 it adds
// to MTR_CODE_COUNT. More entries than that count would not compile, while fewer would leave
// zeroed ones.
constexpr code_list kListed = {{
#define KX_CODE(fn, number, how) {number, #fn},
#define KX_STMT(name, fn, number, how, out, out_number, priority, symbol) \
    {number, #fn}, {out_number, #out},
#define KX_ARITH(name, dispatcher, fn, number, how) {number, #fn},
#define KX_OPER(name, fn, number, priority, symbol) {number, #fn},
#define KX_PLAIN(name, fn, number, how) {number, #fn},
#include "store/mtr_builtins.def"
}};

constexpr code_list sorted_codes(code_list list) {
    // Insertion sort: entry i moves left past larger numbers, so 5, 9, 7 becomes 5, 7, 9.
    for (size_t i = 1; i < list.size(); ++i)
        for (size_t j = i; j > 0 && list[j - 1].number > list[j].number; --j) {
            const MTRT_code_number t = list[j - 1];
            list[j - 1] = list[j];
            list[j] = t;
        }
    return list;
}

constexpr bool numbers_unique(const code_list& list) {
    // Comparing neighbours suffices only because the list is sorted, which puts equal numbers side
    // by side.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i - 1].number == list[i].number) return false;
    return true;
}

constexpr code_list kSorted = sorted_codes(kListed);
static_assert(numbers_unique(kSorted), "two functions share a code number");

}  // namespace

const code_list MTRV_code_numbers = kSorted;
