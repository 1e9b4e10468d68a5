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
    // Makes a new element of a class for doc.
    typedef PlotElement* (*Maker)(PlotDocument* doc);

    PlotDocument() = default;

    // A new element for the tag (count 0), or null for an unknown tag.
    MDom::Element* createElement(Mut::Token tag) override;
    // The plot as a kernel command: "plot(" or "plot::replot(", ..., "):".
    virtual void putCmd(std::ostream& os, bool replot);
    virtual void fixupTree();

    PlotDocument* domErrorHdl(ErrorCallback callback)
    {
        mError = callback;
        return this;
    }
    // "PlotDom error: " and then the message, to the callback.
    void domError(char const* format, va_list args);

    // The factory table: the class made for a vocabulary id (null: none).
    static void registerElement(int id, Maker maker);

private:
    ErrorCallback mError = nullptr;
};

} // namespace PlotDom

#endif
