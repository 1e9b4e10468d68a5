/*
 * Ends one owner's hold on a block; std::free here pairs with makeBlock's std::malloc.
 */
#include "mut/mut_fixedstring.h"

namespace Mut {
namespace FixedStringDetail {

void releaseBlock(char* block)
{
    if (!block)
        return;
    int32_t* count = reinterpret_cast<int32_t*>(block);
    if (--*count <= 0)
        std::free(block);
}

}  // namespace FixedStringDetail
}  // namespace Mut
