// The document of one plot: element factory, error reports, selection,
// animation time and the kernel-command form.
#ifndef PLOT_DOCUMENT_H
#define PLOT_DOCUMENT_H

#include "dom/mdom_document.h"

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
    // The plot as a kernel command: "plot(" or "plot::replot(", ..., "):".
    virtual void fixupTree();
    virtual void putCmd(std::ostream& os, bool replot);
    // Selection through the first selected range.
    virtual void selectElement(MDom::Element* e);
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

} // namespace PlotDom

#endif
