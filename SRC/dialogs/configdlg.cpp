/*
 * Builds a four-page preferences dialog, fills it from QSettings and the application's
 * ConfigServices, and writes the fields back in accept(). The constructor makes the widgets page
 * by page and loads their values near its end, except for the font combos, which are filled as
 * they are made, and the two toolbar boxes, which the caller sets through the setters. Selecting a
 * category switches the stacked page by position, so list and pages share one order. Edits stay in
 * the widgets and in a private copy of the notebook defaults until accept() stores them;
 * cancelling drops them.
 */
#include "configdlg.h"

#include "configservices.h"

#include "uicore/uiservices.h"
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

    // Takes three quarters of the scroll area's own width hint and keeps its height, so the pages
    // beside the list get more room.
    QSize sizeHint() const override
    {
        QSize size = QAbstractScrollArea::sizeHint();
        // Multiplying before dividing matters in integer arithmetic: 256 * 3 / 4 is 192, while 3 /
        // 4 taken first would be 0.
        size.setWidth(size.width() * 3 / 4);
        return size;
    }

protected:
    // Changes the font in the options handed to the item delegate, so all items are drawn and
    // measured in bold without setting a font on each one. The weight 75 is bold on the 0 to 99
    // scale of Qt 5.
    QStyleOptionViewItem viewOptions() const override
    {
        QStyleOptionViewItem options = QListWidget::viewOptions();
        options.font.setWeight(75);
        return options;
    }
};

// The buddy receives the focus when the user presses the shortcut marked by & in the text, so it
// has to exist before its label is made.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// Rich text is set explicitly, so markup in a translated note is rendered. Word wrap keeps a long
// note from forcing the dialog to the width of its text.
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

// An empty family means that no substitute is set, and the combo then starts disabled. accept()
// relies on this: it reads a disabled combo as an empty name, whatever text it shows.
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

// The reference to services is kept, so services must outlive the dialog. The notebook defaults
// are copied through the returned pointer, which therefore must not be null; working on the copy
// leaves the application's object untouched if the user cancels.
ConfigDlg::ConfigDlg(ConfigServices& services, QWidget* parent)
    : QDialog(parent),
      mServices(services),
      mNotebookSettings(*services.defaultNotebookSettings())
{
    setWindowTitle(tr("Configure Kalix"));
    setWhatsThis(tr("Configure Kalix by changing this settings."));

    mCategories = new ListWidget(this);
    struct Category {
        QString text, icon, whatsThis;
    };
    // The order here fixes the item pointers below and must match the page order in mPages,
    // because categoryChanged() turns the selected item into a page index from 0 to 3.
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
        items[i] = new QListWidgetItem(categories[i].text, mCategories);
        items[i]->setData(Qt::DecorationRole, UiData::pixmap(categories[i].icon));
        items[i]->setData(Qt::WhatsThisRole, categories[i].whatsThis);
    }
    mNotebookItem = items[0];
    mUserInterfaceItem = items[1];
    mFontsItem = items[2];
    mKernelItem = items[3];
    mCategories->setSelectionMode(QAbstractItemView::SingleSelection);
    // Selected before the signal is connected: categoryChanged() uses mPages, which does not exist
    // yet at this point.
    mNotebookItem->setSelected(true);
    mCategories->setWhatsThis(tr("Choose the settings you want to configure."));
    connect(mCategories, &QListWidget::itemSelectionChanged, this, &ConfigDlg::categoryChanged);

    // Created without a parent; it gets one when it is added to the top row at the end of the
    // constructor. The pages themselves are children of the dialog from the start.
    mPages = new QStackedLayout;
    const QString pageHelp[4] = {tr("Change notebook settings on this page."),
                                 tr("Change user interface settings on this page."),
                                 tr("Change font substitutions on this page."),
                                 tr("Change Kalix kernel settings on this page.")};
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(this);
        pages[i]->setWhatsThis(pageHelp[i]);
        mPages->addWidget(pages[i]);
    }
    // Page 0 belongs to the notebook item selected above. Since that selection ran no slot, the
    // two have to be brought into step here.
    mPages->setCurrentIndex(0);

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
    mLargeIcons = checkBox(tr("&Large Icons"),
                           tr("Select to show large button icons in the toolbars."), toolbars);
    mShowLabels = checkBox(tr("&Show Labels"),
                           tr("Select to show text labels for toolbar buttons."), toolbars);
    auto* graphics = new QGroupBox(tr("Graphics"), page);
    mAccelerateGL = checkBox(
        tr("&Accelerate OpenGL"),
        tr("Select to accelerate 3D graphics which are rendered by OpenGL. <b>Note:</b> "
           "Selecting this option may cause problems with some graphics cards and drivers."),
        graphics);
    mPrintResolution = new QSpinBox(graphics);
    // The special text is shown in place of the minimum, so the lower bound must stay 0 for Auto
    // to be stored as 0. From there the arrows step through 50, 100 and so on up to 1200.
    mPrintResolution->setRange(0, 1200);
    mPrintResolution->setSingleStep(50);
    mPrintResolution->setSpecialValueText(tr("Auto"));
    mPrintResolution->setWhatsThis(
        tr("Enter the maximal resolution of 3D graphics used for printing. The resolution is "
           "given in dots per inch (DPI). If <b>Auto</b> is selected the printers resolution is "
           "used. <b>Note:</b> This may result in very memory-consuming printouts and slow "
           "printing for high resolutions. A resolution of 150-300 DPI should be sufficient in "
           "most cases."));
    // The box states the opposite of the setting it stands for, as does the one for help buttons.
    // Both are negated when loaded and again when stored.
    mDisableGL = checkBox(
        tr("&Disable OpenGL"),
        tr("Select to disable rendering of 3D graphics. <b>Note:</b> You need to disable OpenGL "
           "only if you encounter severe problems caused by invalid OpenGL configurations, for "
           "example when working on remote systems. Enabling OpenGL takes effect not before you "
           "start Kalix again."),
        graphics);
    mHideHelpButtons = checkBox(
        tr("Hide help buttons in dialogs."),
        tr("Select to hide context help buttons in dialog boxes. May be useful if your window "
           "manager already shows context help buttons in the title bars of dialogs."),
        page);
    mHideSplash = checkBox(tr("Hide splash screen."),
                           tr("Select to hide the splash screen during startup."), page);
    mWebBrowser =
        fileEdit(KxFileEdit::File, tr("Enter the path name of your preferred web browser."), page);
    mUiFile = fileEdit(KxFileEdit::File,
                       tr("Enter the path name of the user interface setup file or folder."), page);
    mUiFile->setFileFilter(tr("ZIP Archive (*.zip)"));
    mUnits = new QComboBox(page);
    mUnits->setEditable(false);
    // The position of a name in this list is taken as the unit's code by units() and setUnits(),
    // so the names must come in code order, without gaps or sorting.
    mUnits->addItems(Unit::names());
    mUnits->setWhatsThis(
        tr("Select the kind of units shown in the formatting dialogs. px is a "
           "shorthand for pixels, pt for points (1/72 in)."));
    {
        auto* layout = new QVBoxLayout(page);
        auto* groups = new QHBoxLayout;
        auto* toolbarsLayout = new QVBoxLayout(toolbars);
        toolbarsLayout->addWidget(mLargeIcons);
        toolbarsLayout->addWidget(mShowLabels);
        toolbarsLayout->addStretch();
        auto* graphicsLayout = new QVBoxLayout(graphics);
        auto* resolution = new QHBoxLayout;
        resolution->addWidget(buddyLabel(tr("&Resolution:"), mPrintResolution, graphics));
        resolution->addWidget(mPrintResolution);
        resolution->addWidget(new QLabel(tr("DPI"), graphics));
        resolution->addStretch();
        graphicsLayout->addLayout(resolution);
        graphicsLayout->addWidget(mAccelerateGL);
        graphicsLayout->addWidget(mDisableGL);
        groups->addWidget(toolbars);
        groups->addWidget(graphics);
        groups->addStretch();
        layout->addLayout(groups);
        auto* unitsRow = new QHBoxLayout;
        unitsRow->addWidget(buddyLabel(tr("&Units:"), mUnits, page));
        unitsRow->addWidget(mUnits);
        unitsRow->addStretch();
        layout->addLayout(unitsRow);
        layout->addWidget(mHideHelpButtons);
        layout->addWidget(mHideSplash);
        auto* grid = new QGridLayout;
        grid->addWidget(buddyLabel(tr("&Web Browser:"), mWebBrowser, page), 0, 0);
        grid->addWidget(mWebBrowser, 0, 1);
        grid->addWidget(buddyLabel(tr("UI &File:"), mUiFile, page), 1, 0);
        grid->addWidget(mUiFile, 1, 1);
        // Only the column with the edit fields grows, so long paths gain space when the dialog is
        // widened and the labels keep their width.
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        layout->addStretch();
    }

    // Fonts page.
    page = pages[2];
    QString serif, sansSerif, monospace;
    // Fills the three strings by reference. This has to come before the combos are made, since
    // each family also decides whether its combo starts enabled.
    mServices.readFontSubstitutions(serif, sansSerif, monospace);
    mSerifFont =
        makeFontCombo(page, serif, tr("Select a serif font used to replace 'Generic Serif'."));
    mSansSerifFont = makeFontCombo(
        page, sansSerif, tr("Select a sans-serif font used to replace 'Generic Sans Serif'."));
    mMonospaceFont = makeFontCombo(
        page, monospace, tr("Select a typewriter font used to replace 'Generic Monospace'."));
    {
        auto* grid = new QGridLayout(page);
        grid->addWidget(noteLabel(tr("Define substitute fonts for the named standard fonts. You "
                                     "must restart Kalix for these substitutions to take "
                                     "effect."),
                                  page),
                        0, 0, 1, 2);
        grid->addWidget(buddyLabel(tr("&Generic Serif:"), mSerifFont, page), 1, 0);
        grid->addWidget(mSerifFont, 1, 1);
        grid->addWidget(buddyLabel(tr("Generic &Sans Serif:"), mSansSerifFont, page), 2, 0);
        grid->addWidget(mSansSerifFont, 2, 1);
        grid->addWidget(buddyLabel(tr("Generic &Monospace:"), mMonospaceFont, page), 3, 0);
        grid->addWidget(mMonospaceFont, 3, 1);
        grid->setColumnStretch(1, 1);
        // Row 4 holds no widget and takes the surplus height, which keeps the note in row 0 and
        // the combos in rows 1 to 3 together at the top.
        grid->setRowStretch(4, 1);
    }

    // Kernel page.
    page = pages[3];
    mKernel = fileEdit(KxFileEdit::File,
                       tr("Enter the path name of the Kalix kernel you want to work with."), page);
    mLibrary = fileEdit(KxFileEdit::Directory,
                        tr("Enter the path name of the folder holding the Kalix library you want "
                           "to work with."),
                        page);
    mModules = fileEdit(KxFileEdit::Directory,
                        tr("Enter the path name of the folder holding the Kalix dynamic modules "
                           "you want to work with."),
                        page);
    mUserInit = fileEdit(KxFileEdit::Directory,
                         tr("Enter the path name of the folder holding your users initialization "
                            "file 'userinit.kx'."),
                         page);
    mArguments = new QLineEdit(page);
    mArguments->setWhatsThis(
        tr("Enter additional arbitrary command line arguments for the Kalix kernel."));
    mResetButton = new QPushButton(tr("&Reset To Defaults"), page);
    mResetButton->setWhatsThis(tr("Reset the kernel settings to their default values."));
    {
        auto* layout = new QVBoxLayout(page);
        auto* grid = new QGridLayout;
        grid->addWidget(noteLabel(tr("These settings take effect only when a new kernel is "
                                     "started. Running kernels are not affected."),
                                  page),
                        0, 0, 1, 2);
        // Pairs each label with its field so that one loop can lay them out. Qt's default Tab
        // order follows the creation of the fields above, so a new row should be created in the
        // same place as it is listed.
        const QPair<QString, QWidget*> rows[5] = {{tr("&Kernel:"), mKernel},
                                                  {tr("&Library Path:"), mLibrary},
                                                  {tr("&Modules Path:"), mModules},
                                                  {tr("&User Init Path:"), mUserInit},
                                                  {tr("&Arguments:"), mArguments}};
        for (int i = 0; i < 5; ++i) {
            // The note occupies row 0 across both columns, so entry i goes to row i + 1: the
            // kernel path lands in row 1 and the arguments in row 5.
            grid->addWidget(buddyLabel(rows[i].first, rows[i].second, page), i + 1, 0);
            grid->addWidget(rows[i].second, i + 1, 1);
        }
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(mResetButton);
        layout->addLayout(row);
        layout->addStretch();
    }
    // The button only refills the fields. Nothing is stored until accept() runs, so a reset can
    // still be cancelled.
    connect(mResetButton, &QPushButton::clicked, this, &ConfigDlg::resetKernelArgs);

    auto* separator = new QFrame(this);
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    separator->setLineWidth(1);
    separator->setMidLineWidth(0);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(mCategories, 0);
    // The pages get the stretch and the category list none, so extra width goes to the settings.
    top->addLayout(mPages, 1);
    layout->addLayout(top, 1);
    layout->addWidget(separator);
    layout->addLayout(makeOkCancelRow(this));

    // Initial values.
    QSettings settings;
    mUiFile->setFileName(settings.value(QStringLiteral("ui/uifile")).toString());
    // A stored text that is no number (the program then works in mm) is
    // shown and kept like an unknown number, not taken for px (0).
    bool unitsRead = false;
    // A missing key falls back to the code of mm, which converts and counts as read. A stored text
    // such as "abc" fails to convert, so -1 is passed on, the combo shows no entry, and accept()
    // leaves the stored text alone.
    int const unitsCode =
        settings.value(QStringLiteral("ui/units"), int(Unit::mm)).toInt(&unitsRead);
    setUnits(Unit(unitsRead ? unitsCode : -1));
    mWebBrowser->setFileName(mServices.webBrowserPath());
    // The spin box limits what it is given: a stored 2000 becomes 1200, and that is written back
    // on OK. A text that is no number converts to 0 and shows as Auto.
    mPrintResolution->setValue(settings.value(QStringLiteral("plot/printres"), 150).toInt());
    mAccelerateGL->setChecked(settings.value(QStringLiteral("plot/directgl"), false).toBool());
    mDisableGL->setChecked(!mServices.enableOpenGL());
    mHideHelpButtons->setChecked(!mServices.showContextHelpButtons());
    mHideSplash->setChecked(settings.value(QStringLiteral("ui/hidesplash"), false).toBool());
    // Passing false asks for the paths in use, not the installation's defaults, which
    // resetKernelArgs() fetches with true.
    mKernel->setFileName(mServices.kernelExePath(false));
    mLibrary->setFileName(mServices.kernelLibPath(false));
    mModules->setFileName(mServices.kernelModulesPath(false));
    mUserInit->setFileName(mServices.kernelUserinitPath(false));
    mArguments->setText(settings.value(QStringLiteral("kernel/args")).toString());
}

// The widgets and layouts are freed through their Qt parents, and the notebook copy is a plain
// member, so nothing is left to release by hand.
ConfigDlg::~ConfigDlg() = default;

bool ConfigDlg::showLargeIcons() const
{
    return mLargeIcons->isChecked();
}

// The constructor loads no stored value for this box, so the caller should set it before showing
// the dialog; accept() stores whatever state it finds, which is unchecked by default.
void ConfigDlg::setShowLargeIcons(bool on)
{
    mLargeIcons->setChecked(on);
}

bool ConfigDlg::showButtonLabels() const
{
    return mShowLabels->isChecked();
}

// As with the large icons, the starting state has to come from the caller, because accept() writes
// it to the settings in any case.
void ConfigDlg::setShowButtonLabels(bool on)
{
    mShowLabels->setChecked(on);
}

// Without a current entry the index is -1 and the result is a unit with that code, so a caller
// that stores the value has to check for it, as accept() does.
Unit ConfigDlg::units() const
{
    return Unit(mUnits->currentIndex());
}

// Uses the code directly as the list index. Code 0 selects the first name, while -1 or a code
// equal to the number of names clears the selection instead of picking a wrong unit.
void ConfigDlg::setUnits(Unit unit)
{
    // A number outside the list leaves the combo without a current entry.
    mUnits->setCurrentIndex(unit.code() >= 0 && unit.code() < mUnits->count() ? unit.code() : -1);
}

// The list allows at most one selected item, so the order of the tests does not matter. The kernel
// page is the fallback and is also shown if no item is selected.
void ConfigDlg::categoryChanged()
{
    if (mNotebookItem->isSelected())
        mPages->setCurrentIndex(0);
    else if (mUserInterfaceItem->isSelected())
        mPages->setCurrentIndex(1);
    else if (mFontsItem->isSelected())
        mPages->setCurrentIndex(2);
    else
        mPages->setCurrentIndex(3);
}

// Puts the installation's paths into the fields. The arguments have no service to ask; their
// default is empty, just as the constructor shows them when the key is missing.
void ConfigDlg::resetKernelArgs()
{
    mKernel->setFileName(mServices.kernelExePath(true));
    mLibrary->setFileName(mServices.kernelLibPath(true));
    mModules->setFileName(mServices.kernelModulesPath(true));
    mUserInit->setFileName(mServices.kernelUserinitPath(true));
    mArguments->clear();
}

// Starts from the private copy, so opening the formats a second time continues from the earlier
// changes. Leaving that dialog without accepting changes neither the copy nor the flag.
void ConfigDlg::changeNotebookFormats()
{
    DefaultStylesDlg dialog(mNotebookSettings, true, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    mNotebookSettings = dialog.settings();
    // Set whenever the formats dialog is accepted, without comparing old and new values, so
    // accept() may save settings that are equal to the previous ones.
    mNotebookSettingsChanged = true;
}

// Stores everything in one pass, partly straight through QSettings and partly through the services
// for values the application itself holds.
void ConfigDlg::accept()
{
    // The short circuit gives the order: nothing is saved unless the formats were accepted, and
    // the application reloads its defaults only after the save reports success.
    if (mNotebookSettingsChanged && mNotebookSettings.saveUserSettings())
        mServices.reloadDefaultNotebookSettings();
    {
        // The inner block ends this object before the services are called, and its destructor
        // writes out changes that are still pending.
        QSettings settings;
        settings.setValue(QStringLiteral("ui/bigicons"), mLargeIcons->isChecked());
        settings.setValue(QStringLiteral("ui/iconlabels"), mShowLabels->isChecked());
        // Without a current entry the stored unit stays as it was.
        if (mUnits->currentIndex() >= 0)
            settings.setValue(QStringLiteral("ui/units"), units().code());
        settings.setValue(QStringLiteral("ui/webbrowser"), mWebBrowser->fileName());
        settings.setValue(QStringLiteral("ui/uifile"), mUiFile->fileName());
        settings.setValue(QStringLiteral("plot/printres"), mPrintResolution->value());
        settings.setValue(QStringLiteral("plot/directgl"), mAccelerateGL->isChecked());
        settings.setValue(QStringLiteral("ui/hidesplash"), mHideSplash->isChecked());
    }
    // Must run before the next statement, which overwrites the old state compared here. The
    // message appears only when OpenGL was off and is now switched on; switching it off or leaving
    // it as it was stays silent.
    if (!mServices.enableOpenGL() && !mDisableGL->isChecked())
        QMessageBox::information(this, messageBoxTitle(),
                                 tr("You must restart Kalix to enable OpenGL."), QMessageBox::Ok);
    mServices.setEnableOpenGL(!mDisableGL->isChecked());
    mServices.setShowContextHelpButtons(!mHideHelpButtons->isChecked());

    // Turns a disabled combo into an empty string, the mark for no substitute, so its leftover
    // text is not taken for a chosen font.
    auto substitute = [](const FontFamilyCombo* combo) {
        return combo->isEnabled() ? combo->currentText() : QString();
    };
    mServices.changeFontSubstitutions(substitute(mSerifFont), substitute(mSansSerifFont),
                                      substitute(mMonospaceFont));
    {
        // These values are only stored here, exactly as the fields show them, and no running
        // kernel is told about them.
        QSettings settings;
        settings.setValue(QStringLiteral("kernel/kernel"), mKernel->fileName());
        settings.setValue(QStringLiteral("kernel/lib"), mLibrary->fileName());
        settings.setValue(QStringLiteral("kernel/modules"), mModules->fileName());
        settings.setValue(QStringLiteral("kernel/userinit"), mUserInit->fileName());
        settings.setValue(QStringLiteral("kernel/args"), mArguments->text());
    }
    // Comes last, since it hides the dialog and ends exec() with Accepted; by then the caller can
    // already read the new settings.
    QDialog::accept();
}
