/*
 * Builds the closing button row of a dialog and wires OK to accept and Cancel to reject. The
 * buttons are children of the dialog, but the row has no parent yet, so the caller must add it to
 * the dialog's layout.
 */
#include "uicore/okcancelrow.h"

#include "uicore/dialoghelpers.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QToolButton>

QHBoxLayout* makeOkCancelRow(QDialog* dialog)
{
    // The texts belong to the dialog's own translation context.
    const char* context = dialog->metaObject()->className();
    // Called from a constructor, metaObject() above names the class whose constructor is running.
    auto* row = new QHBoxLayout;
    row->addWidget(createContextHelpButton(dialog));
    row->addStretch();
    auto* ok = new QPushButton(QCoreApplication::translate(context, "OK"), dialog);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QCoreApplication::translate(context, "Cancel"), dialog);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
