// The Tark colour, pen style and brush pattern of a plot element's style values.
#ifndef RENDER2D_STYLE_H
#define RENDER2D_STYLE_H

#include "plot/plot_tokens.h"
#include "plot/plot_values.h"
#include "tark/tark_canvas.h"

#include <cstdint>

namespace Graph2d {

inline Tark::Color colorOf(PlotDom::RGBA c)
{
    return Tark::Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

inline long penStyle(Mut::Token t)
{
    if (t == PlotDom::tok_Dashed)
        return Tark::Pen::dashed;
    if (t == PlotDom::tok_Dotted)
        return Tark::Pen::dotted;
    return Tark::Pen::solid;
}

// The hatch pattern index of a fill pattern; 0 for a solid fill.
inline long brushStyle(Mut::Token t)
{
    if (t == PlotDom::tok_HorizontalLines)
        return 1;
    if (t == PlotDom::tok_VerticalLines)
        return 2;
    if (t == PlotDom::tok_DiagonalLines)
        return 3;
    if (t == PlotDom::tok_FDiagonalLines)
        return 4;
    if (t == PlotDom::tok_CrossedLines)
        return 5;
    if (t == PlotDom::tok_XCrossedLines)
        return 6;
    return 0;
}

}  // namespace Graph2d

#endif
