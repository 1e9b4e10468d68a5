// Formulas the real kernel typesets: it writes the content of values to
// files, and the front end reads them over the shipped template definitions.
#ifndef KALIX_TESTS_KXMATH_KERNEL_CONTENT_H
#define KALIX_TESTS_KXMATH_KERNEL_CONTENT_H

#include "content_test_support.h"
#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "mut/mut_ref.h"

#include "../support/kalix_pipe.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace MathTest {

// The shipped template definitions of kernel content.
inline bool load_templates(Tark::TemplateTable& table)
{
    return init_templates(table, shipped_templates_xml());
}

// The formula of a content file the kernel wrote (removed after reading),
// with the reader's status in *status when asked; null unless it reads.
inline Mut::Ref<Tark::MathNode> read_content(std::string const& file, Tark::TemplateTable& table,
                                             int* status = nullptr)
{
    std::string const bytes = slurp(file);
    std::remove(file.c_str());
    std::vector<unsigned char> b(bytes.begin(), bytes.end());
    MTbufferStream in(b.data(), unsigned(b.size()));
    MTxdrScanner scan(&in, 2);
    Tark::MT_2D_Parser parser(&scan);
    Tark::MathNode* node = nullptr;
    std::string text;
    int const st = parser.read(&table, &node, text);
    if (status)
        *status = st;
    return Mut::Ref<Tark::MathNode>(st == 0 ? node : nullptr);
}

// The content of each value (a kernel expression), written by the kernel
// to a file of its own in a new folder, which goes with this.
struct KernelContents {
    explicit KernelContents(std::vector<std::string> const& values)
    {
        char name[] = "/tmp/kxmath-content.XXXXXX";
        if (!mkdtemp(name))
            return;
        dir = name;
        std::string input = "PRETTYPRINT := FALSE:\n";
        for (std::size_t i = 0; i < values.size(); ++i) {
            files.push_back(dir + "/" + std::to_string(i) + ".mcode");
            input += "stdlib::writeContent(\"" + files.back() + "\", " + values[i] + "):\n";
        }
        out = kxRunPiped(KALIX_BIN, KALIX_LIB, input);
    }
    ~KernelContents()
    {
        if (!dir.empty())
            rmdir(dir.c_str());
    }
    KernelContents(KernelContents const&) = delete;
    KernelContents& operator=(KernelContents const&) = delete;

    // A file for each of n values, and the templates to read them with.
    bool ready(std::size_t n) { return files.size() == n && load_templates(table); }
    // The formula of value i, which goes with its file.
    Mut::Ref<Tark::MathNode> read(std::size_t i, int* status = nullptr)
    {
        return read_content(files.at(i), table, status);
    }

    Tark::TemplateTable table;
    std::string dir;
    std::vector<std::string> files;
    // What the kernel printed.
    std::string out;
};

} // namespace MathTest

#endif
