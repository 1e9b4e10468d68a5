// The pop-up list of candidate words for completing the word at a cursor.
// It knows nothing of the text: it carries the range to replace and hands
// it back with the chosen word.
#ifndef KALIX_SHELL_COMPLETEPOPUP_H
#define KALIX_SHELL_COMPLETEPOPUP_H

#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QStringList>

// The list inside the pop-up: Return, Enter and Tab choose the selected
// word (Tab never moves the focus); other keys move through the list.
class CompletionWordList : public QListWidget {
    Q_OBJECT
public:
    explicit CompletionWordList(QWidget* parent = nullptr);

signals:
    // The selected item, or null when none is selected.
    void returnPressed(QListWidgetItem* item);

protected:
    bool event(QEvent* e) override;
};

class CompletePopUp : public QFrame {
    Q_OBJECT
public:
    explicit CompletePopUp(QWidget* parent = nullptr);

    // Shows the words (at least one) with the first one selected; start and
    // end are handed back untouched with the chosen word.
    void setWordList(int start, int end, QStringList const& words);
    // Shows the pop-up at position (in target's coordinates) with the
    // keyboard focus in the list; the target gets the focus back on close.
    void popup(QWidget* target, QPoint const& position);

    // The widget of the pending completion; null after a choice.
    QWidget* target() const { return mTarget; }

signals:
    void completionSelected(int start, int end, QString const& word);

protected slots:
    void onClicked(QListWidgetItem* item);
    void onSelected(QListWidgetItem* item);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    CompletionWordList* mList;
    QPointer<QWidget> mTarget;
    int mStart = 0;
    int mEnd = 0;
};

#endif
