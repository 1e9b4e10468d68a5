#include "configdlg.h"

#include "uicore/appservices.h"
#include "uicore/dialoghelpers.h"
#include "uicore/fontcombos.h"
#include "uicore/kxfileedit.h"
#include "uicore/okcancelrow.h"
#include "stylepanes/defaultstylesdlg.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedLayout>

namespace {

// The category list: bold items, narrower than a plain list.
class ListWidget : public QListWidget {
public:
    explicit ListWidget(QWidget* parent) : QListWidget(parent) { setSpacing(6); }

    QSize sizeHint() const override
    {
        QSize size = QAbstractScrollArea::sizeHint();
        size.setWidth(size.width() * 3 / 4);
        return size;
    }

protected:
    QStyleOptionViewItem viewOptions() const override
    {
        QStyleOptionViewItem options = QListWidget::viewOptions();
        options.font.setWeight(75);
        return options;
    }
};

QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QLabel* noteLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

KxFileEdit* fileEdit(KxFileEdit::Mode mode, const QString& whatsThis, QWidget* parent)
{
    auto* edit = new KxFileEdit(parent);
    edit->setMode(mode);
    edit->setWhatsThis(whatsThis);
    return edit;
}

FontFamilyCombo* makeFontCombo(QWidget* parent, const QString& family, const QString& whatsThis)
{
    auto* combo = new FontFamilyCombo(false, parent);
    combo->setFontFamily(family);
    combo->setWhatsThis(whatsThis);
    combo->setEnabled(!family.isEmpty());
    return combo;
}

QCheckBox* checkBox(const QString& text, const QString& whatsThis, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setWhatsThis(whatsThis);
    return box;
}

}  // namespace

ConfigDlg::ConfigDlg(QWidget* parent)
    : QDialog(parent),
      notebookSettings_(*appServices()->defaultNotebookSettings())
{
    AppServices* app = appServices();
    setWindowTitle(tr("Configure Kalix"));
    setWhatsThis(tr("Configure Kalix by changing this settings."));

    categories_ = new ListWidget(this);
    struct Category {
        QString text, icon, whatsThis;
    };
    const Category categories[4] = {
        {tr("Notebook"), QStringLiteral("22/filenew.png"),
         tr("Click to edit the default Notebook settings.")},
        {tr("User Interface"), QStringLiteral("22/style.png"),
         tr("Click to edit the user interface settings.")},
        {tr("Fonts"), QStringLiteral("22/fonts.png"),
         tr("Click to edit the default font settings.")},
        {tr("Kernel"), QStringLiteral("22/misc.png"),
         tr("Click to edit the Kalix kernels settings.")},
    };
    QListWidgetItem* items[4];
    for (int i = 0; i < 4; ++i) {
        items[i] = new QListWidgetItem(categories[i].text, categories_);
        items[i]->setData(Qt::DecorationRole, app->uiPixmap(categories[i].icon));
        items[i]->setData(Qt::WhatsThisRole, categories[i].whatsThis);
    }
    notebookItem_ = items[0];
    userInterfaceItem_ = items[1];
    fontsItem_ = items[2];
    kernelItem_ = items[3];
    categories_->setSelectionMode(QAbstractItemView::SingleSelection);
    notebookItem_->setSelected(true);
    categories_->setWhatsThis(tr("Choose the settings you want to configure."));
    connect(categories_, &QListWidget::itemSelectionChanged, this, &ConfigDlg::categoryChanged);

    pages_ = new QStackedLayout;
    const QString pageHelp[4] = {tr("Change notebook settings on this page."),
                                 tr("Change user interface settings on this page."),
                                 tr("Change font substitutions on this page."),
                                 tr("Change Kalix kernel settings on this page.")};
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(this);
        pages[i]->setWhatsThis(pageHelp[i]);
        pages_->addWidget(pages[i]);
    }
    pages_->setCurrentIndex(0);

    // Notebook page.
    QWidget* page = pages[0];
    auto* formats = new QPushButton(tr("Formats..."), page);
    formats->setWhatsThis(tr("Choose default formats for new Notebooks."));
    connect(formats, &QPushButton::clicked, this, &ConfigDlg::changeNotebookFormats);
    {
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(noteLabel(
            tr("Choose default settings used for new Notebooks. Existing Notebooks are not "
               "affected."),
            page));
        auto* row = new QHBoxLayout;
        row->addWidget(formats);
        row->addStretch();
        layout->addLayout(row);
        layout->addStretch();
    }

    // User Interface page.
    page = pages[1];
    auto* toolbars = new QGroupBox(tr("Toolbars"), page);
    largeIcons_ = checkBox(tr("&Large Icons"),
                           tr("Select to show large button icons in the toolbars."), toolbars);
    showLabels_ = checkBox(tr("&Show Labels"),
                           tr("Select to show text labels for toolbar buttons."), toolbars);
    auto* graphics = new QGroupBox(tr("Graphics"), page);
    accelerateGL_ = checkBox(
        tr("&Accelerate OpenGL"),
        tr("Select to accelerate 3D graphics which are rendered by OpenGL. <b>Note:</b> "
           "Selecting this option may cause problems with some graphics cards and drivers."),
        graphics);
    printResolution_ = new QSpinBox(graphics);
    printResolution_->setRange(0, 1200);
    printResolution_->setSingleStep(50);
    printResolution_->setSpecialValueText(tr("Auto"));
    printResolution_->setWhatsThis(
        tr("Enter the maximal resolution of 3D graphics used for printing. The resolution is "
           "given in dots per inch (DPI). If <b>Auto</b> is selected the printers resolution is "
           "used. <b>Note:</b> This may result in very memory-consuming printouts and slow "
           "printing for high resolutions. A resolution of 150-300 DPI should be sufficient in "
           "most cases."));
    disableGL_ = checkBox(
        tr("&Disable OpenGL"),
        tr("Select to disable rendering of 3D graphics. <b>Note:</b> You need to disable OpenGL "
           "only if you encounter severe problems caused by invalid OpenGL configurations, for "
           "example when working on remote systems. Enabling OpenGL takes effect not before you "
           "start Kalix again."),
        graphics);
    hideHelpButtons_ = checkBox(
        tr("Hide help buttons in dialogs."),
        tr("Select to hide context help buttons in dialog boxes. May be useful if your window "
           "manager already shows context help buttons in the title bars of dialogs."),
        page);
    hideSplash_ = checkBox(tr("Hide splash screen."),
                           tr("Select to hide the splash screen during startup."), page);
    webBrowser_ =
        fileEdit(KxFileEdit::File, tr("Enter the path name of your preferred web browser."), page);
    uiFile_ = fileEdit(KxFileEdit::File,
                       tr("Enter the path name of the user interface setup file or folder."), page);
    uiFile_->setFileFilter(tr("ZIP Archive (*.zip)"));
    units_ = new QComboBox(page);
    units_->setEditable(false);
    units_->addItems(Unit::names());
    units_->setWhatsThis(
        tr("Select the kind of units shown in the formatting dialogs. px is a "
           "shorthand for pixels, pt for points (1/72 in)."));
    {
        auto* layout = new QVBoxLayout(page);
        auto* groups = new QHBoxLayout;
        auto* toolbarsLayout = new QVBoxLayout(toolbars);
        toolbarsLayout->addWidget(largeIcons_);
        toolbarsLayout->addWidget(showLabels_);
        toolbarsLayout->addStretch();
        auto* graphicsLayout = new QVBoxLayout(graphics);
        auto* resolution = new QHBoxLayout;
        resolution->addWidget(buddyLabel(tr("&Resolution:"), printResolution_, graphics));
        resolution->addWidget(printResolution_);
        resolution->addWidget(new QLabel(tr("DPI"), graphics));
        resolution->addStretch();
        graphicsLayout->addLayout(resolution);
        graphicsLayout->addWidget(accelerateGL_);
        graphicsLayout->addWidget(disableGL_);
        groups->addWidget(toolbars);
        groups->addWidget(graphics);
        groups->addStretch();
        layout->addLayout(groups);
        auto* unitsRow = new QHBoxLayout;
        unitsRow->addWidget(buddyLabel(tr("&Units:"), units_, page));
        unitsRow->addWidget(units_);
        unitsRow->addStretch();
        layout->addLayout(unitsRow);
        layout->addWidget(hideHelpButtons_);
        layout->addWidget(hideSplash_);
        auto* grid = new QGridLayout;
        grid->addWidget(buddyLabel(tr("&Web Browser:"), webBrowser_, page), 0, 0);
        grid->addWidget(webBrowser_, 0, 1);
        grid->addWidget(buddyLabel(tr("UI &File:"), uiFile_, page), 1, 0);
        grid->addWidget(uiFile_, 1, 1);
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        layout->addStretch();
    }

    // Fonts page.
    page = pages[2];
    QString serif, sansSerif, monospace;
    app->readFontSubstitutions(serif, sansSerif, monospace);
    serifFont_ =
        makeFontCombo(page, serif, tr("Select a serif font used to replace 'Generic Serif'."));
    sansSerifFont_ = makeFontCombo(
        page, sansSerif, tr("Select a sans-serif font used to replace 'Generic Sans Serif'."));
    monospaceFont_ = makeFontCombo(
        page, monospace, tr("Select a typewriter font used to replace 'Generic Monospace'."));
    {
        auto* grid = new QGridLayout(page);
        grid->addWidget(noteLabel(tr("Define substitute fonts for the named standard fonts. You "
                                     "must restart Kalix for these substitutions to take "
                                     "effect."),
                                  page),
                        0, 0, 1, 2);
        grid->addWidget(buddyLabel(tr("&Generic Serif:"), serifFont_, page), 1, 0);
        grid->addWidget(serifFont_, 1, 1);
        grid->addWidget(buddyLabel(tr("Generic &Sans Serif:"), sansSerifFont_, page), 2, 0);
        grid->addWidget(sansSerifFont_, 2, 1);
        grid->addWidget(buddyLabel(tr("Generic &Monospace:"), monospaceFont_, page), 3, 0);
        grid->addWidget(monospaceFont_, 3, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(4, 1);
    }

    // Kernel page.
    page = pages[3];
    kernel_ = fileEdit(KxFileEdit::File,
                       tr("Enter the path name of the Kalix kernel you want to work with."), page);
    library_ = fileEdit(KxFileEdit::Directory,
                        tr("Enter the path name of the folder holding the Kalix library you want "
                           "to work with."),
                        page);
    modules_ = fileEdit(KxFileEdit::Directory,
                        tr("Enter the path name of the folder holding the Kalix dynamic modules "
                           "you want to work with."),
                        page);
    userInit_ = fileEdit(KxFileEdit::Directory,
                         tr("Enter the path name of the folder holding your users initialization "
                            "file 'userinit.kx'."),
                         page);
    arguments_ = new QLineEdit(page);
    arguments_->setWhatsThis(
        tr("Enter additional arbitrary command line arguments for the Kalix kernel."));
    resetButton_ = new QPushButton(tr("&Reset To Defaults"), page);
    resetButton_->setWhatsThis(tr("Reset the kernel settings to their default values."));
    {
        auto* layout = new QVBoxLayout(page);
        auto* grid = new QGridLayout;
        grid->addWidget(noteLabel(tr("These settings take effect only when a new kernel is "
                                     "started. Running kernels are not affected."),
                                  page),
                        0, 0, 1, 2);
        const QPair<QString, QWidget*> rows[5] = {{tr("&Kernel:"), kernel_},
                                                  {tr("&Library Path:"), library_},
                                                  {tr("&Modules Path:"), modules_},
                                                  {tr("&User Init Path:"), userInit_},
                                                  {tr("&Arguments:"), arguments_}};
        for (int i = 0; i < 5; ++i) {
            grid->addWidget(buddyLabel(rows[i].first, rows[i].second, page), i + 1, 0);
            grid->addWidget(rows[i].second, i + 1, 1);
        }
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(resetButton_);
        layout->addLayout(row);
        layout->addStretch();
    }
    connect(resetButton_, &QPushButton::clicked, this, &ConfigDlg::resetKernelArgs);

    auto* separator = new QFrame(this);
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    separator->setLineWidth(1);
    separator->setMidLineWidth(0);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(categories_, 0);
    top->addLayout(pages_, 1);
    layout->addLayout(top, 1);
    layout->addWidget(separator);
    layout->addLayout(makeOkCancelRow(this));

    // Initial values.
    QSettings settings;
    uiFile_->setFileName(settings.value(QStringLiteral("ui/uifile")).toString());
    // A stored text that is no number (the program then works in mm) is
    // shown and kept like an unknown number, not taken for px (0).
    bool unitsRead = false;
    int const unitsCode =
        settings.value(QStringLiteral("ui/units"), int(Unit::mm)).toInt(&unitsRead);
    setUnits(Unit(unitsRead ? unitsCode : -1));
    webBrowser_->setFileName(app->webBrowserPath());
    printResolution_->setValue(settings.value(QStringLiteral("plot/printres"), 150).toInt());
    accelerateGL_->setChecked(settings.value(QStringLiteral("plot/directgl"), false).toBool());
    disableGL_->setChecked(!app->enableOpenGL());
    hideHelpButtons_->setChecked(!app->showContextHelpButtons());
    hideSplash_->setChecked(settings.value(QStringLiteral("ui/hidesplash"), false).toBool());
    kernel_->setFileName(app->kernelExePath(false));
    library_->setFileName(app->kernelLibPath(false));
    modules_->setFileName(app->kernelModulesPath(false));
    userInit_->setFileName(app->kernelUserinitPath(false));
    arguments_->setText(settings.value(QStringLiteral("kernel/args")).toString());
}

ConfigDlg::~ConfigDlg() = default;

bool ConfigDlg::showLargeIcons() const
{
    return largeIcons_->isChecked();
}

void ConfigDlg::setShowLargeIcons(bool on)
{
    largeIcons_->setChecked(on);
}

bool ConfigDlg::showButtonLabels() const
{
    return showLabels_->isChecked();
}

void ConfigDlg::setShowButtonLabels(bool on)
{
    showLabels_->setChecked(on);
}

Unit ConfigDlg::units() const
{
    return Unit(units_->currentIndex());
}

void ConfigDlg::setUnits(Unit unit)
{
    // A number outside the list leaves the combo without a current entry.
    units_->setCurrentIndex(unit.code() >= 0 && unit.code() < units_->count() ? unit.code() : -1);
}

void ConfigDlg::categoryChanged()
{
    if (notebookItem_->isSelected())
        pages_->setCurrentIndex(0);
    else if (userInterfaceItem_->isSelected())
        pages_->setCurrentIndex(1);
    else if (fontsItem_->isSelected())
        pages_->setCurrentIndex(2);
    else
        pages_->setCurrentIndex(3);
}

void ConfigDlg::resetKernelArgs()
{
    AppServices* app = appServices();
    kernel_->setFileName(app->kernelExePath(true));
    library_->setFileName(app->kernelLibPath(true));
    modules_->setFileName(app->kernelModulesPath(true));
    userInit_->setFileName(app->kernelUserinitPath(true));
    arguments_->clear();
}

void ConfigDlg::changeNotebookFormats()
{
    DefaultStylesDlg dialog(notebookSettings_, true, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    notebookSettings_ = dialog.settings();
    notebookSettingsChanged_ = true;
}

void ConfigDlg::accept()
{
    AppServices* app = appServices();
    if (notebookSettingsChanged_ && notebookSettings_.saveUserSettings())
        app->reloadDefaultNotebookSettings();
    {
        QSettings settings;
        settings.setValue(QStringLiteral("ui/bigicons"), largeIcons_->isChecked());
        settings.setValue(QStringLiteral("ui/iconlabels"), showLabels_->isChecked());
        // Without a current entry the stored unit stays as it was.
        if (units_->currentIndex() >= 0)
            settings.setValue(QStringLiteral("ui/units"), units().code());
        settings.setValue(QStringLiteral("ui/webbrowser"), webBrowser_->fileName());
        settings.setValue(QStringLiteral("ui/uifile"), uiFile_->fileName());
        settings.setValue(QStringLiteral("plot/printres"), printResolution_->value());
        settings.setValue(QStringLiteral("plot/directgl"), accelerateGL_->isChecked());
        settings.setValue(QStringLiteral("ui/hidesplash"), hideSplash_->isChecked());
    }
    if (!app->enableOpenGL() && !disableGL_->isChecked())
        QMessageBox::information(this, messageBoxTitle(),
                                 tr("You must restart Kalix to enable OpenGL."), QMessageBox::Ok);
    app->setEnableOpenGL(!disableGL_->isChecked());
    app->setShowContextHelpButtons(!hideHelpButtons_->isChecked());

    auto substitute = [](const FontFamilyCombo* combo) {
        return combo->isEnabled() ? combo->currentText() : QString();
    };
    app->changeFontSubstitutions(substitute(serifFont_), substitute(sansSerifFont_),
                                 substitute(monospaceFont_));
    {
        QSettings settings;
        settings.setValue(QStringLiteral("kernel/kernel"), kernel_->fileName());
        settings.setValue(QStringLiteral("kernel/lib"), library_->fileName());
        settings.setValue(QStringLiteral("kernel/modules"), modules_->fileName());
        settings.setValue(QStringLiteral("kernel/userinit"), userInit_->fileName());
        settings.setValue(QStringLiteral("kernel/args"), arguments_->text());
    }
    QDialog::accept();
}
