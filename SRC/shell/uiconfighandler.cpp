/*
 * Turns parser events into widgets and commands: each start element adds to the main window at
 * once, and each end element closes what its start opened. A stack of menus tells where the next
 * item goes, while the current tool bar, command and help text carry over from one event to the
 * next. Character data feeds a running hash and, inside a help element, the help buffer. A
 * separate depth check can parse a device without building anything, and both readers stop at the
 * same nesting limit.
 */
#include "uiconfighandler.h"

#include "application.h"
#include "uicore/command.h"
#include "mainwindow.h"
#include "notebookwindow.h"
#include "sheetio/zel_token.h"

#include <QMenu>
#include <QMenuBar>

#include <string>

// The text is built once and kept in a static, so the returned pointer outlives the exception
// object.
char const* UIFileTooDeep::what() const noexcept
{
    static std::string const text =
        "elements nested deeper than " + std::to_string(kMaxUIFileDepth) + " levels";
    return text.c_str();
}

namespace {

// Counts the nesting of every element, known or not.
class DepthHandler : public Xml::Handler {
public:
    void startElement(int, int, std::vector<Xml::Attribute> const&) override
    {
        // The root counts as depth 1, so 256 nested elements pass and the 257th throws.
        if (++mDepth > kMaxUIFileDepth)
            throw UIFileTooDeep();
    }
    void endElement(int, int) override { --mDepth; }
    void characterData(char const*, unsigned int) override {}
    bool elementName(char const*, char const*, int& nsid, int& id) override
    {
        // Accepting each name under the same id makes elements of any vocabulary reach the
        // counter.
        nsid = id = 0;
        return true;
    }
    bool attributeName(char const*, char const*, int&, int&) override { return false; }

private:
    int mDepth = 0;
};

}  // namespace

// Parsing consumes the device and nothing here rewinds it, so a caller that wants to read it again
// must reposition it.
bool nestsTooDeep(QIODevice& device)
{
    DepthHandler handler;
    XmlParser parser(&handler, false);
    try {
        // UIFileTooDeep is itself a std::exception, so its handler has to come first; otherwise a
        // file nested too deep would return false.
        parser.parseAll(device);
    } catch (UIFileTooDeep const&) {
        return true;
    } catch (std::exception const&) {}
    return false;
}

// Passing one call's result to the next gives the same hash as one call over the joined data, so
// the parser may split text anywhere. From 0, "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
std::uint32_t hashUIData(std::uint32_t h, char const* data, unsigned int len)
{
    for (unsigned int i = 0; i < len; ++i) {
        h = (h << 4) + static_cast<unsigned char>(data[i]);
        // The top four bits are folded into lower ones and cleared, so h stays below 2^28 and the
        // next shift loses no bits. For example, 0x10000000 folds to 0x20.
        std::uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 23;
        h &= ~g;
    }
    return h;
}

// Null entries are skipped, so the items of a menu that could not be made land in the menu around
// it: with File and then null on the stack, the result is File. Without an open menu it returns
// null.
QMenu* UIConfigHandler::innermostMenu() const
{
    for (int i = mMenus.size() - 1; i >= 0; --i)
        if (mMenus[i])
            return mMenus[i];
    return nullptr;
}

void UIConfigHandler::startElement(int, int id, std::vector<Xml::Attribute> const& attributes)
{
    using namespace Zel;
    auto attr = [&](TokenRef ref) { return attrValue(attributes, ref.id()); };

    // Checked before the element creates anything. Widgets made for earlier elements remain in the
    // window when this throws.
    if (++mDepth > kMaxUIFileDepth)
        throw UIFileTooDeep();
    if (id == tok_ui.id() || id == tok_menubar.id())
        return;
    if (id == tok_menu.id()) {
        QString text = attr(tok_text);
        if (text.isEmpty()) {
            qWarning("UI file: menu without text attribute");
            // The null entry keeps the stack in step, as the end of this element removes one entry
            // regardless.
            mMenus.append(nullptr);
            return;
        }
        QMenu* outer = innermostMenu();
        QMenu* menu = outer ? outer->addMenu(text) : mWindow->menuBar()->addMenu(text);
        menu->installEventFilter(mWindow);
        mWindow->setModes(menu->menuAction(), MainWindow::parseUIModes(attr(tok_modes)));
        mMenus.append(menu);
        return;
    }
    if (id == tok_menuitem.id()) {
        QMenu* menu = innermostMenu();
        if (!menu) {
            qWarning("UI file: menuitem outside of menu");
            return;
        }
        // Without a command the item is left out. The state is refreshed each time the menu is
        // about to open, so it needn't be kept current in between.
        if (Command* cmd = mWindow->command(attr(tok_cmd), attr(tok_arg))) {
            menu->addAction(cmd);
            QObject::connect(menu, &QMenu::aboutToShow, cmd, &Command::updateState);
        }
        return;
    }
    if (id == tok_sep.id()) {
        if (mToolBar)
            mToolBar->addSeparator();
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
            theApp()->createRecentFileItems(menu, mWindow);
        else
            theApp()->createWindowListItems(menu, qobject_cast<NotebookWindow*>(mWindow));
        return;
    }
    if (id == tok_toolbar.id()) {
        QString label = attr(tok_label);
        if (label.isEmpty()) {
            qWarning("UI file: toolbar without label attribute");
            return;
        }
        auto* bar = new ToolBar(mWindow);
        // Names run ToolBarA, ToolBarB and so on in file order, and a tool bar without a label
        // uses up no letter. Qt's saveState identifies tool bars by object name, so reordering
        // them in the file changes which saved entry each one matches.
        bar->setObjectName(QStringLiteral("ToolBar") + QLatin1Char(mNextToolBar++));
        bar->setWindowTitle(label);
        bar->setIconSize(mWindow->iconSize());
        bar->setToolButtonStyle(mWindow->iconLabels() ? Qt::ToolButtonTextUnderIcon
                                                      : Qt::ToolButtonIconOnly);
        mWindow->setModes(bar, MainWindow::parseUIModes(attr(tok_modes)));
        mWindow->addToolBar(Qt::TopToolBarArea, bar);
        // Controls that follow go to this bar until another toolbar element replaces it.
        mToolBar = bar;
        return;
    }
    if (id == tok_button.id() || id == tok_combo.id() || id == tok_popup.id() ||
        id == tok_slider.id() || id == tok_menubutton.id()) {
        const char* what = id == tok_button.id()   ? "button"
                           : id == tok_combo.id()  ? "combo"
                           : id == tok_popup.id()  ? "popup"
                           : id == tok_slider.id() ? "slider"
                                                   : "menubutton";
        if (!mToolBar) {
            qWarning("UI file: %s outside of toolbar", what);
            // A misplaced menu button opens no menu; its end closes none.
            if (id == tok_menubutton.id())
                mMenus.append(nullptr);
            return;
        }
        QString name = attr(tok_cmd);
        if (id == tok_button.id()) {
            if (Command* cmd = mWindow->command(name, attr(tok_arg))) {
                mToolBar->addAction(cmd);
                QObject::connect(mToolBar, &ToolBar::updateControls, cmd, &Command::updateState);
            }
        } else if (id == tok_combo.id()) {
            if (!mWindow->createComboBox(name, mToolBar))
                qWarning("UI file: unknown combo command '%s'", qPrintable(name));
        } else if (id == tok_popup.id()) {
            if (!mWindow->createPopup(name, mToolBar))
                qWarning("UI file: unknown popup command '%s'", qPrintable(name));
        } else if (id == tok_slider.id()) {
            if (!mWindow->createSlider(name, mToolBar))
                qWarning("UI file: unknown slider command '%s'", qPrintable(name));
        } else {
            // The button's menu stays open until the element ends.
            mMenus.append(mWindow->createMenuButton(attributes, mToolBar));
            return;
        }
        return;
    }
    if (id == tok_cmd.id()) {
        // Kept until the element ends, so that a nested help element can find its command.
        mCommand = mWindow->createCommand(attributes);
        return;
    }
    if (id == tok_help.id()) {
        mInHelp = true;
        mHelp.clear();
        return;
    }
    qWarning("UI file: illegal element '%s'", getToken(id).text());
}

void UIConfigHandler::endElement(int, int id)
{
    using namespace Zel;
    --mDepth;
    if (id == tok_menu.id() || id == tok_menubutton.id()) {
        // Each menu or menubutton start pushed exactly one entry, so one removal brings back the
        // enclosing menu.
        if (!mMenus.isEmpty())
            mMenus.removeLast();
        return;
    }
    if (id == tok_cmd.id()) {
        // A nested help element has ended by now, so its text takes precedence. Otherwise the
        // status tip is used, then the tool tip.
        if (mCommand && mCommand->whatsThis().isEmpty()) {
            if (!mCommand->statusTip().isEmpty())
                mCommand->setWhatsThis(mCommand->statusTip());
            else if (!mCommand->toolTip().isEmpty())
                mCommand->setWhatsThis(mCommand->toolTip());
        }
        mCommand = nullptr;
        return;
    }
    if (id == tok_help.id()) {
        // Decoding waits for the whole text because a UTF-8 character may be split between two
        // pieces of character data. Help outside a command is dropped, and empty help leaves the
        // fallback to the end of the command.
        if (mCommand && !mHelp.isEmpty())
            mCommand->setWhatsThis(QString::fromUtf8(mHelp));
        mHelp.clear();
        mInHelp = false;
    }
}

void UIConfigHandler::characterData(char const* data, unsigned int len)
{
    // Text outside help counts too, even white space between elements. Attribute values don't, so
    // changing only a menu's text attribute leaves the hash as it was.
    mHash = hashUIData(mHash, data, len);
    if (mInHelp)
        mHelp.append(data, int(len));
}
