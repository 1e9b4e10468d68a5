// The catalogue of standard object types: for each of the 53 kinds of plot
// object an ObjType tree of PropCat categories and PropInfo entries, built
// on first request into a document of its own and kept for the whole run.
#ifndef PLOT_STDOBJTYPE_H
#define PLOT_STDOBJTYPE_H

#include "dom/mdom_node.h"
#include "mut/mut_fixedstring.h"
#include "mut/mut_token.h"

#include <initializer_list>
#include <mutex>

namespace PlotDom {

class PlotDocument;

// The lock of the catalogue (recursive, process-wide, never destroyed).
std::recursive_mutex& critical();

class StdObjTypeMgr {
public:
    // The manager of the process.
    static StdObjTypeMgr* object();
    // object()->type(type), so object()->getType(type) reads as well.
    static MDom::Element* getType(Mut::Token type) { return object()->type(type); }

    // The ObjType of the standard type, built on first request; null for a
    // token that names no standard type. Callers never change it.
    MDom::Element* type(Mut::Token type);
    // The document the types live in; null before the first request.
    PlotDocument* typeDocument() const { return mDoc; }

    // Called with each element a build makes, before it is used (tests make
    // a build fail with it); null: none.
    typedef void (*BuildHook)(MDom::Element* made);
    static void setBuildHook(BuildHook hook);

private:
    StdObjTypeMgr() = default;
    PlotDocument* mDoc = nullptr;  // one counted reference, never dropped
};

// An ObjType of the type with the categories as children (unattached).
MDom::Element* mkType(MDom::Document* doc, Mut::Token type,
                      std::initializer_list<MDom::Element*> cats);
// A PropCat named name (null: the null string) with the children.
MDom::Element* mkCat(MDom::Document* doc, char const* name,
                     std::initializer_list<MDom::Element*> children);
// A PropInfo with Dom, Opt, Type and Recalc set in that order.
MDom::Element* mkInfo(MDom::Document* doc, Mut::Token dom, Mut::Token opt, Mut::Token type,
                      bool recalc);

// The first element of the subtree at start, start itself first, whose id
// attribute is a string equal to id; null when none.
MDom::Element* findElementId(MDom::Element* start, Mut::FixedStringBase<char> id);

}  // namespace PlotDom

#endif
