// The root element of every plot: page size, margins, layout, header and
// footer settings, output unit and animation settings.
#ifndef PLOT_CANVAS_H
#define PLOT_CANVAS_H

#include "plot/plot_element.h"
#include "plot/plot_stylegetter.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Canvas : public LibraryElement {
public:
    explicit Canvas(MDom::Document* doc) : LibraryElement(doc) {}

    MDom::Node* cloneNode(bool deep) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::Token tagName() const override { return getToken(id_Canvas); }
    Property* propertyInfo(Mut::Token name) const override;
    void getNextAnimationTime(double t, bool backward, double& next) override;
    bool allowedContentChild(Mut::Token tag) const override;
    uint32_t tagNameToOptionChildFlag(Mut::Token tag) const override;
    uint32_t allowedOptionChildren() const override { return 127; }
    uint32_t mandatoryOptionChildren() const override { return 0; }
    // The six non-negative sizes are stored clamped at 0.
    void setAttributeRaw(Mut::Token name, Mut::Variant const& value) override;
    // The standard values and style children.
    virtual void setDefaults();
    // Style values equal to the standard ones are left out: the kernel writes
    // the standard style sheet itself, and knows not every type it names.
    void putCmd(CmdOStream& cmd) override;

    // Changes Layout; scene positions convert into or out of Relative.
    void setLayout(Mut::Token layout);

#define PLOT_GETTER PLOT_GETTER_DECL
#include "plot/plot_canvasgetters.def"
#undef PLOT_GETTER

private:
    Mut::Variant value(int id) const;
};

}  // namespace PlotDom

#endif
