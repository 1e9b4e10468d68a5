/*
 * Passes characters one at a time between a standard stream and a QIODevice. mLast is the last
 * character read and mHeld says whether it is still to be delivered, so peeking and one step back
 * need no seek.
 */
#include "iodevicestdstream.h"

#include <QIODevice>

IODeviceStdStreamBuff::int_type IODeviceStdStreamBuff::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    char const ch = traits_type::to_char_type(c);
    return mDevice.write(&ch, 1) == 1 ? c : traits_type::eof();
}

IODeviceStdStreamBuff::int_type IODeviceStdStreamBuff::underflow()
{
    if (mHeld)
        return mLast;
    char ch;
    if (mDevice.read(&ch, 1) != 1)
        return traits_type::eof();
    mHeld = true;
    mLast = traits_type::to_int_type(ch);
    return mLast;
}

IODeviceStdStreamBuff::int_type IODeviceStdStreamBuff::uflow()
{
    if (mHeld) {
        mHeld = false;
        return mLast;
    }
    char ch;
    if (mDevice.read(&ch, 1) != 1)
        return traits_type::eof();
    mLast = traits_type::to_int_type(ch);
    return mLast;
}

IODeviceStdStreamBuff::int_type IODeviceStdStreamBuff::pbackfail(int_type c)
{
    // With a character already held there is no room for a second one pushed back.
    if (mHeld)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        mLast = c;
    if (traits_type::eq_int_type(mLast, traits_type::eof()))
        return traits_type::eof();
    mHeld = true;
    return mLast;
}
