#include "uicore/kxfileedit.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

KxFileEdit::KxFileEdit(QWidget* parent) : QWidget(parent)
{
    edit_ = new QLineEdit(this);
    button_ = new QPushButton(QStringLiteral("..."), this);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setFixedWidth(button_->fontMetrics().horizontalAdvance(QStringLiteral("  ...  ")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    layout->addWidget(button_);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::textChanged, this, &KxFileEdit::fileNameChanged);
    connect(button_, &QPushButton::clicked, this, &KxFileEdit::chooseFile);
}

QString KxFileEdit::fileName() const
{
    return edit_->text();
}

void KxFileEdit::setFileName(const QString& name)
{
    edit_->setText(name);
}

void KxFileEdit::chooseFile()
{
    QString path;
    if (mode_ == File)
        path = QFileDialog::getOpenFileName(this, tr("Choose File"), edit_->text(), filter_);
    else
        path = QFileDialog::getExistingDirectory(this, tr("Choose Folder"), edit_->text(),
                                                 QFileDialog::ShowDirsOnly);
    if (path.isEmpty())
        return;
    edit_->setText(path);
    emit fileNameChanged(path);
}
