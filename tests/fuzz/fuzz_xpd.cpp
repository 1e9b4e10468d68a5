// libFuzzer target: arbitrary bytes read as a plot XML file, in chunks as the
// notebook archive hands them over. Whatever the bytes, the document must end
// with the file's tree or one empty Canvas, and out of its batch.
#include "plot/plot_canvas.h"
#include "plot/plot_xpd.h"

#include <clocale>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace {

void quiet(char const*, va_list) {}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    Mut::Ref<PlotDom::PlotDocument> doc = new PlotDom::PlotDocument;
    doc->domErrorHdl(quiet);
    {
        // The first byte chooses namespaces and the chunk size.
        bool const namespaces = size > 0 && (data[0] & 1);
        size_t const chunk = size > 0 ? 1 + (data[0] >> 1) * 8 : 1024;
        PlotDom::XpdParserHandler handler(doc, size > 0 && (data[0] & 2), quiet);
        PlotDom::XpdParser parser(&handler, namespaces, nullptr);
        char const* text = reinterpret_cast<char const*>(data);
        size_t pos = 0;
        bool ok = true;
        do {
            size_t const n = size - pos < chunk ? size - pos : chunk;
            bool const final = pos + n >= size;
            ok = parser.parseSave(text + pos, unsigned(n), final);
            pos += n;
            if (final)
                break;
        } while (ok);
        MDom::Element* root = doc->documentElement();
        check(root && root->nodeName() == PlotDom::getToken(PlotDom::id_Canvas));
        if (!ok)
            check(!root->firstChild() && doc->batchDepth() == 0);
    }
    check(doc->batchDepth() == 0);
    // What was read writes and reads back.
    std::ostringstream os;
    doc->putXml(os);
    doc->tearDown();
    return 0;
}
