/*
 * Three modal forms that each collect one answer and hand it out through getters, leaving it to
 * the caller to act on it. The numeric forms combine a validator, which limits what can be typed,
 * with a helper that disables the default button while a field is empty or out of range. The
 * getters still return 0 for unreadable text, a value outside both ranges. The input form takes
 * free text and has no such checks.
 */
#include "inputdialogs.h"

#include "uicore/dialoghelpers.h"
#include "uicore/okcancelrow.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>

namespace {

// Refuses numbers above the top while typing, also those with no more
// digits than the top (which the toolkit lets pass as unfinished).
class IntValidator : public QIntValidator {
public:
    IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

    // Tightens the toolkit's verdict only where it is Intermediate. With a top of 32000, the text
    // 40000 has no more digits than the top and would pass as unfinished; here 40000 > 32000 makes
    // it Invalid, so the last key is refused. Empty text does not convert and 0 is not above the
    // top, so both stay Intermediate and the field can be cleared and retyped.
    State validate(QString& input, int& pos) const override
    {
        State state = QIntValidator::validate(input, pos);
        if (state == Intermediate) {
            bool ok = false;
            const qlonglong value = locale().toLongLong(input, &ok);
            if (ok && value > top())
                return Invalid;
        }
        return state;
    }
};

// The fields are filled by QString::number and read by toInt or toLong, which use the C locale, so
// the validator must not follow the user's locale. The parent owns the result.
QIntValidator* makeValidator(int bottom, int top, QObject* parent)
{
    auto* validator = new IntValidator(bottom, top, parent);
    validator->setLocale(QLocale::c());
    return validator;
}

int fieldNumber(const LineEdit* edit)
{
    bool ok = false;
    int n = edit->text().toInt(&ok, 10);
    return ok ? n : 0;
}

// OK only while every field holds a number in its range: Return with an
// empty field or a 0 in it would end the dialog as if cancelled.
void okWhileAcceptable(QDialog* dialog, const QList<LineEdit*>& fields)
{
    // Looks for the default button among the dialog's children, so the button row must be added
    // before this helper is called. Without a default button it does nothing.
    QPushButton* ok = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isDefault())
            ok = button;
    if (!ok)
        return;
    // Captures by value, because the connections below use the list long after this function has
    // returned.
    auto update = [ok, fields] {
        bool acceptable = true;
        for (const LineEdit* field : fields)
            acceptable = acceptable && field->hasAcceptableInput();
        ok->setEnabled(acceptable);
    };
    // The button is the context object, so the connections end with it and the update cannot touch
    // a deleted button.
    for (LineEdit* field : fields)
        QObject::connect(field, &QLineEdit::textChanged, ok, update);
    // Checks the starting text too: setText() bypasses the validator, so a caller's 0 would
    // otherwise leave OK enabled until the first edit.
    update();
}

}  // namespace

InsertTableDlg::InsertTableDlg(int rows, int columns, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Insert Table"));
    setWhatsThis(tr("Enter the number of columns and rows of the new table."));
    // One validator serves both fields, as it keeps only its range and no state of a particular
    // field.
    QIntValidator* validator = makeValidator(1, 999, this);
    // Made in the order shown, which is the order of the Tab key.
    mColumnsEdit = new LineEdit(this);
    mRowsEdit = new LineEdit(this);
    for (LineEdit* edit : {mRowsEdit, mColumnsEdit}) {
        edit->setSizeHints(1, 3);
        edit->setValidator(validator);
    }
    mRowsEdit->setText(QString::number(rows));
    mColumnsEdit->setText(QString::number(columns));
    mColumnsEdit->setWhatsThis(tr("Enter number of columns of the new table."));
    mRowsEdit->setWhatsThis(tr("Enter number of rows of the new table."));
    auto* columnsLabel = new QLabel(tr("Number of &columns:"), this);
    columnsLabel->setBuddy(mColumnsEdit);
    auto* rowsLabel = new QLabel(tr("Number of &rows:"), this);
    rowsLabel->setBuddy(mRowsEdit);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(columnsLabel, 0, 0);
    grid->addWidget(mColumnsEdit, 0, 1);
    grid->addWidget(rowsLabel, 1, 0);
    grid->addWidget(mRowsEdit, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(makeOkCancelRow(this));
    okWhileAcceptable(this, {mColumnsEdit, mRowsEdit});
    // Typing starts in the first field and replaces its number.
    mColumnsEdit->setFocus();
    mColumnsEdit->selectAll();
}

int InsertTableDlg::rows() const
{
    return fieldNumber(mRowsEdit);
}

int InsertTableDlg::columns() const
{
    return fieldNumber(mColumnsEdit);
}

TextWidthDlg::TextWidthDlg(long width, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Text Width"));
    setWhatsThis(
        tr("Enter text width. The text width defines the length of text output "
           "lines. It corresponds to Kalixs TEXTWIDTH variable."));
    mWidthEdit = new LineEdit(this);
    mWidthEdit->setSizeHints(2, 4);
    mWidthEdit->setValidator(makeValidator(1, 32000, this));
    mWidthEdit->setText(QString::number(width));
    auto* label = new QLabel(tr("&Text width:"), this);
    label->setBuddy(mWidthEdit);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(mWidthEdit);
    row->addWidget(new QLabel(tr("characters"), this));
    row->addStretch();
    layout->addLayout(row);
    layout->addLayout(makeOkCancelRow(this));
    okWhileAcceptable(this, {mWidthEdit});
    mWidthEdit->setFocus();
    mWidthEdit->selectAll();
}

// Applies its own test for positive numbers, so the result is usable without asking how the dialog
// ended.
long TextWidthDlg::textWidth() const
{
    bool ok = false;
    long width = mWidthEdit->text().toLong(&ok, 10);
    return ok && width > 0 ? width : 0;
}

// Has no check on the text, so an empty answer can be confirmed as well.
InputDlg::InputDlg(const QString& prompt, bool text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(text ? tr("Enter Text") : tr("Enter Input"));
    setWhatsThis(tr("Enter requested Kalix input in the edit field."));
    // The kernel's prompt is shown as it stands: no markup, no accelerator.
    QString shown = QString(prompt).replace(QLatin1Char('&'), QLatin1String("&&"));
    if (shown.isEmpty())
        shown = text ? tr("Please enter text:") : tr("Please enter command:");
    auto* label = new QLabel(shown, this);
    label->setTextFormat(Qt::PlainText);
    mInputEdit = new PlainTextEdit(this);
    label->setBuddy(mInputEdit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mInputEdit, 1);
    layout->addLayout(makeOkCancelRow(this));
}

QString InputDlg::input() const
{
    return mInputEdit->toPlainText();
}
