#include "plot/plot_cmd.h"

#include "plot/plot_values.h"

namespace PlotDom {

void CmdOStream::beginItem()
{
    if (mSeparatorDue) {
        mSeparatorDue = false;
        *mStream << ",\n";
    }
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
    for (char const* p = text; *p; ++p) {
        switch (*p) {
        case '\b': os << "\\b"; break;
        case '\t': os << "\\t"; break;
        case '\n': os << "\\n"; break;
        case '\r': os << "\\r"; break;
        case '"': os << "\\\""; break;
        case '\\': os << "\\\\"; break;
        default: os.put(*p); break;
        }
    }
    return os;
}

} // namespace PlotDom
