// Titles and expressions kept as the text of a child element, read from and
// written to real plot documents: the text helpers, the storing of texts and
// expressions, numbers written straight into the computed image, intensities
// and viewing-box bounds.
#include "plotgrid_test.h"
#include "LUMO/property/plotproperties.h"
#include "LUMO/property/plotpropertiesimpl.h"
#include "LUMO/property/plotpropertiesview.h"
#include "LUMO/property/plotpropertyeditors.h"
#include "dom/mdom_range.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"
#include "uicore/dialoghelpers.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace PlotDom;
using namespace LumoTest;

namespace {

// The values are chosen to tell cases apart. The box object has an XMin expression but none for
// XMax, so both changing and adding a child can be tested. Its three boxes lie in two images and
// carry the bounds 1, 2 and 3, which shows order and completeness. The 2D system starts with all
// six low bits of AutoViewingBox set.
const char* const textsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"200\" Height=\"100\" Consistent=\"1\">"
    "<Scene3d Consistent=\"1\"><CoordinateSystem3d Consistent=\"1\">"
    "<Obj3d Type=\"Box\" Consistent=\"1\"><Expr Opt=\"XMin\">-1</Expr><Title>L1\nL2</Title>"
    "<Img3d Param=\"0\">"
    "<Box XMax=\"1\" XMin=\"-1\" YMax=\"1\" YMin=\"-1\" ZMax=\"1\" ZMin=\"-1\"></Box>"
    "<Box XMax=\"2\" XMin=\"-2\" YMax=\"2\" YMin=\"-2\" ZMax=\"2\" ZMin=\"-2\"></Box>"
    "</Img3d>"
    "<Img3d Param=\"1\"><Box XMax=\"3\" XMin=\"-3\" YMax=\"3\" YMin=\"-3\" ZMax=\"3\" ZMin=\"-3\"></Box></Img3d>"
    "</Obj3d>"
    "<Obj3d Type=\"PointLight\">"
    "<Img3d Param=\"0\"><PointLight Position=\"1 2 3\" LightIntensity=\"0.5\"></PointLight></Img3d>"
    "<Img3d Param=\"1\"><PointLight Position=\"4 5 6\" LightIntensity=\"0.5\"></PointLight></Img3d>"
    "</Obj3d>"
    "</CoordinateSystem3d></Scene3d>"
    "<Scene2d><CoordinateSystem2d AutoViewingBox=\"63\">"
    "<Obj2d Type=\"Function2d\"></Obj2d>"
    "</CoordinateSystem2d></Scene2d>"
    "</Canvas>\n";

// Every element tagged tag under from, in document order.
std::vector<PlotElement*> all(MDom::Node* from, Mut::Token tag)
{
    std::vector<PlotElement*> found;
    // The search goes depth first: a match is added before the matches below it, and from itself
    // is not tested. Matches are searched as well, so nested elements with the same tag are all
    // found.
    for (MDom::Node* n = from->firstChild(); n; n = n->nextSibling()) {
        if (n->nodeName() == tag)
            found.push_back(static_cast<PlotElement*>(n->asElement()));
        const std::vector<PlotElement*> inner = all(n, tag);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

struct Texts : PlotGridTest {
    void SetUp() override
    {
        load(textsXml);
        canvas = static_cast<PlotElement*>(doc->documentElement());
        box = find(canvas, tok_Obj3d);
        light = find(canvas, tok_Obj3d, 1);
        system2d = find(canvas, tok_CoordinateSystem2d);
        // The grid starts on the box object. Tests about other elements call select() again before
        // asking for a property.
        select(box);
    }

    // Loads a new editor of title's property, types text into it, commits
    // as the grid does.
    void type(const QString& title, const QString& text)
    {
        PlotProperty* p = property(title);
        // ASSERT_TRUE returns from type() only. A missing property is reported as a failure, but
        // the calling test carries on with its next line.
        ASSERT_TRUE(p) << title.toStdString();
        std::unique_ptr<QWidget> w(p->createEditor(nullptr));
        PlotMultiLineEdit* edit = qobject_cast<PlotMultiLineEdit*>(w.get());
        ASSERT_TRUE(edit) << title.toStdString();
        p->setEditorData(edit);
        edit->setText(text);
        p->getEditorData(edit);
    }
    QString shown(const QString& title, int role = Qt::DisplayRole) { return property(title)->data(role).toString(); }
    // The text of the first child tagged tag (with Opt opt) of e; "<none>"
    // without such a child.
    QString childText(MDom::Element* e, Mut::Token tag, Mut::Token opt = Mut::Token())
    {
        MDom::Element* c = optChild(e, tag, opt);
        if (!c)
            return "<none>";
        QString text;
        // Three outcomes stay distinct: no such child, a child whose content is not text, and the
        // text itself, which may be empty.
        return getElemText(c, text) ? text : "<unreadable>";
    }
    static double number(PlotElement* e, Mut::Token name)
    {
        const Mut::Variant v = e->getProperty(name);
        const Mut::DoubleVariant* d = Mut::dynamicCast<Mut::DoubleVariant>(&v);
        // An attribute that is missing or no double gives a number the tests do not expect, so the
        // comparison fails instead of a null pointer being followed.
        return d ? d->val() : -12345;
    }
    static P3 point(PlotElement* e, Mut::Token name)
    {
        const Mut::Variant v = e->getProperty(name);
        const P3Variant* p = Mut::dynamicCast<P3Variant>(&v);
        return p ? p->val() : P3{-1, -1, -1};
    }
    std::vector<double> boxNumbers(Mut::Token name)
    {
        std::vector<double> v;
        // The numbers come in document order over all images. For XMax of the loaded document that
        // is 1, 2 from the first image and 3 from the second.
        for (PlotElement* b : all(box, tok_Box))
            v.push_back(number(b, name));
        return v;
    }

    // These point into the document loaded by SetUp(). Tests that call reload() look their
    // elements up again instead of using them.
    PlotElement* canvas = nullptr;
    MDom::Element* box = nullptr;
    MDom::Element* light = nullptr;
    MDom::Element* system2d = nullptr;
};

}  // namespace

TEST(TextHelpers, ElideReadWriteAndPoints)
{
    EXPECT_EQ(elideNewline("one"), "one");
    // Everything from the first line feed on is replaced by dots, so a text starting with one
    // shows only the dots. A carriage return does not count as a line break.
    EXPECT_EQ(elideNewline("L1\nL2\nL3"), "L1...");
    EXPECT_EQ(elideNewline("\n"), "...");
    EXPECT_EQ(elideNewline("a\rb"), "a\rb");

    Mut::Ref<PlotDocument> doc = new PlotDocument;
    R2dTest::readInto(doc, textsXml);
    MDom::Element* title = find(doc->documentElement(), tok_Title);
    // The marker text shows that a failed read leaves the caller's string as it was.
    QString text = "untouched";
    EXPECT_FALSE(getElemText(nullptr, text));
    EXPECT_EQ(text, "untouched");
    ASSERT_TRUE(getElemText(title, text));
    EXPECT_EQ(text, "L1\nL2");
    EXPECT_FALSE(setElemText(nullptr, doc, "x"));

    // An image holds elements, not text: unreadable, and only emptied.
    MDom::Element* img = find(doc->documentElement(), tok_Img3d);
    EXPECT_FALSE(getElemText(img, text));
    EXPECT_EQ(text, "L1\nL2");
    EXPECT_FALSE(setElemText(img, doc, "x"));
    // The refused write must not have removed the image's two boxes.
    EXPECT_EQ(all(img, tok_Box).size(), 2u);

    EXPECT_TRUE(setElemText(title, nullptr, "Fläche"));
    ASSERT_TRUE(getElemText(title, text));
    EXPECT_EQ(text, "Fläche");
    // Writing an empty text removes the text node but keeps the element, which then reads as a
    // null string. Writing it again succeeds with nothing left to remove, and a later text creates
    // the node anew. No document has to be passed for any of this.
    EXPECT_TRUE(setElemText(title, nullptr, ""));
    EXPECT_FALSE(title->firstChild());
    ASSERT_TRUE(getElemText(title, text));
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(setElemText(title, nullptr, ""));
    EXPECT_TRUE(setElemText(title, nullptr, "again"));
    ASSERT_TRUE(getElemText(title, text));
    EXPECT_EQ(text, "again");

    PlotElement* light = static_cast<PlotElement*>(find(doc->documentElement(), tok_PointLight));
    // Index 2 is the z coordinate, so "1 2 3" becomes 1 2 9. Index 3 is outside the point and must
    // leave Position unchanged.
    setP3Attribute(light, tok_Position, 2, 9);
    setP3Attribute(light, tok_Position, 3, 7);
    setP3Attribute(light, tok_LightIntensity, 0, 7);
    const Mut::Variant v = light->getProperty(tok_Position);
    const P3 p = Mut::dynamicCast<P3Variant>(&v)->val();
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(p.z, 9);
}

TEST(TextHelpers, NumbersAreWholeTexts)
{
    const struct {
        const char* text;
        bool number;
        double value;
    } cases[] = {{"5", true, 5},         {" -0.5e0 ", true, -0.5}, {"+.25", true, 0.25},
                 {"2*x", false, 0},      {"5abc", false, 0},       {"0.5*pi", false, 0},
                 {"1,5", false, 0},      {"", false, 0},           {"  ", false, 0},
                 {"x/2", false, 0},      {"1e", false, 0},         {"3 4", false, 0}};
    for (const auto& c : cases) {
        // The marker -99 shows that readNumber() writes its result only on success. Blanks around
        // a number are fine, but anything else left over refuses the whole text, as in "5abc", "3
        // 4" or the unfinished exponent "1e".
        double v = -99;
        EXPECT_EQ(ExpressionProperty::readNumber(c.text, v), c.number) << c.text;
        EXPECT_EQ(v, c.number ? c.value : -99) << c.text;
    }
}

// Any text written into an element reads back unchanged, and any number
// written with blanks around reads back as itself.
TEST(TextHelpers, RandomTextsAndNumbersReadBack)
{
    // The fixed seed repeats the same texts and numbers on every run, so a failure can be
    // reproduced.
    QRandomGenerator rng(20261216);
    Mut::Ref<PlotDocument> doc = new PlotDocument;
    R2dTest::readInto(doc, textsXml);
    MDom::Element* title = find(doc->documentElement(), tok_Title);
    // The alphabet mixes line breaks, tabs, characters special to XML and letters outside ASCII.
    // Lengths run from 0 to 11, so empty texts occur as well.
    const QString alphabet = QStringLiteral("ab xyz\n\t01.+-*/<>&\"'äß€");
    for (int i = 0; i < 300; ++i) {
        QString text;
        for (int n = int(rng.bounded(0, 12)); n > 0; --n)
            text += alphabet.at(int(rng.bounded(alphabet.size())));
        ASSERT_TRUE(setElemText(title, nullptr, text)) << text.toStdString();
        QString back = "unset";
        ASSERT_TRUE(getElemText(title, back));
        ASSERT_EQ(back, text.isEmpty() ? QString() : text) << "text \"" << text.toStdString() << "\"";

        // The value lies between -1 and 1, scaled by a power of two from -80 to 79, which covers
        // very small and very large numbers. Seventeen significant digits identify a double
        // exactly, so the check below can ask for equality without a tolerance.
        const double v = std::ldexp(rng.generateDouble() * 2 - 1, int(rng.bounded(-80, 80)));
        const QString number = QString(int(rng.bounded(3)), ' ') + QString::number(v, 'g', 17) +
                               QString(int(rng.bounded(3)), '\t');
        double read = 0;
        ASSERT_TRUE(ExpressionProperty::readNumber(number, read)) << number.toStdString();
        ASSERT_EQ(read, v) << number.toStdString();
        // The same number with "*x" behind it must be refused, however long its valid beginning
        // is.
        ASSERT_FALSE(ExpressionProperty::readNumber(number + "*x", read)) << number.toStdString();
    }
}

TEST_F(Texts, TitlesShowTheirFirstLineAndWriteOnlyChanges)
{
    ASSERT_TRUE(dynamic_cast<TitleProperty*>(property("Title")));
    EXPECT_EQ(shown("Title"), "L1...");
    EXPECT_EQ(shown("Title", Qt::EditRole), "L1\nL2");
    PlotProperty* title = property("Title");
    // This editor stays loaded with the original title and is committed again further down,
    // untouched.
    std::unique_ptr<QWidget> w(title->createEditor(nullptr));
    title->setEditorData(w.get());
    EXPECT_EQ(static_cast<PlotMultiLineEdit*>(w.get())->text(), "L1\nL2");

    // The same text again, or an editor left untouched: no undo task.
    type("Title", "L1\nL2");
    title->getEditorData(w.get());
    EXPECT_FALSE(doc->canUndo());

    // The spy counts change signals from here on, so the commits above that changed nothing are
    // left out.
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    type("Title", "Head");
    EXPECT_EQ(childText(box, tok_Title), "Head");
    EXPECT_GE(cells.count(), 1);
    EXPECT_EQ(shown("Title"), "Head");

    // Clearing takes the text node and keeps the element.
    type("Title", "");
    MDom::Element* child = find(box, tok_Title);
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->firstChild());
    EXPECT_EQ(shown("Title"), "");
    // Clearing an already empty title must not add a step. The count below relies on it.
    type("Title", "");

    // A first value appends the child after the object's other children.
    ASSERT_EQ(childText(box, tok_LegendText), "<none>");
    type("LegendText", "legend");
    EXPECT_EQ(box->lastChild()->nodeName(), tok_LegendText);
    EXPECT_EQ(childText(box, tok_LegendText), "legend");
    // The three steps are "Head", the clearing and the legend. undoSteps() undoes them while it
    // counts, so the two lines after it see the document as loaded.
    EXPECT_EQ(undoSteps(), 3);
    EXPECT_EQ(childText(box, tok_Title), "L1\nL2");
    EXPECT_EQ(childText(box, tok_LegendText), "<none>");
}

TEST_F(Texts, NumbersOfExpressionsReachTheImage)
{
    PlotProperty* xmax = property("XMax");
    ASSERT_TRUE(dynamic_cast<ExprProperty*>(xmax));
    ASSERT_TRUE(xmax->recalc());
    // Nothing can evaluate an expression here, so only a plain number can be written into the
    // finished image. That is why the texts below are refused.
    ASSERT_FALSE(model.canEvaluate());
    const std::vector<double> before = boxNumbers(tok_XMax);
    EXPECT_EQ(before, std::vector<double>({1, 2, 3}));

    // Texts that are no number, or only begin with one, are refused.
    for (const char* text : {"a+1", "5abc", "2*x", "0.5*pi"}) {
        QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
        type("XMax", text);
        // A refused text still sends one dataChanged, which makes attached views read the stored
        // value again in place of the typed one.
        EXPECT_EQ(cells.count(), 1) << text;
        EXPECT_FALSE(doc->canUndo()) << text;
        EXPECT_EQ(childText(box, tok_Expr, tok_XMax), "<none>") << text;
        EXPECT_EQ(boxNumbers(tok_XMax), before) << text;
    }

    // A number is stored as typed, appended with its Opt, and written to
    // every box of every image, as one step that marks the plot.
    type("XMax", "5");
    EXPECT_EQ(childText(box, tok_Expr, tok_XMax), "5");
    EXPECT_EQ(box->lastChild()->nodeName(), tok_Expr);
    // All three boxes get the same number although they differed before, while XMin keeps its
    // separate values.
    EXPECT_EQ(boxNumbers(tok_XMax), std::vector<double>({5, 5, 5}));
    EXPECT_EQ(boxNumbers(tok_XMin), std::vector<double>({-1, -2, -3}));
    EXPECT_EQ(shown("XMax"), "5");
    // The object was loaded with Consistent="1", so a value other than true shows that the edit
    // marked it.
    EXPECT_FALSE(static_cast<PlotElement*>(box)->getProperty(tok_Consistent) == Mut::Variant(Mut::BoolVariant(true)));
    type("XMax", "5abc");
    EXPECT_EQ(childText(box, tok_Expr, tok_XMax), "5");
    // An existing child takes a number in place.
    type("XMin", " -0.5e0 ");
    // The child keeps the blanks and the exponent as typed, while the image receives the number
    // -0.5.
    EXPECT_EQ(childText(box, tok_Expr, tok_XMin), " -0.5e0 ");
    EXPECT_EQ(boxNumbers(tok_XMin), std::vector<double>({-0.5, -0.5, -0.5}));
    // Clearing is refused as well: it is no number.
    type("XMin", "");
    EXPECT_EQ(childText(box, tok_Expr, tok_XMin), " -0.5e0 ");

    // Only the two accepted numbers count. The refused texts and the refused clearing leave no
    // step behind.
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_EQ(boxNumbers(tok_XMax), before);
    EXPECT_EQ(boxNumbers(tok_XMin), std::vector<double>({-1, -2, -3}));
    EXPECT_EQ(childText(box, tok_Expr, tok_XMax), "<none>");
    EXPECT_EQ(childText(box, tok_Expr, tok_XMin), "-1");
}

// A function's range is sampled by the kernel: any expression is stored as
// typed, as one step that marks the plot for recalculation.
TEST_F(Texts, AFunctionsRangeTakesAnyExpressionForTheKernel)
{
    MDom::Element* function = find(canvas, tok_Obj2d);
    select(function);
    ASSERT_TRUE(dynamic_cast<ExprProperty*>(property("XMin")));
    for (const char* text : {"PI/4", "-2", "a+1"}) {
        // Each pass starts with the canvas marked consistent and an empty undo stack. The flag
        // turning false and the single step can then only come from type(), and undoing that step
        // leaves the function without the child for the next text.
        canvas->setAttribute(tok_Consistent, Mut::BoolVariant(true));
        doc->clearUndoStack();
        type("XMin", text);
        EXPECT_EQ(childText(function, tok_Expr, tok_XMin), text);
        EXPECT_EQ(shown("XMin"), text);
        EXPECT_TRUE(canvas->getProperty(tok_Consistent) == Mut::Variant(Mut::BoolVariant(false))) << text;
        EXPECT_EQ(undoSteps(), 1) << text;
        EXPECT_EQ(childText(function, tok_Expr, tok_XMin), "<none>") << text;
    }
}

// This value is kept in a child named after the property, not in an Expr child with an Opt. In the
// image it goes to each Img3d element itself, not to the primitives inside.
TEST_F(Texts, TitlePositionsAreNumbersForTheImages)
{
    PlotProperty* pos = property("TitlePositionX");
    ASSERT_TRUE(dynamic_cast<ExpressionProperty*>(pos));
    type("TitlePositionX", "t");
    EXPECT_FALSE(doc->canUndo());
    type("TitlePositionX", "0.25");
    EXPECT_EQ(childText(box, tok_TitlePositionX), "0.25");
    for (PlotElement* img : all(box, tok_Img3d))
        EXPECT_EQ(number(img, tok_TitlePositionX), 0.25);
}

TEST_F(Texts, PositionsChangeOneCoordinateAndIntensitiesAreChecked)
{
    select(light);
    ASSERT_TRUE(dynamic_cast<IntensityExprProperty*>(property("LightIntensity")));
    // Three properties share the one Position attribute, so typing Y must keep the other two
    // coordinates of each light: 1 2 3 becomes 1 2.5 3, and 4 5 6 becomes 4 2.5 6.
    type("PositionY", "2.5");
    std::vector<PlotElement*> lights = all(light, tok_PointLight);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(point(lights[0], tok_Position).x, 1);
    EXPECT_EQ(point(lights[0], tok_Position).y, 2.5);
    EXPECT_EQ(point(lights[0], tok_Position).z, 3);
    EXPECT_EQ(point(lights[1], tok_Position).x, 4);
    EXPECT_EQ(point(lights[1], tok_Position).y, 2.5);
    EXPECT_EQ(point(lights[1], tok_Position).z, 6);
    // Counting also undoes the step, so the canUndo() checks below start from an empty history.
    EXPECT_EQ(undoSteps(), 1);

    const QString range = messageBoxTitle() + ": The properties value must be in the range between 0 and 1.";
    // Both texts are valid numbers on either side of the range 0 to 1. They raise the message box
    // and leave neither a child nor an undo step.
    for (const char* text : {"1.5", "-0.5e0"}) {
        EXPECT_EQ(answeringBoxes([&] { type("LightIntensity", text); }), QStringList(range)) << text;
        EXPECT_FALSE(doc->canUndo()) << text;
        EXPECT_EQ(childText(light, tok_Expr, tok_LightIntensity), "<none>") << text;
    }
    // Not a number: no box; then refused as any expression of the image.
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(answeringBoxes([&] { type("LightIntensity", "x/2"); }), QStringList());
    EXPECT_EQ(cells.count(), 1);
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(answeringBoxes([&] { type("LightIntensity", "0.25"); }), QStringList());
    EXPECT_EQ(childText(light, tok_Expr, tok_LightIntensity), "0.25");
    for (PlotElement* l : all(light, tok_PointLight))
        EXPECT_EQ(number(l, tok_LightIntensity), 0.25);
}

TEST_F(Texts, BoundsSwitchTheAutomaticViewingBoxOff)
{
    select(system2d);
    ASSERT_TRUE(dynamic_cast<ViewingBoxProperty*>(property("ViewingBoxXMax")));
    // The flags are read anew on each call, so every check sees the state after the latest edit or
    // undo.
    auto autoBits = [&] { return static_cast<CoordinateSystem2d*>(system2d)->getAutoViewingBox(); };
    ASSERT_EQ(autoBits(), 63);
    type("ViewingBoxXMax", "4");
    // Typing a bound clears just its own bit: XMax takes 2 from 63, giving 61, and YMin takes 4
    // from that, giving 57. The bit changes in the same step as the text, so undoing two steps
    // restores 63.
    EXPECT_EQ(autoBits(), 61);
    EXPECT_EQ(childText(system2d, tok_ViewingBoxXMax), "4");
    type("ViewingBoxYMin", "-1");
    EXPECT_EQ(autoBits(), 57);
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_EQ(autoBits(), 63);

    // A valued expression keeps its number in Val as well.
    ASSERT_TRUE(dynamic_cast<ValExpressionProperty*>(property("AxesOriginX")));
    type("AxesOriginX", "1.5");
    EXPECT_EQ(childText(system2d, tok_AxesOriginX), "1.5");
    MDom::Element* origin = find(system2d, tok_AxesOriginX);
    ASSERT_TRUE(origin);
    EXPECT_EQ(number(static_cast<PlotElement*>(origin), tok_Val), 1.5);
}

// A bound typed into the first system of a zoomed scene is shown: the
// zoom goes with the same step. A later system leaves the zoom alone.
TEST_F(Texts, ABoundTypedDropsTheZoomOfTheScene)
{
    reload("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Scene2d>"
           "<CoordinateSystem2d><Obj2d Type=\"Function2d\"></Obj2d></CoordinateSystem2d>"
           "<CoordinateSystem2d><Obj2d Type=\"Function2d\"></Obj2d></CoordinateSystem2d>"
           "<View2d ViewXMin=\"0\" ViewXMax=\"1\" ViewYMin=\"0\" ViewYMax=\"1\"/></Scene2d></Canvas>\n");
    MDom::Node* scene = doc->documentElement()->findChild(tok_Scene2d);
    // The second system is edited first, while the zoom still exists. The other way round, the
    // zoom would already be gone and this check would have nothing to look at.
    select(find(doc->documentElement(), tok_CoordinateSystem2d, 1));
    type("ViewingBoxXMax", "4");
    EXPECT_NE(scene->findChild(tok_View2d), nullptr);
    select(find(doc->documentElement(), tok_CoordinateSystem2d));
    type("ViewingBoxXMax", "4");
    EXPECT_EQ(scene->findChild(tok_View2d), nullptr);
    // A single undo brings the zoom back, which shows that it was removed in the same step as the
    // bound was stored.
    doc->undo();
    EXPECT_NE(scene->findChild(tok_View2d), nullptr);
}

TEST_F(Texts, TextObjectTitlesReachTheirPrimitives)
{
    // The document carries its own property definition for Text2d, which gives Title the type
    // TextObjTitle. The three primitives in two images start with a text, with none and with
    // another text.
    const char* xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Canvas><ObjType Type=\"Text2d\"><PropCat Name=\"Definition\">"
        "<PropInfo Dom=\"Title\" Type=\"TextObjTitle\"/></PropCat></ObjType>"
        "<Scene2d><CoordinateSystem2d><Obj2d Type=\"Text2d\">"
        "<Img2d><Text2d Position=\"0 0\">old</Text2d><Text2d Position=\"1 1\"></Text2d></Img2d>"
        "<Img2d><Text2d Position=\"2 2\">x</Text2d></Img2d>"
        "</Obj2d></CoordinateSystem2d></Scene2d></Canvas>\n";
    reload(xml);
    MDom::Element* text = find(doc->documentElement(), tok_Obj2d);
    select(text);
    ASSERT_TRUE(dynamic_cast<TextObjTitleProperty*>(property("Title")));
    type("Title", "a\nb");
    EXPECT_EQ(childText(text, tok_Title), "a\nb");
    auto primitives = [&] {
        QStringList texts;
        for (PlotElement* t : all(text, tok_Text2d)) {
            QString s;
            texts << (getElemText(t, s) ? s : "<unreadable>");
        }
        return texts;
    };
    // Every primitive receives the full title with its line break, including the one that had no
    // text. One undo restores all three and removes the Title child.
    EXPECT_EQ(primitives(), QStringList({"a\nb", "a\nb", "a\nb"}));
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(childText(text, tok_Title), "<none>");
    EXPECT_EQ(primitives(), QStringList({"old", QString(), "x"}));
}

namespace {

// The tests that work with a shown view get a suite name of their own, so a test filter can run or
// skip them apart from the others.
struct XvfbTexts : Texts {};

}  // namespace

TEST_F(XvfbTexts, UserTypesABoundIntoTheGrid)
{
    PlotPropertiesView view(&model);
    showActive(view, 700);
    PlotProperty* xmax = property("XMax");
    ASSERT_TRUE(xmax);
    const QModelIndex cell = model.modelIndex(xmax);
    click(view, cell);
    // An open editor is the widget the view holds for the cell. The QPointer turns null if the
    // view deletes it, so it cannot dangle.
    QPointer<PlotMultiLineEdit> edit = qobject_cast<PlotMultiLineEdit*>(view.indexWidget(cell));
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit->lineEdit(), "5");
    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    // The event loop has to run for a moment so that the view can finish closing the editor before
    // the next line looks for it.
    QTest::qWait(20);
    EXPECT_FALSE(view.indexWidget(cell));
    EXPECT_EQ(childText(box, tok_Expr, tok_XMax), "5");
    EXPECT_EQ(boxNumbers(tok_XMax), std::vector<double>({5, 5, 5}));
    EXPECT_EQ(model.modelIndex(property("XMax")).data().toString(), "5");
    // One undo takes back both the stored text and the numbers in the image, and nothing else is
    // left to undo.
    doc->undo();
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(childText(box, tok_Expr, tok_XMax), "<none>");
    EXPECT_EQ(boxNumbers(tok_XMax), std::vector<double>({1, 2, 3}));
}

// With no width stored, as on a first run, every name shown reads in full,
// also once more rows are opened.
TEST_F(XvfbTexts, NamesReadInFull)
{
    // The stored width has to go before the view is created, otherwise a width from an earlier run
    // could decide the result.
    QSettings().remove(QStringLiteral("plot/browserheaderwidth"));
    select(find(canvas, tok_Obj2d));
    PlotPropertiesView view(&model);
    view.resize(300, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Whether every row shown has room for its name.
    auto fits = [&](std::string& cut) {
        cut.clear();
        // The walk calls itself for the children, which a lambda held in an auto variable could
        // not do. std::function gives it a type it can capture by reference.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model.rowCount(parent); ++r) {
                const QModelIndex i = model.index(r, 0, parent);
                const QRect cell = view.visualRect(i);
                QFont font = view.font();
                // Rows with children are measured with a font weight of their own, as their names
                // need a different width.
                if (model.rowCount(i) > 0)
                    font.setWeight(75);
                const int text = QFontMetrics(font).horizontalAdvance(i.data().toString());
                // Six pixels are asked for beyond the text, so a name 80 pixels wide needs a cell
                // of at least 86. Only the first name that does not fit is kept, for the failure
                // message.
                if (cell.width() < text + 6 && cut.empty())
                    cut = i.data().toString().toStdString();
                // Children of a collapsed row have no place on screen and would measure as too
                // narrow, so only expanded rows are entered.
                if (view.isExpanded(i))
                    walk(i);
            }
        };
        walk(QModelIndex());
        return cut.empty();
    };
    std::string cut;
    // The check is repeated for up to five seconds, since the view may settle its column width
    // only once events are processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fits(cut); }, 5000)) << cut;
    view.expandAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fits(cut); }, 5000)) << cut;
    // With an empty model fits() would be true without measuring anything, so the test also
    // requires rows.
    EXPECT_GT(model.rowCount(), 2);
    // The picture of the grid is written only when the environment variable names a directory.
    if (const char* dir = getenv("KXLUMO_PNG_DIR"))
        view.grab().save(QString(dir) + "/grid_names.png");
}

// Tab commits an edit as Return does, also in an editor whose line edit is
// one part of it.
TEST_F(XvfbTexts, TabCommitsAnEditLikeReturn)
{
    PlotPropertiesView view(&model);
    showActive(view, 700);
    const QModelIndex cell = model.modelIndex(property("XMax"));
    click(view, cell);
    QPointer<PlotMultiLineEdit> edit = qobject_cast<PlotMultiLineEdit*>(view.indexWidget(cell));
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit->lineEdit(), "7");
    // The key goes to the inner line edit, not to the editor widget the view opened, so the commit
    // has to work from a child of that editor.
    QTest::keyClick(edit->lineEdit(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return childText(box, tok_Expr, tok_XMax) == "7"; }, 5000))
        << childText(box, tok_Expr, tok_XMax).toStdString();
    EXPECT_TRUE(doc->canUndo());
    // Shift+Tab as well.
    const QModelIndex title = model.modelIndex(property("Title"));
    ASSERT_TRUE(title.isValid());
    click(view, title);
    QPointer<PlotMultiLineEdit> titleEdit = qobject_cast<PlotMultiLineEdit*>(view.indexWidget(title));
    ASSERT_TRUE(titleEdit);
    // The title editor opens with the present text. Selecting it first makes the typed word
    // replace it instead of being inserted.
    titleEdit->lineEdit()->selectAll();
    QTest::keyClicks(titleEdit->lineEdit(), "new");
    QTest::keyClick(titleEdit->lineEdit(), Qt::Key_Backtab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return childText(box, tok_Title) == "new"; }, 5000))
        << childText(box, tok_Title).toStdString();
}

TEST_F(XvfbTexts, UserTypesAnIntensityOutOfRange)
{
    select(light);
    PlotPropertiesView view(&model);
    showActive(view, 700);
    const QModelIndex cell = model.modelIndex(property("LightIntensity"));
    ASSERT_TRUE(cell.isValid());
    click(view, cell);
    QPointer<PlotMultiLineEdit> edit = qobject_cast<PlotMultiLineEdit*>(view.indexWidget(cell));
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit->lineEdit(), "1.5");
    // Return is pressed inside answeringBoxes() because the range message appears during the
    // commit and has to be answered before the key press can finish.
    const QStringList boxes = answeringBoxes([&] {
        QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
        QTest::qWait(20);
    });
    EXPECT_EQ(boxes, QStringList(messageBoxTitle() + ": The properties value must be in the range between 0 and 1."));
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(childText(light, tok_Expr, tok_LightIntensity), "<none>");
    // The image keeps its loaded intensity of 0.5 in both lights, and the grid still shows the
    // same element afterwards.
    for (PlotElement* l : all(light, tok_PointLight))
        EXPECT_EQ(number(l, tok_LightIntensity), 0.5);
    EXPECT_EQ(model.element(), light);
}
