// Real windows under xvfb-run.
#include "tark/qt/tark_qt_host.h"
#include "tark/tark_host.h"

#include "tark_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Tark;

namespace {

// Answers a modal message box from a timer, because Message does not return while the box is open.
// A test first arms inspect_and_press and then calls Message; the timer fires inside the box's
// event loop, copies the properties of the box and clicks its button. The record lives on the
// test's stack and is filled through a plain pointer, so it must outlive the timer.
struct SeenBox {
    bool seen = false;
    bool modal = false;
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString button;
    bool closed = false;
};

// Inspects the box once it is shown and presses its OK button.
void inspect_and_press(SeenBox* seen)
{
    // Until a message box is the active modal widget, the function arms itself again every 50 ms,
    // without a limit.
    QTimer::singleShot(50, [seen]() {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            inspect_and_press(seen);
            return;
        }
        seen->seen = box->isVisible();
        seen->modal = box->isModal();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->format = box->textFormat();
        seen->icon = box->icon();
        seen->buttons = box->buttons().size();
        // With any other number of buttons, closed stays false and the test fails on it.
        if (seen->buttons == 1) {
            seen->button = box->buttons()[0]->text();
            box->buttons()[0]->click();
            seen->closed = true;
        } else {
            box->close();
        }
    });
}

} // namespace

TEST(XvfbMessage, WarningBoxTitledErrorClosesWithOk)
{
    TarkTest::app();
    SeenBox seen;
    inspect_and_press(&seen);
    Message("Division by <b>zero</b>", nullptr, 1);
    EXPECT_TRUE(seen.seen);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.text, "Division by <b>zero</b>");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, 1);
    // The ampersand marks the keyboard shortcut and may be part of the button's text.
    EXPECT_EQ(seen.button.remove('&'), "OK");
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(XvfbMessage, OtherTypesAreInformation)
{
    TarkTest::app();
    SeenBox seen;
    inspect_and_press(&seen);
    RenderViewImp imp; // a window-less view passes the message on
    View v;
    v.implementation(&imp);
    // The last argument picks the icon: 1 gave a warning in the test above, and 0 gives
    // information here.
    Message(&v, "Done", "Notice", 0);
    EXPECT_EQ(seen.title, "Notice");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_TRUE(seen.closed);
}
