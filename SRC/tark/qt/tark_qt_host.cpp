/*
 * Gives the kit one shared hosting frame, message boxes through Qt, and a clipboard that holds no
 * data.
 */
#include "tark/qt/tark_qt_host.h"

#include <QMessageBox>
#include <QString>

#include <memory>

namespace Tark {

HostingFrame* hosting_frame()
{
    // Created on the first call and deleted at program exit, so callers must not delete it.
    static std::unique_ptr<HostingFrame> frame(new Qt_HostingFrame);
    return frame.get();
}

void show_qt_message(QWidget* parent, char const* text, char const* title, MessageType type)
{
    QMessageBox box(type == warning_message ? QMessageBox::Warning : QMessageBox::Information,
                    QString::fromLocal8Bit(title ? title : ""),
                    QString::fromLocal8Bit(text ? text : ""), QMessageBox::Ok, parent);
    // By default Qt guesses the format and could render text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Clipboard* Qt_HostingFrame::clipboard()
{
    return Qt_Clipboard::instance();
}

void Qt_HostingFrame::message(char const* text, char const* title, MessageType type)
{
    show_qt_message(nullptr, text, title, type);
}

Qt_Clipboard* Qt_Clipboard::instance()
{
    static Qt_Clipboard clipboard;
    return &clipboard;
}

int Qt_Clipboard::provides(char const**, unsigned) const
{
    return 0;
}

bool Qt_Clipboard::get_data(int, MTstream&)
{
    return false;
}

void Qt_Clipboard::data(DataSource* source)
{
    // Ownership passes to the clipboard, which deletes the source at once; the caller must not use
    // it afterwards.
    delete source;
}

}  // namespace Tark
