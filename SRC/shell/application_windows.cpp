// The recent-file list and the list of notebook windows.
#include "application.h"

#include "listcommands.h"
#include "notebook/notebook.h"
#include "notebookwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

void Application::createRecentFileItems(QMenu* menu, QObject* receiver)
{
    for (OpenRecentFileCmd* cmd : recentFileCmds_) {
        menu->addAction(cmd);
        connect(cmd, SIGNAL(open(QString)), receiver, SLOT(openRecentDocument(QString)));
    }
}

void Application::shortenRecentFiles()
{
    while (recentFiles_.size() > kRecentFiles)
        recentFiles_.removeLast();
}

void Application::updateOpenRecentFilesCommands()
{
    for (OpenRecentFileCmd* cmd : recentFileCmds_)
        if (cmd)
            cmd->updateFile();
}

void Application::setRecentFiles(const QStringList& files)
{
    recentFiles_ = files;
    shortenRecentFiles();
    updateOpenRecentFilesCommands();
}

void Application::addRecentFile(const QString& path)
{
    remove(recentFiles_, path);
    recentFiles_.prepend(path);
    shortenRecentFiles();
    updateOpenRecentFilesCommands();
}

void Application::removeRecentFile(const QString& path)
{
    remove(recentFiles_, path);
    updateOpenRecentFilesCommands();
}

void Application::createWindowListItems(QMenu* menu, QObject* receiver)
{
    for (ActivateWindowCmd* cmd : windowCmds_) {
        menu->addAction(cmd);
        connect(cmd, SIGNAL(activate(NotebookWindow*)), receiver,
                SLOT(activateWindow(NotebookWindow*)));
        connect(menu, &QMenu::aboutToShow, cmd, &ActivateWindowCmd::updateState);
    }
}

NotebookWindow* Application::activeWindow()
{
    if (activeWindow_ || windows_.size() != 1)
        return activeWindow_;
    setActiveWindow(windows_.first());
    return activeWindow_;
}

void Application::setActiveWindow(NotebookWindow* window)
{
    if (window == activeWindow_)
        return;
    // Following the window's destruction and refreshing the command states
    // of the main windows come with the notebook window.
    activeWindow_ = window;
}

void Application::onActiveWindowDestroyed()
{
    setActiveWindow(nullptr);
}

void Application::updateWindowListCommands()
{
    for (ActivateWindowCmd* cmd : windowCmds_)
        if (cmd)
            cmd->updateWindow();
}

void Application::addWindow(NotebookWindow* window, const QString& name)
{
    int i = windows_.indexOf(window);
    if (i >= 0) {
        windowNames_[i] = name;
    } else {
        windows_.append(window);
        windowNames_.append(name);
    }
    updateWindowListCommands();
}

void Application::removeWindow(NotebookWindow* window)
{
    if (window == activeWindow_)
        setActiveWindow(nullptr);
    int i = windows_.indexOf(window);
    if (i < 0)
        return;
    windows_.removeAt(i);
    windowNames_.removeAt(i);
    updateWindowListCommands();
}

void Application::changeWindowName(NotebookWindow* window, const QString& name)
{
    int i = windows_.indexOf(window);
    if (i < 0)
        return;
    windowNames_[i] = name;
    updateWindowListCommands();
}

NotebookWindow* Application::documentWindow(const QString& path, bool raise)
{
    if (path.isEmpty())
        return nullptr;
    const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (NotebookWindow* window : qAsConst(windows_)) {
        Notebook* notebook = window->notebook();
        if (!notebook || !notebook->isNamedDocument() ||
            QDir::cleanPath(QFileInfo(notebook->documentPath()).absoluteFilePath()) != wanted)
            continue;
        if (raise) {
            window->show();
            window->raise();
            window->QWidget::activateWindow();
        }
        return window;
    }
    return nullptr;
}
