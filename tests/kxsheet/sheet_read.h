// Reading sheet XML as a notebook opens a sheet, for the tests and the
// benchmarks of the reader.
#ifndef KALIX_TESTS_KXSHEET_SHEET_READ_H
#define KALIX_TESTS_KXSHEET_SHEET_READ_H

#include "sheet/sheetdocument.h"
#include "sheetio/ioexception.h"

#include <QBuffer>
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QTextCursor>

// Reads bytes into the sheet, laid out on a page of that size unless it is
// empty; the refusal's message, empty when the sheet was read.
inline QString readSheet(SheetDocument& sheet, QByteArray bytes, QSizeF const& page = QSizeF())
{
    if (!page.isEmpty())
        sheet.setPageSize(page);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QTextCursor cursor(&sheet);
    try {
        sheet.readXml(buffer, cursor, QSize(96, 96), 100, nullptr);
    } catch (IOException const& e) {
        return e.message();
    }
    return QString();
}

#endif
