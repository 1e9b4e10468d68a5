/*
 * Tests that MTmemoryData exposes the bytes of its stream through c_str() only while its encoding
 * is Text, and that a plain MTdata yields null even then. The stream is handed over by pointer,
 * and an encoding changed through a base pointer takes effect at once.
 */
#include "mcode/mt_data.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(McodeData, TextPayloadShowsItsBytesOthersDoNot)
{
    unsigned char bytes[] = {'x', '=', '1', 0};
    MTbufferStream s(bytes, sizeof bytes);
    MTmemoryData d("_lan", MTformat::Text, &s);
    EXPECT_STREQ(d.name(), "_lan");
    EXPECT_EQ(d.encoding(), MTformat::Text);
    EXPECT_EQ(d.stream(), &s);
    EXPECT_EQ(d.mem_stream(), &s);
    EXPECT_EQ(d.c_str(), reinterpret_cast<char const*>(bytes));

    for (MTformat::Encoding e : {MTformat::Mcode, MTformat::Binary}) {
        MTmemoryData m("_con", e, &s);
        EXPECT_EQ(m.c_str(), nullptr) << e;
        EXPECT_EQ(m.mem_stream()->length(), sizeof bytes);
    }

    // Through the base: a general stream has no text.
    MTdata plain("_txt", MTformat::Text, &s);
    EXPECT_EQ(plain.c_str(), nullptr);
    // c_str() has to be virtual: called through the base reference it still reaches the memory
    // version.
    MTdata& viaBase = d;
    EXPECT_NE(viaBase.c_str(), nullptr);
}

TEST(McodeData, EmptyTextPayloadPointsAtTheBuffer)
{
    MTheapStream s(512, 512);
    MTmemoryData d("_txt", MTformat::Text, &s);
    EXPECT_EQ(d.c_str(), reinterpret_cast<char const*>(s.data()));
    EXPECT_EQ(d.mem_stream()->length(), 0u);
}

TEST(McodeData, RenamingIsSeenThroughEveryPointer)
{
    // Kept in its own pointer so the last check can show that setName() does not write into the
    // old text.
    static char const* const oldName = "_nul";
    MTheapStream s(512, 512);
    MTmemoryData d(oldName, MTformat::Text, &s);
    MTformat* f = &d;
    MTdata* data = &d;
    f->setName("_con");
    f->setEncoding(MTformat::Mcode);
    EXPECT_STREQ(data->name(), "_con");
    EXPECT_EQ(data->encoding(), MTformat::Mcode);
    EXPECT_EQ(d.c_str(), nullptr);
    EXPECT_STREQ(oldName, "_nul"); // the old name is left alone
}
