/*
 * Points the shell's tests at the shipped user-interface data through a temporary setting, and
 * hands test windows their XML from memory.
 */
#include "window_test.h"

#include "application.h"

#include <QBuffer>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

void useShippedUIData(const QStringList& clearedGroups)
{
    QSettings().setValue("ui/uifile", QString(KALIX_UI_DATA));
    ASSERT_TRUE(theApp()->openUIData());
    QSettings().remove("ui/uifile");
    for (const QString& group : clearedGroups)
        QSettings().remove(group);
    theApp()->createListCommands();
}

QIODevice* TestWindow::makeUISetupStream(QString& name)
{
    name = name_;
    // The buffer has no parent and is not kept here, so releasing it falls to the caller.
    auto* buffer = new QBuffer;
    buffer->setData(ui_);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

QByteArray fixture(const char* name)
{
    QFile file(QString(KALIX_FIXTURES) + "/kxshell/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
