// Explicit ticks of an axis: a tick list (XTicksAt, YTicksAt, ZTicksAt) of
// TickPos elements, each a position (VExpr) and an optional label (Title).
#ifndef PLOT_TICKS_H
#define PLOT_TICKS_H

#include "plot/plot_element.h"

namespace PlotDom {

class XTicksAt : public PlotElement {
public:
    using PlotElement::PlotElement;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_XTicksAt); }
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    void putCmd(CmdOStream& cmd) override;

protected:
    template <class T>
    T* copy(bool deep);
};

class YTicksAt : public XTicksAt {
public:
    using XTicksAt::XTicksAt;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_YTicksAt); }
};

class ZTicksAt : public XTicksAt {
public:
    using XTicksAt::XTicksAt;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_ZTicksAt); }
};

// Keeps its VExpr first: the axes read the position from the first child
// and the label from the second.
class TickPos : public OptionedPlotElement {
public:
    explicit TickPos(MDom::Document* doc);

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_TickPos); }
    uint32_t tagNameToOptionChildFlag(Mut::Token tag) const override;
    uint32_t allowedOptionChildren() const override { return 0x3; }
    uint32_t mandatoryOptionChildren() const override { return 0x1; }
    bool allowedContentChild(Mut::Token) const override { return false; }
    void putCmd(CmdOStream& cmd) override;
};

}  // namespace PlotDom

#endif
