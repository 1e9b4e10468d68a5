#include "commandpane.h"

#include "application.h"
#include "notebook/notebook.h"
#include "sheet/io/zel_token.h"
#include "sidebar.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"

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
    if (Notebook* notebook = sideBar ? sideBar->notebook() : nullptr)
        notebook->insertInputText(text);
}

}  // namespace

CommandPane::CommandPane(SideBar* sideBar, QWidget* parent)
    : CommandPane(sideBar, parent, theApp()->makeCommandBarSetupStream())
{}

CommandPane::CommandPane(SideBar* sideBar, QWidget* parent, QIODevice* setup)
    : QWidget(parent),
      sideBar_(sideBar)
{
    setWindowTitle(tr("Commands"));
    setWhatsThis(tr("Use this sidebar to insert Kalix command templates into the Notebook."));
    grid_ = new QGridLayout(this);
    readSetupFile(setup);
}

void CommandPane::readSetupFile(QIODevice* setup)
{
    std::unique_ptr<QIODevice> stream(setup);
    if (!stream) {
        QMessageBox::critical(this, messageBoxTitle(), tr("Can not open command bar setup."));
        return;
    }
    CommandPaneConfigHandler handler(this);
    XmlParser parser(&handler, false);
    try {
        parser.parseAll(*stream);
    } catch (const std::exception&) {
        QMessageBox::critical(this, messageBoxTitle(), tr("Error in command bar setup."));
    }
}

void CommandPane::insertInputText(const QString& text)
{
    insertIntoNotebook(sideBar_, text);
}

CommandPalette::CommandPalette(SideBar* sideBar, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      sideBar_(sideBar)
{
    setFrameStyle(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(1, 1, 1, 1);
    grid_->setSpacing(0);
}

void CommandPalette::insertInputText(const QString& text)
{
    insertIntoNotebook(sideBar_, text);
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

void CommandPaletteButton::popupPalette()
{
    if (!palette_)
        return;
    palette_->move(popupPosition(this, palette_));
    setDown(true);
    clearFocus();
    repaint();
    palette_->show();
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
    if (!isDown() && palette_ && palette_->isVisible()) {
        setDown(true);
        repaint();
    }
}

QWidget* CommandPaneConfigHandler::buttonParent() const
{
    if (!palettes_.isEmpty())
        return palettes_.last();
    return pane_;
}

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
        if (auto* palette = qobject_cast<CommandPalette*>(parent))
            QObject::connect(cmd, &Command::triggered, palette, &CommandPalette::insertInputText);
        else if (auto* pane = qobject_cast<CommandPane*>(parent))
            QObject::connect(cmd, &Command::triggered, pane, &CommandPane::insertInputText);
        action = cmd;
    } else {
        action = new QAction(parent);
    }
    const QString text = attr(tok_text);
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

void CommandPaneConfigHandler::layoutButton(QWidget* button,
                                            const std::vector<Xml::Attribute>& attributes)
{
    if (layouts_.isEmpty())
        return;
    LayoutInfo& info = layouts_.last();
    int span = attrValue(attributes, Zel::tok_colspan.id(), 1);
    if (info.nextColumn == 0 && span > info.columns) {
        span = info.columns;
    } else if (info.nextColumn + span > info.columns) {
        ++info.row;
        info.nextColumn = 0;
        span = std::min(span, info.columns);
    }
    span = std::max(span, 1);
    info.grid->addWidget(button, info.row, info.nextColumn, 1, span);
    info.nextColumn += span;
    if (info.nextColumn >= info.columns) {
        ++info.row;
        info.nextColumn = 0;
    }
}

void CommandPaneConfigHandler::implyCommandHelpText()
{
    if (!action_ || !action_->whatsThis().isEmpty())
        return;
    action_->setWhatsThis(!action_->statusTip().isEmpty() ? action_->statusTip()
                                                          : action_->toolTip());
}

void CommandPaneConfigHandler::startElement(int, int id,
                                            const std::vector<Xml::Attribute>& attributes)
{
    using namespace Zel;
    auto columns = [&] { return std::max(1, attrValue(attributes, tok_cols.id(), 1)); };

    if (id == tok_cmdbar.id()) {
        layouts_.append({pane_->grid(), columns(), 0, 0});
    } else if (id == tok_cmd.id()) {
        if (menus_.isEmpty()) {
            QSize iconSize;
            QWidget* parent = buttonParent();
            action_ = createAction(parent, true, false, attributes, &iconSize);
            layoutButton(createCommandButton(parent, action_, nullptr, iconSize), attributes);
        } else {
            action_ = createAction(pane_, true, true, attributes, nullptr);
            menus_.last()->addAction(action_);
        }
    } else if (id == tok_menu.id()) {
        if (menus_.isEmpty()) {
            QSize iconSize;
            QWidget* parent = buttonParent();
            action_ = createAction(parent, false, false, attributes, &iconSize);
            auto* menu = new QMenu(pane_);
            layoutButton(createCommandButton(parent, action_, menu, iconSize), attributes);
            menus_.append(menu);
        } else {
            QMenu* submenu = menus_.last()->addMenu(attrValue(attributes, tok_text.id()));
            action_ = nullptr;
            menus_.append(submenu);
        }
    } else if (id == tok_palette.id()) {
        QSize iconSize;
        QWidget* parent = buttonParent();
        action_ = createAction(parent, false, false, attributes, &iconSize);
        CommandPaletteButton* button = createCommandButton(parent, action_, nullptr, iconSize);
        layoutButton(button, attributes);
        auto* palette = new CommandPalette(pane_->sideBar(), pane_->window());
        button->setPalette(palette);
        QObject::connect(button, &QToolButton::clicked, button,
                         &CommandPaletteButton::popupPalette);
        QObject::connect(palette, &CommandPalette::hiding, button,
                         &CommandPaletteButton::paletteHides);
        palettes_.append(palette);
        layouts_.append({palette->grid(), columns(), 0, 0});
    } else if (id == tok_sep.id()) {
        if (!menus_.isEmpty()) {
            menus_.last()->addSeparator();
        } else if (!layouts_.isEmpty()) {
            LayoutInfo& info = layouts_.last();
            info.grid->setRowMinimumHeight(info.row + 1, 8);
            info.row += 2;
            info.nextColumn = 0;
        }
    } else if (id == tok_br.id()) {
        if (!layouts_.isEmpty()) {
            ++layouts_.last().row;
            layouts_.last().nextColumn = 0;
        }
    } else if (id == tok_help.id()) {
        inHelp_ = true;
    }
}

void CommandPaneConfigHandler::endElement(int, int id)
{
    using namespace Zel;
    if (id == tok_cmd.id()) {
        implyCommandHelpText();
        action_ = nullptr;
    } else if (id == tok_menu.id()) {
        if (!menus_.isEmpty())
            menus_.removeLast();
        implyCommandHelpText();
        action_ = nullptr;
    } else if (id == tok_palette.id()) {
        if (!palettes_.isEmpty()) {
            CommandPalette* palette = palettes_.takeLast();
            palette->resize(palette->grid()->sizeHint());
            palette->updateGeometry();
        }
        if (!layouts_.isEmpty())
            layouts_.removeLast();
        implyCommandHelpText();
        action_ = nullptr;
    } else if (id == tok_cmdbar.id()) {
        if (!layouts_.isEmpty()) {
            const LayoutInfo& info = layouts_.last();
            info.grid->setRowStretch(info.row + 1, 1);
        }
    } else if (id == tok_help.id()) {
        if (action_ && !help_.isEmpty())
            action_->setWhatsThis(QString::fromUtf8(help_));
        inHelp_ = false;
        help_.clear();
    }
}

void CommandPaneConfigHandler::characterData(const char* data, unsigned int length)
{
    if (inHelp_)
        help_.append(data, int(length));
}
