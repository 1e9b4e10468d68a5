/*
 * Joins a line edit and a browse button into one path field. The edit's text is the only store of
 * the path: typing, setFileName and the dialog all write there, and its textChanged goes out as
 * fileNameChanged.
 */
#include "uicore/kxfileedit.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

KxFileEdit::KxFileEdit(QWidget* parent) : QWidget(parent)
{
    mEdit = new QLineEdit(this);
    mButton = new QPushButton(QStringLiteral("..."), this);
    // A click leaves the keyboard focus where it was, and the focus proxy below sends focus given
    // to the whole widget to the edit.
    mButton->setFocusPolicy(Qt::NoFocus);
    mButton->setFixedWidth(mButton->fontMetrics().horizontalAdvance(QStringLiteral("  ...  ")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mEdit);
    layout->addWidget(mButton);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(mEdit);
    connect(mEdit, &QLineEdit::textChanged, this, &KxFileEdit::fileNameChanged);
    connect(mButton, &QPushButton::clicked, this, &KxFileEdit::chooseFile);
}

QString KxFileEdit::fileName() const
{
    return mEdit->text();
}

void KxFileEdit::setFileName(const QString& name)
{
    mEdit->setText(name);
}

void KxFileEdit::chooseFile()
{
    QString path;
    // Mode is read at each click; the filter matters only for files.
    if (mMode == File)
        path = QFileDialog::getOpenFileName(this, tr("Choose File"), mEdit->text(), mFilter);
    else
        path = QFileDialog::getExistingDirectory(this, tr("Choose Folder"), mEdit->text(),
                                                 QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty path, and the old text stays.
    if (path.isEmpty())
        return;
    mEdit->setText(path);
    emit fileNameChanged(path);
}
