/*
 * Lets the user edit the default formats held in a settings object, one at a time, through six
 * panes that share the same space. A table drives it all: each row gives the title, the
 * description, the kind of pane and the token under which the settings keep that format. Choosing
 * another format first stores the visible pane into the settings and then loads the new one, so
 * edits survive moving about in the list. Accepting stores the last visible pane as well, which no
 * later switch would do. Several rows share a pane, so a pane's content has meaning only together
 * with the row shown.
 */
#include "defaultstylesdlg.h"
#include "framestylepane.h"
#include "mathstylepane.h"
#include "pagestylepane.h"
#include "panehelpers.h"
#include "parastylepane.h"
#include "tablestylepane.h"
#include "textstylepane.h"

#include "uicore/uiservices.h"
#include "uicore/dialoghelpers.h"
#include "sheetio/zel_token.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Zel;

namespace {

// The values double as page numbers of the stacked layout, so their order must match the order in
// which the constructor adds the panes.
enum Kind { Characters, Math, Paragraph, Frame, Table, Page };

// One entry of the format chooser. Kind picks the pane and the family of settings functions, and
// item picks the format within that family: Characters with tok_td is the character format of
// table cells.
struct FormatTypeInfo {
    // Both strings are stored untranslated and go through tr() when shown, because the table is
    // static and may be set up before a translator is installed.
    char const* title;
    char const* whatsThis;
    Kind kind;
    TokenRef item;
    // The character properties of the formula output format.
    bool outputMath;
};

// The order of the rows is the order in the chooser, and the row with a null title ends the list.
// Output Math Characters and Output Math edit the same math format of tok_kxOut, the first through
// the text pane and the second through the math pane.
FormatTypeInfo const gFormatType[] = {
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Normal Characters"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the normal character format for a new Notebook."),
     Characters, tok_body, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Normal Paragraph"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the normal paragraph format for a new Notebook."),
     Paragraph, tok_body, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Page"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg", "Defines the page format for a new Notebook."), Page,
     tok_body, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Calculation Frame"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg", "Defines the frame format for a new calculation."),
     Frame, tok_calc, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Calculation Input Characters"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the character format for the input of a new calculation."),
     Characters, tok_kxIn, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Calculation Input Paragraph"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the paragraph format for the input of a new calculation."),
     Paragraph, tok_kxIn, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Calculation Output Plain Characters"),
     QT_TRANSLATE_NOOP(
         "DefaultStylesDlg",
         "Defines the character format for the plain text output of a new calculation."),
     Characters, tok_kxOut, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Calculation Output Math Characters"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the character format for the formula output of a new calculation."),
     Characters, tok_kxOut, true},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Calculation Output Math"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the math format for the formula output of a new calculation."),
     Math, tok_kxOut, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Calculation Output Paragraph"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the paragraph format for the output of a new calculation."),
     Paragraph, tok_kxOut, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Table"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg", "Defines the table format for a new table."), Table,
     tok_body, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Table Cell Characters"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the character format for a cell of a new table."),
     Characters, tok_td, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Table Cell Paragraph"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg",
                       "Defines the paragraph format for a cell of a new table."),
     Paragraph, tok_td, false},
    {QT_TRANSLATE_NOOP("DefaultStylesDlg", "Normal Frame"),
     QT_TRANSLATE_NOOP("DefaultStylesDlg", "Defines the frame format for a new normal frame."),
     Frame, tok_body, false},
    {nullptr, nullptr, Characters, tok_body, false},
};

}  // namespace

// The panes must exist before the first format is loaded, so the call that does this comes last.
DefaultStylesDlg::DefaultStylesDlg(NotebookSettings const& settings, bool newNotebooks,
                                   QWidget* parent)
    : QDialog(parent),
      mSettings(settings),
      mNewNotebooks(newNotebooks)
{
    auto* box = new QVBoxLayout(this);
    auto* chooserRow = new QHBoxLayout;
    auto* label = new QLabel(tr("&Format:"), this);
    mChooser = new QComboBox(this);
    mChooser->setEditable(false);
    mChooser->setWhatsThis(tr("Select the kind of format you want to change."));
    // The list starts at the row for index 0 and runs to the null title. A chooser index must
    // therefore be passed through row() before it is used on the table.
    for (FormatTypeInfo const* f = gFormatType + row(0); f->title; ++f)
        mChooser->addItem(tr(f->title));
    label->setBuddy(mChooser);
    chooserRow->addWidget(label);
    chooserRow->addWidget(mChooser);
    chooserRow->addStretch(1);
    box->addLayout(chooserRow);
    // The activated signal comes only from the user's choice, so filling the chooser above does
    // not call the slot. It also comes when the same entry is picked again, which just stores and
    // reloads that format.
    connect(mChooser, QOverload<int>::of(&QComboBox::activated), this,
            &DefaultStylesDlg::setFormatType);

    auto* descriptionRow = new QHBoxLayout;
    auto* info = new QLabel(this);
    info->setPixmap(UiData::pixmap(QStringLiteral("22/messagebox_info.png")));
    mDescription = new QLabel(this);
    mDescription->setTextFormat(Qt::RichText);
    mDescription->setWordWrap(true);
    descriptionRow->addWidget(info);
    descriptionRow->addWidget(mDescription, 1);
    box->addLayout(descriptionRow);
    box->addWidget(makeHLine(this));

    mStack = new QStackedLayout;
    // These formats only give the panes something to start with. Each pane gets the format of the
    // chosen row in setFormatType before it is shown.
    mTextPane = new TextStylePane(mSettings.defaultCharFormat(tok_td), QColor(Qt::white), this);
    mMathPane = new MathStylePane(mSettings.defaultMathFormat(tok_kxOut), this);
    mParaPane = new ParaStylePane(mSettings.defaultBlockFormat(tok_td), this);
    mFramePane = new FrameStylePane(mSettings.defaultFrameFormat(tok_calc), this);
    mTablePane = new TableStylePane(mSettings.defaultTableFormat(tok_body), this);
    mPagePane = new PageStylePane(mSettings.defaultPageStyle(tok_body), this);
    // Same order as Kind: the text pane is page 0 for Characters, and the page pane is page 5 for
    // Page.
    for (QWidget* pane : std::initializer_list<QWidget*>{mTextPane, mMathPane, mParaPane,
                                                         mFramePane, mTablePane, mPagePane})
        mStack->addWidget(pane);
    box->addLayout(mStack);
    box->addWidget(makeHLine(this));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(createContextHelpButton(this));
    buttons->addStretch(1);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    box->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &DefaultStylesDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &DefaultStylesDlg::reject);

    setWindowTitle(tr("Default Formats"));
    setWhatsThis(newNotebooks
                     ? tr("Choose the default formats for the items in a new Notebook.")
                     : tr("Choose the default formats for new items inserted into the Notebook."));
    setFormatType(0);
}

// Switches the dialog to the format at a chooser index. The pane on show is stored before anything
// is loaded, since old and new row may use the same pane: going from Normal Characters to Table
// Cell Characters, setFormat would otherwise overwrite the edits.
void DefaultStylesDlg::setFormatType(int index)
{
    // A negative mShown means that no format has been loaded yet, so there is nothing to store.
    if (mShown >= 0)
        savePaneToFormat(mShown);
    mShown = index;
    FormatTypeInfo const& f = gFormatType[row(index)];
    switch (f.kind) {
    case Characters:
        // The text pane works on a plain character format, so the math format is handed over as
        // one. Its math properties have to be brought back when the pane is stored.
        mTextPane->setFormat(f.outputMath ? QTextCharFormat(mSettings.defaultMathFormat(f.item))
                                          : mSettings.defaultCharFormat(f.item));
        break;
    case Math:
        mMathPane->setFormat(mSettings.defaultMathFormat(f.item));
        break;
    case Paragraph:
        mParaPane->setFormat(mSettings.defaultBlockFormat(f.item));
        break;
    case Frame:
        mFramePane->setFormat(mSettings.defaultFrameFormat(f.item));
        break;
    case Table:
        mTablePane->setFormat(mSettings.defaultTableFormat(f.item));
        break;
    case Page:
        mPagePane->setStyle(mSettings.defaultPageStyle(f.item));
        break;
    }
    mDescription->setText(tr(f.whatsThis));
    // Shown only after loading, so the page comes up with the right content.
    mStack->setCurrentIndex(f.kind);
}

// The counterpart of the switch in setFormatType: each kind must read from the same pane and write
// under the same token that was used for loading. The index must be that of the row now in the
// pane, or one format would be stored under another's token.
void DefaultStylesDlg::savePaneToFormat(int index)
{
    FormatTypeInfo const& f = gFormatType[row(index)];
    switch (f.kind) {
    case Characters:
        if (f.outputMath) {
            // Starts from the stored math format and lays the pane's character properties over it.
            // Storing the pane's format alone would lose the math properties it does not hold. A
            // merge overwrites or adds properties but removes none, so one that is absent from the
            // pane's format keeps its stored value.
            MathFormat math = mSettings.defaultMathFormat(f.item);
            math.merge(mTextPane->format());
            mSettings.setDefaultMathFormat(math, f.item);
        } else {
            mSettings.setDefaultCharFormat(mTextPane->format(), f.item);
        }
        break;
    case Math:
        mSettings.setDefaultMathFormat(mMathPane->format(), f.item);
        break;
    case Paragraph:
        mSettings.setDefaultBlockFormat(mParaPane->format(), f.item);
        break;
    case Frame:
        mSettings.setDefaultFrameFormat(mFramePane->format(), f.item);
        break;
    case Table:
        mSettings.setDefaultTableFormat(mTablePane->format(), f.item);
        break;
    case Page:
        mSettings.setDefaultPageStyle(mPagePane->style(), f.item);
        break;
    }
}

// Formats visited earlier were stored on leaving them, so only the current one is still missing.
// It is stored before the base class closes the dialog and signals acceptance, so whoever reacts
// to that finds the settings complete.
void DefaultStylesDlg::accept()
{
    savePaneToFormat(mChooser->currentIndex());
    QDialog::accept();
}
