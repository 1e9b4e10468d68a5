// Options of importing an older-format notebook.
#ifndef KALIX_NBCONV_PQNIMPORTDLG_H
#define KALIX_NBCONV_PQNIMPORTDLG_H

#include <QDialog>

class QCheckBox;

class PqnImportDlg : public QDialog {
    Q_OBJECT
public:
    explicit PqnImportDlg(QWidget* parent = nullptr);

    bool breakLines() const;
    bool substituteAllFonts() const;

private:
    // Owned by the dialog through Qt parenting, set once in the constructor and valid as long as
    // the dialog lives.
    QCheckBox* mBreakLines;
    QCheckBox* mSubstituteAll;
};

#endif
