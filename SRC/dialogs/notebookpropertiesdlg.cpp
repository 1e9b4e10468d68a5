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
    titleEdit_ = new QLineEdit(title, this);
    titleEdit_->setWhatsThis(tr("Enter the title of the Notebook."));
    titleLabel->setBuddy(titleEdit_);

    auto* scriptLabel = new QLabel(tr("Start Up &Script:"), this);
    scriptEdit_ = new KxFileEdit(this);
    scriptEdit_->setMode(KxFileEdit::File);
    scriptEdit_->setFileName(startUpScript);
    scriptEdit_->setFileFilter(tr("Kalix Source File (*.kx)"));
    scriptEdit_->setWhatsThis(
        tr("Enter the name of a start-up script with Kalix commands which is executed each "
           "time the kernel is started for this Notebook. The script is executed before the "
           "start-up commands."));
    scriptLabel->setBuddy(scriptEdit_);

    auto* commandLabel = new QLabel(tr("Start Up &Commands:"), this);
    commandEdit_ = new PlainTextEdit(this);
    commandEdit_->setPlainText(startUpCommand);
    commandEdit_->setWhatsThis(
        tr("Enter Kalix commands which are executed each time the kernel is started for this "
           "Notebook. The commands are executed after the start-up script."));
    commandLabel->setBuddy(commandEdit_);

    layout->addWidget(titleLabel);
    layout->addWidget(titleEdit_);
    layout->addWidget(scriptLabel);
    layout->addWidget(scriptEdit_);
    layout->addWidget(commandLabel);
    layout->addWidget(commandEdit_, 1);
    layout->addLayout(makeOkCancelRow(this));
}

QString NotebookPropertiesDlg::documentTitle() const
{
    return titleEdit_->text();
}

QString NotebookPropertiesDlg::startUpScript() const
{
    return scriptEdit_->fileName();
}

QString NotebookPropertiesDlg::startUpCommand() const
{
    return commandEdit_->toPlainText();
}
