// The writer of the kernel-command form of a plot: items separated by a
// comma and a line feed, indented by two blanks per nesting level.
#ifndef PLOT_CMD_H
#define PLOT_CMD_H

#include "mut/mut_token.h"

#include <cstdint>
#include <ostream>

namespace PlotDom {

class CmdOStream {
public:
    // unit: the plot word MM, In or Pt that lengths are written in.
    CmdOStream(std::ostream& os, Mut::Token unit) : mStream(&os), mUnit(unit) {}

    void beginItem();
    void endItem();
    // A length in millimetres, converted to the unit.
    void putSize(double mm);

    std::ostream& stream() const { return *mStream; }
    Mut::Token unit() const { return mUnit; }
    int32_t level() const { return mLevel; }

    template <class T>
    CmdOStream& operator<<(T const& v)
    {
        *mStream << v;
        return *this;
    }

private:
    std::ostream* mStream;
    Mut::Token mUnit;
    bool mSeparatorDue = false;
    int32_t mLevel = 0;
};

// Text for inside a double-quoted kernel string, byte by byte: for UTF-8
// text, whose multibyte characters hold no byte below 128.
std::ostream& putCmdUtf8String(std::ostream& os, char const* text);

}  // namespace PlotDom

#endif
