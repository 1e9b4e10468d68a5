// Side-bar panes of the help window that show trees and lists of the help
// index: the merged table of contents, the topics and the bookmarks. Each
// asks for a page by showPage() and follows the page shown through a slot;
// none knows the window or the document.
#ifndef KALIX_HELP_HELPPANES_H
#define KALIX_HELP_HELPPANES_H

#include <QString>
#include <QUrl>
#include <QWidget>

class HelpIndex;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class HelpContentPane : public QWidget {
    Q_OBJECT
public:
    // The index is used while the pane is made.
    HelpContentPane(HelpIndex* index, QWidget* parent);

    QTreeWidget* tree() const { return mTree; }

signals:
    void showPage(QUrl const& url);

public slots:
    // Selects the entry of the page shown.
    void selectItem(QUrl const& url);
    // Opens the entry's page.
    void openCurrentItem(QTreeWidgetItem* item);

private:
    QTreeWidget* mTree;
    // The page whose entry was found last; empty once a page without an
    // entry is shown.
    QUrl mSelectedUrl;
};

class HelpTopicsPane : public QWidget {
    Q_OBJECT
public:
    HelpTopicsPane(HelpIndex* index, QWidget* parent);

    QTreeWidget* tree() const { return mTree; }

signals:
    void showPage(QUrl const& url);

public slots:
    void onHelpPageChanged(QUrl const& url);
    // Opens the entry's page.
    void openCurrentItem(QTreeWidgetItem* item);

private:
    QTreeWidget* mTree;
};

class HelpBookmarksPane : public QWidget {
    Q_OBJECT
public:
    HelpBookmarksPane(HelpIndex* index, QWidget* parent);

    // Appends a bookmark and saves the list; false when the save failed.
    bool addBookmark(QString const& title, QString const& topic, QUrl const& url);

    QListWidget* list() const { return mList; }
    QPushButton* newButton() const { return mNew; }
    QPushButton* deleteButton() const { return mDelete; }

signals:
    void showPage(QUrl const& url);
    // The user asks to bookmark the page shown.
    void addBookmark();

public slots:
    void onHelpPageChanged(QUrl const& url);

protected slots:
    void openSelected();
    void deleteSelected();

private:
    HelpIndex* mIndex;
    QListWidget* mList;
    QPushButton* mNew;
    QPushButton* mDelete;
};

#endif
