// Text fields of the kernel's mcode mapping at the reader's limit.
#include <gtest/gtest.h>

#include <cstring>

#include "io/mco_kernparser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

#include "doubles_ident.h"
#include "doubles_fixture.h"

namespace {

using namespace kxident;

using McoTextTest = kxtest::DoublesTest<setUp, tearDown>;

// Before: a string longer than the reader takes was written without a
// complaint, and a file holding it could never be read back.
TEST_F(McoTextTest, ATextTheReaderWouldRefuseIsNotWritten) {
    // A body of MCO_MAX_TEXT + 1 zero bytes.
    size_t const n = size_t{MCO_MAX_TEXT} + 1;
    MMMTheader* body = MMMcalloc(MMM_STRING, n + 5, 0);
    ASSERT_NE(body, nullptr);
    int32_t const length = static_cast<int32_t>(n);
    std::memcpy(body->getMem(), &length, 4);
    MNST_ref text(MTR_new_cat_string(body));

    MTheapStream heap(512, 512);
    MTxdrScanner scanner(&heap, 2);
    MTkernParser parser(&scanner, nullptr);
    MTmcodeHeader const h(150, 1, 1, 5, 0);
    EXPECT_EQ(parser.write(text.get(), &h), MTmcodeParser::WriteTokenError);
}

}  // namespace
