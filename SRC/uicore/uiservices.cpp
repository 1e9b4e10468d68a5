/*
 * Forwards each static call to the installed provider of its interface, or returns a neutral
 * result when there is none: a null pixmap or stream, false, an empty string, or no action. The
 * provider is looked up anew on every call, so installing or uninstalling one takes effect at
 * once.
 */
#include "uiservices.h"

#include <QIODevice>

QPixmap UiData::pixmap(const QString& name)
{
    UiData* p = provider();
    return p ? p->uiPixmap(name) : QPixmap();
}

QIODevice* UiData::stream(const QString& name)
{
    UiData* p = provider();
    return p ? p->makeUIStream(name) : nullptr;
}

bool ContextHelp::buttonsShown()
{
    ContextHelp* p = provider();
    return p && p->showContextHelpButtons();
}

void ContextHelp::startMode()
{
    if (ContextHelp* p = provider())
        p->startContextHelpMode();
}

void ContextHelp::showCommand(const QString& name)
{
    if (ContextHelp* p = provider())
        p->showHelpCommand(name);
}

QString FileDialogFolder::start()
{
    FileDialogFolder* p = provider();
    return p ? p->defaultFileDir() : QString();
}

void FileDialogFolder::remember(const QString& filePath)
{
    if (FileDialogFolder* p = provider())
        p->setDefaultFileDir(filePath);
}
