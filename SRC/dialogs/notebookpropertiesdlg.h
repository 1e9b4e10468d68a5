// Title, start-up script and start-up commands of one notebook.
#ifndef KALIX_DIALOGS_NOTEBOOKPROPERTIESDLG_H
#define KALIX_DIALOGS_NOTEBOOKPROPERTIESDLG_H

#include <QDialog>

// The dialog is filled through its constructor and read back through three const getters. It
// declares no setters and no signals of its own, so storing the values is left to the caller.
class KxFileEdit;
class PlainTextEdit;
class QLineEdit;

class NotebookPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    NotebookPropertiesDlg(const QString& title, const QString& startUpScript,
                          const QString& startUpCommand, QWidget* parent = nullptr);

    QString documentTitle() const;
    QString startUpScript() const;
    QString startUpCommand() const;

private:
    QLineEdit* mTitleEdit;
    KxFileEdit* mScriptEdit;
    PlainTextEdit* mCommandEdit;
};

#endif
