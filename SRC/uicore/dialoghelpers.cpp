/*
 * Gathers small helpers for dialogs and text widgets that mostly work independently of each other.
 * The button functions share one set-up step that ties a button to the context help mode. The rest
 * place pop-ups, find the background behind a text cursor, compare rectangles, handle directories,
 * and provide a line edit sized in characters and a text edit that exchanges plain text.
 */
#include "uicore/dialoghelpers.h"

#include "uicore/uiservices.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QToolButton>

#include <cstdlib>
#include <unistd.h>

QString messageBoxTitle()
{
    return QCoreApplication::translate("messageBoxTitle", "Kalix");
}

QSize deviceResolution(QPaintDevice* device)
{
    if (!device)
        device = QApplication::desktop();
    int dpi = device->logicalDpiY();
    // The vertical resolution is used for both directions.
    return QSize(dpi, dpi);
}

namespace {

void setUpContextHelp(QAbstractButton* button)
{
    button->setWhatsThis(
        QCoreApplication::translate("ContextHelpButton", "Switch to context help mode"));
    // Visibility is decided once, when the button is created.
    button->setVisible(ContextHelp::buttonsShown());
    QObject::connect(button, &QAbstractButton::clicked, button, [] { ContextHelp::startMode(); });
}

}  // namespace

QToolButton* createContextHelpButton(QDialog* dialog)
{
    auto* button = new QToolButton(dialog);
    button->setIcon(QIcon(UiData::pixmap(QStringLiteral("16/contextHelp.png"))));
    button->setToolTip(QCoreApplication::translate("ContextHelpButton", "Context Help"));
    setUpContextHelp(button);
    return button;
}

// The buttons belong to the dialog, but the row has no parent until the caller adds it to a
// layout.
QHBoxLayout* createHelpOkRow(QDialog* dialog)
{
    auto* row = new QHBoxLayout;
    row->addWidget(createContextHelpButton(dialog));
    row->addStretch();
    auto* ok = new QPushButton(QCoreApplication::translate("QDialog", "OK"), dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(ok);
    return row;
}

QPushButton* createContextHelpPushButton(QDialog* dialog)
{
    auto* button =
        new QPushButton(QCoreApplication::translate("ContextHelpButton", "Help"), dialog);
    setUpContextHelp(button);
    return button;
}

// Places the pop-up under the anchor, overlapping it by one pixel, and keeps it on the desktop.
// The pop-up needs its size beforehand; with an empty size no adjustment is made. With an anchor
// at y 900, 20 high, a pop-up 300 high and a desktop of 1080, y starts at 919, would end at 1219,
// and so moves above the anchor to 600.
QPoint popupPosition(QWidget* anchor, QWidget* popup)
{
    QPoint top = anchor->mapToGlobal(QPoint(0, 0));
    int x = top.x();
    int y = top.y() + anchor->height() - 1;
    QSize size = popup->size();
    if (size.width() < 1 || size.height() < 1)
        return QPoint(x, y);
    QWidget* desktop = QApplication::desktop();
    const int W = desktop->width(), H = desktop->height();
    const int w = size.width(), h = size.height();
    if (x < 0)
        x = 0;
    else if (x + w > W)
        x = W - w;
    // If there is no room above either, the pop-up is aligned with the bottom of the desktop.
    if (y + h > H)
        y = top.y() >= h ? top.y() - h : H - h;
    return QPoint(x, y);
}

// Looks from the innermost format outwards: characters, then the paragraph, then the enclosing
// frames. The first brush that is set wins, and white stands in when there is none.
QColor realBackground(const QTextCursor& cursor)
{
    QBrush brush = cursor.charFormat().background();
    if (brush.style() != Qt::NoBrush)
        return brush.color();
    brush = cursor.blockFormat().background();
    if (brush.style() != Qt::NoBrush)
        return brush.color();
    for (QTextFrame* frame = cursor.currentFrame(); frame; frame = frame->parentFrame()) {
        brush = frame->frameFormat().background();
        if (brush.style() != Qt::NoBrush)
            return brush.color();
    }
    return Qt::white;
}

bool reallyIntersects(const QRectF& a, const QRectF& b)
{
    if (a.isNull() || b.isNull())
        return false;
    QRectF r = a.normalized(), s = b.normalized();
    // Demands an overlap of more than half a unit both ways, so rectangles that merely touch do
    // not count. A right edge at 10 meets a left edge at 9.4 (9.9 < 10) but not one at 9.6.
    return qMax(r.left(), s.left()) + 0.5 < qMin(r.right(), s.right()) &&
           qMax(r.top(), s.top()) + 0.5 < qMin(r.bottom(), s.bottom());
}

void removeDir(QDir dir)
{
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a directory is removed as a link; following it would empty a directory
        // elsewhere.
        if (entry.isDir() && !entry.isSymLink())
            removeDir(QDir(entry.absoluteFilePath()));
        else
            QFile::remove(entry.absoluteFilePath());
    }
    // Comes last because rmdir removes empty directories only. If an entry could not be deleted,
    // the directory stays.
    dir.rmdir(dir.absolutePath());
}

bool isReadWritableDir(const QDir& dir)
{
    QFileInfo info(dir.absolutePath());
    if (!info.exists() || !info.isDir() || !info.isReadable())
        return false;
    // Creating a file is the real test, as permission flags do not reveal a read-only file system.
    // mkstemp writes the final name into the buffer, which unlink then uses.
    QByteArray name = QFile::encodeName(dir.absolutePath() + QStringLiteral("/.XXXXXX"));
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.constData());
    return true;
}

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent)
{
    setSizeHints(1, 15);
}

void LineEdit::setSizeHints(int minimumChars, int preferredChars)
{
    // Widths are counted in the letter X of the font in use at this call. With an X 8 wide,
    // setSizeHints(3, 5) gives 32 and 52, the extra being room beyond the text.
    int c = fontMetrics().boundingRect(QStringLiteral("X")).width();
    mMinimumWidth = c * (minimumChars + 1);
    mPreferredWidth = c * (preferredChars + 1) + c / 2;
}

QSize LineEdit::minimumSizeHint() const
{
    QSize size = QLineEdit::minimumSizeHint();
    size.setWidth(mMinimumWidth);
    return size;
}

QSize LineEdit::sizeHint() const
{
    QSize size = QLineEdit::sizeHint();
    size.setWidth(mPreferredWidth);
    return size;
}

PlainTextEdit::PlainTextEdit(QWidget* parent) : QTextEdit(parent)
{
    setAutoFormatting(QTextEdit::AutoNone);
    setLineWrapMode(QTextEdit::NoWrap);
}

bool PlainTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText();
}

QMimeData* PlainTextEdit::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    // Passing through plain text drops fonts and colours from what is copied.
    data->setText(textCursor().selection().toPlainText());
    return data;
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    // Keeps pasted or dropped text out of a read-only edit.
    if (isReadOnly() || !source)
        return;
    QString text = source->text();
    if (!text.isNull())
        textCursor().insertFragment(QTextDocumentFragment::fromPlainText(text));
    ensureCursorVisible();
}
