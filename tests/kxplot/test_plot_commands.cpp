/*
 * Checks the command text at three levels: one property written by its putCmd, one element through
 * cmd(), and a whole document through doc->putCmd, whose flag chooses between plot( and
 * plot::replot(. The tests on PlotFixture's document use the classes of plot_fixture.h, so the
 * expected text follows their tables and child rules. The zoom test loads its own PlotDocument
 * from XML instead, because it needs the real scene and coordinate system.
 */
#include "plot_fixture.h"

using namespace PlotTest;

namespace {

class Commands : public PlotFixture {};


} // namespace

TEST_F(Commands, ValueTexts)
{
    TScene* s = add<TScene>(canvas, tok_Scene2d);
    // Only the named property is written, to a new stream, so attributes left on s by earlier
    // calls do not show up.
    auto option = [&](Token name, char const* value) {
        s->setAttributeString(name, value);
        std::ostringstream os;
        CmdOStream c(os, tok_MM);
        s->propertyInfo(name)->putCmd(c, s->getAttribute(name));
        return os.str();
    };
    // Alpha 0x80 is 128, and 128 / 255 gives 0.501961 at six significant digits. A colour without
    // alpha, as in the next case, writes three components.
    EXPECT_EQ(option(tok_LineColor, "#ff000080"), "  LineColor=[1,0,0,0.501961]");
    EXPECT_EQ(option(tok_LineColor, "#ffffff"), "  LineColor=[1,1,1]");
    EXPECT_EQ(option(tok_TitleFont, "'Times' 11"), "  TitleFont=[\"Times\",11,[0,0,0],Left]");
    // The order of the output is fixed: Bold comes before Italic although the input names Italic
    // first. The quote in the family name is escaped.
    EXPECT_EQ(option(tok_TitleFont, "'A\"b' 9 Italic Bold Right"), "  TitleFont=[\"A\\\"b\",9,Bold,Italic,[0,0,0],Right]");
    EXPECT_EQ(option(tok_Visible, "0"), "  Visible=FALSE");
    EXPECT_EQ(option(tok_id, "a\"b"), "  id=\"a\\\"b\"");
    EXPECT_EQ(option(tok_Name, "x\\y"), "  Name=\"x\\\\y\"");
    EXPECT_EQ(option(tok_Point1, "1 2"), "  Point1=[1,2]");
    EXPECT_EQ(option(tok_Point2, "1 2 0.5"), "  Point2=[1,2,0.5]");
    // Six significant digits are kept, so 1234567 turns into 1.23457e+06.
    EXPECT_EQ(option(tok_CurrentTime, "1234567"), "  CurrentTime=1.23457e+06");
    EXPECT_EQ(option(tok_OutputUnits, "In"), "  OutputUnits=In");
    std::ostringstream os;
    // The unit belongs to the stream: 25.4 millimetres are written as 1 on one made for inches.
    CmdOStream c(os, tok_In);
    s->setAttributeString(tok_Width, "25.4");
    s->propertyInfo(tok_Width)->putCmd(c, s->getAttribute(tok_Width));
    EXPECT_EQ(os.str(), "  Width=1");
}

TEST_F(Commands, ExpressionAndStringElements)
{
    PlotElement* named = add<PlotElement>(canvas, tok_ParameterName);
    text(named, "  \t");
    // Text of blanks and tabs alone counts as no expression and is written as NIL.
    EXPECT_EQ(cmd(named), "  ParameterName=NIL");
    Mut::Ref<PlotElement> sq = doc->make(tok_ParameterName);
    text(sq, "x^2");
    EXPECT_EQ(cmd(sq), "  ParameterName=(x^2)");
    PlotElement* header = add<PlotElement>(canvas, tok_Header);
    text(header, "say \"hi\"");
    EXPECT_EQ(cmd(header), "  Header=\"say \\\"hi\\\"\"");
    Mut::Ref<PlotElement> seq = doc->make(tok_IExpr);
    // The sequence element writes neither a name nor brackets, only its text, or NIL without one.
    EXPECT_EQ(cmd(seq), "NIL");
    text(seq, "a, b");
    EXPECT_EQ(cmd(seq), "a, b");
}

TEST_F(Commands, LayoutOfTheWholeCommand)
{
    canvas->setAttributeString(tok_Width, "120");
    // True is also the default, yet Visible is written below because it was set.
    canvas->setAttributeString(tok_Visible, "1");
    // The style has no attributes yet, so the first command shows no trace of it.
    TStyle* style = add<TStyle>(canvas, tok_Scene2dStyle);
    TScene* a = add<TScene>(canvas, tok_Scene2d);
    add<TScene>(canvas, tok_Scene2d);
    PlotElement* h = add<PlotElement>(a, tok_Header);
    text(h, "Demo");
    std::ostringstream os;
    doc->putCmd(os, false);
    EXPECT_EQ(os.str(), "plot(\n"
                        "  plot::Canvas(\n"
                        "    Visible=TRUE,\n"
                        "    Width=120,\n"
                        "    plot::Scene2d(\n"
                        "      Header=\"Demo\"),\n"
                        "    plot::Scene2d(\n"
                        "))):");
    // Now the style has something to write: its option goes between the canvas's own attributes
    // and the first scene, under the name from TStyle::getCmdType().
    style->setAttributeString(tok_LineColor, "#ffffff");
    std::ostringstream re;
    doc->putCmd(re, true);
    EXPECT_EQ(re.str().substr(0, 13), "plot::replot(");
    EXPECT_NE(re.str().find("    Width=120,\n    plot::Scene2d::LineColor=[1,1,1],\n    plot::Scene2d("),
              std::string::npos);
    EXPECT_EQ(re.str().substr(re.str().size() - 2), "):");
}

TEST_F(Commands, OutputUnitsOfTheCanvas)
{
    canvas->setAttributeString(tok_OutputUnits, "In");
    canvas->setAttributeString(tok_Width, "25.4");
    std::ostringstream os;
    doc->putCmd(os, false);
    // TDocument's canvas takes OutputUnits from the plain token property of SceneTable and so
    // writes In, where the real Canvas writes unit::inch.
    EXPECT_EQ(os.str(), "plot(\n  plot::Canvas(\n    OutputUnits=In,\n    Width=1)):");
}

// A 2D zoom is the scene's view: the command form carries it as the scene's
// view options, and the system keeps its own box, so that the kernel
// samples what is shown and the plot it writes back still resets to its
// own box. A view that is no range is left out.
TEST_F(Commands, AZoomGoesWithTheSceneApartFromTheSystemsBox)
{
    // Puts the given view after the coordinate system inside the scene; an empty string leaves the
    // scene without one.
    auto command = [](std::string const& view, bool replot = true) {
        Mut::Ref<PlotDocument> d = loadXpd(
            "<Canvas><Scene2d><CoordinateSystem2d AutoViewingBox=\"14\" Name=\"a\">"
            "<ViewingBoxXMin Val=\"0\">0</ViewingBoxXMin><XAxisTitle>t</XAxisTitle>"
            "</CoordinateSystem2d>" + view + "</Scene2d></Canvas>");
        std::ostringstream os;
        d->putCmd(os, replot);
        return os.str();
    };
    // The text without a view, kept as the yardstick for the refused views at the end.
    std::string const own = command("");
    EXPECT_NE(own.find("ViewingBoxXMin=(0)"), std::string::npos) << own;
    EXPECT_EQ(own.find("ViewingBoxXMax"), std::string::npos) << own;
    EXPECT_EQ(own.find("ViewXMin"), std::string::npos) << own;

    for (bool replot : {true, false}) {
        std::string const zoomed =
            command("<View2d ViewXMin=\"-0.5\" ViewXMax=\"2.25\" ViewYMin=\"1e-07\" ViewYMax=\"3\"/>", replot);
        // The view options come after the bracket that closes the system, so they belong to the
        // scene.
        EXPECT_NE(zoomed.find("        XAxisTitle=\"t\"),\n"
                              "      ViewXMin=(-0.5),\n"
                              "      ViewXMax=(2.25),\n"
                              "      ViewYMin=(1e-07),\n"
                              "      ViewYMax=(3)))"),
                  std::string::npos)
            << zoomed;
        EXPECT_NE(zoomed.find("ViewingBoxXMin=(0)"), std::string::npos) << zoomed;
        // The view's upper x of 2.25 must not turn into a box limit of the system.
        EXPECT_EQ(zoomed.find("ViewingBoxXMax"), std::string::npos) << zoomed;
    }
    // A reversed x range, a missing upper y and a NaN lower y. In the last two the x range is
    // good, yet the command must equal the one without a view, so a single bad limit drops all
    // four options.
    for (char const* view : {"<View2d ViewXMin=\"2\" ViewXMax=\"1\" ViewYMin=\"0\" ViewYMax=\"3\"/>",
                             "<View2d ViewXMin=\"1\" ViewXMax=\"2\" ViewYMin=\"0\"/>",
                             "<View2d ViewXMin=\"1\" ViewXMax=\"2\" ViewYMin=\"nan\" ViewYMax=\"3\"/>"})
        EXPECT_EQ(command(view), own) << view;
}
