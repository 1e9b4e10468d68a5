// Printing a view to a file and running the reader that renders it back.
#ifndef TESTS_KXRENDER2D_PRINT_TEST_H
#define TESTS_KXRENDER2D_PRINT_TEST_H

#include "render2d_test.h"
#include "../kxtark/tark_test_support.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace R2dTest {

// A fresh path in /tmp ending in suffix; nothing exists there yet.
inline std::string tempPath(char const* suffix)
{
    char path[] = "/tmp/kxrender2d_XXXXXX";
    int const fd = mkstemp(path);
    close(fd);
    std::remove(path);
    return std::string(path) + suffix;
}

// Runs cmd through the shell; its exit status, its output and errors in output.
inline constexpr auto& run = TarkTest::run_command;

// Prints the view into a Writer over page (in twips) saved at path.
template <class Writer>
void print(Graph2d::PlotView& view, std::string const& path, Tark::Extension const& page)
{
    std::ofstream file(path);
    Writer w(file, page);
    w.put_header();
    view.on_print(&w);
    w.put_footer();
}

} // namespace R2dTest

#endif
