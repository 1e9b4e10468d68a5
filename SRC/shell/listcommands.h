// The commands of the recent-file and window-list menus.
#ifndef KALIX_SHELL_LISTCOMMANDS_H
#define KALIX_SHELL_LISTCOMMANDS_H

#include "uicore/command.h"

class NotebookWindow;

class OpenRecentFileCmd : public Command {
    Q_OBJECT
public:
    OpenRecentFileCmd(int index, QObject* parent);
    // Call this after the recent-file list changes; it renews the text and shows or hides the
    // entry.
    void updateFile();

signals:
    void open(const QString& path);

public slots:
    void openFile();
    void updateState() override;

private:
    // Zero-based position in the recent-file list, while the menu text counts from one.
    int mIndex;
};

class ActivateWindowCmd : public Command {
    Q_OBJECT
public:
    ActivateWindowCmd(int index, QObject* parent);
    // Call this after the window list changes.
    void updateWindow();

signals:
    void activate(NotebookWindow* window);

public slots:
    void activateWindow();
    void updateState() override;

private:
    int mIndex;
};

#endif
