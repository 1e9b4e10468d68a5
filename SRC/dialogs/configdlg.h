// The preferences dialog of the front end: notebook defaults, user
// interface, font substitutes and kernel paths, written back on OK.
#ifndef KALIX_DIALOGS_CONFIGDLG_H
#define KALIX_DIALOGS_CONFIGDLG_H

#include "styles/unit.h"
#include "sheet/notebooksettings.h"

#include <QDialog>

class ConfigServices;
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
    // The settings come from and go to services (the application).
    explicit ConfigDlg(ConfigServices& services, QWidget* parent = nullptr);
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
    ConfigServices& mServices;
    QCheckBox* mLargeIcons;
    QCheckBox* mShowLabels;
    KxFileEdit* mWebBrowser;
    KxFileEdit* mUiFile;
    QComboBox* mUnits;
    QCheckBox* mAccelerateGL;
    QSpinBox* mPrintResolution;
    QCheckBox* mDisableGL;
    QCheckBox* mHideHelpButtons;
    QCheckBox* mHideSplash;
    FontFamilyCombo* mSerifFont;
    FontFamilyCombo* mSansSerifFont;
    FontFamilyCombo* mMonospaceFont;
    KxFileEdit* mKernel;
    KxFileEdit* mLibrary;
    KxFileEdit* mModules;
    KxFileEdit* mUserInit;
    QLineEdit* mArguments;
    QPushButton* mResetButton;
    QListWidget* mCategories;
    QListWidgetItem* mNotebookItem;
    QListWidgetItem* mUserInterfaceItem;
    QListWidgetItem* mFontsItem;
    QListWidgetItem* mKernelItem;
    QStackedLayout* mPages;
    // The user's notebook defaults as edited here; saved on OK when changed.
    NotebookSettings mNotebookSettings;
    bool mNotebookSettingsChanged = false;
};

#endif
