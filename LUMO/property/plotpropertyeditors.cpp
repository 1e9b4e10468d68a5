/*
 * Lets the user edit plot property values in grid cells and modal dialogs, and hands the results
 * back to the property. A cell button loads its dialog from the property, runs it and reports an
 * accepted result through editorDataChanged(); text cells take the dialog's text into their line
 * edit instead. Both enclose the run in the model's beginModalEdit() and endModalEdit(), since a
 * rebuild of the grid would delete the editor whose code is still running. The list dialogs change
 * a working list and redraw their view from it, with commit() on OK and restore() when they are
 * dismissed.
 */
#include "plotpropertyeditors.h"

#include "plotpropertiesview.h"

#include "uicore/colorbutton.h"
#include "uicore/colordlg.h"
#include "uicore/dialoghelpers.h"
#include "uicore/uiservices.h"
#include "uicore/fontcombos.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QCoreApplication>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

// The property is held through a handle and looked up at each use, because it can be gone by the
// time the button acts. A null property gives an empty handle, a null editor is allowed too, and
// edit() then returns without doing anything. The colour button passes no editor and uses its own
// popup.
PlotPropertyBttn::PlotPropertyBttn(PlotProperty* property, QDialog* editor, QWidget* parent)
    : QPushButton(QStringLiteral("..."), parent),
      mProperty(property ? property->handle() : PlotPropertyHandle()),
      mEditor(editor)
{
    connect(this, &QPushButton::clicked, this, &PlotPropertyBttn::edit);
}

PlotPropertyBttn::~PlotPropertyBttn()
{
    // The button owns the dialog it was given. The colour button has none, and deleting null does
    // nothing.
    delete mEditor;
    // A dialog accepted but never committed leaves no summary behind.
    if (mModified)
        if (PlotProperty* p = mProperty.get()) {
            p->clearCachedDisplay();
            p->dataChanged();
        }
}

// Runs the dialog and reports an accepted result to the property. exec() keeps delivering events,
// so mEditing turns away a second call until the first one has finished.
void PlotPropertyBttn::edit()
{
    PlotProperty* property = mProperty.get();
    if (mEditing || !property || !mEditor)
        return;
    mEditing = true;
    // The grid keeps its tree (and so this button) while the dialog runs.
    QPointer<PlotPropertiesModel> model = property->model();
    if (model)
        model->beginModalEdit();
    // The property fills the dialog on the first run only. A later run opens with whatever the
    // dialog held when it last closed, so a dialog that is cancelled has to undo its own changes.
    if (!mFilled) {
        property->setDialogData(mEditor);
        mFilled = true;
    }
    // This button can be deleted inside exec(), which runs an event loop, and inside
    // endModalEdit(), which lets the waiting changes of the grid through. Up to the check of self
    // below, only local variables may therefore be used. The model pointer is guarded for the same
    // reason, and endModalEdit() comes before the early return so that each begin gets its end.
    QPointer<PlotPropertyBttn> self(this);
    const int result = mEditor->exec();
    if (model)
        model->endModalEdit();
    if (!self)
        return;
    if (result == QDialog::Accepted) {
        // Set before the property is told, so that the destructor knows of an accepted result even
        // if no commit follows. The property is then looked up anew, as the pointer taken before
        // exec() may be stale.
        mModified = true;
        if ((property = mProperty.get()))
            property->editorDataChanged(this);
    }
    mEditing = false;
}

// --- PlotPropertyColorBttn -------------------------------------------------

PlotPropertyColorBttn::PlotPropertyColorBttn(PlotProperty* property, QWidget* parent)
    : PlotPropertyBttn(property, nullptr, parent)
{}

PlotPropertyColorBttn::~PlotPropertyColorBttn()
{
    // An open popup hides as it goes, with this button half gone.
    if (mPicker)
        mPicker->disconnect(this);
    // The popup is a child of the window, not of this button, so it would stay behind if it were
    // not deleted here.
    delete mPicker;
    // Committed edits have cleared it already; an abandoned one shows the
    // document's colour again.
    if (mModified)
        if (PlotProperty* p = mProperty.get()) {
            p->clearCachedDisplay();
            p->dataChanged();
        }
}

// An invalid colour is ignored and the previous one stays, so the popup opens with the last valid
// colour.
void PlotPropertyColorBttn::setColor(const QColor& c)
{
    if (c.isValid())
        mColor = c;
}

// Opens the popup and returns at once, unlike the dialog button, which waits in exec(). mEditing
// therefore stays set after this method ends, until popupHides() clears it, and further clicks do
// nothing meanwhile. The popup is created on first use and kept for later ones.
void PlotPropertyColorBttn::edit()
{
    if (mEditing || !mProperty.get())
        return;
    mEditing = true;
    if (!mPicker) {
        mPicker = new ColorPicker(true, window());
        connect(mPicker, &ColorPicker::selected, this, &PlotPropertyColorBttn::changeColor);
        connect(mPicker, &ColorPicker::hiding, this, &PlotPropertyColorBttn::popupHides);
    }
    mPicker->setColor(mColor);
    // Sized before it is placed, so that it opens inside the screen.
    mPicker->adjustSize();
    mPicker->move(popupPosition(this, mPicker));
    // The button looks pressed for as long as the popup is open; popupHides() releases it.
    setDown(true);
    clearFocus();
    repaint();
    mPicker->setFocus(Qt::OtherFocusReason);
    mPicker->show();
}

// Takes over a colour from the popup. The property learns of it immediately, but colorPicked()
// waits until the popup hides. Picking the present colour again is no change and so does not set
// mModified.
void PlotPropertyColorBttn::changeColor(const QColor& c)
{
    if (!c.isValid() || c == mColor)
        return;
    mColor = c;
    mModified = true;
    if (PlotProperty* p = mProperty.get())
        p->editorDataChanged(this);
    if (QWidget* w = parentWidget())
        w->update();
}

// The queued call has this button as its context object, so Qt drops it if the button is deleted
// before the event loop gets there. If no colour was picked, nothing is emitted.
void PlotPropertyColorBttn::popupHides()
{
    mEditing = false;
    setDown(false);
    repaint();
    // The commit may rebuild the grid and so delete this button and its
    // popup: never while the popup is still hiding.
    if (mModified)
        QMetaObject::invokeMethod(
            this, [this] { emit colorPicked(); }, Qt::QueuedConnection);
}

// Replaces the handling of QPushButton. If the button has lost its pressed look while the popup is
// still visible, it gets it back, so the cell keeps showing which colour is being edited.
void PlotPropertyColorBttn::focusOutEvent(QFocusEvent*)
{
    if (!isDown() && mPicker && mPicker->isVisible()) {
        setDown(true);
        repaint();
    }
}

// --- PlotMultiLineEdit -----------------------------------------------------

void PlotMultiLineEditEdit::focusOutEvent(QFocusEvent* event)
{
    // While a dialog runs, the loss of focus is passed on as if a popup had caused it, because
    // QLineEdit keeps its selection for that reason and drops it for an ordinary one. The
    // substitute event is local; the one received stays unchanged.
    if (mEditing && event->reason() != Qt::PopupFocusReason) {
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        QLineEdit::focusOutEvent(&popup);
        return;
    }
    QLineEdit::focusOutEvent(event);
}

PlotMultiLineEdit::PlotMultiLineEdit(const QString& name, QWidget* parent)
    : QWidget(parent),
      mName(name)
{
    QHBoxLayout* layout = new QHBoxLayout(this);
    // Without margins and spacing the line edit and its button fill a grid cell exactly.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mEdit = new PlotMultiLineEditEdit(this);
    connect(mEdit, &QLineEdit::editingFinished, this, &PlotMultiLineEdit::editingFinished);
    layout->addWidget(mEdit);
    mButton = new QPushButton(QStringLiteral("..."), this);
    // A click on the button must not take the focus from the line edit: losing it would finish the
    // edit before the dialog has opened.
    mButton->setFocusPolicy(Qt::NoFocus);
    mButton->setFixedWidth(mButton->fontMetrics().horizontalAdvance(QStringLiteral(" ...")));
    mButton->setWhatsThis(tr("Click to edit text which contains line breaks."));
    layout->addWidget(mButton);
    connect(mButton, &QPushButton::clicked, this, &PlotMultiLineEdit::edit);
    // An item view gives the focus to the editor as a whole; the proxy passes it on to the line
    // edit, so typing works at once.
    setFocusProxy(mEdit);
    setFocusPolicy(Qt::StrongFocus);
}

// The line edit loses its focus while the base class deletes it and would
// signal this half-destroyed editor: it is cut off first.
PlotMultiLineEdit::~PlotMultiLineEdit()
{
    disconnect(mEdit, nullptr, this, nullptr);
}

// Runs a function that shows a modal dialog, with the line edit marked as editing and the grid
// held still around it. A call made while another is under way returns without running anything.
// The function may end with this editor deleted, so run() has to guard its own use of the editor
// as well.
void PlotMultiLineEdit::runDialog(const std::function<void()>& run)
{
    if (mEdit->isEditing())
        return;
    mEdit->setEditing(true);
    // In the grid, the grid keeps its tree (and so this editor) meanwhile.
    QPointer<PlotPropertiesModel> model;
    // Climbs the parents to the first item view that shows a PlotPropertiesModel. The same editor
    // is also used in the tick and point dialogs; when no such view encloses it, model stays null
    // and there is nothing to hold still.
    for (QWidget* w = parentWidget(); w && !model; w = w->parentWidget())
        if (QAbstractItemView* view = qobject_cast<QAbstractItemView*>(w))
            model = qobject_cast<PlotPropertiesModel*>(view->model());
    if (model)
        model->beginModalEdit();
    // As with the dialog button, the run or the end of the modal edit may delete this editor, so
    // the members are used again only once self has been checked.
    QPointer<PlotMultiLineEdit> self(this);
    run();
    if (model)
        model->endModalEdit();
    if (!self)
        return;
    // The editing mark goes first, so that a later loss of focus is handled as an ordinary one
    // again.
    mEdit->setEditing(false);
    mEdit->setFocus(Qt::OtherFocusReason);
}

void PlotMultiLineEdit::edit()
{
    runDialog([this] {
        // The dialog is a child of this editor and goes with it. If that happens during exec(),
        // dlg turns null: the check then keeps setText() away from the deleted editor, and the
        // final delete does nothing.
        QPointer<PlotMultiLineEditDlg> dlg = new PlotMultiLineEditDlg(mName, this);
        dlg->setText(text());
        if (dlg->exec() == QDialog::Accepted && dlg)
            setText(dlg->text());
        delete dlg;
    });
}

// Builds the button row with Cancel already connected to reject(). OK is only returned through
// okButton and does nothing until the caller connects it, which lets a dialog check its input
// before it accepts.
QHBoxLayout* helpOkCancelRow(QDialog* dialog, const QString& okText, const QString& cancelText,
                             QPushButton** okButton)
{
    QHBoxLayout* row = new QHBoxLayout;
    row->addWidget(createContextHelpButton(dialog));
    row->addStretch(1);
    QPushButton* ok = new QPushButton(okText, dialog);
    ok->setDefault(true);
    row->addWidget(ok);
    QPushButton* cancel = new QPushButton(cancelText, dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(cancel);
    *okButton = ok;
    return row;
}

PlotMultiLineEditDlg::PlotMultiLineEditDlg(const QString& name, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Edit Property"));
    setWhatsThis(tr("Edit text of graphic objects property."));
    QLabel* label = new QLabel(tr("&Enter %1:").arg(name), this);
    // The name may come from a document.
    label->setTextFormat(Qt::PlainText);
    mEdit = new PlainTextEdit(this);
    // The buddy makes the ampersand in the label work: its shortcut moves the focus to the text
    // field.
    label->setBuddy(mEdit);
    QPushButton* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QPushButton* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mEdit, 1);
    QHBoxLayout* buttons = new QHBoxLayout;
    buttons->addWidget(createContextHelpButton(this));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QString PlotMultiLineEditDlg::text() const
{
    return mEdit->toPlainText();
}

void PlotMultiLineEditDlg::setText(const QString& text)
{
    mEdit->setPlainText(text);
}

// --- AngleExprPropertyDlg --------------------------------------------------

namespace {

const double pi = 3.141592653589793;

// Twelve significant digits hide the rounding noise of a conversion, but can change the value
// slightly: pi becomes 3.14159265359, which is a little more than pi. The angle editor allows for
// this in its upper bound.
QString angleText(double v)
{
    return QString::number(v, 'g', 12);
}

// x in the unit of from, in the unit of to (Expression counts as radians).
double convertAngle(double x, AngleExprPropertyDlg::NumType from, AngleExprPropertyDlg::NumType to)
{
    // The value first goes to radians: 90 degrees gives 90 / 180 * pi = 1.5708, and 0.5 in units
    // of pi gives the same. Radian and Expression values are taken as they are.
    double r = x;
    if (from == AngleExprPropertyDlg::Degree)
        r = x / 180 * pi;
    else if (from == AngleExprPropertyDlg::RadianPi)
        r = x * pi;
    // Between degrees and multiples of pi the detour through radians is skipped, so that pi never
    // enters the sum: 90 degrees gives exactly 0.5, and 0.5 gives exactly 90.
    if (to == AngleExprPropertyDlg::Degree)
        return from == AngleExprPropertyDlg::RadianPi ? x * 180 : r / pi * 180;
    if (to == AngleExprPropertyDlg::RadianPi)
        return from == AngleExprPropertyDlg::Degree ? x / 180 : r / pi;
    return r;
}

}  // namespace

// With numericOnly the text starts as radians and cannot be an expression; otherwise it starts as
// an expression. A maximumAngle of 0 means that the angle has no limits, which the help text then
// leaves out.
AngleExprPropertyDlg::AngleExprPropertyDlg(bool numericOnly, int maximumAngle, const QString& title,
                                           QWidget* parent)
    : QDialog(parent),
      mNumericOnly(numericOnly),
      mMaximumAngle(maximumAngle),
      mNumType(numericOnly ? Radian : Expression)
{
    setWindowTitle(title);
    QString help;
    if (numericOnly)
        help = maximumAngle != 0
                   ? tr("Enter a numerical value between 0 and %1 for the attribute %2.")
                         .arg(maximumAngle)
                         .arg(title)
                   : tr("Enter a numerical value for the attribute %1.").arg(title);
    else
        help =
            maximumAngle != 0
                ? tr("Enter an expresssion or a numerical value between 0 and %1 for the "
                     "attribute %2.")
                      .arg(maximumAngle)
                      .arg(title)
                : tr("Enter an expresssion or a numerical value for the attribute %1.").arg(title);
    // The title may come from a document: shown as it is, never as markup.
    setWhatsThis(Qt::convertFromPlainText(help, Qt::WhiteSpaceNormal));

    QVBoxLayout* layout = new QVBoxLayout(this);
    mEdit = new PlainTextEdit(this);
    mEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mEdit->setMinimumHeight(20);
    layout->addWidget(mEdit);

    QHBoxLayout* types = new QHBoxLayout;
    QButtonGroup* group = new QButtonGroup(this);
    group->setExclusive(true);
    // Ties each unit to its button and slot. The order of the rows is the order of the buttons on
    // screen, while mButtons is indexed by the enum value, so the two orders are independent.
    struct Type {
        NumType type;
        QString text, toolTip;
        void (AngleExprPropertyDlg::*slot)();
    };
    const Type table[] = {
        {Expression, tr("Expression"), QStringLiteral("Enter angle as Kalix expression."),
         &AngleExprPropertyDlg::numTypeExpression},
        {Degree, tr("Degree"), tr("Enter angle as numerical value in degrees."),
         &AngleExprPropertyDlg::numTypeDegree},
        {Radian, tr("Radian"), tr("Enter angle as numerical value in radian."),
         &AngleExprPropertyDlg::numTypeRadian},
        {RadianPi, tr("Radian * Pi"), tr("Enter angle as numerical value in radian * Pi."),
         &AngleExprPropertyDlg::numTypeRadianPi},
    };
    for (const Type& t : table) {
        QRadioButton* b = new QRadioButton(t.text, this);
        b->setToolTip(t.toolTip);
        group->addButton(b);
        // clicked is emitted for the user's clicks but not by setChecked(). The initial check
        // below therefore converts nothing.
        connect(b, &QRadioButton::clicked, this, t.slot);
        mButtons[t.type] = b;
        // The button for expressions is made even when it is not offered, so that mButtons has an
        // entry for each unit. It is disabled, hidden and left out of the layout.
        if (t.type == Expression && numericOnly) {
            b->setEnabled(false);
            b->hide();
            continue;
        }
        types->addWidget(b);
    }
    mButtons[mNumType]->setChecked(true);
    layout->addLayout(types);

    layout->addLayout(okCancelRow(this, &AngleExprPropertyDlg::checkValue));
}

// The text is shown unconverted and read in the unit the dialog currently has, which is radians
// for a numeric dialog just created. mAngle takes it too, so it remains the result if the dialog
// is cancelled.
void AngleExprPropertyDlg::setAngle(const QString& angle)
{
    mAngle = angle;
    mEdit->setPlainText(angle);
}

// Rewrites the text in the new unit. With Degree current, "90" becomes "1.57079632679" on a change
// to Radian. Text that is not a plain number, such as an expression, stays as it is and only the
// unit changes. A number typed as an expression counts as radians, so "3" becomes "171.887338539"
// in degrees.
void AngleExprPropertyDlg::changeTextRep(NumType type)
{
    if (type == mNumType)
        return;
    bool ok = false;
    const double x = mEdit->toPlainText().toDouble(&ok);
    if (ok)
        mEdit->setPlainText(angleText(convertAngle(x, mNumType, type)));
    // Set last, because the conversion above needs the old unit as its source.
    mNumType = type;
}

// Turns the text into the result and closes the dialog, or says what is wrong and leaves it open
// with the text intact. A numeric result is stored in radians whatever unit was shown: "180" in
// degrees gives "3.14159265359".
void AngleExprPropertyDlg::checkValue()
{
    const QString text = mEdit->toPlainText();
    // An expression is passed on unchecked, so the maximum angle is not applied to it, not even if
    // the text is a plain number.
    if (mNumType == Expression) {
        mAngle = text;
        accept();
        return;
    }
    bool ok = false;
    const double x = text.toDouble(&ok);
    if (!ok) {
        QMessageBox::information(this, tr("Invalid Angle"),
                                 tr("Please enter a numerical angle value."));
        return;
    }
    const double r = convertAngle(x, mNumType, Radian);
    const double d = convertAngle(x, mNumType, Degree);
    // The limit is in degrees, so the value is compared in degrees whatever unit it was typed in.
    // The condition is written as a negation so that NaN, for which both comparisons are false, is
    // turned away as well.
    if (mMaximumAngle >= 1 && !(d >= 0 && d <= mMaximumAngle)) {
        QMessageBox::information(
            this, tr("Invalid Angle"),
            tr("Please enter an angle between 0 and %1 degrees.").arg(mMaximumAngle));
        return;
    }
    mAngle = angleText(r);
    accept();
}

void AngleExprPropertyDlg::numTypeExpression()
{
    changeTextRep(Expression);
}

void AngleExprPropertyDlg::numTypeRadian()
{
    changeTextRep(Radian);
}

void AngleExprPropertyDlg::numTypeDegree()
{
    changeTextRep(Degree);
}

void AngleExprPropertyDlg::numTypeRadianPi()
{
    changeTextRep(RadianPi);
}

// --- PlotAnglePropertyEdit -------------------------------------------------

PlotAnglePropertyEdit::PlotAnglePropertyEdit(bool numericOnly, int maximumAngle,
                                             const QString& name, QWidget* parent)
    : PlotMultiLineEdit(name, parent),
      mNumericOnly(numericOnly),
      mMaximumAngle(maximumAngle)
{
    // The limits are in radians, the unit in which the dialog returns a numeric angle. An editor
    // that accepts expressions gets no validator, as one would block their text.
    if (numericOnly && maximumAngle > 0) {
        // The dialog writes 12 significant digits: its text of the bound
        // itself (pi for 180) must pass too.
        const double top = maximumAngle * pi / 180;
        // For 180 the bound is the larger text value 3.14159265359. For 90 the text 1.57079632679
        // lies below the exact value, so the exact one stays. The last number is the count of
        // decimals allowed.
        QDoubleValidator* v =
            new QDoubleValidator(0, qMax(top, angleText(top).toDouble()), 12, lineEdit());
        v->setLocale(plotNumberLocale());
        lineEdit()->setValidator(v);
    }
}

// Works like the edit() of the plain text editor, but with the angle dialog, which gets the bounds
// of this editor. The text is replaced on acceptance only, and the same check of dlg covers the
// deletion of the editor during the run.
void PlotAnglePropertyEdit::edit()
{
    runDialog([this] {
        QPointer<AngleExprPropertyDlg> dlg =
            new AngleExprPropertyDlg(mNumericOnly, mMaximumAngle, name(), this);
        dlg->setAngle(text());
        if (dlg->exec() == QDialog::Accepted && dlg)
            setText(dlg->angle());
        delete dlg;
    });
}

// --- PlotListPropertyDlg ----------------------------------------------------

PlotListPropertyDlg::PlotListPropertyDlg(QWidget* parent) : QDialog(parent) {}

// Builds the buttons and layout around a view the derived dialog has already created. Derived
// constructors call it once, before anything can fill the list, since updateView() uses the button
// pointers set here. It adds no rows itself.
void PlotListPropertyDlg::setUpList(QAbstractItemView* view, const ButtonTexts& texts)
{
    mView = view;
    // The fixed texts are translated in the context of the dialog's class.
    const char* context = metaObject()->className();
    auto text = [context](const char* source) {
        return QCoreApplication::translate(context, source);
    };
    struct Button {
        QString label, tip, help;
        bool enabled;
        void (PlotListPropertyDlg::*slot)();
    };
    // Edit and Remove need a row to work on and so start disabled. Edit has no slot in the table
    // because editItem() takes an index, which does not fit the pointer type; the loop connects it
    // through a lambda.
    const Button table[] = {
        {text("Insert"), texts.insertTip, texts.insertHelp, true, &PlotListPropertyDlg::insertItem},
        {text("Edit"), texts.editTip, texts.editHelp, false, nullptr},
        {text("Remove"), texts.removeTip, texts.removeHelp, false,
         &PlotListPropertyDlg::removeItem},
        {text("Remove All"), texts.removeAllTip, texts.removeAllHelp, true,
         &PlotListPropertyDlg::removeAllItems},
    };
    QPushButton* buttons[4];
    for (int i = 0; i < 4; ++i) {
        const Button& b = table[i];
        QPushButton* button = new QPushButton(b.label, this);
        button->setToolTip(b.tip);
        button->setWhatsThis(b.help);
        button->setEnabled(b.enabled);
        if (b.slot)
            connect(button, &QPushButton::clicked, this, b.slot);
        else
            connect(button, &QPushButton::clicked, this, [this] { editItem(); });
        buttons[i] = button;
    }
    mEdit = buttons[1];
    mRemove = buttons[2];
    mRemoveAll = buttons[3];
    connect(view, &QAbstractItemView::clicked, this, &PlotListPropertyDlg::slotClicked);
    // The index of the double click is passed but not used: editItem() goes by the current row,
    // which the click has already set.
    connect(view, &QAbstractItemView::doubleClicked, this, &PlotListPropertyDlg::editItem);

    QPushButton* help = createContextHelpPushButton(this);
    QPushButton* ok = new QPushButton(text("OK"), this);
    ok->setDefault(true);
    // OK goes through checkReturnValue(), which commits the working list before it accepts.
    connect(ok, &QPushButton::clicked, this, &PlotListPropertyDlg::checkReturnValue);
    QPushButton* cancel = new QPushButton(text("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &PlotListPropertyDlg::reject);

    // PointsListDlg relies on this structure: the button column is item 1 of the layout, and in it
    // Insert, Edit, Remove and Remove All sit at positions 0 to 3. A change here must be matched
    // there.
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addWidget(view, 1);
    QVBoxLayout* column = new QVBoxLayout;
    for (QPushButton* b : buttons)
        column->addWidget(b);
    column->addSpacing(20);
    column->addStretch(1);
    column->addWidget(ok);
    column->addWidget(cancel);
    column->addWidget(help);
    layout->addLayout(column);
}

// Gives -1 if there is no view or no current row. insertItem() counts on that value: adding 1
// makes it the top of the list.
int PlotListPropertyDlg::currentRow() const
{
    const QModelIndex i = mView ? mView->currentIndex() : QModelIndex();
    return i.isValid() ? i.row() : -1;
}

// Tables and lists need different calls to select a row. Both also make the row current, so that
// currentRow() returns it afterwards. A view of another kind is left alone.
void PlotListPropertyDlg::makeCurrent(int row)
{
    if (QTableView* table = qobject_cast<QTableView*>(mView))
        table->selectRow(row);
    else if (QListWidget* list = qobject_cast<QListWidget*>(mView))
        list->setCurrentRow(row);
}

// Removes the rows through the model, which works for both kinds of view and keeps the column
// headers of a table.
void PlotListPropertyDlg::clearView()
{
    if (QAbstractItemModel* m = mView ? mView->model() : nullptr)
        m->removeRows(0, m->rowCount());
}

void PlotListPropertyDlg::enableItemButtons(bool on)
{
    mEdit->setEnabled(on);
    mRemove->setEnabled(on);
}

// Redraws the view from the working list. The selection is lost with the old rows, so Edit and
// Remove are disabled, and a caller that wants a current row must call makeCurrent() afterwards.
// Remove All is switched on here but never off; the methods that empty the list do that.
void PlotListPropertyDlg::updateView()
{
    if (!mView)
        return;
    clearView();
    for (int row = 0; row < count(); ++row)
        appendRow(row);
    enableItemButtons(false);
    if (count() > 0)
        mRemoveAll->setEnabled(true);
}

void PlotListPropertyDlg::slotClicked(const QModelIndex& index)
{
    if (!index.isValid())
        mView->clearSelection();
    enableItemButtons(index.isValid());
}

// Inserts below the current row, or at the top if there is none: with row 2 current the new item
// becomes row 3. If insertNew() returns false, view and buttons stay as they were. The minimum
// keeps the selected row inside the list.
void PlotListPropertyDlg::insertItem()
{
    const int row = currentRow() + 1;
    if (!insertNew(row))
        return;
    updateView();
    makeCurrent(qMin(row, count() - 1));
    enableItemButtons(true);
}

void PlotListPropertyDlg::editItem(const QModelIndex&)
{
    // Without a current row there is nothing to edit.
    const int row = currentRow();
    // The upper bound guards editAt() against a view with more rows than the working list. If
    // editAt() returns false, the view is not rebuilt and so keeps its selection.
    if (row < 0 || row >= count() || !editAt(row))
        return;
    updateView();
    makeCurrent(row);
    enableItemButtons(true);
}

// Goes by the selection, not by the current row, which can outlast a cleared selection. The item
// leaves the working list first, because updateView() redraws from it. Afterwards no row counts as
// chosen, so Edit and Remove are off until the next click.
void PlotListPropertyDlg::removeItem()
{
    QItemSelectionModel* selection = mView->selectionModel();
    const QModelIndexList selected = selection ? selection->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    removeAt(row);
    // A list keeps its other rows; a table numbers its rows anew.
    if (qobject_cast<QListWidget*>(mView))
        mView->model()->removeRow(row);
    else
        updateView();
    enableItemButtons(false);
    if (mView->model()->rowCount() == 0)
        mRemoveAll->setEnabled(false);
}

void PlotListPropertyDlg::removeAllItems()
{
    clearItems();
    // The rebuild never disables Remove All, so it is done by hand below.
    updateView();
    enableItemButtons(false);
    mRemoveAll->setEnabled(false);
}

// The working list has to be committed before accept(), which ends exec(): whoever ran the dialog
// may read the result from then on.
void PlotListPropertyDlg::checkReturnValue()
{
    commit();
    accept();
}

void PlotListPropertyDlg::restoreValues()
{
    restore();
}

// Cancel and the Escape key both end here. The values are put back because PlotPropertyBttn fills
// its dialog once and then reuses it, so abandoned changes would otherwise show up in the next
// run. The dialog is hidden first, so the user does not see the list change.
void PlotListPropertyDlg::reject()
{
    QDialog::reject();
    restoreValues();
}

void PlotListPropertyDlg::closeEvent(QCloseEvent* event)
{
    // Accepted without QDialog's handling: the window closes and a running
    // exec() returns Rejected.
    restoreValues();
    event->accept();
}

// --- ColorListPropertyDlg ----------------------------------------------------

QPixmap colorSwatch(const QColor& color)
{
    // A black square of 14 pixels, with the colour in the inner 12 by 12, leaves a frame one pixel
    // wide, which keeps light colours visible on a light background. The colour is drawn opaque,
    // since the opacity is given as text beside it.
    QPixmap swatch(14, 14);
    swatch.fill(Qt::black);
    QPainter painter(&swatch);
    QColor opaque = color;
    opaque.setAlpha(255);
    painter.fillRect(1, 1, 12, 12, opaque);
    // The painter must let go of the pixmap before it is returned.
    painter.end();
    return swatch;
}

// Scales alpha from 0..255 to percent and rounds: 128 gives 50.2 and so " 50%". The leading space
// sets the text off from the swatch.
QString opacityText(const QColor& color)
{
    return QStringLiteral(" %1%").arg(qRound(color.alpha() * 100.0 / 255));
}

ColorItem::ColorItem(QListWidget* view, int type) : QListWidgetItem(view, type) {}

// Text and picture are worked out from the colour at each request, so they cannot fall out of step
// with it. Other roles get nothing, and text set on the item would not be shown.
QVariant ColorItem::data(int role) const
{
    if (role == Qt::DisplayRole)
        return opacityText(mColor);
    if (role == Qt::DecorationRole)
        return colorSwatch(mColor);
    return QVariant();
}

ColorListPropertyDlg::ColorListPropertyDlg(QWidget* parent) : PlotListDlg<QColor>(parent)
{
    setWindowTitle(tr("Color List"));
    setWhatsThis(tr("Edit a list of colors."));
    mList = new QListWidget(this);
    mList->setWhatsThis(tr("A list of constant colors."));
    setUpList(mList, {tr("Insert a new color"), tr("Insert a new color to the color list."),
                      tr("Edit color"), tr("Edit the selected color."), tr("Remove color"),
                      tr("Remove the selected color."), tr("Remove all colors"),
                      tr("Remove all colors of the color list.")});
}

// Changes item only when the dialog is accepted; on cancel it returns false and the colour stays
// as it was.
bool ColorListPropertyDlg::runEditor(QColor& item, bool)
{
    bool ok = false;
    const QRgb rgba = ColorDlg::getRgba(item.rgba(), true, &ok, this);
    // fromRgba() keeps the opacity, which the QColor constructor for a QRgb would ignore.
    if (ok)
        item = QColor::fromRgba(rgba);
    return ok;
}

void ColorListPropertyDlg::appendRow(int row)
{
    // The colour is set before the item joins the list, which owns it from then on.
    ColorItem* item = new ColorItem;
    item->setColor(mWorking.at(row));
    mList->addItem(item);
}

// --- validators ------------------------------------------------------------

QLocale plotNumberLocale()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

PlotTokenValidator::PlotTokenValidator(QObject* parent) : QValidator(parent)
{
    setLocale(plotNumberLocale());
}

// Trims the text in place, then allows letters, digits and underscores only; a space between two
// words makes it invalid. A well-formed name that find() does not know is Intermediate: it can be
// typed, which partial names need, but QLineEdit does not accept it as finished.
QValidator::State PlotTokenValidator::validate(QString& text, int&) const
{
    text = text.simplified();
    for (const QChar c : qAsConst(text))
        if (!c.isLetter() && !c.isDigit() && c != QLatin1Char('_'))
            return Invalid;
    return Mut::Token::find(text.toUtf8().constData()).isNull() ? Intermediate : Acceptable;
}

void PlotTokenValidator::fixup(QString& text) const
{
    text = text.simplified();
}

DoubleOrNaNValidator::DoubleOrNaNValidator(QObject* parent) : QDoubleValidator(parent)
{
    setLocale(plotNumberLocale());
}

// Accepts an empty field, which QDoubleValidator would call Intermediate and so keep from being
// finished. The cursor goes to 0, the one position an empty text has. Anything else is judged as
// an ordinary number.
QValidator::State DoubleOrNaNValidator::validate(QString& text, int& pos) const
{
    text = text.simplified();
    if (text.isEmpty()) {
        pos = 0;
        return Acceptable;
    }
    return QDoubleValidator::validate(text, pos);
}

void DoubleOrNaNValidator::fixup(QString& text) const
{
    text = text.simplified();
    if (!text.isEmpty())
        QValidator::fixup(text);
}

// --- font, tick and point dialogs ---------------------------------------------

QToolButton* makeEffectsBttn(QWidget* parent, const char* iconName, const QString& toolTip,
                             const QString& whatsThis)
{
    QToolButton* button = new QToolButton(parent);
    const QPixmap pixmap = UiData::pixmap(QString::fromLatin1(iconName));
    button->setIcon(QIcon(pixmap));
    // If the icon cannot be loaded, the pixmap is null and the button keeps its default icon size
    // instead of getting an empty one.
    if (!pixmap.isNull())
        button->setIconSize(pixmap.size());
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    button->setWhatsThis(whatsThis);
    return button;
}

FontPropertyDlg::FontPropertyDlg(QWidget* parent) : QDialog(parent), mStyle(new PlotDom::FontStyle)
{
    QLabel* familyLabel = new QLabel(tr("&Font"), this);
    mFamily = new FontFamilyCombo(true, this);
    familyLabel->setBuddy(mFamily);
    QLabel* sizeLabel = new QLabel(tr("&Size"), this);
    mSize = new FontSizeCombo(this);
    sizeLabel->setBuddy(mSize);

    QGroupBox* effects = new QGroupBox(tr("Effects"), this);
    effects->setFlat(true);
    mBold = makeEffectsBttn(effects, "32/textBold.png", tr("Bold"), tr("Format text boldface."));
    mItalic =
        makeEffectsBttn(effects, "32/textItalic.png", tr("Italic"), tr("Format text italic."));
    mLeft = makeEffectsBttn(effects, "32/alignLeft.png", tr("Left"), tr("Align left."));
    mCenter = makeEffectsBttn(effects, "32/alignCenter.png", tr("Center"), tr("Align centered."));
    mRight = makeEffectsBttn(effects, "32/alignRight.png", tr("Right"), tr("Align right."));
    QLabel* colorLabel = new QLabel(tr("&Color:"), effects);
    mColor = new ColorButton(effects);
    mColor->setAlphaEnabled(true);
    mColor->setToolTip(tr("Text Color"));
    mColor->setWhatsThis(tr("Choose text color."));
    colorLabel->setBuddy(mColor);
    QHBoxLayout* effectsLayout = new QHBoxLayout(effects);
    for (QToolButton* b : {mBold, mItalic, mLeft, mCenter, mRight})
        effectsLayout->addWidget(b);
    effectsLayout->addStretch(1);
    effectsLayout->addWidget(colorLabel);
    effectsLayout->addWidget(mColor);

    mPreview = new QLineEdit(this);
    mPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mPreview->setAlignment(Qt::AlignHCenter);
    mPreview->setToolTip(tr("Preview"));
    mPreview->setWhatsThis(tr("Preview font format."));
    previewFont(*mStyle);
    mPreview->setMinimumHeight(60);

    // textActivated covers a choice from the list, and editingFinished a value typed into the box.
    // Both end in preview(), which reads all controls afresh.
    for (QComboBox* combo : {static_cast<QComboBox*>(mFamily), static_cast<QComboBox*>(mSize)}) {
        connect(combo, &QComboBox::textActivated, this, &FontPropertyDlg::preview);
        if (combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this,
                    &FontPropertyDlg::preview);
    }
    connect(mBold, &QToolButton::clicked, this, &FontPropertyDlg::preview);
    connect(mItalic, &QToolButton::clicked, this, &FontPropertyDlg::preview);
    // The alignment buttons lead to updateAlignmentState() and not to preview(), because the
    // sample text does not show the alignment.
    for (QToolButton* b : {mLeft, mCenter, mRight})
        connect(b, &QToolButton::clicked, this, &FontPropertyDlg::updateAlignmentState);
    connect(mColor, &ColorButton::colorChanged, this, &FontPropertyDlg::preview);

    QVBoxLayout* layout = new QVBoxLayout(this);
    QGridLayout* grid = new QGridLayout;
    grid->addWidget(familyLabel, 0, 0);
    grid->addWidget(sizeLabel, 0, 2);
    grid->addWidget(mFamily, 1, 0);
    grid->addWidget(mSize, 1, 2);
    grid->setColumnStretch(0, 5);
    grid->setColumnMinimumWidth(1, 12);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addWidget(effects);
    layout->addWidget(mPreview, 1);
    QPushButton* ok = nullptr;
    layout->addLayout(helpOkCancelRow(this, tr("OK"), tr("Cancel"), &ok));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setWindowTitle(tr("Graphics Font Property"));
    setWhatsThis(tr("Choose the selected font property of the graphics."));
}

FontPropertyDlg::~FontPropertyDlg() = default;

// Collects the style from the controls. A size box without a positive number falls back to the
// size last loaded by setFontStyle(). The family name is converted to the local 8-bit encoding,
// the reverse of what setFontStyle() does.
PlotDom::FontStyle FontPropertyDlg::fontStyle() const
{
    PlotDom::FontStyle f;
    const QByteArray family = mFamily->currentText().toLocal8Bit();
    f.family = Mut::FixedStringBase<char>(family.constData());
    const int size = mSize->fontSize();
    f.size = size > 0 ? uint32_t(size) : mStyle->size;
    f.bold = mBold->isChecked();
    f.italic = mItalic->isChecked();
    const QColor c = mColor->color();
    // The opacity is the loaded one; the button's own counts once it was picked.
    f.colour = PlotDom::RGBA(c.rgba());
    // Left is the fallback: it is returned also when none of the three buttons is down, which the
    // user can bring about by clicking the active one.
    if (mCenter->isChecked())
        f.alignment = PlotDom::tok_Center;
    else if (mRight->isChecked())
        f.alignment = PlotDom::tok_Right;
    else
        f.alignment = PlotDom::tok_Left;
    return f;
}

// Loads the controls and keeps a copy of the style for the values that fontStyle() may have to
// fall back on. An alignment other than the three known ones leaves all the buttons up, and
// fontStyle() then reports it as left.
void FontPropertyDlg::setFontStyle(const PlotDom::FontStyle& style)
{
    *mStyle = style;
    mFamily->setFontFamily(QString::fromLocal8Bit(style.family.text() ? style.family.text() : ""));
    mSize->setFontSize(int(style.size));
    mBold->setChecked(style.bold);
    mItalic->setChecked(style.italic);
    mLeft->setChecked(style.alignment == PlotDom::tok_Left);
    mCenter->setChecked(style.alignment == PlotDom::tok_Center);
    mRight->setChecked(style.alignment == PlotDom::tok_Right);
    const PlotDom::RGBA c = style.colour;
    // Loading a colour is not a user's choice, so the button's signal must not start preview()
    // here. The preview is drawn once at the end, from the style itself and not from the controls.
    const QSignalBlocker block(mColor);
    mColor->setColor(QColor::fromRgba(c));
    previewFont(style);
}

void FontPropertyDlg::preview()
{
    previewFont(fontStyle());
}

// Shows the style in the sample field, with the family name as its text, so anything typed there
// is replaced. The text colour is set without its opacity, so that a nearly transparent one can
// still be judged.
void FontPropertyDlg::previewFont(const PlotDom::FontStyle& style)
{
    QFont font(QString::fromLocal8Bit(style.family.text() ? style.family.text() : ""));
    font.setPointSize(int(style.size));
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    font.setStyle(style.italic ? QFont::StyleItalic : QFont::StyleNormal);
    mPreview->setFont(font);
    QPalette palette = mPreview->palette();
    const PlotDom::RGBA c = style.colour;
    palette.setBrush(QPalette::Active, QPalette::Text,
                     QBrush(QColor(int(c.red()), int(c.green()), int(c.blue()))));
    mPreview->setPalette(palette);
    mPreview->setText(font.family());
}

// Keeps the three alignment buttons exclusive by hand, since they are in no button group. sender()
// tells which one was clicked, so this works only as a slot: a click on Center releases Left and
// Right. A click that releases a button returns early and leaves the other two alone.
void FontPropertyDlg::updateAlignmentState(bool checked)
{
    if (!checked)
        return;
    QObject* from = sender();
    if (from != mLeft)
        mLeft->setChecked(false);
    if (from != mCenter)
        mCenter->setChecked(false);
    if (from == mLeft || from == mCenter)
        mRight->setChecked(false);
}

// --- ticks -------------------------------------------------------------------

TicksPropertyDlg::TicksPropertyDlg(bool anyPosition, QWidget* parent)
    : PlotListDlg<QPair<QString, QString> >(parent),
      mAnyPosition(anyPosition)
{
    setWindowTitle(tr("Axis Tick Marks"));
    setWhatsThis(tr("Edit the explicitly given tick marks of a coordinate system axis."));
    mTable = new QTableWidget(0, 2, this);
    mTable->setWhatsThis(tr("Pairs of positions on the axis and the corresponding labels."));
    mTable->verticalHeader()->hide();
    mTable->setShowGrid(false);
    mTable->setHorizontalHeaderLabels({tr("Position"), tr("Label")});
    mTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    setUpList(mTable, {tr("Insert tick mark"), tr("Insert a new tick mark into the list."),
                       tr("Edit tick mark"), tr("Edit the selected tick mark."),
                       tr("Remove tick mark"), tr("Remove the selected tick mark."),
                       tr("Remove all tick marks"), tr("Remove all tick marks of the list.")});
}

// Works on a copy inside the dialog and writes it back on acceptance only, so a cancelled edit
// leaves item untouched.
bool TicksPropertyDlg::runEditor(QPair<QString, QString>& item, bool)
{
    TickEditDlg dlg(item, nullptr, mAnyPosition);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    item = dlg.tick();
    return true;
}

// The row has to be the next free one; updateView() sees to that by adding the rows from 0 upwards
// to an empty table.
void TicksPropertyDlg::appendRow(int row)
{
    const QPair<QString, QString>& tick = mWorking.at(row);
    mTable->insertRow(row);
    for (int column = 0; column < 2; ++column) {
        QTableWidgetItem* item = new QTableWidgetItem(column ? tick.second : tick.first);
        // The cells cannot be edited in place. Changes go through the tick dialog and the working
        // list, and a cell edited directly would differ from that list and be lost at the next
        // rebuild.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        mTable->setItem(row, column, item);
    }
}

TickEditDlg::TickEditDlg(const QPair<QString, QString>& tick, QWidget* parent, bool anyPosition)
    : QDialog(parent),
      mPosition(tick.first),
      mLabel(tick.second),
      mAcceptedPosition(tick.first),
      mAcceptedLabel(tick.second),
      mAnyPosition(anyPosition)
{
    setWindowTitle(tr("Axis Tick Mark"));
    setWhatsThis(tr("Edit a explicitly given tick mark of a coordinate system axis."));
    QVBoxLayout* labels = new QVBoxLayout;
    for (const QString& text : {tr("Position: "), tr("Label: ")}) {
        QLabel* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        labels->addWidget(label);
    }
    // The position gets the editor with the dialog button, as it may be a long expression; the
    // label is plain text in a simple line edit.
    mPositionEdit = new PlotMultiLineEdit(tr("Tick Mark Position"), this);
    mPositionEdit->setText(tick.first);
    mLabelEdit = new QLineEdit(tick.second, this);
    QVBoxLayout* edits = new QVBoxLayout;
    edits->addWidget(mPositionEdit);
    edits->addWidget(mLabelEdit);
    QHBoxLayout* fields = new QHBoxLayout;
    fields->addLayout(labels);
    fields->addLayout(edits);

    QHBoxLayout* buttons = okCancelRow(this, &TickEditDlg::checkReturnValue);

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

// Accepts the tick if its position is allowed, and otherwise explains and stays open. Unless any
// position is permitted, it must be a plain number with a decimal point: "0.5" passes, "1,5" and
// "pi/2" do not. The label is not checked.
void TickEditDlg::checkReturnValue()
{
    mPosition = mPositionEdit->text();
    mLabel = mLabelEdit->text();
    bool numeric = false;
    mPosition.toDouble(&numeric);
    // Saying why is better than dropping the tick once the dialog closed.
    if (!mAnyPosition && !numeric) {
        QMessageBox::information(this, windowTitle(),
                                 tr("Please enter a numerical tick position."));
        return;
    }
    // The accepted pair is written only after the check, so a refused entry followed by Cancel
    // leaves the values the dialog was opened with.
    mAcceptedPosition = mPosition;
    mAcceptedLabel = mLabel;
    accept();
}

// --- points ------------------------------------------------------------------

namespace {

// Red, green, blue and alpha. In the list of a point's texts they follow the coordinates, at mDim
// to mDim + 3.
const int kColorFields = 4;

// A colour text as a component from 0 to 255; false when it is no number.
bool componentOf(const QString& text, int& component)
{
    // Scales by 255 and cuts off the fraction: "0.5" gives 127. The value is not limited, so "2"
    // gives 510 and callers have to clamp it. On failure component keeps its old value, which lets
    // a caller set a default beforehand.
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok)
        component = int(v * 255);
    return ok;
}

}  // namespace

ColorTableItem::ColorTableItem(int type) : QTableWidgetItem(type) {}

QVariant ColorTableItem::data(int role) const
{
    if (role == Qt::DecorationRole)
        return colorSwatch(mColor);
    if (role == Qt::DisplayRole)
        return opacityText(mColor);
    return QVariant();
}

// Fixes the order in which the dialogs index a point: coordinates first, then red, green, blue and
// alpha. setPointTexts() uses the same order, and the two must be changed together.
QStringList pointTexts(const Points2dProperty::Point& p)
{
    return {p.x, p.y, p.red, p.green, p.blue, p.alpha};
}

QStringList pointTexts(const Points3dProperty::Point& p)
{
    return {p.x, p.y, p.z, p.red, p.green, p.blue, p.alpha};
}

// The reverse of pointTexts(). A list that is too short leaves the remaining fields of the point
// as they were, and surplus texts are ignored.
void setPointTexts(Points2dProperty::Point& p, const QStringList& t)
{
    QString* fields[] = {&p.x, &p.y, &p.red, &p.green, &p.blue, &p.alpha};
    for (int i = 0; i < 6 && i < t.size(); ++i)
        *fields[i] = t.at(i);
}

void setPointTexts(Points3dProperty::Point& p, const QStringList& t)
{
    QString* fields[] = {&p.x, &p.y, &p.z, &p.red, &p.green, &p.blue, &p.alpha};
    for (int i = 0; i < 7 && i < t.size(); ++i)
        *fields[i] = t.at(i);
}

PointEditDlg::PointEditDlg(int dim, const QStringList& texts, QWidget* parent)
    : QDialog(parent),
      mDim(dim),
      mTexts(texts)
{
    const char* context = dim == 2 ? "Point2dEditDlg" : "Point3dEditDlg";
    // Hides the tr() of the class, so that the texts are looked up under the name of the dialog
    // for the given dimension, although both share this constructor.
    auto tr = [context](const char* source) {
        return QCoreApplication::translate(context, source);
    };
    setWindowTitle(dim == 2 ? tr("2D Point") : tr("3D Point"));
    setWhatsThis(dim == 2 ? tr("Edit a 2D point.") : tr("Edit a 3D point."));
    QStringList labels = {tr("X: "), tr("Y: ")};
    QStringList names = {tr("X Coordinate"), tr("Y Coordinate")};
    if (dim == 3) {
        labels << tr("Z: ");
        names << tr("Z Coordinate");
    }
    labels << tr("Red: ") << tr("Green: ") << tr("Blue: ") << tr("Alpha: ");
    names << tr("Red Color Component") << tr("Green Color Component") << tr("Blue Color Component")
          << tr("Color Opacity");
    // Missing texts are filled up with empty ones, so that the colour indices up to mDim + 3 exist
    // and each text has its editor at the same index in mEdits.
    while (mTexts.size() < labels.size())
        mTexts << QString();

    QVBoxLayout* labelColumn = new QVBoxLayout;
    QVBoxLayout* editColumn = new QVBoxLayout;
    for (int i = 0; i < labels.size(); ++i) {
        QLabel* label = new QLabel(labels.at(i), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (i == labels.size() - 1)
            label->setToolTip(tr("Alpha Channel/Opacitiy of the Point"));
        labelColumn->addWidget(label);
        PlotMultiLineEdit* edit = new PlotMultiLineEdit(names.at(i), this);
        edit->setText(mTexts.at(i));
        editColumn->addWidget(edit);
        mEdits << edit;
    }

    QVBoxLayout* buttons = new QVBoxLayout;
    QPushButton* color = new QPushButton(tr("Color..."), this);
    color->setToolTip(tr("Color Editor"));
    color->setWhatsThis(tr("Opens a color editor dialog."));
    connect(color, &QPushButton::clicked, this, &PointEditDlg::editColor);
    QPushButton* noColor = new QPushButton(tr("No Color"), this);
    noColor->setToolTip(tr("Clear Color"));
    noColor->setWhatsThis(tr("Clear all color values of this point."));
    connect(noColor, &QPushButton::clicked, this, &PointEditDlg::removeColor);
    QPushButton* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &PointEditDlg::getValues);
    QPushButton* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(color);
    buttons->addWidget(noColor);
    buttons->addSpacing(20);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(createContextHelpPushButton(this));

    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addLayout(labelColumn);
    layout->addLayout(editColumn);
    layout->addLayout(buttons);
}

// Reads all fields and accepts the point if it is complete; otherwise the dialog stays open. The
// coordinates must not be empty, but may be expressions, as nothing here asks for a number.
void PointEditDlg::getValues()
{
    for (int i = 0; i < mEdits.size(); ++i)
        mTexts[i] = mEdits.at(i)->text();
    const QString title = mDim == 2
                              ? QCoreApplication::translate("Point2dEditDlg", "Point 2d Editor")
                              : QCoreApplication::translate("Point3dEditDlg", "Point 3d Editor");
    for (int i = 0; i < mDim; ++i)
        if (mTexts.at(i).isEmpty()) {
            QMessageBox::information(this, title, tr("A coordinate of the point is void."));
            return;
        }
    // Counts red, green and blue: none or all three may be given, so a point with just a red value
    // is refused. Alpha is left out of the count because it is optional with any colour.
    int given = 0;
    for (int i = mDim; i < mDim + 3; ++i)
        given += mTexts.at(i).isEmpty() ? 0 : 1;
    if (given != 0 && given != 3) {
        QMessageBox::information(this, title,
                                 tr("Either all or none of the color components may be void."));
        return;
    }
    accept();
}

// Opens the colour dialog on the present colour and writes the choice back as texts. A component
// that is empty or no number starts at 255, so a point without colour begins with opaque white.
void PointEditDlg::editColor()
{
    int c[kColorFields];
    for (int i = 0; i < kColorFields; ++i)
        if (!componentOf(mTexts.at(mDim + i), c[i]))
            c[i] = 255;
        else
            // A text such as "2" would otherwise wrap round in the colour.
            c[i] = qBound(0, c[i], 255);
    bool ok = false;
    const QRgb rgba = ColorDlg::getRgba(qRgba(c[0], c[1], c[2], c[3]), true, &ok, this);
    if (!ok)
        return;
    const int chosen[kColorFields] = {qRed(rgba), qGreen(rgba), qBlue(rgba), qAlpha(rgba)};
    for (int i = 0; i < kColorFields; ++i) {
        // The components go back to the range 0 to 1 with six digits: 51 gives "0.2" and 255 gives
        // "1". Text list and editor are both updated to keep them equal.
        mTexts[mDim + i] = QString::number(chosen[i] / 255.0, 'g', 6);
        mEdits.at(mDim + i)->setText(mTexts.at(mDim + i));
    }
}

// Clears alpha along with the three colour components, as an opacity means nothing without a
// colour. The coordinates stay.
void PointEditDlg::removeColor()
{
    for (int i = mDim; i < mDim + kColorFields; ++i) {
        mTexts[i] = QString();
        mEdits.at(i)->setText(QString());
    }
}

Point2dEditDlg::Point2dEditDlg(const Points2dProperty::Point& point, QWidget* parent)
    : PointEditDlg(2, pointTexts(point), parent)
{}

Points2dProperty::Point Point2dEditDlg::point() const
{
    Points2dProperty::Point p;
    setPointTexts(p, texts());
    return p;
}

Point3dEditDlg::Point3dEditDlg(const Points3dProperty::Point& point, QWidget* parent)
    : PointEditDlg(3, pointTexts(point), parent)
{}

Points3dProperty::Point Point3dEditDlg::point() const
{
    Points3dProperty::Point p;
    setPointTexts(p, texts());
    return p;
}

// The base class depends on the template parameter, so its members are reached through this->. The
// list of 2D points and that of 3D points differ here only in their texts; dim decides which are
// used.
template <class P>
PointsListDlg<P>::PointsListDlg(int dim, QWidget* parent) : PlotListDlg<P>(parent),
                                                            mDim(dim)
{
    const char* context = dim == 2 ? "Points2dPropertyDlg" : "Points3dPropertyDlg";
    auto tr = [context](const char* source) {
        return QCoreApplication::translate(context, source);
    };
    const bool two = dim == 2;
    this->setWindowTitle(two ? tr("List of 2D Points") : tr("List of 3D Points"));
    this->setWhatsThis(two ? tr("Edit a list of 2D points.") : tr("Edit a list of 3D points."));
    mTable = new QTableWidget(0, 2, this);
    mTable->setWhatsThis(two ? tr("Pairs of positions and colors of 2D points.")
                             : tr("Pairs of positions and colors of 3D points."));
    mTable->verticalHeader()->hide();
    mTable->setShowGrid(false);
    mTable->setHorizontalHeaderLabels({tr("Position"), tr("Color")});
    mTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    this->setUpList(
        mTable,
        {tr("Insert point"),
         two ? tr("Insert a new 2D point into the list.")
             : tr("Insert a new 3D point into the list."),
         tr("Edit point"),
         two ? tr("Edit the selected 2D point.") : tr("Edit the selected 3D point."),
         tr("Remove point"),
         two ? tr("Remove the selected 2D point.") : tr("Remove the selected 3D point."),
         tr("Remove all points"),
         two ? tr("Remove all 2D points of the list.") : tr("Remove all 3D points of the list.")});
    // Created after setUpList(), whose layout it is put into, but before any row is added, since
    // appendRow() enables it.
    mRemoveColors = new QPushButton(tr("Remove Colors"), this);
    mRemoveColors->setToolTip(tr("Remove all colors"));
    mRemoveColors->setWhatsThis(two ? tr("Remove the color values of all 2D points in the list.")
                                    : tr("Remove the color values of all 3D points in the list."));
    // Between Remove and Remove All in the button column.
    if (QLayout* column = this->layout()->itemAt(1)->layout())
        static_cast<QVBoxLayout*>(column)->insertWidget(3, mRemoveColors);
    QObject::connect(mRemoveColors, &QPushButton::clicked, this, [this] { removeAllColors(); });
    // Slots run in the order of their connection, and setUpList() has connected removeItem() to
    // this button already. The row is thus gone when rowCount() is asked here.
    QObject::connect(this->removeButton(), &QPushButton::clicked, this, [this] {
        if (mTable->rowCount() == 0)
            mRemoveColors->setEnabled(false);
    });
    QObject::connect(this->removeAllButton(), &QPushButton::clicked, this,
                     [this] { mRemoveColors->setEnabled(false); });
}

namespace {

// The dialog type cannot be deduced and has to be named, so a call without it picks one of the two
// overloads below. These map the type of the point to its dialog and let runEditor() stay the same
// for both.
template <class Dlg, class P>
bool runPointEditor(P& item)
{
    Dlg dlg(item, nullptr);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    item = dlg.point();
    return true;
}

bool runPointEditor(Points2dProperty::Point& item)
{
    return runPointEditor<Point2dEditDlg>(item);
}

bool runPointEditor(Points3dProperty::Point& item)
{
    return runPointEditor<Point3dEditDlg>(item);
}

}  // namespace

template <class P>
bool PointsListDlg<P>::runEditor(P& item, bool)
{
    return runPointEditor(item);
}

// Writes the coordinates into the first column, such as "[1, 2]", and the colour into the second:
// a swatch if all given components are numbers, otherwise their texts.
template <class P>
void PointsListDlg<P>::appendRow(int row)
{
    const QStringList t = pointTexts(this->mWorking.at(row));
    mTable->insertRow(row);
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    QString position = mDim == 2 ? QStringLiteral("[%1, %2]") : QStringLiteral("[%1, %2, %3]");
    for (int i = 0; i < mDim; ++i)
        position = position.arg(t.at(i));
    QTableWidgetItem* item = new QTableWidgetItem(position);
    item->setFlags(flags);
    mTable->setItem(row, 0, item);
    const QString &red = t.at(mDim), &green = t.at(mDim + 1), &blue = t.at(mDim + 2),
                  &alpha = t.at(mDim + 3);
    // A point without a full colour keeps an empty second cell. The early return also leaves
    // Remove Colors as it is, so a list without any colour does not enable it.
    if (red.isEmpty() || green.isEmpty() || blue.isEmpty())
        return;
    // Alpha is preset to 255, so a colour without an alpha text is drawn opaque. The other values
    // are used only if their texts could all be read.
    int c[kColorFields] = {0, 0, 0, 255};
    bool ok = componentOf(red, c[0]) && componentOf(green, c[1]) && componentOf(blue, c[2]) &&
              (alpha.isEmpty() || componentOf(alpha, c[3]));
    QTableWidgetItem* color;
    if (ok) {
        ColorTableItem* swatch = new ColorTableItem(0);
        // Values outside 0 to 255 are clamped, because QColor would treat them as an invalid
        // colour: a red of "2" gives 510 and is drawn as 255.
        swatch->setColor(QColor(qBound(0, c[0], 255), qBound(0, c[1], 255), qBound(0, c[2], 255),
                                qBound(0, c[3], 255)));
        color = swatch;
    } else if (alpha.isEmpty()) {
        color = new QTableWidgetItem(QStringLiteral("[%1, %2, %3]").arg(red).arg(green).arg(blue));
    } else {
        color = new QTableWidgetItem(
            QStringLiteral("[%1, %2, %3, %4]").arg(red).arg(green).arg(blue).arg(alpha));
    }
    color->setFlags(flags);
    mTable->setItem(row, 1, color);
    mRemoveColors->setEnabled(true);
}

// Empties the texts from index mDim on in each point of the working list, which leaves the
// coordinates, and then redraws. Remove Colors is disabled after the redraw, and appendRow() does
// not enable it again, as no point has a colour left.
template <class P>
void PointsListDlg<P>::removeAllColors()
{
    for (P& p : this->mWorking) {
        QStringList t = pointTexts(p);
        for (int i = mDim; i < t.size(); ++i)
            t[i] = QString();
        setPointTexts(p, t);
    }
    this->updateView();
    this->editButton()->setEnabled(false);
    this->removeButton()->setEnabled(false);
    mRemoveColors->setEnabled(false);
}

// The template's methods are defined in this source file and not in the header, so both point
// types have to be instantiated here for other sources to link against them.
template class PointsListDlg<Points2dProperty::Point>;
template class PointsListDlg<Points3dProperty::Point>;

Points2dPropertyDlg::Points2dPropertyDlg(QWidget* parent)
    : PointsListDlg<Points2dProperty::Point>(2, parent)
{}

Points3dPropertyDlg::Points3dPropertyDlg(QWidget* parent)
    : PointsListDlg<Points3dProperty::Point>(3, parent)
{}
