// libFuzzer target: arbitrary bytes read as formula XML, fed in uneven
// pieces, over a table with the built-in templates and a few defined ones.
// Reading must end without a fault; a formula that was read must write,
// read back and write again to the same text.
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "mathedit/math_xml.h"
#include "mcode/mt_stream.h"
#include "xml/xml_parser.h"

#include "fuzz_templates.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

char const kTemplates[] = R"(<mathsetup>
<content id="divide" arity="2" prio="3000"><layout><mfrac><oper idx="0"/><oper idx="1"/></mfrac></layout></content>
<content id="sqrt" arity="1"><layout><msqrt><oper idx="0"/></msqrt></layout></content>
<content id="matrix" arity="0*"><layout><optable><oper/></optable></layout></content>
</mathsetup>)";

Tark::TemplateTable& table()
{
    static Tark::TemplateTable* t = [] {
        // The front end runs in a UTF-8 locale. In the "C" locale a style
        // name beyond ASCII already reads as bytes the writer must leave out,
        // and the empty style="" it writes then reads as no style at all.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        Tark::TemplateTable* tab = fuzz_template_table(kTemplates);
        // The reader's reports are of no interest here.
        std::cerr.rdbuf(nullptr);
        return tab;
    }();
    return *t;
}

// The formula read from text, or null; piece varies the chunk sizes.
Mut::Ref<Tark::MathRootNode> read(std::string const& text, std::size_t piece)
{
    Tark::MathEditContentHandler h(&table());
    Xml::Parser p(&h, true, nullptr);
    try {
        for (std::size_t pos = 0;;) {
            std::size_t const n = std::min(piece, text.size() - pos);
            bool const last = pos + n == text.size();
            if (!p.parse(text.data() + pos, unsigned(n), last))
                return nullptr;
            pos += n;
            if (last)
                break;
        }
    } catch (Tark::BadMathEditContent const&) {
        return nullptr;
    }
    return h.finished ? Mut::Ref<Tark::MathRootNode>(h.node()) : nullptr;
}

std::string write(Tark::MathRootNode* r)
{
    std::ostringstream os;
    r->put_xml(os);
    return os.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    Mut::Ref<Tark::MathRootNode> first = read(text, 1 + size % 13);
    if (!first)
        return 0;
    std::string const once = write(first.get());
    Mut::Ref<Tark::MathRootNode> second = read(once, once.size() + 1);
    if (!second || write(second.get()) != once)
        std::abort();
    return 0;
}
