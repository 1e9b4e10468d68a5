/*
 * Drives a completion pop-up with simulated keys and clicks and checks which word it reports, how
 * it is laid out and where the focus ends up. The fixture shows a window with a line edit, and its
 * open() loads the words with the range 3 to 7, shows the pop-up and makes sure that the list
 * inside has the focus. From then on press() sends each key to the widget holding the focus, as a
 * keyboard would. A choice comes back through completionSelected with the same range and the word.
 * The text editor class closes the circle: it works out the range from its cursor and replaces
 * that text when the signal arrives.
 */
#include "uicore/completepopup.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The test program's main makes the one application object.
QApplication& app()
{
    return *qApp;
}

// A text editor that completes the word before the cursor on Ctrl+Space
// with the words of its vocabulary that start with it, the way the sheet
// editor uses the pop-up.
class CompletingEdit : public QTextEdit {
public:
    QStringList vocabulary;
    CompletePopUp* popUp;

    CompletingEdit() : popUp(new CompletePopUp(this))
    {
        QObject::connect(popUp, &CompletePopUp::completionSelected, this,
                         [this](int start, int end, QString const& word) {
                             QTextCursor c = textCursor();
                             // The first call drops any selection and sets the anchor to start,
                             // the second moves only the cursor to end. The range is then
                             // selected, and insertText() replaces it: in "x := co" the range 5 to
                             // 7 turns into the chosen "cosh".
                             c.setPosition(start);
                             c.setPosition(end, QTextCursor::KeepAnchor);
                             c.insertText(word);
                             setTextCursor(c);
                         });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Only Ctrl+Space asks for a completion. A plain space, like the other keys, is typed as
        // usual.
        if (e->key() != Qt::Key_Space || !(e->modifiers() & Qt::ControlModifier)) {
            QTextEdit::keyPressEvent(e);
            return;
        }
        QTextCursor c = textCursor();
        int const end = c.position();
        // The anchor stays at the old position while the cursor goes back to the start of the
        // word. The selected text is therefore the prefix, and c.position() below is the start of
        // the range, no longer its end.
        c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
        QString const prefix = c.selectedText();
        QStringList words;
        // The comparison heeds case, and an empty prefix matches the whole vocabulary.
        for (QString const& w : vocabulary)
            if (w.startsWith(prefix))
                words << w;
        if (words.isEmpty())
            return;
        popUp->setWordList(c.position(), end, words);
        popUp->popup(this, cursorRect().bottomLeft());
    }
};

// A window with a target line edit and a pop-up over it.
class CompletePopUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        target = new QLineEdit(window.get());
        layout->addWidget(target);
        window->resize(300, 100);
        window->move(50, 50);
        window->show();
        window->activateWindow();
        // Focus changes take effect only in an active window, so setFocus() and the later
        // focusWidget() checks rely on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        target->setFocus();
        popUp = new CompletePopUp(window.get());
        // The pop-up makes its list itself; the tests reach it as a child of that type.
        list = popUp->findChild<CompletionWordList*>();
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        // Closed first, so that no pop-up is still open when the window deletes its children.
        popUp->close();
        window.reset();
    }

    void open(QStringList const& words = {"a", "b", "c"})
    {
        // The line edit is empty, so 3 and 7 are no real positions in it. They are numbers to
        // recognise when the signal hands them back.
        popUp->setWordList(3, 7, words);
        popUp->popup(target, QPoint(10, 20));
        // A failed ASSERT leaves only this helper, not the test that called it; the same holds in
        // press().
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popUp));
        ASSERT_EQ(QApplication::focusWidget(), list);
    }

    // A key press as the user makes it: to whatever has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* target = nullptr;
    CompletePopUp* popUp = nullptr;
    CompletionWordList* list = nullptr;
};

} // namespace

TEST_F(CompletePopUpTest, FrameAndGeometry)
{
    EXPECT_EQ(popUp->frameStyle(), 38);
    EXPECT_EQ(popUp->lineWidth(), 1);
    EXPECT_EQ(popUp->windowType(), Qt::Popup);
    EXPECT_EQ(popUp->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(popUp->focusProxy(), list);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);

    open({"alpha", "beta", "gamma", "delta"});
    EXPECT_EQ(list->pos(), QPoint(2, 2));
    EXPECT_EQ(list->size(), list->sizeHint());
    // The frame takes 2 pixels on each side: the list sits at (2, 2), and the pop-up is 4 larger
    // than the list in both directions.
    EXPECT_EQ(popUp->size(), list->sizeHint() + QSize(4, 4));
    EXPECT_EQ(popUp->pos(), target->mapToGlobal(QPoint(10, 20)));
    EXPECT_TRUE(list->hasFocus());

    // The pop-up draws its raised frame around the list.
    QImage const shot = popUp->grab().toImage();
    EXPECT_EQ(shot.size(), popUp->size());
    // The corner pixel lies on the frame and the middle one inside the list, so equal colours
    // would mean that no frame was drawn.
    EXPECT_NE(shot.pixel(0, 0), shot.pixel(shot.width() / 2, shot.height() / 2));
}

TEST_F(CompletePopUpTest, FirstWordIsPreselectedAndReturnChoosesIt)
{
    QSignalSpy chosen(popUp, &CompletePopUp::completionSelected);
    open();
    QListWidgetItem* first = list->item(0);
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(list->currentItem(), first);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(first)));

    press(Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0], (QList<QVariant>{3, 7, QString("a")}));
    EXPECT_FALSE(popUp->isVisible());
}

TEST_F(CompletePopUpTest, ArrowThenReturnEnterOrTabChoosesTheNextWord)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
        // A new spy in each round, so that the count starts from zero again.
        QSignalSpy chosen(popUp, &CompletePopUp::completionSelected);
        open();
        press(Qt::Key_Down);
        // The same pop-up is opened three times. Had it kept the row of the round before, Down
        // would lead to row 2 in the second round.
        EXPECT_EQ(list->currentRow(), 1);
        press(key);
        ASSERT_EQ(chosen.count(), 1) << key;
        EXPECT_EQ(chosen[0], (QList<QVariant>{3, 7, QString("b")})) << key;
        EXPECT_EQ(QApplication::focusWidget(), target);
    }
}

TEST_F(CompletePopUpTest, TabNeverMovesTheFocusOutOfTheList)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* words = new CompletionWordList(&host);
    // A neighbour that would get the focus if the list let Tab through to Qt's focus chain.
    auto* other = new QLineEdit(&host);
    layout->addWidget(words);
    layout->addWidget(other);
    words->addItems({"x", "y"});
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    words->setFocus();
    QList<QListWidgetItem*> returned;
    QObject::connect(words, &CompletionWordList::returnPressed, &host,
                     [&](QListWidgetItem* item) { returned << item; });

    words->setCurrentRow(1);
    QTest::keyClick(words, Qt::Key_Tab);
    ASSERT_EQ(returned.count(), 1);
    EXPECT_EQ(returned[0], words->item(1));
    // This clears the selection but not the current item. The nullptr that follows shows that the
    // signal goes by the selection.
    words->clearSelection();
    QTest::keyClick(words, Qt::Key_Tab);
    ASSERT_EQ(returned.count(), 2);
    EXPECT_EQ(returned[1], nullptr);
    EXPECT_TRUE(words->hasFocus());
    EXPECT_FALSE(other->hasFocus());
}

TEST_F(CompletePopUpTest, ASingleClickChoosesAtOnce)
{
    QSignalSpy chosen(popUp, &CompletePopUp::completionSelected);
    open();
    // The click goes to the viewport because visualItemRect() is given in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(2)).center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0], (QList<QVariant>{3, 7, QString("c")}));
    EXPECT_FALSE(popUp->isVisible());
}

TEST_F(CompletePopUpTest, EscapeClosesWithoutChoosing)
{
    QSignalSpy chosen(popUp, &CompletePopUp::completionSelected);
    open();
    press(Qt::Key_Escape);
    EXPECT_FALSE(popUp->isVisible());
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(QApplication::focusWidget(), target);
    EXPECT_EQ(popUp->target(), target); // kept until the next popup

    // Lives on the stack and is destroyed at the end of the test body, before TearDown() deletes
    // the window, so the parent does not delete it a second time.
    QLineEdit second(window.get());
    window->layout()->addWidget(&second);
    second.show();
    // No setWordList() here: the pop-up opens again with the words it has and takes the new
    // target.
    popUp->popup(&second, QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popUp));
    EXPECT_EQ(popUp->target(), &second);
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), &second);
}

TEST_F(CompletePopUpTest, TheTargetHasTheFocusBeforeTheWordArrives)
{
    bool focusedFirst = false;
    QObject::connect(popUp, &CompletePopUp::completionSelected, window.get(), [&] {
        // Sampled while the signal is being delivered; a check after press() could not tell the
        // order. Receivers may count on a closed pop-up and a focused target.
        focusedFirst = QApplication::focusWidget() == target && !popUp->isVisible();
    });
    open();
    press(Qt::Key_Return);
    EXPECT_TRUE(focusedFirst);
    EXPECT_EQ(popUp->target(), nullptr);
}

TEST_F(CompletePopUpTest, ReturnWithoutSelectionChoosesNothing)
{
    QSignalSpy chosen(popUp, &CompletePopUp::completionSelected);
    open();
    list->clearSelection();
    press(Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_FALSE(popUp->isVisible());
    // Return forgets the target even when nothing was chosen, unlike Escape, which keeps it.
    EXPECT_EQ(popUp->target(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), target);
}

TEST_F(CompletePopUpTest, ATargetDeletedWhilePendingIsForgotten)
{
    auto* doomed = new QLineEdit(window.get());
    popUp->setWordList(0, 1, {"a"});
    popUp->popup(doomed, QPoint(0, 0));
    // Deleted while the pop-up is open. The word "a" is still there to be chosen, but without a
    // target Return emits nothing.
    delete doomed;
    EXPECT_EQ(popUp->target(), nullptr);
    QSignalSpy chosen(popUp, &CompletePopUp::completionSelected);
    press(Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 0);
}

TEST(CompletePopUpEdit, AUserCompletesAWordInATextEdit)
{
    app();
    CompletingEdit edit;
    edit.vocabulary = QStringList{"cos", "cosh", "cot", "sin"};
    edit.resize(400, 200);
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();

    QTest::keyClicks(&edit, "x := co");
    QTest::keyClick(&edit, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(edit.popUp->isVisible());
    // Under the cursor.
    EXPECT_EQ(edit.popUp->pos(), edit.mapToGlobal(edit.cursorRect().bottomLeft()));
    auto* list = edit.popUp->findChild<CompletionWordList*>();
    ASSERT_EQ(QApplication::focusWidget(), list);
    // "sin" does not start with "co", which leaves cos, cosh and cot.
    ASSERT_EQ(list->count(), 3);

    // From the preselected row 0 the keys go to 1, 2 and back to 1, which is "cosh".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(edit.popUp->isVisible());
    EXPECT_EQ(edit.toPlainText(), "x := cosh");
    EXPECT_EQ(QApplication::focusWidget(), &edit);

    // Typing goes on in the editor.
    QTest::keyClicks(QApplication::focusWidget(), "(1)");
    // The handler put the cursor behind the inserted word, so the next characters continue it.
    EXPECT_EQ(edit.toPlainText(), "x := cosh(1)");
}
