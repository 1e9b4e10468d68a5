#include "uiconfighandler.h"

#include "application.h"
#include "uicore/command.h"
#include "mainwindow.h"
#include "sheet/io/zel_token.h"

#include <QMenu>
#include <QMenuBar>

std::uint32_t hashUIData(std::uint32_t h, char const* data, unsigned int len)
{
    for (unsigned int i = 0; i < len; ++i) {
        h = (h << 4) + static_cast<unsigned char>(data[i]);
        std::uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 23;
        h &= ~g;
    }
    return h;
}

QMenu* UIConfigHandler::innermostMenu() const
{
    for (int i = menus_.size() - 1; i >= 0; --i)
        if (menus_[i])
            return menus_[i];
    return nullptr;
}

void UIConfigHandler::startElement(int, int id, std::vector<Xml::Attribute> const& attributes)
{
    using namespace Zel;
    auto attr = [&](TokenRef ref) { return attrValue(attributes, ref.id()); };

    if (id == tok_ui.id() || id == tok_menubar.id())
        return;
    if (id == tok_menu.id()) {
        QString text = attr(tok_text);
        if (text.isEmpty()) {
            qWarning("UI file: menu without text attribute");
            menus_.append(nullptr);
            return;
        }
        QMenu* outer = innermostMenu();
        QMenu* menu = outer ? outer->addMenu(text) : window_->menuBar()->addMenu(text);
        menu->installEventFilter(window_);
        window_->setModes(menu->menuAction(), MainWindow::parseUIModes(attr(tok_modes)));
        menus_.append(menu);
        return;
    }
    if (id == tok_menuitem.id()) {
        QMenu* menu = innermostMenu();
        if (!menu) {
            qWarning("UI file: menuitem outside of menu");
            return;
        }
        if (Command* cmd = window_->command(attr(tok_cmd), attr(tok_arg))) {
            menu->addAction(cmd);
            QObject::connect(menu, &QMenu::aboutToShow, cmd, &Command::updateState);
        }
        return;
    }
    if (id == tok_sep.id()) {
        if (toolBar_)
            toolBar_->addSeparator();
        else if (QMenu* menu = innermostMenu())
            menu->addSeparator();
        return;
    }
    if (id == tok_recentfiles.id() || id == tok_windowlist.id()) {
        QMenu* menu = innermostMenu();
        bool recent = id == tok_recentfiles.id();
        if (!menu) {
            qWarning(recent ? "UI file: recentfiles outside of menu"
                            : "UI file: windowlist outside of menu");
            return;
        }
        if (recent)
            theApp()->createRecentFileItems(menu, window_);
        else
            theApp()->createWindowListItems(menu, window_);
        return;
    }
    if (id == tok_toolbar.id()) {
        QString label = attr(tok_label);
        if (label.isEmpty()) {
            qWarning("UI file: toolbar without label attribute");
            return;
        }
        auto* bar = new ToolBar(window_);
        bar->setObjectName(QStringLiteral("ToolBar") + QLatin1Char(nextToolBar_++));
        bar->setWindowTitle(label);
        bar->setIconSize(window_->iconSize());
        bar->setToolButtonStyle(window_->iconLabels() ? Qt::ToolButtonTextUnderIcon
                                                      : Qt::ToolButtonIconOnly);
        window_->setModes(bar, MainWindow::parseUIModes(attr(tok_modes)));
        window_->addToolBar(Qt::TopToolBarArea, bar);
        toolBar_ = bar;
        return;
    }
    if (id == tok_button.id() || id == tok_combo.id() || id == tok_popup.id() ||
        id == tok_slider.id() || id == tok_menubutton.id()) {
        const char* what = id == tok_button.id()   ? "button"
                           : id == tok_combo.id()  ? "combo"
                           : id == tok_popup.id()  ? "popup"
                           : id == tok_slider.id() ? "slider"
                                                   : "menubutton";
        if (!toolBar_) {
            qWarning("UI file: %s outside of toolbar", what);
            // A misplaced menu button opens no menu; its end closes none.
            if (id == tok_menubutton.id())
                menus_.append(nullptr);
            return;
        }
        QString name = attr(tok_cmd);
        if (id == tok_button.id()) {
            if (Command* cmd = window_->command(name, attr(tok_arg))) {
                toolBar_->addAction(cmd);
                QObject::connect(toolBar_, &ToolBar::updateControls, cmd, &Command::updateState);
            }
        } else if (id == tok_combo.id()) {
            if (!window_->createComboBox(name, toolBar_))
                qWarning("UI file: unknown combo command '%s'", qPrintable(name));
        } else if (id == tok_popup.id()) {
            if (!window_->createPopup(name, toolBar_))
                qWarning("UI file: unknown popup command '%s'", qPrintable(name));
        } else if (id == tok_slider.id()) {
            if (!window_->createSlider(name, toolBar_))
                qWarning("UI file: unknown slider command '%s'", qPrintable(name));
        } else {
            // The button's menu stays open until the element ends.
            menus_.append(window_->createMenuButton(attributes, toolBar_));
            return;
        }
        return;
    }
    if (id == tok_cmd.id()) {
        command_ = window_->createCommand(attributes);
        return;
    }
    if (id == tok_help.id()) {
        inHelp_ = true;
        help_.clear();
        return;
    }
    qWarning("UI file: illegal element '%s'", getToken(id).text());
}

void UIConfigHandler::endElement(int, int id)
{
    using namespace Zel;
    if (id == tok_menu.id() || id == tok_menubutton.id()) {
        if (!menus_.isEmpty())
            menus_.removeLast();
        return;
    }
    if (id == tok_cmd.id()) {
        if (command_ && command_->whatsThis().isEmpty()) {
            if (!command_->statusTip().isEmpty())
                command_->setWhatsThis(command_->statusTip());
            else if (!command_->toolTip().isEmpty())
                command_->setWhatsThis(command_->toolTip());
        }
        command_ = nullptr;
        return;
    }
    if (id == tok_help.id()) {
        if (command_ && !help_.isEmpty())
            command_->setWhatsThis(QString::fromUtf8(help_));
        help_.clear();
        inHelp_ = false;
    }
}

void UIConfigHandler::characterData(char const* data, unsigned int len)
{
    hash_ = hashUIData(hash_, data, len);
    if (inHelp_)
        help_.append(data, int(len));
}
