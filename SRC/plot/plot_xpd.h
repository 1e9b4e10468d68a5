// Reading the native plot XML format into a plot document. Writing is the
// document's putXml.
#ifndef PLOT_XPD_H
#define PLOT_XPD_H

#include "plot/plot_document.h"
#include "xml/xml_parser.h"

#include <cstdarg>
#include <string>

namespace PlotDom {

class PlotElement;

// The namespace of plot XML elements (readers with namespaces on accept it
// or none).
extern char const* const kPlotNamespace;

class XpdParserHandler : public Xml::SimpleDataHandler {
public:
    typedef PlotDocument::ErrorCallback ErrorCallback;

    // Opens a batch on doc and gives it an empty Canvas when it has no
    // document element.
    XpdParserHandler(PlotDocument* doc, bool dropIds, ErrorCallback callback);
    ~XpdParserHandler() override;

    PlotDocument* document() const { return mDoc; }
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
    void arrayWord();
    void endArray();
    void closeBatch();

    PlotDocument* mDoc;
    Mut::Ref<PlotElement> mCurrent;
    unsigned mChildIndex = 0;
    int mDepth = 0;  // elements open, the Canvas counted
    std::string mTokenBuffer;
    bool mInArray = false;  // reading the content of the current raster array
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
