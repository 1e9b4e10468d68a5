// Plots made by the real kernel's library: the notebook's reader takes the
// file without a report, and the command it makes of the plot, run in the
// kernel again, gives the same file.
#include "plot_objects.h"

#include "plot/plot_xpd.h"

#include "kalix_pipe.h"

#include <fstream>
#include <regex>

using namespace PlotTest;

namespace {

// The files the kernel wrote for the statements, in order; each removed
// once read.
std::vector<std::string> plotFiles(std::string const& input, std::string* out = nullptr)
{
    std::string const text = kxRunPiped(KALIX_BIN, KALIX_LIB, input);
    if (out)
        *out = text;
    std::vector<std::string> files;
    std::regex const written("plot written to (\\S+)");
    for (std::sregex_iterator i(text.begin(), text.end(), written), e; i != e; ++i) {
        std::ifstream in((*i)[1].str());
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove((*i)[1].str().c_str());
    }
    return files;
}

Mut::Ref<PlotDocument> read(std::string const& text)
{
    Mut::Ref<PlotDocument> doc(new PlotDocument);
    doc->domErrorHdl(collect);
    XpdParserHandler handler(doc, true, collect);
    XpdParser parser(&handler, true, nullptr);
    EXPECT_TRUE(parser.parseSave(text.data(), unsigned(text.size()), true)) << reports();
    return doc;
}

// The command of the document on one line, as the kernel reads it.
std::string command(PlotDocument* doc, bool replot)
{
    std::ostringstream os;
    doc->putCmd(os, replot);
    std::string cmd = os.str();
    for (char& c : cmd)
        if (c == '\n')
            c = ' ';
    return cmd;
}

struct PlotKernel : ::testing::Test {
    void SetUp() override { reports().clear(); }
};

} // namespace

TEST_F(PlotKernel, KernelFileReadsAndItsCommandGivesTheSameFile)
{
    std::vector<std::string> const plots = {
        "plot(plot::Function2d(sin(x), x = 0..PI)):",
        "plot(plot::Function2d(sin(x), x = 0..PI), plot::Point2d([1, 1/2])):",
        "plot(plot::Function2d(1/x, x = -1..1, XMesh = 20, LineColor = [1, 0, 0], "
        "LinesVisible = TRUE, Name = \"a & <b>\"), Width = 120):",
        "plot(plot::Curve2d([cos(u), sin(u)], u = 0..2*PI, UMesh = 30, LineWidth = 0.5)):",
        "plot(plot::Function3d(x^2 - y^2, x = -1..1, y = -1..1, XMesh = 5, YMesh = 4)):",
        "plot(plot::Surface([u, v, u*v], u = 0..1, v = 0..2), plot::Point3d(1, 2, 3), "
        "plot::Curve3d([u, u^2, ln(u)], u = 0..1)):",
    };
    for (std::string const& statement : plots) {
        reports().clear();
        std::vector<std::string> const first = plotFiles(statement + "\n");
        ASSERT_EQ(first.size(), 1u) << statement;
        Mut::Ref<PlotDocument> doc = read(first[0]);
        ASSERT_TRUE(doc->documentElement()) << statement;
        EXPECT_EQ(reports(), "") << statement << "\n" << first[0];
        for (bool replot : {false, true}) {
            std::string const cmd = command(doc, replot);
            std::vector<std::string> const again = plotFiles(cmd + "\n");
            ASSERT_EQ(again.size(), 1u) << cmd;
            EXPECT_EQ(again[0], first[0]) << cmd;
        }
        doc->tearDown();
    }
}

TEST_F(PlotKernel, SingularitiesCutTheGraphAndNoCoordinateIsNotFinite)
{
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Function2d(1/x, x = -1..1, XMesh = 21), plot::Function2d(sqrt(x), x = -1..1, XMesh = 21)):\n"
        "plot(plot::Function3d(ln(x*y), x = -1..1, y = -1..1, XMesh = 5, YMesh = 5)):\n");
    ASSERT_EQ(files.size(), 2u);
    Mut::Ref<PlotDocument> doc = read(files[0]);
    EXPECT_EQ(reports(), "");
    // 1/x: two pieces either side of 0; sqrt: the half from 0
    std::size_t polys = 0;
    for (std::size_t at = files[0].find("<Poly2d>"); at != std::string::npos; at = files[0].find("<Poly2d>", at + 1))
        ++polys;
    EXPECT_EQ(polys, 3u) << files[0];
    for (std::string const& f : files) {
        EXPECT_EQ(f.find("nan"), std::string::npos) << f;
        EXPECT_EQ(f.find("inf"), std::string::npos) << f;
    }
    doc->tearDown();
}

TEST_F(PlotKernel, BadOptionsAreErrorsNamingObjectAndOption)
{
    std::string out;
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Function2d(sin(x), x = 0..PI, Foo = 3)):\n"
        "plot(plot::Function2d(sin(x), x = 0..PI, XMesh = 1/2)):\n"
        "plot(plot::Function2d(sin(x), x = 1..1)):\n"
        "plot(plot::Point2d([1, I])):\n"
        "plot(3):\n",
        &out);
    EXPECT_TRUE(files.empty()) << out;
    EXPECT_NE(out.find("plot::Function2d: unknown option Foo"), std::string::npos) << out;
    EXPECT_NE(out.find("plot::Function2d: wrong value for option XMesh: 1/2"), std::string::npos) << out;
    EXPECT_NE(out.find("plot::Function2d: empty range 1..1"), std::string::npos) << out;
    EXPECT_NE(out.find("plot::Point2d: the position is not a real point"), std::string::npos) << out;
    EXPECT_NE(out.find("plot: not a plot object: 3"), std::string::npos) << out;
}
