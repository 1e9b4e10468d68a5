// The read-only view of one help page: a sheet editor whose links open
// their pages, whose text shows at one of eight scales and whose
// calculation inputs go into the user's notebook.
#ifndef KALIX_HELP_SHEETBROWSER_H
#define KALIX_HELP_SHEETBROWSER_H

#include "notebook/sheetedit.h"

#include <QPoint>
#include <QString>
#include <QUrl>

class Command;
class HelpDocument;
class QTextFrame;

class SheetBrowser : public SheetEdit {
    Q_OBJECT
public:
    // The text scales in percent, ascending, ended by 0.
    static int const kTextSizeScales[];
    static int const kMinTextScale = 60;
    static int const kMaxTextScale = 300;

    SheetBrowser(HelpDocument* doc, QWidget* parent);
    ~SheetBrowser() override;

    // The two scroll bars' values.
    QPoint scrollPosition() const;
    void setScrollPosition(QPoint const& position);

    // Also makes the page's base URL from the notebook's file; a page just
    // read shows its top and gets the cursor at its start, where a search
    // begins.
    void setEntryName(QString const& entry) override;
    int textSizeScale() const override { return mTextScale; }
    // The URL that links of the page are resolved against; empty without a
    // page.
    QUrl const& pageBaseUrl() const { return mPageBase; }
    // Scrolls to the named anchor of the page; the view stays when the page
    // has none of that name. False when it stays.
    bool showAnchor(QString const& name);
    // A link text as the absolute URL it opens.
    QUrl linkUrl(QString const& anchor) const;
    // The link text of the character drawn at a point of the viewport;
    // empty when no link is drawn there.
    QString linkAt(QPoint const& pos) const;

    bool canIncreaseTextSize() const { return mTextScale < kMaxTextScale; }
    bool canDecreaseTextSize() const { return mTextScale > kMinTextScale; }
    bool canNormalTextSize() const { return mTextScale != 100; }
    // A calculation at the cursor and a notebook window that takes input.
    bool canCopyInputToNotebook() const;

signals:
    void highlighted(QUrl const& url);
    void anchorClicked(QUrl const& url);

public slots:
    void helpIncreaseTextSize();
    void helpIncreaseTextSizeUpdate(Command& command);
    void helpDecreaseTextSize();
    void helpDecreaseTextSizeUpdate(Command& command);
    void helpNormalTextSize();
    void helpNormalTextSizeUpdate(Command& command);
    void editCopyInputToNotebook();
    void editCopyInputToNotebookUpdate(Command& command);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // The calculation the cursor stands in (a selection ignored), or null.
    QTextFrame* cursorCalculation() const;
    void setTextScale(int scale);
    void scaleDefaultFont();
    void markLinks();
    void setCommandEnabled(Command& command, bool enabled) const;

    HelpDocument* mHelpDocument;
    // The page shown, anchor and selection state of the last press.
    QUrl mPageBase;
    QString mAnchorAtPress;
    bool mSelectionAtPress = false;
    int mTextScale = 100;
    // The sheet was read since it was last named.
    bool mPageRead = false;
};

#endif
