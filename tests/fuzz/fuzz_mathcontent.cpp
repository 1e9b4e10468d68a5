// libFuzzer target: arbitrary bytes read as a MathContent value over a table
// with the built-in templates and a few defined ones. Reading must end
// without a fault; a formula that was read must write, read back and write
// again to the same bytes.
#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"

#include "fuzz_templates.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

char const kTemplates[] = R"(<mathsetup>
<content id="times" arity="2*" prio="2000"><layout><oprow><oper prio="2000"/><mo>&amp;CenterDot;</mo></oprow></layout></content>
<content id="divide" arity="2" prio="3000"><layout><mfrac><oper idx="0"/><oper idx="1"/></mfrac></layout></content>
<content id="power" arity="2" prio="4000"><layout><msup><oper idx="0" prio="4000"/><oper idx="1"/></msup></layout></content>
<content id="apply" arity="1*" dummies="2"><layout><mrow><oper idx="0"/><mo form="prefix">(</mo><oprow idx="1,-1"><oper/><mo>,</mo></oprow><mo form="postfix">)</mo></mrow></layout></content>
<content id="matrix" arity="0*"><layout><optable><oper/></optable></layout></content>
</mathsetup>)";

Tark::TemplateTable& table()
{
    static Tark::TemplateTable* t = fuzz_template_table(kTemplates);
    return *t;
}

int read(std::vector<unsigned char>& bytes, Tark::MathNode** node)
{
    MTbufferStream in(bytes.data(), unsigned(bytes.size()));
    MTxdrScanner scan(&in, 2);
    Tark::MT_2D_Parser parser(&scan);
    std::string text;
    return parser.read(&table(), node, text);
}

std::vector<unsigned char> write(Tark::MathNode* node)
{
    MTheapStream out(0, 4096);
    MTxdrScanner scan(&out, 2);
    Tark::MT_2D_Parser parser(&scan);
    if (parser.write(&table(), node, true) != 0)
        std::abort();
    return std::vector<unsigned char>(out.data(), out.data() + out.length());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    Tark::MathNode* node = nullptr;
    if (read(bytes, &node) != 0)
        return 0;
    Mut::Ref<Tark::MathNode> first(node);
    std::vector<unsigned char> once = write(node);
    Tark::MathNode* again = nullptr;
    if (read(once, &again) != 0)
        std::abort();
    Mut::Ref<Tark::MathNode> second(again);
    if (write(again) != once)
        std::abort();
    return 0;
}
