/*
 * Runs the export wizard: its pages fill one PlotExportFormat record, which the caller reads once
 * the dialog is accepted. Back, Next and Export first call savePage for the page on view and stay
 * there if it refuses. The format combo and the record have to agree, so code that depends on the
 * format calls takeSelectedFormat first. A change of format, or a switch between whole animation
 * and single image, resets the options and drops the options page, which showOptionsPage builds
 * again on demand. A NaN time in the record stands for the whole animation.
 */
#include "plotexportwizard.h"

#include "plotviewmixin.h"

#include "uicore/appservices.h"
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
    AppServices* app = appServices();
    return app ? app->uiPixmap(QLatin1String(kInfoPicture)) : QPixmap();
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

// Pads the number to four places, so 75 gives two spaces and "75%", and 100 gives one space and
// "100%".
QString percentText(int value)
{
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

PlotExportOptionsPage::PlotExportOptionsPage(PlotExportFormat* format, PlotViewMixin* view,
                                             QWidget* parent)
    : QWidget(parent),
      format(format),
      view(view)
{}

// The connection to onFramesChanged fires only when the value really changes. The range is set
// before connecting, so the box already stands at 1 without a signal, and storing 1 later would
// leave the image count empty. Pages therefore call onFramesChanged themselves after setValue.
QHBoxLayout* PlotExportOptionsPage::framesRow()
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("&Frames per second:"), this);
    frames = new QSpinBox(this);
    frames->setObjectName(QStringLiteral("frames"));
    frames->setRange(1, 99);
    frames->setWhatsThis(
        tr("Enter the number of images which are created for the animation every second."));
    imageCount = new QLabel(this);
    imageCount->setObjectName(QStringLiteral("imageCount"));
    label->setBuddy(frames);
    connect(frames, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &PlotExportOptionsPage::onFramesChanged);
    row->addWidget(label);
    row->addWidget(frames);
    row->addWidget(imageCount);
    row->addStretch();
    return row;
}

// The count comes from the view, which knows the length of the animation; the page only passes the
// rate on.
void PlotExportOptionsPage::onFramesChanged(int fps)
{
    imageCount->setText(tr(" results in %1 images").arg(view->frameCount(fps)));
}

// Like the frames box, the slider reports only real changes. It starts at 0, so a stored quality
// of 0 sends no signal and showPage has to fill the percentage label itself.
QHBoxLayout* PlotExportOptionsPage::qualityRow(const QString& labelText, const QString& whatsThis)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(labelText, this);
    quality = qualitySlider(this);
    quality->setObjectName(QStringLiteral("quality"));
    quality->setWhatsThis(whatsThis);
    qualityValue = new QLabel(this);
    qualityValue->setObjectName(QStringLiteral("qualityValue"));
    label->setBuddy(quality);
    connect(quality, &QSlider::valueChanged, this, &PlotExportOptionsPage::onQualityChanged);
    row->addWidget(label);
    row->addWidget(quality);
    row->addWidget(qualityValue);
    return row;
}

void PlotExportOptionsPage::onQualityChanged(int value)
{
    qualityValue->setText(percentText(value));
}

// Which controls exist is decided here once, from the format and time in the record at this
// moment. A page must not outlive a change of either; resetOptions discards it for that reason.
// Controls that don't apply keep their null pointers, and showPage and savePage test for these.
PlotExportRasterOptionsPage::PlotExportRasterOptionsPage(PlotExportFormat* format,
                                                         PlotViewMixin* view, QWidget* parent)
    : PlotExportOptionsPage(format, view, parent)
{
    // Colour reduction is offered for PNG and BMP only, and only if the screen has more than 8
    // bits per pixel.
    const bool withReduce = screenColorDepth() > 8 && (format->format == PlotExportFormat::PNG ||
                                                       format->format == PlotExportFormat::BMP);
    const bool withQuality = format->format == PlotExportFormat::JPEG;
    // The frame rate matters only if the whole animation is exported, which a NaN time marks. A
    // single image of an animated plot gets no frames box.
    const bool withFrames = view->isAnimated() && std::isnan(format->time);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("&Resolution:"), this);
    resolution = new QSpinBox(this);
    resolution->setObjectName(QStringLiteral("resolution"));
    // The minimum, 0, is displayed as "Auto" through the special value text and is stored in the
    // record as 0. One step up from there gives 50 DPI.
    resolution->setRange(0, 1200);
    resolution->setSingleStep(50);
    resolution->setSpecialValueText(tr("Auto"));
    resolution->setWhatsThis(
        tr("Enter the resolution of the image, given in dots per inch (DPI). If <b>Auto</b> is "
           "selected the screens resolution is used.<br/><i>Raster images consist of a grid of "
           "dots (pixels). The resolution defines how many dots per inch make up the image "
           "horizontally and vertically.</i>"));
    label->setBuddy(resolution);
    row->addWidget(label);
    row->addWidget(resolution);
    row->addWidget(new QLabel(tr("DPI"), this));
    row->addStretch();
    layout->addLayout(row);

    if (withReduce) {
        row = new QHBoxLayout;
        reduceColors = new QCheckBox(tr("Reduce to 256 &colors"), this);
        reduceColors->setObjectName(QStringLiteral("reduceColors"));
        reduceColors->setWhatsThis(
            tr("Reduce the number of colors in the image to 256. This results in smaller image "
               "files, but may reduce the images quality, esp. for 3D graphics."));
        row->addWidget(reduceColors);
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

// Copies the record into the controls that exist. The two direct calls refresh the labels even if
// setValue changes nothing and so sends no signal.
void PlotExportRasterOptionsPage::showPage()
{
    resolution->setValue(format->resolution);
    if (reduceColors)
        reduceColors->setChecked(format->reduceColors);
    if (quality) {
        quality->setValue(format->quality);
        onQualityChanged(quality->value());
    }
    if (frames) {
        frames->setValue(format->framesPerSecond);
        onFramesChanged(frames->value());
    }
}

// The direction doesn't matter here: going back keeps the entered options just as going forward
// does. Values of missing controls stay as they are in the record.
bool PlotExportRasterOptionsPage::savePage(bool)
{
    format->resolution = resolution->value();
    if (reduceColors)
        format->reduceColors = reduceColors->isChecked();
    if (quality)
        format->quality = quality->value();
    if (frames)
        format->framesPerSecond = frames->value();
    return true;
}

PlotExport3DVectorOptionsPage::PlotExport3DVectorOptionsPage(PlotExportFormat* format,
                                                             PlotViewMixin* view, QWidget* parent)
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
    // Both radio buttons share the group box as parent, which makes them exclude each other.
    // Checking one in showPage is enough to clear the other.
    bspTree = new QRadioButton(tr("&BSP Tree Algorithm"), group);
    bspTree->setObjectName(QStringLiteral("bspTree"));
    bspTree->setWhatsThis(
        tr("Check to use the BSP tree algorithm for hidden surface removal. Results are often "
           "more precise than with Painters algorithm, but may produce larger files."));
    painters = new QRadioButton(tr("&Painters Algorithm"), group);
    painters->setObjectName(QStringLiteral("painters"));
    painters->setWhatsThis(
        tr("Check to use the Painters algorithm for hidden surface removal. Produces smaller "
           "files than BSP tree algorithm, but may be less precise, esp. in case of "
           "intersecting surfaces. May also be much slower in some cases."));
    groupLayout->addWidget(bspTree);
    groupLayout->addWidget(painters);
    layout->addWidget(group);
    layout->addStretch();
}

QString PlotExport3DVectorOptionsPage::pageTitle() const
{
    return tr("3D Vector Image Options");
}

// A stored hiddenSurface of 1 selects the Painters algorithm; any other value selects the BSP
// tree.
void PlotExport3DVectorOptionsPage::showPage()
{
    quality->setValue(format->quality);
    if (format->hiddenSurface == 1)
        painters->setChecked(true);
    else
        bspTree->setChecked(true);
    onQualityChanged(format->quality);
}

bool PlotExport3DVectorOptionsPage::savePage(bool)
{
    format->quality = quality->value();
    // Writes back 1 or 2 and nothing else, so a record that held 0 holds 2 after the BSP tree page
    // state is saved.
    format->hiddenSurface = painters->isChecked() ? 1 : 2;
    return true;
}

PlotExportAnimationOptionsPage::PlotExportAnimationOptionsPage(PlotExportFormat* format,
                                                               PlotViewMixin* view, QWidget* parent)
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
    // A negative rate counts as not chosen yet and becomes 15. Other values go in as they are, and
    // the spin box limits them to 1 to 99, so 120 would show as 99.
    frames->setValue(format->framesPerSecond < 0 ? 15 : format->framesPerSecond);
    onFramesChanged(frames->value());
}

bool PlotExportAnimationOptionsPage::savePage(bool)
{
    format->framesPerSecond = frames->value();
    return true;
}

// Builds the fixed pages once; only the options page comes and goes later. The widgets and the
// format list must exist before resetFormat and showWelcomePage run, because these work on them.
PlotExportWizard::PlotExportWizard(PlotViewMixin* view, QWidget* parent)
    : QDialog(parent),
      view(view)
{
    setWindowTitle(tr("Export Graphics"));
    setWhatsThis(
        tr("This dialog guides you through exporting a graphics to an image file. "
           "Click Next to get to the next page. Click Export on the final page to "
           "create the image file."));

    titleLabel = new QLabel(this);
    titleLabel->setTextFormat(Qt::RichText);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    backButton = new QPushButton(tr("< &Back"), this);
    backButton->setWhatsThis(tr("Click to go to the previous page."));
    connect(backButton, &QPushButton::clicked, this, &PlotExportWizard::goBack);
    nextButton = new QPushButton(tr("Next >"), this);
    nextButton->setWhatsThis(tr("Click to go to the next page."));
    connect(nextButton, &QPushButton::clicked, this, &PlotExportWizard::goForward);
    exportButton = new QPushButton(tr("&Export"), this);
    exportButton->setWhatsThis(tr("Click to export the graphics to an image file."));
    connect(exportButton, &QPushButton::clicked, this, &PlotExportWizard::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(separator(this));
    // The layout shows one page at a time. Its current widget is the wizard's only record of where
    // the user is, and goBack, goForward and savePage compare against it.
    pages = new QStackedLayout;
    layout->addLayout(pages);
    layout->addWidget(separator(this));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(backButton);
    buttons->addWidget(nextButton);
    buttons->addWidget(exportButton);
    layout->addLayout(buttons);

    welcomePage = new QWidget(this);
    auto* welcomeLayout = new QVBoxLayout(welcomePage);
    auto* welcome = new QLabel(
        tr("This guide will help you exporting the graphics to an image file."), welcomePage);
    welcome->setTextFormat(Qt::RichText);
    welcomeLayout->addWidget(welcome);
    welcomeLayout->addStretch();
    pages->addWidget(welcomePage);

    animationPage = new QWidget(this);
    auto* animationLayout = new QVBoxLayout(animationPage);
    wholeSequence = new QRadioButton(tr("Export whole animation &sequence"), animationPage);
    wholeSequence->setObjectName(QStringLiteral("wholeSequence"));
    wholeSequence->setWhatsThis(
        tr("Select to export the whole animation as a movie or image sequence."));
    currentImage = new QRadioButton(tr("Export current &image of animation only"), animationPage);
    currentImage->setObjectName(QStringLiteral("currentImage"));
    currentImage->setWhatsThis(
        tr("Select to export a single image of the current time step of the animation only."));
    animationLayout->addWidget(wholeSequence);
    animationLayout->addWidget(currentImage);
    animationLayout->addStretch();
    pages->addWidget(animationPage);

    formatPage = new QWidget(this);
    auto* formatLayout = new QVBoxLayout(formatPage);
    auto* row = new QHBoxLayout;
    auto* formatLabel = new QLabel(tr("&Image format:"), formatPage);
    formatCombo = new QComboBox(formatPage);
    formatCombo->setObjectName(QStringLiteral("formatCombo"));
    formatCombo->setEditable(false);
    formatCombo->setInsertPolicy(QComboBox::NoInsert);
    formatCombo->setWhatsThis(tr("Choose the image format you want to export."));
    formatLabel->setBuddy(formatCombo);
    // The activated signal comes from choices of the user, not from setCurrentIndex. Code that
    // selects a format itself, as showFormatPage does, has to call updateFormatInfo on its own.
    connect(formatCombo, QOverload<int>::of(&QComboBox::activated), this,
            &PlotExportWizard::updateFormatInfo);
    row->addWidget(formatLabel);
    row->addWidget(formatCombo, 1);
    formatLayout->addLayout(row);

    row = new QHBoxLayout;
    auto* formatIcon = new QLabel(formatPage);
    formatIcon->setPixmap(infoPixmap());
    formatIcon->setAlignment(Qt::AlignTop);
    formatInfo = new QLabel(formatPage);
    formatInfo->setObjectName(QStringLiteral("formatInfo"));
    formatInfo->setTextFormat(Qt::RichText);
    formatInfo->setWordWrap(true);
    formatInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Reserves room for about eight lines, for example 104 pixels with a 13 pixel font, so that
    // the rows below keep their place when a longer or shorter description appears. QFontInfo
    // gives a pixel size even for fonts set in points.
    formatInfo->setMinimumHeight(8 * QFontInfo(formatInfo->font()).pixelSize());
    row->addWidget(formatIcon);
    row->addWidget(formatInfo, 1);
    formatLayout->addLayout(row);

    row = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("&File name:"), formatPage);
    fileNameEdit = new QLineEdit(formatPage);
    fileNameEdit->setObjectName(QStringLiteral("fileName"));
    fileNameEdit->setWhatsThis(tr("Enter the image file name to export to."));
    nameLabel->setBuddy(fileNameEdit);
    auto* choose = new QPushButton(tr("Choose..."), formatPage);
    choose->setObjectName(QStringLiteral("choose"));
    choose->setWhatsThis(tr("Click to browse for an image file name to export to."));
    // textChanged also fires for setText, so names set by code pass through onFileNameChanged as
    // well. Whoever wants another overwriteCheck value must set it after the text.
    connect(fileNameEdit, &QLineEdit::textChanged, this, &PlotExportWizard::onFileNameChanged);
    connect(choose, &QPushButton::clicked, this, &PlotExportWizard::browseFileName);
    row->addWidget(nameLabel);
    row->addWidget(fileNameEdit, 1);
    row->addWidget(choose);
    formatLayout->addLayout(row);

    row = new QHBoxLayout;
    fileInfoIcon = new QLabel(formatPage);
    fileInfoIcon->setAlignment(Qt::AlignTop);
    fileInfo = new QLabel(formatPage);
    fileInfo->setObjectName(QStringLiteral("fileInfo"));
    fileInfo->setTextFormat(Qt::RichText);
    fileInfo->setWordWrap(true);
    fileInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    fileInfo->setMinimumHeight(4 * QFontInfo(fileInfo->font()).pixelSize());
    row->addWidget(fileInfoIcon);
    row->addWidget(fileInfo, 1);
    formatLayout->addLayout(row);
    formatLayout->addStretch();
    pages->addWidget(formatPage);
    // Filled here in any case, because resetFormat refills the list only if the default format
    // differs from the one already stored.
    resetFormatCombo();

    resetFormat();
    showWelcomePage();
}

// The time alone isn't enough: a plot without animation may hold a NaN time too, and it has no
// sequence to export.
bool PlotExportWizard::wholeAnimation() const
{
    return view->isAnimated() && std::isnan(format.time);
}

QWidget* PlotExportWizard::currentPage() const
{
    return pages->currentWidget();
}

// Export closes the dialog only if the current page could be saved. On the format page an empty
// name or a declined replacement keeps it open.
void PlotExportWizard::accept()
{
    if (savePage(true))
        QDialog::accept();
}

// Saves without the checks meant for leaving forward, so a half-finished file name doesn't block
// the way back. The animation page is skipped for plots that aren't animated, as in goForward.
void PlotExportWizard::goBack()
{
    if (!savePage(false))
        return;
    QWidget* page = pages->currentWidget();
    if (page == animationPage)
        showWelcomePage();
    else if (page == formatPage) {
        if (view->isAnimated())
            showAnimationPage();
        else
            showWelcomePage();
    } else if (options && page == options)
        showFormatPage();
}

// The page is saved before the next one is chosen, since saving can change the format and with it
// the answer of hasOptions. On a format page without options nothing follows; there the Export
// button is active instead.
void PlotExportWizard::goForward()
{
    if (!savePage(true))
        return;
    QWidget* page = pages->currentWidget();
    if (page == welcomePage) {
        if (view->isAnimated())
            showAnimationPage();
        else
            showFormatPage();
    } else if (page == animationPage)
        showFormatPage();
    else if (page == formatPage && hasOptions(format.format))
        showOptionsPage();
}

// Stores the page on view in the record and returns false if the wizard has to stay on it. With
// forward false the file name is stored unchecked. The welcome page has nothing to store and falls
// through to true.
bool PlotExportWizard::savePage(bool forward)
{
    QWidget* page = pages->currentWidget();
    if (page == animationPage) {
        // The time of a fresh record stands for the whole sequence; the other choice takes the
        // time step the view shows now.
        const double time =
            wholeSequence->isChecked() ? PlotExportFormat().time : view->currentAnimationTime();
        // Compares only whether the times are NaN. NaN is unequal even to itself, so comparing the
        // values would report a change on every pass and throw away the chosen format and options.
        if (std::isnan(time) != std::isnan(format.time)) {
            // The time has to be stored before the list is refilled, because resetFormatCombo asks
            // wholeAnimation, which reads it. The default format comes before the list too, as the
            // refill ends by selecting the stored format.
            format.time = time;
            // The offered formats differ between the two choices, so the
            // list and the options start afresh even when the default
            // format stays the same.
            format.setDefaultFormat(view->isAnimated());
            resetFormatCombo();
            resetOptions();
        }
        return true;
    }
    if (page == formatPage) {
        // None means that the combo has no usable selection, so there is no format to go on with
        // in either direction.
        if (selectedFormat() == PlotExportFormat::None)
            return false;
        takeSelectedFormat();
        const QString name = fileNameEdit->text().trimmed();
        if (forward) {
            // The name is already trimmed, so one made of blanks only is refused as well.
            if (name.isEmpty()) {
                QMessageBox::warning(this, messageBoxTitle(), tr("Please enter a file name."),
                                     QMessageBox::Ok);
                fileNameEdit->setFocus();
                return false;
            }
            if (overwriteCheck && QFile::exists(name)) {
                QMessageBox box(QMessageBox::Warning, messageBoxTitle(),
                                tr("File '%1' already exists. Replace it?").arg(name),
                                QMessageBox::NoButton, this);
                // Plain text keeps a file name with characters such as < or & from being read as
                // markup.
                box.setTextFormat(Qt::PlainText);
                QPushButton* replace = box.addButton(tr("Replace File"), QMessageBox::AcceptRole);
                QPushButton* change =
                    box.addButton(tr("Change File Name"), QMessageBox::RejectRole);
                box.setDefaultButton(change);
                // Escape and closing the box count as "Change File Name", so the file is replaced
                // only after an explicit click on the other button.
                box.setEscapeButton(change);
                box.exec();
                if (box.clickedButton() != replace) {
                    fileNameEdit->setFocus();
                    return false;
                }
                // The answer holds until the name is edited or the format page is shown again;
                // both set the flag back to true.
                overwriteCheck = false;
            }
        }
        format.fileName = name;
        return true;
    }
    if (options && page == options)
        return options->savePage(forward);
    return true;
}

bool PlotExportWizard::hasOptions(PlotExportFormat::Format f) const
{
    return optionsKind(f) != OptionsKind::None;
}

// Raster formats have options in every case. EPS has them only for 3D plots, and JVX only for a
// whole animation, where the frame rate counts. The answer thus depends on the view and the stored
// time as well as on f, and the same format can end the wizard in one case and lead to another
// page in the next.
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
        return view->is3DPlot() ? OptionsKind::Vector3d : OptionsKind::None;
    case PlotExportFormat::JVX:
        return wholeAnimation() ? OptionsKind::Animation : OptionsKind::None;
    default:
        return OptionsKind::None;
    }
}

// Each entry carries its format as an integer in the user data, so the translated text plays no
// part. No selection or data that isn't a number gives None.
PlotExportFormat::Format PlotExportWizard::selectedFormat() const
{
    if (!formatCombo || formatCombo->currentIndex() < 0)
        return PlotExportFormat::None;
    bool ok = false;
    const int value = formatCombo->currentData(Qt::UserRole).toInt(&ok);
    return ok ? PlotExportFormat::Format(value) : PlotExportFormat::None;
}

// A format that isn't in the list leaves the selection alone. Combo and record then differ, and
// the next takeSelectedFormat puts the combo's format into the record.
void PlotExportWizard::selectFormat(PlotExportFormat::Format f)
{
    if (selectedFormat() == f)
        return;
    const int index = formatCombo->findData(int(f), Qt::UserRole);
    if (index >= 0)
        formatCombo->setCurrentIndex(index);
}

void PlotExportWizard::showWelcomePage()
{
    setPageTitle(tr("Graphics Export Guide"));
    pages->setCurrentWidget(welcomePage);
    enableButtons(true, false);
}

// The radio buttons are set from the record on each visit, so the earlier choice is shown again
// after going back.
void PlotExportWizard::showAnimationPage()
{
    setPageTitle(tr("Create Movie or Snapshot"));
    if (std::isnan(format.time))
        wholeSequence->setChecked(true);
    else
        currentImage->setChecked(true);
    pages->setCurrentWidget(animationPage);
    enableButtons(false, false);
}

void PlotExportWizard::showFormatPage()
{
    setPageTitle(tr("Image Format and File Name"));
    // The combo must match the record before the text is set. Setting the text can run
    // updateFileInfo, which takes over the combo's format; with an old selection still there, that
    // would overwrite the stored format and reset the options.
    selectFormat(format.format);
    fileNameEdit->setText(format.fileName);
    // Set after the text, whose change sets it as well.
    overwriteCheck = true;
    pages->setCurrentWidget(formatPage);
    // Also sets the buttons, because only the format decides whether Next or Export applies here.
    updateFormatInfo();
}

// Builds the options page on the first visit and uses it again until resetOptions drops it. The
// page works directly on the wizard's record through a pointer, so its savePage needs no copying
// back. If the format has no options the current page stays on view.
void PlotExportWizard::showOptionsPage()
{
    if (!options) {
        switch (optionsKind(format.format)) {
        case OptionsKind::Raster:
            options = new PlotExportRasterOptionsPage(&format, view, this);
            break;
        case OptionsKind::Vector3d:
            options = new PlotExport3DVectorOptionsPage(&format, view, this);
            break;
        case OptionsKind::Animation:
            options = new PlotExportAnimationOptionsPage(&format, view, this);
            break;
        case OptionsKind::None:
            break;
        }
        if (!options)
            return;
        pages->addWidget(options);
    }
    setPageTitle(options->pageTitle());
    // Fills the controls from the record before the page becomes visible, also when an existing
    // page is used again.
    options->showPage();
    pages->setCurrentWidget(options);
    enableButtons(false, true);
}

void PlotExportWizard::setPageTitle(const QString& title)
{
    titleLabel->setText(QLatin1String(kBoldBegin) + title + QLatin1String(kBoldEnd));
}

// Exactly one of Next and Export is enabled, and the same one is the default button, so the Enter
// key follows the way through the pages.
void PlotExportWizard::enableButtons(bool first, bool last)
{
    backButton->setEnabled(!first);
    nextButton->setEnabled(!last);
    nextButton->setDefault(!last);
    exportButton->setEnabled(last);
    exportButton->setDefault(last);
}

// Options belong to a format, so a different one resets them to defaults and discards the options
// page. With the same format nothing happens, which makes it cheap to call on each update and
// keeps options that were already chosen.
void PlotExportWizard::takeSelectedFormat()
{
    const PlotExportFormat::Format f = selectedFormat();
    if (f != format.format) {
        format.format = f;
        resetOptions();
    }
}

// Runs when the page is shown and when the user picks a format. The combo's choice goes into the
// record first, because the description, the file names and the buttons below are derived from it.
// A format without a case gets an empty description.
void PlotExportWizard::updateFormatInfo()
{
    takeSelectedFormat();
    QString text;
    switch (format.format) {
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
    if (format.isImageSequence(view->isAnimated()))
        text += tr(" The animation is exported as a sequence of image files.");
    formatInfo->setText(text);
    updateFileInfo();
    // With options to follow, Next leads on; without them this is the last page and Export takes
    // over. Back works in both cases.
    enableButtons(false, !hasOptions(format.format));
}

// Shows a preview of the first three names of an image sequence and clears it for a single file or
// a missing name. The names go into the text with one arg call, which replaces the places in one
// pass, so a "%2" inside a file name stays as it is.
void PlotExportWizard::updateFileInfo()
{
    takeSelectedFormat();
    QString first = format.indexedImageFileName(fileNameEdit->text().trimmed(), 1);
    if (first.isEmpty() || !format.isImageSequence(view->isAnimated())) {
        fileInfoIcon->clear();
        fileInfo->clear();
        return;
    }
    // The icon is loaded only if the label has none, since this runs on each edit of the name.
    if (fileInfoIcon->pixmap(Qt::ReturnByValue).isNull())
        fileInfoIcon->setPixmap(infoPixmap());
    // Drops the directory: "/tmp/plot1.png" becomes "plot1.png". Without a slash lastIndexOf gives
    // -1, so mid starts at 0 and keeps the whole name.
    first = first.mid(first.lastIndexOf(QLatin1Char('/')) + 1);
    // The second and third names come from changing the last digit 1 of the first: "plot1.png"
    // leads to "plot2.png" and "plot3.png". If there is no 1, the three names stay equal.
    const int one = first.lastIndexOf(QLatin1Char('1'));
    QString second = first, third = first;
    if (one >= 0) {
        second[one] = QLatin1Char('2');
        third[one] = QLatin1Char('3');
    }
    // The names are the user's: shown as text, not markup.
    fileInfo->setText(
        tr("The image files will be named %1, %2, %3...")
            .arg(first.toHtmlEscaped(), second.toHtmlEscaped(), third.toHtmlEscaped()));
}

// A consent to replace a file was given for the old name, so a new one has to be checked again.
void PlotExportWizard::onFileNameChanged()
{
    overwriteCheck = true;
    updateFileInfo();
}

void PlotExportWizard::browseFileName()
{
    AppServices* app = appServices();
    const QString name = QFileDialog::getSaveFileName(this, tr("Choose Image File Name"),
                                                      app ? app->defaultFileDir() : QString());
    // An empty name means the dialog was cancelled; the name entered before stays.
    if (name.isEmpty())
        return;
    if (app)
        app->setDefaultFileDir(name);
    fileNameEdit->setText(name);
    // The save dialog has already asked about replacing an existing file, so savePage needn't ask
    // again. This must follow setText, whose change signal sets the flag to true.
    overwriteCheck = false;
}

// List and options are renewed only if the default differs from the format stored before;
// otherwise both stay as they are.
void PlotExportWizard::resetFormat()
{
    const PlotExportFormat::Format before = format.format;
    format.setDefaultFormat(view->isAnimated());
    if (format.format != before) {
        resetFormatCombo();
        resetOptions();
    }
}

// Callers store the new format before they call this. The pointer is cleared at once, while
// deleteLater leaves the page alive until control is back in the event loop. In between, savePage
// and goBack no longer see it, and the next showOptionsPage builds a page for the new format.
void PlotExportWizard::resetOptions()
{
    format.setDefaultOptions();
    if (options) {
        options->deleteLater();
        options = nullptr;
    }
}

// Rebuilds the list for the current choice of whole animation or single image. An animated plot
// exported as a single image gets no XPD or XPZ, and a 3D plot gets no SVG. Formats added through
// addQt appear only if Qt reports support for them, so the list can differ between installations.
void PlotExportWizard::resetFormatCombo()
{
    formatCombo->clear();
    auto add = [this](const QString& text, PlotExportFormat::Format f) {
        // The format is stored as an int because selectFormat searches for an int and
        // selectedFormat converts back from one.
        formatCombo->addItem(QIcon(), text, int(f));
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
        if (!view->is3DPlot())
            add(tr("SVG"), PlotExportFormat::SVG);
        add(tr("JVX"), PlotExportFormat::JVX);
        add(tr("JVD"), PlotExportFormat::JVD);
        if (!view->isAnimated()) {
            add(tr("XPD"), PlotExportFormat::XPD);
            add(tr("XPZ"), PlotExportFormat::XPZ);
        }
    }
    // Filling an empty combo selects its first entry. This puts the stored format back; if the new
    // list lacks it, the first entry stays selected.
    selectFormat(format.format);
}
