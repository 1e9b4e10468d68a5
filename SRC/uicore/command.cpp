/*
 * Relays the plain triggered() of an action as one that carries the command's argument, and lets
 * connected slots decide a control's state through update signals. Commands are found again by
 * object name, built from name and argument.
 */
#include "uicore/command.h"

#include <QShortcut>
#include <QWidget>

Command::Command(QObject* parent) : Command(QString(), parent) {}

Command::Command(const QString& argument, QObject* parent) : QAction(parent), mArgument(argument)
{
    connect(this, &QAction::triggered, this, &Command::triggerWithArgument);
}

void Command::triggerWithArgument()
{
    emit triggered(mArgument);
}

void Command::setShortcut(const QKeySequence& sequence)
{
    // The parent may be a plain object, so the nearest widget above it supplies the window. With
    // none, the key is not recorded either.
    QObject* owner = parent();
    while (owner && !owner->isWidgetType())
        owner = owner->parent();
    if (!owner)
        return;
    mKeys.append(sequence);
    // The window holds the key: a key of a hidden widget's command (a
    // closed side bar's) would never fire.
    auto* shortcut = new QShortcut(sequence, static_cast<QWidget*>(owner)->window(), nullptr,
                                   nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { emit QAction::triggered(); });
}

void Command::updateState()
{
    // A command whose state slot does not enable it stays disabled.
    setEnabled(false);
    emit update(*this);
}

QString commandKey(const QString& name, const QString& argument)
{
    // "Zoom" with "150" gives "Zoom#150".
    if (argument.isEmpty())
        return name;
    return name + QLatin1Char('#') + argument;
}

Command* findCommand(QObject* target, const QString& key)
{
    return target->findChild<Command*>(key, Qt::FindChildrenRecursively);
}

ToolBar::ToolBar(QWidget* parent) : QToolBar(parent) {}

void ToolBar::updateState()
{
    emit updateControls();
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {}

void ComboBox::updateState()
{
    emit update(*this);
}
