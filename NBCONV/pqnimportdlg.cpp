#include "pqnimportdlg.h"

#include "dialoghelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

PqnImportDlg::PqnImportDlg(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(tr("Import a .pqn Notebook"));
    setWhatsThis(tr("Choose options for importing a Kalix Pro 3.1 for Windows .pqn Notebook."));

    auto* layout = new QVBoxLayout(this);
    mBreakLines = new QCheckBox(tr("&Break Lines"), this);
    mBreakLines->setWhatsThis(tr("Check this to place each text region line into a separate "
                                 "paragraph. If un-checked adjacent text lines are placed into "
                                 "the same paragraph."));
    layout->addWidget(mBreakLines);
    mSubstituteAll = new QCheckBox(tr("&Substitute all Fonts"), this);
    mSubstituteAll->setWhatsThis(tr("Check this to substitute any font in the .pqn file by a "
                                    "standard font. If un-checked only unknown fonts are "
                                    "substituted."));
    layout->addWidget(mSubstituteAll);
    layout->addStretch();

    auto* row = new QHBoxLayout;
    row->addWidget(createContextHelpButton(this));
    row->addStretch();
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(ok);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    layout->addLayout(row);
}

bool PqnImportDlg::breakLines() const
{
    return mBreakLines->isChecked();
}

bool PqnImportDlg::substituteAllFonts() const
{
    return mSubstituteAll->isChecked();
}
