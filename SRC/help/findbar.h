// The one-line bar below the help page that asks for a text to find on it;
// the help window runs the search.
#ifndef KALIX_HELP_FINDBAR_H
#define KALIX_HELP_FINDBAR_H

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QToolButton;

class FindBar : public QWidget {
    Q_OBJECT
public:
    // uiPixmap gives the pictures of the buttons ("16/down.png"); none
    // when not set.
    explicit FindBar(QWidget* parent, std::function<QPixmap(QString const&)> const& uiPixmap = {});

    // Something to search for.
    bool canSearch() const;
    void readPreferences();
    void savePreferences() const;

    QLineEdit* entry() const { return mEntry; }
    QToolButton* nextButton() const { return mNext; }
    QToolButton* previousButton() const { return mPrevious; }
    QCheckBox* matchCaseBox() const { return mMatchCase; }
    QToolButton* closeButton() const { return mClose; }

signals:
    void findText(QString const& text, bool matchCase, bool backward);

public slots:
    // The last request's direction again.
    void findAgain();

protected slots:
    void findNext();
    void findPrevious();
    void updateButtons();

private:
    QLineEdit* mEntry;
    QToolButton* mNext;
    QToolButton* mPrevious;
    QCheckBox* mMatchCase;
    QToolButton* mClose;
    bool mBackward = false;
};

#endif
