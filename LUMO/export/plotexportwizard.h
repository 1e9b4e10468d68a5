// The "Export Graphics" wizard of the plot views and its option pages:
// welcome, whole animation or current image, format and file name, then
// the options of formats that have some.
#ifndef KALIX_LUMO_EXPORT_PLOTEXPORTWIZARD_H
#define KALIX_LUMO_EXPORT_PLOTEXPORTWIZARD_H

#include "plotexportformat.h"

#include <QDialog>
#include <QWidget>

class PlotExportView;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedLayout;

class PlotExportOptionsPage : public QWidget {
    Q_OBJECT
public:
    PlotExportOptionsPage(PlotExportFormat* format, PlotExportView* view, QWidget* parent);

    virtual void showPage() = 0;
    virtual bool savePage(bool forward) = 0;
    virtual QString pageTitle() const = 0;

protected:
    // The "Frames per second" box with the number of images it gives; sets
    // frames and imageCount.
    QHBoxLayout* framesRow();
    // A quality slider from 0 to 100 behind labelText, with its value in
    // percent; sets quality and qualityValue.
    QHBoxLayout* qualityRow(const QString& labelText, const QString& whatsThis);

    PlotExportFormat* mFormat;
    PlotExportView* mView;
    QSpinBox* mFrames = nullptr;
    QLabel* mImageCount = nullptr;
    QSlider* mQuality = nullptr;
    QLabel* mQualityValue = nullptr;

protected slots:
    void onFramesChanged(int fps);
    void onQualityChanged(int value);
};

class PlotExportRasterOptionsPage : public PlotExportOptionsPage {
    Q_OBJECT
public:
    PlotExportRasterOptionsPage(PlotExportFormat* format, PlotExportView* view, QWidget* parent);

    void showPage() override;
    bool savePage(bool forward) override;
    QString pageTitle() const override;

private:
    QSpinBox* mResolution;
    QCheckBox* mReduceColors = nullptr;
};

class PlotExport3DVectorOptionsPage : public PlotExportOptionsPage {
    Q_OBJECT
public:
    PlotExport3DVectorOptionsPage(PlotExportFormat* format, PlotExportView* view, QWidget* parent);

    void showPage() override;
    bool savePage(bool forward) override;
    QString pageTitle() const override;

private:
    QRadioButton* mBspTree;
    QRadioButton* mPainters;
};

class PlotExportAnimationOptionsPage : public PlotExportOptionsPage {
    Q_OBJECT
public:
    PlotExportAnimationOptionsPage(PlotExportFormat* format, PlotExportView* view, QWidget* parent);

    void showPage() override;
    bool savePage(bool forward) override;
    QString pageTitle() const override;
};

class PlotExportWizard : public QDialog {
    Q_OBJECT
public:
    PlotExportWizard(PlotExportView* view, QWidget* parent);

    // The record the export reads after the wizard was accepted.
    const PlotExportFormat& exportFormat() const { return mFormat; }

    bool savePage(bool forward);
    bool hasOptions(PlotExportFormat::Format f) const;
    PlotExportFormat::Format selectedFormat() const;
    void selectFormat(PlotExportFormat::Format f);
    // The page shown now.
    QWidget* currentPage() const;
    PlotExportOptionsPage* optionsPage() const { return mOptions; }

public slots:
    void accept() override;
    void goBack();
    void goForward();
    void updateFormatInfo();
    void browseFileName();
    void onFileNameChanged();

private:
    void showWelcomePage();
    void showAnimationPage();
    void showFormatPage();
    void showOptionsPage();
    void setPageTitle(const QString& title);
    void enableButtons(bool first, bool last);
    void updateFileInfo();
    void resetFormat();
    void resetOptions();
    void resetFormatCombo();
    // The combo's format replaces a different stored one.
    void takeSelectedFormat();
    bool wholeAnimation() const;
    // Which options page f has; hasOptions and showOptionsPage both ask.
    enum class OptionsKind { None, Raster, Vector3d, Animation };
    OptionsKind optionsKind(PlotExportFormat::Format f) const;

    PlotExportFormat mFormat;
    PlotExportView* mView;
    QLabel* mTitleLabel;
    QStackedLayout* mPages;
    QWidget* mWelcomePage;
    QWidget* mAnimationPage;
    QWidget* mFormatPage;
    PlotExportOptionsPage* mOptions = nullptr;
    QRadioButton* mWholeSequence;
    QRadioButton* mCurrentImage;
    QComboBox* mFormatCombo;
    QLabel* mFormatInfo;
    QLineEdit* mFileNameEdit;
    QLabel* mFileInfoIcon;
    QLabel* mFileInfo;
    bool mOverwriteCheck = false;
    QPushButton* mBackButton;
    QPushButton* mNextButton;
    QPushButton* mExportButton;
};

#endif
