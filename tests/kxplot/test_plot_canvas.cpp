/*
 * Exercises a real PlotDocument and its Canvas through their public calls: defaults, refused
 * values and children, undo, selection, cloning, and the XML and command texts. RealFixture gives
 * each test a new document with an appended Canvas and an empty reports() string. Refusals show up
 * twice, as the code domCode() returns, where 0 means none, and as text added to reports(). That
 * text accumulates within a test, so exact comparisons of it depend on what was refused before.
 */
#include "plot_fixture.h"

#include "dom/mdom_range.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_object.h"
#include "plot/plot_scene.h"

#include <cmath>

using namespace PlotTest;

namespace {

class CanvasTest : public RealFixture {};

} // namespace

TEST_F(CanvasTest, Defaults)
{
    EXPECT_EQ(canvas->getWidth(), 100);
    EXPECT_EQ(canvas->getHeight(), 75);
    EXPECT_EQ(canvas->getLayout(), tok_Tabular);
    EXPECT_EQ(canvas->getOutputUnits(), tok_MM);
    EXPECT_EQ(canvas->getBackgroundColor().value, 0xFFFFFFFFu);
    EXPECT_EQ(canvas->getBorderColor().value, 0xFF000000u);
    EXPECT_EQ(canvas->getRows(), 0);
    EXPECT_FALSE(canvas->getAutoPlay());
    // NaN is unequal even to itself, so unset times are tested with isnan and not with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(canvas->getInitialTime()));
    EXPECT_TRUE(std::isnan(canvas->getCurrentTime()));
    EXPECT_EQ(canvas->getHeaderFont(), FontStyle::standard());
    EXPECT_EQ(canvas->getHeaderAlignment(), tok_Center);
    // The getters above answer defaults that are not stored, so no attribute is written.
    EXPECT_EQ(xml(canvas), "<Canvas></Canvas>");
    std::ostringstream os;
    doc->putXml(os);
    // The document adds the XML declaration and the last line break, which the element's own
    // putXml leaves out.
    EXPECT_EQ(os.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas></Canvas>\n");
}

TEST_F(CanvasTest, ValueChecksAndClamps)
{
    // A number outside the allowed range gives 3, while text that is no number gives 12.
    EXPECT_EQ(domCode([&] { canvas->setAttributeString(tok_Width, "0"); }), 3);
    EXPECT_EQ(domCode([&] { canvas->setAttributeString(tok_Width, "-5"); }), 3);
    EXPECT_EQ(domCode([&] { canvas->setAttributeString(tok_Width, "abc"); }), 12);
    // A negative margin is not refused like a negative width: it is taken and becomes 0.
    canvas->setAttributeString(tok_TopMargin, "-3");
    EXPECT_EQ(canvas->getTopMargin(), 0);
    // The refused widths above have added reports, which would spoil the exact comparison below.
    reports().clear();
    EXPECT_EQ(domCode([&] { canvas->setAttributeString(tok_Layout, "Left"); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute 'Layout']\n");
    EXPECT_EQ(domCode([&] { canvas->setAttributeString(tok_Rows, "-1"); }), 3);
    // Here the name is refused and not the value: XMesh is no attribute of a Canvas, which gives
    // 15.
    EXPECT_EQ(domCode([&] { canvas->setAttributeString(tok_XMesh, "3"); }), 15);
}

TEST_F(CanvasTest, CommandFormUnitsIdAndConsistent)
{
    canvas->setAttributeString(tok_OutputUnits, "In");
    canvas->setAttributeString(tok_Width, "25.4");
    canvas->setAttributeString(tok_id, "c1");
    canvas->setAttributeString(tok_Consistent, "1");
    canvas->setAttributeString(tok_InitialTime, "nan");
    std::ostringstream os;
    doc->putCmd(os, false);
    // 25.4 is stored in millimetres and becomes 1 in inches here, while the XML below keeps 25.4.
    // The id appears only in the command and Consistent only in the XML; the NaN InitialTime is in
    // neither.
    EXPECT_EQ(os.str(), "plot(\n  plot::Canvas(\n    OutputUnits=unit::inch,\n    Width=1,\n    id=\"c1\")):");
    EXPECT_EQ(xml(canvas), "<Canvas Consistent=\"1\" OutputUnits=\"In\" Width=\"25.4\"></Canvas>");
}

TEST_F(CanvasTest, LayoutChangesAreRecordedOnlyWhenTheyChangeSomething)
{
    // Empties the stack so that canUndo() speaks only of the layout calls below.
    doc->clearUndoStack();
    // Tabular is already the default, so this call changes nothing and must leave no undo step.
    canvas->setLayout(tok_Tabular);
    EXPECT_FALSE(doc->canUndo());
    canvas->setLayout(tok_Vertical);
    EXPECT_TRUE(doc->canUndo());
    EXPECT_EQ(canvas->getLayout(), tok_Vertical);
}

TEST_F(CanvasTest, ChildRules)
{
    add(canvas, tok_Header);
    EXPECT_EQ(domCode([&] { canvas->appendChild(make(tok_Header)); }), 3);
    // Compared before the next refusal, which would add to the text.
    EXPECT_EQ(reports(), "PlotDom error: option child 'Header' defined twice [parent 'Canvas']\n");
    EXPECT_EQ(domCode([&] { canvas->appendChild(make(tok_IExpr)); }), 3);
    add(canvas, tok_Footer);
    // Header's bit 1 and Footer's bit 2 together.
    EXPECT_EQ(canvas->optionChildren(), 3u);
}

TEST_F(CanvasTest, DocumentSelectionDeleteAndTimes)
{
    EXPECT_TRUE(std::isnan(doc->getNextAnimationTime(0, false)));
    PlotElement* header = add(canvas, tok_Header);
    text(header, "Demo");
    // Set to 1 so that the deletion below can be seen to reset it, and the undo to bring it back
    // along with the header.
    canvas->setAttributeString(tok_Consistent, "1");
    doc->selectElement(header);
    EXPECT_EQ(doc->selectedElement(), header);
    EXPECT_TRUE(doc->canDeleteSelection());
    doc->deleteSelection();
    EXPECT_EQ(canvas->findChild(tok_Header), nullptr);
    EXPECT_FALSE(valueOf<Mut::BoolVariant>(canvas->getAttribute(tok_Consistent)));
    doc->undo();
    // Pointers are compared: undo puts back the same element, not a copy.
    EXPECT_EQ(canvas->findChild(tok_Header), header);
    EXPECT_TRUE(valueOf<Mut::BoolVariant>(canvas->getAttribute(tok_Consistent)));
    // The Canvas can be selected but not deleted.
    doc->selectElement(canvas);
    EXPECT_FALSE(doc->canDeleteSelection());
    doc->deselect();
    EXPECT_EQ(doc->selectedElement(), nullptr);

    std::ostringstream os;
    doc->putCmd(os, true);
    EXPECT_EQ(os.str().substr(0, 14), "plot::replot(\n");
    EXPECT_EQ(os.str().substr(os.str().size() - 2), "):");

    doc->setCurrentAnimationTime(2.5);
    // The test sets no InitialTime, yet the initial time follows the current time just set.
    EXPECT_EQ(doc->getInitialAnimationTime(), 2.5);
    // A document without a Canvas must answer NaN to both questions. TearDown() handles only the
    // fixture's document, so this one is torn down by hand.
    Mut::Ref<PlotDocument> empty = new PlotDocument;
    EXPECT_TRUE(std::isnan(empty->getInitialAnimationTime()));
    EXPECT_TRUE(std::isnan(empty->getNextAnimationTime(0, false)));
    empty->tearDown();
}

TEST_F(CanvasTest, FactoryAnswersNullForTagsWithoutClass)
{
    // These tokens exist, but the factory has no element class for them.
    EXPECT_EQ(doc->createElement(tok_P2), nullptr);
    EXPECT_EQ(doc->createElement(tok_P3), nullptr);
    EXPECT_EQ(doc->createElement(tok_Absolute), nullptr);
    EXPECT_EQ(doc->createElement(Token()), nullptr);
    // This element gets no parent, so the Ref is what holds it.
    Mut::Ref<MDom::Element> h = doc->createElement(tok_Header);
    EXPECT_EQ(h->nodeName(), tok_Header);
}

TEST_F(CanvasTest, SetDefaultsGivesTheStandardValues)
{
    canvas->setDefaults();
    // 120 by 80 differs from the 100 by 75 of an untouched canvas, so the values were really set.
    EXPECT_EQ(canvas->getWidth(), 120);
    EXPECT_EQ(canvas->getHeight(), 80);
    EXPECT_EQ(canvas->getBorderColor().value, 0xFFFFFFFFu);
    EXPECT_STREQ(canvas->getHeaderFont().family.text(), "Sans Serif");
    EXPECT_EQ(canvas->getHeaderFont().size, 14u);
    // All fourteen style children, every listed value taken.
    EXPECT_EQ(canvas->items(), 14u);
    auto* scene2 = dynamic_cast<Scene2dStyle*>(canvas->findChild(tok_Scene2dStyle));
    auto* scene3 = dynamic_cast<Scene3dStyle*>(canvas->findChild(tok_Scene3dStyle));
    ASSERT_TRUE(scene2 && scene3);
    EXPECT_EQ(scene2->attributes().size(), 6u);
    EXPECT_EQ(scene3->attributes().size(), 10u);
    EXPECT_FALSE(scene2->getLegendVisible());
    EXPECT_EQ(scene2->getYXRatio(), 1);
    EXPECT_EQ(scene3->getLighting(), tok_Automatic);
    EXPECT_EQ(scene3->getBackgroundColor2().value, 0xFFC0C0C0u);
    EXPECT_EQ(scene3->getLegendFont().size, 12u);
    auto* cs2 = dynamic_cast<CoordinateSystem2dStyle*>(canvas->findChild(tok_CoordinateSystem2dStyle));
    ASSERT_TRUE(cs2);
    EXPECT_EQ(cs2->getXAxisTitleAlignment(), tok_End);
    EXPECT_EQ(cs2->getTicksLength(), 2);
    EXPECT_EQ(cs2->getGridLineColor().value, 0xFF708090u);
    auto* cs3 = dynamic_cast<CoordinateSystem3dStyle*>(canvas->findChild(tok_CoordinateSystem3dStyle));
    ASSERT_TRUE(cs3);
    EXPECT_TRUE(cs3->getZAxisVisible());
    // The object styles: Default first, then the nine typed ones.
    std::vector<ObjStyle*> styles;
    for (MDom::Node* n = canvas->firstChild(); n; n = n->nextSibling())
        if (ObjStyle* s = dynamic_cast<ObjStyle*>(n))
            styles.push_back(s);
    // Must stop the test on a wrong count, since styles[9] is read further down.
    ASSERT_EQ(styles.size(), 10u);
    std::string types;
    for (ObjStyle* s : styles)
        types += std::string(s->getType().text()) + " ";
    EXPECT_EQ(types, "Default Surface Curve2d Curve3d Function2d Implicit2d Polygon2d VectorField2d VectorField3d "
                     "Plane ");
    EXPECT_EQ(styles[0]->attributes().size(), 65u);
    EXPECT_EQ(styles[0]->getFrames(), 50);
    EXPECT_EQ(styles[0]->getTipAngle(), 0.1745329252);
    EXPECT_EQ(styles[0]->getFillPattern(), tok_DiagonalLines);
    EXPECT_EQ(styles[0]->getLegendColor(), tok_LineColor);
    EXPECT_EQ(styles[2]->getUMesh(), 121);
    EXPECT_EQ(styles[2]->getLineColor().value, 0xFF000000u); // a sibling Default is no source
    EXPECT_EQ(styles[9]->getFillColor().value, 0xFF99CCFFu);
    // A value refused by setDefaults() would have left a report here.
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(CanvasTest, ClonesCarryAttributesAndChildren)
{
    canvas->setAttributeString(tok_Width, "12.5");
    text(add(canvas, tok_Header), "H");
    Mut::Ref<MDom::Node> c = canvas->cloneNode(true);
    // Comparing with the original's XML covers the Width attribute, the Header child and its text
    // at once.
    EXPECT_EQ(xml(c), xml(canvas));
}

TEST_F(CanvasTest, WorkedCommandExample)
{
    canvas->setAttributeString(tok_Width, "120");
    canvas->setAttributeString(tok_Height, "80");
    text(add(canvas, tok_Header), "Demo");
    std::ostringstream os;
    doc->putCmd(os, false);
    // Height is written before Width although it was set second, and the child follows the
    // attributes.
    EXPECT_EQ(os.str(), "plot(\n  plot::Canvas(\n    Height=80,\n    Width=120,\n    Header=\"Demo\")):");
}

// A child moved within its own parent leaves before it comes back: an option
// child does not meet itself, and a point keeps its number of coordinates.
TEST_F(CanvasTest, MovesWithinOneParent)
{
    PlotElement* header = add(canvas, tok_Header);
    PlotElement* footer = add(canvas, tok_Footer);
    // Opens a new task so that the undo below takes back the move alone and not the adding of the
    // two children.
    doc->newUndoTask();
    EXPECT_EQ(domCode([&] { canvas->insertBefore(footer, header); }), 0);
    EXPECT_EQ(canvas->firstChild(), footer);
    EXPECT_EQ(canvas->lastChild(), header);
    EXPECT_TRUE(reports().empty()) << reports();
    doc->undo();
    EXPECT_EQ(canvas->firstChild(), header);
    EXPECT_EQ(canvas->lastChild(), footer);

    Mut::Ref<PlotElement> point = make(tok_Point2d);
    // A new Point2d already has two children, so four more make the six counted below, and the
    // number stays above two while one is out.
    for (int i = 0; i < 4; ++i)
        point->appendChild(make(tok_IExpr));
    MDom::Node* last = point->lastChild();
    EXPECT_EQ(domCode([&] { point->insertBefore(last, point->firstChild()); }), 0);
    EXPECT_EQ(point->firstChild(), last);
    EXPECT_EQ(point->items(), 6u);

    // A refused move leaves the child where it was.
    Mut::Ref<PlotElement> pair = make(tok_Point2d);
    // With only two coordinates, taking the second out first would leave one, so the move is
    // refused with 3. The child must still be in its old place afterwards.
    MDom::Node* second = pair->lastChild();
    EXPECT_EQ(domCode([&] { pair->insertBefore(second, pair->firstChild()); }), 3);
    EXPECT_EQ(pair->lastChild(), second);
    EXPECT_EQ(pair->items(), 2u);
}
