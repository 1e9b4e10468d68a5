// Reading the native plot XML format into a plot document. Writing is the
// document's putXml.
#ifndef PLOT_XPD_H
#define PLOT_XPD_H

#include "plot/plot_document.h"
#include "xml/xml_parser.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace PlotDom {

class ColorArray2d;
class DensityArray2d;
class P2List;
class P3List;
class PlotElement;

// The namespace of plot XML elements (readers with namespaces on accept it
// or none).
extern char const* const kPlotNamespace;

class XpdParserHandler : public Xml::SimpleDataHandler {
public:
    typedef PlotDocument::ErrorCallback ErrorCallback;

    // The point and array data one document may hold: a surface of
    // 1500 x 1500 points with normals and colours, or 8 M points of a 2D
    // line, bounded so that reading and drawing stay within memory and time.
    static constexpr std::size_t kMaxDataBytes = std::size_t(128) << 20;

    // Opens a batch on doc and gives it an empty Canvas when it has no
    // document element.
    XpdParserHandler(PlotDocument* doc, bool dropIds, ErrorCallback callback);
    ~XpdParserHandler() override;

    PlotDocument* document() const { return mDoc; }
    // Bounds the point and array data below kMaxDataBytes.
    void setDataLimit(std::size_t bytes) { mDataLimit = std::min(bytes, kMaxDataBytes); }
    // "XPD error: " and the message, to the callback.
    void error(char const* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // After a syntax error or an aborted parse: one empty Canvas, batch closed.
    void cleanup() override;

    bool elementName(char const* ns, char const* name, int& nsid, int& id) override;
    bool attributeName(char const* ns, char const* name, int& nsid, int& id) override;
    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override;
    void endElement(int nsid, int id) override;
    void onCharacterData(char const* data, unsigned int len) override;

private:
    bool lookUp(char const* ns, char const* name, int& nsid, int& id, int role, char const* kind);
    void place(PlotElement* e, int id);
    void endText();
    void endPoint(int id);
    void reserveGrid(P3List* list, bool normals, unsigned colours) const;
    void beginArray(PlotElement* e);
    void arrayWord(char const* text, std::size_t length);
    void endArray();
    void closeBatch();
    void setCurrent(PlotElement* e);
    void findPointLists();
    // Counts bytes of point and array data; refuses the document past the
    // limit.
    void stored(std::size_t bytes);

    PlotDocument* mDoc;
    Mut::Ref<PlotElement> mCurrent;
    // The current element as the holder of P2 or P3 points (null when it
    // holds none), found at its first point.
    bool mListsKnown = false;
    P2List* mP2List = nullptr;
    P3List* mP3List = nullptr;
    unsigned mChildIndex = 0;
    int mDepth = 0;  // elements open, the Canvas counted
    std::string mTokenBuffer;
    bool mInArray = false;                    // reading the content of the current raster array
    ColorArray2d* mColorArray = nullptr;      // that array, when a colour array
    DensityArray2d* mDensityArray = nullptr;  // or a density array
    std::size_t mDataBytes = 0;               // points, normals, colours and array entries kept
    std::size_t mDataLimit = kMaxDataBytes;
    // Per word of the vocabulary: 1 when the document builds its element,
    // -1 when not, 0 not yet tried.
    std::vector<signed char> mBuilt;
    bool mKeepIds;
    ErrorCallback mError;
    bool mBatchOpen = false;
};

class XpdParser : public Xml::Parser {
public:
    XpdParser(Xml::Handler* handler, bool namespaces, char const* encoding)
        : Parser(handler, namespaces, encoding)
    {}

    // One chunk; false when it was refused (the document then holds one
    // empty Canvas and is out of its batch).
    bool parseSave(char const* data, unsigned length, bool isFinal);
};

}  // namespace PlotDom

#endif
