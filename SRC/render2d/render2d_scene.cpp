#include "render2d/render2d_scene.h"

namespace Graph2d {

// A scene without coordinate systems stores, zooms, moves and queries nothing.
void Plot2dScene::store_view(PlotDom::PlotDocument*, bool) {}
void Plot2dScene::reset_view() {}
void Plot2dScene::use_view(double&, double&, double&, double&) {}
void Plot2dScene::getLegendInfo(MDom::Node*) {}
bool Plot2dScene::zoom(Tark::Rect&) { return false; }
bool Plot2dScene::zoom(Tark::Point&, bool) { return false; }
void Plot2dScene::handleMove(Tark::Point, Tark::Point) {}
Plot2dPane* Plot2dScene::findQueryCOS(Tark::Point&, Plot2dPane*) { return nullptr; }
Plot2dPane* Plot2dScene::getFirstCS() { return nullptr; }

} // namespace Graph2d
