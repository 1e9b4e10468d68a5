// Colour button and its popup of standard and custom colours.
#include "dialogs_test.h"
#include "shell_test.h"

#include "uicore/colorbutton.h"
#include "uicore/colordlg.h"
#include "uicore/colortriangle.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// These tests work the colour popup directly or through its button, with simulated clicks and
// keys, and check the grid items, the change signal and the stored words. Items 0 to 39 are the
// standard colours in rows of eight, and up to sixteen custom ones follow from item 40. Popups
// without opacity store their custom colours under ui/colors, those with opacity under
// ui/colorsalpha. A restart is tested by writing the settings and running one of the Child tests
// in a new process; in an ordinary run these skip themselves.
QList<uint> storedWords(const char* key)
{
    QSettings settings;
    // Loads what another process has written since, such as the child run by the restart test.
    settings.sync();
    QList<uint> words;
    const QVariant value = settings.value(QLatin1String(key));
    // A value that comes back as a plain string is wrapped into a list of one, so a single stored
    // word is counted like a longer list.
    const QVariantList list =
        value.type() == QVariant::String ? QVariantList{value} : value.toList();
    // Text that is no number becomes 0 here but still counts towards the size.
    for (const QVariant& v : list)
        words.append(v.toUInt());
    return words;
}

// A window with one button, shown, so that the popup has a place to open.
struct ButtonWindow {
    QWidget window;
    ColorButton* button;
    explicit ButtonWindow(const QColor& color, bool alpha = false)
    {
        // The window owns the button and deletes it at the end. A test may delete the button
        // earlier, because a destroyed child leaves its parent's list.
        button = new ColorButton(color, &window);
        // This has to happen before the first open, since a popup keeps the opacity mode it was
        // made with.
        button->setAlphaEnabled(alpha);
        button->move(20, 20);
        window.resize(200, 100);
        window.show();
        // ASSERT cannot be used in a constructor, so a window that never appears is reported and
        // the test runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ColorPicker* open()
    {
        QTest::mouseClick(button, Qt::LeftButton);
        ColorPicker* popup = button->popup();
        EXPECT_TRUE(popup && popup->isVisible());
        return popup;
    }
};

} // namespace

TEST(ColorPicker, StandardColoursAndCustomColoursFillingUp)
{
    ColorPicker popup(false, nullptr);
    ASSERT_GE(popup.itemCount(), ColorPicker::kStdColorCount);
    const struct {
        int item;
        QRgb rgba;
    } cases[] = {{0, 0xff000000}, {2, 0xff4e4e2e}, {7, 0xff333333}, {17, 0xffff9900},
                 {30, 0xff993366}, {32, 0xffff99cc}, {39, 0xffffffff}};
    for (const auto& c : cases)
        EXPECT_EQ(popup.item(c.item)->color().rgba(), c.rgba) << c.item;

    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    // Sixteen new colours take every custom place; a seventeenth drops the
    // oldest and shows last.
    QList<QColor> colours;
    for (int i = 0; i < 17; ++i)
        colours.append(QColor(i + 1, 100, 200));
    // Custom colours left in the settings by earlier tests do not matter: sixteen new ones push
    // them all out, which is why item 40 must be the first colour inserted here.
    for (int i = 0; i < 16; ++i)
        popup.insertColor(colours[i]);
    ASSERT_EQ(popup.itemCount(), ColorPicker::kMaxItems);
    EXPECT_EQ(popup.item(40)->color(), colours[0]);
    popup.insertColor(colours[16]);
    EXPECT_EQ(popup.itemCount(), ColorPicker::kMaxItems);
    EXPECT_EQ(popup.item(55)->color(), colours[16]);
    EXPECT_TRUE(popup.item(55)->isSelected());
    // Dropping the oldest moves the others down one place, so colours[i] now sits at item 39 + i.
    // That puts colours[5] at item 44 in the checks below.
    EXPECT_EQ(popup.item(40)->color(), colours[1]);
    // A colour already shown is only selected.
    popup.insertColor(colours[5]);
    EXPECT_EQ(popup.item(44)->color(), colours[5]);
    EXPECT_TRUE(popup.item(44)->isSelected());
    popup.hide();
    EXPECT_FALSE(popup.item(44)->isSelected());
}

TEST(ColorPicker, DestroyedPopupStoresTheWords)
{
    {
        ColorPicker popup(false, nullptr);
        popup.show();
        for (int i = 0; i < 16; ++i)
            popup.insertColor(QColor(i, 1, 2));
        // The block ends right after this, and the words are read only once the popup is
        // destroyed.
        popup.hide();
    }
    const QList<uint> words = storedWords("ui/colors");
    ASSERT_EQ(words.size(), 16);
    // Words are stored oldest first as alpha, red, green, blue: i = 0 gives 0xff000102 and i = 15
    // gives 0xff0f0102.
    EXPECT_EQ(words.first(), 0xff000102u);
    EXPECT_EQ(words.last(), 0xff0f0102u);
}

TEST(ColorPicker, WithoutOpacityColoursTurnOpaque)
{
    ColorPicker popup(false, nullptr);
    popup.setColor(QColor(1, 2, 3, 100));
    EXPECT_EQ(popup.color(), QColor(1, 2, 3));
    EXPECT_TRUE(popup.find(QColor(1, 2, 3)));
    // isVisibleTo asks whether the button would show if its popup did. The popup is never shown
    // here, so isVisible would be false in either mode.
    EXPECT_FALSE(childWithText<QToolButton>(&popup, "&50% Opacity")->isVisibleTo(&popup));
    ColorPicker alpha(true, nullptr);
    alpha.setColor(QColor(1, 2, 3, 100));
    EXPECT_EQ(alpha.color(), QColor(1, 2, 3, 100));
    EXPECT_TRUE(childWithText<QToolButton>(&alpha, "&25% Opacity")->isVisibleTo(&alpha));
}

TEST(Child, TwentyStoredColours)
{
    if (!isChild("TwentyStoredColours"))
        GTEST_SKIP();
    // Black is standard item 0, so opening the popup adds no custom colour and the stored ones
    // keep their places.
    ColorButton button(QColor(0, 0, 0));
    button.setAlphaEnabled(true);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    ColorPicker* popup = button.popup();
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->itemCount(), 56);
    // Word j has alpha 10 + j and red j, so the first sixteen words are the ones kept. The text
    // put in at index 3 takes no place: item 43 is still the colour with red 3.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(popup->item(40 + j)->color(), QColor(j, 0, 0, 10 + j)) << j;
    QTest::keyClick(popup, Qt::Key_Escape);
}

TEST(Child, ColoursAfterRestart)
{
    if (!isChild("ColoursAfterRestart"))
        GTEST_SKIP();
    ColorPicker popup(true, nullptr);
    popup.show();
    ASSERT_EQ(popup.itemCount(), 42);
    // 0x4d0a141e splits into alpha 77 and the colour 10, 20, 30. The next word, 0x00c86400, has
    // alpha 0 and must still come back as a colour.
    EXPECT_EQ(popup.item(40)->color(), QColor(10, 20, 30, 77));
    EXPECT_EQ(popup.item(41)->color(), QColor(200, 100, 0, 0));
    ColorPicker plain(false, nullptr);
    plain.show();
    ASSERT_EQ(plain.itemCount(), 41);
    EXPECT_EQ(plain.item(40)->color(), QColor(5, 6, 7));
}

TEST(ColorPicker, StoredListsAcrossARestart)
{
    // Twenty stored colours: the popup shows sixteen and keeps sixteen.
    QVariantList words;
    for (uint j = 0; j < 20; ++j)
        words.append(((10 + j) << 24) | (j << 16));
    words.insert(3, QStringLiteral("not a number"));
    QSettings().setValue("ui/colorsalpha", words);
    // The child is another process and sees the list only once it has been written out.
    QSettings().sync();
    RunResult r = runChild("TwentyStoredColours", childEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    // The child started with twenty valid words, so sixteen here means that it wrote the shortened
    // list back.
    EXPECT_EQ(storedWords("ui/colorsalpha").size(), 16);

    // Colours with opacity keep their alpha; a list of one is read too. A
    // translucent word in the list without opacity comes back opaque.
    QSettings().setValue("ui/colorsalpha", QVariantList{0x4d0a141eu, 0x00c86400u});
    QSettings().setValue("ui/colors", QVariantList{0x40050607u});
    QSettings().sync();
    r = runChild("ColoursAfterRestart", childEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
}

TEST(ColorButton, EscapeAndOwnColourEmitNothing)
{
    ButtonWindow w(QColor(0x80, 0, 0));
    QSignalSpy changes(w.button, &ColorButton::colorChanged);
    ColorPicker* popup = w.open();
    EXPECT_TRUE(w.button->isDown());
    EXPECT_TRUE(popup->find(QColor(0x80, 0, 0))->isSelected());
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(w.button->isDown());
    EXPECT_EQ(w.button->color(), QColor(0x80, 0, 0));

    popup = w.open();
    // A click on the colour the button already has closes the popup like any choice but emits no
    // signal.
    ColorPickerGridItem* own = popup->find(QColor(0x80, 0, 0));
    QTest::mouseClick(own, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(changes.count(), 0);

    // Another standard colour is taken, and the swatch shows it.
    popup = w.open();
    QTest::mouseClick(popup->item(26), Qt::LeftButton);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QColor>(), QColor(0xff, 0xff, 0));
    EXPECT_EQ(w.button->color(), QColor(0xff, 0xff, 0));
    const QImage image = w.button->grab().toImage();
    // The swatch covers the middle of the button, so the centre pixel is the plain colour.
    EXPECT_EQ(image.pixel(image.rect().center()), 0xffffff00u);
}

TEST(ColorButton, ForeignColourIsAddedOnce)
{
    const QColor foreign(3, 141, 59);
    ButtonWindow w(foreign);
    ColorPicker* popup = w.open();
    const int count = popup->itemCount();
    ColorPickerGridItem* item = popup->find(foreign);
    ASSERT_TRUE(item);
    // At least 41, not exactly: custom colours from earlier tests may be stored as well.
    EXPECT_GE(popup->itemCount(), 41);
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(item->hasFocus());
    QTest::keyClick(popup, Qt::Key_Escape);
    popup = w.open();
    EXPECT_EQ(popup->itemCount(), count);
    // The same item object is found again, so reopening neither adds the colour twice nor rebuilds
    // the grid.
    EXPECT_EQ(popup->find(foreign), item);
    QTest::keyClick(popup, Qt::Key_Escape);
}

TEST(ColorButton, KeysMoveInsideTheGrid)
{
    ButtonWindow w(QColor(0x33, 0x33, 0x33)); // item 7, row 0, last column
    ColorPicker* popup = w.open();
    ASSERT_TRUE(popup->item(7)->hasFocus());
    // Right in the last column and Up in the first row must leave the focus alone, with no wrap to
    // another row.
    QTest::keyClick(popup, Qt::Key_Right);
    EXPECT_TRUE(popup->item(7)->hasFocus());
    QTest::keyClick(popup, Qt::Key_Up);
    EXPECT_TRUE(popup->item(7)->hasFocus());
    QTest::keyClick(popup, Qt::Key_Left);
    EXPECT_TRUE(popup->item(6)->hasFocus());
    // A full grid of 56 items has seven rows, so six steps reach the bottom at most and the
    // seventh has nowhere to go.
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    // Down stops at the last row that has an item in this column.
    int last = 6;
    // With 56 items this ends at 54, with 42 at 38, because item 46 would not exist.
    while (last + 8 < popup->itemCount())
        last += 8;
    EXPECT_TRUE(popup->item(last)->hasFocus());
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(w.button->color(), popup->item(last)->color());
}

TEST(ColorButton, HalfOpacityAddsTheColourAtHalfAlpha)
{
    ButtonWindow w(QColor(Qt::red), true);
    QSignalSpy changes(w.button, &ColorButton::colorChanged);
    ColorPicker* popup = w.open();
    QTest::mouseClick(childWithText<QToolButton>(popup, "&50% Opacity"), Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(w.button->color().rgb(), QColor(Qt::red).rgb());
    // The tolerance is tight enough to reject 128/255, about 0.502: the alpha has to be a real
    // half and not an 8-bit step.
    EXPECT_NEAR(w.button->color().alphaF(), 0.5, 1e-4);
    ColorPickerGridItem* item = popup->find(w.button->color());
    ASSERT_TRUE(item);
    // The popup keeps its opacity mode.
    w.button->setAlphaEnabled(false);
    popup = w.open();
    // The button's setting was turned off above, yet the reopened popup still offers opacity.
    EXPECT_TRUE(popup->isAlphaEnabled());
    QTest::keyClick(popup, Qt::Key_Escape);
}

TEST(ColorButton, MoreColoursThroughTheTriangle)
{
    ButtonWindow w{QColor(Qt::blue)};
    QSignalSpy changes(w.button, &ColorButton::colorChanged);
    ColorPicker* popup = w.open();
    QColor chosen;
    // This must be set up before the click on More, because that click does not return until the
    // dialog closes. The timer fires inside the dialog's own event loop, so the captured locals
    // are still alive.
    whenModal<ColorDlg>([&](ColorDlg* dialog) {
        ColorTriangle* triangle = dialog->triangle()->triangle();
        const QPoint middle = triangle->rect().center();
        // The press lands 10 pixels below the middle and the drag ends in it, so the colour read
        // afterwards is the one at the end of the drag.
        QTest::mousePress(triangle, Qt::LeftButton, {}, middle + QPoint(0, 10));
        QTest::mouseMove(triangle, middle);
        QTest::mouseRelease(triangle, Qt::LeftButton, {}, middle);
        // The colour is read before Return closes the dialog, while the dialog still exists.
        chosen = dialog->color();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(childWithText<QToolButton>(popup, "&More..."), Qt::LeftButton);
    ASSERT_TRUE(chosen.isValid());
    EXPECT_NE(chosen, QColor(Qt::blue));
    EXPECT_FALSE(popup->isVisible());
    // The colour changed several times during the drag, but the button reports the accepted result
    // once.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(w.button->color(), chosen);
    const QImage image = w.button->grab().toImage();
    EXPECT_EQ(image.pixel(image.rect().center()), chosen.rgba());
    EXPECT_FALSE(w.button->isDown());
}

TEST(ColorButton, GoesWithAnOpenPopupOrAfterItsWindow)
{
    {
        ButtonWindow w{QColor(Qt::green)};
        // QPointer turns null when its object is deleted, which shows that the open popup went
        // together with the button.
        QPointer<ColorPicker> popup = w.open();
        delete w.button;
        EXPECT_TRUE(popup.isNull());
    }
    // The window deletes the popup before or after the button: either way
    // nothing is deleted twice.
    auto* window = new QWidget;
    // A plain window is used here because the test deletes it by hand; ButtonWindow holds its
    // window as a member.
    auto* button = new ColorButton(QColor(Qt::green), window);
    window->show();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->popup());
    QTest::keyClick(button->popup(), Qt::Key_Escape);
    delete window;
}
