// The side-bar pane that searches the notebook's text and replaces the
// selection.
#ifndef KALIX_SHELL_REPLACEPANE_H
#define KALIX_SHELL_REPLACEPANE_H

#include <QWidget>

class Notebook;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SideBar;

// Holds no search state: every search starts at the editor's cursor or
// selection and the notebook carries it out. With wrapping on, a search that
// runs off the end (the start, backwards) goes on from the other end and
// says so.
class ReplacePane : public QWidget {
    Q_OBJECT
public:
    ReplacePane(SideBar* sideBar, QWidget* parent);

    QString findText() const;
    Notebook* notebook() const;

    QLineEdit* findEdit() const { return mFindEdit; }
    QLineEdit* replacementEdit() const { return mReplaceEdit; }
    QCheckBox* matchCaseBox() const { return mMatchCase; }
    QCheckBox* wholeWordsBox() const { return mWholeWords; }
    QCheckBox* backwardsBox() const { return mBackwards; }
    QCheckBox* wrapBox() const { return mWrap; }
    QPushButton* findNextButton() const { return mFindButton; }
    QPushButton* replaceButton() const { return mReplaceButton; }
    QString message() const;

public slots:
    void find();
    virtual void updateButtons();

protected slots:
    virtual void clearMessage();
    void replace();

protected:
    // Escape gives the keys back to the sheet.
    void keyPressEvent(QKeyEvent* event) override;

private:
    SideBar* mSideBar;
    QLineEdit* mFindEdit;
    QLineEdit* mReplaceEdit;
    QCheckBox* mMatchCase;
    QCheckBox* mWholeWords;
    QCheckBox* mBackwards;
    QCheckBox* mWrap;
    QPushButton* mFindButton;
    QPushButton* mReplaceButton;
    QLabel* mMessage;
};

#endif
