// The legend of a 2D scene: a framed list of colour swatches and texts.
#ifndef RENDER2D_LEGEND_H
#define RENDER2D_LEGEND_H

#include "render2d/render2d_pane.h"

#include <vector>

namespace PlotDom {
class FontStyle;
}

namespace Graph2d {

struct LegendEntry {
    char text[56];
    Tark::Color colour;
    bool hasColour;
};

class Plot2dLegend : public Plot2dPane {
public:
    static constexpr unsigned kMaxText = 49;

    Plot2dLegend(MDom::Node* node, Plot2dPane* parent, int);

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    virtual void drawEntry() {}
    virtual void addEntry(LegendEntry&) {}
    // The text is cut to 49 characters; alpha 0 means no swatch.
    virtual void addEntry(char const* text, Mut::Token lineStyle, PlotDom::RGBA& colour);
    // Empty without entries; sets the canvas font to the legend's.
    virtual Tark::Rect prefered_size(Tark::Canvas* canvas, bool printing);
    virtual void Setup(PlotDom::FontStyle const& style);
    virtual int entries();

    LegendEntry const& entry(std::size_t i) const { return mEntries.at(i); }

private:
    Tark::Font mFont;
    Tark::Color mTextColour;
    std::vector<LegendEntry> mEntries;
    int mLongest = 0;
};

}  // namespace Graph2d

#endif
