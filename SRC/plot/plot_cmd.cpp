/*
 * Writes command items whose separator endItem only marks as due and the next beginItem writes, so
 * no comma follows the last item; the two calls must pair.
 */
#include "plot/plot_cmd.h"

#include "plot/plot_values.h"

namespace PlotDom {

void CmdOStream::beginItem()
{
    if (mSeparatorDue) {
        mSeparatorDue = false;
        *mStream << ",\n";
    }
    // Raised before the indent, so an outermost item gets two blanks.
    ++mLevel;
    for (int32_t i = 0; i < mLevel; ++i)
        *mStream << "  ";
}

void CmdOStream::endItem()
{
    mSeparatorDue = true;
    --mLevel;
}

void CmdOStream::putSize(double mm)
{
    *mStream << mm2units(mUnit, mm);
}

std::ostream& putCmdUtf8String(std::ostream& os, char const* text)
{
    if (!text)
        return os;
    for (char const* p = text; *p; ++p)
        putCmdChar(os, *p);
    return os;
}

}  // namespace PlotDom
