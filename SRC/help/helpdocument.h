// The notebook of the help window: it shows help pages named by help page
// URLs ("zelhlp:/file.zelhlp/page.xml#anchor") in a read-only sheet
// browser and keeps a back and a forward history of the pages visited.
#ifndef KALIX_HELP_HELPDOCUMENT_H
#define KALIX_HELP_HELPDOCUMENT_H

#include "helpindex/helpindex.h"
#include "notebook/notebook.h"

#include <QList>
#include <QPair>
#include <QPoint>
#include <QUrl>

class SheetBrowser;

class HelpDocument : public Notebook {
    Q_OBJECT
public:
    // A page left: its URL and the browser's scroll position then.
    using HistoryEntry = QPair<QUrl, QPoint>;

    // The document with its browser, both on parent. The setup gives the
    // help files, the notebook window and the commands.
    static HelpDocument* create(QWidget* parent, HelpIndexSetup setup);
    ~HelpDocument() override;

    Command* command(QString const& name, QString const& argument) override;

    // Null once the browser is gone.
    SheetBrowser* browser() const;
    QUrl const& currentUrl() const { return mCurrentUrl; }
    // The help file's title and the page's, joined by ": ".
    QString currentTopic() const;
    // Why the last page did not open, naming the help file; empty after a
    // page that opened.
    QString const& lastError() const { return mLastError; }
    HelpIndexSetup const& setup() const { return mSetup; }
    QList<HistoryEntry> const& backList() const { return mBack; }
    QList<HistoryEntry> const& forwardList() const { return mForward; }

    // Shows the page and records the one left; false when it is not shown,
    // and the page area then says why.
    bool openPage(QUrl const& url);
    // Shows the page without touching the history; false when it is not
    // shown, and the page area then says why (lastError()).
    bool openHelpPage(QUrl const& url);

    // Puts why into the page area in place of the page (lastError()).
    void showFailure(QString const& why);

    // A command's enabled state, through the application's command class.
    void setCommandEnabled(Command& command, bool enabled) const;

signals:
    // The URL shown after each change; empty after a failed load.
    void helpPageChanged(QUrl const& url);

public slots:
    void editCopyInputToNotebook();
    void editCopyInputToNotebookUpdate(Command& command);
    void helpIncreaseTextSize();
    void helpIncreaseTextSizeUpdate(Command& command);
    void helpDecreaseTextSize();
    void helpDecreaseTextSizeUpdate(Command& command);
    void helpNormalTextSize();
    void helpNormalTextSizeUpdate(Command& command);
    void goHelpBack();
    void goHelpBackUpdate(Command& command);
    void goHelpForward();
    void goHelpForwardUpdate(Command& command);

protected slots:
    void openAnchor(QUrl const& url);

protected:
    HelpDocument(QWidget* parent, HelpIndexSetup setup);

    void init(QWidget* parent) override;
    void prepareNewDocument() override;
    NotebookArchive* createArchive(QSize const& resolution) override;
    NotebookArchive* openArchive(QString const& path, QSize const& resolution) override;
    // Kept for lastError() instead of a message box.
    void showError(QString const& text) override;
    // The page's message names the file itself: the cause alone.
    void showOpenError(QString const& path, QString const& cause) override;

private:
    HistoryEntry currentEntry() const;
    // Puts why in the page area in place of the page; false.
    bool failed(QString const& why);
    // Loads the entry of one list and moves the page left to the other.
    void goHistory(QList<HistoryEntry>& from, QList<HistoryEntry>& to);

    HelpIndexSetup mSetup;
    QUrl mCurrentUrl;
    QString mLastError;
    QString mErrorText;
    QList<HistoryEntry> mBack;
    QList<HistoryEntry> mForward;
};

#endif
