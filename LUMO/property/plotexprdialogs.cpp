/*
 * Builds the forms in which a user edits expression texts and decides when an input is complete.
 * The matrix, colour and orientation dialogs hold their value twice: a working copy that goes with
 * the editors and a saved copy that the getters return. A setter fills both copies and the
 * editors. OK runs checkReturnValue, which reads the editors, then either shows a message and
 * stays open or saves and accepts; rejecting or closing brings the saved values back. The sequence
 * dialog inherits its list handling from PlotListDlg and supplies the row text and the editor of
 * one item.
 */
#include "plotexprdialogs.h"

#include "plotpropertiesimpl.h"
#include "uicore/dialoghelpers.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Looks at no more than the first n entries; a shorter list is judged by what it has, so an empty
// list counts as all empty. The getters of the colour and orientation dialogs use this to report
// blank texts as an empty list.
bool allEmpty(const QStringList& list, int n)
{
    for (int k = 0; k < n && k < list.size(); ++k)
        if (!list.at(k).isEmpty())
            return false;
    return true;
}

// Two black arrows from the lower left corner, up and to the right, with a
// blue slanted letter between them.
QPixmap orientationPicture()
{
    QPixmap picture(32, 32);
    // A new QPixmap has undefined contents, so it must be filled before anything is drawn on it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(3, 29), QPointF(3, 3));
    p.drawLine(QPointF(3, 29), QPointF(29, 29));
    p.setBrush(Qt::black);
    // The tip at (3, 1) lies two pixels beyond the end of the shaft at (3, 3) and the base at y =
    // 7, so the head covers the end of the line. The second head does the same with its tip at x =
    // 31 and its base at x = 25.
    p.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(0, 7), QPointF(6, 7)}));
    p.drawPolygon(QPolygonF({QPointF(31, 29), QPointF(25, 26), QPointF(25, 32)}));
    QFont font = p.font();
    font.setPixelSize(18);
    font.setItalic(true);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::blue);
    p.drawText(QRectF(6, 4, 22, 22), Qt::AlignCenter, QStringLiteral("A"));
    return picture;
}

}  // namespace

// --- ExprSeqPropertyDlg ------------------------------------------------------

ExprSeqPropertyDlg::ExprSeqPropertyDlg(const QString& title, QWidget* parent)
    : PlotListDlg<QString>(parent)
{
    setWindowTitle(title);
    setWhatsThis(tr("Edit the data set of graphic objects."));
    mList = new QListWidget(this);
    mList->setWhatsThis(tr("A list of symbolic expressions."));
    // The texts go by position: a short text and its longer help for insert, edit, remove and
    // remove all, in this order.
    setUpList(
        mList,
        {tr("Insert a new item"), tr("Insert a new item to the list of symbolic expressions."),
         tr("Edit selected item"), tr("Edit the selected list item."), tr("Remove selected item"),
         tr("Remove the selected list item."), tr("Remove all expressions"),
         tr("Remove all symbolic expressions of the list.")});
}

// Edits one item in a dialog of its own. item is assigned only after OK, so a cancelled edit
// leaves the entry as it was.
bool ExprSeqPropertyDlg::runEditor(QString& item, bool)
{
    // exec() runs a nested event loop in which the dialog can be destroyed along with its parent.
    // The QPointer is then null, the edit counts as cancelled and the delete below does nothing.
    QPointer<PlotMultiLineEditDlg> dlg = new PlotMultiLineEditDlg(tr("Expression"), this);
    dlg->setText(item);
    const bool ok = dlg->exec() == QDialog::Accepted && dlg;
    if (ok)
        item = dlg->text();
    delete dlg;
    return ok;
}

// addItem puts the text at the end whatever row is, so the rows match mWorking only if they are
// appended in ascending order. The shortened text is for display; mWorking keeps the full
// expression.
void ExprSeqPropertyDlg::appendRow(int row)
{
    mList->addItem(elideNewline(mWorking.at(row)));
}

// --- MatrixPropertyDlg -------------------------------------------------------

MatrixPropertyDlg::MatrixPropertyDlg(int dim, const QStringList& names, QWidget* parent)
    : QDialog(parent)
{
    QGridLayout* grid = new QGridLayout;
    grid->setSpacing(10);
    for (int k = 0; k < dim * dim; ++k) {
        PlotMultiLineEdit* edit = new PlotMultiLineEdit(names.value(k), this);
        mEditors << edit;
        // Row-major placement, counted from 1 like the element names: with dim = 3, k = 5 goes to
        // row 2, column 3, which is "Matrix Element (2, 3)". The order of names must follow the
        // same rule.
        grid->addWidget(edit, k / dim + 1, k % dim + 1);
    }
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(okCancelRow(this, &MatrixPropertyDlg::checkReturnValue));
}

// Sets both copies, so matrix() returns the new texts at once and a later rejection comes back to
// them.
void MatrixPropertyDlg::setMatrix(const QStringList& matrix)
{
    mWorking = matrix;
    mSaved = matrix;
    updateView();
}

void MatrixPropertyDlg::updateView()
{
    // value(k) gives a null text past the end of the list, so a short matrix shows empty editors
    // instead of failing on the index.
    for (int k = 0; k < mEditors.size(); ++k)
        mEditors.at(k)->setText(mWorking.value(k));
}

void MatrixPropertyDlg::checkReturnValue()
{
    // The loop assigns by index, which needs an existing entry for every editor; setMatrix may
    // have stored fewer, or may not have been called at all.
    mWorking = padded(mWorking, mEditors.size());
    bool isVoid = false;
    for (int k = 0; k < mEditors.size(); ++k) {
        mWorking[k] = mEditors.at(k)->text();
        isVoid = isVoid || mWorking.at(k).isEmpty();
    }
    // One empty element is enough to refuse. mSaved is still the old matrix here and the editors
    // keep what was typed, so the user can go on from there.
    if (isVoid) {
        QMessageBox::information(this, tr("Matrix Editor"), tr("An expression is void."),
                                 QMessageBox::Ok);
        return;
    }
    mSaved = mWorking;
    accept();
}

void MatrixPropertyDlg::restoreValues()
{
    // setMatrix takes its argument by reference, so mSaved is assigned to itself here, which
    // changes nothing; the effect is on mWorking and the editors.
    setMatrix(mSaved);
}

void MatrixPropertyDlg::reject()
{
    // The dialog is hidden first, so the user doesn't see the texts jump back. Code that reacts to
    // the rejection may run before the restore, but matrix() reads mSaved and is right at either
    // time.
    QDialog::reject();
    restoreValues();
}

// Takes the place of QDialog::closeEvent, which would go through reject(); the typed texts are
// therefore dropped here as well.
void MatrixPropertyDlg::closeEvent(QCloseEvent* event)
{
    restoreValues();
    event->accept();
}

// The four names are listed row by row, as the base constructor numbers its editors.
Matrix2dPropertyDlg::Matrix2dPropertyDlg(QWidget* parent)
    : MatrixPropertyDlg(2,
                        {tr("Matrix Element (1, 1)"), tr("Matrix Element (1, 2)"),
                         tr("Matrix Element (2, 1)"), tr("Matrix Element (2, 2)")},
                        parent)
{
    setWindowTitle(tr("2D Transformation Matrix"));
    setWhatsThis(tr("Edit a 2D transformation matrix."));
}

Matrix3dPropertyDlg::Matrix3dPropertyDlg(QWidget* parent)
    : MatrixPropertyDlg(
          3,
          {tr("Matrix Element (1, 1)"), tr("Matrix Element (1, 2)"), tr("Matrix Element (1, 3)"),
           tr("Matrix Element (2, 1)"), tr("Matrix Element (2, 2)"), tr("Matrix Element (2, 3)"),
           tr("Matrix Element (3, 1)"), tr("Matrix Element (3, 2)"), tr("Matrix Element (3, 3)")},
          parent)
{
    setWindowTitle(tr("3D Transformation Matrix"));
    setWhatsThis(tr("Edit a 3D transformation matrix."));
}

// --- ColorFuncPropertyDlg ----------------------------------------------------

ColorFuncPropertyDlg::ColorFuncPropertyDlg(QWidget* parent)
    : QDialog(parent),
      mRgba(padded({}, 4)),
      mSavedRgba(mRgba)
{
    setWindowTitle(tr("Color Function"));
    setWhatsThis(tr("Edit a color function for a graphical object."));

    mRgbaButton = new QRadioButton(tr("RGBA Color Values"), this);
    mRgbaButton->setWhatsThis(tr("Edit the RGBA color values for a graphical object."));
    // The radio buttons stay out of the tab order; a click on one hands the focus to its editor
    // through the clicked connections below.
    mRgbaButton->setFocusPolicy(Qt::NoFocus);
    mRgbaButton->setChecked(true);
    QVBoxLayout* rgbaBox = new QVBoxLayout;
    rgbaBox->addWidget(mRgbaButton);
    const QString labels[4] = {tr("R: "), tr("G: "), tr("B: "), tr("A: ")};
    const QString names[4] = {tr("Red Color Component"), tr("Green Color Component"),
                              tr("Blue Color Component"), tr("Color Opacity")};
    const QString helps[4] = {tr("Edit an expression defining the red color."),
                              tr("Edit an expression defining the green color."),
                              tr("Edit an expression defining the blue color."),
                              tr("Edit an expression defining the optional alpha channel.")};
    for (int k = 0; k < 4; ++k) {
        QHBoxLayout* row = new QHBoxLayout;
        row->addWidget(new QLabel(labels[k], this));
        mComponents[k] = new PlotMultiLineEdit(names[k], this);
        mComponents[k]->setWhatsThis(helps[k]);
        row->addWidget(mComponents[k]);
        rgbaBox->addLayout(row);
    }

    mProcedureButton = new QRadioButton(tr("Color Procedure"), this);
    mProcedureButton->setWhatsThis(tr("Edit a procedure returning color values."));
    mProcedureButton->setFocusPolicy(Qt::NoFocus);
    mProcedureEdit = new PlainTextEdit(this);
    mProcedureEdit->setWhatsThis(tr("Edit a procedure returning color values."));
    // The RGBA button was checked before any signal was connected, so the matching state of the
    // procedure editor has to be set by hand.
    mProcedureEdit->setEnabled(false);
    QVBoxLayout* procedureBox = new QVBoxLayout;
    procedureBox->addWidget(mProcedureButton);
    procedureBox->addWidget(mProcedureEdit);

    QButtonGroup* group = new QButtonGroup(this);
    // Checking one button unchecks the other. The setters rely on this: checking the procedure
    // button makes mRgbaButton emit toggled(false), which sets mUseRgba to false.
    group->setExclusive(true);
    group->addButton(mRgbaButton);
    group->addButton(mProcedureButton);

    QVBoxLayout* editors = new QVBoxLayout;
    editors->addLayout(rgbaBox);
    editors->addLayout(procedureBox);
    QVBoxLayout* buttons = new QVBoxLayout;
    buttons->addWidget(createContextHelpButton(this));
    buttons->addStretch(1);
    QPushButton* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    QPushButton* cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(cancel);
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addLayout(editors);
    layout->addLayout(buttons);

    connect(mRgbaButton, &QRadioButton::toggled, this, &ColorFuncPropertyDlg::setUseRgba);
    for (PlotMultiLineEdit* edit : mComponents)
        connect(mRgbaButton, &QRadioButton::toggled, edit, &QWidget::setEnabled);
    // clicked comes from the user and not from setChecked, so filling the dialog from code doesn't
    // move the focus. toggled is emitted before clicked, so the editor is already enabled when it
    // is given the focus.
    connect(mRgbaButton, &QRadioButton::clicked, mComponents[0],
            [this] { mComponents[0]->setFocus(); });
    connect(mProcedureButton, &QRadioButton::toggled, mProcedureEdit, &QWidget::setEnabled);
    connect(mProcedureButton, &QRadioButton::clicked, mProcedureEdit,
            [this] { mProcedureEdit->setFocus(); });
    connect(ok, &QPushButton::clicked, this, &ColorFuncPropertyDlg::checkReturnValue);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Gives either no texts or four, with an empty one for a missing opacity. The texts are those of
// the last OK or setter, whichever mode is active; useRgba() tells whether they count.
QStringList ColorFuncPropertyDlg::rgba() const
{
    return allEmpty(mSavedRgba, 4) ? QStringList() : mSavedRgba;
}

// Switches to RGBA mode and also clears the procedure, in both copies.
void ColorFuncPropertyDlg::setRgba(const QStringList& rgba)
{
    mUseRgba = mSavedUseRgba = true;
    // Always four texts, whatever the caller passes.
    mRgba = padded(rgba.mid(0, 4), 4);
    mSavedRgba = mRgba;
    mProcedure = mSavedProcedure = QString();
    mRgbaButton->setChecked(true);
    updateView();
}

void ColorFuncPropertyDlg::setProcedure(const QString& procedure)
{
    // Returns before the mode is touched, so an empty procedure leaves a preceding setRgba in
    // force.
    if (procedure.isEmpty())
        return;
    // The colour texts are kept; they stay in their disabled editors and show again if the user
    // switches back.
    mUseRgba = mSavedUseRgba = false;
    mProcedure = mSavedProcedure = procedure;
    mProcedureButton->setChecked(true);
    updateView();
}

void ColorFuncPropertyDlg::updateView()
{
    // Both halves are filled whatever the mode is. at(k) needs four entries in mRgba, which the
    // constructor and setRgba ensure by padding.
    for (int k = 0; k < 4; ++k)
        mComponents[k]->setText(mRgba.at(k));
    mProcedureEdit->setPlainText(mProcedure);
}

void ColorFuncPropertyDlg::checkReturnValue()
{
    // In procedure mode the colour editors are neither read nor checked, and an empty procedure is
    // accepted too.
    if (!mUseRgba) {
        mSavedUseRgba = false;
        mProcedure = mProcedureEdit->toPlainText();
        mSavedProcedure = mProcedure;
        accept();
        return;
    }
    for (int k = 0; k < 4; ++k)
        mRgba[k] = mComponents[k]->text();
    // Counts the filled R, G and B texts. None or all three pass; "1", "" and "0" give 2 and are
    // refused. The opacity is optional and isn't counted.
    const int given = !mRgba.at(0).isEmpty() + !mRgba.at(1).isEmpty() + !mRgba.at(2).isEmpty();
    if (given != 0 && given != 3) {
        QMessageBox::information(this, tr("Color Function Input"),
                                 tr("One of the R, G, or B expressions is void."), QMessageBox::Ok);
        return;
    }
    // The procedure text isn't read in this mode, so what was typed there isn't saved.
    mSavedUseRgba = mUseRgba;
    mSavedRgba = mRgba;
    accept();
}

void ColorFuncPropertyDlg::restoreValues()
{
    mRgba = mSavedRgba;
    mProcedure = mSavedProcedure;
    mUseRgba = mSavedUseRgba;
    // Both calls are needed, because an exclusive group ignores unchecking its checked button. To
    // get from RGBA back to a saved procedure mode, the first call does nothing and the second one
    // switches; in the other direction the first call does the work.
    mRgbaButton->setChecked(mSavedUseRgba);
    mProcedureButton->setChecked(!mSavedUseRgba);
    updateView();
}

void ColorFuncPropertyDlg::reject()
{
    // Hiding comes before restoring, so the mode and the texts change out of sight.
    QDialog::reject();
    restoreValues();
}

void ColorFuncPropertyDlg::closeEvent(QCloseEvent* event)
{
    restoreValues();
    event->accept();
}

// --- TextOrientationPropertyDlg ----------------------------------------------

TextOrientationPropertyDlg::TextOrientationPropertyDlg(QWidget* parent)
    : QDialog(parent),
      mTexts(padded({}, 6)),
      mSaved(mTexts)
{
    setWindowTitle(tr("3D Text Orientation"));
    setWhatsThis(tr("Edit the vectors which define the orientation of a 3D text."));

    QVBoxLayout* pictureColumn = new QVBoxLayout;
    pictureColumn->addStretch(0);
    QLabel* xyz = new QLabel(tr("(x, y, z)"), this);
    xyz->setAlignment(Qt::AlignLeft);
    pictureColumn->addWidget(xyz);
    QLabel* picture = new QLabel(this);
    // The label above stands near the tip of the upward arrow and the one below near that of the
    // arrow to the right, so (x, y, z) is the upward vector and (u, v, w) the one along the text.
    picture->setPixmap(orientationPicture());
    picture->setAlignment(Qt::AlignCenter);
    picture->setFixedWidth(45);
    pictureColumn->addWidget(picture);
    QLabel* uvw = new QLabel(tr("(u, v, w)"), this);
    uvw->setAlignment(Qt::AlignRight);
    pictureColumn->addWidget(uvw);
    pictureColumn->addStretch(0);

    const QString labels[6] = {tr("u: "), tr("v: "), tr("w: "), tr("x: "), tr("y: "), tr("z: ")};
    const QString names[6] = {tr("the u-Coordinate"), tr("the v-Coordinate"),
                              tr("the w-Coordinate"), tr("the x-Coordinate"),
                              tr("the y-Coordinate"), tr("the z-Coordinate")};
    QGridLayout* grid = new QGridLayout;
    grid->setSpacing(10);
    for (int k = 0; k < 6; ++k) {
        QHBoxLayout* cell = new QHBoxLayout;
        cell->setSpacing(0);
        cell->addWidget(new QLabel(labels[k], this));
        mEditors[k] = new PlotMultiLineEdit(names[k], this);
        cell->addWidget(mEditors[k]);
        // Fills column by column: u, v, w go into the first column and x, y, z into the second.
        // For k = 4, the y text, this gives row 2, column 2.
        grid->addLayout(cell, k % 3 + 1, k / 3 + 1);
    }

    QHBoxLayout* top = new QHBoxLayout;
    top->addLayout(pictureColumn);
    top->addLayout(grid);
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(okCancelRow(this, &TextOrientationPropertyDlg::checkReturnValue));
}

// Returns six texts or none, since checkReturnValue lets no partly filled set through.
QStringList TextOrientationPropertyDlg::textOrientation() const
{
    return allEmpty(mSaved, 6) ? QStringList() : mSaved;
}

void TextOrientationPropertyDlg::setTextOrientation(const QStringList& texts)
{
    // Cut and padded to exactly six, as updateView reads the entries by index without checking.
    mTexts = padded(texts.mid(0, 6), 6);
    mSaved = mTexts;
    updateView();
}

void TextOrientationPropertyDlg::updateView()
{
    for (int k = 0; k < 6; ++k)
        mEditors[k]->setText(mTexts.at(k));
}

void TextOrientationPropertyDlg::checkReturnValue()
{
    int given = 0;
    for (int k = 0; k < 6; ++k) {
        mTexts[k] = mEditors[k]->text();
        given += !mTexts.at(k).isEmpty();
    }
    // Five filled texts are refused like a single one. Six empty texts pass, which lets the user
    // remove the orientation; textOrientation() then returns an empty list.
    if (given != 0 && given != 6) {
        QMessageBox::information(this, tr("Text Orientation"),
                                 tr("Either all or none of the coordinates must be void."),
                                 QMessageBox::Ok);
        return;
    }
    mSaved = mTexts;
    accept();
}

// Also drops texts that a refused OK has already put into mTexts.
void TextOrientationPropertyDlg::restoreValues()
{
    mTexts = mSaved;
    updateView();
}

void TextOrientationPropertyDlg::reject()
{
    QDialog::reject();
    restoreValues();
}

void TextOrientationPropertyDlg::closeEvent(QCloseEvent* event)
{
    restoreValues();
    event->accept();
}
