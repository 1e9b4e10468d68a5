/*
 * Provides a dialog that asks for a time within a range, a shared set of bitmap cursors for plot
 * widgets, and a function that reads the size of a plot document. The dialog checks the range
 * itself when OK is pressed, and its caller reads the time after acceptance. The cursors live in
 * one object that is created on first use and given up when the last window closes; from then on,
 * requests to set one do nothing.
 */
#include "plotutils.h"

#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "uicore/appservices.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QBitmap>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The class name is passed as translation context because a free function has no tr() of its own.
// Both numbers are filled in by a single arg() call and shown with up to six significant digits.
QString rangeText(const char* text, double begin, double end)
{
    return QCoreApplication::translate("AnimationTimeDlg", text)
        .arg(QString::number(begin, 'g', 6), QString::number(end, 'g', 6));
}

}  // namespace

AnimationTimeDlg::AnimationTimeDlg(double begin, double end, double current, QWidget* parent)
    : QDialog(parent),
      beginTime(begin),
      endTime(end)
{
    auto* label = new QLabel(tr("Time:"), this);
    timeEdit = new QLineEdit(QString::number(current, 'g', 6), this);
    // The validator only steers typing. An unfinished or out-of-range number may still stand in
    // the field, which is why OK goes to validate() and not straight to accept().
    auto* validator = new QDoubleValidator(begin, end, 12, timeEdit);
    timeEdit->setValidator(validator);
    label->setBuddy(timeEdit);
    auto* unit = new QLabel(tr("seconds"), this);
    QToolButton* help = createContextHelpButton(this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &AnimationTimeDlg::validate);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(timeEdit, 1);
    row->addWidget(unit);
    top->addLayout(row);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    if (help)
        buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    setWindowTitle(tr("Set Animation Time"));
    setWhatsThis(
        rangeText("Enter time step to show of animation sequence. "
                  "Choose a time between %1 and %2 seconds.",
                  begin, end));
}

// Parses the field anew on each call, so the result is sure to lie in the range only after the
// dialog was accepted. Text that isn't a number gives 0.
double AnimationTimeDlg::animationTime() const
{
    return timeEdit->text().toDouble();
}

void AnimationTimeDlg::validate()
{
    bool ok = false;
    const double value = timeEdit->text().toDouble(&ok);
    // Both ends are allowed: with a range from 0 to 5, 5 passes and 5.1 brings up the warning and
    // leaves the dialog open.
    if (ok && beginTime <= value && value <= endTime) {
        accept();
        return;
    }
    QMessageBox::warning(this, messageBoxTitle(),
                         rangeText("Choose a time between %1 and %2 seconds.", beginTime, endTime),
                         QMessageBox::Ok);
    timeEdit->setFocus();
}

SetPlotCursor* SetPlotCursor::gInstance_ = nullptr;
bool SetPlotCursor::gClosing_ = false;

SetPlotCursor::SetPlotCursor()
    : move_(makeCursor("curs/move.png", "curs/moveMask.png", 12, 12)),
      query_(makeCursor("curs/query.png", "curs/queryMask.png", 10, 10)),
      rotate_(makeCursor("curs/rotate.png", "curs/rotateMask.png", 13, 2)),
      zoom_(makeCursor("curs/zoom.png", "curs/zoomMask.png", 11, 10)),
      zoomIn_(makeCursor("curs/zoomIn.png", "curs/zoomInMask.png", 3, 4)),
      zoomOut_(makeCursor("curs/zoomOut.png", "curs/zoomOutMask.png", 3, 4)),
      zoomBox_(makeCursor("curs/zoomBox.png", "curs/zoomBoxMask.png", 6, 6))
{
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &SetPlotCursor::close);
}

// May return null: before a QApplication exists, and once close() has run. gClosing_ keeps a late
// request during shutdown from creating the object again.
SetPlotCursor* SetPlotCursor::instance()
{
    if (!gInstance_ && !gClosing_ && qApp)
        gInstance_ = new SetPlotCursor;
    return gInstance_;
}

// Turns both pictures into one-bit bitmaps, as QCursor needs for a picture with a mask. The hot
// spot is counted in pixels from the top left. Without application services both bitmaps are null.
QCursor SetPlotCursor::makeCursor(const QString& picture, const QString& mask, int hotX, int hotY)
{
    AppServices* services = appServices();
    const QBitmap maskBits =
        QBitmap::fromImage((services ? services->uiPixmap(mask) : QPixmap()).toImage());
    const QBitmap bits =
        QBitmap::fromImage((services ? services->uiPixmap(picture) : QPixmap()).toImage());
    return QCursor(bits, maskBits, hotX, hotY);
}

void SetPlotCursor::close()
{
    gClosing_ = true;
    // The static pointer is cleared before deletion, so instance() can't hand out a dying object.
    // deleteLater() is used because this runs inside a signal delivered to the object itself.
    if (gInstance_ == this)
        gInstance_ = nullptr;
    deleteLater();
}

// The member pointer selects the cursor only after instance() has returned an object, so the
// callers below need no null checks. A null widget is ignored too.
void SetPlotCursor::set(QWidget* w, QCursor SetPlotCursor::*which)
{
    if (SetPlotCursor* p = instance())
        if (w)
            w->setCursor(p->*which);
}

void SetPlotCursor::move(QWidget* w)
{
    set(w, &SetPlotCursor::move_);
}
void SetPlotCursor::query(QWidget* w)
{
    set(w, &SetPlotCursor::query_);
}
void SetPlotCursor::rotate(QWidget* w)
{
    set(w, &SetPlotCursor::rotate_);
}
void SetPlotCursor::zoom(QWidget* w)
{
    set(w, &SetPlotCursor::zoom_);
}
void SetPlotCursor::zoomIn(QWidget* w)
{
    set(w, &SetPlotCursor::zoomIn_);
}
void SetPlotCursor::zoomOut(QWidget* w)
{
    set(w, &SetPlotCursor::zoomOut_);
}
void SetPlotCursor::zoomBox(QWidget* w)
{
    set(w, &SetPlotCursor::zoomBox_);
}

// Returns false and leaves width and height untouched if there is no document or its root element
// isn't a Canvas.
bool getPlotDocumentExtent(PlotDom::PlotDocument* document, long& width, long& height)
{
    if (!document)
        return false;
    Mut::Ref<MDom::Element> root(document->documentElement());
    auto* canvas = dynamic_cast<PlotDom::Canvas*>(root.get());
    if (!canvas)
        return false;
    // Adding 0.5 before the cast rounds to the nearest whole number for sizes that aren't
    // negative: 21 gives 1190.7 and so 1191.
    width = long(canvas->getWidth() * 56.7 + 0.5);
    height = long(canvas->getHeight() * 56.7 + 0.5);
    return true;
}
