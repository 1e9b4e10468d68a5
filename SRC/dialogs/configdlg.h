// The preferences dialog of the front end: notebook defaults, user
// interface, font substitutes and kernel paths, written back on OK.
#ifndef KALIX_DIALOGS_CONFIGDLG_H
#define KALIX_DIALOGS_CONFIGDLG_H

#include "styles/unit.h"
#include "sheet/notebooksettings.h"

#include <QDialog>

class FontFamilyCombo;
class KxFileEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QStackedLayout;

class ConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit ConfigDlg(QWidget* parent = nullptr);
    ~ConfigDlg() override;

    bool showLargeIcons() const;
    void setShowLargeIcons(bool on);
    bool showButtonLabels() const;
    void setShowButtonLabels(bool on);
    // The unit whose number is the current entry of the units combo.
    Unit units() const;
    void setUnits(Unit unit);

public slots:
    void accept() override;

protected slots:
    void categoryChanged();
    // Runs the default formats dialog on the copy of the notebook defaults.
    void changeNotebookFormats();
    void resetKernelArgs();

private:
    QCheckBox* largeIcons_;
    QCheckBox* showLabels_;
    KxFileEdit* webBrowser_;
    KxFileEdit* uiFile_;
    QComboBox* units_;
    QCheckBox* accelerateGL_;
    QSpinBox* printResolution_;
    QCheckBox* disableGL_;
    QCheckBox* hideHelpButtons_;
    QCheckBox* hideSplash_;
    FontFamilyCombo* serifFont_;
    FontFamilyCombo* sansSerifFont_;
    FontFamilyCombo* monospaceFont_;
    KxFileEdit* kernel_;
    KxFileEdit* library_;
    KxFileEdit* modules_;
    KxFileEdit* userInit_;
    QLineEdit* arguments_;
    QPushButton* resetButton_;
    QListWidget* categories_;
    QListWidgetItem* notebookItem_;
    QListWidgetItem* userInterfaceItem_;
    QListWidgetItem* fontsItem_;
    QListWidgetItem* kernelItem_;
    QStackedLayout* pages_;
    // The user's notebook defaults as edited here; saved on OK when changed.
    NotebookSettings notebookSettings_;
    bool notebookSettingsChanged_ = false;
};

#endif
