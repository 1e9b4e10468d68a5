/*
 * Builds a modal dialog with two check boxes above an OK/Cancel row and reports how they are set.
 * The getters read the boxes directly, so a caller runs the dialog first and asks for the options
 * while the dialog object still exists.
 */
#include "pqnimportdlg.h"

#include "uicore/okcancelrow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

PqnImportDlg::PqnImportDlg(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(tr("Import a .pqn Notebook"));
    setWhatsThis(tr("Choose options for importing a Kalix Pro 3.1 for Windows .pqn Notebook."));

    auto* layout = new QVBoxLayout(this);
    // A new QCheckBox is unchecked and nothing here changes that, so both options start out false.
    mBreakLines = new QCheckBox(tr("&Break Lines"), this);
    mBreakLines->setWhatsThis(
        tr("Check this to place each text region line into a separate "
           "paragraph. If un-checked adjacent text lines are placed into "
           "the same paragraph."));
    layout->addWidget(mBreakLines);
    mSubstituteAll = new QCheckBox(tr("&Substitute all Fonts"), this);
    mSubstituteAll->setWhatsThis(
        tr("Check this to substitute any font in the .pqn file by a "
           "standard font. If un-checked only unknown fonts are "
           "substituted."));
    layout->addWidget(mSubstituteAll);
    layout->addStretch();

    layout->addLayout(makeOkCancelRow(this));
}

bool PqnImportDlg::breakLines() const
{
    return mBreakLines->isChecked();
}

bool PqnImportDlg::substituteAllFonts() const
{
    return mSubstituteAll->isChecked();
}
