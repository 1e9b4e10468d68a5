// Side-bar panes of the help window that search the help index: commands
// by name, keywords by prefix and pages by full-text query. Each asks for
// a page by showPage() and follows the page shown through a slot.
#ifndef KALIX_HELP_SEARCHPANES_H
#define KALIX_HELP_SEARCHPANES_H

#include <QAbstractListModel>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <vector>

class HelpIndex;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

class CommandSearchResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    CommandSearchResultModel(HelpIndex* index, QObject* parent);

    // Stores what differs; true when anything did.
    bool changeSearchOptions(QString const& text, bool substring, bool matchCase, bool similar);
    // False only when the index cannot be searched this time.
    bool searchCommands();
    void clear();

    int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    HelpIndex* helpIndex() const { return mIndex; }

signals:
    void selectItem(int i);

private:
    HelpIndex* mIndex;
    bool mFailed = false;
    QString mText;
    bool mSubstring = false;
    bool mMatchCase = false;
    bool mSimilar = false;
    QStringList mNames;
};

class HelpCommandsPane : public QWidget {
    Q_OBJECT
public:
    static int const kPollInterval = 500;

    HelpCommandsPane(HelpIndex* index, QWidget* parent);
    ~HelpCommandsPane() override;

    // Puts name into the entry field; the next tick searches it.
    void showCommand(QString const& name);
    void readSettings();
    void saveSettings();

    QLineEdit* entry() const { return mEntry; }
    QCheckBox* substringBox() const { return mSubstring; }
    QCheckBox* caseBox() const { return mCase; }
    QCheckBox* similarBox() const { return mSimilar; }
    QListView* list() const { return mList; }
    CommandSearchResultModel* model() const { return mModel; }
    QTimer* timer() const { return mTimer; }
    // What the pane says when no command matches; hidden otherwise.
    QLabel* note() const { return mNote; }

signals:
    void showPage(QUrl const& url);
    // The note's offer to search the help text.
    void searchTextWanted(QString const& text);

public slots:
    void onHelpPageChanged(QUrl const& url);

protected slots:
    void openCurrentItem(QModelIndex const& index);
    void openItem(int i);
    void updateCommandList();
    void noteLinkActivated(QString const& link);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void searchFailed();
    void updateNote();

    QLineEdit* mEntry;
    QLabel* mNote;
    QCheckBox* mSubstring;
    QCheckBox* mCase;
    QCheckBox* mSimilar;
    CommandSearchResultModel* mModel;
    QListView* mList;
    QTimer* mTimer;
};

class HelpIndexModel : public QAbstractListModel {
    Q_OBJECT
public:
    static int const kTopicsRole = Qt::UserRole + 2;
    static int const kWindowSize = 200;

    HelpIndexModel(HelpIndex* index, QObject* parent);

    int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    QString getKeyword(int row) const;
    QString const& lookupText() const { return mLookupText; }
    // The row to jump to for a lower-case text; invalid when the keyword
    // index cannot be read.
    QModelIndex setLookupText(QString const& text);
    HelpIndex* helpIndex() const { return mIndex; }

private:
    HelpIndex* mIndex;
    mutable int mFirst = -1;
    mutable QStringList mWindow;
    QString mLookupText;
};

class HelpIndexPane : public QWidget {
    Q_OBJECT
public:
    HelpIndexPane(HelpIndex* index, QWidget* parent);

    QLineEdit* entry() const { return mEntry; }
    QListView* list() const { return mList; }
    HelpIndexModel* model() const { return mModel; }
    QTimer* timer() const { return mTimer; }

signals:
    void showPage(QUrl const& url);

public slots:
    void onHelpPageChanged(QUrl const& url);

protected slots:
    void openKeyword(QModelIndex const& index);
    void openClicked(QModelIndex const& index);
    void updateIndexList();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QLineEdit* mEntry;
    HelpIndexModel* mModel;
    QListView* mList;
    QTimer* mTimer;
    bool mBusy = false;
    // The failure box was shown; it is not shown again.
    bool mFailureShown = false;
};

class ChooseHelpIndexTopicDlg : public QDialog {
    Q_OBJECT
public:
    ChooseHelpIndexTopicDlg(QString const& keyword, QStringList const& topics, QWidget* parent);

    int helpTopicIndex() const { return mTopic; }
    QListWidget* list() const { return mList; }

protected slots:
    void chooseSelectedUrl();
    void listDoubleClicked(QListWidgetItem* item);

private:
    QListWidget* mList;
    int mTopic = -1;
};

class TextSearchResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    TextSearchResultModel(HelpIndex* index, QObject* parent);

    // False when the index cannot be searched; a query whose "(" is never
    // closed gives an empty list and true.
    bool searchText(QString const& text, bool english);
    void clear();

    int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    HelpIndex* helpIndex() const { return mIndex; }

private:
    HelpIndex* mIndex;
    bool mFailed = false;
    std::vector<uint32_t> mPageIds;
};

class HelpSearchPane : public QWidget {
    Q_OBJECT
public:
    HelpSearchPane(HelpIndex* index, QWidget* parent);
    ~HelpSearchPane() override;

    void readSettings();
    void saveSettings();

    QLineEdit* entry() const { return mEntry; }
    QCheckBox* englishBox() const { return mEnglish; }
    QPushButton* searchButton() const { return mSearch; }
    QListView* list() const { return mList; }
    TextSearchResultModel* model() const { return mModel; }
    // What the pane says when a query is malformed or finds nothing.
    QLabel* note() const { return mNote; }

signals:
    void showPage(QUrl const& url);

public slots:
    void onHelpPageChanged(QUrl const& url);
    // Puts the text into the entry field and searches it.
    void search(QString const& text);

protected slots:
    void openCurrentItem(QModelIndex const& index);
    void searchText();

private:
    QLineEdit* mEntry;
    QLabel* mNote;
    QCheckBox* mEnglish;
    QPushButton* mSearch;
    TextSearchResultModel* mModel;
    QListView* mList;
};

// Whether every "(" of a full-text query is closed.
bool searchQueryBalanced(QString const& query);

#endif
