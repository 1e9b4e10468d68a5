/*
 * Collects text and colour entries and draws them as framed rows in the order they were added.
 * Setup fixes the font and text colour, addEntry appends, and prefered_size measures with the same
 * font that draw uses, so Setup has to come before both. An empty legend measures as an empty
 * rectangle and draws nothing, not even its frame.
 */
#include "render2d/render2d_legend.h"
#include "plot/plot_values.h"

#include <algorithm>
#include <cstring>

namespace Graph2d {

Plot2dLegend::Plot2dLegend(MDom::Node* node, Plot2dPane* parent, int)
    : Plot2dPane(node, parent),
      mTextColour(Tark::Color::black)
{}

void Plot2dLegend::Setup(PlotDom::FontStyle const& style)
{
    mFont = Tark::Font(style.family.text(), long(style.size) * 20, style.bold, style.italic);
    mTextColour = Tark::Color(uint8_t(style.colour.red()), uint8_t(style.colour.green()),
                              uint8_t(style.colour.blue()));
}

void Plot2dLegend::addEntry(char const* text, Mut::Token, PlotDom::RGBA& colour)
{
    LegendEntry e{};
    // Null counts as empty text. A text of 60 characters gives n = 49, so the terminator at
    // text[n] still fits the 56 bytes.
    std::size_t const n = text ? std::min<std::size_t>(std::strlen(text), kMaxText) : 0;
    if (n)
        std::memcpy(e.text, text, n);
    e.text[n] = 0;
    mLongest = std::max(mLongest, int(n));
    e.hasColour = colour.alpha() != 0;
    e.colour = e.hasColour ? Tark::Color(uint8_t(colour.red()), uint8_t(colour.green()),
                                         uint8_t(colour.blue()))
                           : Tark::Color::black;
    mEntries.push_back(e);
}

int Plot2dLegend::entries()
{
    return int(mEntries.size());
}

Tark::Rect Plot2dLegend::prefered_size(Tark::Canvas* c, bool)
{
    if (mEntries.empty())
        return Tark::Rect();
    c->font(mFont, Tark::Gauge::local8bit, 0);
    long w = 0;
    for (LegendEntry const& e : mEntries)
        w = std::max(w, long(c->text_box(e.text, long(std::strlen(e.text))).width));
    long const h = c->font_ascent() + c->font_descent();
    // The order is top, left, bottom, right. Of the 10 units, draw puts 7 to the left of the text,
    // which leaves 3 to its right.
    return Tark::Rect(0, 0, long(mEntries.size()) * h, w + DrawTools::Unit2Pixel(c, 10));
}

void Plot2dLegend::draw(Tark::View*, Tark::Canvas* c, Tark::Rect r, bool)
{
    if (mEntries.empty())
        return;
    mFrame = r;
    c->pen(Tark::Pen(DrawTools::Unit2Pixel(c, 0.1), Tark::Color::black), true);
    c->frame_rect(r);
    c->font(mFont, Tark::Gauge::local8bit, 0);
    c->text_color(mTextColour);
    long const a = c->font_ascent(), d = c->font_descent(), h = a + d;
    long const x0 = long(r.left) + DrawTools::Unit2Pixel(c, 2),
               x1 = long(r.left) + DrawTools::Unit2Pixel(c, 4);
    long const tx = long(r.left) + DrawTools::Unit2Pixel(c, 7);
    long sy = long(r.top) + h / 2, ty = long(r.top) + a;
    // With ascent 15, descent 5, top 0, bottom 50 and three entries, the second baseline is 35 and
    // needs 55, so dots replace that entry and end the list.
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        LegendEntry const& e = mEntries[i];
        // Each entry but the last needs room for one more line below it.
        if (i + 1 < mEntries.size() && long(r.bottom) < ty + a + d) {
            c->text("...", 3, Tark::Point(tx, ty));
            break;
        }
        // A pen half a row thick turns the short line into a swatch.
        c->pen(Tark::Pen(h / 2, e.colour), true);
        if (e.hasColour)
            c->line(Tark::Point(x0, sy), Tark::Point(x1, sy));
        c->text(e.text, long(std::strlen(e.text)), Tark::Point(tx, ty));
        sy += h;
        ty += h;
    }
}

}  // namespace Graph2d
