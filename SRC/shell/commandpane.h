// The side-bar pane of command templates, its pop-up palettes and buttons,
// and the reader of the command bar file that builds them.
#ifndef KALIX_SHELL_COMMANDPANE_H
#define KALIX_SHELL_COMMANDPANE_H

#include "sheetio/xmlio.h"

#include <QFrame>
#include <QList>
#include <QToolButton>
#include <QWidget>

class QAction;
class QGridLayout;
class QIODevice;
class QMenu;
class SideBar;

class CommandPane : public QWidget {
    Q_OBJECT
public:
    // Reads the command bar file of the user-interface data.
    CommandPane(SideBar* sideBar, QWidget* parent);
    // Reads the given setup instead and deletes it; null stands for a file
    // that could not be opened.
    CommandPane(SideBar* sideBar, QWidget* parent, QIODevice* setup);

    SideBar* sideBar() const { return mSideBar; }
    QGridLayout* grid() const { return mGrid; }

protected slots:
    void insertInputText(const QString& text);

private:
    friend class CommandPaneConfigHandler;

    SideBar* mSideBar;
    QGridLayout* mGrid;

    void readSetupFile(QIODevice* setup);
};

// A pop-up frame with a grid of further template buttons; it closes once
// one of them inserted its text.
class CommandPalette : public QFrame {
    Q_OBJECT
public:
    CommandPalette(SideBar* sideBar, QWidget* parent);

    QGridLayout* grid() const { return mGrid; }

signals:
    void hiding();

public slots:
    void insertInputText(const QString& text);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    SideBar* mSideBar;
    QGridLayout* mGrid;
};

class CommandPaletteButton : public QToolButton {
    Q_OBJECT
public:
    explicit CommandPaletteButton(QWidget* parent);

    void setPalette(CommandPalette* palette) { mPalette = palette; }
    CommandPalette* palette() const { return mPalette; }

public slots:
    void popupPalette();
    void paletteHides();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    CommandPalette* mPalette = nullptr;
};

// The fill state of one button grid while the file is read.
struct LayoutInfo {
    QGridLayout* grid;
    int columns;
    int nextColumn;
    int row;
};

class CommandPaneConfigHandler : public ZelXmlHandler {
public:
    explicit CommandPaneConfigHandler(CommandPane* pane) : mPane(pane) {}

    void startElement(int namespaceId, int elementId,
                      const std::vector<Xml::Attribute>& attributes) override;
    void endElement(int namespaceId, int elementId) override;
    void characterData(const char* data, unsigned int length) override;

private:
    CommandPane* mPane;
    QList<QMenu*> mMenus;
    QList<CommandPalette*> mPalettes;
    QList<LayoutInfo> mLayouts;
    QAction* mAction = nullptr;
    int mDepth = 0;
    bool mInHelp = false;
    QByteArray mHelp;

    QWidget* buttonParent() const;
    QAction* createAction(QWidget* parent, bool command, bool menuItem,
                          const std::vector<Xml::Attribute>& attributes, QSize* iconSize);
    CommandPaletteButton* createCommandButton(QWidget* parent, QAction* action, QMenu* menu,
                                              const QSize& iconSize);
    void layoutButton(QWidget* button, const std::vector<Xml::Attribute>& attributes);
    void implyCommandHelpText();
};

#endif
