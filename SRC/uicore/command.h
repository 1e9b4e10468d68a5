// Commands: actions with an argument whose state is asked for before they
// are seen, the widgets that take part in state updates, and binding a
// target's commands by name.
#ifndef KALIX_SHELL_COMMAND_H
#define KALIX_SHELL_COMMAND_H

#include <QAction>
#include <QComboBox>
#include <QToolBar>

#include <cstddef>

class Command : public QAction {
    Q_OBJECT
public:
    explicit Command(QObject* parent);
    Command(const QString& argument, QObject* parent);

    const QString& argument() const { return mArgument; }
    void setArgument(const QString& argument) { mArgument = argument; }
    // Adds a window-wide shortcut that emits triggered() directly, also
    // while the command is disabled; the action itself carries no shortcut.
    void setShortcut(const QKeySequence& sequence);
    // The keys given with setShortcut, in order.
    const QList<QKeySequence>& keys() const { return mKeys; }

signals:
    void triggered(const QString& argument);
    void update(Command& command);

public slots:
    // Disables the command, then asks its state slot.
    virtual void updateState();

protected slots:
    void triggerWithArgument();

private:
    QString mArgument;
    QList<QKeySequence> mKeys;
};

class ToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent);

signals:
    void updateControls();

public slots:
    void updateState();
};

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent);

signals:
    void update(ComboBox& combo);

public slots:
    void updateState();
};

// The key of a command: its name, and "#" and the argument when there is one.
QString commandKey(const QString& name, const QString& argument);
// The command of that key among the descendants of target, or null.
Command* findCommand(QObject* target, const QString& key);

// One entry of a command target's own list: the name, the slot it runs
// (without or with the argument), its state slot and whether it checks.
template <class T>
struct CommandEntry {
    const char* name;
    void (T::*run)();
    void (T::*runWithArgument)(const QString&);
    void (T::*update)(Command&);
    bool checkable;
};

// Binding by name: an existing command of the key, else a new one for a
// name of the target's list wired to its two slots, else null.
template <class T, std::size_t N>
Command* bindCommand(T* target, const CommandEntry<T> (&list)[N], const QString& name,
                     const QString& argument)
{
    const QString key = commandKey(name, argument);
    if (Command* cmd = findCommand(target, key))
        return cmd;
    for (const CommandEntry<T>& entry : list) {
        if (name != QLatin1String(entry.name))
            continue;
        auto* cmd = new Command(argument, target);
        cmd->setObjectName(key);
        if (entry.checkable)
            cmd->setCheckable(true);
        if (entry.runWithArgument)
            QObject::connect(cmd, &Command::triggered, target, entry.runWithArgument);
        else
            QObject::connect(cmd, &QAction::triggered, target, entry.run);
        QObject::connect(cmd, &Command::update, target, entry.update);
        return cmd;
    }
    return nullptr;
}

#endif
