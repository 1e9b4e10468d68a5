// The document of one plot: element factory, error reports, selection,
// animation time and the kernel-command form.
#ifndef PLOT_DOCUMENT_H
#define PLOT_DOCUMENT_H

#include "dom/mdom_document.h"
#include "mut/mut_fixedstring.h"

#include <cstdarg>
#include <iosfwd>

namespace PlotDom {

class PlotElement;

class PlotDocument : public MDom::Document {
public:
    typedef void (*ErrorCallback)(char const* format, va_list args);

    PlotDocument() = default;

    // A new element for the tag (count 0), or null for an unknown tag.
    MDom::Element* createElement(Mut::Token tag) override;
    // The ObjType of the standard object type, from the shared catalogue;
    // null for a word that names none.
    virtual MDom::Element* getStdObjType(Mut::Token type);
    // The plot as a kernel command: "plot(" or "plot::replot(", ..., "):".
    virtual void fixupTree();
    virtual void putCmd(std::ostream& os, bool replot);
    // Selection through the first selected range.
    virtual void selectElement(MDom::Element* e);
    // Selects the first element, depth first from the root, whose id is
    // the string id; deselects when none (or id is null) and answers false.
    virtual bool selectElementId(Mut::FixedStringBase<char> id);
    virtual MDom::Element* selectedElement();
    virtual void deselect();
    virtual bool canDeleteSelection();
    // Removes the selected element and marks its ancestors inconsistent, as
    // one undo task.
    virtual void deleteSelection();
    virtual void setCurrentAnimationTime(double t);
    virtual double getInitialAnimationTime();
    virtual double getNextAnimationTime(double t, bool backward);

    PlotDocument* domErrorHdl(ErrorCallback callback)
    {
        mError = callback;
        return this;
    }
    // "PlotDom error: " and then the message, to the callback.
    void domError(char const* format, va_list args);

private:
    ErrorCallback mError = nullptr;
};

// Moves observer from the document held to next (either may be null), which
// is held from then on.
inline void switchObserved(Mut::Ref<PlotDocument>& held, PlotDocument* next,
                           MDom::IDocObserver* observer)
{
    if (held)
        held->removeObserver(observer);
    held = next;
    if (held)
        held->addObserver(observer);
}

}  // namespace PlotDom

#endif
