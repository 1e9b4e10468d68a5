/*
 * Builds the find and replace form and applies it to the notebook that the side bar belongs to,
 * looked up anew for each action. A change of the find text goes through updateButtons, which also
 * clears the old message. find passes the text and options to Notebook::findText and, with
 * wrapping on, tries once more from the other end. replace checks again that the notebook can be
 * changed before it touches the selection.
 */
#include "replacepane.h"

#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sidebar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Whether the notebook takes a replacement now: no evaluation runs and its
// editor is not read-only.
bool canReplace(Notebook* notebook)
{
    // The order matters: the notebook and then its editor must be known to exist before the editor
    // is asked whether it is read-only.
    return notebook && notebook->isEditable() && notebook->edit() &&
           !notebook->edit()->isReadOnly();
}

}  // namespace

ReplacePane::ReplacePane(SideBar* sideBar, QWidget* parent) : QWidget(parent), mSideBar(sideBar)
{
    setWindowTitle(tr("Find & Replace"));
    setWhatsThis(tr("Use this sidebar to search and replace text in the Notebook."));
    mFindEdit = new QLineEdit(this);
    mFindEdit->setWhatsThis(tr("Enter text to search for here."));
    mReplaceEdit = new QLineEdit(this);
    mReplaceEdit->setWhatsThis(tr("Enter replacement text here."));
    auto* findLabel = new QLabel(tr("&Find what:"), this);
    findLabel->setBuddy(mFindEdit);
    auto* replaceLabel = new QLabel(tr("Replace &with:"), this);
    replaceLabel->setBuddy(mReplaceEdit);
    mMatchCase = new QCheckBox(tr("Match &case"), this);
    mMatchCase->setWhatsThis(tr("Check this to search for text with matching case only."));
    mWholeWords = new QCheckBox(tr("Whole words &only"), this);
    mWholeWords->setWhatsThis(tr("Check this to search for whole words only."));
    mBackwards = new QCheckBox(tr("&Backwards"), this);
    mBackwards->setWhatsThis(tr("Check this to search backwards instead of forwards."));
    mWrap = new QCheckBox(tr("Wrap aro&und"), this);
    mWrap->setWhatsThis(
        tr("Check this to continue the search from the other end of the "
           "Notebook when it reaches the end."));
    mWrap->setChecked(true);
    mFindButton = new QPushButton(tr("Find &Next"), this);
    mFindButton->setWhatsThis(tr("Click to search for next occurrence of given text."));
    mReplaceButton = new QPushButton(tr("&Replace"), this);
    mReplaceButton->setWhatsThis(tr("Click to replace selected text with replacement text."));
    mMessage = new QLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(findLabel);
    layout->addWidget(mFindEdit);
    layout->addWidget(replaceLabel);
    layout->addWidget(mReplaceEdit);
    layout->addWidget(mMatchCase);
    layout->addWidget(mWholeWords);
    layout->addWidget(mBackwards);
    layout->addWidget(mWrap);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(mFindButton);
    findRow->addStretch(1);
    layout->addLayout(findRow);
    auto* replaceRow = new QHBoxLayout;
    replaceRow->addWidget(mReplaceButton);
    replaceRow->addStretch(1);
    layout->addLayout(replaceRow);
    layout->addStretch(1);
    layout->addWidget(mMessage);

    // A message such as "Text not found." belongs to the options of the last search, so pressing
    // any option box removes it.
    for (QCheckBox* box : {mMatchCase, mWholeWords, mBackwards, mWrap})
        connect(box, &QCheckBox::pressed, this, &ReplacePane::clearMessage);
    connect(mReplaceEdit, &QLineEdit::textChanged, this, &ReplacePane::clearMessage);
    connect(mFindEdit, &QLineEdit::textChanged, this, &ReplacePane::updateButtons);
    connect(mFindButton, &QPushButton::pressed, this, &ReplacePane::find);
    // Return in the find field finds the next match, as the button does.
    connect(mFindEdit, &QLineEdit::returnPressed, this, [this] {
        // Return is bound to the field, not the button, so the button's state has to be honoured
        // here.
        if (mFindButton->isEnabled())
            find();
    });
    connect(mReplaceButton, &QPushButton::pressed, this, &ReplacePane::replace);
    // Comes last because it uses the buttons and the message label. The find field is still empty,
    // so Find Next starts disabled.
    updateButtons();
}

QString ReplacePane::findText() const
{
    return mFindEdit->text();
}

QString ReplacePane::message() const
{
    return mMessage->text();
}

Notebook* ReplacePane::notebook() const
{
    // Null when there is no side bar or when it is not inside a notebook window; callers have to
    // test for it.
    return mSideBar ? mSideBar->notebook() : nullptr;
}

// Runs when the find text changes and when SideBar brings the pane up, not when an evaluation
// starts or ends. The Replace button can therefore lag behind the notebook.
void ReplacePane::updateButtons()
{
    clearMessage();
    Notebook* nb = notebook();
    mFindButton->setEnabled(nb && !findText().isEmpty());
    mReplaceButton->setEnabled(canReplace(nb));
}

void ReplacePane::find()
{
    Notebook* nb = notebook();
    const QString text = findText();
    if (!nb || text.isEmpty()) {
        clearMessage();
        return;
    }
    const bool backwards = mBackwards->isChecked();
    auto search = [&] {
        return nb->findText(text, mMatchCase->isChecked(), mWholeWords->isChecked(), backwards);
    };
    if (search()) {
        clearMessage();
        return;
    }
    SheetEdit* edit = nb->edit();
    if (mWrap->isChecked() && edit) {
        // moveCursor drops the selection, so the cursor is kept to be put back if the second
        // search fails too.
        const QTextCursor before = edit->textCursor();
        // With the cursor behind the last "foo", the forward search fails, the cursor jumps to the
        // start and the second search finds the first "foo". If there is just one, it is found
        // again and the note appears.
        edit->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
        if (search()) {
            const QString note =
                backwards ? tr("Passed the start of the Notebook, continued from the end.")
                          : tr("Passed the end of the Notebook, continued from the start.");
            mMessage->setText(note);
            // While the side bar floats, window() is the dock and not a main window, so the note
            // then shows only in the pane.
            if (auto* main = qobject_cast<QMainWindow*>(window()))
                main->statusBar()->showMessage(note, 5000);
            return;
        }
        // Nothing anywhere: the selection stays where it was.
        edit->setTextCursor(before);
    }
    // Reached when wrapping is off, when there is no editor, or when the second search failed as
    // well.
    mMessage->setText(tr("Text not found."));
}

void ReplacePane::replace()
{
    clearMessage();
    // The button may have been enabled before an evaluation began.
    Notebook* nb = notebook();
    // When the notebook cannot be changed the text stays as it is, and the refresh turns the
    // outdated button off.
    if (canReplace(nb))
        nb->replaceSelection(mReplaceEdit->text());
    else
        updateButtons();
}

void ReplacePane::clearMessage()
{
    mMessage->clear();
}

void ReplacePane::keyPressEvent(QKeyEvent* event)
{
    Notebook* nb = notebook();
    // Only a plain Escape with an editor to go to is taken; other keys, and Escape with a
    // modifier, get the default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && nb &&
        nb->edit()) {
        nb->edit()->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
