#include "replacepane.h"

#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sidebar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Whether the notebook takes a replacement now: no evaluation runs and its
// editor is not read-only.
bool canReplace(Notebook* notebook)
{
    return notebook && notebook->isEditable() && notebook->edit() &&
           !notebook->edit()->isReadOnly();
}

}  // namespace

ReplacePane::ReplacePane(SideBar* sideBar, QWidget* parent) : QWidget(parent), sideBar_(sideBar)
{
    setWindowTitle(tr("Find & Replace"));
    setWhatsThis(tr("Use this sidebar to search and replace text in the Notebook."));
    findEdit_ = new QLineEdit(this);
    findEdit_->setWhatsThis(tr("Enter text to search for here."));
    replaceEdit_ = new QLineEdit(this);
    replaceEdit_->setWhatsThis(tr("Enter replacement text here."));
    auto* findLabel = new QLabel(tr("&Find what:"), this);
    findLabel->setBuddy(findEdit_);
    auto* replaceLabel = new QLabel(tr("Replace &with:"), this);
    replaceLabel->setBuddy(replaceEdit_);
    matchCase_ = new QCheckBox(tr("Match &case"), this);
    matchCase_->setWhatsThis(tr("Check this to search for text with matching case only."));
    wholeWords_ = new QCheckBox(tr("Whole words &only"), this);
    wholeWords_->setWhatsThis(tr("Check this to search for whole words only."));
    backwards_ = new QCheckBox(tr("&Backwards"), this);
    backwards_->setWhatsThis(tr("Check this to search backwards instead of forwards."));
    findButton_ = new QPushButton(tr("Find &Next"), this);
    findButton_->setWhatsThis(tr("Click to search for next occurrence of given text."));
    replaceButton_ = new QPushButton(tr("&Replace"), this);
    replaceButton_->setWhatsThis(tr("Click to replace selected text with replacement text."));
    message_ = new QLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(findLabel);
    layout->addWidget(findEdit_);
    layout->addWidget(replaceLabel);
    layout->addWidget(replaceEdit_);
    layout->addWidget(matchCase_);
    layout->addWidget(wholeWords_);
    layout->addWidget(backwards_);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findButton_);
    findRow->addStretch(1);
    layout->addLayout(findRow);
    auto* replaceRow = new QHBoxLayout;
    replaceRow->addWidget(replaceButton_);
    replaceRow->addStretch(1);
    layout->addLayout(replaceRow);
    layout->addStretch(1);
    layout->addWidget(message_);

    for (QCheckBox* box : {matchCase_, wholeWords_, backwards_})
        connect(box, &QCheckBox::pressed, this, &ReplacePane::clearMessage);
    connect(replaceEdit_, &QLineEdit::textChanged, this, &ReplacePane::clearMessage);
    connect(findEdit_, &QLineEdit::textChanged, this, &ReplacePane::updateButtons);
    connect(findButton_, &QPushButton::pressed, this, &ReplacePane::find);
    connect(replaceButton_, &QPushButton::pressed, this, &ReplacePane::replace);
    updateButtons();
}

QString ReplacePane::findText() const
{
    return findEdit_->text();
}

QString ReplacePane::message() const
{
    return message_->text();
}

Notebook* ReplacePane::notebook() const
{
    return sideBar_ ? sideBar_->notebook() : nullptr;
}

void ReplacePane::updateButtons()
{
    clearMessage();
    Notebook* nb = notebook();
    findButton_->setEnabled(nb && !findText().isEmpty());
    replaceButton_->setEnabled(canReplace(nb));
}

void ReplacePane::find()
{
    Notebook* nb = notebook();
    const QString text = findText();
    if (!nb || text.isEmpty()) {
        clearMessage();
        return;
    }
    if (nb->findText(text, matchCase_->isChecked(), wholeWords_->isChecked(),
                     backwards_->isChecked()))
        clearMessage();
    else
        message_->setText(tr("Text not found."));
}

void ReplacePane::replace()
{
    clearMessage();
    // The button may have been enabled before an evaluation began.
    Notebook* nb = notebook();
    if (canReplace(nb))
        nb->replaceSelection(replaceEdit_->text());
    else
        updateButtons();
}

void ReplacePane::clearMessage()
{
    message_->clear();
}
