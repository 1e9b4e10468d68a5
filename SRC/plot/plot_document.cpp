#include "plot/plot_document.h"

#include "plot/plot_cmd.h"
#include "plot/plot_element.h"

#include <ostream>

namespace PlotDom {

namespace {

PlotDocument::Maker* factory()
{
    static PlotDocument::Maker makers[id_Count_ + 1] = {};
    return makers;
}

} // namespace

void PlotDocument::registerElement(int id, Maker maker)
{
    if (id >= 1 && id <= id_Count_)
        factory()[id] = maker;
}

MDom::Element* PlotDocument::createElement(Mut::Token tag)
{
    if (tag.isNull())
        return nullptr;
    int const id = getTokenId(tag.text());
    Maker const make = id ? factory()[id] : nullptr;
    return make ? make(this) : nullptr;
}

void PlotDocument::domError(char const* format, va_list args)
{
    if (!mError)
        return;
    va_list copy;
    va_copy(copy, args);
    mError("PlotDom error: ", copy);
    va_end(copy);
    va_copy(copy, args);
    mError(format, copy);
    va_end(copy);
}

void PlotDocument::fixupTree()
{
    if (MDom::Element* root = documentElement())
        if (PlotElement* p = dynamic_cast<PlotElement*>(root))
            p->fixupTree();
}

void PlotDocument::putCmd(std::ostream& os, bool replot)
{
    PlotElement* root = dynamic_cast<PlotElement*>(documentElement());
    if (!root)
        return;
    Mut::Token unit = getToken(id_MM);
    if (root->hasProperty(getToken(id_OutputUnits)) && root->hasAttribute(getToken(id_OutputUnits))) {
        Mut::Variant const v = root->getAttribute(getToken(id_OutputUnits));
        if (Mut::TokenVariant const* t = Mut::dynamicCast<Mut::TokenVariant>(&v))
            unit = t->val();
    }
    CmdOStream cmd(os, unit);
    os << (replot ? "plot::replot(" : "plot(") << '\n';
    root->putCmd(cmd);
    os << "):";
}

} // namespace PlotDom
