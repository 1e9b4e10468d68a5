// The panes of grids of coloured cells: colour arrays and density arrays.
#ifndef RENDER2D_ARRAYS_H
#define RENDER2D_ARRAYS_H

#include "render2d/render2d_object.h"

#include <map>

namespace Graph2d {

class ColorInterpolator;

// A ColorArray2d: one given colour per cell.
class Plot2dColorArray : public Plot2dMultiPane {
public:
    Plot2dColorArray(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void drawSelf(Tark::Canvas* canvas) override;
    void updateSelection(Tark::Canvas*, MDom::Element*) override {}
    bool contains(Tark::Point) override { return false; }
    void get_range(double& xmin, double& xmax, double& ymin, double& ymax) override;

    // Above this many cells a colour or density array is painted a cell
    // of each device row and column it spans, and only where the canvas
    // paints; below it every cell in turn.
    static std::size_t mergeAbove;
};

// A DensityArray2d: one value per cell, coloured by its place in the range.
class Plot2dDensityArray : public Plot2dMultiPane {
public:
    Plot2dDensityArray(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}
    ~Plot2dDensityArray() override;

    void drawSelf(Tark::Canvas* canvas) override;
    void updateSelection(Tark::Canvas*, MDom::Element*) override {}
    bool contains(Tark::Point) override { return false; }
    void ParseChilds() override;
    void get_range(double& xmin, double& xmax, double& ymin, double& ymax) override;

    double valueMax() const { return mMax; }
    double valueMin() const { return mMin; }

private:
    double mMax = 0;
    double mMin = 0;
    ColorInterpolator* mInterp = nullptr;
};

// A Field2d: one arrow per grid point, centred on it.
class Plot2dField : public Plot2dMultiPane {
public:
    Plot2dField(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void drawSelf(Tark::Canvas* canvas) override;
    void updateSelection(Tark::Canvas*, MDom::Element*) override {}
    bool contains(Tark::Point) override { return false; }
    void get_range(double&, double&, double&, double&) override {}
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;

    // The longest vector's length.
    double maxLength();
    // The tail and head of arrow k in model coordinates, m being
    // maxLength(); false when the field has no such arrow.
    bool arrow(std::size_t k, double m, PlotDom::P2& tail, PlotDom::P2& head, PlotDom::P2& grid);
};

// Puts the makers of the panes above into a frame's primitive table.
void addArrayPanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table);

}  // namespace Graph2d

#endif
