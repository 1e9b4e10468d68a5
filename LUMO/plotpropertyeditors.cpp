/*
 * Implements the in-place editors of the property grid and the modal dialogs they open. A "..."
 * button or line edit marks itself as editing, has the grid's model hold its tree through
 * beginModalEdit() and endModalEdit(), runs a dialog and then passes an accepted result on.
 * Because exec() spins an event loop, the grid, the property or the editor itself may vanish
 * meanwhile, so pointers are tested again afterwards. Angle dialogs convert between units and
 * return radians or an expression, and list dialogs change items first and rebuild their view from
 * them. The validators at the end share one C-style number locale.
 */
#include "plotpropertyeditors.h"

#include "plotpropertiesview.h"

#include "uicore/colorbutton.h"
#include "uicore/colordlg.h"
#include "uicore/dialoghelpers.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCloseEvent>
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

PlotPropertyBttn::PlotPropertyBttn(PlotProperty* property, QDialog* editor, QWidget* parent)
    : QPushButton(QStringLiteral("..."), parent),
      mProperty(property ? property->handle() : PlotPropertyHandle()),
      mEditor(editor)
{
    connect(this, &QPushButton::clicked, this, &PlotPropertyBttn::edit);
}

PlotPropertyBttn::~PlotPropertyBttn()
{
    delete mEditor;
}

// The mEditing test stops a second run while the dialog is open. Once exec() returns, the calls go
// in a fixed order: release the model, check that this button still exists, and only then touch
// members.
void PlotPropertyBttn::edit()
{
    PlotProperty* property = mProperty.get();
    if (mEditing || !property || !mEditor)
        return;
    mEditing = true;
    // The grid keeps its tree (and so this button) while the dialog runs.
    QPointer<PlotPropertiesModel> model = property->model();
    // Must be paired with endModalEdit() on the same model. The model is held in a QPointer
    // because it can be destroyed while the dialog runs.
    if (model)
        model->beginModalEdit();
    // Filled once only, so that a second opening shows what the user left in the dialog instead of
    // reloading the property.
    if (!mFilled) {
        property->setDialogData(mEditor);
        mFilled = true;
    }
    QPointer<PlotPropertyBttn> self(this);
    const int result = mEditor->exec();
    if (model)
        model->endModalEdit();
    // With the button gone, even resetting mEditing would write to freed memory.
    if (!self)
        return;
    if (result == QDialog::Accepted) {
        mModified = true;
        // The handle is asked again because the pointer fetched before exec() may be stale by now.
        // mModified is set even if the property has gone.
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
    delete mPicker;
    // Committed edits have cleared it already; an abandoned one shows the
    // document's colour again.
    if (mModified)
        if (PlotProperty* p = mProperty.get()) {
            // The cached display has to be dropped before dataChanged(), or the repaint it
            // triggers could still show the abandoned colour.
            p->clearCachedDisplay();
            p->dataChanged();
        }
}

void PlotPropertyColorBttn::setColor(const QColor& c)
{
    if (c.isValid())
        mColor = c;
}

// Opens a popup and returns at once, unlike the base class, which blocks in exec(). mEditing
// therefore stays true until popupHides() clears it, and colours arrive in between through
// changeColor().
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
    mPicker->move(popupPosition(this, mPicker));
    // The button is drawn pressed for as long as the popup is open. It is repainted at once so
    // that this shows before the popup appears.
    setDown(true);
    clearFocus();
    repaint();
    mPicker->setFocus(Qt::OtherFocusReason);
    mPicker->show();
}

// Runs for each colour the picker reports. An invalid colour or the current one is dropped, so
// that picking the same colour twice neither marks the button modified nor notifies the property
// again.
void PlotPropertyColorBttn::changeColor(const QColor& c)
{
    if (!c.isValid() || c == mColor)
        return;
    mColor = c;
    mModified = true;
    if (PlotProperty* p = mProperty.get())
        p->editorDataChanged(this);
    // The cell around the button is painted by the parent, so it needs an update of its own to
    // follow the new colour.
    if (QWidget* w = parentWidget())
        w->update();
}

void PlotPropertyColorBttn::popupHides()
{
    mEditing = false;
    setDown(false);
    repaint();
}

// Losing focus to the visible popup must not leave the button looking released, so the pressed
// state is put back. The event isn't passed to the base class.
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
    // While a dialog runs, the loss of focus is reported to QLineEdit as caused by a popup, for
    // which it keeps the selection. An event that already has this reason goes through unchanged.
    if (mEditing && event->reason() != Qt::PopupFocusReason) {
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        QLineEdit::focusOutEvent(&popup);
        return;
    }
    QLineEdit::focusOutEvent(event);
}

PlotMultiLineEdit::PlotMultiLineEdit(const QString& name, QWidget* parent)
    : QWidget(parent), mName(name)
{
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mEdit = new PlotMultiLineEditEdit(this);
    connect(mEdit, &QLineEdit::editingFinished, this, &PlotMultiLineEdit::editingFinished);
    layout->addWidget(mEdit);
    mButton = new QPushButton(QStringLiteral("..."), this);
    // The button takes no focus, so clicking it doesn't move focus out of the line edit and end
    // the edit before the dialog opens.
    mButton->setFocusPolicy(Qt::NoFocus);
    mButton->setFixedWidth(mButton->fontMetrics().horizontalAdvance(QStringLiteral(" ...")));
    mButton->setWhatsThis(tr("Click to edit text which contains line breaks."));
    layout->addWidget(mButton);
    connect(mButton, &QPushButton::clicked, this, &PlotMultiLineEdit::edit);
    // Whoever focuses this widget, such as an item view opening an editor, reaches the line edit
    // directly.
    setFocusProxy(mEdit);
    setFocusPolicy(Qt::StrongFocus);
}

// Frame shared by the dialogs of this class and of PlotAnglePropertyEdit. It does nothing if a
// dialog is already running; otherwise run() must block until its dialog is closed, since the
// editing state is withdrawn as soon as it returns.
void PlotMultiLineEdit::runDialog(const std::function<void()>& run)
{
    if (mEdit->isEditing())
        return;
    mEdit->setEditing(true);
    // In the grid, the grid keeps its tree (and so this editor) meanwhile.
    QPointer<PlotPropertiesModel> model;
    // Walks up the parents until a view with a PlotPropertiesModel turns up. A view with another
    // model is passed over, and outside the grid the model stays null, so the dialog runs without
    // holding anything.
    for (QWidget* w = parentWidget(); w && !model; w = w->parentWidget())
        if (QAbstractItemView* view = qobject_cast<QAbstractItemView*>(w))
            model = qobject_cast<PlotPropertiesModel*>(view->model());
    if (model)
        model->beginModalEdit();
    QPointer<PlotMultiLineEdit> self(this);
    run();
    if (model)
        model->endModalEdit();
    if (!self)
        return;
    // Editing is switched off before focus returns, so that the next focus loss is handled as an
    // ordinary one.
    mEdit->setEditing(false);
    mEdit->setFocus(Qt::OtherFocusReason);
}

void PlotMultiLineEdit::edit()
{
    runDialog([this] {
        QPointer<PlotMultiLineEditDlg> dlg = new PlotMultiLineEditDlg(mName, this);
        dlg->setText(text());
        // The dialog is a child of this editor and dies with it. Testing dlg after exec()
        // therefore also guards the setText() call on this; if both are gone, the delete below
        // acts on null.
        if (dlg->exec() == QDialog::Accepted && dlg)
            setText(dlg->text());
        delete dlg;
    });
}

PlotMultiLineEditDlg::PlotMultiLineEditDlg(const QString& name, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Edit Property"));
    setWhatsThis(tr("Edit text of graphic objects property."));
    QLabel* label = new QLabel(tr("&Enter %1:").arg(name), this);
    // The name may come from a document.
    label->setTextFormat(Qt::PlainText);
    mEdit = new PlainTextEdit(this);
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

QString angleText(double v)
{
    // Twelve significant digits hide the rounding noise of a conversion: pi becomes
    // "3.14159265359", and that text converted to degrees reads "180" again.
    return QString::number(v, 'g', 12);
}

// x in the unit of from, in the unit of to (Expression counts as radians).
double convertAngle(double x, AngleExprPropertyDlg::NumType from, AngleExprPropertyDlg::NumType to)
{
    // First brings x to radians, then to the target unit. For example, 90 in Degree becomes 0.5 *
    // pi in Radian.
    double r = x;
    if (from == AngleExprPropertyDlg::Degree)
        r = x / 180 * pi;
    else if (from == AngleExprPropertyDlg::RadianPi)
        r = x * pi;
    // Between Degree and RadianPi the factor pi is left out, so that 0.5 gives exactly 90 and 180
    // gives exactly 1.
    if (to == AngleExprPropertyDlg::Degree)
        return from == AngleExprPropertyDlg::RadianPi ? x * 180 : r / pi * 180;
    if (to == AngleExprPropertyDlg::RadianPi)
        return from == AngleExprPropertyDlg::Degree ? x / 180 : r / pi;
    return r;
}

}  // namespace

// The starting unit is Radian for numericOnly and Expression otherwise, so text given to
// setAngle() is taken as radians or as an expression. A maximumAngle of 0 means no limit is
// mentioned or checked.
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
        help = maximumAngle != 0
                   ? tr("Enter an expresssion or a numerical value between 0 and %1 for the "
                        "attribute %2.")
                         .arg(maximumAngle)
                         .arg(title)
                   : tr("Enter an expresssion or a numerical value for the attribute %1.")
                         .arg(title);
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
        connect(b, &QRadioButton::clicked, this, t.slot);
        // Stored by type, not by position in the table, because mNumType is used as the index
        // below. The hidden Expression button is stored too, so no entry is left unset.
        mButtons[t.type] = b;
        if (t.type == Expression && numericOnly) {
            b->setEnabled(false);
            b->hide();
            continue;
        }
        types->addWidget(b);
    }
    mButtons[mNumType]->setChecked(true);
    layout->addLayout(types);

    QHBoxLayout* buttons = new QHBoxLayout;
    buttons->addWidget(createContextHelpButton(this));
    buttons->addStretch(1);
    QPushButton* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AngleExprPropertyDlg::checkValue);
    QPushButton* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Sets the text without changing the unit. If a unit button was used before, the new text is read
// in that unit.
void AngleExprPropertyDlg::setAngle(const QString& angle)
{
    mAngle = angle;
    mEdit->setPlainText(angle);
}

// Rewrites the text so that the angle stays the same in the new unit: "180" in Degree becomes "1"
// in RadianPi. Text that isn't a plain number stays as typed, but the unit changes all the same.
void AngleExprPropertyDlg::changeTextRep(NumType type)
{
    // A radio button also reports clicks while it is already checked; converting then would only
    // round the user's digits.
    if (type == mNumType)
        return;
    bool ok = false;
    const double x = mEdit->toPlainText().toDouble(&ok);
    if (ok)
        mEdit->setPlainText(angleText(convertAngle(x, mNumType, type)));
    mNumType = type;
}

// Takes the place of accept() on the OK button. mAngle changes only when the input passes, so a
// refused value leaves the dialog open and the old angle in place.
void AngleExprPropertyDlg::checkValue()
{
    const QString text = mEdit->toPlainText();
    // An expression is taken over unchecked, even where a maximum is set.
    if (mNumType == Expression) {
        mAngle = text;
        accept();
        return;
    }
    bool ok = false;
    const double x = text.toDouble(&ok);
    if (!ok) {
        QMessageBox::information(this, tr("Invalid Angle"), tr("Please enter a numerical angle value."));
        return;
    }
    const double r = convertAngle(x, mNumType, Radian);
    const double d = convertAngle(x, mNumType, Degree);
    // The limit is in degrees whatever unit is chosen, and both ends are allowed. With a maximum
    // of 180, 1 in RadianPi passes and 1.5, being 270 degrees, doesn't. Writing the test as a
    // negation also refuses NaN, for which every comparison is false.
    if (mMaximumAngle >= 1 && !(d >= 0 && d <= mMaximumAngle)) {
        QMessageBox::information(this, tr("Invalid Angle"),
                                 tr("Please enter an angle between 0 and %1 degrees.").arg(mMaximumAngle));
        return;
    }
    // Numbers leave the dialog in radians: 90 degrees is returned as "1.57079632679".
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

PlotAnglePropertyEdit::PlotAnglePropertyEdit(bool numericOnly, int maximumAngle, const QString& name,
                                             QWidget* parent)
    : PlotMultiLineEdit(name, parent), mNumericOnly(numericOnly), mMaximumAngle(maximumAngle)
{
    if (numericOnly && maximumAngle > 0) {
        // The dialog writes 12 significant digits: its text of the bound
        // itself (pi for 180) must pass too.
        const double top = maximumAngle * pi / 180;
        // The larger of the two bounds is used because rounding goes either way. For 180 the text
        // 3.14159265359 lies above pi and becomes the bound; for 90 the text 1.57079632679 lies
        // below pi / 2, so the exact value stays.
        QDoubleValidator* v = new QDoubleValidator(
            0, qMax(top, angleText(top).toDouble()), 12, lineEdit());
        v->setLocale(plotNumberLocale());
        lineEdit()->setValidator(v);
    }
}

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

// Needs calling once, from the subclass's constructor, before any other method uses the buttons:
// it sets mView, mEdit, mRemove and mRemoveAll and builds the whole layout. Edit and Remove start
// disabled, as no row has been clicked yet.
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
    // The order counts: entries 1 to 3 are picked out below as mEdit, mRemove and mRemoveAll. Edit
    // has no slot here because editItem() takes a model index, which a button click can't supply.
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
    connect(view, &QAbstractItemView::doubleClicked, this, &PlotListPropertyDlg::editItem);

    QPushButton* help = createContextHelpPushButton(this);
    QPushButton* ok = new QPushButton(text("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &PlotListPropertyDlg::checkReturnValue);
    QPushButton* cancel = new QPushButton(text("Cancel"), this);
    // Connected to the override in this class, so Cancel also restores the values.
    connect(cancel, &QPushButton::clicked, this, &PlotListPropertyDlg::reject);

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

// Returns -1 when there is no view or no current row; insertItem() relies on this to insert at row
// 0.
int PlotListPropertyDlg::currentRow() const
{
    const QModelIndex i = mView ? mView->currentIndex() : QModelIndex();
    return i.isValid() ? i.row() : -1;
}

void PlotListPropertyDlg::makeCurrent(int row)
{
    if (QTableView* table = qobject_cast<QTableView*>(mView))
        table->selectRow(row);
    else if (QListWidget* list = qobject_cast<QListWidget*>(mView))
        list->setCurrentRow(row);
}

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

// Rebuilds all rows from the items, which loses the current row. That is why the item buttons go
// off here, and why callers that want a row selected call makeCurrent() and enableItemButtons()
// afterwards. Remove All is only ever switched on here, never off.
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

// Inserts after the current row: with row 2 current the new item goes to 3, and with none it goes
// to 0. If insertNew() returns false, view and buttons stay as they are.
void PlotListPropertyDlg::insertItem()
{
    const int row = currentRow() + 1;
    if (!insertNew(row))
        return;
    updateView();
    makeCurrent(qMin(row, count() - 1));
    enableItemButtons(true);
}

// Serves both the Edit button and a double click. The index passed in is ignored in favour of the
// current row, and the view is rebuilt only if editAt() reports a change.
void PlotListPropertyDlg::editItem(const QModelIndex&)
{
    // Without a current row there is nothing to edit.
    const int row = currentRow();
    if (row < 0 || row >= count() || !editAt(row))
        return;
    updateView();
    makeCurrent(row);
    enableItemButtons(true);
}

// Works on the selection, not on the current row, and removes only the first selected entry.
void PlotListPropertyDlg::removeItem()
{
    QItemSelectionModel* selection = mView->selectionModel();
    const QModelIndexList selected = selection ? selection->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty())
        return;
    // The row number is kept because the model index is no longer reliable once rows are removed.
    // Item and view row must go together, or later row numbers would address the wrong items.
    const int row = selected.first().row();
    removeAt(row);
    // A list keeps its other rows; a table numbers its rows anew.
    if (qobject_cast<QListWidget*>(mView))
        mView->model()->removeRow(row);
    else
        updateView();
    enableItemButtons(false);
    // updateView() never switches Remove All off, so the emptied view is handled here.
    if (mView->model()->rowCount() == 0)
        mRemoveAll->setEnabled(false);
}

void PlotListPropertyDlg::removeAllItems()
{
    clearItems();
    updateView();
    enableItemButtons(false);
    mRemoveAll->setEnabled(false);
}

void PlotListPropertyDlg::checkReturnValue()
{
    // Committed before accept() ends exec(), so the caller finds the new values when it regains
    // control.
    commit();
    accept();
}

void PlotListPropertyDlg::restoreValues()
{
    restore();
}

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

ColorItem::ColorItem(QListWidget* view, int type) : QListWidgetItem(view, type) {}

// Rows are drawn from mColor on request: the text gives the opacity, so an alpha of 128 reads "
// 50%", and the icon gives the colour. Other roles return an invalid variant, which leaves the
// view its defaults.
QVariant ColorItem::data(int role) const
{
    if (role == Qt::DisplayRole)
        return QStringLiteral(" %1%").arg(qRound(mColor.alpha() * 100.0 / 255));
    if (role == Qt::DecorationRole) {
        QPixmap swatch(14, 14);
        swatch.fill(Qt::black);
        QPainter painter(&swatch);
        // The swatch ignores alpha, which the text already shows. Filling 12 by 12 pixels inside
        // 14 leaves a black frame one pixel wide.
        QColor opaque = mColor;
        opaque.setAlpha(255);
        painter.fillRect(1, 1, 12, 12, opaque);
        // Painting has to end before the pixmap is copied into the returned variant.
        painter.end();
        return swatch;
    }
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

// Changes the item only if the colour dialog was confirmed, and returns whether it was. Alpha is
// edited along with the colour.
bool ColorListPropertyDlg::runEditor(QColor& item, bool)
{
    bool ok = false;
    const QRgb rgba = ColorDlg::getRgba(item.rgba(), true, &ok, this);
    if (ok)
        item = QColor::fromRgba(rgba);
    return ok;
}

void ColorListPropertyDlg::appendRow(int row)
{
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

// A character other than a letter, digit or underscore is refused at once, inner spaces included.
// A well-formed name that find() doesn't know is Intermediate, so a longer name can be typed
// through its beginnings but not finished there.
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

// Unlike QDoubleValidator, accepts empty text, so a value can be left out. The cursor goes to 0
// because blanks may just have been stripped from under it.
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
