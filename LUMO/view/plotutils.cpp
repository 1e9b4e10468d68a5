/*
 * Lets the user type an animation time, gives plot widgets their tool cursors and measures a plot
 * document; the three parts share no state. In the dialog, OK leads to validate(), which closes it
 * only for a number within the range, and the caller then reads animationTime(). The cursor
 * functions all go through set() to one object that instance() builds on first use and close()
 * retires for the rest of the run.
 */
#include "plotutils.h"

#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "uicore/uiservices.h"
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

// Translates in the dialog's own context, so the texts are found beside its tr() strings. Up to
// six significant digits are shown: 2.5 gives "2.5" and 0 gives "0".
QString rangeText(const char* text, double begin, double end)
{
    return QCoreApplication::translate("AnimationTimeDlg", text)
        .arg(QString::number(begin, 'g', 6), QString::number(end, 'g', 6));
}

}  // namespace

AnimationTimeDlg::AnimationTimeDlg(double begin, double end, double current, QWidget* parent)
    : QDialog(parent),
      mBeginTime(begin),
      mEndTime(end)
{
    auto* label = new QLabel(tr("Time:"), this);
    mTimeEdit = new QLineEdit(QString::number(current, 'g', 6), this);
    auto* validator = new QDoubleValidator(begin, end, 12, mTimeEdit);
    mTimeEdit->setValidator(validator);
    label->setBuddy(mTimeEdit);
    auto* unit = new QLabel(tr("seconds"), this);
    QToolButton* help = createContextHelpButton(this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    // OK is connected to validate() and not to accept(), because a click on the button does not
    // consult the validator of the line edit.
    connect(ok, &QPushButton::clicked, this, &AnimationTimeDlg::validate);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(mTimeEdit, 1);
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

double AnimationTimeDlg::animationTime() const
{
    return mTimeEdit->text().toDouble();
}

void AnimationTimeDlg::validate()
{
    bool ok = false;
    const double value = mTimeEdit->text().toDouble(&ok);
    if (ok && mBeginTime <= value && value <= mEndTime) {
        accept();
        return;
    }
    QMessageBox::warning(
        this, messageBoxTitle(),
        rangeText("Choose a time between %1 and %2 seconds.", mBeginTime, mEndTime),
        QMessageBox::Ok);
    mTimeEdit->setFocus();
}

SetPlotCursor* SetPlotCursor::gInstance = nullptr;
bool SetPlotCursor::gClosing = false;

SetPlotCursor::SetPlotCursor()
    : mMove(makeCursor("curs/move.png", "curs/moveMask.png", 12, 12)),
      mQuery(makeCursor("curs/query.png", "curs/queryMask.png", 10, 10)),
      mRotate(makeCursor("curs/rotate.png", "curs/rotateMask.png", 13, 2)),
      mZoom(makeCursor("curs/zoom.png", "curs/zoomMask.png", 11, 10)),
      mZoomIn(makeCursor("curs/zoomIn.png", "curs/zoomInMask.png", 3, 4)),
      mZoomOut(makeCursor("curs/zoomOut.png", "curs/zoomOutMask.png", 3, 4)),
      mZoomBox(makeCursor("curs/zoomBox.png", "curs/zoomBoxMask.png", 6, 6))
{
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &SetPlotCursor::close);
}

SetPlotCursor* SetPlotCursor::instance()
{
    // The qApp test is needed because pixmaps and cursors require a running application. Once
    // gClosing is set no new object is made, so callers must expect null.
    if (!gInstance && !gClosing && qApp)
        gInstance = new SetPlotCursor;
    return gInstance;
}

QCursor SetPlotCursor::makeCursor(const QString& picture, const QString& mask, int hotX, int hotY)
{
    const QBitmap maskBits = QBitmap::fromImage(UiData::pixmap(mask).toImage());
    const QBitmap bits = QBitmap::fromImage(UiData::pixmap(picture).toImage());
    return QCursor(bits, maskBits, hotX, hotY);
}

void SetPlotCursor::close()
{
    // Set before the pointer is cleared and never reset, so a late cursor request cannot create a
    // second object. Deletion is deferred because this runs as a slot of the object itself.
    gClosing = true;
    if (gInstance == this)
        gInstance = nullptr;
    deleteLater();
}

// Takes a pointer to member so that the cursor is picked only after instance() has returned an
// object. The widget keeps its own copy of the cursor.
void SetPlotCursor::set(QWidget* w, QCursor SetPlotCursor::*which)
{
    if (SetPlotCursor* p = instance())
        if (w)
            w->setCursor(p->*which);
}

void SetPlotCursor::move(QWidget* w)
{
    set(w, &SetPlotCursor::mMove);
}
void SetPlotCursor::query(QWidget* w)
{
    set(w, &SetPlotCursor::mQuery);
}
void SetPlotCursor::rotate(QWidget* w)
{
    set(w, &SetPlotCursor::mRotate);
}
void SetPlotCursor::zoom(QWidget* w)
{
    set(w, &SetPlotCursor::mZoom);
}
void SetPlotCursor::zoomIn(QWidget* w)
{
    set(w, &SetPlotCursor::mZoomIn);
}
void SetPlotCursor::zoomOut(QWidget* w)
{
    set(w, &SetPlotCursor::mZoomOut);
}
void SetPlotCursor::zoomBox(QWidget* w)
{
    set(w, &SetPlotCursor::mZoomBox);
}

bool getPlotDocumentExtent(PlotDom::PlotDocument* document, long& width, long& height)
{
    if (!document)
        return false;
    // An empty document and a root that is no Canvas both end in a null canvas; width and height
    // are then left unchanged.
    Mut::Ref<MDom::Element> root(document->documentElement());
    auto* canvas = dynamic_cast<PlotDom::Canvas*>(root.get());
    if (!canvas)
        return false;
    // Adding 0.5 before the cut to long rounds sizes of zero or more to the nearest twip: a width
    // of 10.5 gives 595.35, then 595.85, and so 595.
    width = long(canvas->getWidth() * 56.7 + 0.5);
    height = long(canvas->getHeight() * 56.7 + 0.5);
    return true;
}
