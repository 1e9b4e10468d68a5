#include "sheetedit_test.h"

#include <QBuffer>

namespace {
WarningCollector* gCollector = nullptr;
QtMessageHandler gPrevious = nullptr;

void collect(QtMsgType type, QMessageLogContext const& context, QString const& text)
{
    if (gCollector && type != QtDebugMsg)
        gCollector->messages.append(text);
    if (gPrevious)
        gPrevious(type, context, text);
}
} // namespace

WarningCollector::WarningCollector()
{
    gCollector = this;
    gPrevious = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(gPrevious);
    gCollector = nullptr;
}

bool WarningCollector::has(QString const& text) const
{
    for (QString const& m : messages)
        if (m.contains(text))
            return true;
    return false;
}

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
