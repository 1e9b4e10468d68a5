// The standard stream over a device: unbuffered writes, one character of
// lookahead when reading.
#include "sheet/iodevicestdstream.h"

#include <QBuffer>

#include <gtest/gtest.h>

TEST(IODeviceStdStream, WritesEveryCharacterAtOnce)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    IODeviceStdStream out(buffer);
    out << "<m a=\"1\"/>";
    EXPECT_EQ(buffer.data(), QByteArray("<m a=\"1\"/>")); // no flush needed
    out << '\n';
    EXPECT_TRUE(out.good());
    buffer.close();
    out << 'x';
    EXPECT_TRUE(out.bad()); // the device took nothing
}

TEST(IODeviceStdStream, ReadsWithOneCharacterOfLookahead)
{
    QBuffer buffer;
    buffer.setData("abc");
    buffer.open(QIODevice::ReadOnly);
    IODeviceStdStream in(buffer);
    EXPECT_EQ(in.peek(), 'a');
    EXPECT_EQ(in.get(), 'a');
    EXPECT_EQ(in.get(), 'b');
    EXPECT_TRUE(in.putback('b').good());
    EXPECT_EQ(in.get(), 'b');
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "c");
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}
