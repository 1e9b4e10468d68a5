// Colour dialog, its triangle and its colour strip.
#include "dialogs_test.h"

#include "uicore/colordlg.h"
#include "uicore/colortriangle.h"
#include "uicore/dialoghelpers.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

// The tests put a colour into the dialog, change it through one control and check that the others
// follow. Sliders run from 0 to 10000, edits show two decimals, and the triangle and strip show
// the colour opaque. The dialog keeps the exact colour apart from these rounded views, and several
// tests make sure that rounding does not leak back into it. The static calls block until the
// dialog closes, so whenModal is set up before them to act from inside.
QStringList editTexts(ColorDlg* dialog)
{
    QStringList texts;
    // The edits are read in the order red, green, blue, alpha, which is the order of the expected
    // lists.
    for (int i = 0; i < 4; ++i)
        texts << dialog->edit(i)->text();
    return texts;
}

} // namespace

TEST(ColorDlg, GetRgbaShowsTheWordAndOkReturnsIt)
{
    QStringList texts;
    int alphaSlider = -1;
    bool alphaShown = false;
    whenModal<ColorDlg>([&](ColorDlg* dialog) {
        texts = editTexts(dialog);
        alphaSlider = dialog->slider(ColorDlg::Alpha)->value();
        alphaShown = dialog->slider(ColorDlg::Alpha)->isVisible();
        QTest::mouseClick(childWithText<QPushButton>(dialog, "OK"), Qt::LeftButton);
    });
    bool ok = false;
    const QRgb word = 0x80FF0000;
    EXPECT_EQ(ColorDlg::getRgba(word, true, &ok, nullptr), word);
    EXPECT_TRUE(ok);
    EXPECT_EQ(texts, QStringList({"1.00", "0.00", "0.00", "0.50"}));
    // 0x80 is 128, and 128/255 of 10000 is 5019.6, rounded to 5020. The edit shows the same share
    // as 0.50.
    EXPECT_EQ(alphaSlider, 5020);
    EXPECT_TRUE(alphaShown);
}

TEST(ColorDlg, CancelGivesTheInputBack)
{
    // A colour chosen and then cancelled is not returned.
    whenModal<ColorDlg>([](ColorDlg* dialog) {
        dialog->slider(ColorDlg::Green)->setValue(10000);
        QTest::mouseClick(childWithText<QPushButton>(dialog, "Cancel"), Qt::LeftButton);
    });
    // Starts as true so that the check below proves the call cleared it.
    bool ok = true;
    EXPECT_EQ(ColorDlg::getRgba(0x12345678, true, &ok, nullptr), 0x12345678u);
    EXPECT_FALSE(ok);

    whenModal<ColorDlg>([](ColorDlg* dialog) { dialog->reject(); });
    // The result flag is optional: a null pointer is accepted.
    EXPECT_EQ(ColorDlg::getRgba(0xff00ff00, false, nullptr, nullptr), 0xff00ff00u);

    whenModal<ColorDlg>([](ColorDlg* dialog) { dialog->reject(); });
    // Unlike getRgba, which hands the input back on cancel, getColor answers with an invalid
    // colour.
    EXPECT_FALSE(ColorDlg::getColor(Qt::red, true, nullptr).isValid());
}

TEST(ColorDlg, StartsWhiteAndIgnoresInvalidColours)
{
    ColorDlg dialog;
    EXPECT_EQ(dialog.color(), QColor(Qt::white));
    EXPECT_TRUE(dialog.isAlphaEnabled());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Color"));
    dialog.setColor(QColor());
    EXPECT_EQ(dialog.color(), QColor(Qt::white));
    EXPECT_EQ(editTexts(&dialog), QStringList({"1.00", "1.00", "1.00", "1.00"}));
}

TEST(ColorDlg, UpdateWritesEveryControlWithoutComingBack)
{
    // Were update re-entered from the sliders, the colour would be rounded
    // to slider steps (0.502 instead of 128/255).
    ColorDlg dialog;
    const QColor c(128, 0, 255, 64);
    dialog.setColor(c);
    // The comparison sees QColor's 16-bit components. Red 128 is held as 32896, but slider step
    // 5020 would give 32899, so a colour that had passed through the sliders would fail here.
    EXPECT_EQ(dialog.color(), c);
    EXPECT_EQ(dialog.slider(ColorDlg::Red)->value(), 5020);
    EXPECT_EQ(dialog.slider(ColorDlg::Blue)->value(), 10000);
    EXPECT_EQ(dialog.slider(ColorDlg::Alpha)->value(), 2510);
    EXPECT_EQ(editTexts(&dialog), QStringList({"0.50", "0.00", "1.00", "0.25"}));
    // The triangle and its strip show the colour opaque.
    QColor opaque = c;
    opaque.setAlpha(255);
    EXPECT_EQ(dialog.triangle()->color(), opaque);
    EXPECT_EQ(dialog.triangle()->display()->color(), opaque);
}

TEST(ColorDlg, AlphaDisabledHidesTheRowAndGivesOpaque)
{
    ColorDlg dialog;
    dialog.setColor(QColor(10, 20, 30, 100));
    dialog.setAlphaEnabled(false);
    dialog.show();
    EXPECT_FALSE(dialog.isAlphaEnabled());
    EXPECT_FALSE(dialog.alphaLabel()->isVisible());
    EXPECT_FALSE(dialog.slider(ColorDlg::Alpha)->isVisible());
    EXPECT_FALSE(dialog.edit(ColorDlg::Alpha)->isVisible());
    // The alpha of 100 is hidden, not lost: color() reports opaque while opacity is off, and the
    // old value returns when it is turned on again below.
    EXPECT_EQ(dialog.color(), QColor(10, 20, 30));
    // Sliders and edits no longer touch the alpha.
    dialog.slider(ColorDlg::Red)->setValue(0);
    EXPECT_EQ(dialog.color().alpha(), 255);
    dialog.setAlphaEnabled(true);
    EXPECT_EQ(dialog.color().alpha(), 100);
}

TEST(ColorDlg, SliderTakesAllThreeColourSliders)
{
    ColorDlg dialog;
    dialog.setColor(QColor::fromRgbF(0.123456, 0.9, 0.987654, 0.5));
    dialog.slider(ColorDlg::Green)->setValue(5000);
    const QColor c = dialog.color();
    EXPECT_NEAR(c.greenF(), 0.5, 1e-4);
    // Moving green reads red and blue from their sliders too, so 0.123456 becomes step 1235 and
    // 0.987654 becomes step 9877.
    EXPECT_NEAR(c.redF(), 0.1235, 1e-4);
    EXPECT_NEAR(c.blueF(), 0.9877, 1e-4);
    EXPECT_NEAR(c.alphaF(), 0.5, 1e-4);
    EXPECT_EQ(dialog.edit(ColorDlg::Green)->text(), QStringLiteral("0.50"));
}

TEST(ColorDlg, EditsClampSkipAndNormalise)
{
    ColorDlg dialog;
    dialog.setColor(Qt::red);
    LineEdit* red = dialog.edit(ColorDlg::Red);
    // Typing key by key runs the validator on each character, which setText would bypass. Return
    // then ends the edit.
    auto type = [](QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    // Unchanged colour: the text stays as typed.
    type(red, QStringLiteral("1"));
    EXPECT_EQ(dialog.color(), QColor(Qt::red));
    // The typed 1 equals the current red, so nothing is rewritten. The 0.5 below does change the
    // colour and is put into the form 0.50.
    EXPECT_EQ(red->text(), QStringLiteral("1"));
    type(red, QStringLiteral("0.5"));
    EXPECT_NEAR(dialog.color().redF(), 0.5, 1e-4);
    EXPECT_EQ(red->text(), QStringLiteral("0.50"));
    // The validator refuses a third decimal, letters and numbers above 1.
    type(red, QStringLiteral("0.255x"));
    EXPECT_EQ(red->text(), QStringLiteral("0.25"));
    // Text that is no number leaves the component alone.
    red->setText(QStringLiteral("."));
    // Emitted by hand because setText does not raise this signal.
    emit red->editingFinished();
    EXPECT_NEAR(dialog.color().redF(), 0.25, 1e-4);
    // The decimal point is read under any locale.
    QLocale saved;
    // German writes a decimal comma, so a parser that used the default locale would fail on 0.75.
    // The saved locale is put back before the check.
    QLocale::setDefault(QLocale(QLocale::German));
    type(dialog.edit(ColorDlg::Alpha), QStringLiteral("0.75"));
    QLocale::setDefault(saved);
    EXPECT_NEAR(dialog.color().alphaF(), 0.75, 1e-4);
}

TEST(ColorDlg, TriangleMouseAndKeysKeepTheOpacity)
{
    ColorDlg dialog;
    dialog.setColor(QColor(255, 0, 0, 128));
    dialog.resize(500, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ColorTriangle* triangle = dialog.triangle()->triangle();
    QSignalSpy changes(triangle, &ColorTriangle::colorChanged);

    // The middle of the triangle: two thirds value, half saturation.
    const QPoint middle = triangle->rect().center();
    QTest::mousePress(triangle, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(triangle, Qt::LeftButton, {}, middle);
    QColor c = dialog.color().toHsv();
    // The middle mixes the pure hue, white and black in equal parts. For red that gives 2/3, 1/3,
    // 1/3: the value is 2/3 and the saturation (2/3 - 1/3) / (2/3) = 0.5.
    EXPECT_NEAR(c.valueF(), 2.0 / 3, 0.03);
    EXPECT_NEAR(c.hsvSaturationF(), 0.5, 0.03);
    EXPECT_EQ(c.hsvHue(), 0);
    EXPECT_EQ(dialog.color().alpha(), 128);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(dialog.triangle()->display()->color(), triangle->color());

    // A press on the ring at the top turns the hue to 90 degrees.
    const int ringY = triangle->height() / 2 - qMin(triangle->width(), triangle->height()) / 2 + 4;
    QTest::mouseClick(triangle, Qt::LeftButton, {}, QPoint(triangle->width() / 2, ringY));
    EXPECT_NEAR(dialog.color().toHsv().hsvHueF() * 360, 90, 3);
    EXPECT_EQ(dialog.color().alpha(), 128);
    EXPECT_EQ(dialog.slider(ColorDlg::Alpha)->value(), 5020);

    // Keys move the value.
    const double before = dialog.color().toHsv().valueF();
    triangle->setFocus();
    // Clears the signals of the mouse steps, so the count below belongs to the key alone.
    changes.clear();
    QTest::keyClick(triangle, Qt::Key_Down);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_NEAR(dialog.color().toHsv().valueF(), before - 0.01, 0.005);

    // The strip paints the colour.
    ColorDisplay* display = dialog.triangle()->display();
    const QImage image = display->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(image.rect().center())).rgb(), triangle->color().rgb());
}

TEST(ColorTriangle, SetColorEmitsOnlyOnAChange)
{
    ColorTriangle triangle;
    QSignalSpy changes(&triangle, &ColorTriangle::colorChanged);
    triangle.setColor(Qt::white);
    EXPECT_EQ(changes.count(), triangle.color() == QColor(Qt::white) ? 0 : 1);
    changes.clear();
    triangle.setColor(Qt::blue);
    triangle.setColor(Qt::blue);
    // The second call with the same blue must stay silent.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(triangle.color(), QColor(Qt::blue));
}

TEST(ColorDlg, LeavingUntouchedEditsKeepsAnyColour)
{
    // Seeded: every RGBA word comes back from the dialog as it went in, also
    // after the focus passed through all four edits.
    const unsigned seed = 20261214;
    std::mt19937 random(seed);
    ColorDlg dialog;
    for (int n = 0; n < 500; ++n) {
        const QRgb word = random();
        dialog.setColor(QColor::fromRgba(word));
        for (int i = 0; i < 4; ++i)
            emit dialog.edit(i)->editingFinished();
        // Stops at the first word that differs and prints it in hex with the seed, which is enough
        // to repeat the case.
        ASSERT_EQ(dialog.color().rgba(), word) << "seed " << seed << " word " << std::hex << word;
        const int alpha = qAlpha(word);
        // The slider rounds to the nearest step: alpha 100 gives 3921.57, so 3922.
        ASSERT_EQ(dialog.slider(ColorDlg::Alpha)->value(), int(alpha / 255.0 * 10000 + 0.5))
            << std::hex << word;
    }
}
