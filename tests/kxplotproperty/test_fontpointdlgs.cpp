// The font dialog, the tick-mark dialogs and the point dialogs: what they
// load, show and give back, and the messages with which they refuse a value.
#include "plotgrid_test.h"
#include "LUMO/property/plotpropertyeditors.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"
#include "uicore/colorbutton.h"
#include "uicore/colordlg.h"
#include "uicore/fontcombos.h"

#include <QMessageBox>
#include <QPixmap>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <QToolButton>

using namespace PlotDom;
using namespace LumoTest;

namespace {

// The colour is packed as 0xAARRGGBB, so 0x80102030 is red 0x10, green 0x20 and blue 0x30 at alpha
// 0x80.
FontStyle font(const char* family, uint32_t size, bool italic, bool bold, uint32_t rgba, Mut::Token align)
{
    return FontStyle(Mut::FixedStringBase<char>(family), size, italic, bold, RGBA(rgba), align);
}

// Runs act; each message box met meanwhile is noted as "title|text" and
// closed, and every dialog of class D is handed to onDialog once; one still
// open after that (it refused its value) is noted as "open" and cancelled.
template <class D>
QStringList answering(const std::function<void(D*)>& onDialog, const std::function<void()>& act)
{
    // The watcher answers while act blocks in its modal loops, so the list is complete only when
    // act has returned. Boxes and the word "open" share one list, which lets a test check their
    // order as well.
    QStringList boxes;
    QList<QWidget*> seen;
    ModalWatcher watcher([&](QWidget* w) {
        // Message boxes are tested first because a QMessageBox is a QDialog too: with D as
        // QDialog, the second branch would otherwise take it and its text would not be noted.
        if (QMessageBox* box = qobject_cast<QMessageBox*>(w)) {
            boxes << box->windowTitle() + "|" + box->text();
            box->accept();
        } else if (D* d = qobject_cast<D*>(w)) {
            if (!seen.contains(d)) {
                seen << d;
                onDialog(d);
            } else {
                // Meeting the same dialog again means that what onDialog did has not closed it. It
                // is rejected here so that act can return.
                boxes << "open";
                d->reject();
            }
        }
    });
    act();
    return boxes;
}

QStringList cells(QTableWidget* t, int column)
{
    // A cell with no item gives "-", which keeps it apart from an item whose text is empty.
    QStringList texts;
    for (int r = 0; r < t->rowCount(); ++r)
        texts << (t->item(r, column) ? t->item(r, column)->text() : QString("-"));
    return texts;
}

}  // namespace

// The three buttons exclude each other, yet clicking the checked one releases it, so none may be
// checked. The style then falls back to left alignment.
TEST(FontDialog, AlignmentButtonsActAsAGroupThatMayBeEmpty)
{
    FontPropertyDlg dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Graphics Font Property");
    // Never loaded: an empty size gives 11.
    dlg.sizeCombo()->setEditText("");
    EXPECT_EQ(dlg.fontStyle().size, 11u);

    dlg.setFontStyle(font("Helvetica", 14, false, false, 0xff000000, tok_Center));
    EXPECT_FALSE(dlg.leftButton()->isChecked());
    EXPECT_TRUE(dlg.centerButton()->isChecked());
    EXPECT_FALSE(dlg.rightButton()->isChecked());
    // Centre is checked by the loaded style, so this click releases it instead of checking it.
    dlg.centerButton()->click();
    EXPECT_FALSE(dlg.leftButton()->isChecked() || dlg.centerButton()->isChecked() || dlg.rightButton()->isChecked());
    EXPECT_EQ(dlg.fontStyle().alignment, tok_Left);
    // Two clicks on different buttons: the second has to check its own button and release the
    // first.
    dlg.rightButton()->click();
    dlg.leftButton()->click();
    EXPECT_TRUE(dlg.leftButton()->isChecked());
    EXPECT_FALSE(dlg.rightButton()->isChecked());
    dlg.centerButton()->click();
    EXPECT_FALSE(dlg.leftButton()->isChecked());
    EXPECT_EQ(dlg.fontStyle().alignment, tok_Center);

    // An empty size gives the last loaded one.
    dlg.sizeCombo()->setEditText("");
    EXPECT_EQ(dlg.fontStyle().size, 14u);
}

// One dialog takes all three styles in turn, so each load must replace everything the one before
// it left. The alphas 0x80, 0xff and 0x00 cover partly, fully and not at all opaque.
TEST(FontDialog, LoadedStylesComeBackWithTheirOpacity)
{
    FontPropertyDlg dlg(nullptr);
    const FontStyle styles[] = {
        font("Helvetica", 10, false, true, 0x80102030, tok_Right),
        font("Times", 11, true, false, 0xff000000, tok_Left),
        font("Courier", 999, true, true, 0x00ffffff, tok_Center),
    };
    for (const FontStyle& s : styles) {
        dlg.setFontStyle(s);
        EXPECT_EQ(dlg.fontStyle(), s) << s;
    }
    // A new pick sets the opacity.
    dlg.colorButton()->setColor(QColor(0, 0, 255, 255));
    // The last style loaded had alpha 0, so the ff in the top byte can come only from the new
    // pick.
    EXPECT_EQ(uint32_t(dlg.fontStyle().colour), 0xff0000ffu);
}

TEST(FontDialog, PreviewFollowsEveryChoiceAtOnce)
{
    FontPropertyDlg dlg(nullptr);
    // Before any style is loaded the preview uses 11 points, the same size that an empty size
    // field gives.
    EXPECT_EQ(dlg.previewEdit()->font().pointSize(), 11);
    dlg.setFontStyle(font("DejaVu Sans", 12, false, false, 0xff000000, tok_Left));
    // The preview's text is the name of its own font family.
    EXPECT_EQ(dlg.previewEdit()->text(), dlg.previewEdit()->font().family());
    EXPECT_EQ(dlg.previewEdit()->font().family(), "DejaVu Sans");

    dlg.familyCombo()->setFontFamily("DejaVu Serif");
    dlg.sizeCombo()->setFontSize(20);
    dlg.italicButton()->setChecked(true);
    // The slot is called by name through Qt's meta-object system. A wrong name would not stop the
    // build and would only make the call return false, so the palette check below is what shows
    // that it ran.
    QMetaObject::invokeMethod(dlg.colorButton(), "changeColor", Q_ARG(QColor, QColor(0, 128, 0)));
    // This is a copy of the font as it is now. The bold check after the click has to ask the
    // preview again.
    QFont shown = dlg.previewEdit()->font();
    EXPECT_EQ(shown.family(), "DejaVu Serif");
    EXPECT_EQ(shown.pointSize(), 20);
    EXPECT_TRUE(shown.italic());
    EXPECT_FALSE(shown.bold());
    EXPECT_EQ(dlg.previewEdit()->palette().color(QPalette::Active, QPalette::Text), QColor(0, 128, 0));
    dlg.boldButton()->click();
    EXPECT_TRUE(dlg.previewEdit()->font().bold());
    // Alignment buttons leave the preview alone.
    dlg.previewEdit()->setText("x");
    dlg.rightButton()->click();
    EXPECT_EQ(dlg.previewEdit()->text(), "x");
}

// The flag given to the constructor decides whether a tick position must be a number. With false,
// "x/2" is refused; with true, even an empty position is taken.
TEST(TickDialogs, NumericPositionsOnlyUnlessAnyIsAllowed)
{
    TicksPropertyDlg dlg(false, nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Axis Tick Marks");
    // Builds a handler that fills in the tick editor and presses OK. It captures by value because
    // it runs later, when the strings passed in as temporaries may be gone.
    auto type = [](const QString& position, const QString& label) {
        return [=](TickEditDlg* d) {
            d->positionEdit()->setText(position);
            d->labelEdit()->setText(label);
            // OK is taken by position, as the last but one of the editor's push buttons.
            QPushButton* ok = d->findChildren<QPushButton*>().at(d->findChildren<QPushButton*>().size() - 2);
            // The click is queued, so it happens after the handler has returned. If the value is
            // refused, the editor is still there for the watcher to meet a second time, which
            // gives the "open" entry.
            QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        };
    };
    EXPECT_TRUE(answering<TickEditDlg>(type("1.5", "one and a half"), [&] { dlg.insertItem(); }).isEmpty());
    EXPECT_EQ(answering<TickEditDlg>(type("x/2", ""), [&] { dlg.insertItem(); }),
              QStringList({"Axis Tick Mark|Please enter a numerical tick position.", "open"}));
    // Inserting changes only the rows. The saved list stays empty until checkReturnValue takes
    // them over, and the refused "x/2" is not among them.
    EXPECT_EQ(dlg.ticks(), QList<TicksProperty::Tick>());
    dlg.checkReturnValue();
    EXPECT_EQ(dlg.ticks(), (QList<TicksProperty::Tick>{{"1.5", "one and a half"}}));
    EXPECT_EQ(cells(dlg.table(), 0), QStringList({"1.5"}));
    // 33 is Qt::ItemIsSelectable (1) plus Qt::ItemIsEnabled (32). Without Qt::ItemIsEditable, a
    // cell cannot be edited in place.
    EXPECT_EQ(int(dlg.table()->item(0, 0)->flags()), 33);
    EXPECT_EQ(int(dlg.table()->item(0, 1)->flags()), 33);

    TicksPropertyDlg any(true, nullptr);
    for (const char* p : {"x/2", "", "1.5"})
        EXPECT_TRUE(answering<TickEditDlg>(type(p, "l"), [&] { any.insertItem(); }).isEmpty());
    EXPECT_EQ(cells(any.table(), 0), QStringList({"x/2", "", "1.5"}));
}

TEST(TickDialogs, DoubleClickOpensTheTickEditorOnTheRow)
{
    TicksPropertyDlg dlg(true, nullptr);
    dlg.setTicks({{"0", "zero"}, {"a\nb", "two lines"}});
    dlg.resize(400, 300);
    dlg.show();
    // The cell's rectangle is asked for only once the window is exposed, when the table has been
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(cells(dlg.table(), 0), QStringList({"0", "a\nb"}));
    const QRect cell = dlg.table()->visualItemRect(dlg.table()->item(1, 1));
    QString opened;
    answering<TickEditDlg>([&](TickEditDlg* d) {
        // The clicks land on the label column of the second row, yet the editor has to hold both
        // the position and the label of that row.
        opened = d->tick().first + "|" + d->labelEdit()->text();
        d->labelEdit()->setText("2");
        QPushButton* ok = d->findChildren<QPushButton*>().at(d->findChildren<QPushButton*>().size() - 2);
        QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
    }, [&] {
        // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not
        // to the table.
        QTest::mouseClick(dlg.table()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(dlg.table()->viewport(), Qt::LeftButton, {}, cell.center());
    });
    EXPECT_EQ(opened, "a\nb|two lines");
    // Only the row has changed so far. Nothing was committed, so the reject below can still bring
    // "two lines" back.
    EXPECT_EQ(cells(dlg.table(), 1), QStringList({"zero", "2"}));
    // Cancel brings the loaded list back.
    static_cast<QDialog&>(dlg).reject();
    EXPECT_EQ(cells(dlg.table(), 1), QStringList({"zero", "two lines"}));
}

TEST(PointDialogs, RowsShowPositionsAndColours)
{
    Points2dPropertyDlg dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "List of 2D Points");
    EXPECT_FALSE(dlg.editButton()->isEnabled());
    EXPECT_TRUE(dlg.removeColorsButton()->isEnabled());
    QStringList labels;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        labels << b->text();
    EXPECT_EQ(labels.mid(0, 5), QStringList({"Insert", "Edit", "Remove", "Remove All", "Help"}));
    // One point for each kind of colour: none, three texts with a non-number, the same with alpha,
    // four numbers, and three numbers without alpha.
    dlg.setPoints({p2("1", "2"), p2("1", "2", "1", "t", "0"), p2("1", "2", "1", "t", "0", "0.2"),
                   p2("3", "4", "0.5", "0.5", "0.5", "0.5"), p2("5", "6", "1", "0", "0")});
    EXPECT_EQ(cells(dlg.table(), 0), QStringList({"[1, 2]", "[1, 2]", "[1, 2]", "[3, 4]", "[5, 6]"}));
    // Colours made of numbers show as a swatch with their opacity, 0.5 giving 50% and a missing
    // alpha 100%. With "t" among the components the texts themselves are listed, and no colour
    // means no item.
    EXPECT_EQ(cells(dlg.table(), 1), QStringList({"-", "[1, t, 0]", "[1, t, 0, 0.2]", " 50%", " 100%"}));
    const QImage swatch = dlg.table()->item(3, 1)->data(Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_EQ(swatch.pixel(0, 0), 0xff000000u);
    // 0.5 of 255 is 127.5, which is cut to 127. The swatch is opaque although the point's alpha is
    // 0.5; only the percentage tells the opacity.
    EXPECT_EQ(swatch.pixel(7, 7), qRgb(127, 127, 127));
    EXPECT_EQ(int(dlg.table()->item(3, 1)->flags()), 33);
    // The red swatch of the last row is drawn in the table.
    dlg.resize(480, 320);
    const QImage shot = dlg.grab().toImage();
    if (const char* dir = std::getenv("KXLUMO_KEEP_OUTPUT"))
        shot.save(QString::fromUtf8(dir) + "/points_dialog.png");
    int reds = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            reds += shot.pixel(x, y) == 0xffff0000u;
    // A swatch is 14 by 14 pixels with a frame one pixel wide, which leaves 12 * 12 = 144 red
    // ones. No other row adds pure red.
    EXPECT_EQ(reds, 144);

    Points3dPropertyDlg dlg3(nullptr);
    Points3dProperty::Point q;
    q.x = "1", q.y = "t", q.z = "0";
    dlg3.setPoints({q});
    EXPECT_EQ(cells(dlg3.table(), 0), QStringList({"[1, t, 0]"}));
    EXPECT_EQ(dlg3.windowTitle(), "List of 3D Points");
}

TEST(PointDialogs, RemoveColorsClearsUntilCancel)
{
    Points2dPropertyDlg dlg(nullptr);
    dlg.setPoints({p2("1", "2", "1", "0", "0"), p2("3", "4", "0", "1", "0", "0.5")});
    dlg.removeColorsButton()->click();
    EXPECT_EQ(cells(dlg.table(), 1), QStringList({"-", "-"}));
    // With no colour left there is nothing for this button to remove, while Remove All stays
    // enabled because the points are still there.
    EXPECT_FALSE(dlg.removeColorsButton()->isEnabled());
    EXPECT_FALSE(dlg.editButton()->isEnabled());
    EXPECT_TRUE(dlg.removeAllButton()->isEnabled());
    // Access is checked against QDialog, where reject is public, while the virtual call still
    // reaches the dialog's own version.
    static_cast<QDialog&>(dlg).reject();
    EXPECT_EQ(cells(dlg.table(), 1), QStringList({" 100%", " 50%"}));
    EXPECT_TRUE(dlg.removeColorsButton()->isEnabled());
    dlg.removeAllButton()->click();
    EXPECT_FALSE(dlg.removeColorsButton()->isEnabled());
}

TEST(PointDialogs, EditorRefusesVoidCoordinatesAndPartColours)
{
    Point2dEditDlg dlg(p2("", "2", "1", "0", "", ""), nullptr);
    EXPECT_EQ(dlg.windowTitle(), "2D Point");
    // Both coordinates are required, and red, green and blue must be all void or all given. Alpha
    // counts for neither rule, so 0.5 alone passes, and so does "x", since the texts need not be
    // numbers.
    const struct {
        QStringList texts;
        QString box;
    } cases[] = {
        {{"", "2", "", "", "", ""}, "Point 2d Editor|A coordinate of the point is void."},
        {{"1", "2", "1", "0", "", ""}, "Point 2d Editor|Either all or none of the color components may be void."},
        {{"1", "2", "", "", "", "0.5"}, ""},
        {{"1", "2", "1", "0", "x", ""}, ""},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 6; ++i)
            dlg.fieldEdit(i)->setText(c.texts.at(i));
        // Resets the result, so an accepted case cannot make the next one pass: getValues has to
        // set Accepted anew.
        dlg.setResult(QDialog::Rejected);
        // The dialog itself is never shown here, so only message boxes come up and the handler has
        // nothing to do.
        const QStringList boxes = answering<QDialog>([](QDialog*) {}, [&] { dlg.getValues(); });
        EXPECT_EQ(boxes.join(""), c.box) << c.texts.join(",").toStdString();
        EXPECT_EQ(dlg.result(), c.box.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        // The typed texts are kept either way.
        EXPECT_EQ(pointTexts(dlg.point()), c.texts);
    }

    Point3dEditDlg dlg3(Points3dProperty::Point(), nullptr);
    dlg3.fieldEdit(0)->setText("1");
    dlg3.fieldEdit(1)->setText("2");
    // The third coordinate was never filled in, so two given ones are not enough in 3D.
    EXPECT_EQ(answering<QDialog>([](QDialog*) {}, [&] { dlg3.getValues(); }),
              QStringList({"Point 3d Editor|A coordinate of the point is void."}));
}

TEST(PointDialogs, ColorButtonStartsFromTheStoredTexts)
{
    Point2dEditDlg dlg(p2("1", "2"), nullptr);
    QList<QColor> starts;
    // Makes a handler that notes the colour the dialog starts from and then accepts with answer.
    auto pick = [&](const QColor& answer) {
        return [&starts, answer](ColorDlg* d) {
            starts << d->color();
            d->setColor(answer);
            d->accept();
        };
    };
    answering<ColorDlg>(pick(QColor(255, 0, 0)), [&] { dlg.editColor(); });
    // Each component is stored as its share of 255, alpha included, so opaque red becomes 1, 0, 0,
    // 1. Likewise 51 / 255 gives the 0.2 of the next pick.
    EXPECT_EQ(pointTexts(dlg.point()).mid(2), QStringList({"1", "0", "0", "1"}));
    EXPECT_EQ(dlg.fieldEdit(2)->text(), "1");
    EXPECT_EQ(dlg.fieldEdit(5)->text(), "1");
    answering<ColorDlg>(pick(QColor(51, 0, 0, 51)), [&] { dlg.editColor(); });
    EXPECT_EQ(pointTexts(dlg.point()).mid(2), QStringList({"0.2", "0", "0", "0.2"}));
    ASSERT_EQ(starts.size(), 2);
    // A point without colour texts starts at opaque white, and the second dialog starts from what
    // the first one stored.
    EXPECT_EQ(starts[0], QColor(255, 255, 255, 255));
    EXPECT_EQ(starts[1], QColor(255, 0, 0, 255));
    dlg.removeColor();
    EXPECT_EQ(pointTexts(dlg.point()).mid(2), QStringList({"", "", "", ""}));
    // Texts that are no number start at full intensity, numbers out of range at the bound.
    Point2dEditDlg odd(p2("1", "2", "2", "-1", "t", "0.5"), nullptr);
    answering<ColorDlg>([&](ColorDlg* d) {
        starts << d->color();
        d->reject();
    }, [&] { odd.editColor(); });
    // Red 2 is held at 255, green -1 at 0, blue "t" counts as full, and alpha 0.5 becomes 127.
    // Cancelling keeps the odd texts as they were typed.
    EXPECT_EQ(starts.last(), QColor(255, 0, 255, 127));
    EXPECT_EQ(pointTexts(odd.point()).mid(2), QStringList({"2", "-1", "t", "0.5"}));
    EXPECT_EQ(dlg.fieldEdit(3)->text(), "");
}
