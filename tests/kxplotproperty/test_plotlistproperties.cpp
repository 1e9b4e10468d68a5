// Fonts, explicit ticks, point lists and colour lists in the property grid:
// their summaries, what their dialogs receive, and what an accepted dialog
// writes into real plot documents.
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
#include "uicore/fontcombos.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <sstream>

using namespace PlotDom;
using namespace LumoTest;

namespace {

// Both plot objects are empty, so their rows start without a stored value and the tests can check
// what a row shows in that state. TitleFont, Points2d and Points3d are reached by their Dom name,
// while Font and Fill go through Prop with an Opt name and are kept as option text. XTicksAt is
// not declared here; the ticks test finds it on the coordinate system all the same.
const char* const listsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"200\" Height=\"100\" Consistent=\"1\">"
    "<ObjType Type=\"Function2d\"><PropCat Name=\"Style\">"
    "<PropInfo Dom=\"TitleFont\" Type=\"Font\"/>"
    "<PropInfo Dom=\"Prop\" Opt=\"Font\" Type=\"Font\"/>"
    "<PropInfo Dom=\"Points2d\" Type=\"Points2d\"/>"
    "<PropInfo Dom=\"Prop\" Opt=\"Fill\" Type=\"ColorList\"/>"
    "</PropCat></ObjType>"
    "<ObjType Type=\"Polygon3d\"><PropCat Name=\"Style\">"
    "<PropInfo Dom=\"Points3d\" Type=\"Points3d\"/>"
    "</PropCat></ObjType>"
    "<Scene2d><CoordinateSystem2d>"
    "<Obj2d Type=\"Function2d\" Name=\"f\"></Obj2d>"
    "</CoordinateSystem2d></Scene2d>"
    "<Scene3d><CoordinateSystem3d>"
    "<Obj3d Type=\"Polygon3d\" Name=\"g\"></Obj3d>"
    "</CoordinateSystem3d></Scene3d>"
    "</Canvas>\n";

// Serialises a subtree so a test can compare the exact markup. A null node gives a null string, so
// a missing child fails the comparison instead of crashing.
QString xml(MDom::Node* n)
{
    if (!n)
        return QString();
    std::ostringstream out;
    n->putXml(out);
    return QString::fromStdString(out.str());
}

struct Lists : PlotGridTest {
    void SetUp() override
    {
        // Loading has to come first, because canvas and function point into the document it
        // creates. The casts rely on listsXml having a Canvas root and an Obj2d inside it.
        load(listsXml);
        canvas = static_cast<PlotElement*>(doc->documentElement());
        function = static_cast<PlotElement*>(find(canvas, tok_Obj2d));
        select(function);
    }
    // Records the selection as well as passing it to the grid, so child() searches the same
    // element whose rows property() and shown() read.
    void select(MDom::Element* e)
    {
        PlotGridTest::select(e);
        observed = e;
    }

    // The title must name an existing row, as the result of property() is dereferenced unchecked.
    QVariant shown(const QString& title, int role = Qt::DisplayRole) { return property(title)->data(role); }

    // Opens title's dialog through its button, lets change act on it and
    // accepts it; commit then stores it as the grid does. The display seen
    // between acceptance and commit goes to pending.
    template <class D>
    void runDialog(const QString& title, const std::function<void(D*)>& change, bool commit = true)
    {
        PlotProperty* p = property(title);
        // A failed ASSERT leaves just this helper, not the test that called it, which then goes on
        // with the old pending values.
        ASSERT_TRUE(p) << title.toStdString();
        // The editor is created without a parent, so the unique_ptr owns it. It is destroyed on
        // return, which is what abandons an accepted but uncommitted dialog.
        std::unique_ptr<QWidget> w(p->createEditor(nullptr));
        PlotPropertyBttn* button = qobject_cast<PlotPropertyBttn*>(w.get());
        ASSERT_TRUE(button);
        // Checked before opening, since the watcher ignores a dialog of another type and nothing
        // would then accept it.
        ASSERT_TRUE(qobject_cast<D*>(button->editor()));
        bool done = false;
        // The watcher must exist before edit() is called, because change has to run while the
        // dialog is open; the check after edit() relies on that.
        ModalWatcher watcher([&](QWidget* m) {
            D* dlg = qobject_cast<D*>(m);
            if (!dlg || done)
                return;
            // Set before change runs, so a further report of the dialog, even one arriving during
            // change, cannot apply it twice.
            done = true;
            change(dlg);
            dlg->accept();
        });
        button->edit();
        ASSERT_TRUE(done);
        // Read while the button still lives and before getEditorData(), so this is the display of
        // the accepted dialog, not of the stored value.
        pending = p->data(Qt::DisplayRole);
        pendingDecoration = p->data(Qt::DecorationRole);
        if (commit) {
            // Store first, then drop the cached display, so that a later shown() is worked out
            // from the model again.
            p->getEditorData(button);
            p->clearCachedDisplay();
        }
    }
    // Looks below the selected element. A null result passes through the cast, and xml() copes
    // with it.
    MDom::Element* child(Mut::Token tag) { return static_cast<MDom::Element*>(observed->findChild(tag)); }

    PlotElement* canvas = nullptr;
    PlotElement* function = nullptr;
    MDom::Element* observed = nullptr;
    // Copies taken by runDialog, so they can still be checked after its button is gone.
    QVariant pending;
    QVariant pendingDecoration;
};

}  // namespace

TEST_F(Lists, FontsShowFamilyAndSizeAndStoreTheDialogsFont)
{
    // With no option text stored, the row falls back to the default font.
    EXPECT_EQ(shown("Font").toString(), "Times, 11pt");
    // Written straight to the element, not through the grid, to show that the row reads the
    // document.
    function->setProperty(tok_TitleFont, FontStyleVariant(FontStyle(Mut::FixedStringBase<char>("Helvetica"), 10,
                                                                    false, false, RGBA::Black, tok_Left)));
    EXPECT_EQ(shown("TitleFont").toString(), "Helvetica, 10pt");
    // Unreadable option text: the default font.
    property("Font")->setModelOptProperty("'Courier");
    EXPECT_EQ(shown("Font").toString(), "Times, 11pt");

    runDialog<FontPropertyDlg>("Font", [](FontPropertyDlg* d) {
        EXPECT_EQ(d->familyCombo()->currentText(), "Times");
        d->familyCombo()->setFontFamily("Courier");
        d->sizeCombo()->setFontSize(14);
        d->boldButton()->setChecked(true);
        d->rightButton()->setChecked(true);
    }, false);
    // Shown at once, before the grid stores it.
    EXPECT_EQ(pending.toString(), "Courier, 14pt");
    // Accepting alone must not touch the option text: the unreadable one set above is still there.
    EXPECT_STREQ(property("Font")->modelOptProperty(), "'Courier");
    // Abandoned with its editor, the dialog leaves no summary behind.
    EXPECT_EQ(shown("Font").toString(), "Times, 11pt");

    runDialog<FontPropertyDlg>("Font", [](FontPropertyDlg* d) {
        d->familyCombo()->setFontFamily("Courier");
        d->sizeCombo()->setFontSize(14);
        d->italicButton()->setChecked(true);
        d->centerButton()->setChecked(true);
        d->colorButton()->setColor(QColor(255, 0, 0, 128));
    });
    FontStyle back;
    ASSERT_TRUE(back.parse(property("Font")->modelOptProperty()));
    // The first flag is italic and the second bold. Alpha 128 is 0x80, the top byte of 0x80ff0000.
    // Bold and right alignment from the abandoned dialog must not turn up here.
    EXPECT_EQ(back, FontStyle(Mut::FixedStringBase<char>("Courier"), 14, true, false, RGBA(0x80ff0000), tok_Center));
    EXPECT_EQ(shown("Font").toString(), "Courier, 14pt");
}

TEST_F(Lists, TicksShowTheFirstTickAndStoreNumbersAsValues)
{
    // The ticks row belongs to the coordinate system, so the selection moves there from the
    // function.
    select(find(canvas, tok_CoordinateSystem2d));
    ASSERT_TRUE(property<TicksProperty>("XTicksAt"));
    // Without a child element the row yields an invalid variant, unlike the points row, which
    // shows "[]".
    EXPECT_FALSE(shown("XTicksAt").isValid());
    runDialog<TicksPropertyDlg>("XTicksAt", [](TicksPropertyDlg* d) {
        d->setTicks({{"pi/2", ""}, {"0.25", "quarter"}, {"0.5*pi", ""}, {" 2 ", ""}});
    });
    // A plain number also gets a Val attribute: " 2 " gives Val="2" while its text keeps the
    // spaces. Expressions such as pi/2 have none, and a Title is written just for the tick that
    // has one.
    EXPECT_EQ(xml(child(tok_XTicksAt)),
              "<XTicksAt><TickPos><VExpr>pi/2</VExpr></TickPos>"
              "<TickPos><VExpr Val=\"0.25\">0.25</VExpr><Title>quarter</Title></TickPos>"
              "<TickPos><VExpr>0.5*pi</VExpr></TickPos>"
              "<TickPos><VExpr Val=\"2\"> 2 </VExpr></TickPos></XTicksAt>");
    EXPECT_EQ(shown("XTicksAt").toString(), "[[pi/2]...");
    TicksProperty* ticks = property<TicksProperty>("XTicksAt");
    ASSERT_TRUE(ticks);
    // The argument limits how many ticks are read: 2 returns the first two of the four stored.
    EXPECT_EQ(ticks->modelTicks(2), (QList<TicksProperty::Tick>{{"pi/2", ""}, {"0.25", "quarter"}}));
    EXPECT_EQ(TicksProperty::formatDisplay({"0.5", "half"}), "[[0.5,half]...");
    EXPECT_EQ(TicksProperty::formatDisplay({"0.5", ""}), "[[0.5]...");
    // The summary is cut at a line break, so "a\nb" shows as "a" and the closing bracket is
    // dropped too.
    EXPECT_EQ(TicksProperty::formatDisplay({"a\nb", ""}), "[[a...");

    // The dialog gets the whole list; the one undo step brings the old one back.
    runDialog<TicksPropertyDlg>("XTicksAt", [](TicksPropertyDlg* d) {
        EXPECT_EQ(d->ticks().size(), 4);
        d->setTicks({{"0.5", "half"}});
    });
    EXPECT_EQ(shown("XTicksAt").toString(), "[[0.5,half]...");
    doc->undo();
    EXPECT_EQ(shown("XTicksAt").toString(), "[[pi/2]...");

    // An empty list replaces the child by an empty one, and shows nothing at once.
    runDialog<TicksPropertyDlg>("XTicksAt", [](TicksPropertyDlg* d) { d->setTicks({}); });
    // Before storing, the display is a valid but empty string; once the empty list is stored and
    // the cache cleared, it is an invalid variant.
    EXPECT_EQ(pending, QVariant(QString("")));
    EXPECT_EQ(xml(child(tok_XTicksAt)), "<XTicksAt></XTicksAt>");
    EXPECT_FALSE(shown("XTicksAt").isValid());
}

TEST_F(Lists, PointsShowTheirFirstPointAndRoundTrip)
{
    EXPECT_EQ(shown("Points2d").toString(), "[]");
    EXPECT_EQ(Points2dProperty::formatDisplay(p2("1", "2")), "[[[1,2]]...");
    // Colour texts form a second bracket after the coordinates, with the opacity as an optional
    // fourth entry.
    EXPECT_EQ(Points2dProperty::formatDisplay(p2("1", "2", "1", "0", "0", "0.5")), "[[[1,2],[1,0,0,0.5]]...");
    EXPECT_EQ(Points2dProperty::formatDisplay(p2("1", "2", "1", "0", "0")), "[[[1,2],[1,0,0]]...");
    // The cut at the line break drops all that follows, here the rest of x and the whole of y.
    EXPECT_EQ(Points2dProperty::formatDisplay(p2("1\n+x", "2")), "[[[1...");
    Points3dProperty::Point q;
    q.x = "1", q.y = "t", q.z = "0";
    EXPECT_EQ(Points3dProperty::formatDisplay(q), "[[[1,t,0]]...");

    // A default record is all null.
    const Points3dProperty::Point empty, copy = empty;
    // isNull() is stricter than isEmpty(): a member set to "" would fail. Checking the copy shows
    // that copying keeps the null state.
    for (const QString* s : {&copy.x, &copy.y, &copy.z, &copy.red, &copy.green, &copy.blue, &copy.alpha})
        EXPECT_TRUE(s->isNull());

    // Three cases: colour with opacity, no colour, and opacity without colour.
    const QList<Points2dProperty::Point> points = {p2("1", "2", "1", "0", "0", "0.5"), p2("3", "4"),
                                                   p2("5", "6", "", "", "", "0.5")};
    runDialog<Points2dPropertyDlg>("Points2d", [&](Points2dPropertyDlg* d) { d->setPoints(points); });
    EXPECT_EQ(xml(child(tok_Points2d)),
              "<Points2d><Point2d><IExpr>1</IExpr><IExpr>2</IExpr><IExpr>1</IExpr><IExpr>0</IExpr>"
              "<IExpr>0</IExpr><IExpr>0.5</IExpr></Point2d>"
              "<Point2d><IExpr>3</IExpr><IExpr>4</IExpr></Point2d>"
              "<Point2d><IExpr>5</IExpr><IExpr>6</IExpr></Point2d></Points2d>");
    EXPECT_EQ(shown("Points2d").toString(), "[[[1,2],[1,0,0,0.5]]...");
    // INT_MAX asks for the whole list, where a summary needs just the first point.
    const QList<Points2dProperty::Point> back = property<Points2dProperty>("Points2d")->modelPoints(INT_MAX);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(pointTexts(back[1]), QStringList({"3", "4", "", "", "", ""}));
    // An opacity without colour is not stored.
    EXPECT_EQ(pointTexts(back[2]), QStringList({"5", "6", "", "", "", ""}));

    select(find(canvas, tok_Obj3d));
    Points3dProperty::Point c = q;
    c.red = "0.5", c.green = "0.5", c.blue = "0.5";
    runDialog<Points3dPropertyDlg>("Points3d", [&](Points3dPropertyDlg* d) { d->setPoints({c, q}); });
    EXPECT_EQ(shown("Points3d").toString(), "[[[1,t,0],[0.5,0.5,0.5]]...");
    const QList<Points3dProperty::Point> back3 = property<Points3dProperty>("Points3d")->modelPoints(INT_MAX);
    ASSERT_EQ(back3.size(), 2);
    // A 3D point gives seven texts: three coordinates, three colour parts and the opacity, which
    // stays empty when it was not set.
    EXPECT_EQ(pointTexts(back3[0]), QStringList({"1", "t", "0", "0.5", "0.5", "0.5", ""}));
    EXPECT_EQ(pointTexts(back3[1]), QStringList({"1", "t", "0", "", "", "", ""}));

    // A text edited in the document repaints the row.
    select(function);
    // The spy has to be in place before the edit. The check below asks for at least one signal, so
    // the number of repaints is left open.
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    // First Point2d, then its first IExpr: the x of the first point, which turns [1,2] into [7,2].
    MDom::Node* x = child(tok_Points2d)->firstChild()->firstChild();
    setElemText(x, doc, "7");
    EXPECT_GE(cells.count(), 1);
    EXPECT_EQ(shown("Points2d").toString(), "[[[7,2],[1,0,0,0.5]]...");
}

TEST_F(Lists, ColourListsReadAndWriteTheirRgbaTexts)
{
    ColorListProperty* fill = property<ColorListProperty>("Fill");
    ASSERT_TRUE(fill);
    // The text is "..." for an empty list as well; the colours themselves show in the decoration.
    EXPECT_EQ(shown("Fill").toString(), "...");
    EXPECT_TRUE(fill->modelColors(INT_MAX).isEmpty());
    fill->setModelOptProperty("#ff0000 #00ff0080 ");
    // A fourth hex pair is the alpha: 80 is 128. With six digits the colour is opaque, and
    // formatColors() leaves the pair out again for such a colour.
    EXPECT_EQ(fill->modelColors(INT_MAX), (QList<QColor>{QColor(255, 0, 0), QColor(0, 255, 0, 128)}));
    EXPECT_EQ(shown("Fill").toString(), "...");
    EXPECT_EQ(shown("Fill", Qt::DecorationRole).value<QPixmap>().toImage().pixel(7, 7), 0xffff0000u);
    EXPECT_EQ(ColorListProperty::formatColors(fill->modelColors(INT_MAX)), "#ff0000 #00ff0080 ");
    // Words without # are skipped, but the unreadable #zz ends the parse: blue is returned and the
    // red after it is not, although the limit of 9 is far off.
    EXPECT_EQ(ColorListProperty::parseColors("x y #0000ff #zz #ff0000", 9), QList<QColor>{QColor(0, 0, 255)});
    EXPECT_TRUE(ColorListProperty::parseColors("", 9).isEmpty());
    EXPECT_EQ(ColorListProperty::parseColors("#ff0000 #00ff00", 1).size(), 1);

    runDialog<ColorListPropertyDlg>("Fill", [](ColorListPropertyDlg* d) {
        EXPECT_EQ(d->colors().size(), 2);
        d->setColors({QColor(0, 0, 255, 51)});
    });
    // Alpha 51 is written as hex 33, and a space follows each colour, the last one too.
    EXPECT_STREQ(fill->modelOptProperty(), "#0000ff33 ");
    // The swatch pixel is fully opaque blue although the stored alpha is 51.
    EXPECT_EQ(shown("Fill", Qt::DecorationRole).value<QPixmap>().toImage().pixel(7, 7), 0xff0000ffu);
    // An accepted empty list shows no swatch until it is stored or dropped.
    runDialog<ColorListPropertyDlg>("Fill", [](ColorListPropertyDlg* d) { d->setColors({}); }, false);
    EXPECT_FALSE(pendingDecoration.isValid());
    // The editor went away without a commit, so the swatch of the stored blue is back.
    EXPECT_EQ(shown("Fill", Qt::DecorationRole).value<QPixmap>().toImage().pixel(7, 7), 0xff0000ffu);
    runDialog<ColorListPropertyDlg>("Fill", [](ColorListPropertyDlg* d) { d->setColors({}); });
    EXPECT_STREQ(fill->modelOptProperty(), "");
}

// Colour texts round-trip through the list text whatever their components.
TEST(ListTexts, RandomColourListsRoundTrip)
{
    // The fixed seed gives the same lists on each run, so a failure can be repeated.
    QRandomGenerator rng(1157);
    for (int round = 0; round < 200; ++round) {
        QList<QColor> colors;
        // Yields 0 to 5 colours, so empty lists are covered too.
        const int n = int(rng.bounded(6));
        for (int i = 0; i < n; ++i)
            colors << QColor(int(rng.bounded(256)), int(rng.bounded(256)), int(rng.bounded(256)), int(rng.bounded(256)));
        const QByteArray text = ColorListProperty::formatColors(colors);
        ASSERT_EQ(ColorListProperty::parseColors(text.constData(), INT_MAX), colors) << text.constData();
    }
}

namespace {

// Adds nothing to the fixture but a suite name of its own, by which the test that drives a real
// window with mouse and keys can be selected or left out.
struct XvfbLists : Lists {};

}  // namespace

TEST_F(XvfbLists, UserSetsTheTitleFontInTheFontDialog)
{
    // Kept to compare with the font after the undo at the end.
    const FontStyle before = property<FontProperty>("TitleFont")->modelFont();
    PlotPropertiesView view(&model);
    showActive(view);
    const QModelIndex title = row("TitleFont");
    ASSERT_TRUE(title.isValid());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(value(title)).center());
    // Lets the event loop run so the view can put its editor into the clicked cell.
    QTest::qWait(20);
    // The view owns the editor and may delete it. The QPointer then turns null, and the second
    // check below catches that before the button is used again.
    QPointer<PlotPropertyBttn> button = qobject_cast<PlotPropertyBttn*>(view.indexWidget(value(title)));
    ASSERT_TRUE(button);
    bool seen = false;
    QImage dialogShot;
    ModalWatcher watcher([&](QWidget* w) {
        FontPropertyDlg* d = qobject_cast<FontPropertyDlg*>(w);
        if (!d || seen)
            return;
        seen = true;
        QLineEdit* family = d->familyCombo()->lineEdit();
        family->selectAll();
        QTest::keyClicks(family, "Helvetica");
        // Tab leaves the field as a user would, ending the input before the next control is used.
        QTest::keyClick(family, Qt::Key_Tab);
        QLineEdit* size = d->sizeCombo()->lineEdit();
        size->selectAll();
        QTest::keyClicks(size, "10");
        QTest::keyClick(size, Qt::Key_Tab);
        QTest::mouseClick(d->boldButton(), Qt::LeftButton);
        EXPECT_TRUE(d->previewEdit()->font().bold());
        EXPECT_EQ(d->previewEdit()->font().pointSize(), 10);
        // Taken before OK is clicked, while the dialog is still open with the chosen values.
        dialogShot = d->grab().toImage();
        // The click is queued for the next turn of the event loop, so this handler returns before
        // the dialog closes. Passing the button as context cancels the click if the button is
        // destroyed first.
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "OK")
                QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(20);
    ASSERT_TRUE(seen);
    // The picture is saved just when the variable names a directory; the test result does not
    // depend on it.
    if (const char* dir = std::getenv("KXLUMO_KEEP_OUTPUT"))
        dialogShot.save(QString::fromUtf8(dir) + "/font_dialog.png");
    // The row shows the new font before Return is sent to the button.
    EXPECT_EQ(value(title).data().toString(), "Helvetica, 10pt");
    ASSERT_TRUE(button);
    button->setFocus();
    // Return on the focused button finishes the edit, after which the document must hold the font.
    QTest::keyClick(button, Qt::Key_Return);
    QTest::qWait(20);
    // The row is looked up afresh, because a QModelIndex should not be kept across changes to the
    // model.
    EXPECT_EQ(value(row("TitleFont")).data().toString(), "Helvetica, 10pt");
    const Mut::Variant stored = function->getProperty(tok_TitleFont);
    // f points into the local variant, so stored must outlive every use of it.
    const FontStyleVariant* f = Mut::dynamicCast<FontStyleVariant>(&stored);
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->val().family.text(), "Helvetica");
    EXPECT_EQ(f->val().size, 10u);
    EXPECT_TRUE(f->val().bold);
    EXPECT_FALSE(f->val().italic);
    // Written as text and read back, the font is the same.
    std::ostringstream out;
    out << f->val();
    FontStyle parsed;
    ASSERT_TRUE(parsed.parse(out.str().c_str()));
    EXPECT_EQ(parsed, f->val());

    // The whole edit must be one undo step: after a single undo nothing is left to undo, and the
    // font and its summary are those from before.
    ASSERT_TRUE(doc->canUndo());
    doc->undo();
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(property<FontProperty>("TitleFont")->modelFont(), before);
    EXPECT_EQ(value(row("TitleFont")).data().toString(), FontProperty::formatDisplay(before));
}
