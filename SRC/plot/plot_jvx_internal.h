// Helpers the JavaView writers' source files share.
#ifndef PLOT_JVX_INTERNAL_H
#define PLOT_JVX_INTERNAL_H

#include "dom/mdom_node.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"

#include <locale>
#include <ostream>
#include <vector>

namespace PlotDom {
namespace JvxDetail {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

RGBA const kOpaqueBlack(0xFF000000u);

inline Mut::Token tag(MDom::Node* n)
{
    return n->nodeName();
}

inline MDom::Node* firstChildTagged(MDom::Node* parent, Mut::Token t)
{
    for (MDom::Node* c = parent->firstChild(); c; c = c->nextSibling())
        if (tag(c) == t)
            return c;
    return nullptr;
}

// The colour list of a primitive coloured by point: its pointColors when
// Functional and not empty.
inline RGBA const* functionalList(Mut::Token type, std::vector<RGBA> const& list)
{
    return type == tok_Functional && !list.empty() ? list.data() : nullptr;
}

// Colours are written unless Flat, or Functional without a list.
inline bool colorsShown(Mut::Token type, RGBA const* list)
{
    return type != tok_Flat && !(type == tok_Functional && !list);
}

// a × b + c in 64 bits; false on overflow.
inline bool mulAdd(long a, long b, long c, long& r)
{
    return !__builtin_mul_overflow(a, b, &r) && !__builtin_add_overflow(r, c, &r);
}

// What JVX and JVD files open with, up to the abstract: the XML declaration,
// the document type of root (its DTD named file), the root element, and the
// meta, author and description lines.
inline void putFileHead(std::ostream& os, char const* root, char const* file, char const* date,
                        char const* dtd)
{
    os << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
       << "<!DOCTYPE " << root << " SYSTEM \"http://www.javaview.de/rsrc/" << file << "\">\n"
       << "<" << root << ">\n";
    os << "<meta generator=\"xpd2jvx vers 1.5\"/>\n"
          "<meta date=\""
       << date << "\"/>\n"
       << "<meta dtd=\"" << dtd << "\"/>\n"
       << "<version></version>\n"
          "<title></title>\n"
          "<authors>\n"
          "  <author>\n"
          "   <firstname></firstname>\n"
          "   <lastname></lastname>\n"
          "   <affiliation>\n"
          "     <organization></organization>\n"
          "     <address>\n"
          "       <line></line>\n"
          "     </address>\n"
          "   </affiliation>\n"
          "   <email></email>\n"
          "   <url></url>\n"
          "  </author>\n"
          "</authors>\n"
          "<description>\n"
          "  <abstract></abstract>\n";
}

// Restores a caller's stream locale after an export in the classic one.
class ClassicLocale {
public:
    explicit ClassicLocale(std::ostream& os) : mStream(os), mOld(os.imbue(std::locale::classic()))
    {}
    ~ClassicLocale() { mStream.imbue(mOld); }
    ClassicLocale(ClassicLocale const&) = delete;
    ClassicLocale& operator=(ClassicLocale const&) = delete;

private:
    std::ostream& mStream;
    std::locale mOld;
};

}  // namespace JvxDetail
}  // namespace PlotDom

#endif
