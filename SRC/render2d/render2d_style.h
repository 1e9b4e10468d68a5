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

// A solid brush of c's colour, its alpha dropped.
inline Tark::Brush solid(PlotDom::RGBA c)
{
    return Tark::Brush(Tark::Brush::solid,
                       Tark::Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
}

// Fills the band of width b just inside r: a border.
inline void fillBorder(Tark::Canvas* canvas, Tark::Rect const& r, long b, Tark::Brush const& brush)
{
    canvas->fill_rect(Tark::Rect(r.top, r.left, long(r.top) + b, r.right), brush);
    canvas->fill_rect(Tark::Rect(r.top, r.left, r.bottom, long(r.left) + b), brush);
    canvas->fill_rect(Tark::Rect(long(r.bottom) - b, r.left, r.bottom, r.right), brush);
    canvas->fill_rect(Tark::Rect(r.top, long(r.right) - b, r.bottom, r.right), brush);
}

// The hatch pattern index of a fill pattern; 0 for a solid fill.
inline long brushStyle(Mut::Token t)
{
    // By index, from 1.
    static Mut::Token const hatches[] = {PlotDom::tok_HorizontalLines, PlotDom::tok_VerticalLines,
                                         PlotDom::tok_DiagonalLines,   PlotDom::tok_FDiagonalLines,
                                         PlotDom::tok_CrossedLines,    PlotDom::tok_XCrossedLines};
    for (long k = 0; k < 6; ++k)
        if (t == hatches[k])
            return k + 1;
    return 0;
}

}  // namespace Graph2d

#endif
