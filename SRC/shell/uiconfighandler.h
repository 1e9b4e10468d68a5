// Reader of a user-interface definition file: builds the menus, tool bars
// and commands of a main window and hashes the file's character data.
#ifndef KALIX_SHELL_UICONFIGHANDLER_H
#define KALIX_SHELL_UICONFIGHANDLER_H

#include "sheetio/xmlio.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <exception>

class Command;
class MainWindow;
class QIODevice;
class QMenu;
class ToolBar;

// Deepest element nesting that the readers of the user-interface definition
// files take: each open menu or palette is a widget, and a file nesting them
// without end kept the program busy for minutes.
constexpr int kMaxUIFileDepth = 256;

// Thrown by those readers at the first element nested deeper.
class UIFileTooDeep : public std::exception {
public:
    char const* what() const noexcept override;
};

// Whether the elements of the XML on the device nest deeper than
// kMaxUIFileDepth; it reads no further than the first such element. Text that
// is no well-formed XML counts as not too deep: its reader reports it.
bool nestsTooDeep(QIODevice& device);

class UIConfigHandler : public ZelXmlHandler {
public:
    explicit UIConfigHandler(MainWindow* window) : mWindow(window) {}

    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override;
    void endElement(int nsid, int id) override;
    void characterData(char const* data, unsigned int len) override;

    std::uint32_t fileHash() const { return mHash; }

private:
    MainWindow* mWindow;
    // The open menus, innermost last; a null entry stands for a menu or
    // menubutton element that made no menu.
    QList<QMenu*> mMenus;
    ToolBar* mToolBar = nullptr;
    char mNextToolBar = 'A';
    Command* mCommand = nullptr;
    int mDepth = 0;
    bool mInHelp = false;
    QByteArray mHelp;
    std::uint32_t mHash = 0;

    QMenu* innermostMenu() const;
};

// The running hash of character data, byte by byte.
std::uint32_t hashUIData(std::uint32_t hash, char const* data, unsigned int len);

#endif
