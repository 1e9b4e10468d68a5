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
// selection and the notebook carries it out.
class ReplacePane : public QWidget {
    Q_OBJECT
public:
    ReplacePane(SideBar* sideBar, QWidget* parent);

    QString findText() const;
    Notebook* notebook() const;

    QLineEdit* findEdit() const { return findEdit_; }
    QLineEdit* replacementEdit() const { return replaceEdit_; }
    QCheckBox* matchCaseBox() const { return matchCase_; }
    QCheckBox* wholeWordsBox() const { return wholeWords_; }
    QCheckBox* backwardsBox() const { return backwards_; }
    QPushButton* findNextButton() const { return findButton_; }
    QPushButton* replaceButton() const { return replaceButton_; }
    QString message() const;

public slots:
    void find();
    virtual void updateButtons();

protected slots:
    virtual void clearMessage();
    void replace();

private:
    SideBar* sideBar_;
    QLineEdit* findEdit_;
    QLineEdit* replaceEdit_;
    QCheckBox* matchCase_;
    QCheckBox* wholeWords_;
    QCheckBox* backwards_;
    QPushButton* findButton_;
    QPushButton* replaceButton_;
    QLabel* message_;
};

#endif
