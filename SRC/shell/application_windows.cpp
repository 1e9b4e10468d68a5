// The recent-file list and the list of notebook windows.
#include "application.h"

#include "listcommands.h"
#include "notebook/notebook.h"
#include "notebookwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

void Application::shortenRecentFiles()
{
    // The newest file stands at the front, so cutting at the end drops the oldest ones.
    while (mRecentFiles.size() > kRecentFiles)
        mRecentFiles.removeLast();
}

void Application::updateOpenRecentFilesCommands()
{
    for (OpenRecentFileCmd* cmd : mRecentFileCmds)
        if (cmd)
            cmd->updateFile();
}

void Application::setRecentFiles(const QStringList& files)
{
    mRecentFiles = files;
    // The list gets its final length before the commands read it.
    shortenRecentFiles();
    updateOpenRecentFilesCommands();
}

void Application::addRecentFile(const QString& path)
{
    // Taking the path out first keeps it from being listed twice and moves a reopened file to the
    // front: a, b, c becomes c, a, b when c is added.
    remove(mRecentFiles, path);
    mRecentFiles.prepend(path);
    shortenRecentFiles();
    updateOpenRecentFilesCommands();
}

void Application::removeRecentFile(const QString& path)
{
    remove(mRecentFiles, path);
    updateOpenRecentFilesCommands();
}

// Not a plain getter: if no window is active and exactly one is open, that window is made the
// active one. With several windows and none active the result is null.
NotebookWindow* Application::activeWindow()
{
    if (mActiveWindow || mWindows.size() != 1)
        return mActiveWindow;
    setActiveWindow(mWindows.first());
    return mActiveWindow;
}

void Application::setActiveWindow(NotebookWindow* window)
{
    if (window == mActiveWindow)
        return;
    // Following the window's destruction and refreshing the command states
    // of the main windows come with the notebook window.
    mActiveWindow = window;
}

void Application::onActiveWindowDestroyed()
{
    setActiveWindow(nullptr);
}

void Application::updateWindowListCommands()
{
    for (ActivateWindowCmd* cmd : mWindowCmds)
        if (cmd)
            cmd->updateWindow();
}

void Application::addWindow(NotebookWindow* window, const QString& name)
{
    // mWindows and mWindowNames run in parallel, the same index meaning the same window, so every
    // change must touch both. Adding a window that is already listed just renames it.
    int i = mWindows.indexOf(window);
    if (i >= 0) {
        mWindowNames[i] = name;
    } else {
        mWindows.append(window);
        mWindowNames.append(name);
    }
    updateWindowListCommands();
}

void Application::removeWindow(NotebookWindow* window)
{
    // Done before the search, so that a window missing from the list can't remain the active one
    // either.
    if (window == mActiveWindow)
        setActiveWindow(nullptr);
    int i = mWindows.indexOf(window);
    if (i < 0)
        return;
    mWindows.removeAt(i);
    mWindowNames.removeAt(i);
    updateWindowListCommands();
}

void Application::changeWindowName(NotebookWindow* window, const QString& name)
{
    int i = mWindows.indexOf(window);
    if (i < 0)
        return;
    mWindowNames[i] = name;
    updateWindowListCommands();
}

NotebookWindow* Application::documentWindow(const QString& path, bool raise)
{
    if (path.isEmpty())
        return nullptr;
    // Both paths are made absolute and cleaned before they are compared, so /a/../b/x matches
    // /b/x. This works on the text alone: a symbolic link and its target count as different files.
    const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (NotebookWindow* window : qAsConst(mWindows)) {
        Notebook* notebook = window->notebook();
        if (!notebook || !notebook->isNamedDocument() ||
            QDir::cleanPath(QFileInfo(notebook->documentPath()).absoluteFilePath()) != wanted)
            continue;
        if (raise) {
            window->show();
            window->raise();
            // The qualified name calls the version of QWidget itself, whatever NotebookWindow
            // declares under that name.
            window->QWidget::activateWindow();
        }
        return window;
    }
    return nullptr;
}
