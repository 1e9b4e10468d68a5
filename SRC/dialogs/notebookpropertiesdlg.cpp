/*
 * Shows a notebook's title, start-up script and start-up commands for editing. The constructor
 * copies the given strings into the fields, and the getters read the fields directly, so the
 * caller must fetch the results while the dialog still exists and only apply them if it was
 * accepted. Nothing is stored here, and no entry is checked.
 */
#include "notebookpropertiesdlg.h"

#include "uicore/dialoghelpers.h"
#include "uicore/kxfileedit.h"
#include "uicore/okcancelrow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

NotebookPropertiesDlg::NotebookPropertiesDlg(const QString& title, const QString& startUpScript,
                                             const QString& startUpCommand, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Notebook Properties"));
    setWhatsThis(tr("Change the properties of the Notebook."));
    auto* layout = new QVBoxLayout(this);

    auto* titleLabel = new QLabel(tr("Document &Title:"), this);
    mTitleEdit = new QLineEdit(title, this);
    mTitleEdit->setWhatsThis(tr("Enter the title of the Notebook."));
    // Each label's & shortcut moves the focus to its buddy, so the letters T, S and C have to stay
    // distinct.
    titleLabel->setBuddy(mTitleEdit);

    auto* scriptLabel = new QLabel(tr("Start Up &Script:"), this);
    mScriptEdit = new KxFileEdit(this);
    mScriptEdit->setMode(KxFileEdit::File);
    mScriptEdit->setFileName(startUpScript);
    mScriptEdit->setFileFilter(tr("Kalix Source File (*.kx)"));
    mScriptEdit->setWhatsThis(
        tr("Enter the name of a start-up script with Kalix commands which is executed each "
           "time the kernel is started for this Notebook. The script is executed before the "
           "start-up commands."));
    scriptLabel->setBuddy(mScriptEdit);

    auto* commandLabel = new QLabel(tr("Start Up &Commands:"), this);
    mCommandEdit = new PlainTextEdit(this);
    mCommandEdit->setPlainText(startUpCommand);
    mCommandEdit->setWhatsThis(
        tr("Enter Kalix commands which are executed each time the kernel is started for this "
           "Notebook. The commands are executed after the start-up script."));
    commandLabel->setBuddy(mCommandEdit);

    layout->addWidget(titleLabel);
    layout->addWidget(mTitleEdit);
    layout->addWidget(scriptLabel);
    layout->addWidget(mScriptEdit);
    layout->addWidget(commandLabel);
    // The command field alone has a stretch factor, so it takes the extra height when the dialog
    // grows.
    layout->addWidget(mCommandEdit, 1);
    layout->addLayout(makeOkCancelRow(this));
}

QString NotebookPropertiesDlg::documentTitle() const
{
    return mTitleEdit->text();
}

// Returns the name as entered; whether such a script exists is not tested here.
QString NotebookPropertiesDlg::startUpScript() const
{
    return mScriptEdit->fileName();
}

QString NotebookPropertiesDlg::startUpCommand() const
{
    return mCommandEdit->toPlainText();
}
