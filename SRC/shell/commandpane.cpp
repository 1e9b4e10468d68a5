/*
 * Builds the sidebar of command buttons from an XML setup and sends the text of a chosen command
 * to the notebook. The pane creates its grid, then runs a parser whose handler turns elements into
 * actions, buttons, menus and popup palettes. The handler keeps stacks of open menus, palettes and
 * grid layouts, and their tops decide where the next element goes. A triggered command passes its
 * text to the pane or palette that is its parent, and both hand it to the sidebar's notebook. A
 * palette tells its button through a signal when it hides.
 */
#include "commandpane.h"

#include "application.h"
#include "notebook/notebook.h"
#include "sheetio/zel_token.h"
#include "sidebar.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"
#include "uiconfighandler.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QIODevice>
#include <QMenu>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace {

void insertIntoNotebook(SideBar* sideBar, const QString& text)
{
    // Without a sidebar, or while it has no notebook, the text is dropped silently.
    if (Notebook* notebook = sideBar ? sideBar->notebook() : nullptr)
        notebook->insertInputText(text);
}

}  // namespace

CommandPane::CommandPane(SideBar* sideBar, QWidget* parent)
    : CommandPane(sideBar, parent, theApp()->makeCommandBarSetupStream())
{}

// Takes ownership of the setup stream, which may be null. The grid has to exist before the setup
// is read, because the handler places its buttons there during parsing.
CommandPane::CommandPane(SideBar* sideBar, QWidget* parent, QIODevice* setup)
    : QWidget(parent),
      mSideBar(sideBar)
{
    setWindowTitle(tr("Commands"));
    setWhatsThis(tr("Use this sidebar to insert Kalix command templates into the Notebook."));
    mGrid = new QGridLayout(this);
    readSetupFile(setup);
}

void CommandPane::readSetupFile(QIODevice* setup)
{
    // Owned from the first line on, so the stream is deleted on every way out, including an
    // exception from the parser.
    std::unique_ptr<QIODevice> stream(setup);
    if (!stream) {
        QMessageBox::critical(this, messageBoxTitle(), tr("Can not open command bar setup."));
        return;
    }
    CommandPaneConfigHandler handler(this);
    XmlParser parser(&handler, false);
    try {
        // startElement() reports excessive nesting by throwing through the parser. After either
        // error the message is shown and the buttons made up to that point stay in the pane.
        parser.parseAll(*stream);
    } catch (const UIFileTooDeep& e) {
        QMessageBox::critical(
            this, messageBoxTitle(),
            tr("Error in command bar setup: %1.").arg(QString::fromUtf8(e.what())));
    } catch (const std::exception&) {
        QMessageBox::critical(this, messageBoxTitle(), tr("Error in command bar setup."));
    }
}

void CommandPane::insertInputText(const QString& text)
{
    insertIntoNotebook(mSideBar, text);
}

// As a popup window the palette closes by itself when the user clicks outside it. It keeps the
// sidebar only to find the notebook for insertInputText().
CommandPalette::CommandPalette(SideBar* sideBar, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      mSideBar(sideBar)
{
    setFrameStyle(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    mGrid = new QGridLayout(this);
    mGrid->setContentsMargins(1, 1, 1, 1);
    mGrid->setSpacing(0);
}

void CommandPalette::insertInputText(const QString& text)
{
    insertIntoNotebook(mSideBar, text);
    // Closing leads to hideEvent(), whose signal makes the button spring back through
    // paletteHides().
    close();
}

void CommandPalette::hideEvent(QHideEvent* event)
{
    if (QWidget* owner = parentWidget())
        owner->activateWindow();
    emit hiding();
    QFrame::hideEvent(event);
}

CommandPaletteButton::CommandPaletteButton(QWidget* parent) : QToolButton(parent) {}

// Runs when the button is clicked, and does nothing as long as no palette has been set.
void CommandPaletteButton::popupPalette()
{
    if (!mPalette)
        return;
    mPalette->move(popupPosition(this, mPalette));
    // The click has already released the button, so it is pressed again by hand and painted at
    // once, before the palette appears. It stays down until paletteHides() is called.
    setDown(true);
    clearFocus();
    repaint();
    mPalette->show();
}

void CommandPaletteButton::paletteHides()
{
    setDown(false);
    repaint();
    window()->activateWindow();
}

void CommandPaletteButton::focusOutEvent(QFocusEvent*)
{
    // Losing the focus to the palette must not release the button.
    if (!isDown() && mPalette && mPalette->isVisible()) {
        setDown(true);
        repaint();
    }
}

// Inside a palette the innermost one is the parent, otherwise the pane. createAction() relies on
// this, since the type of the parent decides where a command sends its text.
QWidget* CommandPaneConfigHandler::buttonParent() const
{
    if (!mPalettes.isEmpty())
        return mPalettes.last();
    return mPane;
}

// Makes a Command if the element inserts text and a plain action if it only opens a menu or
// palette. The icon size is set to 0 by 0 first and changed only when a picture was loaded, which
// is how createCommandButton() learns whether there is an icon.
QAction* CommandPaneConfigHandler::createAction(QWidget* parent, bool command, bool menuItem,
                                                const std::vector<Xml::Attribute>& attributes,
                                                QSize* iconSize)
{
    using namespace Zel;
    auto attr = [&](TokenRef ref) { return attrValue(attributes, ref.id()); };
    if (iconSize)
        *iconSize = QSize(0, 0);
    QAction* action;
    if (command) {
        const QString argument = attr(tok_arg);
        if (argument.isEmpty())
            qWarning("Command bar setup: No 'arg' for command.");
        auto* cmd = new Command(argument, parent);
        // The receiver differs in one point: a palette closes after the insertion, while the pane
        // stays as it is.
        if (auto* palette = qobject_cast<CommandPalette*>(parent))
            QObject::connect(cmd, &Command::triggered, palette, &CommandPalette::insertInputText);
        else if (auto* pane = qobject_cast<CommandPane*>(parent))
            QObject::connect(cmd, &Command::triggered, pane, &CommandPane::insertInputText);
        action = cmd;
    } else {
        action = new QAction(parent);
    }
    const QString text = attr(tok_text);
    // Menu entries use the text alone; an icon attribute is not looked at for them.
    if (menuItem) {
        if (!text.isEmpty())
            action->setText(text);
    } else {
        if (!text.isEmpty()) {
            action->setText(text);
            action->setIconText(text);
        }
        const QString icon = attr(tok_icon);
        if (!icon.isEmpty()) {
            const QPixmap picture = theApp()->uiPixmap(icon);
            if (!picture.isNull()) {
                action->setIcon(QIcon(picture));
                if (iconSize)
                    *iconSize = picture.size();
            }
        }
    }
    const QString tip = attr(tok_tooltip);
    if (!tip.isEmpty())
        action->setToolTip(tip);
    const QString status = attr(tok_statustip);
    if (!status.isEmpty())
        action->setStatusTip(status);
    return action;
}

// The look follows from two questions, whether there is an icon and whether there is a menu. An
// icon is shown alone, a menu without an icon gets an arrow beside its text, and anything else
// shows just the text.
CommandPaletteButton* CommandPaneConfigHandler::createCommandButton(QWidget* parent,
                                                                    QAction* action, QMenu* menu,
                                                                    const QSize& iconSize)
{
    auto* button = new CommandPaletteButton(parent);
    button->setDefaultAction(action);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    const bool hasIcon = iconSize.width() >= 1;
    if (hasIcon) {
        button->setIconSize(iconSize);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    if (menu) {
        // setMenu() does not take ownership, so the menu needs a parent of its own; startElement()
        // gives it the pane.
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        if (!hasIcon) {
            const QPixmap arrow = theApp()->uiPixmap(QStringLiteral("chooseSideBar.png"));
            // On the action: the button takes its icon from it on every change.
            action->setIcon(QIcon(arrow));
            button->setIconSize(arrow.size());
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    } else if (!hasIcon) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    return button;
}

// Puts the button at the next free place of the innermost grid, going from left to right and then
// down. With 4 columns, next column 3 and a span of 2, the sum 5 exceeds 4, so the button goes to
// column 0 of the next row and the next column becomes 2.
void CommandPaneConfigHandler::layoutButton(QWidget* button,
                                            const std::vector<Xml::Attribute>& attributes)
{
    // Outside a command bar or palette there is no grid, and the button is left without a place.
    if (mLayouts.isEmpty())
        return;
    LayoutInfo& info = mLayouts.last();
    int span = attrValue(attributes, Zel::tok_colspan.id(), 1);
    // At the start of a row a span that is too wide is only cut, 6 becoming 4 in a grid of 4
    // columns. Moving down as in the other case would leave an empty row.
    if (info.nextColumn == 0 && span > info.columns) {
        span = info.columns;
    } else if (info.nextColumn + span > info.columns) {
        ++info.row;
        info.nextColumn = 0;
        span = std::min(span, info.columns);
    }
    // A span of zero or less in the setup counts as one column.
    span = std::max(span, 1);
    info.grid->addWidget(button, info.row, info.nextColumn, 1, span);
    info.nextColumn += span;
    // A full row is left at once, so the next column is below the number of columns whenever this
    // method is entered.
    if (info.nextColumn >= info.columns) {
        ++info.row;
        info.nextColumn = 0;
    }
}

// Called at the end of an element, when a help text inside it has already been stored. Such a text
// is kept; otherwise the status tip serves as help, or the tool tip if there is no status tip.
void CommandPaneConfigHandler::implyCommandHelpText()
{
    if (!mAction || !mAction->whatsThis().isEmpty())
        return;
    mAction->setWhatsThis(!mAction->statusTip().isEmpty() ? mAction->statusTip()
                                                          : mAction->toolTip());
}

void CommandPaneConfigHandler::startElement(int, int id,
                                            const std::vector<Xml::Attribute>& attributes)
{
    using namespace Zel;
    auto columns = [&] { return std::max(1, attrValue(attributes, tok_cols.id(), 1)); };

    // Every element counts, even one with an unknown name, and endElement() takes one off again.
    // The check comes before anything is built, so the element that goes too deep leaves nothing
    // behind.
    if (++mDepth > kMaxUIFileDepth)
        throw UIFileTooDeep();
    if (id == tok_cmdbar.id()) {
        mLayouts.append({mPane->grid(), columns(), 0, 0});
    } else if (id == tok_cmd.id()) {
        // An open menu takes the command as an entry; only without one does the command become a
        // button.
        if (mMenus.isEmpty()) {
            QSize iconSize;
            QWidget* parent = buttonParent();
            mAction = createAction(parent, true, false, attributes, &iconSize);
            layoutButton(createCommandButton(parent, mAction, nullptr, iconSize), attributes);
        } else {
            // The parent is the pane even if the menu belongs to a button in a palette, so the
            // text of a menu command goes through the pane.
            mAction = createAction(mPane, true, true, attributes, nullptr);
            mMenus.last()->addAction(mAction);
        }
    } else if (id == tok_menu.id()) {
        if (mMenus.isEmpty()) {
            QSize iconSize;
            QWidget* parent = buttonParent();
            mAction = createAction(parent, false, false, attributes, &iconSize);
            auto* menu = new QMenu(mPane);
            layoutButton(createCommandButton(parent, mAction, menu, iconSize), attributes);
            mMenus.append(menu);
        } else {
            QMenu* submenu = mMenus.last()->addMenu(attrValue(attributes, tok_text.id()));
            // A submenu has no action of its own here, so a help text directly inside it is
            // dropped.
            mAction = nullptr;
            mMenus.append(submenu);
        }
    } else if (id == tok_palette.id()) {
        QSize iconSize;
        QWidget* parent = buttonParent();
        mAction = createAction(parent, false, false, attributes, &iconSize);
        CommandPaletteButton* button = createCommandButton(parent, mAction, nullptr, iconSize);
        // The button must be placed before the palette's grid is pushed below, or it would land
        // inside its own palette.
        layoutButton(button, attributes);
        auto* palette = new CommandPalette(mPane->sideBar(), mPane->window());
        button->setPalette(palette);
        QObject::connect(button, &QToolButton::clicked, button,
                         &CommandPaletteButton::popupPalette);
        QObject::connect(palette, &CommandPalette::hiding, button,
                         &CommandPaletteButton::paletteHides);
        // From here to the end of the element, new buttons get this palette as parent and its grid
        // as layout. The two stacks are pushed together and popped together in endElement().
        mPalettes.append(palette);
        mLayouts.append({palette->grid(), columns(), 0, 0});
    } else if (id == tok_sep.id()) {
        if (!mMenus.isEmpty()) {
            mMenus.last()->addSeparator();
        } else if (!mLayouts.isEmpty()) {
            LayoutInfo& info = mLayouts.last();
            // The gap is a row of its own, 8 pixels high: with buttons in row 2, row 3 becomes the
            // gap and the next button starts in row 4.
            info.grid->setRowMinimumHeight(info.row + 1, 8);
            info.row += 2;
            info.nextColumn = 0;
        }
    } else if (id == tok_br.id()) {
        if (!mLayouts.isEmpty()) {
            ++mLayouts.last().row;
            mLayouts.last().nextColumn = 0;
        }
    } else if (id == tok_help.id()) {
        mInHelp = true;
    }
}

void CommandPaneConfigHandler::endElement(int, int id)
{
    using namespace Zel;
    --mDepth;
    if (id == tok_cmd.id()) {
        implyCommandHelpText();
        mAction = nullptr;
    } else if (id == tok_menu.id()) {
        if (!mMenus.isEmpty())
            mMenus.removeLast();
        implyCommandHelpText();
        mAction = nullptr;
    } else if (id == tok_palette.id()) {
        if (!mPalettes.isEmpty()) {
            CommandPalette* palette = mPalettes.takeLast();
            // The size can be settled only now that all buttons are in the grid, and it has to be
            // known before popupPalette() moves the palette into position.
            palette->resize(palette->grid()->sizeHint());
            palette->updateGeometry();
        }
        if (!mLayouts.isEmpty())
            mLayouts.removeLast();
        implyCommandHelpText();
        mAction = nullptr;
    } else if (id == tok_cmdbar.id()) {
        if (!mLayouts.isEmpty()) {
            const LayoutInfo& info = mLayouts.last();
            // The empty row below the last one takes all spare height, which keeps the buttons
            // together at the top of the pane.
            info.grid->setRowStretch(info.row + 1, 1);
        }
    } else if (id == tok_help.id()) {
        // The help belongs to the current action and is set before that element ends, so
        // implyCommandHelpText() finds it and leaves it alone. Without a current action the text
        // is discarded.
        if (mAction && !mHelp.isEmpty())
            mAction->setWhatsThis(QString::fromUtf8(mHelp));
        mInHelp = false;
        mHelp.clear();
    }
}

void CommandPaneConfigHandler::characterData(const char* data, unsigned int length)
{
    // Text outside a help element is ignored. The bytes are collected first and decoded as a whole
    // in endElement(), so a UTF-8 character split between two calls stays intact.
    if (mInHelp)
        mHelp.append(data, int(length));
}
