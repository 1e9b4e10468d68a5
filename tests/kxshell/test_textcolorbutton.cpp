// The text colour button and its picker.
#include "shell_test.h"

#include "uicore/colorbutton.h"
#include "uicore/textcolorbutton.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Exercises a tool button built around a QAction: it copies the action's text and tips, shows its
// colour in its own face and reports a choice through colorChanged. The subclass makes changeColor
// and chooseColor public, so the tests can act as the picker or the user would. setColor sets the
// colour silently, while changeColor also signals, and only for a valid colour that differs from
// the present one. The last test needs an exposed window, as it clicks the button and looks at the
// picker that opens.
class OpenButton : public TextColorButton {
public:
    using TextColorButton::TextColorButton;
    using TextColorButton::changeColor;
    using TextColorButton::chooseColor;
};
} // namespace

TEST(TextColorButton, TakesTheActionsLookAndNeverTriggersIt)
{
    QMainWindow window;
    QAction action(&window);
    action.setIconText("Colour");
    action.setToolTip("Text colour");
    action.setStatusTip("Sets the colour");
    QSignalSpy triggered(&action, &QAction::triggered);
    OpenButton button(&action, &window);
    EXPECT_EQ(button.text(), "Colour");
    EXPECT_EQ(button.toolTip(), "Text colour");
    EXPECT_EQ(button.statusTip(), "Sets the colour");
    EXPECT_TRUE(button.autoRaise());
    EXPECT_FALSE(button.color().isValid());

    QSignalSpy changed(&button, &TextColorButton::colorChanged);
    button.setColor(Qt::red);
    button.setColor(QColor());
    EXPECT_EQ(button.color(), QColor(Qt::red));
    // Neither the colour already set nor an invalid one may signal. The spy also covers the two
    // setColor calls above, so a count of 0 shows that those are silent too.
    button.changeColor(Qt::red);
    button.changeColor(QColor());
    EXPECT_EQ(changed.count(), 0);
    button.changeColor(Qt::blue);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QColor>(), QColor(Qt::blue));

    EXPECT_EQ(updatesOfUpdateState<TextColorButton>(button), 1);
    EXPECT_EQ(triggered.count(), 0);
}

TEST(TextColorButton, ShowsItsColourUnderTheIcon)
{
    QMainWindow window;
    QAction action(&window);
    QPixmap picture(16, 16);
    picture.fill(Qt::black);
    action.setIcon(QIcon(picture));
    OpenButton button(&action, &window);
    button.setIconSize(QSize(16, 16));
    button.resize(26, 26);
    // Renders the button anew on each call and counts exact matches only, so a blended edge pixel
    // does not count.
    auto count = [&](QColor const& colour) {
        QImage const image = button.grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour.rgb();
        return n;
    };
    EXPECT_EQ(count(Qt::red), 0);
    button.setColor(Qt::red);
    // 16 * 3 is 48 pixels, the area of a bar as wide as the icon and three rows high; a larger one
    // passes as well.
    EXPECT_GE(count(Qt::red), 16 * 3);
    button.changeColor(Qt::blue);
    EXPECT_EQ(count(Qt::red), 0);
    EXPECT_GE(count(Qt::blue), 16 * 3);
}

TEST(TextColorButton, StaysPressedWhilePickerIsOpen)
{
    QMainWindow window;
    QAction action(&window);
    // On the heap because setCentralWidget() hands the button to the window, which deletes it.
    auto* button = new OpenButton(&action, &window);
    window.setCentralWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    button->setColor(Qt::green);
    QTest::mouseClick(button, Qt::LeftButton);
    ColorPicker* picker = button->picker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->color(), QColor(Qt::green));
    EXPECT_TRUE(button->isDown());
    QFocusEvent out(QEvent::FocusOut);
    // Released by hand first, so the check after the event shows that losing the focus presses the
    // button again while the picker is open.
    button->setDown(false);
    QCoreApplication::sendEvent(button, &out);
    EXPECT_TRUE(button->isDown());

    QSignalSpy changed(button, &TextColorButton::colorChanged);
    // Green is already set, so choosing it again must not signal. Hiding the picker is what
    // releases the button.
    emit picker->selected(QColor(Qt::green));
    EXPECT_EQ(changed.count(), 0);
    picker->hide();
    EXPECT_FALSE(button->isDown());
    // The same picker opens again with the colour last set.
    button->setColor(Qt::yellow);
    button->chooseColor();
    EXPECT_EQ(button->picker(), picker);
    EXPECT_EQ(picker->color(), QColor(Qt::yellow));
    picker->hide();
}
