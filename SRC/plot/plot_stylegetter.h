// Typed getters of the value in force (own, inherited, default) of an
// element's attributes. A getter list is a .def file of rows
// PLOT_GETTER(type, variant trait, attribute name); a class declares its
// getters by reading the list with PLOT_GETTER as PLOT_GETTER_DECL, and
// defines them with PLOT_GETTER_DEF over a member value(id).
#ifndef PLOT_STYLEGETTER_H
#define PLOT_STYLEGETTER_H

#include "plot/plot_element.h"
#include "plot/plot_tokens.h"

#define PLOT_GETTER_DECL(Type, Trait, Name) Type get##Name() const;

#define PLOT_GETTER_DEF(Class, Type, Trait, Name)    \
    Type Class::get##Name() const                    \
    {                                                \
        return Trait::fromVariant(value(id_##Name)); \
    }

namespace PlotDom {

// The element whose values the getters read; an attribute its class lacks
// throws 15.
class StyleGetter {
public:
    explicit StyleGetter(PlotElement* styled) : mStyled(styled) {}

protected:
    Mut::Variant value(int id) const { return mStyled->getProperty(getToken(id)); }

private:
    PlotElement* mStyled;
};

}  // namespace PlotDom

#endif
