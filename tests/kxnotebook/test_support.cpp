/*
 * Writes an editor's sheet to bytes and reads bytes into an editor, both through memory buffers.
 */
#include "sheetedit_test.h"

#include <QBuffer>

QByteArray putSheetXml(SheetEdit* edit)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    edit->putXml(buffer);
    return buffer.data();
}

void readSheetXml(SheetEdit* edit, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    edit->readXml(buffer);
}
