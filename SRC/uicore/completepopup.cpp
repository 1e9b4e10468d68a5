/*
 * Offers candidate words in a pop-up and reports the chosen one with the range it replaces.
 * setWordList() fills and sizes it and popup() shows it; a click or a choosing key then ends in
 * onSelected(), which closes the pop-up before it signals the word.
 */
#include "uicore/completepopup.h"

#include <QCloseEvent>
#include <QKeyEvent>

CompletionWordList::CompletionWordList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

bool CompletionWordList::event(QEvent* e)
{
    // Tab is taken here, before the focus chain sees it.
    if (e->type() == QEvent::KeyPress) {
        int const key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            QListWidgetItem* chosen = nullptr;
            for (int row = 0; row < count() && !chosen; ++row)
                if (item(row)->isSelected())
                    chosen = item(row);
            if (!chosen)
                e->accept();
            // A null item is sent too, so the pop-up closes without completing anything.
            emit returnPressed(chosen);
            return true;
        }
    }
    return QListWidget::event(e);
}

CompletePopUp::CompletePopUp(QWidget* parent)
    : QFrame(parent, Qt::Popup),
      mList(new CompletionWordList(this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setLineWidth(1);
    connect(mList, &QListWidget::itemClicked, this, &CompletePopUp::onClicked);
    connect(mList, &CompletionWordList::returnPressed, this, &CompletePopUp::onSelected);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(mList);
}

void CompletePopUp::setWordList(int start, int end, QStringList const& words)
{
    mStart = start;
    mEnd = end;
    mList->clear();
    mList->addItems(words);
    if (QListWidgetItem* first = mList->item(0)) {
        first->setSelected(true);
        mList->setCurrentItem(first);
        mList->scrollToItem(first);
    }
    QSize const hint = mList->sizeHint();
    mList->setGeometry(2, 2, hint.width(), hint.height());
    // The list starts at (2,2), so four extra pixels leave a border of two on each side for the
    // frame.
    resize(hint + QSize(4, 4));
    updateGeometry();
}

void CompletePopUp::popup(QWidget* target, QPoint const& position)
{
    mTarget = target;
    // Without a target the position is taken as a screen position, and a choice merely closes the
    // pop-up.
    move(target ? target->mapToGlobal(position) : position);
    show();
    mList->setFocus(Qt::PopupFocusReason);
}

void CompletePopUp::onClicked(QListWidgetItem* item)
{
    onSelected(item);
}

void CompletePopUp::onSelected(QListWidgetItem* item)
{
    // The text of the item outlives close(), which may change the list's
    // state; take it first.
    QString const word = item ? item->text() : QString();
    // closeEvent() gives the focus back through mTarget, so that is cleared only at the end.
    // Receivers of the signal can still ask target(). A target destroyed meanwhile reads as null,
    // and nothing is signalled.
    close();
    if (!mTarget)
        return;
    if (item)
        emit completionSelected(mStart, mEnd, word);
    mTarget = nullptr;
}

void CompletePopUp::closeEvent(QCloseEvent* e)
{
    e->accept();
    if (mTarget)
        mTarget->setFocus(Qt::OtherFocusReason);
}
