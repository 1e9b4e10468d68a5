/*
 * Leads the user through choosing what to export, in which format, to which file and with which
 * options, and gathers the answers in one PlotExportFormat. The pages are welcome, animation
 * (animated views only), format, and options (only for formats that have some); a move first saves
 * the page being left, then shows the next one from the settings. Options pages write straight
 * into the wizard's settings through a pointer. They are built on demand and thrown away when the
 * format changes, since their rows depend on it. No image is written here: accept just ends the
 * dialog with the settings filled in.
 */
#include "plotexportwizard.h"

#include "plotexportview.h"

#include "uicore/uiservices.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char kBoldBegin[] = "<b>";
const char kBoldEnd[] = "</b>";
const char kInfoPicture[] = "22/messagebox_info.png";
const char kJavaViewSite[] = "http://www.javaview.de";

// Bits per pixel of the screen; more than 8 holds more than 255 colours.
int screenColorDepth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

QPixmap infoPixmap()
{
    return UiData::pixmap(QLatin1String(kInfoPicture));
}

QSlider* qualitySlider(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 100);
    slider->setPageStep(10);
    slider->setSingleStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    slider->setTracking(true);
    return slider;
}

QString percentText(int value)
{
    // Padded to four places so the text keeps its length: 75 gives two spaces and 75%, 100 gives
    // one space and 100%.
    return QStringLiteral("%1%").arg(value, 4, 10, QLatin1Char(' '));
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(1);
    line->setMidLineWidth(0);
    return line;
}

}  // namespace

// Keeps pointers only; the derived pages read and write the wizard's settings through mFormat, so
// both objects must be valid while the page is in use. The row builders below are called from the
// derived constructors, and a page that may leave a row out has to test for its widgets.
PlotExportOptionsPage::PlotExportOptionsPage(PlotExportFormat* format, PlotExportView* view,
                                             QWidget* parent)
    : QWidget(parent),
      mFormat(format),
      mView(view)
{}

QHBoxLayout* PlotExportOptionsPage::framesRow()
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("&Frames per second:"), this);
    mFrames = new QSpinBox(this);
    mFrames->setObjectName(QStringLiteral("frames"));
    // Raises the box's initial 0 to 1 before the signal is connected, so no image count is worked
    // out until showPage.
    mFrames->setRange(1, 99);
    mFrames->setWhatsThis(
        tr("Enter the number of images which are created for the animation every second."));
    mImageCount = new QLabel(this);
    mImageCount->setObjectName(QStringLiteral("imageCount"));
    label->setBuddy(mFrames);
    connect(mFrames, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &PlotExportOptionsPage::onFramesChanged);
    row->addWidget(label);
    row->addWidget(mFrames);
    row->addWidget(mImageCount);
    row->addStretch();
    return row;
}

void PlotExportOptionsPage::onFramesChanged(int fps)
{
    mImageCount->setText(tr(" results in %1 images").arg(mView->frameCount(fps)));
}

// Serves both JPEG quality and shading quality, which differ just in label and help text and end
// up in the same quality field.
QHBoxLayout* PlotExportOptionsPage::qualityRow(const QString& labelText, const QString& whatsThis)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(labelText, this);
    mQuality = qualitySlider(this);
    mQuality->setObjectName(QStringLiteral("quality"));
    mQuality->setWhatsThis(whatsThis);
    mQualityValue = new QLabel(this);
    mQualityValue->setObjectName(QStringLiteral("qualityValue"));
    label->setBuddy(mQuality);
    connect(mQuality, &QSlider::valueChanged, this, &PlotExportOptionsPage::onQualityChanged);
    row->addWidget(label);
    row->addWidget(mQuality);
    row->addWidget(mQualityValue);
    return row;
}

void PlotExportOptionsPage::onQualityChanged(int value)
{
    mQualityValue->setText(percentText(value));
}

// Decides from the format and the view which rows the page gets. The choice is made once, here, so
// the page fits just the format it was built for; PlotExportWizard::resetOptions drops it when the
// format changes. A row left out has no widget, which showPage and savePage test for.
PlotExportRasterOptionsPage::PlotExportRasterOptionsPage(PlotExportFormat* format,
                                                         PlotExportView* view, QWidget* parent)
    : PlotExportOptionsPage(format, view, parent)
{
    const bool withReduce = screenColorDepth() > 8 && (format->format == PlotExportFormat::PNG ||
                                                       format->format == PlotExportFormat::BMP);
    const bool withQuality = format->format == PlotExportFormat::JPEG;
    const bool withFrames = view->isAnimated() && std::isnan(format->time);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("&Resolution:"), this);
    mResolution = new QSpinBox(this);
    mResolution->setObjectName(QStringLiteral("resolution"));
    mResolution->setRange(0, 1200);
    mResolution->setSingleStep(50);
    // The special text replaces the range's minimum, so 0 reads as Auto and is saved as 0, the
    // value that means the screen's resolution.
    mResolution->setSpecialValueText(tr("Auto"));
    mResolution->setWhatsThis(
        tr("Enter the resolution of the image, given in dots per inch (DPI). If <b>Auto</b> is "
           "selected the screens resolution is used.<br/><i>Raster images consist of a grid of "
           "dots (pixels). The resolution defines how many dots per inch make up the image "
           "horizontally and vertically.</i>"));
    label->setBuddy(mResolution);
    row->addWidget(label);
    row->addWidget(mResolution);
    row->addWidget(new QLabel(tr("DPI"), this));
    row->addStretch();
    layout->addLayout(row);

    if (withReduce) {
        row = new QHBoxLayout;
        mReduceColors = new QCheckBox(tr("Reduce to 256 &colors"), this);
        mReduceColors->setObjectName(QStringLiteral("reduceColors"));
        mReduceColors->setWhatsThis(
            tr("Reduce the number of colors in the image to 256. This results in smaller image "
               "files, but may reduce the images quality, esp. for 3D graphics."));
        row->addWidget(mReduceColors);
        row->addStretch();
        layout->addLayout(row);
    }
    if (withQuality) {
        layout->addSpacing(12);
        row = qualityRow(tr("&Quality:"), tr("Choose the quality of the JPEG image. A higher "
                                             "quality will result in larger image files."));
        row->addStretch();
        layout->addLayout(row);
        layout->addSpacing(12);
    }
    if (withFrames)
        layout->addLayout(framesRow());
    layout->addStretch();
}

QString PlotExportRasterOptionsPage::pageTitle() const
{
    return tr("Raster Image Options");
}

// Loads the settings into the rows that exist. The two handlers are called by hand because Qt
// sends valueChanged only when a value differs: a new slider stands at 0, and setting it to 0
// would leave its label empty.
void PlotExportRasterOptionsPage::showPage()
{
    mResolution->setValue(mFormat->resolution);
    if (mReduceColors)
        mReduceColors->setChecked(mFormat->reduceColors);
    if (mQuality) {
        mQuality->setValue(mFormat->quality);
        onQualityChanged(mQuality->value());
    }
    if (mFrames) {
        mFrames->setValue(mFormat->framesPerSecond);
        onFramesChanged(mFrames->value());
    }
}

// Copies the rows that exist back into the settings and leaves the other fields as they are, so a
// PNG keeps its quality of 100. Nothing is refused, as the widgets limit their own ranges, and the
// direction of the move does not matter.
bool PlotExportRasterOptionsPage::savePage(bool)
{
    mFormat->resolution = mResolution->value();
    if (mReduceColors)
        mFormat->reduceColors = mReduceColors->isChecked();
    if (mQuality)
        mFormat->quality = mQuality->value();
    if (mFrames)
        mFormat->framesPerSecond = mFrames->value();
    return true;
}

// The page for EPS from a 3D view, the one case optionsKind maps to it. The two radio buttons
// exclude each other because they share the group box as parent, which is Qt's default behaviour.
PlotExport3DVectorOptionsPage::PlotExport3DVectorOptionsPage(PlotExportFormat* format,
                                                             PlotExportView* view, QWidget* parent)
    : PlotExportOptionsPage(format, view, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(qualityRow(tr("&Shading quality:"),
                                 tr("Choose the quality of shading of smooth surfaces. A higher "
                                    "quality will result in larger image files.")));
    layout->addSpacing(12);

    auto* group = new QGroupBox(tr("Hidden Surface Removal"), this);
    group->setWhatsThis(
        tr("Select the method used for removing hidden lines and surfaces of the 3D graphics."));
    auto* groupLayout = new QVBoxLayout(group);
    mBspTree = new QRadioButton(tr("&BSP Tree Algorithm"), group);
    mBspTree->setObjectName(QStringLiteral("bspTree"));
    mBspTree->setWhatsThis(
        tr("Check to use the BSP tree algorithm for hidden surface removal. Results are often "
           "more precise than with Painters algorithm, but may produce larger files."));
    mPainters = new QRadioButton(tr("&Painters Algorithm"), group);
    mPainters->setObjectName(QStringLiteral("painters"));
    mPainters->setWhatsThis(
        tr("Check to use the Painters algorithm for hidden surface removal. Produces smaller "
           "files than BSP tree algorithm, but may be less precise, esp. in case of "
           "intersecting surfaces. May also be much slower in some cases."));
    groupLayout->addWidget(mBspTree);
    groupLayout->addWidget(mPainters);
    layout->addWidget(group);
    layout->addStretch();
}

QString PlotExport3DVectorOptionsPage::pageTitle() const
{
    return tr("3D Vector Image Options");
}

void PlotExport3DVectorOptionsPage::showPage()
{
    mQuality->setValue(mFormat->quality);
    // Both 0, not chosen, and 2 select the BSP tree; savePage then stores 1 or 2, so 0 does not
    // survive a visit to this page.
    if (mFormat->hiddenSurface == 1)
        mPainters->setChecked(true);
    else
        mBspTree->setChecked(true);
    onQualityChanged(mFormat->quality);
}

bool PlotExport3DVectorOptionsPage::savePage(bool)
{
    mFormat->quality = mQuality->value();
    mFormat->hiddenSurface = mPainters->isChecked() ? 1 : 2;
    return true;
}

PlotExportAnimationOptionsPage::PlotExportAnimationOptionsPage(PlotExportFormat* format,
                                                               PlotExportView* view,
                                                               QWidget* parent)
    : PlotExportOptionsPage(format, view, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(framesRow());
    layout->addStretch();
}

QString PlotExportAnimationOptionsPage::pageTitle() const
{
    return tr("Animation Options");
}

void PlotExportAnimationOptionsPage::showPage()
{
    // A negative rate counts as unset and becomes 15, the same default as in setDefaultOptions; a
    // 0 would be raised to 1 by the box's range.
    mFrames->setValue(mFormat->framesPerSecond < 0 ? 15 : mFormat->framesPerSecond);
    onFramesChanged(mFrames->value());
}

bool PlotExportAnimationOptionsPage::savePage(bool)
{
    mFormat->framesPerSecond = mFrames->value();
    return true;
}

// Builds the title, the button row and the three fixed pages; the options page comes later from
// showOptionsPage, once the format is known. view is used without a null test, already here. The
// closing calls need the widgets above them, as they fill the format list, set the default format
// and show the first page.
PlotExportWizard::PlotExportWizard(PlotExportView* view, QWidget* parent)
    : QDialog(parent),
      mView(view)
{
    setWindowTitle(tr("Export Graphics"));
    setWhatsThis(
        tr("This dialog guides you through exporting a graphics to an image file. "
           "Click Next to get to the next page. Click Export on the final page to "
           "create the image file."));

    mTitleLabel = new QLabel(this);
    mTitleLabel->setTextFormat(Qt::RichText);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    mBackButton = new QPushButton(tr("< &Back"), this);
    mBackButton->setWhatsThis(tr("Click to go to the previous page."));
    connect(mBackButton, &QPushButton::clicked, this, &PlotExportWizard::goBack);
    mNextButton = new QPushButton(tr("Next >"), this);
    mNextButton->setWhatsThis(tr("Click to go to the next page."));
    connect(mNextButton, &QPushButton::clicked, this, &PlotExportWizard::goForward);
    mExportButton = new QPushButton(tr("&Export"), this);
    mExportButton->setWhatsThis(tr("Click to export the graphics to an image file."));
    connect(mExportButton, &QPushButton::clicked, this, &PlotExportWizard::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTitleLabel);
    layout->addWidget(separator(this));
    mPages = new QStackedLayout;
    layout->addLayout(mPages);
    layout->addWidget(separator(this));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(mBackButton);
    buttons->addWidget(mNextButton);
    buttons->addWidget(mExportButton);
    layout->addLayout(buttons);

    mWelcomePage = new QWidget(this);
    auto* welcomeLayout = new QVBoxLayout(mWelcomePage);
    auto* welcome = new QLabel(
        tr("This guide will help you exporting the graphics to an image file."), mWelcomePage);
    welcome->setTextFormat(Qt::RichText);
    welcomeLayout->addWidget(welcome);
    welcomeLayout->addStretch();
    mPages->addWidget(mWelcomePage);

    mAnimationPage = new QWidget(this);
    auto* animationLayout = new QVBoxLayout(mAnimationPage);
    mWholeSequence = new QRadioButton(tr("Export whole animation &sequence"), mAnimationPage);
    mWholeSequence->setObjectName(QStringLiteral("wholeSequence"));
    mWholeSequence->setWhatsThis(
        tr("Select to export the whole animation as a movie or image sequence."));
    mCurrentImage = new QRadioButton(tr("Export current &image of animation only"), mAnimationPage);
    mCurrentImage->setObjectName(QStringLiteral("currentImage"));
    mCurrentImage->setWhatsThis(
        tr("Select to export a single image of the current time step of the animation only."));
    animationLayout->addWidget(mWholeSequence);
    animationLayout->addWidget(mCurrentImage);
    animationLayout->addStretch();
    mPages->addWidget(mAnimationPage);

    mFormatPage = new QWidget(this);
    auto* formatLayout = new QVBoxLayout(mFormatPage);
    auto* row = new QHBoxLayout;
    auto* formatLabel = new QLabel(tr("&Image format:"), mFormatPage);
    mFormatCombo = new QComboBox(mFormatPage);
    mFormatCombo->setObjectName(QStringLiteral("formatCombo"));
    mFormatCombo->setEditable(false);
    mFormatCombo->setInsertPolicy(QComboBox::NoInsert);
    mFormatCombo->setWhatsThis(tr("Choose the image format you want to export."));
    formatLabel->setBuddy(mFormatCombo);
    // Qt sends activated for the user's choices, not for setCurrentIndex, so refilling the list or
    // selecting by program does not run updateFormatInfo; showFormatPage calls it itself.
    connect(mFormatCombo, QOverload<int>::of(&QComboBox::activated), this,
            &PlotExportWizard::updateFormatInfo);
    row->addWidget(formatLabel);
    row->addWidget(mFormatCombo, 1);
    formatLayout->addLayout(row);

    row = new QHBoxLayout;
    auto* formatIcon = new QLabel(mFormatPage);
    formatIcon->setPixmap(infoPixmap());
    formatIcon->setAlignment(Qt::AlignTop);
    mFormatInfo = new QLabel(mFormatPage);
    mFormatInfo->setObjectName(QStringLiteral("formatInfo"));
    mFormatInfo->setTextFormat(Qt::RichText);
    mFormatInfo->setWordWrap(true);
    mFormatInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    mFormatInfo->setMinimumHeight(8 * QFontInfo(mFormatInfo->font()).pixelSize());
    row->addWidget(formatIcon);
    row->addWidget(mFormatInfo, 1);
    formatLayout->addLayout(row);

    row = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("&File name:"), mFormatPage);
    mFileNameEdit = new QLineEdit(mFormatPage);
    mFileNameEdit->setObjectName(QStringLiteral("fileName"));
    mFileNameEdit->setWhatsThis(tr("Enter the image file name to export to."));
    nameLabel->setBuddy(mFileNameEdit);
    auto* choose = new QPushButton(tr("Choose..."), mFormatPage);
    choose->setObjectName(QStringLiteral("choose"));
    choose->setWhatsThis(tr("Click to browse for an image file name to export to."));
    connect(mFileNameEdit, &QLineEdit::textChanged, this, &PlotExportWizard::onFileNameChanged);
    connect(choose, &QPushButton::clicked, this, &PlotExportWizard::browseFileName);
    row->addWidget(nameLabel);
    row->addWidget(mFileNameEdit, 1);
    row->addWidget(choose);
    formatLayout->addLayout(row);

    row = new QHBoxLayout;
    mFileInfoIcon = new QLabel(mFormatPage);
    mFileInfoIcon->setAlignment(Qt::AlignTop);
    mFileInfo = new QLabel(mFormatPage);
    mFileInfo->setObjectName(QStringLiteral("fileInfo"));
    mFileInfo->setTextFormat(Qt::RichText);
    mFileInfo->setWordWrap(true);
    mFileInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    mFileInfo->setMinimumHeight(4 * QFontInfo(mFileInfo->font()).pixelSize());
    row->addWidget(mFileInfoIcon);
    row->addWidget(mFileInfo, 1);
    formatLayout->addLayout(row);
    formatLayout->addStretch();
    mPages->addWidget(mFormatPage);
    // A freshly constructed mFormat has the format None, so nothing is selected by program and Qt
    // makes the first entry current. resetFormat then changes the format to AnimatedGIF or PNG,
    // which fills the list again and selects that entry.
    resetFormatCombo();

    resetFormat();
    showWelcomePage();
}

bool PlotExportWizard::wholeAnimation() const
{
    // A NaN time alone is not enough: the settings start with NaN even for a view without
    // animation.
    return mView->isAnimated() && std::isnan(mFormat.time);
}

QWidget* PlotExportWizard::currentPage() const
{
    return mPages->currentWidget();
}

void PlotExportWizard::accept()
{
    if (savePage(true))
        QDialog::accept();
}

// Going back also saves, but with forward false, so a missing or existing file name does not hold
// the user here. The animation page is passed over for a view that has none, as in goForward.
void PlotExportWizard::goBack()
{
    if (!savePage(false))
        return;
    QWidget* page = mPages->currentWidget();
    if (page == mAnimationPage)
        showWelcomePage();
    else if (page == mFormatPage) {
        if (mView->isAnimated())
            showAnimationPage();
        else
            showWelcomePage();
    } else if (mOptions && page == mOptions)
        showFormatPage();
}

// Moves one page on once the current page has been accepted. What follows the format page depends
// on the format savePage has just taken over; without options it is the last page and nothing
// happens.
void PlotExportWizard::goForward()
{
    if (!savePage(true))
        return;
    QWidget* page = mPages->currentWidget();
    if (page == mWelcomePage) {
        if (mView->isAnimated())
            showAnimationPage();
        else
            showFormatPage();
    } else if (page == mAnimationPage)
        showFormatPage();
    else if (page == mFormatPage && hasOptions(mFormat.format))
        showOptionsPage();
}

// Moves the current page's input into the settings and returns false when the user has to stay.
// forward is true for Next and Export and turns on the file name checks. The welcome page has
// nothing to save, and the options page does its own saving.
bool PlotExportWizard::savePage(bool forward)
{
    QWidget* page = mPages->currentWidget();
    if (page == mAnimationPage) {
        const double time =
            mWholeSequence->isChecked() ? PlotExportFormat().time : mView->currentAnimationTime();
        // NaN compares unequal even to itself, so the test is whether the choice switched between
        // whole sequence and single image. Without a switch the chosen format and options survive.
        if (std::isnan(time) != std::isnan(mFormat.time)) {
            // The time goes first because setDefaultFormat reads it: for an animated view NaN
            // gives an animated GIF, a time such as 2.5 gives PNG. The list comes after both, as
            // it selects the new format.
            mFormat.time = time;
            // The offered formats differ between the two choices, so the
            // list and the options start afresh even when the default
            // format stays the same.
            mFormat.setDefaultFormat(mView->isAnimated());
            resetFormatCombo();
            resetOptions();
        }
        return true;
    }
    if (page == mFormatPage) {
        if (selectedFormat() == PlotExportFormat::None)
            return false;
        takeSelectedFormat();
        const QString name = mFileNameEdit->text().trimmed();
        if (forward) {
            if (name.isEmpty()) {
                QMessageBox::warning(this, messageBoxTitle(), tr("Please enter a file name."),
                                     QMessageBox::Ok);
                mFileNameEdit->setFocus();
                return false;
            }
            // mOverwriteCheck is cleared once the user has agreed to replace this file, here or in
            // the file dialog, so the question is not repeated until the text changes or the page
            // is shown again.
            if (mOverwriteCheck && QFile::exists(name)) {
                QMessageBox box(QMessageBox::Warning, messageBoxTitle(),
                                tr("File '%1' already exists. Replace it?").arg(name),
                                QMessageBox::NoButton, this);
                box.setTextFormat(Qt::PlainText);
                QPushButton* replace = box.addButton(tr("Replace File"), QMessageBox::AcceptRole);
                QPushButton* change =
                    box.addButton(tr("Change File Name"), QMessageBox::RejectRole);
                // Enter and Escape both lead to changing the name, so a hasty key press does not
                // replace the file.
                box.setDefaultButton(change);
                box.setEscapeButton(change);
                box.exec();
                if (box.clickedButton() != replace) {
                    mFileNameEdit->setFocus();
                    return false;
                }
                mOverwriteCheck = false;
            }
        }
        // Stored without spaces at the ends, and on the way back even when empty, so
        // showFormatPage can restore it.
        mFormat.fileName = name;
        return true;
    }
    if (mOptions && page == mOptions)
        return mOptions->savePage(forward);
    return true;
}

bool PlotExportWizard::hasOptions(PlotExportFormat::Format f) const
{
    return optionsKind(f) != OptionsKind::None;
}

// Decides whether an options page follows and of which class. For EPS this depends on the view's
// kind and for JVX on the time, so a JVX export of one image ends on the format page while the
// whole animation goes on to the frame rate. hasOptions, the buttons and showOptionsPage all rest
// on this answer.
PlotExportWizard::OptionsKind PlotExportWizard::optionsKind(PlotExportFormat::Format f) const
{
    switch (f) {
    case PlotExportFormat::PNG:
    case PlotExportFormat::GIF:
    case PlotExportFormat::BMP:
    case PlotExportFormat::TIFF:
    case PlotExportFormat::JPEG:
    case PlotExportFormat::AnimatedGIF:
        return OptionsKind::Raster;
    case PlotExportFormat::EPS:
        return mView->is3DPlot() ? OptionsKind::Vector3d : OptionsKind::None;
    case PlotExportFormat::JVX:
        return wholeAnimation() ? OptionsKind::Animation : OptionsKind::None;
    default:
        return OptionsKind::None;
    }
}

PlotExportFormat::Format PlotExportWizard::selectedFormat() const
{
    // The enum value is kept as an int in the entry's user data, put there by resetFormatCombo. An
    // empty list or an entry without a number gives None, which savePage refuses.
    if (!mFormatCombo || mFormatCombo->currentIndex() < 0)
        return PlotExportFormat::None;
    bool ok = false;
    const int value = mFormatCombo->currentData(Qt::UserRole).toInt(&ok);
    return ok ? PlotExportFormat::Format(value) : PlotExportFormat::None;
}

void PlotExportWizard::selectFormat(PlotExportFormat::Format f)
{
    if (selectedFormat() == f)
        return;
    const int index = mFormatCombo->findData(int(f), Qt::UserRole);
    if (index >= 0)
        mFormatCombo->setCurrentIndex(index);
}

void PlotExportWizard::showWelcomePage()
{
    setPageTitle(tr("Graphics Export Guide"));
    mPages->setCurrentWidget(mWelcomePage);
    enableButtons(true, false);
}

void PlotExportWizard::showAnimationPage()
{
    setPageTitle(tr("Create Movie or Snapshot"));
    if (std::isnan(mFormat.time))
        mWholeSequence->setChecked(true);
    else
        mCurrentImage->setChecked(true);
    mPages->setCurrentWidget(mAnimationPage);
    enableButtons(false, false);
}

// Fills the page from the settings in a fixed order. The format is selected before the name is
// set, as setText may run updateFileInfo, which takes the format from the list and would otherwise
// overwrite the stored one with a stale entry. updateFormatInfo comes last and brings the
// description and the buttons up to date.
void PlotExportWizard::showFormatPage()
{
    setPageTitle(tr("Image Format and File Name"));
    selectFormat(mFormat.format);
    mFileNameEdit->setText(mFormat.fileName);
    // Set after the text, whose change sets it as well.
    mOverwriteCheck = true;
    mPages->setCurrentWidget(mFormatPage);
    updateFormatInfo();
}

// Builds the options page on the first visit and keeps it, so going back and forth shows the same
// widgets until resetOptions drops them. showPage loads the settings on each visit.
void PlotExportWizard::showOptionsPage()
{
    if (!mOptions) {
        switch (optionsKind(mFormat.format)) {
        case OptionsKind::Raster:
            mOptions = new PlotExportRasterOptionsPage(&mFormat, mView, this);
            break;
        case OptionsKind::Vector3d:
            mOptions = new PlotExport3DVectorOptionsPage(&mFormat, mView, this);
            break;
        case OptionsKind::Animation:
            mOptions = new PlotExportAnimationOptionsPage(&mFormat, mView, this);
            break;
        case OptionsKind::None:
            break;
        }
        if (!mOptions)
            return;
        mPages->addWidget(mOptions);
    }
    setPageTitle(mOptions->pageTitle());
    mOptions->showPage();
    mPages->setCurrentWidget(mOptions);
    enableButtons(false, true);
}

void PlotExportWizard::setPageTitle(const QString& title)
{
    mTitleLabel->setText(QLatin1String(kBoldBegin) + title + QLatin1String(kBoldEnd));
}

// first switches Back off; last switches Next off and Export on, so one of those two is enabled at
// a time. The default button, which Enter presses, moves along with them.
void PlotExportWizard::enableButtons(bool first, bool last)
{
    mBackButton->setEnabled(!first);
    mNextButton->setEnabled(!last);
    mNextButton->setDefault(!last);
    mExportButton->setEnabled(last);
    mExportButton->setDefault(last);
}

// Makes the settings follow the list. The options go back to the defaults only on a real change,
// as updateFileInfo calls this on each keystroke in the name: choosing JPEG after PNG sets quality
// 75, and typing a name afterwards leaves the options alone.
void PlotExportWizard::takeSelectedFormat()
{
    const PlotExportFormat::Format f = selectedFormat();
    if (f != mFormat.format) {
        mFormat.format = f;
        resetOptions();
    }
}

// Runs after a format is picked and when the page is shown. It takes over the format first,
// because the description, the sequence note, the example names and the buttons all depend on it.
void PlotExportWizard::updateFormatInfo()
{
    takeSelectedFormat();
    QString text;
    switch (mFormat.format) {
    case PlotExportFormat::XPD:
        text = tr("XPD is the uncompressed variant of Kalixs native graphics format.");
        break;
    case PlotExportFormat::XPZ:
        text = tr("XPZ is the compressed variant of Kalixs native graphics format.");
        break;
    case PlotExportFormat::PNG:
        text = tr("PNG is a compressed lossless raster image format.");
        break;
    case PlotExportFormat::GIF:
        text =
            tr("GIF is a compressed lossless raster image format. It supports 256 colors "
               "only, thus artifacts due to color reduction may show up.");
        break;
    case PlotExportFormat::BMP:
        text =
            tr("BMP is an uncompressed lossless raster image format, popular under "
               "Windows(TM).");
        break;
    case PlotExportFormat::TIFF:
        text = tr("TIFF is a raster image format.");
        break;
    case PlotExportFormat::JPEG:
        text = tr("JPEG is a raster image format using lossy compression.");
        break;
    case PlotExportFormat::EPS:
        text = tr("EPS is a vector image format, a subset of PostScript.");
        break;
    case PlotExportFormat::SVG:
        text = tr("SVG is a vector image format.");
        break;
    case PlotExportFormat::JVX:
        text = tr("JVX is the geometry description format of JavaView. JavaView allows display "
                  "of interactive graphics on web pages, see ") +
               QLatin1String(kJavaViewSite) + QLatin1Char('.');
        break;
    case PlotExportFormat::JVD:
        text = tr("JVD is the scene description format of JavaView.JavaView allows display of "
                  "interactive graphics on web pages, see ") +
               QLatin1String(kJavaViewSite) + QLatin1Char('.');
        break;
    case PlotExportFormat::AnimatedGIF:
        text =
            tr("Animated GIF (GIF98a) is a movie format where each file holds a sequence of "
               "compressed lossless raster images. It supports 256 colors only, thus "
               "artifacts due to color reduction may show up.");
        break;
    default:
        break;
    }
    if (mFormat.isImageSequence(mView->isAnimated()))
        text += tr(" The animation is exported as a sequence of image files.");
    mFormatInfo->setText(text);
    updateFileInfo();
    // A format without options makes this the last page: Export is enabled instead of Next.
    enableButtons(false, !hasOptions(mFormat.format));
}

// Shows the names the first three frame files will get, or nothing when no name is entered or the
// export is not a sequence. The three names go into the text in a single arg call, so a name that
// contains %2 is not taken for a placeholder.
void PlotExportWizard::updateFileInfo()
{
    takeSelectedFormat();
    QString first = mFormat.indexedImageFileName(mFileNameEdit->text().trimmed(), 1);
    if (first.isEmpty() || !mFormat.isImageSequence(mView->isAnimated())) {
        mFileInfoIcon->clear();
        mFileInfo->clear();
        return;
    }
    if (mFileInfoIcon->pixmap(Qt::ReturnByValue).isNull())
        mFileInfoIcon->setPixmap(infoPixmap());
    first = first.mid(first.lastIndexOf(QLatin1Char('/')) + 1);
    // The other names are made by changing the digit: /tmp/plot.png gives plot0001.png, whose last
    // 1, at position 7, becomes 2 and 3 for plot0002.png and plot0003.png. Searching from the end
    // matters when the name has a 1 of its own, as in plot1.png.
    const int one = first.lastIndexOf(QLatin1Char('1'));
    QString second = first, third = first;
    if (one >= 0) {
        second[one] = QLatin1Char('2');
        third[one] = QLatin1Char('3');
    }
    // The names are the user's: shown as text, not markup.
    mFileInfo->setText(
        tr("The image files will be named %1, %2, %3...")
            .arg(first.toHtmlEscaped(), second.toHtmlEscaped(), third.toHtmlEscaped()));
}

void PlotExportWizard::onFileNameChanged()
{
    mOverwriteCheck = true;
    updateFileInfo();
}

void PlotExportWizard::browseFileName()
{
    const QString name =
        QFileDialog::getSaveFileName(this, tr("Choose Image File Name"), FileDialogFolder::start());
    if (name.isEmpty())
        return;
    FileDialogFolder::remember(name);
    mFileNameEdit->setText(name);
    // The file dialog has already asked about replacing an existing file, so savePage need not.
    // This has to follow setText, whose signal sets the flag to true.
    mOverwriteCheck = false;
}

void PlotExportWizard::resetFormat()
{
    const PlotExportFormat::Format before = mFormat.format;
    mFormat.setDefaultFormat(mView->isAnimated());
    if (mFormat.format != before) {
        resetFormatCombo();
        resetOptions();
    }
}

// Resets the values and gives up the options page, whose rows were built for the earlier choice.
// The null pointer makes showOptionsPage build a new one; deleteLater puts the deletion off until
// control returns to the event loop.
void PlotExportWizard::resetOptions()
{
    mFormat.setDefaultOptions();
    if (mOptions) {
        mOptions->deleteLater();
        mOptions = nullptr;
    }
}

// Fills the list with the formats that suit the current choice and selects the stored one. It must
// run whenever wholeAnimation changes its answer, and after mFormat.format is set. PNG and GIF are
// listed without asking Qt; BMP, TIFF and JPEG appear only when Qt has an image writer for them.
void PlotExportWizard::resetFormatCombo()
{
    mFormatCombo->clear();
    auto add = [this](const QString& text, PlotExportFormat::Format f) {
        mFormatCombo->addItem(QIcon(), text, int(f));
    };
    auto addQt = [&](const QString& text, PlotExportFormat::Format f) {
        if (PlotExportFormat::qtHasFormat(f))
            add(text, f);
    };
    if (wholeAnimation()) {
        add(tr("Animated GIF (GIF98a)"), PlotExportFormat::AnimatedGIF);
        add(tr("PNG Sequence"), PlotExportFormat::PNG);
        add(tr("GIF Sequence"), PlotExportFormat::GIF);
        addQt(tr("BMP Sequence"), PlotExportFormat::BMP);
        addQt(tr("TIFF Sequence"), PlotExportFormat::TIFF);
        addQt(tr("JPEG Sequence"), PlotExportFormat::JPEG);
        add(tr("JVX Sequence"), PlotExportFormat::JVX);
        add(tr("XPD"), PlotExportFormat::XPD);
        add(tr("XPZ"), PlotExportFormat::XPZ);
    } else {
        add(tr("PNG"), PlotExportFormat::PNG);
        add(tr("GIF"), PlotExportFormat::GIF);
        addQt(tr("BMP"), PlotExportFormat::BMP);
        addQt(tr("TIFF"), PlotExportFormat::TIFF);
        addQt(tr("JPEG"), PlotExportFormat::JPEG);
        add(tr("EPS"), PlotExportFormat::EPS);
        if (!mView->is3DPlot())
            add(tr("SVG"), PlotExportFormat::SVG);
        add(tr("JVX"), PlotExportFormat::JVX);
        add(tr("JVD"), PlotExportFormat::JVD);
        // With an animated view this branch means a single image, and XPD and XPZ are then left
        // out.
        if (!mView->isAnimated()) {
            add(tr("XPD"), PlotExportFormat::XPD);
            add(tr("XPZ"), PlotExportFormat::XPZ);
        }
    }
    // Refilling has made the first entry current, so the stored format is selected again; if it is
    // not listed, the first entry stays.
    selectFormat(mFormat.format);
}
