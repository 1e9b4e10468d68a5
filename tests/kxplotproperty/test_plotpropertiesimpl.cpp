// Numbers, flags, colours, texts and token words in the property grid, read
// from and written to real plot documents.
#include "plotgrid_test.h"
#include "LUMO/property/plotproperties.h"
#include "LUMO/property/plotpropertiesimpl.h"
#include "LUMO/property/plotpropertiesview.h"
#include "LUMO/property/plotpropertyeditors.h"
#include "dom/mdom_range.h"
#include "plot/plot_canvas.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"

#include "uicore/colorbutton.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopWidget>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>

using namespace PlotDom;
using namespace LumoTest;

namespace {

// Function2d described by the plot itself, so options of every type exist.
const char* const valuesXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"200\" Height=\"100\" Consistent=\"1\">"
    "<ObjType Type=\"Function2d\"><PropCat Name=\"Style\">"
    "<PropInfo Dom=\"XMesh\" Type=\"PosInt\"/>"
    "<PropInfo Dom=\"Prop\" Opt=\"Steps\" Type=\"Int\"/>"
    "<PropInfo Dom=\"TimeBegin\" Type=\"Float\"/>"
    "<PropInfo Dom=\"Prop\" Opt=\"Scale\" Type=\"Float\"/>"
    "<PropInfo Dom=\"TipAngle\" Type=\"TipAngle\"/>"
    "<PropInfo Dom=\"Filled\" Type=\"Bool\"/>"
    "<PropInfo Dom=\"Prop\" Opt=\"Flag\" Type=\"Bool\"/>"
    "<PropInfo Dom=\"LineColor\" Type=\"Color\"/>"
    "<PropInfo Dom=\"Prop\" Opt=\"Shade\" Type=\"Color\"/>"
    "<PropInfo Dom=\"Name\" Type=\"String\"/>"
    "<PropInfo Dom=\"Prop\" Opt=\"Note\" Type=\"String\"/>"
    "<PropInfo Dom=\"LineStyle\" Type=\"Token\"/>"
    "<PropInfo Dom=\"Prop\" Opt=\"Word\" Type=\"Token\"/>"
    "</PropCat></ObjType>"
    "<Scene2d><CoordinateSystem2d>"
    "<Obj2d Type=\"Function2d\" LineStyle=\"Dashed\" Name=\"f\"></Obj2d>"
    "</CoordinateSystem2d></Scene2d>"
    "</Canvas>\n";

// Fixture for the tests below. It loads the document above, keeps raw pointers to its root and to
// its one Obj2d, and selects the latter, so the grid lists the thirteen options declared there.
// The document owns both elements; nothing here deletes them. Tests of canvas properties must call
// select(canvas) first, because the helpers look a property up by its row title in the current
// selection.
struct Values : PlotGridTest {
    void SetUp() override
    {
        load(valuesXml);
        canvas = static_cast<PlotElement*>(doc->documentElement());
        function = static_cast<PlotElement*>(find(canvas, tok_Obj2d));
        select(function);
    }

    // Loads a new editor of title's property, lets change act on it, commits
    // as the grid does.
    template <class W>
    void edit(const QString& title, const std::function<void(W*)>& change)
    {
        // The ASSERT macros only leave this helper, not the test that called it. After a failed
        // lookup the test is marked failed but still runs on, with change never called.
        PlotProperty* p = property(title);
        ASSERT_TRUE(p) << title.toStdString();
        // The editor has no parent, so this pointer alone owns it and destroys it on return, after
        // the commit has read it.
        std::unique_ptr<QWidget> w(p->createEditor(nullptr));
        W* editor = qobject_cast<W*>(w.get());
        ASSERT_TRUE(editor) << title.toStdString();
        // The order matters: setEditorData fills the editor from the document, change acts on that
        // state, and getEditorData commits. A change that does nothing therefore tests what an
        // untouched editor writes.
        p->setEditorData(editor);
        change(editor);
        p->getEditorData(editor);
        p->clearCachedDisplay();
    }
    void type(const QString& title, const QString& text)
    {
        // setText replaces the whole text without key events, so even a text that a validator
        // would stop at the keyboard reaches getEditorData, which has to refuse it.
        edit<QLineEdit>(title, [&](QLineEdit* e) { e->setText(text); });
    }
    QVariant shown(const QString& title, int role = Qt::DisplayRole)
    {
        // There is no null check here: title must name a row of the current selection.
        return property(title)->data(role);
    }
    // For the properties declared with Opt, whose value is a text inside the element's options.
    // Typed attributes are read with attr() or number() instead.
    const char* option(const QString& title) { return property(title)->modelOptProperty(); }
    Mut::Variant attr(MDom::Element* e, Mut::Token name) { return static_cast<PlotElement*>(e)->getProperty(name); }
    double number(MDom::Element* e, Mut::Token name)
    {
        // The variant is kept in a local because d points into it.
        const Mut::Variant v = attr(e, name);
        const Mut::DoubleVariant* d = Mut::dynamicCast<Mut::DoubleVariant>(&v);
        // A missing or non-double attribute gives a number that no test here writes or expects, so
        // a comparison with a literal fails instead of passing by chance.
        return d ? d->val() : -12345;
    }

    PlotElement* canvas = nullptr;
    PlotElement* function = nullptr;
};

}  // namespace

// The document keeps the width in millimetres whatever the unit; only the grid's texts are
// converted. 25.4 shows as 1 in inches, and typing 2 stores 2 * 25.4 = 50.8.
TEST_F(Values, SizesShowInTheOutputUnit)
{
    select(canvas);
    canvas->setProperty(tok_Width, Mut::DoubleVariant(25.4));
    canvas->setProperty(tok_OutputUnits, Mut::TokenVariant(tok_In));
    ASSERT_TRUE(dynamic_cast<PosSizeProperty*>(property("Width")));
    EXPECT_DOUBLE_EQ(shown("Width").toDouble(), 1);
    // A size must be positive, so 0 is refused and the old width stays.
    type("Width", "0");
    EXPECT_DOUBLE_EQ(number(canvas, tok_Width), 25.4);
    type("Width", "2");
    EXPECT_DOUBLE_EQ(number(canvas, tok_Width), 50.8);
    QString text;
    canvas->setProperty(tok_Width, Mut::DoubleVariant(10));
    canvas->setProperty(tok_OutputUnits, Mut::TokenVariant(tok_Pt));
    edit<QLineEdit>("Width", [&](QLineEdit* e) { text = e->text(); });
    // 10 mm is 10 * 72 / 25.4 = 28.3464566929 points, cut to 12 digits. Converted back, that text
    // would miss 10 by more than EXPECT_DOUBLE_EQ allows, so the next check also proves that an
    // untouched editor writes nothing.
    EXPECT_EQ(text, "28.3464566929");
    EXPECT_DOUBLE_EQ(number(canvas, tok_Width), 10);

    // One repaint of the whole value column per change of unit.
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    canvas->setProperty(tok_OutputUnits, Mut::TokenVariant(tok_MM));
    ASSERT_EQ(cells.count(), 1);
    // The signal spans column 1 from the first row to the last, since a new unit can alter more
    // rows than the one that holds it.
    EXPECT_EQ(cells[0][0].toModelIndex(), model.index(0, 1));
    EXPECT_EQ(cells[0][1].toModelIndex(), model.index(model.rowCount() - 1, 1));
    EXPECT_EQ(shown("Width").toDouble(), 10);
}

// NaN stands for "no time" and appears as an empty string, which differs from an invalid variant.
// Blank text, with or without spaces, turns back into NaN.
TEST_F(Values, InitialTimeIsANumberOrBlank)
{
    select(canvas);
    ASSERT_TRUE(dynamic_cast<FloatOrNaNProperty*>(property("InitialTime")));
    EXPECT_EQ(shown("InitialTime"), QVariant(QString()));
    // Starts as a non-empty text, so that the empty result must have come from the editor.
    QString text = "x";
    edit<QLineEdit>("InitialTime", [&](QLineEdit* e) { text = e->text(); });
    EXPECT_EQ(text, "");
    // Committing a blank over NaN must count as no change. NaN is unequal even to itself, so a
    // plain comparison of old and new value would record an undo step here.
    EXPECT_FALSE(doc->canUndo());
    type("InitialTime", " 2.5 ");
    EXPECT_EQ(number(canvas, tok_InitialTime), 2.5);
    EXPECT_EQ(shown("InitialTime").toDouble(), 2.5);
    // Neither a word nor a decimal comma is read as a number, and 2.5 survives both.
    type("InitialTime", "two");
    type("InitialTime", "1,5");
    EXPECT_EQ(number(canvas, tok_InitialTime), 2.5);
    type("InitialTime", "   ");
    EXPECT_TRUE(std::isnan(number(canvas, tok_InitialTime)));
    // One step for 2.5 and one for the blank; the two refused texts leave none.
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(Values, IntegersAreScannedAndClamped)
{
    PlotProperty* steps = property("Steps");
    ASSERT_TRUE(dynamic_cast<IntProperty*>(steps));
    // An option that was never set has no value at all, rather than 0.
    EXPECT_FALSE(shown("Steps").isValid());
    // Scanning skips leading blanks and stops at the first character that is no digit, so "4x"
    // gives 4 while "x4" gives nothing. A number too large for int is dropped here, not clamped.
    const struct {
        const char* text;
        QVariant value;
    } options[] = {{" 42 ", 42}, {"4x", 4}, {"x4", QVariant()}, {"", QVariant()}, {"99999999999", QVariant()}};
    for (const auto& o : options) {
        steps->setModelOptProperty(o.text);
        EXPECT_EQ(shown("Steps"), o.value) << o.text;
        EXPECT_EQ(shown("Steps", Qt::EditRole), o.value) << o.text;
    }
    steps->setModelOptProperty(" 42 ");
    edit<QSpinBox>("Steps", [](QSpinBox* s) {
        EXPECT_EQ(s->value(), 42);
        // QSpinBox clamps setValue to its range, so -7 can only get through because the minimum of
        // an Int property is this low. The PosInt property below starts at 1.
        EXPECT_EQ(s->minimum(), INT_MIN);
        s->setValue(-7);
    });
    EXPECT_STREQ(option("Steps"), "-7");

    // A long beyond int shows clamped, and an untouched editor keeps it.
    function->setProperty(tok_XMesh, Mut::LongVariant(5000000000L));
    // 5000000000 is above INT_MAX, 2147483647, so the spin box can hold only the clamped number.
    // The commit must recognise that number as unchanged, or merely opening the row would
    // overwrite the larger value.
    EXPECT_EQ(shown("XMesh"), QVariant(INT_MAX));
    edit<QSpinBox>("XMesh", [](QSpinBox* s) { EXPECT_EQ(s->minimum(), 1); });
    EXPECT_EQ(attr(function, tok_XMesh), Mut::Variant(Mut::LongVariant(5000000000L)));
    edit<QSpinBox>("XMesh", [](QSpinBox* s) { s->setValue(30); });
    // The edited number is stored as a long again, the attribute's own type.
    EXPECT_EQ(attr(function, tok_XMesh), Mut::Variant(Mut::LongVariant(30)));
}

// Options are texts, so the digits typed must come back without rounding or padding. Typed
// attributes keep the full double, while the editor shows only 12 significant digits of it.
TEST_F(Values, FloatOptionsKeepTheirDigitsAndTipAnglesTheirBounds)
{
    type("Scale", "123.456789");
    EXPECT_STREQ(option("Scale"), "123.456789");
    EXPECT_DOUBLE_EQ(shown("Scale").toDouble(), 123.456789);
    type("Scale", "0.5");
    EXPECT_STREQ(option("Scale"), "0.5");
    type("TimeBegin", "123.456789012345");
    EXPECT_EQ(number(function, tok_TimeBegin), 123.456789012345);
    QString text;
    edit<QLineEdit>("TimeBegin", [&](QLineEdit* e) { text = e->text(); });
    EXPECT_EQ(text, "123.456789012");
    // The editor's 12 digits, committed untouched, write nothing.
    EXPECT_EQ(number(function, tok_TimeBegin), 123.456789012345);

    PlotProperty* tip = property("TipAngle");
    ASSERT_TRUE(dynamic_cast<TipAngleProperty*>(tip));
    const double before = number(function, tok_TipAngle);
    edit<PlotAnglePropertyEdit>("TipAngle", [](PlotAnglePropertyEdit* e) {
        // Ten degrees in radians, to 12 digits: the property works in radians.
        EXPECT_EQ(e->text(), "0.174532925199");
        // 3.2 is just above pi and falls outside the bounds, so the commit leaves the former angle
        // alone. 0.5 lies inside and is stored.
        e->setText("3.2");
    });
    EXPECT_EQ(number(function, tok_TipAngle), before);
    edit<PlotAnglePropertyEdit>("TipAngle", [](PlotAnglePropertyEdit* e) { e->setText("0.5"); });
    EXPECT_EQ(number(function, tok_TipAngle), 0.5);
}

// Any double written into an option reads back as the same double.
TEST_F(Values, FloatOptionTextsReadBackExactly)
{
    // The fixed seed gives the same 300 values on each run, so a failure can be repeated.
    QRandomGenerator rng(20261216);
    PlotProperty* scale = property("Scale");
    for (int i = 0; i < 300; ++i) {
        const double mantissa = rng.generateDouble() * 2 - 1;
        // The mantissa lies in [-1, 1) and the exponent runs from -60 to 59, as the upper bound is
        // exclusive. This covers both signs and both very small and very large magnitudes.
        const double v = std::ldexp(mantissa, int(rng.bounded(-60, 60)));
        const QByteArray text = FloatProperty::optionText(v);
        scale->setModelOptProperty(text.constData());
        // The comparison is exact, with no tolerance. On failure the value is printed with 17
        // significant digits, enough to identify any double.
        ASSERT_EQ(shown("Scale").toDouble(), v) << "value " << QByteArray::number(v, 'g', 17).constData()
                                                 << " written as " << text.constData();
    }
}

TEST_F(Values, FlagsReadOneWord)
{
    PlotProperty* flag = property("Flag");
    ASSERT_TRUE(dynamic_cast<BoolProperty*>(flag));
    // Only the first word counts, and it must be exactly "true" or "1". Hence " 1 x" is set,
    // "TRUE" is not, and "truetruetru" must not pass for its first four letters.
    const struct {
        const char* text;
        bool checked;
    } words[] = {{"true", true},  {"1", true},     {" 1 x", true},        {"TRUE", false},
                 {"yes", false}, {"0", false},    {"truetruetru", false}, {"", false}};
    for (const auto& w : words) {
        flag->setModelOptProperty(w.text);
        EXPECT_EQ(shown("Flag", Qt::CheckStateRole), QVariant(w.checked ? Qt::Checked : Qt::Unchecked)) << w.text;
        // A flag has no display text; the check state is all the cell offers.
        EXPECT_FALSE(shown("Flag").isValid());
    }
    flag->setModelOptProperty("1");
    edit<QCheckBox>("Flag", [](QCheckBox* b) { b->setChecked(false); });
    EXPECT_STREQ(option("Flag"), "0");
    edit<QCheckBox>("Flag", [](QCheckBox* b) { b->setChecked(true); });
    EXPECT_STREQ(option("Flag"), "1");
    // Filled is not set in the document, so this is its default. The commit below stores a real
    // bool, not the "0" or "1" of an option.
    EXPECT_EQ(shown("Filled", Qt::CheckStateRole), QVariant(Qt::Checked));
    edit<QCheckBox>("Filled", [](QCheckBox* b) { b->setChecked(false); });
    EXPECT_EQ(attr(function, tok_Filled), Mut::Variant(Mut::BoolVariant(false)));
}

TEST_F(Values, ColoursShowASwatchAndTheirOpacity)
{
    function->setProperty(tok_LineColor, RGBAVariant(RGBA(0x40FF0000)));
    // The top byte of the RGBA value is the opacity: 0x40 is 64 of 255, about 25%.
    EXPECT_EQ(shown("LineColor").toString(), " 25%");
    const QImage swatch = shown("LineColor", Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_EQ(swatch.size(), QSize(14, 14));
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            // The swatch is a one-pixel black frame around the colour, painted opaque although the
            // colour is mostly transparent. Opacity is told by the text alone.
            const bool frame = x == 0 || y == 0 || x == 13 || y == 13;
            ASSERT_EQ(swatch.pixel(x, y), frame ? 0xff000000u : 0xffff0000u) << x << "," << y;
        }
    // Unreadable options show grey.
    property("Shade")->setModelOptProperty("nope");
    EXPECT_EQ(static_cast<ColorProperty*>(property("Shade"))->modelColor(), QColor(0x88, 0x88, 0x88));
    EXPECT_EQ(shown("Shade").toString(), " 100%");

    // Each pick repaints the row; the document changes once, at commit.
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    edit<PlotPropertyColorBttn>("Shade", [&](PlotPropertyColorBttn* b) {
        b->changeColor(Qt::green);
        // Pixel (7,7) lies well inside the 14 by 14 swatch, clear of the frame.
        EXPECT_EQ(shown("Shade", Qt::DecorationRole).value<QPixmap>().toImage().pixel(7, 7), 0xff00ff00u);
        b->changeColor(Qt::blue);
        EXPECT_EQ(cells.count(), 2);
        // The picks so far live only in the property's display; the option changes when edit()
        // calls getEditorData.
        EXPECT_STREQ(option("Shade"), "nope");
    });
    EXPECT_STREQ(option("Shade"), "#0000ff");
    edit<PlotPropertyColorBttn>("Shade", [](PlotPropertyColorBttn* b) { b->changeColor(QColor(0, 0, 255, 128)); });
    // In option texts the opacity comes last, unlike in RGBA: 128 is appended as 80. An opaque
    // colour is written with six digits only, as above.
    EXPECT_STREQ(option("Shade"), "#0000ff80");
    // Opened and committed without a pick: nothing written.
    edit<PlotPropertyColorBttn>("Shade", [](PlotPropertyColorBttn* b) { EXPECT_EQ(b->color(), QColor(0, 0, 255, 128)); });
    EXPECT_STREQ(option("Shade"), "#0000ff80");

    // A pick abandoned with its editor leaves the document's colour shown.
    ColorProperty* line = static_cast<ColorProperty*>(property("LineColor"));
    {
        // Built by hand rather than with edit(), which would commit. At the closing brace the
        // editor is destroyed without getEditorData, and that alone must drop the yellow shown
        // meanwhile.
        std::unique_ptr<QWidget> w(line->createEditor(nullptr));
        line->setEditorData(w.get());
        static_cast<PlotPropertyColorBttn*>(w.get())->changeColor(Qt::yellow);
        EXPECT_EQ(shown("LineColor").toString(), " 100%");
    }
    EXPECT_EQ(shown("LineColor").toString(), " 25%");
    EXPECT_EQ(attr(function, tok_LineColor), Mut::Variant(RGBAVariant(RGBA(0x40FF0000))));
}

TEST_F(Values, TextsAndTokens)
{
    EXPECT_EQ(shown("Name").toString(), "f");
    type("Name", "");
    // An emptied name must stay a string attribute with empty text, not become a missing attribute
    // or a null pointer. The local variant keeps s valid.
    const Mut::Variant name = attr(function, tok_Name);
    const Mut::FixedStringVariant* s = Mut::dynamicCast<Mut::FixedStringVariant>(&name);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->val().text());
    EXPECT_STREQ(s->val().text(), "");
    // String options keep blanks exactly as typed, whereas the token option below is trimmed from
    // " Left " to "Left".
    type("Note", "  two  words ");
    EXPECT_STREQ(option("Note"), "  two  words ");

    EXPECT_EQ(shown("LineStyle").toString(), "Dashed");
    type("LineStyle", "Dotted");
    EXPECT_EQ(shown("LineStyle").toString(), "Dotted");
    type("LineStyle", "zqxNoSuchWord");
    EXPECT_EQ(shown("LineStyle").toString(), "Dotted");
    // Refusing an unknown word must not register it as a token either, so the check looks it up
    // without creating it.
    EXPECT_TRUE(Mut::Token::find("zqxNoSuchWord").isNull());
    type("Word", " Left ");
    EXPECT_STREQ(option("Word"), "Left");
    type("Word", "zqxNoSuchWord");
    EXPECT_STREQ(option("Word"), "Left");
}

namespace {

// Adds nothing to Values. TEST_F takes the suite name from this type, which sets apart the tests
// that show a real window and send it mouse and key events.
struct XvfbValues : Values {};

}  // namespace

TEST_F(XvfbValues, MovingThroughOpenEditorsChangesNothing)
{
    PlotPropertiesView view(&model);
    showActive(view);
    click(view, value(row("XMesh")));
    QSet<QString> editors;
    // Thirteen passes, one for each option in the document. Each Down goes to whichever widget has
    // the focus, since the open editor changes from row to row.
    for (int i = 0; i < 13; ++i) {
        if (QWidget* w = view.indexWidget(value(view.currentIndex())))
            editors << w->metaObject()->className();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        // Read before the key moves the current row, so a failure names the row just left.
        const QString title = view.currentIndex().sibling(view.currentIndex().row(), 0).data().toString();
        QTest::keyClick(focus, Qt::Key_Down);
        QTest::qWait(10);
        EXPECT_FALSE(doc->canUndo()) << title.toStdString();
    }
    // Without this check the loop would also pass if no editor ever opened. The set must match
    // exactly, so each kind of editor was met and no other.
    EXPECT_EQ(editors, QSet<QString>({"QSpinBox", "QLineEdit", "PlotAnglePropertyEdit", "QCheckBox",
                                      "PlotPropertyColorBttn"}));
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(XvfbValues, UserPicksRedForTheLineColour)
{
    PlotPropertiesView view(&model);
    showActive(view);
    const QModelIndex line = row("LineColor");
    ASSERT_TRUE(line.isValid());
    const QColor before = static_cast<ColorProperty*>(property("LineColor"))->modelColor();
    ASSERT_NE(before, QColor(Qt::red));
    click(view, value(line));
    // The view may delete its editors at any time, so the button is held in a QPointer, which
    // turns null with it.
    QPointer<PlotPropertyColorBttn> button = qobject_cast<PlotPropertyColorBttn*>(view.indexWidget(value(line)));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(20);
    ColorPicker* picker = button->picker();
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_TRUE(button->isEditing());
    EXPECT_TRUE(button->isDown());
    // Stands for the focus loss that a popup window can cause. While its palette is open the
    // button must ignore it and stay pressed.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(button, &out);
    EXPECT_TRUE(button->isDown());
    ColorPickerGridItem* red = picker->find(QColor(Qt::red));
    ASSERT_TRUE(red);
    QTest::mouseClick(red, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(picker->isVisible());
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEditing());
    EXPECT_FALSE(button->isDown());
    // The pick reaches the document as the palette closes, while the focus
    // stays on the row.
    EXPECT_EQ(attr(function, tok_LineColor), Mut::Variant(RGBAVariant(RGBA(0xffff0000))));
    EXPECT_TRUE(doc->canUndo());
    // Read through the model's index rather than from the document, to show that the cell's own
    // data has followed the pick.
    const QImage cached = value(line).data(Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_EQ(cached.pixel(7, 7), 0xffff0000u);

    if (button) {
        button->setFocus();
        // Return commits once more and closes the editor. The colour is already stored, so this
        // must not add an undo step; the single undo further down relies on that.
        QTest::keyClick(button, Qt::Key_Return);
        QTest::qWait(20);
    }
    EXPECT_FALSE(view.indexWidget(value(line)));
    EXPECT_EQ(attr(function, tok_LineColor), Mut::Variant(RGBAVariant(RGBA(0xffff0000))));
    const QImage shot = view.grab().toImage();
    if (const char* dir = std::getenv("KXLUMO_KEEP_OUTPUT"))
        shot.save(QString::fromUtf8(dir) + "/property_colors.png");
    // The swatch in the grid is red.
    const QRect cell = view.visualRect(value(line));
    int reds = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            reds += shot.pixel(view.viewport()->mapTo(&view, QPoint(x, y))) == 0xffff0000u;
    // Inside its frame the swatch has 12 * 12 = 144 red pixels; 100 leaves some margin.
    EXPECT_GE(reds, 100);
    doc->undo();
    EXPECT_EQ(static_cast<ColorProperty*>(property("LineColor"))->modelColor(), before);
    EXPECT_FALSE(doc->canUndo());

    // Another selection while the popup is open closes editor and popup.
    click(view, value(row("Shade")));
    click(view, value(row("LineColor")));
    button = qobject_cast<PlotPropertyColorBttn*>(view.indexWidget(value(row("LineColor"))));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<ColorPicker> popup = button->picker();
    ASSERT_TRUE(popup && popup->isVisible());
    select(canvas);
    QTest::qWait(20);
    // Both QPointers must be null: the editor and its popup are deleted, not just hidden, and the
    // abandoned popup writes nothing.
    EXPECT_FALSE(button);
    EXPECT_FALSE(popup);
    EXPECT_FALSE(doc->canUndo());
}

// A grid in the screen's lower right corner: the palette of its colour row
// opens above the row, whole on the screen.
TEST_F(XvfbValues, ThePaletteOpensOnTheScreen)
{
    PlotPropertiesView view(&model);
    showActive(view, 160);
    const QRect screen = QApplication::desktop()->geometry();
    // The frame's size is used rather than the widget's, so that window borders count too. The
    // position puts the frame's lower right corner next to the screen's.
    view.move(screen.right() - view.frameGeometry().width(),
              screen.bottom() - view.frameGeometry().height());
    QTest::qWait(50);
    const QModelIndex line = row("LineColor");
    click(view, value(line));
    auto* button = qobject_cast<PlotPropertyColorBttn*>(view.indexWidget(value(line)));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(20);
    ColorPicker* picker = button->picker();
    ASSERT_TRUE(picker && picker->isVisible());
    const QRect shown = picker->frameGeometry();
    EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width()
                                        << "x" << shown.height();
    // The button's top edge is mapped to global coordinates to match the palette's frame. The
    // palette must end at or above it, so it does not cover the row.
    EXPECT_LE(shown.bottom(), button->mapToGlobal(QPoint(0, 0)).y());
    QTest::keyClick(picker, Qt::Key_Escape);
}

// One click on a flag's check box, its row not yet current, toggles it and
// writes the flag at once; one more click toggles it back.
TEST_F(XvfbValues, OneClickTogglesAFlag)
{
    PlotPropertiesView view(&model);
    showActive(view);
    auto checked = [&](const char* title) {
        return value(row(title)).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    };
    // On the check indicator, at the cell's left.
    auto clickFlag = [&](const char* title) {
        const QRect cell = view.visualRect(value(row(title)));
        // The click goes to the viewport, not to an editor, because at this point the row has none
        // open.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
        QTest::qWait(20);
    };
    for (const char* title : {"Filled", "Flag"}) {
        // Makes another row current first, so that the next click has to select the flag's row and
        // toggle it in one go.
        click(view, value(row("Name")));
        const bool before = checked(title);
        clickFlag(title);
        EXPECT_EQ(checked(title), !before) << title;
        // The box now open takes the next click itself.
        auto* box = qobject_cast<QCheckBox*>(view.indexWidget(value(row(title))));
        // If the first click left an editor open, it covers the cell and must get the second click
        // itself. Otherwise the cell is clicked again.
        if (box) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            QTest::qWait(20);
        } else {
            clickFlag(title);
        }
        EXPECT_EQ(checked(title), before) << title;
    }
    // Two flags, each toggled twice, and each toggle is an undo step of its own.
    EXPECT_EQ(undoSteps(), 4);
}

TEST_F(XvfbValues, UserEntersTheTipAngleInDegrees)
{
    PlotPropertiesView view(&model);
    showActive(view);
    const QModelIndex tip = row("TipAngle");
    click(view, value(tip));
    QPointer<PlotAnglePropertyEdit> edit = qobject_cast<PlotAnglePropertyEdit*>(view.indexWidget(value(tip)));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(qobject_cast<ModalPropertyEditorInterface*>(edit.data()));
    bool editing = false;
    {
        // The watcher must exist before the click on the button, because that click does not
        // return while the modal dialog runs. The lambda therefore does all the work inside the
        // dialog, and ignores other modal widgets.
        ModalWatcher watcher([&](QWidget* w) {
            AngleExprPropertyDlg* dlg = qobject_cast<AngleExprPropertyDlg*>(w);
            if (!dlg)
                return;
            // Recorded here and checked after the dialog has gone. As it starts false, that check
            // also fails if the dialog never appeared.
            editing = edit && edit->isEditing();
            // A replot meanwhile keeps the grid and the editor.
            doc->beginBatchChanges();
            doc->endBatchChanges();
            doc->selectElement(function);
            // The unit is chosen before the number is entered, so 90 is taken as degrees.
            dlg->typeButton(AngleExprPropertyDlg::Degree)->click();
            dlg->findChild<PlainTextEdit*>()->setPlainText("90");
            dlg->checkValue();
        });
        QTest::mouseClick(edit->button(), Qt::LeftButton);
    }
    EXPECT_TRUE(editing);
    QTest::qWait(20);
    ASSERT_TRUE(edit);
    // 90 degrees is pi/2, written with the editor's 12 digits.
    EXPECT_EQ(edit->text(), "1.57079632679");
    // The dialog only fills the editor; the document waits for Return.
    EXPECT_FALSE(doc->canUndo());
    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_FALSE(view.indexWidget(value(tip)));
    // What is stored is the 12-digit text read back, not the full pi/2, which would differ by more
    // than this comparison allows.
    EXPECT_DOUBLE_EQ(number(function, tok_TipAngle), 1.57079632679);
    EXPECT_EQ(value(row("TipAngle")).data().toDouble(), 1.57079632679);
    doc->undo();
    // The whole entry, dialog included, was a single undo step.
    EXPECT_FALSE(doc->canUndo());
}
